#pragma once

#include "platform/Geometry.h"
#include "tracking/TrackedWindow.h"

namespace qv {

// No window is shortened below this height to keep clear of a bar.
inline constexpr double kAvoidanceMinimumHeight = 100;

// The lowest y a window may reach on a screen (its AppKit frame): one point above the bar.
double barTopLimit(double primaryHeight, const Rect& screenFrame, double barHeight);
// The screen's rectangle in the window server's space.
Rect topLeftRect(double primaryHeight, const Rect& screenFrame);
// Whether a window on that screen is shortened to end at `limit`.
bool mustShorten(const TrackedWindow& window, const Rect& screenRect, double limit);
// The same test at resize time, on the window's present position and size: a window that went to
// another screen meanwhile is that screen's matter.
bool mustShorten(Point position, Size size, const Rect& screenRect, double barTop);

}  // namespace qv
