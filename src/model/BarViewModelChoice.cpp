// The user's last choice of a window against the late effects of earlier requests. An application
// carries out what it was asked in order, however late: a change a replaced activation had under
// way, or a minimise whose answer we stopped waiting for, can land after the user chose another
// window, or chose that window again. What the user did not ask is never undone; the later choice
// is carried out once more, when what landed goes against it and it still stands, or when what
// landed took the front from it.
#include <algorithm>
#include <utility>

#include "model/BarViewModel.h"
#include "platform/WindowServer.h"
#include "tracking/CGWindowInfo.h"

namespace qv {

bool BarViewModel::choiceStands() const {
    if (!choice_) return false;
    const auto front = platform_.workspace.frontmostApplication();
    return front && front->processIdentifier == choice_->pid &&
           windowStore_->windows().contains(choice_->windowID);
}

void BarViewModel::choiceOvertakenBy(uint32_t windowID, int32_t pid) {
    if (!choice_ || choice_->windowID == windowID) return;
    const auto chosen = windowStore_->windows().find(choice_->windowID);
    // Minimised since, by the user or still by its activation: nothing there to cover.
    if (chosen == windowStore_->windows().end() || chosen->second.isMinimized) return;
    // The overtaken request brought its own application forward over the chosen one: the chosen
    // application is asked to come forward again.
    const auto front = platform_.workspace.frontmostApplication();
    if (front && front->processIdentifier == pid && pid != choice_->pid) {
        askActivation(activationRequest(choice_->pid, choice_->windowID, false, false), latestActivation_,
                      false, false);
        return;
    }
    if (!choiceStands()) return;
    const auto above = windowInfoList(
        platform_.windowServer.copyWindowList(windowlist::kOptionOnScreenAboveWindow, choice_->windowID));
    if (!above || std::none_of(above->begin(), above->end(),
                               [&](const CGWindowInfo& info) { return info.windowID() == windowID; }))
        return;
    reassertChoice(false);
}

bool BarViewModel::mayBeMinimized(const TrackedWindow& window) const {
    return window.isMinimized || unsettledMinimizes_.contains(window.windowID);
}

void BarViewModel::minimizeSettled(uint32_t windowID, uint64_t seq) {
    // Requests to one application are answered in the order they were made.
    if (auto it = unsettledMinimizes_.find(windowID); it != unsettledMinimizes_.end() && it->second < seq)
        unsettledMinimizes_.erase(it);
}

void BarViewModel::settleLateMinimises() {
    const auto& windows = windowStore_->windows();
    for (auto it = unsettledMinimizes_.begin(); it != unsettledMinimizes_.end();) {
        const auto window = windows.find(it->first);
        if (window != windows.end() && !window->second.isMinimized) {
            ++it;
            continue;
        }
        const uint32_t id = it->first;
        it = unsettledMinimizes_.erase(it);
        // Carried out after all. A choice of the window stands only when made after the minimise.
        if (window != windows.end() && choice_ && choice_->windowID == id && choiceStands())
            reassertChoice(true);
    }
    if (!activation_.pendingFocusedWindowID || activation_.pendingFocusUnminimizes) return;
    if (auto pending = windows.find(*activation_.pendingFocusedWindowID);
        pending != windows.end() && pending->second.isMinimized)
        activation_.pendingFocusedWindowID.reset();
}

std::optional<BarViewModel::WindowServerSight> BarViewModel::windowServerSight(uint32_t windowID) const {
    const auto entries =
        windowInfoList(platform_.windowServer.copyWindowList(windowlist::kOptionIncludingWindow, windowID));
    if (!entries) return std::nullopt;
    WindowServerSight sight;
    for (const CGWindowInfo& info : *entries) {
        if (info.windowID() != windowID) continue;
        sight.listed = true;
        sight.onScreen = info.isOnscreen();
    }
    return sight;
}

void BarViewModel::pendingFocusCarriedOut(uint32_t windowID) {
    // A switch to the window's desktop that lands later brings the system's word on the focus.
    if (activation_.pendingFocusedWindowID != windowID) return;
    if (const auto sight = windowServerSight(windowID); sight && !sight->onScreen) {
        giveUpPendingFocus(windowID);
        return;
    }
    activation_.pendingCarriedOut =
        ActivationState::CarriedOut{windowID, windowStore_->focusedWindowID(), windowStore_->focusWords()};
}

void BarViewModel::dropPendingFocusOvertaken() {
    if (!activation_.pendingCarriedOut ||
        activation_.pendingFocusedWindowID != activation_.pendingCarriedOut->windowID)
        return;
    // A slow application's own word on the window asked for may never come; a window it names
    // focused since (one it opened, say, or the one it had before, taken back) is the later word.
    const std::optional<uint32_t>& storeFocus = windowStore_->focusedWindowID();
    if (storeFocus && (storeFocus != activation_.pendingCarriedOut->storeFocus ||
                       windowStore_->focusWords() != activation_.pendingCarriedOut->focusWords))
        activation_.pendingFocusedWindowID.reset();
}

void BarViewModel::notePendingFocusFront(int32_t pid) {
    const auto front = platform_.workspace.frontmostApplication();
    activation_.pendingFocusCameForward = front && front->processIdentifier == pid;
    activation_.pendingFocusFrontBefore = front ? front->processIdentifier : 0;
}

void BarViewModel::undrawIfWentElsewhere(uint32_t windowID, uint64_t mark) {
    if (wentElsewhere_ > mark) giveUpPendingFocus(windowID);
}

void BarViewModel::handleAppActivated(int32_t pid) {
    const bool ours = pid == platform_.workspace.currentApplication().processIdentifier;
    if (!activation_.pendingFocusedWindowID) {
        if (!ours) ++wentElsewhere_;
        // A window whose activation was given up (its application did not answer) is still drawn
        // focused on the bar's word until the next refresh; another application coming forward
        // takes that focus, though the system may name no new one.
        const auto& windows = windowStore_->windows();
        const auto drawn = *focusedWindowID ? windows.find(**focusedWindowID) : windows.end();
        if (drawn != windows.end() && drawn->second.pid != pid &&
            *focusedWindowID !=
                resolveFocus(std::nullopt, windowStore_->focusedWindowID(), windows).published)
            refresh();
        return;
    }
    const auto pending = windowStore_->windows().find(*activation_.pendingFocusedWindowID);
    if (pending == windowStore_->windows().end()) {
        if (!ours) ++wentElsewhere_;
        return;
    }
    if (pending->second.pid == pid) {
        activation_.pendingFocusCameForward = true;
        return;
    }
    // A slow application may never tell its focus; once it is no longer frontmost its window is
    // no one's focus, whatever the bar said on its own word. Our own process coming forward before
    // it may be a step of the activation (a refused cooperative request); another application
    // coming forward is the user or the world going elsewhere.
    // The notice of the application that was frontmost when the focus was asked for may come
    // after it, from before: that one is going nowhere. Notices come in order, so only the first
    // after the ask can be from before; that application coming forward later is the user's doing.
    const bool fromBefore = pid == std::exchange(activation_.pendingFocusFrontBefore, 0);
    const bool elsewhere = !ours && !fromBefore;
    if (elsewhere) ++wentElsewhere_;
    if (activation_.pendingFocusCameForward || elsewhere)
        giveUpPendingFocus(*activation_.pendingFocusedWindowID);
}

bool BarViewModel::quitUnderWay(int32_t pid) const {
    return quitsAsked_.contains(pid);
}

void BarViewModel::forgetQuitsCarriedOut() {
    std::erase_if(quitsAsked_, [&](int32_t pid) {
        const auto app = platform_.workspace.runningApplication(pid);
        return !app || app->isTerminated;
    });
}

void BarViewModel::reassertChoice(bool unminimize) {
    // Asked of the chosen application's worker, it comes after that activation's own requests.
    askFocusAndRaise(activationRequest(choice_->pid, choice_->windowID, unminimize, false),
                     latestActivation_);
}

void BarViewModel::carryOutAwaitedChoice() {
    if (!choice_ || !choice_->awaitsWindow || !choiceStands()) return;
    choice_->awaitsWindow = false;
    // Minimised since the user chose it: the later word stands.
    const bool minimized = windowStore_->windows().at(choice_->windowID).isMinimized;
    if (minimized && !choice_->minimizedWhenChosen) return;
    reassertChoice(minimized);
}

}  // namespace qv
