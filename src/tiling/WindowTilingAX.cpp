/*
 * Carries out window tiling's Accessibility reads and writes, each on the worker of the window's
 * application. Each public call notes the pid in askedSinceReset_ and queues a closure that holds
 * this object only weakly. On the worker, a window's element is found once and cached in
 * elements_, its live-frame verdict is cached in tileable_, and size and position are written to
 * it. Live drag frames pass through pendingFrames_: only the newest frame of each window is kept,
 * and at most one drain per application is marked in drainScheduled_. reset drops the pending
 * frames at once and clears each asked application's caches later, on that application's worker.
 */
#include "tiling/WindowTilingAX.h"

#include <cmath>

#include "tracking/AXWindowID.h"
#include "tracking/AXWindowReads.h"

namespace qv {

namespace {

constexpr const char* kPosition = kAXPositionAttribute;
constexpr const char* kSize = kAXSizeAttribute;
constexpr const char* kEnhancedUserInterface = "AXEnhancedUserInterface";
// Differences under half a point count as none, both when judging a window larger than asked and
// when matching a far edge to where it was.
constexpr double kFarEdgeTolerance = 0.5;

}  // namespace

// Ownership by a shared_ptr from the start is what lets onWorker take weak_from_this.
std::shared_ptr<WindowTilingAX> WindowTilingAX::create(Platform& platform) {
    return std::shared_ptr<WindowTilingAX>(new WindowTilingAX(platform));
}

WindowTilingAX::WindowTilingAX(Platform& platform)
    : ax_(platform.accessibility),
      workers_(platform.appWorkers),
      // The private lookup is looked up on first use, and only asked when it is there.
      axGetWindow_([this](const AXElement& window, uint32_t& id) {
          // Without the entry point, the lookup answers kAXErrorNotImplemented instead of calling
          // into the private function.
          return hasGetWindow() ? ax_.getWindow(window, id) : kAXErrorNotImplemented;
      }) {}

// Requests hold the worker weakly, so that one asked before the worker went away still runs
// (finding no worker) and its answer still comes.
template <class Work>
void WindowTilingAX::onWorker(int32_t pid, Work&& work) {
    // The pid is noted before the work is queued, so a reset that follows also clears this
    // application's caches.
    noteAsked(pid);
    workers_.ask(pid,
                 [weak = weak_from_this(), work = std::forward<Work>(work)]() mutable { work(weak.lock()); });
}

// Here work must return a value even when the worker object is gone; checkEligibility and
// focusedWindow then answer false or none.
template <class Work, class Answer>
void WindowTilingAX::onWorker(int32_t pid, Work&& work, Answer&& answer) {
    noteAsked(pid);
    workers_.ask(
        pid,
        [weak = weak_from_this(), work = std::forward<Work>(work)]() mutable { return work(weak.lock()); },
        std::forward<Answer>(answer));
}

void WindowTilingAX::noteAsked(int32_t pid) {
    // lock_ is taken because reset swaps the whole set with std::exchange under the same lock.
    std::lock_guard lock(lock_);
    askedSinceReset_.insert(pid);
}

// --- Public operations (main thread) ---

void WindowTilingAX::checkEligibility(WindowKey key, std::function<void(Eligibility)> completion) {
    // A missing self counts as not tileable, so the completion still gets a verdict.
    onWorker(
        key.pid,
        [key](const std::shared_ptr<WindowTilingAX>& self) { return self && self->queueCanTile(key); },
        [completion = std::move(completion)](bool canTile) { completion(Eligibility{canTile}); });
}

void WindowTilingAX::focusedWindow(int32_t pid, std::function<void(std::optional<FocusedWindow>)> completion,
                                   CancellationTokenPtr cancelled) {
    onWorker(
        pid,
        [pid, cancelled = std::move(cancelled)](const std::shared_ptr<WindowTilingAX>& self) {
            return self ? self->queueFocusedWindow(pid, cancelled) : std::nullopt;
        },
        std::move(completion));
}

void WindowTilingAX::setFrame(Rect frame, WindowKey key, std::function<void(std::optional<Rect>)> completion,
                              CancellationTokenPtr cancelled) {
    {
        std::lock_guard lock(lock_);
        // Erasing the pending live frame first keeps a drain that has not yet taken it from
        // writing an older drag frame over this one.
        pendingFrames_.erase(key);
    }
    auto apply = [frame, key, cancelled = std::move(cancelled)](
                     const std::shared_ptr<WindowTilingAX>& self) -> std::optional<Rect> {
        if (!self || isCancelled(cancelled)) return std::nullopt;
        // false selects size, position, size, with no far-edge correction afterwards.
        self->queueApply(frame, key, false);
        auto element = self->element(key);
        // The answer is the frame read back after the writes, so it can differ from `frame` when
        // the application adjusts or refuses the change.
        return element ? self->frame(*element) : std::nullopt;
    };
    // Without a completion, the one-argument onWorker is used and no answer is posted to the main
    // queue.
    if (completion)
        onWorker(key.pid, std::move(apply), std::move(completion));
    else
        onWorker(key.pid,
                 [apply = std::move(apply)](const std::shared_ptr<WindowTilingAX>& self) { apply(self); });
}

// Unlike the live-frame path, this runs no eligibility check, no enhanced-interface switch and no
// pending-frame bookkeeping.
void WindowTilingAX::setFrameDuringDrag(Rect frame, WindowKey key) {
    onWorker(key.pid, [frame, key](const std::shared_ptr<WindowTilingAX>& self) {
        if (!self) return;
        if (auto element = self->element(key)) {
            self->write(*element, kSize, frame);
            self->write(*element, kPosition, frame);
        }
    });
}

void WindowTilingAX::submitLiveFrames(const std::map<WindowKey, Rect>& frames) {
    // An empty map returns before taking the lock, and no pass is queued.
    if (frames.empty()) return;
    std::vector<int32_t> toDrain;
    {
        std::lock_guard lock(lock_);
        for (const auto& [key, frame] : frames) {
            pendingFrames_[key] = frame;
            // insert reports true only when no pass is marked for this pid; otherwise the marked
            // pass picks the frame up, because it reads pendingFrames_ again each time round. For
            // example, frames for two windows of pid 10 and one of pid 20, while 10 already has a
            // pass, queue one new pass, for 20.
            if (drainScheduled_.insert(key.pid).second) toDrain.push_back(key.pid);
        }
    }
    // One pass per application, on its own worker: a hung application's frames hold no other's.
    for (int32_t pid : toDrain) {
        onWorker(pid, [pid](const std::shared_ptr<WindowTilingAX>& self) {
            if (self) self->drainLiveFrames(pid);
        });
    }
}

void WindowTilingAX::reset() {
    std::set<int32_t> asked;
    {
        // A pass already queued finds nothing and clears its flag itself.
        std::lock_guard lock(lock_);
        pendingFrames_.clear();
        // Taking and emptying the set in one step leaves pids noted after this point to the next
        // reset.
        asked = std::exchange(askedSinceReset_, {});
    }
    // Each application's caches are cleared after what it was already asked, on its own worker;
    // an application that ended gets no worker again, and its caches go here.
    for (int32_t pid : asked) {
        if (workers_.hasEnded(pid)) {
            forget(pid);
            continue;
        }
        // Queued like any request, the clearing runs only after the application's earlier work.
        workers_.ask(pid, [weak = weak_from_this(), pid] {
            if (auto self = weak.lock()) self->forget(pid);
        });
    }
}

bool WindowTilingAX::isDrainScheduled() const {
    std::lock_guard lock(lock_);
    return !drainScheduled_.empty();
}

bool WindowTilingAX::isDrainScheduled(int32_t pid) const {
    std::lock_guard lock(lock_);
    return drainScheduled_.contains(pid);
}

// --- On the application's worker (or once it ended) ---

void WindowTilingAX::forget(int32_t pid) {
    // cacheLock_ is separate from lock_, so workers reading caches never wait on main-thread
    // bookkeeping of pending frames.
    std::lock_guard lock(cacheLock_);
    std::erase_if(elements_, [pid](const auto& entry) { return entry.first.pid == pid; });
    std::erase_if(tileable_, [pid](const auto& entry) { return entry.first.pid == pid; });
}

bool WindowTilingAX::hasGetWindow() {
    // call_once runs the lookup a single time even when several workers arrive together, and every
    // caller then reads its result.
    std::call_once(getWindowLookup_,
                   [this] { getWindowAvailable_ = ax_.hasEntryPoint("_AXUIElementGetWindow"); });
    return getWindowAvailable_;
}

std::optional<AXElement> WindowTilingAX::element(const WindowKey& key) {
    {
        std::lock_guard lock(cacheLock_);
        if (auto it = elements_.find(key); it != elements_.end()) return it->second;
    }
    // The lookup runs without the lock, so a slow application does not hold up other workers'
    // cache reads.
    auto window = findAXWindow(ax_, axGetWindow_, ax_.createApplication(key.pid), key.windowID,
                               {.numberFallback = false, .timeout = kMessagingTimeout});
    // A window that is not found is not cached, so the next call asks again.
    if (!window) return std::nullopt;
    std::lock_guard lock(cacheLock_);
    elements_[key] = *window;
    return window;
}

// Any read error, refusal or unexpected value counts as not tileable; AXFullScreen blocks only
// when it reads true, so an unreadable value still allows tiling.
bool WindowTilingAX::queueCanTile(const WindowKey& key) {
    auto window = element(key);
    if (!window) return false;
    Value subrole;
    if (ax_.copyAttributeValue(*window, "AXSubrole", subrole) != kAXErrorSuccess) return false;
    const std::string* text = subrole.asString();
    if (!text || *text != "AXStandardWindow") return false;
    bool settable = false;
    if (ax_.isAttributeSettable(*window, kSize, settable) != kAXErrorSuccess || !settable) return false;
    return boolAttribute("AXFullScreen", *window) != true;
}

std::optional<WindowTilingAX::FocusedWindow> WindowTilingAX::queueFocusedWindow(
    int32_t pid, const CancellationTokenPtr& cancelled) {
    if (isCancelled(cancelled)) return std::nullopt;
    AXElement app = ax_.createApplication(pid);
    // The timeout is set on the application element before the first read, which bounds how long
    // this read can hold the worker.
    ax_.setMessagingTimeout(app, kMessagingTimeout);
    Value value;
    if (ax_.copyAttributeValue(app, "AXFocusedWindow", value) != kAXErrorSuccess) return std::nullopt;
    auto window = value.asElement();
    if (!window || isCancelled(cancelled)) return std::nullopt;
    // Cancellation is checked after each call to the application, so a raised token stops the work
    // at the next step.
    const auto id = resolveAXWindowID(ax_, axGetWindow_, *window, false);
    if (!id || isCancelled(cancelled)) return std::nullopt;
    auto windowFrame = frame(*window);
    if (!windowFrame || isCancelled(cancelled)) return std::nullopt;
    ax_.setMessagingTimeout(*window, kMessagingTimeout);
    WindowKey key{pid, *id};
    {
        std::lock_guard lock(cacheLock_);
        // Caching the element lets the queueCanTile below, and later requests for this key, skip
        // the lookup.
        elements_[key] = *window;
    }
    return FocusedWindow{key, *windowFrame, queueCanTile(key)};
}

void WindowTilingAX::write(const AXElement& element, const char* attribute, const Rect& frame) {
    // The attribute pointer is compared with kPosition; any other attribute writes the size.
    Value value = attribute == kPosition ? Value::axPoint(frame.origin) : Value::axSize(frame.size);
    ax_.setAttributeValue(element, attribute, value);  // a refused write is absorbed
}

void WindowTilingAX::queueApply(const Rect& target, const WindowKey& key, bool keepFarEdges) {
    auto window = element(key);
    if (!window) return;
    // Applications with the enhanced interface on animate every change, which makes a burst of
    // writes land late and out of order: switch it off around them.
    AXElement app = ax_.createApplication(key.pid);
    ax_.setMessagingTimeout(app, kMessagingTimeout);  // a hung application must not stall the worker
    const bool enhanced = boolAttribute(kEnhancedUserInterface, app) == true;
    if (enhanced) ax_.setAttributeValue(app, kEnhancedUserInterface, Value::boolean(false));

    const std::optional<Rect> before = frame(*window);
    // keepFarEdges is true only for the live frames written by drainLiveFrames.
    if (!keepFarEdges) {
        // Size first lets the position fit on the screen; the second size is what the first could
        // not be at the old position.
        write(*window, kSize, target);
        write(*window, kPosition, target);
        write(*window, kSize, target);
    } else if (!before) {
        write(*window, kPosition, target);
        write(*window, kSize, target);
    } else {
        // A window that does not grow shrinks first, so its far edges never overshoot.
        if (before->width() >= target.width() && before->height() >= target.height()) {
            write(*window, kSize, target);
            write(*window, kPosition, target);
        } else {
            write(*window, kPosition, target);
            write(*window, kSize, target);
        }
        // An application that keeps the window larger than asked: keep the far edge that was meant
        // to stay where it was.
        if (auto back = frame(*window)) {
            Point origin = back->origin;
            // For example, a target at x 100 with width 500 ends at 600, and before also ended at
            // 600. If the application keeps the window 560 wide, origin.x becomes 600 − 560 = 40,
            // so the right edge stays at 600.
            if (back->width() > target.width() + kFarEdgeTolerance &&
                std::abs(target.maxX() - before->maxX()) < kFarEdgeTolerance) {
                origin.x = target.maxX() - back->width();
            }
            if (back->height() > target.height() + kFarEdgeTolerance &&
                std::abs(target.maxY() - before->maxY()) < kFarEdgeTolerance) {
                origin.y = target.maxY() - back->height();
            }
            if (origin != back->origin) write(*window, kPosition, Rect{origin, back->size});
        }
    }
    // The interface is switched back on only when it was on before.
    if (enhanced) ax_.setAttributeValue(app, kEnhancedUserInterface, Value::boolean(true));
}

// Takes one frame at a time under lock_ and writes it with the lock released, so frames submitted
// meanwhile for this pid are written by this same loop.
void WindowTilingAX::drainLiveFrames(int32_t pid) {
    for (;;) {
        WindowKey key;
        Rect target;
        {
            std::lock_guard lock(lock_);
            // Keys order by pid, then by window ID, so lower_bound at window 0 finds this
            // application's first pending window.
            auto first = pendingFrames_.lower_bound(WindowKey{pid, 0});
            if (first == pendingFrames_.end() || first->first.pid != pid) {
                // The mark is cleared under the same lock that found no frame, so a submission
                // after this point finds no pass and queues a new one.
                drainScheduled_.erase(pid);
                return;
            }
            key = first->first;
            target = first->second;
            pendingFrames_.erase(first);
        }
        std::optional<bool> verdict;
        {
            std::lock_guard lock(cacheLock_);
            if (auto it = tileable_.find(key); it != tileable_.end()) verdict = it->second;
        }
        // The verdict is worked out once per window and kept until a reset, so each frame of a
        // drag skips the subrole and settable reads.
        if (!verdict) {
            verdict = queueCanTile(key);
            std::lock_guard lock(cacheLock_);
            tileable_[key] = *verdict;
        }
        if (*verdict) queueApply(target, key, true);
    }
}

std::optional<Rect> WindowTilingAX::frame(const AXElement& element) {
    return copyAXFrame(ax_, element);
}

std::optional<bool> WindowTilingAX::boolAttribute(const std::string& name, const AXElement& element) {
    Value value;
    if (ax_.copyAttributeValue(element, name, value) != kAXErrorSuccess) return std::nullopt;
    // Only a plain Boolean, or a number object of Boolean type, gives a value; a number such as an
    // integer 1 gives none.
    if (auto b = value.asBool()) return b;
    if (auto n = value.asNumberObject(); n && n->type() == NumberObject::Type::Bool) return n->boolValue();
    return std::nullopt;
}

}  // namespace qv
