/*
 * Tests application start-up on a simulated desktop: the launch coordinator's permission gate, the
 * order of calls made by the program's main, how the main runtime drives a bar manager or builds
 * its own bar view model, how workspace notifications update chips, attention and observers, the
 * activation bootstrap decision, and how the updater service mirrors the updater. Fixture tests
 * share the simulator `sim` and run loop `rt` from the one-desktop base, plus settings, badge and
 * updater services built on the simulated platform, so calls and notifications are observed
 * through `sim`'s call log.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/LaunchCoordinator.h"
#include "app/MainRuntime.h"
#include "app/QuillVorn.h"
#include "sim/SimAppKit.h"
#include "sim/SimUpdater.h"
#include "support/SimDesktops.h"

namespace qv {
namespace {

class StartupTest : public testing::OneDesktop<> {
  protected:
    std::shared_ptr<UserSettings> settings = UserSettings::create(sim.platform());
    std::shared_ptr<BadgeService> badges =
        std::make_shared<BadgeService>(rt, sim.platform().processes, sim.platform().launchServices);
    std::shared_ptr<UpdaterService> updater = std::make_shared<UpdaterService>(sim.platform().updater);

    // Returns the position of the first logged call with this name; when there is none, find_if
    // yields end, so the result is callLog.size() and the missing call sorts after every logged
    // one.
    size_t firstCall(const std::string& name) const {
        auto it = std::find_if(sim.callLog.begin(), sim.callLog.end(),
                               [&](const SimCall& c) { return c.name == name; });
        return static_cast<size_t>(it - sim.callLog.begin());
    }
};

TEST_F(StartupTest, TheRuntimeStartsOnceAndOnlyWhenBothPermissionsAreGrantedAtThatMoment) {
    // Accessibility stays granted from the base desktop, so only screen recording is missing at
    // the gate's first reading.
    sim.setScreenRecordingGranted(false);
    int starts = 0;
    auto coordinator = LaunchCoordinator::create(sim.platform(), [&] { ++starts; });
    coordinator->showPermissionsGate();
    rt.runUntilIdle();
    auto gate = coordinator->permissionsController->panel;
    ASSERT_TRUE(gate && gate->isVisible());

    // The coordinator reads the permissions again when asked, so a denied screen recording keeps
    // the gate up and starts nothing.
    coordinator->startMainRuntimeIfPossible();  // a "continue" on a stale reading
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(gate->isVisible());

    sim.setScreenRecordingGranted(true);
    coordinator->startMainRuntimeIfPossible();
    // A second call after the start must not start the runtime again: starts stays at 1.
    coordinator->startMainRuntimeIfPossible();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(gate->isClosed());
    // Once started, the coordinator lets go of its permissions controller.
    EXPECT_EQ(coordinator->permissionsController, nullptr);
    EXPECT_FALSE(sim.appKit().hasTerminated());  // closed from code: no quit
}

TEST_F(StartupTest, WithBothPermissionsTheRuntimeStartsBeforeTheRunLoopAndNoGateIsMade) {
    QuillVorn program(sim.platform(), {settings, badges, updater});
    program.main();
    ASSERT_TRUE(program.mainRuntime());
    // The updater must start before the run loop; an absent call would return callLog.size() and
    // fail this check.
    EXPECT_LT(firstCall("SPUUpdater.startUpdater"), firstCall("NSApp.run"));
    // No window is initialised, so no permissions gate was built when both permissions were
    // already granted.
    EXPECT_EQ(sim.callsNamed("NSWindow.init").size(), 0u);
    EXPECT_EQ(sim.callsNamed("AXIsProcessTrusted").size(), 2u);  // main's reading, then the coordinator's
    // The program runs as an accessory application.
    EXPECT_EQ(sim.appKit().activationPolicy(), ActivationPolicy::accessory);
}

// Stands in for the bar manager: records what the runtime asks of it.
class RecordingBarPanels : public BarPanelSync {
  public:
    std::vector<std::string> calls;
    void syncPanels() override { calls.push_back("sync"); }
    void repositionPanels() override { calls.push_back("reposition"); }
};

TEST_F(StartupTest, AChangeOfTheScreensMakesPanelsForNewDisplaysBeforePlacingThemAll) {
    auto panels = std::make_shared<RecordingBarPanels>();
    MainRuntimeSlots slots;
    // The slot hands the runtime this recording object as its bar manager, so the runtime sends
    // panel sync and placement to it instead of building a bar view model.
    slots.createBarManager = [&](std::shared_ptr<WindowStore>, const BarMetrics&) { return panels; };
    auto runtime = MainRuntime::create(sim.platform(), settings, badges, updater, slots);
    runtime->start();
    rt.runUntilIdle();
    EXPECT_EQ(runtime->barViewModel, nullptr);  // the bar manager owns its own

    // A second display placed to the right of the main one, given a desktop so panels can be made
    // for it.
    sim.addSpace(sim.addDisplay("Side", Rect{1440, 0, 1280, 800}));
    rt.runUntilIdle();
    // The system tells of the change twice; each notice syncs, then places.
    EXPECT_EQ(panels->calls, (std::vector<std::string>{"sync", "reposition", "sync", "reposition"}));

    panels->calls.clear();
    // Waking from sleep only syncs the panels; no reposition follows.
    sim.wake();
    rt.runUntilIdle();
    EXPECT_EQ(panels->calls, (std::vector<std::string>{"sync"}));
}

TEST_F(StartupTest, WithoutABarManagerTheRuntimeMakesTheBarViewModelFromTheStoredSize) {
    // The stored size is set before the runtime is created so its metrics are taken from it.
    settings->setBarSize(BarSize::xl);
    auto runtime = MainRuntime::create(sim.platform(), settings, badges, updater);
    runtime->start();
    rt.runUntilIdle();  // the first scan's answers are in
    ASSERT_TRUE(runtime->barViewModel);
    EXPECT_EQ(runtime->barViewModel->windowStore(), runtime->windowStore);
    // The metrics are those BarMetrics::forSize gives for the stored xl size.
    EXPECT_EQ(runtime->metrics, BarMetrics::forSize(BarSize::xl));
}

TEST_F(StartupTest, AnApplicationThatCrashesLeavesTheBarsAtOnce) {
    int32_t editor = sim.launchApp(std::string("com.example.editor"), "Editor");
    int32_t mail = sim.launchApp(std::string("com.example.mail"), "Mail");
    uint32_t draft = sim.openWindow(editor, "Draft", space);
    sim.openWindow(mail, "Inbox", space);
    QuillVorn program(sim.platform(), {settings, badges, updater});
    program.main();
    // Five simulated seconds let the first scan of both applications' windows finish.
    rt.advance(5);
    const BarViewModel& model = *program.mainRuntime()->barViewModel;
    // One chip per open window on the desktop: Draft and Inbox.
    ASSERT_EQ(model.chipsBySpace->at(space).size(), 2u);
    // No window announces its end; the workspace's word is all there is.
    sim.crashApp(mail);
    rt.runUntilIdle();
    ASSERT_EQ(model.chipsBySpace->at(space).size(), 1u);
    EXPECT_EQ(model.chipsBySpace->at(space).front().id, draft);
}

TEST_F(StartupTest, TheWorkspaceNotificationsKeepObserversAndAttentionCurrent) {
    const int32_t editor = sim.launchApp(std::string("com.example.editor"), "Editor");
    // Set before the program starts, so the editor's attention is recorded from the first reading.
    sim.app(editor)->wantsAttention = true;
    QuillVorn program(sim.platform(), {settings, badges, updater});
    program.main();
    const auto& store = program.mainRuntime()->windowStore;
    rt.advance(1);
    ASSERT_TRUE(badges->attentionByBundleID->contains("com.example.editor"));
    // Activating the application clears its attention entry.
    sim.activateApp(editor);
    rt.runUntilIdle();
    EXPECT_FALSE(badges->attentionByBundleID->contains("com.example.editor"));

    // An accessory-policy application is launched to check that no observer is attached to it.
    const int32_t helper =
        sim.launchApp(std::string("com.example.helper"), "Helper", ActivationPolicy::accessory);
    const int32_t mail = sim.launchApp(std::string("com.example.mail"), "Mail");
    sim.openWindow(mail, "Inbox", space);
    rt.runUntilIdle();
    EXPECT_FALSE(store->observerAttachedPIDs().contains(helper));
    ASSERT_TRUE(store->observerAttachedPIDs().contains(mail));
    // 0.8 s after its observer attached, the application's windows are registered once more.
    const size_t registrations = sim.callsNamed("AXObserverAddNotification").size();
    // 0.79 s then 0.02 s brackets the 0.8 s re-registration: nothing at 0.79, new registrations by
    // 0.81.
    rt.advance(0.79);
    EXPECT_EQ(sim.callsNamed("AXObserverAddNotification").size(), registrations);
    rt.advance(0.02);
    EXPECT_GT(sim.callsNamed("AXObserverAddNotification").size(), registrations);

    sim.platform().appWorkers.ask(mail, [] {});  // as any request to it makes its worker
    sim.terminateApp(mail);
    rt.runUntilIdle();
    // Termination detaches the observer and removes the application's worker.
    EXPECT_FALSE(store->observerAttachedPIDs().contains(mail));
    EXPECT_FALSE(sim.platform().appWorkers.hasWorker(mail)) << "its worker ends with it";
}

// The throttle interval is 1.5 s: a bootstrap 1.49 s before now is throttled, one exactly 1.5 s
// before is allowed again.
TEST(ActivationBootstrapTest, OnlyRegularUnknownApplicationsAtMostOncePerThrottleInterval) {
    ActivationFacts f;
    f.bundleID = "com.example.notes";
    f.needsObserverBootstrap = true;
    f.now = 100;
    EXPECT_EQ(decideActivationBootstrap(f), ActivationBootstrap::bootstrap);
    f.lastBootstrap = 100 - 1.49;
    EXPECT_EQ(decideActivationBootstrap(f), ActivationBootstrap::throttled);
    f.lastBootstrap = 100 - 1.5;  // again at exactly the interval
    EXPECT_EQ(decideActivationBootstrap(f), ActivationBootstrap::bootstrap);

    ActivationFacts known = f;
    known.needsObserverBootstrap = false;
    // An application that needs no observer bootstrap has its record forgotten instead.
    EXPECT_EQ(decideActivationBootstrap(known), ActivationBootstrap::forgetRecord);
    ActivationFacts accessory = f;
    accessory.policy = ActivationPolicy::accessory;
    // Accessory applications and the Dock get no bootstrap; an application without a bundle ID
    // still does.
    EXPECT_EQ(decideActivationBootstrap(accessory), ActivationBootstrap::none);
    ActivationFacts dock = f;
    dock.bundleID = "com.apple.dock";
    EXPECT_EQ(decideActivationBootstrap(dock), ActivationBootstrap::none);
    ActivationFacts anonymous = f;
    anonymous.bundleID.reset();
    EXPECT_EQ(decideActivationBootstrap(anonymous), ActivationBootstrap::bootstrap);
}

TEST_F(StartupTest, TheUpdaterServiceMirrorsTheUpdaterAndSwallowsAFailedStart) {
    // Before any start the service reports that updates cannot be checked.
    EXPECT_FALSE(*updater->canCheckForUpdates);
    sim.updater().startError = "The feed is not configured";
    updater->startUpdater();
    // The failed start leaves the flag false and the service goes on; the next start without an
    // error sets it.
    EXPECT_FALSE(*updater->canCheckForUpdates);
    sim.updater().startError.clear();
    updater->startUpdater();
    EXPECT_TRUE(*updater->canCheckForUpdates);

    UpdaterService late(sim.platform().updater);  // takes the updater's value at once
    EXPECT_TRUE(*late.canCheckForUpdates);
}

}  // namespace
}  // namespace qv
