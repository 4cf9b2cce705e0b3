/*
 * Opens the app launcher above a bar, closes it on a second press, and keeps it above that bar or
 * closes it when the bar goes. The open panel is held strongly and its bar only weakly, so a bar
 * closed elsewhere shows up as an expired or closed anchor. Closing has two steps: requestDismiss
 * asks the panel to go, then the closure given at creation clears launcherPanel_ and closes the
 * panel. isOpen counts a panel that has asked to be dismissed as already closed.
 */
#include "bar/LauncherAnchor.h"

#include <algorithm>
#include <utility>

#include "platform/Windowing.h"

namespace qv {

// The private Token limits construction to this shared path, which weak_from_this in the callbacks
// needs.
std::shared_ptr<LauncherAnchor> LauncherAnchor::create(
    Platform& platform, const SpaceWindows& spaceWindows, std::shared_ptr<AppLauncher> appLauncher,
    std::shared_ptr<PinStore> pinStore, HotkeyManager& hotkey,
    std::shared_ptr<MouseDisplayTracker> mouseDisplayTracker, Host& host) {
    return std::make_shared<LauncherAnchor>(Token{}, platform, spaceWindows, std::move(appLauncher),
                                            std::move(pinStore), hotkey, std::move(mouseDisplayTracker),
                                            host);
}

LauncherAnchor::LauncherAnchor(Token, Platform& platform, const SpaceWindows& spaceWindows,
                               std::shared_ptr<AppLauncher> appLauncher, std::shared_ptr<PinStore> pinStore,
                               HotkeyManager& hotkey,
                               std::shared_ptr<MouseDisplayTracker> mouseDisplayTracker, Host& host)
    : platform_(platform),
      spaceWindows_(spaceWindows),
      appLauncher_(std::move(appLauncher)),
      pinStore_(std::move(pinStore)),
      hotkey_(hotkey),
      mouseDisplayTracker_(std::move(mouseDisplayTracker)),
      host_(host) {}

void LauncherAnchor::listenToHotkey() {
    std::weak_ptr<LauncherAnchor> weak = weak_from_this();
    // Assignment replaces any earlier handler. The weak capture makes a press after destruction a
    // no-op, and a press with no bar to anchor to does nothing.
    hotkey_.onHotkeyPressed = [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto anchor = self->resolveAnchorPanel()) self->toggle(anchor);
    };
}

void LauncherAnchor::toggle(const std::shared_ptr<BarPanel>& anchor) {
    if (launcherPanel_) {
        // Whichever bar's button was pressed, an open launcher only closes.
        launcherPanel_->requestDismiss();
        return;
    }
    std::weak_ptr<LauncherAnchor> weak = weak_from_this();
    // Swapping launcherPanel_ to null before close means a repeated call finds nothing to close.
    auto panel = AppLauncherPanel::create(platform_, Rect{}, appLauncher_, *pinStore_, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto open = std::exchange(self->launcherPanel_, nullptr)) open->close();
    });
    // A press on any bar's button leaves the closing to the button's own action.
    panel->setTogglePressTest([weak](Point location) {
        auto self = weak.lock();
        // False once the anchor object is gone, so presses then count as ordinary outside presses.
        return self && self->host_.isMenuButtonPress(location);
    });
    panel->setContentSize(AppLauncherPanel::kContentSize);
    // Placed from the anchor's current frame; followAnchor repeats this after bars move.
    panel->setFrameOrigin(AppLauncherPanel::originAbove(anchor->frame()));
    panel->setAnchorDisplayID(anchor->displayID());
    launcherPanel_ = panel;
    launcherAnchor_ = anchor;
    // Made key and shown last, after its size, place and display are set.
    panel->makeKeyAndOrderFront();
}

void LauncherAnchor::followAnchor() {
    if (!isOpen()) return;
    auto anchor = launcherAnchor_.lock();
    // The bar it opened above went with its desktop: the launcher goes too.
    if (!anchor || anchor->isClosed()) {
        launcherPanel_->requestDismiss();
        return;
    }
    launcherPanel_->setFrameOrigin(AppLauncherPanel::originAbove(anchor->frame()));
}

void LauncherAnchor::thumbnailWillShow() {
    // A launcher already dismissing is not asked again.
    if (isOpen()) launcherPanel_->requestDismiss();
}

void LauncherAnchor::barLeftShownDesktops(const BarPanel& bar) {
    // Compares by address, so only the very bar the launcher opened above closes it.
    if (isOpen() && launcherAnchor_.lock().get() == &bar) launcherPanel_->requestDismiss();
}

void LauncherAnchor::followShownDesktops(const std::set<uint64_t>& shown) {
    // The launcher joins the desktop shown when it opened, which need not be its bar's: a
    // full-screen desktop has no bar of its own.
    if (!isOpen()) return;
    const auto on =
        spaceWindows_.spaceIDs(launcherPanel_->windowNumber(), platform_.windowServer.mainConnectionID());
    // An empty desktop list keeps it open. It closes only when it is on desktops and none is
    // shown: on {4} with shown {2, 3} it dismisses.
    if (!on.empty() && std::none_of(on.begin(), on.end(), [&](uint64_t id) { return shown.contains(id); }))
        launcherPanel_->requestDismiss();
}

std::shared_ptr<BarPanel> LauncherAnchor::anchorPanel(uint64_t spaceID, size_t preferredScreenIndex) {
    const auto& mirrors = host_.mirrorPanels();
    // A mirror on the preferred screen wins over the desktop's own bar, which may stand on another
    // screen.
    if (auto mirror = mirrors.find(MirrorBars::Key{spaceID, preferredScreenIndex}); mirror != mirrors.end())
        return mirror->second;
    const auto& panels = host_.panels();
    if (auto own = panels.find(spaceID); own != panels.end()) return own->second;
    return nullptr;
}

std::optional<size_t> LauncherAnchor::preferredMouseScreenIndex() {
    const auto screens = platform_.displays.screens();
    if (screens.empty()) return std::nullopt;
    // The tracker's display is matched by display ID. Otherwise the screen whose frame holds the
    // pointer is used, and none if the pointer is off every screen.
    if (auto display = mouseDisplayTracker_->preferredDisplayID()) {
        for (size_t i = 0; i < screens.size(); ++i) {
            if (SpaceWindows::displayID(screens[i]) == display) return i;
        }
    }
    const Point pointer = platform_.windowing.mouseLocation();
    for (size_t i = 0; i < screens.size(); ++i) {
        if (screens[i].frame.contains(pointer)) return i;
    }
    return std::nullopt;
}

std::shared_ptr<BarPanel> LauncherAnchor::resolveAnchorPanel() {
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    std::map<uint64_t, SpaceInfo> spaceByID;
    for (const SpaceInfo& s : spaceWindows_.getSpaces(connection)) spaceByID.emplace(s.spaceID, s);
    const auto active = spaceWindows_.getActiveSpaceIDs(connection);
    const auto preferred = preferredMouseScreenIndex();
    // Picks the first active desktop on the preferred screen. If that desktop has no panel, the
    // loop stops and the first active desktop is tried instead.
    if (preferred && !active.empty()) {
        const auto screens = platform_.displays.screens();
        for (uint64_t id : active) {
            auto info = spaceByID.find(id);
            // A desktop whose screen index is unknown never equals the preferred index, so it is
            // skipped.
            if (info == spaceByID.end() || spaceWindows_.screenIndex(info->second, screens) != preferred)
                continue;
            if (auto panel = anchorPanel(id, *preferred)) return panel;
            break;
        }
        if (auto panel = anchorPanel(active.front(), *preferred)) return panel;
    }
    // Fallback order: the current active desktop's own bar, then the first active desktop's, then
    // any bar, then any mirror; none when there are no panels.
    const auto& panels = host_.panels();
    if (auto current = panels.find(platform_.windowServer.getActiveSpace(connection));
        current != panels.end())
        return current->second;
    if (!active.empty()) {
        if (auto first = panels.find(active.front()); first != panels.end()) return first->second;
    }
    if (!panels.empty()) return panels.begin()->second;
    const auto& mirrors = host_.mirrorPanels();
    if (!mirrors.empty()) return mirrors.begin()->second;
    return nullptr;
}

}  // namespace qv
