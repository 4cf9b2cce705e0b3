/*
 * Drives WindowSwitcherController end to end on a simulated desktop and a manual run loop (rt).
 * Key, flag, mouse and focus events go in through sim, and the tests read the controller's phase,
 * model and panel. Timing is explicit: each test advances rt by fixed amounts or runs it until
 * idle before checking what the controller did in between.
 */
#include <gtest/gtest.h>

#include "sim/SimScreenCapture.h"
#include "sim/SimWindowing.h"
#include "support/SwitcherDesktop.h"

namespace qv::testing {
namespace {

using Phase = WindowSwitcherController::Phase;

// Adds a way to find a card's on-screen point from its title, so mouse tests can hit cards by
// name.
class WindowSwitcherControllerTest : public SwitcherDesktop {
  protected:
    // The card showing a title, in AppKit screen space.
    Point cardCentre(const std::string& title) {
        auto& panel = *controller->panel();
        // Lays out first, so the display list matches the current model before it is searched.
        panel.contentView()->layoutNow();
        const DrawOp* text = panel.contentView()->displayList().findText(title);
        EXPECT_TRUE(text) << title;
        // Returns a zero point after the failed expectation, so the test goes on rather than
        // crashing.
        if (!text) return {};
        // The title's centre is shifted 40 points along y to land inside the card, then converted
        // from panel to screen coordinates.
        return panel.convertToScreen(Point{text->frame.midX(), text->frame.midY() + 40});
    }
};

TEST_F(WindowSwitcherControllerTest, AnUntrackedDialogIsActivatedThroughAccessibility) {
    startController();
    optionTab();
    ASSERT_EQ(selectedTitle(), "Send?");
    releaseOption();
    // Half a second lets the Accessibility-driven activation bring the mail application to the
    // front.
    rt.advance(0.5);
    EXPECT_EQ(sim.frontmostPID(), mail);
}

TEST_F(WindowSwitcherControllerTest, ARefusedTapIsRetriedEveryFiveSecondsAndATimedOutOneWorksAgain) {
    startModel();
    sim.eventTaps().setCreationRefused(true);
    controller = WindowSwitcherController::create(sim.platform(), store, viewModel, settings, thumbnails);
    const Seconds start = rt.now();
    const size_t before = sim.eventTaps().createdTapCount();
    std::vector<Seconds> attempts;
    size_t seen = sim.callsNamed("CGEventTapCreate").size();
    // Steps from deadline to deadline up to 10.5 s, logging the time of each new CGEventTapCreate
    // call.
    while (auto next = rt.nextDeadline()) {
        if (*next > start + 10.5) break;
        rt.advanceTo(*next);
        for (size_t n = sim.callsNamed("CGEventTapCreate").size(); seen < n; ++seen)
            attempts.push_back(rt.now() - start);
    }
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_DOUBLE_EQ(attempts[0], 5.0);
    EXPECT_DOUBLE_EQ(attempts[1], 10.0);
    // No tap exists while creation is refused; only the attempts are counted.
    EXPECT_EQ(sim.eventTaps().createdTapCount(), before);

    sim.eventTaps().setCreationRefused(false);
    // The next five-second retry succeeds, and exactly one tap results.
    rt.advance(5);
    ASSERT_EQ(sim.eventTaps().taps().size(), 1u);
    // Disabling the tap stands for a timeout; once idle, Option-Tab must still reach the pending
    // phase.
    sim.eventTaps().disableTap(sim.eventTaps().taps()[0].id);
    rt.runUntilIdle();
    optionTab();
    EXPECT_EQ(controller->phase(), Phase::pending);
}

TEST_F(WindowSwitcherControllerTest, ARestingPointerSelectsNothingUntilItMovesAndAClickCommits) {
    startController();
    // Where the cards will be: the grid opens at the same place every time.
    optionTab();
    rt.advance(0.2);
    const Point inbox = cardCentre("Inbox");
    const Point notesCard = cardCentre("Notes");
    const Point draftCard = cardCentre("Draft");
    // Escape with Option held dismisses this first opening, which only measured card positions.
    sim.keyDown(53, "", eventflags::kAlternate);
    releaseOption();

    sim.mouseMove(inbox);
    optionTab();
    rt.advance(0.3);  // shown, and faded in
    ASSERT_TRUE(controller->panel()->isVisible());
    // A 2-point move while still over Inbox does not select it, because the pointer never entered
    // the card.
    sim.mouseMove(Point{inbox.x + 2, inbox.y});
    rt.runUntilIdle();
    EXPECT_EQ(selectedTitle(), "Send?");
    // Only entering a card reports it.
    sim.mouseMove(Point{inbox.x + 4, inbox.y});
    rt.runUntilIdle();
    EXPECT_EQ(selectedTitle(), "Send?");
    sim.mouseMove(notesCard);
    rt.runUntilIdle();
    EXPECT_EQ(selectedTitle(), "Notes");
    sim.click(draftCard);
    rt.runUntilIdle();
    // Clicking commits at once: the phase returns to idle with Draft selected.
    EXPECT_EQ(controller->phase(), Phase::idle);
    EXPECT_EQ(controller->model().selectedEntry()->title, "Draft");
}

TEST_F(WindowSwitcherControllerTest, PicturesThatComeOneAfterAnotherReachThePanelInOneUpdate) {
    for (int i = 0; i < 8; ++i)
        sim.openWindow(editor, "Extra " + std::to_string(i), side, Rect{2000.0 + 10 * i, 120, 700, 500});
    startController();
    sim.screenCapture().setCaptureFault(CaptureFault::hold);
    optionTab();
    rt.advance(0.15);
    // Only four captures run at once, and the other pictures wait.
    ASSERT_EQ(thumbnails->runningSwitcherCaptures(), 4);
    const int updates = controller->panel()->contentView()->evaluationCount();
    // The four held answer, and each passes its turn to a capture that answers at once.
    sim.screenCapture().setCaptureFault(CaptureFault::none);
    sim.screenCapture().releaseHeldCaptures();
    rt.runUntilIdle();
    EXPECT_EQ(controller->model().thumbnails->size(), 12u);
    // All twelve pictures arrive, yet the panel re-evaluates only once.
    EXPECT_EQ(controller->panel()->contentView()->evaluationCount(), updates + 1);
}

TEST_F(WindowSwitcherControllerTest, FocusChangesAndActivationsFeedTheOrderOfUse) {
    startController();
    sim.focusWindow(inbox);
    rt.advance(0.05);
    EXPECT_EQ(controller->source().recency.order().front(), inbox);
    sim.flagsChanged(eventflags::kAlternate);
    sim.keyDown(kTab, "\t", eventflags::kAlternate);
    rt.runUntilIdle();
    EXPECT_EQ(titles().front(), "Inbox");
    // Inbox, now most recent, leads the list, and selection starts past it on the second card.
    EXPECT_EQ(selectedTitle(), "Draft");
}

}  // namespace
}  // namespace qv::testing
