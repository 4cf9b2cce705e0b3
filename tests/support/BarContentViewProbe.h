#pragma once

#include <optional>
#include <string>

#include "bar_views/BarContentView.h"

namespace qv {

// Reaches what a bar's content keeps to itself: its lengths, the chip frames it was told and the
// drag under way.
struct BarContentViewProbe {
    static BarMetrics& metrics(BarContentView& view) { return view.metrics_; }
    static ChipFrameMap& chipFrames(BarContentView& view) { return view.chipFrames_; }
    static ChipFrameMap& pinnedChipFrames(BarContentView& view) { return view.pinnedChipFrames_; }
    static const std::optional<std::string>& draggedChipID(const BarContentView& view) {
        return view.draggedChipID_;
    }
    static const std::optional<std::string>& draggedPinnedBundleID(const BarContentView& view) {
        return view.draggedPinnedBundleID_;
    }
    static const std::optional<int>& chipDragInsertionIndex(const BarContentView& view) {
        return view.chipDragInsertionIndex_;
    }
};

}  // namespace qv
