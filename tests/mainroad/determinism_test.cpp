// The same run twice gives the same frames and the same sound, byte for byte: each program played
// from power-on with docs/examples/tour.input on the virtual clock (the front end, the restart into
// level 1_1, a step, a turn, the rifle fired, a walk with a turn), three times at once: twice with
// the graphics processor on its own thread and once on the game's thread (--gx-sync). Every frame's
// digest (--frame-digests: of exactly the picture --dump-frames would write, without encoding it)
// and the WAV file of all three must be identical. The runs stop about 100 frames after the tour's
// last input (--frames counts from the restart into the level, whose first frame comes after its
// load and its intro film): past that point nothing new is drawn or heard, and the three runs at once share the
// machine with the rest of the suite. And the way into the level made longer changes no frame of
// the level. The co-op game of docs/examples/coop.input, played twice at once, gives the same frames
// and sound as well.
#include "tests/mainroad/output_files.h"
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/scratch_dir.h"
#include "tests/support/level_script.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace {

using mainroad_test::ReadLines;
using mainroad_test::ReadWholeFile;

constexpr int kTourFrames = 840 + shooter_test::kLevelOneStartRetraces;
constexpr int kTourLimitSeconds = 900; // three runs at once; the sanitizer build is several times slower

// Runs `program` with `input` for `frames` frames under each of `names` at once (a name "gx-sync"
// runs with the graphics processor on the game's thread) in folders of `dir`, and expects every
// frame's digest and the sound of all of them to be identical to the first's.
void ExpectSameRuns(const std::string& dir, const std::string& program, const std::string& input, int frames,
                    const std::vector<std::string>& names) {
    const std::string bin = shooter_test::BinaryDir();
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    std::vector<std::future<mainroad_test::ProgramRun>> running;
    for (const std::string& name : names) {
        const std::string folder = dir + "/" + name;
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
        std::vector<std::string> args = {"--disc", bin + "/disc", "--headless", "--clock", "virtual",
                                         "--input", input, "--frames", std::to_string(frames),
                                         "--frame-digests", folder + "/digests.txt",
                                         "--audio", "wav:" + folder + "/sound.wav", "--cards", folder + "/cards"};
        if (name == "gx-sync") args.push_back("--gx-sync");
        running.push_back(std::async(std::launch::async, [program, args] {
            return mainroad_test::RunProgram(program, args, kTourLimitSeconds);
        }));
    }
    for (size_t i = 0; i < running.size(); ++i) {
        const mainroad_test::ProgramRun run = running[i].get();
        ASSERT_FALSE(run.timedOut) << names[i] << ":\n" << run.output;
        ASSERT_EQ(run.status, 0) << names[i] << ":\n" << run.output;
    }

    const std::string& first = names[0];
    bool found = false;
    const std::string sound = ReadWholeFile(dir + "/" + first + "/sound.wav", &found);
    ASSERT_TRUE(found);
    ASSERT_GT(sound.size(), 44u) << "the WAV file holds no sound";
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_TRUE(ReadWholeFile(dir + "/" + names[i] + "/sound.wav", &found) == sound)
            << "the sound of " << names[i] << " differs from " << first << "'s";

    const std::vector<std::string> digests = ReadLines(dir + "/" + first + "/digests.txt", &found);
    ASSERT_TRUE(found) << first << " wrote no digest file";
    EXPECT_GT(digests.size(), size_t(frames)) << "frames from power-on, across the restart";
    for (size_t n = 0; n < digests.size(); ++n) {
        char number[32];
        std::snprintf(number, sizeof number, "%06zu ", n);
        ASSERT_EQ(digests[n].rfind(number, 0), 0u) << "line " << n + 1 << " of " << first << ": " << digests[n];
    }
    for (size_t i = 1; i < names.size(); ++i) {
        const std::vector<std::string> theirs = ReadLines(dir + "/" + names[i] + "/digests.txt", &found);
        ASSERT_TRUE(found) << names[i] << " wrote no digest file";
        EXPECT_EQ(theirs.size(), digests.size()) << names[i] << " presented a different number of frames";
        for (size_t n = 0; n < digests.size() && n < theirs.size(); ++n)
            ASSERT_EQ(theirs[n], digests[n]) << "frame " << n << " of " << names[i] << " differs from " << first << "'s";
    }
}

class SameRunTwice : public mainroad_test::ScratchDirTest<::testing::TestWithParam<const char*>> {};

TEST_P(SameRunTwice, FramesAndSoundAreIdenticalWithAndWithoutTheGraphicsThread) {
    ExpectSameRuns(m_dir, std::string(shooter_test::BinaryDir()) + "/" + GetParam(),
                   std::string(shooter_test::SourceDir()) + "/docs/examples/tour.input", kTourFrames,
                   {"threaded-a", "threaded-b", "gx-sync"});
}

// Longer example scripts played twice give the same frames and sound too: the co-op game from
// power-on to the end of level 5_1 (its two views, the fall and revival, the scripted light, the
// warp and the exit).
struct ExampleRun {
    const char* program;
    const char* script;
    int frames;
};

class SameExampleTwice : public mainroad_test::ScratchDirTest<::testing::TestWithParam<ExampleRun>> {};

TEST_P(SameExampleTwice, FramesAndSoundAreIdentical) {
    const ExampleRun& run = GetParam();
    ExpectSameRuns(m_dir, std::string(shooter_test::BinaryDir()) + "/" + run.program,
                   std::string(shooter_test::SourceDir()) + "/docs/examples/" + run.script, run.frames,
                   {"first", "second"});
}

INSTANTIATE_TEST_SUITE_P(Examples, SameExampleTwice, ::testing::Values(ExampleRun{"shooter_coop", "coop.input", 1800}),
                         [](const ::testing::TestParamInfo<ExampleRun>& info) {
                             std::string name = info.param.script;
                             return name.substr(0, name.find('.'));
                         });

// A copy of the shared way into level 1_1 that waits 300 frames longer: every frame of the segment
// after its first wait (the title, where START is pressed) moves 300 frames later. False when the
// way in has no such line.
bool WaitLongerOnTheWayIn(const std::string& text, std::string* out) {
    std::istringstream in(text);
    int waits = 0, moved = 0;
    for (std::string line; std::getline(in, line);) {
        const size_t word = line.find_first_not_of(" \t");
        if (word != std::string::npos && line.compare(word, 6, "after ") == 0) ++waits;
        if (waits == 1 && word != std::string::npos && std::isdigit(static_cast<unsigned char>(line[word]))) {
            const size_t end = line.find_first_not_of("0123456789", word);
            line = line.substr(0, word) + std::to_string(std::stoull(line.substr(word, end - word)) + 300) +
                   line.substr(end);
            ++moved;
        }
        *out += line + "\n";
    }
    return moved > 0;
}

// The way into level 1_1 made 300 frames longer (a copy of docs/examples/to-level-1_1.input beside
// an unchanged copy of the tour, which includes it) moves the level 300 retraces later and changes
// none of its frames: the digest of every frame of the level, counted from its first frame, is the
// same as with the way in as it stands. So a new screen on the way in moves no golden frame and no
// script after it.
using WayIn = mainroad_test::ScratchDirTest<>;

TEST_F(WayIn, WaitingLongerOnTheWayInMovesNoFrameOfTheLevel) {
    const std::string bin = shooter_test::BinaryDir();
    const std::string program = bin + "/shooter";
    const std::string examples = std::string(shooter_test::SourceDir()) + "/docs/examples";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    bool found = false;
    const std::string wayIn = ReadWholeFile(examples + "/to-level-1_1.input", &found);
    ASSERT_TRUE(found);
    std::string longer;
    ASSERT_TRUE(WaitLongerOnTheWayIn(wayIn, &longer)) << wayIn;
    const std::string tour = ReadWholeFile(examples + "/tour.input", &found);
    ASSERT_TRUE(found);
    for (const auto& [name, text] :
         {std::pair{"/to-level-1_1.input", longer}, std::pair{"/tour.input", tour}}) {
        std::ofstream out(m_dir + name, std::ios::binary);
        out << text;
        ASSERT_TRUE(out.good()) << name;
    }

    const std::string inputs[2] = {examples + "/tour.input", m_dir + "/tour.input"};
    std::vector<std::future<mainroad_test::ProgramRun>> running;
    for (int i = 0; i < 2; ++i) {
        const std::string dir = m_dir + "/run" + std::to_string(i);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
        const std::vector<std::string> args = {"--disc", bin + "/disc", "--headless", "--clock", "virtual",
                                               "--input", inputs[i], "--frames", std::to_string(kTourFrames),
                                               "--frame-digests", dir + "/digests.txt", "--audio", "none",
                                               "--cards", dir + "/cards", "--log"};
        running.push_back(std::async(std::launch::async, [program, args] {
            return mainroad_test::RunProgram(program, args, kTourLimitSeconds);
        }));
    }
    mainroad_test::WaitCame level[2];
    std::vector<std::string> digests[2];
    for (int i = 0; i < 2; ++i) {
        const mainroad_test::ProgramRun run = running[size_t(i)].get();
        ASSERT_FALSE(run.timedOut) << run.output;
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "level 1_1", &level[i])) << run.output;
        digests[i] = ReadLines(m_dir + "/run" + std::to_string(i) + "/digests.txt", &found);
        ASSERT_TRUE(found);
        ASSERT_GT(digests[i].size(), size_t(level[i].frame)) << "frames of the level";
        digests[i].erase(digests[i].begin(), digests[i].begin() + level[i].frame);
        for (std::string& line : digests[i])
            line = line.substr(line.find(' ') + 1); // the number counts from power-on: the digest alone
    }
    EXPECT_EQ(level[1].retrace - level[0].retrace, 300) << "the level starts 300 retraces later";
    ASSERT_EQ(digests[1].size(), digests[0].size()) << "as many frames of the level";
    ASSERT_GT(digests[0].size(), size_t(kTourFrames / 2));
    for (size_t n = 0; n < digests[0].size(); ++n)
        ASSERT_EQ(digests[1][n], digests[0][n]) << "frame " << n << " of the level";
}

INSTANTIATE_TEST_SUITE_P(Programs, SameRunTwice, ::testing::Values("shooter", "shooter_coop"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
