// The rule-following load, save, delete and file list: their confirmations and progress prompts,
// the requests the game serves, damaged and missing files, and a card pulled while they wait.
#include "tests/realmc/trc_fixture.h"

namespace {

using namespace realmc_test;
using platform::CardCall;

TEST_F(TrcTest, LoadsAsTheRulesAsk) {
    const std::vector<u8> payload = payload_of("PLAYER1");
    struct Case {
        const char* what;
        const char* variant;
        bool damagedPayload; // the game's verification fails
        s32 afterDamage;     // the answer to prompt 22, then the delete prompts
        s32 result;
        const char* trace;
    } cases[] = {
        {"a sound file", "profile", false, 0, TRC_OK, "23[10] open 24 read r=0 verify k4=0"},
        {"no file: no failure prompt", "formatted", false, 0, TRC_NO_FILE, "23[10] k4=10"},
        {"damaged payload: delete it", "profile", true, kDelete, TRC_DELETED,
         "23[10] open 24 read r=0 verify 22[1,2,6] 28[3,6] 29 k4=21"},
        {"damaged payload: continue", "profile", true, kNoSave, TRC_WITHOUT_CARD,
         "23[10] open 24 read r=0 verify 22[1,2,6] k4=20"},
        {"a header that fails its checksum", "corrupt-header", false, kNoSave, TRC_WITHOUT_CARD,
         "23[10] 22[1,2,6] k4=20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_variant(CARD_SLOT_A, c.variant);
        card_script::CardScript& s = fresh_script();
        s.verify = [&](const std::vector<u8>& got) { return !c.damagedPayload && got == payload; };
        s.answer(23, kContinue).answer(22, c.afterDamage).answer(28, kDelete);
        m_if->TrcLoadFile(kSlotA, m_profile.info());
        EXPECT_EQ(s.run(MSG_TRC_LOAD), c.result);
        EXPECT_EQ(s.trace(), c.trace);
        if (c.result == TRC_OK) {
            EXPECT_GT(s.shown_ms(24), 3000u);
        }
        if (c.result == TRC_DELETED) {
            EXPECT_GT(s.shown_ms(29), 3000u);
            EXPECT_FALSE(has_file(CARD_SLOT_A, "PLAYER1"));
        }
        EXPECT_FALSE(GCDriver::mMounted);
        EXPECT_FALSE(m_if->IsBusy());
    }
}

TEST_F(TrcTest, SavesAsTheRulesAsk) {
    const std::vector<u8> payload = card_test::pattern(PROFILE_PAYLOAD_BYTES, 11);
    // Over an existing file: prompts 18 and 19, then 20 for more than three seconds before the
    // file is opened.
    put_variant(CARD_SLOT_A, "profile");
    EXPECT_EQ(save_profile(payload), TRC_OK);
    EXPECT_EQ(script().trace(), "18[2,7] 19[10] 20 open write w=0 k5=0");
    EXPECT_GT(script().shown_ms(20), 3000u);
    EXPECT_EQ(load_profile(payload), TRC_OK);

    // No prompt 18 without the file.
    put_variant(CARD_SLOT_A, "formatted");
    fresh_script();
    EXPECT_EQ(save_profile(payload), TRC_OK);
    EXPECT_EQ(script().trace(), "19[10] 20 open write w=0 k5=0");
    EXPECT_EQ(load_profile(payload), TRC_OK);

    // Declined at prompt 18: nothing written.
    put_variant(CARD_SLOT_A, "profile");
    fresh_script().answer(18, kNoSave);
    m_if->TrcSaveFile(kSlotA, m_profile.info());
    EXPECT_EQ(script().run(MSG_TRC_SAVE), TRC_WITHOUT_CARD);
    EXPECT_EQ(script().trace(), "18[2,7] k5=20");
    EXPECT_EQ(load_profile(payload_of("PLAYER1")), TRC_OK);
}

TEST_F(TrcTest, APulledCardMountsAgainAndAsksForTheOperationAgain) {
    // Pulled while prompt 19 waits: the mount prompts, then result 24 once a card is in.
    put_variant(CARD_SLOT_A, "profile");
    script()
        .on_prompt(19, [] { platform::card_remove(CARD_SLOT_A); })
        .on_prompt(11, [] { platform::card_insert(CARD_SLOT_A); })
        .answer(11, kRetry);
    m_if->TrcSaveFile(kSlotA, m_profile.info());
    script().answer(18, kOverwrite);
    EXPECT_EQ(script().run(MSG_TRC_SAVE), TRC_AGAIN);
    EXPECT_EQ(script().trace(), "18[2,7] 19[10] 11[1,2] k5=24");

    // The same at the load's first prompt, with nobody putting the card back.
    fresh_script().on_prompt(23, [] { platform::card_remove(CARD_SLOT_A); }).answer(11, kNoSave);
    m_if->TrcLoadFile(kSlotA, m_profile.info());
    EXPECT_EQ(script().run(MSG_TRC_LOAD), TRC_WITHOUT_CARD);
    EXPECT_EQ(script().trace(), "23[10] 11[1,2] k4=20");
}

TEST_F(TrcTest, DeletesAsTheRulesAsk) {
    // Confirmed: prompt 28, prompt 29 for more than three seconds, the file gone.
    put_variant(CARD_SLOT_A, "profile");
    script().answer(28, kDelete);
    m_if->TrcDeleteFile(kSlotA, m_profile.info());
    EXPECT_EQ(script().run(MSG_TRC_DELETE), TRC_OK);
    EXPECT_EQ(script().trace(), "28[3,6] 29 k6=0");
    EXPECT_GT(script().shown_ms(29), 3000u);
    EXPECT_FALSE(has_file(CARD_SLOT_A, "PLAYER1"));

    // No such file: prompt 30, then give up.
    fresh_script().answer(28, kDelete).answer(30, kCancel);
    m_if->TrcDeleteFile(kSlotA, m_profile.info());
    EXPECT_EQ(script().run(MSG_TRC_DELETE), TRC_WITHOUT_CARD);
    EXPECT_EQ(script().trace(), "28[3,6] 29 30[1,3] k6=20");

    // An input/output error: prompt 14, retry from the mount, cancel.
    put_variant(CARD_SLOT_A, "profile");
    platform::card_fail_next(CARD_SLOT_A, CardCall::Delete, 1, CARD_RESULT_IOERROR);
    fresh_script().answer(28, kDelete).answer(28, kCancel).answer(14, kRetry);
    m_if->TrcDeleteFile(kSlotA, m_profile.info());
    EXPECT_EQ(script().run(MSG_TRC_DELETE), TRC_WITHOUT_CARD);
    EXPECT_EQ(script().trace(), "28[3,6] 29 14[1,2] 28[3,6] k6=20");
    EXPECT_TRUE(has_file(CARD_SLOT_A, "PLAYER1"));
}

// A card pulled right after the mount (mount result 3) sends the delete to the re-mount, with its
// prompts, and it ends with 24 once a card is in again.
TEST_F(TrcTest, ADeleteWhoseCardWasPulledAtTheMountMountsAgain) {
    put_variant(CARD_SLOT_A, "profile");
    m_if->TrcDeleteFile(kSlotA, m_profile.info());
    // Run until the mount sub-task is about to look at what its mount operation found.
    for (int i = 0; i < 20; ++i) {
        if (GCInterface::mTaskManager.mCurrent == &GCInterface::mTaskTrcMount &&
            GCInterface::mTaskTrcMount.mState == 100)
            break;
        GCInterface::RunCardStep();
    }
    ASSERT_EQ(GCInterface::mTaskManager.mCurrent, &GCInterface::mTaskTrcMount);
    ASSERT_EQ(GCInterface::mTaskTrcMount.mState, 100);
    platform::card_remove(CARD_SLOT_A);
    run_interrupts();
    script().on_prompt(11, [] { platform::card_insert(CARD_SLOT_A); }).answer(11, kRetry);
    EXPECT_EQ(script().run(MSG_TRC_DELETE), TRC_AGAIN);
    EXPECT_EQ(script().trace(), "11[1,3] k6=24");
    EXPECT_TRUE(has_file(CARD_SLOT_A, "PLAYER1"));
}

TEST_F(TrcTest, ListsTheFilesThatMatch) {
    put(CARD_SLOT_A, card_with({"PLAYER1", "PLAYER2"}));
    tools::card::ProfileDescription all(FILENAME_ALL_FILES);
    m_if->TrcListFiles(kSlotA, all.info());
    EXPECT_EQ(script().run(MSG_TRC_LIST), TRC_OK);
    EXPECT_EQ(script().trace(), "f:PLAYER1 f:PLAYER2 k7=0");

    tools::card::ProfileDescription none("X*");
    fresh_script();
    m_if->TrcListFiles(kSlotA, none.info());
    EXPECT_EQ(script().run(MSG_TRC_LIST), TRC_NO_MATCH);
    EXPECT_EQ(script().trace(), "k7=11");

    // A card put in at the no-card prompt and retried is listed (it is not taken as pulled).
    platform::card_remove(CARD_SLOT_A);
    fresh_script().on_prompt(11, [] { platform::card_insert(CARD_SLOT_A); }).answer(11, kRetry);
    m_if->TrcListFiles(kSlotA, all.info());
    EXPECT_EQ(script().run(MSG_TRC_LIST), TRC_OK);
    EXPECT_EQ(script().trace(), "11[1,2] f:PLAYER1 f:PLAYER2 k7=0");
    EXPECT_FALSE(GCDriver::mMounted);
}

} // namespace
