// SimWindowing's pointer and key events: the window each goes to, the monitors that see it, and the
// window server moving a panel held by its title bar.
#include <algorithm>

#include "sim/SimDesktop.h"
#include "sim/SimEventTaps.h"
#include "sim/SimWindowing.h"

namespace qv {

SimWindowing::Target SimWindowing::targetAt(Point p) const {
    Point ws = flipVertically(p, sim_.primaryHeight());
    for (const SimWindow* w : sim_.onScreenWindowsAt(ws)) {
        if (w->alpha <= 0) continue;
        if (w->ownerPID != sim_.ownPID()) return {nullptr, w->ownerPID, w->id};
        auto panel = this->panel(w->id);
        if (!panel || panel->ignoresMouseEvents()) continue;
        // The title bar and its buttons are the window's own: they never let the pointer through.
        if (onTitleBar(*panel, p)) return {panel, 0, 0};
        // Transparent parts of a window let the pointer through.
        if (!panel->hitTest(p)) continue;
        return {panel, 0, 0};
    }
    return {};
}

std::shared_ptr<NativeWindow> SimWindowing::panelAt(Point p) const {
    return targetAt(p).panel;
}

Event SimWindowing::makeEvent(EventType type, Point p, const std::shared_ptr<NativeWindow>& panel) const {
    Event e;
    e.type = type;
    e.timestamp = sim_.runtime().now();
    e.screenLocation = p;
    if (panel) {
        e.window = panel;
        e.windowNumber = panel->windowNumber();
        e.locationInWindow = {p.x - panel->frame().minX(), p.y - panel->frame().minY()};
    } else {
        e.locationInWindow = p;
    }
    return e;
}

std::vector<SimWindowing::Monitor> SimWindowing::monitorsFor(EventType type, bool local) const {
    // Copied, as a handler may add or remove monitors; only those the event is for, as most
    // monitors (one per bar, say) wait for other events.
    std::vector<Monitor> out;
    for (const Monitor& m : monitors_) {
        if (m.local == local && (m.mask & eventMask(type))) out.push_back(m);
    }
    return out;
}

bool SimWindowing::stillMonitoring(MonitorToken token) const {
    // Tokens are handed out rising and monitors kept in that order.
    auto it = std::lower_bound(monitors_.begin(), monitors_.end(), token,
                               [](const Monitor& m, MonitorToken t) { return m.token < t; });
    return it != monitors_.end() && it->token == token;
}

bool SimWindowing::dispatchLocal(const Event& event, const std::shared_ptr<NativeWindow>& panel,
                                 bool keyEquivalent) {
    eventStack_.push_back(event);
    std::optional<Event> current = event;
    for (const Monitor& m : monitorsFor(event.type, true)) {
        if (!stillMonitoring(m.token)) continue;
        current = m.localHandler(*current);
        if (!current) break;
    }
    if (current && panel && !panel->isClosed() && !(keyEquivalent && panel->performKeyEquivalent(*current)))
        panel->sendEvent(*current);
    eventStack_.pop_back();
    return current.has_value();
}

void SimWindowing::dispatchGlobal(const Event& event) {
    for (const Monitor& m : monitorsFor(event.type, false)) {
        if (!stillMonitoring(m.token)) continue;
        m.globalHandler(event);
    }
}

void SimWindowing::leavePointerPanel(Point p, uint32_t now) {
    if (pointerPanel_ && pointerPanel_ != now) {
        if (auto old = panel(pointerPanel_)) {
            Event exit = makeEvent(EventType::mouseExited, p, old);
            eventStack_.push_back(exit);
            old->sendEvent(exit);
            eventStack_.pop_back();
        }
    }
    pointerPanel_ = now;
}

void SimWindowing::updatePointerPanels(Point p) {
    auto target = targetAt(p);
    const uint32_t now = target.panel ? target.panel->windowNumber() : 0;
    leavePointerPanel(p, now);
    // Tracking areas of every visible panel, entered and left in that order.
    for (auto& panel : panels()) {
        if (!panel->isVisible() || !panel->hasContentView()) continue;
        Point local = panel->convertFromScreen(p);
        for (const auto& area : panel->trackingAreas()) {
            bool inside = panel->windowNumber() == now && area->rect.contains(local);
            bool was = insideAreas_[area.get()];
            if (inside == was) continue;
            insideAreas_[area.get()] = inside;
            Event e = makeEvent(inside ? EventType::mouseEntered : EventType::mouseExited, p, panel);
            e.trackingArea = area;
            eventStack_.push_back(e);
            panel->sendEvent(e);
            eventStack_.pop_back();
        }
    }
    // Cursor rectangles of the panel under the pointer.
    if (target.panel && target.panel->hasContentView()) {
        Point local = target.panel->convertFromScreen(p);
        for (const CursorRect& r : target.panel->cursorRects()) {
            if (r.rect.contains(local)) setCursor(r.cursor);
        }
    }
}

void SimWindowing::mouseMove(Point p) {
    // The event taps see every input first; what they let through comes back here.
    if (sim_.eventTaps().routeInput(sim_.eventTaps().pointerEvent(eventtype::kMouseMoved, p, 0),
                                    [this, p](const CGEvent&) { mouseMove(p); }))
        return;
    mouse_ = p;
    pointerMoved_ = true;
    if (mouseDownPanel_) {
        mouseDrag(p);
        return;
    }
    trackOpenMenu(p);
    updatePointerPanels(p);
    auto target = targetAt(p);
    Event e = makeEvent(EventType::mouseMoved, p, target.panel);
    if (target.panel) {
        dispatchLocal(e, target.panel);
    } else {
        dispatchGlobal(e);
    }
}

void SimWindowing::mouseDown(Point p, uint64_t modifierFlags, int clickCount, bool right) {
    CGEventType tapType = right ? eventtype::kRightMouseDown : eventtype::kLeftMouseDown;
    if (sim_.eventTaps().routeInput(
            sim_.eventTaps().pointerEvent(tapType, p, modifierFlags),
            [=, this](const CGEvent& e) { mouseDown(p, e.flags, clickCount, right); }))
        return;
    mouse_ = p;
    pointerMoved_ = true;
    updatePointerPanels(p);
    auto target = targetAt(p);
    Event e = makeEvent(right ? EventType::rightMouseDown : EventType::leftMouseDown, p, target.panel);
    e.modifierFlags = modifierFlags;
    e.clickCount = clickCount;
    dismissMenu();
    if (!target.panel) {
        dispatchGlobal(e);
        if (target.otherPID) {
            // Clicking another application's window activates it, frontmost already or not, and
            // brings the window forward.
            deactivate();
            sim_.activateApp(target.otherPID);
            sim_.raiseWindow(target.otherWindow);
            if (!right) sim_.grabWindow(target.otherWindow, flipVertically(p, sim_.primaryHeight()));
        }
        return;
    }
    auto& panel = target.panel;
    bool firstMouse = !active_ && !panel->isKeyWindow();
    if (!right && onCloseButton(*panel, p)) {
        // The title bar's button takes the press; releasing over it closes the window.
        activate(false);
        panel->makeKeyWindow();
        closeButtonPress_ = panel;
        return;
    }
    if (!right && panel->isMovable() && onTitleBar(*panel, p)) {
        titleBarPress_ = panel;
        titleBarGrip_ = {p.x - panel->frame().minX(), p.y - panel->frame().minY()};
    }
    if (!right) {
        bool nonactivating = panel->styleMask() & stylemask::kNonactivatingPanel;
        if (!nonactivating) activate(false);
        if (panel->canBecomeKey() && !panel->becomesKeyOnlyIfNeeded()) panel->makeKeyWindow();
        mouseDownPanel_ = panel;  // the rest of the click belongs to this window, whatever follows
        // A click that only brings an inactive window forward is not delivered to the view, unless
        // it accepts the first mouse; the application's local monitors still see it.
        if (firstMouse && !nonactivating && !panel->acceptsFirstMouse(e)) {
            dispatchLocal(e, nullptr);
            return;
        }
    }
    dispatchLocal(e, panel);
}

void SimWindowing::mouseDrag(Point p) {
    if (sim_.eventTaps().routeInput(sim_.eventTaps().pointerEvent(eventtype::kLeftMouseDragged, p, 0),
                                    [this, p](const CGEvent&) { mouseDrag(p); }))
        return;
    mouse_ = p;
    pointerMoved_ = true;
    if (!mouseDownPanel_) {
        sim_.dragHeldWindow(flipVertically(p, sim_.primaryHeight()));
        mouseMove(p);
        return;
    }
    if (titleBarPress_) {
        moveByTitleBar(*titleBarPress_, p);
        return;
    }
    Event e = makeEvent(EventType::leftMouseDragged, p, mouseDownPanel_);
    dispatchLocal(e, mouseDownPanel_);
}

void SimWindowing::moveByTitleBar(NativeWindow& panel, Point p) {
    const double height = panel.frame().height();
    Point origin{p.x - titleBarGrip_.x, p.y - titleBarGrip_.y};
    // No window goes under the menu bar: its title bar stays reachable. With y up, the pointer on a
    // screen's top row stands on its upper edge, which is that screen's.
    for (const Screen& screen : sim_.screens()) {
        const Rect& f = screen.frame;
        if (p.x >= f.minX() && p.x < f.maxX() && p.y > f.minY() && p.y <= f.maxY())
            origin.y = std::min(origin.y, screen.visibleFrame.maxY() - height);
    }
    panel.setFrameOrigin(origin);
    // Carried onto another display, it joins that display's active desktop.
    std::lock_guard lock(sim_.worldMutex());
    SimWindow* w = sim_.window(panel.windowNumber());
    if (!w) return;
    const Point pointer = flipVertically(p, sim_.primaryHeight());
    for (const SimDisplay& d : sim_.displays()) {
        if (!d.frame.contains(pointer) || !d.activeSpace) continue;
        if (std::none_of(w->spaces.begin(), w->spaces.end(), [&](uint64_t s) {
                return std::find(d.spaces.begin(), d.spaces.end(), s) != d.spaces.end();
            }))
            w->spaces = {d.activeSpace};
    }
}

void SimWindowing::mouseUp(Point p, bool right) {
    CGEventType tapType = right ? eventtype::kRightMouseUp : eventtype::kLeftMouseUp;
    if (sim_.eventTaps().routeInput(sim_.eventTaps().pointerEvent(tapType, p, 0),
                                    [=, this](const CGEvent&) { mouseUp(p, right); }))
        return;
    mouse_ = p;
    pointerMoved_ = true;
    if (!right) {
        sim_.releaseHeldWindow();
        titleBarPress_.reset();
    }
    if (auto pressed = std::exchange(closeButtonPress_, nullptr); pressed && !right) {
        if (onCloseButton(*pressed, p)) {
            sim_.record("NSWindow.performClose",
                        Value::number(NumberObject::ofUnsigned(pressed->windowNumber())));
            pressed->close();
        }
        return;
    }
    auto panel = right ? targetAt(p).panel : std::exchange(mouseDownPanel_, nullptr);
    Event e = makeEvent(right ? EventType::rightMouseUp : EventType::leftMouseUp, p, panel);
    if (panel) {
        dispatchLocal(e, panel);
    } else {
        dispatchGlobal(e);
    }
    updatePointerPanels(p);
}

void SimWindowing::scroll(Point p, double dx, double dy, MomentumPhase momentum, bool invertedFromDevice) {
    mouse_ = p;
    pointerMoved_ = true;
    auto target = targetAt(p);
    // The pointer came here: the window it left hears so.
    leavePointerPanel(p, target.panel ? target.panel->windowNumber() : 0);
    Event e = makeEvent(EventType::scrollWheel, p, target.panel);
    e.scrollingDeltaX = dx;
    e.scrollingDeltaY = dy;
    e.momentumPhase = momentum;
    e.isDirectionInvertedFromDevice = invertedFromDevice;
    if (target.panel) {
        dispatchLocal(e, target.panel);
    } else {
        dispatchGlobal(e);
    }
}

void SimWindowing::keyDown(uint16_t keyCode, std::string characters, uint64_t modifierFlags) {
    if (sim_.eventTaps().routeInput(sim_.eventTaps().keyEvent(eventtype::kKeyDown, keyCode, modifierFlags),
                                    [=, this](const CGEvent& e) { keyDown(keyCode, characters, e.flags); }))
        return;
    // An open menu tracks the keyboard itself: every key is the menu's, and Escape closes it.
    if (openMenu()) {
        if (keyCode == keycodes::kEscape) dismissMenu();
        return;
    }
    auto key = keyPanel();
    Event e = makeEvent(EventType::keyDown, pointerLocation(), key);
    e.keyCode = keyCode;
    e.characters = std::move(characters);
    e.modifierFlags = modifierFlags;
    if (receivesKeys()) {
        // The application offers Command chords to the key window as key equivalents first.
        dispatchLocal(e, key, (modifierFlags & modifierflags::kCommand) != 0);
        return;
    }
    dispatchGlobal(e);
    if (auto front = sim_.frontmostPID()) {
        sim_.record("keyDown.deliveredTo",
                    Value::array({Value::number(*front), Value::number(int64_t(keyCode))}));
    }
}

int32_t SimWindowing::keyboardOwner() {
    if (openMenu() || receivesKeys()) return sim_.ownPID();
    return sim_.frontmostPID().value_or(0);
}

bool SimWindowing::receivesKeys() {
    if (active_) return true;
    auto key = keyPanel();
    return key && (key->styleMask() & stylemask::kNonactivatingPanel);
}

bool SimWindowing::onCloseButton(const NativeWindow& panel, Point p) const {
    auto button = panel.closeButtonFrame();
    return button && button->contains(p);
}

bool SimWindowing::onTitleBar(const NativeWindow& panel, Point p) const {
    if (onCloseButton(panel, p)) return true;
    // The title bar is the part of the frame above the content.
    const bool titled = panel.styleMask() & stylemask::kTitled;
    const Rect frame = panel.frame();
    return titled && frame.contains(p) && p.y > panel.contentRect().maxY();
}

// --- SimDesktop's side ---

void SimDesktop::mouseMove(Point p) {
    windowing_->mouseMove(p);
}
void SimDesktop::mouseDown(Point p, uint64_t mods, int clicks) {
    windowing_->mouseDown(p, mods, clicks, false);
}
void SimDesktop::mouseDrag(Point p) {
    windowing_->mouseDrag(p);
}
void SimDesktop::mouseUp(Point p) {
    windowing_->mouseUp(p, false);
}
void SimDesktop::click(Point p, uint64_t mods) {
    windowing_->mouseDown(p, mods, 1, false);
    windowing_->mouseUp(p, false);
}
void SimDesktop::rightClick(Point p) {
    windowing_->mouseDown(p, 0, 1, true);
    windowing_->mouseUp(p, true);
}
void SimDesktop::scroll(Point p, double dx, double dy, MomentumPhase momentum, bool invertedFromDevice) {
    windowing_->scroll(p, dx, dy, momentum, invertedFromDevice);
}
void SimDesktop::keyDown(uint16_t keyCode, std::string characters, uint64_t mods) {
    windowing_->keyDown(keyCode, std::move(characters), mods);
}
bool SimDesktop::pickMenuItem(const std::vector<std::string>& titles) {
    return windowing_->pickMenuItem(titles);
}

}  // namespace qv
