// Level 1_1's objects on screen: the program played from power-on with docs/examples/start.input
// loads the level without an error; once the level has run a few seconds its frames show the tank
// (olive) ahead on the left and the soldier ahead on the right, standing on the floor of the first
// room where the floor and the far wall would show without them, its front lit like the wall beside
// it and brighter while the level script's light is on; and the sample prop (slate blue) slides away
// from the player's start, turns a quarter and stands still.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
// The soldier's face, seen from the player's start, and the right wall beside the soldier: mean
// colours and luminance.
struct Patch {
    double r = 0, g = 0, b = 0;
    double Luminance() const { return 0.3 * r + 0.59 * g + 0.11 * b; }
    bool Skin() const { return r > g && g > b; }
};
Patch PatchIn(const std::vector<u8>& rgb, int x0, int y0, int x1, int y1) {
    Patch p;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) {
            const u8* q = &rgb[(size_t(y) * 640 + size_t(x)) * 3];
            p.r += q[0], p.g += q[1], p.b += q[2];
        }
    p.r /= n, p.g /= n, p.b /= n;
    return p;
}
Patch SoldierFace(const std::vector<u8>& rgb) {
    return PatchIn(rgb, 494, 204, 514, 216);
}
Patch WallBesideTheSoldier(const std::vector<u8>& rgb) {
    return PatchIn(rgb, 560, 150, 620, 200);
}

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
    // The soldier's body stands where the far wall and the floor would show: their colours are not
    // there.
    for (const auto& [x, y] : {std::pair{500, 240}, std::pair{492, 330}, std::pair{512, 330}}) {
        const u8* p = at(x, y);
        EXPECT_FALSE(p[1] > p[0] + 60 && p[1] > p[2] + 60) << "the green wall at " << x << ", " << y;
        EXPECT_FALSE(p[0] > 110 && p[0] > p[2] + 40 && p[1] < p[0] - 15) << "the floor at " << x << ", " << y;
    }
    // Its face is lit by the room's lights as the wall beside it is: not the ambient light alone,
    // which leaves it at a quarter of the wall's brightness.
    const Patch face = SoldierFace(rgb), wall = WallBesideTheSoldier(rgb);
    EXPECT_TRUE(face.Skin()) << face.r << " " << face.g << " " << face.b;
    EXPECT_GT(face.Luminance(), 0.6 * wall.Luminance())
        << "face " << face.Luminance() << ", wall " << wall.Luminance();
    EXPECT_LT(face.Luminance(), 1.2 * wall.Luminance())
        << "face " << face.Luminance() << ", wall " << wall.Luminance();
    // The level script's light, between the player's start and the soldier, brightens the face while
    // it is on, and the face darkens again when it goes off: among the frames that show the face in
    // its place, some are much brighter than the last one, and a later one is as dark as the last.
    int brightest = -1;
    double brightestLuminance = 0.0;
    bool darkAgain = false;
    for (int n = 0; n < kObjectsLastFrame; n += 2) {
        const std::vector<u8> frame = LevelFrame(n);
        if (frame.size() != rgb.size()) continue;
        const Patch p = SoldierFace(frame);
        if (!p.Skin()) continue;
        if (p.Luminance() > brightestLuminance) brightestLuminance = p.Luminance(), brightest = n;
        if (brightest >= 0 && n > brightest && std::abs(p.Luminance() - face.Luminance()) < 3.0)
            darkAgain = true;
    }
    EXPECT_GT(brightestLuminance, face.Luminance() + 25.0) << "frame " << brightest;
    EXPECT_TRUE(darkAgain) << "after frame " << brightest;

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
