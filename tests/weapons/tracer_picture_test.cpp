// The sample disc's rifle rounds fired across a camera's view and drawn through the rasteriser, as
// the game draws a view: the tracer shows as a white strip along the bullet's path once its delay has
// passed, and a bullet stopped by a wall draws its last tracer up to the wall.
#include "lib/system/filesys.h"
#include "platform/dvd/dvd_host.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/frustum.h"
#include "source/screen.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "source/volume/collisiontable.h"
#include "source/weapons/weaponfactory.h"
#include "tests/raster/raster_fixture.h"
#include "tests/support/scene_level.h"
#include "tests/support/test_paths.h"
#include "tests/weapons/weapons_fixture.h"
#include "tools/cdb/cdb_scenes.h"
#include "tools/level/level_writer.h"
#include "tools/weapons/sample_weapons.h"

#include <cmath>
#include <cstring>
#include <random>

namespace weapons_test {
namespace {

constexpr u32 kW = 160, kH = 112;
constexpr float kDegreesToRadians = 0.017453294f;
constexpr float kFov = 35.0f * kDegreesToRadians;
constexpr float kDepth = 20.0f; // the bullets fly across the view at y = 20
constexpr int kPictureRifle = 5;

// A wall x = 1 facing -x, 40 wide and 20 high around the view's middle.
tools::cdb::Image PictureWall() {
    tools::cdb::Soup soup;
    soup.vertices = {{1, 30, -10}, {1, 10, -10}, {1, 10, 10}, {1, 30, 10}};
    tools::cdb::Tri a, b;
    a.vertex[0] = 0, a.vertex[1] = 1, a.vertex[2] = 2;
    b.vertex[0] = 0, b.vertex[1] = 2, b.vertex[2] = 3;
    soup.tris = {a, b};
    return tools::cdb::build_from_soup(soup);
}

class TracerPicture : public WeaponsTest {
protected:
    void SetUp() override {
        WeaponsTest::SetUp();
        platform::gx_set_executor(&executor);
        g_screen.SetCurrent();
        // The sample disc's tracer texture, as a plain disc file.
        static const unsigned run = std::random_device{}();
        static int serial = 0;
        m_dir = std::filesystem::path(shooter_test::BinaryDir()) / "test-weapons" /
                ("disc" + std::to_string(run) + "_" + std::to_string(serial++));
        std::filesystem::remove_all(m_dir);
        tools::level::put_file(m_dir, "data/tracer.gsh", tools::weapons::TracerShapeFile());
        std::string error;
        ASSERT_TRUE(platform::dvd_mount(m_dir.string(), "", &error)) << error;
        FILESYS_setmemcallbacks(Pvx_alloc, Pvx_free);
        ASSERT_EQ(FILESYS_init(0, 1200, 0), 1);
        TLT_Reset();
        CProjectileBullet::InitClass(&g_screen);
        ASSERT_NE(CProjectileBullet::s_pTracerTexture, nullptr) << Captured();

        // The sample disc's bullet records.
        SWeaponParamsFile file;
        ASSERT_TRUE(Parse(tools::weapons::Write(tools::weapons::SampleFile()), WEAPON_PARAMS_READ_BULLETS, file));
        g_BulletFactory.Init();
        g_pBulletFactory = &g_BulletFactory;
        std::memcpy(g_BulletFactory.GetProjectileTable().data(), file.projectiles.data(),
                    36 * sizeof(ProjectileBulletProperties_struct));
        m_savedTable = g_theCollisionTable;
        *CollisionTableEntry(CLSN_WORLD, CLSN_PLAYER_BULLET) = 1;

        camera.m_near = 0.4f;
        camera.m_far = 200.0f;
        camera.SetPerspective(kFov, kFov * 0.75f);
        camera.AttemptUpdate(1.0f);
        viewport.SetRect(0.0f, 0.0f, float(kW), float(kH));
        frustum.Set(camera, g_screen, viewport);
        frustum.Transform(camera.m_tmLocalToWorld);
    }
    void TearDown() override {
        if (dc) g_screen.DeleteDrawContext(dc);
        g_scene.Reset();
        g_BulletFactory.Shutdown();
        g_pBulletFactory = nullptr;
        g_theCollisionTable = m_savedTable;
        CProjectileBullet::ShutdownClass();
        TLT_Reset();
        FILESYS_restore();
        platform::dvd_unmount();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        g_screen.Shutdown();
        platform::gx_set_executor(nullptr);
        WeaponsTest::TearDown();
    }
    // One view of the bullets, as the scene draws its nodes, through the one draw context of the
    // view (it sets the projection when the camera's changes).
    std::vector<u8> Picture(const std::vector<CProjectileBullet*>& bullets) {
        if (!dc) dc = g_screen.NewDrawContext(camera, viewport);
        EXPECT_NE(dc, nullptr);
        if (!dc) return {};
        dc->SetFrustum(&frustum);
        dc->BeginDraw(true);
        dc->InitCommands();
        for (CProjectileBullet* bullet : bullets) bullet->Draw(*dc);
        dc->ExecCommands();
        dc->EndDraw();
        GXDrawDone();
        return raster_test::capture(executor.efb(), kW, kH);
    }
    // The screen column of world x on the bullets' path: the view's projection maps the camera's
    // horizontal angle to half the view port's width.
    static float Column(float x) { return kW * 0.5f + x / kDepth * (kW * 0.5f) / std::tan(kFov); }

    // Bright pixels and the columns and rows they span.
    struct Bright {
        int count = 0;
        int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
        bool white = true; // every bright pixel grey-white (no colour cast)
    };
    static Bright Find(const std::vector<u8>& rgba) {
        Bright b;
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x) {
                const u8* p = &rgba[(size_t(y) * kW + x) * 4];
                if (p[0] < 96) continue;
                ++b.count;
                b.minX = std::min(b.minX, int(x));
                b.maxX = std::max(b.maxX, int(x));
                b.minY = std::min(b.minY, int(y));
                b.maxY = std::max(b.maxY, int(y));
                if (std::abs(p[0] - p[1]) > 8 || std::abs(p[0] - p[2]) > 8) b.white = false;
            }
        return b;
    }
    CProjectileBullet* FireRifle(float phase) {
        auto* bullet = static_cast<CProjectileBullet*>(g_BulletFactory.CreateBullet(
            kPictureRifle, true, CVector3(-9, kDepth, 0), CVector3(1, 0, 0), 6.0f, CLSN_PLAYER_BULLET, 1.0f, nullptr));
        if (bullet) bullet->m_tracerPhase = phase;
        return bullet;
    }

    gx::raster::RasterExecutor executor;
    CCamera camera;
    CViewport viewport;
    CFrustum frustum;
    CDrawContext* dc = nullptr;

private:
    std::filesystem::path m_dir;
    std::array<u8, COLLISION_TABLE_SIZE> m_savedTable{};
};

TEST_F(TracerPicture, TracerShowsAlongItsPathOnceItsDelayHasPassed) {
    CProjectileBullet* bullet = FireRifle(0.1f);
    ASSERT_NE(bullet, nullptr);
    ASSERT_FLOAT_EQ(bullet->m_tracerDelay, 2.0f) << "the sample rifle round's delay";

    g_scene.Update(1.0f); // -9 to -3: the delay is not over
    EXPECT_EQ(Find(Picture({bullet})).count, 0);

    g_scene.Update(1.0f); // -3 to 3: shown, 0.48 to 5.28 along the step (phase 0.1, length 4.8)
    const Bright b = Find(Picture({bullet}));
    ASSERT_GT(b.count, 20);
    EXPECT_TRUE(b.white);
    EXPECT_NEAR(b.minX, Column(-3.0f + 0.48f), 2.0f);
    EXPECT_NEAR(b.maxX, Column(-3.0f + 5.28f), 2.0f);
    EXPECT_LE(b.maxY - b.minY, 3) << "a thin strip along the row of its path";
    EXPECT_NEAR((b.minY + b.maxY) * 0.5f, kH * 0.5f, 2.0f);
}

TEST_F(TracerPicture, StoppedTracerEndsAtTheWall) {
    scene_level::Level wall({tools::cdb::write(PictureWall())});
    ASSERT_TRUE(wall.m_ok);
    g_scene.Add(wall);
    wall.WriteExtents();
    CProjectileBullet* bullet = FireRifle(0.0f);
    ASSERT_NE(bullet, nullptr);
    g_scene.Update(1.0f);
    EXPECT_EQ(Find(Picture({bullet})).count, 0);

    g_scene.Update(1.0f); // -3 to 3 meets the wall at x = 1: stopped, drawn once more up to it
    ASSERT_TRUE(bullet->IsStopped());
    const Bright b = Find(Picture({bullet}));
    ASSERT_GT(b.count, 10);
    EXPECT_TRUE(b.white);
    EXPECT_NEAR(b.maxX, Column(1.0f), 2.0f) << "ends at the wall";
    EXPECT_NEAR(b.minX, Column(-3.0f), 2.0f);

    g_scene.Update(1.0f); // its last frame is over
    CDestructorQueue::Execute();
    EXPECT_EQ(g_BulletFactory.GetProjectilePool(true).GetPool().GetUsedCount(), 0);
    g_scene.Remove(wall);
}

} // namespace
} // namespace weapons_test
