// The sample rifle's view model of level 1_1 in the player's hand: loaded with the level as the
// player's weapon, made current, placed from the player's view and drawn through the screen's draw
// context and the rasteriser. It shows at the lower right of its player's view and nowhere in
// another player's; its spent cases leave to the right with the speeds of their profile.

#include "tests/character/character_fixture.h"

#include "lib/system/mathfun.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "platform/vi/vi_host.h"
#include "source/Character/animation_fixup.h"
#include "source/ai_script/dumpobject.h"
#include "source/ai_script/objectcreation.h"
#include "tests/support/object_pools.h"
#include "source/display/camera.h"
#include "source/display/drawcontextprism.h"
#include "source/display/light.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/thrownobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/system/crc.h"
#include "source/system/levelfile.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "tests/raster/raster_fixture.h"
#include "tools/character/view_model.h"
#include "tools/level/sample_disc.h"
#include "tools/lfc/lfc_writer.h"
#include "tools/objects/object_records.h"
#include "tools/objects/sample_objects.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace player_weapon_picture_test {
namespace {

// The viewport and the captured picture both use this size, and the quadrants split at x = 80 and
// y = 60.
constexpr u32 kWidth = 160, kHeight = 120;
// Red 0x28, green 0x30, blue 0x40 and full alpha. CoverageOf and SpotOf repeat these bytes as
// literals, so a new background colour has to be changed there too.
constexpr u32 kBackground = 0x283040FFu;

// The pixels that are not the background, by quadrant (0 upper left, 1 upper right, 2 lower left,
// 3 lower right).
struct Coverage {
    int quadrant[4] = {};
    int total() const { return quadrant[0] + quadrant[1] + quadrant[2] + quadrant[3]; }
};

// The picture must hold four bytes per pixel, row by row from the top, for the full 160 by 120
// pixels. Pixel (100, 90) starts at byte 4 * (90 * 160 + 100) = 58000.
Coverage CoverageOf(const std::vector<u8>& rgba) {
    Coverage c;
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x) {
            const u8* p = &rgba[4 * (y * kWidth + x)];
            const int d = std::abs(p[0] - 0x28) + std::abs(p[1] - 0x30) + std::abs(p[2] - 0x40);
            // The three channel differences are summed, so a pixel that is off by 4 in each
            // channel gives 12 and still counts as background. The index adds 2 for the lower half
            // and 1 for the right half: pixel (100, 90) gives 2 + 1 = 3, the lower right.
            if (d > 12) ++c.quadrant[(y >= kHeight / 2 ? 2 : 0) + (x >= kWidth / 2 ? 1 : 0)];
        }
    return c;
}

// The pixels in the muzzle flash's colours (red full, green at least half, blue low), and the middle
// of those pixels or of the others that are not the background (the model).
bool IsFlashColour(const u8* p) {
    // A colour such as (255, 160, 40) passes, while white fails on its blue, so bright highlights
    // on the model are not taken for the flash.
    return p[0] > 200 && p[1] > 100 && p[2] < 150;
}
struct Spot {
    // With no pixels the position stays at (0, 0), which is also a real place in the picture, so
    // the count has to be looked at first.
    int pixels = 0;
    double x = 0.0, y = 0.0;
};
Spot SpotOf(const std::vector<u8>& rgba, bool flash) {
    Spot s;
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x) {
            const u8* p = &rgba[4 * (y * kWidth + x)];
            // The same limit of 12 as in CoverageOf, so both functions agree on which pixels are
            // background.
            const bool background =
                std::abs(p[0] - 0x28) + std::abs(p[1] - 0x30) + std::abs(p[2] - 0x40) <= 12;
            if (background || IsFlashColour(p) != flash) continue;
            ++s.pixels;
            // x and y hold sums during the loop and become means only after it.
            s.x += x, s.y += y;
        }
    // The test avoids dividing zero by zero, which would turn the position into NaN.
    if (s.pixels) s.x /= s.pixels, s.y /= s.pixels;
    return s;
}
Spot FlashSpot(const std::vector<u8>& rgba) {
    return SpotOf(rgba, true);
}
Spot ModelSpot(const std::vector<u8>& rgba) {
    return SpotOf(rgba, false);
}
int FlashPixels(const std::vector<u8>& rgba) {
    return FlashSpot(rgba).pixels;
}

// SetUp loads a whole level and starts the video, the rasteriser and the object factories. A test
// then makes the player, picks the weapon and, if it draws, places a camera and takes pictures.
// Much of this is global state, so TearDown has to undo it for the next test.
class PlayerWeaponPicture : public character_test::CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        pools = std::make_unique<shooter_test::ObjectPools>(); // a dropped weapon's spheres
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        // The global settings are pointed at a block owned by this fixture. The earlier pointer is
        // kept and goes back in TearDown, before the block is freed.
        m_previous = g_GameSettings.Data();
        g_GameSettings.SetData(m_settings.get());
        // The disc has to be written before the game starts and the level is loaded from it.
        tools::level::write_sample_disc(dir);
        start();
        use_state(state_for(1, 1));
        TLT_Init(1, 1);
        run_load();
        // A failed load ends SetUp here and the test body is skipped, but GoogleTest still runs
        // TearDown, which therefore has to cope with a player that was never made.
        ASSERT_FALSE(TLT_Async_Failed());

        platform::vi_reset();
        platform::vi_set_tv_format(VI_NTSC);
        VIInit();
        g_beginEndNestLevel = 0;
        screen.SetCurrent();
        // Retraces are let pass until GX is no longer held at a break; only then is the rasteriser
        // put in as its executor.
        while (platform::gx_held_at_break())
            VIWaitForRetrace();
        platform::gx_set_executor(&executor);
        CLight::InitClass(nullptr);
        CDestructorQueue::Init();
        CDestructorQueue::Reset();

        // The animation fixup and the factories come after the level load and before MakePlayer,
        // since the player's weapons are built from what the level holds.
        Gameloop_LoadLevel_Fixup_Animation();
        g_AnimObjFactory.Init();
        CStaticObjectFactory::Init();
        g_BulletFactory.Init();
        g_WeaponFactory.Init();
        g_pBulletFactory = &g_BulletFactory;
        g_scene.Reset();
        // The viewport starts at the origin with the size of the capture, so picture coordinates
        // and viewport coordinates are the same.
        viewport.SetRect(0.0f, 0.0f, float(kWidth), float(kHeight));
    }
    void TearDown() override {
        // The scene is emptied first because MakePlayer added the player to it, and it must not be
        // left holding a deleted object. Deleting a null player is harmless.
        g_scene.Reset();
        delete player;
        // The multiplayer test sets this global, and the other tests expect it to be off.
        g_bInMultiplayerMode = 0;
        ForgetAllDumpObjects();
        g_WeaponFactory.Shutdown();
        g_BulletFactory.Shutdown();
        g_AnimObjFactory.Shutdown();
        g_AnimObjFactory.ReleaseDynamicLoaders();
        CStaticObjectFactory::Shutdown();
        CDestructorQueue::Reset();
        pools.reset();
        CPlayerWeaponObject::ResetClassPartition();
        // The executor is a member of the fixture, so GX must let go of it before the fixture is
        // destroyed.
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

    // The level's player (its weapons made from the level's records, outside multiplayer).
    void MakePlayer() {
        // The fixture owns the player and deletes it in TearDown, so call this once per test. The
        // multiplayer flag has to be set beforehand, as it decides whether the player gets the
        // level's weapons.
        player = new CPlayerObject();
        player->Init();
        g_scene.AddPlayer(player);
    }
    // The player's camera at its eye: the view matrix times the player's matrix.
    void PlaceCamera(CCamera& camera) {
        CMatrix body, eye;
        player->GetTMLocalToWorld(body);
        eye.Multiply(player->m_tmCameraOffset, body);
        camera.SetTMLocalToWorld(eye);
        // The weapon sits close to the eye, so the near plane has to be very small or it would cut
        // the model.
        camera.m_near = 0.05f;
        camera.m_far = 100.0f;
        // 0.75 to 0.5625 is 4 to 3, the same shape as the 160 by 120 viewport, so the picture is
        // not stretched.
        camera.SetPerspective(0.75f, 0.5625f);
        // Comes last, so that the world-to-camera matrix is made from the transform set above.
        camera.UpdateWorldToCamera();
    }
    // One scene frame through a context over `camera`: every node that draws queues, the bins run.
    std::vector<u8> Picture(CCamera& camera) {
        CDrawContextPrism* context = static_cast<CDrawContextPrism*>(screen.NewDrawContext(camera, viewport));
        EXPECT_NE(context, nullptr);
        if (!context) return {};
        context->GetViewPort()->SetBackgroundColour(kBackground);
        context->BeginDraw(true);
        context->InitCommands();
        // Only the weapon is drawn, so any pixel that differs from the background comes from it or
        // its flash. The test must have set weapon before the first picture.
        weapon->Draw(*context);
        // Read before the commands run. It lets a test tell a weapon that was never queued from
        // one that was queued but left no pixels.
        queued = context->GetCommandCount(RENDER_BIN_PLAYER_WEAPON);
        context->ExecCommands();
        context->EndDraw();
        // Waits for GX to finish, so that the frame buffer is complete when it is captured.
        GXDrawDone();
        screen.DeleteDrawContext(context);
        return raster_test::capture(executor.efb(), kWidth, kHeight);
    }

    CScreenPrism screen{SCREEN_WIDTH_640, 2, 1};
    gx::raster::RasterExecutor executor;
    CViewport viewport;
    CPlayerObject* player = nullptr;
    // Borrowed from the player, which owns it; it is not deleted here.
    CPlayerWeaponObject* weapon = nullptr;
    u32 queued = 0;

private:
    std::unique_ptr<shooter_test::ObjectPools> pools;
    std::unique_ptr<SCoreGameSettings> m_settings;
    SCoreGameSettings* m_previous = nullptr;
};

TEST_F(PlayerWeaponPicture, TheCurrentWeaponDrawsAtTheLowerRightOfItsPlayersViewOnly) {
    MakePlayer();
    const u32 rifle = GetStringCRC("Rifle");
    weapon = player->GetWeaponByCRC(rifle);
    ASSERT_NE(weapon, nullptr) << "the level's player weapon is loaded with the player";
    // Before the first BeginUpdate the joint may still be unknown, so -1 is accepted. After the
    // update below the emitter must be found and the index be 0 or more.
    EXPECT_GE(weapon->m_fireJoint, -1);
    EXPECT_NE(weapon->GetCrosshair(), nullptr);
    EXPECT_EQ(weapon->GetAimOverlay(), nullptr) << "the record names no aim overlay";
    EXPECT_EQ(weapon->GetWeaponName(), tools::character::kRifleNameKey) << "an unlocalised name shows its key";
    EXPECT_EQ(Said("Warning: Weapon >WEAPON_RIFLE< not localized!"), 1u);
    EXPECT_EQ(weapon->m_viewOffset.x, 0.2f);
    EXPECT_EQ(weapon->m_aimType, 2);

    // Not current: nothing is queued.
    CCamera own;
    PlaceCamera(own);
    // Pictures of the player's own view must go through this very camera object. The later camera
    // at the same place shows nothing, so the position alone does not make a view the player's.
    player->m_camera = own;
    EXPECT_EQ(CoverageOf(Picture(player->m_camera)).total(), 0);
    EXPECT_EQ(queued, 0u);

    // The weapon has to be enabled before cycling can bring it into the hand.
    ASSERT_TRUE(player->SetWeaponEnable(rifle, true));
    ASSERT_TRUE(player->CycleWeapon(1, 0));
    ASSERT_EQ(player->GetCurrentPlayerWeapon(), weapon);
    weapon->BeginUpdate(1.0f);
    EXPECT_TRUE(weapon->m_bEmitterFound);
    EXPECT_GE(weapon->m_fireJoint, 0) << "the model has its emitter joint";
    // This picture is needed and not only a check: it uses up the draw delay, so the next one
    // shows the model.
    EXPECT_EQ(CoverageOf(Picture(player->m_camera)).total(), 0) << "the draw delay of a newly current weapon";
    const Coverage drawn = CoverageOf(Picture(player->m_camera));
    EXPECT_EQ(queued, 1u);
    EXPECT_GT(drawn.quadrant[3], 100) << "at the lower right";
    // With 101 pixels at the lower right, the other three quadrants together may hold 25 at most,
    // since 4 * 25 = 100.
    EXPECT_GT(drawn.quadrant[3], 4 * (drawn.quadrant[0] + drawn.quadrant[1] + drawn.quadrant[2]));
    EXPECT_EQ(drawn.quadrant[0], 0);

    // A shot's flash shows at the muzzle, ahead of the model's grip, in the flash's yellow and orange;
    // once its time has passed without another shot it is gone.
    EXPECT_EQ(FlashPixels(Picture(player->m_camera)), 0);
    // Raising the flag stands for a shot. The update after it comes before the picture, so the
    // flash is ready to be drawn.
    weapon->m_pWeapon->SetWeaponFlag(CWeapon::FLAG_MUZZLE_FLASH, true);
    weapon->BeginUpdate(1.0f);
    const std::vector<u8> shot = Picture(player->m_camera);
    EXPECT_GT(FlashPixels(shot), 10) << "the flash";
    const Spot flash = FlashSpot(shot), model = ModelSpot(shot);
    // Rows are counted from the top, so a smaller x is further left and a smaller y is further up.
    // The 10 pixels of margin keep a flash in the middle of the model from passing.
    EXPECT_LT(flash.x, model.x - 10.0) << "at the muzzle, up and left of the model's middle";
    EXPECT_LT(flash.y, model.y - 10.0) << "at the muzzle, up and left of the model's middle";
    // None of these updates sees a new shot, so the flash runs out and its status clears.
    for (int tick = 0; tick < 5; ++tick)
        weapon->BeginUpdate(1.0f);
    EXPECT_FALSE(weapon->m_pWeapon->GetMuzzleFlashStatus());
    EXPECT_EQ(FlashPixels(Picture(player->m_camera)), 0) << "gone";

    // Another player's view of the same place shows no weapon of this player.
    CCamera other;
    // Placed exactly as the player's own camera was, so an empty picture cannot come from looking
    // the wrong way.
    PlaceCamera(other);
    EXPECT_EQ(CoverageOf(Picture(other)).total(), 0);
    EXPECT_EQ(queued, 0u);

    // Hidden by the player: not drawn.
    player->SetHideWeapon(true);
    EXPECT_FALSE(weapon->IsDrawEnabled());
    player->SetHideWeapon(false);
    EXPECT_TRUE(weapon->IsDrawEnabled());
}

TEST_F(PlayerWeaponPicture, SpentCasesLeaveTheShellJointWithTheSpeedsOfTheirProfile) {
    MakePlayer();
    const u32 rifle = GetStringCRC("Rifle");
    weapon = player->GetWeaponByCRC(rifle);
    ASSERT_NE(weapon, nullptr);
    // Set directly, without making the weapon current, because this test draws no picture. The
    // update then places the weapon, whose axes are read below.
    weapon->m_bVisible = true;
    weapon->BeginUpdate(1.0f);
    const int shell = static_cast<int>(GetStringCRC(tools::objects::kSampleShellName));
    CMatrix axes = weapon->m_tmLocalToWorld;
    // Position and scale are taken out so that the axes have unit length, and a dot product with
    // one of them is the speed along it.
    axes.SetPos(CVector3(0, 0, 0));
    axes.Orthonormalize();

    struct Case {
        const char* what;
        u32 weaponCrc;
        float right[2], forward[2], up[2];
    };
    // The ranges are speeds along the weapon's right, front and up axes. A negative right range
    // means the case leaves to the left, and a negative forward range means it flies backwards.
    const Case cases[] = {
        {"a plain case: to the right and up", rifle, {1.2f, 1.5f}, {-0.3f, -0.2f}, {1.8f, 2.2f}},
        {"the left-ejecting weapon", CPlayerWeaponObject::LEFT_EJECTION_WEAPON_CRC, {-1.3f, -1.1f}, {-1.2f, -0.8f},
         {2.0f, 2.4f}},
    };
    for (const Case& c : cases) {
        // Only the CRC changes while the model stays the rifle, so the different speeds come from
        // the CRC alone.
        weapon->m_weaponCrc = c.weaponCrc;
        for (unsigned seed : {1u, 7u, 99u}) {
            // The speeds vary at random within the profile. Fixed seeds make a failure repeatable,
            // and three of them try different points of each range.
            MathFunSRandom(seed);
            const int before = CStaticObjectFactory::m_RecycledThrownObjectFactory.GetUsedCount();
            weapon->CreateEjectedShell(shell);
            ASSERT_EQ(CStaticObjectFactory::m_RecycledThrownObjectFactory.GetUsedCount(), before + 1) << c.what;
            CThrownObject* thrown = nullptr;
            // The walk goes through the whole scene and keeps the last thrown object that is not
            // marked and is drawn for this weapon. As each round removes its own case, only the
            // new one can match.
            for (ISceneNode* n = g_scene.GetNodesBegin(); n != g_scene.GetNodesEnd(); n = n->GetNextNode())
                if (CStaticObject* s = n->AsStaticObject())
                    if (CThrownObject* t = s->AsThrownObject();
                        t && !t->IsMarked() && t->m_drawOwner == ptr32<CPlayerWeaponObject>(weapon).word())
                        thrown = t;
            ASSERT_NE(thrown, nullptr) << c.what;
            // The ranges are 59.94 times the stored velocity, so a speed of 1.2 to the right is
            // about 0.02 in m_velocity.
            const CVector3 v = thrown->m_velocity * 59.94f; // the player stands still
            const float r = v.Dot(axes.GetRight()), f = v.Dot(axes.GetFront()), u = v.Dot(axes.GetUp());
            EXPECT_GE(r, c.right[0] - 1e-3f) << c.what;
            EXPECT_LE(r, c.right[1] + 1e-3f) << c.what;
            EXPECT_GE(f, c.forward[0] - 1e-3f) << c.what;
            EXPECT_LE(f, c.forward[1] + 1e-3f) << c.what;
            EXPECT_GE(u, c.up[0] - 1e-3f) << c.what;
            EXPECT_LE(u, c.up[1] + 1e-3f) << c.what;
            // The case is taken out of the scene before it is destroyed, so the next round neither
            // finds it nor walks over a dead node.
            g_scene.Remove(*thrown);
            thrown->Destroy();
        }
    }
}

// A multiplayer weapon set as the level would hold it, loaded into a table of its own.
class SetImage {
public:
    explicit SetImage(const tools::lfc::Record& record) {
        const std::vector<uint8_t> bytes = tools::lfc::write({record});
        // Storing the bytes in 32-bit words gives the image four-byte alignment. The size is
        // rounded up, so 10 bytes take 3 words, while the loader is still told the true byte
        // count.
        m_words.resize((bytes.size() + 3) / 4);
        std::memcpy(m_words.data(), bytes.data(), bytes.size());
        LevelFileTable table;
        EXPECT_TRUE(LevelFile_Load(m_words.data(), static_cast<u32>(bytes.size()), "weapon set", &table));
        record_ = table.begin;
    }
    const LevelFileContentsStruct_* record_ = nullptr;

private:
    std::vector<u32> m_words;
};

TEST_F(PlayerWeaponPicture, TheMultiplayerSetArmsThePlayerAndARespawnRestoresItsRounds) {
    // Set before the player is made, so that it starts without the level's weapons.
    g_bInMultiplayerMode = 1;
    MakePlayer();
    ASSERT_TRUE(player->GetWeaponIds().empty()) << "multiplayer weapons come from the set only";
    const u32 rifle = GetStringCRC("Rifle"), pistol = GetStringCRC("Pistol");
    tools::objects::WeaponSetDef def;
    // The three lists run in parallel: the pistol has start flag 0 and 8 rounds, the rifle start
    // flag 1 and 20 rounds.
    def.weapons = {pistol, rifle};
    def.startFlags = {0, 1};
    def.startRounds = {8, 20};
    def.grenadeCrc = GetStringCRC("Grenade");
    def.grenadeRounds = 2;
    SetImage set(tools::objects::weapon_set_record(def));

    player->InitMultiplayerWeapons(set.record_, false);
    EXPECT_EQ(Said("Initializing player grenade CRC"), 1u);
    EXPECT_EQ(player->GetNumGrenades(), 2);
    CPlayerWeaponObject* held = player->GetCurrentPlayerWeapon();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->m_weaponCrc, rifle) << "the one weapon the set starts with is in hand";
    ASSERT_NE(held->m_pWeapon, nullptr);
    // The rounds may be split between the magazine and the reserve, so only their sum is compared
    // with the 20 of the set.
    EXPECT_EQ(held->m_pWeapon->GetLoaded() + held->m_pWeapon->GetCarried(), 20);
    EXPECT_EQ(player->GetWeaponByCRC(pistol), nullptr) << "a weapon without a view model on the level is left out";
    // The sample record's 0.02 becomes 0.02 * 0.75 = 0.015.
    EXPECT_FLOAT_EQ(held->m_verticalRecoil, 0.02f * 0.75f) << "recoil a quarter lower in multiplayer";

    // Dropped on death: a pickup of the weapon with its rounds.
    const int dumps = g_DumpObjectContainer.Count();
    player->DropMPDumpObject();
    EXPECT_EQ(g_DumpObjectContainer.Count(), dumps + 1);

    // A respawn: the rounds of the set again, the start flags again.
    held->m_pWeapon->Empty();
    // The rounds and the flag are both spoiled first; otherwise the checks after the respawn would
    // pass even if nothing had been restored.
    held->m_bSelectable = false;
    player->InitMultiplayerWeapons(set.record_, true);
    EXPECT_EQ(held->m_pWeapon->GetLoaded() + held->m_pWeapon->GetCarried(), 20);
    EXPECT_TRUE(held->m_bSelectable) << "its start flag again";

    // Hostile sets arm what they name and nothing else.
    for (const auto& hostile : tools::objects::hostile_weapon_set_records(def)) {
        SetImage bad(hostile.record);
        // Each damaged set goes through the respawn path and the first-time path. The player may
        // never end up with more weapons than the two that the good set names.
        player->InitMultiplayerWeapons(bad.record_, true);
        player->InitMultiplayerWeapons(bad.record_, false);
        EXPECT_LE(player->GetWeaponIds().size(), 2u) << hostile.what;
    }
    // A missing set has to be accepted as well; nothing is checked afterwards, the call only has
    // to return.
    player->InitMultiplayerWeapons(nullptr, false);
}

} // namespace
} // namespace player_weapon_picture_test
