// After every change of the active desktop the visibility pass decides which panels show: a display
// showing a full-screen desktop shows no bar, only the stand-in the switch went through.
#include <algorithm>
#include <set>

#include "bar/BarManager.h"
#include "platform/Windowing.h"

namespace qv {

void BarManager::orderOutPanels(const std::string& onDisplayIdentifier) {
    const auto spaces = spaceWindows_.sharedSpaces(platform_.windowServer.mainConnectionID());
    orderOutPanels(onDisplayIdentifier, SpaceWindows::indexByID(*spaces));
}

void BarManager::orderOutPanels(const std::string& display,
                                const std::map<uint64_t, const SpaceInfo*>& spacesByID) {
    const auto screenIndex = spaceWindows_.screenIndex(display, platform_.displays.screens());
    auto onDisplay = [&](uint64_t spaceID) {
        auto it = spacesByID.find(spaceID);
        return it != spacesByID.end() && it->second->displayIdentifier == display;
    };
    // What was opened from a bar goes with it, as when it closes.
    auto orderOut = [this](BarPanel& panel) {
        barLeavesItsPlace(panel);
        panel.orderOut();
    };
    for (const auto& [id, panel] : panels_) {
        if (onDisplay(id)) orderOut(*panel);
    }
    // A mirror goes with its desktop's display, and with the screen it stands on.
    for (const auto& [key, panel] : mirrors_->panels()) {
        if (onDisplay(key.spaceID) || (screenIndex && *screenIndex == key.screenIndex)) orderOut(*panel);
    }
}

void BarManager::updateActiveSpacePanelVisibility() {
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    const auto active = spaceWindows_.getActiveSpaceIDs(connection);
    const auto spaces = spaceWindows_.sharedSpaces(connection);
    const auto spacesByID = SpaceWindows::indexByID(*spaces);
    std::set<std::string> fullScreenDisplays, ordinaryDisplays;
    for (uint64_t id : active) {
        auto it = spacesByID.find(id);
        if (it == spacesByID.end()) continue;
        (it->second->isFullScreen() ? fullScreenDisplays : ordinaryDisplays)
            .insert(it->second->displayIdentifier);
    }
    for (const std::string& display : fullScreenDisplays) {
        orderOutPanels(display, spacesByID);
        fullscreen_->orderOutProxiesOn(display, spacesByID);
    }
    for (const std::string& display : ordinaryDisplays) fullscreen_->orderOutProxiesOn(display, spacesByID);
    noteShownDesktops(active);
    for (uint64_t id : active) {
        if (auto it = panels_.find(id); it != panels_.end()) it->second->orderFrontRegardless();
    }
    for (const auto& [key, panel] : mirrors_->panels()) {
        if (std::find(active.begin(), active.end(), key.spaceID) != active.end())
            panel->orderFrontRegardless();
    }
}

void BarManager::noteShownDesktops(const std::vector<uint64_t>& active) {
    // Left open, a menu of a desktop that went would stand over the next one, acting on the old
    // desktop's windows and taking every key; a pop-up or list would float there, and the
    // launcher, out of sight on the old desktop, would stay key and take the keys.
    const std::set<uint64_t> shown(active.begin(), active.end());
    auto leaves = [&](BarPanel& panel) {
        barLeavesItsPlace(panel);
        launcher_->barLeftShownDesktops(panel);
    };
    for (uint64_t gone : shownDesktops_) {
        if (shown.contains(gone)) continue;
        if (auto it = panels_.find(gone); it != panels_.end()) leaves(*it->second);
        for (const auto& [key, panel] : mirrors_->panels()) {
            if (key.spaceID == gone) leaves(*panel);
        }
    }
    shownDesktops_ = shown;
    launcher_->followShownDesktops(shown);
}

}  // namespace qv
