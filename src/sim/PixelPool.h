#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qv {

// The pixel memory of screenshots that are gone, kept for the next ones of the same size: the
// capture service of the real system draws and hands over pictures in memory of its own, while
// fresh memory for every screenshot, and drawing it, would cost this process what the real one
// never pays. It keeps only what is reused: of each size, no more spares than the times pictures of
// that size were made again among the last 128 screenshots (the first of them is no reuse), and
// 256 MiB in all. A size that stops coming lets its spares go as its pictures leave those 128. A
// spare remembers what was drawn on it, so a picture drawn the same need not be drawn again. Any
// thread.
class PixelPool {
  public:
    static constexpr size_t kMaxBytes = size_t(256) << 20;
    static constexpr size_t kRecentPictures = 128;

    // What pixels hold, exactly, in the words of whoever drew them; all zero: nothing to reuse.
    using Drawing = std::array<uint64_t, 3>;
    struct Taken {
        std::vector<uint32_t> pixels;
        bool drawn = false;  // they hold the drawing asked for
    };

    // Memory for a picture of `count` pixels: a spare of that size, one that holds `drawing` if
    // any does, else none (the caller makes it). Counts the picture among the recent ones.
    Taken take(size_t count, const Drawing& drawing = {});
    // The pixels of a picture that is gone, holding `drawing`: kept while pictures of their size
    // are being reused.
    void give(std::vector<uint32_t> pixels, const Drawing& drawing = {});

    size_t spareBytes() const;
    size_t spareCount(size_t count) const;

  private:
    // How many spares of a size may be kept; the lock held.
    size_t allowance(size_t count) const;

    struct Spare {
        std::vector<uint32_t> pixels;
        Drawing drawing{};
    };

    mutable std::mutex mutex_;
    std::map<size_t, std::vector<Spare>> spares_;
    std::deque<size_t> recent_;                       // the sizes of the last pictures made
    std::unordered_map<size_t, size_t> madeRecently_;  // how many of each among them
    size_t bytes_ = 0;
};

}  // namespace qv
