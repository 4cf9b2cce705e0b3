/*
 * Reads a mouse drag on windows for tiling. It decides which windows a press grabs, which edges a
 * frame change moved, and whether the change is a move or an edge resize. It also picks the
 * visible windows a resize may carry along, and where a window of a given size sits under the
 * pointer.
 */
#include "tiling/TilingDragRules.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

using WindowSnapshot = WindowTilingMouseTap::WindowSnapshot;
using Edge = AdjacentResizePlan::Edge;

bool sizeChanged(const Rect& a, const Rect& b) {
    return std::abs(b.width() - a.width()) >= 1 || std::abs(b.height() - a.height()) >= 1;
}

}  // namespace

std::vector<WindowSnapshot> windowsGrabbed(Point point, const std::vector<WindowSnapshot>& windows,
                                           std::optional<uint32_t> hitWindowID) {
    const bool hitIsNormal =
        hitWindowID && std::any_of(windows.begin(), windows.end(), [&](const WindowSnapshot& w) {
            return w.id == *hitWindowID && w.layer == 0;
        });
    std::vector<WindowSnapshot> grabbed;
    // Windows are walked in list order, and the first frame holding the point ends the walk.
    // Nothing after that window is grabbed. Normal windows within kGrabMargin of the point, up to
    // and including that window, are grabbed.
    for (const WindowSnapshot& w : windows) {
        if (w.layer != 0) {
            // A panel or overlay over the point takes the press, unless the window server says the
            // press went to an ordinary window.
            if (hitIsNormal) continue;
            if (w.frame.contains(point)) break;
            continue;
        }
        if (!w.frame.insetBy(-kGrabMargin, -kGrabMargin).contains(point)) continue;
        // A window without a positive pid can still end the walk, but it is never grabbed.
        if (w.pid > 0) grabbed.push_back(w);
        if (w.frame.contains(point)) break;
    }
    return grabbed;
}

std::vector<Edge> movedEdges(const Rect& from, const Rect& to) {
    std::vector<Edge> edges;
    for (Edge e : {Edge::left, Edge::right, Edge::top, Edge::bottom}) {
        if (std::abs(AdjacentResizePlan::edgeValue(to, e) - AdjacentResizePlan::edgeValue(from, e)) >= 1) edges.push_back(e);
    }
    return edges;
}

DragClass classifyDrag(const Rect& old, const Rect& now, Point press) {
    using Kind = DragClass::Kind;
    if (!sizeChanged(old, now)) {
        if (now.origin == old.origin) return {Kind::pending, {}};
        return {Kind::move, old.size};
    }
    const bool widthChanged = std::abs(now.width() - old.width()) >= 1;
    const bool heightChanged = std::abs(now.height() - old.height()) >= 1;
    const auto edges = movedEdges(old, now);
    auto has = [&](Edge e) { return std::find(edges.begin(), edges.end(), e) != edges.end(); };
    // A size change that moves both opposite edges (or neither) is a jump, not a dragged edge.
    const bool ambiguousX = widthChanged && has(Edge::left) == has(Edge::right);
    const bool ambiguousY = heightChanged && has(Edge::top) == has(Edge::bottom);
    const double t = kEdgeGrabTolerance;
    for (Edge e : edges) {
        // Near means within kEdgeGrabTolerance of the edge's line, and inside its span stretched
        // by the same tolerance at both ends.
        bool near = false;
        if (e == Edge::left || e == Edge::right) {
            near = press.y >= old.minY() - t && press.y <= old.maxY() + t &&
                   std::abs(press.x - AdjacentResizePlan::edgeValue(old, e)) <= t;
        } else {
            near = press.x >= old.minX() - t && press.x <= old.maxX() + t &&
                   std::abs(press.y - AdjacentResizePlan::edgeValue(old, e)) <= t;
        }
        if (!near) continue;
        if (!ambiguousX && !ambiguousY) return {Kind::resize, {}};
        break;
    }
    // A size change from no grabbed edge, with the origin fixed, is ignored. Otherwise it is a
    // move at the new size.
    if (now.origin == old.origin) return {Kind::ignored, {}};
    return {Kind::move, now.size};
}

AdjacentResizePlan makeResizePlan(const WindowSnapshot& target, const std::vector<WindowSnapshot>& windows,
                                  const Rect& bounds) {
    std::vector<AdjacentResizePlan::Window> candidates;
    std::vector<Rect> occluders;
    for (const WindowSnapshot& w : windows) {
        if (w.layer != 0) continue;
        const Rect& f = w.frame;
        // Candidates are normal windows with a positive pid, other than the target. Each must be
        // at least 60 by 40, centred inside bounds, and not hidden by normal windows listed before
        // it.
        if (w.pid > 0 && w.id != target.id && f.width() >= 60 && f.height() >= 40 &&
            bounds.contains(Point{f.midX(), f.midY()}) && !AdjacentResizePlan::isHidden(f, occluders))
            candidates.push_back({w.id, w.pid, f});
        // Whether it qualifies or not, it hides what lies behind it.
        occluders.push_back(f);
    }
    return AdjacentResizePlan({target.id, target.pid, target.frame}, std::move(candidates));
}

Rect naturalSizeFrame(const Rect& snapshot, Point press, Point pointer, Size natural) {
    // Keeps the press at the same share across the window and the same depth from the top. The
    // depth is capped at the natural height less kGrabOffsetBelowBottom. For snapshot
    // {100,50,800,600} and press (300,70), the share is 0.25 and the depth 20. A natural width of
    // 400 and pointer (600,200) then give origin (500,180) when the cap exceeds 20.
    const double fx = snapshot.width() > 0 ? (press.x - snapshot.minX()) / snapshot.width() : 0.5;
    const double dy = press.y - snapshot.minY();
    double offset = 0;
    if (dy > 0 && natural.height - kGrabOffsetBelowBottom > 0)
        offset = std::min(dy, natural.height - kGrabOffsetBelowBottom);
    return {std::round(pointer.x - fx * natural.width), std::round(pointer.y - offset), natural.width,
            natural.height};
}

}  // namespace qv
