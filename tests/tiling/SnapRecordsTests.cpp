/*
 * Checks SnapRecords' cap of 64 records, its oldest-stored eviction, and replacement in place when
 * an id is stored again.
 */
#include <gtest/gtest.h>

#include "tiling/SnapRecords.h"

namespace qv {
namespace {

TEST(SnapRecordsTest, TheSixtyFifthWindowEvictsTheRecordStoredLongestAgoButAWindowWithOneReplacesOnlyItsOwn) {
    SnapRecords records;
    for (uint32_t id = 1; id <= 64; ++id) records.store(id, {{100, 100}, {0, 0, 10, 10}});
    // The first value is the natural size and the second is the frame.
    records.store(1, {{200, 200}, {0, 0, 20, 20}});  // stored again: now the newest
    records.store(7, {{300, 300}, {0, 0, 30, 30}});
    EXPECT_EQ(records.size(), 64u);
    EXPECT_EQ(records.find(1)->naturalSize, (Size{200, 200}));

    records.store(65, {{1, 1}, {}});
    EXPECT_EQ(records.size(), 64u);
    // 1 was re-stored, so 2 is the oldest and is evicted for 65.
    EXPECT_FALSE(records.find(2));  // the oldest left
    EXPECT_TRUE(records.find(1));
    EXPECT_TRUE(records.find(65));
    // take removes the record, so a later find fails.
    EXPECT_TRUE(records.take(65));
    EXPECT_FALSE(records.find(65));
}

}  // namespace
}  // namespace qv
