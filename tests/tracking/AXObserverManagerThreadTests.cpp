#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>

#include "dispatch/RealRuntime.h"
#include "sim/SimAccessibility.h"
#include "support/AXObserverManagerProbe.h"
#include "support/SimDesktops.h"
#include "tracking/AXObserverManager.h"

namespace qv {
namespace {

using AXObserverManagerThreadTest = testing::WideAppDesktop<RealRuntime>;

// The manager on real threads: the world changes on the main thread while each application's
// observer thread reads its Accessibility tree, and events come back on the main queue.
TEST_F(AXObserverManagerThreadTest, AttachNotifyCoalesceAndStopOnRealThreads) {
    uint32_t win = open("Doc");

    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<AXWindowEvent> events;  // main thread only
    std::vector<int32_t> attached;
    bool allOnMain = true;
    auto manager = AXObserverManager::create(rt, sim.platform().accessibility, rt.mainQueue());
    manager->onEvent = [&](const AXWindowEvent& e) {
        allOnMain = allOnMain && std::this_thread::get_id() == mainThread && rt.mainQueue()->isCurrent();
        events.push_back(e);
    };
    manager->onObserverAdded = [&](int32_t pid) {
        allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
        attached.push_back(pid);
    };

    // A second application on a thread of its own, no longer observed before the stop.
    int32_t other = sim.launchApp(std::string("com.example.other"), "Other");
    manager->start();
    manager->observe(app);
    manager->observe(other);
    ASSERT_TRUE(rt.runMainUntil([&] { return attached.size() == 2; }, 10.0));
    EXPECT_EQ(std::set<int32_t>(attached.begin(), attached.end()), (std::set<int32_t>{app, other}));
    manager->stopObserving(other);

    // A burst of moves while the observer thread reads the tree: one event after the burst.
    for (int i = 0; i < 20; ++i) sim.setWindowFrame(win, Rect{100.0 + i, 100, 800, 600});
    ASSERT_TRUE(rt.runMainUntil([&] { return !events.empty(); }, 10.0));
    rt.runMainFor(0.5);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].notification, "AXWindowMoved");
    EXPECT_EQ(events[0].windowID, win);
    EXPECT_EQ(events[0].pid, app);

    // An undebounced notification arrives on its own.
    sim.setWindowMinimized(win, true);
    ASSERT_TRUE(rt.runMainUntil([&] { return events.size() == 2; }, 10.0));
    EXPECT_EQ(events[1].notification, "AXWindowMiniaturized");
    EXPECT_TRUE(allOnMain);

    // A pending coalesced event is dropped by the stop, after which each thread detaches and ends
    // by itself: the stop waits for none of them.
    sim.setWindowTitle(win, "Doc — edited");
    manager->stop();
    ASSERT_TRUE(rt.runMainUntil(
        [&] {
            return sim.accessibility().installedObserverCount(app) == 0 &&
                   sim.accessibility().installedObserverCount(other) == 0;
        },
        10.0));
    sim.setWindowTitle(win, "After the stop");
    rt.runMainFor(0.5);
    EXPECT_EQ(events.size(), 2u);
}

// The runtime it wraps, with a look at the caller each time a run-loop thread is made.
class WatchingRuntime : public Runtime {
  public:
    explicit WatchingRuntime(Runtime& inner) : inner_(inner) {}
    Seconds now() const override { return inner_.now(); }
    std::shared_ptr<Queue> mainQueue() override { return inner_.mainQueue(); }
    std::shared_ptr<Queue> makeSerialQueue(std::string label, QoS qos) override {
        return inner_.makeSerialQueue(std::move(label), qos);
    }
    std::shared_ptr<RunLoopThread> startRunLoopThread(std::string name, QoS qos) override {
        if (onThread) onThread();
        return inner_.startRunLoopThread(std::move(name), qos);
    }
    std::shared_ptr<Semaphore> makeSemaphore(long initial) override { return inner_.makeSemaphore(initial); }

    std::function<void()> onThread;

  private:
    Runtime& inner_;
};

// An application's thread is made while the observer threads can still take the manager's lock to
// run what they were asked.
TEST_F(AXObserverManagerThreadTest, AnApplicationsThreadIsMadeOutsideTheManagersLock) {
    WatchingRuntime watching(rt);
    auto manager = AXObserverManager::create(watching, sim.platform().accessibility, rt.mainQueue());
    std::vector<bool> lockFree;  // main thread only
    watching.onThread = [&] { lockFree.push_back(AXObserverManagerProbe::lockIsFree(*manager)); };
    int attached = 0;
    manager->onObserverAdded = [&](int32_t) { ++attached; };
    manager->start();
    manager->observe(app);
    ASSERT_TRUE(rt.runMainUntil([&] { return attached == 1; }, 10.0));
    EXPECT_EQ(lockFree, std::vector<bool>{true});
    manager->stop();
}

}  // namespace
}  // namespace qv
