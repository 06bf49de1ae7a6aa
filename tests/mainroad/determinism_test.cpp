// The same run twice gives the same frames and the same sound, byte for byte: each program played
// from power-on with docs/examples/tour.input on the virtual clock (the front end, the restart into
// level 1_1, a step, a turn, the rifle fired, a walk with a turn), three times at once: twice with
// the graphics processor on its own thread and once on the game's thread (--gx-sync). Every frame's
// digest (--frame-digests: of exactly the picture --dump-frames would write, without encoding it)
// and the WAV file of all three must be identical. The runs stop 100 frames after the tour's
// last input: past that point nothing new is drawn or heard, and the three runs at once share the
// machine with the rest of the suite.
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/scratch_dir.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

constexpr int kTourFrames = 1000;
constexpr int kTourLimitSeconds = 900; // three runs at once; the sanitizer build is several times slower

std::string ReadWholeFile(const std::string& path, bool* found) {
    std::ifstream in(path, std::ios::binary);
    *found = bool(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a digest file, "NNNNNN DIGEST" each.
std::vector<std::string> ReadLines(const std::string& path, bool* found) {
    std::istringstream in(ReadWholeFile(path, found));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class SameRunTwice : public mainroad_test::ScratchDirTest<::testing::TestWithParam<const char*>> {};

TEST_P(SameRunTwice, FramesAndSoundAreIdenticalWithAndWithoutTheGraphicsThread) {
    const std::string bin = shooter_test::BinaryDir();
    const std::string program = bin + "/" + GetParam();
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/tour.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    const char* names[] = {"threaded-a", "threaded-b", "gx-sync"};
    std::vector<std::future<mainroad_test::ProgramRun>> running;
    for (const char* name : names) {
        const std::string dir = m_dir + "/" + name;
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
        std::vector<std::string> args = {"--disc", bin + "/disc", "--headless", "--clock", "virtual",
                                         "--input", input, "--frames", std::to_string(kTourFrames),
                                         "--frame-digests", dir + "/digests.txt",
                                         "--audio", "wav:" + dir + "/sound.wav", "--cards", dir + "/cards"};
        if (std::string(name) == "gx-sync") args.push_back("--gx-sync");
        running.push_back(std::async(std::launch::async, [program, args] {
            return mainroad_test::RunProgram(program, args, kTourLimitSeconds);
        }));
    }
    for (size_t i = 0; i < running.size(); ++i) {
        const mainroad_test::ProgramRun run = running[i].get();
        ASSERT_FALSE(run.timedOut) << names[i] << ":\n" << run.output;
        ASSERT_EQ(run.status, 0) << names[i] << ":\n" << run.output;
    }

    bool found = false;
    const std::string sound = ReadWholeFile(m_dir + "/threaded-a/sound.wav", &found);
    ASSERT_TRUE(found);
    ASSERT_GT(sound.size(), 44u) << "the WAV file holds no sound";
    for (const char* other : {"threaded-b", "gx-sync"}) {
        EXPECT_TRUE(ReadWholeFile(m_dir + "/" + other + "/sound.wav", &found) == sound)
            << "the sound of " << other << " differs from threaded-a's";
    }

    const std::vector<std::string> digests = ReadLines(m_dir + "/threaded-a/digests.txt", &found);
    ASSERT_TRUE(found) << "threaded-a wrote no digest file";
    EXPECT_GT(digests.size(), size_t(kTourFrames)) << "frames from power-on, across the restart";
    for (size_t n = 0; n < digests.size(); ++n) {
        char number[32];
        std::snprintf(number, sizeof number, "%06zu ", n);
        ASSERT_EQ(digests[n].rfind(number, 0), 0u) << "line " << n + 1 << " of threaded-a: " << digests[n];
    }
    for (const char* other : {"threaded-b", "gx-sync"}) {
        const std::vector<std::string> theirs = ReadLines(m_dir + "/" + other + "/digests.txt", &found);
        ASSERT_TRUE(found) << other << " wrote no digest file";
        EXPECT_EQ(theirs.size(), digests.size()) << other << " presented a different number of frames";
        for (size_t n = 0; n < digests.size() && n < theirs.size(); ++n)
            ASSERT_EQ(theirs[n], digests[n]) << "frame " << n << " of " << other << " differs from threaded-a's";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SameRunTwice, ::testing::Values("shooter", "shooter_coop"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
