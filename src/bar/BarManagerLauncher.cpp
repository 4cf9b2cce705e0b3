// The launcher above a bar: opened from a bar's button or the global hot key, closed by a second
// press, and the bar it opens above when the hot key fires.
#include "bar/BarGeometry.h"
#include "bar/BarManager.h"
#include "launcher/HotkeyManager.h"
#include "platform/Windowing.h"

namespace qv {

void BarManager::setUpLauncherHotkey() {
    std::weak_ptr<BarManager> weak = weak_from_this();
    // onHotkeyPressed is a single slot that is assigned here, so calling this again replaces the
    // earlier handler. The handler holds the manager weakly.
    HotkeyManager::shared().onHotkeyPressed = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // With no panel to anchor to, the hot key does nothing. With one, it opens the launcher,
        // or closes a launcher that is already open.
        if (auto anchor = self->resolveLauncherAnchorPanel()) self->showAppLauncher(anchor);
    };
}

void BarManager::showAppLauncher(const std::shared_ptr<BarPanel>& anchor) {
    // Because of this branch, showAppLauncher works as a toggle: it opens the launcher or
    // dismisses the open one.
    if (launcherPanel_) {
        // Whichever bar's button was pressed, an open launcher only closes.
        launcherPanel_->requestDismiss();
        return;
    }
    std::weak_ptr<BarManager> weak = weak_from_this();
    // The close callback swaps launcherPanel_ to null before closing it. A second call therefore
    // finds nothing and closes nothing twice, and the next showAppLauncher opens a new launcher.
    auto panel = AppLauncherPanel::create(platform_, Rect{}, appLauncher_, *pinStore_, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto open = std::exchange(self->launcherPanel_, nullptr)) open->close();
    });
    // A press on any bar's button leaves the closing to the button's own action.
    panel->setTogglePressTest([weak](Point location) {
        // A press is counted only while the manager lives and the point lies on a visible bar's
        // launcher button.
        auto self = weak.lock();
        return self && self->isMenuButtonPress(location);
    });
    panel->setContentSize(AppLauncherPanel::kContentSize);
    // The launcher is placed above the anchor bar's frame. followLauncherAnchor repeats this when
    // the bar moves.
    panel->setFrameOrigin(AppLauncherPanel::originAbove(anchor->frame()));
    panel->setAnchorDisplayID(anchor->displayID());
    launcherPanel_ = panel;
    // The anchor is kept weakly, so a bar that closes with its desktop is not kept alive by the
    // launcher.
    launcherAnchor_ = anchor;
    panel->makeKeyAndOrderFront();
}

void BarManager::followLauncherAnchor() {
    // There is nothing to follow when no launcher is open or the open one is already being
    // dismissed.
    if (!launcherPanel_ || launcherPanel_->didRequestDismiss) return;
    auto anchor = launcherAnchor_.lock();
    // The bar it opened above went with its desktop: the launcher goes too.
    if (!anchor || anchor->isClosed()) {
        launcherPanel_->requestDismiss();
        return;
    }
    // The bar is still there, so the launcher keeps its place above the bar's current frame.
    launcherPanel_->setFrameOrigin(AppLauncherPanel::originAbove(anchor->frame()));
}

void BarManager::handleThumbnailWillShow() {
    // A launcher already being dismissed is not asked again.
    if (!launcherPanel_ || launcherPanel_->didRequestDismiss) return;
    launcherPanel_->requestDismiss();
}

bool BarManager::isMenuButtonPress(Point screenLocation) const {
    auto onButton = [&](const std::shared_ptr<BarPanel>& panel) {
        // Hidden bars are skipped, so a press where an ordered-out bar's button used to be does
        // not count.
        return panel->isVisible() && launcherButtonFrame(panel->frame(), metrics_).contains(screenLocation);
    };
    for (const auto& [id, panel] : panels_) {
        if (onButton(panel)) return true;
    }
    for (const auto& [key, panel] : mirrors_->panels()) {
        if (onButton(panel)) return true;
    }
    return false;
}

std::shared_ptr<BarPanel> BarManager::launcherAnchorPanel(uint64_t spaceID, size_t preferredScreenIndex) {
    // A mirror on the preferred screen comes before the desktop's own bar. For example, if desktop
    // 7 has a mirror at screen 1 and the preferred screen is 1, that mirror is returned.
    if (auto mirror = mirrors_->panels().find(MirrorKey{spaceID, preferredScreenIndex});
        mirror != mirrors_->panels().end())
        return mirror->second;
    if (auto own = panels_.find(spaceID); own != panels_.end()) return own->second;
    return nullptr;
}

// The display the tracker prefers wins first. Failing that, the screen under the pointer is used.
// If the tracker's display matches no screen and the pointer lies on none, the result is empty.
std::optional<size_t> BarManager::preferredMouseScreenIndex() {
    const auto screens = platform_.displays.screens();
    if (screens.empty()) return std::nullopt;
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

std::shared_ptr<BarPanel> BarManager::resolveLauncherAnchorPanel() {
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    std::map<uint64_t, SpaceInfo> spaceByID;
    for (const SpaceInfo& s : spaceWindows_.getSpaces(connection)) spaceByID.emplace(s.spaceID, s);
    const auto active = spaceWindows_.getActiveSpaceIDs(connection);
    const auto preferred = preferredMouseScreenIndex();
    if (preferred && !active.empty()) {
        const auto screens = platform_.displays.screens();
        // Only an active desktop whose listed screen is the preferred one is tried. The loop stops
        // at the first such desktop, whether or not it gave a panel.
        for (uint64_t id : active) {
            auto info = spaceByID.find(id);
            if (info == spaceByID.end() || spaceWindows_.screenIndex(info->second, screens) != preferred)
                continue;
            if (auto panel = launcherAnchorPanel(id, *preferred)) return panel;
            break;
        }
        // Next comes the first active desktop, taking its mirror on the preferred screen or else
        // its own bar.
        if (auto panel = launcherAnchorPanel(active.front(), *preferred)) return panel;
    }
    // When the mouse gives no screen, the fallbacks run in order: the bar of the window server's
    // active space, the bar of the first active desktop, any desktop's own bar, and then any
    // mirror.
    if (auto current = panels_.find(platform_.windowServer.getActiveSpace(connection));
        current != panels_.end())
        return current->second;
    if (!active.empty()) {
        if (auto first = panels_.find(active.front()); first != panels_.end()) return first->second;
    }
    if (!panels_.empty()) return panels_.begin()->second;
    if (!mirrors_->panels().empty()) return mirrors_->panels().begin()->second;
    return nullptr;
}

}  // namespace qv
