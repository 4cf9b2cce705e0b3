/*
 * Sets up the bar's floating panel and its cursor handling: it keeps the pointer an arrow over the
 * bar and routes scroll events, and it follows the display's light or dark verdict. The shared
 * environment decides once whether the system counts as Tahoe, and that choice gates the
 * per-window cursor property, the deferred arrow re-sets and whether a mouse exit forces the
 * arrow. Inside a panel, the hosting view installs cursor rects over its bounds, an optional
 * overlay view forwards only mouse entries through its own tracking area, and the panel adds its
 * own tracking area to whatever content view it is given. `close` and the destructor cancel the
 * observers and the pending deferred work.
 */
#include "bar/BarPanel.h"

#include <cmath>

#include "bar_views/WallpaperBrightnessMonitor.h"
#include "platform/Application.h"
#include "platform/Windowing.h"

namespace qv {

namespace {

constexpr int kTahoeMajorVersion = 26;

}  // namespace

// --- Shared by every panel ---

bool BarPanelEnvironment::isTahoeSystem(SystemInfo& system) {
    // Any major version at or above the constant counts, so later releases keep the Tahoe-only
    // handling.
    return system.operatingSystemMajorVersion() >= kTahoeMajorVersion;
}

BarPanelEnvironment::BarPanelEnvironment(Platform& platform, LightVerdict isLight)
    : platform(platform),
      isTahoe(isTahoeSystem(platform.system)),
      isLight(std::move(isLight)) {}

void BarPanelEnvironment::enableBackgroundCursor() {
    // The flag is set on the first call whatever happens next, so the property is requested at
    // most once per environment, and never on a system that isn't Tahoe.
    if (std::exchange(backgroundCursorDone_, true) || !isTahoe) return;
    WindowServer& ws = platform.windowServer;
    // Returns quietly when the window server lacks this entry point, and the cursor is then left
    // to ordinary handling.
    if (!ws.hasEntryPoint("SLSSetConnectionProperty")) return;
    const uint32_t connection = ws.mainConnectionID();
    ws.setConnectionProperty(connection, connection, "SetsCursorInBackground", Value::boolean(true));
}

// --- The overlay and the hosting view ---

void CursorOverlayView::setArrow() {
    windowing_.setCursor(Cursor::arrow);
}

void CursorOverlayView::updateTrackingAreas(HostingView& host, Rect bounds) {
    // Any earlier area is dropped first, so the host holds exactly one overlay area sized to the
    // latest bounds.
    if (cursorTrackingArea) host.removeTrackingArea(cursorTrackingArea);
    auto area = std::make_shared<TrackingArea>();
    area->rect = bounds;
    area->options = BarPanel::kCursorTrackingOptions;
    // The callback holds only a weak reference, so the tracking area never keeps the overlay
    // alive, and once the overlay is gone events are ignored.
    std::weak_ptr<CursorOverlayView> weak = weak_from_this();
    area->viewOwner = [weak](const Event& event) {
        auto self = weak.lock();
        if (!self) return;
        // Only mouse-entered events are forwarded, and every other event type reaching this area
        // is dropped.
        if (event.type == EventType::mouseEntered) self->mouseEntered(event);
    };
    cursorTrackingArea = area;
    host.addTrackingArea(std::move(area));
}

bool BarHostingView::hitTest(Point p) const {
    // Transparent, empty parts of the bar take the event too, rather than the window behind.
    return HostingView::hitTest(p) || bounds().contains(p);
}

void BarHostingView::viewDidMoveToWindow() {
    HostingView::viewDidMoveToWindow();
    // The rects are forced here because the new window has none of them yet, even when the bounds
    // match the last ones recorded.
    refreshCursorRectsIfNeeded(true);
}

void BarHostingView::setFrameSize(Size size) {
    HostingView::setFrameSize(size);
    // The overlay follows the hosting view's size, as its autoresizing mask asks.
    if (overlay) overlay->updateTrackingAreas(*this, bounds());
    // Unforced, so a resize that leaves the bounds equal to the last installed ones costs no
    // reset.
    refreshCursorRectsIfNeeded(false);
}

void BarHostingView::resetCursorRects() {
    HostingView::resetCursorRects();
    addCursorRect(bounds(), Cursor::arrow);
    // Recorded so that `refreshCursorRectsIfNeeded` can tell whether a later size change really
    // moved the bounds.
    lastInstalledCursorBounds = bounds();
}

void BarHostingView::refreshCursorRectsIfNeeded(bool force) {
    auto panel = window();
    // Without a window there are no cursor rects to reset, and a forced refresh then does nothing
    // either.
    if (!panel) return;
    if (!force && lastInstalledCursorBounds == bounds()) return;
    panel->resetCursorRects();
}

void BarHostingView::setOverlay(std::shared_ptr<CursorOverlayView> view) {
    // The old overlay's area is removed from this view before the overlay is swapped, otherwise it
    // would stay installed with nothing left to remove it.
    if (overlay && overlay->cursorTrackingArea) removeTrackingArea(overlay->cursorTrackingArea);
    overlay = std::move(view);
    if (overlay) overlay->updateTrackingAreas(*this, bounds());
}

// --- The panel ---

std::shared_ptr<BarPanel> BarPanel::create(std::shared_ptr<BarPanelEnvironment> environment,
                                           Rect contentRect) {
    auto panel = Panel::make<BarPanel>(Token{}, std::move(environment), contentRect);
    // This runs after construction because `shared_from_this` only works once the panel is owned
    // by a shared pointer, and the observers capture a weak pointer made from it.
    panel->observeAppearanceChanges();
    return panel;
}

BarPanel::BarPanel(Token, std::shared_ptr<BarPanelEnvironment> environment, Rect contentRect)
    : Panel(environment->platform.windowing, environment->platform.runtime, contentRect,
            stylemask::kNonactivatingPanel),
      environment_(std::move(environment)) {
    // The whole application takes the accessory policy, and that is set again each time a panel is
    // built.
    environment_->platform.application.setActivationPolicy(ActivationPolicy::accessory);
    setLevel(kLevel);
    setMovable(false);
    setCollectionBehavior(kCollectionBehavior);
    setBackgroundColor(Color::clear());
    setOpaque(false);
    setHasShadow(false);
    setHidesOnDeactivate(false);
    setMovableByWindowBackground(false);
    setAnimationBehavior(animationbehavior::kNone);
    setAcceptsMouseMovedEvents(true);
    setIgnoresMouseEvents(false);
    setBecomesKeyOnlyIfNeeded(true);
    if (environment_->isTahoe) {
        // Set once more: on 26 the system may restore a window background behind them.
        setBackgroundColor(Color::clear());
        setOpaque(false);
        setHasShadow(false);
    }
    // Reaches the environment's one-time request, so only the first panel built actually sends it.
    environment_->enableBackgroundCursor();
}

BarPanel::~BarPanel() {
    // Cancels a deferred arrow re-set that is still pending, so it can't fire after this panel is
    // gone.
    if (deferredArrowCursorWork_) deferredArrowCursorWork_->cancel();
}

void BarPanel::observeAppearanceChanges() {
    Platform& platform = environment_->platform;
    std::weak_ptr<BarPanel> weak = std::static_pointer_cast<BarPanel>(shared_from_this());
    auto refresh = [weak](const Notification&) {
        // The weak capture lets a notification that arrives after the panel is freed do nothing.
        if (auto self = weak.lock()) self->updateBarAppearance();
    };
    accessibilityObserver_ = platform.workspace.notificationCenter().addObserver(
        kAccessibilityDisplayOptionsDidChange, platform.runtime.mainQueue(), refresh);
    // Every display's change, not only this panel's: the verdict is read again either way.
    wallpaperBrightnessObserver_ = platform.notifications.addObserver(
        WallpaperBrightnessMonitor::kDidChangeNotification, platform.runtime.mainQueue(), refresh);
}

void BarPanel::setDisplayID(std::optional<uint32_t> displayID) {
    // Repeated calls with the same display skip the appearance refresh.
    if (displayID == displayID_) return;
    displayID_ = displayID;
    updateBarAppearance();
}

std::optional<Appearance> BarPanel::barAppearance(bool reduceTransparency, bool isLight) {
    // Under reduced transparency no appearance is forced, whatever the light verdict says.
    if (reduceTransparency) return std::nullopt;
    return isLight ? Appearance::aqua : Appearance::darkAqua;
}

void BarPanel::updateBarAppearance() {
    const bool reduce = windowing().accessibilityDisplayShouldReduceTransparency();
    const auto& content = contentView();
    if (!content) return;
    // The light verdict is asked for only when transparency isn't reduced, and with no content
    // view nothing changes.
    content->setAppearance(barAppearance(reduce, !reduce && environment_->isLightDisplay(displayID_)));
}

void BarPanel::setFrame(Rect frame, bool display) {
    // Only frame changes made while `isProgrammaticResize` is set get through, so any other
    // caller's resize or move is silently ignored.
    if (!isProgrammaticResize) return;
    Panel::setFrame(frame, display);
    // The tracking area covers the visible rectangle, whatever the size.
    if (cursorTrackingArea_ && contentView()) cursorTrackingArea_->rect = contentView()->bounds();
}

void BarPanel::setFrame(Rect frame, bool display, bool animate) {
    if (!isProgrammaticResize) return;
    Panel::setFrame(frame, display, animate);
}

void BarPanel::setContentView(std::shared_ptr<HostingView> view) {
    Panel::setContentView(std::move(view));
    updateBarAppearance();
    // The area on the previous content view is removed before a new one goes onto the replacement,
    // leaving one tracking area at most.
    removeCursorTrackingArea();
    const auto& content = contentView();
    if (!content) return;
    auto area = std::make_shared<TrackingArea>();
    area->rect = content->bounds();
    area->options = kCursorTrackingOptions;
    // The owner is held weakly, so the content view's area doesn't keep the panel alive.
    area->owner = weak_from_this();
    content->addTrackingArea(area);
    cursorTrackingArea_ = std::move(area);
    cursorTrackingView_ = content;
}

void BarPanel::removeCursorTrackingArea() {
    // The view is held weakly, so if it is already gone only the stored references are cleared.
    if (auto view = cursorTrackingView_.lock(); view && cursorTrackingArea_)
        view->removeTrackingArea(cursorTrackingArea_);
    cursorTrackingArea_.reset();
    cursorTrackingView_.reset();
}

void BarPanel::setArrowCursor() {
    windowing().setCursor(Cursor::arrow);
}

bool BarPanel::forcesArrowCursor(EventType type, bool isTahoe) {
    switch (type) {
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::mouseMoved:
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::mouseEntered:
        case EventType::cursorUpdate:
        case EventType::scrollWheel:
        case EventType::otherMouseDown:
        case EventType::otherMouseUp:
        case EventType::otherMouseDragged:
            return true;
        case EventType::mouseExited:
            // A mouse exit forces the arrow only when the system isn't Tahoe, and otherwise the
            // cursor is left to what lies under it.
            return !isTahoe;
        default:
            return false;
    }
}

BarPanel::ScrollRoute BarPanel::scrollRoute(const Event& scroll, bool overChipsArea) {
    // Momentum scrolling after the fingers lift is dropped and never reaches the panel.
    if (scroll.momentumPhase != MomentumPhase::none) return ScrollRoute::dropped;
    const double dy = std::abs(scroll.scrollingDeltaY);
    // Scrolling goes to the vertical handler when |dy| is above 1 and larger than |dx| and the
    // pointer is outside the chips area. With dy = -4 and dx = 1 it goes there, while with dy =
    // 0.8, or with the pointer over the chips, it goes to the panel.
    if (dy > 1.0 && dy > std::abs(scroll.scrollingDeltaX) && !overChipsArea)
        return ScrollRoute::verticalScroll;
    return ScrollRoute::panel;
}

void BarPanel::sendEvent(const Event& event) {
    const bool arrow = forcesArrowCursor(event.type, environment_->isTahoe);
    if (arrow) setArrowCursor();
    if (event.type == EventType::scrollWheel) {
        switch (scrollRoute(event, mouseIsOverChipsArea)) {
            case ScrollRoute::dropped:
                return;
            case ScrollRoute::verticalScroll:
                // A vertical scroll is used up here and never reaches the panel, even when no
                // handler is set.
                if (onVerticalScroll) onVerticalScroll(event);
                return;
            case ScrollRoute::panel:
                break;
        }
    }
    Panel::sendEvent(event);
    // The arrow is set again after dispatch, so a cursor set by any handler during the event is
    // replaced.
    if (arrow) setArrowCursor();
}

void BarPanel::mouseEntered(const Event& event) {
    setArrowCursor();
    // On Tahoe a later re-set is added as well, for a cursor changed after this event has been
    // handled.
    scheduleDeferredArrowCursor();
    if (contentView()) {
        invalidateCursorRects();
        // Invalidating first makes the window rebuild its cursor rects rather than keep stale
        // ones.
        resetCursorRects();
    }
    Panel::mouseEntered(event);
}

void BarPanel::mouseMoved(const Event& event) {
    setArrowCursor();
    scheduleDeferredArrowCursor();
    Panel::mouseMoved(event);
}

void BarPanel::cursorUpdate(const Event&) {
    setArrowCursor();
}

void BarPanel::scheduleDeferredArrowCursor() {
    if (!environment_->isTahoe) return;
    // Any pending re-set is cancelled, so a burst of mouse moves leaves only the last one
    // scheduled.
    if (deferredArrowCursorWork_) deferredArrowCursorWork_->cancel();
    std::weak_ptr<BarPanel> weak = std::static_pointer_cast<BarPanel>(shared_from_this());
    deferredArrowCursorWork_ = runtime().mainQueue()->asyncAfter(kDeferredArrowCursorDelay, [weak] {
        auto self = weak.lock();
        // At fire time the panel must still be visible with the pointer inside its frame,
        // otherwise the cursor is left alone.
        if (self && self->isVisible() && self->frame().contains(self->windowing().mouseLocation()))
            self->setArrowCursor();
    });
}

void BarPanel::close() {
    accessibilityObserver_.cancel();
    wallpaperBrightnessObserver_.cancel();
    removeCursorTrackingArea();
    if (deferredArrowCursorWork_) deferredArrowCursorWork_->cancel();
    Panel::close();
}

}  // namespace qv
