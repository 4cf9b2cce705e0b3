// Carrying another application's window to another desktop the way the user does: the title bar is
// grabbed with synthesised mouse events and, while the button is held, the desktop changes; the
// window server takes the held window along. Within one display the desktop's own shortcut changes
// the desktop and the window is dropped where it was taken; to another display, that display's
// desktop is made active and the window dragged across near its top-left corner.
#include "bar/WindowMoveController.h"

#include <algorithm>

#include "platform/Windowing.h"
#include "tracking/AXWindowID.h"
#include "tracking/AXWindowReads.h"

namespace qv {

namespace {

constexpr Seconds kShortcutDelay = 0.05;
constexpr Seconds kSilicaFinishDelay = 0.4;
constexpr Seconds kSameDisplayFinishDelay = 0.05;
constexpr Seconds kSpacesRefreshDelay = 0.2;
constexpr Seconds kHandBackDelay = 0.05;

}  // namespace

std::shared_ptr<WindowMoveController> WindowMoveController::create(
    Platform& platform, const SpaceWindows& spaceWindows, std::shared_ptr<WindowStore> windowStore,
    std::shared_ptr<BarViewModel> viewModel, std::shared_ptr<DesktopSwitcher> switcher, Host& host) {
    return std::make_shared<WindowMoveController>(Token{}, platform, spaceWindows, std::move(windowStore),
                                                  std::move(viewModel), std::move(switcher), host);
}

WindowMoveController::WindowMoveController(Token, Platform& platform, const SpaceWindows& spaceWindows,
                                           std::shared_ptr<WindowStore> windowStore,
                                           std::shared_ptr<BarViewModel> viewModel,
                                           std::shared_ptr<DesktopSwitcher> switcher, Host& host)
    : platform_(platform),
      spaceWindows_(spaceWindows),
      windowStore_(std::move(windowStore)),
      viewModel_(std::move(viewModel)),
      axGetWindow_(lookUpAXGetWindow(platform.accessibility)),
      switcher_(std::move(switcher)),
      host_(host) {}

bool WindowMoveController::postMouseEvent(CGEventType type, Point at) {
    // A display may have gone since the point was chosen, the button held meanwhile: the window
    // server keeps the pointer on the displays left, and an event posted where none is would
    // carry it off them. It is posted where the pointer stands instead.
    const auto screens = platform_.displays.screens();
    if (std::none_of(screens.begin(), screens.end(),
                     [&](const Screen& s) { return cgScreenRect(s.frame, screens).contains(at); })) {
        if (auto here = platform_.events.create()) at = here->location;
    }
    auto event = platform_.events.createMouseEvent(type, at, CGMouseButton::left);
    if (!event) return false;
    event->flags = 0;
    platform_.events.post(EventTapLocation::hid, *event);
    return true;
}

void WindowMoveController::releaseDrag(Point grab, Point drop) {
    if (grab != drop) {
        postMouseEvent(eventtype::kLeftMouseDragged, Point{(grab.x + drop.x) / 2, (grab.y + drop.y) / 2});
        postMouseEvent(eventtype::kLeftMouseDragged, drop);
    }
    postMouseEvent(eventtype::kLeftMouseUp, drop);
}

void WindowMoveController::refreshSpacesSoon() {
    // The chips follow the window once the window server has it on its new desktop.
    std::weak_ptr<WindowMoveController> weak = weak_from_this();
    platform_.runtime.mainQueue()->asyncAfter(kSpacesRefreshDelay, [weak] {
        if (auto self = weak.lock()) self->windowStore_->refreshSpaces();
    });
}

bool WindowMoveController::windowMoveUnderWay() const {
    return windowMoveRequested_ || pendingWindowMoveDrag_ || pendingSilicaWindowMove_;
}

void WindowMoveController::moveWindowToSpaceByDragging(uint32_t id, uint64_t from, uint64_t to,
                                                       std::optional<int32_t> pid) {
    // Asked for, the window is carried even if the store lets go of it later (a window found to be
    // a dialog leaves the bar): its application is the one it had when the user asked.
    if (!pid) {
        // Asked by the user: the window's move may wait for its desktop again.
        if (windowMoveWaitedAgain_ == id) windowMoveWaitedAgain_.reset();
        const auto tracked = windowStore_->windows().find(id);
        if (tracked == windowStore_->windows().end()) return;
        pid = tracked->second.pid;
    }
    // A desktop removed without a word may still stand in the bar's menu: the window goes nowhere.
    if (!desktopListed(to)) return;
    // One move at a time: a second would bring its own window forward, over the title bar the
    // first is about to press. It waits its turn; asked again for the same window, only the
    // latest destination is kept.
    if (windowMoveUnderWay()) {
        std::erase_if(queuedWindowMoves_, [id](const QueuedWindowMove& m) { return m.windowID == id; });
        // Asked after the user chose another window, it stands until the choice after that.
        CancellationTokenPtr replaced =
            isCancelled(windowMoveReplaced_) ? viewModel_->latestActivationToken() : windowMoveReplaced_;
        queuedWindowMoves_.push_back({id, *pid, from, to, std::move(replaced), std::nullopt,
                                      viewModel_->userWordOn(id), viewModel_->wentElsewhereMark()});
        return;
    }
    // Its title bar can be pressed only where it shows.
    if (awaitWindowDesktop(id, *pid, from, to, nullptr)) return;
    windowMoveRequested_ = true;
    // The user's next choice of a window replaces this activation, and the move with it.
    CancellationTokenPtr replaced = viewModel_->activateWindow(id, false);
    windowMoveReplaced_ = replaced;
    // Those asked after this one stand until the user chooses a window after it.
    for (QueuedWindowMove& queued : queuedWindowMoves_) queued.replaced = replaced;
    const bool silica = shouldUseSilicaWindowMove(from, to);
    std::weak_ptr<WindowMoveController> weak = weak_from_this();
    platform_.runtime.mainQueue()->asyncAfter(
        kWindowMoveBeginDelay, [weak, id, pid = *pid, from, to, silica, replaced] {
            auto self = weak.lock();
            if (!self) return;
            if (silica) {
                self->beginSilicaWindowMove(id, pid, from, to, replaced);
            } else {
                self->beginWindowMoveDrag(id, pid, from, to, replaced);
            }
        });
}

std::optional<bool> WindowMoveController::windowShows(uint32_t id) {
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    const auto spaces = spaceWindows_.spaceIDs(id, connection);
    if (spaces.empty()) return std::nullopt;
    const auto active = spaceWindows_.getActiveSpaceIDs(connection);
    return std::any_of(active.begin(), active.end(), [&](uint64_t space) { return spaces.contains(space); });
}

bool WindowMoveController::awaitWindowDesktop(uint32_t id, int32_t pid, uint64_t from, uint64_t to,
                                              CancellationTokenPtr replaced, bool underWay) {
    if (windowShows(id).value_or(true)) return false;
    QueuedWindowMove move{id, pid, from, to, std::move(replaced), std::nullopt, viewModel_->userWordOn(id)};
    move.elsewhereMark = viewModel_->wentElsewhereMark();
    const auto asked = std::find_if(queuedWindowMoves_.begin(), queuedWindowMoves_.end(),
                                    [id](const QueuedWindowMove& m) { return m.windowID == id; });
    // The user asked this window somewhere else while its move was under way: that latest
    // destination is the one that waits for the desktop.
    if (underWay && asked != queuedWindowMoves_.end()) move = *asked;
    std::erase_if(queuedWindowMoves_, [id](const QueuedWindowMove& m) { return m.windowID == id; });
    queuedWindowMoves_.insert(queuedWindowMoves_.begin(), std::move(move));
    beginQueuedWindowMove();
    return true;
}

void WindowMoveController::windowMoveEnded() {
    if (queuedWindowMoves_.empty()) return;
    // Not from inside the step that ended the move: the state it clears comes first.
    std::weak_ptr<WindowMoveController> weak = weak_from_this();
    platform_.runtime.mainQueue()->async([weak] {
        if (auto self = weak.lock()) self->beginQueuedWindowMove();
    });
}

void WindowMoveController::beginQueuedWindowMove() {
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    while (!windowMoveUnderWay() && !queuedWindowMoves_.empty()) {
        QueuedWindowMove& next = queuedWindowMoves_.front();
        // Read again: the user may have chosen another window or minimised or closed this one, the
        // window may have gone (the window server puts it on no desktop), or be where it was asked
        // to go already.
        const auto spaces = spaceWindows_.spaceIDs(next.windowID, connection);
        if (calledOff(next) || spaces.empty() || spaces.contains(next.to)) {
            queuedWindowMoves_.erase(queuedWindowMoves_.begin());
            continue;
        }
        const auto active = spaceWindows_.getActiveSpaceIDs(connection);
        const bool shown =
            std::any_of(active.begin(), active.end(), [&](uint64_t id) { return spaces.contains(id); });
        if (!shown) {
            // Its title bar can be pressed only where it shows: its activation brings its desktop
            // forward, and the change of desktop begins the move. A switch that never comes lets
            // the move go.
            const Seconds now = platform_.runtime.now();
            if (!next.awaitingDesktopSince) {
                next.awaitingDesktopSince = now;
                const uint64_t desktop = *spaces.begin();
                next.replaced = viewModel_->activateWindow(next.windowID, false);
                viewModel_->undrawIfWentElsewhere(next.windowID, next.elsewhereMark);
                for (QueuedWindowMove& queued : queuedWindowMoves_) queued.replaced = next.replaced;
                // An application with another window in sight comes forward where it is, and its
                // list holds no window of a desktop out of sight to raise: the bar switches there.
                if (!isFullScreenDesktop(desktop)) switcher_->switchToSpace(desktop, std::nullopt);
                return;
            }
            if (now - *next.awaitingDesktopSince <= kSwitchUnderWayLimit) return;
            queuedWindowMoves_.erase(queuedWindowMoves_.begin());
            continue;
        }
        const QueuedWindowMove move = next;
        queuedWindowMoves_.erase(queuedWindowMoves_.begin());
        moveWindowToSpaceByDragging(move.windowID, move.from, move.to, move.pid);
        viewModel_->undrawIfWentElsewhere(move.windowID, move.elsewhereMark);
    }
}

void WindowMoveController::moveWindow(uint32_t windowID, int toDesktopNumber) {
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    const auto move =
        keyboardDesktopMove(spaceWindows_.getSpaces(connection), spaceWindows_.spaceIDs(windowID, connection),
                            spaceWindows_.getActiveSpaceIDs(connection), toDesktopNumber);
    if (move) moveWindowToSpaceByDragging(windowID, move->from, move->to);
}

bool WindowMoveController::isFullScreenDesktop(uint64_t spaceID) {
    const auto spaces = spaceWindows_.getSpaces(platform_.windowServer.mainConnectionID());
    return std::any_of(spaces.begin(), spaces.end(),
                       [&](const SpaceInfo& s) { return s.spaceID == spaceID && s.isFullScreen(); });
}

bool WindowMoveController::desktopListed(uint64_t spaceID) {
    const auto spaces = spaceWindows_.getSpaces(platform_.windowServer.mainConnectionID());
    return std::any_of(spaces.begin(), spaces.end(),
                       [&](const SpaceInfo& s) { return s.spaceID == spaceID; });
}

bool WindowMoveController::shouldUseSilicaWindowMove(uint64_t from, uint64_t to) {
    const auto spaces = spaceWindows_.getSpaces(platform_.windowServer.mainConnectionID());
    auto find = [&](uint64_t id) {
        return std::find_if(spaces.begin(), spaces.end(),
                            [&](const SpaceInfo& s) { return s.spaceID == id; });
    };
    auto a = find(from), b = find(to);
    return a != spaces.end() && b != spaces.end() && a->displayIdentifier == b->displayIdentifier;
}

bool WindowMoveController::windowMovePending() const {
    return pendingWindowMoveDrag_.has_value() || pendingSilicaWindowMove_.has_value();
}

WindowMoveController::GrabPointSight WindowMoveController::grabPointSight(uint32_t windowID,
                                                                          const DragGeometry& geometry) {
    using namespace windowlist;
    const auto onScreen = windowInfoList(
        platform_.windowServer.copyWindowList(kOptionOnScreenOnly | kOptionExcludeDesktopElements, 0));
    if (!onScreen) return GrabPointSight::lost;
    if (qv::grabPointHolds(*onScreen, windowID, geometry)) return GrabPointSight::holds;
    if (qv::grabPointCovered(*onScreen, windowID, geometry)) return GrabPointSight::covered;
    const bool shown = std::any_of(onScreen->begin(), onScreen->end(),
                                   [&](const CGWindowInfo& w) { return w.windowID() == windowID; });
    return shown ? GrabPointSight::lost : GrabPointSight::offScreen;
}

void WindowMoveController::beginSilicaWindowMove(uint32_t windowID, int32_t pid, uint64_t sourceSpaceID,
                                                 uint64_t targetSpaceID, CancellationTokenPtr replaced) {
    const auto number =
        !windowMovePending() ? switcher_->missionControlDesktopNumber(targetSpaceID) : std::nullopt;
    const auto shortcut = number ? switcher_->desktopSwitchShortcut(*number) : std::nullopt;
    if (!shortcut) {
        windowMoveRequested_ = false;
        windowMoveEnded();
        return;
    }
    // The title bar is pressed once the application has told where it is.
    pressOnceRead(windowID, pid, sourceSpaceID, targetSpaceID, replaced, true);
}

void WindowMoveController::pressOnceRead(uint32_t windowID, int32_t pid, uint64_t sourceSpaceID,
                                         uint64_t targetSpaceID, CancellationTokenPtr replaced, bool silica,
                                         bool again) {
    std::weak_ptr<WindowMoveController> weak = weak_from_this();
    dragGeometryForWindow(
        windowID, pid, sourceSpaceID, replaced,
        [weak, windowID, pid, sourceSpaceID, targetSpaceID, replaced, silica,
         again](std::optional<DragGeometry> geometry) {
            auto self = weak.lock();
            if (!self) return;
            self->windowMoveRequested_ = false;
            // A pop-up of ours over the title bar would take the press; the pointer leaving the chip
            // under it would close it only after the press.
            if (geometry && !isCancelled(replaced)) self->host_.dismissThumbnailPopups();
            const auto sight = geometry ? self->grabPointSight(windowID, *geometry) : GrabPointSight::lost;
            const bool holds = sight == GrabPointSight::holds;
            // Its desktop went out of sight before it was pressed: the move waits for it again, once.
            if (!holds && !isCancelled(replaced) && self->windowMoveWaitedAgain_ != windowID &&
                self->awaitWindowDesktop(windowID, pid, sourceSpaceID, targetSpaceID, replaced, true)) {
                self->windowMoveWaitedAgain_ = windowID;
                return;
            }
            // Where it was read, another window still over its title bar, or the window off screen:
            // the raise (and the unminimise) its activation asked for may have gone back for our
            // own activation first and so be queued behind this read. Read after it, the press goes
            // where the activation left the window.
            // Not found by its application though its desktop shows now: the desktop was away while
            // the application was asked (a raise queued before the read took it there and back).
            const bool readAgain = sight == GrabPointSight::covered || sight == GrabPointSight::offScreen ||
                                   (!geometry && self->windowShows(windowID) == true);
            if (readAgain && !again && !isCancelled(replaced)) {
                self->windowMoveRequested_ = true;
                self->pressOnceRead(windowID, pid, sourceSpaceID, targetSpaceID, replaced, silica, true);
                return;
            }
            // Replaced, the move neither switches the desktop nor takes the front.
            if (holds && !isCancelled(replaced)) {
                if (silica)
                    self->pressForSilicaWindowMove(windowID, pid, sourceSpaceID, targetSpaceID, *geometry,
                                                   replaced);
                else
                    self->pressForWindowMoveDrag(windowID, pid, sourceSpaceID, targetSpaceID, *geometry,
                                                 replaced);
            }
            const bool pending = silica ? self->pendingSilicaWindowMove_.has_value()
                                        : self->pendingWindowMoveDrag_.has_value();
            if (!pending) self->windowMoveEnded();
        });
}

void WindowMoveController::pressForSilicaWindowMove(uint32_t windowID, int32_t pid, uint64_t sourceSpaceID,
                                                    uint64_t targetSpaceID, const DragGeometry& geometry,
                                                    CancellationTokenPtr replaced) {
    // The target desktop may have gone while the application answered, or its number changed with a
    // desktop removed before it. (The window was found where it was read, by the window list.)
    const auto number = switcher_->missionControlDesktopNumber(targetSpaceID);
    const auto shortcut = number ? switcher_->desktopSwitchShortcut(*number) : std::nullopt;
    if (!shortcut || windowMovePending()) return;
    const Point grab = geometry.grabPoint;
    if (!postMouseEvent(eventtype::kMouseMoved, grab) || !postMouseEvent(eventtype::kLeftMouseDown, grab))
        return;
    if (!postMouseEvent(eventtype::kLeftMouseDragged, grab)) {
        postMouseEvent(eventtype::kLeftMouseUp, grab);
        return;
    }
    const Point drop = dragDestinationPoint(sourceSpaceID, targetSpaceID, geometry);
    const auto app = platform_.workspace.runningApplication(pid);
    pendingSilicaWindowMove_ = PendingSilicaMove{.windowID = windowID,
                                                 .targetSpaceID = targetSpaceID,
                                                 .mouseDownPoint = grab,
                                                 .dropPoint = drop,
                                                 .previousApp = app,
                                                 .overdue = false,
                                                 .bound = nullptr,
                                                 .replaced = std::move(replaced)};
    switcher_->setPendingPreviousApp(app);

    std::weak_ptr<WindowMoveController> weak = weak_from_this();
    std::shared_ptr<Queue> main = platform_.runtime.mainQueue();
    main->asyncAfter(kShortcutDelay, [weak, main, windowID, shortcut = *shortcut, grab] {
        auto self = weak.lock();
        if (!self || !self->pendingSilicaWindowMove_ || self->pendingSilicaWindowMove_->windowID != windowID)
            return;
        // The user chose another window since the press: that choice stands, and a switch begun
        // now could bring the held window's application forward over it. Without the shortcut
        // the window is let go where it was taken.
        if (isCancelled(self->pendingSilicaWindowMove_->replaced) ||
            !self->switcher_->postKeyboardShortcut(shortcut)) {
            self->pendingSilicaWindowMove_.reset();
            self->switcher_->setPendingPreviousApp(std::nullopt);
            self->postMouseEvent(eventtype::kLeftMouseUp, grab);
            self->windowMoveEnded();
            return;
        }
        // Let go before the switch lands, the window stays behind; a switch never announced must
        // not keep the button down for good.
        self->pendingSilicaWindowMove_->bound = main->asyncAfter(kSwitchUnderWayLimit, [weak, windowID] {
            if (auto self = weak.lock()) self->finishSilicaWindowMove(windowID);
        });
        main->asyncAfter(kSilicaFinishDelay, [weak, windowID] {
            if (auto self = weak.lock()) self->finishOverdueSilicaWindowMove(windowID);
        });
    });
}

void WindowMoveController::finishOverdueSilicaWindowMove(uint32_t windowID) {
    if (!pendingSilicaWindowMove_ || pendingSilicaWindowMove_->windowID != windowID) return;
    pendingSilicaWindowMove_->overdue = true;
    if (switcher_->hasLanded(pendingSilicaWindowMove_->targetSpaceID)) finishSilicaWindowMove(windowID);
}

void WindowMoveController::finishSilicaWindowMove(uint32_t windowID) {
    if (!pendingSilicaWindowMove_ || pendingSilicaWindowMove_->windowID != windowID) return;
    const PendingSilicaMove pending = *std::exchange(pendingSilicaWindowMove_, std::nullopt);
    if (pending.bound) pending.bound->cancel();
    switcher_->setPendingPreviousApp(std::nullopt);
    releaseDrag(pending.mouseDownPoint, pending.dropPoint);
    refreshSpacesSoon();
    windowMoveEnded();
    const std::optional<RunningApplication>& previousApp = pending.previousApp;
    if (!previousApp || switcher_->isProgram(*previousApp)) return;
    std::weak_ptr<WindowMoveController> weak = weak_from_this();
    platform_.runtime.mainQueue()->asyncAfter(
        kHandBackDelay, [weak, windowID, pid = previousApp->processIdentifier, replaced = pending.replaced] {
            auto self = weak.lock();
            // The user chose another window meanwhile: that choice stands.
            if (!self || isCancelled(replaced)) return;
            if (self->platform_.windowing.isActive()) {
                self->switcher_->yieldActivationTo(pid);
            } else {
                self->viewModel_->activateWindow(windowID, false);
            }
        });
}

void WindowMoveController::beginWindowMoveDrag(uint32_t windowID, int32_t pid, uint64_t sourceSpaceID,
                                               uint64_t targetSpaceID, CancellationTokenPtr replaced) {
    if (windowMovePending()) {
        windowMoveRequested_ = false;
        windowMoveEnded();
        return;
    }
    pressOnceRead(windowID, pid, sourceSpaceID, targetSpaceID, replaced, false);
}

void WindowMoveController::pressForWindowMoveDrag(uint32_t windowID, int32_t pid, uint64_t sourceSpaceID,
                                                  uint64_t targetSpaceID, const DragGeometry& geometry,
                                                  CancellationTokenPtr replaced) {
    if (!desktopListed(targetSpaceID) || windowMovePending()) return;
    const Point grab = geometry.grabPoint;
    // The button stays down until the target desktop shows.
    if (!postMouseEvent(eventtype::kMouseMoved, grab) || !postMouseEvent(eventtype::kLeftMouseDown, grab))
        return;
    pendingWindowMoveDrag_ =
        PendingDrag{windowID, sourceSpaceID, targetSpaceID, grab, geometry, std::move(replaced)};

    if (pendingWindowMoveDragTimeoutWork_) pendingWindowMoveDragTimeoutWork_->cancel();
    std::weak_ptr<WindowMoveController> weak = weak_from_this();
    pendingWindowMoveDragTimeoutWork_ =
        platform_.runtime.mainQueue()->asyncAfter(kWindowMoveDragTimeout, [weak] {
            auto self = weak.lock();
            if (!self || !self->pendingWindowMoveDrag_) return;
            const Point taken = self->pendingWindowMoveDrag_->mouseDownPoint;
            self->pendingWindowMoveDrag_.reset();
            if (auto work = std::exchange(self->pendingWindowMoveDragTimeoutWork_, nullptr)) work->cancel();
            self->postMouseEvent(eventtype::kLeftMouseUp, taken);
            self->windowMoveEnded();
        });

    const auto app = platform_.workspace.runningApplication(pid);
    const auto active = spaceWindows_.getActiveSpaceIDs(platform_.windowServer.mainConnectionID());
    // A switch of the target's display still under way would take the drop elsewhere: the move
    // switches back, and the change that shows the target finishes it.
    if (switcher_->switchLeaves(targetSpaceID) ||
        std::find(active.begin(), active.end(), targetSpaceID) == active.end()) {
        // The change of the active desktop finishes the move once the target shows.
        switcher_->switchToSpace(targetSpaceID, app);
        return;
    }
    platform_.runtime.mainQueue()->asyncAfter(kSameDisplayFinishDelay, [weak, windowID, app] {
        auto self = weak.lock();
        if (self && self->pendingWindowMoveDrag_ && self->pendingWindowMoveDrag_->windowID == windowID)
            self->finishPendingWindowMoveDrag(*self->pendingWindowMoveDrag_, app);
    });
}

void WindowMoveController::finishPendingWindowMoveDrag(PendingDrag pending,
                                                       std::optional<RunningApplication> previousApp) {
    pendingWindowMoveDrag_.reset();
    if (auto work = std::exchange(pendingWindowMoveDragTimeoutWork_, nullptr)) work->cancel();
    releaseDrag(pending.mouseDownPoint,
                dragDestinationPoint(pending.sourceSpaceID, pending.targetSpaceID, pending.geometry));
    refreshSpacesSoon();
    windowMoveEnded();
    if (!previousApp || switcher_->isProgram(*previousApp)) return;
    std::weak_ptr<WindowMoveController> weak = weak_from_this();
    platform_.runtime.mainQueue()->asyncAfter(
        kHandBackDelay, [weak, pid = previousApp->processIdentifier, replaced = pending.replaced] {
            auto self = weak.lock();
            if (self && !isCancelled(replaced)) self->switcher_->yieldActivationTo(pid);
        });
}

// --- Where to take hold of a window, and where to let it go ---

namespace {

// The window's frame and where to take hold of it; none unless its frame reads.
std::optional<DragGeometry> readGrab(Accessibility& ax, const AXElement& window,
                                     const CancellationTokenPtr& replaced) {
    const auto frame = copyAXFrame(ax, window, AXFrameAsk::both);
    if (!frame || isCancelled(replaced)) return std::nullopt;
    std::optional<Rect> zoom;
    Value button;
    if (ax.copyAttributeValue(window, "AXZoomButton", button) == kAXErrorSuccess && !isCancelled(replaced)) {
        if (auto element = button.asElement()) zoom = copyAXFrame(ax, *element, AXFrameAsk::both);
    }
    return DragGeometry{dragGrabPoint(*frame, zoom), *frame};
}

// On the application's worker: where the window is and where to take hold of it. A window whose
// title bar lies off the display it is carried from is first put on it: pressed elsewhere, the
// press would miss it or carry it to another display's desktop. A replaced move asks nothing more.
std::optional<DragGeometry> readDragGeometry(Accessibility& ax, const AXGetWindowFunction& axGetWindow,
                                             int32_t pid, uint32_t windowID, std::optional<Rect> sourceArea,
                                             const CancellationTokenPtr& replaced) {
    if (isCancelled(replaced)) return std::nullopt;
    const auto window = findAXWindow(ax, axGetWindow, ax.createApplication(pid), windowID);
    if (!window || isCancelled(replaced)) return std::nullopt;
    auto geometry = readGrab(ax, *window, replaced);
    // A title bar reaching over onto another display is taken on the part over the display it is
    // carried from: pressed on the other, the press hands the window to that display's desktop.
    if (geometry && sourceArea) {
        if (auto onArea = grabPointOnDisplays(geometry->grabPoint, geometry->windowFrame, {*sourceArea}))
            geometry->grabPoint = *onArea;
    }
    const auto origin = geometry && sourceArea
                            ? originToCarryFrom(geometry->windowFrame, geometry->grabPoint, *sourceArea)
                            : std::nullopt;
    if (!origin || isCancelled(replaced)) return geometry;
    // Refused, the window is taken where it is, if it can be.
    if (ax.setAttributeValue(*window, kAXPositionAttribute, Value::axPoint(*origin)) != kAXErrorSuccess ||
        isCancelled(replaced))
        return geometry;
    return readGrab(ax, *window, replaced);
}

}  // namespace

void WindowMoveController::dragGeometryForWindow(uint32_t windowID, int32_t pid, uint64_t sourceSpaceID,
                                                 CancellationTokenPtr replaced,
                                                 std::function<void(std::optional<DragGeometry>)> answer) {
    std::optional<Rect> sourceArea;
    const auto spaces = spaceWindows_.getSpaces(platform_.windowServer.mainConnectionID());
    const auto source = std::find_if(spaces.begin(), spaces.end(),
                                     [&](const SpaceInfo& s) { return s.spaceID == sourceSpaceID; });
    const auto screens = platform_.displays.screens();
    if (source != spaces.end()) {
        if (const auto screen = spaceWindows_.screen(source->displayIdentifier, screens)) {
            sourceArea = cgScreenRect(screen->visibleFrame, screens);
            // Our bar stands over the display's foot: a title bar under it is pressed on the bar.
            const auto display = SpaceWindows::displayID(*screen);
            const double bar = display ? host_.barHeight(*display) : 0;
            const double barTop = cgScreenRect(screen->frame, screens).maxY() - bar;
            sourceArea->size.height =
                std::max(0.0, std::min(sourceArea->maxY(), barTop) - sourceArea->minY());
        }
    }
    std::weak_ptr<WindowMoveController> weak = weak_from_this();
    platform_.appWorkers.ask(
        pid,
        [ax = &platform_.accessibility, getWindow = axGetWindow_, pid, windowID, sourceArea,
         replaced = std::move(replaced)] {
            return readDragGeometry(*ax, getWindow, pid, windowID, sourceArea, replaced);
        },
        [weak, answer = std::move(answer)](std::optional<DragGeometry> geometry) {
            auto self = weak.lock();
            if (self && geometry) {
                // The displays as they are now: they may have changed while the application answered.
                const auto screens = self->platform_.displays.screens();
                std::vector<Rect> displays;
                for (const Screen& s : screens) displays.push_back(self->cgScreenRect(s.frame, screens));
                auto grab = grabPointOnDisplays(geometry->grabPoint, geometry->windowFrame, displays);
                if (!grab)
                    geometry.reset();
                else
                    geometry->grabPoint = *grab;
            }
            answer(geometry);
        });
}

Rect WindowMoveController::cgScreenRect(const Rect& rect, const std::vector<Screen>& among) {
    return flipVertically(rect, spaceWindows_.primaryScreenMaxY(among));
}

Point WindowMoveController::dragDestinationPoint(uint64_t from, uint64_t to, const DragGeometry& geometry) {
    const auto spaces = spaceWindows_.getSpaces(platform_.windowServer.mainConnectionID());
    auto find = [&](uint64_t id) {
        return std::find_if(spaces.begin(), spaces.end(),
                            [&](const SpaceInfo& s) { return s.spaceID == id; });
    };
    auto source = find(from), target = find(to);
    // Within one display the window is dropped where it was taken.
    if (source == spaces.end() || target == spaces.end() ||
        source->displayIdentifier == target->displayIdentifier)
        return geometry.grabPoint;
    const auto screens = platform_.displays.screens();
    const auto screen = spaceWindows_.screen(target->displayIdentifier, screens);
    if (!screen) return geometry.grabPoint;
    return crossDisplayDropPoint(geometry, cgScreenRect(screen->visibleFrame, screens));
}

}  // namespace qv
