/*
 * Cancels any waiting activation retry and clears which activation and window may still retry.
 */
#include "model/ActivationState.h"

#include <utility>

namespace qv {

void ActivationState::cancelActivationRetry() {
    if (auto retry = std::exchange(activationRetry, nullptr)) retry->cancel();
    retryableActivation = 0;
    activationRetryWindowID = 0;
}

}  // namespace qv
