#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "bar/BarPanel.h"
#include "bar/MirrorBars.h"
#include "bar/MouseDisplayTracker.h"
#include "launcher/AppLauncher.h"
#include "launcher/AppLauncherPanel.h"
#include "launcher/HotkeyManager.h"
#include "model/PinStore.h"
#include "platform/Platform.h"
#include "tracking/SpaceWindows.h"

namespace qv {

// The launcher above a bar: opened from a bar's button or the global hot key, closed by a second
// press, kept above the bar it opened over and closed when that bar goes out of sight. Main thread
// only.
class LauncherAnchor : public std::enable_shared_from_this<LauncherAnchor> {
    struct Token {};

  public:
    using SpaceInfo = SpaceWindows::SpaceInfo;

    // The bars the launcher may open above.
    class Host {
      public:
        virtual ~Host() = default;
        // Per desktop that is not full screen.
        virtual const std::map<uint64_t, std::shared_ptr<BarPanel>>& panels() const = 0;
        virtual const std::map<MirrorBars::Key, std::shared_ptr<BarPanel>>& mirrorPanels() const = 0;
        // Whether a press lands on the launcher button of a bar or mirror, which toggles the launcher.
        virtual bool isMenuButtonPress(Point screenLocation) const = 0;
    };

    static std::shared_ptr<LauncherAnchor> create(Platform& platform, const SpaceWindows& spaceWindows,
                                                  std::shared_ptr<AppLauncher> appLauncher,
                                                  std::shared_ptr<PinStore> pinStore, HotkeyManager& hotkey,
                                                  std::shared_ptr<MouseDisplayTracker> mouseDisplayTracker,
                                                  Host& host);
    LauncherAnchor(Token, Platform& platform, const SpaceWindows& spaceWindows,
                   std::shared_ptr<AppLauncher> appLauncher, std::shared_ptr<PinStore> pinStore,
                   HotkeyManager& hotkey, std::shared_ptr<MouseDisplayTracker> mouseDisplayTracker,
                   Host& host);
    LauncherAnchor(const LauncherAnchor&) = delete;
    LauncherAnchor& operator=(const LauncherAnchor&) = delete;

    // The open launcher; none while it is closed.
    const std::shared_ptr<AppLauncherPanel>& panel() const { return launcherPanel_; }

    // From now on the hot key opens the launcher, or closes the open one.
    void listenToHotkey();
    // Opens the launcher above a bar, or closes the open one (whichever bar's button was pressed).
    void toggle(const std::shared_ptr<BarPanel>& anchor);
    // A hover thumbnail is about to show: an open launcher goes first.
    void thumbnailWillShow();
    // After the bars were placed again: the open launcher stands above its bar where it is now, or
    // closes when that bar is gone.
    void followAnchor();
    // A bar whose desktop is no longer shown: the launcher opened above it closes.
    void barLeftShownDesktops(const BarPanel& bar);
    // The launcher closes when none of the desktops it joined is shown now.
    void followShownDesktops(const std::set<uint64_t>& shown);

  private:
    // The bar to open the launcher above when its hot key fires: the active desktop's on the screen
    // under the pointer, else another active desktop's, else any; none without bars.
    std::shared_ptr<BarPanel> resolveAnchorPanel();
    // The index in the screen list of the screen under the pointer.
    std::optional<size_t> preferredMouseScreenIndex();
    // The mirror of a desktop on that screen, else the desktop's own bar.
    std::shared_ptr<BarPanel> anchorPanel(uint64_t spaceID, size_t preferredScreenIndex);
    bool isOpen() const { return launcherPanel_ && !launcherPanel_->didRequestDismiss; }

    Platform& platform_;
    const SpaceWindows& spaceWindows_;
    std::shared_ptr<AppLauncher> appLauncher_;
    std::shared_ptr<PinStore> pinStore_;
    HotkeyManager& hotkey_;
    std::shared_ptr<MouseDisplayTracker> mouseDisplayTracker_;
    Host& host_;
    std::shared_ptr<AppLauncherPanel> launcherPanel_;  // the open launcher
    std::weak_ptr<BarPanel> launcherAnchor_;           // the bar it opened above
};

}  // namespace qv
