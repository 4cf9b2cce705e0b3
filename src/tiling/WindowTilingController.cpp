/*
 * Starts and stops the mouse and keyboard taps of window tiling as the settings change, and turns
 * mouse events into drag sessions. create wires the tap callbacks, a desktop-switch observer, a
 * shortcut-recording observer and a settings subscription, each holding the controller weakly, and
 * then applies the enabled state once. A press begins a session, each drag or release updates it,
 * and a release finishes it; dropSession discards the session together with the flyout, the
 * preview and the Accessibility caches. The display helpers flip screen frames against the primary
 * screen's height and pick the display that a rect or point lies on.
 */
#include "tiling/WindowTilingController.h"

#include "tiling/TilingArea.h"
#include "tracking/CGWindowInfo.h"
#include "tracking/PrimaryScreen.h"
#include "tracking/SpaceWindows.h"

namespace qv {

std::shared_ptr<WindowTilingController> WindowTilingController::create(Platform& platform,
                                                                       std::shared_ptr<UserSettings> settings,
                                                                       BarHeight barHeight) {
    auto controller = std::make_shared<WindowTilingController>(Token{}, platform, std::move(settings),
                                                               std::move(barHeight));
    // wire needs weak_from_this, so it can run only once the shared_ptr owns the controller, not
    // in the constructor.
    controller->wire();
    controller->applyEnabledState();
    return controller;
}

WindowTilingController::WindowTilingController(Token, Platform& platform,
                                               std::shared_ptr<UserSettings> settings, BarHeight barHeight)
    : platform_(platform),
      settings_(std::move(settings)),
      tap_(WindowTilingMouseTap::create(platform)),
      keyTap_(WindowTilingKeyTap::create(platform)),
      ax_(WindowTilingAX::create(platform)),
      barHeight_(std::move(barHeight)) {}

WindowTilingController::~WindowTilingController() {
    // Cancelling the pending retry and watches and stopping both taps ends their work along with
    // the controller; the callbacks hold only weak references, so any that still run find nothing.
    if (tapRetryWork_) tapRetryWork_->cancel();
    if (escapeWatch_) escapeWatch_->cancel();
    tap_->stop();
    keyTap_->stop();
    recordingObserver_.cancel();
    spaceChangeObserver_.cancel();
    if (keySnap_) keySnap_->cancel();
}

void WindowTilingController::wire() {
    std::weak_ptr<WindowTilingController> weak = weak_from_this();
    tap_->onEvent = [weak](const WindowTilingMouseTap::Event& event) {
        auto self = weak.lock();
        if (!self) return;
        if (auto* down = std::get_if<WindowTilingMouseTap::Down>(&event)) {
            // A press while a session exists drops it first.
            if (self->session_) self->dropSession();
            self->beginSession(down->location, down->windows, down->hitWindowID);
        } else if (auto* dragged = std::get_if<WindowTilingMouseTap::Dragged>(&event)) {
            self->update(dragged->location);
        } else if (auto* up = std::get_if<WindowTilingMouseTap::Up>(&event)) {
            // The release point is applied as a last update, so finishing works from where the
            // pointer actually stopped.
            self->update(up->location);
            self->finishSession(up->location);
        }
    };
    keyTap_->onAction = [weak](WindowTilingKeyTap::Action action) {
        if (auto self = weak.lock()) self->handleKeyAction(action);
    };
    // The snap keys act on the window shown when they were pressed: a desktop switch that lands
    // before a slow application told which one that was makes the answer meaningless.
    spaceChangeObserver_ = platform_.workspace.notificationCenter().addObserver(
        notifications::kWorkspaceActiveSpaceDidChange, platform_.runtime.mainQueue(),
        [weak](const Notification&) {
            auto self = weak.lock();
            // Cancelling the pending key snap keeps an answer about the previous desktop from
            // being acted on.
            if (self && self->keySnap_) self->keySnap_->cancel();
        });
    // The recorders post on the main thread; observed without a queue, the suspension holds before
    // their post returns. The mouse tap is not affected.
    std::weak_ptr<WindowTilingKeyTap> keyTap = keyTap_;
    recordingObserver_ = platform_.notifications.addObserver(
        kShortcutRecordingNotification, nullptr, [keyTap](const Notification& n) {
            const bool recording = isShortcutRecording(n);
            // The key tap is suspended while recording is true and resumed when it is false.
            if (auto tap = keyTap.lock()) tap->setSuspended(recording);
        });
    // Only the values that decide the taps; the current one and repeats are dropped. Snap keys set
    // aside come into force when the shortcut that held their key lets it go, the record unchanged.
    struct Watched {
        bool snapLayouts, resizeAdjacent, keyboardSnap;
        std::optional<uint32_t> modifiers;
        bool modifiersSetAside;
        bool operator==(const Watched&) const = default;
    };
    UserSettings* store = settings_.get();
    auto watched = [store](const UserSettingsData& d) {
        return Watched{d.snapLayoutsEnabled, d.resizeAdjacentWindowsEnabled, d.keyboardSnapEnabled,
                       d.keyboardSnapModifiers,
                       store->setAsideReason(UserSettings::StoredShortcut::snapKeys).has_value()};
    };
    // The snapshot sits behind a shared pointer because the subscription keeps its own copy of the
    // callback; each change is compared with it and then replaces it.
    auto last = std::make_shared<Watched>(watched(settings()));
    std::shared_ptr<Queue> main = platform_.runtime.mainQueue();
    settingsCancellable_ =
        settings_->data.subscribeToChanges([weak, main, last, watched](const UserSettingsData& d) {
            Watched now = watched(d);
            if (now == *last) return;
            *last = now;
            // Reapplication always happens on the main queue, where the taps are started and
            // stopped.
            main->async([weak] {
                if (auto self = weak.lock()) self->applyEnabledState();
            });
        });
}

// --- Gates ---

bool WindowTilingController::isSupported(SystemInfo& system) {
    // Every feature gate goes through this operating-system version check first.
    return system.operatingSystemMajorVersion() >= kFirstSupportedMajorVersion;
}

bool WindowTilingController::isAnyFeatureEnabled() const {
    return isSupported(platform_.system) &&
           (settings().snapLayoutsEnabled || settings().resizeAdjacentWindowsEnabled);
}

bool WindowTilingController::isKeyboardSnapEnabled() const {
    // Keyboard snapping also needs a modifier set; without one, the key tap is stopped.
    return isSupported(platform_.system) && settings().keyboardSnapEnabled &&
           settings_->keyboardSnapModifiers().has_value();
}

bool WindowTilingController::tiledWindowMarginsEnabled() const {
    auto domain = platform_.preferences.openSuite(kWindowManagerDomain);
    // A missing suite, a missing key and a value that is not a Boolean all count as margins on.
    // For example, a stored Boolean false reads false, while an integer 0 reads true.
    if (!domain) return true;
    auto value = domain->object(kTiledMarginsKey);
    if (!value) return true;
    if (auto b = value->asBool()) return *b;
    if (auto n = value->asNumberObject(); n && n->type() == NumberObject::Type::Bool) return n->boolValue();
    return true;  // present but not a Boolean
}

bool WindowTilingController::tilingAllowed(uint32_t displayID) const {
    return isTilingAllowed(displayID, settings(), platform_.displays);
}

void WindowTilingController::applyEnabledState() {
    // The previous retry is cancelled first, so at most one retry is ever pending.
    if (tapRetryWork_) tapRetryWork_->cancel();
    tapRetryWork_.reset();
    bool mouseFine = true;
    if (!isAnyFeatureEnabled()) {
        // Disabling drops any running session before the mouse tap stops, so no half-finished drag
        // is left behind.
        if (session_) dropSession();
        tap_->stop();
    } else {
        mouseFine = tap_->start();
    }
    bool keyFine = true;
    if (isKeyboardSnapEnabled()) {
        keyTap_->configure(*settings_->keyboardSnapModifiers());
        keyFine = keyTap_->start();
    } else {
        keyTap_->stop();
    }
    if (mouseFine && keyFine) return;
    // A wanted tap could not start (no permission to watch input yet): try again later.
    std::weak_ptr<WindowTilingController> weak = weak_from_this();
    // The retry reruns the whole function, so it uses the settings as they are then, and a
    // settings change in the meantime cancels it at the top.
    tapRetryWork_ = platform_.runtime.mainQueue()->asyncAfter(kTapRetryInterval, [weak] {
        if (auto self = weak.lock()) self->applyEnabledState();
    });
}

// --- Displays ---

double WindowTilingController::primaryScreenHeight() const {
    const auto screens = platform_.displays.screens();
    return qv::primaryScreenHeight(screens, platform_.displays.mainDisplayID());
}

std::optional<Screen> WindowTilingController::screen(uint32_t displayID) const {
    for (const Screen& s : platform_.displays.screens()) {
        if (SpaceWindows::displayID(s) == displayID) return s;
    }
    return std::nullopt;
}

std::optional<WindowTilingController::DisplayGeometry> WindowTilingController::geometry(
    uint32_t displayID) const {
    auto s = screen(displayID);
    if (!s) return std::nullopt;
    const double primary = primaryScreenHeight();
    DisplayGeometry g;
    // Both frames are flipped into the top-left space that toScreenCoordinates converts back from.
    g.screen = flipVertically(s->frame, primary);
    g.visible = flipVertically(s->visibleFrame, primary);
    // Without a bar-height function, the bar counts as 0.
    g.usable = usableFrame(g.screen, g.visible, barHeight_ ? barHeight_(displayID) : 0);
    return g;
}

std::optional<uint32_t> WindowTilingController::displayID(const Rect& rect) const {
    const double primary = primaryScreenHeight();
    std::optional<uint32_t> best;
    double bestArea = 0;
    for (const Screen& s : platform_.displays.screens()) {
        auto id = SpaceWindows::displayID(s);
        if (!id) continue;
        // For example, a 1000-point-wide rect with 600 points on one screen and 400 on another
        // goes to the first screen; screens without an ID are skipped.
        const Rect overlap = flipVertically(s.frame, primary).intersection(rect);
        const double area = overlap.isEmpty() ? 0 : overlap.area();
        // Equal parts go to the screen listed first.
        if (area > bestArea) {
            bestArea = area;
            best = id;
        }
    }
    if (best) return best;
    // A rect that overlaps no screen falls back to the display under its origin.
    return displayAt(rect.origin);
}

std::optional<uint32_t> WindowTilingController::displayAt(Point point) const {
    std::vector<uint32_t> found;
    // At most one display is asked for; an error or an empty answer gives none.
    if (platform_.displays.getDisplaysWithPoint(point, 1, found) != 0 || found.empty()) return std::nullopt;
    return found.front();
}

std::set<uint32_t> WindowTilingController::onScreenWindowIDs() const {
    using namespace windowlist;
    std::set<uint32_t> ids;
    const auto entries = windowInfoList(
        platform_.windowServer.copyWindowList(kOptionOnScreenOnly | kOptionExcludeDesktopElements, 0));
    // A failed list gives an empty set.
    for (const CGWindowInfo& info : entries.value_or(std::vector<CGWindowInfo>{})) {
        if (auto id = info.windowID()) ids.insert(*id);
    }
    return ids;
}

std::optional<Rect> WindowTilingController::currentFrame(uint32_t windowID) const {
    auto entries =
        windowInfoList(platform_.windowServer.copyWindowList(windowlist::kOptionIncludingWindow, windowID));
    if (!entries || entries->empty()) return std::nullopt;
    for (const CGWindowInfo& info : *entries) {
        // The entry with the matching ID wins; otherwise the first entry's bounds are used.
        if (info.windowID() == windowID) return info.bounds();
    }
    return entries->front().bounds();
}

Rect WindowTilingController::toScreenCoordinates(const Rect& topLeft) const {
    return flipVertically(topLeft, primaryScreenHeight());
}

// --- Panels ---

const std::shared_ptr<SnapLayoutPanel>& WindowTilingController::flyoutPanel() {
    // Panels are created on first use, so hideFlyout creates them even when they were never shown.
    if (!flyoutPanel_) flyoutPanel_ = SnapLayoutPanel::create(platform_.windowing, platform_.runtime);
    return flyoutPanel_;
}

const std::shared_ptr<SnapPreviewPanel>& WindowTilingController::previewPanel() {
    if (!previewPanel_) previewPanel_ = SnapPreviewPanel::create(platform_.windowing, platform_.runtime);
    return previewPanel_;
}

void WindowTilingController::hideFlyout() {
    if (escapeWatch_) escapeWatch_->cancel();
    escapeWatch_.reset();
    if (flyoutPanel()->isVisible()) {
        // The highlight is cleared before the panel hides, so the next showing starts with no zone
        // highlighted.
        flyoutPanel_->layoutView()->setHighlightedZone(std::nullopt);
        flyoutPanel_->orderOut();
    }
    if (previewPanel()->isVisible()) previewPanel_->orderOut();
}

void WindowTilingController::dropSession() {
    session_.reset();
    hideFlyout();
    // The Accessibility reset comes last and drops pending live frames, so no queued drag frame is
    // written after the drop.
    ax_->reset();
}

}  // namespace qv
