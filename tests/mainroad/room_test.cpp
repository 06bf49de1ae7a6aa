// The first room on screen: the program played from power-on into level 1_1 shows, in its last frame
// before the level script's fog scene, the room of compartment 0 from the player's eye, standing at
// its start on the floor under the origin and facing +y (the eye 1.59 above the floor, just below the far wall's opening): the far wall ahead with the sky
// showing through its opening, the floor below, the ceiling above, the left and right walls at the
// sides, each in its own colour, and hardly a black pixel. Compartment 2, which the level script
// streams in after the level starts, shows its amber wall in the right part of the opening.
#include "platform/image/png_io.h"
#include "tests/mainroad/road_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program reads the main road's shared run (road_run.h), so the test needs no folder of its own.
using FirstRoom = ::testing::TestWithParam<const char*>;

TEST_P(FirstRoom, TheLastFrameShowsTheRoomFromThePlayersStart) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/" + GetParam();
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    // The main road's run with --log, shared with the tests that read its log.
    mainroad_test::RoadRun road;
    std::string readError;
    ASSERT_TRUE(mainroad_test::ReadRoadRun(GetParam(), mainroad_test::RoadKind::Logged, &road, &readError))
        << readError;
    const std::string& frames = road.frames;
    const mainroad_test::ProgramRun& run = road.run;
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_NE(run.output.find("main: level 1_1 running"), std::string::npos) << run.output;
    // The front end names no sky model; level 1_1 does.
    const std::string warning = "WARNING: no skybox mesh specified in level .crp file. Skybox drawing is disabled.";
    const size_t first = run.output.find(warning);
    EXPECT_NE(first, std::string::npos) << run.output;
    EXPECT_LT(first, run.output.find("main: level 1_16 running"));
    EXPECT_EQ(run.output.find(warning, first + 1), std::string::npos) << "level 1_1 has a sky";

    // The last frame written before the level script turns the distant sky red (six seconds into the
    // level: its frame 364; tests/mainroad/fog_test.cpp).
    constexpr int kLastBeforeFogScene = 358;
    mainroad_test::WaitCame level;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "level 1_1", &level)) << run.output;
    std::string last;
    for (long long n = 0; n <= level.frame + kLastBeforeFogScene; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06lld.png", n);
        if (stat((frames + name).c_str(), &st) != 0) break;
        last = frames + name;
    }
    ASSERT_FALSE(last.empty());
    std::vector<u8> rgb;
    u32 width = 0, height = 0;
    std::string error;
    ASSERT_TRUE(platform::read_png_rgb(last, &rgb, &width, &height, &error)) << error;
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 448u);
    auto at = [&](u32 x, u32 y) { return &rgb[(size_t(y) * width + x) * 3]; };

    size_t black = 0;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const u8* p = at(x, y);
            if (p[0] < 16 && p[1] < 16 && p[2] < 16) ++black;
        }
    EXPECT_LT(black, size_t(width) * height / 10) << "at least 90 % of the picture is not black";

    struct Point {
        const char* surface;
        u32 x, y;
        u8 rgb[3];
    } points[] = {
        // The floor above the band behind the level's subtitle, which is on screen then.
        {"floor", 320, 300, {0x80, 0x60, 0x40}},    {"ceiling", 320, 24, {0xC8, 0xC8, 0xC8}},
        {"left wall", 40, 224, {0xC0, 0x40, 0x40}}, {"right wall", 600, 224, {0x40, 0xC0, 0x40}},
    };
    for (const Point& point : points) {
        const u8* p = at(point.x, point.y);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(int(p[k]), int(point.rgb[k]), 24)
                << point.surface << " at " << point.x << ", " << point.y << ", channel " << k;
    }
    // The far wall ahead shows the shared block's texture below its opening: several colours, none
    // of the walls'.
    const u8* centre = at(320, 270);
    EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 3 * 32) << "the far wall is lit";
    int differing = 0;
    for (u32 x = 200; x < 440; x += 8) {
        const u8* p = at(x, 270);
        if (std::abs(int(p[0]) - int(centre[0])) + std::abs(int(p[1]) - int(centre[1])) +
                std::abs(int(p[2]) - int(centre[2])) > 24)
            ++differing;
    }
    EXPECT_GT(differing, 3) << "the far wall is textured";
    // The sky fills the opening: the level's sky model, blue, lighter towards the horizon.
    const u8 sky[3] = {0x73, 0xA0, 0xDC};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(int(at(320, 180)[k]), int(sky[k]), 24) << "the sky in the opening, channel " << k;
    const u8* high = at(320, 130);
    const u8* low = at(320, 215);
    EXPECT_LT(int(high[0]) + high[1] + high[2], int(low[0]) + low[1] + low[2]) << "the sky's gradient";
    // Compartment 2 beyond the opening, to the right of the view ahead.
    const u8 amber[3] = {0xFF, 0xC0, 0x40};
    for (const u32 y : {120u, 160u, 215u})
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(int(at(395, y)[k]), int(amber[k]), 24) << "compartment 2 at 395, " << y << ", channel " << k;
}

INSTANTIATE_TEST_SUITE_P(Programs, FirstRoom, ::testing::Values("shooter"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
