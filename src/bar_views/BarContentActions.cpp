// What the bar's chips do: clicks, the quit request, and dragging chips into a new order.
#include <algorithm>

#include "bar_views/BarContentView.h"

namespace qv {

namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// --- Clicks ---
// The pop-up closes at once; the window's turn comes on the next turn of the main queue. That
// work holds the view model, not this view, so a content rebuild in between loses no click.

void BarContentView::handlePrimaryChipTap(uint32_t windowID, bool isFocused) {
    thumbnailPopups_->dismissThumbnailPopupImmediate();
    std::weak_ptr<BarViewModel> model = viewModel_;
    mainQueue()->async([model, windowID, isFocused] {
        auto m = model.lock();
        if (!m) return;
        // The chip's focus as it was drawn: the focused window's chip minimises it.
        if (isFocused) {
            m->minimizeWindow(windowID);
        } else {
            m->activateWindow(windowID, false);
        }
    });
}

void BarContentView::handleGroupedChipTap(const GroupedChipData& group) {
    if (group.windowIDs.empty()) return;
    thumbnailPopups_->groupChipClicked(group);
    activateWindowDeferred(group.windowIDs.front());
}

void BarContentView::activateWindowDeferred(uint32_t windowID) {
    thumbnailPopups_->dismissThumbnailPopupImmediate();
    std::weak_ptr<BarViewModel> model = viewModel_;
    mainQueue()->async([model, windowID] {
        if (auto m = model.lock()) m->activateWindow(windowID, false);
    });
}

void BarContentView::barLeftItsPlace(const Panel& barPanel) {
    thumbnailPopups_->dismissThumbnailPopupImmediate();
    platform_.windowing.cancelMenuTracking(barPanel);
    barMoves = *barMoves + 1;
}

void BarContentView::screensChanged() {
    thumbnailPopups_->dismissThumbnailPopupImmediate();
    barMoves = *barMoves + 1;
}

BarMoveObserver BarContentView::observeMoves(std::weak_ptr<BarContentView> bar) {
    return [bar](std::function<void()> handler) {
        auto view = bar.lock();
        if (!view) return Subscription();
        return view->barMoves.subscribeToChanges([handler = std::move(handler)](uint64_t) { handler(); });
    };
}

void BarContentView::quitApp(uint32_t windowID) {
    const auto& windows = viewModel_->windowStore()->windows();
    auto tracked = windows.find(windowID);
    if (tracked == windows.end()) return;
    const int32_t pid = tracked->second.pid;
    auto app = platform_.workspace.runningApplication(pid);
    if (!app || app->isTerminated) return;
    viewModel_->quitAsked(pid);
    // Asked on the application's worker, after what it was asked before.
    platform_.appWorkers.ask(
        pid, [workspace = &platform_.workspace, pid] { (void)workspace->terminateApplication(pid); });
}

// --- Dragging ---
// The handlers read the row as last shown, so a chip that left the row mid-drag is known.

void BarContentView::pinnedDragChanged(const std::string& id, const DragValue& value) {
    if (!draggedPinnedBundleID_) {
        draggedPinnedBundleID_ = id;
        pinnedDragStartFrames_ = pinnedChipFrames_;
    }
    pinnedDragTranslation_ = value.translation;
    pinnedDragInsertionIndex_ = reorder::insertionIndex(id, value, shown_.visiblePinnedBundleIDs,
                                                        pinnedDragStartFrames_, pinnedChipFrames_);
    setNeedsUpdate();
}

void BarContentView::pinnedDragEnded(const std::string& id, const DragValue& value) {
    const std::vector<std::string> visible = shown_.visiblePinnedBundleIDs;
    const std::vector<std::string> barPins = pinStore_->pinnedAppIDs(PinDestination::bar());
    const int k = reorder::insertionIndex(id, value, visible, pinnedDragStartFrames_, pinnedChipFrames_);
    const auto target = reorder::pinnedDropTargetAppID(id, k, visible, barPins);
    const auto preview = reorder::previewOrder(id, k, visible);
    draggedPinnedBundleID_.reset();
    pinnedDragStartFrames_.clear();
    pinnedDragTranslation_ = {};
    pinnedDragInsertionIndex_.reset();
    setNeedsUpdate();
    // A chip that left the row mid-drag is not dropped anywhere.
    if (contains(visible, id) && preview != visible)
        pinStore_->movePinnedApp(id, target, PinDestination::bar());
}

void BarContentView::chipDragChanged(const std::string& id, const DragValue& value) {
    if (!draggedChipID_) {
        draggedChipID_ = id;
        chipDragStartFrames_ = chipFrames_;
        thumbnailPopups_->dismissThumbnailPopupImmediate();
    }
    chipDragTranslation_ = value.translation;
    chipDragInsertionIndex_ =
        reorder::insertionIndex(id, value, shown_.visibleChipIDs(), chipDragStartFrames_, chipFrames_);
    setNeedsUpdate();
}

void BarContentView::chipDragEnded(const std::string& id, const DragValue& value) {
    const std::vector<std::string> visible = shown_.visibleChipIDs();
    const int k = reorder::insertionIndex(id, value, visible, chipDragStartFrames_, chipFrames_);
    const auto target = reorder::chipDropTargetID(id, k, visible);
    const auto preview = reorder::previewOrder(id, k, visible);
    draggedChipID_.reset();
    chipDragStartFrames_.clear();
    chipDragTranslation_ = {};
    chipDragInsertionIndex_.reset();
    setNeedsUpdate();
    if (contains(visible, id) && preview != visible) viewModel_->moveChip(id, target, spaceID_);
}

}  // namespace qv
