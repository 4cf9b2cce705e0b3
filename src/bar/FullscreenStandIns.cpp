#include "bar/FullscreenStandIns.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/Windowing.h"
#include "ui/HostingView.h"
#include "ui/Node.h"
#include "ui/View.h"

namespace qv {

// The constructor needs the private Token, so instances exist only as shared objects, which
// weak_from_this in the switch and completion callbacks relies on.
std::shared_ptr<FullscreenStandIns> FullscreenStandIns::create(
    Platform& platform, const SpaceWindows& spaceWindows, std::shared_ptr<WindowStore> windowStore,
    std::shared_ptr<BarViewModel> viewModel, std::shared_ptr<BarPanelEnvironment> panelEnvironment,
    std::shared_ptr<DesktopSwitcher> switcher, Host& host) {
    return std::make_shared<FullscreenStandIns>(Token{}, platform, spaceWindows, std::move(windowStore),
                                                std::move(viewModel), std::move(panelEnvironment),
                                                std::move(switcher), host);
}

FullscreenStandIns::FullscreenStandIns(Token, Platform& platform, const SpaceWindows& spaceWindows,
                                       std::shared_ptr<WindowStore> windowStore,
                                       std::shared_ptr<BarViewModel> viewModel,
                                       std::shared_ptr<BarPanelEnvironment> panelEnvironment,
                                       std::shared_ptr<DesktopSwitcher> switcher, Host& host)
    : platform_(platform),
      spaceWindows_(spaceWindows),
      windowStore_(std::move(windowStore)),
      viewModel_(std::move(viewModel)),
      panelEnvironment_(std::move(panelEnvironment)),
      switcher_(std::move(switcher)),
      host_(host) {}

// The flag is raised only for the one setFrame call, so the panel can tell this resize from
// others. A screen at 0,0 sized 1920x1080 gives a frame of 0,0,1920,1.
void FullscreenStandIns::layProxyPanel(BarPanel& panel, const Screen& screen) {
    panel.isProgrammaticResize = true;
    panel.setFrame(Rect{screen.frame.minX(), screen.frame.minY(), screen.frame.width(), 1}, true);
    panel.isProgrammaticResize = false;
}

void FullscreenStandIns::syncFullscreenProxyPanels(const std::vector<SpaceInfo>& spaces) {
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
        // Closed before erasing; erase returns the next iterator, so the loop neither skips nor
        // revisits an entry.
        it->second->close();
        it = fullscreenPanels_.erase(it);
    }
    for (const SpaceInfo& s : spaces) {
        // A creation that fails for want of a screen leaves no entry, so a later sync retries it.
        if (s.isFullScreen() && !fullscreenPanels_.contains(s.spaceID)) createFullscreenProxyPanel(s);
    }
    // The pending target keeps its ordering so a switch under way is not undone.
    for (const auto& [id, panel] : fullscreenPanels_) {
        if (!pendingFullscreenAXActivation_ || pendingFullscreenAXActivation_->targetSpaceID != id)
            panel->orderOut();
    }
}

bool FullscreenStandIns::createFullscreenProxyPanel(const SpaceInfo& space) {
    const auto screen = host_.screenForSpace(space, platform_.displays.screens());
    // Without any screen a stand-in has nowhere to stand; the next sync makes it.
    if (!screen) return false;
    auto panel = BarPanel::create(panelEnvironment_, Rect{});
    // The content is an empty node in a 1x1 view. With alpha 0 and mouse events ignored, the panel
    // is neither seen nor clickable.
    auto content = std::make_shared<HostingView>(platform_.runtime,
                                                 std::make_shared<ClosureView>([] { return EmptyNode(); }));
    content->setFrameSize(Size{1, 1});
    panel->setContentView(std::move(content));
    panel->setAlphaValue(0);
    panel->setIgnoresMouseEvents(true);
    layProxyPanel(*panel, *screen);
    panel->setDisplayID(SpaceWindows::displayID(*screen));
    // Pinned to this desktop alone by window number, then kept out of sight until a switch uses
    // it.
    spaceWindows_.moveWindowExclusively(panel->windowNumber(), space.spaceID);
    panel->orderOut();
    // operator[] would replace an existing entry; syncFullscreenProxyPanels calls this only for
    // desktops without one.
    fullscreenPanels_[space.spaceID] = std::move(panel);
    return true;
}

void FullscreenStandIns::repositionFullscreenProxyPanels() {
    const auto spaces = spaceWindows_.sharedSpaces(platform_.windowServer.mainConnectionID());
    const auto spacesByID = SpaceWindows::indexByID(*spaces);
    const auto screens = platform_.displays.screens();
    for (const auto& [id, panel] : fullscreenPanels_) {
        auto space = spacesByID.find(id);
        if (space == spacesByID.end()) continue;
        const auto screen = host_.screenForSpace(*space->second, screens);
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
        // Laid on its current screen whether or not the switch was dropped above.
        layProxyPanel(*panel, *screen);
        panel->setDisplayID(display);
    }
}

void FullscreenStandIns::orderOutProxiesOn(const std::string& display,
                                           const std::map<uint64_t, const SpaceInfo*>& spacesByID) {
    for (const auto& [id, panel] : fullscreenPanels_) {
        auto it = spacesByID.find(id);
        if (it == spacesByID.end() || it->second->displayIdentifier != display) continue;
        if (pendingFullscreenAXActivation_ && pendingFullscreenAXActivation_->targetSpaceID == id) continue;
        panel->orderOut();
    }
}

void FullscreenStandIns::switchToFullscreenSpace(uint64_t spaceID) {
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

    // Any earlier record is dropped first. A new one is made only when the store yields a sole
    // window, so a switch without one focuses nothing when it lands.
    pendingFullscreenAXActivation_.reset();
    if (auto window = windowStore_->trackSoleWindow(spaceID))
        pendingFullscreenAXActivation_ =
            PendingAXActivation{*window, spaceID, viewModel_->latestActivationToken()};
    switcher_->lockScrollSwitching(spaceID);
    // Nothing is given back to another application after this switch.
    switcher_->setPendingPreviousApp(std::nullopt);
    host_.orderOutPanels(display);
    spaceWindows_.moveWindowExclusively(proxy->windowNumber(), spaceID);
    // Only one cleanup is ever scheduled. The weak pointer makes an item that fires after
    // destruction do nothing.
    if (pendingFullscreenProxyCleanupWork_) pendingFullscreenProxyCleanupWork_->cancel();
    std::weak_ptr<FullscreenStandIns> weak = weak_from_this();
    pendingFullscreenProxyCleanupWork_ =
        platform_.runtime.mainQueue()->asyncAfter(kFullscreenProxyCleanupDelay, [weak, spaceID] {
            if (auto self = weak.lock()) self->cleanupFullscreenProxySwitchIfNeeded(spaceID);
        });
    proxy->setAlphaValue(0);
    proxy->setIgnoresMouseEvents(true);
    switcher_->activatePanelToSwitch(*proxy);
}

void FullscreenStandIns::cleanupFullscreenProxySwitchIfNeeded(uint64_t spaceID) {
    // Only clears the handle of the item now running; cancelling it is pointless.
    pendingFullscreenProxyCleanupWork_.reset();  // the item running now
    if (auto it = fullscreenPanels_.find(spaceID); it != fullscreenPanels_.end()) it->second->orderOut();
    if (!pendingFullscreenAXActivation_ || pendingFullscreenAXActivation_->targetSpaceID != spaceID) return;
    // A switch that landed focuses its window; one that did not is dropped without focusing
    // anything.
    if (switcher_->hasLanded(spaceID)) {
        completeFullscreenProxySwitch(*pendingFullscreenAXActivation_);
    } else {
        pendingFullscreenAXActivation_.reset();
    }
}

// Dereferences the pending record, so a switch must be pending; callers check pendingSwitchTarget
// first. completePendingSwitch has the same precondition.
void FullscreenStandIns::dropPendingSwitch() {
    const uint64_t target = pendingFullscreenAXActivation_->targetSpaceID;
    pendingFullscreenAXActivation_.reset();
    if (auto work = std::exchange(pendingFullscreenProxyCleanupWork_, nullptr)) work->cancel();
    if (auto it = fullscreenPanels_.find(target); it != fullscreenPanels_.end()) it->second->orderOut();
}

// pending is taken by value, so resetting the member on the next line leaves this copy intact when
// it came from completePendingSwitch.
void FullscreenStandIns::completeFullscreenProxySwitch(PendingAXActivation pending) {
    pendingFullscreenAXActivation_.reset();
    if (auto work = std::exchange(pendingFullscreenProxyCleanupWork_, nullptr)) work->cancel();
    if (auto it = fullscreenPanels_.find(pending.targetSpaceID); it != fullscreenPanels_.end())
        it->second->orderOut();
    // A window the user brought forward while the switch was under way keeps the focus.
    if (isCancelled(pending.replaced)) return;
    std::weak_ptr<FullscreenStandIns> weak = weak_from_this();
    // Focus is deferred to a later main-queue turn. Liveness and the cancellation token are
    // checked again there, since the user may pick another window in between.
    platform_.runtime.mainQueue()->async([weak, window = pending.windowID, replaced = pending.replaced] {
        auto self = weak.lock();
        if (self && !isCancelled(replaced))
            self->viewModel_->focusWindowWithAXOnly(window, "fullscreen-switch");
    });
}

}  // namespace qv
