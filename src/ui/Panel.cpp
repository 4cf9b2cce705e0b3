/*
 * Models a window around a hosting content view. The stored frame includes a 28-point title bar on
 * titled windows, and the content rectangle is that frame minus the bar. Setters report changes to
 * the Windowing layer only after `attach` has registered the panel, and they skip values that did
 * not change. Frame and alpha animations are delayed calls on the runtime's main queue, logged in
 * `animations_`, that set the target value when they fire. Incoming events go either to
 * tracking-area owners or, after converting screen points to content coordinates, to the content
 * view.
 */
#include "ui/Panel.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "platform/Windowing.h"
#include "ui/SvgRenderer.h"

namespace qv {

namespace {

// Added to the frame height of titled windows and taken off in `contentRect`. A 400x300 content
// rectangle gives a 400x328 frame.
constexpr double kTitleBarHeight = 28;

// A titled window's frame holds its title bar above the content rectangle it was made with. A
// full-size content view runs under the title bar, but what its hosting view lays out keeps to the
// safe area below it, which is the content rectangle: that area is what the content view models.
bool carriesTitleBar(uint64_t styleMask) {
    // Only the titled bit matters; closable or other bits do not change the answer.
    return styleMask & stylemask::kTitled;
}

// Uses Rect's stream operator; frame animations log their start and end rectangles as these
// strings.
std::string describe(const Rect& r) {
    std::ostringstream os;
    os << r;
    return os.str();
}

}  // namespace

// The frame keeps the content rectangle's origin and grows in height by the title bar, so
// `contentRect` finds the bar above the content, at the frame's maxY.
Panel::Panel(Windowing& windowing, Runtime& runtime, Rect contentRect, uint64_t styleMask)
    : windowing_(windowing), runtime_(runtime), frame_(contentRect), styleMask_(styleMask) {
    if (carriesTitleBar(styleMask)) {
        frame_.size.height += kTitleBarHeight;
    }
}

// Cancels any delayed frame or alpha change still queued for this panel.
Panel::~Panel() {
    if (frameAnimation_) frameAnimation_->cancel();
    if (alphaAnimation_) alphaAnimation_->cancel();
}

// A window number of 0 means unregistered, so this registers only once. It needs the panel to be
// owned by a shared_ptr because of `shared_from_this`. `close` leaves the number set, so a closed
// panel is never registered again.
void Panel::attach() {
    if (windowNumber_ == 0) windowNumber_ = windowing_.registerWindow(shared_from_this());
}

// Before `attach`, changes are stored but never reported.
void Panel::didChange(WindowProperty property) {
    if (windowNumber_) windowing_.windowDidChange(*this, property);
}

// Equal values return early, so calling `setLevel(3)` twice reports one change.
template <class T>
void Panel::change(T& field, T value, WindowProperty property) {
    if (field == value) return;
    field = std::move(value);
    didChange(property);
}

// The display flag is ignored; every frame change goes through `applyFrame`.
void Panel::setFrame(Rect frame, bool) {
    applyFrame(frame);
}
// With `animate`, the frame changes once, when a 0.2-second delay ends, through the same setter.
void Panel::setFrame(Rect frame, bool display, bool animate) {
    if (animate) {
        animateFrame(frame, Animation::easeInOut(0.2), display);
    } else {
        setFrame(frame, display);
    }
}

// The content view is resized to the new content rectangle before the change is reported, so
// observers see the content already at its new size.
void Panel::applyFrame(Rect frame) {
    if (frame == frame_) return;
    frame_ = frame;
    if (content_) content_->setFrameSize(contentRect().size);
    didChange(WindowProperty::frame);
}

void Panel::setFrameOrigin(Point origin) {
    setFrame(Rect{origin, frame_.size}, true);
}

// The size given is the content's. On a titled window, `setContentSize(200x100)` makes a 200x128
// frame with the origin unchanged.
void Panel::setContentSize(Size size) {
    Rect f = frame_;
    f.size = size;
    if (carriesTitleBar(styleMask_)) {
        f.size.height += kTitleBarHeight;
    }
    setFrame(f, true);
}

// The height is clamped at 0, so a titled frame 20 points high has a content rectangle 0 points
// high.
Rect Panel::contentRect() const {
    if (carriesTitleBar(styleMask_)) {
        return {frame_.minX(), frame_.minY(), frame_.width(),
                std::max(0.0, frame_.height() - kTitleBarHeight)};
    }
    return frame_;
}

// Content coordinates run downward from the content's top edge, while screen y runs upward. With a
// content rectangle at (100, 50) sized 400x300, the content point (10, 20) becomes screen point
// (110, 330).
Point Panel::convertToScreen(Point p) const {
    Rect c = contentRect();
    return {c.minX() + p.x, c.maxY() - p.y};
}

// The inverse of `convertToScreen`: (110, 330) maps back to (10, 20) for the same content
// rectangle.
Point Panel::convertFromScreen(Point p) const {
    Rect c = contentRect();
    return {p.x - c.minX(), c.maxY() - p.y};
}

// Picks the screen with the largest overlap with the frame; when overlaps tie, the first screen
// listed wins. If no screen overlaps, the result is nullopt.
std::optional<Screen> Panel::screen() const {
    std::optional<Screen> best;
    double bestArea = 0;
    for (const Screen& s : windowing_.screens()) {
        double a = s.frame.intersection(frame_).area();
        if (a > bestArea) {
            bestArea = a;
            best = s;
        }
    }
    return best;
}

// A 14x14 box inset 8 points from the frame's left edge and spanning 20 to 6 points below its top
// edge. It exists only when the window is both titled and closable.
std::optional<Rect> Panel::closeButtonFrame() const {
    if (!(styleMask_ & stylemask::kTitled) || !(styleMask_ & stylemask::kClosable)) return std::nullopt;
    return Rect{frame_.minX() + 8, frame_.maxY() - 20, 14, 14};
}

void Panel::setLevel(int level) {
    change(level_, level, WindowProperty::level);
}

// The value is clamped before it is compared, so setting 1.5 on a panel already at 1 reports
// nothing.
void Panel::setAlphaValue(double a) {
    change(alpha_, std::clamp(a, 0.0, 1.0), WindowProperty::alpha);
}

// Unlike the other setters, this one reports a change even when the title is the same.
void Panel::setTitle(std::string t) {
    title_ = std::move(t);
    didChange(WindowProperty::title);
}

void Panel::setCollectionBehavior(uint64_t behavior) {
    change(collectionBehavior_, behavior, WindowProperty::collectionBehavior);
}
void Panel::setHasShadow(bool shadow) {
    change(hasShadow_, shadow, WindowProperty::shadow);
}
void Panel::setIgnoresMouseEvents(bool ignores) {
    change(ignoresMouseEvents_, ignores, WindowProperty::ignoresMouseEvents);
}
void Panel::setAcceptsMouseMovedEvents(bool accepts) {
    change(acceptsMouseMovedEvents_, accepts, WindowProperty::acceptsMouseMovedEvents);
}
void Panel::setFloatingPanel(bool floating) {
    change(isFloatingPanel_, floating, WindowProperty::floatingPanel);
}
void Panel::setHidesOnDeactivate(bool hides) {
    change(hidesOnDeactivate_, hides, WindowProperty::hidesOnDeactivate);
}
void Panel::setBecomesKeyOnlyIfNeeded(bool onlyIfNeeded) {
    change(becomesKeyOnlyIfNeeded_, onlyIfNeeded, WindowProperty::becomesKeyOnlyIfNeeded);
}
void Panel::setOpaque(bool opaque) {
    change(isOpaque_, opaque, WindowProperty::opaque);
}
void Panel::setMovable(bool movable) {
    change(isMovable_, movable, WindowProperty::movable);
}
void Panel::setMovableByWindowBackground(bool movable) {
    change(isMovableByWindowBackground_, movable, WindowProperty::movableByWindowBackground);
}
void Panel::setAnimationBehavior(int behavior) {
    change(animationBehavior_, behavior, WindowProperty::animationBehavior);
}
void Panel::setBackgroundColor(Color color) {
    change(backgroundColor_, color, WindowProperty::backgroundColor);
}
void Panel::setTitleVisible(bool visible) {
    change(titleVisible_, visible, WindowProperty::titleVisibility);
}
void Panel::setTitlebarAppearsTransparent(bool transparent) {
    change(titlebarAppearsTransparent_, transparent, WindowProperty::titlebarAppearsTransparent);
}

bool Panel::canBecomeKey() const {
    // NSPanel: a borderless window cannot become key unless it says so.
    return (styleMask_ & stylemask::kTitled) != 0;
}
bool Panel::canBecomeMain() const {
    return (styleMask_ & stylemask::kTitled) != 0;
}

// `std::exchange` returns the previous flag, so initial focus is taken only on the first call.
void Panel::becomeKey() {
    isKey_ = true;
    // The first time a window is key it picks its first responder, so typing has a taker at once.
    if (!std::exchange(hasBeenKey_, true) && content_) content_->takeInitialFocus();
}
void Panel::resignKey() {
    isKey_ = false;
}

// Ignored for untitled panels and closed ones.
void Panel::makeKeyWindow() {
    if (!canBecomeKey() || closed_) return;
    windowing_.makeKeyWindow(this);
}

void Panel::orderFront() {
    if (closed_) return;
    visible_ = true;
    windowing_.orderWindow(*this, true, std::nullopt);
}

void Panel::orderFrontRegardless() {
    orderFront();
}

void Panel::makeKeyAndOrderFront() {
    orderFront();
    makeKeyWindow();
}

// When the panel is already hidden, the order-out is still sent if it is registered and open. When
// it is visible, it first gives up key status by clearing the key window.
void Panel::orderOut() {
    if (!visible_) {
        // Hidden with its application, it must not come back when the application does.
        if (windowNumber_ && !closed_) windowing_.orderWindow(*this, false, std::nullopt);
        return;
    }
    visible_ = false;
    if (isKey_) windowing_.makeKeyWindow(nullptr);
    windowing_.orderWindow(*this, false, std::nullopt);
}

void Panel::orderBelow(uint32_t windowNumber) {
    if (closed_) return;
    visible_ = true;
    windowing_.orderWindow(*this, true, windowNumber);
}

// `orderOut` runs before `closed_` is set because its hidden branch skips closed panels. A second
// call returns at once.
void Panel::close() {
    if (closed_) return;
    orderOut();
    closed_ = true;
    if (frameAnimation_) frameAnimation_->cancel();
    if (alphaAnimation_) alphaAnimation_->cancel();
    windowing_.unregisterWindow(*this);
}

// True while any logged animation has not yet completed.
bool Panel::isAnimating() const {
    return std::any_of(animations_.begin(), animations_.end(),
                       [](const AnimationRecord& a) { return !a.completed; });
}

// Starting a new frame animation cancels the pending one and marks earlier frame records
// completed. Records are never removed, so the captured `index` stays valid. The callback holds
// the panel weakly and does nothing if it is gone. It calls the two-argument `setFrame`, which
// never animates again.
void Panel::animateFrame(Rect target, Animation animation, bool display) {
    if (frameAnimation_) frameAnimation_->cancel();
    for (auto& a : animations_) {
        if (a.target == "frame") a.completed = true;
    }
    animations_.push_back({"frame", animation, describe(frame_), describe(target), runtime_.now(), false});
    size_t index = animations_.size() - 1;
    std::weak_ptr<Panel> weak = weak_from_this();
    frameAnimation_ = runtime_.mainQueue()->asyncAfter(animation.duration, [weak, target, display, index] {
        auto p = weak.lock();
        if (!p) return;
        p->animations_[index].completed = true;
        // The animator goes through the same setter as any frame change.
        p->setFrame(target, display);
    });
}

// Works the same way as `animateFrame`, logging the start and target alpha as text.
void Panel::animateAlpha(double target, Animation animation) {
    if (alphaAnimation_) alphaAnimation_->cancel();
    for (auto& a : animations_) {
        if (a.target == "alpha") a.completed = true;
    }
    animations_.push_back(
        {"alpha", animation, std::to_string(alpha_), std::to_string(target), runtime_.now(), false});
    size_t index = animations_.size() - 1;
    std::weak_ptr<Panel> weak = weak_from_this();
    alphaAnimation_ = runtime_.mainQueue()->asyncAfter(animation.duration, [weak, target, index] {
        auto p = weak.lock();
        if (!p) return;
        p->animations_[index].completed = true;
        p->setAlphaValue(target);
    });
}

// Copies the system's dark mode and reduce-transparency setting into the content view. It runs on
// `setContentView` and before every event dispatched to the content.
void Panel::pushAppearance() {
    if (!content_) return;
    content_->setSystemColorScheme(windowing_.systemAppearanceIsDark() ? ColorScheme::dark
                                                                       : ColorScheme::light);
    content_->setReduceTransparency(windowing_.accessibilityDisplayShouldReduceTransparency());
}

// The old view is detached with an empty window and no menu handler. The new view's context-menu
// handler holds the panel weakly and converts the content point to screen coordinates before
// showing the menu.
void Panel::setContentView(std::shared_ptr<HostingView> view) {
    if (content_) content_->attachToWindow({}, nullptr);
    content_ = std::move(view);
    if (!content_) return;
    content_->setFrameSize(contentRect().size);
    pushAppearance();
    std::weak_ptr<Panel> weak = weak_from_this();
    content_->attachToWindow(weak, [weak](const Menu& menu, Point contentPoint) {
        if (auto p = weak.lock())
            p->windowing_.popUpContextMenu(menu, p->convertToScreen(contentPoint), p.get());
    });
    content_->setNeedsUpdate();
}

void Panel::systemAppearanceDidChange(bool dark) {
    if (content_) content_->setSystemColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
}

void Panel::reduceTransparencyDidChange(bool reduce) {
    if (content_) content_->setReduceTransparency(reduce);
}

// A panel with no content accepts the first click.
bool Panel::acceptsFirstMouse(const Event& event) const {
    return !content_ || content_->acceptsFirstMouse(event);
}

bool Panel::tryToPerform(const std::string& action, Pasteboard& pasteboard) {
    return content_ && content_->performEditAction(action, pasteboard);
}

// With no content, every point hits the panel; otherwise the screen location is converted before
// asking the content view.
bool Panel::hitTest(Point location) const {
    return !content_ || content_->hitTest(convertFromScreen(location));
}

// A static empty list lets this return a reference even when there is no content view.
const std::vector<std::shared_ptr<TrackingArea>>& Panel::trackingAreas() const {
    static const std::vector<std::shared_ptr<TrackingArea>> none;
    return content_ ? content_->trackingAreas() : none;
}

const std::vector<CursorRect>& Panel::cursorRects() const {
    static const std::vector<CursorRect> none;
    return content_ ? content_->cursorRects() : none;
}

void Panel::drawContent(std::ostream& svg, Point origin, double opacity, const std::string& idPrefix,
                        double pixelScale, Rect visible) const {
    if (content_)
        SvgRenderer::renderGroup(svg, content_->displayList(), origin, opacity, idPrefix, pixelScale,
                                 visible);
}

// Old cursor rectangles are discarded before the content rebuilds them.
void Panel::resetCursorRects() {
    if (!content_) return;
    content_->discardCursorRects();
    content_->resetCursorRects();
}

// Enter and exit events from a tracking area go to its owner object if it is still alive, else to
// its `viewOwner` callback, and never reach the content. An exit without a tracking area reaches
// the content. Mouse-moved events reach the panel's own handler only when it accepts them, and the
// content in every case. Cursor updates stay with the panel.
void Panel::sendEvent(const Event& event) {
    switch (event.type) {
        case EventType::mouseEntered:
        case EventType::mouseExited:
            if (event.trackingArea) {
                if (auto owner = event.trackingArea->owner.lock()) {
                    if (event.type == EventType::mouseEntered) {
                        owner->mouseEntered(event);
                    } else {
                        owner->mouseExited(event);
                    }
                } else if (event.trackingArea->viewOwner) {
                    event.trackingArea->viewOwner(event);
                }
                return;
            }
            break;
        case EventType::mouseMoved:
            if (acceptsMouseMovedEvents_) mouseMoved(event);
            break;
        case EventType::cursorUpdate:
            cursorUpdate(event);
            return;
        default:
            break;
    }
    dispatchToContent(event);
}

void Panel::dispatchToContent(const Event& event) {
    if (!content_) return;
    pushAppearance();
    Point p = convertFromScreen(event.screenLocation);
    switch (event.type) {
        case EventType::mouseMoved:
            content_->mouseMoved(p);
            break;
        case EventType::mouseExited:
            content_->mouseExited();
            break;
        case EventType::leftMouseDown:
            // A click count of 0 is passed on as 1.
            content_->mouseDown(p, event.modifierFlags, std::max(1, event.clickCount));
            break;
        case EventType::leftMouseDragged:
            content_->mouseDragged(p);
            break;
        case EventType::leftMouseUp:
            content_->mouseUp(p);
            break;
        case EventType::rightMouseDown:
            content_->rightMouseDown(p);
            break;
        case EventType::scrollWheel:
            content_->scrollWheel(p, event.scrollingDeltaX, event.scrollingDeltaY);
            break;
        case EventType::keyDown:
            content_->keyDown(event.keyCode, event.characters, event.modifierFlags);
            break;
        default:
            break;
    }
}

}  // namespace qv
