// The sample character of level 1_1 as an animated object: made by the animated-object factory,
// animated by its own choreographer playing its authored state, standing over a floor written with
// tools/cdb, updated through the frame protocol for 120 frames and drawn through the screen's draw
// context and the rasteriser at the first and the last frame. The sample soldier of the same level,
// armed with the level's rifle, stands and is drawn the same way.

#include "tests/character/character_fixture.h"
#include "tests/object/anim_fixture.h"

#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "platform/vi/vi_host.h"
#include "source/Character/animation_fixup.h"
#include "source/ai_script/bsmachine.h"
#include "source/scene/destructorqueue.h"
#include "source/display/camera.h"
#include "source/display/drawcontextprism.h"
#include "source/display/light.h"
#include "source/display/viewport.h"
#include "source/game_logic/cheats.h"
#include "source/staticmesh/staticmesh.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/savedata.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "source/screen.h"
#include "source/system/crc.h"
#include "tests/raster/raster_fixture.h"
#include "tools/anim/sample_character.h"
#include "tools/level/sample_disc.h"
#include "tools/objects/sample_objects.h"
#include "tools/weapons/sample_weapons.h"

#include <cmath>
#include <memory>

namespace {

// Draws animated objects with a software rasteriser and checks the pictures against the objects'
// world positions. The fixture loads the sample level, sends graphics commands to the executor and
// swaps in its own game settings; each test takes an object from the factories, steps it through
// the update calls and then draws it. LookFrom must come before Picture and Project, because it
// creates the draw context and stores the eye both depend on. Picture returns the frame's pixels,
// SilhouetteOf reduces them to an extent and a centre, and Project gives the pixel where a world
// point should appear. Much of the state is global, so teardown order matters.
constexpr u32 kWidth = 160, kHeight = 120;
// Red 0x28, green 0x30, blue 0x40 and full alpha. SilhouetteOf spells out the same three colour
// bytes, so the two must change together.
constexpr u32 kBackground = 0x283040FFu;

// Where the picture shows something other than the background.
struct Silhouette {
    int pixels = 0;
    // The extremes start inverted so that the first differing pixel replaces them. With no such
    // pixel they keep these values, so check pixels before using them. Rows count downwards, which
    // makes maxY the lowest row touched, where the feet are.
    float minX = 1e9f, maxX = -1e9f, maxY = -1e9f;
    // Holds a running sum during the scan and becomes the mean column at the end; it stays 0 for
    // an empty picture.
    float centreX = 0.0f;
};

// Expects kWidth by kHeight pixels of four bytes, row by row from the top, and ignores alpha. The
// size of the vector is not checked.
Silhouette SilhouetteOf(const std::vector<u8>& rgba) {
    Silhouette s;
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x) {
            // For example, column 10 of row 2 starts at byte 4 * (2 * 160 + 10) = 1320.
            const u8* p = &rgba[4 * (y * kWidth + x)];
            const int d = std::abs(p[0] - 0x28) + std::abs(p[1] - 0x30) + std::abs(p[2] - 0x40);
            // The three channel differences are added up: a pixel off by 4 in each channel totals
            // 12 and still counts as background, while a total of 13 counts as drawn.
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
    // The settings go in before the level loads, and video and graphics come up after the load has
    // succeeded. The factories are left to the tests, since not all of them need the whole set.
    void SetUp() override {
        CharacterTest::SetUp();
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        // TearDown puts this pointer back, because the settings installed here belong to the
        // fixture and are destroyed with it.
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
        // Lets retraces pass until the graphics side is no longer held at a break; the executor is
        // installed after that.
        while (platform::gx_held_at_break())
            VIWaitForRetrace();
        platform::gx_set_executor(&executor);
        CLight::InitClass(nullptr);
    }
    // Undoes SetUp and also has to cope with a test that stopped early at a failed assertion,
    // hence the checks on what was really started.
    void TearDown() override {
        // The floor is a local of the test body and is already gone here, so the scene must drop
        // its pointer before anything else is shut down.
        g_scene.SetWorld(nullptr);
        // The walking test starts the animated-object factory alone, so these are shut down just
        // when StartFactories has run; that factory is shut down below in either case.
        if (m_factoriesStarted) {
            g_WeaponFactory.Shutdown();
            g_BulletFactory.Shutdown();
            CStaticObjectFactory::Shutdown();
            CSoldierObject::ResetClassPartitions();
        }
        g_AnimObjFactory.Shutdown();
        g_AnimObjFactory.ReleaseDynamicLoaders();
        // A test that never looked through a camera has no context to give back.
        if (context) screen.DeleteDrawContext(context);
        // The executor is a member of the fixture, so the graphics layer must let go of it before
        // the fixture is destroyed.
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

    // The level's object, bullet and weapon factories, as its fix-up phases start them.
    void StartFactories() {
        Gameloop_LoadLevel_Fixup_Animation();
        g_AnimObjFactory.Init();
        CStaticObjectFactory::Init();
        g_BulletFactory.Init();
        g_WeaponFactory.Init();
        // Set last; it tells TearDown to shut down the weapon, bullet and static object factories
        // as well.
        m_factoriesStarted = true;
    }
    // A camera to the character's right, looking across its path.
    void LookAcross() { LookFrom(CVector3(4.0f, 1.0f, 1.2f), CVector3(0.0f, 1.0f, 0.6f)); }
    // Builds a right-handed camera frame with z up, then creates a draw context from it. The two
    // points must differ and must not lie on one vertical line, or a normalisation divides by
    // zero. The context pointer is overwritten, so a test that looks twice deletes the old context
    // first.
    void LookFrom(const CVector3& from, const CVector3& at) {
        CVector3 view = at - from;
        view = view * (1.0f / view.Length());
        // For a view along +y, (0, 1, 0) cross (0, 0, 1) gives (1, 0, 0), so right is +x, and
        // right cross view then gives (0, 0, 1) for up.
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
        // Project divides by the same two numbers, so they must change together. Their ratio is 4
        // to 3, like the 160 by 120 picture, which keeps pixels square.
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
        // Splits the offset from the eye along the camera's axes and divides by depth. A point 4
        // units ahead and 1.5 to the right gives 1.5 / 4 / 0.75 = 0.5, so x = 1.5 * 0.5 * 160 =
        // 120, and at eye level y = 60. The point must lie in front of the eye, since a depth of
        // zero is not caught.
        const CVector3 d = p - m_eye.GetPos();
        const float depth = d.Dot(m_eye.GetFront());
        x = (d.Dot(m_eye.GetRight()) / depth / 0.75f + 1.0f) * 0.5f * float(kWidth);
        // The sign is turned round here because up is positive in the world while rows grow
        // downwards.
        y = (1.0f - d.Dot(m_eye.GetUp()) / depth / 0.5625f) * 0.5f * float(kHeight);
    }
    // Draws one object in a frame of its own and returns the pixels. It does not advance the
    // object, so pictures taken without an update in between show the same pose.
    std::vector<u8> Picture(CAnimObject& object) {
        context->BeginDraw(true);
        context->InitCommands();
        object.Draw(*context);
        // The counts are read after Draw has filled the bins and before ExecCommands runs them, so
        // they tell what the object itself submitted.
        drawnOpaque = context->GetCommandCount(RENDER_BIN_ANIMATED);
        drawnSecondPass = context->GetCommandCount(RENDER_BIN_TRANSLUCENT);
        drawnStatic = context->GetCommandCount(RENDER_BIN_STATIC);
        context->ExecCommands();
        context->EndDraw();
        // Waits for the graphics pipeline to finish, so that the capture below reads a complete
        // frame.
        GXDrawDone();
        return raster_test::capture(executor.efb(), kWidth, kHeight);
    }

    CScreenPrism screen{SCREEN_WIDTH_640, 2, 1};
    gx::raster::RasterExecutor executor;
    CCamera camera;
    CViewport viewport;
    // Created by LookFrom through the screen and given back through it too, not with delete.
    CDrawContextPrism* context = nullptr;
    // These describe the latest call of Picture and are overwritten by the next one.
    u32 drawnOpaque = 0, drawnSecondPass = 0, drawnStatic = 0;

private:
    bool m_factoriesStarted = false;
    std::unique_ptr<SCoreGameSettings> m_settings;
    SCoreGameSettings* m_previous = nullptr;
    // The camera frame of the last LookFrom, kept so that Project uses the same eye as the
    // picture.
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
    // Starts 0.3 above the floor, so the character has to drop before it can stand.
    object->SetPosition(CVector3(0.0f, 0.0f, 0.3f));
    ASSERT_EQ(object->SetAnimationState("sample:walk", -1), 0);
    LookAcross();

    std::vector<u8> first, last;
    CVector3 firstPosition, lastPosition;
    for (int frame = 1; frame <= 120; ++frame) {
        // The position is read after CommitUpdate, so the checks and pictures below see the
        // finished frame.
        object->BeginUpdate(1.0f);
        object->AttemptUpdate(1.0f);
        object->CommitUpdate();
        const CVector3 p = object->m_tmLocalToWorld.GetPos();
        // The first 40 frames are left for the landing; from frame 41 on the height must stay at
        // the floor.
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
    // Without drawn pixels the extents keep their starting values and the comparisons below would
    // mean nothing.
    ASSERT_GT(a.pixels, 20);
    ASSERT_GT(b.pixels, 20);
    float ax, ay, bx, by;
    Project(firstPosition, ax, ay);
    Project(lastPosition, bx, by);
    // The projected position must fall within the figure's width, with 3 pixels to spare on either
    // side.
    EXPECT_GE(ax, a.minX - 3.0f);
    EXPECT_LE(ax, a.maxX + 3.0f);
    EXPECT_GE(bx, b.minX - 3.0f);
    EXPECT_LE(bx, b.maxX + 3.0f);
    EXPECT_NEAR(a.maxY, ay, 6.0f) << "the feet stand where the position projects";
    EXPECT_NEAR(b.maxY, by, 6.0f);
    // The eye looks towards -x, so +y runs to the right of the picture. At a depth of about 4.13
    // the walk covers 1.983 / 4.13 / 0.75 * 80, about 51 pixels; the low limit leaves room for the
    // change of pose.
    EXPECT_GT(std::fabs(b.centreX - a.centreX), 10.0f) << "moved between the two frames";
    EXPECT_EQ(b.centreX > a.centreX, bx > ax) << "the way the position went";
}

TEST_F(AnimObjectPicture, TheSampleSoldierStandsOnTheFloorWithTheRifleInItsRightHandAndIsDrawn) {
    namespace objects = tools::objects;
    StartFactories();

    // The definition: skeleton, body, head, hit locations and a helmet whose values it overrides.
    const CAnimObjDef* def = g_AnimObjFactory.FindDefinition(GetStringCRC(objects::kSampleSoldierName));
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->skeletonData);
    EXPECT_TRUE(def->bodyMesh);
    EXPECT_TRUE(def->headMesh);
    EXPECT_TRUE(def->collision);
    EXPECT_NE(def->attachedMesh, nullptr) << "the helmet";
    ASSERT_NE(g_pStaticObjectMuzzleFlashNPC, nullptr);
    ASSERT_NE(g_pStaticObjectMuzzleFlashNPC->m_pMesh, nullptr);
    EXPECT_NE(g_pStaticObjectMuzzleFlashNPC->m_pMesh->GetModel(), nullptr) << "the flash has a model";

    CAnimObject* object =
        g_AnimObjFactory.AllocateObject(GetStringCRC(objects::kSampleSoldierName), OBJECT_CLASS_SOLDIER);
    ASSERT_NE(object, nullptr);
    CSoldierObject* soldier = object->AsSoldierObject();
    ASSERT_NE(soldier, nullptr);
    EXPECT_EQ(soldier->m_helmetChance, objects::kSampleHelmetLossPercent);
    // The sample gives the damage as a percentage and the soldier holds it as a fraction, hence
    // the factor 0.01.
    EXPECT_FLOAT_EQ(soldier->m_helmetDamageScale, objects::kSampleHelmetDamagePercent * 0.01f);
    const int head = soldier->GetAttachPoint("head");
    ASSERT_GE(head, 0);
    EXPECT_EQ(soldier->GetAttachRecord(head).isMesh, 1) << "the helmet sits on the head";
    EXPECT_GE(soldier->m_gunJoint, 0);

    // Armed as a level's soldier is: the rifle in slot 0, the AI, then the rifle taken in hand.
    ASSERT_TRUE(soldier->AddWeapon(0, int(GetStringCRC("Rifle")), 999));
    soldier->InitAI();
    ASSERT_NE(soldier->GetAIObject(), nullptr);
    soldier->SetCurrentWeapon(0, 0, false);
    CWeapon* rifle = soldier->GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(soldier->GetAttachedObjectAt("rt_hand"), rifle) << "the rifle's hand flag";
    EXPECT_EQ(soldier->GetAttachedObjectAt("lt_hand"), nullptr);
    EXPECT_EQ(soldier->m_emitterValid, 1) << "the rifle's muzzle locator";
    // With the rifle in hand, the AI's targeting must carry that weapon's kind and the reciprocal
    // of its bullet speed.
    const CAITargeting& targeting = *soldier->GetAIObject()->GetTargeting();
    EXPECT_EQ(targeting.m_weaponKind, rifle->m_weaponKind);
    EXPECT_FLOAT_EQ(targeting.m_inverseBulletSpeed, 1.0f / rifle->GetBulletSpeed());

    // Three units in front of the player's start, which faces +y, over the floor.
    anim_test::FloorWorld floor;
    ASSERT_TRUE(floor.m_ok);
    g_scene.SetWorld(&floor);
    soldier->SetPosition(CVector3(0.0f, 3.0f, 0.3f));
    for (int frame = 1; frame <= 60; ++frame) {
        soldier->BeginUpdate(1.0f);
        // The AI runs after BeginUpdate and before the move is attempted and committed.
        soldier->UpdateAI(1.0f);
        soldier->AttemptUpdate(1.0f);
        soldier->CommitUpdate();
    }
    const CVector3 at = soldier->m_tmLocalToWorld.GetPos();
    EXPECT_NEAR(at.z, 0.0f, 0.01f) << "standing on the floor";
    EXPECT_NEAR(at.y, 3.0f, 0.01f);
    EXPECT_EQ(soldier->m_offGround, 0);
    EXPECT_EQ(soldier->GetAttachedObjectAt("rt_hand"), rifle);
    // Scripts read the locomotion record in place, and may not write it.
    const u32 record = ptr32<const CSoldierObject::SLocomotionInfo>(&soldier->GetLocomotionInfo()).word();
    // Byte 12 of the record reads as 1 while the soldier is on the floor. Asking for the same word
    // for writing must give null, and so must offset 16, the first word past the readable part.
    const u32* onFloor = BSScriptRegionWord(record + 12, false);
    ASSERT_NE(onFloor, nullptr) << "inside the soldier pool's region";
    EXPECT_EQ(*onFloor, 1u);
    EXPECT_EQ(BSScriptRegionWord(record + 12, true), nullptr);
    EXPECT_EQ(BSScriptRegionWord(record + 16, false), nullptr) << "only the record of each slot";
    // The AI's physics follows the soldier down onto the floor (as of the last frame's start).
    CVector3 aiAt;
    soldier->GetAIObject()->GetLocation(&aiAt);
    EXPECT_NEAR(aiAt.y, at.y, 0.01f);
    EXPECT_NEAR(aiAt.z, at.z, 0.01f);

    // The muzzle lies ahead of the right hand.
    CMatrix muzzle;
    soldier->GetBulletEmitterMatrix(muzzle);
    // At yaw 0 the soldier faces +y with its right side towards +x, so a muzzle ahead of the right
    // hand has a positive x and a y beyond the body's.
    EXPECT_GT(muzzle.GetPos().x, 0.0f);
    EXPECT_GT(muzzle.GetPos().y, at.y + 0.3f);

    // Seen from the player's eye at the start: the body fills the middle of the picture.
    LookFrom(CVector3(0.0f, 0.0f, 1.6f), CVector3(0.0f, 3.0f, 1.0f));
    const Silhouette body = SilhouetteOf(Picture(*soldier));
    EXPECT_GT(body.pixels, 300);
    // The eye and the soldier share x = 0, which projects to column 80, half the width.
    EXPECT_NEAR(body.centreX, kWidth / 2.0f, 12.0f);
    // CleanUp comes before the release because it is what gives the soldier's weapons back to
    // their factory.
    soldier->CleanUp();
    g_AnimObjFactory.ReleaseObject(soldier);
}

TEST_F(AnimObjectPicture, TheSampleSoldierDrawsBodyHeadAndWeaponAndComesBackWhereItWasSaved) {
    namespace objects = tools::objects;
    StartFactories();
    CAnimObject* object =
        g_AnimObjFactory.AllocateObject(GetStringCRC(objects::kSampleSoldierName), OBJECT_CLASS_SOLDIER);
    ASSERT_NE(object, nullptr);
    CSoldierObject* soldier = object->AsSoldierObject();
    ASSERT_NE(soldier, nullptr);
    ASSERT_TRUE(soldier->AddWeapon(0, int(GetStringCRC("Rifle")), 999));
    soldier->InitAI();
    soldier->SetCurrentWeapon(0, 0, false);
    anim_test::FloorWorld floor;
    ASSERT_TRUE(floor.m_ok);
    g_scene.SetWorld(&floor);
    // Three units ahead of the player's start, turned to face +x: its right hand, with the rifle,
    // on the side of the player's eye.
    soldier->SetPosition(CVector3(0.0f, 3.0f, 0.3f));
    soldier->SetRotation(-1.5707963f);
    for (int frame = 1; frame <= 60; ++frame) {
        soldier->BeginUpdate(1.0f);
        soldier->UpdateAI(1.0f);
        soldier->AttemptUpdate(1.0f);
        soldier->CommitUpdate();
    }

    // Body and head in the animated bin, rifle and helmet (the disc's meshes carry their models) in
    // the static bin, all through the rasteriser.
    CWeapon* rifle = soldier->GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    ASSERT_NE(rifle->m_pMesh, nullptr);
    EXPECT_NE(rifle->m_pMesh->GetModel(), nullptr);
    const int head = soldier->GetAttachPoint("head");
    ASSERT_GE(head, 0);
    auto* helmet = static_cast<CStaticMesh*>(soldier->GetAttachRecord(head).object);
    ASSERT_NE(helmet, nullptr);
    EXPECT_NE(helmet->GetModel(), nullptr);
    LookFrom(CVector3(0.0f, 0.0f, 1.6f), CVector3(0.0f, 3.0f, 1.0f));
    // The complete picture, against which those with a part left out are compared below.
    const std::vector<u8> all = Picture(*soldier);
    const Silhouette whole = SilhouetteOf(all);
    EXPECT_EQ(drawnOpaque, 2u) << "body and head";
    EXPECT_EQ(drawnStatic, 2u) << "rifle and helmet";
    EXPECT_GT(whole.pixels, 300);
    EXPECT_FLOAT_EQ(soldier->m_shadow.m_alphaScale, soldier->m_shadowAlpha) << "the shadow is drawn with the soldier";

    // Each part's pixels: what changes when it alone is left out, and where they lie.
    struct Part {
        int pixels = 0;
        float x = 0.0f, y = 0.0f;
    };
    // Counts the pixels that differ from the full picture and averages their positions. No update
    // runs between the pictures, so the missing part is the one cause of a difference. Pixels
    // where the part was hidden behind something else do not count.
    auto without = [&](const std::vector<u8>& other) {
        Part p;
        for (u32 i = 0; i < kWidth * kHeight; ++i) {
            const int d = std::abs(all[4 * i] - other[4 * i]) + std::abs(all[4 * i + 1] - other[4 * i + 1]) +
                          std::abs(all[4 * i + 2] - other[4 * i + 2]);
            if (d <= 12) continue;
            ++p.pixels;
            // The index is split back into column and row: i = 330 gives 330 % 160 = 10 and 330 /
            // 160 = 2.
            p.x += float(i % kWidth);
            p.y += float(i / kWidth);
        }
        if (p.pixels) p.x /= float(p.pixels), p.y /= float(p.pixels);
        return p;
    };
    // Each part is put back before the next is removed, so that a picture lacks one part at a
    // time.
    rifle->SetDrawEnabled(false);
    const Part gun = without(Picture(*soldier));
    rifle->SetDrawEnabled(true);
    ASSERT_EQ(soldier->DetachMesh("head"), helmet);
    const Part hat = without(Picture(*soldier));
    ASSERT_TRUE(soldier->AttachMesh(helmet, "head"));
    // Keeps a handle on the head mesh, so it can be bound again after the empty one has taken its
    // place.
    const Norv::Resource::Pointer<Norv::Character::Mesh> headMesh = soldier->m_headMesh;
    soldier->BindHeadMesh({});
    const Part face = without(Picture(*soldier));
    soldier->BindHeadMesh(headMesh);

    // The rifle lies along the body's front at the hand's height, the helmet above the head.
    float gunX = 0.0f, gunY = 0.0f, topX = 0.0f, topY = 0.0f, headX = 0.0f, headY = 0.0f;
    CMatrix grip = rifle->m_matrix;
    // The gun lies along the y axis of its own matrix, from the stock behind the grip to the
    // muzzle ahead of it, so its middle is half the difference. With 0.6 ahead and 0.2 behind, for
    // example, the middle would be 0.2 ahead of the grip.
    Project(grip.TransformPoint(CVector3(0.0f, 0.5f * (tools::weapons::kGunMuzzleForward - tools::weapons::kGunStockBack), 0.0f)),
            gunX, gunY);
    const CVector3 at = soldier->m_tmLocalToWorld.GetPos();
    // Heights above the soldier's position: 1.92 for the middle of the helmet and 1.79 for that of
    // the head.
    Project(at + CVector3(0.0f, 0.0f, 1.92f), topX, topY);
    Project(at + CVector3(0.0f, 0.0f, 1.79f), headX, headY);
    EXPECT_GT(gun.pixels, 20) << "the rifle";
    EXPECT_NEAR(gun.x, gunX, 6.0f);
    EXPECT_NEAR(gun.y, gunY, 6.0f);
    EXPECT_GT(hat.pixels, 20) << "the helmet";
    EXPECT_NEAR(hat.x, topX, 6.0f);
    EXPECT_NEAR(hat.y, topY, 6.0f);
    EXPECT_GT(face.pixels, 20) << "the head";
    EXPECT_NEAR(face.x, headX, 6.0f);
    EXPECT_NEAR(face.y, headY, 6.0f);

    // The invisible-soldiers cheat leaves the attachments and the shadow, not body and head.
    g_cheats.m_flags[CHEAT_INVISIBLE_SOLDIERS] = 1;
    const Silhouette attachments = SilhouetteOf(Picture(*soldier));
    g_cheats.m_flags[CHEAT_INVISIBLE_SOLDIERS] = 0;
    EXPECT_EQ(drawnOpaque, 0u);
    EXPECT_EQ(drawnStatic, 2u);
    EXPECT_LT(attachments.pixels, whole.pixels);
    // The rifle's count leaves out whatever the body covered, so with the body gone the
    // attachments must show at least as many pixels.
    EXPECT_GE(attachments.pixels, gun.pixels) << "the rifle is still drawn";

    // A save point: the soldier comes back where it stood.
    std::vector<u8> area(BitBuffer::BYTES, 0);
    // The buffer works on the memory of area, which therefore has to outlive it.
    BitBuffer buffer(area.data());
    const CVector3 stood = soldier->m_tmLocalToWorld.GetPos();
    // SerializeSaveData serves both directions and m_serializeMode selects which, so the mode is
    // set before each pass and returned to idle after the second.
    g_GameSettings.m_serializeMode = SERIALIZE_WRITING;
    buffer.SaveBegin();
    soldier->SerializeSaveData();
    buffer.SaveEnd();
    // Moved well away first, so that the final check can pass just when loading really restores
    // the position.
    soldier->SetPosition(CVector3(5.0f, 5.0f, 5.0f));
    g_GameSettings.m_serializeMode = SERIALIZE_READING;
    buffer.LoadBegin();
    soldier->SerializeSaveData();
    buffer.LoadEnd();
    g_GameSettings.m_serializeMode = SERIALIZE_IDLE;
    EXPECT_NEAR((soldier->m_tmLocalToWorld.GetPos() - stood).Length(), 0.0f, 1e-5f);
    soldier->CleanUp();
    g_AnimObjFactory.ReleaseObject(soldier);
}

TEST_F(AnimObjectPicture, TwoPlayersSeeEachOthersBodyAndNeverTheirOwn) {
    StartFactories();
    // The two-player globals are set before the players are made and returned to single-player
    // values at the end of the test.
    g_bInMultiplayerMode = 1;
    g_NumPlayers = 2;
    // Two players 3 units apart facing each other, each with the level's multiplayer character as
    // its body (resource 12, skin 0), on viewports 0 and 1.
    SMPPlayerData records[2] = {};
    std::unique_ptr<CPlayerObject> players[2];
    CAnimatedPlayer* bodies[2] = {};
    anim_test::FloorWorld floor;
    ASSERT_TRUE(floor.m_ok);
    g_scene.SetWorld(&floor);
    for (int i = 0; i < 2; ++i) {
        records[i].team = u8(i);
        players[i] = std::make_unique<CPlayerObject>();
        players[i]->Init();
        // Index, viewport, global slot and place in the world are all filled in before
        // InitMultiplayer, after which the player must have its body.
        players[i]->m_playerIndex = i;
        players[i]->m_viewportIndex = i;
        g_pPlayers[i] = players[i].get();
        CMatrix at;
        // The first player stands at the origin facing +y; the second, turned by half a circle at
        // y = 3, faces back towards it.
        at.BuildRotZ(i == 0 ? 0.0f : 3.14159265f);
        at.SetPos(CVector3(0.0f, 3.0f * float(i), 0.4f));
        players[i]->SetTMLocalToWorld(at);
        players[i]->InitMultiplayer(&records[i], false);
        bodies[i] = players[i]->m_pAnimatedPlayer;
        ASSERT_NE(bodies[i], nullptr) << "player " << i << " has a body";
    }
    // Both players advance within the same frame; UpdateBody comes first for each, ahead of its
    // body's own update calls.
    for (int frame = 1; frame <= 30; ++frame)
        for (int i = 0; i < 2; ++i) {
            players[i]->UpdateBody();
            bodies[i]->BeginUpdate(1.0f);
            bodies[i]->AttemptUpdate(1.0f);
            bodies[i]->CommitUpdate();
            bodies[i]->PostUpdate(1.0f);
        }

    // Each player's view through the rasteriser: both bodies are drawn as the scene draws them.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const int other = 1 - i;
        // LookFrom would overwrite the pointer, so the previous view's context is given back
        // first.
        if (context) screen.DeleteDrawContext(context);
        context = nullptr;
        // Must be set before LookFrom, which makes the context from this viewport; the index is
        // what tells a body whose view it is being drawn in.
        viewport.m_index = i;
        const CVector3 eye = players[i]->m_tmLocalToWorld.GetPos() + CVector3(0.0f, 0.0f, 1.6f);
        LookFrom(eye, players[other]->m_tmLocalToWorld.GetPos() + CVector3(0.0f, 0.0f, 1.0f));
        ASSERT_EQ(context->GetViewport()->m_index, i);
        // Like Picture, but for either body or both in one frame. The count adds up the animated
        // and static bins and is taken before the commands run.
        auto draw = [&](bool own, bool others) {
            context->BeginDraw(true);
            context->InitCommands();
            if (own) bodies[i]->Draw(*context);
            if (others) bodies[other]->Draw(*context);
            const u32 commands = context->GetCommandCount(RENDER_BIN_ANIMATED) + context->GetCommandCount(RENDER_BIN_STATIC);
            context->ExecCommands();
            context->EndDraw();
            GXDrawDone();
            return std::make_pair(commands, SilhouetteOf(raster_test::capture(executor.efb(), kWidth, kHeight)));
        };
        const auto [ownCommands, ownPicture] = draw(true, false);
        // A count of zero shows that the body is left out when commands are recorded, not merely
        // hidden from the eye.
        EXPECT_EQ(ownCommands, 0u) << "its own body is never drawn in its view";
        EXPECT_EQ(ownPicture.pixels, 0);
        const auto [bothCommands, both] = draw(true, true);
        EXPECT_GE(bothCommands, 2u) << "the other's body and head";
        EXPECT_GT(both.pixels, 300) << "the other player's body fills the middle";
        EXPECT_NEAR(both.centreX, kWidth / 2.0f, 12.0f);
    }

    for (int i = 0; i < 2; ++i) {
        // The body leaves the scene before it is cleaned up and released, and the global slot is
        // cleared before the player is destroyed, so neither is left pointing at a dead object.
        g_scene.Remove(*bodies[i]);
        bodies[i]->CleanUp();
        g_AnimObjFactory.ReleaseObject(bodies[i]);
        g_pPlayers[i] = nullptr;
        players[i].reset();
    }
    g_bInMultiplayerMode = 0;
    g_NumPlayers = 1;
}

TEST_F(AnimObjectPicture, ASoldiersWeaponSlotsFollowTheWeaponCrcs) {
    StartFactories();
    // Taken before the soldier exists, whereas before is taken after. The soldier brings a weapon
    // of its own for mounted guns, so the two counts need not agree.
    const int none = g_WeaponFactory.GetPool().GetUsedCount();
    CAnimObject* object =
        g_AnimObjFactory.AllocateObject(GetStringCRC(tools::objects::kSampleSoldierName), OBJECT_CLASS_SOLDIER);
    ASSERT_NE(object, nullptr);
    CSoldierObject& soldier = *object->AsSoldierObject();
    const int rifle = int(GetStringCRC("Rifle")), pistol = int(GetStringCRC("Pistol"));
    // The factory's fallback for an unknown CRC is expected to be the first entry of its weapon
    // table.
    const int firstInKeyOrder = g_WeaponFactory.GetWeapons().begin()->first;
    // The cases run in order on one soldier and build on each other: slot 1 holds the pistol, then
    // the rifle, then nothing.
    const struct {
        const char* what;
        int slot;
        int crc;
        // What AddWeapon returns. Emptying a slot counts as success, so this can be true while
        // heldCrc is 0.
        bool made;
        int heldCrc; // the record of the weapon in the slot; 0: the slot is empty
    } cases[] = {
        {"a rifle", 0, rifle, true, rifle},
        {"a pistol", 1, pistol, true, pistol},
        {"the pistol replaced", 1, rifle, true, rifle},
        {"the empty-slot CRC", 1, int(CSoldierObject::kNoWeaponCrc), true, 0},
        {"an unknown CRC takes the first weapon", 2, 0x12345678, true, firstInKeyOrder},
        {"CRC 0 makes none", 3, 0, false, 0},
        {"no slot 4", 4, rifle, false, 0},
        {"no slot -1", -1, rifle, false, 0},
    };
    const int before = g_WeaponFactory.GetPool().GetUsedCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(soldier.AddWeapon(c.slot, c.crc, 30), c.made);
        // Also asked for slots 4 and -1, which must yield no weapon. An empty slot counts as CRC
        // 0, to match the table.
        CWeapon* held = soldier.GetWeapon(c.slot);
        EXPECT_EQ(held && held->m_pProperties ? int(held->m_pProperties->crc) : 0, c.heldCrc);
        // Replaced weapons return to the pool through the destructor queue, so it is run after
        // each case for the count below to be right.
        CDestructorQueue::Execute();
    }
    // Two stay in use: the rifle in slot 0 and the fallback weapon in slot 2. Slot 1 was emptied
    // and slot 3 never filled.
    EXPECT_EQ(g_WeaponFactory.GetPool().GetUsedCount(), before + 2) << "replaced weapons went back";
    soldier.CleanUp();
    // CleanUp hands the weapons to the same queue, so the pool count drops once this has run.
    CDestructorQueue::Execute();
    EXPECT_EQ(g_WeaponFactory.GetPool().GetUsedCount(), none)
        << "CleanUp gives its weapons back, the one it fires mounted guns with too";
    g_AnimObjFactory.ReleaseObject(&soldier);
}

} // namespace
