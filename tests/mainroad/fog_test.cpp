// Level 1_1's fog scene: the program played from power-on with docs/examples/start.input reaches the
// level, whose script turns the fog red (start 20, end 60, colour 200, 40, 40) six seconds in and
// puts the level's own fog back two seconds later. In the opening of the first room's far wall the
// sky lies beyond 20 units, so it takes the red fog in that window; the room's walls lie nearer and
// keep their colours. Before and after, the sky shows as the level's own fog leaves it.
//
// The render context takes fog colours with every channel halved, and the graphics processor gets
// them as they are: the red reaches the screen as (100, 20, 20).
#include "tests/mainroad/dumped_run.h"
#include "tools/script/level_script.h"

#include <gtest/gtest.h>

namespace {

// Frames of the level: the red fog holds from about frame 364 to 483. The windows below stay clear
// of both edges.
constexpr int kBeforeFirst = 308, kBeforeLast = 348;
constexpr int kRedFirst = 388, kRedLast = 468;
constexpr int kAfterFirst = 508, kAfterLast = 548;

struct Rgb {
    int r, g, b;
};

class FogScene : public mainroad_test::LevelRunTest {
protected:
    Rgb At(const std::vector<u8>& rgb, int x, int y) const {
        const u8* p = &rgb[(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

TEST_F(FogScene, DistantSkyTurnsRedForTwoSecondsThenTheLevelsFogReturns) {
    static_assert(tools::script::kSampleFogTicks == 360 && tools::script::kSampleFogDefaultTicks == 120);
    static_assert(kAfterLast < mainroad_test::kLevelRunFrames);
    // The sky in the opening (left of compartment 2's wall), and the room's walls and floor.
    const int sky[][2] = {{240, 110}, {280, 150}, {320, 180}, {300, 210}};
    const int near[][2] = {{40, 224}, {600, 224}, {320, 420}, {320, 24}};
    const std::vector<u8> reference = LevelFrame(kBeforeFirst);
    ASSERT_FALSE(reference.empty()) << "frame " << kBeforeFirst << " is missing";

    for (int n = kBeforeFirst; n <= kAfterLast; n += 10) {
        const bool red = n >= kRedFirst && n <= kRedLast;
        if (!red && !(n <= kBeforeLast || n >= kAfterFirst)) continue; // the edges of the window
        const std::vector<u8> frame = LevelFrame(n);
        ASSERT_FALSE(frame.empty()) << "frame " << n << " is missing";
        // From 7 s in the level script's motion blur lays the previous frame, through its 16-bit
        // copy, over each frame: a still picture may move by a few levels then.
        const int tolerance = n >= tools::script::kSampleBlurTicks ? 6 : 2;
        for (const auto& p : sky) {
            const Rgb c = At(frame, p[0], p[1]);
            if (red) {
                EXPECT_GT(c.r, c.g + 25) << "red fog over the sky at " << p[0] << ", " << p[1] << ", frame " << n;
                EXPECT_GT(c.r, c.b + 15) << "red fog over the sky at " << p[0] << ", " << p[1] << ", frame " << n;
            } else {
                // The level's own fog: the sky as it shows before the scene, blue.
                const Rgb was = At(reference, p[0], p[1]);
                EXPECT_GT(c.b, c.r + 60) << "the sky at " << p[0] << ", " << p[1] << ", frame " << n;
                EXPECT_NEAR(c.r, was.r, tolerance) << "frame " << n;
                EXPECT_NEAR(c.g, was.g, tolerance) << "frame " << n;
                EXPECT_NEAR(c.b, was.b, tolerance) << "frame " << n;
            }
        }
        // Nearer than 20 units: no red fog.
        for (const auto& p : near) {
            const Rgb c = At(frame, p[0], p[1]), was = At(reference, p[0], p[1]);
            EXPECT_NEAR(c.r, was.r, tolerance) << "the room at " << p[0] << ", " << p[1] << ", frame " << n;
            EXPECT_NEAR(c.g, was.g, tolerance) << "the room at " << p[0] << ", " << p[1] << ", frame " << n;
            EXPECT_NEAR(c.b, was.b, tolerance) << "the room at " << p[0] << ", " << p[1] << ", frame " << n;
        }
    }
}

} // namespace
