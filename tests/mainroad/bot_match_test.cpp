// A split-screen match with bots started from the command line (`--match`) on the sample disc's bot
// arena, played headless on the virtual clock with docs/examples/match-quick.input (port 1 plugged in and
// idle, player 0 walking and firing): the six bots are made, come in at their side's starts, find
// their enemies, fire, take pickups, die, are credited to their killers and come back; two runs give
// the same frames and the same log. Long matches of one idle player and seven bots, team play and
// free for all, end as asked with every bot sound (the bot watch reports nothing) and every bot
// fighting, and unusable values stop the program at once.
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/scratch_dir.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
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

// The lines of the game's own log: without the host's timing and processor-time lines and the
// allocation addresses the factory reports, which differ run to run.
// Host addresses (the debug lines that name an object by its address) differ from run to run and
// are masked.
std::vector<std::string> BotMatchGameLog(const std::string& output) {
    static const std::regex address("0x[0-9a-fA-F]{6,}");
    std::istringstream in(output);
    std::string line;
    std::vector<std::string> out;
    while (std::getline(in, line))
        if (line.rfind("host: stopping after", 0) != 0 && line.rfind("host: processor time", 0) != 0 &&
            line.find("addr: 0x") == std::string::npos)
            out.push_back(std::regex_replace(line, address, "0x(address)"));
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

// The bot watch's reports (a number that is not finite, a living bot standing still in Goto, Chase,
// Retreat or Recover for ten seconds, a bot dead for more than ten seconds): none in a sound match.
std::string BotMatchWatchReports(const std::string& output) {
    std::istringstream in(output);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("Bot watch:", 0) == 0) out += line + "\n";
    return out;
}

// Every bot 0 .. bots - 1 went into combat at least once.
std::string BotMatchBotsThatNeverFought(const std::string& output, int bots) {
    std::string out;
    for (int bot = 0; bot < bots; ++bot) {
        const std::regex fought("(^|\n)Bot " + std::to_string(bot) + ": [A-Za-z/]+ -> Combat ");
        if (!std::regex_search(output, fought)) out += " " + std::to_string(bot);
    }
    return out;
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
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/match-quick.input";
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
    for (const mainroad_test::ProgramRun& run : runs) EXPECT_EQ(BotMatchWatchReports(run.output), "");
    EXPECT_FALSE(digests[0].empty());
    EXPECT_EQ(digests[0], digests[1]) << "the same frames";
    EXPECT_EQ(BotMatchFirstDifference(BotMatchGameLog(runs[0].output), BotMatchGameLog(runs[1].output)), "")
        << "the same log";
}

// No frame is looked at: the runs draw nothing, which leaves them the game's own work.
TEST_F(BotMatch, LongMatchesWithOneIdlePlayerAndSevenBotsEndAsAsked) {
    const struct {
        const char* match;
        int frames;
    } kMatches[] = {{"team:1:7", kBotMatchLongFrames}, {"ffa:1:7", kBotMatchFreeForAllFrames}};
    for (const auto& m : kMatches) {
        const mainroad_test::ProgramRun run = mainroad_test::RunProgram(
            BotMatchProgram(),
            {"--disc", BotMatchDisc(), "--headless", "--clock", "virtual", "--match", m.match, "--frames",
             std::to_string(m.frames), "--cards", m_dir + "/cards", "--log", "--no-draw"},
            kBotMatchLimitSeconds);
        ASSERT_FALSE(run.timedOut) << m.match;
        EXPECT_EQ(run.status, 0) << m.match << ":\n" << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
        EXPECT_EQ(mainroad_test::CountLines(run.output, "AI: soldier AI object (BOT3) joins the AI list"), 7) << m.match;
        EXPECT_NE(run.output.find("-> Combat (Enemy Spotted)"), std::string::npos) << m.match;
        // Every number finite, no bot stuck, every death ended in time.
        EXPECT_EQ(BotMatchWatchReports(run.output), "") << m.match;
#if !defined(SHOOTER_SANITIZE)
        // Every bot fights; bots take pickups, throw grenades and kill.
        EXPECT_EQ(BotMatchBotsThatNeverFought(run.output, 7), "") << m.match;
        for (const char* sign : {" took pickup kind ", " threw a grenade", " killed Team "})
            EXPECT_NE(run.output.find(sign), std::string::npos) << m.match << ": no \"" << sign << "\"";
#endif
    }
}

TEST_F(BotMatch, UnusableMatchesStopAtOnceWithStatusTwo) {
    for (const char* value : {"team:0:8", "ffa:3:6", "solo:1:1", "team:2"}) {
        const mainroad_test::ProgramRun run =
            mainroad_test::RunProgram(BotMatchProgram(), {"--disc", BotMatchDisc(), "--headless", "--match", value}, 60);
        EXPECT_EQ(run.status, 2) << value << ": " << run.output;
        EXPECT_NE(run.output.find("--match"), std::string::npos) << run.output;
    }
    // The co-op program has no bots and no split-screen match.
    const mainroad_test::ProgramRun coop = mainroad_test::RunProgram(
        std::string(shooter_test::BinaryDir()) + "/shooter_coop",
        {"--disc", BotMatchDisc(), "--headless", "--match", "ffa:1:1"}, 60);
    EXPECT_EQ(coop.status, 2) << coop.output;
    EXPECT_NE(coop.output.find("--match"), std::string::npos) << coop.output;
}

} // namespace bot_match_test
