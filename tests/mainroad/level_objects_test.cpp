// Level 1_1's objects on screen: the program played from power-on with docs/examples/start.input
// loads the level without an error; once the level has run a few seconds its frames show the tank
// (olive) ahead on the left and the soldier (dark) ahead on the right, standing on the floor of the
// first room where the floor and the far wall would show without them; and the sample prop (slate
// blue) slides away from the player's start, turns a quarter and stands still.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Frames of the level: fewer than the run's retraces.
constexpr int kObjectsLastFrame = mainroad_test::kLevelRunFrames;

using LevelObjects = mainroad_test::LevelRunTest;

// The sample prop in a frame: its pixels below the far wall's foot (slate blue, which nothing else
// there is), the lowest row it reaches and its widest row.
struct PropSpan {
    int pixels = 0, bottom = 0, width = 0;
    bool operator==(const PropSpan&) const = default;
};
PropSpan PropIn(const std::vector<u8>& rgb) {
    PropSpan s;
    for (int y = 300; y < 448; ++y) {
        int row = 0;
        for (int x = 150; x < 500; ++x) {
            const u8* p = &rgb[(size_t(y) * 640 + size_t(x)) * 3];
            if (p[2] > p[0] + 30 && p[2] > p[1] + 10 && p[0] < 100 && p[2] < 170) ++row;
        }
        if (row == 0) continue;
        s.pixels += row;
        s.bottom = y;
        s.width = std::max(s.width, row);
    }
    return s;
}

TEST_F(LevelObjects, TheSoldierAndTheTankStandAndThePropSlidesAndTurnsInTheFirstRoom) {
    const mainroad_test::ProgramRun& run = m_level.run;

    // The level's load, from its restart to its first frame, logs no error.
    const size_t from = run.output.find("main: restarted, level 1_1");
    const size_t to = run.output.find("main: level 1_1 running");
    ASSERT_NE(from, std::string::npos) << run.output;
    ASSERT_NE(to, std::string::npos) << run.output;
    std::istringstream load(run.output.substr(from, to - from));
    for (std::string line; std::getline(load, line);) {
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
        EXPECT_EQ(line.find("refused"), std::string::npos) << line;
    }

    // The last frame written.
    std::vector<u8> rgb;
    for (int n = kObjectsLastFrame; n >= 0 && rgb.empty(); --n)
        rgb = LevelFrame(n);
    ASSERT_FALSE(rgb.empty());
    ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3);
    auto at = [&](int x, int y) { return &rgb[(size_t(y) * 640 + size_t(x)) * 3]; };
    // The tank's hull and turret: olive, green above red and well above blue.
    for (const auto& [x, y] : {std::pair{180, 300}, std::pair{120, 280}, std::pair{150, 215}}) {
        const u8* p = at(x, y);
        EXPECT_GT(int(p[1]), int(p[0])) << "tank at " << x << ", " << y;
        EXPECT_GT(int(p[1]), int(p[2]) + 20) << "tank at " << x << ", " << y;
    }
    // The soldier's body: dark where the far wall and the floor are bright.
    for (const auto& [x, y] : {std::pair{500, 240}, std::pair{492, 330}, std::pair{512, 330}}) {
        const u8* p = at(x, y);
        EXPECT_LT(int(p[0]) + p[1] + p[2], 3 * 48) << "soldier at " << x << ", " << y;
    }

    // The prop, in every fifth frame: first broadside and near (its foot low on the screen), then
    // broadside and farther (its foot higher), then edge-on; over the last hundred frames it stands
    // still. A frame whose slate blue spans far more than the prop does is passed over.
    enum Phase { NONE, NEAR, FAR, TURNED };
    Phase phase = NONE;
    std::vector<PropSpan> last;
    for (int n = 0; n < kObjectsLastFrame; n += 5) {
        const std::vector<u8> frame = LevelFrame(n);
        if (frame.size() != rgb.size()) continue;
        const PropSpan span = PropIn(frame);
        if (span.pixels == 0 || span.width > 150) continue;
        if (phase == NONE && span.width >= 80 && span.bottom >= 365) phase = NEAR;
        if (phase == NEAR && span.width >= 55 && span.width <= 75 && span.bottom <= 350) phase = FAR;
        if (phase == FAR && span.width <= 40) phase = TURNED;
        last.push_back(span);
    }
    EXPECT_EQ(phase, TURNED) << "near, slid away, turned";
    ASSERT_GE(last.size(), 20u);
    for (size_t i = last.size() - 20; i < last.size(); ++i)
        EXPECT_EQ(last[i], last.back()) << "standing still";
}

} // namespace
