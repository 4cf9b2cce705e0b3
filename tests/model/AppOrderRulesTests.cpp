/*
 * Checks mergedAppOrder, which merges a saved key order with the visible keys under a size limit.
 * The visible keys go as a block where the first of them stood in the saved order. Unsaved keys
 * are appended, and the oldest saved keys are forgotten to meet the limit.
 */
#include <gtest/gtest.h>

#include "model/AppOrderRules.h"

namespace qv {
namespace {

using Keys = std::vector<std::string>;

TEST(AppOrderRules, MergedOrderPutsTheVisibleKeysWhereTheFirstOfThemStood) {
    EXPECT_EQ(mergedAppOrder({"a", "b", "c", "d"}, {"c", "x", "a"}, 100), (Keys{"c", "x", "a", "b", "d"}));
    EXPECT_EQ(mergedAppOrder({"p", "q"}, {"r"}, 100), (Keys{"p", "q", "r"}));
    EXPECT_EQ(mergedAppOrder({"x", "a", "y", "b"}, {"b", "a"}, 100), (Keys{"x", "b", "a", "y"}));
    EXPECT_EQ(mergedAppOrder({}, {"a", "b"}, 100), (Keys{"a", "b"}));

    Keys saved;
    for (int i = 0; i < 100; ++i) saved.push_back("k" + std::to_string(i));
    // 100 saved keys plus 3 new ones is 3 over the limit, so k97 to k99 go and n1 to n3 follow
    // k96.
    Keys merged = mergedAppOrder(saved, {"n1", "n2", "n3"}, 100);
    ASSERT_EQ(merged.size(), 100u);
    EXPECT_EQ(merged[96], "k96") << "the oldest tail is forgotten first";
    EXPECT_EQ(merged[97], "n1");
    EXPECT_EQ(merged[99], "n3");

    // Visible keys are never dropped, even past the limit.
    Keys visible;
    for (int i = 0; i < 101; ++i) visible.push_back("v" + std::to_string(i));
    EXPECT_EQ(mergedAppOrder({"old"}, visible, 100), visible);
}

}  // namespace
}  // namespace qv
