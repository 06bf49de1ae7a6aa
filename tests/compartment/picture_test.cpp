// Golden pictures through the rasteriser (tests/data/raster/compartment_*.png, reviewed once): a
// written room culled and drawn through the game's screen and draw context from a camera at the
// origin looking along +y, z up, as the game draws a view, into a 160 x 112 view port.

#include "tests/compartment/draw_fixture.h"

#include "lib/prism/viewport.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "source/screen.h"
#include "tests/raster/raster_fixture.h"
#include "tools/compartment/sample_compartments.h"

#include <array>

namespace compartment_test {
namespace {

namespace tc = tools::compartment;

constexpr u32 kPictureW = 160, kPictureH = 112;
constexpr float kDegreesToRadians = 0.017453294f;

class Pictures : public CompartmentTest {
protected:
    void SetUp() override {
        CompartmentTest::SetUp();
        platform::gx_set_executor(&executor);
        g_screen.SetCurrent();
        CLightCache::ResetClass();
    }
    void TearDown() override {
        g_pFrustum = nullptr;
        g_screen.Shutdown();
        platform::gx_set_executor(nullptr);
        CompartmentTest::TearDown();
    }

    // One view of `compartment` with `lights` visible, as the game loop and the scene draw it.
    std::vector<u8> DrawRoom(CCompartment& compartment, std::vector<CLight*> lights) {
        CCamera camera;
        camera.m_near = 0.4f;
        camera.m_far = 200.0f;
        const float fov = 35.0f * kDegreesToRadians;
        camera.SetPerspective(fov, fov * 0.75f);
        camera.AttemptUpdate(1.0f);
        CViewport viewport;
        viewport.SetRect(0.0f, 0.0f, float(kPictureW), float(kPictureH));
        CFrustum frustum;
        frustum.Set(camera, g_screen, viewport);
        frustum.Transform(camera.m_tmLocalToWorld);
        CLight* storage[20] = {};
        pvx::fast_vec<CLight*> visible(storage, 20);
        for (CLight* light : lights)
            visible.push_back(light);

        CDrawContext* dc = g_screen.NewDrawContext(camera, viewport);
        EXPECT_NE(dc, nullptr);
        if (!dc) return {};
        dc->SetFrustum(&frustum);
        dc->SetVisibleLists(&visible, nullptr, nullptr);
        dc->BeginDraw(true);
        dc->InitCommands();
        compartment.Draw(*dc);
        dc->ExecCommands();
        dc->EndDraw();
        GXDrawDone();
        g_screen.DeleteDrawContext(dc);
        return raster_test::capture(executor.efb(), kPictureW, kPictureH);
    }

    gx::raster::RasterExecutor executor;
};

// The lit room: every surface white-textured over its vertex colour, a point light low in the
// middle of the room (block 4) brightening the floor and the walls near it.
TEST_F(Pictures, ARoomLitByAPointLight) {
    tc::Room room;
    room.farTexture.clear();
    room.litSurfaces = true;
    room.cells = 8;
    room.colours[4] = 0x505068FFu; // the far wall
    Built c(tc::RoomCompartment(room));
    ASSERT_TRUE(c.initialised) << Captured();
    // Low over the floor, right of the middle: it reaches the floor, the ceiling and the right wall,
    // not the left or the far wall.
    CLight light;
    light.SetPosition(CVector3(1.5f, 5.0f, -1.2f));
    light.SetRadius(4.0f);
    light.SetColour(CNormColor(255, 224, 160, 1));

    const std::vector<u8> lit = DrawRoom(*c, {&light});
    EXPECT_TRUE(raster_test::matches_golden("compartment_lit_room", kPictureW, kPictureH, lit, 4));
    EXPECT_EQ(CLightCache::ms_CompartmentLights.GetLight(0).x.get(), 1.5f) << "the room's light was copied";

    // Without the light the same view shows the vertex colours alone: darker where the light was.
    CLightCache::ResetClass();
    const std::vector<u8> unlit = DrawRoom(*c, {});
    ASSERT_EQ(unlit.size(), lit.size());
    auto luminance = [](const std::vector<u8>& rgba, u32 x, u32 y) {
        const u8* p = &rgba[(size_t(y) * kPictureW + x) * 4];
        return int(p[0]) + int(p[1]) + int(p[2]);
    };
    const u32 floorX = kPictureW / 2 + 8, floorY = kPictureH - 20;
    EXPECT_GT(luminance(lit, floorX, floorY), luminance(unlit, floorX, floorY) + 60);
    EXPECT_EQ(luminance(lit, 8, kPictureH / 2), luminance(unlit, 8, kPictureH / 2)) << "the left wall: not reached";
    EXPECT_EQ(luminance(lit, kPictureW / 2, kPictureH / 2), luminance(unlit, kPictureW / 2, kPictureH / 2))
        << "the far wall: not reached";
}

// Solids stand in the room: a block ahead of the camera and a ramp to its left show in their own
// colours where the plain room shows its far wall and floor, and nowhere else.
TEST_F(Pictures, BlocksAndARampStandInTheRoom) {
    tc::Room plain;
    plain.farTexture.clear();
    plain.cells = 16;
    plain.litSurfaces = true;
    tc::Room solids = plain;
    tc::Room::Solid block;
    block.min[0] = -0.5f, block.min[1] = 6.0f, block.min[2] = -2.0f;
    block.max[0] = 0.5f, block.max[1] = 7.0f, block.max[2] = 0.5f;
    block.colour = 0x108010FFu;
    tc::Room::Solid ramp = block;
    ramp.min[0] = -3.0f, ramp.max[0] = -2.0f, ramp.min[1] = 4.0f, ramp.max[1] = 8.0f, ramp.max[2] = -1.0f;
    ramp.ramp = true;
    solids.solids = {block, ramp};
    std::vector<u8> pictures[2];
    for (int i = 0; i < 2; ++i) {
        Built c(tc::RoomCompartment(i == 0 ? plain : solids));
        ASSERT_TRUE(c.initialised) << Captured();
        pictures[i] = DrawRoom(*c, {});
    }
    auto pixel = [](const std::vector<u8>& rgba, u32 x, u32 y) {
        const u8* p = &rgba[(size_t(y) * kPictureW + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const u32 mid = kPictureW / 2;
    const std::array<int, 3> blockPixel = pixel(pictures[1], mid, kPictureH / 2);
    EXPECT_NE(blockPixel, pixel(pictures[0], mid, kPictureH / 2)) << "the block hides the far wall";
    EXPECT_GT(blockPixel[1], blockPixel[0] + 40) << "in its own green";
    EXPECT_NE(pixel(pictures[1], mid - 36, kPictureH - 30), pixel(pictures[0], mid - 36, kPictureH - 30))
        << "the ramp lies over the floor to the left";
    EXPECT_EQ(pixel(pictures[1], kPictureW - 6, kPictureH / 2), pixel(pictures[0], kPictureW - 6, kPictureH / 2))
        << "the right wall is untouched";
}

} // namespace
} // namespace compartment_test
