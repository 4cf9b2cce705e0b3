/*
 * Checks the scenario explorer and its oracles: one seed must replay the same run, and each oracle
 * passes on a settled demo desktop, then reports its own kind of difference once a fault is
 * planted in the store, the windowing layer or accessibility. The fixture plays every script
 * through a single session, so state from earlier scripts, planted faults included, is still there
 * for the next oracle.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "bar/BarManager.h"
#include "scenario/Context.h"
#include "scenario/Explorer.h"
#include "scenario/Runner.h"
#include "support/WindowStoreProbe.h"

namespace qv {
namespace {

// A run must print more lines than its 60 steps, repeat exactly under seed 7, and differ under
// seed 8.
TEST(ExplorerTest, ASeedPlaysTheSameRunTwice) {
    const ExploredRun first = playExplored(7, 60);
    const ExploredRun again = playExplored(7, 60);
    EXPECT_GT(first.lines.size(), 60u);
    EXPECT_EQ(first.lines, again.lines);
    EXPECT_EQ(first.signature, again.signature);
    EXPECT_NE(playExplored(8, 60).lines, first.lines);
}

// The demo desktop at a quiet moment, and a fault of the program planted behind its back: each
// oracle holds before and finds the fault after.
class PlantedFaultTest : public ::testing::Test {
  protected:
    // Each call parses against the full step table and plays on the same session_.
    void play(const std::string& script) {
        const Scenario scenario = parseScenario(script, "planted", scenarioSteps());
        for (const StepCall& step : scenario.steps) session_.play(step);
    }
    // The kind of the first difference the oracle finds; empty when it holds.
    std::string differenceFound(const std::string& oracle) {
        // Only an OracleFailure becomes a result; any other exception still fails the test.
        try {
            play(oracle);
        } catch (const OracleFailure& e) {
            return e.kind;
        }
        return {};
    }
    ScenarioContext& ctx() { return session_.context(); }
    // What our process writes to a window, as the program would through its worker.
    void write(const std::string& title, const std::string& attribute, const Value& value) {
        // ASSERT_TRUE in a void helper returns from the helper only, not from the test.
        const auto element = ctx().barViewModel().windowStore()->elementOf(ctx().window(title).id);
        ASSERT_TRUE(element);
        ctx().platform.accessibility.setAttributeValue(*element, attribute, value);
    }

  private:
    std::ostringstream out_;
    // out_ is declared first so it already exists when session_ is constructed with it.
    ScenarioSession session_{{}, out_};
};

TEST_F(PlantedFaultTest, TheBarsShowingAnOldTitle) {
    play("demo-desktop\nstart\nsettle\n");
    EXPECT_EQ(differenceFound("expect bars-show-world"), "");
    WindowStore& store = *ctx().barViewModel().windowStore();
    // The title is changed in the store and published directly, so the bars show a title that the
    // world's window lacks.
    WindowStoreProbe::windows(store).at(ctx().window("Shopping list").id).windowTitle = "Old list";
    WindowStoreProbe::publishEverything(store);
    EXPECT_EQ(differenceFound("expect bars-show-world"), "title");
}

TEST_F(PlantedFaultTest, AMenuLeftOpenOverADesktopNotShown) {
    play("demo-desktop\nstart\nsettle\n");
    EXPECT_EQ(differenceFound("expect nothing-left-open"), "");
    const auto& panel = ctx().barManager().panels().at(ctx().desktop("2"));
    Menu menu;
    menu.items.push_back(MenuItem::button("Planted", [] {}));
    ctx().platform.windowing.popUpContextMenu(menu, panel->frame().origin, panel.get());
    EXPECT_EQ(differenceFound("expect nothing-left-open"), "menu left open");
}

TEST_F(PlantedFaultTest, AWindowResizedThatNobodyActedOn) {
    play("demo-desktop\nstart\nsettle\n");
    EXPECT_EQ(differenceFound("expect untouched"), "");
    write("Shopping list", "AXSize", Value::axSize(Size{500, 300}));
    // The settle runs the work the write caused before the oracle looks.
    play("settle\n");
    EXPECT_EQ(differenceFound("expect untouched"), "touched");
}

TEST_F(PlantedFaultTest, AWindowMinimisedAfterTheUserBroughtItForward) {
    play("demo-desktop\nstart\nclick-chip 1 \"Inbox — 3 unread\"\nsettle\n");
    EXPECT_EQ(differenceFound("expect choice-holds"), "");
    write("Inbox — 3 unread", "AXMinimized", Value::boolean(true));
    play("settle\n");
    EXPECT_EQ(differenceFound("expect choice-holds"), "choice");
}

}  // namespace
}  // namespace qv
