// The collision response table: its built-in responses, its indexing and ids outside the table.
#include "source/volume/collisiontable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Row i lists the non-zero responses of the pairs (i, j), j = 0..i, as "j: value".
const char* const kRows[] = {
    "0 | none",
    "1 | 0: 1, 1: 1",
    "2 | 0: 2, 1: 3, 2: 2",
    "3 | 0: 1, 2: 1",
    "4 | 0: 1, 1: 1",
    "5 | 0: 2, 1: 3, 2: 2, 3: 1, 4: 1, 5: 2",
    "6 | 0: 1, 2: 1",
    "7 | 0: 2, 1: 3, 2: 2, 4: 1, 5: 2, 6: 1, 7: 2",
    "8 | 4: 1, 6: 1",
    "9 | 0: 1, 2: 1, 9: 1",
    "10 | 0: 1, 1: 1",
    "11 | 0: 1, 2: 1",
    "12 | 3: 1, 9: 1",
    "13 | 0: 2, 1: 3, 2: 2, 3: 1, 5: 2, 6: 1, 7: 2, 9: 1, 11: 1, 13: 2",
    "14 | 1: 1",
    "15 | 1: 1, 9: 1, 10: 1, 11: 1",
    "16 | 3: 1, 4: 1, 6: 1, 9: 1, 10: 1, 11: 1",
    "17 | 1: 1",
    "18 | 0: 1, 3: 1, 4: 1, 6: 1, 9: 1, 11: 1",
    "19 | 1: 1, 3: 1, 9: 1",
    "20 | 0: 1",
    "21 | 4: 1, 10: 1",
    "22 | 4: 1, 10: 1, 11: 1",
    "23 | 1: 1, 2: 2, 3: 1, 4: 1, 5: 2, 6: 1, 7: 2, 9: 1, 10: 1, 11: 1, 13: 2",
    "24 | 0: 1, 1: 1, 2: 3, 3: 1, 4: 1, 5: 1, 6: 1, 9: 1, 10: 1, 11: 1, 13: 3",
    "25 | 0: 2",
    "26 | 1: 1",
    "27 | 4: 1, 10: 1",
    "28 | 3: 1",
    "29 | 3: 1, 9: 1",
    "30 | 0: 1",
    "31 | 0: 1, 1: 1, 3: 2, 4: 1, 9: 2, 10: 1, 14: 1, 22: 1",
    "32 | 0: 1, 8: 1, 22: 1, 29: 1",
    "33 | 0: 1, 1: 1, 3: 2, 4: 1, 9: 2, 10: 1, 14: 1, 22: 1",
    "34 | 0: 1, 8: 1, 22: 1, 29: 1",
    "35 | 0: 1, 1: 1, 3: 2, 4: 1, 9: 2, 10: 1, 14: 1, 22: 1",
    "36 | 0: 1, 8: 1, 22: 1, 29: 1",
    "37 | 0: 1, 1: 1, 3: 2, 4: 1, 9: 2, 10: 1, 14: 1, 22: 1",
    "38 | 0: 1, 8: 1, 22: 1, 29: 1",
    "39 | 0: 1, 1: 1, 3: 2, 4: 1, 9: 2, 10: 1, 14: 1, 22: 1",
    "40 | 0: 1, 8: 1, 22: 1, 29: 1",
    "41 | 0: 1, 1: 1, 3: 2, 4: 1, 9: 2, 10: 1, 14: 1, 22: 1",
    "42 | 0: 1, 8: 1, 22: 1, 29: 1",
    "43 | 0: 1, 1: 1, 3: 2, 4: 1, 9: 2, 10: 1, 14: 1, 22: 1",
    "44 | 0: 1, 8: 1, 22: 1, 29: 1",
};

// The 1035 bytes the rows describe, laid out by i x (i + 1) / 2 + j.
std::array<u8, COLLISION_TABLE_SIZE> ExpectedTable() {
    // Value initialisation zeroes the array, so a pair that no row lists is expected to have
    // response 0.
    std::array<u8, COLLISION_TABLE_SIZE> table{};
    for (const char* row : kRows) {
        char* at = nullptr;
        // The row id is parsed first and leaves `at` behind the digits; the search for the bar
        // then starts from there.
        const long i = std::strtol(row, &at, 10);
        at = std::strchr(at, '|') + 1;
        while (*at) {
            char* end = nullptr;
            const long j = std::strtol(at, &end, 10);
            // With no digits to convert, strtol sets `end` back to `at`, which is how row 0 ends
            // without writing anything.
            if (end == at) break; // "none"
            // `end` stands on the colon here, so parsing resumes one character later; strtol skips
            // the blank itself and leaves `at` on the comma or the terminator.
            const long value = std::strtol(end + 1, &at, 10);
            // In row 5 the entry "2: 2" lands at 5 x 6 / 2 + 2 = 17.
            table[i * (i + 1) / 2 + j] = static_cast<u8>(value);
            // Left in place, the comma would make the next strtol convert nothing, and the rest of
            // the row would be dropped as if it said "none".
            if (*at == ',') ++at;
        }
    }
    return table;
}

TEST(CollisionTable, StartsWithTheBuiltInResponsesForEveryPairInBothOrders) {
    // 45 ids give 45 x 46 / 2 = 1035 unordered pairs, counting each id with itself.
    static_assert(COLLISION_TABLE_SIZE == 1035);
    ASSERT_EQ(std::size(kRows), 45u);
    const std::array<u8, COLLISION_TABLE_SIZE> expected = ExpectedTable();
    for (int i = 0; i < COLLISION_ID_COUNT; ++i) {
        for (int j = 0; j <= i; ++j) {
            const int index = i * (i + 1) / 2 + j;
            EXPECT_EQ(g_theCollisionTable[index], expected[index]) << "ids " << i << ", " << j;
            // Addresses are compared, not values: both argument orders must reach the same byte,
            // so a write through one order is seen through the other.
            EXPECT_EQ(CollisionTableEntry(static_cast<EClsnId>(i), static_cast<EClsnId>(j)), &g_theCollisionTable[index]);
            EXPECT_EQ(CollisionTableEntry(static_cast<EClsnId>(j), static_cast<EClsnId>(i)), &g_theCollisionTable[index]);
        }
    }
}

TEST(CollisionTable, IdsOutsideTheTableHaveNoEntry) {
    EXPECT_EQ(CollisionTableEntry(static_cast<EClsnId>(5), static_cast<EClsnId>(2)), &g_theCollisionTable[17]);
    // 45 is the first id past the last row: its index would start at 45 x 46 / 2 = 1035, one past
    // the table's end.
    for (int bad : {-1, -2, 45, 1000}) {
        EXPECT_EQ(CollisionTableEntry(static_cast<EClsnId>(bad), CLSN_WORLD), nullptr) << bad;
        EXPECT_EQ(CollisionTableEntry(CLSN_SOLDIER, static_cast<EClsnId>(bad)), nullptr) << bad;
    }
    EXPECT_EQ(CollisionTableEntry(CLSN_NONE, CLSN_NONE), nullptr);
}

// The multiplayer set-up lets the player's hearing volume (8) meet id 3 with volume type 0.
TEST(CollisionTable, EntriesAreWritable) {
    // The smaller id comes first, so the lookup has to swap: 8 x 9 / 2 + 3 = 39.
    u8* entry = CollisionTableEntry(static_cast<EClsnId>(3), CLSN_PLAYER_HEARING);
    ASSERT_EQ(entry, &g_theCollisionTable[39]);
    EXPECT_EQ(*entry, 0);
    *entry = 1;
    // The table is global and outlives this test, so the 0 has to be put back afterwards, or the
    // comparison with the built-in responses could fail in the same run.
    EXPECT_EQ(*CollisionTableEntry(CLSN_PLAYER_HEARING, static_cast<EClsnId>(3)), 1);
    *entry = 0;
}

} // namespace
