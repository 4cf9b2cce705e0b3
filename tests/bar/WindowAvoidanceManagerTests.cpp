/*
 * Tests the manager that shortens windows reaching under the bar, on a simulated two-display
 * desktop with one editor application. The fixture gives the main display two desktops and the
 * side one a desktop, a window store, the set of desktops with panels and a list of mirrors;
 * make() passes the manager lambdas that read those fields at each pass, so a test can change them
 * between passes. A pass runs either after a delay set by scheduleAdjustment or at once through
 * adjustNow, which returns the requests it made; the resizes then go through the simulated
 * accessibility layer.
 */
#include <gtest/gtest.h>

#include "bar/WindowAvoidanceManager.h"
#include "sim/SimAccessibility.h"
#include "support/SimDesktops.h"

namespace qv {
namespace {

using Manager = WindowAvoidanceManager;

class WindowAvoidanceTest : public testing::TwoDisplays {
  protected:
    uint64_t desk1 = sim.addSpace(main);
    uint64_t desk2 = sim.addSpace(main);
    uint64_t sideDesk = sim.addSpace(side);
    int32_t app = sim.launchApp(std::string("com.example.editor"), "Editor");
    std::shared_ptr<WindowStore> store = WindowStore::create(sim.platform());
    // Read through the lambda on each pass, so reassigning it changes the next pass.
    std::set<uint64_t> panelSpaces = {desk1, desk2, sideDesk};
    std::vector<int64_t> mirrors;

    std::shared_ptr<Manager> make() {
        return Manager::make(
            sim.platform(), store, [this](uint64_t id) { return panelSpaces.contains(id); },
            [this] { return mirrors; }, BarSize::medium);
    }
    uint32_t open(Rect frame, uint64_t space) { return sim.openWindow(app, "w", space, frame); }
    Rect frame(uint32_t id) { return sim.window(id)->frame; }
};

TEST_F(WindowAvoidanceTest, APassShortensWhatReachesUnderTheBarAndLeavesTheRest) {
    // Bottom at 100 + 900 = 1000 passes the main screen's 863 limit, so the height becomes 863 −
    // 100 = 763.
    const uint32_t under = open({100, 100, 800, 900}, desk1);
    // Bottom at 263 + 600 = 863, exactly the limit: left alone.
    const uint32_t atLimit = open({200, 263, 600, 600}, desk1);
    // Top at 800 would keep only 63 points above the limit, fewer than 100: left alone.
    const uint32_t lowTop = open({300, 800, 500, 300}, desk1);
    const uint32_t minimised = open({400, 300, 500, 700}, desk1);
    sim.setWindowMinimized(minimised, true);
    const uint32_t onSide = open({1500, 200, 600, 700}, sideDesk);
    store->populate();
    rt.runUntilIdle();
    auto manager = make();
    // Rescheduling at 0.05 s restarts the 0.1 s delay, so the pass runs at 0.15 s: nothing at
    // 0.14, done by 0.16.
    manager->scheduleAdjustment(0.1);
    rt.advance(0.05);
    manager->scheduleAdjustment(0.1);
    rt.advance(0.09);
    EXPECT_EQ(frame(under), (Rect{100, 100, 800, 900}));
    rt.advance(0.02);
    EXPECT_EQ(frame(under), (Rect{100, 100, 800, 763}));
    EXPECT_EQ(frame(atLimit), (Rect{200, 263, 600, 600}));
    EXPECT_EQ(frame(lowTop), (Rect{300, 800, 500, 300}));
    EXPECT_EQ(frame(minimised), (Rect{400, 300, 500, 700}));
    EXPECT_EQ(frame(onSide), (Rect{1500, 200, 600, 563}));  // the side screen's bar is at 763
}

TEST_F(WindowAvoidanceTest, WithoutThePrivateLookupTheWindowIsFoundByItsNumber) {
    // With this entry point missing, the window is still found and shortened.
    sim.missingEntryPoints.insert("_AXUIElementGetWindow");
    const uint32_t under = open({100, 100, 800, 900}, desk1);
    store->populate();
    rt.runUntilIdle();
    auto manager = make();
    manager->adjustNow();
    rt.runUntilIdle();
    EXPECT_EQ(frame(under), (Rect{100, 100, 800, 763}));
}

TEST_F(WindowAvoidanceTest, AHungApplicationHoldsBackOnlyItsOwnWindows) {
    const int32_t viewer = sim.launchApp(std::string("com.example.viewer"), "Viewer");
    const uint32_t stuck = sim.openWindow(viewer, "v", desk1, Rect{300, 100, 800, 900});
    const uint32_t under = open({100, 100, 800, 900}, desk1);
    store->populate();
    rt.runUntilIdle();
    // The viewer stops answering before the pass, so its request cannot complete.
    sim.accessibility().faults(viewer).unresponsive = true;
    auto manager = make();
    (void)rt.takeLongestMainHold();
    // Both windows get requests; only the responsive application's window is resized.
    EXPECT_EQ(manager->adjustNow().size(), 2u);
    rt.runUntilIdle();
    EXPECT_EQ(frame(under), (Rect{100, 100, 800, 763}));
    EXPECT_EQ(frame(stuck), (Rect{300, 100, 800, 900}));
    // The main thread was not held waiting for the hung application.
    EXPECT_EQ(rt.takeLongestMainHold().duration, 0);
}

TEST_F(WindowAvoidanceTest, SpacesPanelsAndMirrorsDecideWhichWindowsCount) {
    const uint32_t inactive = open({100, 100, 800, 900}, desk2);
    store->populate();
    rt.runUntilIdle();
    auto manager = make();
    // The only window is on desk2, which is not the active desktop, so the pass asks nothing.
    EXPECT_TRUE(manager->adjustNow().empty());
    // Without separate spaces per display, the window on desk2 counts, and the request carries its
    // ID, owner, the 863 limit and the main screen's frame.
    sim.setDisplaysHaveSeparateSpaces(false);
    EXPECT_EQ(manager->adjustNow(), (std::vector<AvoidanceRequest>{{inactive, app, 863, Rect{0, 0, 1440, 900}}}));
    // No panel on the active desktop (a full-screen one): nothing for that display.
    panelSpaces = {desk2, sideDesk};
    EXPECT_TRUE(manager->adjustNow().empty());
    // A mirror bar on the main screen counts every window on it.
    sim.setDisplaysHaveSeparateSpaces(true);
    mirrors = {0, 7};
    EXPECT_EQ(manager->adjustNow(), (std::vector<AvoidanceRequest>{{inactive, app, 863, Rect{0, 0, 1440, 900}}}));
}

TEST_F(WindowAvoidanceTest, AWindowMovedUpBeforeItsResizeAndAManagerGoneAreLeftAlone) {
    const uint32_t under = open({100, 100, 800, 900}, desk1);
    store->populate();
    rt.runUntilIdle();
    auto manager = make();
    ASSERT_EQ(manager->adjustNow().size(), 1u);
    // Moved up to a bottom of 850, under the 863 limit, before its request was applied: the resize
    // skips it.
    sim.setWindowFrame(under, {100, 0, 800, 850});
    rt.runUntilIdle();
    EXPECT_EQ(frame(under), (Rect{100, 0, 800, 850}));

    sim.setWindowFrame(under, {100, 100, 800, 900});
    manager->scheduleAdjustment(0);
    // Releasing the manager before the scheduled pass runs means no resize happens.
    manager.reset();
    rt.runUntilIdle();
    EXPECT_EQ(frame(under), (Rect{100, 100, 800, 900}));
}

}  // namespace
}  // namespace qv
