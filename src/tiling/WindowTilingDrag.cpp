// The mouse side of tiling: from a left press on a window to its release. A session is classified
// at the first frame change of a grabbed window as a move (flyout, edge snaps, natural size back),
// an edge resize that neighbours follow, or nothing.
#include <cmath>

#include "tiling/TilingDragRules.h"
#include "tiling/WindowTilingController.h"

namespace qv {

namespace {

using Controller = WindowTilingController;

// Maps each edge snap to its share of the usable frame as unit fractions (x, y, width, height);
// the return after the switch answers a value outside the three enumerators with the full frame.
Rect unitRect(Controller::EdgeSnapKind kind) {
    switch (kind) {
        case Controller::EdgeSnapKind::fill:
            return {0, 0, 1, 1};
        case Controller::EdgeSnapKind::leftHalf:
            return {0, 0, 0.5, 1};
        case Controller::EdgeSnapKind::rightHalf:
            return {0.5, 0, 0.5, 1};
    }
    return {0, 0, 1, 1};
}

// The smallest rectangle on whole points that holds the frame.
Rect integral(const Rect& r) {
    // Floors the origin and ceils the far edges, so the result covers the input: {10.4, 20.6,
    // 100.2, 50} gives x 10, y 20, width ceil(110.6) − 10 = 101, height ceil(70.6) − 20 = 51.
    const double x = std::floor(r.minX()), y = std::floor(r.minY());
    return {x, y, std::ceil(r.maxX()) - x, std::ceil(r.maxY()) - y};
}

// The Accessibility worker addresses a window by its process and window id together.
WindowTilingAX::WindowKey keyOf(const Controller::WindowSnapshot& w) {
    return {w.pid, w.id};
}

}  // namespace

// --- Session ---

void Controller::beginSession(Point point, const std::vector<WindowSnapshot>& windows,
                              std::optional<uint32_t> hit) {
    // No session starts while every tiling feature is off or nothing lies under the press; the
    // frontmost grabbed window is only a first guess at the target, which update may replace.
    auto grabbed = windowsGrabbed(point, windows, hit);
    if (!isAnyFeatureEnabled() || grabbed.empty()) return;
    session_ = Session{grabbed.front(), std::move(grabbed), point, windows, Pending{}};
}

Controller::Phase Controller::classify(const Session& session, const Rect& frame) {
    // A move needs snap layouts on; a resize needs the adjacent-resize setting and a display,
    // found at the centre of the old frame, that allows tiling. Without that display's geometry
    // the old frame bounds the plan.
    const DragClass c = classifyDrag(session.target.frame, frame, session.pressPoint);
    switch (c.kind) {
        case DragClass::Kind::pending:
            return Pending{};
        case DragClass::Kind::ignored:
            return Ignored{};
        case DragClass::Kind::move:
            if (!settings().snapLayoutsEnabled) return Ignored{};
            return MoveState{std::nullopt, c.naturalSize, std::nullopt, std::nullopt, false};
        case DragClass::Kind::resize: {
            if (!settings().resizeAdjacentWindowsEnabled) return Ignored{};
            const Rect& old = session.target.frame;
            auto display = displayAt({old.midX(), old.midY()});
            if (!display || !tilingAllowed(*display)) return Ignored{};
            auto g = geometry(*display);
            return makeResizePlan(session.target, session.windows, g ? g->screen : old);
        }
    }
    return Ignored{};
}

// The phase is decided once, at the first frame change; Ignored sessions do nothing until release.
void Controller::update(Point pointer) {
    if (!session_) return;
    if (std::holds_alternative<MoveState>(session_->phase)) {
        updateMove(pointer);
    } else if (std::holds_alternative<AdjacentResizePlan>(session_->phase)) {
        if (auto frame = currentFrame(session_->target.id)) updateResize(*frame);
    } else if (std::holds_alternative<Pending>(session_->phase)) {
        const Point press = session_->pressPoint;
        // Far from the press with no frame change yet, the session gives up: a press at (100, 100)
        // and a pointer at (400, 500) are 500 points apart, past 400, so the drag stays Ignored.
        if (std::hypot(pointer.x - press.x, pointer.y - press.y) > kAbandonDistance) {
            session_->phase = Ignored{};
            return;
        }
        std::optional<Rect> frame;
        for (const WindowSnapshot& w : session_->grabbed) {
            auto bounds = currentFrame(w.id);
            if (!bounds || *bounds == w.frame) continue;
            // The first grabbed window whose frame changed is the one being dragged.
            session_->target = w;
            frame = bounds;
            break;
        }
        if (!frame) return;
        // The target was just reassigned to the changed window, so classify compares against that
        // window's snapshot frame.
        session_->phase = classify(*session_, *frame);
        if (std::holds_alternative<MoveState>(session_->phase)) {
            // startMove must come first because updateMove reads MoveState; with canTile still
            // unanswered this first updateMove only clears, and the worker's answer calls
            // updateMove again.
            startMove(pointer, *frame);
            updateMove(pointer);
        } else if (std::holds_alternative<AdjacentResizePlan>(session_->phase)) {
            updateResize(*frame);
        }
    }
}

void Controller::finishSession(Point) {
    if (!session_) return;
    // Only one of flyout and edge snap can be set at release, since updateMove clears the edge
    // snap whenever it shows the flyout; neither means a plain move with no snap.
    if (auto* move = std::get_if<MoveState>(&session_->phase)) {
        std::optional<Rect> frame;
        if (move->flyout && move->flyout->hoveredZone) {
            const FlyoutState& f = *move->flyout;
            const ZoneID z = *f.hoveredZone;
            frame = SnapLayout::frame(f.metrics.layouts[z.layout].zones[z.zone], f.usableFrame, f.margin);
        } else if (move->edgeSnap) {
            frame = move->edgeSnap->frame;
        }
        if (frame) snap(session_->target, *frame, move->naturalSize);
    } else if (auto* plan = std::get_if<AdjacentResizePlan>(&session_->phase)) {
        const AdjacentResizePlan finished = *plan;
        // The release's frames go after the worker's reset, which forgets the pending ones.
        dropSession();
        if (auto current = currentFrame(finished.target().id))
            submitFollowerFrames(finished.frames(*current), finished);
        // Applications settle their frames a little later: follow once more, twice.
        for (Seconds delay : kFollowerResendDelays) resendFollowers(delay, finished);
    }
    // The resize branch has already dropped the session; every other phase is dropped here.
    if (session_) dropSession();
}

// --- Moves ---

void Controller::startMove(Point pointer, const Rect& frame) {
    const WindowSnapshot target = session_->target;
    auto& move = std::get<MoveState>(session_->phase);
    // take removes the record whether or not it is used, so a snapped window that is moved loses
    // its record until its next snap stores a new one.
    auto record = snapRecords_.take(target.id);
    const Rect& snapshot = target.frame;
    // Restores the natural size only when the frame kept its size, so this is a move rather than a
    // resize, and the snapshot is within 2 points of the snapped frame: a 961×1079 snapshot
    // against a 960×1080 record differs by 1 in each and qualifies.
    if (record && frame.size == snapshot.size &&
        std::abs(snapshot.width() - record->snappedFrame.width()) < kNaturalSizeTolerance &&
        std::abs(snapshot.height() - record->snappedFrame.height()) < kNaturalSizeTolerance) {
        // Still at its snapped size: it gets its own size back under the pointer at once.
        ax_->setFrameDuringDrag(
            naturalSizeFrame(snapshot, session_->pressPoint, pointer, record->naturalSize), keyOf(target));
        move.naturalSize = record->naturalSize;
    }
    std::weak_ptr<WindowTilingController> weak = weak_from_this();
    const uint32_t id = target.id;
    // The answer is dropped if the session ended, now targets another window, or is no longer a
    // move.
    ax_->checkEligibility(keyOf(target), [weak, id](WindowTilingAX::Eligibility verdict) {
        auto self = weak.lock();
        if (!self || !self->session_ || self->session_->target.id != id) return;
        auto* m = std::get_if<MoveState>(&self->session_->phase);
        if (!m) return;
        m->canTile = verdict.canTile;
        // Where the pointer is now, not where it was when the question was asked.
        if (auto event = self->platform_.events.create()) self->updateMove(event->location);
    });
}

void Controller::clearMove(MoveState& move) {
    move.flyout.reset();
    move.edgeSnap.reset();
    hideFlyout();
}

void Controller::updateMove(Point p) {
    auto& move = std::get<MoveState>(session_->phase);
    // canTile must be true, not merely answered: none and false both keep the move free of flyout
    // and snaps.
    if (move.canTile != true || move.dismissedByEscape) return clearMove(move);
    const auto display = displayAt(p);
    if (!display || !tilingAllowed(*display)) return clearMove(move);
    const auto g = geometry(*display);
    if (!g) return clearMove(move);
    const Rect& screen = g->screen;
    // The band is the menu bar strip, at least 6 points tall: with the visible frame starting 25
    // below a screen at 0, the pointer counts as in the band up to y 26; with no menu bar, up to y
    // 7.
    const double bandBottom = std::max(g->visible.minY(), screen.minY() + kMenuBarBand);
    const bool inBand = p.y <= bandBottom + 1;
    auto reachOver = [&](const SnapFlyoutMetrics& metrics) {
        // Half the flyout width plus 16, but never beyond half the screen: a 400-wide flyout on a
        // 1440-wide screen reaches 216 either side of 720, so x 504 to 936.
        const double reach = std::min(metrics.size.width * 0.5 + kFlyoutReachExtra, screen.width() * 0.5);
        return p.x >= screen.midX() - reach && p.x <= screen.midX() + reach;
    };

    // A flyout belongs to one display and its shape; its zones were computed from that geometry.
    if (move.flyout && (move.flyout->displayID != *display || move.flyout->screenFrame != screen ||
                        move.flyout->visibleFrame != g->visible)) {
        // The pointer went on to another display, or its display changed shape: the flyout of what
        // was there goes, with the zones it would have snapped to.
        move.flyout.reset();
        hideFlyout();
    }
    if (move.flyout) {
        FlyoutState& f = *move.flyout;
        const bool over = inBand && reachOver(f.metrics);
        // Outside the band the flyout survives while the pointer stays within 28 points of its
        // frame, so the pointer can go down into it from the menu bar.
        const Rect keepAlive = f.frame.insetBy(-kFlyoutKeepAlive, -kFlyoutKeepAlive);
        if (over || (!inBand && keepAlive.contains(p))) {
            // Zones are looked up in the flyout's own coordinates, relative to its top-left
            // corner.
            auto zone = f.metrics.zone({p.x - f.frame.minX(), p.y - f.frame.minY()});
            if (zone != f.hoveredZone) {
                f.hoveredZone = zone;
                showHover(f, session_->target.id);
            }
            return;  // no edge snaps while the flyout stays
        }
        // The pointer left both the band's reach and the keep-alive area: the flyout goes and edge
        // snaps are considered below.
        move.flyout.reset();
        hideFlyout();
    } else if (inBand) {
        const Rect& usable = g->usable;
        // Height is held at least 1 so a degenerate usable frame cannot divide by zero.
        const double aspect = usable.width() / std::max(1.0, usable.height());
        SnapFlyoutMetrics metrics(SnapLayout::presets(aspect, usable.width()), aspect);
        if (reachOver(metrics)) {
            move.edgeSnap.reset();
            if (previewPanel()->isVisible()) previewPanel_->orderOut();
            // Centred horizontally on the screen and 6 points below the top of the visible frame,
            // rounded to whole points.
            const Rect frame{std::round(screen.midX() - metrics.size.width * 0.5),
                             std::round(std::max(g->visible.minY(), screen.minY()) + kFlyoutBelowMenuBar),
                             metrics.size.width, metrics.size.height};
            auto& panel = flyoutPanel();
            panel->layoutView()->setMetrics(metrics);
            panel->layoutView()->setHighlightedZone(std::nullopt);
            panel->show(toScreenCoordinates(frame));
            startEscapeWatch();
            // The margin is fixed now, so every zone frame of this flyout, hover preview and
            // release alike, uses the same one.
            move.flyout = FlyoutState{*display,           screen,       g->visible, usable,
                                      std::move(metrics), tileMargin(), frame,      std::nullopt};
            return;
        }
    }

    const auto kind = edgeSnapKind(p, inBand, screen);
    if (!kind) {
        if (move.edgeSnap) {
            move.edgeSnap.reset();
            hideFlyout();
        }
        return;
    }
    // Same kind on the same display: the preview already shows this frame.
    if (move.edgeSnap && move.edgeSnap->kind == *kind && move.edgeSnap->displayID == *display) return;
    const Rect frame = SnapLayout::frame(unitRect(*kind), g->usable, tileMargin());
    move.edgeSnap = EdgeSnap{*display, *kind, frame};
    previewPanel()->show(toScreenCoordinates(frame), session_->target.id);
    startEscapeWatch();
}

std::optional<Controller::EdgeSnapKind> Controller::edgeSnapKind(Point p, bool inMenuBar,
                                                                 const Rect& screen) const {
    // Left snaps within 3 points of the left edge and right within 4 of the right edge, and only
    // when probing just beyond that edge finds no other display.
    if (inMenuBar) return EdgeSnapKind::fill;
    // Only the desktop's outer edges snap; an edge shared with another display does not.
    if (p.x <= screen.minX() + 3 && !displayAt({screen.minX() - 1, p.y})) return EdgeSnapKind::leftHalf;
    if (p.x >= screen.maxX() - 4) {
        if (!displayAt({screen.maxX(), p.y})) return EdgeSnapKind::rightHalf;
        return std::nullopt;
    }
    return std::nullopt;
}

// The preview is shown beneath the dragged window, whose id is passed as below; no hovered zone
// hides the preview.
void Controller::showHover(const FlyoutState& flyout, uint32_t below) {
    flyoutPanel()->layoutView()->setHighlightedZone(flyout.hoveredZone);
    if (!flyout.hoveredZone) {
        if (previewPanel()->isVisible()) previewPanel_->orderOut();
        return;
    }
    const ZoneID z = *flyout.hoveredZone;
    const Rect frame =
        SnapLayout::frame(flyout.metrics.layouts[z.layout].zones[z.zone], flyout.usableFrame, flyout.margin);
    previewPanel()->show(toScreenCoordinates(frame), below);
}

void Controller::startEscapeWatch() {
    // One polling timer per controller; a second request while it runs does nothing.
    if (escapeWatch_) return;
    std::weak_ptr<WindowTilingController> weak = weak_from_this();
    EventTaps* taps = &platform_.eventTaps;
    escapeWatch_ = platform_.runtime.mainQueue()->scheduleTimer(
        kEscapePollInterval, kEscapePollInterval, 0, [weak, taps] {
            // Escape's state is polled every 0.03 s; the callback runs only while the key is held
            // down.
            if (!taps->eventSourceKeyState(EventSourceStateID::combinedSessionState, kEscapeKeyCode)) return;
            if (auto self = weak.lock()) self->handleEscapeWhileFlyoutShown();
        });
}

void Controller::handleEscapeWhileFlyoutShown() {
    if (!session_) return;
    auto* move = std::get_if<MoveState>(&session_->phase);
    if (!move) return;
    // The rest of the drag is a plain move: no flyout, no preview, no snap on release.
    move->dismissedByEscape = true;
    clearMove(*move);
}

// --- Edge resizes ---

void Controller::updateResize(const Rect& frame) {
    auto& plan = std::get<AdjacentResizePlan>(session_->phase);
    // Dividers accumulate across the drag, measured against the target's frame at the press.
    plan.addDividers(movedEdges(session_->target.frame, frame));
    submitFollowerFrames(plan.frames(frame), plan);
}

void Controller::submitFollowerFrames(const std::unordered_map<uint32_t, Rect>& frames,
                                      const AdjacentResizePlan& plan) {
    if (frames.empty()) return;
    std::map<uint32_t, int32_t> pids;
    for (const auto& w : plan.followers()) pids[w.id] = w.pid;
    std::map<WindowTilingAX::WindowKey, Rect> live;
    for (const auto& [id, frame] : frames) {
        auto pid = pids.find(id);
        // Only followers of the plan, whose pid is known, are sent, and a frame under 1 point in
        // either dimension is skipped.
        if (pid == pids.end() || frame.width() < 1 || frame.height() < 1) continue;
        live[{pid->second, id}] = integral(frame);
    }
    ax_->submitLiveFrames(live);
}

// The plan is held by value, since the session that owned it has already been dropped at release.
void Controller::resendFollowers(Seconds delay, AdjacentResizePlan plan) {
    std::weak_ptr<WindowTilingController> weak = weak_from_this();
    platform_.runtime.mainQueue()->asyncAfter(delay, [weak, plan = std::move(plan)] {
        auto self = weak.lock();
        if (!self) return;
        if (auto current = self->currentFrame(plan.target().id))
            self->submitFollowerFrames(plan.frames(*current), plan);
    });
}

// --- Snapping ---

std::function<void(std::optional<Rect>)> Controller::recordingCompletion(uint32_t windowID, Rect requested,
                                                                         Size naturalSize) {
    std::weak_ptr<WindowTilingController> weak = weak_from_this();
    // Stores the record even when the controller is no longer dragging; a later move or key snap
    // reads it to give the window its natural size back.
    return [weak, windowID, requested, naturalSize](std::optional<Rect> reported) {
        // What the application accepted, or what was asked when nothing could be read back.
        if (auto self = weak.lock())
            self->snapRecords_.store(windowID, {naturalSize, reported.value_or(requested)});
    };
}

void Controller::snap(const WindowSnapshot& window, const Rect& frame, Size naturalSize) {
    const auto key = keyOf(window);
    ax_->setFrame(frame, key, recordingCompletion(window.id, frame, naturalSize));
    std::weak_ptr<WindowTilingController> weak = weak_from_this();
    // Two rechecks, at 0.3 and 0.7 s, resend the frame if the window drifted from it.
    for (Seconds delay : kSnapRecheckDelays) {
        platform_.runtime.mainQueue()->asyncAfter(delay, [weak, key, frame, naturalSize] {
            auto self = weak.lock();
            if (!self) return;
            // A window grabbed again since the snap belongs to that drag now.
            if (self->session_ && self->session_->target.id == key.windowID) return;  // dragged again
            auto current = self->currentFrame(key.windowID);
            if (!current || *current == frame) return;
            // A frame the application chose itself is in its record: leave it alone.
            auto record = self->snapRecords_.find(key.windowID);
            if (record && record->snappedFrame == *current) return;
            self->applySnap(frame, key, naturalSize);
        });
    }
}

// Each resend stores a fresh record through the same completion as the first snap.
void Controller::applySnap(const Rect& frame, WindowTilingAX::WindowKey key, Size naturalSize) {
    ax_->setFrame(frame, key, recordingCompletion(key.windowID, frame, naturalSize));
}

}  // namespace qv
