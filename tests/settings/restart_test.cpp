// Real restarts: the program restarts itself and finds (or, after a console reset, does not find)
// its settings. Each case runs this test program again in a child process with one test selected
// and its phase in the environment; the child restarts itself by re-exec and reports through its
// exit status.
#include "platform/dvd/dvd_host.h"
#include "platform/host/restart.h"
#include "source/GameCube/dvdsaferead.h"
#include "source/SaveGame/memorycard.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/kvtloader.h"
#include "tests/devices/device_test.h"
#include "tests/settings/settings_test.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>
#include <cstring>
#include <string>

namespace {

// Checks which settings live through a restart by running this same binary again. A Restart case
// starts a child with phase 1 and an empty step list; the RestartChild case it names builds
// settings, sets the phase to 2 and restarts, which enters the same test from the top with fresh
// globals. What crosses is the environment, holding the phase and the step list, and the
// persistent block that ReadHeader looks into. The phase must therefore be set before the restart
// call, and a header word that StartRun clears must be read before StartRun.
constexpr const char* kPhase = "SHOOTER_TEST_SETTINGS_PHASE";
constexpr const char* kSteps = "SHOOTER_TEST_SETTINGS_STEPS";

const char* Phase() {
    const char* p = getenv(kPhase);
    // An unset phase becomes an empty string, so the child cases can test its first character
    // without a null check and skip themselves in an ordinary run of the whole program.
    return p ? p : "";
}

int RunChild(const char* test) {
    // The step list is passed empty rather than left out, so a value inherited from the caller's
    // environment cannot mix into the child's record.
    return device_test::run_self(test, {std::string(kPhase) + "=1", std::string(kSteps) + "="});
}

// Records a restart step in the environment, which the restarted run inherits.
void Note(const char* step) {
    // The value is copied before setenv replaces the variable, because the pointer from getenv may
    // no longer be good after that.
    std::string steps = getenv(kSteps) ? getenv(kSteps) : "";
    steps += step;
    setenv(kSteps, steps.c_str(), 1);
}

// What main does at start: the singleton decides the start state, then the returning magic goes.
KvtLoader* StartRun() {
    KvtLoader* loader = KvtLoader::Instance();
    KvtLoaderGc::ClearReturningFlag();
    g_GameSettings.LoadData();
    return loader;
}

TEST(Restart, SavedSettingsCrossTheRestart) {
    EXPECT_EQ(RunChild("RestartChild.SavedSettings"), 0);
}

TEST(Restart, WithoutSaveDataTheNextRunStartsAtTheFrontEnd) {
    EXPECT_EQ(RunChild("RestartChild.Unsaved"), 0);
}

TEST(Restart, ConsoleResetStartsFromPowerOn) {
    EXPECT_EQ(RunChild("RestartChild.ConsoleReset"), 0);
}

TEST(Restart, ProgramModuleFromTheDiscRestarts) {
    EXPECT_EQ(RunChild("RestartChild.ModuleFromDisc"), 0);
}

TEST(RestartChild, SavedSettings) {
    if (!*Phase()) GTEST_SKIP() << "run by Restart.SavedSettingsCrossTheRestart";
    if (strcmp(Phase(), "1") == 0) {
        KvtLoader* loader = StartRun();
        ASSERT_EQ(loader->m_bGameDataValid, 0) << "a fresh child starts from power-on";
        g_GameSettings.PerformTotalReset("HERO");
        g_GameSettings.AddCitation(3);
        g_GameSettings.SetNextMissionAndLevel(2, 4, 0);
        g_hMemoryCard = CMemoryCard::Alloc();

        // Empty initialisation leaves the steps this case does not name, such as readDisc, unset.
        KvtRestartSteps steps = {};
        steps.buildLoadingScreenName = [](char* out, int size) {
            snprintf(out, static_cast<size_t>(size), "data/loading/vict1_3.gsh");
            Note("name;");
        };
        steps.vmQuit = [] { Note("vm;"); };
        // Writes no note of its own. The core step reads LiveCount instead, so "card released;"
        // appears only if this ran first and dropped the last reference to the card.
        steps.releaseMemoryCard = [] { g_hMemoryCard = nullptr; };
        steps.shutdownCore = [] {
            Note(CMemoryCard::LiveCount() == 0 ? "card released;" : "card kept;");
            Note("core;");
        };
        KvtLoaderGc::SetRestartSteps(steps);

        // Leaving the level: the next level becomes current and the data is marked valid.
        g_GameSettings.SetPrevMissionAndLevel(1, 3);
        // The next level chosen above, mission 2 level 4, becomes the current one, and the second
        // phase expects that pair.
        g_GameSettings.SetCurrentMissionAndLevel(g_GameSettings.GetNextMission(),
                                                 g_GameSettings.GetNextLevel());
        g_GameSettings.SaveData();
        // Must come before the restart: the new run picks its branch from this variable, and with
        // 1 still in it would build the settings and restart again without end.
        setenv(kPhase, "2", 1);
        RestartGame();
    }
    ASSERT_STREQ(Phase(), "2");
    EXPECT_STREQ(getenv(kSteps), "name;vm;card released;core;");
    // Read ahead of StartRun, which clears the flag; the same word reads 0 a few lines later.
    EXPECT_EQ(settings_test::ReadHeader().returning, KVT_RETURNING_MAGIC) << "set just before the jump";
    KvtLoader* loader = StartRun();
    EXPECT_EQ(loader->m_bGameDataValid, 1);
    EXPECT_TRUE(g_GameSettings.IsDataValid());
    EXPECT_EQ(settings_test::ReadHeader().returning, 0u);
    EXPECT_STREQ(g_GameSettings.GetNameFromSettings(0), "HERO");
    EXPECT_TRUE(g_GameSettings.HasCitation(3));
    EXPECT_EQ(g_GameSettings.GetCurrentMission(), 2);
    EXPECT_EQ(g_GameSettings.GetCurrentLevel(), 4);
    EXPECT_EQ(g_GameSettings.GetProfile(0)->lastCampaignLevel, 3);
}

TEST(RestartChild, Unsaved) {
    if (!*Phase()) GTEST_SKIP() << "run by Restart.WithoutSaveDataTheNextRunStartsAtTheFrontEnd";
    if (strcmp(Phase(), "1") == 0) {
        StartRun();
        g_GameSettings.PerformTotalReset("HERO");
        g_GameSettings.SetCurrentMissionAndLevel(3, 2);
        setenv(kPhase, "2", 1);
        // No SaveData comes before this restart, so the next run finds the returning magic but no
        // valid game data, and both level 3-2 and the name HERO are gone.
        RestartGame();
    }
    ASSERT_STREQ(Phase(), "2");
    EXPECT_EQ(settings_test::ReadHeader().returning, KVT_RETURNING_MAGIC) << "still a restart";
    KvtLoader* loader = StartRun();
    EXPECT_EQ(loader->m_bGameDataValid, 0);
    EXPECT_TRUE(g_GameSettings.CurrentLevelIsShell());
    EXPECT_STREQ(g_GameSettings.GetNameFromSettings(0), "") << "the game data was reset";
}

TEST(RestartChild, ConsoleReset) {
    if (!*Phase()) GTEST_SKIP() << "run by Restart.ConsoleResetStartsFromPowerOn";
    // Stands before the phase test because a re-exec replaces the process image, and a hook
    // installed in phase 1 does not exist in phase 2.
    platform::restart_install_reset_hook();
    if (strcmp(Phase(), "1") == 0) {
        StartRun();
        g_GameSettings.PerformTotalReset("HERO");
        // Saves first so that the reset has valid data to discard; without this the zero valid
        // word expected below would prove nothing.
        g_GameSettings.SaveData();
        KvtLoaderGc::ResetButtonPressed(true);
        setenv(kPhase, "2", 1);
        KvtLoaderGc::ResetConsole();
    }
    ASSERT_STREQ(Phase(), "2");
    EXPECT_EQ(OSGetResetCode(), 0x80000000u);
    KvtLoader* loader = StartRun();
    EXPECT_EQ(loader->m_bGameDataValid, 0);
    settings_test::BlockHeader h = settings_test::ReadHeader();
    EXPECT_EQ(h.valid, 0u);
    EXPECT_EQ(h.latch, 0u);
    EXPECT_TRUE(g_GameSettings.CurrentLevelIsShell());
    EXPECT_STREQ(g_GameSettings.GetNameFromSettings(0), "");
}

TEST(RestartChild, ModuleFromDisc) {
    if (!*Phase()) GTEST_SKIP() << "run by Restart.ProgramModuleFromTheDiscRestarts";
    // The restart keeps the process id, so both phases find the same disc directory.
    std::filesystem::path disc = std::filesystem::path(shooter_test::BinaryDir()) / "test-settings" /
                                 ("module-disc-" + std::to_string(getpid()));
    if (strcmp(Phase(), "1") == 0) {
        std::filesystem::create_directories(disc);
        // The image is 380 bytes: a 52-byte header, two 32-byte program headers, then segments of
        // 200 and 64 bytes. Both segments ask for more memory than they have bytes (256 and 4096).
        std::vector<u8> program = settings_test::SmallProgram();
        FILE* f = fopen((disc / "STUBXDVD.ELF").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(program.data(), 1, program.size(), f);
        // Closing flushes the buffered bytes, so it has to happen before the module is read
        // through the mounted disc.
        fclose(f);
        std::string error;
        ASSERT_TRUE(platform::dvd_mount(disc.string(), "", &error)) << error;
        KvtLoader* loader = StartRun();
        KvtRestartSteps steps = {};
        steps.readDisc = DVDSafeRead;
        KvtLoaderGc::SetRestartSteps(steps);
        g_GameSettings.PerformTotalReset("MODULE");
        g_GameSettings.SaveData();
        setenv(kPhase, "2", 1);
        loader->LoadModule("STUBXDVD.ELF");
        ADD_FAILURE() << "LoadModule returned";
        // The phase already reads "2" here, so without this return the second-phase checks would
        // run in the process that never restarted.
        return;
    }
    ASSERT_STREQ(Phase(), "2");
    // The error_code overload does not throw, so a directory that cannot be removed does not fail
    // the case.
    std::error_code ignored;
    std::filesystem::remove_all(disc, ignored);
    StartRun();
    EXPECT_TRUE(g_GameSettings.IsDataValid());
    EXPECT_STREQ(g_GameSettings.GetNameFromSettings(0), "MODULE");
}

} // namespace
