/*
 * A borderless floating panel that holds a pop-up's view above a bar chip and slides sideways when
 * its width or chip changes. make() sets the panel's behaviour, hosts the root view, adds a
 * tracking area over the content for enter and exit, and installs a monitor that closes the panel
 * on a right mouse down. close() removes the tracking area and the monitor, then calls the dismiss
 * handler at most once. anchorX and chipCenterX record the last placement, and the two animate
 * methods update them.
 */
#include "previews/ThumbnailPopupPanel.h"

#include <algorithm>

namespace qv {

double clampedPopupX(double centerX, double width, const Rect& visible) {
    // Centres on the chip, then pulls left so the right edge stays kScreenMargin inside the
    // visible frame. For example, with a visible frame from 0 to 1000, width 300, centre 950 and a
    // margin of 10: min(800, 690) = 690.
    double x = std::min(centerX - width / 2, visible.maxX() - width - ThumbnailPopupPanel::kScreenMargin);
    // Then it pushes right to keep the left margin. When the width leaves no room for both
    // margins, the left one wins.
    return std::max(visible.minX() + ThumbnailPopupPanel::kScreenMargin, x);
}

ThumbnailPopupPanel::ThumbnailPopupPanel(Windowing& windowing, Runtime& runtime, Rect frame,
                                         double chipCenterX)
    : Panel(windowing, runtime, frame, stylemask::kNonactivatingPanel),
      anchorY(frame.minY()),
      anchorX(frame.minX()),
      chipCenterX(chipCenterX) {}

ThumbnailPopupPanel::~ThumbnailPopupPanel() {
    // Covers a panel freed without close(); close() zeroes the handle so the monitor is removed
    // only once.
    if (globalMouseMonitor) windowing().removeMonitor(globalMouseMonitor);
}

std::shared_ptr<ThumbnailPopupPanel> ThumbnailPopupPanel::make(Windowing& windowing, Runtime& runtime,
                                                               Rect frame, double chipCenterX,
                                                               std::shared_ptr<View> rootView,
                                                               Handlers handlers) {
    auto panel = Panel::make<ThumbnailPopupPanel>(windowing, runtime, frame, chipCenterX);
    panel->onDismissHandler = std::move(handlers.onDismiss);
    panel->onMouseEnteredHandler = std::move(handlers.onMouseEntered);
    panel->onMouseExitedHandler = std::move(handlers.onMouseExited);
    panel->setFloatingPanel(true);
    panel->setLevel(kLevel);
    panel->setCollectionBehavior(collectionbehavior::kTransient | collectionbehavior::kIgnoresCycle);
    panel->setOpaque(false);
    panel->setBackgroundColor(Color::clear());
    panel->setHasShadow(true);
    panel->setAcceptsMouseMovedEvents(true);
    // Hidden without a close, the pop-up would stay its bar's open pop-up, out of sight and deaf
    // to the pointer; it stays until its bar closes it.
    panel->setHidesOnDeactivate(false);
    panel->setContentView(std::make_shared<FirstMouseHostingView>(runtime, std::move(rootView)));
    if (const auto& content = panel->contentView()) {
        // The area matches the content's bounds at creation; with the panel as owner, enter and
        // exit reach mouseEntered and mouseExited.
        auto area = std::make_shared<TrackingArea>();
        area->rect = content->bounds();
        area->options = kTrackingOptions;
        area->owner = panel;
        content->addTrackingArea(area);
        panel->trackingArea = std::move(area);
    }
    panel->setupMouseMonitors();
    return panel;
}

void ThumbnailPopupPanel::setupMouseMonitors() {
    // The monitor captures the panel weakly so it does not keep the panel alive.
    std::weak_ptr<Panel> weak = weak_from_this();
    globalMouseMonitor =
        windowing().addGlobalMonitor(eventMask(EventType::rightMouseDown), [weak](const Event&) {
            if (auto panel = weak.lock()) panel->close();
        });
}

void ThumbnailPopupPanel::close() {
    if (trackingArea && contentView()) contentView()->removeTrackingArea(trackingArea);
    // Zeroing the handle stops the destructor from removing the monitor again.
    if (globalMouseMonitor) windowing().removeMonitor(std::exchange(globalMouseMonitor, 0));
    // Taken out first: whatever the handler does, a later close does not call it again.
    if (auto dismiss = std::exchange(onDismissHandler, nullptr)) dismiss();
    // The base close runs last, after the handler has seen the panel still in place.
    Panel::close();
}

void ThumbnailPopupPanel::sendEvent(const Event& event) {
    const int type = static_cast<int>(event.type);
    // The event type values this panel handles as pointer events; every other event passes through
    // untouched.
    const bool mouse = (type >= 1 && type <= 9) || type == 17 || type == 22 || (type >= 25 && type <= 27);
    if (!mouse) {
        Panel::sendEvent(event);
        return;
    }
    // The arrow is set before and after dispatch, so a cursor the content sets while handling the
    // event does not stay.
    windowing().setCursor(Cursor::arrow);
    Panel::sendEvent(event);
    windowing().setCursor(Cursor::arrow);
}

void ThumbnailPopupPanel::mouseEntered(const Event& event) {
    Panel::mouseEntered(event);
    windowing().setCursor(Cursor::arrow);
    if (onMouseEnteredHandler) onMouseEnteredHandler();
}

void ThumbnailPopupPanel::mouseExited(const Event& event) {
    Panel::mouseExited(event);
    windowing().setCursor(Cursor::arrow);
    if (onMouseExitedHandler) onMouseExitedHandler();
}

void ThumbnailPopupPanel::updateWidthAndCenter(double width, double newChipCenterX) {
    chipCenterX = newChipCenterX;
    double w = width;
    double x = chipCenterX - w / 2;
    // Off every screen nothing bounds the panel: the width as asked, centred on the chip.
    if (auto s = screen()) {
        // For example, a visible frame 800 wide with a margin of 10 caps a requested width of 900
        // at 780.
        w = std::min(width, s->visibleFrame.width() - 2 * kScreenMargin);
        x = clampedPopupX(chipCenterX, w, s->visibleFrame);
    }
    anchorX = x;
    const Rect current = frame();
    // Only x and width change; the bottom edge and height stay.
    animateFrame(Rect{x, current.minY(), w, current.height()}, Animation::easeInOut(kMoveDuration), true);
}

void ThumbnailPopupPanel::animateToFrame(Rect target, double newChipCenterX) {
    // The target is used as given, without clamping to the screen.
    anchorX = target.minX();
    chipCenterX = newChipCenterX;
    animateFrame(target, Animation::easeInOut(kMoveDuration), true);
}

}  // namespace qv
