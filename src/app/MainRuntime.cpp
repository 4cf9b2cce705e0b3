#include "app/MainRuntime.h"

#include "platform/Application.h"
#include "tracking/CGWindowInfo.h"
#include "tracking/SpaceWindows.h"

namespace qv {

namespace {

// The process a workspace notification is about; none when its user info does not name one.
std::optional<int32_t> applicationPID(const Notification& n) {
    auto number = n.userInfo[notifications::kWorkspaceApplicationKey].asNumberObject();
    if (!number) return std::nullopt;
    return number->int32Value();
}

}  // namespace

ActivationBootstrap decideActivationBootstrap(const ActivationFacts& facts) {
    if (facts.policy != ActivationPolicy::regular) return ActivationBootstrap::none;
    if (facts.bundleID && MainRuntime::excludedBootstrapBundleIDs().contains(*facts.bundleID))
        return ActivationBootstrap::none;
    if (!facts.needsObserverBootstrap) return ActivationBootstrap::forgetRecord;
    if (facts.lastBootstrap && facts.now - *facts.lastBootstrap < MainRuntime::kBootstrapThrottle)
        return ActivationBootstrap::throttled;
    return ActivationBootstrap::bootstrap;
}

const std::set<std::string>& MainRuntime::excludedBootstrapBundleIDs() {
    static const std::set<std::string> ids = {
        "com.apple.dock",      "com.apple.WindowManager",        "com.apple.controlcenter",
        "com.apple.Spotlight", "com.apple.notificationcenterui", "com.apple.loginwindow",
    };
    return ids;
}

std::shared_ptr<MainRuntime> MainRuntime::create(Platform& platform, std::shared_ptr<UserSettings> settings,
                                                 std::shared_ptr<BadgeService> badgeService,
                                                 std::shared_ptr<UpdaterService> updater,
                                                 MainRuntimeSlots slots) {
    return std::make_shared<MainRuntime>(Token{}, platform, std::move(settings), std::move(badgeService),
                                         std::move(updater), std::move(slots));
}

MainRuntime::MainRuntime(Token, Platform& platform, std::shared_ptr<UserSettings> settings,
                         std::shared_ptr<BadgeService> badgeService, std::shared_ptr<UpdaterService> updater,
                         MainRuntimeSlots slots)
    : platform_(platform),
      settings_(std::move(settings)),
      badgeService_(std::move(badgeService)),
      updater_(std::move(updater)),
      slots_(std::move(slots)) {}

MainRuntime::~MainRuntime() {
    observers_.clear();
    if (axManager) axManager->stop();
}

void MainRuntime::start() {
    if (std::exchange(started_, true)) return;
    // 1. Accessory once more: no Dock icon, no menu bar of our own.
    platform_.application.setActivationPolicy(ActivationPolicy::accessory);
    // 2.
    if (updater_) updater_->startUpdater();
    // 3.
    pendingBootstrapTimes.clear();
    // 4.
    if (slots_.createDockController) slots_.createDockController();
    // 5. The first full scan of the windows already on screen. The applications answer on their
    // workers; the steps after it run once the store holds their windows.
    windowStore = WindowStore::create(platform_);
    std::weak_ptr<MainRuntime> weak = weak_from_this();
    windowStore->populate([weak] {
        if (auto self = weak.lock()) self->startAfterPopulation();
    });
}

void MainRuntime::startAfterPopulation() {
    // 6.
    if (slots_.startWallpaperMonitor) slots_.startWallpaperMonitor();
    // 7. A size the setting does not name is medium.
    metrics = BarMetrics::fromSetting(settings_->data->barSize);
    // 8.
    if (slots_.createBarManager) {
        barManager = slots_.createBarManager(windowStore, *metrics);
    } else {
        barViewModel = BarViewModel::create(platform_, windowStore, settings_, badgeService_);
    }
    // 9.
    observeScreenParameters();
    // 10. Events and attach reports arrive on the main queue.
    axManager =
        AXObserverManager::create(platform_.runtime, platform_.accessibility, platform_.runtime.mainQueue());
    std::weak_ptr<MainRuntime> weak = weak_from_this();
    axManager->onEvent = [weak](const AXWindowEvent& event) {
        if (auto self = weak.lock()) self->windowStore->handleAXEvent(event);
    };
    axManager->onObserverAdded = [weak](int32_t pid) {
        if (auto self = weak.lock()) self->handleObserverAttached(pid);
    };
    axManager->onWindowsRefreshed = [weak](int32_t pid, const std::map<uint32_t, AXElement>& newlyObserved) {
        if (auto self = weak.lock()) self->windowStore->handleWindowsRefreshed(pid, newlyObserved);
    };
    // An attach that gave up on an application hung past its retries is tried again once the
    // application answers.
    windowStore->onAnswersAgain = [weak](int32_t pid) {
        auto self = weak.lock();
        if (self && !self->windowStore->observerAttachedPIDs().contains(pid)) self->axManager->observe(pid);
    };
    axManager->onWindowsObserved = [weak](int32_t pid, const std::set<uint32_t>& observed) {
        if (auto self = weak.lock()) self->windowStore->noteObserved(pid, observed);
    };
    axManager->onRefreshUnanswered = [weak](int32_t pid) {
        if (auto self = weak.lock()) self->windowStore->handleRefreshUnanswered(pid);
    };
    // A refresh reads the application in turn with the store's requests to it.
    axManager->inApplicationTurn = [&workers = platform_.appWorkers](int32_t pid,
                                                                     const std::function<void()>& read) {
        workers.inTurn(pid, read);
    };
    windowStore->onUnannouncedWindows = [weak](int32_t pid, const std::map<uint32_t, AXElement>& unobserved) {
        if (auto self = weak.lock()) self->axManager->refreshWindows(pid, unobserved);
    };
    axManager->start();
    // 11. Every application that may own a chip, a window or not: one without a window yet says
    // so only through its observer when it opens one.
    std::set<int32_t> pids = windowStore->trackedPIDs();
    for (int32_t pid : dockEligibleOwnerPIDs(platform_.workspace)) pids.insert(pid);
    for (int32_t pid : pids) axManager->observe(pid);
    // 12.
    observeWorkspace();
}

void MainRuntime::observeScreenParameters() {
    std::weak_ptr<MainRuntime> weak = weak_from_this();
    observers_.push_back(platform_.notifications.addObserver(
        notifications::kApplicationDidChangeScreenParameters, platform_.runtime.mainQueue(),
        [weak](const Notification&) {
            auto self = weak.lock();
            if (!self) return;
            const SpaceListingScope listing;
            // The desktops of a display that went join others: its
            // windows' chips follow what the window server lists,
            // whether or not their applications announce the move.
            if (self->windowStore) self->windowStore->refreshSpaces();
            if (self->barManager) {
                // A display that came needs its panels made before
                // every panel is placed again.
                self->barManager->syncPanels();
                self->barManager->repositionPanels();
            }
            // Windows of a display that went came into their
            // applications' sight without a word: observed from now.
            if (auto pids = self->windowStore->trackedPIDs(); !pids.empty())
                self->axManager->refreshWindows(pids);
        }));
}

void MainRuntime::observeWorkspace() {
    NotificationCenter& center = platform_.workspace.notificationCenter();
    std::weak_ptr<MainRuntime> weak = weak_from_this();
    auto observe = [&](const char* name, void (MainRuntime::*handler)(int32_t)) {
        observers_.push_back(
            center.addObserver(name, platform_.runtime.mainQueue(), [weak, handler](const Notification& n) {
                auto self = weak.lock();
                auto pid = applicationPID(n);
                if (self && pid) ((*self).*handler)(*pid);
            }));
    };
    observe(notifications::kWorkspaceDidLaunchApplication, &MainRuntime::handleLaunch);
    observe(notifications::kWorkspaceDidTerminateApplication, &MainRuntime::handleTermination);
    observe(notifications::kWorkspaceDidActivateApplication, &MainRuntime::handleActivation);
    auto observeChange = [&](const char* name, bool resyncMinimized) {
        observers_.push_back(center.addObserver(name, platform_.runtime.mainQueue(),
                                                [weak, resyncMinimized](const Notification&) {
                                                    if (auto self = weak.lock())
                                                        self->refreshAfterSystemChange(resyncMinimized);
                                                }));
    };
    observeChange(notifications::kWorkspaceDidWake, true);
    observeChange(notifications::kWorkspaceActiveSpaceDidChange, false);
}

void MainRuntime::handleObserverAttached(int32_t pid) {
    pendingBootstrapTimes.erase(pid);
    windowStore->handleObserverAttached(pid);
    // Those listed before the attach may have gone out of sight since: registered by their elements.
    auto listed = windowStore->takeListedBeforeObserved(pid);
    windowStore->addWindowsForPID(pid);
    std::weak_ptr<AXObserverManager> manager = axManager;
    auto refresh = [manager, pid, listed = std::move(listed)] {
        if (auto m = manager.lock()) m->refreshWindows(pid, listed);
    };
    platform_.runtime.mainQueue()->asyncAfter(kObserverRefreshDelay, std::move(refresh));
}

void MainRuntime::bootstrap(int32_t pid) {
    axManager->observe(pid);
    windowStore->startLifecycleMonitoring(pid, kLifecycleInitialDelay);
    windowStore->scheduleDeferredScan(pid);
}

void MainRuntime::handleLaunch(int32_t pid) {
    // The pid may be one that ended before: the new application is asked again.
    platform_.appWorkers.applicationLaunched(pid);
    auto app = platform_.workspace.runningApplication(pid);
    if (!app || app->activationPolicy != ActivationPolicy::regular) return;
    bootstrap(pid);
}

void MainRuntime::handleTermination(int32_t pid) {
    pendingBootstrapTimes.erase(pid);
    axManager->stopObserving(pid);
    windowStore->handleObserverDetached(pid);
    windowStore->removeWindows(pid);
    // Its worker goes once what it was already asked has run; it gets none again until a launch.
    platform_.appWorkers.applicationTerminated(pid);
}

void MainRuntime::handleActivation(int32_t pid) {
    auto app = platform_.workspace.runningApplication(pid);
    if (!app) return;
    if (app->bundleIdentifier && badgeService_) badgeService_->clearAttention(*app->bundleIdentifier);
    windowStore->handleAppActivated(pid);

    ActivationFacts facts;
    facts.policy = app->activationPolicy;
    facts.bundleID = app->bundleIdentifier;
    facts.needsObserverBootstrap = windowStore->needsObserverBootstrap(pid);
    if (auto it = pendingBootstrapTimes.find(pid); it != pendingBootstrapTimes.end())
        facts.lastBootstrap = it->second;
    facts.now = platform_.runtime.now();
    switch (decideActivationBootstrap(facts)) {
        case ActivationBootstrap::none:
        case ActivationBootstrap::throttled:
            return;
        case ActivationBootstrap::forgetRecord:
            pendingBootstrapTimes.erase(pid);
            return;
        case ActivationBootstrap::bootstrap:
            pendingBootstrapTimes[pid] = facts.now;
            bootstrap(pid);
            return;
    }
}

void MainRuntime::refreshAfterSystemChange(bool resyncMinimized) {
    // Every part that reads the desktops after the change reads one listing of them.
    const SpaceListingScope listing;
    windowStore->refreshSpaces();
    // Each application's answers apply in the order they were asked, and one slow to answer holds
    // back only its own: each is observed again once its own list is applied.
    if (resyncMinimized) windowStore->resyncMinimizedWindows();
    if (barManager) barManager->syncPanels();
    std::weak_ptr<MainRuntime> weak = weak_from_this();
    // An application without a chip may have a window carried into sight (a dialog, which gets
    // one once minimised): its notifications are registered too.
    // Those its list held are registered even if their desktop goes out of sight before the refresh
    // reads the list again.
    windowStore->discoverNewWindowsForTrackedPIDs(
        {}, [weak](int32_t pid, const std::map<uint32_t, AXElement>& listed) {
            auto self = weak.lock();
            if (self && (self->windowStore->trackedPIDs().contains(pid) ||
                         self->windowStore->observerAttachedPIDs().contains(pid)))
                self->axManager->refreshWindows(pid, listed);
        });
}

}  // namespace qv
