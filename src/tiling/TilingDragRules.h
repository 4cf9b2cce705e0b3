#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "tiling/AdjacentResizePlan.h"
#include "tiling/WindowTilingMouseTap.h"

namespace qv {

// How far outside a window a press still grabs it.
inline constexpr double kGrabMargin = 6;
// How far from a moved edge the press may lie for the drag to count as a resize.
inline constexpr double kEdgeGrabTolerance = 12;
// What a window given back its natural size keeps below a grab lower than that size allows.
inline constexpr double kGrabOffsetBelowBottom = 8;

// What the first frame change of a grabbed window makes of a drag, before the settings and the
// display have their say.
struct DragClass {
    enum class Kind { pending, ignored, move, resize } kind = Kind::pending;
    Size naturalSize;  // of a move
};

// The windows under a press, front to back: the one under the point and, in front of it, those
// whose 6 pt margin the point touches.
std::vector<WindowTilingMouseTap::WindowSnapshot> windowsGrabbed(
    Point point, const std::vector<WindowTilingMouseTap::WindowSnapshot>& windows,
    std::optional<uint32_t> hitWindowID);
DragClass classifyDrag(const Rect& oldFrame, const Rect& newFrame, Point press);
// The edges that moved by a point or more.
std::vector<AdjacentResizePlan::Edge> movedEdges(const Rect& from, const Rect& to);
// The plan of an edge resize of `target`: its candidates are the large, unhidden ordinary windows
// of `windows` (every on-screen window at the press, front to back) centred within `displayBounds`.
AdjacentResizePlan makeResizePlan(const WindowTilingMouseTap::WindowSnapshot& target,
                                  const std::vector<WindowTilingMouseTap::WindowSnapshot>& windows,
                                  const Rect& displayBounds);
// The frame that gives a snapped window its natural size under the pointer, keeping the
// horizontal grab ratio and the grab height.
Rect naturalSizeFrame(const Rect& snapshot, Point press, Point pointer, Size natural);

}  // namespace qv
