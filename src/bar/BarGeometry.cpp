/*
 * Rectangle helpers for the bar: the panel frame at the screen's minimum Y, the Dock strip flipped
 * about primaryMaxY, the launcher button's hit area, and which screen indices to cover once per
 * display.
 */
#include "bar/BarGeometry.h"

namespace qv {

Rect barPanelFrame(const Rect& screenFrame, double barHeight) {
    return {screenFrame.minX(), screenFrame.minY(), screenFrame.width(), barHeight};
}

Rect dockStripRect(const Rect& screenFrame, double height, double primaryMaxY) {
    return flipVertically(Rect{screenFrame.minX(), screenFrame.minY(), screenFrame.width(), height},
                          primaryMaxY);
}

Rect launcherButtonFrame(const Rect& barFrame, const BarMetrics& metrics) {
    // The button's own width, the padding before its tile and five points of room after it.
    const double width = metrics.menuButtonWidth + metrics.scrollHorizontalPadding + 5;
    return {barFrame.minX(), barFrame.minY(), width, barFrame.height()};
}

std::vector<size_t> coveredScreenIndices(const std::set<size_t>& indices,
                                         const std::vector<std::optional<uint32_t>>& displayNumbers) {
    std::vector<size_t> out;
    std::set<uint32_t> seen;
    for (size_t index : indices) {
        // Indices with no entry in the number list are skipped.
        if (index >= displayNumbers.size()) continue;
        const auto& number = displayNumbers[index];
        // A display number seen before drops its index, so the first index in set order wins;
        // indices without a number are always kept. For example, indices {0,1,2} with numbers
        // {5,5,none} give {0,2}.
        if (number && !seen.insert(*number).second) continue;
        out.push_back(index);
    }
    return out;
}

}  // namespace qv
