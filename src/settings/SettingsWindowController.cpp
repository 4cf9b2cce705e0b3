/*
 * Keeps at most one settings panel per controller and builds it on demand. show brings a visible
 * panel forward; otherwise it makes a SettingsPanel centred on the chosen screen, hosts a new
 * SettingsPanelContent built from makeServices_, activates the application and makes the panel key
 * on the next main-queue turn. The panel's dismiss handler clears the controller's reference
 * through a weak pointer, while close keeps the panel alive during that and then detaches its root
 * view. One process-wide controller is stored by setShared and read by shared, which throws until
 * one is set.
 */
#include "settings/SettingsWindowController.h"

#include <stdexcept>

#include "platform/Windowing.h"

namespace qv {

namespace {

// A function-local static starts empty and lives for the whole process; setShared replaces it.
std::shared_ptr<SettingsWindowController>& sharedInstance() {
    static std::shared_ptr<SettingsWindowController> instance;
    return instance;
}

}  // namespace

// The dismiss handler is stored before any other setup, so a close from then on reaches the
// controller.
SettingsPanel::SettingsPanel(Platform& platform, Rect contentRect, std::function<void()> onDismiss)
    : FloatingKeyPanel(platform.windowing, platform.runtime, platform.application, contentRect, kStyleMask) {
    onDismissHandler = std::move(onDismiss);
    setTitle(kTitle);
    setFloatingPanel(false);
    setLevel(windowlevel::kFloating);
    setCollectionBehavior(kCollectionBehavior);
    setOpaque(false);
    setBackgroundColor(Color::windowBackground());
    setHasShadow(true);
    setTitlebarAppearsTransparent(false);
    setTitleVisible(true);
    setBecomesKeyOnlyIfNeeded(false);
    setHidesOnDeactivate(false);
}

void SettingsPanel::close() {
    // A second close returns here and calls nothing twice.
    if (isClosed()) return;
    auto keepAlive = shared_from_this();  // the dismiss handler drops the controller's reference
    FloatingKeyPanel::close();
    if (auto content = contentView()) {
        // Detaching the root view releases the hosted settings content and its rows. layoutNow
        // applies the empty layout at once.
        content->setRootView(nullptr);
        content->layoutNow();
    }
}

std::shared_ptr<SettingsWindowController> SettingsWindowController::create(
    Platform& platform, std::function<SettingsServices()> makeServices) {
    // make_shared gives the controller shared ownership, which weak_from_this in show needs.
    // Token{} lets the constructor be reached through this function.
    return std::make_shared<SettingsWindowController>(Token{}, platform, std::move(makeServices));
}

SettingsWindowController::SettingsWindowController(Token, Platform& platform,
                                                   std::function<SettingsServices()> makeServices)
    : platform_(platform), makeServices_(std::move(makeServices)) {}

SettingsWindowController& SettingsWindowController::shared() {
    auto& instance = sharedInstance();
    // Callers must call setShared first, or use hasShared to test.
    if (!instance) throw std::logic_error("SettingsWindowController::shared() used before setShared()");
    return *instance;
}

void SettingsWindowController::setShared(std::shared_ptr<SettingsWindowController> controller) {
    sharedInstance() = std::move(controller);
}

bool SettingsWindowController::hasShared() {
    return sharedInstance() != nullptr;
}

Rect SettingsWindowController::frameOn(const std::optional<Screen>& screen) {
    return centredOnFullFrame(screen, kSize);
}

void SettingsWindowController::show(const std::optional<Screen>& relativeTo) {
    Windowing& windowing = platform_.windowing;
    // With no panel, or none visible, a new one is built below.
    if (bringForwardIfVisible(windowing, panel.get())) return;
    const std::optional<Screen> screen = floatingPanelScreen(windowing, relativeTo);
    std::weak_ptr<SettingsWindowController> weak = weak_from_this();
    // The handler holds only a weak pointer, so controller, panel and handler form no cycle. Once
    // the controller is gone, a dismissal changes nothing.
    auto fresh = Panel::make<SettingsPanel>(platform_, frameOn(screen), [weak] {
        if (auto self = weak.lock()) self->panel = nullptr;
    });
    fresh->setContentView(std::make_shared<HostingView>(
        platform_.runtime,
        std::make_shared<SettingsPanelContent>(
            platform_, makeServices_(), std::vector<BarSize>(kAllBarSizes.begin(), kAllBarSizes.end()))));
    panel = fresh;
    windowing.activate(true);
    // Key and front on the next turn of the main queue; the queued work holds the panel till then.
    platform_.runtime.mainQueue()->async([fresh] {
        fresh->makeKeyAndOrderFront();
        fresh->orderFrontRegardless();
    });
}

}  // namespace qv
