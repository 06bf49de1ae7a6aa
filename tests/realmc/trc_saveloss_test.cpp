// What a save that does not finish leaves on the card, in both save modes: written directly, the
// old file is gone once the new one is opened (the rules accept it); through the temporary copy,
// the old save survives every failure and still loads, and the copy is sorted out later.
#include "tests/realmc/trc_fixture.h"

namespace {

using namespace realmc_test;
using platform::CardCall;
using platform::CardTear;

class SaveLossTest : public TrcTest, public ::testing::WithParamInterface<bool> {
protected:
    bool temporary() const { return GetParam(); }
    // Slot A with PLAYER1 (the old save), the save configuration set.
    void SetUp() override {
        TrcTest::SetUp();
        put(CARD_SLOT_A, card_with({"PLAYER1"}));
        configure_saves(temporary());
    }
    // The load of PLAYER1 after a failure: the old save in temporary mode; never the old save
    // written directly.
    void expect_old_save_kept(const char* what) {
        SCOPED_TRACE(what);
        s32 loaded = load_profile(m_old);
        if (temporary()) {
            EXPECT_EQ(loaded, TRC_OK) << script().trace();
        } else {
            EXPECT_NE(loaded, TRC_OK) << script().trace();
        }
    }

    const std::vector<u8> m_old = payload_of("PLAYER1");
    const std::vector<u8> m_new = card_test::pattern(PROFILE_PAYLOAD_BYTES, 5);
};

// A pull during each of the save's sector writes, torn in each way: the save asks for the card
// again and ends with 24; in temporary mode the old save still loads, and the next save goes
// through.
TEST_P(SaveLossTest, APullDuringAnySectorWrite) {
    int pulls = 0;
    bool done = false; // a save with fewer writes than n: every sector has been tried
    for (u32 n = 1; n <= 12 && !done; ++n) {
        for (CardTear tear : {CardTear::None, CardTear::Torn, CardTear::Whole}) {
            SCOPED_TRACE("write " + std::to_string(n) + " tear " + std::to_string(int(tear)));
            put(CARD_SLOT_A, card_with({"PLAYER1"}));
            bool pulled = false;
            fresh_script()
                .on_prompt(20, [&] { platform::card_pull_during(CARD_SLOT_A, CardCall::Write, n, tear); })
                .on_prompt(11,
                           [&] {
                               pulled = true;
                               platform::card_insert(CARD_SLOT_A);
                           })
                .answer(11, kRetry);
            s32 result = save_profile(m_new);
            platform::card_clear_faults();
            if (!pulled) {
                EXPECT_EQ(result, TRC_OK) << script().trace();
                done = true;
                break;
            }
            ++pulls;
            EXPECT_EQ(result, TRC_AGAIN) << script().trace();
            expect_old_save_kept("after the pull");
            if (temporary()) {
                fresh_script();
                EXPECT_EQ(save_profile(m_new), TRC_OK) << script().trace();
                EXPECT_EQ(load_profile(m_new), TRC_OK) << script().trace();
                EXPECT_FALSE(has_file(CARD_SLOT_A, kTemporaryName));
            }
        }
    }
    EXPECT_GE(pulls, 3 * 8) << "every sector of the file was written under a pull";
}

// The last sector reaches the card only when the file closes: a failure there fails the save.
TEST_P(SaveLossTest, AFailedLastWriteFailsTheSave) {
    script()
        .on_kind(MSG_WRITE,
                 [] { platform::card_fail_next(CARD_SLOT_A, CardCall::Write, 1, CARD_RESULT_IOERROR); })
        .answer(21, kNoSave);
    EXPECT_EQ(save_profile(m_new), TRC_FAILED);
    EXPECT_EQ(script().trace(), "18[2,7] 19[10] 20 open write w=0 21[1,2] k5=1");
    expect_old_save_kept("after the failed close");
    if (temporary()) {
        EXPECT_FALSE(has_file(CARD_SLOT_A, kTemporaryName)) << "a copy whose writing failed goes at once";
        fresh_script();
        EXPECT_EQ(save_profile(m_new), TRC_OK) << script().trace();
        EXPECT_FALSE(has_file(CARD_SLOT_A, kTemporaryName));
        EXPECT_EQ(load_profile(m_new), TRC_OK);
    }
}

// The write the game asked for fails: prompt 21, retry saves.
TEST_P(SaveLossTest, AFailedWriteOffersARetry) {
    script()
        .on_kind(MSG_REQUEST_WRITE,
                 [] { platform::card_fail_next(CARD_SLOT_A, CardCall::Write, 1, CARD_RESULT_IOERROR); })
        .answer(21, kRetry);
    EXPECT_EQ(save_profile(m_new), TRC_OK);
    EXPECT_EQ(script().trace(),
              "18[2,7] 19[10] 20 open write w=5 21[1,2] 18[2,7] 19[10] 20 open write w=0 k5=0");
    EXPECT_EQ(load_profile(m_new), TRC_OK);
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveLossTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TemporaryCopy" : "Direct");
                         });

// Temporary mode only: the steps after the copy is written, and what an earlier save left.
class TemporaryCopyTest : public TrcTest {
protected:
    void SetUp() override {
        TrcTest::SetUp();
        put(CARD_SLOT_A, card_with({"PLAYER1"}));
        configure_saves(true);
    }
    // Slot A with the profile files `files` and a temporary copy of PLAYER1 holding `copy`'s
    // profile, closed or cut off.
    void put_copy(const std::vector<const char*>& files, const char* copy, bool closed) {
        tools::card::CardImageWriter w;
        for (const char* name : files) {
            auto profile = std::make_unique<SPlayerProfile>();
            tools::card::make_profile(name, profile.get());
            w.add_profile(*profile);
        }
        auto profile = std::make_unique<SPlayerProfile>();
        tools::card::make_profile(copy, profile.get());
        w.add_profile(*profile, 0, kTemporaryName, closed);
        put(CARD_SLOT_A, w.bytes());
    }

    const std::vector<u8> m_new = card_test::pattern(PROFILE_PAYLOAD_BYTES, 9);
};

TEST_F(TemporaryCopyTest, AFailedRenameKeepsTheCopyAndTheNextLoadTakesIt) {
    script()
        .on_kind(MSG_WRITE,
                 [] { platform::card_fail_next(CARD_SLOT_A, CardCall::Rename, 1, CARD_RESULT_IOERROR); })
        .answer(21, kNoSave);
    EXPECT_EQ(save_profile(m_new), TRC_FAILED);
    EXPECT_EQ(script().trace(), "18[2,7] 19[10] 20 open write w=0 21[1,2] k5=1");
    EXPECT_TRUE(has_file(CARD_SLOT_A, kTemporaryName));
    EXPECT_FALSE(has_file(CARD_SLOT_A, "PLAYER1"));
    EXPECT_EQ(load_profile(m_new), TRC_OK) << script().trace();
    EXPECT_TRUE(has_file(CARD_SLOT_A, "PLAYER1"));
    EXPECT_FALSE(has_file(CARD_SLOT_A, kTemporaryName));
}

// A first save whose write fails leaves nothing: the copy it began is no profile, and the next save
// is a first save again (no overwrite question) that loads.
TEST_F(TemporaryCopyTest, AFirstSaveWhoseWriteFailsLeavesNoProfile) {
    put(CARD_SLOT_A, card_with({}));
    script()
        .on_kind(MSG_REQUEST_WRITE,
                 [] { platform::card_fail_next(CARD_SLOT_A, CardCall::Write, 1, CARD_RESULT_IOERROR); })
        .answer(21, kNoSave);
    EXPECT_EQ(save_profile(m_new), TRC_FAILED);
    EXPECT_EQ(script().trace(), "19[10] 20 open write w=5 21[1,2] k5=1");
    EXPECT_FALSE(has_file(CARD_SLOT_A, kTemporaryName));
    EXPECT_FALSE(has_file(CARD_SLOT_A, "PLAYER1"));

    fresh_script();
    EXPECT_EQ(save_profile(m_new), TRC_OK);
    EXPECT_EQ(script().trace(), "19[10] 20 open write w=0 k5=0") << "no file to overwrite";
    EXPECT_EQ(load_profile(m_new), TRC_OK) << script().trace();
}

// The save configuration belongs to the interface: a new one saves directly until its first
// start-game check. Seen through the file being written: the copy, or the file itself.
TEST_F(TemporaryCopyTest, ANewInterfaceHasNoSaveConfiguration) {
    for (bool configured : {true, false}) {
        SCOPED_TRACE(configured ? "configured" : "new");
        if (!configured) {
            m_script.reset();
            EXPECT_EQ(m_if->Release(), 0);
            m_if = static_cast<GCInterface*>(Interface::CreateInstance(m_config));
            m_if->SetTrcMessageFile(m_db);
        }
        fresh_script();
        bool copyWritten = false;
        script().on_kind(MSG_WRITE, [&] { copyWritten = has_file(CARD_SLOT_A, kTemporaryName); });
        EXPECT_EQ(save_profile(m_new), TRC_OK) << script().trace();
        EXPECT_EQ(copyWritten, configured);
    }
}

// A temporary name that is the file's own would have the save delete what it has just written:
// such a save writes the file directly.
TEST_F(TemporaryCopyTest, ATemporaryNameEqualToTheFilesIsNotUsed) {
    StartGameInfo record = start_record(true);
    record.temporaryName = tools::card::kProfileFileName;
    m_if->TrcStartGame(record);
    ASSERT_EQ(fresh_script().space_answer(UMSG_OPTION_1).run(MSG_TRC_START_GAME), TRC_OK);
    fresh_script();
    EXPECT_EQ(save_profile(m_new), TRC_OK) << script().trace();
    EXPECT_EQ(load_profile(m_new), TRC_OK) << script().trace();
}

TEST_F(TemporaryCopyTest, ALeftOverCopyIsSortedOutByTheSpaceCheck) {
    struct Case {
        const char* what;
        std::vector<const char*> files;
        bool closed;
        const char* trace; // a save answered "continue without saving" at prompt 18 or at the no-card
                           // prompt after the card was pulled at prompt 19
        const char* loads; // the profile PLAYER1 then holds, or null when there is none
    } cases[] = {
        {"the final file exists: the copy goes", {"PLAYER1"}, true, "18[2,7] k5=20", "PLAYER1"},
        {"no final file: the copy becomes it", {}, true, "18[2,7] k5=20", "HERO"},
        {"no final file, the copy never closed: it goes", {}, false, "19[10] 11[1,2] k5=20", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_copy(c.files, "HERO", c.closed);
        fresh_script()
            .answer(18, kNoSave)
            .on_prompt(19, [] { platform::card_remove(CARD_SLOT_A); })
            .answer(11, kNoSave);
        m_if->TrcSaveFile(kSlotA, m_profile.info());
        EXPECT_EQ(script().run(MSG_TRC_SAVE), TRC_WITHOUT_CARD);
        EXPECT_EQ(script().trace(), c.trace);
        platform::card_insert(CARD_SLOT_A);
        EXPECT_FALSE(has_file(CARD_SLOT_A, kTemporaryName));
        if (c.loads) {
            EXPECT_EQ(load_profile(payload_of(c.loads)), TRC_OK) << script().trace();
        } else {
            EXPECT_EQ(load_profile(m_new), TRC_NO_FILE) << script().trace();
        }
    }
}

} // namespace
