// SimDesktop: displays that go, change their frame or sleep, and what the system tells of it.
#include <algorithm>
#include <utility>

#include "sim/SimAccessibility.h"
#include "sim/SimDesktop.h"
#include "sim/SimWindowing.h"

namespace qv {

namespace {

// Where the window server puts a window of an unplugged display: at the same place relative to
// the display that takes it, kept on that display and below its menu bar as far as it fits.
Rect placedOn(const Rect& window, const Rect& from, const Rect& to, double menuBar) {
    double x = window.minX() - from.minX() + to.minX();
    double y = window.minY() - from.minY() + to.minY();
    x = std::clamp(x, to.minX(), std::max(to.minX(), to.maxX() - window.width()));
    y = std::clamp(y, to.minY() + menuBar, std::max(to.minY() + menuBar, to.maxY() - window.height()));
    return Rect{x, y, window.width(), window.height()};
}

// Where a monitor plugged back comes: where it was, unless a display connected meanwhile stands
// there. The window server never lets displays overlap; it then puts it beside the others, right
// of the rightmost, at the height it had.
Rect freePlace(const Rect& remembered, const std::vector<SimDisplay>& connected) {
    if (std::none_of(connected.begin(), connected.end(),
                     [&](const SimDisplay& d) { return d.frame.intersects(remembered); }))
        return remembered;
    double right = connected.front().frame.maxX();
    for (const SimDisplay& d : connected) right = std::max(right, d.frame.maxX());
    return Rect{right, remembered.minY(), remembered.width(), remembered.height()};
}

}  // namespace

const std::shared_ptr<Queue>& SimDesktop::serverQueue() {
    if (!serverQueue_) serverQueue_ = runtime_.makeSerialQueue("sim.window-server");
    return serverQueue_;
}

void SimDesktop::removeDisplay(uint32_t displayID) {
    std::unique_lock lock(world_);
    auto it = std::find_if(displays_.begin(), displays_.end(),
                           [&](const SimDisplay& d) { return d.id == displayID; });
    if (it == displays_.end()) return;
    const std::set<uint32_t> shownThere = windowsShownOn(displayID);
    SimDisplay removed = *it;
    const double oldPrimaryHeight = primaryHeight();
    displays_.erase(it);
    dockRects.erase(displayID);
    // The primary display went: the next one takes its place at the origin, and every frame is
    // given from there, the windows' and the unplugged display's own included.
    Point moved;
    if (!displays_.empty() && removed.frame.origin == Point{0, 0}) {
        moved = Point{-displays_.front().frame.minX(), -displays_.front().frame.minY()};
        removed.frame = removed.frame.offsetBy(moved.x, moved.y);
        moveGlobalSpace(moved);
    }
    unplugged_.push_back(removed);
    const SimDisplay* primary = primaryDisplay();
    SimDisplay* target = primary ? &displays_[static_cast<size_t>(primary - displays_.data())] : nullptr;
    if (!target) {
        // Nowhere to go: the desktops go, and their windows are on none.
        for (uint64_t s : removed.spaces) removeSpace(s);
        lock.unlock();
        postScreenParametersChanged();
        return;
    }
    // The desktop it showed joins the one the primary display shows; its other desktops move to
    // the primary display, after that display's own.
    const uint64_t merged = target->activeSpace ? removed.activeSpace : 0;
    for (uint64_t s : removed.spaces) {
        if (s == merged) continue;
        spaces_[s].displayID = target->id;
        target->spaces.push_back(s);
    }
    if (!target->activeSpace) target->activeSpace = removed.activeSpace;
    if (merged) {
        spaces_.erase(merged);
        edgeReservations.erase(merged);
        windowsChanged();
        for (auto& [id, w] : windows_) {
            if (w.spaces.erase(merged)) w.spaces.insert(target->activeSpace);
        }
    }
    relocations_.push_back(serverQueue()->asyncAfter(
        kWindowsFollowScreenChange,
        [this, shownThere, from = removed.frame] { relocateWindows(shownThere, from); }));
    lock.unlock();
    if (moved != Point{}) windowing_->globalSpaceMoved(moved, oldPrimaryHeight);
    windowing_->carryPointerOntoDisplay();
    // The system tells of the change first; the windows follow.
    postScreenParametersChanged();
}

void SimDesktop::moveGlobalSpace(Point by) {
    std::lock_guard lock(world_);
    for (SimDisplay& d : displays_) d.frame = d.frame.offsetBy(by.x, by.y);
    for (SimDisplay& d : unplugged_) d.frame = d.frame.offsetBy(by.x, by.y);
    for (auto& [id, strip] : dockRects) strip = strip.offsetBy(by.x, by.y);
    if (grab_) {
        grab_->startFrame = grab_->startFrame.offsetBy(by.x, by.y);
        grab_->start = Point{grab_->start.x + by.x, grab_->start.y + by.y};
    }
    windowsChanged();
    for (auto& [id, w] : windows_) {
        const Rect previous = w.frame;
        w.frame = w.frame.offsetBy(by.x, by.y);
        // Each application hears that its windows moved, as their frames did; ours learn it from AppKit.
        if (w.ownerPID != ownPID_) accessibility_->windowFrameChanged(w, previous);
    }
}

uint32_t SimDesktop::reconnectDisplay(const std::string& name, std::optional<Rect> frame, int desktops) {
    std::unique_lock lock(world_);
    auto it = std::find_if(unplugged_.rbegin(), unplugged_.rend(),
                           [&](const SimDisplay& d) { return d.name == name; });
    if (it == unplugged_.rend()) return 0;
    const SimDisplay monitor = *it;
    unplugged_.erase(std::next(it).base());
    if (!frame) frame = freePlace(monitor.frame, displays_);
    lock.unlock();
    return connectDisplay(monitor.name, *frame, desktops, monitor.uuid);
}

std::set<uint32_t> SimDesktop::windowsShownOn(uint32_t displayID) const {
    std::set<uint32_t> out;
    for (const auto& [id, w] : windows_) {
        if (const SimDisplay* d = displayContaining(w.frame); d && d->id == displayID) out.insert(id);
    }
    return out;
}

Rect SimDesktop::placedOnDisplay(const Rect& window, const Rect& from, const SimDisplay& to) const {
    return placedOn(window, from, to.frame, visibleFrame(to).minY() - to.frame.minY());
}

void SimDesktop::relocateWindows(const std::set<uint32_t>& windowIDs, const Rect& from,
                                 uint32_t toDisplayID) {
    std::vector<std::pair<uint32_t, Rect>> ours;
    {
        std::lock_guard lock(world_);
        const SimDisplay* target = toDisplayID ? display(toDisplayID) : nullptr;
        if (!target) target = primaryDisplay();
        if (!target) return;
        for (uint32_t id : windowIDs) {
            SimWindow* w = window(id);
            // One that was put on a display meanwhile stays where it was put.
            if (!w || std::any_of(displays_.begin(), displays_.end(),
                                  [&](const SimDisplay& d) { return d.frame.intersects(w->frame); }))
                continue;
            const Rect frame = placedOnDisplay(w->frame, from, *target);
            if (w->ownerPID == ownPID_) {
                ours.emplace_back(id, frame);
                continue;
            }
            const Rect previous = w->frame;
            w->frame = frame;
            // The application hears that its window moved, as from any move the system makes.
            accessibility_->windowFrameChanged(*w, previous);
        }
    }
    for (const auto& [id, frame] : ours) windowing_->relocatePanel(id, frame);
}

// AppKit gives our windows and the pointer their new coordinates on the main thread.
void SimWindowing::globalSpaceMoved(Point by, double oldPrimaryHeight) {
    if (!sim_.runtime().mainQueue()->isCurrent()) {
        sim_.runtime().mainQueue()->async(
            [this, by, oldPrimaryHeight] { globalSpaceMoved(by, oldPrimaryHeight); });
        return;
    }
    const double height = sim_.primaryHeight();
    if (pointerMoved_) {
        const Point ws = flipVertically(mouse_, oldPrimaryHeight);
        mouse_ = flipVertically(Point{ws.x + by.x, ws.y + by.y}, height);
    }
    for (auto& p : panels()) {
        std::optional<Rect> frame;
        {
            std::lock_guard lock(sim_.worldMutex());
            if (const SimWindow* w = std::as_const(sim_).window(p->windowNumber()))
                frame = flipVertically(w->frame, height);
        }
        if (frame) p->globalSpaceMoved(*frame);
    }
}

void SimWindowing::carryPointerOntoDisplay() {
    if (!sim_.runtime().mainQueue()->isCurrent()) {
        sim_.runtime().mainQueue()->async([this] { carryPointerOntoDisplay(); });
        return;
    }
    // Until the user moves it, the pointer stands at the primary display's centre, wherever that is.
    if (!pointerMoved_) return;
    const double height = sim_.primaryHeight();
    const Point at = flipVertically(mouse_, height);
    Point carried;
    {
        std::lock_guard lock(sim_.worldMutex());
        const std::vector<SimDisplay>& displays = sim_.displays();
        const SimDisplay* primary = sim_.primaryDisplay();
        if (!primary || std::any_of(displays.begin(), displays.end(),
                                    [&](const SimDisplay& d) { return d.frame.contains(at); }))
            return;
        // The frame's far edges lie just outside it.
        const Rect& f = primary->frame;
        carried = {std::clamp(at.x, f.minX(), std::max(f.minX(), f.maxX() - 1)),
                   std::clamp(at.y, f.minY(), std::max(f.minY(), f.maxY() - 1))};
    }
    mouse_ = flipVertically(carried, height);
    // The window server posts the move like one of the user's: taps, monitors and tracking areas
    // hear of it.
    mouseMove(mouse_);
}

void SimDesktop::setDisplayFrame(uint32_t displayID, Rect frame) {
    {
        std::lock_guard lock(world_);
        auto it = std::find_if(displays_.begin(), displays_.end(),
                               [&](const SimDisplay& d) { return d.id == displayID; });
        if (it == displays_.end() || it->frame == frame) return;
        std::set<uint32_t> shownThere = windowsShownOn(displayID);
        // Only a window that lay on the display itself is its to keep reachable.
        std::erase_if(shownThere, [&](uint32_t id) { return !windows_.at(id).frame.intersects(it->frame); });
        const Rect from = it->frame;
        it->frame = frame;
        relocations_.push_back(serverQueue()->asyncAfter(
            kWindowsFollowScreenChange,
            [this, shownThere, from, displayID] { relocateWindows(shownThere, from, displayID); }));
    }
    windowing_->carryPointerOntoDisplay();
    postScreenParametersChanged();
}

void SimDesktop::setScreensAvailable(bool available) {
    if (available == screensAvailable_) return;
    screensAvailable_ = available;
    postScreenParametersChanged();
}

void SimDesktop::postScreenParametersChanged() {
    if (holdScreenChange_) return;
    for (int i = 0; i < std::max(1, screenChangeNotices); ++i)
        notifications_.post(notifications::kApplicationDidChangeScreenParameters);
}

}  // namespace qv
