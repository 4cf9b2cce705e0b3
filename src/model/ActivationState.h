#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "dispatch/Runtime.h"

namespace qv {

// What the bar model holds of the user's latest activation: the window it draws focused before
// the system says so and what became of that request, the one retry still to come, and the
// window each group brings forward. Main thread only.
struct ActivationState {
    // The window the user just activated and the system has not yet reported as focused.
    std::optional<uint32_t> pendingFocusedWindowID;
    // The pending focus's activation un-minimises its window: minimised meanwhile, it still counts.
    bool pendingFocusUnminimizes = false;
    // The store's focus when the application carried out the pending focus's request: a window of
    // it named focused after that (the same one named again included) is newer than the request,
    // and the bar draws it instead.
    struct CarriedOut {
        uint32_t windowID = 0;
        std::optional<uint32_t> storeFocus;
        uint64_t focusWords = 0;
    };
    std::optional<CarriedOut> pendingCarriedOut;
    // The pending focus's application has been frontmost since the focus was asked for: another
    // coming forward after that is the user going elsewhere, not a step of the activation.
    bool pendingFocusCameForward = false;
    // The application frontmost when the pending focus was asked for; 0 for none.
    int32_t pendingFocusFrontBefore = 0;

    // The one activation retry still waiting; a later activation cancels it.
    WorkItemPtr activationRetry;
    // The activation that may still retry (its answer or its retry outstanding), and its window;
    // 0 when none.
    uint64_t retryableActivation = 0;
    uint32_t activationRetryWindowID = 0;

    std::map<std::string, uint32_t> preferredWindowIDByGroupKey;

    void cancelActivationRetry();
};

}  // namespace qv
