#include <gtest/gtest.h>

#include "support/SimDesktops.h"
#include "tiling/TilingArea.h"

namespace qv {
namespace {

TEST(UsableFrameTest, TheUsableFrameStopsAboveTheBarOnlyOnADisplayWithOne) {
    const Rect screen{0, 0, 1440, 900}, visible{0, 25, 1440, 875};
    EXPECT_EQ(usableFrame(screen, visible, 0), visible);
    EXPECT_EQ(usableFrame(screen, visible, 36), (Rect{0, 25, 1440, 838}));
    // A visible frame already above the bar (a Dock at the bottom) is kept.
    EXPECT_EQ(usableFrame(screen, {0, 25, 1440, 800}, 36), (Rect{0, 25, 1440, 800}));
}

class TilingAllowedTest : public testing::TwoDisplays {
  protected:
    TilingAllowedTest() : TwoDisplays({1440, 0, 1440, 900}) {}
    Displays& displays = sim.platform().displays;
};

TEST_F(TilingAllowedTest, AListedDisplayGetsNoTilingOnlyWithBarsOnAllDisplaysAndSeparateSpaces) {
    UserSettingsData d;
    d.windowTilingDisabledDisplays = {*displays.displayUUIDString(main)};
    EXPECT_TRUE(isTilingAllowed(main, d, displays));
    d.showOnAllDisplays = true;
    EXPECT_FALSE(isTilingAllowed(main, d, displays));
    EXPECT_TRUE(isTilingAllowed(side, d, displays));
    sim.setDisplaysHaveSeparateSpaces(false);
    EXPECT_TRUE(isTilingAllowed(main, d, displays));
    // With one display left the list cannot be changed in the settings window, so it is not
    // honoured; it is kept for when the second display returns.
    sim.setDisplaysHaveSeparateSpaces(true);
    sim.removeDisplay(side);
    EXPECT_TRUE(isTilingAllowed(main, d, displays));
}

}  // namespace
}  // namespace qv
