#include "sim/PixelPool.h"

#include <utility>

namespace qv {

size_t PixelPool::allowance(size_t count) const {
    auto made = madeRecently_.find(count);
    return made == madeRecently_.end() ? 0 : made->second - 1;
}

std::vector<uint32_t> PixelPool::take(size_t count) {
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> released;  // freed once the lock is let go
    std::lock_guard lock(mutex_);
    recent_.push_back(count);
    ++madeRecently_[count];
    if (recent_.size() > kRecentPictures) {
        const size_t left = recent_.front();
        recent_.pop_front();
        if (--madeRecently_[left] == 0) madeRecently_.erase(left);
        // A size made less often keeps fewer spares.
        if (auto spare = spares_.find(left); spare != spares_.end() && spare->second.size() > allowance(left)) {
            released = std::move(spare->second.back());
            spare->second.pop_back();
            bytes_ -= left * sizeof(uint32_t);
            if (spare->second.empty()) spares_.erase(spare);
        }
    }
    if (auto spare = spares_.find(count); spare != spares_.end()) {
        pixels = std::move(spare->second.back());
        spare->second.pop_back();
        bytes_ -= count * sizeof(uint32_t);
        if (spare->second.empty()) spares_.erase(spare);
    }
    return pixels;
}

void PixelPool::give(std::vector<uint32_t> pixels) {
    const size_t count = pixels.size();
    const size_t bytes = count * sizeof(uint32_t);
    std::lock_guard lock(mutex_);
    auto& spares = spares_[count];
    if (spares.size() < allowance(count) && bytes_ + bytes <= kMaxBytes) {
        bytes_ += bytes;
        spares.push_back(std::move(pixels));
    }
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
