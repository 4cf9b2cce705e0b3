/*
 * Runs queues, timers, run-loop threads and parked waits on a virtual clock that only moves when a
 * test drives it. Every posted block becomes an Entry in `entries_` with a deadline and a sequence
 * number. advanceTo and runUntilIdle call runOne until nothing is due: runOne either resumes a
 * parked waiter or takes the earliest runnable entry, moving the clock to its time. Main-queue
 * blocks run inline on the test's thread. Other queues' blocks run on carriers, and runChain keeps
 * a carrier running consecutive non-main blocks. `mutex_` guards the clock, entries and queue
 * flags, and is released before any block runs or any captured state is destroyed.
 */
#include "dispatch/ManualRuntime.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include "dispatch/ManualRuntimeCarrier.h"
#include "dispatch/ManualRuntimeState.h"

namespace qv {

namespace {

// Steps that add up to a deadline reach it: 2.5 + 0.199 + 0.001 falls an ulp short of 2.5 + 0.2
// in doubles, so a deadline a few ulps past t counts as due at t.
Seconds within(Seconds limit) {
    // The slack grows with the limit: at 2.7 s it is about 16 × 2.2e-16 × 2.7 ≈ 1e-14 s, far below
    // any real step.
    return limit + 16 * std::numeric_limits<Seconds>::epsilon() * std::abs(limit);
}

}  // namespace

// A serial queue or run loop backed by one shared QueueState; all of its work goes through
// ManualRuntime::post.
class ManualQueue : public RunLoop {
  public:
    ManualQueue(ManualRuntime& rt, std::shared_ptr<ManualRuntime::QueueState> state)
        : rt_(rt), state_(std::move(state)) {}

    const std::string& label() const override { return state_->label; }
    void async(std::function<void()> block) override { rt_.post(state_, rt_.now(), std::move(block)); }
    // The WorkItem rides with the entry, so outstandingWork can leave it out once it is cancelled.
    // A negative delay counts as zero.
    void asyncAfter(Seconds delay, WorkItemPtr item) override {
        rt_.post(
            state_, rt_.now() + std::max(0.0, delay), [item] { item->perform(); }, false, item);
    }
    std::shared_ptr<RepeatingTimer> scheduleTimer(Seconds firstDelay, Seconds interval, Seconds leeway,
                                                  std::function<void()> handler) override;
    // Blocks on carriers set currentQueue, and the test thread runs main blocks with currentQueue
    // set to the main state, so the main queue is current there and nowhere else.
    bool isCurrent() const override {
        if (state_->isMain) {
            // The test's own thread is the main thread.
            return !ManualRuntime::Carrier::current() &&
                   (!ManualRuntime::Carrier::currentQueue() ||
                    ManualRuntime::Carrier::currentQueue() == state_.get());
        }
        return ManualRuntime::Carrier::currentQueue() == state_.get();
    }
    // Joiners get a wake time and a fresh sequence number, so chooseNext resumes them in the order
    // they were woken.
    void stop() override {
        std::lock_guard lock(rt_.mutex_);
        state_->stopped = true;
        for (const auto& joiner : std::exchange(state_->joiners, {})) {
            joiner->woken = true;
            joiner->wokenAt = rt_.now_;
            joiner->seq = rt_.seq_++;
        }
    }
    bool isStopped() const override {
        std::lock_guard lock(rt_.mutex_);
        return state_->stopped;
    }

    const std::shared_ptr<ManualRuntime::QueueState>& state() const { return state_; }

  private:
    ManualRuntime& rt_;
    std::shared_ptr<ManualRuntime::QueueState> state_;
};

class ManualTimer : public RepeatingTimer, public std::enable_shared_from_this<ManualTimer> {
  public:
    ManualTimer(ManualRuntime& rt, std::shared_ptr<ManualRuntime::QueueState> q, Seconds interval,
                Seconds leeway, std::function<void()> handler)
        : RepeatingTimer(interval, leeway, std::move(handler)), rt_(rt), queue_(std::move(q)) {}

    // Each arm posts one timer-fire entry. The next deadline is computed from the previous
    // deadline rather than from the clock, so repeats do not drift. The timer is re-armed before
    // the handler runs, so a handler that cancels the timer stops the already-posted repeat
    // through the isCancelled check. An interval of zero or less fires once.
    void arm(Seconds deadline) {
        std::weak_ptr<ManualTimer> weak = shared_from_this();
        rt_.post(
            queue_, deadline,
            [weak, deadline] {
                // The entry holds only a weak pointer, so a timer its owner dropped never fires.
                auto self = weak.lock();
                if (!self || self->isCancelled()) return;
                if (self->interval() > 0) self->arm(deadline + self->interval());
                self->fire();
            },
            true);
    }

  private:
    ManualRuntime& rt_;
    std::shared_ptr<ManualRuntime::QueueState> queue_;
};

std::shared_ptr<RepeatingTimer> ManualQueue::scheduleTimer(Seconds firstDelay, Seconds interval,
                                                           Seconds leeway, std::function<void()> handler) {
    auto t = std::make_shared<ManualTimer>(rt_, state_, interval, leeway, std::move(handler));
    t->arm(rt_.now() + std::max(0.0, firstDelay));
    return t;
}

class ManualRunLoopThread : public RunLoopThread {
  public:
    ManualRunLoopThread(ManualRuntime& rt, std::string name, std::shared_ptr<ManualQueue> loop)
        : rt_(rt), name_(std::move(name)), loop_(std::move(loop)) {}
    const std::string& name() const override { return name_; }
    std::shared_ptr<RunLoop> runLoop() const override { return loop_; }
    bool isFinished() const override { return loop_->isStopped(); }
    // From the test thread the join drives the runtime until the loop stops. On a carrier it parks
    // instead, and loops because a resumed waiter may have been woken for another reason.
    void join() override {
        if (!rt_.onCarrier()) {
            rt_.waitOnMainThread([this] { return loop_->isStopped(); }, kNever, "RunLoopThread::join");
            return;
        }
        while (!loop_->isStopped()) {
            std::shared_ptr<ManualRuntime::Waiter> waiter;
            {
                std::lock_guard lock(rt_.mutex_);
                // While parked work is being released, parking again would never end.
                if (rt_.releasing_) return;
                waiter = std::make_shared<ManualRuntime::Waiter>();
                loop_->state()->joiners.push_back(waiter);
                std::weak_ptr<ManualRuntime::QueueState> weak = loop_->state();
                // Removes this waiter from the joiner list if it resumes without stop() having
                // woken it.
                waiter->forget = [weak, raw = waiter.get()] {
                    if (auto state = weak.lock())
                        std::erase_if(state->joiners, [raw](const auto& w) { return w.get() == raw; });
                };
            }
            rt_.park(waiter);
        }
    }

  private:
    ManualRuntime& rt_;
    std::string name_;
    std::shared_ptr<ManualQueue> loop_;
};

ManualRuntime::ManualRuntime(Seconds startTime) : now_(startTime) {
    mainState_ = std::make_shared<QueueState>();
    mainState_->label = "com.apple.main-thread";
    mainState_->isMain = true;
    main_ = std::make_shared<ManualQueue>(*this, mainState_);
}

// post takes `mutex_`, so destroying blocks under the lock would deadlock if their destructors
// post more work.
ManualRuntime::~ManualRuntime() {
    // Pending blocks may own objects whose destructors post more work; drop them outside the lock.
    std::set<Entry> doomed;
    std::vector<std::unique_ptr<Carrier>> carriers;
    {
        std::lock_guard lock(mutex_);
        doomed.swap(entries_);
        carriers.swap(carriers_);
        parked_.clear();
    }
    doomed.clear();
    // A block still parked would resume into objects that are gone: it stays parked.
    for (auto& carrier : carriers) {
        if (carrier->isParked()) Carrier::abandon(std::move(carrier));
    }
}

Seconds ManualRuntime::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::shared_ptr<Queue> ManualRuntime::mainQueue() {
    return main_;
}

// The queue is registered weakly, so finishQueues can stop it without keeping it alive.
std::shared_ptr<Queue> ManualRuntime::makeSerialQueue(std::string label, QoS) {
    auto state = std::make_shared<QueueState>();
    state->label = std::move(label);
    keep(state);
    return std::make_shared<ManualQueue>(*this, state);
}

std::shared_ptr<RunLoopThread> ManualRuntime::startRunLoopThread(std::string name, QoS) {
    auto state = std::make_shared<QueueState>();
    state->label = name;
    keep(state);
    auto loop = std::make_shared<ManualQueue>(*this, state);
    return std::make_shared<ManualRunLoopThread>(*this, std::move(name), std::move(loop));
}

void ManualRuntime::post(const std::shared_ptr<QueueState>& q, Seconds deadline, std::function<void()> fn,
                         bool timerFire, WorkItemPtr item) {
    std::lock_guard lock(mutex_);
    // A stopped queue drops new work at once; the block is destroyed when `fn` goes, after the
    // lock is released.
    if (q->stopped) return;
    entries_.insert(Entry{deadline, seq_++, q, std::move(fn), timerFire, std::move(item)});
}

// Only the outermost drive from the test thread opens a new drive. Drives nested in a block
// (depth_ > 0) or made on a carrier continue the current one, so per-instant block counts are not
// reset.
void ManualRuntime::beginDrive() {
    std::lock_guard lock(mutex_);
    if (depth_ > 0 || onCarrier()) return;
    ++drive_;
    if (outside_.duration > 0) noteMainHold(outside_.start, outside_.duration, outside_.waitingFor);
    outside_ = MainHold{};
    outsideLongestWait_ = 0;
}

// Counts the blocks a queue runs at one virtual instant within one drive. Passing
// kMaxBlocksAtOneInstant means work keeps rescheduling itself at the same time, so it throws
// NeverSettled. The counter is reset first, so a later drive can go on.
void ManualRuntime::countBlockAtInstant(QueueState& q) {
    if (q.instant != now_ || q.drive != drive_) {
        q.instant = now_;
        q.drive = drive_;
        q.blocksAtInstant = 0;
    }
    if (++q.blocksAtInstant <= kMaxBlocksAtOneInstant) return;
    q.blocksAtInstant = 0;
    std::ostringstream message;
    message << "the queue \"" << q.label << "\" ran " << kMaxBlocksAtOneInstant << " blocks at " << now_
            << " s and keeps adding work due now";
    throw NeverSettled(message.str(), q.label);
}

// The scan takes the first entries as the earliest and stops at the first one past `limit`. Blocks
// of stopped queues are moved into `dropped` for the caller to release outside the lock. Entries
// of busy queues are skipped, but not removed. A due parked waiter wins over the entry when it is
// earlier, or at the same time with a lower seq. For example, a waiter ready at 1.0 with seq 7
// goes before an entry due at 1.0 with seq 9.
ManualRuntime::Next ManualRuntime::chooseNext(Seconds limit, std::vector<std::function<void()>>& dropped) {
    Next next;
    auto it = entries_.begin();
    while (it != entries_.end() && it->deadline <= limit) {
        if (it->queue->stopped) {
            dropped.push_back(std::move(const_cast<Entry&>(*it).fn));
            it = entries_.erase(it);
            continue;
        }
        if (it->queue->busy) {
            ++it;  // a serial queue never runs two blocks at once
            continue;
        }
        break;
    }
    const bool entryDue = it != entries_.end() && it->deadline <= limit;
    auto best = parked_.end();
    for (auto w = parked_.begin(); w != parked_.end(); ++w) {
        const Seconds t = (*w)->readyAt();
        if (t > limit) continue;
        if (best == parked_.end() || t < (*best)->readyAt() ||
            (t == (*best)->readyAt() && (*w)->seq < (*best)->seq))
            best = w;
    }
    const bool resumeFirst =
        best != parked_.end() && (!entryDue || (*best)->readyAt() < it->deadline ||
                                  ((*best)->readyAt() == it->deadline && (*best)->seq < it->seq));
    if (resumeFirst) {
        next.kind = Next::resume;
        next.waiter = best;
    } else if (entryDue) {
        next.kind = it->queue->isMain ? Next::mainBlock : Next::otherBlock;
        next.entry = it;
    }
    return next;
}

// Set elements are const. Moving the block out is harmless because the element is erased on the
// next line. The clock never goes backwards: an entry due before now_ runs at now_.
ManualRuntime::Entry ManualRuntime::takeEntry(std::set<Entry>::iterator it) {
    Entry entry = std::move(const_cast<Entry&>(*it));
    entries_.erase(it);
    if (entry.deadline > now_) now_ = entry.deadline;
    countBlockAtInstant(*entry.queue);
    entry.queue->busy = true;
    return entry;
}

// Returns false when nothing is due by `limit`, which ends the driving loops.
bool ManualRuntime::runOne(Seconds limit) {
    Entry entry;
    std::shared_ptr<Waiter> waiter;
    std::vector<std::function<void()>> dropped;  // blocks of stopped run loops, released unrun
    {
        std::lock_guard lock(mutex_);
        const Next next = chooseNext(limit, dropped);
        if (next.kind == Next::resume) {
            waiter = *next.waiter;
            parked_.erase(next.waiter);
            // A waiter resumed by its own time-out, rather than woken, must remove itself from any
            // joiner list.
            if (!waiter->woken && waiter->forget) waiter->forget();
            if (waiter->readyAt() > now_) now_ = waiter->readyAt();
            countBlockAtInstant(*waiter->queue);
        } else if (next.kind != Next::none) {
            entry = takeEntry(next.entry);
        } else {
            return false;
        }
    }
    // Released here, outside the lock, since their destructors may post.
    dropped.clear();
    if (waiter) {
        resume(waiter);
        return true;
    }
    if (!entry.queue->isMain) {
        runOnCarrier(std::move(entry));
        return true;
    }
    // A main-queue block runs here, on the test's thread; the virtual time it took is how long it
    // held the main thread.
    struct Unmark {
        ManualRuntime& rt;
        std::function<void()>& fn;
        const QueueState* previous = Carrier::currentQueue();
        Seconds start = rt.now();
        Seconds outerLongest = std::exchange(rt.blockLongestWait_, 0);
        std::string outerWaitingFor = std::exchange(rt.blockWaitingFor_, {});
        ~Unmark() {
            fn = nullptr;  // destroy captured state before unmarking
            std::lock_guard lock(rt.mutex_);
            Carrier::currentQueue() = previous;
            rt.mainState_->busy = false;
            --rt.depth_;
            if (rt.now_ > start) rt.noteMainHold(start, rt.now_ - start, rt.blockWaitingFor_);
            rt.blockLongestWait_ = outerLongest;
            rt.blockWaitingFor_ = std::move(outerWaitingFor);
        }
    };
    {
        std::lock_guard lock(mutex_);
        ++depth_;
    }
    Unmark unmark{*this, entry.fn};
    Carrier::currentQueue() = mainState_.get();
    entry.fn();
    return true;
}

// Reuses an idle carrier or makes a new one, then blocks in handTo until the carrier hands control
// back, either when its chain ends or when it parks.
void ManualRuntime::runOnCarrier(Entry entry) {
    Carrier* carrier = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            carrier = idle_.back();
            idle_.pop_back();
        } else {
            carriers_.push_back(std::make_unique<Carrier>(this));
            carrier = carriers_.back().get();
        }
    }
    carrier->give([this, entry = std::move(entry)]() mutable { runChain(std::move(entry)); });
    handTo(*carrier);
}

void ManualRuntime::runChain(Entry entry) {
    for (;;) {
        {
            struct Unmark {
                ManualRuntime& rt;
                Entry& entry;
                ~Unmark() {
                    entry.fn = nullptr;
                    std::lock_guard lock(rt.mutex_);
                    entry.queue->busy = false;
                    Carrier::currentQueue() = nullptr;
                }
            } unmark{*this, entry};
            Carrier::currentQueue() = entry.queue.get();
            entry.fn();
        }
        // The next block in order, when it belongs to another queue than the main one and the
        // driver runs due work without waiting on anything, runs here too: handing the turn back
        // and out again would only cost two thread switches. Anything else is left to the driver,
        // which picks the same thing next.
        std::vector<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            if (chain_ == Chain::off) return;
            // In idle mode only blocks due now are chained. In until mode, blocks up to the
            // drive's target (with the same slack as advanceTo) are chained.
            const Seconds limit = chain_ == Chain::idle ? now_ : within(std::max(chainTarget_, now_));
            const Next next = chooseNext(limit, dropped);
            if (next.kind != Next::otherBlock) {
                dropped.clear();
                return;
            }
            entry = takeEntry(next.entry);
        }
        dropped.clear();
    }
}

void ManualRuntime::resume(const std::shared_ptr<Waiter>& waiter) {
    handTo(*waiter->carrier);
}

// A carrier that parked stays out of the idle list until it is resumed. Otherwise it becomes
// reusable once it returns.
void ManualRuntime::handTo(Carrier& carrier) {
    struct Back {
        ManualRuntime& rt;
        Carrier& carrier;
        ~Back() {
            if (carrier.isParked()) return;
            std::lock_guard lock(rt.mutex_);
            rt.idle_.push_back(&carrier);
        }
    } back{*this, carrier};
    carrier.handOver();
}

void ManualRuntime::keep(const std::shared_ptr<QueueState>& q) {
    std::lock_guard lock(mutex_);
    std::erase_if(queues_, [](const auto& weak) { return weak.expired(); });
    queues_.push_back(q);
}

// Stops every registered queue except the main one, which is not registered. It wakes their
// joiners and removes their pending entries; those blocks are released when `dropped` goes out of
// scope after the lock.
void ManualRuntime::finishQueues() {
    std::vector<std::function<void()>> dropped;  // released outside the lock
    std::lock_guard lock(mutex_);
    for (const auto& weak : std::exchange(queues_, {})) {
        auto q = weak.lock();
        if (!q || q->stopped) continue;
        q->stopped = true;
        for (const auto& joiner : std::exchange(q->joiners, {})) {
            joiner->woken = true;
            joiner->wokenAt = now_;
            joiner->seq = seq_++;
        }
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->queue->stopped) {
            ++it;
            continue;
        }
        dropped.push_back(std::move(const_cast<Entry&>(*it).fn));
        it = entries_.erase(it);
    }
}

void ManualRuntime::advance(Seconds dt) {
    advanceTo(now() + std::max(0.0, dt));
}

// Example: from 2.5 s, advance(0.2) drives to t = 2.7. An entry at 2.5 + 0.199 + 0.001 still runs
// within the slack. If nothing lands exactly on t, the clock is set to t at the end.
void ManualRuntime::advanceTo(Seconds t) {
    beginDrive();
    const ChainScope chain(*this, Chain::until, t);
    // A main thread's wait inside a block may carry the clock past t; what that made due runs too.
    while (runOne(within(std::max(t, now())))) {
    }
    std::lock_guard lock(mutex_);
    if (now_ < t) now_ = t;
}

// Runs only what is due at the current time, including work that work due now posts. The clock is
// not moved.
void ManualRuntime::runUntilIdle() {
    beginDrive();
    const ChainScope chain(*this, Chain::idle, 0);
    while (runOne(now())) {
    }
}

// Counts timer fires and cancelled work items too, unlike outstandingWork.
size_t ManualRuntime::pendingCount() const {
    std::lock_guard lock(mutex_);
    size_t n = parked_.size();
    for (const Entry& e : entries_) n += e.queue->stopped ? 0 : 1;
    return n;
}

size_t ManualRuntime::parkedCount() const {
    std::lock_guard lock(mutex_);
    return parked_.size();
}

// Leaves out repeating-timer fires and cancelled items. The stable sort keeps parked waiters ahead
// of entries that are due at the same time.
std::vector<ManualRuntime::Outstanding> ManualRuntime::outstandingWork() const {
    std::lock_guard lock(mutex_);
    std::vector<Outstanding> out;
    for (const auto& w : parked_) out.push_back({w->readyAt(), w->queue ? w->queue->label : "", true});
    for (const Entry& e : entries_) {
        if (e.queue->stopped || e.timerFire || (e.item && e.item->isCancelled())) continue;
        out.push_back({e.deadline, e.queue->label, false});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Outstanding& a, const Outstanding& b) { return a.at < b.at; });
    return out;
}

// The earlier of the first parked waiter's time and the first entry of a running queue. Timer
// fires and cancelled items count here.
std::optional<Seconds> ManualRuntime::nextDeadline() const {
    std::lock_guard lock(mutex_);
    std::optional<Seconds> next = earliestParkedTime();
    for (const Entry& e : entries_) {
        if (e.queue->stopped) continue;
        if (!next || e.deadline < *next) next = e.deadline;
        break;
    }
    return next;
}

}  // namespace qv
