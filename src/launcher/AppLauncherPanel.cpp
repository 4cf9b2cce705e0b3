/*
 * Builds and runs the launcher's floating panel: create() makes the panel, wires its content, key
 * and mouse monitors and a screen-change observer, and returns it. Every closure holds the panel
 * weakly, and every dismissal path (outside press, losing key, content request, vanished anchor
 * display) funnels into requestDismiss(), which calls the creator's handler only once. The key
 * monitor hands Up, Down and Return to callbacks the content sets, and close() detaches the
 * content after the window closes.
 */
#include "launcher/AppLauncherPanel.h"

#include "launcher/AppLauncherPanelContent.h"
#include "platform/Windowing.h"
#include "tracking/SpaceWindows.h"
#include "ui/ArrowCursor.h"

namespace qv {

std::shared_ptr<AppLauncherPanel> AppLauncherPanel::create(Platform& platform, Rect contentRect,
                                                           std::shared_ptr<AppLauncher> launcher,
                                                           PinStore& pinStore,
                                                           std::function<void()> onDismiss) {
    auto panel = std::make_shared<AppLauncherPanel>(Token{}, platform, contentRect);
    panel->attach();
    panel->onDismissHandler = std::move(onDismiss);
    // Weak captures keep the content, monitors and observer from owning the panel that owns them.
    std::weak_ptr<AppLauncherPanel> weak = panel;
    auto content = std::make_shared<AppLauncherPanelContent>(
        platform, std::move(launcher), pinStore,
        [weak] {
            if (auto p = weak.lock()) p->requestDismiss();
        },
        weak);
    panel->setContentView(std::make_shared<HostingView>(platform.runtime, content));
    // installMonitors() calls shared_from_this(), so it can only run once the panel is held by a
    // shared_ptr, never from the constructor.
    panel->installMonitors();
    panel->screensObserver_ = platform.notifications.addObserver(
        notifications::kApplicationDidChangeScreenParameters, platform.runtime.mainQueue(),
        [weak](const Notification&) {
            if (auto p = weak.lock()) p->handleScreensChanged();
        });
    return panel;
}

AppLauncherPanel::AppLauncherPanel(Token, Platform& platform, Rect contentRect)
    : Panel(platform.windowing, platform.runtime, contentRect, kStyleMask),
      windowing_(platform.windowing),
      displays_(platform.displays) {
    setFloatingPanel(true);
    setLevel(windowlevel::kFloating);
    setCollectionBehavior(kCollectionBehavior);
    setOpaque(false);
    setBackgroundColor(Color::clear());
    setAcceptsMouseMovedEvents(true);
    setBecomesKeyOnlyIfNeeded(false);
}

AppLauncherPanel::~AppLauncherPanel() {
    // Only the key monitor is removed here; the mouse monitors go with their unique_ptr.
    if (localKeyEventMonitor_) windowing_.removeMonitor(localKeyEventMonitor_);
}

Point AppLauncherPanel::originAbove(const Rect& anchorFrame) {
    // For an anchor with minX 100 and maxY 30 the origin is (105, 38).
    return {anchorFrame.minX() + kOffsetFromAnchor.x, anchorFrame.maxY() + kOffsetFromAnchor.y};
}

void AppLauncherPanel::installMonitors() {
    std::weak_ptr<AppLauncherPanel> weak = std::static_pointer_cast<AppLauncherPanel>(shared_from_this());
    localKeyEventMonitor_ = windowing_.addLocalMonitor(
        eventMask(EventType::keyDown), [weak](const Event& e) -> std::optional<Event> {
            auto p = weak.lock();
            // While the panel is not key, or already gone, every key passes on untouched.
            if (!p || !p->isKeyWindow()) return e;
            std::function<void()> action;
            switch (e.keyCode) {
                case keycodes::kUpArrow:
                    action = p->onArrowUp;
                    break;
                case keycodes::kDownArrow:
                    action = p->onArrowDown;
                    break;
                case keycodes::kReturn:
                    action = p->onReturn;
                    break;
                default:
                    return e;  // typing reaches the search field; Escape is the content's
            }
            if (action) action();
            return std::nullopt;  // swallowed, with or without a callback
        });
    mouseMonitors_ = std::make_unique<OutsideClickMonitor>(windowing_, weak, [weak] {
        if (auto p = weak.lock()) p->requestDismiss();
    });
}

void AppLauncherPanel::setTogglePressTest(OutsideClickMonitor::TogglePressTest test) {
    if (mouseMonitors_) mouseMonitors_->setTogglePressTest(std::move(test));
}

void AppLauncherPanel::handleScreensChanged() {
    // With no anchor display set, or a dismissal already asked for, screen changes are ignored.
    if (!anchorDisplayID_ || didRequestDismiss) return;
    for (const Screen& screen : displays_.screens()) {
        // Any screen still reporting the anchor's display keeps the panel.
        if (SpaceWindows::displayID(screen) == anchorDisplayID_) return;
    }
    requestDismiss();
}

void AppLauncherPanel::requestDismiss() {
    if (didRequestDismiss) return;
    // The flag is set before the handler runs, so a request made from inside the handler returns
    // at once.
    didRequestDismiss = true;
    if (auto handler = onDismissHandler) handler();
}

void AppLauncherPanel::sendEvent(const Event& event) {
    // The pointer over the launcher is the arrow, whatever lies beneath.
    sendEventKeepingArrowCursor(*this, event);
}

void AppLauncherPanel::resignKey() {
    // The base class handles the change of key status first; only then is dismissal requested.
    Panel::resignKey();
    requestDismiss();
}

void AppLauncherPanel::close() {
    // A second close does nothing.
    if (isClosed()) return;
    Panel::close();
    if (auto content = contentView()) {
        content->setRootView(nullptr);
        // Layout runs now rather than on a later pass, so the removal takes effect before close()
        // returns.
        content->layoutNow();
    }
}

}  // namespace qv
