// The user's last choice of a window against the late effects of earlier requests. An application
// carries out what it was asked in order, however late: a change a replaced activation had under
// way can land after the user chose another window. What the user did not ask is never undone; the
// later choice is carried out once more, when what landed goes against it and it still stands.
#include <algorithm>

#include "model/BarViewModel.h"
#include "platform/WindowServer.h"
#include "tracking/CGWindowInfo.h"

namespace qv {

bool BarViewModel::choiceStands() const {
    if (!choice_) return false;
    const auto front = platform_.workspace.frontmostApplication();
    return front && front->processIdentifier == choice_->pid &&
           windowStore->windows().contains(choice_->windowID);
}

void BarViewModel::choiceOvertakenBy(uint32_t windowID) {
    if (!choiceStands() || choice_->windowID == windowID) return;
    const auto chosen = windowStore->windows().find(choice_->windowID);
    // Minimised since, by the user or still by its activation: nothing there to cover.
    if (chosen->second.isMinimized) return;
    const auto above = windowInfoList(
        platform_.windowServer.copyWindowList(windowlist::kOptionOnScreenAboveWindow, choice_->windowID));
    if (!above || std::none_of(above->begin(), above->end(),
                               [&](const CGWindowInfo& info) { return info.windowID() == windowID; }))
        return;
    reassertChoice(false);
}

void BarViewModel::reassertChoice(bool unminimize) {
    // Asked of the chosen application's worker, it comes after that activation's own requests.
    askFocusAndRaise(activationRequest(choice_->pid, choice_->windowID, unminimize, false),
                     latestActivation_);
}

}  // namespace qv
