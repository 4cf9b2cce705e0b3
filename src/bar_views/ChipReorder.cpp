/*
 * Works out where a dragged chip would drop in its row, how the other chips slide to show it, and
 * which chip or pin the drop lands before. The view records each chip's frame with recordFrame,
 * and at each change of a drag computes insertionIndex. The offsets, preview order and drop
 * targets then all count that index among the row's chips with the dragged one left out. Frames
 * from the drag's start are used when there are any, so chips sliding mid-drag do not move the
 * target under the pointer.
 */
#include "bar_views/ChipReorder.h"

#include <algorithm>

namespace qv::reorder {

namespace {

// A copy of `ids` without any entry equal to `id`, the others in their order.
std::vector<std::string> without(const std::vector<std::string>& ids, const std::string& id) {
    std::vector<std::string> out;
    out.reserve(ids.size());
    for (const std::string& s : ids) {
        if (s != id) out.push_back(s);
    }
    return out;
}

// The place of the first occurrence of `id`, or none.
std::optional<size_t> position(const std::vector<std::string>& ids, const std::string& id) {
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return std::nullopt;
    return static_cast<size_t>(it - ids.begin());
}

}  // namespace

// True when the frame is new or differs from the one kept, so the caller can tell whether anything
// moved.
bool recordFrame(ChipFrameMap& frames, const std::string& id, const Rect& frame) {
    auto [it, inserted] = frames.try_emplace(id, frame);
    if (inserted) return true;
    if (it->second == frame) return false;
    it->second = frame;
    return true;
}

// Counts the chips other than the dragged one whose frame midpoint is at or left of the pointer.
// For visible [A,B,C] with A dragged, B's midX at 50, C's at 90 and the pointer at 70, the result
// is 1.
int insertionIndex(const std::string& draggedID, const DragValue& value, const std::vector<std::string>& visible,
                   const ChipFrameMap& startFrames, const ChipFrameMap& liveFrames) {
    const ChipFrameMap& frames = startFrames.empty() ? liveFrames : startFrames;
    double pointer = value.location.x;
    // The dragged chip's own midpoint plus the drag's width moved stands for the pointer, rather
    // than the raw location.
    if (auto own = frames.find(draggedID); own != frames.end())
        pointer = own->second.midX() + value.translation.width;
    auto framed = [&](const std::string& id) { return id != draggedID && frames.contains(id); };
    const auto lastFramed = std::find_if(visible.rbegin(), visible.rend(), framed);
    // One past the place of the last other chip with a frame. For [A,B,C] where only B is framed,
    // this is 2.
    const size_t beyond = static_cast<size_t>(visible.rend() - lastFramed);  // 0: none has a frame
    int index = 0;
    for (size_t i = 0; i < visible.size(); ++i) {
        const std::string& id = visible[i];
        if (id == draggedID) continue;
        if (auto f = frames.find(id); f != frames.end()) {
            if (f->second.midX() > pointer) return index;
        } else if (beyond > 0 && i >= beyond) {
            // Past every chip with a frame: beyond the end of the row in sight, right of the pointer.
            return index;
        }
        // Any other chip without a frame never becomes the insertion point but keeps its place.
        ++index;
    }
    return index;
}

// Index 1 for A in [A,B,C] gives [B,A,C].
std::vector<std::string> previewOrder(const std::string& draggedID, int insertionIndex,
                                      const std::vector<std::string>& visible) {
    std::vector<std::string> order = without(visible, draggedID);
    // Out-of-range indexes are clamped to the ends instead of failing.
    const auto k = std::clamp<std::ptrdiff_t>(insertionIndex, 0, static_cast<std::ptrdiff_t>(order.size()));
    order.insert(order.begin() + k, draggedID);
    return order;
}

// The chip the dropped one would stand before, or none when it drops at the end.
std::optional<std::string> chipDropTargetID(const std::string& draggedID, int insertionIndex,
                                            const std::vector<std::string>& visible) {
    const std::vector<std::string> others = without(visible, draggedID);
    const size_t k = static_cast<size_t>(std::max(insertionIndex, 0));
    if (k < others.size()) return others[k];
    return std::nullopt;
}

// When the drag is past the last visible pin, the answer comes from the bar's full pin list. When
// the dragged pin is the only visible one, it names itself.
std::optional<std::string> pinnedDropTargetAppID(const std::string& draggedID, int insertionIndex,
                                                 const std::vector<std::string>& visible,
                                                 const std::vector<std::string>& barPinnedIDs) {
    const std::vector<std::string> others = without(visible, draggedID);
    if (others.empty()) return draggedID;
    if (insertionIndex <= 0) return others.front();
    if (static_cast<size_t>(insertionIndex) < others.size()) return others[static_cast<size_t>(insertionIndex)];
    return nextPinnedAppIDAfterVisibleEnd(draggedID, others, barPinnedIDs);
}

// The pin that follows the last visible one in the bar's pin list (the dragged pin left out), or
// none if that pin is last or missing.
std::optional<std::string> nextPinnedAppIDAfterVisibleEnd(const std::string& draggedID,
                                                          const std::vector<std::string>& visibleOthers,
                                                          const std::vector<std::string>& barPinnedIDs) {
    if (visibleOthers.empty()) return std::nullopt;
    const std::vector<std::string> all = without(barPinnedIDs, draggedID);
    const auto p = position(all, visibleOthers.back());
    if (p && *p + 1 < all.size()) return all[*p + 1];
    return std::nullopt;
}

double pinnedChipOffset(const std::string& id, const std::vector<std::string>& visible,
                        const std::optional<std::string>& draggedID, std::optional<int> insertionIndex,
                        Size translation, double slotWidth) {
    if (draggedID == id) return translation.width;
    if (!draggedID || !insertionIndex) return 0;
    const size_t i = position(visible, id).value_or(0);
    const size_t j = position(previewOrder(*draggedID, *insertionIndex, visible), id).value_or(0);
    // Slots moved times the slot width. Dragging A to index 1 in [A,B,C] moves B from 1 to 0,
    // giving -slotWidth, while C stays.
    return (static_cast<double>(j) - static_cast<double>(i)) * slotWidth;
}

double chipOffset(const std::string& id, const std::vector<std::string>& visible,
                  const std::optional<std::string>& draggedID, std::optional<int> insertionIndex,
                  Size translation, const ChipFrameMap& startFrames, const ChipFrameMap& liveFrames,
                  double chipSpacing) {
    if (draggedID == id) return translation.width;
    if (!draggedID || !insertionIndex) return 0;
    return slideOffset(position(visible, id), position(visible, *draggedID), *draggedID, *insertionIndex,
                       startFrames, liveFrames, chipSpacing);
}

// `i` and `d` are the places of the chip and of the dragged one in `visible`.
double slideOffset(std::optional<size_t> i, std::optional<size_t> d, const std::string& draggedID,
                   int insertionIndex, const ChipFrameMap& startFrames, const ChipFrameMap& liveFrames,
                   double chipSpacing) {
    // A chip gone from the row mid-drag moves nothing.
    if (!i || !d) return 0;
    // The chip's place once the dragged chip is taken out of the row.
    const long a = *i < *d ? static_cast<long>(*i) : static_cast<long>(*i) - 1;
    // A chip after the dragged one slides left only if the drop passes it. A chip before it slides
    // right only if the drop lands at or before it.
    if ((*d < *i) != (a < insertionIndex)) return 0;
    const ChipFrameMap& frames = startFrames.empty() ? liveFrames : startFrames;
    auto own = frames.find(draggedID);
    if (own == frames.end()) return 0;
    // The slide is the dragged chip's own width plus the spacing, so chips of any width close the
    // gap exactly.
    const double w = own->second.width() + chipSpacing;
    return *d >= *i ? w : -w;
}

}  // namespace qv::reorder
