#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Displays.h"

namespace qv {

// The primary screen, whose top edge the window server's y counts down from: the screen of the
// main display (the first screen when none is), or, without a main display given, the first
// screen, which the screen list keeps primary. None without screens.
const Screen* primaryScreen(const std::vector<Screen>& screens, std::optional<uint32_t> mainDisplayID);

// Its height and its top edge; 0 without screens. The primary screen stands at the origin, so the
// two agree.
double primaryScreenHeight(const std::vector<Screen>& screens, std::optional<uint32_t> mainDisplayID);
double primaryScreenMaxY(const std::vector<Screen>& screens, std::optional<uint32_t> mainDisplayID);

}  // namespace qv
