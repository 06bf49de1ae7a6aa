// Bad input at the doors of the levels of every way to play: every file and archive entry of a level
// damaged one at a time on the way to a disc of its own (cut to half its length as the sample
// disc's writer hands it over). Each disc is played from power-on straight into its level: the
// campaign's levels 1_1 and 1_11 and the co-op level 5_1 by `--level` (in `shooter_coop` for the
// co-op one), the split-screen match's level 2_1 by `--match`. The front end's own files, read on
// the players' ways in through the menus, are damaged by ArchiveDoor below, which takes those ways.
// Whatever is damaged, the program never crashes or hangs. A file the level load reads stops it
// with exit status 1 and an error naming the file. The exceptions are listed with each level: files
// the load does not read (they are read when needed, later), and files the level does without (it
// runs, and a line names the file as refused).
#include "tests/mainroad/hooked_disc.h"
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/scratch_dir.h"

#include "source/game_logic/profile.h"
#include "tests/support/level_script.h"
#include "tests/support/test_paths.h"
#include "tools/card/card_writer.h"
#include "tools/level/sample_disc.h"
#include "tools/usermsg/sample_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace level_door_test {
namespace {

constexpr int kDoorLimitSeconds = 600;

// Refused without ending the load: the heads-up display's font (the pop-ups then draw no text).
const std::vector<std::string> kHudFont = {tools::usermsg::kHudFontFile};

// One way into a level: the program, how it gets there and what its damaged files may do.
struct Way {
    const char* level; // as the disc's writer names it
    const char* program;
    int shards; // its files are dealt out to this many tests, which the test runner spreads over the processors
    int frames; // --frames: bounds each run of the program (the way in may end it sooner)
    bool match; // a split-screen match (multiplayer weapons)
    // Not read by the level load besides those every level leaves for later (ReadLater), and
    // refused without ending the load.
    std::vector<std::string> readLater, doneWithout;
};

// What no level load reads: the weapon files it does not play with (the other difficulties' and
// multiplayer's in a campaign or co-op level, the campaign's in a match), the second one-shot bank,
// the sound streams and their archive (read when a stream plays), the music (read when a segment
// plays), the music map (a refused map leaves the level without music) and the loading text's font
// (a restart in place).
std::vector<std::string> ReadLater(const Way& way) {
    std::string digits = way.level;
    digits.erase(std::remove(digits.begin(), digits.end(), '_'), digits.end());
    std::vector<std::string> names = {"weapons_easy.wpn", "weapons_hard.wpn", way.match ? "weapons_medium.wpn" : "weapons_mp.wpn",
                                      digits + "l2.abk", digits + "Str.ast", std::string(way.level) + "M.mtd",
                                      "0.str", "1.str", "2.str", "3.str", "4.str", "main.mus", "objFont.gfn"};
    names.insert(names.end(), way.readLater.begin(), way.readLater.end());
    return names;
}

const Way kWays[] = {
    // Level 1_1: compartment 2's files stream in once the level runs (refused then, they stop the
    // program: compartment_door_test.cpp).
    {"1_1", "shooter", 8, 120 + shooter_test::kLevelOneStartRetraces, false,
     {"1_1_Art_c2.cpt", "1_1_C_c2.cdb", "1_1_Art_c2.rtc"}, kHudFont},
    {"1_11", "shooter", 4, 900, false, {}, kHudFont},
    // A match loads no one-shot sound bank.
    {"2_1", "shooter", 3, 120, true, {"21l1.abk"}, kHudFont},
    // Level 5_1 streams compartment 2 later, as level 1_1 does; without its compartment connections
    // it runs, and says so. Its way in passes the co-op join and profile screens (about 620 frames).
    {"5_1", "shooter_coop", 4, 900, false, {"5_1_Art_c2.cpt", "5_1_C_c2.cdb", "5_1_Art_c2.rtc"},
     {tools::usermsg::kHudFontFile, "compartments.cnx"}},
};

struct Shard {
    const Way* way;
    int shard;
};

// The parameter as test discovery shows it beside the name.
void PrintTo(const Shard& shard, std::ostream* out) {
    *out << "level " << shard.way->level << ", shard " << shard.shard;
}

// Every shard of every way; the sanitizer build, several times slower, plays the first shard of
// each level besides level 1_1 (a sample of its files).
std::vector<Shard> AllShards() {
    std::vector<Shard> shards;
    for (const Way& way : kWays) {
        int count = way.shards;
#if defined(SHOOTER_SANITIZE)
        if (std::strcmp(way.level, "1_1") != 0) count = 1;
#endif
        for (int i = 0; i < count; ++i) shards.push_back({&way, i});
    }
    return shards;
}

// What the program is given besides its disc and cards to reach the way's level (a pad script
// written into `dir`); false when it could not be written. `throughTheMenus` takes a player's way in
// through the front end (for level 1_1 the shared way in, for level 1_11 a saved profile that has
// finished level 1_1 going on to the next level, for level 5_1 the co-op way in); otherwise the
// level starts at once. Either way the run ends a second into the level.
bool WayIn(const Way& way, const std::string& dir, bool throughTheMenus, std::vector<std::string>* args) {
    const std::string examples = std::string(shooter_test::SourceDir()) + "/docs/examples/";
    const std::string input = dir + "/way-in.input";
    const std::string level = way.level;
    if (level == "2_1") {
        *args = {"--match", "team:2:2"};
        return true;
    }
    if (throughTheMenus && level == "1_1") {
        if (!mainroad_test::WriteLevelOneInput(input)) return false;
        *args = {"--input", input};
        return true;
    }
    std::ofstream out(input);
    if (throughTheMenus)
        out << "include " << examples << (level == "1_11" ? "campaign-continue.input" : "to-level-5_1.input") << "\n";
    else
        out << (level == "5_1" ? "0 plug 1\n" : "") << "after level " << level << "\n";
    out << "60 end\n";
    if (!out) return false;
    *args = {"--input", input};
    if (!throughTheMenus) args->insert(args->begin(), {"--level", level});
    return true;
}

// The card folder `dir` for the way: level 1_11 is offered to a profile that has finished level
// 1_1, "AB" on the card in slot A.
bool WriteCards(const Way& way, const std::string& dir) {
    std::filesystem::create_directories(dir);
    if (std::strcmp(way.level, "1_11") != 0) return true;
    auto profile = std::make_unique<SPlayerProfile>();
    tools::card::make_profile("AB", profile.get());
    profile->campaignUnlocked |= (1u << 1) | (1u << 11);
    tools::card::CardImageWriter writer;
    return writer.add_profile(*profile) >= 0 && tools::card::write_image_file(dir + "/slot_a.card", writer.bytes());
}

// The program's arguments for one damaged disc in `dir` (its disc and cards beside each other).
std::vector<std::string> DoorArgs(const Way& way, const std::string& dir, const std::vector<std::string>& wayIn) {
    std::vector<std::string> args = {"--disc",  dir + "/disc", "--headless", "--clock", "virtual",
                                     "--frames", std::to_string(way.frames), "--cards", dir + "/cards",
                                     "--log",      // the milestones tell whether the level ran
                                     "--no-draw"}; // no frame is looked at
    args.insert(args.end(), wayIn.begin(), wayIn.end());
    return args;
}

const Way& WayTo(const std::string& level) {
    for (const Way& way : kWays)
        if (level == way.level) return way;
    std::abort();
}

// The last lines the program wrote, for a failure.
std::string Tail(const std::string& output) {
    for (int lines = 0, at = int(output.size()) - 1; at > 0; --at)
        if (output[size_t(at)] == '\n' && ++lines == 4) return output.substr(size_t(at) + 1);
    return output;
}

class LevelDoor : public mainroad_test::ScratchDirTest<::testing::TestWithParam<Shard>> {};

// The level's files and archive entries by name, in the order the writer hands them over.
std::vector<std::string> LevelDoorFiles(const std::string& scratch, const std::string& level) {
    std::vector<std::string> names;
    tools::level::write_sample_level(scratch, level, [&](const std::string& name, std::vector<uint8_t>&) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    });
    return names;
}

bool Listed(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Whether a line of `output` names `file` and says that something is wrong.
bool NamedInAnError(const std::string& output, const std::string& file) {
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.find(file) != std::string::npos &&
            (line.find("ERROR") != std::string::npos || line.find("refused") != std::string::npos ||
             line.find("failed") != std::string::npos))
            return true;
        start = end + 1;
    }
    return false;
}

TEST_P(LevelDoor, EachDamagedFileStopsTheProgramWithItsName) {
    const Way& way = *GetParam().way;
    const std::string program = std::string(shooter_test::BinaryDir()) + "/" + way.program;
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    std::vector<std::string> wayIn;
    ASSERT_TRUE(WayIn(way, m_dir, false, &wayIn));
    const std::string running = std::string("main: level ") + way.level + " running";
    const std::vector<std::string> readLater = ReadLater(way);

    const std::vector<std::string> files = LevelDoorFiles(m_dir + "/list", way.level);
    ASSERT_GT(files.size(), 10u);
    struct Case {
        std::string name, dir;
        std::future<mainroad_test::ProgramRun> run;
    };
    std::vector<Case> cases;
    for (size_t i = size_t(GetParam().shard); i < files.size(); i += size_t(way.shards)) {
        const std::string damaged = files[i];
        const std::string dir = m_dir + "/" + std::to_string(i);
        std::string error;
        const auto damage = [&](const std::string& name, std::vector<uint8_t>& bytes) {
            if (name == damaged) bytes.resize(bytes.size() / 2);
        };
        ASSERT_TRUE(mainroad_test::WriteHookedDisc(dir + "/disc", way.level, damage, &error)) << error;
        ASSERT_TRUE(WriteCards(way, dir + "/cards"));
        cases.push_back({damaged, dir, {}});
    }
    // Two runs at once: each is one program, and the other shards run beside this one.
    const size_t runsAtOnce = 2;
    for (size_t first = 0; first < cases.size(); first += runsAtOnce) {
        const size_t end = std::min(cases.size(), first + runsAtOnce);
        for (size_t i = first; i < end; ++i) {
            const std::vector<std::string> args = DoorArgs(way, cases[i].dir, wayIn);
            cases[i].run = std::async(std::launch::async, [program, args] {
                return mainroad_test::RunProgram(program, args, kDoorLimitSeconds);
            });
        }
        for (size_t i = first; i < end; ++i) {
            const mainroad_test::ProgramRun run = cases[i].run.get();
            const bool named = NamedInAnError(run.output, cases[i].name);
            const bool ran = run.output.find(running) != std::string::npos;
            const bool mayRun = Listed(readLater, cases[i].name);
            const bool stopped = run.status == 1 && named && !ran;
            const bool doneWithout = Listed(way.doneWithout, cases[i].name) && run.status == 0 && named && ran;
            if (!run.timedOut && (stopped || doneWithout || (mayRun && (run.status == 0 || run.status == 1))))
                continue;
            // One failure per file, with the last lines the program wrote.
            ADD_FAILURE() << "level " << way.level << ": " << cases[i].name << " cut to half its length: "
                          << (run.timedOut ? "hung" : run.status < 0 ? "crashed" : "exit " + std::to_string(run.status))
                          << (named ? ", named in an error" : ", not named in an error")
                          << (ran ? ", the level ran" : "") << "; last lines:\n"
                          << Tail(run.output);
        }
    }
}

// The archives the three ways read besides their levels' files, each cut to half its length and
// played along a way that reads it: the front end's packages, the pause menus (the match's own) and
// a mission's localisation. A package archive stops the program with status 1 and an error naming
// it; a localisation archive that does not mount is named and the game goes on without its strings.
class ArchiveDoor : public mainroad_test::ScratchDirTest<> {};

TEST_F(ArchiveDoor, EachDamagedArchiveIsNamed) {
    struct Case {
        const char* file; // relative to the disc
        const char* level; // the way in (kWays)
        bool stops;       // else the level runs without it
        std::future<mainroad_test::ProgramRun> run;
    };
    Case cases[] = {
        {"data/shell/shell.viv", "1_1", true, {}},
        {"data/shell/shell.viv", "5_1", true, {}},
        {"data/pausscrn/pause.viv", "1_1", true, {}},
        {"data/pausscrn/pause.viv", "5_1", true, {}},
        {"data/pausscrn/mppause.viv", "2_1", true, {}},
        {"data/Localize/1.viv", "1_1", false, {}},
        {"data/Localize/2.viv", "2_1", false, {}},
        {"data/Localize/5.viv", "5_1", false, {}},
    };
    constexpr size_t kCases = sizeof cases / sizeof cases[0];
    for (size_t i = 0; i < kCases; ++i) {
        const Way& way = WayTo(cases[i].level);
        const std::string dir = m_dir + "/" + std::to_string(i);
        std::string error;
        ASSERT_TRUE(mainroad_test::WriteDiscWithFileCut(dir + "/disc", cases[i].file, &error)) << error;
        ASSERT_TRUE(WriteCards(way, dir + "/cards"));
        std::vector<std::string> wayIn;
        ASSERT_TRUE(WayIn(way, dir, true, &wayIn));
    }
    // Two runs at once, as the level doors run theirs.
    for (size_t first = 0; first < kCases; first += 2) {
        for (size_t i = first; i < std::min(kCases, first + 2); ++i) {
            const Way& way = WayTo(cases[i].level);
            const std::string dir = m_dir + "/" + std::to_string(i);
            std::vector<std::string> wayIn;
            WayIn(way, dir, true, &wayIn);
            const std::string program = std::string(shooter_test::BinaryDir()) + "/" + way.program;
            const std::vector<std::string> args = DoorArgs(way, dir, wayIn);
            cases[i].run = std::async(std::launch::async, [program, args] {
                return mainroad_test::RunProgram(program, args, kDoorLimitSeconds);
            });
        }
        for (size_t i = first; i < std::min(kCases, first + 2); ++i) {
            Case& c = cases[i];
            SCOPED_TRACE(std::string(c.file) + " on the way into level " + c.level);
            const mainroad_test::ProgramRun run = c.run.get();
            const std::string name = std::filesystem::path(c.file).filename().string();
            const bool ran = run.output.find(std::string("main: level ") + c.level + " running") != std::string::npos;
            ASSERT_FALSE(run.timedOut) << "hung; last lines:\n" << Tail(run.output);
            if (c.stops) {
                EXPECT_EQ(run.status, 1) << Tail(run.output);
                EXPECT_TRUE(NamedInAnError(run.output, name)) << Tail(run.output);
                EXPECT_FALSE(ran);
            } else {
                EXPECT_EQ(run.status, 0) << Tail(run.output);
                EXPECT_TRUE(ran) << Tail(run.output);
                EXPECT_NE(run.output.find("localisation archive data\\Localize\\" + name + " could not be mounted"),
                          std::string::npos)
                    << run.output;
            }
        }
    }
}

// `--level` starts only a level of the program's own campaign that is on the disc; anything else
// stops the program at start with status 2 and says why.
TEST(LevelStart, OtherCampaignsLevelsTheFrontEndAndMissingLevelsStopWithStatusTwo) {
    const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    const struct {
        const char* program;
        const char* level;
        const char* says;
    } cases[] = {
        {"shooter", "5_1", "not a level of this program's campaign (1_N)"},
        {"shooter", "1_16", "not a level of this program's campaign"}, // the front end
        {"shooter_coop", "1_1", "not a level of this program's campaign (5_N)"},
        {"shooter", "1_12", "level 1_12 is not on the disc"},
        {"shooter_coop", "5_2", "level 5_2 is not on the disc"},
    };
    for (const auto& c : cases) {
        const mainroad_test::ProgramRun run = mainroad_test::RunProgram(
            std::string(shooter_test::BinaryDir()) + "/" + c.program, {"--disc", disc, "--headless", "--level", c.level}, 60);
        EXPECT_EQ(run.status, 2) << c.program << " --level " << c.level << ": " << run.output;
        EXPECT_NE(run.output.find("--level: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, LevelDoor, ::testing::ValuesIn(AllShards()),
                         [](const ::testing::TestParamInfo<Shard>& info) {
                             std::string level = info.param.way->level;
                             return "Level" + level + "_" + std::to_string(info.param.shard);
                         });

} // namespace
} // namespace level_door_test
