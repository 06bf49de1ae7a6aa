// The command line: help, version, accepted options and the refusals that exit with status 2.
#include "platform/host/options.h"
#include "platform/vi/vi.h"
#include "tests/devices/device_test.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using device_test::TempDir;

// Checks the command line at two levels. The first four tests call platform::parse_options in
// process and look at its status, message and filled options; the last three run the built shooter
// program through a shell and look at its exit status and what it wrote. Status -1 means the
// options are usable and the game may start, 0 that the message is the whole answer (help,
// version), 2 a refusal that the message explains. The temporary directory is filled before each
// call, because the parser looks at the disc directories and input script it is given.
struct Parsed {
    int status;
    std::string message;
    platform::HostOptions options;
};

// Builds the arguments the way main receives them, the program name first: parse({"--help"})
// passes a count of 2 and the pointers "shooter", "--help" and null.
Parsed parse(std::initializer_list<std::string> args) {
    std::vector<std::string> storage{"shooter"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once storage is complete, since a vector that grows moves its
    // strings and would leave earlier pointers dangling. They must be writable, as parse_options
    // takes char**.
    for (std::string& s : storage)
        argv.push_back(s.data());
    // The closing null is left out of the count, which comes from storage, as in main's own argv.
    argv.push_back(nullptr);
    Parsed p;
    p.status = platform::parse_options(int(storage.size()), argv.data(), &p.options, &p.message);
    return p;
}

TEST(Options, HelpListsTheOptionsAndVersionAnswers) {
    Parsed help = parse({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--disc", "--disc2", "--cards", "--headless", "--frames", "--dump-frames", "--dump-every",
          "--frame-digests", "--input", "--audio", "--clock", "--log", "--tv", "--disc-fault", "--card-fault", "--gx-sync",
          "--no-draw", "--profiler", "--console-language", "--match", "--help", "--version"})
        EXPECT_NE(help.message.find(option), std::string::npos) << option;
    Parsed version = parse({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.message.find("0.1"), std::string::npos);
}

// The README's table of the options a player uses most names each option as --help lists it (its
// value's form included), and covers the ones a player needs to run a script, keep its frames and
// sound, and find the cards and the disc.
TEST(Options, ReadmeOptionsTableAgreesWithHelp) {
    std::ifstream readme(std::string(shooter_test::SourceDir()) + "/README.md");
    ASSERT_TRUE(readme) << "README.md is missing";
    const std::string help = parse({"--help"}).message;
    std::vector<std::string> listed;
    bool inOptions = false;
    for (std::string line; std::getline(readme, line);) {
        // rfind with position 0 tests for a prefix. A second-level heading opens the section when
        // it is exactly "## Options" and otherwise closes it; a "### " heading does not match and
        // leaves the state alone.
        if (line.rfind("## ", 0) == 0) inOptions = line == "## Options";
        // Only rows whose first cell begins with an option count, which passes over the table's
        // heading and separator rows.
        if (!inOptions || line.rfind("| `--", 0) != 0) continue;
        // The first cell runs from behind the leading bar to the first " | ". For "| `--log` |
        // text" the separator is at 9, so 8 characters from position 1 give " `--log`". An escaped
        // bar has a backslash before it and so is not taken for the separator.
        const std::string cell = line.substr(1, line.find(" | ") - 1);
        // Each `--option VALUE` of the first cell, with the table's escaped bars unescaped.
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
            // Backticks are taken in pairs; one without a partner ends the test with the offending
            // row.
            const size_t close = cell.find('`', open + 1);
            ASSERT_NE(close, std::string::npos) << line;
            std::string form = cell.substr(open + 1, close - open - 1);
            for (size_t bar = form.find("\\|"); bar != std::string::npos; bar = form.find("\\|", bar))
                form.erase(bar, 1);
            // In the help the form stands on its own: followed by its description or, when long, a line break.
            const bool inHelp = help.find("  " + form + " ") != std::string::npos ||
                                help.find("  " + form + "\n") != std::string::npos;
            // Two spaces before the form and a space or line break after it are required, so
            // "--disc DIR" cannot be satisfied by the line for --disc2, and a value form that
            // differs between README and help fails. An EXPECT lets the remaining rows be reported
            // too.
            EXPECT_TRUE(inHelp) << "README: " << form << "\nhelp:\n" << help;
            // Keeps the name without its value. For an option without one, find returns npos and
            // substr keeps the whole form.
            listed.push_back(form.substr(0, form.find(' ')));
            // Moves past the closing backtick, which would otherwise be taken as the opening of
            // the next form.
            open = close + 1;
        }
    }
    // Without this check a README whose table was renamed or moved would pass, as the loop above
    // would have compared nothing.
    for (const char* option : {"--disc", "--cards", "--clock", "--input", "--audio", "--log", "--dump-frames",
                               "--frame-digests", "--headless", "--console-language"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), option), listed.end()) << option << " is not in the README";
}

TEST(Options, AcceptsAFullCommandLine) {
    TempDir dir;
    dir.write_text("disc/opening.bnr", "x");
    // The two disc directories and the script must exist to be accepted. The card, frame, sound
    // and digest paths passed below are not created, and parsing must still succeed.
    dir.write_text("disc2/x", "x");
    dir.write_text("input.txt", "0 0 A\n");
    Parsed p = parse(
        {"--disc",       dir / "disc",       "--disc2",         dir / "disc2",  "--cards",
         dir / "cards",  "--headless",       "--frames",        "120",          "--dump-frames",
         dir / "frames", "--input",          dir / "input.txt", "--audio",      "wav:" + dir / "out.wav",
         "--clock",      "virtual",          "--log",           "--tv",         "pal",
         "--disc-fault", "cover-open@10+20", "--disc-fault",    "read-error@40", "--card-fault",
         "b:foreign@5", "--gx-sync",        "--no-draw",  "--profiler", "--console-language", "italian",
         "--frame-digests", dir / "digests.txt", "--dump-every", "30"});
    ASSERT_EQ(p.status, -1) << p.message;
    const platform::HostOptions& o = p.options;
    EXPECT_EQ(o.disc, dir / "disc");
    EXPECT_EQ(o.disc2, dir / "disc2");
    EXPECT_EQ(o.cards, dir / "cards");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 120u);
    EXPECT_EQ(o.dumpFrames, dir / "frames");
    EXPECT_EQ(o.dumpEvery, 30u);
    EXPECT_EQ(o.frameDigests, dir / "digests.txt");
    EXPECT_EQ(o.input, dir / "input.txt");
    EXPECT_EQ(o.audio, "wav:" + dir / "out.wav");
    EXPECT_EQ(o.clock, platform::ClockMode::Virtual);
    EXPECT_TRUE(o.log);
    EXPECT_EQ(o.tv, VI_PAL);
    // A repeated --disc-fault adds to the list instead of replacing the earlier one.
    EXPECT_EQ(o.discFaults.size(), 2u);
    EXPECT_EQ(o.cardFaults, std::vector<std::string>{"b:foreign@5"});
    EXPECT_TRUE(o.gxSync);
    EXPECT_TRUE(o.noDraw);
    EXPECT_TRUE(o.profiler);
    EXPECT_EQ(o.consoleLanguage, OS_LANG_ITALIAN);

    // Matches at the limits: the mode and both counts reach the game.
    const struct {
        // The rows sit on the edges of what is allowed: 2+6, 1+7 and 4+4 reach the total of 8, 7
        // is the most bots, 4 the most players and 0 the fewest bots. The next test refuses the
        // values just outside.
        const char* text;
        bool team;
        int humans, bots;
    } matches[] = {{"team:2:6", true, 2, 6}, {"ffa:1:7", false, 1, 7}, {"ffa:4:0", false, 4, 0}, {"team:4:4", true, 4, 4}};
    for (const auto& m : matches) {
        Parsed match = parse({"--disc", dir / "disc", "--match", m.text});
        ASSERT_EQ(match.status, -1) << m.text << ": " << match.message;
        EXPECT_TRUE(match.options.match.on) << m.text;
        EXPECT_EQ(match.options.match.team, m.team) << m.text;
        EXPECT_EQ(match.options.match.humans, m.humans) << m.text;
        EXPECT_EQ(match.options.match.bots, m.bots) << m.text;
    }

    // Levels: mission and level reach the game (which mission the program plays, and whether the level
    // is on the disc, the program checks).
    const struct {
        // "1_11" shows that both digits of the level are read, giving 1 and 11. 99 is the upper
        // edge for both numbers; 0_1 and 1_100 are refused in the next test.
        const char* text;
        int mission, level;
    } levels[] = {{"1_11", 1, 11}, {"5_1", 5, 1}, {"99_99", 99, 99}};
    for (const auto& l : levels) {
        Parsed level = parse({"--disc", dir / "disc", "--level", l.text});
        ASSERT_EQ(level.status, -1) << l.text << ": " << level.message;
        EXPECT_TRUE(level.options.level.on) << l.text;
        EXPECT_EQ(level.options.level.mission, l.mission) << l.text;
        EXPECT_EQ(level.options.level.level, l.level) << l.text;
    }

    // Only the disc is given, so every other field still holds its default.
    Parsed defaults = parse({"--disc", dir / "disc"});
    ASSERT_EQ(defaults.status, -1) << defaults.message;
    EXPECT_EQ(defaults.options.clock, platform::ClockMode::Real);
    EXPECT_EQ(defaults.options.tv, VI_NTSC);
    EXPECT_EQ(defaults.options.audio, "") << "chosen by whether a window opens";
    EXPECT_FALSE(defaults.options.gxSync);
    EXPECT_FALSE(defaults.options.noDraw);
    EXPECT_FALSE(defaults.options.profiler);
    EXPECT_EQ(defaults.options.consoleLanguage, OS_LANG_ENGLISH);
    // 0 stands for no limit. It can only be the default, because --frames 0 on the command line is
    // refused.
    EXPECT_EQ(defaults.options.frames, 0u);
    EXPECT_FALSE(defaults.options.match.on);
    EXPECT_FALSE(defaults.options.level.on);
    EXPECT_EQ(defaults.options.cards, platform::default_card_directory());
    EXPECT_NE(platform::default_disc_directory().find("/disc"), std::string::npos);
}

TEST(Options, UnusableOptionsExitWithStatusTwoAndSayWhy) {
    TempDir dir;
    dir.write_text("disc/x", "x");
    dir.write_text("bad-input.txt", "0 0 A\n5 9 B\n");
    // The literal is split after \x7f because the E that follows is a hexadecimal digit and would
    // be read as part of the escape. The length is passed explicitly: 4 bytes of "\x7fELF", 3 more
    // escapes and 6 for " junk\n" make 13.
    dir.write_text("binary-input.txt", std::string("\x7f" "ELF\x01\x02\xff junk\n", 13));
    dir.write_text("bad-wait.txt", "0 0 A\nafter level one\n");
    dir.write_text("bad-include.txt", "0 0 A\n\ninclude missing.txt\n");
    std::string disc = dir / "disc";
    struct Case {
        // The arguments that follow the program name, and a part of the message the refusal must
        // contain.
        std::vector<std::string> args;
        std::string mentions;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--disc", dir / "missing"}, "disc directory not found"},
        {{"--disc", disc, "--disc2", dir / "nope"}, "second disc"},
        {{"--disc", disc, "--clock", "sundial"}, "--clock"},
        {{"--disc", disc, "--tv", "secam"}, "--tv"},
        {{"--disc", disc, "--console-language", "japanese"}, "--console-language"},
        {{"--disc", disc, "--frames", "0"}, "--frames"},
        {{"--disc", disc, "--frames", "many"}, "--frames: many is not a whole number"},
        {{"--disc", disc, "--frames", "12x"}, "--frames: 12x is not a whole number"},
        {{"--disc", dir / "disc/x"}, "--disc: " + (dir / "disc/x") + " is not a directory"},
        {{"--disc", ""}, "--disc: an empty directory name"},
        {{"--disc", disc, "--disc2", ""}, "--disc2: an empty directory name"},
        {{"--disc", disc, "--audio", "wav:"}, "--audio"},
        {{"--disc", disc, "--frame-digests", ""}, "--frame-digests: an empty file name"},
        {{"--disc", disc, "--dump-frames", ""}, "--dump-frames: an empty directory name"},
        {{"--disc", disc, "--dump-every", "0"}, "--dump-every: 0 is not a whole number"},
        {{"--disc", disc, "--dump-every", "-3"}, "--dump-every"},
        {{"--disc", disc, "--input", dir / "absent.txt"}, "--input"},
        {{"--disc", disc, "--input", dir / "bad-input.txt"}, "line 2"},
        {{"--disc", disc, "--input", dir / "binary-input.txt"}, "\\x7FELF\\x01\\x02\\xFF"},
        {{"--disc", disc, "--input", dir / "bad-wait.txt"}, "bad-wait.txt line 2: 'one' is not a level"},
        {{"--disc", disc, "--input", dir / "bad-include.txt"},
         "bad-include.txt line 3: include missing.txt: cannot open"},
        {{"--disc", disc, "--disc-fault", "lid-off"}, "unknown disc fault"},
        {{"--disc", disc, "--card-fault", "a:fail:write:3:busy@x"}, "card fault 'a:fail:write:3:busy@x'"},
        {{"--disc", disc, "--match", "ffa"}, "--match: ffa is not ffa:HUMANS:BOTS"},
        {{"--disc", disc, "--match", "duel:1:1"}, "--match: duel:1:1 is not"},
        {{"--disc", disc, "--match", "team:2:x"}, "--match: team:2:x is not"},
        {{"--disc", disc, "--match", "team:2:6:1"}, "is not"},
        {{"--disc", disc, "--match", "team:0:3"}, "1 to 4 players and 0 to 7 bots, at most 8 in all"},
        {{"--disc", disc, "--match", "team:5:0"}, "1 to 4 players"},
        {{"--disc", disc, "--match", "ffa:1:8"}, "0 to 7 bots"},
        {{"--disc", disc, "--match", "ffa:2:7"}, "at most 8 in all"},
        {{"--disc", disc, "--level", "1"}, "--level: 1 is not MISSION_LEVEL"},
        {{"--disc", disc, "--level", "1_"}, "--level: 1_ is not"},
        {{"--disc", disc, "--level", "_1"}, "--level: _1 is not"},
        {{"--disc", disc, "--level", "0_1"}, "--level: 0_1 is not"},
        {{"--disc", disc, "--level", "1_100"}, "--level: 1_100 is not"},
        {{"--disc", disc, "--level", "1_-1"}, "--level: 1_-1 is not"},
        {{"--disc", disc, "--level", "1_1", "--match", "ffa:1:1"}, "excludes"},
    };
    // The arguments are held in a vector, which parse() cannot take as its initializer list, so
    // argv is built here. Each case gets fresh options and a fresh message, so that none can pass
    // on what an earlier one left.
    for (const Case& c : cases) {
        std::vector<std::string> storage{"shooter"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& s : storage)
            argv.push_back(s.data());
        platform::HostOptions o;
        std::string message;
        EXPECT_EQ(platform::parse_options(int(argv.size()), argv.data(), &o, &message), 2) << c.args[0];
        EXPECT_NE(message.find(c.mentions), std::string::npos) << c.args.back() << ": " << message;
        EXPECT_EQ(message.rfind("shooter: ", 0), 0u) << "every message names the program: " << message;
        // Read as unsigned, a byte such as 0xFF compares as 255 and is caught; as a negative char
        // it would fail the range for the wrong reason. Apart from line breaks only 0x20 to 0x7E
        // may appear, so the binary script's bytes, 0x7F included, must be shown as escapes.
        for (unsigned char ch : message)
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << "raw byte in: " << message;
    }
}

// The built program, when this build has it.
TEST(Options, ProgramExitsTwoForAnUnusableOption) {
    std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "shooter is not built";
    TempDir dir;
    // Goes through the shell for the redirections. Each run overwrites out and err, so they have
    // to be read before the next one. The result is the exit status, or -1 when the shell did not
    // exit normally.
    auto run = [&](const std::string& args) {
        std::string command = program + " " + args + " >" + (dir / "out") + " 2>" + (dir / "err");
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto text = [&](const char* name) {
        std::ifstream f(dir / name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    // Help goes to standard output, while the refusals below are looked for on standard error.
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(text("out").find("--dump-frames"), std::string::npos);
    for (const char* shown : {"(default: real)", "(default: ntsc)", "(default: no limit)"})
        EXPECT_NE(text("out").find(shown), std::string::npos) << shown;
    EXPECT_EQ(run("--no-such-option"), 2);
    EXPECT_NE(text("err").find("--no-such-option"), std::string::npos);
    EXPECT_EQ(text("err").rfind("shooter: ", 0), 0u) << text("err");
    EXPECT_EQ(run("--disc " + (dir / "missing")), 2);
    EXPECT_NE(text("err").find("disc directory not found"), std::string::npos);
    EXPECT_EQ(text("err").rfind("shooter: ", 0), 0u) << text("err");
}

// A frame dump that cannot be written stops the run with status 1 instead of carrying on; missing
// parent folders of the dump directory are made.
TEST(Options, AFrameThatCannotBeWrittenStopsTheRun) {
    std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
    std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    // The run needs the sample disc as well as the program, so the test is skipped unless the
    // build has made both.
    if (access(program.c_str(), X_OK) != 0 || access(disc.c_str(), R_OK) != 0)
        GTEST_SKIP() << "shooter or the sample disc is not built";
    TempDir dir;
    auto run = [&](const std::string& dump) {
        std::string command = program + " --disc " + disc + " --headless --clock virtual --frames 40 --dump-frames " +
                              dump + " >" + (dir / "out") + " 2>" + (dir / "err");
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run(dir / "new/deeper/frames"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "new/deeper/frames/frame_000030.png"));
    // A directory under the frame's name makes the write fail whoever runs the test, whereas
    // withdrawn permissions would not stop root.
    std::filesystem::create_directories(dir / "blocked/frame_000010.png"); // a folder where a frame goes
    EXPECT_EQ(run(dir / "blocked"), 1);
    // The good run above did reach frame 30 with the same limit of 40, so its absence here shows
    // that the failure at frame 10 ended the run.
    EXPECT_FALSE(std::filesystem::exists(dir / "blocked/frame_000030.png")) << "the run went on";
    std::ifstream err(dir / "err");
    std::stringstream text;
    text << err.rdbuf();
    EXPECT_NE(text.str().find("shooter: stopping: a frame could not be written"), std::string::npos) << text.str();
}

// The same for frame digests: /dev/full opens but refuses every write. In a run of three retraces
// only the last presents a frame (the game's video mode takes effect at the second), so the presenter
// writes its one line while the run stops at its frame limit, and the run still ends with status 1. A file that
// cannot be opened stops the program before the run, as an unusable dump directory does.
TEST(Options, ADigestThatCannotBeWrittenStopsTheRun) {
    std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
    std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    if (access(program.c_str(), X_OK) != 0 || access(disc.c_str(), R_OK) != 0)
        GTEST_SKIP() << "shooter or the sample disc is not built";
    TempDir dir;
    // The frame count is text because it goes straight into the command line.
    struct Case {
        std::string file, frames;
        int status;
        std::string mentions;
    } cases[] = {
        {dir / "digests.txt", "40", 0, ""},
        {"/dev/full", "40", 1, "shooter: stopping: a frame digest could not be written to /dev/full"},
        {"/dev/full", "3", 1, "shooter: stopping: a frame digest could not be written to /dev/full"},
        {dir / "missing/digests.txt", "40", 2, "cannot open frame digest file " + dir / "missing/digests.txt"},
    };
    for (const Case& c : cases) {
        std::string command = program + " --disc " + disc + " --headless --clock virtual --frames " + c.frames +
                              " --frame-digests " + c.file + " >" + (dir / "out") + " 2>" + (dir / "err");
        int status = std::system(command.c_str());
        // The same full device is tried with a long run, which fails while frames are still
        // coming, and with a run of 3, where the failure is met only as the run ends. Both must
        // give 1, not the 0 of a run that reached its limit.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << c.file << ", " << c.frames << " frames";
        std::ifstream err(dir / "err");
        std::stringstream text;
        text << err.rdbuf();
        EXPECT_NE(text.str().find(c.mentions), std::string::npos) << text.str();
    }
    // This file comes from the first case; the later ones name other paths, so its lines are still
    // those of the 40-frame run.
    std::ifstream digests(dir / "digests.txt");
    int lines = 0;
    for (std::string line; std::getline(digests, line);)
        ++lines;
    // The bound lies below 40 because the first retraces present no frame and so add no line.
    EXPECT_GT(lines, 30) << "a line for every frame presented";
}

} // namespace
