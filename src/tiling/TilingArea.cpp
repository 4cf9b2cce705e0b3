/*
 * Decides whether a display may tile windows and which part of its screen tiling may use.
 */
#include "tiling/TilingArea.h"

#include <algorithm>

#include "tiling/TilingDisplays.h"

namespace qv {

bool isTilingAllowed(uint32_t displayID, const UserSettingsData& settings, Displays& displays) {
    auto uuid = displays.displayUUIDString(displayID);
    return !uuid || isTilingAllowedOnDisplay(*uuid, settings, displays);
}

Rect usableFrame(const Rect& screenFrame, const Rect& visibleFrame, double barHeight) {
    Rect usable = visibleFrame;
    if (barHeight > 0) {
        // With top-left y, a 30 pt bar on a screen ending at 1080 caps the bottom at 1049, one
        // point above the bar.
        const double bottom = std::min(screenFrame.maxY() - barHeight - 1, visibleFrame.maxY());
        usable.size.height = bottom - visibleFrame.minY();
    }
    return usable;
}

}  // namespace qv
