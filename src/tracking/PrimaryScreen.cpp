/*
 * Picks the primary screen from a list: the one whose display number matches the main display,
 * else the first. Then reads that screen's height or top edge, giving 0 when there are no screens.
 */
#include "tracking/PrimaryScreen.h"

#include "tracking/SpaceWindows.h"

namespace qv {

const Screen* primaryScreen(const std::vector<Screen>& screens, std::optional<uint32_t> mainDisplayID) {
    if (screens.empty()) return nullptr;
    if (mainDisplayID) {
        for (const Screen& s : screens) {
            if (SpaceWindows::displayID(s) == *mainDisplayID) return &s;
        }
    }
    return &screens.front();
}

double primaryScreenHeight(const std::vector<Screen>& screens, std::optional<uint32_t> mainDisplayID) {
    const Screen* primary = primaryScreen(screens, mainDisplayID);
    return primary ? primary->frame.height() : 0;
}

double primaryScreenMaxY(const std::vector<Screen>& screens, std::optional<uint32_t> mainDisplayID) {
    const Screen* primary = primaryScreen(screens, mainDisplayID);
    return primary ? primary->frame.maxY() : 0;
}

}  // namespace qv
