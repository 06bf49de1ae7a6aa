// The same run twice gives the same frames and the same sound, byte for byte: each program played
// from power-on with docs/examples/tour.input on the virtual clock (the front end, the restart into
// level 1_1, a step, a turn, the rifle fired, a walk with a turn), three times at once: twice with
// the graphics processor on its own thread and once on the game's thread (--gx-sync). Every dumped
// frame and the WAV file of all three must be identical. The runs stop 100 frames after the tour's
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
        std::vector<std::string> args = {"--disc",      bin + "/disc", "--headless", "--clock", "virtual",
                                         "--input",     input,         "--frames",   std::to_string(kTourFrames),
                                         "--dump-frames", dir + "/frames", "--audio", "wav:" + dir + "/sound.wav",
                                         "--cards",     dir + "/cards"};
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

    int frames = 0;
    for (;; ++frames) {
        char name[32];
        std::snprintf(name, sizeof name, "/frames/frame_%06d.png", frames);
        const std::string first = ReadWholeFile(m_dir + "/threaded-a" + name, &found);
        if (!found) break;
        for (const char* other : {"threaded-b", "gx-sync"}) {
            bool there = false;
            const std::string frame = ReadWholeFile(m_dir + "/" + other + name, &there);
            ASSERT_TRUE(there) << other << " has no " << name;
            ASSERT_TRUE(frame == first) << name << " of " << other << " differs from threaded-a's";
        }
    }
    EXPECT_GT(frames, kTourFrames) << "frames from power-on, across the restart";
    for (const char* other : {"threaded-b", "gx-sync"}) {
        char name[32];
        std::snprintf(name, sizeof name, "/frames/frame_%06d.png", frames);
        EXPECT_NE(stat((m_dir + "/" + other + name).c_str(), &st), 0) << other << " dumped more frames";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SameRunTwice, ::testing::Values("shooter", "shooter_coop"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
