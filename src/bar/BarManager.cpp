#include "bar/BarManager.h"

#include <algorithm>
#include <set>

#include "bar/BarGeometry.h"
#include "bar_views/WallpaperBrightnessMonitor.h"
#include "platform/Windowing.h"

namespace qv {

std::shared_ptr<BarManager> BarManager::create(Platform& platform, std::shared_ptr<WindowStore> windowStore,
                                               const BarMetrics& metrics,
                                               std::shared_ptr<UserSettings> settings,
                                               std::shared_ptr<BadgeService> badgeService,
                                               const BarServices& services) {
    auto manager =
        std::make_shared<BarManager>(Token{}, platform, std::move(windowStore), metrics, std::move(settings));
    // Step 2: the launcher scans the application folders from now on.
    manager->appLauncher_ = AppLauncher::create(platform);
    manager->mouseDisplayTracker_ = services.mouseDisplayTracker;
    manager->viewModel_ =
        BarViewModel::create(platform, manager->windowStore_, manager->settings_, std::move(badgeService));
    manager->switcher_ = DesktopSwitcher::create(platform, manager->spaceWindows_, manager->windowStore_,
                                                 manager->viewModel_, manager->settings_, *manager);
    manager->fullscreen_ = FullscreenStandIns::create(platform, manager->spaceWindows_, manager->windowStore_,
                                                      manager->viewModel_, manager->panelEnvironment_,
                                                      manager->switcher_, *manager);
    manager->windowMoves_ =
        WindowMoveController::create(platform, manager->spaceWindows_, manager->windowStore_,
                                     manager->viewModel_, manager->switcher_, *manager);
    manager->mirrors_ = MirrorBars::create(platform, manager->spaceWindows_, manager->settings_, *manager);
    manager->launcher_ =
        LauncherAnchor::create(platform, manager->spaceWindows_, manager->appLauncher_, manager->pinStore_,
                               services.hotkey, manager->mouseDisplayTracker_, *manager);
    std::weak_ptr<BarManager> weak = manager;
    manager->cursorDiagnostics_ =
        CursorOwnershipDiagnostics::create(platform, manager->debug_.cursorOwnershipLoggingEnabled, [weak] {
            auto self = weak.lock();
            return self ? self->visiblePanelsForCursorDiagnostics()
                        : std::vector<std::shared_ptr<BarPanel>>{};
        });
    manager->start(services);
    return manager;
}

namespace {

// The wallpaper's verdict under a display, read when a bar asks; dark while no monitor runs.
bool wallpaperIsLight(std::optional<uint32_t> displayID) {
    const WallpaperBrightnessMonitor* monitor = WallpaperBrightnessMonitor::shared();
    return monitor && monitor->isLight(displayID);
}

}  // namespace

BarManager::BarManager(Token, Platform& platform, std::shared_ptr<WindowStore> store, const BarMetrics& m,
                       std::shared_ptr<UserSettings> settings)
    : windowStore_(std::move(store)),
      metrics_(m),
      lastAppliedBarSize_(m.barSize),
      pinStore_(std::make_shared<PinStore>(*settings)),
      debug_(BarDebug::fromEnvironment(platform.system)),
      panelEnvironment_(std::make_shared<BarPanelEnvironment>(platform, wallpaperIsLight)),
      platform_(platform),
      spaceWindows_(platform),
      settings_(std::move(settings)) {}

BarManager::~BarManager() {
    if (cursorDiagnostics_) cursorDiagnostics_->stop();
    if (mouseDisplayTracker_) mouseDisplayTracker_->stop();
}

// The creation steps that need the manager held by its owner; the view model (step 5) is made
// just before.
void BarManager::start(const BarServices& services) {
    mouseDisplayTracker_->start();
    // No avoidance pass exists yet, so this first sync schedules none.
    syncPanels();
    avoidanceManager_ = makeAvoidanceManager();
    followStoreChanges();
    // The window switcher and the tiling controller, each behind its own support gate, are made
    // here once they exist.
    createWindowTiling();
    makeWindowSwitcher(services.thumbnails);
    setupSpaceChangeObserver();
    launcher_->listenToHotkey();
    observeSettings();
    scheduleAvoidance(0.5);
    cursorDiagnostics_->startIfNeeded();
}

void BarManager::followStoreChanges() {
    std::weak_ptr<BarManager> weak = weak_from_this();
    storeChanges_ = viewModel_->storeChangeTaken.subscribe([weak](const StoreChange& change) {
        auto self = weak.lock();
        if (self && self->avoidanceManager_) self->avoidanceManager_->scheduleAdjustment(0.1, change);
    });
}

// --- The window switcher ---

void BarManager::makeWindowSwitcher(std::shared_ptr<ThumbnailService> thumbnails) {
    if (!WindowSwitcherController::isSupported(platform_.system)) return;
    windowSwitcher_ = WindowSwitcherController::create(platform_, windowStore_, viewModel_, settings_,
                                                       std::move(thumbnails));
}

void BarManager::createWindowTiling() {
    if (!WindowTilingController::isSupported(platform_.system)) return;
    std::weak_ptr<BarManager> weak = weak_from_this();
    windowTiling_ = WindowTilingController::create(platform_, settings_, [weak](uint32_t display) {
        auto self = weak.lock();
        return self ? self->barHeight(display) : 0.0;
    });
    windowTiling_->onMoveToDesktop = [weak](uint32_t windowID, int desktopNumber) {
        if (auto self = weak.lock()) self->windowMoves_->moveWindow(windowID, desktopNumber);
    };
    windowTiling_->settleEarlierKeys = [weak] {
        auto self = weak.lock();
        if (self && self->windowSwitcher_) self->windowSwitcher_->commitIfReleased();
    };
    windowTiling_->chosenApplication = [weak]() -> std::optional<int32_t> {
        auto self = weak.lock();
        if (!self || !self->viewModel_ || !self->viewModel_->pendingFocusedWindowID()) return std::nullopt;
        const auto& windows = self->viewModel_->windowStore()->windows();
        const auto chosen = windows.find(*self->viewModel_->pendingFocusedWindowID());
        return chosen == windows.end() ? std::nullopt : std::optional(chosen->second.pid);
    };
    windowTiling_->userWord = [weak]() -> CancellationTokenPtr {
        auto self = weak.lock();
        return self && self->viewModel_ ? self->viewModel_->userWordToken() : nullptr;
    };
}

void BarManager::setupSpaceChangeObserver() {
    const auto active = spaceWindows_.getActiveSpaceIDs(platform_.windowServer.mainConnectionID());
    shownDesktops_ = {active.begin(), active.end()};
    switcher_->startFrom(active);
    std::weak_ptr<BarManager> weak = weak_from_this();
    spaceChangeObserver_ = platform_.workspace.notificationCenter().addObserver(
        notifications::kWorkspaceActiveSpaceDidChange, platform_.runtime.mainQueue(),
        [weak](const Notification&) {
            if (auto self = weak.lock()) self->switcher_->handlePostSwitchYield();
        });
}

void BarManager::observeSettings() {
    std::weak_ptr<BarManager> weak = weak_from_this();
    std::shared_ptr<Queue> main = platform_.runtime.mainQueue();
    // Received on the main queue, then handed on once more, so the handler reads the new record.
    settingsCancellable_ = settings_->data.subscribeToChanges([weak, main](const UserSettingsData&) {
        main->async([weak, main] {
            main->async([weak] {
                if (auto self = weak.lock()) self->handleSettingsChanged();
            });
        });
    });
}

void BarManager::scheduleAvoidance(Seconds debounce) {
    if (avoidanceManager_) avoidanceManager_->scheduleAdjustment(debounce);
}

std::shared_ptr<WindowAvoidanceManager> BarManager::makeAvoidanceManager() {
    std::weak_ptr<BarManager> weak = weak_from_this();
    auto hasPanel = [weak](uint64_t spaceID) {
        const auto self = weak.lock();
        return self && self->panels_.contains(spaceID);
    };
    auto mirrorScreenIndices = [weak] {
        std::set<int64_t> distinct;
        if (auto self = weak.lock()) {
            for (const auto& [key, panel] : self->mirrors_->panels())
                distinct.insert(static_cast<int64_t>(key.screenIndex));
        }
        return std::vector<int64_t>(distinct.begin(), distinct.end());
    };
    return WindowAvoidanceManager::make(platform_, windowStore_, std::move(hasPanel),
                                        std::move(mirrorScreenIndices), metrics_.barSize);
}

// --- Panels per desktop ---

std::vector<BarManager::SpaceInfo> BarManager::barSpaces() const {
    auto spaces = spaceWindows_.getSpaces(platform_.windowServer.mainConnectionID());
    std::erase_if(spaces, [](const SpaceInfo& s) { return s.isFullScreen(); });
    return spaces;
}

std::optional<Screen> BarManager::screenForSpace(const SpaceInfo& space,
                                                 const std::vector<Screen>& screens) const {
    if (auto screen = spaceWindows_.screen(space.displayIdentifier, screens)) return screen;
    if (space.displayIndex >= 0 && static_cast<size_t>(space.displayIndex) < screens.size())
        return screens[static_cast<size_t>(space.displayIndex)];
    if (auto main = platform_.windowing.mainScreen()) return main;
    if (!screens.empty()) return screens.front();
    return std::nullopt;
}

void BarManager::layPanel(BarPanel& panel, const Screen& screen) {
    const Rect before = panel.frame();
    panel.isProgrammaticResize = true;
    panel.setFrame(barPanelFrame(screen.frame, qv::barHeight(metrics_.barSize)), true);
    panel.isProgrammaticResize = false;
    if (before == Rect{} || panel.frame() == before) return;
    barLeavesItsPlace(panel);
}

void BarManager::barLeavesItsPlace(BarPanel& panel) {
    // The pointer is no longer known to be over the bar: its hovers end until the pointer moves
    // over it again, and what was opened above it where no bar is now goes.
    if (const auto& host = panel.contentView()) host->mouseExited();
    if (auto content = barContent(panel)) content->barLeftItsPlace(panel);
}

void BarManager::dismissThumbnailPopups() {
    auto dismiss = [](const std::shared_ptr<BarPanel>& panel) {
        if (auto content = barContent(*panel)) content->thumbnailPopups()->dismissThumbnailPopupImmediate();
    };
    for (const auto& [id, panel] : panels_) dismiss(panel);
    for (const auto& [key, panel] : mirrors_->panels()) dismiss(panel);
}

bool BarManager::isMenuButtonPress(Point screenLocation) const {
    auto onButton = [&](const std::shared_ptr<BarPanel>& panel) {
        return panel->isVisible() && launcherButtonFrame(panel->frame(), metrics_).contains(screenLocation);
    };
    for (const auto& [id, panel] : panels_) {
        if (onButton(panel)) return true;
    }
    for (const auto& [key, panel] : mirrors_->panels()) {
        if (onButton(panel)) return true;
    }
    return false;
}

void BarManager::closePanel(BarPanel& panel) {
    // Left open, a menu of the bar would be carried onto another display by the system, its items
    // still acting and every key the user types going to it.
    barLeavesItsPlace(panel);
    panel.close();
}

void BarManager::syncPanels() {
    const SpaceListingScope listing;
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    const auto listed = spaceWindows_.sharedSpaces(connection);
    const std::vector<SpaceInfo>& spaces = *listed;
    std::vector<uint64_t> wanted;
    wanted.reserve(spaces.size());
    for (const SpaceInfo& s : spaces) {
        if (!s.isFullScreen()) wanted.push_back(s.spaceID);
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // A desktop that went away or turned full screen gives its strip back whatever the switch says.
    for (auto it = panels_.begin(); it != panels_.end();) {
        if (std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            ++it;
            continue;
        }
        spaceWindows_.setBottomEdgeReservation(it->first, 0);
        closePanel(*it->second);
        it = panels_.erase(it);
    }
    std::vector<uint64_t> created;
    // What is left is among the desktops wanted: as many left as wanted means each has its strip.
    if (panels_.size() != wanted.size()) {
        for (const SpaceInfo& s : spaces) {
            if (s.isFullScreen() || panels_.contains(s.spaceID)) continue;
            if (createPanel(s)) created.push_back(s.spaceID);
        }
    }
    if (!created.empty())
        orderInWhenActive(
            std::move(created), +[](const BarManager& bar) -> const auto& { return bar.panels_; },
            +[](const uint64_t& id) { return id; });
    fullscreen_->syncFullscreenProxyPanels(spaces);
    // Copied only when full-screen desktops are to be left out.
    std::vector<SpaceInfo> ordinary;
    const bool anyFullScreen =
        std::any_of(spaces.begin(), spaces.end(), [](const SpaceInfo& s) { return s.isFullScreen(); });
    if (anyFullScreen) {
        std::copy_if(spaces.begin(), spaces.end(), std::back_inserter(ordinary),
                     [](const SpaceInfo& s) { return !s.isFullScreen(); });
    }
    const std::vector<SpaceInfo>& desktops = anyFullScreen ? ordinary : spaces;
    const auto screens = platform_.displays.screens();
    applyDockRectRegistrations(desktops, screens);
    applyEdgeReservationsIfNeeded();
    scheduleAvoidance(0);
    syncMirrorPanels(desktops, screens);
    // Screens whose mirrors just came or went are registered or cleared.
    applyDockRectRegistrations(desktops, screens);
}

bool BarManager::createPanel(const SpaceInfo& space) {
    const auto screens = platform_.displays.screens();
    const auto screen = screenForSpace(space, screens);
    // Without any screen there is nothing to stand on; the next sync makes the panel.
    if (!screen) return false;
    const size_t screenIndex = spaceWindows_.screenIndex(space, screens).value_or(0);
    panels_[space.spaceID] = makeBarPanel(space, screenIndex, *screen);
    return true;
}

std::shared_ptr<BarPanel> BarManager::panelToSwitchTo(uint64_t spaceID) {
    auto found = panels_.find(spaceID);
    // A desktop added without a word has no bar yet, though the listing shows it: it gets its bar
    // now, the one the switch shows and the one that takes the keys where no shortcut does.
    if (found == panels_.end()) {
        syncPanels();
        found = panels_.find(spaceID);
    }
    return found == panels_.end() ? nullptr : found->second;
}

std::function<void(const Event&)> BarManager::scrollHandler(uint64_t spaceID) {
    std::weak_ptr<BarManager> weak = weak_from_this();
    return [weak, spaceID](const Event& event) {
        if (auto self = weak.lock()) self->switcher_->handleScrollEvent(event, spaceID);
    };
}

void BarManager::repositionPanels() {
    const auto screens = platform_.displays.screens();
    const auto desktops = barSpaces();
    auto screensChanged = [](BarPanel& panel) {
        if (auto content = barContent(panel)) content->screensChanged();
    };
    for (const auto& [id, panel] : panels_) screensChanged(*panel);
    for (const auto& [key, panel] : mirrors_->panels()) screensChanged(*panel);
    // A display that came or went changes which desktops show without a switch being announced.
    const auto active = spaceWindows_.getActiveSpaceIDs(platform_.windowServer.mainConnectionID());
    noteShownDesktops(active);
    switcher_->noteDisplaysChanged(active);
    for (const SpaceInfo& space : desktops) {
        auto it = panels_.find(space.spaceID);
        if (it == panels_.end()) continue;
        const auto screen = screenForSpace(space, screens);
        if (!screen) continue;  // no screen at all: the panels stay where they were
        layPanel(*it->second, *screen);
        it->second->setDisplayID(SpaceWindows::displayID(*screen));
        // The screen list may have changed under the content: its chips follow the desktop's
        // screen where it stands now.
        followScreenIndex(*it->second, spaceWindows_.screenIndex(space, screens).value_or(0));
    }
    fullscreen_->repositionFullscreenProxyPanels();
    applyDockRectRegistrations(desktops, screens);
    applyEdgeReservationsIfNeeded();
    mirrors_->reposition();
    applyDockRectRegistrations(desktops, screens);
    launcher_->followAnchor();
    scheduleAvoidance(0.1);
}

std::shared_ptr<BarContentView> BarManager::barContent(const BarPanel& panel) {
    const auto& host = panel.contentView();
    return host ? std::dynamic_pointer_cast<BarContentView>(host->rootView()) : nullptr;
}

void BarManager::followScreenIndex(BarPanel& panel, size_t screenIndex) {
    auto content = barContent(panel);
    if (!content || content->screenIndex() == screenIndex) return;
    content->setScreenIndex(screenIndex);
    content->setNeedsUpdate();
}

double BarManager::barHeight(uint32_t onDisplay) const {
    for (const Screen& screen : coveredScreensForBar()) {
        if (SpaceWindows::displayID(screen) == onDisplay) return qv::barHeight(metrics_.barSize);
    }
    return 0;
}

void BarManager::handleSettingsChanged() {
    const BarSize size = barSizeFromSetting(settings_->data->barSize);
    if (size != lastAppliedBarSize_) {
        applyBarMetrics(BarMetrics::forSize(size));
        lastAppliedBarSize_ = size;
    }
    syncMirrorPanels();
    applyDockRectRegistrations();
    scheduleAvoidance(0);
}

void BarManager::applyBarMetrics(const BarMetrics& newMetrics) {
    if (newMetrics.barSize == metrics_.barSize) return;
    metrics_ = newMetrics;
    // The avoidance pass keeps the bar height it was made with.
    avoidanceManager_ = makeAvoidanceManager();
    rebuildPanelContentViews();
    repositionPanels();
    scheduleAvoidance(0);
}

}  // namespace qv
