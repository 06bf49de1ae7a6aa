// The player on a mounted gun over the walk world: mounting and the alignment it waits for, the
// limits (multiplayer's clamp), turning with the C-stick, turrets' turning events, twin muzzles
// firing in turn, a hierarchical gun part that aims down only when allowed, dismounting back to
// where the player stood, two players whose guns override one weapon record each for itself, a gun
// without a weapon; and co-op vehicle guns: the second seat and limits, the look-at in the shared
// arc, each gunner's own recoil, and the body placed on the gun.
#include "source/ai_script/bsobject.h"
#include "source/ai_script/playerstart.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/object/animatedplayer.h"
#include "source/object/animobject.h"
#include "source/object/coopgunarc.h"
#include "source/object/hierobject.h"
#include "source/object/staticobject.h"
#include "source/screen.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/crc.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "tests/object/player_fixture.h"
#include "tests/support/coop_program.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/null_draw_context.h"
#include "tools/objects/object_records.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace mounted_gun_test {

constexpr float kPi = 3.14159265f;
constexpr int kRound = 5;
constexpr u16 kNotAligned = CPlayerObject::EVENT_MMG_NOT_ALIGNED;
constexpr u16 kTurning = CPlayerObject::EVENT_TURRET_TURNING;
constexpr u16 kStopped = CPlayerObject::EVENT_TURRET_STOPPED;
namespace objects = tools::objects;

// The muzzle flash object: it keeps where it was drawn.
class FlashRecorder : public CStaticObject {
public:
    void Draw(CDrawContext&) override { drawn.push_back(m_matrix.GetPos()); }
    std::vector<CVector3> drawn;
};

// The property data's strings: a string field holds an index into them.
class TestStrings : public StringTable {
public:
    const char* LookupString(int index) const override {
        return index >= 1 && index <= static_cast<int>(strings.size())
                   ? strings[static_cast<size_t>(index) - 1]
                   : nullptr;
    }
    u32 Add(const char* text) {
        strings.push_back(text);
        return static_cast<u32>(strings.size());
    }
    std::vector<const char*> strings;
};
TestStrings g_testStrings;

// A placed gun: its mesh with the gun nodes, its trigger with properties, its script object.
template <typename Object = CStaticObject> struct Gun {
    explicit Gun(const objects::MountedGunMeshDef& def = {}) : flex(trigger) {
        meshData = objects::write_mounted_gun_mesh(def);
        // Earlier guns' meshes may be gone: a new mesh over the same memory with the same header
        // would otherwise be taken for the spent one (live meshes keep their entries).
        CStaticMesh::InitClass(&g_screen);
        mesh.Init(meshData.data(), false);
        object.m_pMesh = &mesh;
        object.SetCollisionId(static_cast<EClsnId>(7));
        script.m_pTriggerObject = &trigger;
        object.SetScript(&script);
        Place(CVector3(0.0f, 0.0f, 0.0f), 0.0f);
    }
    void Place(const CVector3& at, float yaw) {
        CMatrix m;
        m.BuildRotZ(yaw);
        m.SetPos(at);
        object.m_matrix = m;
        flex.SetMatrix(m);
    }
    Gun& Float(const char* name, float v) {
        flex.SetTyped(name, FLEX_FLOAT, std::bit_cast<u32>(v));
        return *this;
    }
    Gun& Bool(const char* name, bool v) {
        flex.SetTyped(name, FLEX_BOOL, v ? 1u : 0u);
        return *this;
    }
    Gun& Text(const char* name, const char* text) { // `text` lives as long as the test
        flex.SetTyped(name, FLEX_STRING, g_testStrings.Add(text));
        return *this;
    }
    CVector3 Pos() const { return object.m_matrix.GetPos(); }

    TriggerObject trigger;
    shooter_test::FlexTrigger flex;
    BSObject script;
    std::vector<u8> meshData;
    CStaticMesh mesh;
    Object object;
};

class MountedGunTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        host.destroy(script);
        ASSERT_TRUE(host.load_simple_recorder("GunnerScript", {kNotAligned, kTurning, kStopped}));
        script = host.start("GunnerScript");
        ASSERT_NE(script, nullptr);
        player->SetScript(script);
        host.deliveries.clear();

        m_strings = g_pStringTable;
        g_pStringTable = &g_testStrings;
        g_BulletFactory.Init();
        g_pBulletFactory = &g_BulletFactory;
        ProjectileBulletProperties_struct& round = g_BulletFactory.GetProjectileTable()[kRound];
        round.crc = static_cast<s32>(GetStringCRC("MGRound"));
        round.weight = 1.0f;
        round.lifetime = 60;
        g_BulletFactory.GetProjectileTable()[kRound + 1].crc = static_cast<s32>(GetStringCRC("HeavyRound"));
        const u32 crcs[3] = {0x6D940664u, 0x92062BD1u, 0xA556E521u};
        for (int i = 0; i < 3; ++i) {
            WeaponProperties_struct& r = m_records[i];
            r = WeaponProperties_struct{};
            r.crc = static_cast<s32>(crcs[i]);
            r.clipSize = 100;
            r.fireInterval = 1;
            r.bulletSpeed = 1.0f;
            r.bulletType = kRound;
            r.bulletTable = 1;
            r.bulletsPerShot = 1;
            r.maxRounds = 999;
            m_weapons[i] = Arm(*player, m_records[i]);
            player->m_pMountedWeapons[i] = m_weapons[i].get();
        }
        Place(CVector3(0.0f, -1.5f, player_test::kRestZ));
    }
    void TearDown() override {
        for (CPlayerObject* p : {player, m_second.get()})
            if (p) {
                p->SetUsingMountedMachineGun(false, nullptr);
                for (CWeapon*& w : p->m_pMountedWeapons)
                    w = nullptr;
            }
        g_scene.Reset();
        m_second.reset();
        for (auto& w : m_weapons)
            w.reset();
        m_secondWeapon.reset();
        ClearMGTriggerObjects();
        g_BulletFactory.Shutdown();
        g_pBulletFactory = nullptr;
        g_bInMultiplayerMode = 0;
        g_pStringTable = m_strings;
        g_testStrings.strings.clear();
        PlayerTest::TearDown();
    }
    static std::unique_ptr<CWeapon> Arm(CPlayerObject& owner, WeaponProperties_struct& record) {
        auto w = std::make_unique<CWeapon>();
        w->m_matrix.GetSlot(0);
        w->Init(record.crc, &record, &owner, 999);
        w->SetInfiniteAmo(true);
        return w;
    }
    // The pad from the next frame on: the C-stick and the fire trigger.
    void Stick(s8 cx, s8 cy, bool fire = false) {
        PADStatus s{};
        s.substickX = cx;
        s.substickY = cy;
        s.triggerRight = fire ? 200 : 0;
        pads->Set(0, s);
    }
    size_t Count(u16 event) const { return Events(event).size(); }
    // Where the view node of `gun` is in the world.
    template <typename G> CVector3 ViewNodeAt(const G& gun) const {
        CMatrix view;
        view.Multiply(player->m_tmGunView, gun.object.m_matrix);
        return view.GetPos();
    }

    WeaponProperties_struct m_records[3];
    std::unique_ptr<CWeapon> m_weapons[3];
    std::unique_ptr<CPlayerObject> m_second;
    std::unique_ptr<CWeapon> m_secondWeapon;
    StringTable* m_strings = nullptr;
};

TEST_F(MountedGunTest, TheMountCompletesOnceThePlayerFacesTheGunWithinItsYawLimit) {
    struct Case {
        const char* what;
        float yawLimitDegrees;
        CVector3 gunAt; // the player stands at (0, -1.5), facing +y; the gun faces +y
        bool completes;
    };
    const Case cases[] = {
        {"ahead", 60.0f, {0.0f, 0.0f, 0.0f}, true},
        {"behind", 60.0f, {0.0f, -3.0f, 0.0f}, false},
        {"behind, but the gun turns all the way round", 180.0f, {0.0f, -3.0f, 0.0f}, true},
        {"off to the side beyond the limit", 30.0f, {2.0f, -1.0f, 0.0f}, false},
        {"off to the side within the limit", 80.0f, {2.0f, -1.0f, 0.0f}, true},
    };
    for (const Case& c : cases) {
        Gun<> gun;
        gun.Place(c.gunAt + CVector3(0.0f, 0.0f, player_test::kRestZ), 0.0f);
        gun.Float("MaxHorizontalAngle", c.yawLimitDegrees).Float("MaxVerticleAngle", 20.0f);
        Place(CVector3(0.0f, -1.5f, player_test::kRestZ));
        host.deliveries.clear();
        player->SetUsingMountedMachineGun(true, &gun.object);
        EXPECT_TRUE(player->IsMountingGun()) << c.what;
        EXPECT_EQ(player->GetCollisionId(), 21) << c.what;
        EXPECT_EQ(gun.object.GetCollisionId(), 22) << c.what;
        Frames(3);
        EXPECT_EQ(player->IsOnMountedGun(), c.completes) << c.what;
        EXPECT_EQ(Count(kNotAligned), c.completes ? 0u : 3u) << c.what << ": 170 every frame until aligned";
        if (c.completes) {
            EXPECT_TRUE(player->IsPlayerCrouching());
            EXPECT_EQ(player->GetCurrentWeapon(), m_weapons[0].get());
            const CVector3 eye = ViewNodeAt(gun);
            EXPECT_NEAR((player->m_tmLocalToWorld.GetPos() - eye).Length(), 0.0f, 1e-4f) << c.what;
        }
        player->SetUsingMountedMachineGun(false, nullptr);
        EXPECT_FALSE(player->IsMountingGun() || player->IsOnMountedGun()) << c.what;
        EXPECT_EQ(gun.object.GetCollisionId(), 7) << c.what;
        EXPECT_EQ(player->GetCollisionId(), 1) << c.what;
    }
}

TEST_F(MountedGunTest, LimitsComeInDegreesAndMultiplayerClampsThemTo45) {
    struct Case {
        bool multiplayer;
        float vertical, horizontal;
        float pitchLimit, yawLimit;
    };
    const Case cases[] = {
        {false, 60.0f, 90.0f, kPi / 3.0f, kPi / 2.0f},
        {true, 60.0f, 30.0f, kPi / 4.0f, kPi / 6.0f},
        {true, 20.0f, 180.0f, kPi / 9.0f, kPi / 4.0f},
        {false, -10.0f, std::nanf(""), 0.0f, 0.0f}, // nonsense limits do not turn at all
    };
    for (const Case& c : cases) {
        g_bInMultiplayerMode = c.multiplayer ? 1 : 0;
        Gun<> gun;
        gun.Float("MaxVerticleAngle", c.vertical).Float("MaxHorizontalAngle", c.horizontal);
        player->SetUsingMountedMachineGun(true, &gun.object);
        EXPECT_NEAR(player->m_gunPitchLimit, c.pitchLimit, 1e-5f) << c.multiplayer << " " << c.vertical;
        EXPECT_NEAR(player->m_gunYawLimit, c.yawLimit, 1e-5f) << c.multiplayer << " " << c.horizontal;
        player->SetUsingMountedMachineGun(false, nullptr);
    }
}

TEST_F(MountedGunTest, TheCStickTurnsTheGunWithinItsLimitsAndTheViewRidesTheViewNode) {
    Gun<> gun;
    gun.Place(CVector3(0.0f, 0.0f, player_test::kRestZ), 0.3f);
    gun.Float("MaxHorizontalAngle", 45.0f).Float("MaxVerticleAngle", 20.0f);
    player->SetUsingMountedMachineGun(true, &gun.object);
    Frames(2);
    ASSERT_TRUE(player->IsOnMountedGun());

    Stick(100, 0);
    Frames(5);
    const float yaw = player->GetGunYaw();
    EXPECT_LT(yaw, -0.05f) << "held right: the gun turns clockwise";
    EXPECT_GT(yaw, -5.0f * 0.03f - 1e-4f) << "at most 0.03 a tick for a machine gun";
    Frames(200);
    EXPECT_NEAR(player->GetGunYaw(), -kPi / 4.0f, 1e-5f) << "held at the yaw limit";
    Stick(0, 127);
    Frames(200);
    EXPECT_NEAR(player->GetGunPitch(), -kPi / 9.0f, 1e-5f) << "pushed up: the gun looks up, to its limit";

    // The gun and the view turn together: the gun's front is its rest front turned by the yaw, and
    // the player's view sits at the gun's view node looking along it.
    const float heading = 0.3f + player->GetGunYaw();
    const CVector3 front = gun.object.m_matrix.GetFront();
    EXPECT_NEAR(std::atan2(-front.x, front.y), heading, 1e-3f);
    EXPECT_GT(front.z, 0.3f) << "and it points up";
    EXPECT_NEAR((player->m_tmLocalToWorld.GetPos() - ViewNodeAt(gun)).Length(), 0.0f, 1e-4f);
    EXPECT_NEAR(player->m_tmLocalToWorld.GetFront().Dot(front), 1.0f, 1e-4f);
    // The mounted weapon aims from the muzzle along the gun.
    CMatrix muzzle;
    muzzle.Multiply(player->m_tmGunMuzzle[0], gun.object.m_matrix);
    EXPECT_NEAR((m_weapons[0]->m_fireOrigin - muzzle.GetPos()).Length(), 0.0f, 1e-4f);
    EXPECT_NEAR(m_weapons[0]->m_fireDir.Dot(front), 1.0f, 1e-4f);

    // Firing through the muzzle: bullets leave while the trigger is held.
    Stick(0, 0, true);
    Frames(2);
    player->FireMyWeapon(1.0f);
    Frames(1);
    EXPECT_GT(g_BulletFactory.GetProjectilePool(true).GetPool().GetUsedCount() +
                  g_BulletFactory.GetProjectilePool(false).GetPool().GetUsedCount(),
              0);
}

TEST_F(MountedGunTest, ATurretTellsItsScriptWhenItStartsAndStopsTurning) {
    Gun<> gun;
    gun.Place(CVector3(0.0f, 0.0f, player_test::kRestZ), 0.0f);
    gun.Float("MaxHorizontalAngle", 180.0f).Float("MaxVerticleAngle", 20.0f);
    gun.Bool("Turret", true).Float("TurretTurnScale", 0.5f);
    player->SetUsingMountedMachineGun(true, &gun.object);
    Frames(2);
    ASSERT_TRUE(player->IsOnMountedGun());
    EXPECT_EQ(player->GetCurrentWeapon(), m_weapons[2].get());
    Stick(100, 0);
    Frames(4);
    Stick(0, 0);
    Frames(4);
    Stick(0, 100);
    Frames(3);
    EXPECT_EQ(Count(kTurning), 2u);
    EXPECT_EQ(Count(kStopped), 1u);
    EXPECT_LT(player->GetGunPitch(), 0.0f);
    player->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_EQ(Count(kStopped), 2u) << "a turret raises 23 when the player leaves";
}

TEST_F(MountedGunTest, AGunWithoutAWeaponStillCarriesTheViewAndAimsNothing) {
    Gun<> gun;
    gun.Place(CVector3(0.0f, 0.0f, player_test::kRestZ), 0.0f);
    gun.Float("MaxHorizontalAngle", 45.0f).Float("MaxVerticleAngle", 20.0f);
    player->m_pMountedWeapons[0] = nullptr;
    player->SetUsingMountedMachineGun(true, &gun.object);
    Stick(100, 0);
    Frames(4);
    ASSERT_TRUE(player->IsOnMountedGun());
    EXPECT_EQ(player->GetCurrentWeapon(), nullptr);
    EXPECT_LT(player->GetGunYaw(), -0.05f);
    EXPECT_NEAR((player->m_tmLocalToWorld.GetPos() - ViewNodeAt(gun)).Length(), 0.0f, 1e-4f);
    const CVector3 untouched = m_weapons[0]->m_fireOrigin;
    player->SetPlayersMountedMGPositions(&gun.object.m_matrix);
    EXPECT_EQ((m_weapons[0]->m_fireOrigin - untouched).Length(), 0.0f);
    // The trigger pulled and let go on it is harmless.
    Stick(0, 0, true);
    Frames(3);
    Stick(0, 0);
    Frames(2);
    player->SetUsingMountedMachineGun(false, nullptr);
}

TEST_F(MountedGunTest, TwinMuzzlesFireInTurnAndFlashAtTheMuzzleThatFired) {
    objects::MountedGunMeshDef def;
    def.twinMuzzles = true;
    Gun<> gun(def);
    gun.Place(CVector3(0.0f, 0.0f, player_test::kRestZ), 0.0f);
    gun.Float("MaxHorizontalAngle", 45.0f).Float("MuzzleFlashScale", 2.0f);
    FlashRecorder flash;
    m_weapons[0]->m_pMuzzleFlash = &flash;
    player->SetUsingMountedMachineGun(true, &gun.object);
    Frames(2);
    ASSERT_TRUE(player->IsOnMountedGun());
    EXPECT_TRUE(player->m_stateFlags2 & CPlayerObject::PF2_TWIN_MUZZLES);
    EXPECT_EQ(player->m_mountedFlashScale.x, 2.0f);

    CCamera camera;
    CViewport viewport;
    shooter_test::NullDrawContext context(camera, viewport, g_screen);
    context.InitCommands();
    std::vector<u32> muzzles;
    std::vector<float> flashX;
    Stick(0, 0, true);
    Frames(2);
    for (int shot = 0; shot < 4; ++shot) {
        player->FireMyWeapon(1.0f); // the script's answer to the fire event
        Frames(1);
        muzzles.push_back(player->m_stateFlags2 & 3u);
        flash.drawn.clear();
        player->Draw(context);
        ASSERT_EQ(flash.drawn.size(), 1u) << "one flash, at the muzzle that fired";
        flashX.push_back(flash.drawn[0].x);
    }
    EXPECT_EQ(muzzles, (std::vector<u32>{1, 2, 1, 2}));
    EXPECT_NEAR(flashX[0], -0.25f, 1e-4f);
    EXPECT_NEAR(flashX[1], 0.25f, 1e-4f);
    EXPECT_NEAR(flashX[2], -0.25f, 1e-4f);
    m_weapons[0]->m_pMuzzleFlash = nullptr;
}

TEST_F(MountedGunTest, DismountingRestoresTheRecordTheIdsAndWhereThePlayerStood) {
    // The weapon factory knows no "HeavyMG": the gun keeps its own record, with its overrides.
    static const char properties[] = "HeavyMG";
    static const char bullet[] = "HeavyRound";
    Gun<> gun;
    gun.Place(CVector3(0.0f, 0.0f, player_test::kRestZ), 0.0f);
    gun.Float("MaxHorizontalAngle", 90.0f).Float("MaxVerticleAngle", 30.0f);
    gun.Text("PlayerUseProperties", properties).Bool("OverrideFirerate", true);
    gun.flex.SetInt("Firerate", 4);
    gun.Bool("OverrideBullets", true).Text("BulletName", bullet);

    // Dismounting while still mounting leaves the player in place.
    const WeaponProperties_struct loaded = m_records[0];
    Place(CVector3(0.0f, -3.0f, player_test::kRestZ));
    Frames(1);
    const CVector3 before = Position();
    const float headingBefore = player->GetHeading();
    player->SetUsingMountedMachineGun(true, &gun.object);
    EXPECT_EQ(m_weapons[0]->m_pProperties->fireInterval, 4);
    EXPECT_EQ(m_weapons[0]->m_pProperties->bulletType, kRound + 1);
    EXPECT_NE(m_weapons[0]->m_pProperties, &m_records[0]) << "the player's own copy";
    player->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_EQ(Position().x, before.x);
    EXPECT_EQ(Position().y, before.y);
    EXPECT_EQ(m_weapons[0]->m_pProperties, &m_records[0]);

    // A completed mount, turned and fired, then left: back where the player stood, 0.01 higher.
    player->SetUsingMountedMachineGun(true, &gun.object);
    Frames(2);
    ASSERT_TRUE(player->IsOnMountedGun());
    Stick(100, 60);
    Frames(20);
    Stick(0, 0);
    player->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_FALSE(player->IsOnMountedGun());
    EXPECT_NEAR(Position().x, before.x, 1e-5f);
    EXPECT_NEAR(Position().y, before.y, 1e-5f);
    EXPECT_NEAR(Position().z, before.z + 0.01f, 1e-5f);
    EXPECT_NEAR(player->GetHeading(), headingBefore, 1e-5f);
    EXPECT_EQ(player->m_cameraOffset.z, 1.2f);
    EXPECT_EQ(player->GetCollisionId(), 1);
    EXPECT_EQ(gun.object.GetCollisionId(), 7);
    EXPECT_EQ(m_weapons[0]->m_pProperties, &m_records[0]);
    EXPECT_EQ(std::memcmp(&m_records[0], &loaded, sizeof loaded), 0) << "the shared record was never written";
    EXPECT_NEAR(gun.object.m_matrix.GetFront().y, 1.0f, 1e-6f) << "the gun is back at rest";
    Frames(2);
    EXPECT_NEAR(Position().y, before.y, 1e-3f) << "and the player stands there";
}

// In a match the other players see the body's hand weapon put aside while its player is on a gun,
// and back in the hand when the player leaves it.
TEST_F(MountedGunTest, InAMatchTheBodysHandWeaponIsPutAsideOnTheGun) {
    g_bInMultiplayerMode = 1;
    CAnimatedPlayer body;
    CSoldierObject::SAttachPoint& hand = body.m_attachPoints[0];
    std::strcpy(hand.name, CSoldierObject::kRightHandPoint);
    hand.inUse = 1;
    hand.isMesh = 1;
    player->m_pAnimatedPlayer = &body;
    Gun<> gun;
    gun.Place(CVector3(0.0f, 0.0f, player_test::kRestZ), 0.0f);
    gun.Float("MaxHorizontalAngle", 180.0f).Float("MaxVerticleAngle", 20.0f);
    player->SetUsingMountedMachineGun(true, &gun.object);
    EXPECT_TRUE(body.IsAttachPointActive(CSoldierObject::kRightHandPoint)) << "still walking onto the gun";
    Frames(2);
    ASSERT_TRUE(player->IsOnMountedGun());
    EXPECT_FALSE(body.IsAttachPointActive(CSoldierObject::kRightHandPoint));
    player->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_TRUE(body.IsAttachPointActive(CSoldierObject::kRightHandPoint));
    player->m_pAnimatedPlayer = nullptr;
}

TEST_F(MountedGunTest, TwoPlayersOnGunsOfOneWeaponKeepTheirOwnOverrides) {
    // The second player's machine gun shares the first one's record, as weapons of one name do.
    m_second = std::make_unique<CPlayerObject>();
    m_second->Init();
    m_second->m_playerIndex = 1;
    m_secondWeapon = Arm(*m_second, m_records[0]);
    m_second->m_pMountedWeapons[0] = m_secondWeapon.get();
    const WeaponProperties_struct loaded = m_records[0];

    Gun<> a, b;
    a.Place(CVector3(0.0f, 0.0f, player_test::kRestZ), 0.0f);
    b.Place(CVector3(5.0f, 0.0f, player_test::kRestZ), 0.0f);
    a.Bool("OverrideFirerate", true).flex.SetInt("Firerate", 3);
    b.Bool("OverrideFirerate", true).flex.SetInt("Firerate", 9);
    player->SetUsingMountedMachineGun(true, &a.object);
    m_second->SetUsingMountedMachineGun(true, &b.object);
    EXPECT_EQ(m_weapons[0]->m_pProperties->fireInterval, 3);
    EXPECT_EQ(m_secondWeapon->m_pProperties->fireInterval, 9);
    EXPECT_EQ(m_records[0].fireInterval, loaded.fireInterval);
    // They leave in the other order: each weapon goes back to the shared record, untouched.
    player->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_EQ(m_secondWeapon->m_pProperties->fireInterval, 9);
    m_second->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_EQ(m_weapons[0]->m_pProperties, &m_records[0]);
    EXPECT_EQ(m_secondWeapon->m_pProperties, &m_records[0]);
    EXPECT_EQ(std::memcmp(&m_records[0], &loaded, sizeof loaded), 0);
}

TEST_F(MountedGunTest, AGunInUseByAnotherPlayerIsStillMountedAndTheMarkIsReleasedOnLeaving) {
    Gun<> gun;
    gun.Place(CVector3(0.0f, 0.0f, player_test::kRestZ), 0.0f);
    gun.Float("MaxHorizontalAngle", 45.0f);
    TriggerObject wayPoint;
    ClearMGTriggerObjects();
    g_pMGTriggerObject[3] = {&wayPoint, &gun.trigger};

    player->SetUsingMountedMachineGun(true, &gun.object);
    EXPECT_TRUE(IsMGUsed(&wayPoint));
    EXPECT_EQ(player->m_mountedGunIndex, 3);
    player->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_FALSE(IsMGUsed(&wayPoint));
    EXPECT_EQ(player->m_mountedGunIndex, -1);

    MarkMGAsUsed(&wayPoint, true);
    host.deliveries.clear();
    player->SetUsingMountedMachineGun(true, &gun.object);
    EXPECT_TRUE(player->IsMountingGun()) << "the script decides";
    EXPECT_EQ(Count(kNotAligned), 1u);
    EXPECT_EQ(player->m_mountedGunIndex, -1);
    player->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_TRUE(IsMGUsed(&wayPoint)) << "the other player's mark stays";

    // Guns 10 or more away are not found.
    player->SetPosition(CVector3(0.0f, -10.5f, player_test::kRestZ));
    EXPECT_EQ(SearchForClosestMachineGun(player, 10.0f), -1);
    player->SetPosition(CVector3(0.0f, -9.5f, player_test::kRestZ));
    EXPECT_EQ(SearchForClosestMachineGun(player, 10.0f), 3);
}

TEST_F(MountedGunTest, AHierarchicalGunAimsDownOnlyWhenAllowed) {
    for (bool aimDown : {false, true}) {
        objects::MountedGunMeshDef bare;
        bare.viewNode = false;
        Gun<CHierObject> root(bare), part;
        root.object.Init(&root.object, 0, 0, 0, CVector3(0.0f, 0.0f, player_test::kRestZ));
        part.object.Init(&root.object, 1, 0, 0, CVector3(0.0f, 0.0f, 0.5f));
        part.object.DoBeginUpdate(1.0f, false);
        part.Float("MaxVerticleAngle", 30.0f).Float("MaxHorizontalAngle", 90.0f);
        part.Bool("MMGDontRestrictAimDown", aimDown);

        // Mounting the root finds the sub-object that carries the view node.
        player->SetUsingMountedMachineGun(true, &root.object);
        EXPECT_EQ(player->GetMountedObject(), &part.object);
        EXPECT_TRUE(root.object.GetHierFlags() & CHierObject::HIER_SUSPENDED);
        EXPECT_TRUE(part.object.GetHierFlags() & CHierObject::HIER_MG_CARRIER);
        EXPECT_EQ(root.object.GetCollisionId(), 22);
        Frames(1);
        ASSERT_TRUE(player->IsOnMountedGun()) << "a hierarchical gun needs no alignment";
        Stick(0, -127);
        Frames(60);
        if (aimDown)
            EXPECT_NEAR(player->GetGunPitch(), kPi / 6.0f, 1e-5f);
        else
            EXPECT_EQ(player->GetGunPitch(), 0.0f);
        EXPECT_EQ(part.object.m_matrix.GetFront().z < -0.1f, aimDown);
        Stick(0, 127);
        Frames(150);
        EXPECT_NEAR(player->GetGunPitch(), -kPi / 6.0f, 1e-5f) << "up is always allowed";
        Stick(0, 0);
        player->SetUsingMountedMachineGun(false, nullptr);
        EXPECT_FALSE(root.object.GetHierFlags() & CHierObject::HIER_SUSPENDED);
        EXPECT_FALSE(part.object.GetHierFlags() & CHierObject::HIER_MG_CARRIER);
        EXPECT_EQ(root.object.GetCollisionId(), 7);
    }
}

// Two co-op players and a vehicle: a root without nodes and a gun part with both seats.
class CoopVehicleGunTest : public MountedGunTest {
protected:
    void SetUp() override {
        MountedGunTest::SetUp();
        g_bCoopMultiplayer = 1;
        g_inputMgr.SetKeymap(0, &g_keymap); // the co-op program's event table
        m_second = std::make_unique<CPlayerObject>();
        m_second->Init();
        m_second->m_playerIndex = 1;
        m_secondWeapon = Arm(*m_second, m_records[0]);
        m_second->m_pMountedWeapons[0] = m_secondWeapon.get();
        g_scene.AddPlayer(m_second.get());
        root.object.Init(&root.object, 0, 0, 0, CVector3(0.0f, 0.0f, player_test::kRestZ));
        part.object.Init(&root.object, 1, 0, 0, CVector3(0.0f, 0.0f, 0.5f));
        part.object.DoBeginUpdate(1.0f, false);
        part.Float("MaxVerticleAngle", 30.0f).Float("MaxHorizontalAngle", 180.0f);
        part.Float("MaxVerticleAngle2", 30.0f).Float("MaxHorizontalAngle2", 180.0f);
    }
    void TearDown() override {
        g_bCoopMultiplayer = 0;
        MountedGunTest::TearDown();
    }
    static objects::MountedGunMeshDef Bare() {
        objects::MountedGunMeshDef def;
        def.viewNode = false;
        return def;
    }
    static objects::MountedGunMeshDef BothSeats() {
        objects::MountedGunMeshDef def;
        def.secondSeat = true;
        return def;
    }
    // Both players on the vehicle's gun: player 0 first, so player 1 takes the second seat.
    void ManBothSeats() {
        player->SetUsingMountedMachineGun(true, &root.object);
        m_second->SetUsingMountedMachineGun(true, &root.object);
        Frames(1);
        ASSERT_TRUE(player->IsOnMountedGun() && m_second->IsOnMountedGun());
    }

    shooter_test::ScopedCoopProgram m_program{true};
    Gun<CHierObject> root{Bare()}, part{BothSeats()};
};

TEST_F(CoopVehicleGunTest, CoopVehicleGunsReadTheSecondLimitsAndALoneGunnerKilledKeepsItsMark) {
    part.Float("MaxVerticleAngle", 30.0f).Float("MaxHorizontalAngle", 90.0f);
    part.Float("MaxVerticleAngle2", 10.0f).Float("MaxHorizontalAngle2", 60.0f);
    const float first = kPi / 2.0f, second = kPi / 3.0f;

    // Player 1 alone on the vehicle's gun reads the second limits; player 0 alone the first.
    m_second->SetUsingMountedMachineGun(true, &root.object);
    EXPECT_NEAR(m_second->m_gunYawLimit, second, 1e-5f);
    EXPECT_NEAR(m_second->m_gunPitchLimit, kPi / 18.0f, 1e-5f);
    m_second->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_FALSE(m_second->m_stateFlags & CPlayerObject::PF_MECH_MOUNTED) << "alive: the mark goes";
    player->SetUsingMountedMachineGun(true, &root.object);
    EXPECT_NEAR(player->m_gunYawLimit, first, 1e-5f);
    player->SetUsingMountedMachineGun(false, nullptr);

    // Once player 1 is on the vehicle's gun, player 0 joining it reads the second limits too.
    m_second->SetUsingMountedMachineGun(true, &root.object);
    Frames(1);
    ASSERT_TRUE(m_second->IsOnMountedGun());
    player->SetUsingMountedMachineGun(true, &root.object);
    EXPECT_NEAR(player->m_gunYawLimit, second, 1e-5f);
    player->SetUsingMountedMachineGun(false, nullptr);
    m_second->SetUsingMountedMachineGun(false, nullptr);

    // Player 0 killed alone on the gun keeps its vehicle-gun mark after the dismount.
    player->SetUsingMountedMachineGun(true, &root.object);
    Frames(1);
    ASSERT_TRUE(player->IsOnMountedGun());
    player->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 0.0f);
    player->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_TRUE(player->m_stateFlags & CPlayerObject::PF_MECH_MOUNTED);
}

TEST_F(CoopVehicleGunTest, OnlyAVehiclesGunHasASecondSeatAndOneCoopPlayerLeavesItUnmarked) {
    // Player 0 mans the vehicle's gun; player 1 on a plain gun with both seats' nodes takes the
    // first seat's points, a plain gun having one seat.
    player->SetUsingMountedMachineGun(true, &root.object);
    Frames(1);
    ASSERT_TRUE(player->MansVehicleGun());
    Gun<> plain{BothSeats()};
    m_second->SetUsingMountedMachineGun(true, &plain.object);
    const objects::MountedGunMeshDef seats = BothSeats();
    EXPECT_NEAR(m_second->m_tmGunView.GetPos().x, seats.view[0], 1e-6f);
    EXPECT_NEAR(m_second->m_tmGunMuzzle[0].GetPos().x, seats.muzzle[0], 1e-6f);
    m_second->SetUsingMountedMachineGun(false, nullptr);
    player->SetUsingMountedMachineGun(false, nullptr);

    // With one player in the co-op program (no partner), leaving the vehicle's gun clears the mark
    // that makes a co-op player bullet-proof.
    g_bCoopMultiplayer = 0;
    player->SetUsingMountedMachineGun(true, &root.object);
    Frames(1);
    ASSERT_TRUE(player->IsOnMountedGun());
    ASSERT_TRUE(player->m_stateFlags & CPlayerObject::PF_MECH_MOUNTED);
    player->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_FALSE(player->m_stateFlags & CPlayerObject::PF_MECH_MOUNTED);
}

TEST_F(CoopVehicleGunTest, TheSecondGunnerSitsAtTheSecondSeatAndALookAtStepsEachYawOutOfTheSeam) {
    ManBothSeats();
    const objects::MountedGunMeshDef seats = BothSeats();
    EXPECT_NEAR(player->m_tmGunView.GetPos().x, seats.view[0], 1e-6f);
    EXPECT_NEAR(m_second->m_tmGunView.GetPos().x, seats.secondView[0], 1e-6f) << "the second seat's view";
    EXPECT_NEAR(m_second->m_tmGunMuzzle[0].GetPos().x, seats.secondMuzzle[0], 1e-6f) << "and its muzzle";

    // Held at the seam where the halves meet, a look-at (one that no longer steers) steps player 0
    // back by 0.05 until it is below 3.14, player 1 forward until it is above -2.7.
    player->m_gunYaw = 3.1415f;
    m_second->m_gunYaw = -3.1415f;
    player->GetLookAt().Enable(CVector3(0.0f, 50.0f, 0.0f), 0.0f);
    m_second->GetLookAt().Enable(CVector3(0.0f, 50.0f, 0.0f), 0.0f);
    Frames(12);
    EXPECT_NEAR(player->GetGunYaw(), 3.0915f, 1e-4f);
    EXPECT_NEAR(m_second->GetGunYaw(), -3.1415f + 9 * 0.05f, 1e-4f);
    // Without a look-at the yaw stays where it is.
    player->GetLookAt().Disable();
    player->m_gunYaw = 3.1415f;
    Frames(2);
    EXPECT_NEAR(player->GetGunYaw(), 3.1415f, 1e-6f);

    // A look-at that steers turns the gun only inside the player's own half, and not for a lone
    // gunner.
    player->m_gunYaw = 1.0f;
    player->GetLookAt().Enable(CVector3(-20.0f, 0.0f, player_test::kRestZ), 30.0f);
    Frames(2);
    EXPECT_GT(std::fabs(player->GetGunYaw() - 1.0f), 0.01f) << "beside the partner, in its half";
    m_second->SetUsingMountedMachineGun(false, nullptr);
    const float alone = player->GetGunYaw();
    Frames(2);
    EXPECT_EQ(player->GetGunYaw(), alone) << "alone on the vehicle's gun";
    player->GetLookAt().Disable();
}

TEST_F(CoopVehicleGunTest, EachGunnerRecoilsOnItsOwnWaveAndTheSharedOneStillAdvances) {
    ManBothSeats();
    const CVector3 base = player->m_tmGunView.GetPos();
    const CVector3 secondBase = m_second->m_tmGunView.GetPos();
    // Player 0 fires (pad 0): its view node moves along its axis by offset x 0.02, the offset a
    // wave of step 1 a tick reversing at +-1.
    Stick(0, 0, true);
    Frames(1); // the pad is read from the next frame on
    std::vector<float> offsets, sway;
    for (int frame = 0; frame < 6; ++frame) {
        Frames(1);
        sway.push_back(player->m_swayOsc);
        const CVector3 moved = player->m_tmGunView.GetPos() - base;
        offsets.push_back(moved.Dot(player->m_tmGunView.GetFront()) / 0.02f);
    }
    const std::vector<float> wave{0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < wave.size(); ++i)
        EXPECT_NEAR(offsets[i], wave[i], 1e-4f) << "frame " << i;
    EXPECT_EQ(player->m_vehicleGunRecoil.amplitude, 0.02f);
    EXPECT_EQ(sway, (std::vector<float>{1.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f})) << "the main game's sway advances too";
    // The partner, not firing, keeps its own wave and its view node.
    EXPECT_EQ(m_second->m_vehicleGunRecoil.offset, 0.0f);
    EXPECT_EQ(m_second->m_vehicleGunRecoil.amplitude, 0.006f);
    EXPECT_EQ((m_second->m_tmGunView.GetPos() - secondBase).Length(), 0.0f);
    Stick(0, 0);
}

TEST_F(CoopVehicleGunTest, TheBodySitsOnTheGunAtTheAvatarOffsetDrawnInByADownwardView) {
    // The body goes at the gun trigger's position plus the offset in the trigger's axes, turned by
    // the gun's yaw; a view pointing down by d pulls the forward offset in by 0.48 x d.
    CAnimatedPlayer body;
    player->m_pAnimatedPlayer = &body;
    root.Place(CVector3(2.0f, 3.0f, player_test::kRestZ), kPi / 2.0f);
    part.Place(CVector3(2.0f, 3.0f, player_test::kRestZ), kPi / 2.0f);
    player->m_avatarGunOffset = CVector3(1.0f, 1.0f, 0.0f);
    player->SetUsingMountedMachineGun(true, &root.object);
    EXPECT_EQ(player->m_avatarGunOffset.x, 0.0f) << "mounting clears the offset";
    Frames(1);
    ASSERT_TRUE(player->IsOnMountedGun());
    player->m_avatarGunOffset = CVector3(1.0f, 1.0f, 0.0f);

    struct Case {
        const char* what;
        float gunYaw;
        CVector3 viewFront;
        CVector3 at; // offset (1, 1, 0), trigger turned by pi / 2: (-1, 1) before the gun's yaw
    } cases[] = {
        {"level view", 0.0f, {0.0f, 1.0f, 0.0f}, {1.0f, 4.0f, 0.0f}},
        {"gun turned a quarter", kPi / 2.0f, {0.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 0.0f}},
        {"view 0.6 down", 0.0f, {0.0f, 0.8f, -0.6f}, {2.0f - 0.712f, 4.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        player->m_gunYaw = c.gunYaw;
        CMatrix view;
        view.GetSlot(0);
        view.SetFront(c.viewFront);
        player->m_camera.SetTMLocalToWorld(view);
        player->PlaceBodyOnGun(body);
        CVector3 at;
        body.GetPosition(at);
        EXPECT_NEAR(at.x, c.at.x, 1e-3f) << c.what;
        EXPECT_NEAR(at.y, c.at.y, 1e-3f) << c.what;
        EXPECT_NEAR(at.z, player_test::kRestZ, 1e-4f) << c.what;
    }
    // In the main game the commit leaves the body where it was.
    CVector3 before, after;
    body.GetPosition(before);
    {
        shooter_test::ScopedCoopProgram main(false);
        Frames(1);
    }
    body.GetPosition(after);
    EXPECT_EQ((after - before).Length(), 0.0f);
    player->m_pAnimatedPlayer = nullptr;
}

TEST(CoopGunArc, EachPlayerAimsOverItsHalfAndANarrowLimitHoldsTheMiddle) {
    struct Case {
        int player;
        float limit, low, high;
    } cases[] = {
        {0, kPi, 0.0f, kPi},          {1, kPi, -kPi, 0.0f},
        {0, 2.0f, kPi - 2.0f, 2.0f},  {1, 2.0f, -2.0f, 2.0f - kPi},
        {0, kPi / 2.0f, kPi / 2.0f, kPi / 2.0f}, {1, kPi / 2.0f, -kPi / 2.0f, -kPi / 2.0f},
        {0, 0.5f, kPi / 2.0f, kPi / 2.0f},       {1, 0.5f, -kPi / 2.0f, -kPi / 2.0f},
    };
    for (const Case& c : cases) {
        float low = 99.0f, high = 99.0f;
        coop_gun::SharedArc(c.player, c.limit, low, high);
        EXPECT_NEAR(low, c.low, 1e-5f) << c.player << " " << c.limit;
        EXPECT_NEAR(high, c.high, 1e-5f) << c.player << " " << c.limit;
    }
}

} // namespace mounted_gun_test
