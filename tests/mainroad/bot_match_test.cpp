// A split-screen match with bots started from the command line (`--match`) on the sample disc's bot
// arena, played headless on the virtual clock with docs/examples/match.input (port 1 plugged in and
// idle, player 0 walking and firing): the six bots are made, come in at their side's starts, find
// their enemies, fire, take pickups, die, are credited to their killers and come back; two runs give
// the same frames and the same log. Long matches of one idle player and seven bots, team play and
// free for all, end as asked, and unusable values stop the program at once.
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/scratch_dir.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace bot_match_test {

#if defined(SHOOTER_SANITIZE)
constexpr int kBotMatchFrames = 2000; // the sanitizer build's budget
constexpr int kBotMatchLongFrames = 2000;
constexpr int kBotMatchFreeForAllFrames = 2000;
#else
constexpr int kBotMatchFrames = 3600;
constexpr int kBotMatchLongFrames = 20000;
constexpr int kBotMatchFreeForAllFrames = 5000;
#endif
constexpr int kBotMatchLimitSeconds = 900;

std::string BotMatchProgram() {
    return std::string(shooter_test::BinaryDir()) + "/shooter";
}
std::string BotMatchDisc() {
    return std::string(shooter_test::BinaryDir()) + "/disc";
}

std::string BotMatchReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of the game's own log: without the host's timing line, the allocation addresses the
// factory reports and the grenade addresses the grenade responses report, which differ run to run.
std::vector<std::string> BotMatchGameLog(const std::string& output) {
    std::istringstream in(output);
    std::string line;
    std::vector<std::string> out;
    while (std::getline(in, line))
        if (line.rfind("host: stopping after", 0) != 0 && line.find("addr: 0x") == std::string::npos &&
            line.rfind("Grenade destroyed ", 0) != 0)
            out.push_back(line);
    return out;
}

// The first line where two logs part, or empty when they are the same.
std::string BotMatchFirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const std::string x = i < a.size() ? a[i] : "(end)", y = i < b.size() ? b[i] : "(end)";
        if (x != y) return "line " + std::to_string(i + 1) + ": \"" + x + "\" against \"" + y + "\"";
    }
    return {};
}

class BotMatch : public mainroad_test::ScratchDirTest<> {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        struct stat st;
        ASSERT_EQ(stat(BotMatchProgram().c_str(), &st), 0) << BotMatchProgram() << " is not built";
    }
};

TEST_F(BotMatch, BotsComeInFightScoreAndComeBackTheSameWayTwice) {
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/match.input";
    mainroad_test::ProgramRun runs[2];
    std::string digests[2];
    for (int i = 0; i < 2; ++i) {
        const std::string digestFile = m_dir + "/digests" + std::to_string(i) + ".txt";
        std::filesystem::remove_all(m_dir + "/cards"); // each run from a new card, at the same place
        runs[i] = mainroad_test::RunProgram(
            BotMatchProgram(),
            {"--disc", BotMatchDisc(), "--headless", "--clock", "virtual", "--match", "team:2:6", "--input", input, "--frames",
             std::to_string(kBotMatchFrames), "--frame-digests", digestFile, "--cards", m_dir + "/cards", "--log"},
            kBotMatchLimitSeconds);
        ASSERT_FALSE(runs[i].timedOut) << runs[i].output;
        ASSERT_EQ(runs[i].status, 0) << runs[i].output;
        digests[i] = BotMatchReadAll(digestFile);
    }
    const std::string& log = runs[0].output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(log,
                                            {"main: command-line match: team play, 2 players, 6 bots",
                                             "AI: soldier AI object (BOT3) joins the AI list (6)",
                                             "main: level 2_1 loaded", "Goto -> Combat (Enemy Spotted)"},
                                            &missing))
        << "missing " << missing << " in:\n"
        << log;
    EXPECT_EQ(mainroad_test::CountLines(log, "AI: soldier AI object (BOT3) joins the AI list"), 6);
    EXPECT_EQ(log.find("main: leaving level 1_16"), std::string::npos) << "no front end on the way";
    for (int bot = 0; bot < 6; ++bot)
        EXPECT_NE(log.find("Bot " + std::to_string(bot) + " respawned at ("), std::string::npos) << "bot " << bot;
#if !defined(SHOOTER_SANITIZE)
    // Over a minute of play.
    EXPECT_NE(log.find(" took pickup kind "), std::string::npos);
    EXPECT_NE(log.find("-> Dead (Dead!)"), std::string::npos);
    EXPECT_NE(log.find("Team 0 killed Team 1"), std::string::npos);
    EXPECT_NE(log.find("Team 1 killed Team 0"), std::string::npos);
#endif
    EXPECT_FALSE(digests[0].empty());
    EXPECT_EQ(digests[0], digests[1]) << "the same frames";
    EXPECT_EQ(BotMatchFirstDifference(BotMatchGameLog(runs[0].output), BotMatchGameLog(runs[1].output)), "")
        << "the same log";
}

TEST_F(BotMatch, LongMatchesWithOneIdlePlayerAndSevenBotsEndAsAsked) {
    const struct {
        const char* match;
        int frames;
    } kMatches[] = {{"team:1:7", kBotMatchLongFrames}, {"ffa:1:7", kBotMatchFreeForAllFrames}};
    for (const auto& m : kMatches) {
        const mainroad_test::ProgramRun run = mainroad_test::RunProgram(
            BotMatchProgram(),
            {"--disc", BotMatchDisc(), "--headless", "--clock", "virtual", "--match", m.match, "--frames",
             std::to_string(m.frames), "--cards", m_dir + "/cards", "--log"},
            kBotMatchLimitSeconds);
        ASSERT_FALSE(run.timedOut) << m.match;
        EXPECT_EQ(run.status, 0) << m.match << ":\n" << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
        EXPECT_EQ(mainroad_test::CountLines(run.output, "AI: soldier AI object (BOT3) joins the AI list"), 7) << m.match;
        EXPECT_NE(run.output.find("-> Combat (Enemy Spotted)"), std::string::npos) << m.match;
    }
}

TEST_F(BotMatch, UnusableMatchesStopAtOnceWithStatusTwo) {
    for (const char* value : {"team:0:8", "ffa:3:6", "solo:1:1", "team:2"}) {
        const mainroad_test::ProgramRun run =
            mainroad_test::RunProgram(BotMatchProgram(), {"--disc", BotMatchDisc(), "--headless", "--match", value}, 60);
        EXPECT_EQ(run.status, 2) << value << ": " << run.output;
        EXPECT_NE(run.output.find("--match"), std::string::npos) << run.output;
    }
}

} // namespace bot_match_test
