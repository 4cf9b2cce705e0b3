#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bar/BarManager.h"

namespace qv {

// Reaches what the bar manager keeps to itself: the services it started, the switches and moves it
// holds pending, what the cursor diagnostics saw last, and the switches and moves only its own
// views and the tiling controller ask of it.
struct BarManagerProbe {
    static const std::shared_ptr<MouseDisplayTracker>& mouseDisplayTracker(const BarManager& bar) {
        return bar.mouseDisplayTracker_;
    }
    static const std::shared_ptr<WindowAvoidanceManager>& avoidanceManager(const BarManager& bar) {
        return bar.avoidanceManager_;
    }
    static const std::map<uint64_t, std::shared_ptr<BarPanel>>& fullscreenPanels(const BarManager& bar) {
        return bar.fullscreen_->panels();
    }
    static const std::optional<WindowMoveController::PendingDrag>& pendingWindowMoveDrag(
        const BarManager& bar) {
        return bar.windowMoves_->pendingDrag();
    }
    static const std::optional<FullscreenStandIns::PendingAXActivation>& pendingFullscreenAXActivation(
        const BarManager& bar) {
        return bar.fullscreen_->pendingAXActivation();
    }
    static const std::optional<std::string>& lastCursorOwnershipLogSignature(const BarManager& bar) {
        return bar.cursorDiagnostics_->lastLogSignature();
    }
    static Seconds lastCursorOwnershipLogAt(const BarManager& bar) {
        return bar.cursorDiagnostics_->lastLogAt();
    }

    static void switchToSpace(BarManager& bar, uint64_t spaceID,
                              std::optional<RunningApplication> yieldingBackTo) {
        bar.switcher_->switchToSpace(spaceID, std::move(yieldingBackTo));
    }
    static void switchToFullscreenSpace(BarManager& bar, uint64_t spaceID) {
        bar.fullscreen_->switchToFullscreenSpace(spaceID);
    }
    static void cleanupFullscreenProxySwitchIfNeeded(BarManager& bar, uint64_t spaceID) {
        bar.fullscreen_->cleanupFullscreenProxySwitchIfNeeded(spaceID);
    }
    static void moveWindow(BarManager& bar, uint32_t windowID, int toDesktopNumber) {
        bar.windowMoves_->moveWindow(windowID, toDesktopNumber);
    }
};

}  // namespace qv
