/*
 * Drives the window switcher: a key tap reports trigger, movement, commit and cancel events, and
 * the controller runs a session in phases idle, pending and visible through a shared
 * WindowSwitcherModel that the panel draws. beginSession drafts windows from the source,
 * openSession fills the model and schedules the panel after a delay, and completeSession replaces
 * a provisional snapshot once applications answer. sessionSerial_ lets answers from an earlier
 * session be dropped. commit ends the session, then activates the chosen window and records it in
 * the history. While the panel is visible, pictures are requested for the rows in sight, collected
 * by takePicture and published in batches by flushPictures. Between sessions, store focus changes
 * and application activations feed the recency history. The callbacks it registers hold weak
 * pointers.
 */
#include "switcher/WindowSwitcherController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Windowing.h"
#include "switcher/SwitcherRules.h"

namespace qv {

using TapEvent = WindowSwitcherKeyTap::Event;
using Direction = WindowSwitcherKeyTap::Direction;

// A plain comparison of the running system's major version with kFirstSupportedMajorVersion.
bool WindowSwitcherController::isSupported(SystemInfo& system) {
    return system.operatingSystemMajorVersion() >= kFirstSupportedMajorVersion;
}

std::shared_ptr<WindowSwitcherController> WindowSwitcherController::create(
    Platform& platform, std::shared_ptr<WindowStore> windowStore, std::shared_ptr<BarViewModel> viewModel,
    std::shared_ptr<UserSettings> settings, std::shared_ptr<ThumbnailService> thumbnails) {
    // start runs only after make_shared because it calls weak_from_this, which needs the object
    // already owned by a shared_ptr.
    auto controller = std::make_shared<WindowSwitcherController>(Token{}, platform, std::move(windowStore),
                                                                 std::move(viewModel), std::move(settings),
                                                                 std::move(thumbnails));
    controller->start();
    return controller;
}

WindowSwitcherController::WindowSwitcherController(Token, Platform& platform,
                                                   std::shared_ptr<WindowStore> windowStore,
                                                   std::shared_ptr<BarViewModel> viewModel,
                                                   std::shared_ptr<UserSettings> settings,
                                                   std::shared_ptr<ThumbnailService> thumbnails)
    : platform_(platform),
      windowStore_(std::move(windowStore)),
      viewModel_(std::move(viewModel)),
      settings_(std::move(settings)),
      thumbnails_(std::move(thumbnails)),
      isSupported_(isSupported(platform.system)),
      source_(std::make_unique<WindowSwitcherWindowSource>(platform, windowStore_)),
      keyTap_(WindowSwitcherKeyTap::create(platform)),
      model_(std::make_shared<WindowSwitcherModel>()) {}

// Pending work items would find the weak pointer expired anyway; cancelling them keeps them from
// running at all. The click monitor and tap are stopped and the panel is hidden.
WindowSwitcherController::~WindowSwitcherController() {
    if (showWork_) showWork_->cancel();
    if (leaveCaptureWork_) leaveCaptureWork_->cancel();
    if (tapRetryWork_) tapRetryWork_->cancel();
    stopWatchingClicks();
    cancelCaptures();
    keyTap_->stop();
    if (panel_) panel_->orderOut();
}

void WindowSwitcherController::start() {
    // seedIfEmpty only fills an empty history, so the stacking order is just the starting guess.
    source_->recency.seedIfEmpty(source_->currentStackingOrder());
    // Baseline for storeDidChange, which acts only when the store's focused window differs from
    // this.
    lastStoreFocusedWindowID_ = windowStore_->focusedWindowID();
    std::weak_ptr<WindowSwitcherController> weak = weak_from_this();
    if (auto front = platform_.workspace.frontmostApplication())
        recordFocusedWindow(front->processIdentifier);
    storeChanges_ = viewModel_->storeChangeTaken.subscribe([weak](const StoreChange&) {
        if (auto self = weak.lock()) self->storeDidChange();
    });
    keyTap_->onEvent = [weak](TapEvent event) {
        if (auto self = weak.lock()) self->handle(event);
    };
    model_->onHover = [weak](int index) {
        if (auto self = weak.lock()) self->handleHover(index);
    };
    model_->onClick = [weak](int index) {
        if (auto self = weak.lock()) self->handleClick(index);
    };
    model_->onRowsInSight = [weak](int firstRow, int endRow) {
        if (auto self = weak.lock()) self->handleRowsInSight(firstRow, endRow);
    };

    auto main = platform_.runtime.mainQueue();
    NotificationCenter& workspaceCenter = platform_.workspace.notificationCenter();
    workspaceObservers_.push_back(workspaceCenter.addObserver(
        notifications::kWorkspaceDidActivateApplication, main, [weak](const Notification& n) {
            auto self = weak.lock();
            // Notifications without a numeric application entry are ignored.
            auto pid = n.userInfo[notifications::kWorkspaceApplicationKey].asNumberObject();
            if (self && pid) self->handleAppActivated(pid->int32Value());
        }));
    workspaceObservers_.push_back(workspaceCenter.addObserver(notifications::kWorkspaceActiveSpaceDidChange,
                                                              main, [weak](const Notification&) {
                                                                  auto self = weak.lock();
                                                                  // Changing Space ends an open session without
                                                                  // switching.
                                                                  if (self && self->phase_ != Phase::idle)
                                                                      self->endSession();
                                                              }));
    recordingObserver_ = platform_.notifications.addObserver(
        kShortcutRecordingNotification, main, [weak](const Notification& n) {
            if (auto self = weak.lock()) self->handleRecording(isShortcutRecording(n));
        });

    // Only changes of the switcher's own settings matter, and never the value read at start-up.
    const UserSettingsData& current = *settings_->data;
    lastSettingsTriple_ = SettingsTriple{current.windowSwitcherEnabled, current.windowSwitcherKeyCode,
                                         current.windowSwitcherModifiers};
    settingsCancellable_ = settings_->data.subscribeToChanges([weak, main](const UserSettingsData& data) {
        auto self = weak.lock();
        if (!self) return;
        SettingsTriple triple{data.windowSwitcherEnabled, data.windowSwitcherKeyCode,
                              data.windowSwitcherModifiers};
        if (triple == self->lastSettingsTriple_) return;
        self->lastSettingsTriple_ = triple;
        // Deferred to the main queue, so the tap is reconfigured after this change handler
        // returns.
        main->async([weak] {
            if (auto self = weak.lock()) self->applyEnabledState();
        });
    });

    // Runs before panel_ exists, which is safe here: phase_ is idle at start, so the endSession
    // branch that hides the panel is not reached.
    applyEnabledState();
    panel_ = WindowSwitcherPanel::make(platform_.windowing, platform_.runtime, platform_.workspace, model_);
}

bool WindowSwitcherController::isEnabled() const {
    return settings_->data->windowSwitcherEnabled;
}

void WindowSwitcherController::applyEnabledState() {
    // A pending retry is dropped first, so only one retry loop is ever scheduled.
    if (tapRetryWork_) {
        tapRetryWork_->cancel();
        tapRetryWork_.reset();
    }
    if (isSupported_ && isEnabled()) {
        const SwitcherTrigger t = switcherTrigger(settings_->windowSwitcherShortcut());
        keyTap_->setTrigger(t.keyCode, t.flags);
        // If the tap fails to start, this method runs again after kTapRetryDelay. It keeps
        // retrying until the tap starts or the switcher is turned off.
        if (keyTap_->start()) return;
        std::weak_ptr<WindowSwitcherController> weak = weak_from_this();
        tapRetryWork_ = makeWorkItem([weak] {
            if (auto self = weak.lock()) self->applyEnabledState();
        });
        platform_.runtime.mainQueue()->asyncAfter(kTapRetryDelay, tapRetryWork_);
        return;
    }
    if (phase_ != Phase::idle) endSession();
    keyTap_->stop();
}

void WindowSwitcherController::handle(const TapEvent& event) {
    switch (event.kind) {
        case TapEvent::Kind::tab:
            // The press that opens a session only opens it; selection is already set by
            // initialSelection.
            if (phase_ == Phase::idle) {
                beginSession(event.backwards);
                return;
            }
            moveSelection(event.backwards ? -1 : 1, true);
            break;
        case TapEvent::Kind::move: {
            if (phase_ == Phase::idle) return;
            // Up and down move by a whole row and stop at the ends. Example: 4 columns, index 6,
            // up gives 2; index 1, up gives 0.
            const int columns = model_->layout->columns;
            switch (event.direction) {
                case Direction::previous:
                    moveSelection(-1, true);
                    break;
                case Direction::next:
                    moveSelection(1, true);
                    break;
                case Direction::up:
                    moveSelection(-columns, false);
                    break;
                case Direction::down:
                    moveSelection(columns, false);
                    break;
            }
            break;
        }
        case TapEvent::Kind::commit:
            if (phase_ != Phase::idle) commit();
            return;
        case TapEvent::Kind::cancel:
            if (phase_ != Phase::idle) endSession();
            return;
    }
    // A tab or move while pending shows the panel at once instead of waiting for kShowDelay.
    if (phase_ == Phase::pending) showPanel();
}

Point WindowSwitcherController::pointerLocation() {
    // A fresh event's location is already in window-server space; only the fallback needs
    // converting.
    if (auto event = platform_.events.create()) return event->location;
    return windowServerPoint(platform_.windowing.mouseLocation(), platform_.displays.screens(),
                             platform_.displays.mainDisplayID());
}

void WindowSwitcherController::beginSession(bool backwards) {
    if (!isSupported_ || !isEnabled()) {
        keyTap_->endSession();
        return;
    }
    // Without a draft, the trigger is passed on, so the key press reaches whatever would have
    // received it.
    auto draft = source_->draft(pointerLocation());
    if (!draft) {
        keyTap_->endSession();
        passTriggerOn(backwards);
        return;
    }
    if (!draft->asksApplications()) {
        if (!openSession(source_->complete(*draft, {}), backwards, false)) passTriggerOn(backwards);
        return;
    }
    // The session opens at once with what needs no application's answer (the store's windows, its
    // focused window as a first guess); the answers complete it when they come.
    if (!openSession(source_->provisionalSnapshot(*draft, windowStore_->focusedWindowID()), backwards, true))
        return;
    // Held in a shared_ptr that the callback keeps alive until the answers arrive.
    auto asked = std::make_shared<const WindowSwitcherWindowSource::Draft>(std::move(*draft));
    std::weak_ptr<WindowSwitcherController> weak = weak_from_this();
    source_->ask(*asked,
                 [weak, asked, serial = sessionSerial_, backwards](WindowSwitcherWindowSource::Answers a) {
                     if (auto self = weak.lock()) self->completeSession(serial, *asked, a, backwards);
                 });
}

bool WindowSwitcherController::openSession(SwitcherSnapshot snap, bool backwards, bool answersToCome) {
    // Nothing to show and nothing coming: the tap session ends and the caller decides whether to
    // pass the trigger on.
    if (snap.entries.empty() && !answersToCome) {
        keyTap_->endSession();
        return false;
    }
    ++sessionSerial_;
    selectionMoved_ = false;
    showDue_ = false;
    const int count = static_cast<int>(snap.entries.size());
    // Computed while the snapshot still owns its entries, before they move to the model.
    const int selection =
        count == 0 ? 0 : initialSelection(count, backwards, snap.focusedWindowID, snap.entries.front().id);
    // The cards are the model's; the session keeps the rest of the snapshot.
    std::vector<SwitcherEntry> entries = std::exchange(snap.entries, {});
    snapshot_ = std::move(snap);

    model_->barSize = barSizeFromSetting(settings_->data->barSize);
    model_->entries = std::move(entries);
    model_->selectedIndex = selection;
    model_->layout = SwitcherMetrics::layout(count, snapshot_->screen, *model_->barSize);
    phase_ = Phase::pending;

    std::weak_ptr<WindowSwitcherController> weak = weak_from_this();
    // A session committed or ended before kShowDelay never shows the panel: endSession cancels
    // this item and the phase check stops a late run.
    showWork_ = makeWorkItem([weak] {
        auto self = weak.lock();
        if (self && self->phase_ == Phase::pending) self->showPanel();
    });
    platform_.runtime.mainQueue()->asyncAfter(kShowDelay, showWork_);
    startWatchdog();
    watchClicks();
    return true;
}

void WindowSwitcherController::passTriggerOn(bool backwards) {
    // The tap's trigger key code is narrowed to the key-event code type.
    const auto keyCode = static_cast<uint16_t>(keyTap_->triggerKeyCode());
    Events& events = platform_.events;
    auto down = events.createKeyboardEvent(keyCode, true);
    if (!down) return;
    // Backwards adds Shift, so the passed-on press matches the reverse shortcut the user pressed.
    down->flags = keyTap_->triggerFlags() | (backwards ? eventflags::kShift : 0);
    events.post(EventTapLocation::session, *down);
    // Asked after the press is on its way: a release still to come then follows it by itself, and
    // one the tap swallowed meanwhile is sent after it.
    if (keyTap_->letKeyUpPass(keyCode)) return;
    if (auto up = events.createKeyboardEvent(keyCode, false)) {
        up->flags = down->flags;
        events.post(EventTapLocation::session, *up);
    }
}

void WindowSwitcherController::completeSession(uint64_t serial,
                                               const WindowSwitcherWindowSource::Draft& draft,
                                               const WindowSwitcherWindowSource::Answers& answers,
                                               bool backwards) {
    // Answers of a session already over change nothing, not even the history.
    if (serial != sessionSerial_ || phase_ == Phase::idle) return;
    // Built from the same draft plus the answers, so it replaces the provisional snapshot.
    SwitcherSnapshot snap = source_->complete(draft, answers);
    if (snap.entries.empty()) {
        // The trigger is still held (its release would have ended the session): it goes on.
        const bool shown = phase_ == Phase::visible;
        endSession();
        if (!shown) passTriggerOn(backwards);
        return;
    }
    const int count = static_cast<int>(snap.entries.size());
    // A selection the user made stays on its window; otherwise the preselection follows the answers.
    int selection = initialSelection(count, backwards, snap.focusedWindowID, snap.entries.front().id);
    if (auto chosen = model_->selectedEntry(); selectionMoved_ && chosen) {
        auto it = std::find_if(snap.entries.begin(), snap.entries.end(),
                               [&](const SwitcherEntry& e) { return e.id == chosen->id; });
        // Example: the user moved to window 42 at index 3 and the answers place it at 5, so the
        // selection becomes 5. If it is gone, the preselection stands.
        if (it != snap.entries.end()) selection = static_cast<int>(it - snap.entries.begin());
    }
    std::vector<SwitcherEntry> entries = std::exchange(snap.entries, {});
    snapshot_ = std::move(snap);
    model_->entries = std::move(entries);
    model_->selectedIndex = selection;
    model_->layout = SwitcherMetrics::layout(count, snapshot_->screen, *model_->barSize);
    if (phase_ == Phase::visible) {
        // The frame changes with the entry count, and new cards get cached pictures and capture
        // requests.
        panel_->setFrame(model_->layout->frame, false);
        addCachedThumbnails();
        askForPictures();
    } else if (showDue_) {
        showPanel();
    }
}

void WindowSwitcherController::moveSelection(int delta, bool wrap) {
    const int count = static_cast<int>(model_->entries->size());
    if (count == 0) return;
    // Marks the choice as the user's, so completeSession keeps it on the same window.
    selectionMoved_ = true;
    model_->selectedIndex = movedSelection(*model_->selectedIndex, delta, count, wrap);
}

void WindowSwitcherController::showPanel() {
    // Calls from the delayed item, a key event or completeSession may overlap; only the first
    // while pending shows the panel.
    if (phase_ != Phase::pending || !snapshot_) return;
    // Nothing to show until the applications' answers bring a window.
    if (model_->entries->empty()) {
        showDue_ = true;
        return;
    }
    if (showWork_) {
        showWork_->cancel();
        showWork_.reset();
    }
    // Whatever pictures are cached, of any age: the panel opens at once, and the stale ones of the
    // cards in sight are asked for once the grid reports which those are. (The session's end left
    // no pictures behind.)
    cancelCaptures();
    // A new token per presentation: capture callbacks from an earlier presentation check theirs
    // and drop their pictures.
    captureTask_ = makeCancellationToken();
    addCachedThumbnails();
    model_->presentationID = *model_->presentationID + 1;
    panel_->setFrame(model_->layout->frame, false);
    // The panel is placed at alpha 0 and faded in. The pointer position is kept, so hover ignores
    // a pointer that has not moved since the panel opened.
    panel_->setAlphaValue(0);
    panel_->orderFrontRegardless();
    panel_->animateAlpha(1.0, Animation::easeOut(kFadeInDuration));
    mouseLocationAtShow_ = platform_.windowing.mouseLocation();
    phase_ = Phase::visible;
}

void WindowSwitcherController::addCachedThumbnails() {
    if (!thumbnails_) return;
    // Works on a copy and assigns it once, so the model publishes one change. Pictures already
    // present are not replaced.
    auto pictures = *model_->thumbnails;
    for (const SwitcherEntry& entry : *model_->entries) {
        if (pictures.contains(entry.id)) continue;
        if (auto picture = thumbnails_->cachedSwitcherThumbnail(entry.id))
            pictures.emplace(entry.id, picture);
    }
    model_->thumbnails = std::move(pictures);
}

void WindowSwitcherController::handleRowsInSight(int firstRow, int endRow) {
    if (phase_ != Phase::visible) return;
    // Kept so that completeSession can request pictures again for the same rows.
    rowsInSight_ = {firstRow, endRow};
    askForPictures();
}

void WindowSwitcherController::askForPictures() {
    // Needs both the grid's rows and a live presentation token; before the grid reports rows,
    // nothing is asked.
    if (!thumbnails_ || phase_ != Phase::visible || !rowsInSight_ || !captureTask_) return;
    const std::vector<uint32_t> wanted =
        picturesWanted(*model_->entries, *model_->selectedIndex, model_->layout->columns, rowsInSight_->first,
                       rowsInSight_->second, kRowsAhead);
    const std::set<uint32_t> wantedIDs(wanted.begin(), wanted.end());
    // A capture already under way still lands; the others let the wanted ones go first.
    std::erase_if(picturesAsked_, [&](const auto& asked) {
        if (wantedIDs.contains(asked.first)) return false;
        asked.second->cancel();
        return true;
    });
    std::weak_ptr<WindowSwitcherController> weak = weak_from_this();
    // The service runs four at a time in the order asked, so the selected card's picture comes first.
    for (uint32_t id : wanted) {
        // Skips requests under way, windows already answered this presentation, and pictures still
        // fresh within kThumbnailMaxAge.
        if (picturesAsked_.contains(id) || picturesAnswered_.contains(id) ||
            thumbnails_->isSwitcherThumbnailFresh(id, kThumbnailMaxAge))
            continue;
        auto asked = makeCancellationToken();
        picturesAsked_.emplace(id, asked);
        thumbnails_->captureSwitcherThumbnail(
            id, asked, [weak, presentation = captureTask_, asked, id](std::shared_ptr<const Image> picture) {
                auto self = weak.lock();
                if (self && !presentation->isCancelled()) self->takePicture(id, asked, std::move(picture));
            });
    }
}

void WindowSwitcherController::takePicture(uint32_t windowID, const CancellationTokenPtr& asked,
                                           std::shared_ptr<const Image> picture) {
    // Erased only if the stored token is this request's own, so a late answer to a withdrawn
    // request cannot drop a newer request for the same window.
    if (auto it = picturesAsked_.find(windowID); it != picturesAsked_.end() && it->second == asked)
        picturesAsked_.erase(it);
    // Withdrawn before its turn came: asked again when its card is wanted again.
    if (!picture && asked->isCancelled()) return;
    // A null picture that was not withdrawn still counts as answered, so it is not requested again
    // in this presentation.
    picturesAnswered_.insert(windowID);
    if (!picture) return;
    picturesArrived_[windowID] = std::move(picture);
    // Only the first picture of a batch posts a flush; later ones just count, so flushPictures
    // knows the batch is still growing.
    if (pictureFlushPosted_) {
        ++picturesSinceLook_;
        return;
    }
    pictureFlushPosted_ = true;
    pictureBatchStart_ = platform_.runtime.now();
    postPictureFlush();
}

void WindowSwitcherController::postPictureFlush() {
    picturesSinceLook_ = 0;
    std::weak_ptr<WindowSwitcherController> weak = weak_from_this();
    platform_.runtime.mainQueue()->async([weak] {
        if (auto self = weak.lock()) self->flushPictures();
    });
}

void WindowSwitcherController::flushPictures() {
    // While answers keep coming turn after turn, they join the batch, for a frame at most.
    if (picturesSinceLook_ > 0 && platform_.runtime.now() - pictureBatchStart_ < kPictureBatchTime) {
        postPictureFlush();
        return;
    }
    pictureFlushPosted_ = false;
    auto arrived = std::exchange(picturesArrived_, {});
    // Pictures arriving after the panel closed are dropped.
    if (phase_ != Phase::visible || arrived.empty()) return;
    // Once for every picture that came meanwhile, so the panel redraws once per batch; in place, as
    // a copy of every picture per batch would grow with the square of them.
    model_->thumbnails.update([&](auto& pictures) {
        for (auto& [id, picture] : arrived) pictures[id] = std::move(picture);
    });
}

void WindowSwitcherController::cancelCaptures() {
    // Cancelling the presentation token silences callbacks already queued, and clearing the sets
    // lets the next presentation ask again from scratch.
    if (captureTask_) captureTask_->cancel();
    captureTask_.reset();
    for (const auto& [id, asked] : picturesAsked_) asked->cancel();
    picturesAsked_.clear();
    picturesAnswered_.clear();
    picturesArrived_.clear();
    rowsInSight_.reset();
}

void WindowSwitcherController::commit() {
    if (phase_ == Phase::idle) return;
    // Taken before endSession; the session ends before activation, so the panel is gone when the
    // window comes forward.
    const std::optional<SwitcherEntry> entry = model_->selectedEntry();
    endSession();
    if (!entry) return;
    // Recorded at once rather than waiting for the store to report the new focus.
    source_->recency.record(entry->id);
    // Windows the store knows go through activateWindow; others need the pid and minimised state
    // to be brought forward.
    if (entry->isTracked && windowStore_->windows().contains(entry->id)) {
        viewModel_->activateWindow(entry->id, false);
    } else {
        viewModel_->activateUntrackedWindow(entry->id, entry->pid, entry->isMinimized);
    }
}

void WindowSwitcherController::endSession() {
    // Can run from any phase: every step checks or resets state, so a second call only hides the
    // panel again. Emptying the thumbnails releases the pictures; entries stay in the model until
    // the next session.
    phase_ = Phase::idle;
    snapshot_.reset();
    if (showWork_) {
        showWork_->cancel();
        showWork_.reset();
    }
    if (watchdog_) {
        watchdog_->cancel();
        watchdog_.reset();
    }
    stopWatchingClicks();
    cancelCaptures();
    mouseLocationAtShow_.reset();
    keyTap_->endSession();
    panel_->orderOut();
    model_->thumbnails = std::map<uint32_t, std::shared_ptr<const Image>>{};
}

void WindowSwitcherController::startWatchdog() {
    if (watchdog_) watchdog_->cancel();
    std::weak_ptr<WindowSwitcherController> weak = weak_from_this();
    // Repeats every kWatchdogInterval for the whole session; endSession cancels it.
    watchdog_ = platform_.runtime.mainQueue()->scheduleTimer(kWatchdogInterval, kWatchdogInterval, 0, [weak] {
        auto self = weak.lock();
        if (!self || self->phase_ == Phase::idle) return;
        // A release the tap never saw still ends the session.
        if (self->triggerReleased()) self->commit();
    });
}

void WindowSwitcherController::commitIfReleased() {
    if (phase_ != Phase::idle && triggerReleased()) commit();
}

bool WindowSwitcherController::triggerReleased() {
    const CGEventFlags held =
        platform_.eventTaps.eventSourceFlagsState(EventSourceStateID::combinedSessionState);
    // Released when any trigger flag is no longer held. Example: trigger Command+Option with only
    // Command held leaves the Alternate bit, so true.
    return (keyTap_->triggerFlags() & ~held) != 0;
}

void WindowSwitcherController::watchClicks() {
    // clickMonitor_ of 0 means no monitor is installed; openSession calls this once per session.
    if (clickMonitor_ != 0) return;
    std::weak_ptr<WindowSwitcherController> weak = weak_from_this();
    const EventMask presses =
        EventType::leftMouseDown | EventType::rightMouseDown | EventType::otherMouseDown;
    clickMonitor_ =
        platform_.windowing.addLocalMonitor(presses, [weak](const Event& event) -> std::optional<Event> {
            auto self = weak.lock();
            if (!self || self->phase_ == Phase::idle) return event;
            // The switcher's own cards take their clicks themselves.
            if (self->panel_ && event.windowNumber == self->panel_->windowNumber()) return event;
            // Otherwise the watchdog would carry the switch out only after the click's own choice.
            if (self->triggerReleased()) self->commit();
            // Each press is returned unchanged, so the click still reaches its target.
            return event;
        });
}

void WindowSwitcherController::stopWatchingClicks() {
    if (clickMonitor_ == 0) return;
    platform_.windowing.removeMonitor(std::exchange(clickMonitor_, 0));
}

void WindowSwitcherController::handleHover(int index) {
    if (phase_ != Phase::visible || index < 0 || index >= static_cast<int>(model_->entries->size())) return;
    // Until the pointer has moved kPointerMoveThreshold from where it was at show, hovering
    // changes nothing. This keeps a still pointer resting on a card from overriding the
    // preselection. After that, the check is dropped for the rest of the presentation.
    if (mouseLocationAtShow_) {
        const Point now = platform_.windowing.mouseLocation();
        if (std::hypot(now.x - mouseLocationAtShow_->x, now.y - mouseLocationAtShow_->y) <
            kPointerMoveThreshold)
            return;
        mouseLocationAtShow_.reset();
    }
    selectionMoved_ = true;
    model_->selectedIndex = index;
}

void WindowSwitcherController::handleClick(int index) {
    if (phase_ != Phase::visible || index < 0 || index >= static_cast<int>(model_->entries->size())) return;
    // A click selects and commits in one step, whatever the modifier state.
    model_->selectedIndex = index;
    commit();
}

void WindowSwitcherController::storeDidChange() {
    const std::optional<uint32_t> now = windowStore_->focusedWindowID();
    const std::optional<uint32_t> old = lastStoreFocusedWindowID_;
    if (now == old) return;
    // The window just left is pictured later, and the newly focused one goes to the front of the
    // history.
    if (old) scheduleLeaveCapture(*old);
    if (now) source_->recency.record(*now);
    lastStoreFocusedWindowID_ = now;
}

void WindowSwitcherController::scheduleLeaveCapture(uint32_t windowID) {
    if (!isSupported_ || !isEnabled()) return;
    // Only the latest focus change keeps a pending capture; an earlier one is cancelled.
    if (leaveCaptureWork_) leaveCaptureWork_->cancel();
    std::weak_ptr<WindowSwitcherController> weak = weak_from_this();
    leaveCaptureWork_ = makeWorkItem([weak, windowID] {
        auto self = weak.lock();
        if (!self) return;
        auto tracked = self->windowStore_->windows().find(windowID);
        // Untracked or minimised windows are not pictured, and neither are those with a picture
        // fresh within kLeaveCaptureMaxAge.
        if (tracked == self->windowStore_->windows().end() || tracked->second.isMinimized) return;
        auto& service = self->thumbnails_;
        if (!service || service->isSwitcherThumbnailFresh(windowID, kLeaveCaptureMaxAge)) return;
        // Lands in the cache for the next opening; nobody waits for it.
        service->captureSwitcherThumbnail(windowID, nullptr, nullptr);
    });
    platform_.runtime.mainQueue()->asyncAfter(kLeaveCaptureDelay, leaveCaptureWork_);
}

void WindowSwitcherController::handleAppActivated(int32_t pid) {
    // The switcher's own process is ignored, so its panel never enters the history.
    if (pid == platform_.system.currentProcessID()) return;
    std::weak_ptr<WindowSwitcherController> weak = weak_from_this();
    // Waits kActivationRecordDelay before asking the application for its focused window.
    platform_.runtime.mainQueue()->asyncAfter(kActivationRecordDelay, makeWorkItem([weak, pid] {
                                                  if (auto self = weak.lock()) self->recordFocusedWindow(pid);
                                              }));
}

void WindowSwitcherController::recordFocusedWindow(int32_t pid) {
    std::weak_ptr<WindowSwitcherController> weak = weak_from_this();
    // The source answers later through the callback; an empty answer records nothing.
    source_->focusedWindowID(pid, [weak](std::optional<uint32_t> id) {
        auto self = weak.lock();
        if (self && id) self->source_->recency.record(*id);
    });
}

void WindowSwitcherController::handleRecording(bool recording) {
    // While a shortcut is being recorded, the tap is suspended and any open session ends, so the
    // key press reaches the recorder.
    if (recording && phase_ != Phase::idle) endSession();
    keyTap_->setSuspended(recording);
}

}  // namespace qv
