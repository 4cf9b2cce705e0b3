#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dispatch/Runtime.h"
#include "platform/Accessibility.h"
#include "tracking/AXWindowEvent.h"
#include "tracking/AXWindowReads.h"

namespace qv {

// Keeps one Accessibility observer per observed application, each on a run-loop thread of that
// application's own: its attach (the observer, the application's two registrations, the window list
// and each window's six), its refreshes, its retries and the delivery of its notifications all wait
// there, as every other request to the application waits on its worker, so an application slow or
// hung to answer holds back only its own notifications. The thread is made when the application is
// first asked for and ends when it is no longer observed, when its attach gives up, or at stop();
// nobody waits for it to start or to end, since what it is doing may be waiting for its application.
// Works out the window id each notification is about (from the windows it observes, asking the
// application only about an element it does not know), coalesces bursts of title, move and resize
// notifications, and hands every event to `onEvent` on the callback queue. Callers only post
// requests; every Accessibility call happens on the application's thread.
class AXObserverManager : public std::enable_shared_from_this<AXObserverManager> {
    struct Token {};

  public:
    using AXWindowEvent = qv::AXWindowEvent;

    static constexpr std::array<const char*, 2> appNotifications = {"AXWindowCreated",
                                                                    "AXFocusedWindowChanged"};
    static constexpr std::array<const char*, 6> windowNotifications = {
        "AXTitleChanged",       "AXWindowResized",        "AXWindowMoved",
        "AXWindowMiniaturized", "AXWindowDeminiaturized", "AXUIElementDestroyed",
    };
    static constexpr std::array<const char*, 3> debouncedNotifications = {"AXTitleChanged", "AXWindowResized",
                                                                          "AXWindowMoved"};
    static constexpr std::array<double, 5> retryDelays = {0.5, 1, 2, 4, 8};
    static constexpr double kCoalescingDelay = 0.25;
    // A burst that never pauses (a title counting a download up) still delivers this long after its
    // first notification.
    static constexpr double kLongestCoalescingWait = 1.0;
    static constexpr float kRefreshMessagingTimeoutSeconds = kAXReadTimeoutSeconds;

    static std::shared_ptr<AXObserverManager> create(Runtime& runtime, Accessibility& accessibility,
                                                     std::shared_ptr<Queue> callbackQueue);
    AXObserverManager(Token, Runtime& runtime, Accessibility& accessibility,
                      std::shared_ptr<Queue> callbackQueue);
    ~AXObserverManager();
    AXObserverManager(const AXObserverManager&) = delete;
    AXObserverManager& operator=(const AXObserverManager&) = delete;

    // All run on the callback queue; assign them before start().
    std::function<void(const AXWindowEvent&)> onEvent;
    std::function<void(int32_t pid)> onObserverAdded;
    // After each refresh of an attached application's windows, once their registrations are in:
    // the windows observed from then on that were not before. What those did until then went
    // unannounced, and so did a close of a window gone before it could be registered.
    std::function<void(int32_t pid, const std::map<uint32_t, AXElement>& newlyObserved)> onWindowsRefreshed;
    // After an attach and each refresh, before the calls above: every window of the application
    // whose notifications are registered now.
    std::function<void(int32_t pid, const std::set<uint32_t>& observed)> onWindowsObserved;
    // When the retries of a refresh whose window list went unanswered give up: the windows the
    // application showed meanwhile stay unregistered until someone asks for another refresh.
    std::function<void(int32_t pid)> onRefreshUnanswered;
    // Runs a read of a refresh on the calling thread in the application's turn with the other
    // readers of it; without it the read runs at once.
    std::function<void(int32_t pid, const std::function<void()>& read)> inApplicationTurn;

    // Takes requests from now on.
    void start();
    // Drops pending events, delivers nothing more, and detaches every process on its own thread once
    // what that thread is doing returns. Waits for none of them: a thread waiting for a hung
    // application ends by itself later (the platform's end waits for it).
    void stop();
    // Requests; dropped before start() and after stop().
    void observe(int32_t pid);
    void stopObserving(int32_t pid);
    void refreshWindows(const std::set<int32_t>& pids);
    // The same, with the windows the application listed to another reader: those on a desktop
    // that went out of sight since are no longer in its list, but still announce what they do.
    void refreshWindows(int32_t pid, std::map<uint32_t, AXElement> listed);

  private:
    friend struct AXObserverManagerProbe;  // tests look at the lock through it

    class DebounceState;
    // One observed application: its thread, and what only that thread touches.
    struct App {
        App(int32_t pid, std::weak_ptr<AXObserverManager> manager, std::shared_ptr<DebounceState> pending)
            : pid(pid), manager(std::move(manager)), pending(std::move(pending)) {}
        const int32_t pid;
        const std::weak_ptr<AXObserverManager> manager;  // the observer's callbacks reach us through it
        // The coalesced events of the manager's run (start to stop) that made it.
        const std::shared_ptr<DebounceState> pending;
        std::shared_ptr<RunLoopThread> thread;
        std::shared_ptr<RunLoop> runLoop;
        // Requests posted and not yet begun: raised under lock_, lowered by its own thread.
        std::atomic<size_t> queued{0};
        // The same for the refreshes among them.
        std::atomic<size_t> refreshesQueued{0};
        // On its own thread only.
        AXObserverRef observer;  // once attached
        AXElement appElement;
        std::map<uint32_t, AXElement> observedWindows;
        // Listed to another reader, registered at the next refresh that reads the list.
        std::map<uint32_t, AXElement> listedElsewhere;
        size_t retries = 0;
        WorkItemPtr retry;  // the scheduled retry, so that detaching can cancel it
        // The same for a refresh whose window list went unanswered.
        size_t refreshRetries = 0;
        WorkItemPtr refreshRetry;
    };
    using Request = std::function<void(AXObserverManager&, App&)>;

    // A burst is about a window, or, while its window is not known yet, about an element.
    struct DebounceKey {
        std::string notification;
        uint32_t windowID = 0;
        AXElement element;  // only without a window id
        friend bool operator==(const DebounceKey&, const DebounceKey&) = default;
    };
    struct DebounceKeyHash {
        size_t operator()(const DebounceKey& k) const noexcept {
            size_t h = std::hash<std::string>()(k.notification) ^ std::hash<AXElement>()(k.element);
            return h ^ (std::hash<uint32_t>()(k.windowID) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
        }
    };

    // Pending coalesced events, shared by the applications' threads (which store) and the queues that
    // deliver (which take). Each entry remembers its process, so that detaching one cancels its own.
    // Closed by the stop, it takes and delivers nothing more.
    class DebounceState {
      public:
        // Stores the item under the key and gives back the one it replaced, and when the burst the
        // item belongs to began (`now` for a new one).
        std::pair<WorkItemPtr, Seconds> store(const DebounceKey& key, WorkItemPtr item, int32_t pid,
                                              Seconds now);
        bool takeIfCurrent(const WorkItem* item, const DebounceKey& key);
        void cancelAll(int32_t pid);
        void close();
        bool isClosed() const { return closed_; }

      private:
        std::atomic<bool> closed_{false};
        struct Pending {
            WorkItemPtr item;
            int32_t pid = 0;
            Seconds burstStart = 0;
        };
        std::mutex lock_;
        std::unordered_map<DebounceKey, Pending, DebounceKeyHash> workItems_;
    };

    // Runs the request on the application's thread; `make` gives it one when it has none.
    // `refresh`: the request is a refresh, counted in refreshesQueued.
    void post(int32_t pid, bool make, Request request, bool refresh = false);
    // With lock_ held: the request goes to the application's thread.
    static void enqueue(const std::shared_ptr<App>& app, std::weak_ptr<AXObserverManager> weak,
                        Request request);
    // On the application's thread once what is queued before runs; the manager need not be there.
    static void detachLater(Accessibility& ax, const std::shared_ptr<App>& app);
    void retire(App& app);
    void addObserver(App& app);
    static void detach(Accessibility& ax, App& app);
    void refreshWindowObservations(App& app);
    void inTurn(const App& app, const std::function<void()>& read) const;
    void reportObserved(const App& app);
    void scheduleRetry(App& app);
    void retryAttach(App& app, const WorkItemPtr& item);
    // A window shown while its application did not answer the refresh would never announce its
    // close: the refresh is tried again, in a series as the attach is, until the list is read.
    void scheduleRefreshRetry(App& app);
    std::optional<uint32_t> resolveWindowID(const AXElement& element);
    static std::optional<uint32_t> observedWindowID(const App& app, const AXElement& element);
    // Whether the window takes the notifications (it may have closed meanwhile).
    bool registerWindowNotifications(App& app, AXObserver& observer, const AXElement& element);
    void handleNotification(App& app, AXObserver& observer, const AXElement& element,
                            const std::string& notification);
    // A burst of one notification about one window, or about one element not known yet, delivered
    // once it pauses; the element's window is asked for then, on the application's thread.
    void coalesce(App& app, const AXWindowEvent& event);
    void deliver(const App& app, const AXWindowEvent& event);
    static void axCallback(AXObserver& observer, const AXElement& element, const std::string& notification,
                           void* refcon);

    Runtime& runtime_;
    Accessibility& ax_;
    std::shared_ptr<Queue> callbackQueue_;
    std::mutex lock_;
    bool started_ = false;                          // guarded by lock_
    std::map<int32_t, std::shared_ptr<App>> apps_;  // guarded by lock_
    std::function<AXError(const AXElement&, uint32_t&)> axGetWindow_;
    std::shared_ptr<DebounceState> debounceState_;  // this run's; guarded by lock_
};

}  // namespace qv
