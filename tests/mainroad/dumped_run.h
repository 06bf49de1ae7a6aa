#pragma once
// Tests that read the frames a program run dumped: DumpedRunTest makes its own run in a scratch
// folder (its frames and cards), removed afterwards; LevelRunTest reads the level run that the tests
// of level 1_1's first seconds share (road_run.h).

#include "platform/image/png_io.h"
#include "platform/types.h"
#include "tests/mainroad/road_run.h"
#include "tests/mainroad/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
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

class DumpedRunTest : public ScratchDirTest<> {
protected:
    // The frame written as number `n` under `<dir>/frames`.
    std::vector<u8> Frame(int n) const { return ReadDumpedFrame(m_dir + "/frames", n); }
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
    }
    std::vector<u8> Frame(int n) const { return ReadDumpedFrame(m_level.frames, n); }
    RoadRun m_level;
};

} // namespace mainroad_test
