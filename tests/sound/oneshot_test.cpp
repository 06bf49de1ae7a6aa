// The level's one-shot bank loaded from the disc in the background: one load at a time, the newest
// request made meanwhile waits, the same bank is not loaded twice and a failed load ends the wait.

#include "source/sound/sound.h"
#include "tests/audio/bank_fixture.h"
#include "tools/soundbank/soundbank_writer.h"

namespace {

class OneShotBank : public AudioDiscTest {
protected:
    void SetUp() override {
        AudioDiscTest::SetUp();
        std::filesystem::create_directories(m_dir / "data/1/1_1/sound");
        for (int bank : {3, 4, 5, 6})
            put("data/1/1_1/sound/11L" + std::to_string(bank) + ".abk",
                tools::soundbank::sample_bank("oneshot" + std::to_string(bank)));
        mount();
        UnloadLevelSoundModules();
        SoundDisable(false);
        reports().clear();
        platform::set_report_sink([](const char* text) { reports() += text; });
        platform::set_logging(true);
    }
    void TearDown() override {
        for (int i = 0; i < 5000 && g_OneShotLoadState == 1; i++)
            pass();
        UnloadLevelSoundModules();
        platform::set_logging(false);
        platform::set_report_sink(nullptr);
        AudioDiscTest::TearDown();
    }
    static std::string& reports() {
        static std::string r;
        return r;
    }
    // One frame: the services, then the sound layer's per-frame step.
    static void pass() {
        tick();
        UpdateOneShotSoundStatus();
    }
    // Frames until the running load has ended (state no longer 1 or another bank loading).
    static void finish() {
        const int id = g_SoundMan.m_oneShotBankId;
        for (int i = 0; i < 5000 && g_OneShotLoadState == 1 && g_SoundMan.m_oneShotBankId == id; i++)
            pass();
    }
    static bool loaded(int bank) {
        return reports().find("sound: bank " + std::to_string(bank) + " loaded") != std::string::npos;
    }
    static bool started(int bank) {
        return reports().find("sound: bank " + std::to_string(bank) + " loading") != std::string::npos;
    }
};

TEST_F(OneShotBank, RequestsDuringALoadKeepOnlyTheNewest) {
    platform::dvd_hold(true);
    LoadOneShotSound(3, 1, 1);
    EXPECT_EQ(g_OneShotLoadState, 1);
    for (int bank : {4, 5, 6})
        LoadOneShotSound(bank, 1, 1);
    EXPECT_EQ(g_SoundMan.m_oneShotBankId, 3) << "bank 3 still loads";
    pass();
    EXPECT_EQ(g_OneShotLoadState, 1);
    platform::dvd_hold(false);
    finish();
    EXPECT_TRUE(loaded(3));
    EXPECT_EQ(g_SoundMan.m_oneShotBankId, 6) << "the newest request follows";
    EXPECT_EQ(g_OneShotLoadState, 1);
    finish();
    EXPECT_EQ(g_OneShotLoadState, 2);
    EXPECT_TRUE(loaded(6));
    EXPECT_FALSE(started(4));
    EXPECT_FALSE(started(5));
    EXPECT_EQ(g_SoundMan.m_oneShotInstalls, 2);
    EXPECT_GE(g_SoundMan.m_bankMan.m_handles[6], 0);
    EXPECT_LT(g_SoundMan.m_bankMan.m_handles[3], 0) << "bank 3 made way for bank 6";
}

TEST_F(OneShotBank, TheSameBankTwiceLoadsOnce) {
    LoadOneShotSound(4, 1, 1);
    LoadOneShotSound(4, 1, 1);
    finish();
    LoadOneShotSound(4, 1, 1);
    EXPECT_EQ(g_OneShotLoadState, 2);
    EXPECT_EQ(g_SoundMan.m_oneShotInstalls, 1);
    std::string::size_type at = reports().find("sound: bank 4 loading");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(reports().find("sound: bank 4 loading", at + 1), std::string::npos);
}

TEST_F(OneShotBank, AFailedLoadEndsTheWait) {
    LoadOneShotSound(9, 1, 1); // no such file
    for (int i = 0; i < 5000 && g_OneShotLoadState == 1; i++)
        pass();
    EXPECT_EQ(g_OneShotLoadState, 2);
    EXPECT_EQ(g_SoundMan.m_oneShotBankId, 9);
    EXPECT_EQ(g_SoundMan.m_oneShotInstalls, 0);
    // The next bank loads as usual.
    LoadOneShotSound(3, 1, 1);
    finish();
    EXPECT_TRUE(loaded(3));
}

} // namespace
