// Golden pictures through the rasteriser (tests/data/raster/rendermethods_*.png, reviewed once): a
// skinned quad bent by two bones, and a textured quad of the immediate drawer over a Gouraud strip.
// Both draw in view space with an orthographic projection onto a 96 x 96 corner of a dark grey
// frame: x and y in pixels from the picture's middle (y down).
#include "tests/rendermethods/method_test.h"

#include "lib/prism/drawimmediate.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "tests/raster/raster_fixture.h"
#include "tools/rendermethods/skin_fixture.h"

namespace rendermethods_test {
namespace {

constexpr u32 kSkinW = 96, kSkinH = 96;

class SkinAndDrawerPictures : public MethodTest {
protected:
    void SetUp() override {
        MethodTest::SetUp();
        platform::gx_set_executor(&executor);
        const gx::raster::Texel grey = 0xFF303030u;
        const u32 far = 0xFFFFFF;
        executor.efb().fill(0, 0, kSkinW, kSkinH, &grey, &far);
        GXSetViewport(0, 0, kSkinW, kSkinH, 0, 1);
        GXSetScissor(0, 0, kSkinW, kSkinH);
        Mtx44 p = {};
        p[0][0] = 2.0f / kSkinW, p[1][1] = -2.0f / kSkinH, p[2][2] = 0.01f, p[3][3] = 1.0f;
        GXSetProjection(p, GX_ORTHOGRAPHIC);
    }
    void TearDown() override {
        platform::gx_set_executor(nullptr);
        MethodTest::TearDown();
    }
    std::vector<u8> Picture() {
        GXDrawDone();
        return raster_test::capture(executor.efb(), kSkinW, kSkinH);
    }
    gx::raster::RasterExecutor executor;
};

TEST_F(SkinAndDrawerPictures, AQuadBentByTwoBones) {
    rm::SkinFixture f;
    f.method = "Kvt3_PlayerSkin_LitTextureObjectFog";
    // Bone 1 turns the top of the quad by 15 degrees about the quad's middle (8, 8) and lifts it by 4.
    const float c = 0.9659f, s = 0.2588f;
    f.palette = {rm::PaletteIdentity(),
                 {c, -s, 0, 8 - 8 * c + 8 * s, s, c, 0, 12 - 8 * s - 8 * c, 0, 0, 1, 0, 0, 0, 0, 1}};
    f.weights = {{{1, 0, 0}, {0, 0, 0}}, {{0.5f, 0.5f, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 0, 0}}};
    // Three rows of two vertices as a strip: bone 0, both bones, bone 1.
    f.vertices = {{0, 0, 0, 0, 0, 1},     {16, 0, 0, 0, 1, 1}, {0, 8, 0, 1, 0, 0.5f},
                  {16, 8, 0, 1, 1, 0.5f}, {0, 16, 0, 2, 0, 0}, {16, 16, 0, 2, 1, 0}};
    f.type = Prism::PT_TRIANGLESTRIP;
    // Model units to pixels: 3 to the unit, y up, the quad's middle in the picture's.
    const float mv[16] = {3, 0, 0, 0, 0, -3, 0, 0, 0, 0, 1, 0, -24, 24, -50, 1};
    std::copy(mv, mv + 16, f.mvMatrix);
    rm::SkinPrimitive prim(f);
    ASSERT_NE(prim.Prim(), nullptr);
    NewModel();
    prim.Draw();
    EXPECT_TRUE(raster_test::matches_golden("rendermethods_skin_two_bones", kSkinW, kSkinH, Picture(), 4));
}

TEST_F(SkinAndDrawerPictures, ATexturedQuadOverAGouraudStrip) {
    rm::Fixture textureSource;
    textureSource.method = "Kvt3_Msh_Texture1";
    rm::MemoryPrimitive holder(textureSource); // its texture reference
    ASSERT_NE(holder.Texture(0), nullptr);
    // The drawers draw in the space of the view-projection matrix: here view space itself. The quad
    // lies at the strip's depth and passes the less-or-equal test.
    PrismInternal::gGlobalViewProjectionMatrix.Set(MATRIX4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    auto* gouraud = new Prism::DrawGouraud;
    auto* textured = new Prism::DrawTextured;
    ASSERT_TRUE(gouraud->Init());
    ASSERT_TRUE(textured->Init());
    gouraud->Begin(Prism::PT_TRIANGLESTRIP);
    for (int i = 0; i <= 8; ++i) {
        const float x = -40.0f + 10.0f * float(i);
        gouraud->AddVertex(COORD3{x, -30, -50}, i % 2 ? 0xFF2020FFu : 0x2020FFFFu);
        gouraud->AddVertex(COORD3{x, 10, -50}, 0x20FF20FFu);
    }
    gouraud->End();
    textured->SetTexture(holder.Texture(0));
    textured->Begin(Prism::PT_TRIANGLESTRIP);
    textured->AddVertex(COORD3{-20, -15, -50}, 0xFFFFFFFFu, COORD2{0, 0});
    textured->AddVertex(COORD3{-20, 25, -50}, 0xFFFFFFFFu, COORD2{0, 1});
    textured->AddVertex(COORD3{20, -15, -50}, 0xFFFFFFFFu, COORD2{1, 0});
    textured->AddVertex(COORD3{20, 25, -50}, 0xFFFFFFFFu, COORD2{1, 1});
    textured->End();
    EXPECT_TRUE(raster_test::matches_golden("rendermethods_textured_over_gouraud", kSkinW, kSkinH, Picture(), 4));
    delete gouraud;
    delete textured;
}

} // namespace
} // namespace rendermethods_test
