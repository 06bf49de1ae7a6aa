// Golden pictures through the rasteriser (tests/data/raster/rendermethods_*.png, reviewed once):
// point-lit vertex colour, a sphere map, both three-layer modes, falloff towards edge-on, a lit mesh.
// Each draws a grid of triangles in view space with an orthographic projection onto a 96 x 96 corner
// of a dark grey frame: x and y in pixels from the picture's middle (y down), z -50; the eye is at
// the view-space origin, over the middle.
#include "tests/rendermethods/method_test.h"

#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "source/display/globalcolormodifier.h"
#include "tests/raster/raster_fixture.h"

#include <cmath>
#include <functional>

namespace rendermethods_test {
namespace {

constexpr u32 W = 96, H = 96;

struct Normal {
    float x, y, z;
};

void Put16(std::vector<u8>& out, int v) {
    out.push_back(u8(u16(v) >> 8));
    out.push_back(u8(v));
}

// A grid of cells x cells quads over [x0, x0 + size] x [y0, y0 + size] (view space), as a triangle
// list, with the normal a function of the position (0..1 across the grid), and texture coordinates
// 0..1. Compartments store positions from the offset, meshes around the model-view translation.
void Grid(rm::Fixture& f, float x0, float y0, float size, int cells,
          const std::function<Normal(float, float)>& normal, u32 colour = 0xFFFFFFFF) {
    const bool mesh = rm::IsMeshMethod(f.method);
    f.vertices = cells * cells * 6;
    f.type = Prism::PT_TRIANGLELIST;
    for (auto* v : {&f.positions, &f.colours, &f.normals, &f.uvs[0], &f.uvs[1], &f.uvs[2]})
        v->clear();
    const int corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (int cy = 0; cy < cells; ++cy)
        for (int cx = 0; cx < cells; ++cx)
            for (const auto& c : corners) {
                const float u = float(cx + c[0]) / float(cells), v = float(cy + c[1]) / float(cells);
                const float local[2] = {u * size - (mesh ? size / 2 : 0), v * size - (mesh ? size / 2 : 0)};
                Put16(f.positions, int(std::lround(local[0] * 256.0f)));
                Put16(f.positions, int(std::lround(local[1] * 256.0f)));
                Put16(f.positions, 0);
                f.colours.insert(f.colours.end(),
                                 {u8(colour >> 24), u8(colour >> 16), u8(colour >> 8), u8(colour)});
                const Normal n = normal(u, v);
                f.normals.insert(f.normals.end(),
                                 {u8(s8(std::lround(n.x * 64))), u8(s8(std::lround(n.y * 64))),
                                  u8(s8(std::lround(n.z * 64)))});
                for (auto& uv : f.uvs) {
                    Put16(uv, int(u * 1024));
                    Put16(uv, int(v * 1024));
                }
            }
    // From picture pixels to view space.
    x0 -= float(W) / 2;
    y0 -= float(H) / 2;
    if (mesh) {
        f.mvMatrix[12] = x0 + size / 2;
        f.mvMatrix[13] = y0 + size / 2;
        f.mvMatrix[14] = -50.0f;
    } else {
        f.offset[0] = x0;
        f.offset[1] = y0;
        f.offset[2] = -50.0f;
    }
}

Normal Facing(float, float) {
    return {0, 0, 1};
}

// Normals bulging out of the grid's middle like a dome.
Normal Dome(float u, float v) {
    const float x = (u - 0.5f) * 1.6f, y = (v - 0.5f) * 1.6f;
    const float z = std::sqrt(std::max(0.0f, 1.0f - 0.5f * (x * x + y * y)));
    const float l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

class Pictures : public MethodTest {
protected:
    void SetUp() override {
        MethodTest::SetUp();
        platform::gx_set_executor(&executor);
        const gx::raster::Texel grey = 0xFF303030u;
        const u32 far = 0xFFFFFF;
        executor.efb().fill(0, 0, W, H, &grey, &far);
    }
    void TearDown() override {
        platform::gx_set_executor(nullptr);
        MethodTest::TearDown();
    }
    void Draw(const rm::Fixture& f) {
        auto prim = Make(f);
        GXSetViewport(0, 0, W, H, 0, 1);
        GXSetScissor(0, 0, W, H);
        Mtx44 p = {};
        p[0][0] = 2.0f / W, p[1][1] = -2.0f / H, p[2][2] = 0.01f, p[3][3] = 1.0f;
        GXSetProjection(p, GX_ORTHOGRAPHIC);
        NewModel();
        prim->Draw();
        GXDrawDone();
    }
    std::vector<u8> Picture() { return raster_test::capture(executor.efb(), W, H); }
    gx::raster::RasterExecutor executor;
};

TEST_F(Pictures, PointLitVertexColour) {
    rm::Fixture f;
    f.method = "Kvt3_Cpt_Texture1";
    f.block = 4;
    f.textureColours[0] = 0xFFFFFFFF;
    Grid(f, 8, 8, 80, 8, Facing, 0x202040FF);
    // A red light over the upper left and a green one over the lower right, 10 above the surface.
    f.lights = {rm::Light{255, 40, 40, 30, -20, -20, -40}, rm::Light{40, 255, 40, 50, 20, 20, -40}};
    f.activeLights[0] = 0;
    f.activeLights[1] = 1;
    Draw(f);
    EXPECT_TRUE(raster_test::matches_golden("rendermethods_point_lit", W, H, Picture(), 4));
}

TEST_F(Pictures, SphereMap) {
    rm::Fixture f;
    f.method = "Kvt3_Cpt_Texture1Envmap";
    f.block = 3;
    f.textureColours[0] = 0x202020FF;
    f.textureSize = 32;
    Grid(f, 8, 8, 80, 12, Dome, 0x808080FF);
    Draw(f);
    EXPECT_TRUE(raster_test::matches_golden("rendermethods_sphere_map", W, H, Picture(), 4));
}

TEST_F(Pictures, ThreeLayerModes) {
    // Red under a half-transparent green under opaque-at-the-top blue fading downwards: mode 6 on the
    // left, the other mode on the right.
    for (float mode : {6.0f, 0.0f}) {
        rm::Fixture f;
        f.method = "Kvt3_Cpt_Texture2Lightmap";
        f.block = 3;
        f.renderFlags[2] = mode;
        f.textureColours[0] = 0xFF0000FF;
        f.textureColours[1] = 0x00FF0080;
        f.textureColours[2] = 0x0000FF40;
        Grid(f, mode == 6.0f ? 4 : 52, 8, 40, 2, Facing, 0x808080FF);
        Draw(f);
    }
    EXPECT_TRUE(raster_test::matches_golden("rendermethods_three_layer", W, H, Picture(), 4));
}

TEST_F(Pictures, FalloffTowardsEdgeOn) {
    // Normals turn from facing the eye (left) to edge-on (right); the alpha fades and the alpha test
    // drops what is nearly edge-on.
    rm::Fixture f;
    f.method = "Kvt3_Cpt_Falloff_Texture1";
    f.block = 3;
    f.textureColours[0] = 0xFFC080FF;
    f.blend = Prism::ABM_BLEND;
    Grid(f, 8, 8, 80, 10, [](float u, float) {
        return Normal{std::sin(u * 1.5707963f), 0, std::cos(u * 1.5707963f)};
    });
    Draw(f);
    EXPECT_TRUE(raster_test::matches_golden("rendermethods_falloff", W, H, Picture(), 4));
}

TEST_F(Pictures, LitMesh) {
    rm::Fixture f;
    f.method = "Kvt3_Msh_Texture1";
    f.block = 4;
    f.textureColours[0] = 0xFFFFFFFF;
    Grid(f, 8, 8, 80, 12, Dome, 0xFFFFFFFF);
    // A warm light from the upper left and a cool one from the right, dim ambient.
    const float block[28] = {-0.6f, -0.6f, 0.5f, 0, 1,    0,    0.3f, 0, 0, 0, 0, 0, //
                             0.9f,  0.6f,  0.3f, 0, 0.2f, 0.3f, 0.6f, 0, 0, 0, 0, 0, //
                             0.1f,  0.1f,  0.1f, 0};
    std::copy(block, block + 28, f.lightBlock);
    Draw(f);
    EXPECT_TRUE(raster_test::matches_golden("rendermethods_lit_mesh", W, H, Picture(), 4));
}

TEST_F(Pictures, MeshFadesByTheColourScaleAlpha) {
    // An opaque red square over the dark grey frame, unlit and lit, drawn with the colour scale's
    // alpha at 0.5, then at 1 again: half-way to the frame, then opaque (the fade left nothing behind).
    struct Case {
        int block;
        float alpha;
        u8 red;
    } cases[] = {{3, 0.5f, 0x98}, {4, 0.5f, 0x98}, {3, 1.0f, 0xFF}, {4, 0.0f, 0x30}};
    for (const Case& c : cases) {
        const gx::raster::Texel grey = 0xFF303030u;
        const u32 far = 0xFFFFFF;
        executor.efb().fill(0, 0, W, H, &grey, &far);
        rm::Fixture f;
        f.method = "Kvt3_Msh_Texture1";
        f.block = c.block;
        f.textureColours[0] = 0xFF0000FF;
        Grid(f, 8, 8, 80, 2, Facing, 0xFFFFFFFF);
        std::fill(f.lightBlock, f.lightBlock + 28, 0.0f);
        std::fill(f.lightBlock + 24, f.lightBlock + 27, 1.0f); // white ambient light only
        GlobalColorModifier::SetScale(CNormColor(1.0f, 1.0f, 1.0f, c.alpha));
        Draw(f);
        GlobalColorModifier::SetDefaults();
        const std::vector<u8> picture = Picture();
        const u8* middle = &picture[(size_t(H / 2) * W + W / 2) * 4];
        EXPECT_NEAR(middle[0], c.red, 3) << "block " << c.block << ", alpha " << c.alpha;
        EXPECT_NEAR(middle[1], c.alpha < 1.0f ? 0x30 * (1.0f - c.alpha) : 0, 3)
            << "block " << c.block << ", alpha " << c.alpha;
    }
}

} // namespace
} // namespace rendermethods_test
