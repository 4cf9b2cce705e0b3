#include <gtest/gtest.h>

#include "tiling/TilingDragRules.h"

namespace qv {
namespace {

using Kind = DragClass::Kind;
using W = WindowTilingMouseTap::WindowSnapshot;

TEST(TilingDragRulesTest, APressOnTheMarginGrabsTheWindowsAroundItUpToTheOneUnderIt) {
    const std::vector<W> windows = {{1, 10, 0, {0, 0, 300, 300}},
                                    {2, 11, 0, {303, 0, 300, 300}},
                                    {3, 12, 0, {0, 0, 1000, 800}},
                                    {4, 13, 0, {0, 0, 1000, 800}}};
    // 3 pt right of window 1: its margin and window 2 beneath, which stops the walk.
    EXPECT_EQ(windowsGrabbed({303, 100}, windows, 2), (std::vector<W>{windows[0], windows[1]}));
    // A panel of ours over the point takes the press, unless the press went to an ordinary window.
    std::vector<W> withPanel = windows;
    withPanel.insert(withPanel.begin(), W{9, -1, 101, {250, 50, 100, 100}});
    EXPECT_TRUE(windowsGrabbed({303, 100}, withPanel, 9).empty());
    EXPECT_EQ(windowsGrabbed({303, 100}, withPanel, 2).size(), 2u);
    // Our own windows at the normal level are never grabbed.
    EXPECT_TRUE(windowsGrabbed({100, 100}, {W{5, -1, 0, {0, 0, 300, 300}}}, std::nullopt).empty());
}

TEST(TilingDragRulesTest, ADraggedEdgeCountsWithinTwelvePointsOfThePressAndAJumpIsNeverAResize) {
    const Rect old{100, 100, 600, 400};
    const Rect widerToTheLeft{80, 100, 620, 400};
    EXPECT_EQ(classifyDrag(old, widerToTheLeft, {88, 300}).kind, Kind::resize);  // 12 pt outside
    EXPECT_EQ(classifyDrag(old, widerToTheLeft, {87, 300}).kind, Kind::move);    // 13 pt: move test
    EXPECT_EQ(classifyDrag(old, widerToTheLeft, {100, 513}).kind, Kind::move);   // below the edge's reach
    // Only the size changed, the origin stayed: nothing to move either.
    EXPECT_EQ(classifyDrag(old, {100, 100, 640, 400}, {400, 300}).kind, Kind::ignored);
    // Both side edges moved: a jump, classified as a move with the new size.
    const auto jump = classifyDrag(old, {50, 100, 700, 400}, {100, 300});
    EXPECT_EQ(jump.kind, Kind::move);
    EXPECT_EQ(jump.naturalSize, (Size{700, 400}));
    // A plain move keeps the size it had; no change at all stays pending.
    EXPECT_EQ(classifyDrag(old, {150, 120, 600, 400}, {300, 110}).naturalSize, (Size{600, 400}));
    EXPECT_EQ(classifyDrag(old, old, {300, 110}).kind, Kind::pending);
}

TEST(TilingDragRulesTest, ResizeCandidatesAreLargeVisibleNormalWindowsOnTheDisplayOtherThanTheTarget) {
    const W target{1, 10, 0, {0, 0, 720, 900}};
    const std::vector<W> windows = {target,
                                    {2, 11, 0, {728, 0, 712, 900}},
                                    {3, 11, 0, {740, 10, 50, 30}},     // too small
                                    {4, 12, 0, {728, 0, 712, 900}},    // hidden behind window 2
                                    {5, -1, 0, {0, 0, 200, 200}},      // ours
                                    {6, 13, 0, {2000, 0, 500, 500}}};  // on another display
    const auto plan = makeResizePlan(target, windows, {0, 0, 1440, 900});
    ASSERT_EQ(plan.candidates().size(), 1u);
    EXPECT_EQ(plan.candidates()[0].id, 2u);
    EXPECT_EQ(plan.target().id, 1u);
}

TEST(TilingDragRulesTest, TheNaturalSizeComesBackUnderThePointerAtTheSameGrab) {
    // Grabbed 25% across and 7 pt down a snapped half; the natural size centres on that grab.
    EXPECT_EQ(naturalSizeFrame({8, 33, 708, 822}, {185, 40}, {400, 300}, {800, 500}),
              (Rect{200, 293, 800, 500}));
    // A grab lower than the natural height allows keeps 8 pt of the window below the pointer.
    EXPECT_EQ(naturalSizeFrame({0, 0, 700, 800}, {350, 600}, {350, 600}, {400, 300}),
              (Rect{150, 308, 400, 300}));
}

}  // namespace
}  // namespace qv
