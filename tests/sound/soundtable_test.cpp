// The sound table: its check, the alias lookup, and the choice of entries by chance, group and
// weight, with unloaded banks left out.

#include "sound_fixture.h"

namespace {

using tools::ubr::sound_row;

TEST_F(SoundTableTest, AnAliasOfThreeRowsGivesThreeEntriesInRowOrder) {
    const u32 high = 0x90000000u; // above 0x7fffffff: keys are compared unsigned
    load(table({sound_row(high, kScriptBank, 4), sound_row(7, kScriptBank, 0), sound_row(7, kScriptBank, 1),
                sound_row(7, kScriptBank, 2), sound_row(3, kScriptBank, 3)}));
    SoundEntryPool pool;
    ASSERT_EQ(man().GetSoundEntries(pool, 7), 1);
    ASSERT_EQ(pool.Size(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(pool[i].GetTypeID(), 0);
        EXPECT_EQ(pool[i].m_patch, i);
        EXPECT_EQ(static_cast<SoundEntryBank&>(pool[i]).m_bankHandle,
                  man().m_bankMan.m_handles[UBER_BANK_SCRIPT]);
    }
    ASSERT_EQ(man().GetSoundEntries(pool, high), 1);
    EXPECT_EQ(pool[0].m_patch, 4);
    EXPECT_EQ(man().GetSoundEntries(pool, 5), -1);
    SoundEntryBank one;
    EXPECT_EQ(man().GetSound(one, high), 1);
    EXPECT_EQ(man().GetSound(one, 5), 0);
}

TEST_F(SoundTableTest, TheFirstRowsChanceDecidesForTheWholeAlias) {
    load(table({sound_row(9, kScriptBank, 0, 100, 100, false, 0, 0, 30), sound_row(9, kScriptBank, 1)}));
    SoundEntryPool pool;
    int yielded = 0;
    for (int i = 0; i < 2000; i++) {
        const int r = man().GetSoundEntries(pool, 9);
        ASSERT_TRUE(r == 0 || r == 1);
        if (r == 1) {
            yielded++;
            EXPECT_EQ(pool.Size(), 2);
        } else {
            EXPECT_EQ(pool.Size(), 0) << "a failed roll stops even though the next row has chance 100";
        }
    }
    EXPECT_NEAR(yielded / 2000.0, 0.30, 0.04);
}

TEST_F(SoundTableTest, GroupsChooseByWeightAndPassOverUnloadedBanks) {
    const int w13[] = {1, 3}, w00[] = {0, 0};
    int first = 0;
    for (int i = 0; i < 5000; i++) {
        first += cSoundMan::SelectGroupEntry(w13, 2) == 0;
        EXPECT_EQ(cSoundMan::SelectGroupEntry(w00, 2), 0);
    }
    EXPECT_NEAR(first / 5000.0, 2.0 / 5.0, 0.03) << "draws 0-1 of 0-4 choose the first";

    // Bank 2 is not loaded: its member is never chosen; with no member loaded, -2.
    load(table(
        {sound_row(4, 1u << 1, 0, 100, 100, false, 1, 5), sound_row(4, kScriptBank, 1, 100, 100, false, 1, 1),
         sound_row(6, 1u << 1, 2, 100, 100, false, 1, 1), sound_row(6, 1u << 2, 3, 100, 100, false, 1, 1)}));
    SoundEntryPool pool;
    for (int i = 0; i < 50; i++) {
        ASSERT_EQ(man().GetSoundEntries(pool, 4), 1);
        ASSERT_EQ(pool.Size(), 1);
        EXPECT_EQ(pool[0].m_patch, 1);
    }
    EXPECT_EQ(man().GetSoundEntries(pool, 6), -2);
}

TEST_F(SoundTableTest, TheFirstRowsStreamBitMakesEveryEntryAStream) {
    load(table({sound_row(8, kStreamBit, 5), sound_row(8, kScriptBank, 1)}));
    SoundEntryPool pool;
    ASSERT_EQ(man().GetSoundEntries(pool, 8), 1);
    ASSERT_EQ(pool.Size(), 2);
    EXPECT_EQ(pool[0].GetTypeID(), 1);
    EXPECT_EQ(pool[1].GetTypeID(), 1);
    EXPECT_EQ(pool[0].m_patch, 5);
}

TEST_F(SoundTableTest, SoundsInSeveralBanksTakeTheirPatchFromTheSlotTable) {
    // In banks 1 and 31; bank 1 is not loaded, so one bank is skipped: slot (2 + 1).
    tools::ubr::Table t = table({sound_row(5, 1u | kScriptBank, 2), sound_row(6, 1u | kScriptBank, 7)});
    for (tools::ubr::Row& r : t.rows)
        r[16] = 2; // the bank count
    t.slots = {9, 9, 9, 4};
    load(t);
    SoundEntryPool pool;
    ASSERT_EQ(man().GetSoundEntries(pool, 5), 1);
    EXPECT_EQ(pool[0].m_patch, 4);
    // Slot 8 lies beyond the table: the entry is not played.
    EXPECT_EQ(man().GetSoundEntries(pool, 6), -2);
    EXPECT_EQ(pool.Size(), 0);
}

TEST_F(SoundTableTest, MalformedTablesAreRefusedAndTheLevelHasNoAliases) {
    for (const tools::ubr::Hostile& h : tools::ubr::hostile_tables()) {
        reports().clear();
        load(h.bytes);
        if (h.name == "good") {
            EXPECT_EQ(man().SearchForAlias(0x20), 1);
            EXPECT_TRUE(man().m_hasBankUse);
            EXPECT_EQ(man().m_bankUse[0], 1u);
        } else {
            EXPECT_EQ(man().SearchForAlias(0x20), -1) << h.name << ": " << h.why;
            EXPECT_NE(reports().find("refused"), std::string::npos) << h.name;
        }
    }
    // An empty table is no error.
    load(table({}));
    EXPECT_EQ(man().SearchForAlias(0), -1);
}

// Mission 2 keeps one sound table for all its levels: level 3 opens its own music map but level 1's
// table. (No disc here: each name shows in its "not found" report.)
TEST_F(SoundTableTest, TheLevelsMusicMapAndSoundTableNames) {
    InitLevelSoundModules(2, 3);
    EXPECT_NE(reports().find("Sound: data\\2\\2_3\\sound\\2_3M.mtd not found\n"), std::string::npos)
        << reports();
    EXPECT_NE(reports().find("Sound: data\\2\\2_1\\sound\\2_1.ubr not found\n"), std::string::npos)
        << reports();
    EXPECT_EQ(man().m_musicMap, nullptr);
}

} // namespace
