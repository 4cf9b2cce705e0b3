/*
 * Checks that screenFilter yields the index only when filtering is on and one is given, and that
 * visiblePinned removes listed ids.
 */
#include <gtest/gtest.h>

#include "bar_views/BarContentFilter.h"

namespace qv {
namespace {

using Ids = std::vector<std::string>;

TEST(BarContentInputsTest, TheScreenFilterAndThePinsShown) {
    EXPECT_EQ(screenFilter(false, 1), std::nullopt);
    EXPECT_EQ(screenFilter(true, 1), 1u);
    EXPECT_EQ(screenFilter(true, std::nullopt), std::nullopt);
    // The result keeps the first list's order; "z" appears only in the second list and is ignored.
    EXPECT_EQ(visiblePinned({"m", "n", "o"}, {"n", "z"}), (Ids{"m", "o"}));
}

}  // namespace
}  // namespace qv
