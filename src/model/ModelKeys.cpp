/*
 * Builds the text keys the model stores per-desktop data under: one from a Space id and app key,
 * and one from a Space's display and its position there.
 */
#include "model/ModelKeys.h"

#include <algorithm>

namespace qv {

std::string groupKey(uint64_t spaceID, const std::string& appKey) {
    return std::to_string(spaceID) + "|" + appKey;
}

std::optional<std::string> desktopKey(uint64_t spaceID,
                                      const std::vector<SpaceWindows::SpaceInfo>& spaceList) {
    using SpaceInfo = SpaceWindows::SpaceInfo;
    auto found = std::find_if(spaceList.begin(), spaceList.end(),
                              [&](const SpaceInfo& s) { return s.spaceID == spaceID; });
    if (found == spaceList.end() || found->isFullScreen()) return std::nullopt;
    // Counts the display's non-full-screen Spaces with index up to the found one's, itself
    // included, so it starts at 1; e.g. indices 1, 2 (full screen) and 3 give Space 3 position 2.
    int64_t position = 0;
    for (const SpaceInfo& s : spaceList) {
        if (s.displayIdentifier == found->displayIdentifier && !s.isFullScreen() &&
            s.spaceIndex <= found->spaceIndex)
            ++position;
    }
    return found->displayIdentifier + "#" + std::to_string(position);
}

}  // namespace qv
