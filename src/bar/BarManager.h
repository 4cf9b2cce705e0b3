#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bar/BarDebug.h"
#include "bar/BarPanel.h"
#include "bar/BarPanelSync.h"
#include "bar/CursorOwnershipDiagnostics.h"
#include "bar/DesktopNavigation.h"
#include "bar/DesktopSwitcher.h"
#include "bar/FullscreenStandIns.h"
#include "bar/LauncherAnchor.h"
#include "bar/MirrorBars.h"
#include "bar/MouseDisplayTracker.h"
#include "bar/WindowAvoidanceManager.h"
#include "bar/WindowMoveController.h"
#include "bar_views/BarContentView.h"
#include "launcher/AppLauncher.h"
#include "launcher/AppLauncherPanel.h"
#include "model/BadgeService.h"
#include "model/BarMetrics.h"
#include "model/BarViewModel.h"
#include "model/PinStore.h"
#include "model/UserSettings.h"
#include "platform/Platform.h"
#include "platform/Windowing.h"
#include "previews/ThumbnailService.h"
#include "switcher/WindowSwitcherController.h"
#include "tiling/WindowTilingController.h"
#include "tracking/AXWindowID.h"
#include "tracking/SpaceWindows.h"
#include "tracking/WindowStore.h"

namespace qv {

// The shared instances the bar uses, made before it by the composition root.
struct BarServices {
    std::shared_ptr<MouseDisplayTracker> mouseDisplayTracker;
    HotkeyManager& hotkey;
    std::shared_ptr<ThumbnailService> thumbnails;  // none where no pictures are taken
};

// The controller of every bar window. It keeps one bar panel per desktop, pinned to that desktop
// and laid along the bottom of its screen, so that the window server itself shows the bar of the
// desktop the user changes to; mirror panels on displays without desktops of their own; invisible
// stand-ins of full-screen desktops; the bar's strip registered with the window server per display,
// and the edge reservations. It wires the models, the launcher, the background services and its
// collaborators together: the desktop switcher, the window moves, the full-screen stand-ins, the
// mirror bars, the launcher's anchor and the cursor-ownership diagnostics. Main thread only.
class BarManager : public BarPanelSync,
                   private WindowMoveController::Host,
                   private DesktopSwitcher::Host,
                   private FullscreenStandIns::Host,
                   private MirrorBars::Host,
                   private LauncherAnchor::Host,
                   public std::enable_shared_from_this<BarManager> {
    struct Token {};

  public:
    using MirrorKey = MirrorBars::Key;

    // Builds the whole bar (its panels included) over the program's window store.
    static std::shared_ptr<BarManager> create(Platform& platform, std::shared_ptr<WindowStore> windowStore,
                                              const BarMetrics& metrics,
                                              std::shared_ptr<UserSettings> settings,
                                              std::shared_ptr<BadgeService> badgeService,
                                              const BarServices& services);
    BarManager(Token, Platform& platform, std::shared_ptr<WindowStore> windowStore, const BarMetrics& metrics,
               std::shared_ptr<UserSettings> settings);
    ~BarManager() override;
    BarManager(const BarManager&) = delete;
    BarManager& operator=(const BarManager&) = delete;

    // --- Panels per desktop, as the start-up asks ---
    void syncPanels() override;
    void repositionPanels() override;
    // The height of the bar on a display that carries a bar or a mirror bar; 0 on any other.
    double barHeight(uint32_t onDisplay) const override;

    // --- What the bar holds, for those that look at it ---
    // Per desktop that is not full screen.
    const std::map<uint64_t, std::shared_ptr<BarPanel>>& panels() const override { return panels_; }
    const std::map<MirrorKey, std::shared_ptr<BarPanel>>& mirrorPanels() const override {
        return mirrors_->panels();
    }
    const BarMetrics& metrics() const { return metrics_; }
    const std::shared_ptr<BarViewModel>& viewModel() const { return viewModel_; }
    const std::shared_ptr<AppLauncher>& appLauncher() const { return appLauncher_; }
    // The open launcher; none while it is closed.
    const std::shared_ptr<AppLauncherPanel>& launcherPanel() const { return launcher_->panel(); }
    // Each only where the system supports it.
    const std::shared_ptr<WindowSwitcherController>& windowSwitcher() const { return windowSwitcher_; }
    const std::shared_ptr<WindowTilingController>& windowTiling() const { return windowTiling_; }
    // Whether a "Move to" of the window waits its turn behind another move.
    bool windowMoveQueued(uint32_t id) const { return windowMoves_->windowMoveQueued(id); }

    // The settings window, shown from the bar's own menu; the composition root sets it (the bar
    // cannot link the settings window). Unset, the menu item does nothing.
    std::function<void()> openSettings;

  private:
    friend struct BarManagerProbe;  // tests reach the pending switches and moves through it

    using SpaceInfo = SpaceWindows::SpaceInfo;

    // What was registered as the bar's strip for one display.
    struct DockRectRegistration {
        Rect screenFrame;  // the display's full frame, AppKit space
        double barHeight = 0;
        friend bool operator==(const DockRectRegistration&, const DockRectRegistration&) = default;
    };

    // --- Panels per desktop ---
    // False when no screen is there to stand on; the next sync tries again.
    bool createPanel(const SpaceInfo& space);
    void handleSettingsChanged();
    void applyBarMetrics(const BarMetrics& newMetrics);
    std::shared_ptr<WindowAvoidanceManager> makeAvoidanceManager();

    // --- Content ---
    std::shared_ptr<BarContentView> makeBarContentView(uint64_t spaceID, size_t screenIndex,
                                                       const std::shared_ptr<BarPanel>& panel);
    // New content, with the current metrics, in every bar and mirror panel.
    void rebuildPanelContentViews();

    // --- Which panels show (BarManagerFullscreen.cpp) ---
    // After every change of the active desktop: the bars of a display showing a full-screen desktop
    // go out, stand-ins stay out of sight, the bars and mirrors of the active desktops come front,
    // and the bars of the desktops that no longer show close what they opened.
    void updateActiveSpacePanelVisibility() override;
    // The desktops shown now: what was opened over one no longer shown closes.
    void noteShownDesktops(const std::vector<uint64_t>& active);
    void orderOutPanels(const std::string& onDisplayIdentifier) override;
    void orderOutPanels(const std::string& onDisplayIdentifier,
                        const std::map<uint64_t, const SpaceInfo*>& spacesByID);

    // --- What a switch asks of the bar ---
    WindowMoveController& windowMoves() override { return *windowMoves_; }
    std::shared_ptr<BarPanel> panelToSwitchTo(uint64_t spaceID) override;
    void switchToFullscreenSpace(uint64_t spaceID) override { fullscreen_->switchToFullscreenSpace(spaceID); }
    std::optional<uint64_t> pendingFullscreenSwitchTarget() const override {
        return fullscreen_->pendingSwitchTarget();
    }
    void completeFullscreenSwitch() override { fullscreen_->completePendingSwitch(); }
    void dropFullscreenSwitch() override { fullscreen_->dropPendingSwitch(); }

    // --- Mirrors ---
    // Each operation reads the desktops and screens afresh; within one pass they are read once and
    // handed on.
    std::vector<Screen> coveredScreensForBar() const;
    std::vector<Screen> coveredScreensForBar(const std::vector<SpaceInfo>& desktops,
                                             const std::vector<Screen>& screens) const {
        return mirrors_->coveredScreens(desktops, screens);
    }
    void syncMirrorPanels();
    void syncMirrorPanels(const std::vector<SpaceInfo>& desktops, const std::vector<Screen>& screens);
    std::shared_ptr<BarPanel> makeBarPanel(const SpaceInfo& space, size_t screenIndex,
                                           const Screen& screen) override;

    // --- The window server's strips ---
    void applyDockRectRegistrations();
    void applyDockRectRegistrations(const std::vector<SpaceInfo>& desktops,
                                    const std::vector<Screen>& screens);
    void applyEdgeReservationsIfNeeded();

    // The bars the cursor-ownership diagnostics look at: those shown and not occluded.
    std::vector<std::shared_ptr<BarPanel>> visiblePanelsForCursorDiagnostics() const;

    void start(const BarServices& services);
    void setupSpaceChangeObserver();
    void createWindowTiling();
    void observeSettings();
    // Avoidance looks again after each change of the store the view model has taken.
    void followStoreChanges();
    void makeWindowSwitcher(std::shared_ptr<ThumbnailService> thumbnails);
    std::vector<SpaceInfo> barSpaces() const;
    // The screen a desktop's bar stands on; none only when there is no screen at all.
    std::optional<Screen> screenForSpace(const SpaceInfo& space,
                                         const std::vector<Screen>& screens) const override;
    void layPanel(BarPanel& panel, const Screen& screen) override;
    // A bar that moved or goes ends its hovers and closes what it opened above itself.
    void barLeavesItsPlace(BarPanel& panel);
    void closePanel(BarPanel& panel) override;
    // The content view a bar panel shows; none for a stand-in.
    static std::shared_ptr<BarContentView> barContent(const BarPanel& panel);
    // Gives a panel's content the index of its screen in the current screen list.
    void followScreenIndex(BarPanel& panel, size_t screenIndex);
    // A bar's or mirror's vertical scrolls switch its desktop's display to a neighbouring desktop.
    std::function<void(const Event&)> scrollHandler(uint64_t spaceID);
    // Closes every bar's hover pop-up at once: the pointer leaves for a title bar it is to press.
    void dismissThumbnailPopups() override;
    bool isMenuButtonPress(Point screenLocation) const override;
    void installContent(BarPanel& panel, std::shared_ptr<BarContentView> content);
    // Sends one strip; true when the window server took it.
    bool sendDockStrip(const Rect& screenFrame, double height);
    void scheduleAvoidance(Seconds debounce);
    // On the next turn of the main queue, orders in those of the new panels (keys of the map
    // `mapOf` reads) that are still there and whose desktop is active then; the others show when
    // theirs becomes active.
    template <class Key>
    void orderInWhenActive(std::vector<Key> created,
                           const std::map<Key, std::shared_ptr<BarPanel>>& (*mapOf)(const BarManager&),
                           uint64_t (*spaceOf)(const Key&)) {
        std::weak_ptr<BarManager> weak = weak_from_this();
        platform_.runtime.mainQueue()->async([weak, created, mapOf, spaceOf] {
            auto self = weak.lock();
            if (!self) return;
            const auto active =
                self->spaceWindows_.getActiveSpaceIDs(self->platform_.windowServer.mainConnectionID());
            const auto& map = mapOf(*self);
            for (const Key& key : created) {
                auto it = map.find(key);
                if (it != map.end() && std::find(active.begin(), active.end(), spaceOf(key)) != active.end())
                    it->second->orderFrontRegardless();
            }
        });
    }

    // --- State ---
    std::map<uint64_t, std::shared_ptr<BarPanel>> panels_;  // per desktop that is not full screen
    // The stand-ins of full-screen desktops; made with the view model.
    std::shared_ptr<FullscreenStandIns> fullscreen_;
    std::shared_ptr<WindowStore> windowStore_;
    std::shared_ptr<BarViewModel> viewModel_;
    BarMetrics metrics_;
    BarSize lastAppliedBarSize_;
    std::shared_ptr<PinStore> pinStore_;
    std::shared_ptr<AppLauncher> appLauncher_;
    std::shared_ptr<MouseDisplayTracker> mouseDisplayTracker_;  // the shared one
    // The launcher and the bar it opened above; made with the view model.
    std::shared_ptr<LauncherAnchor> launcher_;
    std::shared_ptr<WindowAvoidanceManager> avoidanceManager_;  // replaced whenever the bar size changes
    // Only where the system supports the switcher.
    std::shared_ptr<WindowSwitcherController> windowSwitcher_;
    // The mirror bars; made with the view model.
    std::shared_ptr<MirrorBars> mirrors_;
    Subscription settingsCancellable_;
    Subscription storeChanges_;
    // Who owns the pointer over a bar, watched only with its switch on.
    std::shared_ptr<CursorOwnershipDiagnostics> cursorDiagnostics_;
    std::map<uint32_t, DockRectRegistration> appliedDockRectRegistrations_;  // by display number
    // Switches desktops; made with the view model.
    std::shared_ptr<DesktopSwitcher> switcher_;
    // Carries windows between desktops; made with the view model.
    std::shared_ptr<WindowMoveController> windowMoves_;
    // Window tiling, made once where the system supports it.
    std::shared_ptr<WindowTilingController> windowTiling_;
    // The environment switches, read once when the bar first needs them.
    const BarDebug debug_;
    const std::shared_ptr<BarPanelEnvironment> panelEnvironment_;
    Platform& platform_;
    SpaceWindows spaceWindows_;
    std::shared_ptr<UserSettings> settings_;
    Subscription spaceChangeObserver_;
    // The desktops shown at the last change of the active desktops, whose bars may have opened
    // something above themselves.
    std::set<uint64_t> shownDesktops_;
};

}  // namespace qv
