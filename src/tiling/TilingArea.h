#pragma once

#include <cstdint>

#include "model/UserSettingsData.h"
#include "platform/Displays.h"
#include "platform/Geometry.h"

namespace qv {

// The per-display switch: listed displays are off only with the bar on all displays and separate
// Spaces; a display without a UUID is always allowed.
bool isTilingAllowed(uint32_t displayID, const UserSettingsData& settings, Displays& displays);

// The usable frame of a display: its visible frame, cut above its bar when it has one.
Rect usableFrame(const Rect& screenFrame, const Rect& visibleFrame, double barHeight);

}  // namespace qv
