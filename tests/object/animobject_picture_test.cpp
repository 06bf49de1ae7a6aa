// The sample character of level 1_1 as an animated object: made by the animated-object factory,
// animated by its own choreographer playing its authored state, standing over a floor written with
// tools/cdb, updated through the frame protocol for 120 frames and drawn through the screen's draw
// context and the rasteriser at the first and the last frame.

#include "tests/character/character_fixture.h"
#include "tests/object/anim_fixture.h"

#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "platform/vi/vi_host.h"
#include "source/Character/animation_fixup.h"
#include "source/display/camera.h"
#include "source/display/drawcontextprism.h"
#include "source/display/light.h"
#include "source/display/viewport.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/objectfactory.h"
#include "source/screen.h"
#include "source/system/crc.h"
#include "tests/raster/raster_fixture.h"
#include "tools/anim/sample_character.h"
#include "tools/level/sample_disc.h"
#include "tools/objects/sample_objects.h"

#include <cmath>
#include <memory>

namespace {

constexpr u32 kWidth = 160, kHeight = 120;
constexpr u32 kBackground = 0x283040FFu;

// Where the picture shows something other than the background.
struct Silhouette {
    int pixels = 0;
    float minX = 1e9f, maxX = -1e9f, maxY = -1e9f;
    float centreX = 0.0f;
};

Silhouette SilhouetteOf(const std::vector<u8>& rgba) {
    Silhouette s;
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x) {
            const u8* p = &rgba[4 * (y * kWidth + x)];
            const int d = std::abs(p[0] - 0x28) + std::abs(p[1] - 0x30) + std::abs(p[2] - 0x40);
            if (d <= 12) continue;
            ++s.pixels;
            s.minX = std::min(s.minX, float(x));
            s.maxX = std::max(s.maxX, float(x));
            s.maxY = std::max(s.maxY, float(y));
            s.centreX += float(x);
        }
    if (s.pixels) s.centreX /= float(s.pixels);
    return s;
}

class AnimObjectPicture : public character_test::CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        m_previous = g_GameSettings.Data();
        g_GameSettings.SetData(m_settings.get());
        tools::level::write_sample_disc(dir);
        start();
        use_state(state_for(1, 1));
        TLT_Init(1, 1);
        run_load();
        ASSERT_FALSE(TLT_Async_Failed());

        platform::vi_reset();
        platform::vi_set_tv_format(VI_NTSC);
        VIInit();
        g_beginEndNestLevel = 0;
        screen.SetCurrent();
        while (platform::gx_held_at_break())
            VIWaitForRetrace();
        platform::gx_set_executor(&executor);
        CLight::InitClass(nullptr);
    }
    void TearDown() override {
        g_scene.SetWorld(nullptr);
        g_AnimObjFactory.Shutdown();
        g_AnimObjFactory.ReleaseDynamicLoaders();
        if (context) screen.DeleteDrawContext(context);
        platform::gx_set_executor(nullptr);
        screen.Shutdown();
        VISetPostRetraceCallback(nullptr);
        platform::gx_shutdown();
        platform::vi_reset();
        platform::vi_set_tv_format(VI_NTSC);
        CLight::ShutdownClass();
        g_GameSettings.SetData(m_previous);
        CharacterTest::TearDown();
    }

    // A camera to the character's right, looking across its path.
    void LookAcross() {
        const CVector3 from(4.0f, 1.0f, 1.2f), at(0.0f, 1.0f, 0.6f);
        CVector3 view = at - from;
        view = view * (1.0f / view.Length());
        CVector3 right = view.Cross(CVector3(0, 0, 1));
        right = right * (1.0f / right.Length());
        const CVector3 up = right.Cross(view);
        CMatrix eye;
        eye.GetSlot(0);
        eye.SetRight(right);
        eye.SetFront(view);
        eye.SetUp(up);
        eye.SetPos(from);
        camera.SetTMLocalToWorld(eye);
        camera.m_near = 0.5f;
        camera.m_far = 50.0f;
        camera.SetPerspective(0.75f, 0.5625f);
        camera.UpdateWorldToCamera();
        viewport.SetRect(0.0f, 0.0f, float(kWidth), float(kHeight));
        context = static_cast<CDrawContextPrism*>(screen.NewDrawContext(camera, viewport));
        ASSERT_NE(context, nullptr);
        context->GetViewPort()->SetBackgroundColour(kBackground);
        m_eye = eye;
    }
    // Where a world point lands in the picture (pixels).
    void Project(const CVector3& p, float& x, float& y) const {
        const CVector3 d = p - m_eye.GetPos();
        const float depth = d.Dot(m_eye.GetFront());
        x = (d.Dot(m_eye.GetRight()) / depth / 0.75f + 1.0f) * 0.5f * float(kWidth);
        y = (1.0f - d.Dot(m_eye.GetUp()) / depth / 0.5625f) * 0.5f * float(kHeight);
    }
    std::vector<u8> Picture(CAnimObject& object) {
        context->BeginDraw(true);
        context->InitCommands();
        object.Draw(*context);
        drawnOpaque = context->GetCommandCount(RENDER_BIN_ANIMATED);
        drawnSecondPass = context->GetCommandCount(RENDER_BIN_TRANSLUCENT);
        context->ExecCommands();
        context->EndDraw();
        GXDrawDone();
        return raster_test::capture(executor.efb(), kWidth, kHeight);
    }

    CScreenPrism screen{SCREEN_WIDTH_640, 2, 1};
    gx::raster::RasterExecutor executor;
    CCamera camera;
    CViewport viewport;
    CDrawContextPrism* context = nullptr;
    u32 drawnOpaque = 0, drawnSecondPass = 0;

private:
    std::unique_ptr<SCoreGameSettings> m_settings;
    SCoreGameSettings* m_previous = nullptr;
    CMatrix m_eye;
};

TEST_F(AnimObjectPicture, TheSampleCharacterLandsWalksAlongItsRootMotionAndIsDrawnWhereItStands) {
    Gameloop_LoadLevel_Fixup_Animation();
    g_AnimObjFactory.Init();
    CAnimObject* object =
        g_AnimObjFactory.AllocateObject(GetStringCRC(tools::objects::kSampleCharacterName), OBJECT_CLASS_ANIM);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->GetSkeleton(), nullptr);
    anim_test::FloorWorld floor;
    ASSERT_TRUE(floor.m_ok);
    g_scene.SetWorld(&floor);
    object->m_groundDetection = 1;
    object->SetPosition(CVector3(0.0f, 0.0f, 0.3f));
    ASSERT_EQ(object->SetAnimationState("sample:walk", -1), 0);
    LookAcross();

    std::vector<u8> first, last;
    CVector3 firstPosition, lastPosition;
    for (int frame = 1; frame <= 120; ++frame) {
        object->BeginUpdate(1.0f);
        object->AttemptUpdate(1.0f);
        object->CommitUpdate();
        const CVector3 p = object->m_tmLocalToWorld.GetPos();
        if (frame > 40) {
            ASSERT_NEAR(p.z, 0.0f, 0.01f) << "frame " << frame << ": on the floor";
        }
        if (frame == 1) {
            first = Picture(*object);
            firstPosition = p;
        }
        if (frame == 120) {
            last = Picture(*object);
            lastPosition = p;
        }
    }
    // The walk moves the root one unit a second along the character's forward (+y at yaw 0).
    EXPECT_NEAR(lastPosition.y - firstPosition.y, 119.0f / 60.0f, 0.03f);
    EXPECT_NEAR(lastPosition.x, 0.0f, 1e-4f);
    EXPECT_EQ(object->m_offGround, 0);
    EXPECT_EQ(drawnOpaque, 1u);
    EXPECT_EQ(drawnSecondPass, 1u) << "the starred gun draws in the translucent pass";

    const Silhouette a = SilhouetteOf(first), b = SilhouetteOf(last);
    ASSERT_GT(a.pixels, 20);
    ASSERT_GT(b.pixels, 20);
    float ax, ay, bx, by;
    Project(firstPosition, ax, ay);
    Project(lastPosition, bx, by);
    EXPECT_GE(ax, a.minX - 3.0f);
    EXPECT_LE(ax, a.maxX + 3.0f);
    EXPECT_GE(bx, b.minX - 3.0f);
    EXPECT_LE(bx, b.maxX + 3.0f);
    EXPECT_NEAR(a.maxY, ay, 6.0f) << "the feet stand where the position projects";
    EXPECT_NEAR(b.maxY, by, 6.0f);
    EXPECT_GT(std::fabs(b.centreX - a.centreX), 10.0f) << "moved between the two frames";
    EXPECT_EQ(b.centreX > a.centreX, bx > ax) << "the way the position went";
}

} // namespace
