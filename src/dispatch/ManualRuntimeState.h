#pragma once

// What the files of the manual runtime share: the records of its queues and parked blocks.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dispatch/ManualRuntime.h"

namespace qv {

// The time of a wait without end.
inline constexpr Seconds kNever = std::numeric_limits<Seconds>::infinity();

struct ManualRuntime::QueueState {
    std::string label;
    bool isMain = false;
    bool stopped = false;  // run loops only: a stopped loop drops what is still queued
    bool busy = false;     // one of its blocks is running or parked
    // Blocks run at `instant` during drive `drive`.
    Seconds instant = -1;
    uint64_t drive = 0;
    uint64_t blocksAtInstant = 0;
    std::vector<std::shared_ptr<Waiter>> joiners;  // carriers waiting for the loop to stop
};

// A parked block: the carrier it runs on, what it waits for and until when.
struct ManualRuntime::Waiter {
    Carrier* carrier = nullptr;
    QueueState* queue = nullptr;
    Seconds deadline = kNever;
    uint64_t seq = 0;
    bool woken = false;  // signalled (or its loop stopped) at `wokenAt`
    Seconds wokenAt = 0;
    std::function<void()> forget;  // drops it from what it waits on

    Seconds readyAt() const { return woken ? wokenAt : deadline; }
};

// How far a carrier that ends its block may go on running other blocks, for as long as it lives;
// what was set before comes back after.
struct ManualRuntime::ChainScope {
    ChainScope(ManualRuntime& rt, Chain chain, Seconds target) : rt(rt) {
        std::lock_guard lock(rt.mutex_);
        previous = rt.chain_;
        previousTarget = rt.chainTarget_;
        rt.chain_ = chain;
        rt.chainTarget_ = target;
    }
    ~ChainScope() {
        std::lock_guard lock(rt.mutex_);
        rt.chain_ = previous;
        rt.chainTarget_ = previousTarget;
    }
    ChainScope(const ChainScope&) = delete;
    ChainScope& operator=(const ChainScope&) = delete;
    ManualRuntime& rt;
    Chain previous;
    Seconds previousTarget;
};

}  // namespace qv
