/*
 * Tests BarContentView on a simulated platform, using the BarModelTest fixture with three windows
 * on space m1. Each test builds the view, sends it clicks, quits or drags, and then runs
 * rt.runUntilIdle. The simulated platform's call log and the pop-up log show what the view did.
 * Clicks dismiss the pop-up immediately but act only on the next turn. Drags commit reorders
 * either to the model or to the pin store.
 */
#include <gtest/gtest.h>

#include "bar_views/BarContentView.h"
#include "model/BarViewModelFixture.h"
#include "model/PinStore.h"
#include "support/BarContentViewProbe.h"
#include "support/WindowStoreProbe.h"

namespace qv {
namespace {

// Records what the bar asks of its thumbnail pop-ups, and when.
class RecordingPopups : public NoThumbnailPopups {
  public:
    // The log is held by reference, so the fixture's log must outlive every view holding these
    // pop-ups.
    explicit RecordingPopups(std::vector<std::string>& log) : log_(log) {}
    void dismissThumbnailPopupImmediate() override { log_.push_back("dismiss"); }
    void groupChipClicked(const GroupedChipData& group) override {
        // The window count tells the test which group was shown.
        log_.push_back("shown group of " + std::to_string(group.windowIDs.size()));
    }

  private:
    std::vector<std::string>& log_;
};

class BarContentViewTest : public BarModelTest {
  protected:
    // Member initialisers run before SetUp, so these windows exist before start().
    uint32_t inbox = open(mail, "Inbox", m1);
    uint32_t draft = open(editor, "Draft", m1);
    uint32_t notes = open(editor, "Notes", m1);
    std::shared_ptr<PinStore> pins;
    std::shared_ptr<BarContentView> view;
    std::vector<std::string> log;

    void SetUp() override {
        start();
        // With grouping by app off, every window gets its own chip. The idle run settles the
        // setting before the view reads it.
        settings->setGroupWindowsByApp(false);
        rt.runUntilIdle();
        pins = std::make_shared<PinStore>(*settings);
        view = makeView();
    }
    std::shared_ptr<BarContentView> makeView() {
        // Pins and settings are shared with the fixture, so a test's pin changes reach the view.
        auto v = std::make_shared<BarContentView>(
            sim.platform(), BarContentView::Setup{.viewModel = model,
                                                  .pinStore = pins,
                                                  .settings = settings,
                                                  .spaceID = m1,
                                                  .screenIndex = 0,
                                                  .metrics = BarMetrics::forSize(BarSize::medium)});
        v->setThumbnailPopups(std::make_shared<RecordingPopups>(log));
        v->body();
        return v;
    }
    bool running(int32_t pid) { return !sim.app(pid)->terminated; }
};

TEST_F(BarContentViewTest, AClickClosesThePopUpAtOnceAndActsOnTheNextTurnEvenAfterARebuild) {
    // The mark lets actions(mark) see only the platform calls made after this point.
    size_t mark = sim.callLog.size();
    view->handlePrimaryChipTap(inbox, false);
    EXPECT_EQ(log, (std::vector<std::string>{"dismiss"}));
    // Nothing has acted yet, because the raise is deferred to the next turn.
    EXPECT_TRUE(actions(mark).empty());
    // The bar's content is replaced before the next turn: the click is not lost.
    view = makeView();
    // The tap made on the replaced view still runs: its last action raises inbox.
    rt.runUntilIdle();
    EXPECT_EQ(actions(mark).back(), "AXRaise " + w(inbox));

    // The chip as drawn focused: the click minimises.
    mark = sim.callLog.size();
    // The true flag marks the chip as drawn focused, so the tap minimises instead of raising.
    view->handlePrimaryChipTap(inbox, true);
    rt.runUntilIdle();
    EXPECT_EQ(actions(mark), (std::vector<std::string>{"AXMinimized=true " + w(inbox)}));

    // A group activates its first window; an empty group ignores the click.
    GroupedChipData group;
    // The log holds the two dismissals from the primary taps, and the empty group adds nothing.
    view->handleGroupedChipTap(group);
    EXPECT_EQ(log.size(), 2u);
    group.windowIDs = {notes, draft};
    mark = sim.callLog.size();
    // A group tap logs groupChipClicked and no dismissal, so the group becomes the third entry.
    view->handleGroupedChipTap(group);
    rt.runUntilIdle();
    // The group's first window in windowIDs order, notes, is raised.
    EXPECT_EQ(actions(mark).back(), "AXRaise " + w(notes));
    EXPECT_EQ(log.at(2), "shown group of 2");  // its pictures are kept while a neighbour is hovered
}

TEST_F(BarContentViewTest, QuitAsksTheAppOfATrackedWindowAndNothingElse) {
    // Window 999 is not tracked, so no terminate request is sent.
    view->quitApp(999);
    EXPECT_EQ(callCount("NSRunningApplication.terminate"), 0u);
    // An app with unsaved work declines: its windows stay.
    simApps.declineTermination.insert(editor);
    view->quitApp(draft);
    rt.runUntilIdle();
    // Terminate was asked once, but the editor refused and keeps running.
    EXPECT_EQ(callCount("NSRunningApplication.terminate"), 1u);
    EXPECT_TRUE(running(editor));
    simApps.declineTermination.clear();
    // A normal quit request: the app quits on its own turn, all its windows with it.
    view->quitApp(draft);
    // The quit takes effect only on the next turn.
    EXPECT_TRUE(running(editor));
    rt.runUntilIdle();
    EXPECT_FALSE(running(editor));
    // The editor's other window goes with it, while mail is untouched.
    EXPECT_FALSE(sim.window(notes));
    EXPECT_TRUE(running(mail));
}

TEST_F(BarContentViewTest, ADragCommitsOnceOnlyWhenTheOrderChangesAndOnlyTheChipRowClosesThePopUp) {
    const std::vector<std::string> row = itemIDs(m1);
    ASSERT_EQ(row.size(), 3u);
    // Frames are set by hand: each chip is 100 wide with a 10-point gap, at x 0, 110 and 220.
    BarContentViewProbe::chipFrames(*view) = {
        {row[0], Rect{0, 0, 100, 30}}, {row[1], Rect{110, 0, 100, 30}}, {row[2], Rect{220, 0, 100, 30}}};
    // The 20-point nudge moves row[0]'s centre from 50 to 70, still in its own slot, so ending the
    // drag commits nothing. Its first change dismisses the pop-up.
    const DragValue nudge{{50, 15}, {70, 15}, {20, 0}};
    view->chipDragChanged(row[0], nudge);
    EXPECT_EQ(log, (std::vector<std::string>{"dismiss"}));
    view->chipDragEnded(row[0], nudge);
    EXPECT_EQ(itemIDs(m1), row);
    EXPECT_FALSE(BarContentViewProbe::draggedChipID(*view));

    // A move of 111 carries the centre from 50 to 161, past row[1]'s centre at 160 (110+50), so
    // the insertion index becomes 1.
    const DragValue past{{50, 15}, {161, 15}, {111, 0}};
    view->chipDragChanged(row[0], past);
    EXPECT_EQ(BarContentViewProbe::chipDragInsertionIndex(*view), 1);
    // row[1] slides left by the dragged chip's width plus the spacing to make room.
    EXPECT_EQ(view->chipOffset(row[1], row), -(100 + view->metrics().chipSpacing));
    view->chipDragEnded(row[0], past);
    EXPECT_EQ(itemIDs(m1), (std::vector<std::string>{row[1], row[0], row[2]}));
    // Ending the drag clears the start frames and the insertion index.
    EXPECT_TRUE(view->chipDragStartFrames().empty());
    EXPECT_FALSE(BarContentViewProbe::chipDragInsertionIndex(*view));

    // The pinned row commits to the pin store and leaves the pop-up alone.
    pins->setPin("com.example.a", PinDestination::bar(), true);
    pins->setPin("com.example.b", PinDestination::bar(), true);
    // body() is re-evaluated so the pinned row includes both pins.
    view->body();
    BarContentViewProbe::pinnedChipFrames(*view) = {{"com.example.a", Rect{0, 0, 30, 30}},
                                                    {"com.example.b", Rect{35, 0, 30, 30}}};
    log.clear();
    // a's centre moves from 15 to 66, past b's centre at 50 (35+15), so a lands after b.
    const DragValue pinPast{{15, 15}, {66, 15}, {51, 0}};
    view->pinnedDragChanged("com.example.a", pinPast);
    view->pinnedDragEnded("com.example.a", pinPast);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(pins->pinnedAppIDs(PinDestination::bar()),
              (std::vector<std::string>{"com.example.b", "com.example.a"}));
}

TEST_F(BarContentViewTest, AChipChangedOutOfSightShowsAsItIsWhenTheChipsBeforeItGo) {
    std::vector<uint32_t> windows;
    // These 30 windows, with the fixture's three, overflow a 500-point-wide host.
    for (int i = 0; i < 30; ++i) windows.push_back(open(editor, "Window " + std::to_string(i), m1));
    store->populate();
    rt.runUntilIdle();
    auto host = std::make_shared<HostingView>(rt, view);
    host->setFrameSize({500, 36});
    rt.runUntilIdle();
    auto shows = [&](const std::string& text) {
        for (const DrawOp* op : host->displayList().texts()) {
            if (op->joinedText() == text) return true;
        }
        return false;
    };
    ASSERT_TRUE(shows("Inbox"));
    ASSERT_FALSE(shows("Window 29"));

    auto& tracked = WindowStoreProbe::windows(*store);
    // The last, off-screen window is renamed directly in the store and then published.
    tracked.at(windows.back()).windowTitle = "Renamed";
    WindowStoreProbe::publishEverything(*store);
    rt.runUntilIdle();
    EXPECT_FALSE(shows("Renamed"));

    // Removing every other window brings the renamed chip into sight. It must show its new title,
    // not a stale one.
    for (uint32_t id : {inbox, draft, notes}) tracked.erase(id);
    for (size_t i = 0; i + 1 < windows.size(); ++i) tracked.erase(windows[i]);
    WindowStoreProbe::publishEverything(*store);
    rt.runUntilIdle();
    EXPECT_TRUE(shows("Renamed"));
    EXPECT_FALSE(shows("Window 29"));
}

TEST_F(BarContentViewTest, TheBarLooksAgainWhenItsDesktopMovesThoughItsItemsStayTheSame) {
    auto host = std::make_shared<HostingView>(rt, view);
    host->setFrameSize({1440, 36});
    rt.runUntilIdle();
    EXPECT_EQ(view->shownInputs().desktop, (DesktopPosition{1, 2}));
    // Adding a space changes the desktop position while m1's items stay the same. After refresh,
    // the view must still take the new position.
    sim.addSpace(mainDisplay);
    model->refresh();
    rt.runUntilIdle();
    EXPECT_EQ(view->shownInputs().desktop, (DesktopPosition{1, 3}));
}

}  // namespace
}  // namespace qv
