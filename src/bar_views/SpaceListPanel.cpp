/*
 * Sizes, places and runs the floating panel that lists a display's desktops above the bar.
 * spaceListFrame gives the first frame, centred on an anchor and clamped like the tooltip. create
 * builds the panel, hosts the content view and installs an OutsideClickMonitor that closes the
 * panel. close drops that monitor and runs the dismiss handler once. updateHeight animates to a
 * new height while keeping the panel's minY fixed at anchorY.
 */
#include "bar_views/SpaceListPanel.h"

#include <algorithm>
#include <utility>

namespace qv {

double spaceListFirstHeight(size_t desktopCount) {
    const double n = static_cast<double>(std::max<size_t>(desktopCount, 1));
    // Rows of 26 with 4 between them, plus 26 + 12. For 3 desktops that is 78 + 8 + 38 = 124. Zero
    // desktops count as 1, giving 64, which is raised to 100. For 10 desktops it is 334, which is
    // capped at 300.
    return std::min(300.0, std::max(100.0, 26 * n + 4 * (n - 1) + 26 + 12));
}

Rect spaceListFrame(double anchorX, size_t desktopCount, const Screen& screen, BarSize barSize) {
    const Rect& visible = screen.visibleFrame;
    const double w = SpaceListPanel::kWidth;
    const double x = std::max(visible.minX() + 8, std::min(anchorX - w / 2, visible.maxX() - w - 8));
    // The panel sits barHeight + 8 from the screen frame's minY.
    return {x, screen.frame.minY() + barHeight(barSize) + 8, w, spaceListFirstHeight(desktopCount)};
}

std::shared_ptr<SpaceListPanel> SpaceListPanel::create(Windowing& windowing, Runtime& runtime,
                                                       Rect contentRect, std::shared_ptr<View> content,
                                                       std::function<void()> onDismiss,
                                                       OutsideClickMonitor::TogglePressTest isTogglePress) {
    auto panel = std::make_shared<SpaceListPanel>(Token{}, windowing, runtime, contentRect);
    panel->attach();
    panel->onDismissHandler = std::move(onDismiss);
    panel->setContentView(std::make_shared<HostingView>(runtime, std::move(content)));
    // The monitor holds only a weak pointer, so it does not keep the panel alive, and its close
    // does nothing once the panel is gone.
    std::weak_ptr<SpaceListPanel> weak = panel;
    panel->mouseMonitors_ = std::make_unique<OutsideClickMonitor>(
        windowing, weak,
        [weak] {
            if (auto p = weak.lock()) p->close();
        },
        std::move(isTogglePress));
    return panel;
}

SpaceListPanel::SpaceListPanel(Token, Windowing& windowing, Runtime& runtime, Rect contentRect)
    : Panel(windowing, runtime, contentRect, kStyleMask), anchorY(contentRect.minY()) {
    setFloatingPanel(true);
    setLevel(windowlevel::kMainMenu);
    setCollectionBehavior(kCollectionBehavior);
    setOpaque(false);
    setBackgroundColor(Color::clear());
    setHasShadow(true);
    setAcceptsMouseMovedEvents(true);
    setHidesOnDeactivate(false);
}

void SpaceListPanel::close() {
    // The monitor is dropped first so it cannot trigger close again while closing.
    mouseMonitors_.reset();
    // Exchanging the handler for null makes it run at most once, even if close is called twice.
    if (auto handler = std::exchange(onDismissHandler, nullptr)) handler();
    Panel::close();
}

void SpaceListPanel::updateHeight(double height) {
    // Caps the height at the room between anchorY and the visible top minus 8, but never below
    // 100. Example: visible maxY 900 and anchorY 40 give a cap of 852; anchorY 850 gives 42, so
    // the cap is 100.
    if (auto s = screen()) height = std::min(height, std::max(s->visibleFrame.maxY() - anchorY - 8, 100.0));
    const Rect f = frame();
    animateFrame({f.minX(), anchorY, f.width(), height}, Animation::easeInOut(kResizeDuration), true);
}

}  // namespace qv
