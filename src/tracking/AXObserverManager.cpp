#include "tracking/AXObserverManager.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tracking/AXWindowID.h"

namespace qv {

namespace {

bool isDebounced(const std::string& notification) {
    const auto& names = AXObserverManager::debouncedNotifications;
    return std::find(names.begin(), names.end(), notification) != names.end();
}

}  // namespace

// --- DebounceState ---

std::pair<WorkItemPtr, Seconds> AXObserverManager::DebounceState::store(const DebounceKey& key,
                                                                        WorkItemPtr item, int32_t pid,
                                                                        Seconds now) {
    std::lock_guard lock(lock_);
    auto [slot, fresh] = workItems_.try_emplace(key);
    const Seconds burstStart = fresh ? now : slot->second.burstStart;
    WorkItemPtr replaced = std::move(slot->second.item);
    slot->second = Pending{std::move(item), pid, burstStart};
    return {std::move(replaced), burstStart};
}

bool AXObserverManager::DebounceState::takeIfCurrent(const WorkItem* item, const DebounceKey& key) {
    std::lock_guard lock(lock_);
    auto it = workItems_.find(key);
    if (closed_ || it == workItems_.end() || it->second.item.get() != item) return false;
    workItems_.erase(it);
    return true;
}

void AXObserverManager::DebounceState::close() {
    std::vector<WorkItemPtr> pending;
    {
        std::lock_guard lock(lock_);
        closed_ = true;
        for (auto& [key, entry] : workItems_) pending.push_back(std::move(entry.item));
        workItems_.clear();
    }
    for (const auto& item : pending) item->cancel();
}

void AXObserverManager::DebounceState::cancelAll(int32_t pid) {
    std::vector<WorkItemPtr> pending;
    {
        std::lock_guard lock(lock_);
        for (auto it = workItems_.begin(); it != workItems_.end();) {
            if (it->second.pid == pid) {
                pending.push_back(std::move(it->second.item));
                it = workItems_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& item : pending) item->cancel();
}

// --- Construction and lifecycle ---

std::shared_ptr<AXObserverManager> AXObserverManager::create(Runtime& runtime, Accessibility& accessibility,
                                                             std::shared_ptr<Queue> callbackQueue) {
    return std::make_shared<AXObserverManager>(Token{}, runtime, accessibility, std::move(callbackQueue));
}

AXObserverManager::AXObserverManager(Token, Runtime& runtime, Accessibility& accessibility,
                                     std::shared_ptr<Queue> callbackQueue)
    : runtime_(runtime),
      ax_(accessibility),
      callbackQueue_(std::move(callbackQueue)),
      debounceState_(std::make_shared<DebounceState>()) {
    axGetWindow_ = lookUpAXGetWindow(ax_);
}

AXObserverManager::~AXObserverManager() {
    stop();
}

void AXObserverManager::start() {
    std::lock_guard lock(lock_);
    if (std::exchange(started_, true)) return;
    // Threads of the run before may still deliver; what they coalesce stays in the closed state.
    if (debounceState_->isClosed()) debounceState_ = std::make_shared<DebounceState>();
}

void AXObserverManager::stop() {
    std::map<int32_t, std::shared_ptr<App>> apps;
    std::shared_ptr<DebounceState> pending;
    {
        std::lock_guard lock(lock_);
        started_ = false;
        apps.swap(apps_);
        pending = debounceState_;
    }
    pending->close();
    for (const auto& [pid, app] : apps) {
        if (app->runLoop->isCurrent()) {
            // Released from a block of this application's thread: detach here; the thread ends after it.
            detach(ax_, *app);
            app->runLoop->stop();
        } else {
            detachLater(ax_, app);
        }
    }
}

// --- Requests ---

void AXObserverManager::enqueue(const std::shared_ptr<App>& app, std::weak_ptr<AXObserverManager> weak,
                                Request request) {
    ++app->queued;
    std::weak_ptr<App> weakApp = app;
    app->runLoop->async([weak = std::move(weak), weakApp, request = std::move(request)] {
        auto self = weak.lock();
        auto app = weakApp.lock();
        if (!self || !app) return;
        --app->queued;  // on the thread that retires it, so a retirement sees every request ahead
        request(*self, *app);
    });
}

void AXObserverManager::detachLater(Accessibility& ax, const std::shared_ptr<App>& app) {
    // The block holds the application, and with it its thread, until the detach has run.
    app->runLoop->async([&ax, app] {
        detach(ax, *app);
        app->runLoop->stop();
    });
}

void AXObserverManager::post(int32_t pid, bool make, Request request, bool refresh) {
    {
        std::lock_guard lock(lock_);
        if (!started_) return;
        if (auto it = apps_.find(pid); it != apps_.end()) {
            if (refresh) ++it->second->refreshesQueued;
            enqueue(it->second, weak_from_this(), std::move(request));
            return;
        }
        if (!make) return;
    }
    // The thread is made outside the lock, which the observer threads take too, and nobody waits for
    // it to run: what is posted meanwhile waits in its run loop. One not used goes after the lock.
    std::shared_ptr<RunLoopThread> thread =
        runtime_.startRunLoopThread("AXObserverManager " + std::to_string(pid), QoS::userInitiated);
    std::lock_guard lock(lock_);
    if (!started_) return;
    auto it = apps_.find(pid);
    if (it == apps_.end()) {
        auto app = std::make_shared<App>(pid, weak_from_this(), debounceState_);
        app->runLoop = thread->runLoop();
        app->thread = std::move(thread);
        it = apps_.emplace(pid, std::move(app)).first;
    }
    if (refresh) ++it->second->refreshesQueued;
    enqueue(it->second, weak_from_this(), std::move(request));
}

void AXObserverManager::observe(int32_t pid) {
    post(pid, true, [](AXObserverManager& m, App& app) { m.addObserver(app); });
}

void AXObserverManager::stopObserving(int32_t pid) {
    std::shared_ptr<App> app;
    {
        std::lock_guard lock(lock_);
        auto it = apps_.find(pid);
        if (it == apps_.end()) return;
        app = std::move(it->second);
        apps_.erase(it);
    }
    // Events already coalesced for the process are dropped at once; the detach drops those that
    // arrive until it runs, and its pending retry. It waits behind what the application's thread
    // is still doing; nothing here waits for it.
    app->pending->cancelAll(pid);
    detachLater(ax_, app);
}

void AXObserverManager::refreshWindows(const std::set<int32_t>& pids) {
    for (int32_t pid : pids) refreshWindows(pid, {});
}

void AXObserverManager::refreshWindows(int32_t pid, std::map<uint32_t, AXElement> listed) {
    auto request = [listed = std::move(listed)](AXObserverManager& m, App& app) {
        app.listedElsewhere.insert(listed.begin(), listed.end());
        // Scans of a slow application ask for refreshes faster than it gets through them: one
        // queued behind this does what it would.
        if (--app.refreshesQueued > 0) return;
        if (app.observer) {
            m.refreshWindowObservations(app);
        } else {
            m.addObserver(app);
        }
    };
    post(pid, true, std::move(request), true);
}

// --- On the application's thread ---

std::optional<uint32_t> AXObserverManager::resolveWindowID(const AXElement& element) {
    return resolveAXWindowID(ax_, axGetWindow_, element);
}

std::optional<uint32_t> AXObserverManager::observedWindowID(const App& app, const AXElement& element) {
    for (const auto& [id, recorded] : app.observedWindows) {
        if (recorded == element) return id;
    }
    return std::nullopt;
}

bool AXObserverManager::registerWindowNotifications(App& app, AXObserver& observer,
                                                    const AXElement& element) {
    bool taken = false;
    for (const char* name : windowNotifications) {
        const AXError err = ax_.observerAddNotification(observer, element, name, &app);
        taken = taken || err == kAXErrorSuccess || err == kAXErrorNotificationAlreadyRegistered;
    }
    return taken;
}

void AXObserverManager::addObserver(App& app) {
    if (app.observer) return;
    AXObserverRef observer;
    if (ax_.observerCreate(app.pid, &AXObserverManager::axCallback, observer) != kAXErrorSuccess ||
        !observer) {
        retire(app);
        return;
    }
    AXElement appElement = ax_.createApplication(app.pid);
    ax_.addObserverSourceToRunLoop(*observer, app.runLoop);

    auto registered = [&](const char* name) {
        AXError err = ax_.observerAddNotification(*observer, appElement, name, &app);
        return err == kAXErrorSuccess || err == kAXErrorNotificationAlreadyRegistered;
    };
    bool created = registered(appNotifications[0]);
    bool focused = registered(appNotifications[1]);
    // Without either one the application's new windows, or its focus, would go unannounced for
    // good: the attach is tried again, in the same series, until both hold.
    if (!created || !focused) {
        ax_.removeObserverSourceFromRunLoop(*observer, app.runLoop);
        scheduleRetry(app);
        return;
    }

    std::map<uint32_t, AXElement> windows;
    for (const AXElement& window : copyAXWindows(ax_, appElement).value_or(std::vector<AXElement>{})) {
        registerWindowNotifications(app, *observer, window);
        if (auto id = resolveWindowID(window)) windows[*id] = window;
    }
    app.observer = std::move(observer);
    app.appElement = appElement;
    app.observedWindows = std::move(windows);
    app.retries = 0;
    if (app.retry) std::exchange(app.retry, nullptr)->cancel();
    reportObserved(app);
    callbackQueue_->async([callback = onObserverAdded, pid = app.pid] {
        if (callback) callback(pid);
    });
}

void AXObserverManager::scheduleRetry(App& app) {
    // A try asked for between two steps of the series (the application answered again, a refresh)
    // puts the next step off without counting as one: counted, such tries would end the series
    // before an application still getting ready could take the registrations, and nothing would
    // try again.
    const bool between = app.retry != nullptr;
    if (between) std::exchange(app.retry, nullptr)->cancel();
    if (!between && app.retries >= retryDelays.size()) {
        app.retries = 0;
        retire(app);
        return;
    }
    const double delay = between ? retryDelays[std::min(app.retries, retryDelays.size() - 1)]
                                 : retryDelays[app.retries++];
    std::weak_ptr<AXObserverManager> weak = weak_from_this();
    auto self = std::make_shared<std::weak_ptr<WorkItem>>();
    auto item = makeWorkItem([weak, pid = app.pid, self] {
        auto manager = weak.lock();
        if (!manager) return;
        manager->post(pid, false,
                      [item = self->lock()](AXObserverManager& m, App& app) { m.retryAttach(app, item); });
    });
    *self = item;
    app.retry = item;
    callbackQueue_->asyncAfter(delay, item);
}

void AXObserverManager::retryAttach(App& app, const WorkItemPtr& item) {
    // A retry whose series was ended meanwhile (the process was detached) does nothing.
    if (!item || app.retry != item) return;
    app.retry.reset();
    addObserver(app);
}

void AXObserverManager::retire(App& app) {
    // An application whose attach gave up, with no retry to come, keeps no thread; a later request
    // makes it a new one.
    if (app.retry) return;
    std::lock_guard lock(lock_);
    auto it = apps_.find(app.pid);
    if (it == apps_.end() || it->second.get() != &app || app.queued > 0) return;
    app.runLoop->stop();
    apps_.erase(it);  // the block running this holds the application until it ends
}

void AXObserverManager::refreshWindowObservations(App& app) {
    // Refreshes follow every change of desktop: an application slow to answer holds its own thread
    // no longer than the window store waits for one.
    ax_.setMessagingTimeout(app.appElement, kRefreshMessagingTimeoutSeconds);
    std::map<uint32_t, AXElement> newlyObserved;
    std::optional<std::vector<AXElement>> listed;
    std::vector<std::pair<uint32_t, AXElement>> identified;
    inTurn(app, [&] {
        listed = copyAXWindows(ax_, app.appElement);
        for (const AXElement& window : listed.value_or(std::vector<AXElement>{})) {
            if (auto id = resolveWindowID(window)) identified.emplace_back(*id, window);
        }
    });
    if (listed) {
        app.refreshRetries = 0;
        if (app.refreshRetry) std::exchange(app.refreshRetry, nullptr)->cancel();
    } else {
        scheduleRefreshRetry(app);
    }
    // A window at a time, so that the store's requests are taken between them.
    for (const auto& entry : identified) {
        inTurn(app, [&] { registerWindowNotifications(app, *app.observer, entry.second); });
        if (app.observedWindows.try_emplace(entry.first, entry.second).second) newlyObserved.insert(entry);
    }
    // Once the application answers: the windows another reader was shown, on a desktop gone out of
    // sight before this list was read, are registered by their elements.
    if (listed) {
        for (const auto& entry : std::exchange(app.listedElsewhere, {})) {
            if (app.observedWindows.contains(entry.first)) continue;
            bool taken = false;
            inTurn(app, [&] { taken = registerWindowNotifications(app, *app.observer, entry.second); });
            if (!taken) continue;
            app.observedWindows.insert(entry);
            newlyObserved.insert(entry);
        }
    }
    // Reported even when nothing was listed: the owner looks again at what the application may
    // have done unannounced until now.
    reportObserved(app);
    callbackQueue_->async(
        [callback = onWindowsRefreshed, pid = app.pid, newlyObserved = std::move(newlyObserved)] {
            if (callback) callback(pid, newlyObserved);
        });
}

void AXObserverManager::inTurn(const App& app, const std::function<void()>& read) const {
    if (inApplicationTurn) {
        inApplicationTurn(app.pid, read);
    } else {
        read();
    }
}

void AXObserverManager::reportObserved(const App& app) {
    std::set<uint32_t> observed;
    for (const auto& [id, window] : app.observedWindows) observed.insert(id);
    callbackQueue_->async([callback = onWindowsObserved, pid = app.pid, observed = std::move(observed)] {
        if (callback) callback(pid, observed);
    });
}

void AXObserverManager::scheduleRefreshRetry(App& app) {
    if (app.refreshRetry) return;
    if (app.refreshRetries >= retryDelays.size()) {
        app.refreshRetries = 0;
        callbackQueue_->async([callback = onRefreshUnanswered, pid = app.pid] {
            if (callback) callback(pid);
        });
        return;
    }
    const double delay = retryDelays[app.refreshRetries++];
    std::weak_ptr<AXObserverManager> weak = weak_from_this();
    auto self = std::make_shared<std::weak_ptr<WorkItem>>();
    auto item = makeWorkItem([weak, pid = app.pid, self] {
        auto manager = weak.lock();
        if (!manager) return;
        manager->post(pid, false, [item = self->lock()](AXObserverManager& m, App& app) {
            // One whose series ended meanwhile (a refresh read the list, or a detach) does nothing.
            if (!item || app.refreshRetry != item) return;
            app.refreshRetry.reset();
            if (app.observer) m.refreshWindowObservations(app);
        });
    });
    *self = item;
    app.refreshRetry = item;
    callbackQueue_->asyncAfter(delay, item);
}

void AXObserverManager::detach(Accessibility& ax, App& app) {
    app.retries = 0;
    if (app.retry) std::exchange(app.retry, nullptr)->cancel();
    app.refreshRetries = 0;
    if (app.refreshRetry) std::exchange(app.refreshRetry, nullptr)->cancel();
    app.pending->cancelAll(app.pid);
    app.listedElsewhere.clear();
    if (!app.observer) return;
    for (const char* name : appNotifications)
        ax.observerRemoveNotification(*app.observer, app.appElement, name);
    for (const auto& [id, window] : app.observedWindows) {
        for (const char* name : windowNotifications)
            ax.observerRemoveNotification(*app.observer, window, name);
    }
    ax.removeObserverSourceFromRunLoop(*app.observer, app.runLoop);
    app.observer.reset();
    app.observedWindows.clear();
}

void AXObserverManager::axCallback(AXObserver& observer, const AXElement& element,
                                   const std::string& notification, void* refcon) {
    // Deliveries run on the application's own run loop, which has stopped before the application goes.
    auto* app = static_cast<App*>(refcon);
    if (!app) return;
    auto self = app->manager.lock();
    if (!self) return;
    self->handleNotification(*app, observer, element, notification);
}

void AXObserverManager::handleNotification(App& app, AXObserver& observer, const AXElement& element,
                                           const std::string& notification) {
    if (app.pending->isClosed()) return;
    int32_t pid = 0;
    ax_.getPid(element, pid);
    // A window it observes is known by its element: only an element it does not know costs a
    // request, and a burst about one is coalesced before that request.
    std::optional<uint32_t> windowID = observedWindowID(app, element);
    if (!windowID && isDebounced(notification)) {
        coalesce(app, AXWindowEvent{notification, pid, element, std::nullopt});
        return;
    }
    if (!windowID) windowID = resolveWindowID(element);

    if (notification == "AXWindowCreated") {
        registerWindowNotifications(app, observer, element);
        if (windowID && app.observer) app.observedWindows[*windowID] = element;
    }
    if (notification == "AXUIElementDestroyed" && windowID) app.observedWindows.erase(*windowID);

    AXWindowEvent event{notification, pid, element, windowID};
    if (windowID && isDebounced(notification)) {
        coalesce(app, event);
        return;
    }
    deliver(app, event);
}

void AXObserverManager::deliver(const App& app, const AXWindowEvent& event) {
    callbackQueue_->async([callback = onEvent, pending = app.pending, event] {
        if (callback && !pending->isClosed()) callback(event);
    });
}

void AXObserverManager::coalesce(App& app, const AXWindowEvent& event) {
    DebounceKey key{event.notification, event.windowID.value_or(0),
                    event.windowID ? AXElement() : event.element};
    auto self = std::make_shared<std::weak_ptr<WorkItem>>();
    std::weak_ptr<DebounceState> weakState = app.pending;
    WorkItemPtr item;
    if (event.windowID) {
        item = makeWorkItem([weakState, self, key, callback = onEvent, event] {
            auto me = self->lock();
            auto state = weakState.lock();
            if (me && state && state->takeIfCurrent(me.get(), key) && callback) callback(event);
        });
    } else {
        // Runs on the application's thread, which asks for the element's window once per burst.
        std::weak_ptr<AXObserverManager> weak = app.manager;
        item = makeWorkItem([weak, weakState, self, key, event] {
            auto me = self->lock();
            auto state = weakState.lock();
            auto manager = weak.lock();
            if (!me || !state || !manager || !state->takeIfCurrent(me.get(), key)) return;
            AXWindowEvent resolved = event;
            resolved.windowID = manager->resolveWindowID(event.element);
            manager->callbackQueue_->async([callback = manager->onEvent, state, resolved] {
                if (callback && !state->isClosed()) callback(resolved);
            });
        });
    }
    *self = item;
    const Seconds now = runtime_.now();
    auto [replaced, burstStart] = app.pending->store(key, item, event.pid, now);
    if (replaced) replaced->cancel();
    const Seconds delay =
        std::max(0.0, std::min(kCoalescingDelay, burstStart + kLongestCoalescingWait - now));
    (event.windowID ? callbackQueue_ : std::static_pointer_cast<Queue>(app.runLoop))->asyncAfter(delay, item);
}

}  // namespace qv
