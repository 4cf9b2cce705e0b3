/*
 * Builds the permissions gate as a floating, titled, closable panel and routes its dismissal to a
 * quit callback. The controller holds at most one panel at a time in `panel`: show returns early
 * while one is visible, and handleDismiss clears it. The `suppressDismissAction` flag tells a
 * close made through close() apart from other dismissals, so only the others call onQuit.
 */
#include "app/PermissionsGatePanel.h"

#include "app/PermissionsGateContent.h"
#include "platform/Application.h"
#include "platform/Windowing.h"

namespace qv {

PermissionsGatePanel::PermissionsGatePanel(Platform& platform, Rect contentRect, uint64_t styleMask)
    : FloatingKeyPanel(platform.windowing, platform.runtime, platform.application, contentRect, styleMask) {}

std::shared_ptr<PermissionsGateWindowController> PermissionsGateWindowController::create(
    Platform& platform, std::function<void()> onContinue, std::function<void()> onQuit) {
    return std::make_shared<PermissionsGateWindowController>(Token{}, platform, std::move(onContinue),
                                                             std::move(onQuit));
}

PermissionsGateWindowController::PermissionsGateWindowController(Token, Platform& platform,
                                                                 std::function<void()> onContinue,
                                                                 std::function<void()> onQuit)
    : onContinue(std::move(onContinue)), onQuit(std::move(onQuit)), platform_(platform) {}

Rect PermissionsGateWindowController::contentRect(const std::optional<Screen>& screen) {
    return centredOnFullFrame(screen, {kWidth, kHeight});
}

void PermissionsGateWindowController::show(const std::optional<Screen>& screen) {
    Windowing& windowing = platform_.windowing;
    // When bringForwardIfVisible returns true for the current panel, no second panel is built.
    if (bringForwardIfVisible(windowing, panel.get())) return;
    const std::optional<Screen> chosen = floatingPanelScreen(windowing, screen);

    auto gate = Panel::make<PermissionsGatePanel>(
        platform_, contentRect(chosen),
        stylemask::kTitled | stylemask::kClosable | stylemask::kFullSizeContentView);
    // The handler holds the controller weakly, so a panel that outlives its controller calls
    // nothing.
    std::weak_ptr<PermissionsGateWindowController> weak = weak_from_this();
    gate->onDismissHandler = [weak] {
        if (auto self = weak.lock()) self->handleDismiss();
    };
    gate->setTitle(kTitle);
    gate->setFloatingPanel(false);
    gate->setLevel(windowlevel::kFloating);
    gate->setCollectionBehavior(collectionbehavior::kMoveToActiveSpace |
                                collectionbehavior::kFullScreenAuxiliary);
    gate->setOpaque(false);
    gate->setBackgroundColor(Color::windowBackground());
    gate->setHasShadow(true);
    gate->setTitlebarAppearsTransparent(false);
    gate->setTitleVisible(true);
    gate->setBecomesKeyOnlyIfNeeded(false);
    gate->setHidesOnDeactivate(false);
    gate->setContentView(std::make_shared<HostingView>(
        platform_.runtime, std::make_shared<PermissionsGateContent>(platform_, onContinue, onQuit)));
    panel = gate;
    windowing.activate(true);
    std::weak_ptr<PermissionsGatePanel> weakPanel = gate;
    // Making the panel key and ordering it front runs on a later main-queue turn; the weak pointer
    // skips it if the panel is gone by then.
    platform_.runtime.mainQueue()->async([weakPanel] {
        if (auto p = weakPanel.lock()) p->makeKeyAndOrderFront();
    });
}

void PermissionsGateWindowController::handleDismiss() {
    // std::exchange reads and resets the flag in one step, so a close from code silences only the
    // single dismissal it causes.
    const bool suppressed = std::exchange(suppressDismissAction, false);
    panel = nullptr;
    if (!suppressed && onQuit) onQuit();
}

void PermissionsGateWindowController::close() {
    if (!panel) return;
    suppressDismissAction = true;
    // The local copy keeps the panel alive through close() even if a dismiss handler clears
    // `panel` meanwhile; the flag is already set, so that handler skips onQuit.
    auto closing = panel;
    closing->close();
    panel = nullptr;
}

}  // namespace qv
