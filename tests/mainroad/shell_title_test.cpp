// The front end's title as `shooter` shows it on the main road (the stored run with --log of
// road_run.h): ten frames after the title comes up, compared with tests/data/shell/title.png. The
// title shows its emblem and the localised "SAMPLE DISC" and "PRESS START" in the shell's font
// (the texture and font of the shell archive, the strings of "Global@ENGLISH@shell.loc").
//
// The picture changes whenever the title gains something to see. Regenerate it with
//   scripts/update-goldens
// (which runs this test with SHOOTER_UPDATE_GOLDENS=1), look at it, and commit it.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/road_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/golden_image.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShellTitle, ShowsTheEmblemAndTheLocalisedTextInTheShellsFont) {
    mainroad_test::RoadRun road;
    std::string error;
    ASSERT_TRUE(mainroad_test::ReadRoadRun("shooter", mainroad_test::RoadKind::Logged, &road, &error))
        << error;
    const std::string& output = road.run.output;
    EXPECT_EQ(mainroad_test::CountLines(output, "shell: pushed shell.fng"), 1) << output;
    EXPECT_EQ(mainroad_test::CountLines(output, "No entry in localize.txt"), 0) << output;
    EXPECT_EQ(mainroad_test::CountLines(output, "** Texture"), 0) << output;
    EXPECT_EQ(mainroad_test::CountLines(output, "** Font"), 0) << output;
    EXPECT_EQ(mainroad_test::CountLines(output, "RenderImage: NULL sprite!"), 0) << output;

    mainroad_test::WaitCame title;
    ASSERT_TRUE(mainroad_test::FindWaitCame(output, "screen shell.fng", &title)) << output;
    const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(road.frames, int(title.frame) + 10);
    ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "the title's frame is missing";
    EXPECT_TRUE(shooter_test::MatchesGoldenRgb("shell", "title", 640, 448, rgb, {4, 64}));
}

} // namespace
