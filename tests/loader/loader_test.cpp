// The level resource loader over a generated level tree: the load steps and their progress, the
// sound banks, the files it hands out, the repository, the extension search and the compartments.

#include "tests/loader/loader_fixture.h"

#include "source/system/tlt_private.h"
#include "tools/big/big_writer.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace {

using loadertest::LoaderTest;
using loadertest::reports;
using loadertest::StepRecord;
using tools::level::CommonPlan;
using tools::level::LevelPlan;

class Loader : public LoaderTest {
protected:
    // The file name each step started, by the step index that started it (the last one wins).
    static std::map<int, std::string> started_files(const std::vector<StepRecord>& calls) {
        std::map<int, std::string> out;
        std::string last;
        for (const StepRecord& c : calls) {
            if (c.file != last) out[c.before] = c.file;
            last = c.file;
        }
        return out;
    }
};

float progress_after(const std::vector<StepRecord>& calls, int step, int occurrence = 0) {
    for (const StepRecord& c : calls)
        if (c.before == step && occurrence-- == 0) return c.progress;
    return -1.0f;
}

TEST_F(Loader, LoadsALevelStepByStepWithProgressOverTwentyTwo) {
    level(desc(1, 1));
    std::vector<StepRecord> calls = run_load();
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason() << reports();
    EXPECT_EQ(TLT_GetStep(), TLT_NUM_LOAD_STEPS);
    EXPECT_EQ(TLT_Async_Load(), 0);

    // Steps 10 and 11 run twice (script bank, then one-shot bank); the step index dips once.
    std::vector<int> order;
    for (const StepRecord& c : calls)
        if (order.empty() || order.back() != c.before) order.push_back(c.before);
    std::vector<int> expected = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    EXPECT_EQ(order, expected);

    // Progress: (step before the call + sound bank counter after it) / 22.
    EXPECT_FLOAT_EQ(progress_after(calls, 0), 0.0f);
    EXPECT_FLOAT_EQ(progress_after(calls, 9), 9.0f / 22);
    EXPECT_FLOAT_EQ(progress_after(calls, 10, 0), 10.0f / 22);
    EXPECT_FLOAT_EQ(progress_after(calls, 12), 14.0f / 22);
    EXPECT_FLOAT_EQ(progress_after(calls, 19), 21.0f / 22);
    EXPECT_EQ(TLT_GetSoundBankCounter(), 2);

    std::map<int, std::string> files = started_files(calls);
    EXPECT_EQ(files[1], "data\\1\\1_1\\symbols.rtc");
    EXPECT_EQ(files[5], "data\\1\\1_1\\anim.bnk");
    EXPECT_EQ(files[13], "data\\1\\1_1\\level.viv");
    EXPECT_EQ(files[15], "data\\pausscrn\\pause.viv");
    EXPECT_EQ(TLT_Async_CurrentFilename(), std::string("data\\pausscrn\\pause.viv"));

    // What the steps left behind.
    // The script bank and one-shot bank 1 are in the audio library.
    EXPECT_EQ(g_SoundMan.m_bankMan.m_count, 2);
    EXPECT_TRUE(g_SoundMan.m_bankMan.GetAsyncIsLoaded(UBER_BANK_SCRIPT));
    EXPECT_TRUE(g_SoundMan.m_bankMan.GetAsyncIsLoaded(EUberBankTypes(1)));
    EXPECT_EQ(g_SoundMan.m_oneShotBankId, -1); // the sound modules reset the one-shot state after step 11
    EXPECT_EQ(g_SoundMan.m_oneShotInstalls, 1);
    EXPECT_STREQ(g_SoundMan.m_szLevelPath, "data\\1\\1_1\\");
    EXPECT_NE(g_SoundMan.m_musicMap, nullptr);
    EXPECT_NE(g_SoundMan.m_soundTable, nullptr);
    EXPECT_TRUE(g_bAudioIsDone);
    ASSERT_NE(TLT_GetAnimationBank(), nullptr);
    EXPECT_EQ(std::memcmp(TLT_GetAnimationBank(), "ABNK", 4), 0);
    EXPECT_EQ(TLT_GetAnimationBankSize(), 96);
    EXPECT_EQ(TLT_GetMVDBigFile(), nullptr);
    EXPECT_NE(TLT_GetPauseBigFile(), nullptr);
    EXPECT_EQ(TLT_GetContents().count, 3 * 2 + 1);
    const RelocationTable* table = TLT_GetRelocationTable(2);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->m_size, 4u);
    EXPECT_EQ(table->m_address.get()[0], 5);
    EXPECT_EQ(TLT_GetRelocationTable(3), nullptr);
    TLT_UnLoadLevelRelocationFile();
    EXPECT_EQ(TLT_GetRelocationTable(2), nullptr);
}

TEST_F(Loader, AnimationBankAdvancesTheVirtualMemoryPlacement) {
    LevelPlan s = desc(1, 1);
    s.animationBank.assign(100, 0xAB);
    s.motionFiles = {{"walk.mot", {1, 2, 3, 4, 5, 6, 7, 8}}};
    level(s);
    char* before = VMStartLoc;
    run_load();
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    EXPECT_EQ(TLT_GetAnimationBank(), before);
    EXPECT_EQ(VMStartLoc, before + 96 + 32); // 100 rounded down to 32 bytes, plus 32
    // The motion archive goes to the placement address, which does not move.
    EXPECT_EQ(TLT_GetMVDBigFile(), VMStartLoc);
    int size = 0;
    bool prepared = true;
    void* walk = TLT_LoadFromMVDBigFile("walk.mot", &size, &prepared);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(size, 8);
    EXPECT_FALSE(prepared);
    EXPECT_EQ(TLT_LoadFromMVDBigFile("walk.mot", &size, &prepared), walk);
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(TLT_IsFileInMVDRepository(walk));
    EXPECT_FALSE(TLT_IsFileInRepository(walk));
}

TEST_F(Loader, ShortMissionsLoadOneBankOverTwentyOne) {
    // Missions 2, 3 and 4 run steps 10 and 11 once; missions 2 and 4 take the bank of 2_1.
    for (int mission : {3, 2}) {
        SCOPED_TRACE(mission);
        LevelPlan s = desc(mission, 2);
        level(s);
        std::vector<StepRecord> calls = run_load();
        ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
        int tens = 0;
        for (size_t i = 0; i < calls.size(); i++)
            if (calls[i].before == 10 && (i == 0 || calls[i - 1].before != 10)) tens++;
        EXPECT_EQ(tens, 1);
        EXPECT_FLOAT_EQ(progress_after(calls, 12), 13.0f / 21);
        EXPECT_FLOAT_EQ(progress_after(calls, 19), 20.0f / 21);
        std::string bank = started_files(calls)[10];
        EXPECT_EQ(bank, mission == 3 ? "data\\3\\3_2\\sound\\32Scr.abk" : "data\\2\\2_1\\sound\\21Scr.abk");
        EXPECT_EQ(g_SoundMan.m_bankMan.m_count, 1);
        EXPECT_EQ(g_SoundMan.m_oneShotInstalls, 0);
        TearDown();
        SetUp();
    }
}

TEST_F(Loader, OneShotBankOfTheSavePoint) {
    LevelPlan s = desc(5, 2);
    s.oneShotBanks = {1, 2};
    TLTGameState state = state_for(5, 2);
    state.savePoint = 3;
    state.oneShotBankId = 2;
    level(s, &state);
    int installs = 0;
    std::vector<StepRecord> calls;
    TLT_Async_Start();
    // Stop right after the second pass of step 11 to see the installed id before the sound
    // modules reset it.
    for (int i = 0; i < 20000 && TLT_GetStep() != 12; i++) {
        int before = TLT_GetStep();
        TLT_Async_Load();
        calls.push_back({before, TLT_Async_PercentComplete(), TLT_Async_CurrentFilename()});
        THREAD_yield(1);
    }
    installs = g_SoundMan.m_oneShotInstalls;
    EXPECT_EQ(started_files(calls)[10], "data\\5\\5_2\\sound\\52l2.abk");
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(g_SoundMan.m_oneShotBankId, 2);
    EXPECT_EQ(g_SoundMan.m_bankMan.m_count, 2);
    EXPECT_TRUE(g_SoundMan.m_bankMan.GetAsyncIsLoaded(EUberBankTypes(2)));
}

TEST_F(Loader, SoundDisabledSkipsTheBanks) {
    level(desc(1, 1));
    SoundDisable(true);
    std::vector<StepRecord> calls = run_load();
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    EXPECT_EQ(TLT_GetSoundBankCounter(), 0);
    EXPECT_EQ(g_SoundMan.m_bankMan.m_count, 0);
    EXPECT_FLOAT_EQ(progress_after(calls, 12), 12.0f / 22);
}

TEST_F(Loader, PauseArchiveByGameMode) {
    struct Case {
        bool shell, multiplayer;
        const char* archive;
    } cases[] = {{true, true, "data\\shell\\shell.viv"},
                 {false, true, "data\\pausscrn\\mppause.viv"},
                 {false, false, "data\\pausscrn\\pause.viv"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        TLTGameState state = state_for(1, 1);
        state.inShell = c.shell;
        state.multiplayer = c.multiplayer;
        level(desc(1, 1), &state);
        std::vector<StepRecord> calls = run_load();
        ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
        EXPECT_EQ(started_files(calls)[15], c.archive);
        TearDown();
        SetUp();
    }
}

TEST_F(Loader, SystemFilesFollowTheLanguageAndTheSaveData) {
    CommonPlan common;
    common.languages = {"ENGLISH", "GERMAN"};
    common.levels = {{1, 1}};
    tools::level::write_common(dir, common);
    tools::level::write_level(dir, desc(1, 1));
    start();
    TLTGameState state = state_for(1, 1);
    state.languageDir = "GERMAN";
    use_state(state);
    TLT_Async_StartSystem();
    EXPECT_EQ(TLT_Async_LoadSystem(), 0); // mounts the archives; no names yet
    TLT_Init(1, 1);
    int size = 0;
    EXPECT_NE(TLT_LoadFileFromSystemBigFile("Global@GERMAN@prompts.off", &size), nullptr);
    EXPECT_GT(size, 0);
    EXPECT_NE(TLT_LoadFileFromSystemBigFile("Global@GERMAN@prompts.str", &size), nullptr);
    EXPECT_NE(TLT_LoadFileFromSystemBigFile("1@GERMAN@1_1.off", &size), nullptr);
    EXPECT_NE(TLT_LoadFileFromSystemBigFile("1@GERMAN@1_1.str", &size), nullptr);
    EXPECT_NE(TLT_LoadFileFromSystemBigFile("1@1_1.als", &size), nullptr);
    // Record 2 is the prompts' alias file, the same for every language; a name never loaded is none.
    EXPECT_NE(TLT_LoadFileFromSystemBigFile("Global@prompts.als", &size), nullptr);
    EXPECT_EQ(TLT_LoadFileFromSystemBigFile("none", &size), nullptr);
    EXPECT_EQ(size, 0);
    // Names are exact.
    EXPECT_EQ(TLT_LoadFileFromSystemBigFile("global@GERMAN@prompts.off", &size), nullptr);

    // A language change renames the records and drops their data; the next load finds the new ones.
    void* german = TLT_LoadFileFromSystemBigFile("1@1_1.als", &size);
    state.languageDir = "ENGLISH";
    use_state(state);
    TLT_InitLang();
    EXPECT_EQ(TLT_LoadFileFromSystemBigFile("Global@GERMAN@prompts.off", &size), nullptr);
    EXPECT_EQ(TLT_LoadFileFromSystemBigFile("Global@ENGLISH@prompts.off", &size), nullptr); // not loaded yet
    EXPECT_EQ(TLT_LoadFileFromSystemBigFile("1@1_1.als", &size), german);                   // unchanged name
    TLT_Async_LoadSystem();
    EXPECT_NE(TLT_LoadFileFromSystemBigFile("Global@ENGLISH@prompts.off", &size), nullptr);
    // System files are owned by their records.
    TLT_CloseFile(german);
    EXPECT_EQ(TLT_LoadFileFromSystemBigFile("1@1_1.als", &size), german);
}

TEST_F(Loader, FilesFromTheLevelArchiveAndTheRepository) {
    LevelPlan s = desc(1, 1);
    s.levelFiles = {
        {"props.dat", {1, 2, 3, 4, 5}}, {"a.rtc", {7}}, {"B.RTC", {8}}, {".rtc", {9}}, {"rtc", {9}}};
    level(s);
    run_load();
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();

    int size = 0;
    void* props = TLT_LoadFileFromLevelBigFile("props.dat", &size);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(size, 5);
    // Directories in the path are ignored, with either separator.
    EXPECT_EQ(TLT_LoadFileFromLevelBigFile("data\\1\\1_1\\props.dat", &size), props);
    EXPECT_EQ(TLT_LoadFileFromLevelBigFile("some/dir/props.dat", &size), props);
    EXPECT_EQ(TLT_LoadFileFromBigFile(TLT_GetLevelBigFile(), "x\\props.dat", &size), props);
    EXPECT_EQ(TLT_LoadFileFromBigFile(props, "props.dat", &size), nullptr); // not an archive the loader holds
    reports().clear();
    EXPECT_EQ(TLT_LoadFileFromLevelBigFile("missing.dat", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_NE(reports().find("!!!! File missing.dat not found in level bigfile\n"), std::string::npos);

    bool prepared = true;
    EXPECT_EQ(TLT_LoadFromRepository("props.dat", &size, &prepared), props);
    EXPECT_FALSE(prepared);
    EXPECT_EQ(TLT_LoadFromRepository("props.dat", &size, &prepared), props);
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(TLT_IsFileInRepository(props));

    // Closing a file inside the level archive frees nothing; a whole-file load is freed.
    TLT_CloseFile(props);
    EXPECT_EQ(TLT_LoadFileFromLevelBigFile("props.dat", &size), props);
    EXPECT_EQ(static_cast<u8*>(props)[4], 5);
    void* whole = TLT_LoadFileNormal("data\\1\\1_1\\anim.bnk", &size, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(size, 96);
    TLT_CloseFile(whole); // the allocator would report a bad free

    // Extension search: with or without the dot, any case, never a name that is only the extension.
    for (const char* ext : {"rtc", ".rtc", "RTC"}) {
        SCOPED_TRACE(ext);
        TLT_FindExtData find;
        std::set<std::string> found;
        for (bool ok = TLT_FindFirstExtension(&find, ext); ok; ok = TLT_FindNextExtension(&find))
            found.insert(find.m_szFound);
        EXPECT_EQ(found, (std::set<std::string>{"a.rtc", "B.RTC"}));
    }
    TLT_FindExtData find;
    EXPECT_FALSE(TLT_FindFirstExtension(&find, ""));
    EXPECT_FALSE(TLT_FindFirstExtension(&find, nullptr));
    EXPECT_FALSE(TLT_FindNextExtension(&find));
}

TEST_F(Loader, RepositoryRefusesMoreFilesThanItHolds) {
    level(desc(1, 1));
    run_load();
    ASSERT_FALSE(TLT_Async_Failed());
    // The level archive has one entry: the smallest capacity, 53 slots; 52 files fit.
    EXPECT_EQ(g_toilet.repository.capacity, 53u);
    EXPECT_EQ(TLT_RepositoryCapacity(52), 53u);
    EXPECT_EQ(TLT_RepositoryCapacity(53), 97u);
    EXPECT_EQ(TLT_RepositoryCapacity(0xFFFFFFFFu), 3221225473u);
    std::vector<u8> files(100);
    int stored = 0;
    reports().clear();
    for (u8& f : files)
        stored += TLT_InsertFileInRepository(&f) ? 1 : 0;
    EXPECT_EQ(stored, 52);
    EXPECT_NE(reports().find("is full"), std::string::npos);
    // Every probe still ends: present ones are found, others are not.
    for (int i = 0; i < 52; i++)
        EXPECT_TRUE(TLT_IsFileInRepository(&files[static_cast<size_t>(i)]));
    EXPECT_FALSE(TLT_IsFileInRepository(&files[99]));
    // The guards around the table are intact.
    EXPECT_EQ(g_toilet.repository.block[0].key, TLTRepository::GUARD);
    EXPECT_EQ(g_toilet.repository.block[54].key, TLTRepository::GUARD);
}

TEST_F(Loader, RepositoryBeforeTheLoadRecordsNothing) {
    u8 file = 0;
    EXPECT_FALSE(TLT_IsFileInRepository(&file));
    EXPECT_FALSE(TLT_InsertFileInRepository(&file));
    EXPECT_FALSE(TLT_IsFileInMVDRepository(&file));
    EXPECT_FALSE(TLT_InsertFileInMVDRepository(&file));
}

TEST_F(Loader, CompartmentQueries) {
    LevelPlan s = desc(1, 1);
    s.compartments = 3;
    level(s);
    EXPECT_EQ(GetVisualSizeFromIndex(0), -1);
    EXPECT_FALSE(TLT_IsCompartmentReady());
    run_load();
    ASSERT_FALSE(TLT_Async_Failed());
    EXPECT_EQ(GetVisualSizeFromIndex(0), -1); // before TLT_InitCompartment
    EXPECT_EQ(TLT_InitCompartment(), 1);
    EXPECT_TRUE(TLT_IsCompartmentReady());
    EXPECT_EQ(GetVisualSizeFromIndex(0), 64);
    EXPECT_EQ(GetVisualSizeFromIndex(2), 128);
    EXPECT_EQ(GetCollisionSizeFromIndex(1), 64);
    EXPECT_EQ(GetRTCSizeFromIndex(2), 24);
    EXPECT_EQ(GetVisualSizeFromIndex(3), -1);
    EXPECT_EQ(GetVisualSizeFromIndex(-1), -1);
    // The mounted archive serves the compartment files by name.
    EXPECT_TRUE(TLT_FileExists("1_1_Art_c2.cpt"));
    EXPECT_EQ(TLT_FileExists(""), 0);

    char name[64];
    GetCompartmentCDBNameFromIndex(1, name, sizeof name);
    EXPECT_STREQ(name, "1_1_C_c1.cdb");
    GetCompartmentCPTNameFromIndex(2, name, sizeof name);
    EXPECT_STREQ(name, "1_1_Art_c2.cpt");
    GetCompartmentRTCNameFromIndex(0, name, sizeof name);
    EXPECT_STREQ(name, "1_1_Art_c0.rtc");
    GetCompartmentRTCNameFromIndex(3, name, sizeof name);
    EXPECT_STREQ(name, "");
    GetCompartmentCPTNameFromIndex(0x7FFFFFFF, name, sizeof name);
    EXPECT_STREQ(name, "");
    // The buffer size bounds the copy.
    char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    GetCompartmentCPTNameFromIndex(2, small, 5);
    EXPECT_STREQ(small, "1_1_");
    EXPECT_EQ(small[5], 'x');
    // Mounting again replaces the first mount.
    EXPECT_EQ(TLT_InitCompartment(), 1);
    EXPECT_EQ(GetVisualSizeFromIndex(1), 96);
}

// A compartment archive whose header or length is damaged is refused at its mount, named, with
// nothing mounted: the sizes read as none, so no room is ever waited for.
class DamagedCompartmentArchive : public Loader, public ::testing::WithParamInterface<tools::big::Damage> {};

std::string DamageName(const ::testing::TestParamInfo<tools::big::Damage>& info) {
    const char* const names[] = {"CutInHalf", "CountTooLarge", "HeaderPastTheEnd", "FirstOffsetPastEnd",
                                 "FirstSizePastEnd"};
    return names[static_cast<int>(info.param)];
}

TEST_P(DamagedCompartmentArchive, IsRefusedAtItsMount) {
    LevelPlan s = desc(1, 1);
    s.compartments = 3;
    const tools::big::Damage how = GetParam();
    s.hook = [how](const std::string& name, std::vector<uint8_t>& bytes) {
        if (name == "comp.viv") tools::big::damage(bytes, how);
    };
    level(s);
    run_load();
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    reports().clear();
    EXPECT_EQ(TLT_InitCompartment(), 0);
    EXPECT_FALSE(TLT_IsCompartmentReady());
    EXPECT_NE(reports().find("ERROR: compartment archive data\\1\\1_1\\comp.viv"), std::string::npos)
        << reports();
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(GetVisualSizeFromIndex(n), -1) << n;
    EXPECT_EQ(TLT_FileExists("1_1_Art_c0.cpt"), 0) << "nothing of the archive stays mounted";
}

INSTANTIATE_TEST_SUITE_P(Loader, DamagedCompartmentArchive,
                         ::testing::Values(tools::big::Damage::CutInHalf, tools::big::Damage::CountTooLarge,
                                           tools::big::Damage::HeaderPastTheEnd,
                                           tools::big::Damage::FirstOffsetPastEnd,
                                           tools::big::Damage::FirstSizePastEnd),
                         DamageName);

TEST_F(Loader, LoadFileNormalWarnsWhileTheLoadRuns) {
    level(desc(1, 1));
    int size = 0;
    reports().clear();
    EXPECT_NE(TLT_LoadFileNormal("data\\1\\1_1\\anim.bnk", &size, 0), nullptr);
    EXPECT_EQ(reports().find("locked"), std::string::npos);
    TLT_Async_Start();
    void* data = TLT_LoadFileNormal("cd:data\\1\\1_1\\anim.bnk", &size, 0); // device prefix dropped
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 96);
    TLT_CloseFile(data);
    EXPECT_NE(reports().find("TLT_LoadFileNormal is locked on cd:data\\1\\1_1\\anim.bnk\n"),
              std::string::npos);
    reports().clear();
    TLT_ForceLoadFileNormalLocked(true);
    TLT_CloseFile(TLT_LoadFileNormal("data\\1\\1_1\\anim.bnk", &size, 0));
    TLT_ForceLoadFileNormalLocked(false);
    TLT_LoadFileNormal_UnLock();
    TLT_CloseFile(TLT_LoadFileNormal("data\\1\\1_1\\anim.bnk", &size, 0));
    EXPECT_EQ(reports().find("locked"), std::string::npos);
    EXPECT_EQ(TLT_LoadFileNormal("", &size, 0), nullptr);
    EXPECT_EQ(TLT_LoadFileNormal("missing.bin", &size, 0), nullptr);
    EXPECT_EQ(size, 0);
}

// A writer's hook that cuts the named file to half its length.
tools::level::LevelFileHook cut_in_half(std::string file) {
    return [file](const std::string& name, std::vector<uint8_t>& bytes) {
        if (name == file) bytes.resize(bytes.size() / 2);
    };
}

// A required level file that is missing or refused ends the load with a message.
TEST_F(Loader, MissingOrBadRequiredFilesFailTheLoad) {
    struct Case {
        const char* what;
        std::function<void(LevelPlan&)> change;
        std::function<void(const std::filesystem::path&)> after; // applied to the disc after writing
        const char* message;
    };
    std::vector<Case> cases = {
        {"no relocation file", [](LevelPlan& s) { s.omit = {"symbols.rtc"}; }, nullptr, "symbols.rtc"},
        {"no animation bank", [](LevelPlan& s) { s.omit = {"anim.bnk"}; }, nullptr, "anim.bnk"},
        {"no level archive", [](LevelPlan& s) { s.omit = {"level.viv"}; }, nullptr, "level.viv"},
        {"no contents table", [](LevelPlan& s) { s.omit = {"levelfile.lfc"}; }, nullptr,
         "holds no levelfile.lfc"},
        {"bad contents table",
         [](LevelPlan& s) { s.contentsTable = {0, 0, 0, 2, 0, 0xA, 0x56, 0x58, 0, 0, 0, 2, 0, 0, 0, 16}; },
         nullptr, "levelfile.lfc refused"},
        {"level archive not an archive", nullptr,
         [](const std::filesystem::path& d) {
             tools::level::put_file(d, "data/1/1_1/level.viv", std::vector<uint8_t>(64, 0x55));
         },
         "not a valid archive"},
        {"no pause archive", nullptr,
         [](const std::filesystem::path& d) { std::filesystem::remove(d / "data/pausscrn/pause.viv"); },
         "pause.viv"},
        {"bad relocation file", nullptr,
         [](const std::filesystem::path& d) {
             tools::level::put_file(d, "data/1/1_1/symbols.rtc", std::vector<uint8_t>(20, 0));
         },
         "symbols.rtc refused"},
        // Sound banks are optional, but one that is there and damaged is refused by name (a bank the
        // library has no room for only leaves the level without its sounds).
        {"script bank cut short", [](LevelPlan& s) { s.hook = cut_in_half("11Scr.abk"); }, nullptr,
         "sound bank data\\1\\1_1\\sound\\11Scr.abk refused"},
        {"one-shot bank cut short", [](LevelPlan& s) { s.hook = cut_in_half("11l1.abk"); }, nullptr,
         "sound bank data\\1\\1_1\\sound\\11l1.abk refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelPlan s = desc(1, 1);
        if (c.change) c.change(s);
        CommonPlan common;
        tools::level::write_common(dir, common);
        tools::level::write_level(dir, s);
        if (c.after) c.after(dir);
        start();
        TLT_Init(1, 1);
        std::vector<StepRecord> calls = run_load();
        EXPECT_TRUE(TLT_Async_Failed());
        EXPECT_NE(std::string(TLT_Async_FailureReason()).find(c.message), std::string::npos)
            << TLT_Async_FailureReason();
        EXPECT_NE(reports().find(c.message), std::string::npos);
        EXPECT_EQ(TLT_Async_Load(), 0);
        EXPECT_LT(TLT_GetStep(), TLT_NUM_LOAD_STEPS);
        EXPECT_EQ(TLT_GetContents().begin, nullptr);
        EXPECT_EQ(TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr), nullptr);
        TearDown();
        SetUp();
    }
}

TEST_F(Loader, MissingOptionalFilesAreNotFatal) {
    LevelPlan s = desc(1, 1);
    s.oneShotBanks = {};
    s.soundModules = false;
    level(s);
    run_load();
    EXPECT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    EXPECT_NE(reports().find("sound bank data\\1\\1_1\\sound\\11l1.abk not found"), std::string::npos)
        << reports();
    EXPECT_EQ(g_SoundMan.m_bankMan.m_count, 1) << reports();
    EXPECT_EQ(g_SoundMan.m_oneShotInstalls, 0);
    EXPECT_EQ(TLT_GetMVDBigFile(), nullptr);
}

// A sound bank that is sound but finds no room in the audio library is not damage: the level
// loads without it, with a warning naming it.
TEST_F(Loader, ABankTheLibraryHasNoRoomForIsNotFatal) {
    // The audio library started again with room for the script bank alone.
    SNDSYSI_hostreset();
    Snd::System::SetMaxBanks(1);
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, s_soundHeap, sizeof s_soundHeap);
    Snd::System::Init(0);
    level(desc(1, 1));
    run_load();
    EXPECT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    EXPECT_NE(reports().find("Warning: sound bank data\\1\\1_1\\sound\\11l1.abk could not be taken"),
              std::string::npos)
        << reports();
    EXPECT_EQ(g_SoundMan.m_bankMan.m_count, 1);
}

} // namespace

namespace {

TEST_F(Loader, ARepeatedLoadReplacesThePreviousFiles) {
    level(desc(1, 1));
    run_load();
    ASSERT_FALSE(TLT_Async_Failed());
    LevelFileTable first = TLT_GetContents();
    run_load();
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    LevelFileTable second = TLT_GetContents();
    EXPECT_EQ(second.count, first.count);
    EXPECT_TRUE(TLT_Inside(second.begin, TLT_GetLevelBigFile(), TLT_GetLevelBigFileSize()));
    EXPECT_NE(TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr), nullptr);
    EXPECT_NE(TLT_GetRelocationTable(1), nullptr);
    EXPECT_EQ(reports().find("refused"), std::string::npos) << reports();
}

} // namespace
