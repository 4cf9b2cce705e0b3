/*
 * Tests the bar panel window on the simulated windowing layer: which frame changes it accepts,
 * when it can become key, how scroll events are routed, when it forces the arrow cursor, and how
 * its appearance follows a per-display brightness verdict. makeBar builds a panel whose
 * environment answers verdicts from a map the test fills and counts each read, sets its 1440×36
 * frame with the programmatic-resize flag raised, orders it front and runs the loop idle, so each
 * test starts from a shown bar at the origin.
 */
#include <gtest/gtest.h>

#include "bar/BarPanel.h"
#include "bar_views/WallpaperBrightnessMonitor.h"
#include "sim/SimWindowing.h"
#include "support/SimDesktops.h"

namespace qv {
namespace {

class BarPanelTest : public testing::OneDesktop<> {
  protected:
    // Read through operator[], so a display with no entry is inserted as false and reads as not
    // bright.
    std::map<std::optional<uint32_t>, bool> verdicts;
    // Counts verdict reads so a test can check that an unchanged display does not read again.
    int verdictReads = 0;

    std::shared_ptr<BarPanel> makeBar() {
        auto env = std::make_shared<BarPanelEnvironment>(sim.platform(), [this](std::optional<uint32_t> id) {
            ++verdictReads;
            return verdicts[id];
        });
        auto panel = BarPanel::create(env, Rect{});
        panel->setContentView(std::make_shared<BarHostingView>(
            rt, std::make_shared<ClosureView>([] { return Fill(Color::black(0.5)); })));
        // The flag is raised only around the first setFrame: without it the panel ignores frame
        // changes, as the next test shows.
        panel->isProgrammaticResize = true;
        panel->setFrame(Rect{0, 0, 1440, 36}, true);
        panel->isProgrammaticResize = false;
        panel->orderFront();
        rt.runUntilIdle();
        return panel;
    }
};

TEST_F(BarPanelTest, OnlyTheOwnersFrameChangesTakeEffect) {
    auto bar = makeBar();
    EXPECT_EQ(bar->level(), 24);
    EXPECT_EQ(bar->collectionBehavior(), 0x144u);
    EXPECT_EQ(bar->styleMask(), stylemask::kNonactivatingPanel);
    // None of these three changes is made by the owner, so the frame stays at the origin.
    bar->setFrame(Rect{0, 400, 1440, 36}, true);
    bar->setFrame(Rect{0, 400, 1440, 36}, true, false);
    bar->setFrameOrigin({20, 20});
    EXPECT_EQ(bar->frame(), (Rect{0, 0, 1440, 36}));
    bar->isProgrammaticResize = true;
    bar->setFrame(Rect{0, 0, 1440, 44}, true);
    EXPECT_EQ(bar->frame(), (Rect{0, 0, 1440, 44}));
    // The content view's tracking area follows the new 1440×44 frame.
    EXPECT_EQ(bar->contentView()->trackingAreas().front()->rect, (Rect{0, 0, 1440, 44}));
}

TEST_F(BarPanelTest, ItBecomesKeyOnlyWhenAllowedAndNeverMain) {
    auto bar = makeBar();
    // A click on the bar does not make it key while allowBecomeKey is false.
    sim.click({700, 18});
    EXPECT_FALSE(bar->isKeyWindow());
    EXPECT_FALSE(bar->canBecomeMain());
    bar->allowBecomeKey = true;
    bar->makeKeyAndOrderFront();
    EXPECT_TRUE(bar->isKeyWindow());
    EXPECT_FALSE(bar->canBecomeMain());
}

TEST_F(BarPanelTest, ScrollsAreDroppedHandedToTheOwnerOrPassedOn) {
    // Builds a scroll event from the deltas and momentum phase and asks the static router where it
    // goes.
    auto route = [](double dx, double dy, MomentumPhase momentum, bool overChips) {
        Event e;
        e.type = EventType::scrollWheel;
        e.scrollingDeltaX = dx;
        e.scrollingDeltaY = dy;
        e.momentumPhase = momentum;
        return BarPanel::scrollRoute(e, overChips);
    };
    using R = BarPanel::ScrollRoute;
    // Momentum events are dropped; a plain vertical scroll of 8 points goes to the vertical-scroll
    // route.
    EXPECT_EQ(route(0, -8, MomentumPhase::changed, false), R::dropped);
    EXPECT_EQ(route(0, -8, MomentumPhase::none, false), R::verticalScroll);
    EXPECT_EQ(route(0, 1.0, MomentumPhase::none, false), R::panel);  // one point is not a gesture
    EXPECT_EQ(route(-9, 8, MomentumPhase::none, false), R::panel);   // mostly horizontal
    EXPECT_EQ(route(0, -8, MomentumPhase::none, true), R::panel);    // over the chips row

    // Without a handler a vertical scroll is swallowed: the panel class never sees it, and the arrow is
    // set before only; a horizontal one reaches the panel class and sets it after too.
    auto bar = makeBar();
    // Cursor sets are counted from here so the arrow forced during makeBar does not count.
    int sets = sim.windowing().cursorSetCount();
    sim.scroll({700, 18}, 0, -8);
    EXPECT_EQ(sim.windowing().cursorSetCount(), sets + 1);
    sim.scroll({700, 18}, -9, 2);
    EXPECT_EQ(sim.windowing().cursorSetCount(), sets + 3);
    std::vector<double> handed;
    bar->onVerticalScroll = [&](const Event& e) { handed.push_back(e.scrollingDeltaY); };
    sim.scroll({700, 18}, 0, -8);
    // The momentum event is dropped, so the handler receives only the first -8.
    sim.scroll({700, 18}, 0, -8, MomentumPhase::changed);
    EXPECT_EQ(handed, (std::vector<double>{-8}));
}

TEST_F(BarPanelTest, TheArrowIsForcedOnPointerEventsAndOnExitsOnlyBefore26) {
    // Exits force the arrow only when the second argument is false; other-mouse drags force it
    // either way and key presses never do.
    EXPECT_TRUE(BarPanel::forcesArrowCursor(EventType::mouseExited, false));
    EXPECT_FALSE(BarPanel::forcesArrowCursor(EventType::mouseExited, true));
    EXPECT_TRUE(BarPanel::forcesArrowCursor(EventType::otherMouseDragged, true));
    EXPECT_FALSE(BarPanel::forcesArrowCursor(EventType::keyDown, false));

    sim.setOperatingSystemMajorVersion(26);  // the deferred check exists from 26 on
    auto bar = makeBar();
    // Made on 26, the panel sets the connection property once.
    EXPECT_EQ(sim.connectionProperties.count("SetsCursorInBackground"), 1u);
    sim.mouseMove({700, 18});
    // Moving the pointer over the bar schedules deferred arrow work, which sets the cursor once
    // after kDeferredArrowCursorDelay.
    ASSERT_TRUE(bar->deferredArrowCursorWork());
    const int sets = sim.windowing().cursorSetCount();
    rt.advance(BarPanel::kDeferredArrowCursorDelay);
    EXPECT_EQ(sim.windowing().cursorSetCount(), sets + 1);
}

TEST_F(BarPanelTest, TheAppearanceFollowsTheVerdictUnlessTransparencyIsReduced) {
    // With the first argument false a bright verdict gives aqua and a dark one darkAqua; with it
    // true no appearance is forced.
    EXPECT_EQ(BarPanel::barAppearance(false, true), Appearance::aqua);
    EXPECT_EQ(BarPanel::barAppearance(false, false), Appearance::darkAqua);
    EXPECT_EQ(BarPanel::barAppearance(true, true), std::nullopt);

    auto bar = makeBar();
    EXPECT_EQ(bar->contentView()->appearance(), Appearance::darkAqua);  // no display: dark
    verdicts[display] = true;
    bar->setDisplayID(display);
    EXPECT_EQ(bar->contentView()->appearance(), Appearance::aqua);
    const int reads = verdictReads;
    bar->setDisplayID(display);  // the same value does not read the verdict again
    EXPECT_EQ(verdictReads, reads);

    verdicts[display] = false;
    // The brightness notification makes the panel read its display's verdict again, now false, so
    // it turns dark.
    sim.notifications().post(WallpaperBrightnessMonitor::kDidChangeNotification);
    rt.runUntilIdle();
    EXPECT_EQ(bar->contentView()->appearance(), Appearance::darkAqua);
    // Reduced transparency removes the forced appearance.
    sim.windowing().setReduceTransparency(true);
    rt.runUntilIdle();
    EXPECT_EQ(bar->contentView()->appearance(), std::nullopt);

    bar->close();  // a closed panel no longer listens
    sim.windowing().setReduceTransparency(false);
    rt.runUntilIdle();
    EXPECT_EQ(bar->contentView()->appearance(), std::nullopt);
}

}  // namespace
}  // namespace qv
