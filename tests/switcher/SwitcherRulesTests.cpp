/*
 * Checks the switcher's pure rules by calling them directly on hand-built entries, with no
 * simulated desktop and no run loop. The tests cover the bounded recency history and how it merges
 * with stacking order, and the grid layout arithmetic. They also cover the selection model and
 * header, trigger conversion, selection start and movement, and the order of thumbnail captures
 * and requests. The last test checks the recording notification and the flipping of a point into
 * window-server space against a chosen screen.
 */
#include <gtest/gtest.h>

#include "model/ShortcutRecording.h"
#include "support/PreviewScreens.h"
#include "switcher/SwitcherLayout.h"
#include "switcher/SwitcherRules.h"
#include "switcher/WindowSwitcherPanel.h"
#include "switcher/WindowSwitcherWindowSource.h"

namespace qv {
namespace {

using testing::screenOf;

// Only the id and the minimised flag are set; every other field keeps its default.
SwitcherEntry entry(uint32_t id, bool minimized = false) {
    SwitcherEntry e;
    e.id = id;
    e.isMinimized = minimized;
    return e;
}

// Projects entries to ids, in order, so a whole ordering compares in one expectation.
std::vector<uint32_t> ids(const std::vector<SwitcherEntry>& entries) {
    std::vector<uint32_t> out;
    for (const SwitcherEntry& e : entries) out.push_back(e.id);
    return out;
}

TEST(WindowRecencyTrackerTest, KeepsEachIdOnceMostRecentFirstWithinItsBound) {
    WindowRecencyTracker tracker;
    tracker.seedIfEmpty({1, 2, 3});
    // Seeding keeps the given order; recording 3 moves it to the front, giving 3, 1, 2.
    tracker.record(3);
    EXPECT_EQ(tracker.order(), (std::vector<uint32_t>{3, 1, 2}));
    tracker.seedIfEmpty({9});  // not empty: left alone
    EXPECT_EQ(tracker.order(), (std::vector<uint32_t>{3, 1, 2}));
    // 513 new ids on top of three gives 516, so the bound of 512 drops the oldest and the newest,
    // 612, leads.
    for (uint32_t id = 100; id < 100 + 513; ++id) tracker.record(id);
    EXPECT_EQ(tracker.order().size(), 512u);
    EXPECT_EQ(tracker.order().front(), 612u);
    // Pruning against an empty set removes every id.
    tracker.prune({});
    EXPECT_TRUE(tracker.order().empty());

    std::vector<uint32_t> many(600);
    for (uint32_t i = 0; i < 600; ++i) many[i] = i;
    // Seeding more than the bound keeps the first 512 in the order given, so 511 ends the list.
    tracker.seedIfEmpty(many);
    EXPECT_EQ(tracker.order().size(), 512u);
    EXPECT_EQ(tracker.order().back(), 511u);

    tracker.prune({});
    // The repeated 4 is kept once, and recording it leaves 4 ahead of 5.
    tracker.seedIfEmpty({4, 5, 4});  // a listing that names a window twice
    tracker.record(4);
    EXPECT_EQ(tracker.order(), (std::vector<uint32_t>{4, 5}));
}

TEST(SwitcherOrderTest, RecentWindowsLeadAndOthersSlotInByStacking) {
    // A and B in history; C is not, and stands between B (front) and A (back) in the stack.
    WindowRecencyTracker recency;
    recency.seedIfEmpty({1, 2});  // A = 1, B = 2
    // Pairs are id and stack index, with lower indexes nearer the front: B at 1, C at 3, A at 5.
    const StackIndexes stack = {{3, 3}, {1, 5}, {2, 1}};
    auto ordered = switcherOrder({entry(1), entry(2), entry(3)}, recency.order(), stack, std::nullopt);
    EXPECT_EQ(ids(ordered), (std::vector<uint32_t>{3, 1, 2}));

    // Minimised windows come after all others; the focused one moves to the front.
    ordered = switcherOrder({entry(9, true), entry(1), entry(2), entry(3)}, recency.order(), stack, 2);
    // Focused 2 moves to the front, and minimised 9 goes after every other entry even though it
    // was listed first.
    EXPECT_EQ(ids(ordered), (std::vector<uint32_t>{2, 3, 1, 9}));

    // Windows outside the history keep their stacking order among themselves.
    WindowRecencyTracker one;
    one.seedIfEmpty({1});
    ordered =
        switcherOrder({entry(1), entry(4), entry(5)}, one.order(), {{1, 10}, {4, 2}, {5, 1}}, std::nullopt);
    // Both 5 (index 1) and 4 (index 2) stand in front of 1 (index 10), so they precede it, 5
    // first.
    EXPECT_EQ(ids(ordered), (std::vector<uint32_t>{5, 4, 1}));
    // Without a stack index an entry goes last.
    ordered = switcherOrder({entry(6), entry(1)}, one.order(), {{1, 0}}, std::nullopt);
    EXPECT_EQ(ids(ordered), (std::vector<uint32_t>{1, 6}));
}

// Widths 240, 912 and 1136 for one, four and five columns rise by 224 per column. Heights 245, 439
// and 633 for one, two and three rows rise by 194 per row. Each frame is 35 points taller than its
// grid at the medium bar.
TEST(SwitcherLayoutTest, TheWorkedExampleBalancesColumnsScrollsBeyondTheRoomAndNeverClamps) {
    const Screen screen = screenOf(Rect{0, 0, 1440, 875});
    SwitcherLayout seven = SwitcherMetrics::layout(7, screen, BarSize::medium);
    // Seven windows take four columns, rows of 4 and 3.
    EXPECT_EQ(seven.columns, 4);
    EXPECT_FALSE(seven.scrolls);
    EXPECT_EQ(seven.gridHeight, 404);
    EXPECT_EQ(seven.frame, (Rect{264, 218, 912, 439}));  // 720 - 456, 437.5 - 219.5

    SwitcherLayout fifteen = SwitcherMetrics::layout(15, screen, BarSize::medium);
    EXPECT_EQ(fifteen.columns, 5);
    EXPECT_FALSE(fifteen.scrolls);
    EXPECT_EQ(fifteen.frame.size, (Size{1136, 633}));

    SwitcherLayout sixteen = SwitcherMetrics::layout(16, screen, BarSize::medium);
    // Sixteen windows fall back to four columns and scroll, keeping a three-row grid (598) rather
    // than a fourth row.
    EXPECT_EQ(sixteen.columns, 4);
    EXPECT_TRUE(sixteen.scrolls);
    EXPECT_EQ(sixteen.gridHeight, 598);
    EXPECT_EQ(sixteen.frame.size, (Size{912, 633}));

    // Zero and negative counts are laid out as one card.
    for (int count : {0, 1, -3}) {
        SwitcherLayout single = SwitcherMetrics::layout(count, screen, BarSize::medium);
        EXPECT_EQ(single.columns, 1);
        EXPECT_EQ(single.frame.size, (Size{240, 245}));
    }
    // The header follows the bar size, and a tall header costs a row.
    EXPECT_EQ(SwitcherMetrics::layout(7, screen, BarSize::xxl).frame.height(), 451);
    // On a 750-tall display the same 15 cards get three rows at medium but only two at xxl.
    EXPECT_EQ(SwitcherMetrics::layout(15, screenOf({0, 0, 1440, 750}), BarSize::medium).gridHeight, 598);
    EXPECT_EQ(SwitcherMetrics::layout(15, screenOf({0, 0, 1440, 750}), BarSize::xxl).gridHeight, 404);

    // Never clamped (formerly NeverClampsAndRoundsHalvesAwayFromZero): 200 wide, one card, wider
    // than the display, still centred on it.
    SwitcherLayout narrow = SwitcherMetrics::layout(3, screenOf({0, 0, 200, 900}), BarSize::medium);
    EXPECT_EQ(narrow.columns, 1);
    EXPECT_EQ(narrow.frame.width(), 240);
    // The frame is centred without clamping: 100 - 120 = -20.
    EXPECT_EQ(narrow.frame.minX(), -20);
    // Halves round away from zero: midX - 120 = 100.5 and -100.5.
    auto minX = [](Rect visible) {
        return SwitcherMetrics::layout(1, screenOf(visible), BarSize::medium).frame.minX();
    };
    // 0.5 + 220 - 120 = 100.5 rounds to 101.
    EXPECT_EQ(minX({0.5, 0, 440, 900}), 101);
    // -441.5 + 220 - 120 = -341.5 rounds away from zero to -342.
    EXPECT_EQ(minX({-441.5, 0, 440, 900}), -342);
    EXPECT_EQ(minX({-0.5, 0, 40, 900}), -101);
}

TEST(WindowSwitcherModelTest, TheSelectedEntryExistsOnlyInRange) {
    WindowSwitcherModel model;
    // With no entries, the default index selects nothing.
    EXPECT_FALSE(model.selectedEntry());
    model.entries = std::vector<SwitcherEntry>{entry(4), entry(5)};
    EXPECT_EQ(model.selectedEntry()->id, 4u);
    // Indexes below zero or at the entry count both yield no entry.
    model.selectedIndex = -1;
    EXPECT_FALSE(model.selectedEntry());
    model.selectedIndex = 2;
    EXPECT_FALSE(model.selectedEntry());

    model.selectedIndex = 1;
    SwitcherHeader header = SwitcherHeader::of(model);
    // The subtitle is one-based: index 1 of two entries reads "2 of 2".
    EXPECT_EQ(header.subtitle, "2 of 2");
    model.entries = std::vector<SwitcherEntry>{entry(4)};
    model.selectedIndex = 0;
    // A single entry gets no subtitle.
    EXPECT_FALSE(SwitcherHeader::of(model).subtitle);
    EXPECT_EQ(WindowSwitcherView::rowID(6, 4), "row-4");
    EXPECT_EQ(WindowSwitcherView::rowID(3, 0), "row-3");
}

TEST(WindowSwitcherControllerRulesTest, ABadShortcutFallsBackToOptionTab) {
    // The key code is kept, and the modifier bits are rewritten into another layout: 0x800 becomes
    // 0x80000.
    EXPECT_EQ(switcherTrigger({48, 0x800}), (SwitcherTrigger{48, 0x80000}));
    EXPECT_EQ(switcherTrigger({49, 0x100 | 0x1000 | 0x4000}), (SwitcherTrigger{49, 0x100000 | 0x40000}));
    // Each rejected shortcut yields the default SwitcherTrigger{}.
    EXPECT_EQ(switcherTrigger({48, 0x800 | 0x200}), SwitcherTrigger{});  // Shift
    EXPECT_EQ(switcherTrigger({53, 0x100}), SwitcherTrigger{});          // Escape
    EXPECT_EQ(switcherTrigger({12, 0}), SwitcherTrigger{});              // no modifier
}

TEST(WindowSwitcherControllerRulesTest, SelectionStartsPastTheFocusedWindowAndMovesByItsRules) {
    // A single entry starts at 0.
    EXPECT_EQ(initialSelection(1, false, 5, 5), 0);
    // With three entries, the start is 1 when the third and fourth arguments match; otherwise, or
    // when the third is absent, it is 0.
    EXPECT_EQ(initialSelection(3, false, 5, 5), 1);
    EXPECT_EQ(initialSelection(3, false, 6, 5), 0);
    EXPECT_EQ(initialSelection(3, false, std::nullopt, 5), 0);
    // With the flag set, selection starts at the last index, 2.
    EXPECT_EQ(initialSelection(3, true, 5, 5), 2);

    // With wrapping on, stepping off either end lands on the other end.
    EXPECT_EQ(movedSelection(0, -1, 5, true), 4);
    EXPECT_EQ(movedSelection(4, 1, 5, true), 0);
    // Without wrapping, the index is clamped to the first or last card.
    EXPECT_EQ(movedSelection(2, -4, 7, false), 0);  // up with no card above
    EXPECT_EQ(movedSelection(5, 4, 7, false), 6);   // down with no card below
    EXPECT_EQ(movedSelection(1, 4, 7, false), 5);

    std::vector<SwitcherEntry> entries = {entry(1), entry(2, true), entry(3), entry(4)};
    // Minimised 2 never appears; the result rotates the other three, starting at 3 for the
    // argument 2 and at 4 for 9.
    EXPECT_EQ(captureOrder(entries, 2), (std::vector<uint32_t>{3, 4, 1}));
    EXPECT_EQ(captureOrder(entries, 9), (std::vector<uint32_t>{4, 1, 3}));
}

TEST(WindowSwitcherControllerRulesTest, PicturesAreWantedForTheRowsInSightThenTheRowBeyondEachEdge) {
    std::vector<SwitcherEntry> entries;
    for (uint32_t id = 0; id < 12; ++id) entries.push_back(entry(id, id == 7));
    // Three columns; row 1 in sight, the selection on its middle card; the minimised 7 is never taken.
    EXPECT_EQ(picturesWanted(entries, 4, 3, 1, 2, 1), (std::vector<uint32_t>{4, 5, 3, 6, 8, 0, 1, 2}));
    // A last argument of 0 asks for no rows beyond the visible one.
    EXPECT_EQ(picturesWanted(entries, 4, 3, 1, 2, 0), (std::vector<uint32_t>{4, 5, 3}));
    // Row 4 has no entries, so only row 2 above adds pictures, again without 7.
    EXPECT_EQ(picturesWanted(entries, 0, 3, 3, 4, 1), (std::vector<uint32_t>{9, 10, 11, 6, 8}));
}

TEST(WindowSwitcherControllerRulesTest, RecordingIsANumberAndPointsFlipOnThePrimaryScreen) {
    // Only a number holding the boolean true counts; the number 0 and the string "true" do not.
    EXPECT_TRUE(isShortcutRecording(Notification{"n", {}, Value::number(NumberObject::ofBool(true))}));
    EXPECT_FALSE(isShortcutRecording(Notification{"n", {}, Value::number(0)}));
    EXPECT_FALSE(isShortcutRecording(Notification{"n", {}, Value::string("true")}));

    Screen side = screenOf({1920, 0, 1440, 900});
    side.deviceDescription = Value::dictionary({{"NSScreenNumber", Value::number(2u)}});
    Screen main = screenOf({0, 0, 1920, 1080});
    main.deviceDescription = Value::dictionary({{"NSScreenNumber", Value::number(1u)}});
    // The screen whose number is 1 is 1080 tall, so y becomes 1080 - 80 = 1000.
    EXPECT_EQ(windowServerPoint({10, 80}, {side, main}, 1), (Point{10, 1000}));
    // No screen has number 7, so the first one listed (900 tall) is used: 900 - 80 = 820.
    EXPECT_EQ(windowServerPoint({10, 80}, {side, main}, 7), (Point{10, 820}));
    // With no screens, the height is 0 and y becomes -80.
    EXPECT_EQ(windowServerPoint({10, 80}, {}, 1), (Point{10, -80}));
}

}  // namespace
}  // namespace qv
