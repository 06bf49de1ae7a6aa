// The first character, as a picture: level 1_1 of the sample disc loaded with its animation and
// object fix-ups; the sample character built as the animated-object factory builds one (skeleton,
// mesh bound to its shape file, collision data); the state "sample.aso" played by a choreographer
// whose character moves by its root motion; the pose stored and skinned, and the mesh drawn at the
// character's place through the screen's draw context, a fixed camera across its path, a light
// block and the rasteriser. Frames at 0 s and 0.5 s are goldens (tests/data/character/*.png,
// SHOOTER_UPDATE_GOLDENS=1 rewrites them).

#include "tests/character/character_fixture.h"

#include "lib/prism/shape.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "platform/image/png_io.h"
#include "platform/vi/vi_host.h"
#include "source/Character/choreographer.h"
#include "source/Character/collisiondata.h"
#include "source/Character/mesh.h"
#include "source/Character/skeleton.h"
#include "source/Character/animation_fixup.h"
#include "source/display/camera.h"
#include "source/display/drawcontextprism.h"
#include "source/display/light.h"
#include "source/display/viewport.h"
#include "source/object/objectfactory.h"
#include "source/screen.h"
#include "tests/raster/raster_fixture.h"
#include "tests/support/test_paths.h"
#include "tools/anim/sample_character.h"
#include "tools/level/sample_disc.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

using Norv::Character::Choreographer;

constexpr u32 kPictureWidth = 160, kPictureHeight = 120;

// The character: its place and heading follow the root motion.
class WalkingCharacter : public Norv::Character::ChoreographerClient {
public:
    void MoveTo(const COORD3& t, float turn) override {
        const float c = std::cos(heading), s = std::sin(heading);
        position = {position.x + c * t.x - s * t.y, position.y + s * t.x + c * t.y, position.z + t.z};
        heading += turn;
    }
    Norv::Character::Skeleton* GetSkeleton() override { return &skeleton; }
    COORD3 GetPosition() override { return position; }
    float GetRotation() override { return heading; }
    void SetPosition(const COORD3& p) override { position = p; }
    void SetRotation(const float& h) override { heading = h; }
    void StartAnimCallback(const float&) override {}
    void UpdateAnimCallback(const float&) override {}
    float GetValue(const char*) override { return 0.0f; }
    int EvaluateScript(const char*, unsigned int, const char*) override { return 0; }
    void OnCycleEnd() override {}

    CMatrix World() const {
        CMatrix m;
        m.GetSlot(0);
        const float c = std::cos(heading), s = std::sin(heading);
        m.SetRight(CVector3(c, s, 0));
        m.SetFront(CVector3(-s, c, 0));
        m.SetUp(CVector3(0, 0, 1));
        m.SetPos(CVector3(position.x, position.y, position.z));
        return m;
    }

    Norv::Character::Skeleton skeleton;
    Norv::Resource::Pointer<Norv::Character::Mesh> mesh;
    COORD3 position = {0, 0, 0};
    float heading = 0.0f;
};

WalkingCharacter* g_pictureCharacter = nullptr;

// The draw command of the character: its place, its skinning matrices, its mesh.
void DrawPictureCharacter(CDrawContext& context, u32*) {
    WalkingCharacter& c = *g_pictureCharacter;
    context.GetModelMatrix() = c.World();
    c.skeleton.PrepForSkinning();
    c.mesh->Draw(context, true);
}

// Compares with tests/data/character/<name>.png, every channel within `tolerance`; with
// SHOOTER_UPDATE_GOLDENS=1 writes the golden instead. A mismatch leaves <name>.actual.png in the
// build directory.
::testing::AssertionResult MatchesCharacterGolden(const std::string& name, const std::vector<u8>& rgba,
                                                  int tolerance = 4) {
    std::vector<u8> rgb(size_t(kPictureWidth) * kPictureHeight * 3);
    for (size_t i = 0; i < size_t(kPictureWidth) * kPictureHeight; ++i)
        std::copy(&rgba[4 * i], &rgba[4 * i + 3], &rgb[3 * i]);
    const std::string golden = std::string(shooter_test::SourceDir()) + "/tests/data/character/" + name + ".png";
    std::string error;
    const char* update = std::getenv("SHOOTER_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        if (!platform::write_png_rgb(golden, rgb.data(), kPictureWidth, kPictureHeight, &error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    std::vector<u8> expected;
    u32 w = 0, h = 0;
    if (!platform::read_png_rgb(golden, &expected, &w, &h, &error))
        return ::testing::AssertionFailure() << error << " (SHOOTER_UPDATE_GOLDENS=1 writes it)";
    int bad = 0;
    if (w == kPictureWidth && h == kPictureHeight)
        for (size_t i = 0; i < rgb.size(); ++i)
            bad += std::abs(int(rgb[i]) - int(expected[i])) > tolerance;
    if (w == kPictureWidth && h == kPictureHeight && bad == 0) return ::testing::AssertionSuccess();
    const std::string actual = std::string(shooter_test::BinaryDir()) + "/" + name + ".actual.png";
    platform::write_png_rgb(actual, rgb.data(), kPictureWidth, kPictureHeight, nullptr);
    return ::testing::AssertionFailure() << name << ": " << bad << " channels differ; see " << actual;
}

class CharacterPicture : public character_test::CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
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
        g_pictureCharacter = nullptr;
        // The factory's definitions hold the level's character meshes: released while the screen
        // still draws, as at a level's end.
        g_AnimObjFactory.Shutdown();
        if (context) screen.DeleteDrawContext(context);
        platform::gx_set_executor(nullptr);
        screen.Shutdown();
        VISetPostRetraceCallback(nullptr);
        platform::gx_shutdown();
        platform::vi_reset();
        platform::vi_set_tv_format(VI_NTSC);
        CLight::ShutdownClass();
        CharacterTest::TearDown();
    }

    std::vector<u8> Picture(WalkingCharacter& character) {
        context->BeginDraw(true);
        context->InitCommands();
        DrawCommand command;
        command.execute = DrawPictureCharacter;
        g_pictureCharacter = &character;
        context->AddCommand(RENDER_BIN_ANIMATED, command);
        context->ExecCommands();
        context->EndDraw();
        GXDrawDone();
        return raster_test::capture(executor.efb(), kPictureWidth, kPictureHeight);
    }

    CScreenPrism screen{SCREEN_WIDTH_640, 2, 1};
    gx::raster::RasterExecutor executor;
    CCamera camera;
    CViewport viewport;
    CDrawContextPrism* context = nullptr;
};

TEST_F(CharacterPicture, TheSampleCharacterWalksAndRaisesItsArm) {
    // The level's animations (the Animation fix-up), then the character as the factory builds it,
    // then the factory's own Init: the states, and the release of the meshes' link-time tables.
    Gameloop_LoadLevel_Fixup_Animation();
    WalkingCharacter character;
    character.skeleton.Bind(Norv::Character::SkeletonData::Alloc(tools::anim::kSampleSkeletonFile));
    ASSERT_EQ(character.skeleton.GetJointCount(), 4u);
    character.mesh = Norv::Character::Mesh::Alloc(tools::anim::kSampleMeshFile, true);
    ASSERT_NE(character.mesh->GetModel(), nullptr);
    int shapeSize = 0;
    void* shapes = TLT_LoadFileFromLevelBigFile(tools::anim::kSampleShapeFile, &shapeSize);
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(SHAPE_checkfile(shapes, unsigned(shapeSize), tools::anim::kSampleShapeFile), 1);
    character.mesh->Bind(static_cast<ShapeFile*>(shapes));
    int collisionSize = 0;
    void* collision = TLT_LoadFileFromLevelBigFile(tools::anim::kSampleCollisionFile, &collisionSize);
    auto boxes =
        Norv::Character::CollisionData::Restore(collision, u32(collisionSize), tools::anim::kSampleCollisionFile);
    ASSERT_TRUE(boxes);
    EXPECT_EQ(boxes->GetCount(), 4u);
    EXPECT_EQ(character.skeleton.FindJoint(boxes->GetBox(2).name), 2);
    g_AnimObjFactory.Init();
    EXPECT_EQ(g_AnimObjFactory.GetDynamicLoadersToRelease(), 0u);

    Choreographer choreographer(&character);
    choreographer.SetState("sample:walk", nullptr, 0.0f, nullptr);

    // The camera ahead and to the character's right, looking back across its path at its middle:
    // its rows are the picture's right, the view direction (the forward row, along which the
    // projection measures depth) and the picture's up.
    const CVector3 from(2.5f, -1.6f, 1.2f), at(0.0f, 0.25f, 0.85f);
    CVector3 view(at.x - from.x, at.y - from.y, at.z - from.z);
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
    camera.SetPerspective(0.5f, 0.375f);
    camera.UpdateWorldToCamera();
    viewport.SetRect(0.0f, 0.0f, float(kPictureWidth), float(kPictureHeight));
    context = static_cast<CDrawContextPrism*>(screen.NewDrawContext(camera, viewport));
    ASSERT_NE(context, nullptr);
    context->GetViewPort()->SetBackgroundColour(0x283040FFu);
    CLight::SetBlockLight(0, 0.6f, 0.3f, -0.75f, 0.9f, 0.9f, 0.85f);
    CLight::SetBlockAmbient(0.3f, 0.3f, 0.35f);

    choreographer.EvalPose(0.0f);
    EXPECT_NEAR(character.position.y, 0.0f, 1e-6f);
    EXPECT_TRUE(MatchesCharacterGolden("sample_character_0s", Picture(character)));

    for (int frame = 0; frame < 30; ++frame)
        choreographer.EvalPose(1.0f / 60.0f);
    EXPECT_NEAR(character.position.y, 0.5f, 1e-3f) << "half a unit along its path";
    EXPECT_NEAR(character.position.x, 0.0f, 1e-5f);
    EXPECT_TRUE(MatchesCharacterGolden("sample_character_half_second", Picture(character)));
}

} // namespace
