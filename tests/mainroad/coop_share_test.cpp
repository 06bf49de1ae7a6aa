// Sharing in the co-op sample level end to end: `shooter_coop` played from power-on with
// docs/examples/coop-share.input (the co-op set-up with the options at their defaults, then level
// 5_1 from the level screen). Player 1 walks into the level script's trigger, presses use and lets
// go: the script hears the use once and then its release, in that order, with player 1 using it.
// Player 0 then walks onto the rifle rounds ahead of its start and is told of them in its own half.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

// The set-up before the level and 320 frames in it (the last move ends at its frame 300).
constexpr int kShareFrames = 820;
constexpr int kShareLimitSeconds = 240;

// The log names a row that no engine built-in answers by its CRC: the level script's rows for the
// use of its trigger (event 264) and the use let go (event 393).
const std::string kUseRow = "WARNING: Your engine has no implementation for BIF CRC 0x56adc8b5";
const std::string kReleaseRow = "WARNING: Your engine has no implementation for BIF CRC 0x5a7fd920";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class CoopShare : public mainroad_test::DumpedRunTest {};

TEST_F(CoopShare, UseAndReleaseReachTheTriggerAndThePickupIsTold) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter_coop";
    const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/coop-share.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    const mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", disc, "--headless", "--clock", "virtual", "--input", input, "--frames", std::to_string(kShareFrames),
         "--cards", m_dir + "/cards", "--log"},
        kShareLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string& log = run.output;
    const size_t level = log.find("main: level 5_1 running");
    ASSERT_NE(level, std::string::npos) << log;

    EXPECT_EQ(Count(log, kUseRow), 1u);
    EXPECT_EQ(Count(log, kReleaseRow), 1u);
    const size_t pressed = log.find("player 1: use pressed in its triggers", level);
    const size_t use = log.find(kUseRow, level);
    const size_t letGo = log.find("player 1: use let go in its triggers", level);
    const size_t release = log.find(kReleaseRow, level);
    ASSERT_NE(pressed, std::string::npos) << log;
    ASSERT_NE(letGo, std::string::npos) << log;
    EXPECT_LT(pressed, use);
    EXPECT_LT(use, letGo);
    EXPECT_LT(letGo, release);
    EXPECT_EQ(log.find("player 0: use", level), std::string::npos) << "player 0 never pressed use";

    // Player 0 takes the rounds and is told in its own half.
    EXPECT_NE(log.find("Prompt: viewport 0: \"RIFLE ROUNDS\"", release), std::string::npos) << log;
    // The rounds it cannot carry go to player 1, close by, who is told in its half.
    EXPECT_NE(log.find("Prompt: viewport 1: \"YOUR PARTNER PASSED YOU ROUNDS\"", release), std::string::npos) << log;
}

} // namespace
