/*
 * Simulates accessibility observers: creating them, registering notifications on elements,
 * attaching their sources to run loops and delivering what simulated world changes post.
 * observers_ holds observers per process only weakly. Each SimAXObserver guards its registrations
 * and run loops with its own mutex, taken after the world mutex wherever both are held.
 * postNotification finds live observers registered for the element and name and queues a delivery
 * on each live run loop. Each delivery checks again, when it runs, that the registration and
 * source remain. The hooks at the end turn window and application events into notifications and
 * track each application's focused window.
 */
#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "sim/SimAccessibility.h"
#include "sim/SimDesktop.h"

namespace qv {

namespace {

// Names an application element accepts; window elements accept kWindowNotifications, and any other
// element only AXUIElementDestroyed.
constexpr std::array<const char*, 5> kApplicationNotifications = {
    "AXWindowCreated",        "AXFocusedWindowChanged",   "AXMainWindowChanged",
    "AXApplicationActivated", "AXApplicationDeactivated",
};
constexpr std::array<const char*, 6> kWindowNotifications = {
    "AXTitleChanged",       "AXWindowResized",        "AXWindowMoved",
    "AXWindowMiniaturized", "AXWindowDeminiaturized", "AXUIElementDestroyed",
};

template <size_t N>
bool contains(const std::array<const char*, N>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// One observer: its registrations and the run loops that hold its source. It has a lock of its
// own, so that delivery on the observer's run loop needs nothing of the desktop.
class SimAXObserver : public AXObserver {
  public:
    // Process, element token and name form the key, so an observer holds at most one registration
    // per element and name.
    struct Key {
        int32_t pid;
        uint64_t token;
        std::string notification;
        auto operator<=>(const Key&) const = default;
    };
    static Key keyOf(const AXElement& e, const std::string& notification) {
        return Key{e.ownerPID(), e.token(), notification};
    }

    SimAXObserver(int32_t pid, AXObserverCallback callback) : pid(pid), callback(callback) {}

    bool holdsSource(const RunLoop* loop) const {
        return std::any_of(runLoops.begin(), runLoops.end(),
                           [&](const auto& entry) { return entry.first == loop && !entry.second.expired(); });
    }

    const int32_t pid;
    const AXObserverCallback callback;
    mutable std::mutex mutex;
    std::map<Key, void*> registrations;
    // The address identifies a run loop, and the weak pointer tells whether it still lives; the
    // observer does not keep its run loops alive.
    std::vector<std::pair<const RunLoop*, std::weak_ptr<RunLoop>>> runLoops;
};

// --- Observers ---

AXError SimAccessibility::observerCreate(int32_t pid, AXObserverCallback callback, AXObserverRef& observer) {
    // The call is recorded before the lock and every check, so failing calls are recorded too.
    sim_.record("AXObserverCreate", Value::number(pid));
    std::lock_guard lock(sim_.worldMutex());
    if (!trusted_) return kAXErrorAPIDisabled;
    if (pid <= 0 || !callback) return kAXErrorIllegalArgument;
    if (const SimAXAppFaults* f = faultsOf(pid); f && f->observerCreateError) return *f->observerCreateError;
    auto created = std::make_shared<SimAXObserver>(pid, callback);
    // The simulation keeps only a weak reference, so the observer lives while the caller's
    // reference does.
    observers_[pid].push_back(created);
    observer = created;
    return kAXErrorSuccess;
}

AXError SimAccessibility::observerAddNotification(AXObserver& observer, const AXElement& element,
                                                  const std::string& notification, void* refcon) {
    sim_.record("AXObserverAddNotification",
                Value::array({Value::element(element), Value::string(notification)}));
    auto* obs = dynamic_cast<SimAXObserver*>(&observer);
    if (!obs) return kAXErrorInvalidUIElementObserver;
    if (AXError err = awaitAnswer(element, "AXObserverAddNotification", notification)) return err;
    std::lock_guard lock(sim_.worldMutex());
    if (AXError err = gate(element)) return err;
    // An empty set of names makes the injected fault hit every notification; otherwise only the
    // listed ones fail.
    if (const SimAXAppFaults* f = faultsOf(element.ownerPID()); f && f->addNotificationError) {
        if (f->addNotificationErrorNames.empty() || f->addNotificationErrorNames.contains(notification)) {
            return *f->addNotificationError;
        }
    }
    // A mismatched process is reported only after any injected fault, so the fault takes
    // precedence.
    if (obs->pid != element.ownerPID()) return kAXErrorIllegalArgument;
    // An application still getting ready cannot take registrations yet.
    if (gettingReady(element.ownerPID())) return kAXErrorCannotComplete;
    ElementKind kind = kindOf(element);
    // For example, registering AXWindowMoved on an application element returns unsupported.
    bool supported = kind == ElementKind::application ? contains(kApplicationNotifications, notification)
                     : kind == ElementKind::window    ? contains(kWindowNotifications, notification)
                                                      : notification == "AXUIElementDestroyed";
    if (!supported) return kAXErrorNotificationUnsupported;
    std::lock_guard observerLock(obs->mutex);
    auto [it, inserted] = obs->registrations.emplace(SimAXObserver::keyOf(element, notification), refcon);
    // A duplicate keeps the first refcon.
    return inserted ? kAXErrorSuccess : kAXErrorNotificationAlreadyRegistered;
}

AXError SimAccessibility::observerRemoveNotification(AXObserver& observer, const AXElement& element,
                                                     const std::string& notification) {
    sim_.record("AXObserverRemoveNotification",
                Value::array({Value::element(element), Value::string(notification)}));
    auto* obs = dynamic_cast<SimAXObserver*>(&observer);
    if (!obs) return kAXErrorInvalidUIElementObserver;
    // Removal takes only the observer's lock and runs no gate or fault checks.
    std::lock_guard observerLock(obs->mutex);
    return obs->registrations.erase(SimAXObserver::keyOf(element, notification))
               ? kAXErrorSuccess
               : kAXErrorNotificationNotRegistered;
}

void SimAccessibility::addObserverSourceToRunLoop(AXObserver& observer,
                                                  const std::shared_ptr<RunLoop>& runLoop) {
    sim_.record("CFRunLoopAddSource", Value::string(runLoop ? runLoop->label() : ""));
    auto* obs = dynamic_cast<SimAXObserver*>(&observer);
    if (!obs || !runLoop) return;
    std::lock_guard observerLock(obs->mutex);
    // Adding a run loop whose entry is still live changes nothing; one whose earlier entry has
    // expired is added again.
    if (!obs->holdsSource(runLoop.get())) obs->runLoops.emplace_back(runLoop.get(), runLoop);
}

void SimAccessibility::removeObserverSourceFromRunLoop(AXObserver& observer,
                                                       const std::shared_ptr<RunLoop>& runLoop) {
    sim_.record("CFRunLoopRemoveSource", Value::string(runLoop ? runLoop->label() : ""));
    auto* obs = dynamic_cast<SimAXObserver*>(&observer);
    if (!obs) return;
    std::lock_guard observerLock(obs->mutex);
    // Removal matches by address, so expired entries for that address go too.
    std::erase_if(obs->runLoops, [&](const auto& entry) { return entry.first == runLoop.get(); });
}

std::vector<std::shared_ptr<SimAXObserver>> SimAccessibility::liveObservers(int32_t pid) const {
    std::vector<std::shared_ptr<SimAXObserver>> out;
    auto it = observers_.find(pid);
    if (it == observers_.end()) return out;
    // Reading prunes dead observers from observers_; callers in this file hold the world mutex
    // first.
    std::erase_if(it->second, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : it->second) {
        if (auto obs = weak.lock()) out.push_back(std::move(obs));
    }
    return out;
}

// Collects the names registered on exactly this element across live observers, sorted; a name
// appears once for each observer that registered it.
std::vector<std::string> SimAccessibility::registeredNotifications(const AXElement& element) const {
    std::lock_guard lock(sim_.worldMutex());
    std::vector<std::string> out;
    for (const auto& obs : liveObservers(element.ownerPID())) {
        std::lock_guard observerLock(obs->mutex);
        for (const auto& [key, refcon] : obs->registrations) {
            if (key.pid == element.ownerPID() && key.token == element.token())
                out.push_back(key.notification);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool SimAccessibility::announcesNewWindows(int32_t pid) const {
    std::lock_guard lock(sim_.worldMutex());
    // AXWindowCreated counts only on the application element, token 0, and only for an observer
    // with a live run loop.
    const auto key = SimAXObserver::keyOf(AXElement(pid, 0), "AXWindowCreated");
    const auto observers = liveObservers(pid);
    return std::any_of(observers.begin(), observers.end(), [&](const auto& obs) {
        std::lock_guard observerLock(obs->mutex);
        return obs->registrations.contains(key) &&
               std::any_of(obs->runLoops.begin(), obs->runLoops.end(),
                           [](const auto& entry) { return !entry.second.expired(); });
    });
}

size_t SimAccessibility::installedObserverCount(int32_t pid) const {
    std::lock_guard lock(sim_.worldMutex());
    size_t n = 0;
    for (const auto& obs : liveObservers(pid)) {
        std::lock_guard observerLock(obs->mutex);
        // Each observer adds 1 when it has at least one live run loop, else 0.
        n += std::any_of(obs->runLoops.begin(), obs->runLoops.end(),
                         [](const auto& entry) { return !entry.second.expired(); });
    }
    return n;
}

void SimAccessibility::postNotification(const AXElement& registeredOn, const AXElement& subject,
                                        const std::string& notification) {
    std::lock_guard lock(sim_.worldMutex());
    const int32_t pid = registeredOn.ownerPID();
    // While announcing is off or the application is getting ready, notifications are dropped, not
    // held.
    if (!announcing || gettingReady(pid)) return;
    if (isHung(pid)) {
        // Posted once it runs again; a process that is gone posts nothing.
        if (const SimApp* app = sim_.app(pid); app && !app->terminated)
            heldNotifications_[pid].push_back({registeredOn, subject, notification});
        return;
    }
    const auto key = SimAXObserver::keyOf(registeredOn, notification);
    for (const auto& obs : liveObservers(pid)) {
        // Run loops are gathered under the observer's lock, and deliveries are queued after it is
        // released.
        std::vector<std::shared_ptr<RunLoop>> loops;
        {
            std::lock_guard observerLock(obs->mutex);
            if (!obs->registrations.contains(key)) continue;
            for (const auto& [id, weak] : obs->runLoops) {
                if (auto loop = weak.lock()) loops.push_back(std::move(loop));
            }
        }
        std::weak_ptr<SimAXObserver> weakObserver = obs;
        for (const auto& loop : loops) {
            // Whether the observer still wants it is decided when the run loop gets to it.
            loop->async([weakObserver, source = loop.get(), key, subject, notification] {
                auto target = weakObserver.lock();
                if (!target) return;
                void* refcon = nullptr;
                {
                    std::lock_guard observerLock(target->mutex);
                    auto it = target->registrations.find(key);
                    if (it == target->registrations.end() || !target->holdsSource(source)) return;
                    refcon = it->second;
                }
                // Each callback hands out a reference of its own to the element.
                target->callback(*target, makeElement(subject.ownerPID(), subject.token()), notification,
                                 refcon);
            });
        }
    }
}

// --- The world's changes ---

void SimAccessibility::updateFocus(int32_t pid) {
    // Only a change to a non-zero focused window is announced; a change to none updates the state
    // silently.
    uint32_t focused = focusedWindowOf(pid);
    AppState& state = apps_[pid];
    if (focused == state.focusedWindow) return;
    state.focusedWindow = focused;
    if (focused) postNotification(AXElement(pid, 0), AXElement(pid, focused), "AXFocusedWindowChanged");
}

void SimAccessibility::windowOpened(const SimWindow& w) {
    // A window missing from the accessibility window list announces no creation but still updates
    // focus.
    if (w.inAXWindowList)
        postNotification(AXElement(w.ownerPID, 0), AXElement(w.ownerPID, w.id), "AXWindowCreated");
    updateFocus(w.ownerPID);
}

void SimAccessibility::windowClosed(uint32_t windowID, int32_t pid) {
    postNotification(AXElement(pid, windowID), "AXUIElementDestroyed");
    // A window closed behind the application's focused one leaves the focus where it was.
    if (auto it = apps_.find(pid); it != apps_.end() && it->second.focusedWindow != 0 &&
                                   it->second.focusedWindow != windowID &&
                                   std::as_const(sim_).window(it->second.focusedWindow))
        return;
    updateFocus(pid);
}

void SimAccessibility::windowFrameChanged(const SimWindow& w, const Rect& previous) {
    AXElement element(w.ownerPID, w.id);
    // A change of both origin and size posts both notifications, moved first.
    if (w.frame.origin != previous.origin) postNotification(element, "AXWindowMoved");
    if (w.frame.size != previous.size) postNotification(element, "AXWindowResized");
}

void SimAccessibility::windowTitleChanged(const SimWindow& w) {
    postNotification(AXElement(w.ownerPID, w.id), "AXTitleChanged");
}

void SimAccessibility::windowMinimizedChanged(const SimWindow& w) {
    postNotification(AXElement(w.ownerPID, w.id),
                     w.minimized ? "AXWindowMiniaturized" : "AXWindowDeminiaturized");
    updateFocus(w.ownerPID);
}

void SimAccessibility::windowRaised(const SimWindow& w) {
    updateFocus(w.ownerPID);
}

void SimAccessibility::windowCarried(const SimWindow& w) {
    // Focus is recomputed here without posting anything.
    apps_[w.ownerPID].focusedWindow = focusedWindowOf(w.ownerPID);
}

void SimAccessibility::shownWindowsChanged() {
    for (const auto& [pid, app] : sim_.apps()) {
        // Terminated applications and this process itself are skipped.
        if (!app.terminated && pid != sim_.ownPID()) updateFocus(pid);
    }
}

void SimAccessibility::appActivated(int32_t pid, std::optional<int32_t> previous) {
    // The previous application's deactivation is posted before the new one's activation.
    if (previous) postNotification(AXElement(*previous, 0), "AXApplicationDeactivated");
    postNotification(AXElement(pid, 0), "AXApplicationActivated");
}

void SimAccessibility::appTerminated(int32_t pid, const std::vector<uint32_t>& windowIDs) {
    // If the application is hung, these notifications are held, and the erase below drops them.
    for (uint32_t id : windowIDs) postNotification(AXElement(pid, id), "AXUIElementDestroyed");
    apps_[pid].focusedWindow = 0;
    // A hung application ended by force never catches up on its queue.
    heldNotifications_.erase(pid);
    // Waiting requests that already have an answer stay, and those without one are dropped.
    if (auto it = waitingOnHung_.find(pid); it != waitingOnHung_.end())
        std::erase_if(it->second, [](const HungRequest& r) { return !r.answer; });
}

}  // namespace qv
