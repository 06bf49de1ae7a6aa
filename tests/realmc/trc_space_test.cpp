// The start-game check and the space check: which slot is mounted, what counts as room for the
// save, the not-enough-room prompts with their needs and options, and a card pulled meanwhile.
#include "tests/realmc/trc_fixture.h"

#include <functional>

namespace {

using namespace realmc_test;

TEST_F(TrcTest, TheStartGameCheckFindsACardWithRoom) {
    struct Case {
        const char* what;
        std::vector<u8> slotA, slotB; // empty: an empty slot
        std::function<void()> arrange;
        s32 result;
        const char* trace;
    } cases[] = {
        {"both slots empty: prompt 11 names slot A",
         {},
         {},
         [this] { script().answer(11, kNoSave); },
         TRC_WITHOUT_CARD,
         "11[1,2] k1=20"},
        {"slot B's card when slot A is empty",
         {},
         tools::card::write_variant("formatted"),
         [] {},
         TRC_OK,
         "k1=0"},
        {"the game's own file is asked about",
         card_with({"PLAYER1", "PLAYER2"}),
         {},
         [] {},
         TRC_OK,
         "q:PLAYER1 q:PLAYER2 k1=0"},
        // Every file the search finds is put to the game, another game's too.
        {"a full card: three options at start-up; continue without saving",
         tools::card::write_variant("full"),
         {},
         [this] { script().answer(15, kNoSave); },
         TRC_NO_ROOM,
         "q:PLAYER1 q:BIGSAVE 15[1,2,4] k1=9"},
        {"the console's memory-card screen",
         tools::card::write_variant("full"),
         {},
         [this] { script().answer(15, kCardScreen); },
         TRC_CARD_SCREEN,
         "q:PLAYER1 q:BIGSAVE 15[1,2,4] k1=26"},
        {"pulled while prompt 15 waits: back to the mount",
         tools::card::write_variant("full"),
         {},
         [this] { script().on_prompt(15, [] { platform::card_remove(CARD_SLOT_A); }).answer(11, kNoSave); },
         TRC_WITHOUT_CARD,
         "q:PLAYER1 q:BIGSAVE 15[1,2,4] 11[1,2] k1=20"},
        {"a foreign device in slot A and a card in slot B: 12 names slot A",
         tools::card::write_variant("foreign-device"), tools::card::write_variant("formatted"),
         [this] { script().answer(12, kNoSave); }, TRC_WITHOUT_CARD, "12[1,2] k1=20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.slotA.empty())
            platform::card_remove(CARD_SLOT_A);
        else
            put(CARD_SLOT_A, c.slotA);
        if (c.slotB.empty())
            platform::card_remove(CARD_SLOT_B);
        else
            put(CARD_SLOT_B, c.slotB);
        fresh_script();
        c.arrange();
        m_if->TrcStartGame(start_record());
        EXPECT_EQ(script().run(MSG_TRC_START_GAME, 2000), c.result);
        EXPECT_EQ(script().trace(), c.trace);
        for (const card_script::Event& e : script().events()) {
            if (e.kind == MSG_PROMPT && (e.textId == 11 || e.textId == 12)) {
                EXPECT_NE(e.text.find("Slot A"), std::string::npos) << e.text;
            }
        }
        EXPECT_FALSE(m_if->IsBusy());
        EXPECT_FALSE(GCDriver::mMounted);
        platform::card_clear_faults();
    }
}

TEST_F(TrcTest, TheCheckReportsTheSlotItSettledOn) {
    platform::card_remove(CARD_SLOT_A);
    put_variant(CARD_SLOT_B, "formatted");
    m_if->TrcStartGame(start_record());
    Message* m = nullptr;
    for (int i = 0; i < 100 && !m; ++i) {
        GCInterface::RunCardStep();
        m = m_if->GetMessage(16);
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, MSG_TRC_START_GAME);
    EXPECT_EQ(m->result, TRC_OK);
    EXPECT_EQ(m->card, kSlotB);
}

// Room is counted from the free space and, with the game's consent, the space of its own files;
// the prompt shows the file's whole needs. The card here has 4 free blocks; the file needs 8.
TEST_F(TrcTest, WhatCountsAsRoom) {
    put(CARD_SLOT_A, card_with({"PLAYER1"}));
    platform::card_limit_free(CARD_SLOT_A, 4, 100);

    // At start-up the game does not count its files: not enough room.
    script().answer(15, kNoSave);
    m_if->TrcStartGame(start_record());
    EXPECT_EQ(script().run(MSG_TRC_START_GAME), TRC_NO_ROOM);
    EXPECT_EQ(script().trace(), "q:PLAYER1 15[1,2,4] k1=9");
    EXPECT_NE(script().events()[1].text.find("at least 1 free file(s) and 8 free block(s)"),
              std::string::npos)
        << script().events()[1].text;
    // Counted when the game agrees.
    fresh_script().space_answer(UMSG_OPTION_1);
    m_if->TrcStartGame(start_record());
    EXPECT_EQ(script().run(MSG_TRC_START_GAME), TRC_OK);
    EXPECT_EQ(script().trace(), "q:PLAYER1 k1=0");

    // A save over its own file counts the file's blocks as free: no not-enough-room prompt.
    fresh_script().answer(18, kNoSave);
    m_if->TrcSaveFile(kSlotA, m_profile.info());
    EXPECT_EQ(script().run(MSG_TRC_SAVE), TRC_WITHOUT_CARD);
    EXPECT_EQ(script().trace(), "18[2,7] k5=20");
    // A save of another file has no such room, and its prompt has two options.
    tools::card::ProfileDescription other("PLAYER2");
    fresh_script().answer(15, kNoSave);
    m_if->TrcSaveFile(kSlotA, other.info());
    EXPECT_EQ(script().run(MSG_TRC_SAVE), TRC_WITHOUT_CARD);
    EXPECT_EQ(script().trace(), "15[1,2] k5=20");
    // Retry runs the mount and the check again.
    fresh_script().answer(15, kRetry).answer(15, kNoSave);
    m_if->TrcSaveFile(kSlotA, other.info());
    EXPECT_EQ(script().run(MSG_TRC_SAVE), TRC_WITHOUT_CARD);
    EXPECT_EQ(script().trace(), "15[1,2] 15[1,2] k5=20");

    // The short prompt when the description asks for it.
    other.info().shortSpacePrompt = 1;
    fresh_script().answer(17, kNoSave);
    m_if->TrcSaveFile(kSlotA, other.info());
    EXPECT_EQ(script().run(MSG_TRC_SAVE), TRC_WITHOUT_CARD);
    EXPECT_EQ(script().trace(), "17[1,2] k5=20");
}

// With the temporary copy, the start-game check asks for the room of one save: a card short of it
// shows prompt 16 with both needs, a card with room for exactly one save passes. A save goes
// through the copy when the copy fits beside the file it replaces, and writes the file in place
// when it does not.
TEST_F(TrcTest, ACardThatHoldsOneSaveTakesItAndTheCopyWhereItFits) {
    put(CARD_SLOT_A, card_with({"PLAYER1"}));
    platform::card_limit_free(CARD_SLOT_A, 7, 100);
    script().answer(16, kNoSave);
    m_if->TrcStartGame(start_record(true));
    EXPECT_EQ(script().run(MSG_TRC_START_GAME), TRC_NO_ROOM);
    EXPECT_EQ(script().trace(), "q:PLAYER1 16[1,2,4] k1=9");
    const std::string& text = script().events()[1].text;
    EXPECT_NE(text.find("at least 1 free file(s) and 8 free block(s) ()"), std::string::npos) << text;
    EXPECT_NE(text.find("To overwrite, you need at least 1 free file(s) and 8 free block(s)"),
              std::string::npos)
        << text;

    // Eight free blocks hold one save.
    platform::card_limit_free(CARD_SLOT_A, 8, 100);
    fresh_script();
    m_if->TrcStartGame(start_record(true));
    EXPECT_EQ(script().run(MSG_TRC_START_GAME), TRC_OK);
    EXPECT_EQ(script().trace(), "q:PLAYER1 k1=0");

    // A save over the file: its own blocks count as free, the copy's must be free beside it.
    const struct {
        u32 freeBlocks;
        bool copy;
    } saves[] = {{8, true}, {7, false}, {0, false}};
    platform::card_limit_free(CARD_SLOT_A, -1, -1);
    for (const auto& c : saves) {
        SCOPED_TRACE(c.freeBlocks);
        put(CARD_SLOT_A, card_with({"PLAYER1"}, int(c.freeBlocks)));
        fresh_script();
        bool copyWritten = false;
        script().on_kind(MSG_WRITE, [&] { copyWritten = has_file(CARD_SLOT_A, kTemporaryName); });
        const std::vector<u8> payload = card_test::pattern(PROFILE_PAYLOAD_BYTES, 3);
        EXPECT_EQ(save_profile(payload), TRC_OK) << script().trace();
        EXPECT_EQ(script().trace(), "18[2,7] 19[10] 20 open write w=0 k5=0");
        EXPECT_EQ(copyWritten, c.copy);
        EXPECT_FALSE(has_file(CARD_SLOT_A, kTemporaryName));
        EXPECT_EQ(load_profile(payload), TRC_OK) << script().trace();
    }
}

// A card that cannot say its sector size: the save's own file is not counted (no division by an
// unknown size), so the not-enough-room prompt comes.
TEST_F(TrcTest, AnUnknownSectorSizeCountsNothing) {
    put(CARD_SLOT_A, card_with({"PLAYER1"}));
    platform::card_limit_free(CARD_SLOT_A, 4, 100);
    platform::card_fail_next(CARD_SLOT_A, platform::CardCall::SectorSize, 1, CARD_RESULT_FATAL_ERROR);
    script().answer(15, kNoSave);
    m_if->TrcSaveFile(kSlotA, m_profile.info());
    EXPECT_EQ(script().run(MSG_TRC_SAVE), TRC_WITHOUT_CARD);
    EXPECT_EQ(script().trace(), "15[1,2] k5=20");
}

TEST_F(TrcTest, AFailingFreeSpaceQueryMountsAgain) {
    put_variant(CARD_SLOT_A, "formatted");
    platform::card_fail_next(CARD_SLOT_A, platform::CardCall::FreeBlocks, 2, CARD_RESULT_IOERROR);
    m_if->TrcStartGame(start_record());
    EXPECT_EQ(script().run(MSG_TRC_START_GAME), TRC_OK);
    EXPECT_EQ(script().trace(), "k1=0");
}

} // namespace
