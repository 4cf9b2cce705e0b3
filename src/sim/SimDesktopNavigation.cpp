// The system's shortcuts for switching desktops, and windows carried by their title bar: what the
// simulated window server does with the keys and drags that reach it.
#include <algorithm>

#include "sim/SimAccessibility.h"
#include "sim/SimApplications.h"
#include "sim/SimDesktop.h"
#include "sim/SimWindowServer.h"

namespace qv {

namespace {

// The code the window-server calls below return when a hot key id is unknown or enabling it is
// refused; 0 is success.
constexpr int32_t kCGErrorFailure = 1000;
// The modifiers a shortcut is told apart by; the device-dependent and fn bits do not count.
constexpr CGEventFlags kChordFlags =
    eventflags::kShift | eventflags::kControl | eventflags::kAlternate | eventflags::kCommand;

}  // namespace

void SimDesktop::installDesktopHotKeys() {
    // Key codes of the digits 1 to 9 and 0 on a US keyboard.
    constexpr uint16_t kDigits[] = {18, 19, 20, 21, 23, 22, 26, 28, 25, 29};
    // Every desktop shortcut is registered disabled, and an entry already under one of these ids
    // is replaced.
    for (int32_t id = kFirstDesktopHotKey; id <= kLastDesktopHotKey; ++id) {
        // n counts from 0 over the ids, so the first id is desktop 1.
        const int n = id - kFirstDesktopHotKey;  // desktop n + 1
        SimSymbolicHotKey key;
        // The digit repeats every ten desktops: n = 10 (desktop 11) takes kDigits[0] again, key
        // code 18, and is told apart only by its modifiers.
        key.keyCode = kDigits[n % 10];
        // The first ten desktops use Control alone and later ones Control with Option, so desktop
        // 1 and desktop 11 share a key but not a chord.
        key.modifiers = static_cast<uint32_t>(n < 10 ? eventflags::kControl
                                                     : eventflags::kControl | eventflags::kAlternate);
        key.enabled = false;
        symbolicHotKeys[id] = key;
    }
}

// Only ids already in the map change, and none is added; refuseEnabling is not consulted here,
// unlike setSymbolicHotKeyEnabled.
void SimDesktop::setDesktopHotKeysEnabled(bool enabled) {
    std::lock_guard lock(world_);
    for (int32_t id = kFirstDesktopHotKey; id <= kLastDesktopHotKey; ++id) {
        if (auto it = symbolicHotKeys.find(id); it != symbolicHotKeys.end()) it->second.enabled = enabled;
    }
}

// n is 1-based and counts the non-full-screen spaces display by display, each in its own order.
// With display A holding [desktop, full screen, desktop] and B holding [desktop], n = 3 is B's
// desktop. Space ids without a record are skipped, and n of 0 or less matches nothing.
std::optional<uint64_t> SimDesktop::numberedDesktop(int n) const {
    std::lock_guard lock(world_);
    int count = 0;
    for (const SimDisplay& d : displays_) {
        for (uint64_t id : d.spaces) {
            const SimSpace* s = space(id);
            if (s && s->type != kSimSpaceTypeFullScreen && ++count == n) return id;
        }
    }
    return std::nullopt;
}

// Unknown spaces and spaces whose display is gone are ignored, as is the desktop already shown
// when no switch is pending. Otherwise any pending switch on that display is cancelled and
// replaced, so each display has at most one switch in flight.
void SimDesktop::switchToSpace(uint64_t spaceID) {
    std::unique_lock lock(world_);
    const SimSpace* s = space(spaceID);
    const SimDisplay* d = s ? display(s->displayID) : nullptr;
    if (!d) return;
    const uint32_t displayID = d->id;
    auto pending = switches_.find(displayID);
    if (pending == switches_.end() && d->activeSpace == spaceID) return;
    // A switch that takes another's place is announced even when it comes back to the desktop shown.
    const bool tookOver = pending != switches_.end();
    if (tookOver) pending->second.work->cancel();
    if (desktopSwitchDuration <= 0) {
        switches_.erase(displayID);
        // landSwitch takes world_ itself, so the lock is released before landing.
        lock.unlock();
        landSwitch(displayID, spaceID, tookOver);
        return;
    }
    // The entry keeps the target and its scheduled work, so a later switch or
    // finishDesktopSwitches can cancel it. The work removes its own entry before landing.
    switches_[displayID] = DesktopSwitch{
        spaceID, serverQueue()->asyncAfter(desktopSwitchDuration, [this, displayID, spaceID, tookOver] {
            {
                std::lock_guard worldLock(world_);
                switches_.erase(displayID);
            }
            landSwitch(displayID, spaceID, tookOver);
        })};
}

void SimDesktop::finishDesktopSwitches() {
    std::map<uint32_t, DesktopSwitch> pending;
    {
        std::lock_guard lock(world_);
        // Swapping the map out empties switches_ under the lock, so landing runs without it, and
        // switches started meanwhile go into a fresh map.
        pending.swap(switches_);
    }
    for (auto& [displayID, s] : pending) {
        s.work->cancel();
        landSwitch(displayID, s.target);
    }
}

// Nothing happens if the display is gone, the desktop left it, or the desktop is already shown and
// announceUnchanged is false. A real change sets the active desktop, carries a held window and
// picks an app to bring forward. Activation and the notification come after the lock is released;
// an announced return to the same desktop posts only the notification.
void SimDesktop::landSwitch(uint32_t displayID, uint64_t spaceID, bool announceUnchanged) {
    std::optional<int32_t> forward;
    {
        std::lock_guard lock(world_);
        auto d = std::find_if(displays_.begin(), displays_.end(),
                              [&](const SimDisplay& x) { return x.id == displayID; });
        // The desktop or its display may have gone meanwhile.
        if (d == displays_.end() || (d->activeSpace == spaceID && !announceUnchanged) ||
            std::find(d->spaces.begin(), d->spaces.end(), spaceID) == d->spaces.end())
            return;
        if (d->activeSpace != spaceID) {
            d->activeSpace = spaceID;
            carryHeldWindow(displayID, spaceID);
            accessibility_->shownWindowsChanged();
            forward = appComingForwardOn(spaceID);
        }
    }
    if (forward) activateApp(*forward);
    postWorkspace(notifications::kWorkspaceActiveSpaceDidChange, 0);
}

// landSwitch calls this under world_. Nothing comes forward while the frontmost app already shows
// a window on the desktop. Otherwise the first window in list order that is on layer 0, visible,
// shown there and not ours wins, provided its owner is running, not hidden and not prohibited from
// activating.
std::optional<int32_t> SimDesktop::appComingForwardOn(uint64_t spaceID) const {
    auto shownOn = [&](const SimWindow& w) {
        return !w.minimized && w.orderedIn && w.spaces.contains(spaceID);
    };
    // Only the windows on the desktop can show on it: found through the index, not every window.
    const std::vector<const SimWindow*> onSpace = windowsOnSpaceInListOrder(spaceID);
    if (frontmost_ && std::any_of(onSpace.begin(), onSpace.end(), [&](const SimWindow* w) {
            return w->ownerPID == *frontmost_ && shownOn(*w);
        }))
        return std::nullopt;
    for (const SimWindow* w : onSpace) {
        const SimApp* owner = app(w->ownerPID);
        if (w->layer != 0 || w->alpha <= 0 || !shownOn(*w) || w->ownerPID == ownPID_ || !owner ||
            owner->terminated || owner->hidden || owner->policy == ActivationPolicy::prohibited)
            continue;
        return w->ownerPID;
    }
    return std::nullopt;
}

// An app with any shown layer-0 window on an active desktop needs no switch. Otherwise the answer
// is the first desktop in the set of its highest-z window, provided that desktop still exists. Our
// own app and Finder never bring a desktop forward.
std::optional<uint64_t> SimDesktop::desktopBroughtForwardBy(int32_t pid) const {
    const SimApp* a = app(pid);
    if (!a || pid == ownPID_ || a->bundleID == kSimFinderBundleID) return std::nullopt;
    const SimWindow* front = nullptr;
    for (const auto& [id, w] : windows_) {
        if (w.ownerPID != pid || w.minimized || !w.orderedIn || w.layer != 0) continue;
        if (std::any_of(w.spaces.begin(), w.spaces.end(), [&](uint64_t s) { return isActiveSpace(s); }))
            return std::nullopt;
        if (!w.spaces.empty() && space(*w.spaces.begin()) && (!front || w.z > front->z)) front = &w;
    }
    if (!front) return std::nullopt;
    return *front->spaces.begin();
}

// The switch follows only the frontmost app's shown layer-0 window, and only when none of its
// desktops is active. switchToSpace locks world_ itself, so it runs after this lock is released.
void SimDesktop::followRaisedWindow(uint32_t windowID) {
    std::optional<uint64_t> target;
    {
        std::lock_guard lock(world_);
        const SimWindow* w = window(windowID);
        if (!w || w->minimized || !w->orderedIn || w->layer != 0 || w->spaces.empty() ||
            frontmost_ != w->ownerPID)
            return;
        if (std::any_of(w->spaces.begin(), w->spaces.end(), [&](uint64_t s) { return isActiveSpace(s); }))
            return;
        if (space(*w->spaces.begin())) target = *w->spaces.begin();
    }
    if (target) switchToSpace(*target);
}

bool SimDesktop::takeSymbolicHotKey(const CGEvent& keyDown) {
    std::optional<int32_t> matched;
    {
        std::lock_guard lock(world_);
        // Ids are tried in order, and the first enabled shortcut whose key code and chord
        // modifiers match wins; caps lock or fn held down does not stop a match.
        for (int32_t id = kFirstDesktopHotKey; id <= kLastDesktopHotKey && !matched; ++id) {
            auto it = symbolicHotKeys.find(id);
            if (it == symbolicHotKeys.end() || !it->second.enabled) continue;
            if (it->second.keyCode == keyDown.keyCode &&
                (it->second.modifiers & kChordFlags) == (keyDown.flags & kChordFlags))
                matched = id;
        }
    }
    if (!matched) return false;
    // A shortcut of a desktop that does not exist is still the system's: it is used up.
    if (auto target = numberedDesktop(*matched - kFirstDesktopHotKey + 1)) switchToSpace(*target);
    return true;
}

// Our windows, windows off layer 0 and presses outside the frame are refused. Left and top edges
// need a distance strictly under kResizeEdgeGrip, while right and bottom accept exactly
// kResizeEdgeGrip. A press that resizes nothing holds the window only in the band kTitleBarHeight
// high below minY, with y growing downward.
bool SimDesktop::grabWindow(uint32_t windowID, Point pointer) {
    std::lock_guard lock(world_);
    const SimWindow* w = window(windowID);
    if (!w || w->ownerPID == ownPID_ || w->layer != 0 || !w->frame.contains(pointer)) return false;
    const Rect& f = w->frame;
    WindowGrab grab;
    grab.windowID = windowID;
    grab.offset = {pointer.x - f.minX(), pointer.y - f.minY()};
    grab.left = pointer.x - f.minX() < kResizeEdgeGrip;
    grab.right = f.maxX() - pointer.x <= kResizeEdgeGrip;
    grab.top = pointer.y - f.minY() < kResizeEdgeGrip;
    grab.bottom = f.maxY() - pointer.y <= kResizeEdgeGrip;
    grab.startFrame = f;
    grab.start = pointer;
    // Records whether the grab began while ourDoing_ was positive.
    grab.ours = ourDoing_ > 0;
    if (!grab.resizes() && pointer.y - f.minY() >= kTitleBarHeight) return false;
    grab_ = grab;
    return true;
}

bool SimDesktop::dragHeldWindow(Point pointer) {
    std::lock_guard lock(world_);
    if (!grab_) return false;
    SimWindow* w = window(grab_->windowID);
    // A held window that has gone drops the grab, so later drags are refused.
    if (!w) {
        grab_.reset();
        return false;
    }
    if (grab_->resizes()) {
        resizeHeldWindow(*w, *grab_, pointer);
        return true;
    }
    auto under = std::find_if(displays_.begin(), displays_.end(),
                              [&](const SimDisplay& d) { return d.frame.contains(pointer); });
    // The press offset is scaled by how much the window's width changed since the grab. With
    // offset.x 200, start width 400 and current width 200, scale is 0.5, so origin.x is pointer.x
    // − 100. The y offset is not scaled.
    const double scale = w->frame.width() / grab_->startFrame.width();
    Point origin{pointer.x - grab_->offset.x * scale, pointer.y - grab_->offset.y};
    // No window goes under the menu bar: its title bar stays reachable.
    if (under != displays_.end()) origin.y = std::max(origin.y, visibleFrame(*under).minY());
    setWindowFrame(w->id, Rect{origin, w->frame.size});
    // Desktops follow only when the pointer is over a display that shows a desktop.
    if (under == displays_.end() || !under->activeSpace) return true;
    const bool onThatDisplay = std::any_of(w->spaces.begin(), w->spaces.end(), [&](uint64_t s) {
        return std::find(under->spaces.begin(), under->spaces.end(), s) != under->spaces.end();
    });
    if (!onThatDisplay) {
        windowsChanged();  // the window was looked up before the move
        // A window carried onto another display leaves all its desktops for the one shown there.
        w->spaces = {under->activeSpace};
        noteEffect(*w, WindowEffect::Kind::desktops);
    }
    return true;
}

// Flagged edges move by the pointer's travel since the grab, and sizes are floored at 1 before the
// app constrains them. For a left grab on a frame from x 100 to 500, dx = 50 gives a width of 350
// and x = 150. If the app's minimum width is 400, x becomes 500 − 400 = 100.
void SimDesktop::resizeHeldWindow(SimWindow& w, const WindowGrab& grab, Point pointer) {
    const Rect& f = grab.startFrame;
    const double dx = pointer.x - grab.start.x, dy = pointer.y - grab.start.y;
    double minX = f.minX(), maxX = f.maxX(), minY = f.minY(), maxY = f.maxY();
    if (grab.left) minX += dx;
    if (grab.right) maxX += dx;
    if (grab.top) minY += dy;
    if (grab.bottom) maxY += dy;
    // The application keeps the window within its limits; the edge opposite the dragged one stays.
    const Size size =
        accessibility_->constrainedSize(w.ownerPID, {std::max(1.0, maxX - minX), std::max(1.0, maxY - minY)});
    const double x = grab.left ? f.maxX() - size.width : f.minX();
    const double y = grab.top ? f.maxY() - size.height : f.minY();
    setWindowFrame(w.id, Rect{x, y, size.width, size.height});
}

std::optional<uint32_t> SimDesktop::heldWindow() const {
    std::lock_guard lock(world_);
    return grab_ ? std::optional<uint32_t>(grab_->windowID) : std::nullopt;
}

// landSwitch calls this under world_. A held window on one of that display's desktops moves to the
// new desktop alone; a held window on another display stays put. No effect is noted when it is
// already there only.
void SimDesktop::carryHeldWindow(uint32_t displayID, uint64_t toSpace) {
    if (!grab_) return;
    SimWindow* w = window(grab_->windowID);
    const SimDisplay* d = display(displayID);
    if (!w || !d) return;
    const bool onThatDisplay = std::any_of(w->spaces.begin(), w->spaces.end(), [&](uint64_t s) {
        return std::find(d->spaces.begin(), d->spaces.end(), s) != d->spaces.end();
    });
    if (onThatDisplay && w->spaces != std::set<uint64_t>{toSpace}) {
        w->spaces = {toSpace};
        noteEffect(*w, WindowEffect::Kind::desktops);
    }
}

// --- The window server's side ---

int32_t SimWindowServer::getSymbolicHotKeyValue(int32_t hotKey, uint16_t* keyEquivalent, uint16_t* keyCode,
                                                uint32_t* modifiers) {
    std::lock_guard lock(sim_.worldMutex());
    // The call is recorded even for an unknown id.
    sim_.record("CGSGetSymbolicHotKeyValue", Value::number(hotKey));
    auto it = sim_.symbolicHotKeys.find(hotKey);
    if (it == sim_.symbolicHotKeys.end()) return kCGErrorFailure;
    if (keyEquivalent) *keyEquivalent = 0xFFFF;  // no character of its own
    // Null out-pointers are skipped, so a caller can ask for one value only.
    if (keyCode) *keyCode = it->second.keyCode;
    if (modifiers) *modifiers = it->second.modifiers;
    return 0;
}

bool SimWindowServer::isSymbolicHotKeyEnabled(int32_t hotKey) {
    std::lock_guard lock(sim_.worldMutex());
    sim_.record("CGSIsSymbolicHotKeyEnabled", Value::number(hotKey));
    auto it = sim_.symbolicHotKeys.find(hotKey);
    // An unknown id reads as disabled.
    return it != sim_.symbolicHotKeys.end() && it->second.enabled;
}

int32_t SimWindowServer::setSymbolicHotKeyEnabled(int32_t hotKey, bool enabled) {
    std::lock_guard lock(sim_.worldMutex());
    sim_.record("CGSSetSymbolicHotKeyEnabled",
                Value::array({Value::number(hotKey), Value::boolean(enabled)}));
    auto it = sim_.symbolicHotKeys.find(hotKey);
    // refuseEnabling blocks only enabling; any known id can be disabled, and the failing call is
    // still recorded.
    if (it == sim_.symbolicHotKeys.end() || (enabled && it->second.refuseEnabling)) return kCGErrorFailure;
    it->second.enabled = enabled;
    return 0;
}

}  // namespace qv
