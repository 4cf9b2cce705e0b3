/*
 * Simulates the platform Accessibility API over a SimDesktop, with each element a (pid, token)
 * pair: token 0 is the application, the low 32 bits name a window, and the high 32 bits tell a
 * window from its close or zoom button. A request first passes awaitAnswer, which models one
 * application answering one request at a time from busyUntil and its responseDelay, and blocks the
 * caller on a runtime semaphore. Then gate checks validity and trust under the world lock, and the
 * read, write or action runs. Writes and actions decide their effect under the lock and run it
 * through desktop operations after releasing it. Effects whose caller gave up are kept as
 * LateEffects or hung requests and run later by runLateEffects or setUnresponsive.
 */
#include "sim/SimAccessibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "sim/SimDesktop.h"

namespace qv {

namespace {

// Tags sit in the high 32 bits of a token, above the window id; for example, the close button of
// window 7 has token (1 << 32) | 7.
constexpr uint64_t kCloseButtonTag = 1;
constexpr uint64_t kZoomButtonTag = 2;

// Accepts a bool or a number object, the latter through boolValue; anything else gives nullopt,
// which the writers turn into kAXErrorIllegalArgument.
std::optional<bool> boolOf(const Value& v) {
    if (auto b = v.asBool()) return b;
    if (auto n = v.asNumberObject()) return n->boolValue();
    return std::nullopt;
}

// The state of one element reference: its messaging timeout. Read and written under the world lock.
struct SimAXReference : AXElementReference {
    float messagingTimeout = SimAccessibility::kDefaultMessagingTimeout;
};

}  // namespace

SimAccessibility::SimAccessibility(SimDesktop& sim) : sim_(sim) {}

// Cancels each pending late effect's scheduled work item, whose closure captures this object and
// would otherwise call runLateEffects on it.
SimAccessibility::~SimAccessibility() {
    for (auto& [pid, state] : apps_) {
        for (LateEffect& l : state.lateEffects) {
            if (l.work) l.work->cancel();
        }
    }
}

// --- The tree ---

SimAccessibility::ElementKind SimAccessibility::kindOf(const AXElement& e) const {
    // The high 32 bits choose the kind, and an unknown tag gives none, which gate reports as
    // kAXErrorInvalidUIElement; for example, token (2 << 32) | 7 is the zoom button of window 7.
    if (!e.isValid()) return ElementKind::none;
    if (e.isApplication()) return ElementKind::application;
    switch (e.token() >> 32) {
        case 0:
            return ElementKind::window;
        case kCloseButtonTag:
            return ElementKind::closeButton;
        case kZoomButtonTag:
            return ElementKind::zoomButton;
        default:
            return ElementKind::none;
    }
}

// The low 32 bits of the token are the window id; the window must also belong to the element's
// pid, so an element naming another application's window finds nothing.
const SimWindow* SimAccessibility::windowOf(const AXElement& e) const {
    ElementKind kind = kindOf(e);
    if (kind != ElementKind::window && kind != ElementKind::closeButton && kind != ElementKind::zoomButton)
        return nullptr;
    const SimWindow* w = std::as_const(sim_).window(static_cast<uint32_t>(e.token()));
    return w && w->ownerPID == e.ownerPID() ? w : nullptr;
}

const SimAXAppFaults* SimAccessibility::faultsOf(int32_t pid) const {
    auto it = apps_.find(pid);
    return it == apps_.end() ? nullptr : &it->second.faults;
}

bool SimAccessibility::isHung(int32_t pid) const {
    std::lock_guard lock(sim_.worldMutex());
    const SimAXAppFaults* f = faultsOf(pid);
    return f && f->unresponsive;
}

// True only while a readyAt is set and the clock is still before it; with the world locked, as the
// header says.
bool SimAccessibility::gettingReady(int32_t pid) const {
    const SimAXAppFaults* f = faultsOf(pid);
    return f && f->readyAt && sim_.runtime().now() < *f->readyAt;
}

// Each call makes a new SimAXReference, so a timeout set on one element never reaches another
// element with the same pid and token.
AXElement SimAccessibility::makeElement(int32_t pid, uint64_t token) {
    return AXElement(pid, token, std::make_shared<SimAXReference>());
}

// A reference not made by makeElement fails the dynamic_cast and falls back to the default
// timeout.
float SimAccessibility::timeoutOf(const AXElement& e) const {
    auto* reference = dynamic_cast<const SimAXReference*>(e.reference().get());
    return reference ? reference->messagingTimeout : kDefaultMessagingTimeout;
}

float SimAccessibility::messagingTimeout(const AXElement& element) const {
    std::lock_guard lock(sim_.worldMutex());
    return timeoutOf(element);
}

// Hanging only sets the flag. Resuming moves busyUntil to now, drops a backlog counted before the
// hang, and collects the held notifications and hung requests under the lock. Those requests still
// waiting are signalled, and the given-up ones leave their lateEffect. Everything collected runs
// after the lock is released, because the effects go through applyWrite and applyAction, which
// take the world lock themselves.
void SimAccessibility::setUnresponsive(int32_t pid, bool unresponsive) {
    std::vector<HeldNotification> held;
    std::vector<std::function<void()>> lateEffects;
    {
        std::lock_guard lock(sim_.worldMutex());
        AppState& state = apps_[pid];
        state.faults.unresponsive = unresponsive;
        if (unresponsive) return;
        state.busyUntil = sim_.runtime().now();
        if (auto it = heldNotifications_.find(pid); it != heldNotifications_.end()) {
            held = std::move(it->second);
            heldNotifications_.erase(it);
        }
        if (auto it = waitingOnHung_.find(pid); it != waitingOnHung_.end()) {
            for (auto& request : it->second) {
                if (request.answer) {
                    request.answer->signal();
                } else {
                    lateEffects.push_back(std::move(request.lateEffect));
                }
            }
            waitingOnHung_.erase(it);
        }
    }
    // What it held describes changes already made, so it comes before the effects of the requests;
    // what it was working on when it hung came before what it was sent while hung.
    for (const HeldNotification& n : held) postNotification(n.registeredOn, n.subject, n.notification);
    // Runs every late effect left from the application's slow phase, whatever its due time, so
    // that they all come before the requests sent while it was hung.
    runLateEffects(pid, true);
    for (const auto& effect : lateEffects) effect();
}

// Does nothing for an unknown or hung application. Without `all` it takes the leading entries
// whose due time has come, which relies on the list being ordered by due time. For example, with
// dues 1, 2 and 5 at time 3, it runs the first two and keeps 5. Each taken entry's scheduled work
// is cancelled so it does not fire again.
void SimAccessibility::runLateEffects(int32_t pid, bool all) {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(sim_.worldMutex());
        auto it = apps_.find(pid);
        if (it == apps_.end() || it->second.faults.unresponsive) return;
        auto& pending = it->second.lateEffects;
        const double now = sim_.runtime().now();
        auto end = all ? pending.end()
                       : std::find_if(pending.begin(), pending.end(),
                                      [&](const LateEffect& l) { return l.due > now; });
        for (auto l = pending.begin(); l != end; ++l) {
            if (l->work) l->work->cancel();
            due.push_back(std::move(l->effect));
        }
        pending.erase(pending.begin(), end);
    }
    for (const auto& effect : due) effect();
}

// Decides under the lock how long the caller must wait, then waits without it. A finite delay
// means a slow application, an infinite one a hung application. The only semaphores ever signalled
// are hung requests, which setUnresponsive wakes.
AXError SimAccessibility::awaitAnswer(const AXElement& e, const char* call, const std::string& name,
                                      std::function<void()> lateEffect) {
    double delay = 0;
    double timeout = 0;
    double answeredAt = 0;
    std::string appName;
    std::shared_ptr<Semaphore> answer;
    const int32_t pid = e.ownerPID();
    {
        std::lock_guard lock(sim_.worldMutex());
        const SimAXAppFaults* f = faultsOf(pid);
        const SimApp* app = sim_.app(pid);
        // A refusal for want of trust comes at once, from our side.
        if (!f || !app || app->terminated || !e.isValid() || !trusted_ || f->untrusted)
            return kAXErrorSuccess;
        if (f->unresponsive) {
            delay = std::numeric_limits<double>::infinity();
        } else {
            // One request at a time: this one is answered after those sent before it.
            AppState& state = apps_[pid];
            const double now = sim_.runtime().now();
            // Example: with a responseDelay of 2, now at 10 and busyUntil at 11, the request is
            // answered at 13 and the caller waits 3.
            answeredAt = std::max(now, state.busyUntil) + f->responseDelay;
            state.busyUntil = answeredAt;
            delay = answeredAt - now;
        }
        if (delay > 0) {
            timeout = timeoutOf(e);
            // A slow request that the timeout will cut short raises givenUpThrough to when the
            // application finally reaches it; with a timeout of 2 in the example above, that is
            // 13.
            if (!f->unresponsive && delay > timeout)
                apps_[pid].givenUpThrough = std::max(apps_[pid].givenUpThrough, answeredAt);
            appName = app->name;
            answer = sim_.runtime().makeSemaphore(0);
            // A hung request is queued with its lateEffect, so setUnresponsive can either wake it
            // or run its effect.
            if (f->unresponsive) waitingOnHung_[pid].push_back({answer, lateEffect});
        }
    }
    // A delay of 0 made no semaphore: the application is answering now, so any late effects that
    // have come due run before this request's own.
    if (!answer) {
        runLateEffects(pid);
        return kAXErrorSuccess;
    }
    // The caller's thread blocks; other threads, and the virtual clock, go on meanwhile.
    WaitingFor waiting(appName + "'s answer to " + call + (name.empty() ? "" : " \"" + name + "\""));
    // For a slow application nobody signals the semaphore, so the wait always runs out; only a
    // hung request woken by setUnresponsive returns true.
    const bool answeredAgain = answer->wait(std::min(delay, timeout));
    if (answeredAgain) return kAXErrorSuccess;
    if (!std::isinf(delay)) {
        // The application answered within the timeout: effects due by now run, and the caller goes
        // on to do its own work.
        if (delay <= timeout) {
            runLateEffects(pid);
            return kAXErrorSuccess;
        }
        // Given up on, the request stays in the application's queue until it gets to it.
        if (lateEffect) {
            std::lock_guard lock(sim_.worldMutex());
            if (!lateEffectQueue_) lateEffectQueue_ = sim_.runtime().makeSerialQueue("sim.late-answers");
            auto& pending = apps_[pid].lateEffects;
            auto work = lateEffectQueue_->asyncAfter(std::max(0.0, answeredAt - sim_.runtime().now()),
                                                     [this, pid] { runLateEffects(pid); });
            pending.push_back({answeredAt, std::move(lateEffect), std::move(work)});
        }
        return kAXErrorCannotComplete;
    }
    // A hung request timed out. Either setUnresponsive already took it, or it is still queued.
    bool answersNow = false;
    {
        std::lock_guard lock(sim_.worldMutex());
        auto& requests = waitingOnHung_[pid];
        auto mine = std::find_if(requests.begin(), requests.end(),
                                 [&](const HungRequest& r) { return r.answer == answer; });
        const SimApp* app = sim_.app(pid);
        // setUnresponsive woke this request between the timeout and this lock, so it did not keep
        // the effect; it must be run here or it is lost.
        if (mine == requests.end()) {
            // It answered again between our giving up and now: it handles the request as it does.
            answersNow = static_cast<bool>(lateEffect);
        } else if (lateEffect && app && !app->terminated) {
            // With answer empty, setUnresponsive will run this request's lateEffect instead of
            // signalling it.
            mine->answer.reset();  // given up on, but still in the application's queue
        } else {
            // Reads, and requests to an application that has ended, leave nothing to carry out.
            requests.erase(mine);
        }
    }
    if (answersNow) lateEffect();
    return kAXErrorCannotComplete;
}

// The checks run in a fixed order, each choosing the error: an element of unknown kind, then the
// process's trust, then a missing or terminated application, then that application's own untrusted
// fault, then a window that is gone.
AXError SimAccessibility::gate(const AXElement& e) const {
    ElementKind kind = kindOf(e);
    if (kind == ElementKind::none) return e.isValid() ? kAXErrorInvalidUIElement : kAXErrorIllegalArgument;
    if (!trusted_) return kAXErrorAPIDisabled;
    const SimApp* app = sim_.app(e.ownerPID());
    if (!app || app->terminated) {
        // An ended application's element fails with kAXErrorCannotComplete, while its window and
        // button elements are no longer valid.
        return kind == ElementKind::application ? kAXErrorCannotComplete : kAXErrorInvalidUIElement;
    }
    if (const SimAXAppFaults* f = faultsOf(e.ownerPID())) {
        if (f->untrusted) return kAXErrorAPIDisabled;
    }
    if (kind != ElementKind::application && !windowOf(e)) return kAXErrorInvalidUIElement;
    return kAXErrorSuccess;
}

std::vector<const SimWindow*> SimAccessibility::axWindowsOf(int32_t pid) const {
    std::vector<const SimWindow*> out;
    if (gettingReady(pid)) return out;
    for (const auto& [id, own] : sim_.windowsOf(pid)) {
        const SimWindow& w = *own;
        if (!w.inAXWindowList) continue;
        // Windows on other desktops are not the application's to list until their desktop shows.
        if (w.minimized ||
            std::any_of(w.spaces.begin(), w.spaces.end(), [&](uint64_t s) { return sim_.isActiveSpace(s); }))
            out.push_back(&w);
    }
    // Higher z comes first, and the stable sort keeps windowsOf's ascending ids among equal z; for
    // example, ids 1, 2 and 3 with z 3, 5 and 5 list as 2, 3, 1.
    std::stable_sort(out.begin(), out.end(),
                     [](const SimWindow* a, const SimWindow* b) { return a->z > b->z; });
    return out;
}

uint32_t SimAccessibility::focusedWindowOf(int32_t pid) const {
    // The frontmost of the listed windows that are not minimised, the lowest id among equals (the
    // first of axWindowsOf's order, found from the front of the application's own); of its family, the
    // one brought forward last, as a parent raised with its dialog above it keeps the focus.
    if (gettingReady(pid)) return 0;
    auto listed = [&](const SimWindow& w) {
        return w.ownerPID == pid && w.inAXWindowList && !w.minimized &&
               std::any_of(w.spaces.begin(), w.spaces.end(),
                           [&](uint64_t s) { return sim_.isActiveSpace(s); });
    };
    const SimWindow* front = nullptr;
    for (const auto& [key, window] : sim_.windowsOfFromFront(pid)) {
        if (listed(*window)) {
            front = window;
            break;
        }
    }
    // Returns 0 when nothing is listed. Without attached windows the frontmost listed window is
    // the answer, and the scan over the family is skipped.
    if (!front || !sim_.hasAttachedWindows(pid)) return front ? front->id : 0;
    const std::map<uint32_t, const SimWindow*>& own = sim_.windowsOf(pid);
    const SimWindow* root = sim_.familyRoot(*front);
    const SimWindow* focused = front;
    for (const auto& [id, window] : own) {
        const SimWindow& w = *window;
        if (w.broughtForward > focused->broughtForward && listed(w) && sim_.familyRoot(w) == root)
            focused = &w;
    }
    return focused->id;
}

// Each call hands out a new reference with the default messaging timeout.
AXElement SimAccessibility::windowElement(uint32_t windowID) const {
    std::lock_guard lock(sim_.worldMutex());
    const SimWindow* w = std::as_const(sim_).window(windowID);
    return w ? makeElement(w->ownerPID, w->id) : AXElement();
}

AXElement SimAccessibility::closeButtonElement(uint32_t windowID) const {
    std::lock_guard lock(sim_.worldMutex());
    const SimWindow* w = std::as_const(sim_).window(windowID);
    return w ? makeElement(w->ownerPID, (kCloseButtonTag << 32) | w->id) : AXElement();
}

// Dereferences the application without a check, so gate must have passed under the same lock
// first, as copyAttributeValue ensures.
AXError SimAccessibility::readApplication(const AXElement& e, const std::string& attribute,
                                          Value& value) const {
    const int32_t pid = e.ownerPID();
    const SimApp* app = sim_.app(pid);
    if (attribute == "AXRole") {
        value = Value::string("AXApplication");
    } else if (attribute == "AXTitle") {
        value = Value::string(app->name);
    } else if (attribute == "AXWindows") {
        if (const SimAXAppFaults* f = faultsOf(pid); f && f->windowListUnreadable)
            return kAXErrorCannotComplete;
        Value::Array windows;
        // Every read of the list makes new element references, so timeouts set on earlier ones do
        // not carry over.
        for (const SimWindow* w : axWindowsOf(pid))
            windows.push_back(Value::element(makeElement(pid, w->id)));
        value = Value::array(std::move(windows));
    } else if (attribute == "AXFocusedWindow" || attribute == "AXMainWindow") {
        // The focused window and the main window are the same window here.
        uint32_t focused = focusedWindowOf(pid);
        if (!focused) return kAXErrorNoValue;
        value = Value::element(makeElement(pid, focused));
    } else if (attribute == "AXFrontmost") {
        value = Value::boolean(sim_.frontmostPID() == pid);
    } else if (attribute == "AXEnhancedUserInterface") {
        auto it = apps_.find(pid);
        value = Value::boolean(it != apps_.end() && it->second.enhancedUserInterface);
    } else {
        return kAXErrorAttributeUnsupported;
    }
    return kAXErrorSuccess;
}

AXError SimAccessibility::readWindow(const SimWindow& w, const std::string& attribute, Value& value) const {
    if (attribute == "AXRole") {
        if (w.role.empty()) return kAXErrorNoValue;
        value = Value::string(w.role);
    } else if (attribute == "AXSubrole") {
        if (!w.subrole) return kAXErrorNoValue;
        value = Value::string(*w.subrole);
    } else if (attribute == "AXTitle") {
        value = Value::string(w.title);
    } else if (attribute == "AXModal") {
        value = Value::boolean(w.modal);
    } else if (attribute == "AXMinimized") {
        value = Value::boolean(w.minimized);
    } else if (attribute == "AXPosition") {
        value = Value::axPoint(w.frame.origin);
    } else if (attribute == "AXSize") {
        value = Value::axSize(w.frame.size);
    } else if (attribute == "AXWindowNumber") {
        // The window number is the window id itself, unless the application's faults hide it.
        if (const SimAXAppFaults* f = faultsOf(w.ownerPID); f && f->windowNumberUnsupported) {
            return kAXErrorAttributeUnsupported;
        }
        value = Value::number(static_cast<long long>(w.id));
    } else if (attribute == "AXMain" || attribute == "AXFocused") {
        value = Value::boolean(focusedWindowOf(w.ownerPID) == w.id);
    } else if (attribute == "AXFullScreen") {
        // A window counts as full screen when any of its spaces is a full-screen space.
        bool fullScreen = std::any_of(w.spaces.begin(), w.spaces.end(), [&](uint64_t s) {
            const SimSpace* space = sim_.space(s);
            return space && space->type == kSimSpaceTypeFullScreen;
        });
        value = Value::boolean(fullScreen);
    } else if (attribute == "AXCloseButton") {
        // Every window has a close button element; a zoom button exists only when hasZoomButton is
        // set.
        value = Value::element(makeElement(w.ownerPID, (kCloseButtonTag << 32) | w.id));
    } else if (attribute == "AXZoomButton") {
        if (!w.hasZoomButton) return kAXErrorNoValue;
        value = Value::element(makeElement(w.ownerPID, (kZoomButtonTag << 32) | w.id));
    } else if (attribute == "AXParent") {
        // The parent of a window is its application's element, token 0.
        value = Value::element(makeElement(w.ownerPID, 0));
    } else {
        return kAXErrorAttributeUnsupported;
    }
    return kAXErrorSuccess;
}

AXError SimAccessibility::readTitleBarButton(const SimWindow& w, bool zoom, const std::string& attribute,
                                             Value& value) const {
    // The button's frame is derived from the window's current frame, so it moves with the window.
    Rect frame = zoom ? titleBarZoomButtonFrame(w.frame) : titleBarCloseButtonFrame(w.frame);
    if (attribute == "AXRole") {
        value = Value::string("AXButton");
    } else if (attribute == "AXSubrole") {
        value = Value::string(zoom ? "AXZoomButton" : "AXCloseButton");
    } else if (attribute == "AXPosition") {
        value = Value::axPoint(frame.origin);
    } else if (attribute == "AXSize") {
        value = Value::axSize(frame.size);
    } else if (attribute == "AXParent") {
        value = Value::element(makeElement(w.ownerPID, w.id));
    } else {
        return kAXErrorAttributeUnsupported;
    }
    return kAXErrorSuccess;
}

// --- Requests ---

bool SimAccessibility::isProcessTrusted() {
    sim_.record("AXIsProcessTrusted");
    std::lock_guard lock(sim_.worldMutex());
    return trusted_;
}

bool SimAccessibility::isProcessTrustedWithOptions(bool prompt) {
    sim_.record("AXIsProcessTrustedWithOptions", Value::boolean(prompt));
    std::lock_guard lock(sim_.worldMutex());
    // Only a prompt while untrusted is counted; trust changes only through setProcessTrusted.
    if (prompt && !trusted_) ++trustPrompts_;
    return trusted_;
}

void SimAccessibility::setProcessTrusted(bool trusted) {
    std::lock_guard lock(sim_.worldMutex());
    trusted_ = trusted;
}

SimAXAppFaults& SimAccessibility::faults(int32_t pid) {
    std::lock_guard lock(sim_.worldMutex());
    // apps_[pid] creates a default AppState on first use, so faultsOf finds an entry from then on.
    return apps_[pid].faults;
}

AXElement SimAccessibility::createApplication(int32_t pid) {
    sim_.record("AXUIElementCreateApplication", Value::number(pid));
    // The pid is not checked here; if no such application exists, gate later refuses the element
    // with kAXErrorCannotComplete while the process is trusted.
    return makeElement(pid, 0);
}

AXError SimAccessibility::copyAttributeValue(const AXElement& element, const std::string& attribute,
                                             Value& value) {
    // The hottest request of all: its log entry is only built when calls are logged.
    if (sim_.recordCalls) {
        sim_.record("AXUIElementCopyAttributeValue",
                    Value::array({Value::element(element), Value::string(attribute)}));
    }
    // The answer is awaited before gate and the read run under the lock, so the read sees the
    // world as it is when the application answers.
    if (AXError err = awaitAnswer(element, "AXUIElementCopyAttributeValue", attribute)) return err;
    std::lock_guard lock(sim_.worldMutex());
    if (AXError err = gate(element)) return err;
    // An override is consulted only after gate, so it cannot answer for an invalid or untrusted
    // element; when it returns nullopt, the tree is read as usual.
    if (overrides.copyAttributeValue) {
        if (auto answer = overrides.copyAttributeValue(element, attribute)) {
            if (answer->error == kAXErrorSuccess) value = answer->value;
            return answer->error;
        }
    }
    Value read;
    AXError err = kAXErrorAttributeUnsupported;
    switch (kindOf(element)) {
        case ElementKind::application:
            err = readApplication(element, attribute, read);
            break;
        case ElementKind::window:
            // gate has already checked that the window exists, so windowOf is non-null here.
            err = readWindow(*windowOf(element), attribute, read);
            break;
        case ElementKind::closeButton:
        case ElementKind::zoomButton:
            err = readTitleBarButton(*windowOf(element), kindOf(element) == ElementKind::zoomButton,
                                     attribute, read);
            break;
        case ElementKind::none:
            break;
    }
    // On any error the caller's value is left untouched.
    if (err == kAXErrorSuccess) value = std::move(read);
    return err;
}

AXError SimAccessibility::setAttributeValue(const AXElement& element, const std::string& attribute,
                                            const Value& value) {
    sim_.record("AXUIElementSetAttributeValue",
                Value::array({Value::element(element), Value::string(attribute), value}));
    // A slow application carries a write out later, perhaps after the user changed the window.
    Rect asked, askedOn;
    {
        std::lock_guard lock(sim_.worldMutex());
        // Only window elements record the frame and the display under its centre at the moment of
        // asking; applyWrite passes them on to setWindowFrame for "AXSize".
        if (const SimWindow* w = kindOf(element) == ElementKind::window ? windowOf(element) : nullptr) {
            asked = w->frame;
            askedOn = sim_.displayUnderCentre(w->frame);
        }
    }
    // The closure keeps copies of the element and the value. A caller that times out gets
    // kAXErrorCannotComplete, yet the write may still happen later.
    if (AXError err = awaitAnswer(element, "AXUIElementSetAttributeValue", attribute,
                                  [this, element, attribute, value, asked, askedOn] {
                                      applyWrite(element, attribute, value, asked, askedOn);
                                  }))
        return err;
    return applyWrite(element, attribute, value, asked, askedOn);
}

AXError SimAccessibility::applyWrite(const AXElement& element, const std::string& attribute,
                                     const Value& value, Rect asked, Rect askedOn) {
    // The change itself goes through the desktop's operations after the lock is released, as the
    // application would carry it out and announce it.
    std::function<void()> effect;
    {
        std::lock_guard lock(sim_.worldMutex());
        if (AXError err = gate(element)) return err;
        const int32_t pid = element.ownerPID();
        // A refused write fails before the attribute is looked at, so it even takes precedence
        // over kAXErrorAttributeUnsupported.
        if (const SimAXAppFaults* f = faultsOf(pid); f && f->refusedWrites.contains(attribute))
            return kAXErrorCannotComplete;
        ElementKind kind = kindOf(element);
        if (kind == ElementKind::application) {
            if (attribute == "AXFrontmost") {
                auto b = boolOf(value);
                if (!b) return kAXErrorIllegalArgument;
                // Writing false to "AXFrontmost" is accepted and changes nothing.
                if (*b) effect = [this, pid] { sim_.activateApp(pid); };
            } else if (attribute == "AXFocusedWindow" || attribute == "AXMainWindow") {
                auto target = value.asElement();
                if (!target || target->ownerPID() != pid || kindOf(*target) != ElementKind::window ||
                    !windowOf(*target)) {
                    return kAXErrorIllegalArgument;
                }
                uint32_t id = static_cast<uint32_t>(target->token());
                effect = [this, id] { sim_.raiseWindow(id); };
            } else if (attribute == "AXEnhancedUserInterface") {
                auto b = boolOf(value);
                if (!b) return kAXErrorIllegalArgument;
                // Changed directly under the lock; this write has no effect to run afterwards.
                apps_[pid].enhancedUserInterface = *b;
            } else {
                return kAXErrorAttributeUnsupported;
            }
        } else if (kind == ElementKind::window) {
            const SimWindow& w = *windowOf(element);
            const uint32_t id = w.id;
            auto ax = value.asAXValue();
            if (attribute == "AXPosition") {
                if (!ax || ax->type != AXValueData::Type::Point) return kAXErrorIllegalArgument;
                // A position write keeps the current size, and a size write keeps the origin and
                // takes the size constrainedSize allows.
                Rect frame{ax->point, w.frame.size};
                // `before` is the frame at the time of writing, which windowWritten may let the
                // window drift back to.
                effect = [this, id, pid, frame, before = w.frame] {
                    sim_.setWindowFrame(id, frame);
                    windowWritten(id, pid, before);
                };
            } else if (attribute == "AXSize") {
                if (!ax || ax->type != AXValueData::Type::Size) return kAXErrorIllegalArgument;
                Rect frame{w.frame.origin, constrainedSize(pid, ax->size)};
                effect = [this, id, pid, frame, before = w.frame, asked, askedOn] {
                    sim_.setWindowFrame(id, frame, asked, askedOn);
                    windowWritten(id, pid, before);
                };
            } else if (attribute == "AXMinimized") {
                auto b = boolOf(value);
                if (!b) return kAXErrorIllegalArgument;
                bool minimized = *b;
                effect = [this, id, minimized] { sim_.setWindowMinimized(id, minimized); };
            } else if (attribute == "AXMain" || attribute == "AXFocused") {
                auto b = boolOf(value);
                if (!b) return kAXErrorIllegalArgument;
                if (*b) effect = [this, id] { sim_.raiseWindow(id); };
            } else {
                return kAXErrorAttributeUnsupported;
            }
        } else {
            return kAXErrorAttributeUnsupported;
        }
    }
    if (effect) {
        // The effect runs inside OurDoing's scope after the lock is released, since desktop
        // operations lock the world themselves.
        SimDesktop::OurDoing ours(sim_);
        effect();
    }
    return kAXErrorSuccess;
}

AXError SimAccessibility::performAction(const AXElement& element, const std::string& action) {
    sim_.record("AXUIElementPerformAction", Value::array({Value::element(element), Value::string(action)}));
    // The press is recorded before the wait, so closePressed is true even when the caller times
    // out; applyAction removes the record if the press is refused.
    if (action == "AXPress") {
        std::lock_guard lock(sim_.worldMutex());
        if (kindOf(element) == ElementKind::closeButton)
            closesPressed_.insert(static_cast<uint32_t>(element.token()));
    }
    if (AXError err = awaitAnswer(element, "AXUIElementPerformAction", action,
                                  [this, element, action] { applyAction(element, action); }))
        return err;
    return applyAction(element, action);
}

AXError SimAccessibility::applyAction(const AXElement& element, const std::string& action) {
    std::function<void()> effect;
    {
        std::lock_guard lock(sim_.worldMutex());
        if (AXError err = gate(element)) return err;
        ElementKind kind = kindOf(element);
        uint32_t id = static_cast<uint32_t>(element.token());
        if (const SimAXAppFaults* f = faultsOf(element.ownerPID()); f && f->refusedActions.contains(action)) {
            // A press refused closes nothing, however late it was carried out.
            if (kind == ElementKind::closeButton && action == "AXPress") {
                // Erases a single entry from the multiset, undoing one press and leaving the
                // others.
                if (auto press = closesPressed_.find(id); press != closesPressed_.end())
                    closesPressed_.erase(press);
            }
            return kAXErrorCannotComplete;
        }
        // Only two actions exist: "AXRaise" on a window, which raises it and follows it, and
        // "AXPress" on a close button.
        if (kind == ElementKind::window && action == "AXRaise") {
            effect = [this, id] {
                sim_.raiseWindow(id);
                sim_.followRaisedWindow(id);
            };
        } else if (kind == ElementKind::closeButton && action == "AXPress") {
            effect = [this, id] { sim_.closeWindow(id); };
        } else {
            return kAXErrorActionUnsupported;
        }
    }
    SimDesktop::OurDoing ours(sim_);
    effect();
    return kAXErrorSuccess;
}

AXError SimAccessibility::setMessagingTimeout(const AXElement& element, float seconds) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls) {
        sim_.record("AXUIElementSetMessagingTimeout",
                    Value::array({Value::element(element), Value::number(static_cast<double>(seconds))}));
    }
    auto* reference = dynamic_cast<SimAXReference*>(element.reference().get());
    // A negative value is refused. Zero restores the default, so setting 0 gives 6 seconds. The
    // change holds for this reference and the copies that share it.
    if (!element.isValid() || !reference || seconds < 0) return kAXErrorIllegalArgument;
    reference->messagingTimeout = seconds == 0 ? kDefaultMessagingTimeout : seconds;
    return kAXErrorSuccess;
}

AXError SimAccessibility::getPid(const AXElement& element, int32_t& pid) {
    sim_.record("AXUIElementGetPid", Value::element(element));
    // No wait and no gate: the pid is returned even for an ended application, unless its faults
    // make it unreadable.
    if (!element.isValid()) return kAXErrorIllegalArgument;
    std::lock_guard lock(sim_.worldMutex());
    if (const SimAXAppFaults* f = faultsOf(element.ownerPID()); f && f->pidUnreadable)
        return kAXErrorInvalidUIElement;
    pid = element.ownerPID();
    return kAXErrorSuccess;
}

bool SimAccessibility::hasEntryPoint(std::string_view name) {
    std::lock_guard lock(sim_.worldMutex());
    // "_AXUIElementGetWindow" is the only entry point that can exist, and only while the desktop
    // does not list it as missing.
    if (name != "_AXUIElementGetWindow") return false;
    return std::none_of(sim_.missingEntryPoints.begin(), sim_.missingEntryPoints.end(),
                        [&](const std::string& missing) { return missing == name; });
}

AXError SimAccessibility::getWindow(const AXElement& element, uint32_t& windowID) {
    if (sim_.recordCalls) sim_.record("_AXUIElementGetWindow", Value::element(element));
    // The entry point is checked before awaiting, so a missing one costs no wait.
    if (!hasEntryPoint("_AXUIElementGetWindow")) return kAXErrorNotImplemented;
    if (AXError err = awaitAnswer(element, "_AXUIElementGetWindow", {})) return err;
    std::lock_guard lock(sim_.worldMutex());
    if (AXError err = gate(element)) return err;
    if (const SimAXAppFaults* f = faultsOf(element.ownerPID()); f && f->privateWindowLookupFails) {
        return kAXErrorFailure;
    }
    // Only window elements answer; buttons are refused even though their low bits hold a window
    // id.
    if (kindOf(element) != ElementKind::window) return kAXErrorIllegalArgument;
    windowID = static_cast<uint32_t>(element.token());
    return kAXErrorSuccess;
}

}  // namespace qv
