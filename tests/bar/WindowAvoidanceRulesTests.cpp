#include <gtest/gtest.h>

#include "bar/WindowAvoidanceRules.h"

namespace qv {
namespace {

TEST(WindowAvoidanceRules, TheLimitIsOnePointAboveTheBarAndWindowsKeepAHundredPoints) {
    // A primary screen 900 high, a second one whose bottom edge is 200 points higher.
    EXPECT_EQ(barTopLimit(900, Rect{0, 0, 1440, 900}, 36), 863);
    EXPECT_EQ(barTopLimit(900, Rect{1440, 200, 1280, 800}, 36), 663);
    EXPECT_EQ(topLeftRect(900, Rect{1440, 200, 1280, 800}), (Rect{1440, -100, 1280, 800}));

    const Rect screen{0, 0, 1440, 900};
    auto window = [](Rect frame, bool minimized = false) {
        TrackedWindow w;
        w.frame = frame;
        w.isMinimized = minimized;
        return w;
    };
    EXPECT_FALSE(mustShorten(window({100, 263, 800, 600}), screen, 863));  // ends at the limit
    EXPECT_TRUE(mustShorten(window({100, 264, 800, 600}), screen, 863));
    EXPECT_TRUE(mustShorten(window({100, 763, 800, 200}), screen, 863));     // keeps exactly 100
    EXPECT_FALSE(mustShorten(window({100, 763.5, 800, 200}), screen, 863));  // would keep 99.5
    EXPECT_FALSE(mustShorten(window({100, 300, 800, 700}, true), screen, 863));
    EXPECT_FALSE(mustShorten(window({1300, 300, 400, 700}), screen, 863));  // centre beyond the screen
    EXPECT_TRUE(mustShorten(Point{0, 300}, Size{800, 600}, screen, 863));
    EXPECT_FALSE(mustShorten(Point{0, 300}, Size{800, 563}, screen, 863));
    // Moved to another screen since the pass: the limit it was given is not its own.
    EXPECT_FALSE(mustShorten(Point{1500, 300}, Size{800, 600}, screen, 863));
}

}  // namespace
}  // namespace qv
