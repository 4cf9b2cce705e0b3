// Switching desktops the way the user does: the system's own shortcut for desktop N, or, without
// one, making the target desktop's bar key so that the window server follows it. After every change
// of the active desktop the bar tidies up and gives activation back.
#include "bar/DesktopSwitcher.h"

#include <algorithm>

#include "bar/WindowMoveController.h"
#include "platform/Application.h"
#include "platform/Windowing.h"
#include "tracking/CGWindowInfo.h"

namespace qv {

std::shared_ptr<DesktopSwitcher> DesktopSwitcher::create(Platform& platform, const SpaceWindows& spaceWindows,
                                                         std::shared_ptr<WindowStore> windowStore,
                                                         std::shared_ptr<BarViewModel> viewModel,
                                                         std::shared_ptr<UserSettings> settings, Host& host) {
    return std::make_shared<DesktopSwitcher>(Token{}, platform, spaceWindows, std::move(windowStore),
                                             std::move(viewModel), std::move(settings), host);
}

DesktopSwitcher::DesktopSwitcher(Token, Platform& platform, const SpaceWindows& spaceWindows,
                                 std::shared_ptr<WindowStore> windowStore,
                                 std::shared_ptr<BarViewModel> viewModel,
                                 std::shared_ptr<UserSettings> settings, Host& host)
    : platform_(platform),
      spaceWindows_(spaceWindows),
      windowStore_(std::move(windowStore)),
      viewModel_(std::move(viewModel)),
      settings_(std::move(settings)),
      host_(host) {}

void DesktopSwitcher::startFrom(const std::vector<uint64_t>& active) {
    shownAtLastChange_ = {active.begin(), active.end()};
}

void DesktopSwitcher::lockScrollSwitching(uint64_t targetSpaceID) {
    switchUnderWay_ =
        SwitchUnderWay{targetSpaceID, platform_.runtime.now(),
                       spaceWindows_.getActiveSpaceIDs(platform_.windowServer.mainConnectionID()),
                       viewModel_->latestActivationToken()};
    isScrollSwitchLocked_ = true;
    if (scrollUnlockWork_) scrollUnlockWork_->cancel();
    std::weak_ptr<DesktopSwitcher> weak = weak_from_this();
    scrollUnlockWork_ = platform_.runtime.mainQueue()->asyncAfter(kScrollSwitchLock, [weak] {
        if (auto self = weak.lock()) self->isScrollSwitchLocked_ = false;
    });
}

void DesktopSwitcher::activatePanelToSwitch(BarPanel& panel) {
    panel.allowBecomeKey = true;
    platform_.windowing.activate(true);
    panel.makeKeyAndOrderFront();
    panel.allowBecomeKey = false;
}

bool DesktopSwitcher::switchLeaves(uint64_t spaceID) {
    return switchUnderWay_ && platform_.runtime.now() - switchUnderWay_->startedAt < kSwitchUnderWayLimit &&
           switchLeavesDesktop(*spaceWindows_.sharedSpaces(platform_.windowServer.mainConnectionID()),
                               switchUnderWay_->targetSpaceID, spaceID);
}

bool DesktopSwitcher::hasLanded(uint64_t spaceID) {
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    if (platform_.windowServer.getActiveSpace(connection) == spaceID) return true;
    const auto active = spaceWindows_.getActiveSpaceIDs(connection);
    return std::find(active.begin(), active.end(), spaceID) != active.end();
}

bool DesktopSwitcher::isProgram(const RunningApplication& app) {
    // Two missing identifiers count as equal.
    return app.bundleIdentifier == platform_.application.mainBundleIdentifier();
}

bool DesktopSwitcher::postKeyboardShortcut(const DesktopSwitchShortcut& shortcut) {
    Events& events = platform_.events;
    auto down = events.createKeyboardEvent(shortcut.keyCode, true);
    auto up = events.createKeyboardEvent(shortcut.keyCode, false);
    if (!down || !up) return false;
    down->flags = shortcut.flags;
    up->flags = 0;  // the key comes up with no modifiers, whatever the shortcut holds
    events.post(EventTapLocation::hid, *down);
    events.post(EventTapLocation::hid, *up);
    return true;
}

void DesktopSwitcher::switchToSpace(uint64_t spaceID, std::optional<RunningApplication> previousApp) {
    const SpaceListingScope listing;
    const auto& listed = *viewModel_->spaces;
    auto space =
        std::find_if(listed.begin(), listed.end(), [&](const SpaceInfo& s) { return s.spaceID == spaceID; });
    if (space != listed.end() && space->isFullScreen()) {
        host_.switchToFullscreenSpace(spaceID);
        return;
    }
    const std::shared_ptr<BarPanel> panel = host_.panelToSwitchTo(spaceID);
    if (!panel) return;
    lockScrollSwitching(spaceID);
    std::optional<DesktopSwitchShortcut> shortcut;
    if (auto n = missionControlDesktopNumber(spaceID)) shortcut = desktopSwitchShortcut(*n);
    if (shortcut && postKeyboardShortcut(*shortcut)) {
        if (previousApp) pendingPreviousApp_ = std::move(previousApp);
        return;
    }
    // Through the panel: the program is activated, and the change gives activation back.
    pendingPreviousApp_ = previousApp ? std::move(previousApp) : platform_.workspace.frontmostApplication();
    activatePanelToSwitch(*panel);
}

std::optional<int> DesktopSwitcher::missionControlDesktopNumber(uint64_t spaceID) {
    return qv::missionControlDesktopNumber(
        *spaceWindows_.sharedSpaces(platform_.windowServer.mainConnectionID()), spaceID);
}

std::optional<DesktopSwitchShortcut> DesktopSwitcher::desktopSwitchShortcut(int forDesktopNumber) {
    const auto id = desktopSwitchHotKeyID(forDesktopNumber);
    if (!id) return std::nullopt;
    WindowServer& ws = platform_.windowServer;
    uint16_t keyCode = 0;
    uint32_t modifiers = 0;
    if (ws.getSymbolicHotKeyValue(*id, nullptr, &keyCode, &modifiers) != 0) return std::nullopt;
    // A shortcut the user switched off is switched on in the system, and stays on.
    if (!ws.isSymbolicHotKeyEnabled(*id) && ws.setSymbolicHotKeyEnabled(*id, true) != 0) return std::nullopt;
    return DesktopSwitchShortcut{keyCode, CGEventFlags{modifiers}};
}

void DesktopSwitcher::switchToAdjacentSpace(bool goRight, uint64_t fromSpaceID) {
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    // A switch slower than the scroll lock is still under way: the next step goes on from where it
    // goes, or the user's step would be lost.
    std::optional<uint64_t> switchingTo;
    if (switchUnderWay_ && platform_.runtime.now() - switchUnderWay_->startedAt < kSwitchUnderWayLimit)
        switchingTo = switchUnderWay_->targetSpaceID;
    if (auto target =
            adjacentSpace(*spaceWindows_.sharedSpaces(connection),
                          spaceWindows_.getActiveSpaceIDs(connection), fromSpaceID, goRight, switchingTo))
        switchToSpace(*target, std::nullopt);
}

void DesktopSwitcher::handleScrollEvent(const Event& event, uint64_t fromSpaceID) {
    if (isScrollSwitchLocked_) return;
    // The desktops are listed once for the whole step.
    const SpaceListingScope listing;
    switchToAdjacentSpace(scrollSwitchGoesRight(event.scrollingDeltaY, event.isDirectionInvertedFromDevice,
                                                settings_->data->scrollUpSpaceSwitch),
                          fromSpaceID);
}

bool DesktopSwitcher::anyListedWindow(uint64_t onSpace) {
    // One opened without a word is on the window server's list before the store knows of it.
    WindowServer& ws = platform_.windowServer;
    const auto list = windowInfoList(
        ws.copyWindowList(windowlist::kOptionOnScreenOnly | windowlist::kOptionExcludeDesktopElements, 0));
    if (!list) return false;
    const int32_t own = platform_.system.currentProcessID();
    return std::any_of(list->begin(), list->end(), [&](const CGWindowInfo& info) {
        const auto id = info.windowID();
        return id && info.layer() == 0 && info.ownerPID() != own &&
               spaceWindows_.spaceIDs(*id, ws.mainConnectionID()).contains(onSpace);
    });
}

void DesktopSwitcher::handlePostSwitchYield() {
    // The desktops are listed once for the whole tidying up.
    const SpaceListingScope listing;
    const std::optional<RunningApplication> previous = std::exchange(pendingPreviousApp_, std::nullopt);
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    // A window the user chose while the switch was under way is a later choice than the switch.
    CancellationTokenPtr choiceSinceSwitch = viewModel_->latestActivationToken();
    // A switch ends where it lands, or where another switch of its display took its place.
    if (switchUnderWay_ && hasLanded(switchUnderWay_->targetSpaceID)) {
        choiceSinceSwitch = switchUnderWay_->choiceAtStart;
        switchUnderWay_.reset();
    } else if (switchUnderWay_ &&
               switchTakenOver(*spaceWindows_.sharedSpaces(connection), switchUnderWay_->activeAtStart,
                               spaceWindows_.getActiveSpaceIDs(connection), switchUnderWay_->targetSpaceID)) {
        switchUnderWay_.reset();
    }
    host_.updateActiveSpacePanelVisibility();
    const uint64_t activeSpace = platform_.windowServer.getActiveSpace(connection);

    PostSwitchState state;
    const auto& drag = host_.windowMoves().pendingDrag();
    const auto& silicaMove = host_.windowMoves().pendingSilicaMove();
    if (drag) state.windowMoveDragLanded = hasLanded(drag->targetSpaceID);
    state.silicaMovePending = silicaMove.has_value();
    if (const auto target = host_.pendingFullscreenSwitchTarget())
        state.fullscreenSwitchLanded = hasLanded(*target);
    state.hasPreviousApp = previous.has_value();
    state.previousAppIsProgram = previous && isProgram(*previous);
    const auto spaces = spaceWindows_.sharedSpaces(connection);
    const auto active = spaceWindows_.getActiveSpaceIDs(connection);
    std::set<uint64_t> shown(active.begin(), active.end());
    state.sameDesktopsShown = shown == shownAtLastChange_;
    // The desktops the change brought into view, on whichever display (an application coming
    // forward takes the user to its window's desktop on its own display); the main display's when
    // none came.
    std::vector<uint64_t> arrived;
    for (uint64_t id : active) {
        if (!shownAtLastChange_.contains(id)) arrived.push_back(id);
    }
    if (arrived.empty()) arrived.push_back(activeSpace);
    shownAtLastChange_ = std::move(shown);
    for (uint64_t id : active) {
        state.fullScreenDesktopActive |= std::any_of(spaces->begin(), spaces->end(), [&](const SpaceInfo& s) {
            return s.spaceID == id && s.isFullScreen();
        });
    }
    auto anyVisibleWindow = [&] {
        return std::any_of(arrived.begin(), arrived.end(), [&](uint64_t space) {
            const auto on = windowStore_->windowsOn(space);
            return std::any_of(on.begin(), on.end(), [](const TrackedWindow& w) { return !w.isMinimized; });
        });
    };
    state.anyVisibleWindow = anyVisibleWindow();
    PostSwitchStep step = postSwitchStep(state);
    // A window carried onto the desktop without a word is on the window server's listing before the
    // store has read it: the store reads it before Finder takes the keys from that window.
    if (step == PostSwitchStep::activateFinder) {
        windowStore_->refreshSpaces();
        state.anyVisibleWindow =
            anyVisibleWindow() || std::any_of(arrived.begin(), arrived.end(),
                                              [&](uint64_t space) { return anyListedWindow(space); });
        step = postSwitchStep(state);
    }

    // A move's switch that took the place of one to a full-screen desktop ends that one as well:
    // its stand-in, made key for it, would hold the keys unseen.
    if (state.fullscreenSwitchLanded && !*state.fullscreenSwitchLanded &&
        step != PostSwitchStep::dropFullscreenSwitch)
        host_.dropFullscreenSwitch();
    switch (step) {
        case PostSwitchStep::finishWindowMoveDrag:
            host_.windowMoves().finishPendingWindowMoveDrag(*drag, previous);
            break;
        case PostSwitchStep::awaitWindowMoveDrag:
            pendingPreviousApp_ = previous;
            break;
        case PostSwitchStep::completeFullscreenSwitch:
            host_.completeFullscreenSwitch();
            break;
        case PostSwitchStep::dropFullscreenSwitch:
            host_.dropFullscreenSwitch();
            break;
        case PostSwitchStep::activateFinder: {
            const auto finders = platform_.workspace.runningApplications(kFinderBundleIdentifier);
            if (!finders.empty()) {
                // Finder is asked on its worker, like any application; its answer matters to no one.
                // Slow to come to it, the request gives way to a window the user chose since the
                // switch began.
                const int32_t finder = finders.front().processIdentifier;
                platform_.appWorkers.ask(finder, [workspace = &platform_.workspace, finder,
                                                  replaced = std::move(choiceSinceSwitch)] {
                    if (!isCancelled(replaced)) (void)workspace->activateApplication(finder, 0);
                });
            }
            break;
        }
        case PostSwitchStep::yieldToFinder:
            platform_.windowing.yieldActivationToApplicationWithBundleIdentifier(kFinderBundleIdentifier);
            break;
        case PostSwitchStep::yieldToPreviousApp:
            yieldActivationTo(previous->processIdentifier);
            break;
        case PostSwitchStep::leaveToSilicaMove:
            // Held past the usual switch's time, the window is let go once its desktop shows.
            if (silicaMove->overdue) host_.windowMoves().finishOverdueSilicaWindowMove(silicaMove->windowID);
            break;
        case PostSwitchStep::nothing:
            break;
    }
    // A move that waited for its window's desktop.
    if (host_.windowMoves().hasQueuedMoves()) host_.windowMoves().beginQueuedWindowMove();
}

void DesktopSwitcher::yieldActivationTo(int32_t pid) {
    // AppKit's, so the main thread's: it asks nothing of the application itself.
    platform_.windowing.yieldActivation(pid);
}

void DesktopSwitcher::noteDisplaysChanged(const std::vector<uint64_t>& active) {
    // The desktop a display that came shows was brought by no switch: the next switch to land would
    // count it among those it brought, and one showing no window would hand the keys to Finder.
    // Desktops gone, with their display or on their own, were shown by none.
    std::map<uint64_t, std::string> displayOf;
    const auto spaces = spaceWindows_.sharedSpaces(platform_.windowServer.mainConnectionID());
    for (const SpaceInfo& s : *spaces) displayOf[s.spaceID] = s.displayIdentifier;
    std::set<std::string> displays;
    std::erase_if(shownAtLastChange_, [&](uint64_t id) {
        const auto it = displayOf.find(id);
        if (it == displayOf.end()) return true;
        displays.insert(it->second);
        return false;
    });
    for (uint64_t id : active) {
        const auto it = displayOf.find(id);
        if (it != displayOf.end() && !displays.contains(it->second)) shownAtLastChange_.insert(id);
    }
}

}  // namespace qv
