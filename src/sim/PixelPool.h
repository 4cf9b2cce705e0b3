#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qv {

// The pixel memory of screenshots that are gone, kept for the next ones of the same size: the
// capture service of the real system hands over pictures in memory of its own, while fresh memory
// for every screenshot would cost this process what the real one never pays. It keeps only what is
// reused: of each size, no more spares than the times pictures of that size were made again among
// the last 128 screenshots (the first of them is no reuse), and 256 MiB in all. A size that stops
// coming lets its spares go as its pictures leave those 128. Any thread.
class PixelPool {
  public:
    static constexpr size_t kMaxBytes = size_t(256) << 20;
    static constexpr size_t kRecentPictures = 128;

    // Memory for a picture of `count` pixels: a spare of that size, else none (the caller makes
    // it). Counts the picture among the recent ones.
    std::vector<uint32_t> take(size_t count);
    // The pixels of a picture that is gone: kept while pictures of their size are being reused.
    void give(std::vector<uint32_t> pixels);

    size_t spareBytes() const;
    size_t spareCount(size_t count) const;

  private:
    // How many spares of a size may be kept; the lock held.
    size_t allowance(size_t count) const;

    mutable std::mutex mutex_;
    std::map<size_t, std::vector<std::vector<uint32_t>>> spares_;
    std::deque<size_t> recent_;                       // the sizes of the last pictures made
    std::unordered_map<size_t, size_t> madeRecently_;  // how many of each among them
    size_t bytes_ = 0;
};

}  // namespace qv
