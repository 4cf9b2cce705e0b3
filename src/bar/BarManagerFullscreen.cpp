// Full-screen desktops carry no bar. Each has an invisible, click-through stand-in panel pinned to
// it: making the stand-in key switches its display there. After every change of the active desktop
// the visibility pass decides which panels show.
#include <algorithm>
#include <set>

#include "bar/BarManager.h"
#include "platform/Windowing.h"

namespace qv {

namespace {

std::map<uint64_t, SpaceWindows::SpaceInfo> indexByID(const std::vector<SpaceWindows::SpaceInfo>& spaces) {
    std::map<uint64_t, SpaceWindows::SpaceInfo> out;
    for (const auto& s : spaces) out.emplace(s.spaceID, s);
    return out;
}

}  // namespace

void BarManager::layProxyPanel(BarPanel& panel, const Screen& screen) {
    panel.isProgrammaticResize = true;
    panel.setFrame(Rect{screen.frame.minX(), screen.frame.minY(), screen.frame.width(), 1}, true);
    panel.isProgrammaticResize = false;
}

void BarManager::syncFullscreenProxyPanels(const std::vector<SpaceInfo>& spaces) {
    std::set<uint64_t> wanted;
    for (const SpaceInfo& s : spaces) {
        if (s.isFullScreen()) wanted.insert(s.spaceID);
    }
    for (auto it = fullscreenPanels_.begin(); it != fullscreenPanels_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        // A full-screen desktop closed while its switch was pending drops the switch.
        if (pendingFullscreenAXActivation_ && pendingFullscreenAXActivation_->targetSpaceID == it->first) {
            pendingFullscreenAXActivation_.reset();
            if (auto work = std::exchange(pendingFullscreenProxyCleanupWork_, nullptr)) work->cancel();
        }
        it->second->close();
        it = fullscreenPanels_.erase(it);
    }
    for (const SpaceInfo& s : spaces) {
        if (s.isFullScreen() && !fullscreenPanels_.contains(s.spaceID)) createFullscreenProxyPanel(s);
    }
    for (const auto& [id, panel] : fullscreenPanels_) {
        if (!pendingFullscreenAXActivation_ || pendingFullscreenAXActivation_->targetSpaceID != id)
            panel->orderOut();
    }
}

bool BarManager::createFullscreenProxyPanel(const SpaceInfo& space) {
    const auto screen = screenForSpace(space, platform_.displays.screens());
    // Without any screen a stand-in has nowhere to stand; the next sync makes it.
    if (!screen) return false;
    auto panel = BarPanel::create(panelEnvironment_, Rect{});
    auto content = std::make_shared<HostingView>(platform_.runtime,
                                                 std::make_shared<ClosureView>([] { return EmptyNode(); }));
    content->setFrameSize(Size{1, 1});
    panel->setContentView(std::move(content));
    panel->setAlphaValue(0);
    panel->setIgnoresMouseEvents(true);
    layProxyPanel(*panel, *screen);
    panel->setDisplayID(SpaceWindows::displayID(*screen));
    spaceWindows_.moveWindowExclusively(panel->windowNumber(), space.spaceID);
    panel->orderOut();
    fullscreenPanels_[space.spaceID] = std::move(panel);
    return true;
}

void BarManager::repositionFullscreenProxyPanels() {
    const auto spacesByID = indexByID(spaceWindows_.getSpaces(platform_.windowServer.mainConnectionID()));
    const auto screens = platform_.displays.screens();
    for (const auto& [id, panel] : fullscreenPanels_) {
        auto space = spacesByID.find(id);
        if (space == spacesByID.end()) continue;
        const auto screen = screenForSpace(space->second, screens);
        if (!screen) continue;  // no screen at all: it stays where it was
        const auto display = SpaceWindows::displayID(*screen);
        // Its desktop went to another display while the switch to it was under way (its display
        // unplugged): the switch is dropped, or the stand-in, key for it, would hold the keys
        // over a desktop not shown.
        if (panel->displayID() && panel->displayID() != display && pendingFullscreenProxyCleanupWork_ &&
            switcher_->switchUnderWayTarget() == id) {
            pendingFullscreenProxyCleanupWork_->cancel();
            pendingFullscreenProxyCleanupWork_.reset();
            pendingFullscreenAXActivation_.reset();
            panel->orderOut();
        }
        layProxyPanel(*panel, *screen);
        panel->setDisplayID(display);
    }
}

void BarManager::orderOutPanels(const std::string& onDisplayIdentifier) {
    orderOutPanels(onDisplayIdentifier,
                   indexByID(spaceWindows_.getSpaces(platform_.windowServer.mainConnectionID())));
}

void BarManager::orderOutPanels(const std::string& display, const std::map<uint64_t, SpaceInfo>& spacesByID) {
    const auto screenIndex = spaceWindows_.screenIndex(display, platform_.displays.screens());
    auto onDisplay = [&](uint64_t spaceID) {
        auto it = spacesByID.find(spaceID);
        return it != spacesByID.end() && it->second.displayIdentifier == display;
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
    for (const auto& [key, panel] : mirrorPanels_) {
        if (onDisplay(key.spaceID) || (screenIndex && *screenIndex == key.screenIndex)) orderOut(*panel);
    }
}

void BarManager::updateActiveSpacePanelVisibility() {
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    const auto active = spaceWindows_.getActiveSpaceIDs(connection);
    const auto spacesByID = indexByID(spaceWindows_.getSpaces(connection));
    std::set<std::string> fullScreenDisplays, ordinaryDisplays;
    for (uint64_t id : active) {
        auto it = spacesByID.find(id);
        if (it == spacesByID.end()) continue;
        (it->second.isFullScreen() ? fullScreenDisplays : ordinaryDisplays)
            .insert(it->second.displayIdentifier);
    }
    auto orderOutProxiesOn = [&](const std::string& display) {
        for (const auto& [id, panel] : fullscreenPanels_) {
            auto it = spacesByID.find(id);
            if (it == spacesByID.end() || it->second.displayIdentifier != display) continue;
            if (pendingFullscreenAXActivation_ && pendingFullscreenAXActivation_->targetSpaceID == id)
                continue;
            panel->orderOut();
        }
    };
    for (const std::string& display : fullScreenDisplays) {
        orderOutPanels(display, spacesByID);
        orderOutProxiesOn(display);
    }
    for (const std::string& display : ordinaryDisplays) orderOutProxiesOn(display);
    noteShownDesktops(active);
    for (uint64_t id : active) {
        if (auto it = panels_.find(id); it != panels_.end()) it->second->orderFrontRegardless();
    }
    for (const auto& [key, panel] : mirrorPanels_) {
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
        if (launcherPanel_ && !launcherPanel_->didRequestDismiss && launcherAnchor_.lock().get() == &panel)
            launcherPanel_->requestDismiss();
    };
    for (uint64_t gone : shownDesktops_) {
        if (shown.contains(gone)) continue;
        if (auto it = panels_.find(gone); it != panels_.end()) leaves(*it->second);
        for (const auto& [key, panel] : mirrorPanels_) {
            if (key.spaceID == gone) leaves(*panel);
        }
    }
    shownDesktops_ = shown;
    // The launcher joins the desktop shown when it opened, which need not be its bar's: a
    // full-screen desktop has no bar of its own.
    if (launcherPanel_ && !launcherPanel_->didRequestDismiss) {
        const auto on =
            spaceWindows_.spaceIDs(launcherPanel_->windowNumber(), platform_.windowServer.mainConnectionID());
        if (!on.empty() &&
            std::none_of(on.begin(), on.end(), [&](uint64_t id) { return shown.contains(id); }))
            launcherPanel_->requestDismiss();
    }
}

void BarManager::switchToFullscreenSpace(uint64_t spaceID) {
    const auto& listed = *viewModel_->spaces;
    auto space =
        std::find_if(listed.begin(), listed.end(), [&](const SpaceInfo& s) { return s.spaceID == spaceID; });
    if (space == listed.end()) return;
    const std::string display = space->displayIdentifier;
    if (!fullscreenPanels_.contains(spaceID))
        syncFullscreenProxyPanels(spaceWindows_.getSpaces(platform_.windowServer.mainConnectionID()));
    auto found = fullscreenPanels_.find(spaceID);
    if (found == fullscreenPanels_.end()) return;
    const std::shared_ptr<BarPanel> proxy = found->second;

    pendingFullscreenAXActivation_.reset();
    if (auto window = windowStore_->trackSoleWindow(spaceID))
        pendingFullscreenAXActivation_ =
            PendingFullscreenAXActivation{*window, spaceID, viewModel_->latestActivationToken()};
    switcher_->lockScrollSwitching(spaceID);
    // Nothing is given back to another application after this switch.
    switcher_->setPendingPreviousApp(std::nullopt);
    orderOutPanels(display);
    spaceWindows_.moveWindowExclusively(proxy->windowNumber(), spaceID);
    if (pendingFullscreenProxyCleanupWork_) pendingFullscreenProxyCleanupWork_->cancel();
    std::weak_ptr<BarManager> weak = weak_from_this();
    pendingFullscreenProxyCleanupWork_ =
        platform_.runtime.mainQueue()->asyncAfter(kFullscreenProxyCleanupDelay, [weak, spaceID] {
            if (auto self = weak.lock()) self->cleanupFullscreenProxySwitchIfNeeded(spaceID);
        });
    proxy->setAlphaValue(0);
    proxy->setIgnoresMouseEvents(true);
    switcher_->activatePanelToSwitch(*proxy);
}

void BarManager::cleanupFullscreenProxySwitchIfNeeded(uint64_t spaceID) {
    pendingFullscreenProxyCleanupWork_.reset();  // the item running now
    if (auto it = fullscreenPanels_.find(spaceID); it != fullscreenPanels_.end()) it->second->orderOut();
    if (!pendingFullscreenAXActivation_ || pendingFullscreenAXActivation_->targetSpaceID != spaceID) return;
    if (switcher_->hasLanded(spaceID)) {
        completeFullscreenProxySwitch(*pendingFullscreenAXActivation_);
    } else {
        pendingFullscreenAXActivation_.reset();
    }
}

std::optional<uint64_t> BarManager::pendingFullscreenSwitchTarget() const {
    return pendingFullscreenAXActivation_ ? std::optional(pendingFullscreenAXActivation_->targetSpaceID)
                                          : std::nullopt;
}

void BarManager::completeFullscreenSwitch() {
    completeFullscreenProxySwitch(*pendingFullscreenAXActivation_);
}

void BarManager::dropFullscreenSwitch() {
    const uint64_t target = pendingFullscreenAXActivation_->targetSpaceID;
    pendingFullscreenAXActivation_.reset();
    if (auto work = std::exchange(pendingFullscreenProxyCleanupWork_, nullptr)) work->cancel();
    if (auto it = fullscreenPanels_.find(target); it != fullscreenPanels_.end()) it->second->orderOut();
}

void BarManager::completeFullscreenProxySwitch(PendingFullscreenAXActivation pending) {
    pendingFullscreenAXActivation_.reset();
    if (auto work = std::exchange(pendingFullscreenProxyCleanupWork_, nullptr)) work->cancel();
    if (auto it = fullscreenPanels_.find(pending.targetSpaceID); it != fullscreenPanels_.end())
        it->second->orderOut();
    // A window the user brought forward while the switch was under way keeps the focus.
    if (isCancelled(pending.replaced)) return;
    std::weak_ptr<BarManager> weak = weak_from_this();
    platform_.runtime.mainQueue()->async([weak, window = pending.windowID, replaced = pending.replaced] {
        auto self = weak.lock();
        if (self && !isCancelled(replaced))
            self->viewModel_->focusWindowWithAXOnly(window, "fullscreen-switch");
    });
}

}  // namespace qv
