/*
 * Builds the square chip of a pinned app and the name tooltip that appears after resting on it.
 * body() keeps one PinnedChipTooltip in a state object: hovering schedules it, while leaving,
 * tapping or disappearing hides it. When scheduled, the tooltip captures the chip frame, the
 * window the event came through and the pointer. After kTooltipDelay it places itself from those
 * values with tooltipScreen and tooltipFrame. While pending or shown it holds a mouse-down monitor
 * and, if an observer is given, a bar-move subscription; hide() tears both down.
 */
#include "bar_views/PinnedChipView.h"

#include <algorithm>

#include "bar_views/AppNameTooltipPanel.h"
#include "bar_views/ChipChrome.h"
#include "bar_views/ChipDecorations.h"
#include "bar_views/PopupPlacement.h"

namespace qv {

// Screens are tried in the order windowing lists them. The y comes from the pointer because the
// anchor gives only an x. If no screen contains the point, the result is mainScreen, and when that
// is empty too, show draws nothing.
std::optional<Screen> tooltipScreen(Windowing& windowing, double anchorX, Point pointer) {
    for (const Screen& s : windowing.screens()) {
        if (s.frame.contains(Point{anchorX, pointer.y})) return s;
    }
    return windowing.mainScreen();
}

// The height is left unchanged and the y sits barHeight + 4 from the screen frame's minY.
Rect tooltipFrame(double anchorX, Size size, const Screen& screen, BarSize barSize) {
    const Rect& visible = screen.visibleFrame;
    double x = anchorX - size.width / 2;
    // Example with visible x 0..1440 and width 200: anchor 20 gives -80, clamped to 8; anchor 1430
    // gives 1330, clamped to 1232. When the width is more than the visible width minus 16, the min
    // falls below minX + 8, so the max returns minX + 8.
    x = std::max(visible.minX() + 8, std::min(x, visible.maxX() - size.width - 8));
    return {x, screen.frame.minY() + barHeight(barSize) + 4, size.width, size.height};
}

namespace {

// The tooltip of one pinned chip: idle, pending (monitor installed, show scheduled) or shown.
class PinnedChipTooltip : public std::enable_shared_from_this<PinnedChipTooltip> {
  public:
    // observeBarMoves may be null; ensureMonitor only subscribes when it is set.
    PinnedChipTooltip(Windowing& windowing, Runtime& runtime, BarMoveObserver observeBarMoves)
        : windowing_(windowing), runtime_(runtime), observeBarMoves_(std::move(observeBarMoves)) {}
    // Hiding here ends pending work, the panel, the monitor and the subscription together with the
    // state object that owns the tooltip.
    ~PinnedChipTooltip() { hide(); }

    // Written by the background's onGlobalFrameChange in body() and read only when schedule
    // captures it.
    Rect chipFrame;

    // Captures the chip, its window and the pointer now and shows the tooltip from them later.
    void schedule(std::string appName, BarSize barSize) {
        // Installed already at schedule time, so a menu click during the delay cancels the pending
        // show as well.
        ensureMonitor();
        // Only the latest hover may show; an earlier pending show is dropped.
        if (showWork_) showWork_->cancel();
        Rect c = chipFrame;
        std::optional<Rect> w = currentEventWindowFrame(windowing_);
        Point p = windowing_.mouseLocation();
        // The delayed block holds only a weak pointer, so a tooltip whose chip has gone is not
        // kept alive and shows nothing.
        std::weak_ptr<PinnedChipTooltip> weak = weak_from_this();
        showWork_ = runtime_.mainQueue()->asyncAfter(PinnedChipView::kTooltipDelay,
                                                     [weak, c, w, p, appName, barSize] {
                                                         if (auto self = weak.lock())
                                                             self->show(c, w, p, appName, barSize);
                                                     });
    }

    // Each step checks or resets its own state, so calling hide repeatedly or while idle is
    // harmless.
    void hide() {
        if (showWork_) showWork_->cancel();
        showWork_.reset();
        if (auto panel = std::exchange(panel_, nullptr)) panel->close();
        stopMonitor();
        barMoves_.cancel();
    }

  private:
    void show(Rect c, std::optional<Rect> w, Point p, const std::string& appName, BarSize barSize) {
        showWork_.reset();
        // The tooltip goes where the pointer entered the chip, captured then. Without the window the
        // hover came through, the chip's frame is in its bar's own space: a pointer off that frame
        // rests on the chip of a bar standing elsewhere, on another display, and tells where.
        const bool onFrame = p.x >= c.minX() && p.x <= c.maxX();
        // Example: chip x 100..130 with no window and the pointer at x 900 means the pointer is on
        // another bar's chip, so the anchor is 900.
        double anchor = w || onFrame ? anchorXNearerPointer(c, w, p) : p.x;
        auto screen = tooltipScreen(windowing_, anchor, p);
        // Without a screen nothing is shown; the monitor installed by schedule stays until hide.
        if (!screen) return;
        ensureMonitor();
        // The previous panel closes before the new one is made, so at most one panel is open per
        // chip.
        if (auto old = std::exchange(panel_, nullptr)) old->close();
        auto content = std::make_shared<HostingView>(runtime_, std::make_shared<ClosureView>([appName] {
                                                         return AppNameTooltipBubble{appName}.body();
                                                     }));
        // The frame is sized to the bubble's fitting size before the panel is created.
        Rect frame = tooltipFrame(anchor, content->fittingSize(), *screen, barSize);
        panel_ = AppNameTooltipPanel::make(windowing_, runtime_, frame, content);
        panel_->present();
    }

    void ensureMonitor() {
        // monitor_ guards both the monitor and the bar-move subscription; hide() clears it, so the
        // next schedule installs both again.
        if (monitor_) return;
        std::weak_ptr<PinnedChipTooltip> weak = weak_from_this();
        // Its bar moved or a display came or went: the pointer no longer rests where it was shown.
        if (observeBarMoves_) {
            barMoves_ = observeBarMoves_([weak] {
                if (auto self = weak.lock()) self->hide();
            });
        }
        // Hides the tooltip before a context menu opens anywhere in our windows.
        MonitorToken token = windowing_.addLocalMonitor(
            EventType::leftMouseDown | EventType::rightMouseDown,
            [weak](const Event& e) -> std::optional<Event> {
                // A control-left-click counts as a menu click as well as a right click.
                bool menuClick =
                    e.type == EventType::rightMouseDown ||
                    (e.type == EventType::leftMouseDown && (e.modifierFlags & modifierflags::kControl));
                if (menuClick) {
                    if (auto self = weak.lock()) self->hide();
                }
                // The event is returned unchanged, so the click still reaches its target.
                return e;
            });
        // A zero token is treated as no monitor having been installed.
        if (token != 0) monitor_ = token;
    }

    void stopMonitor() {
        if (auto token = std::exchange(monitor_, std::nullopt)) windowing_.removeMonitor(*token);
    }

    Windowing& windowing_;
    Runtime& runtime_;
    std::shared_ptr<AppNameTooltipPanel> panel_;
    WorkItemPtr showWork_;
    std::optional<MonitorToken> monitor_;
    BarMoveObserver observeBarMoves_;
    Subscription barMoves_;
};

}  // namespace

Menu PinnedChipView::contextMenu() const {
    Menu menu;
    menu.items.push_back(MenuItem::button("Open", onTap));
    menu.items.push_back(MenuItem::separator());
    Binding<bool> pin = pinToBar;
    // The binding is written only when it has a setter; otherwise Unpin does nothing.
    menu.items.push_back(MenuItem::button("Unpin", [pin] {
        if (pin.set) pin.set(false);
    }));
    return menu;
}

Node PinnedChipView::body() const {
    const BarMetrics m = metrics;
    Node content = icon ? IconWithBadge{icon, m.iconSize, badge}.bodyInSquare(m.chipHeight)
                        : SymbolImage("app.dashed", Font::system(m.iconSize), Color::secondary());
    // The struct holds references, so pointers to them are captured for the factory closure that
    // runs later.
    Windowing* w = &windowing;
    Runtime* rt = &runtime;
    // A shared copy of this value lets the closures read this redraw's name, tap action and menu.
    auto self = std::make_shared<const PinnedChipView>(*this);
    return WithStateObject<PinnedChipTooltip>(
        [w, rt, moves = observeBarMoves] { return std::make_shared<PinnedChipTooltip>(*w, *rt, moves); },
        [self, content, m](const std::shared_ptr<PinnedChipTooltip>& tooltip, std::function<void()>) {
            Node chip =
                content->frame(m.chipHeight, m.chipHeight)
                    ->background(RoundedRectangle(m.chipCornerRadius)
                                     ->fillWith(Color::primary().opacity(0.06))
                                     ->onGlobalFrameChange([tooltip](Rect r) { tooltip->chipFrame = r; }));
            std::string name = self->appName;
            auto onTap = self->onTap;
            return AttentionPulse{self->wantsAttention, m.chipCornerRadius}
                .applied(chip)
                ->frame(std::nullopt, barHeight(m.barSize))
                ->contentShape()
                ->onHover([tooltip, name, size = m.barSize](bool hovering) {
                    if (hovering) {
                        tooltip->schedule(name, size);
                    } else {
                        tooltip->hide();
                    }
                })
                ->onTapGesture([tooltip, onTap] {
                    // The tooltip hides before the tap action runs.
                    tooltip->hide();
                    if (onTap) onTap();
                })
                ->accessibilityLabel(name, true)
                ->contextMenu([self] { return self->contextMenu(); })
                ->onDisappear([tooltip] { tooltip->hide(); });
        });
}

}  // namespace qv
