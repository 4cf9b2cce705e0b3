#include "sim/SimWindowing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "sim/SimDesktop.h"

namespace qv {

void requireMainThread(SimDesktop& sim, const char* call) {
    if (sim.runtime().mainQueue()->isCurrent()) return;
    std::fprintf(stderr, "Main thread checker: %s called on a background thread\n", call);
    std::abort();
}

namespace {

// The active Space of the display under a window-server frame.
uint64_t activeSpaceFor(const SimDesktop& sim, const Rect& wsFrame) {
    const SimDisplay* d = sim.displayContaining(wsFrame);
    return d ? d->activeSpace : 0;
}

}  // namespace

uint32_t SimWindowing::registerWindow(const std::shared_ptr<NativeWindow>& panel) {
    requireMainThread(sim_, "NSWindow.init");
    SimWindowSpec spec;
    spec.pid = sim_.ownPID();
    spec.title = panel->title();
    spec.frame = flipVertically(panel->frame(), sim_.primaryHeight());
    spec.layer = panel->level();
    spec.alpha = static_cast<float>(panel->alpha());
    spec.space = 0;  // placed on a Space when first ordered in
    spec.role = "AXWindow";
    spec.subrole = std::nullopt;
    uint32_t id = sim_.openWindow(spec);
    if (SimWindow* w = sim_.window(id)) {
        w->orderedIn = false;
        w->inAXWindowList = false;
    }
    panels_[id] = panel;
    sim_.record("NSWindow.init", Value::number(NumberObject::ofUnsigned(id)));
    return id;
}

void SimWindowing::syncWindow(NativeWindow& panel) {
    sim_.setWindowLooks(panel.windowNumber(), flipVertically(panel.frame(), sim_.primaryHeight()),
                        panel.level(), static_cast<float>(panel.alpha()), panel.title());
}

namespace {

// The AppKit setter each change comes from, in the order of WindowProperty.
constexpr const char* kSetterNames[] = {
    "NSWindow.setFrame",
    "NSWindow.setLevel",
    "NSWindow.setAlphaValue",
    "NSWindow.setTitle",
    "NSWindow.setCollectionBehavior",
    "NSWindow.setIgnoresMouseEvents",
    "NSWindow.setAcceptsMouseMovedEvents",
    "NSWindow.setHidesOnDeactivate",
    "NSPanel.setBecomesKeyOnlyIfNeeded",
    "NSPanel.setFloatingPanel",
    "NSWindow.setMovable",
    "NSWindow.setMovableByWindowBackground",
    "NSWindow.setAnimationBehavior",
    "NSWindow.setHasShadow",
    "NSWindow.setOpaque",
    "NSWindow.setBackgroundColor",
    "NSWindow.setTitleVisibility",
    "NSWindow.setTitlebarAppearsTransparent",
};
static_assert(std::size(kSetterNames) == size_t(WindowProperty::titlebarAppearsTransparent) + 1);

}  // namespace

void SimWindowing::windowDidChange(NativeWindow& panel, WindowProperty property) {
    requireMainThread(sim_, kSetterNames[size_t(property)]);
    switch (property) {
        case WindowProperty::frame:
        case WindowProperty::level:
        case WindowProperty::alpha:
        case WindowProperty::title:
            syncWindow(panel);
            break;
        default:
            // The window server reads the others from the window when it needs them.
            break;
    }
}

namespace {

// AppKit keeps a titled window's title bar, close button included, below the menu bar when it
// orders the window in (constrainFrameRect(_:to:)): its top comes down to the screen's visible top,
// whatever then falls off the bottom.
void constrainTitleBar(NativeWindow& panel) {
    if (!(panel.styleMask() & stylemask::kTitled)) return;
    const std::optional<Screen> screen = panel.screen();
    if (!screen) return;
    const Rect frame = panel.frame();
    const double top = screen->visibleFrame.maxY();
    if (frame.maxY() > top) panel.setFrameOrigin({frame.minX(), top - frame.height()});
}

}  // namespace

void SimWindowing::orderWindow(NativeWindow& panel, bool in, std::optional<uint32_t> below) {
    requireMainThread(sim_, "NSWindow.orderFront");
    if (in) constrainTitleBar(panel);
    // Read through the const lookup: ordering a panel in or out leaves the index of windows by
    // desktop as it is unless its desktops change, which goes through setWindowSpaces.
    const SimWindow* w = std::as_const(sim_).window(panel.windowNumber());
    if (!w) return;
    syncWindow(panel);
    if (!in) {
        std::erase(hiddenOnDeactivate_, w->id);
        if (!w->orderedIn) return;  // already off screen: nothing for the window server to do
        sim_.setWindowOrderedIn(w->id, false);
        sim_.record("NSWindow.orderOut", Value::number(NumberObject::ofUnsigned(w->id)));
        if (pointerPanel_ == w->id) pointerPanel_ = 0;
        return;
    }
    // A window goes to the active Space when first shown; one that moves to the active Space
    // follows the user on every showing; one that joins all Spaces is on every Space. A display
    // without Spaces of its own has no active one to give: a window shown there joins all Spaces,
    // so that it shows whichever is active.
    uint64_t behavior = panel.collectionBehavior();
    const bool placed = !w->spaces.empty() && !(behavior & collectionbehavior::kMoveToActiveSpace);
    const uint64_t active = activeSpaceFor(sim_, w->frame);
    uint32_t id = w->id;
    if ((behavior & collectionbehavior::kCanJoinAllSpaces) || (!placed && !active)) {
        std::set<uint64_t> all;
        for (const SimDisplay& d : sim_.displays()) all.insert(d.spaces.begin(), d.spaces.end());
        sim_.setWindowSpaces(id, std::move(all));
    } else if (!placed) {
        sim_.setWindowSpaces(id, {active});
    }
    sim_.setWindowOrderedIn(id, true);
    if (below && std::as_const(sim_).window(*below)) {
        // Just below the given window: raise ours, then that window and everything that was above it.
        int64_t targetZ = std::as_const(sim_).window(*below)->z;
        std::vector<const SimWindow*> above;
        for (const auto& [wid, other] : sim_.windows()) {
            if (wid != id && other.z >= targetZ) above.push_back(&other);
        }
        std::sort(above.begin(), above.end(),
                  [](const SimWindow* a, const SimWindow* b) { return a->z < b->z; });
        std::vector<uint32_t> ids;
        for (const SimWindow* o : above) ids.push_back(o->id);
        sim_.raiseWindow(id);
        for (uint32_t o : ids) sim_.raiseWindow(o);
        sim_.record("NSWindow.orderBelow", Value::array({Value::number(NumberObject::ofUnsigned(id)),
                                                         Value::number(NumberObject::ofUnsigned(*below))}));
    } else {
        sim_.raiseWindow(id);
        sim_.record("NSWindow.orderFront", Value::number(NumberObject::ofUnsigned(id)));
    }
}

void SimWindowing::unregisterWindow(NativeWindow& panel) {
    requireMainThread(sim_, "NSWindow.close");
    uint32_t id = panel.windowNumber();
    if (key_ == id) key_ = 0;
    if (pointerPanel_ == id) pointerPanel_ = 0;
    panels_.erase(id);
    sim_.closeWindow(id);
    sim_.record("NSWindow.close", Value::number(NumberObject::ofUnsigned(id)));
}

void SimWindowing::makeKeyWindow(NativeWindow* panel) {
    requireMainThread(sim_, "NSWindow.makeKey");
    uint32_t id = panel ? panel->windowNumber() : 0;
    // A window made key on a desktop that is not showing brings its display to that desktop.
    if (const SimWindow* w = id ? std::as_const(sim_).window(id) : nullptr;
        w && w->spaces.size() == 1 && !sim_.isActiveSpace(*w->spaces.begin()))
        sim_.switchToSpace(*w->spaces.begin());
    if (id == key_) return;
    auto previous = this->panel(key_);
    key_ = id;
    if (previous) previous->resignKey();
    if (panel) {
        sim_.record("NSWindow.makeKey", Value::number(NumberObject::ofUnsigned(id)));
        panel->becomeKey();
    }
}

bool SimWindowing::isActive() {
    requireMainThread(sim_, "NSApp.isActive");
    return active_;
}

Point SimWindowing::mouseLocation() {
    requireMainThread(sim_, "NSEvent.mouseLocation");
    return pointerLocation();
}

bool SimWindowing::systemAppearanceIsDark() {
    requireMainThread(sim_, "NSApp.effectiveAppearance");
    return dark_;
}

bool SimWindowing::accessibilityDisplayShouldReduceTransparency() {
    requireMainThread(sim_, "NSWorkspace.accessibilityDisplayShouldReduceTransparency");
    return reduceTransparency_;
}

std::shared_ptr<NativeWindow> SimWindowing::keyWindow() {
    requireMainThread(sim_, "NSApp.keyWindow");
    return keyPanel();
}

Point SimWindowing::pointerLocation() const {
    if (pointerMoved_) return mouse_;
    const SimDisplay* primary = sim_.primaryDisplay();
    if (!primary) return mouse_;
    const Rect& f = primary->frame;
    return flipVertically(Point{f.midX(), f.midY()}, sim_.primaryHeight());
}

std::vector<Screen> SimWindowing::screens() {
    requireMainThread(sim_, "NSScreen.screens");
    return sim_.screens();
}

std::optional<Screen> SimWindowing::mainScreen() {
    requireMainThread(sim_, "NSScreen.main");
    auto all = sim_.screens();
    if (all.empty()) return std::nullopt;
    if (auto key = keyWindow()) {
        if (auto s = key->screen()) return s;
    }
    return all.front();
}

void SimWindowing::activate(bool ignoringOtherApps) {
    requireMainThread(sim_, "NSApp.activate");
    sim_.record("NSApp.activate", Value::boolean(ignoringOtherApps));
    // Still marked active while the news of another application's activation is on its way.
    if (active_ && sim_.frontmostPID() == sim_.ownPID()) return;
    active_ = true;
    sim_.activateApp(sim_.ownPID());
    for (uint32_t id : std::exchange(hiddenOnDeactivate_, {})) {
        if (auto p = panel(id)) p->orderFront();
    }
}

void SimWindowing::deactivate() {
    // Another application's window takes the keyboard: ours, a non-activating panel too, is key no
    // more.
    if (auto key = keyPanel()) {
        key_ = 0;
        key->resignKey();
    }
    if (!active_) return;
    active_ = false;
    for (auto& p : panels()) {
        if (p->hidesOnDeactivate() && p->isVisible()) {
            p->orderOut();
            hiddenOnDeactivate_.push_back(p->windowNumber());
        }
    }
}

void SimWindowing::relocatePanel(uint32_t windowNumber, Rect frame) {
    // The window server moves the window on its own thread; AppKit learns of it on the main one.
    if (!sim_.runtime().mainQueue()->isCurrent()) {
        sim_.runtime().mainQueue()->async(
            [this, windowNumber, frame] { relocatePanel(windowNumber, frame); });
        return;
    }
    if (auto p = panel(windowNumber)) p->setFrame(flipVertically(frame, sim_.primaryHeight()), true);
}

MonitorToken SimWindowing::addLocalMonitor(EventMask mask, LocalMonitorHandler handler) {
    requireMainThread(sim_, "NSEvent.addLocalMonitorForEvents");
    if (refuseMonitors_) return 0;
    monitors_.push_back({nextToken_, mask, true, std::move(handler), nullptr});
    sim_.record("NSEvent.addLocalMonitorForEvents", Value::number(NumberObject::ofUnsigned(mask)));
    return nextToken_++;
}

MonitorToken SimWindowing::addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) {
    requireMainThread(sim_, "NSEvent.addGlobalMonitorForEvents");
    if (refuseMonitors_) return 0;
    monitors_.push_back({nextToken_, mask, false, nullptr, std::move(handler)});
    sim_.record("NSEvent.addGlobalMonitorForEvents", Value::number(NumberObject::ofUnsigned(mask)));
    return nextToken_++;
}

void SimWindowing::removeMonitor(MonitorToken token) {
    requireMainThread(sim_, "NSEvent.removeMonitor");
    std::erase_if(monitors_, [&](const Monitor& m) { return m.token == token; });
    sim_.record("NSEvent.removeMonitor", Value::number(NumberObject::ofUnsigned(token)));
}

std::optional<Event> SimWindowing::currentEvent() {
    requireMainThread(sim_, "NSApp.currentEvent");
    if (eventStack_.empty()) return std::nullopt;
    return eventStack_.back();
}

void SimWindowing::setCursor(Cursor cursor) {
    requireMainThread(sim_, "NSCursor.set");
    cursor_ = cursor;
    ++cursorSets_;
}

void SimWindowing::popUpContextMenu(const Menu& menu, Point location, NativeWindow* panel) {
    requireMainThread(sim_, "NSMenu.popUpContextMenu");
    for (auto& m : menus_) m.open = false;
    menus_.push_back({menu, location, panel ? panel->windowNumber() : 0, true, {}});
    Value::Array titles;
    for (const auto& t : menu.titles()) titles.push_back(Value::string(t));
    sim_.record("NSMenu.popUpContextMenu", Value::array(std::move(titles)));
}

void SimWindowing::cancelMenuTracking(const NativeWindow& presentedFor) {
    requireMainThread(sim_, "NSMenu.cancelTracking");
    const SimPresentedMenu* open = openMenu();
    if (!open || open->windowNumber != presentedFor.windowNumber()) return;
    sim_.record("NSMenu.cancelTracking");
    dismissMenu();
}

const SimPresentedMenu* SimWindowing::openMenu() const {
    if (menus_.empty() || !menus_.back().open) return nullptr;
    return &menus_.back();
}

bool SimWindowing::pickMenuItem(const std::vector<std::string>& titles) {
    if (!openMenu()) return false;
    SimPresentedMenu& m = menus_.back();
    const MenuItem* item = m.menu.find(titles);
    if (!item || !item->enabled || !item->action) return false;
    auto action = item->action;
    m.open = false;  // choosing closes the menu before the action runs
    action();
    return true;
}

void SimWindowing::dismissMenu() {
    if (!menus_.empty()) menus_.back().open = false;
}

void SimWindowing::setSystemAppearanceDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    for (auto& p : panels()) p->systemAppearanceDidChange(dark);
}

void SimWindowing::setReduceTransparency(bool reduce) {
    if (reduce == reduceTransparency_) return;
    reduceTransparency_ = reduce;
    for (auto& p : panels()) p->reduceTransparencyDidChange(reduce);
    sim_.workspaceNotifications().post("NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification",
                                       Value());
}

uint32_t SimWindowing::windowNumberAt(Point location, uint32_t below) {
    requireMainThread(sim_, "NSWindow.windowNumberAtPoint");
    std::lock_guard lock(sim_.worldMutex());
    const Point ws = flipVertically(location, sim_.primaryHeight());
    const auto order = sim_.onScreenWindowsInListOrder();
    // Below a window that is not on screen, every window counts.
    bool counting = below == 0 || std::none_of(order.begin(), order.end(),
                                               [&](const SimWindow* w) { return w->id == below; });
    for (const SimWindow* w : order) {
        if (!counting) {
            counting = w->id == below;
            continue;
        }
        if (w->alpha > 0 && w->frame.contains(ws)) return w->id;
    }
    return 0;
}

std::shared_ptr<NativeWindow> SimWindowing::panel(uint32_t windowNumber) const {
    auto it = panels_.find(windowNumber);
    return it == panels_.end() ? nullptr : it->second.lock();
}

std::vector<std::shared_ptr<NativeWindow>> SimWindowing::panels() const {
    std::vector<std::shared_ptr<NativeWindow>> out;
    for (const auto& [id, weak] : panels_) {
        if (auto p = weak.lock()) out.push_back(p);
    }
    return out;
}

}  // namespace qv
