// The manual runtime's waits: semaphores, parked blocks and the main thread's waits, and the
// stretches the main thread was held.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "dispatch/ManualRuntime.h"
#include "dispatch/ManualRuntimeCarrier.h"
#include "dispatch/ManualRuntimeState.h"

namespace qv {

namespace {

[[noreturn]] void deadlock(const char* what) {
    std::fprintf(stderr, "ManualRuntime: %s would block forever: nothing left to run\n", what);
    std::abort();
}

}  // namespace

// Signals remember their time: the main thread's timed wait runs other work, which can carry the
// clock past its deadline; a signal given after the deadline must not end that wait.
class ManualSemaphore : public Semaphore, public std::enable_shared_from_this<ManualSemaphore> {
  public:
    ManualSemaphore(ManualRuntime& rt, long initial) : rt_(rt) {
        for (long i = 0; i < initial; ++i) signals_.push_back(rt_.now());
    }
    void signal() override {
        std::lock_guard lock(rt_.mutex_);
        if (waiters_.empty()) {
            signals_.push_back(rt_.now_);
            return;
        }
        auto waiter = waiters_.front();
        waiters_.pop_front();
        waiter->woken = true;
        waiter->wokenAt = rt_.now_;
        waiter->seq = rt_.seq_++;
    }
    void wait() override { (void)waitUntil(kNever); }
    bool wait(Seconds timeout) override { return waitUntil(rt_.now() + std::max(0.0, timeout)); }

  private:
    bool waitUntil(Seconds deadline) {
        if (rt_.onCarrier()) return waitOnCarrier(deadline);
        const bool signalled = rt_.waitOnMainThread([this] { return hasSignal(); }, deadline, "a semaphore");
        std::lock_guard lock(rt_.mutex_);
        if (!signalled || signals_.front() > deadline) return false;
        signals_.pop_front();
        return true;
    }

    bool waitOnCarrier(Seconds deadline) {
        std::shared_ptr<ManualRuntime::Waiter> waiter;
        {
            std::lock_guard lock(rt_.mutex_);
            if (!signals_.empty()) {
                signals_.pop_front();
                return true;
            }
            if (rt_.releasing_) return false;
            waiter = std::make_shared<ManualRuntime::Waiter>();
            waiter->deadline = deadline;
            waiters_.push_back(waiter);
            std::weak_ptr<ManualSemaphore> weak = shared_from_this();
            waiter->forget = [weak, raw = waiter.get()] {
                if (auto self = weak.lock()) {
                    std::erase_if(self->waiters_, [raw](const auto& w) { return w.get() == raw; });
                }
            };
        }
        return rt_.park(waiter);
    }

    bool hasSignal() const {
        std::lock_guard lock(rt_.mutex_);
        return !signals_.empty();
    }

    ManualRuntime& rt_;
    std::deque<Seconds> signals_;
    std::deque<std::shared_ptr<ManualRuntime::Waiter>> waiters_;
};

std::shared_ptr<Semaphore> ManualRuntime::makeSemaphore(long initial) {
    return std::make_shared<ManualSemaphore>(*this, initial);
}

bool ManualRuntime::onCarrier() const {
    Carrier* carrier = Carrier::current();
    return carrier && carrier->owner() == this;
}

bool ManualRuntime::park(const std::shared_ptr<Waiter>& waiter) {
    {
        std::lock_guard lock(mutex_);
        if (releasing_) {
            if (waiter->forget) waiter->forget();
            return false;
        }
        waiter->carrier = Carrier::current();
        waiter->queue = const_cast<QueueState*>(Carrier::currentQueue());
        waiter->seq = seq_++;
        parked_.push_back(waiter);
    }
    waiter->carrier->parkHere();
    std::lock_guard lock(mutex_);
    return waiter->woken;
}

std::optional<Seconds> ManualRuntime::earliestParkedTime() const {
    std::optional<Seconds> earliest;
    for (const auto& w : parked_) {
        const Seconds t = w->readyAt();
        if (t < kNever && (!earliest || t < *earliest)) earliest = t;
    }
    return earliest;
}

bool ManualRuntime::waitOnMainThread(const std::function<bool()>& done, Seconds deadline, const char* what) {
    Seconds start = 0;
    bool marked = false;
    {
        std::lock_guard lock(mutex_);
        start = now_;
        // While the main thread waits, so does the main queue.
        marked = !mainState_->busy;
        mainState_->busy = true;
    }
    const std::string waitingFor = WaitingFor::current() ? *WaitingFor::current() : what;
    struct Unmark {
        ManualRuntime& rt;
        bool marked;
        Seconds start;
        const std::string& waitingFor;
        ~Unmark() {
            std::lock_guard lock(rt.mutex_);
            if (marked) rt.mainState_->busy = false;
            const Seconds waited = rt.now_ - start;
            if (waited <= 0) return;
            if (rt.depth_ > 0) {
                if (waited > rt.blockLongestWait_) {
                    rt.blockLongestWait_ = waited;
                    rt.blockWaitingFor_ = waitingFor;
                }
                return;
            }
            // The test's own code waited: its waits up to the next call that runs work form one stretch.
            if (rt.outside_.duration == 0) rt.outside_.start = start;
            rt.outside_.duration += waited;
            if (waited > rt.outsideLongestWait_) {
                rt.outsideLongestWait_ = waited;
                rt.outside_.waitingFor = waitingFor;
            }
        }
    } unmark{*this, marked, start, waitingFor};
    // Whether it is done is asked after every block, so no carrier runs on past one.
    const ChainScope noChain(*this, Chain::off, 0);

    while (!done()) {
        Seconds limit = deadline;
        if (deadline == kNever) {
            // Without a time-out only a parked block can still wake it: wait up to the first of them.
            std::lock_guard lock(mutex_);
            limit = std::max(now_, earliestParkedTime().value_or(now_));
        }
        if (runOne(limit)) continue;
        if (deadline == kNever) deadlock(what);
        std::lock_guard lock(mutex_);
        if (now_ < deadline) now_ = deadline;
        return false;
    }
    return true;
}

void ManualRuntime::noteMainHold(Seconds start, Seconds duration, const std::string& waitingFor) {
    if (duration > longest_.duration) longest_ = MainHold{start, duration, waitingFor};
}

ManualRuntime::MainHold ManualRuntime::takeLongestMainHold() {
    std::lock_guard lock(mutex_);
    if (outside_.duration > 0) noteMainHold(outside_.start, outside_.duration, outside_.waitingFor);
    outside_ = MainHold{};
    outsideLongestWait_ = 0;
    return std::exchange(longest_, MainHold{});
}

void ManualRuntime::releaseParkedWork() {
    if (onCarrier()) return;
    const ChainScope noChain(*this, Chain::off, 0);  // released blocks end; nothing else runs
    {
        std::lock_guard lock(mutex_);
        releasing_ = true;
    }
    for (;;) {
        std::shared_ptr<Waiter> waiter;
        {
            std::lock_guard lock(mutex_);
            if (parked_.empty()) break;
            waiter = parked_.front();
            parked_.erase(parked_.begin());
            if (!waiter->woken && waiter->forget) waiter->forget();
        }
        try {
            resume(waiter);
        } catch (...) {
            // What a released block throws has nowhere to go: the platform it waited on is going.
        }
    }
    std::lock_guard lock(mutex_);
    releasing_ = false;
}

}  // namespace qv
