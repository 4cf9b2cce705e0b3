// Switching desktops the way the user does: the system's own shortcut for desktop N, or, without
// one, making the target desktop's bar key so that the window server follows it. After every change
// of the active desktop the bar tidies up and gives activation back.
#include <algorithm>

#include "bar/BarManager.h"
#include "platform/Application.h"
#include "platform/Windowing.h"
#include "tracking/CGWindowInfo.h"

namespace qv {

void BarManager::lockScrollSwitching(uint64_t targetSpaceID) {
    switchUnderWay_ =
        SwitchUnderWay{targetSpaceID, platform_.runtime.now(),
                       spaceWindows_.getActiveSpaceIDs(platform_.windowServer.mainConnectionID())};
    isScrollSwitchLocked_ = true;
    if (scrollUnlockWork_) scrollUnlockWork_->cancel();
    std::weak_ptr<BarManager> weak = weak_from_this();
    scrollUnlockWork_ = platform_.runtime.mainQueue()->asyncAfter(kScrollSwitchLock, [weak] {
        if (auto self = weak.lock()) self->isScrollSwitchLocked_ = false;
    });
}

void BarManager::activatePanelToSwitch(BarPanel& panel) {
    panel.allowBecomeKey = true;
    platform_.windowing.activate(true);
    panel.makeKeyAndOrderFront();
    panel.allowBecomeKey = false;
}

bool BarManager::hasLanded(uint64_t spaceID) {
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    if (platform_.windowServer.getActiveSpace(connection) == spaceID) return true;
    const auto active = spaceWindows_.getActiveSpaceIDs(connection);
    return std::find(active.begin(), active.end(), spaceID) != active.end();
}

bool BarManager::isProgram(const RunningApplication& app) {
    // Two missing identifiers count as equal.
    return app.bundleIdentifier == platform_.application.mainBundleIdentifier();
}

bool BarManager::postKeyboardShortcut(const DesktopSwitchShortcut& shortcut) {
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

void BarManager::switchToSpace(uint64_t spaceID, std::optional<RunningApplication> previousApp) {
    const SpaceListingScope listing;
    const auto& listed = *viewModel_->spaces;
    auto space =
        std::find_if(listed.begin(), listed.end(), [&](const SpaceInfo& s) { return s.spaceID == spaceID; });
    if (space != listed.end() && space->isFullScreen()) {
        switchToFullscreenSpace(spaceID);
        return;
    }
    auto found = panels_.find(spaceID);
    // A desktop added without a word has no bar yet, though the listing shows it: it gets its bar
    // now, the one the switch shows and the one that takes the keys where no shortcut does.
    if (found == panels_.end()) {
        syncPanels();
        found = panels_.find(spaceID);
    }
    if (found == panels_.end()) return;
    const std::shared_ptr<BarPanel> panel = found->second;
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

std::optional<int> BarManager::missionControlDesktopNumber(uint64_t spaceID) {
    return qv::missionControlDesktopNumber(spaceWindows_.getSpaces(platform_.windowServer.mainConnectionID()),
                                           spaceID);
}

std::optional<DesktopSwitchShortcut> BarManager::desktopSwitchShortcut(int forDesktopNumber) {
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

void BarManager::switchToAdjacentSpace(bool goRight, uint64_t fromSpaceID) {
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    // A switch slower than the scroll lock is still under way: the next step goes on from where it
    // goes, or the user's step would be lost.
    std::optional<uint64_t> switchingTo;
    if (switchUnderWay_ && platform_.runtime.now() - switchUnderWay_->startedAt < kSwitchUnderWayLimit)
        switchingTo = switchUnderWay_->targetSpaceID;
    if (auto target =
            adjacentSpace(spaceWindows_.getSpaces(connection), spaceWindows_.getActiveSpaceIDs(connection),
                          fromSpaceID, goRight, switchingTo))
        switchToSpace(*target, std::nullopt);
}

void BarManager::handleScrollEvent(const Event& event, uint64_t fromSpaceID) {
    if (isScrollSwitchLocked_) return;
    // The desktops are listed once for the whole step.
    const SpaceListingScope listing;
    switchToAdjacentSpace(scrollSwitchGoesRight(event.scrollingDeltaY, event.isDirectionInvertedFromDevice,
                                                settings_->data->scrollUpSpaceSwitch),
                          fromSpaceID);
}

bool BarManager::anyListedWindow(uint64_t onSpace) {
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

void BarManager::handlePostSwitchYield() {
    // The desktops are listed once for the whole tidying up.
    const SpaceListingScope listing;
    const std::optional<RunningApplication> previous = std::exchange(pendingPreviousApp_, std::nullopt);
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    // A switch ends where it lands, or where another switch of its display took its place.
    if (switchUnderWay_ &&
        (hasLanded(switchUnderWay_->targetSpaceID) ||
         switchTakenOver(spaceWindows_.getSpaces(connection), switchUnderWay_->activeAtStart,
                         spaceWindows_.getActiveSpaceIDs(connection), switchUnderWay_->targetSpaceID)))
        switchUnderWay_.reset();
    updateActiveSpacePanelVisibility();
    const uint64_t activeSpace = platform_.windowServer.getActiveSpace(connection);

    PostSwitchState state;
    const auto& drag = windowMoves_->pendingDrag();
    const auto& silicaMove = windowMoves_->pendingSilicaMove();
    if (drag) state.windowMoveDragLanded = hasLanded(drag->targetSpaceID);
    state.silicaMovePending = silicaMove.has_value();
    if (pendingFullscreenAXActivation_)
        state.fullscreenSwitchLanded = hasLanded(pendingFullscreenAXActivation_->targetSpaceID);
    state.hasPreviousApp = previous.has_value();
    state.previousAppIsProgram = previous && isProgram(*previous);
    const auto spaces = spaceWindows_.getSpaces(connection);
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
        state.fullScreenDesktopActive |= std::any_of(spaces.begin(), spaces.end(), [&](const SpaceInfo& s) {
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

    switch (step) {
        case PostSwitchStep::finishWindowMoveDrag:
            windowMoves_->finishPendingWindowMoveDrag(*drag, previous);
            break;
        case PostSwitchStep::awaitWindowMoveDrag:
            pendingPreviousApp_ = previous;
            break;
        case PostSwitchStep::completeFullscreenSwitch:
            completeFullscreenProxySwitch(*pendingFullscreenAXActivation_);
            break;
        case PostSwitchStep::dropFullscreenSwitch: {
            const uint64_t target = pendingFullscreenAXActivation_->targetSpaceID;
            pendingFullscreenAXActivation_.reset();
            if (auto work = std::exchange(pendingFullscreenProxyCleanupWork_, nullptr)) work->cancel();
            if (auto it = fullscreenPanels_.find(target); it != fullscreenPanels_.end())
                it->second->orderOut();
            break;
        }
        case PostSwitchStep::activateFinder: {
            const auto finders = platform_.workspace.runningApplications(kFinderBundleIdentifier);
            if (!finders.empty()) {
                // Finder is asked on its worker, like any application; its answer matters to no one.
                // Slow to come to it, the request gives way to a window the user chose meanwhile.
                const int32_t finder = finders.front().processIdentifier;
                platform_.appWorkers.ask(finder, [workspace = &platform_.workspace, finder,
                                                  replaced = viewModel_->latestActivationToken()] {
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
            if (silicaMove->overdue) windowMoves_->finishOverdueSilicaWindowMove(silicaMove->windowID);
            break;
        case PostSwitchStep::nothing:
            break;
    }
    // A move that waited for its window's desktop.
    if (windowMoves_->hasQueuedMoves()) windowMoves_->beginQueuedWindowMove();
}

void BarManager::yieldActivationTo(int32_t pid) {
    // AppKit's, so the main thread's: it asks nothing of the application itself.
    platform_.windowing.yieldActivation(pid);
}

}  // namespace qv
