#pragma once
// Tests that read the frames a program run dumped: DumpedRunTest makes its own run in a scratch
// folder (its frames and cards), removed afterwards; LevelRunTest reads the level run that the tests
// of level 1_1's first seconds share (road_run.h).

#include "platform/image/png_io.h"
#include "platform/types.h"
#include "tests/mainroad/road_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/scratch_dir.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace mainroad_test {

// The frame dumped as number `n` into `folder`, as RGB rows; empty when there is none.
inline std::vector<u8> ReadDumpedFrame(const std::string& folder, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06d.png", n);
    std::vector<u8> rgb;
    u32 width = 0, height = 0;
    std::string error;
    if (!platform::read_png_rgb(folder + name, &rgb, &width, &height, &error)) return {};
    return rgb;
}

// Where level 1_1 begins in a run played with the shared way in and --log: the wait for the level
// that ends the way in (run_program.h FindWaitCame). Tests name the level's frames from there:
// level frame 0 is the first frame presented after the game reported the level's first frame.
inline WaitCame LevelStart(const std::string& output) {
    WaitCame start;
    FindWaitCame(output, "level 1_1", &start);
    return start;
}

class DumpedRunTest : public ScratchDirTest<> {
protected:
    // `shooter` on the virtual clock with --log, playing docs/examples/`script` for `frames` frames
    // with its cards in `cards`, then `more`; killed after `limitSeconds`.
    static ProgramRun PlayExample(const char* script, int frames, const std::string& cards,
                                  const std::vector<std::string>& more, int limitSeconds) {
        const std::string bin = shooter_test::BinaryDir();
        const std::string program = bin + "/shooter";
        struct stat st;
        EXPECT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
        std::vector<std::string> args = {"--disc", bin + "/disc", "--headless", "--clock", "virtual", "--input",
                                         std::string(shooter_test::SourceDir()) + "/docs/examples/" + script,
                                         "--frames", std::to_string(frames), "--cards", cards, "--log"};
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram(program, args, limitSeconds);
    }
    // Finds level 1_1's start in the output of a run with --log (the frame only when it presented
    // frames).
    void FindLevelStart(const ProgramRun& run) {
        m_levelStart = LevelStart(run.output);
        ASSERT_GE(m_levelStart.retrace, 0) << "no start of level 1_1 in the log:\n" << run.output;
    }
    // Frame `n` of level 1_1 (after FindLevelStart), as written under `<dir>/frames`.
    std::vector<u8> LevelFrame(int n) const {
        if (m_levelStart.frame < 0) return {};
        return ReadDumpedFrame(m_dir + "/frames", int(m_levelStart.frame) + n);
    }
    WaitCame m_levelStart;
};

// `shooter` played from power-on with docs/examples/start.input for kLevelRunFrames, with --log and
// the frames dumped: made once (by mainroad.LevelRun.Shooter under CTest) and read here.
class LevelRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(ReadRoadRun("shooter", RoadKind::Level, &m_level, &error)) << error;
        ASSERT_FALSE(m_level.run.timedOut) << m_level.run.output;
        ASSERT_EQ(m_level.run.status, 0) << m_level.run.output;
        m_levelStart = LevelStart(m_level.run.output);
        ASSERT_GE(m_levelStart.frame, 0) << "no start of level 1_1 in the log:\n" << m_level.run.output;
    }
    // Frame `n` of level 1_1 (0: the first presented after the level's first frame began).
    std::vector<u8> LevelFrame(int n) const {
        return ReadDumpedFrame(m_level.frames, int(m_levelStart.frame) + n);
    }
    RoadRun m_level;
    WaitCame m_levelStart;
};

} // namespace mainroad_test
