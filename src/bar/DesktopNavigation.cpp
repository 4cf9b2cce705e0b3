/*
 * Pure helpers for switching desktops and carrying windows between them, working only on space
 * listings, window lists and rectangles. Desktops are numbered per display, or across displays in
 * Mission Control order, with full-screen spaces left out. Scroll direction and the active spaces
 * pick the neighbouring desktop, and other helpers tell whether a started switch was taken over or
 * stays on one display. The geometry helpers choose a grab point on a window, keep it on a
 * display, and check in the on-screen window list whether the window still owns that point.
 * `postSwitchStep` then picks what follows a switch from flags gathered by its caller.
 */
#include "bar/DesktopNavigation.h"

#include <algorithm>

namespace qv {

namespace {

using SpaceInfo = SpaceWindows::SpaceInfo;

bool contains(const std::vector<uint64_t>& ids, uint64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The desktops of one display, in the display's order; pointers into the listing, not copies.
std::vector<const SpaceInfo*> desktopsOfDisplay(const std::vector<SpaceInfo>& spaces,
                                                const std::string& display) {
    std::vector<const SpaceInfo*> out;
    for (const SpaceInfo& s : spaces) {
        // Matching is exact on the display identifier, so a space with another identifier is never
        // counted here.
        if (s.displayIdentifier == display) out.push_back(&s);
    }
    // The stable sort keeps listing order among spaces with equal `spaceIndex`.
    std::stable_sort(out.begin(), out.end(),
                     [](const SpaceInfo* a, const SpaceInfo* b) { return a->spaceIndex < b->spaceIndex; });
    return out;
}

}  // namespace

std::optional<int> missionControlDesktopNumber(const std::vector<SpaceInfo>& spaces, uint64_t spaceID) {
    std::vector<const SpaceInfo*> ordinary;
    for (const SpaceInfo& s : spaces) {
        if (!s.isFullScreen()) ordinary.push_back(&s);
    }
    std::stable_sort(ordinary.begin(), ordinary.end(), [](const SpaceInfo* a, const SpaceInfo* b) {
        // Display index first and space index second: with A and B on display 0 and C on display
        // 1, C gets number 3. A full-screen space, or an ID not in the listing, gives no number.
        return a->displayIndex != b->displayIndex ? a->displayIndex < b->displayIndex
                                                  : a->spaceIndex < b->spaceIndex;
    });
    for (size_t i = 0; i < ordinary.size(); ++i) {
        if (ordinary[i]->spaceID == spaceID) return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

std::optional<int32_t> desktopSwitchHotKeyID(int desktopNumber) {
    if (desktopNumber < 1 || desktopNumber > 16) return std::nullopt;
    // Numbers 1 to 16 map to IDs 118 to 133, and anything outside that range gives nothing.
    return 117 + desktopNumber;
}

bool scrollSwitchGoesRight(double scrollingDeltaY, bool directionInvertedFromDevice,
                           std::string_view scrollUpSetting) {
    const bool down = directionInvertedFromDevice ? scrollingDeltaY > 0 : scrollingDeltaY < 0;
    const bool rightIsUp = scrollUpSetting == "right";
    // With deltaY = -3 and no device inversion the scroll counts as down, so this gives false when
    // the setting is "right" and true for any other setting. Inversion flips which sign counts as
    // down.
    return down != rightIsUp;
}

std::optional<uint64_t> adjacentSpace(const std::vector<SpaceInfo>& spaces,
                                      const std::vector<uint64_t>& activeIDs, uint64_t fromSpaceID,
                                      bool goRight, std::optional<uint64_t> switchingTo) {
    auto from = std::find_if(spaces.begin(), spaces.end(),
                             [&](const SpaceInfo& s) { return s.spaceID == fromSpaceID; });
    if (from == spaces.end()) return std::nullopt;
    const auto display = desktopsOfDisplay(spaces, from->displayIdentifier);
    auto current = std::find_if(display.begin(), display.end(),
                                [&](const SpaceInfo* s) { return s->spaceID == switchingTo; });
    if (current == display.end())
        current = std::find_if(display.begin(), display.end(),
                               [&](const SpaceInfo* s) { return contains(activeIDs, s->spaceID); });
    if (current == display.end()) return std::nullopt;
    const size_t i = static_cast<size_t>(current - display.begin());
    if (goRight ? i + 1 >= display.size() : i == 0) return std::nullopt;  // no wrap-around
    return display[goRight ? i + 1 : i - 1]->spaceID;
}

bool switchTakenOver(const std::vector<SpaceInfo>& spaces, const std::vector<uint64_t>& activeAtStart,
                     const std::vector<uint64_t>& activeNow, uint64_t target) {
    // A target that is already active means the switch landed, so it isn't counted as taken over.
    if (contains(activeNow, target)) return false;
    auto it =
        std::find_if(spaces.begin(), spaces.end(), [&](const SpaceInfo& s) { return s.spaceID == target; });
    if (it == spaces.end()) return true;  // the target is gone
    const std::string& display = it->displayIdentifier;
    auto elsewhere = [&](const std::vector<uint64_t>& active) {
        std::set<uint64_t> ids;
        for (const SpaceInfo& s : spaces)
            if (s.displayIdentifier != display && contains(active, s.spaceID)) ids.insert(s.spaceID);
        return ids;
    };
    // The target stayed inactive, and this is true only when the active spaces on other displays
    // are the same as at the start.
    return elsewhere(activeAtStart) == elsewhere(activeNow);
}

bool switchLeavesDesktop(const std::vector<SpaceInfo>& spaces, uint64_t switching, uint64_t target) {
    // When both are the same space this is false, and so it is too when either space is missing
    // from the listing.
    if (switching == target) return false;
    auto displayOf = [&](uint64_t id) -> const std::string* {
        auto it = std::find_if(spaces.begin(), spaces.end(), [&](const SpaceInfo& s) { return s.spaceID == id; });
        return it == spaces.end() ? nullptr : &it->displayIdentifier;
    };
    const std::string* from = displayOf(switching);
    const std::string* to = displayOf(target);
    return from && to && *from == *to;
}

std::optional<DesktopMove> keyboardDesktopMove(const std::vector<SpaceInfo>& spaces,
                                               const std::set<uint64_t>& windowSpaceIDs,
                                               const std::vector<uint64_t>& activeIDs, int number) {
    std::vector<SpaceInfo> onSpaces;
    std::copy_if(spaces.begin(), spaces.end(), std::back_inserter(onSpaces),
                 [&](const SpaceInfo& s) { return windowSpaceIDs.contains(s.spaceID); });
    if (onSpaces.empty()) return std::nullopt;
    auto active = std::find_if(onSpaces.begin(), onSpaces.end(),
                               [&](const SpaceInfo& s) { return contains(activeIDs, s.spaceID); });
    // The window's active space is preferred, and failing that the first listed space holding the
    // window.
    const SpaceInfo current = active != onSpaces.end() ? *active : onSpaces.front();
    if (current.isFullScreen()) return std::nullopt;
    auto list = desktopsOfDisplay(spaces, current.displayIdentifier);
    std::erase_if(list, [](const SpaceInfo* s) { return s->isFullScreen(); });
    // Numbers count the display's non-full-screen desktops from 1, so with three of them only 1 to
    // 3 give a move.
    if (number < 1 || number > static_cast<int>(list.size())) return std::nullopt;
    const uint64_t target = list[static_cast<size_t>(number - 1)]->spaceID;
    if (target == current.spaceID) return std::nullopt;
    return DesktopMove{current.spaceID, target};
}

Point dragGrabPoint(const Rect& windowFrame, const std::optional<Rect>& zoomButtonFrame) {
    if (zoomButtonFrame) return {zoomButtonFrame->maxX() + 5, windowFrame.minY() + 5};
    // Without a zoom button the point is 80 in from the left but at least 12 inside the right
    // edge: a 60-wide window at x = 100 gives x = min(180, 148) = 148.
    return {std::min(windowFrame.minX() + 80, windowFrame.maxX() - 12), windowFrame.minY() + 5};
}

std::optional<Point> grabPointOnDisplays(Point grab, const Rect& windowFrame,
                                         const std::vector<Rect>& displays) {
    if (std::any_of(displays.begin(), displays.end(), [&](const Rect& d) { return d.contains(grab); }))
        return grab;
    for (const Rect& d : displays) {
        // Only displays whose vertical span holds the point can take it, since just x is moved.
        if (grab.y < d.minY() || grab.y >= d.maxY()) continue;
        const double least = std::max(windowFrame.minX() + 12, d.minX());
        const double most = std::min(windowFrame.maxX() - 12, d.maxX() - 1);
        // x is clamped into the overlap of the window inset by 12 and the display. With window
        // 100–400 and display 300–1000 it lands in 300–388, so x = 250 becomes 300.
        if (least <= most) return Point{std::clamp(grab.x, least, most), grab.y};
    }
    return std::nullopt;
}

std::optional<Point> originToCarryFrom(const Rect& windowFrame, Point grab, const Rect& area) {
    // Nothing needs carrying when the grab point can be kept in the area.
    if (grabPointOnDisplays(grab, windowFrame, {area})) return std::nullopt;
    auto into = [](double at, double length, double from, double to) {
        // The window is moved just far enough to fit before the far edge, but never before the
        // near one, so a window larger than the area is pinned at the area's min edge.
        return std::max(from, std::min(at, to - length));
    };
    return Point{into(windowFrame.minX(), windowFrame.width(), area.minX(), area.maxX()),
                 into(windowFrame.minY(), windowFrame.height(), area.minY(), area.maxY())};
}

namespace {

// Its title bar is where it was read: a window only lengthened or shortened at its foot (as our bar
// shortens one that reaches under it) is still taken at the point read.
bool titleBarWhereRead(const Rect& bounds, const Rect& read) {
    return bounds.origin == read.origin && bounds.width() == read.width();
}

}  // namespace

bool grabPointHolds(const std::vector<CGWindowInfo>& onScreen, uint32_t windowID,
                    const DragGeometry& geometry) {
    for (const CGWindowInfo& window : onScreen) {
        const auto bounds = window.bounds();
        // Windows without bounds, not holding the point, or fully transparent are passed over, and
        // a missing alpha counts as opaque.
        if (!bounds || !bounds->contains(geometry.grabPoint) || window.alpha().value_or(1) <= 0) continue;
        // The first remaining window in list order decides, and it must be the dragged one, still
        // where its frame was read.
        return window.windowID() == windowID && titleBarWhereRead(*bounds, geometry.windowFrame);
    }
    return false;
}

bool grabPointCovered(const std::vector<CGWindowInfo>& onScreen, uint32_t windowID,
                      const DragGeometry& geometry) {
    const auto window = std::find_if(onScreen.begin(), onScreen.end(),
                                     [&](const CGWindowInfo& w) { return w.windowID() == windowID; });
    const auto bounds = window != onScreen.end() ? window->bounds() : std::nullopt;
    // Covered means the window is still present where it was read, but another window owns the
    // grab point.
    return bounds && titleBarWhereRead(*bounds, geometry.windowFrame) &&
           !grabPointHolds(onScreen, windowID, geometry);
}

Point crossDisplayDropPoint(const DragGeometry& geometry, const Rect& v) {
    const double dx = std::max(geometry.grabPoint.x - geometry.windowFrame.minX(), 12.0);
    const double dy = std::max(geometry.grabPoint.y - geometry.windowFrame.minY(), 5.0);
    // The offset is at least (12, 5) and the point sits 48 plus that offset from v's min corner,
    // kept 12 inside its edges. With v at (0, 0, 1000, 800) and offset (30, 5) this gives (78,
    // 53).
    return {std::min(v.maxX() - 12, std::max(v.minX() + 12, v.minX() + 48 + dx)),
            std::min(v.maxY() - 12, std::max(v.minY() + 12, v.minY() + 48 + dy))};
}

PostSwitchStep postSwitchStep(const PostSwitchState& s) {
    // Checks run in priority order: a window-move drag, then a pending silica move, then a
    // full-screen switch, and the first of them set decides.
    if (s.windowMoveDragLanded)
        return *s.windowMoveDragLanded ? PostSwitchStep::finishWindowMoveDrag
                                       : PostSwitchStep::awaitWindowMoveDrag;
    if (s.silicaMovePending) return PostSwitchStep::leaveToSilicaMove;
    if (s.fullscreenSwitchLanded)
        return *s.fullscreenSwitchLanded ? PostSwitchStep::completeFullscreenSwitch
                                         : PostSwitchStep::dropFullscreenSwitch;
    // With no previous app while a full-screen desktop is active, nothing more is done.
    if (!s.hasPreviousApp && s.fullScreenDesktopActive) return PostSwitchStep::nothing;
    // A switch another took over, come back where it started, arrived nowhere.
    if (!s.anyVisibleWindow && !s.sameDesktopsShown) return PostSwitchStep::activateFinder;
    // Whenever a previous app exists the step yields to it, or to Finder when
    // `previousAppIsProgram` is set.
    if (!s.hasPreviousApp) return PostSwitchStep::nothing;
    return s.previousAppIsProgram ? PostSwitchStep::yieldToFinder : PostSwitchStep::yieldToPreviousApp;
}

}  // namespace qv
