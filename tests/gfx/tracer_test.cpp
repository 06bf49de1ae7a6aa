// Projectile tracers as the graphics processor receives them: the strip's corners and texture
// coordinates for the phase, a short segment, the side axis when looking along the tracer, a tracer
// drawn one step ahead, the delay and a pending hit; the tracer file missing or damaged.
#include "platform/gx/gx.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/weapons/weaponfactory.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/support/null_draw_context.h"
#include "tools/shape/shape_writer.h"

#include <memory>

namespace gfx_test {
namespace {

std::vector<u8> TracerShape() {
    tools::shape::Entry e;
    e.name = "trac";
    e.image = tools::shape::image(tools::shape::RGBA8, 16, 4);
    return tools::shape::write({e});
}

constexpr int RIFLE = 5;

class TracerTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        CDestructorQueue::Init();
        CDestructorQueue::Reset();
        g_scene.Reset();
        g_BulletFactory.Init();
        for (int type : {RIFLE, static_cast<int>(PROJECTILE_TYPE_DRAW_FORWARD)}) {
            ProjectileBulletProperties_struct& record = g_BulletFactory.GetProjectileTable()[static_cast<size_t>(type)];
            record.weight = 1.0f;
            record.lifetime = 60;
            record.tracerWidth = 1.0f;
            record.tracerDelay = 0.0f;
        }
        viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
        context = std::make_unique<shooter_test::NullDrawContext>(camera, viewport, g_screen);
    }
    void TearDown() override {
        context.reset();
        g_scene.Reset();
        g_BulletFactory.Shutdown();
        CProjectileBullet::ShutdownClass();
        CDestructorQueue::Reset();
        GfxTest::TearDown();
    }
    void StartTracers() {
        MountDisc({{"data/tracer.gsh", TracerShape()}});
        CProjectileBullet::InitClass(&g_screen);
    }
    // A bullet of `type` one tick into its flight from `from` along `direction` at `speed`.
    CProjectileBullet* Flown(const CVector3& from, const CVector3& direction, float speed, float phase,
                             int type = RIFLE) {
        auto* bullet = static_cast<CProjectileBullet*>(
            g_BulletFactory.CreateBullet(type, true, from, direction, speed, CLSN_PLAYER_BULLET, 1.0f, nullptr));
        if (!bullet) return nullptr;
        bullet->m_tracerPhase = phase;
        bullet->BeginUpdate(1.0f);
        bullet->AttemptUpdate(1.0f);
        return bullet;
    }
    // The bullet's draw run through the bins; the draws that reached the processor.
    std::vector<SentDraw> DrawOf(CProjectileBullet* bullet) {
        Draws();
        context->InitCommands();
        bullet->Draw(*context);
        context->ExecCommands();
        return Draws();
    }
    static void ExpectStrip(const std::vector<SentDraw>& draws, const CVector3 (&corners)[4]) {
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_EQ(draws[0].vertices.size(), 4u);
        EXPECT_EQ(draws[0].primitive, static_cast<u32>(GX_TRIANGLESTRIP));
        const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            const DecodedVertex& v = draws[0].vertices[static_cast<size_t>(i)];
            EXPECT_NEAR(v.pos[0], corners[i].x, 1e-5f) << "corner " << i;
            EXPECT_NEAR(v.pos[1], corners[i].y, 1e-5f) << "corner " << i;
            EXPECT_NEAR(v.pos[2], corners[i].z, 1e-5f) << "corner " << i;
            EXPECT_FLOAT_EQ(v.tex[0][0], uv[i][0]) << "corner " << i;
            EXPECT_FLOAT_EQ(v.tex[0][1], uv[i][1]) << "corner " << i;
            EXPECT_EQ(v.clr[0].r, 255);
            EXPECT_EQ(v.clr[0].a, 255);
        }
    }
    // The corners of a tracer from p0 to p1 with the side axis `side` (unit) and the second axis
    // `second` (unit): width 1 x 0.15.
    static void Corners(const CVector3& p0, const CVector3& p1, const CVector3& side, const CVector3& second,
                        CVector3 (&out)[4]) {
        const CVector3 s = side * 0.15f;
        const CVector3 s2 = second * (0.15f * 0.25f);
        out[0] = p0 + s - s2;
        out[1] = p0 - s - s2;
        out[2] = p1 + s + s2;
        out[3] = p1 - s + s2;
    }

    CCamera camera; // at the origin, looking along +y, up +z
    CViewport viewport;
    std::unique_ptr<shooter_test::NullDrawContext> context;
};

TEST_F(TracerTest, StripFollowsThePhaseAlongTheStep) {
    StartTracers();
    EXPECT_EQ(ReportLines("tracer"), 0) << "the tracer file loads without a message";
    // Speed 2: the step is 2 long, the tracer 1.6; phase 0.1 puts it 0.16 in.
    CProjectileBullet* bullet = Flown(CVector3(0, 5, 0), CVector3(1, 0, 0), 2.0f, 0.1f);
    ASSERT_NE(bullet, nullptr);

    context->InitCommands();
    bullet->Draw(*context);
    ASSERT_EQ(context->GetCommandCount(RENDER_BIN_TRANSLUCENT), 1u);
    EXPECT_EQ(context->GetCommand(RENDER_BIN_TRANSLUCENT, 0).command.key1, 29u) << "(2, 5, 0) is 29 from the eye";

    CVector3 corners[4];
    // Side: camera front x dir = (0, 1, 0) x (1, 0, 0) = (0, 0, -1); second: side x dir = (0, -1, 0).
    Corners(CVector3(0.16f, 5, 0), CVector3(1.76f, 5, 0), CVector3(0, 0, -1), CVector3(0, -1, 0), corners);
    ExpectStrip(DrawOf(bullet), corners);
}

TEST_F(TracerTest, ShortStepShrinksTheTracerToFit) {
    StartTracers();
    // Speed 1: the tracer would be 0.8 from 0.8 x 0.4 in, past the step's end: it becomes
    // 0.4 in and 0.6 long.
    CProjectileBullet* bullet = Flown(CVector3(0, 5, 0), CVector3(1, 0, 0), 1.0f, 0.4f);
    CVector3 corners[4];
    Corners(CVector3(0.4f, 5, 0), CVector3(1.0f, 5, 0), CVector3(0, 0, -1), CVector3(0, -1, 0), corners);
    ExpectStrip(DrawOf(bullet), corners);

    CProjectileBullet* slow = Flown(CVector3(0, 5, 0), CVector3(1, 0, 0), 0.005f, 0.1f);
    EXPECT_TRUE(DrawOf(slow).empty()) << "a step under 0.01 draws nothing";
}

TEST_F(TracerTest, LookingAlongTheTracerUsesTheCameraUp) {
    StartTracers();
    CProjectileBullet* bullet = Flown(CVector3(0, 5, 0), CVector3(0, 1, 0), 2.0f, 0.0f);
    CVector3 corners[4];
    // up x dir = (0, 0, 1) x (0, 1, 0) = (-1, 0, 0); second: (-1, 0, 0) x (0, 1, 0) = (0, 0, -1).
    Corners(CVector3(0, 5, 0), CVector3(0, 6.6f, 0), CVector3(-1, 0, 0), CVector3(0, 0, -1), corners);
    ExpectStrip(DrawOf(bullet), corners);
}

TEST_F(TracerTest, DrawForwardRunsOneStepAhead) {
    StartTracers();
    CProjectileBullet* bullet =
        Flown(CVector3(0, 5, 0), CVector3(1, 0, 0), 2.0f, 0.1f, static_cast<int>(PROJECTILE_TYPE_DRAW_FORWARD));
    CVector3 corners[4];
    Corners(CVector3(2.16f, 5, 0), CVector3(3.76f, 5, 0), CVector3(0, 0, -1), CVector3(0, -1, 0), corners);
    ExpectStrip(DrawOf(bullet), corners);
}

TEST_F(TracerTest, DelayHidesTheTracerUntilAHitIsPending) {
    StartTracers();
    g_BulletFactory.GetProjectileTable()[RIFLE].tracerDelay = 5.0f;
    CProjectileBullet* bullet = Flown(CVector3(0, 5, 0), CVector3(1, 0, 0), 2.0f, 0.1f);
    EXPECT_TRUE(DrawOf(bullet).empty());
    bullet->m_flags |= CProjectileBullet::FLAG_HIT_PENDING; // stopped: its last frame
    EXPECT_EQ(DrawOf(bullet).size(), 1u);

    g_BulletFactory.GetProjectileTable()[RIFLE].tracerWidth = 0.0f;
    EXPECT_TRUE(DrawOf(bullet).empty()) << "no width, no tracer";
}

TEST_F(TracerTest, WithoutItsFileTracersAreUntextured) {
    MountDisc({{"data/tracer.gsh", std::vector<u8>(64, 0x5A)}});
    CProjectileBullet::InitClass(&g_screen);
    EXPECT_EQ(ReportLines("tracers are drawn untextured"), 1);
    EXPECT_EQ(CProjectileBullet::s_pTracerTexture, nullptr);
    CProjectileBullet* bullet = Flown(CVector3(0, 5, 0), CVector3(1, 0, 0), 2.0f, 0.1f);
    EXPECT_EQ(DrawOf(bullet).size(), 1u) << "drawn all the same";
}

TEST_F(TracerTest, MissingFileIsReported) {
    MountDisc({{"data/other.gsh", TracerShape()}});
    CProjectileBullet::InitClass(&g_screen);
    EXPECT_EQ(ReportLines("is missing; tracers are drawn untextured"), 1);
}

} // namespace
} // namespace gfx_test
