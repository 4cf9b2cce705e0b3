#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bar/BarPanel.h"
#include "bar/DesktopSwitcher.h"
#include "dispatch/CancellationToken.h"
#include "model/BarViewModel.h"
#include "platform/Platform.h"
#include "tracking/SpaceWindows.h"
#include "tracking/WindowStore.h"

namespace qv {

// Full-screen desktops carry no bar. Each has an invisible, click-through stand-in panel pinned to
// it: making the stand-in key switches its display there. Main thread only.
class FullscreenStandIns : public std::enable_shared_from_this<FullscreenStandIns> {
    struct Token {};

  public:
    using SpaceInfo = SpaceWindows::SpaceInfo;

    // What a switch to a full-screen desktop asks of the bar.
    class Host {
      public:
        virtual ~Host() = default;
        // The screen a desktop's panel stands on; none only when there is no screen at all.
        virtual std::optional<Screen> screenForSpace(const SpaceInfo& space,
                                                     const std::vector<Screen>& screens) const = 0;
        // The bars and mirrors of a display go out, and what they opened with them.
        virtual void orderOutPanels(const std::string& onDisplayIdentifier) = 0;
    };

    // A switch to a full-screen desktop waiting for it to become active.
    struct PendingAXActivation {
        uint32_t windowID = 0;  // focused once the switch lands
        uint64_t targetSpaceID = 0;
        CancellationTokenPtr replaced;  // the user's choice when the switch began
    };

    static std::shared_ptr<FullscreenStandIns> create(Platform& platform, const SpaceWindows& spaceWindows,
                                                      std::shared_ptr<WindowStore> windowStore,
                                                      std::shared_ptr<BarViewModel> viewModel,
                                                      std::shared_ptr<BarPanelEnvironment> panelEnvironment,
                                                      std::shared_ptr<DesktopSwitcher> switcher, Host& host);
    FullscreenStandIns(Token, Platform& platform, const SpaceWindows& spaceWindows,
                       std::shared_ptr<WindowStore> windowStore, std::shared_ptr<BarViewModel> viewModel,
                       std::shared_ptr<BarPanelEnvironment> panelEnvironment,
                       std::shared_ptr<DesktopSwitcher> switcher, Host& host);
    FullscreenStandIns(const FullscreenStandIns&) = delete;
    FullscreenStandIns& operator=(const FullscreenStandIns&) = delete;

    // The stand-in per full-screen desktop.
    const std::map<uint64_t, std::shared_ptr<BarPanel>>& panels() const { return fullscreenPanels_; }
    const std::optional<PendingAXActivation>& pendingAXActivation() const {
        return pendingFullscreenAXActivation_;
    }

    void syncFullscreenProxyPanels(const std::vector<SpaceInfo>& spaces);
    void repositionFullscreenProxyPanels();
    // The stand-ins on a display go out of sight, but the one a pending switch goes to.
    void orderOutProxiesOn(const std::string& display,
                           const std::map<uint64_t, const SpaceInfo*>& spacesByID);
    void switchToFullscreenSpace(uint64_t spaceID);
    void cleanupFullscreenProxySwitchIfNeeded(uint64_t spaceID);
    // The full-screen desktop a pending switch goes to.
    std::optional<uint64_t> pendingSwitchTarget() const {
        return pendingFullscreenAXActivation_ ? std::optional(pendingFullscreenAXActivation_->targetSpaceID)
                                              : std::nullopt;
    }
    // The pending switch landed: its window is focused.
    void completePendingSwitch() { completeFullscreenProxySwitch(*pendingFullscreenAXActivation_); }
    // The pending switch went elsewhere.
    void dropPendingSwitch();

  private:
    static constexpr Seconds kFullscreenProxyCleanupDelay = 1.0;

    // False when there is no screen to stand on; the next sync tries again.
    bool createFullscreenProxyPanel(const SpaceInfo& space);
    void completeFullscreenProxySwitch(PendingAXActivation pending);
    // A one-point strip along the bottom of its screen.
    static void layProxyPanel(BarPanel& panel, const Screen& screen);

    Platform& platform_;
    const SpaceWindows& spaceWindows_;
    std::shared_ptr<WindowStore> windowStore_;
    std::shared_ptr<BarViewModel> viewModel_;
    const std::shared_ptr<BarPanelEnvironment> panelEnvironment_;
    std::shared_ptr<DesktopSwitcher> switcher_;
    Host& host_;
    std::map<uint64_t, std::shared_ptr<BarPanel>> fullscreenPanels_;
    std::optional<PendingAXActivation> pendingFullscreenAXActivation_;
    WorkItemPtr pendingFullscreenProxyCleanupWork_;
};

}  // namespace qv
