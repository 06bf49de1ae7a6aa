// The sample disc (the one tools/mkdisc builds) loads through the loader: the front end and the
// first mission level, with their system files, contents tables and compartments.

#include "tests/loader/loader_fixture.h"

#include "lib/prism/font.h"
#include "source/UserInterface/hudfont.h"
#include "source/UserInterface/usermessagetable.h"
#include "source/system/crc.h"
#include "tools/font/sample_font.h"
#include "tools/level/sample_disc.h"
#include "tools/usermsg/sample_messages.h"

#include <fstream>
#include <sstream>

namespace {

using loadertest::LoaderTest;
using loadertest::reports;

// Builds a disc in the fixture's directory, checks its configuration text, then takes two levels
// in turn through a complete load and inspects what the load left behind. The loader's state is
// global and outlives a pass of the loop, so a pass begins by resetting it. The order of calls
// matters: system files come before the level is initialised, and the asynchronous steps are
// polled to their end before settings, compartments and texts are queried.
class SampleDisc : public LoaderTest {};

TEST_F(SampleDisc, BothLevelsLoad) {
    tools::level::write_sample_disc(dir);
    std::ifstream cfg(dir / "data/game.cfg");
    std::stringstream text;
    text << cfg.rdbuf();
    EXPECT_NE(text.str().find("[game]"), std::string::npos);
    EXPECT_NE(text.str().find("legal_movie"), std::string::npos);
    EXPECT_NE(text.str().find("next_level"), std::string::npos);
    start();

    struct Level {
        int mission, level, compartments;
        const char* pause;
    } levels[] = {{1, 16, 1, "data\\shell\\shell.viv"}, {1, 1, 3, "data\\pausscrn\\pause.viv"}};
    for (const Level& l : levels) {
        SCOPED_TRACE(l.level);
        TLT_Reset();
        UnloadLevelSoundModules();
        // The report text is emptied for each level, so a warning from the first cannot fail the
        // checks of the second.
        reports().clear();
        TLT_Async_StartSystem();
        TLT_Async_LoadSystem();
        TLT_Init(l.mission, l.level);
        int size = 0;
        EXPECT_NE(TLT_LoadFileFromSystemBigFile("Global@ENGLISH@prompts.str", &size), nullptr);
        char als[32];
        std::snprintf(als, sizeof als, "%d@%d_%d.als", l.mission, l.mission, l.level);
        EXPECT_NE(TLT_LoadFileFromSystemBigFile(als, &size), nullptr);

        bool sawPause = false;
        TLT_Async_Start();
        // The load advances one poll at a time and yields in between so that other threads can
        // run. The cap of 20000 polls keeps a load that never finishes from hanging the test.
        for (int i = 0; i < 20000; i++) {
            int more = TLT_Async_Load();
            // Once true it stays true, because the current file name may have moved on by the time
            // the loop ends.
            sawPause |= std::string(TLT_Async_CurrentFilename()) == l.pause;
            if (!more) break;
            THREAD_yield(1);
        }
        ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
        EXPECT_EQ(TLT_GetStep(), TLT_NUM_LOAD_STEPS);
        EXPECT_TRUE(sawPause);
        EXPECT_EQ(reports().find("Warning"), std::string::npos) << reports();
        EXPECT_EQ(reports().find("ERROR"), std::string::npos) << reports();

        LevelFileContentsStruct_* settings = TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr);
        ASSERT_NE(settings, nullptr);
        EXPECT_FLOAT_EQ(TLT_GetFieldFloat(settings, 5), 0.4f);
        EXPECT_FLOAT_EQ(TLT_GetFieldFloat(settings, 6), 200.0f);
        EXPECT_EQ(TLT_GetFieldInt(settings, 69), 4000);
        EXPECT_GE(TLT_GetFieldNumValues(settings, 101), 2);

        TLT_LoadFileNormal_UnLock();
        EXPECT_EQ(TLT_InitCompartment(), 1);
        for (int n = 0; n < l.compartments; n++) {
            EXPECT_GT(GetVisualSizeFromIndex(n), 0);
            EXPECT_GT(GetCollisionSizeFromIndex(n), 0);
            EXPECT_GT(GetRTCSizeFromIndex(n), 0);
            char name[64];
            GetCompartmentCPTNameFromIndex(n, name, sizeof name);
            EXPECT_EQ(TLT_FileExists(name), 1) << name;
        }
        // One index past the last must answer -1, which pins the number of compartments: index 1
        // for level 16, index 3 for level 1.
        EXPECT_EQ(GetVisualSizeFromIndex(l.compartments), -1);
        EXPECT_NE(TLT_GetRelocationTable(1), nullptr);

        // The texts the pop-ups show: the prompts by number and the weapon's name by its alias, the
        // level's subtitle by its sound's alias; and the HUD font the level names.
        CUserMessageTable prompts, subtitles;
        // The second argument is the lower file index: 1, 0, 2 here and 4, 3, 5 for the subtitles,
        // the same pattern three further on.
        prompts.Load(TLT_GetSystemFileName(1), TLT_GetSystemFileName(0), TLT_GetSystemFileName(2));
        subtitles.Load(TLT_GetSystemFileName(4), TLT_GetSystemFileName(3), TLT_GetSystemFileName(5));
        EXPECT_STREQ(prompts.GetString(tools::usermsg::kLoadingPrompt), "LOADING");
        EXPECT_STREQ(prompts.GetStringFromCRC(GetStringCRC("WEAPON_RIFLE")), "RIFLE");
        EXPECT_STREQ(prompts.GetString(tools::usermsg::kSampleHintPrompt), tools::usermsg::kSampleHintText);
        // Only level 1 carries this subtitle, as entry 0; on level 16 the lookup must answer -1.
        EXPECT_EQ(subtitles.GetIndexFromCRC(GetStringCRC(tools::usermsg::kSampleSubtitleAlias)), l.level == 1 ? 0 : -1);
        char* font = nullptr;
        unsigned fontSize = 0;
        EXPECT_TRUE(HUD_FindFontFile(&font, &fontSize));
        EXPECT_EQ(fontSize, tools::font::sample_font().size()) << "the level's HUD font is the sample font";
    }
}

} // namespace
