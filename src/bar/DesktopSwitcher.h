#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "bar/BarPanel.h"
#include "bar/DesktopNavigation.h"
#include "model/BarViewModel.h"
#include "model/UserSettings.h"
#include "platform/Platform.h"
#include "tracking/SpaceWindows.h"
#include "tracking/WindowStore.h"

namespace qv {

class WindowMoveController;

// Switches desktops the way the user does: the system's own shortcut for desktop N, or, without
// one, making the target desktop's bar key so that the window server follows it. After every change
// of the active desktop it tidies up and gives activation back. Main thread only.
class DesktopSwitcher : public std::enable_shared_from_this<DesktopSwitcher> {
    struct Token {};

  public:
    // What a switch asks of the bar: its panels, the full-screen stand-ins and the window moves
    // a change of the active desktop finishes.
    class Host {
      public:
        virtual ~Host() = default;
        virtual WindowMoveController& windowMoves() = 0;
        // The bar of an ordinary desktop, made now when the listing shows the desktop without one.
        virtual std::shared_ptr<BarPanel> panelToSwitchTo(uint64_t spaceID) = 0;
        virtual void switchToFullscreenSpace(uint64_t spaceID) = 0;
        // The bars of a display showing a full-screen desktop go out, the active ones come front.
        virtual void updateActiveSpacePanelVisibility() = 0;
        // The full-screen desktop a pending switch goes to; none while no such switch is pending.
        virtual std::optional<uint64_t> pendingFullscreenSwitchTarget() const = 0;
        virtual void completeFullscreenSwitch() = 0;
        virtual void dropFullscreenSwitch() = 0;
    };

    static std::shared_ptr<DesktopSwitcher> create(Platform& platform, const SpaceWindows& spaceWindows,
                                                   std::shared_ptr<WindowStore> windowStore,
                                                   std::shared_ptr<BarViewModel> viewModel,
                                                   std::shared_ptr<UserSettings> settings, Host& host);
    DesktopSwitcher(Token, Platform& platform, const SpaceWindows& spaceWindows,
                    std::shared_ptr<WindowStore> windowStore, std::shared_ptr<BarViewModel> viewModel,
                    std::shared_ptr<UserSettings> settings, Host& host);
    DesktopSwitcher(const DesktopSwitcher&) = delete;
    DesktopSwitcher& operator=(const DesktopSwitcher&) = delete;

    // The desktops shown when the bar starts: the first change is measured against them.
    void startFrom(const std::vector<uint64_t>& active);
    void switchToSpace(uint64_t spaceID, std::optional<RunningApplication> yieldingBackTo);
    void handleScrollEvent(const Event& event, uint64_t fromSpaceID);
    // After every change of the active desktop, whoever made it.
    void handlePostSwitchYield();
    // What a switch is measured against follows the displays that came or went.
    void noteDisplaysChanged(const std::vector<uint64_t>& active);

    std::optional<int> missionControlDesktopNumber(uint64_t spaceID);
    // The shortcut of desktop n, switched on in the system (for good) when it was off.
    std::optional<DesktopSwitchShortcut> desktopSwitchShortcut(int forDesktopNumber);
    // Posted at the HID tap, flags set explicitly; false when the events could not be made.
    bool postKeyboardShortcut(const DesktopSwitchShortcut& shortcut);
    // Locks scrolling for a while and notes where the switch goes.
    void lockScrollSwitching(uint64_t targetSpaceID);
    // Makes a panel key with the program active: the window server brings its desktop forward.
    void activatePanelToSwitch(BarPanel& panel);
    // Whether a desktop is the active one, or among each display's active desktops.
    bool hasLanded(uint64_t spaceID);
    // Whether a switch still under way takes the display of the desktop to another of its desktops.
    bool switchLeaves(uint64_t spaceID);
    bool isProgram(const RunningApplication& app);
    // Activation goes back to an application (AppKit, on the main thread).
    void yieldActivationTo(int32_t pid);
    // The application given activation back after the next change of the active desktop.
    void setPendingPreviousApp(std::optional<RunningApplication> app) {
        pendingPreviousApp_ = std::move(app);
    }
    // The desktop the last switch goes to, while it is under way.
    std::optional<uint64_t> switchUnderWayTarget() const {
        return switchUnderWay_ ? std::optional(switchUnderWay_->targetSpaceID) : std::nullopt;
    }

  private:
    using SpaceInfo = SpaceWindows::SpaceInfo;

    static constexpr Seconds kScrollSwitchLock = 0.38;
    static constexpr const char* kFinderBundleIdentifier = "com.apple.finder";

    void switchToAdjacentSpace(bool goRight, uint64_t fromSpaceID);
    // Whether the window server shows another application's window on the desktop.
    bool anyListedWindow(uint64_t onSpace);

    Platform& platform_;
    const SpaceWindows& spaceWindows_;
    std::shared_ptr<WindowStore> windowStore_;
    std::shared_ptr<BarViewModel> viewModel_;
    std::shared_ptr<UserSettings> settings_;
    Host& host_;
    bool isScrollSwitchLocked_ = false;
    WorkItemPtr scrollUnlockWork_;
    // The desktop the last switch goes to, until it shows: a scroll meanwhile counts from it.
    struct SwitchUnderWay {
        uint64_t targetSpaceID = 0;
        Seconds startedAt = 0;
        std::vector<uint64_t> activeAtStart;  // every display's active desktop
        CancellationTokenPtr choiceAtStart;   // replaced once the user chooses a window meanwhile
    };
    std::optional<SwitchUnderWay> switchUnderWay_;
    std::optional<RunningApplication> pendingPreviousApp_;  // gets activation back after the next change
    // The desktops shown when the last change of the active desktops was tidied up after.
    std::set<uint64_t> shownAtLastChange_;
};

}  // namespace qv
