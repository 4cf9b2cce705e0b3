// What the bar tells the window server about the strips it occupies, and the bars the diagnostics
// of who owns the pointer look at.
#include "bar/BarGeometry.h"
#include "bar/BarManager.h"
#include "platform/Windowing.h"

namespace qv {

bool BarManager::sendDockStrip(const Rect& screenFrame, double height) {
    WindowServer& ws = platform_.windowServer;
    const double primaryMaxY = spaceWindows_.primaryScreenMaxY(platform_.displays.screens());
    const Rect r = dockStripRect(screenFrame, height, primaryMaxY);
    return ws.setDockRectWithOrientation(ws.mainConnectionID(), 0, 0, r.minX(), r.minY(), r.width(),
                                         r.height()) == 0;
}

void BarManager::applyDockRectRegistrations() {
    applyDockRectRegistrations(barSpaces(), platform_.displays.screens());
}

void BarManager::applyDockRectRegistrations(const std::vector<SpaceInfo>& desktops,
                                            const std::vector<Screen>& screens) {
    const double height = qv::barHeight(metrics_.barSize);
    std::map<uint32_t, DockRectRegistration> wanted;
    std::map<uint32_t, Screen> screenByNumber;
    for (const Screen& screen : coveredScreensForBar(desktops, screens)) {
        const auto number = SpaceWindows::displayID(screen);
        if (!number) continue;
        wanted[*number] = DockRectRegistration{screen.frame, height};
        screenByNumber[*number] = screen;
    }
    // Only what the window server took counts as registered: a refused strip is sent again by the
    // next pass, and a stale one whose clearing was refused is cleared again.
    std::map<uint32_t, DockRectRegistration> applied;
    for (const auto& [number, registration] : wanted) {
        auto previous = appliedDockRectRegistrations_.find(number);
        if ((previous != appliedDockRectRegistrations_.end() && previous->second == registration) ||
            sendDockStrip(screenByNumber[number].frame, registration.barHeight))
            applied[number] = registration;
    }
    std::map<uint32_t, Screen> current;
    for (const Screen& screen : screens) {
        if (auto number = SpaceWindows::displayID(screen)) current.emplace(*number, screen);
    }
    for (const auto& [number, registration] : appliedDockRectRegistrations_) {
        if (wanted.contains(number)) continue;
        auto screen = current.find(number);
        // A display no screen reports now (asleep, or away for a moment) may come back still
        // holding its strip: its entry stays, to be cleared then. Its frame is forgotten, so that a
        // bar it carries again is sent afresh.
        if (screen == current.end()) {
            applied[number] = DockRectRegistration{Rect{}, registration.barHeight};
            continue;
        }
        if (!sendDockStrip(screen->second.frame, 0)) applied[number] = registration;
    }
    appliedDockRectRegistrations_ = std::move(applied);
}

void BarManager::applyEdgeReservationsIfNeeded() {
    if (!debug_.edgeReservationEnabled) return;
    const double height = qv::barHeight(metrics_.barSize);
    // Nothing is remembered: every pass reserves every desktop's strip again.
    for (const auto& [spaceID, panel] : panels_) spaceWindows_.setBottomEdgeReservation(spaceID, height);
}

// --- Cursor-ownership diagnostics ---

std::vector<std::shared_ptr<BarPanel>> BarManager::visiblePanelsForCursorDiagnostics() const {
    std::vector<std::shared_ptr<BarPanel>> out;
    auto consider = [&](const std::shared_ptr<BarPanel>& panel) {
        if (panel->isVisible() && (panel->occlusionState() & 2u)) out.push_back(panel);
    };
    for (const auto& [id, panel] : panels_) consider(panel);
    for (const auto& [key, panel] : mirrors_->panels()) consider(panel);
    return out;
}

}  // namespace qv
