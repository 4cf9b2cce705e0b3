/*
 * Fills the start-up slot that builds the bar manager. Given the window store and metrics, it
 * builds the bar with the shared settings, badges, pointer tracker, hot-key manager and thumbnail
 * service, then points the bar's settings item at the shared settings window.
 */
#include "app/ProgramSlots.h"

#include "bar/BarManager.h"
#include "bar/MouseDisplayTracker.h"
#include "launcher/HotkeyManager.h"
#include "previews/ThumbnailService.h"
#include "settings/SettingsWindowController.h"

namespace qv {

MainRuntimeSlots programSlots(Platform& platform, const SharedServices& services) {
    MainRuntimeSlots slots;
    // services is copied into the slot, while platform is held by reference and must outlive it.
    slots.createBarManager = [&platform, services](std::shared_ptr<WindowStore> store,
                                                   const BarMetrics& metrics) {
        auto bar = BarManager::create(platform, std::move(store), metrics, services.settings, services.badges,
                                      BarServices{MouseDisplayTracker::shared().shared_from_this(),
                                                  HotkeyManager::shared(), ThumbnailService::shared()});
        bar->openSettings = [] {
            // With no settings window controller installed, the menu item does nothing.
            if (SettingsWindowController::hasShared()) SettingsWindowController::shared().show();
        };
        return std::static_pointer_cast<BarPanelSync>(bar);
    };
    return slots;
}

}  // namespace qv
