#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tracking/TrackedWindow.h"

namespace qv {

// Which window the bar shows as focused, and what becomes of the pending focus.
struct FocusDecision {
    std::optional<uint32_t> published;
    std::optional<uint32_t> pendingAfterwards;
    std::string reason;
};

// The focus to draw from the window the bar is waiting on (`pending`) and the one the store holds
// focused: a pending focus stands while the system names none or a window of the same application.
FocusDecision resolveFocus(std::optional<uint32_t> pending, std::optional<uint32_t> storeFocus,
                           const std::map<uint32_t, TrackedWindow>& windows);

}  // namespace qv
