/*
 * Reuses pixel buffers between pictures of the same size. take counts each picture in a window of
 * the last kRecentPictures sizes and lets a spare go when its size drops out over its allowance.
 * It then hands out a spare of the asked size, preferring one that holds the asked drawing. give
 * keeps returned pixels only under that size's allowance and the byte cap, so spares follow sizes
 * that recur.
 */
#include "sim/PixelPool.h"

#include <algorithm>
#include <utility>

namespace qv {

size_t PixelPool::allowance(size_t count) const {
    auto made = madeRecently_.find(count);
    // Sizes with a zero count are erased, so a size made 3 times among the recent ones allows 2
    // spares, and one made once or not at all allows none.
    return made == madeRecently_.end() ? 0 : made->second - 1;
}

PixelPool::Taken PixelPool::take(size_t count, const Drawing& drawing) {
    Taken taken;
    std::vector<uint32_t> released;  // freed once the lock is let go
    std::lock_guard lock(mutex_);
    recent_.push_back(count);
    ++madeRecently_[count];
    // Each departure lowers a size's allowance by one, so letting at most one spare go keeps that
    // size within it.
    if (recent_.size() > kRecentPictures) {
        const size_t left = recent_.front();
        recent_.pop_front();
        if (--madeRecently_[left] == 0) madeRecently_.erase(left);
        // A size made less often keeps fewer spares.
        if (auto spare = spares_.find(left); spare != spares_.end() && spare->second.size() > allowance(left)) {
            released = std::move(spare->second.back().pixels);
            spare->second.pop_back();
            bytes_ -= left * sizeof(uint32_t);
            if (spare->second.empty()) spares_.erase(spare);
        }
    }
    if (auto spare = spares_.find(count); spare != spares_.end()) {
        auto& spares = spare->second;
        constexpr Drawing kNothing{};
        // An all-zero drawing matches nothing and takes the last spare; otherwise the first spare
        // with the same drawing wins, falling back to the last.
        auto same = drawing == kNothing ? spares.end()
                                        : std::find_if(spares.begin(), spares.end(),
                                                       [&](const Spare& s) { return s.drawing == drawing; });
        if (same == spares.end()) same = spares.end() - 1;
        taken.pixels = std::move(same->pixels);
        taken.drawn = drawing != kNothing && same->drawing == drawing;
        // The last spare fills the gap left by the taken one, so order among spares is not kept.
        if (same != spares.end() - 1) *same = std::move(spares.back());
        spares.pop_back();
        bytes_ -= count * sizeof(uint32_t);
        if (spares.empty()) spares_.erase(spare);
    }
    return taken;
}

void PixelPool::give(std::vector<uint32_t> pixels, const Drawing& drawing) {
    const size_t count = pixels.size();
    const size_t bytes = count * sizeof(uint32_t);
    std::lock_guard lock(mutex_);
    auto& spares = spares_[count];
    // take already counted this size, so the allowance includes the picture being returned. Pixels
    // not kept are freed when the call returns.
    if (spares.size() < allowance(count) && bytes_ + bytes <= kMaxBytes) {
        bytes_ += bytes;
        spares.push_back({std::move(pixels), drawing});
    }
    // spares_[count] may have made an empty entry; removing it keeps every list in spares_
    // non-empty, which take relies on when it picks the last spare.
    if (spares.empty()) spares_.erase(count);
}

size_t PixelPool::spareBytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

size_t PixelPool::spareCount(size_t count) const {
    std::lock_guard lock(mutex_);
    auto spare = spares_.find(count);
    return spare == spares_.end() ? 0 : spare->second.size();
}

}  // namespace qv
