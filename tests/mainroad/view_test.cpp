// The level script's view in level 1_1: played from power-on with docs/examples/start.input and the
// pad idle, the level's script logs its break point once as the level starts, widens the field of
// view to 60 degrees four seconds in and narrows it back to 35 a second later. A wider view takes
// in more of the room: the far wall shrinks, so the left wall reaches further toward the middle of
// the picture.
#include "platform/image/png_io.h"
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u32 kViewFrameWidth = 640;
// A row through the far wall's upper part, left of where anything in the room stands.
constexpr u32 kRow = 190;

class LevelView : public mainroad_test::LevelRunTest {
protected:
    // Where the left (red) wall ends on the row: the first pixel from the left that is not red; -1
    // when the frame is missing or its first pixel is not red (the room is not showing).
    int LeftWallEdge(int n) const {
        const std::vector<u8> rgb = LevelFrame(n);
        if (rgb.size() < size_t(kRow + 1) * kViewFrameWidth * 3) return -1;
        const auto red = [&](u32 x) {
            const u8* p = &rgb[(size_t(kRow) * kViewFrameWidth + x) * 3];
            return p[0] > p[1] + 40 && p[0] > p[2] + 40;
        };
        if (!red(4)) return -1;
        for (u32 x = 4; x < kViewFrameWidth; ++x)
            if (!red(x)) return int(x);
        return int(kViewFrameWidth);
    }
};

TEST_F(LevelView, TheScriptBreaksOnceAndWidensTheViewFromFourToFiveSeconds) {
    const mainroad_test::ProgramRun& run = m_level.run;
    std::string missing;
    ASSERT_TRUE(mainroad_test::LinesInOrder(run.output, {"main: restarted, level 1_1", "break point!",
                                                         "main: level 1_1 running"},
                                            &missing))
        << missing << " in:\n"
        << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "break point!"), 1);

    // The first frame of the level that shows the room (after the fade from black): the level's
    // clock started about half a second before it.
    int first = -1;
    for (int n = 0; n < mainroad_test::kLevelRunFrames && first < 0; ++n)
        if (LeftWallEdge(n) >= 0) first = n;
    ASSERT_GE(first, 0) << "the room never shows";
    const int start = first - 30;
    const int before = LeftWallEdge(start + 200), wide = LeftWallEdge(start + 270), after = LeftWallEdge(start + 340);
    ASSERT_GT(before, 0);
    ASSERT_GT(after, 0);
    EXPECT_GT(wide, before + 40) << "4.5 s in the view is wider than at 3.3 s";
    // (The level's light, on before, shifts the edge by a pixel or two.)
    EXPECT_NEAR(after, before, 4) << "back to 35 degrees at 5.7 s";
    // Every frame from 4.2 to 4.8 s is the wide view; none from 5.2 s on.
    for (int n = start + 252; n <= start + 288; n += 6) EXPECT_GT(LeftWallEdge(n), before + 40) << "frame " << n;
    for (int n = start + 312; n <= start + 400; n += 8) EXPECT_NEAR(LeftWallEdge(n), before, 4) << "frame " << n;
}

} // namespace
