#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tracking/SpaceWindows.h"

namespace qv {

// What the model remembers things under: a group's preferred window, a desktop's saved app order.

// "<space id>|<app key>"
std::string groupKey(uint64_t spaceID, const std::string& appKey);
// "<display identifier>#<position among the display's non-full-screen Spaces>"; none for a
// full-screen desktop or one the list does not hold.
std::optional<std::string> desktopKey(uint64_t spaceID,
                                      const std::vector<SpaceWindows::SpaceInfo>& spaceList);

}  // namespace qv
