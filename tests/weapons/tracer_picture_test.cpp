// The sample disc's rifle rounds fired across a camera's view and drawn through the rasteriser, as
// the game draws a view: the tracer shows as a white strip along the bullet's path once its delay has
// passed, and a bullet stopped by a wall draws its last tracer up to the wall. The sample rifle in a
// test owner's hand fires at a scripted collision volume over a floor: its cadence, the hits the
// volume's script receives, the empty clip's events and the tracers, which the volume stops.
#include "lib/system/filesys.h"
#include "platform/dvd/dvd_host.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/fog.h"
#include "source/display/frustum.h"
#include "source/screen.h"
#include "source/system/crc.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "source/volume/collisiontable.h"
#include "source/object/collisionvolume.h"
#include "source/volume/box.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "tests/raster/raster_fixture.h"
#include "tests/support/scene_level.h"
#include "tests/support/test_paths.h"
#include "tests/weapons/weapons_fixture.h"
#include "tools/cdb/cdb_scenes.h"
#include "tools/level/level_writer.h"
#include "tools/script/script_host.h"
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
    // One view of the scene as the game draws it (`CScene::Draw`: a node is drawn when it answers
    // that the view sees it), through the one draw context of the view (it sets the projection when
    // the camera's changes).
    std::vector<u8> Picture() {
        if (!dc) dc = g_screen.NewDrawContext(camera, viewport);
        EXPECT_NE(dc, nullptr);
        if (!dc) return {};
        g_scene.SetCamera(&camera);
        dc->SetFrustum(&frustum);
        dc->BeginDraw(true);
        CFog fog;
        g_scene.Draw(*dc, fog);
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
    EXPECT_EQ(Find(Picture()).count, 0);

    g_scene.Update(1.0f); // -3 to 3: shown, 0.48 to 5.28 along the step (phase 0.1, length 4.8)
    const Bright b = Find(Picture());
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
    EXPECT_EQ(Find(Picture()).count, 0);

    g_scene.Update(1.0f); // -3 to 3 meets the wall at x = 1: stopped, drawn once more up to it
    ASSERT_TRUE(bullet->IsStopped());
    const Bright b = Find(Picture());
    ASSERT_GT(b.count, 10);
    EXPECT_TRUE(b.white);
    EXPECT_NEAR(b.maxX, Column(1.0f), 2.0f) << "ends at the wall";
    EXPECT_NEAR(b.minX, Column(-3.0f), 2.0f);

    g_scene.Update(1.0f); // its last frame is over
    CDestructorQueue::Execute();
    EXPECT_EQ(g_BulletFactory.GetProjectilePool(true).GetPool().GetUsedCount(), 0);
    g_scene.Remove(wall);
}

// A floor z = -2 under the firing lane and a wall x = 9 behind the target, facing -x.
tools::cdb::Image RangeFloorAndWall() {
    tools::cdb::Soup soup;
    soup.vertices = {{-12, 10, -2}, {12, 10, -2}, {12, 30, -2}, {-12, 30, -2},
                     {9, 30, -2},   {9, 10, -2},  {9, 10, 10},  {9, 30, 10}};
    auto quad = [&](int v) {
        tools::cdb::Tri a, b;
        a.vertex[0] = v, a.vertex[1] = v + 1, a.vertex[2] = v + 2;
        b.vertex[0] = v, b.vertex[1] = v + 2, b.vertex[2] = v + 3;
        soup.tris.push_back(a);
        soup.tris.push_back(b);
    };
    quad(0);
    quad(4);
    return tools::cdb::build_from_soup(soup, 2, 1);
}

// The one who holds the rifle: the events it is told, in order.
struct Rifleman : IMovingSceneNode {
    EClsnId GetCollisionId() const override { return static_cast<EClsnId>(1); }
    void TriggerScriptEvent(int event, void*, bool immediate) override { events.push_back({event, immediate}); }
    void GetPosition(CVector3& out) const override { out.Set(-9.0f, kDepth, 0.0f); }
    std::vector<std::pair<int, bool>> events;
};

TEST_F(TracerPicture, RifleFiresAtAScriptedCollisionVolume) {
    constexpr EClsnId kTargetId = static_cast<EClsnId>(17);
    *CollisionTableEntry(kTargetId, CLSN_PLAYER_BULLET) = 1;
    scene_level::Level range({tools::cdb::write(RangeFloorAndWall())});
    ASSERT_TRUE(range.m_ok);
    g_scene.Add(range);
    range.WriteExtents();

    // The target: a box at x = 5 facing the rifle, with a script that records its hits.
    tools::script::ScriptHost host;
    ASSERT_TRUE(host.load_simple_recorder("Target", {BS_EVENT_HIT}));
    BSObject* script = host.start("Target");
    ASSERT_NE(script, nullptr);
    host.deliveries.clear();
    CVolBox box;
    box.SetCenter(CVector3(5.0f, kDepth, 0.0f));
    const CVector3 axes[3] = {CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1)};
    const float halves[3] = {0.5f, 1.5f, 1.5f};
    for (int axis = 0; axis < 3; ++axis) {
        box.SetAxis(axis, axes[axis]);
        box.SetHalfSize(axis, halves[axis]);
    }
    CMatrix placement;
    placement.GetSlot(0);
    placement.SetRight(CVector3(0.0f, -1.0f, 0.0f));
    placement.SetFront(CVector3(-1.0f, 0.0f, 0.0f)); // facing the rifle
    placement.SetPos(CVector3(5.0f, kDepth, 0.0f));
    CCollisionVolume target;
    target.Init(&box, placement, kTargetId);
    target.SetScript(script);
    g_scene.Add(target);

    // The sample disc's rifle, with ten rounds.
    SWeaponParamsFile weapons;
    ASSERT_TRUE(Parse(tools::weapons::Write(tools::weapons::SampleFile()), WEAPON_PARAMS_READ_WEAPONS, weapons));
    WeaponProperties_struct rifle{};
    for (const WeaponProperties_struct& w : weapons.weapons)
        if (w.crc == static_cast<s32>(GetStringCRC("Rifle"))) rifle = w;
    ASSERT_EQ(rifle.bulletType, kPictureRifle);
    Rifleman owner;
    CWeapon weapon;
    weapon.m_matrix.GetSlot(0);
    weapon.Init(rifle.crc, &rifle, &owner, 10);
    ASSERT_EQ(weapon.GetLoaded(), 10);
    weapon.SetFireOrigin(CVector3(-9.0f, kDepth, 0.0f));
    weapon.SetFireDirection(CVector3(1.0f, 0.0f, 0.0f));
    weapon.Shoot(WEAPON_SHOOT_HOLD, 1.0f);

    std::vector<int> shotFrames;
    int hits = 0;
    int emptyFrame = -1;
    Bright seen;
    for (int frame = 0; frame < 120; ++frame) {
        const int loaded = weapon.GetLoaded();
        weapon.Update(1.0f, false);
        if (weapon.GetLoaded() != loaded) shotFrames.push_back(frame);
        if (emptyFrame < 0 && !owner.events.empty() && owner.events[0].first == WEAPON_EVENT_CLIP_EMPTY)
            emptyFrame = frame;
        g_scene.Update(1.0f);
        if (frame < 60) {
            const Bright b = Find(Picture());
            if (b.count) {
                seen.count += b.count;
                seen.minX = std::min(seen.minX, b.minX);
                seen.maxX = std::max(seen.maxX, b.maxX);
                seen.minY = std::min(seen.minY, b.minY);
                seen.maxY = std::max(seen.maxY, b.maxY);
                seen.white = seen.white && b.white;
            }
        }
        host.tick(0.0f);
        for (const auto& d : host.deliveries) {
            EXPECT_EQ(d.event, BS_EVENT_HIT);
            const auto* block = ptr32<BS_STRUCT_HitByBulletInfo_struct>::from_word(d.data).get();
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block->direction, HIT_DIRECTION_FRONT) << "frame " << frame;
            ++hits;
        }
        host.deliveries.clear();
        CDestructorQueue::Execute();
    }

    // One shot every fire interval until the clip is empty.
    ASSERT_EQ(shotFrames.size(), 10u);
    for (size_t i = 0; i < shotFrames.size(); ++i) EXPECT_EQ(shotFrames[i], static_cast<int>(i) * rifle.fireInterval);
    EXPECT_EQ(hits, 10) << "every round reaches the volume's script";
    EXPECT_EQ(emptyFrame, 10 * rifle.fireInterval);
    ASSERT_GE(owner.events.size(), 2u);
    EXPECT_EQ(owner.events[0], std::make_pair(int(WEAPON_EVENT_CLIP_EMPTY), false));
    EXPECT_EQ(owner.events[1], std::make_pair(int(WEAPON_EVENT_READY), true));
    EXPECT_TRUE(weapon.IsReloading());

    // The tracers run along the line of fire up to the volume's face (x = 4.5), which stops them:
    // nothing reaches the wall behind it.
    ASSERT_GT(seen.count, 50);
    EXPECT_TRUE(seen.white);
    EXPECT_NEAR((seen.minY + seen.maxY) * 0.5f, kH * 0.5f, 3.0f) << "on the volume's row";
    EXPECT_LE(seen.maxY - seen.minY, 6);
    EXPECT_NEAR(seen.maxX, Column(4.5f), 2.0f) << "they end at the volume";
    g_scene.Remove(target);
    g_scene.Remove(range);
}

} // namespace
} // namespace weapons_test
