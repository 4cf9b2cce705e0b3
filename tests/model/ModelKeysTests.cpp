/*
 * Checks that desktopKey names a space by its display's identifier and its position among that
 * display's ordinary desktops.
 */
#include <gtest/gtest.h>

#include "model/ModelKeys.h"

namespace qv {
namespace {

TEST(ModelKeys, DesktopKeyCountsTheOrdinaryDesktopsOfTheDisplay) {
    using S = SpaceWindows::SpaceInfo;
    std::vector<S> spaces = {S{0, "AAAA", 0, 10, 0}, S{0, "AAAA", 1, 11, 4}, S{0, "AAAA", 2, 12, 0},
                             S{1, "BBBB", 0, 20, 0}, S{1, "BBBB", 1, 21, 0}};
    EXPECT_EQ(desktopKey(10, spaces), "AAAA#1");
    EXPECT_EQ(desktopKey(11, spaces), std::nullopt) << "full screen";
    // Space 11 is full screen, so it gets no key and is not counted: space 12 is third on the
    // display but becomes AAAA#2.
    EXPECT_EQ(desktopKey(12, spaces), "AAAA#2");
    EXPECT_EQ(desktopKey(21, spaces), "BBBB#2");
    EXPECT_EQ(desktopKey(99, spaces), std::nullopt);
}

}  // namespace
}  // namespace qv
