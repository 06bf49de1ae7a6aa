// The main road end to end: the built program starts from power-on on the sample disc, plays the
// front end (mission 1, level 16), leaves it when START is pressed, restarts itself through the
// persistent block, loads mission 1 level 1, runs its frames and exits 0. The same for the co-op
// program. The programs run as child processes on the virtual clock with a scripted pad.
#include "platform/image/png_io.h"
#include "tests/mainroad/file_bytes.h"
#include "tests/mainroad/road_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/scratch_dir.h"
#include "tests/support/test_paths.h"
#include "tools/fng/fng_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFramesPerRun = 480;
constexpr int kRunLimitSeconds = 240;

std::string BinaryDir() {
    return shooter_test::BinaryDir();
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class MainRoad : public mainroad_test::ScratchDirTest<::testing::TestWithParam<const char*>> {};

TEST_P(MainRoad, FromPowerOnThroughTheFrontEndIntoTheFirstLevel) {
    const std::string program = BinaryDir() + "/" + GetParam();
    const std::string disc = BinaryDir() + "/disc";
    ASSERT_TRUE(Exists(program)) << program << " is not built";
    ASSERT_TRUE(Exists(disc + "/data/game.cfg")) << "no sample disc in " << disc << " (target sample_disc)";

    // The run with --log and its dumped frames, shared with the other tests that read it.
    mainroad_test::RoadRun road;
    std::string readError;
    ASSERT_TRUE(mainroad_test::ReadRoadRun(GetParam(), mainroad_test::RoadKind::Logged, &road, &readError))
        << readError;
    const std::string& frames = road.frames;
    const mainroad_test::ProgramRun& run = road.run;

    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    // Each level load starts the scripting system's modules in order; the front end's level has no
    // bif data and binds no rows. Level 1_1 preloads its script, whose object its property data's
    // flexible trigger starts; it sets its timers, shows the prompt "1944", adds its objectives and
    // shows the main one's text; 30, 60 and 90 ticks in, its timer handler calls a row no engine
    // built-in knows.
    const std::vector<std::string> init = {"INIT:  BSFile",    "INIT:  BSMachine",  "INIT:  BSEvent",
                                           "INIT:  BSMessage", "INIT:  BSBIFunc",   "INIT:  BSObject",
                                           "INIT:  BSTimer",   "INIT:  BSSchedule", "INIT:  BSObjCreate"};
    const std::string soundStarted = "sound: started on 2 speakers with 48 DSP and 12 software voices";
    std::vector<std::string> lines = {"card: slot A new card (formatted at first use); slot B empty",
                                      "main: power-on start", soundStarted,
                                      "main: Lua state open with the game's and the AI's functions"};
    // The modules' start-up with the binding's line right after the built-ins' module.
    const auto startUp = [&](const std::string& binding) {
        lines.insert(lines.end(), init.begin(), init.begin() + 5);
        lines.push_back(binding);
        lines.insert(lines.end(), init.begin() + 5, init.end());
    };
    startUp("BSInitBIFuncs: the level names no bif data: no built-in rows bound");
    lines.insert(lines.end(), {"main: level 1_16 loaded", "main: level 1_16 running", "shell: pushed shell.fng",
                               "**SHELLFACTORY: Creating handler for package shell.fng",
                               "shell.fng: Query Game Mode: Launch SingleMulti", "shell: pushed MainMenu.fng",
                               "**SHELLFACTORY: Creating handler for package MainMenu.fng", "shell: pushed Level01.fng",
                               "**SHELLFACTORY: Creating handler for package Level01.fng", "Level01.fng: Launch Level 1_1",
                               "main: leaving level 1_16 for 1_1", "main: restart through the boot stub",
                               "sound: closed after", "main: restarted start", soundStarted,
                               "main: restarted, level 1_1"});
    // The rows include the player script's `SamplePlayerEvent` and the soldier's `SampleSoldierEvent`,
    // which no engine built-in answers.
    startUp("BSInitBIFuncs: level.bif: 77 built-in rows bound, 72 known to the engine");
    lines.push_back("Prompt: viewport 0: \"1944\"");
    lines.push_back("Prompt: viewport 0: \"HOLD THE SAMPLE ROOM\"");
    // The prop's, the spawner's and the tank's scripts make their objects through rows the engine
    // binds: none of them is reported.
    const std::string createChildRow = "WARNING: Your engine has no implementation for BIF CRC 0x73342bb3";
    const std::string createTankRow = "WARNING: Your engine has no implementation for BIF CRC 0xb4d3fcca";
    // The player start makes player 0 and its script, whose queued start event calls a row the
    // engine does not know, once, in the first frame, then shakes the view.
    lines.push_back("player 0 placed at start 4 (0.00, 0.00, -1.61)");
    const std::string playerStartRow = "WARNING: Your engine has no implementation for BIF CRC 0xf3699531";
    const std::string startShake = "in playerSetCameraShake";
    // The player stands in the sample trigger in the first frame: its event-262 handler, once.
    const std::string enterRow = "WARNING: Your engine has no implementation for BIF CRC 0xd56000d0";
    lines.insert(lines.end(), {"main: level 1_1 loaded", "GBA: link started on 4 ports", "main: level 1_1 running",
                               playerStartRow, startShake, enterRow, "GBA: port 1: nothing answers"});
    const std::string unknownRow = "WARNING: Your engine has no implementation for BIF CRC 0x6c01ea4";
    lines.insert(lines.end(), {unknownRow, unknownRow, unknownRow});
    std::string missing;
    // The sound banks, tables and stream archives of both levels come and go with them.
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {
                                                "card: slot A new card (formatted at first use); slot B empty",
                                                "main: power-on start",
                                                "sound: started on 2 speakers with 48 DSP and 12 software voices",
                                                "main: Lua state open with the game's and the AI's functions",
                                                "sound: bank 31 added as handle 0",
                                                "sound: bank 1 added as handle 1",
                                                "sound: level 1_16: 9 table rows, 8 aliases; stream archive "
                                                "data\\1\\1_16\\sound\\116Str.ast with 3 files; 2 stream channels",
                                                "main: level 1_16 loaded",
                                                "main: level 1_16 running",
                                                "main: leaving level 1_16 for 1_1",
                                                "sound: bank 1 removed (handle 1)",
                                                "sound: bank 31 removed (handle 0)",
                                                "main: restart through the boot stub",
                                                "sound: closed after",
                                                "main: restarted start",
                                                "sound: started on 2 speakers with 48 DSP and 12 software voices",
                                                "main: restarted, level 1_1",
                                                "sound: bank 31 added as handle 0",
                                                "sound: bank 1 added as handle 1",
                                                "sound: level 1_1: 15 table rows, 14 aliases; stream archive "
                                                "data\\1\\1_1\\sound\\11Str.ast with 5 files; 2 stream channels",
                                                "main: level 1_1 loaded",
                                                "GBA: link started on 4 ports",
                                                "main: level 1_1 running",
                                                "GBA: port 1: nothing answers",
                                            },
                                            &missing))
        << "missing \"" << missing << "\" in:\n"
        << run.output;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output, lines, &missing))
        << "missing \"" << missing << "\" in:\n"
        << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "INIT:  BSObjCreate"), 2);
    EXPECT_EQ(mainroad_test::CountLines(run.output, "ERROR: script"), 0) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, unknownRow), 3) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, enterRow), 1) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, playerStartRow), 1) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, startShake), 1) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, createChildRow), 0) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, createTankRow), 0) << run.output;
    // Save point 1's script asks for its response once the level runs: the game is stored once,
    // its save handler passing a value through the stream.
    const std::string stored = "<!!!> The bitstream required ";
    EXPECT_EQ(mainroad_test::CountLines(run.output, stored), 1) << run.output;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output, {"main: level 1_1 running", stored}, &missing)) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "prop tree level.pbt refused"), 0) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "Version error on bif data file"), 0);
    EXPECT_EQ(mainroad_test::CountLines(run.output, "Checksum error on bif data file"), 0);
    // Level 1_1's property data loads cleanly: its flexible trigger starts the sample script.
    EXPECT_EQ(mainroad_test::CountLines(run.output, "Unknown property type"), 0);
    EXPECT_EQ(mainroad_test::CountLines(run.output, "flexprop"), 0) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "property data level.bpd refused"), 0);
    // The handheld link runs in level 1_1 only, finds the controller and nothing else, sends nothing.
    EXPECT_EQ(mainroad_test::CountLines(run.output, "GBA: link started on 4 ports"), 1);
    EXPECT_EQ(mainroad_test::CountLines(run.output, "GBA: port 0: a controller"), 1);
    for (const char* port : {"GBA: port 2: nothing answers", "GBA: port 3: nothing answers"})
        EXPECT_EQ(mainroad_test::CountLines(run.output, port), 1) << port;
    EXPECT_EQ(run.output.find("handheld"), std::string::npos) << run.output;
    // Level 1_1's weapon file, its sprites and meshes, and the tracer texture load without a word.
    for (const char* quiet : {"weapon parameter", "tracer", "Unknown difficulty", "CSprite::", "weapon mesh"})
        EXPECT_EQ(run.output.find(quiet), std::string::npos) << quiet << " in:\n" << run.output;
    // The audio driver ran its 100 Hz service about 100 times a second while the library ran.
    std::smatch close;
    ASSERT_TRUE(std::regex_search(run.output, close, std::regex("sound: closed after (\\d+) 100 Hz passes in (\\d+) ms")))
        << run.output;
    const double passes = std::stod(close[1]), ms = std::stod(close[2]);
    ASSERT_GT(ms, 500.0) << close[0];
    EXPECT_NEAR(passes * 1000.0 / ms, 100.0, 5.0) << close[0];
    // The front end's title before START (which the way in presses 20 frames after the title
    // shows): the dark blue background, the band, white text on it.
    mainroad_test::WaitCame title;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "screen shell.fng", &title)) << run.output;
    char titleFrame[32];
    std::snprintf(titleFrame, sizeof titleFrame, "/frame_%06lld.png", title.frame + 10);
    std::vector<u8> rgb;
    u32 width = 0, height = 0;
    std::string error;
    ASSERT_TRUE(platform::read_png_rgb(frames + titleFrame, &rgb, &width, &height, &error)) << error;
    ASSERT_EQ(width, 640u);
    const auto near = [&](u32 x, u32 y, tools::fng::ShellColour c) {
        const u8* p = &rgb[(size_t(y) * width + x) * 3];
        return std::abs(p[0] - c.r) <= 8 && std::abs(p[1] - c.g) <= 8 && std::abs(p[2] - c.b) <= 8;
    };
    EXPECT_TRUE(near(20, 20, tools::fng::kShellBackground));
    EXPECT_TRUE(near(620, 420, tools::fng::kShellBackground));
    EXPECT_TRUE(near(20, 150, tools::fng::kShellBand));
    int white = 0;
    for (u32 y = 120; y < 220; ++y)
        for (u32 x = 160; x < 480; ++x)
            if (rgb[(size_t(y) * width + x) * 3] > 200) ++white;
    EXPECT_GT(white, 200) << "\"SAMPLE DISC\" on the band";
    // One power-on start and one restart: the level is not left again.
    EXPECT_EQ(mainroad_test::CountLines(run.output, "main: power-on start"), 1);
    EXPECT_EQ(mainroad_test::CountLines(run.output, "main: restart through the boot stub"), 1);
}

// As a player starts it: the real clock. A short run into level 1_1 exits 0 with every milestone,
// and its memory stays flat (a loading loop that kept a history of its passes once grew by 200 MB a
// second and stopped the program before the level loaded).
TEST_P(MainRoad, OnTheRealClockWithFlatMemory) {
    const std::string program = BinaryDir() + "/" + GetParam();
    const std::string disc = BinaryDir() + "/disc";
    ASSERT_TRUE(Exists(program)) << program << " is not built";
    // The shared way in: its waits hold the script until each screen is up, however slowly a busy
    // machine gets there.
    const std::string input = m_dir + "/level-one.input";
    ASSERT_TRUE(mainroad_test::WriteLevelOneInput(input));
    // The run stops once level 1_1 runs, however many retraces a busy machine needs to get there
    // (the retrace limit only bounds a run that never gets there).
    mainroad_test::ProgramRun run =
        mainroad_test::RunProgram(program,
                                  {"--disc", disc, "--headless", "--input", input, "--frames", "7200",
                                   "--cards", m_dir + "/cards", "--log"},
                                  kRunLimitSeconds, "main: level 1_1 running");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"main: power-on start", "main: level 1_16 running",
                                             "main: restart through the boot stub", "main: level 1_1 loaded",
                                             "main: level 1_1 running"},
                                            &missing))
        << "missing \"" << missing << "\" in:\n"
        << run.output;
    EXPECT_LT(run.peakKilobytes, 256 * 1024) << "peak resident memory in KB";
}

TEST_P(MainRoad, DebugMessagesAreSilentWithoutLog) {
    const std::string program = BinaryDir() + "/" + GetParam();
    const std::string disc = BinaryDir() + "/disc";
    ASSERT_TRUE(Exists(program)) << program << " is not built";
    mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", disc, "--headless", "--clock", "virtual", "--frames", "30", "--cards", m_dir + "/cards"},
        kRunLimitSeconds);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("main:"), std::string::npos) << run.output;
}

// The graphics processor on its own thread (the default) and on the game's thread (--gx-sync) give
// the same frames, byte for byte, all along the main road.
TEST_P(MainRoad, FramesAreTheSameWithAndWithoutTheGraphicsThread) {
    const std::string program = BinaryDir() + "/" + GetParam();
    const std::string disc = BinaryDir() + "/disc";
    ASSERT_TRUE(Exists(program)) << program << " is not built";
    std::vector<std::string> frames[2];
    for (int sync = 0; sync < 2; ++sync) {
        // The shared runs: threaded (the one with --log) and --gx-sync.
        mainroad_test::RoadRun road;
        std::string readError;
        ASSERT_TRUE(mainroad_test::ReadRoadRun(
            GetParam(), sync ? mainroad_test::RoadKind::GxSync : mainroad_test::RoadKind::Logged, &road, &readError))
            << readError;
        const std::string& dir = road.frames;
        const mainroad_test::ProgramRun& run = road.run;
        ASSERT_FALSE(run.timedOut) << run.output;
        ASSERT_EQ(run.status, 0) << run.output;
        for (u32 n = 0;; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%06u.png", n);
            std::string bytes;
            if (!mainroad_test::ReadFileBytes(dir + name, &bytes)) break;
            frames[sync].push_back(std::move(bytes));
        }
    }
    ASSERT_GT(frames[0].size(), static_cast<size_t>(kFramesPerRun / 2));
    ASSERT_EQ(frames[0].size(), frames[1].size());
    for (size_t i = 0; i < frames[0].size(); ++i)
        ASSERT_TRUE(frames[0][i] == frames[1][i]) << "frame " << i << " differs";
}

// A pad script that stops half way fails the run: stopped by --frames before the front end has
// answered START, the shared way in names the wait that never came, and the program exits 3.
using PadScriptEnd = mainroad_test::ScratchDirTest<>;

TEST_F(PadScriptEnd, AWaitThatNeverCameEndsTheRunWithStatusThree) {
    const std::string program = BinaryDir() + "/shooter";
    ASSERT_TRUE(Exists(program)) << program << " is not built";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/start.input";
    const mainroad_test::ProgramRun run =
        mainroad_test::RunProgram(program,
                                  {"--disc", BinaryDir() + "/disc", "--headless", "--clock", "virtual",
                                   "--input", input, "--frames", "30", "--cards", m_dir + "/cards"},
                                  kRunLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("shooter: input script: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("to-level-1_1.input:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" never came (the script "), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, MainRoad, ::testing::Values("shooter", "shooter_coop"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
