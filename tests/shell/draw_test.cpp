// The shell's drawing of front-end objects on the graphics processor's journal: render contexts of
// nested groups, object colours, images with their texture corners, simple images, strings with
// their fonts (colour, 50 Hz scales, justification), the draw order, and packages with more groups
// than the context table holds.
#include "tests/shell/shell_fixture.h"

#include "platform/gx/gx_enums.h"
#include "source/FEEngine/fegroup.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/screen.h"
#include "source/shell/shellloader.h"
#include "tests/support/fe_builders.h"
#include "tools/shape/shape_writer.h"

namespace shell_test {
namespace {

using ShellDraw = ShellTest;

// A package of one image using the emblem texture, its texture corners given.
std::vector<u8> ShellDrawImagePackage(FEColor colour, FEVector2 upperLeft, FEVector2 lowerRight) {
    using namespace tools::fng;
    Package p;
    p.name = p.fileName = "Pic.fng";
    p.requests = {{0, "art\\emblem.tga", 1, 0}};
    Object image = Placed(FE_Image, "Image", 1, {0, 0, 1}, {64, 32, 1}, colour);
    image.resourceIndex = 0;
    Track ul, lr;
    ul.field = FE_TRACK_UPPER_LEFT;
    ul.keys = {{0, words(upperLeft)}};
    lr.field = FE_TRACK_LOWER_RIGHT;
    lr.keys = {{0, words(lowerRight)}};
    image.scripts[0].tracks.push_back(ul);
    image.scripts[0].tracks.push_back(lr);
    p.objects = {image};
    return write(p);
}

TEST_F(ShellDraw, AnImageIsATexturedQuadWithItsCornersAndColour) {
    Archive({{"Pic.fng", ShellDrawImagePackage(FEColor(255, 0, 0, 128), {0.25f, 0.5f}, {0.75f, 1.0f})},
             {"emblem.gsh", tools::shape::emblem_file()}});
    Start("Pic.fng");
    Step();
    ASSERT_NE(Active("Pic.fng"), nullptr);
    Draws();
    g_Shell.Draw();
    const std::vector<gfx_test::SentDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 1u) << Reports();
    ASSERT_EQ(draws[0].vertices.size(), 4u);
    // The quad's corners go as the strip 0, 1, 3, 2: top left, top right, bottom left, bottom right
    // of a 64 x 32 quad at the screen's centre (640 x 448: 320 - 32 ... 224 - 15 ...).
    const float expected[4][4] = {{288, 224 - 14.933333f, 0.25f, 0.5f},
                                  {352, 224 - 14.933333f, 0.75f, 0.5f},
                                  {288, 224 + 14.933333f, 0.25f, 1.0f},
                                  {352, 224 + 14.933333f, 0.75f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        const DecodedVertex& v = draws[0].vertices[i];
        EXPECT_NEAR(v.pos[0], expected[i][0], 0.01f) << i;
        EXPECT_NEAR(v.pos[1], expected[i][1], 0.01f) << i;
        EXPECT_FLOAT_EQ(v.tex[0][0], expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v.tex[0][1], expected[i][3]) << i;
        // (b, g, r, a) = (255, 0, 0, 128) in the root context: 0x0000FF80.
        EXPECT_EQ((v.clr[0].r << 24 | v.clr[0].g << 16 | v.clr[0].b << 8 | v.clr[0].a), 0x0000FF80) << i;
    }
}

} // namespace
} // namespace shell_test
