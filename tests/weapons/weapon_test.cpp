// The weapon in its owner's hand: ammunition, cadence, the events of each trigger command, the
// bullets' collision ids, spread, lobs and momentum, the weapons that launch nothing, sounds and
// noise, an exhausted bullet pool, the muzzle flash and a dropped weapon coming to rest on a slope.
#include "lib/system/mathfun.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/noise.h"
#include "source/ai_script/proptree.h"
#include "source/BOT/botobject.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animobject.h"
#include "source/object/hierobject.h"
#include "source/object/tankobject.h"
#include "source/object/playerobject.h"
#include "source/object/worldobject.h"
#include "source/sound/soundevents.h"
#include "source/system/crc.h"
#include "source/volume/cdb_object.h"
#include "source/volume/world_volume.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "tests/support/coop_program.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/sound_event_bed.h"
#include "tests/support/particle_defs.h"
#include "tests/weapons/weapons_fixture.h"
#include "tools/cdb/cdb_scenes.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace weapons_test {
namespace {

// Doubles as the index into the projectile table: SetUp fills the record in this slot and puts the
// same number in the weapon's bulletType, so it has to stay below 36.
constexpr int ROUND = 5;   // the projectile type the weapons fire
// Indexes the thrown table of 12 in the same way; the lob test selects it by setting bulletTable
// to 0.
constexpr int LOBBED_TYPE = 1; // a thrown type that is lobbed

// One event as the owner received it. Equality covers all three fields, so an expected list also
// fails on a wrong payload or a wrong immediate flag.
struct SRaised {
    int event;
    u32 data;
    bool immediate;
    bool operator==(const SRaised& o) const { return event == o.event && data == o.data && immediate == o.immediate; }
};

// Keeps the script events a weapon raises on its owner.
template <typename TBase> class Recording : public TBase {
public:
    // The payload is a number carried in the pointer itself, such as the carried count of the
    // clip-empty event, so it is stored as 32 bits and never dereferenced. The base class's
    // handler is not called.
    void TriggerScriptEvent(int event, void* data, bool immediate) override {
        raised.push_back({event, static_cast<u32>(reinterpret_cast<uintptr_t>(data)), immediate});
    }
    // Grows in call order until a test clears it; tests that share an owner between cases must
    // clear it first.
    std::vector<SRaised> raised;
};

// A soldier-like owner: its collision id, position and velocity are the test's.
class Owner : public Recording<IMovingSceneNode> {
public:
    EClsnId GetCollisionId() const override { return m_id; }
    void GetPosition(CVector3& out) const override { out = m_position; }
    CVector3 GetWorldLinearVelocity() const override { return m_velocity; }
    // The noise log is expected to name this object as the one behind a shot.
    CAIObject* GetAIObject() override { return &m_ai; }
    // Id 2 gives bullets id 4 and thrown ones id 10. Tests overwrite it to fire as another kind of
    // owner.
    EClsnId m_id = static_cast<EClsnId>(2);
    CVector3 m_position;
    CVector3 m_velocity;
    shooter_test::FakeAIObject m_ai;
};

// With id 1 its bullets get id 3 and its thrown ones id 9. The tests expect its shots to differ
// from a soldier's: own bullet pool, an event per pellet, the player flag on the sound and a
// raised throw instead of a lob.
class Player : public Recording<CPlayerObject> {
public:
    EClsnId GetCollisionId() const override { return static_cast<EClsnId>(1); }
};

// Shares id 2 with Owner, so what sets it apart is its CBotObject base, whose m_bHighAngle the lob
// test switches on.
class Bot : public Recording<CBotObject> {
public:
    EClsnId GetCollisionId() const override { return static_cast<EClsnId>(2); }
};

// Records no events; the gunshot test needs its type, its id 5 and its matrix, which places the
// turret's sound.
class Tank : public CTankObject {
public:
    EClsnId GetCollisionId() const override { return static_cast<EClsnId>(5); }
};

class WeaponTest : public WeaponsTest {
protected:
    // Puts the globals the weapons work with (factory, noise log, cheats, random seed) into a
    // known state, then fills one weapon record that tests adjust before or after they call Make.
    void SetUp() override {
        WeaponsTest::SetUp();
        g_BulletFactory.Init(); // no level: zeroed tables of 36 and 12
        g_pBulletFactory = &g_BulletFactory;
        // The tables start zeroed, so the one round the tests fire gets its weight, lifetime and
        // damage here.
        ProjectileBulletProperties_struct& round = g_BulletFactory.GetProjectileTable()[ROUND];
        round.weight = 1.0f;
        round.lifetime = 60;
        round.damage = 10.0f;
        g_BulletFactory.GetThrownTable()[LOBBED_TYPE].weight = 1.0f;
        sounds = std::make_unique<shooter_test::SoundEventBed>();
        g_noiseLog = SNoiseLog();
        g_cheats.Reset();
        // A fixed seed makes the random spread, and so the counts in the cone test, repeat from
        // run to run.
        MathFunSRandom(70);
        record = WeaponProperties_struct{};
        record.crc = static_cast<s32>(GetStringCRC("Rifle"));
        record.clipSize = 5;
        // In ticks, the unit passed to Update: at 1.0 per update a held trigger fires on updates
        // 0, 6, 12 and so on.
        record.fireInterval = 6;
        record.bulletSpeed = 0.75f;
        record.bulletType = ROUND;
        // 1 launches from the projectile table; the lob test sets 0 to launch from the thrown
        // table.
        record.bulletTable = 1;
        record.bulletsPerShot = 1;
        record.maxRounds = 100;
        record.gunshotSound = 9;
        record.noiseRadius = 4.5f;
        record.weaponKind = 1;
    }
    // The scene is reset before the factory shuts down, so it holds no bullets whose pool is gone.
    // The multiplayer and momentum switches are put back here too, because a failed ASSERT leaves
    // a test before its own lines could do so.
    void TearDown() override {
        sounds.reset();
        g_scene.Reset();
        g_BulletFactory.Shutdown();
        g_pBulletFactory = nullptr;
        g_cheats.Reset();
        g_bInMultiplayerMode = 0;
        g_bEnableRealisticBulletMomentum = false;
        WeaponsTest::TearDown();
    }
    // The shots the weapons sent.
    static std::vector<shooter_test::STracedSound> Shots() { return shooter_test::SoundEventBed::SentWith("WpnFire_"); }

    std::unique_ptr<shooter_test::SoundEventBed> sounds;
    // A weapon of the record for `holder`, aimed along +y from the origin.
    std::unique_ptr<CWeapon> Make(ISceneNode* holder, int ammo = 20) {
        auto weapon = std::make_unique<CWeapon>();
        weapon->m_matrix.GetSlot(0);
        weapon->Init(record.crc, &record, holder, ammo);
        weapon->SetFireDirection(CVector3(0.0f, 1.0f, 0.0f));
        weapon->SetFireOrigin(CVector3(0.0f, 0.0f, 1.0f));
        return weapon;
    }
    int LiveProjectiles(bool player = false) {
        return g_BulletFactory.GetProjectilePool(player).GetPool().GetUsedCount();
    }
    int LiveThrown() { return g_BulletFactory.GetThrownPool().GetPool().GetUsedCount(); }
    // Reads the head of the live list with no null check, so a bullet must have been launched and
    // still be live.
    CVector3 NewestDirection(bool player = false) {
        CVector3 front;
        g_BulletFactory.GetProjectilePool(player).GetLive()->GetForward(front);
        return front;
    }
    // Returns the velocity as it is, not scaled to length 1; the lob test takes a ratio of its
    // components, where the length cancels out.
    CVector3 NewestThrownDirection() {
        return static_cast<CThrownBullet*>(g_BulletFactory.GetThrownPool().GetLive())->m_velocity;
    }

    WeaponProperties_struct record{};
    Owner owner;
};

TEST_F(WeaponTest, AmmunitionStaysWithinTheClipAndTheLargestCarriedCount) {
    record.clipSize = 5;
    // Smaller than the clip on purpose: the cap holds for the carried rounds alone, so 1 loaded
    // and 3 carried may still become 4 loaded.
    record.maxRounds = 3;
    auto weapon = Make(&owner, 1);
    EXPECT_EQ(weapon->GetLoaded(), 1) << "the clip is filled from the rounds carried";
    EXPECT_EQ(weapon->GetCarried(), 0);

    weapon->SetAmmo(1, 3);
    weapon->DoneReloading();
    EXPECT_EQ(weapon->GetLoaded(), 4) << "a clip of 5 with 3 carried and 1 loaded";
    EXPECT_EQ(weapon->GetCarried(), 0);

    record.maxRounds = 32000;
    weapon->SetAmmo(0, 31000);
    // 31000 + 31000 = 62000 would wrap in a signed 16-bit count; the expected result is the cap of
    // 32000.
    weapon->AddAmo(31000);
    EXPECT_EQ(weapon->GetCarried(), 32000) << "the sum is taken in 32 bits and capped";
    // Read as a signed number this is -16, so the count must be compared as unsigned to end at the
    // cap and not at zero.
    weapon->SetAmmo(0, 0xFFFFFFF0u);
    EXPECT_EQ(weapon->GetCarried(), 32000);
    // 32000 - 40000 = -8000, which must stop at 0.
    weapon->AddAmo(-40000);
    EXPECT_EQ(weapon->GetCarried(), 0);

    // Emptying the weapon does not start a reload by itself; the rounds added next do.
    weapon->Empty();
    EXPECT_FALSE(weapon->IsReloading());
    weapon->AddAmo(2);
    EXPECT_TRUE(weapon->IsReloading()) << "rounds given to an empty weapon start a reload";

    record.maxRounds = 3;
    record.weaponKind = CWeapon::KIND_KEEPS_ONE_FEWER;
    auto grenades = Make(&owner, 0);
    // 0 + 5 is cut to 3 - 1 = 2.
    grenades->AddAmo(5);
    EXPECT_EQ(grenades->GetCarried(), 2) << "kind 7 keeps one fewer than the largest count";

    record.weaponKind = 1;
    auto single = Make(&owner, 0);
    // The first argument is the loaded count, the second the carried one. The single reload then
    // moves one round across, from 2 and 1 to 3 and 0.
    single->SetAmmo(2, 1);
    single->ReloadSingle();
    EXPECT_EQ(single->GetLoaded(), 3);
    EXPECT_EQ(single->GetCarried(), 0);
    single->ReloadSingle();
    EXPECT_EQ(single->GetLoaded(), 3) << "nothing carried, nothing moves";

    single->SetInfiniteAmo(true);
    single->DoneReloading();
    EXPECT_EQ(single->GetLoaded(), 5) << "with infinite ammunition the clip fills and carried stays";
    EXPECT_EQ(single->GetCarried(), 0);
}

TEST_F(WeaponTest, HeldTriggerKeepsTheCadenceWithoutDrift) {
    // Large enough for the 25 shots, so no reload breaks the rhythm.
    record.clipSize = 100;
    auto weapon = Make(&owner, 100);
    weapon->Shoot(WEAPON_SHOOT_HOLD, 1.0f);
    std::vector<int> shotFrames;
    for (int frame = 0; frame < 100; ++frame) {
        // A drop in the loaded count marks the frame of a shot; this works because a shot spends
        // one round and no refill happens in this test.
        const int before = weapon->GetLoaded();
        weapon->Update(1.5f, false);
        if (weapon->GetLoaded() != before) shotFrames.push_back(frame);
    }
    ASSERT_EQ(shotFrames.size(), 25u) << "a 6-tick interval at 1.5-tick frames";
    // Four frames of 1.5 ticks make one interval of 6, so shots fall on frames 0, 4, 8 up to 96:
    // 25 within 100 frames. The first comes at once, as a new weapon has no interval to wait out.
    for (size_t i = 0; i < shotFrames.size(); ++i) EXPECT_EQ(shotFrames[i], static_cast<int>(4 * i));
    EXPECT_EQ(Shots().size(), 25u);
    EXPECT_EQ(g_noiseLog.count, 25);
}

TEST_F(WeaponTest, PelletsSpendOneRoundPerShot) {
    // One trigger pull launches eight bullets, yet takes the clip from 5 to 4 and makes one sound
    // and one noise.
    record.bulletsPerShot = 8;
    auto weapon = Make(&owner, 10);
    weapon->Shoot(WEAPON_SHOOT_SINGLE, 1.0f);
    weapon->Update(1.0f, false);
    EXPECT_EQ(LiveProjectiles(), 8);
    EXPECT_EQ(weapon->GetLoaded(), 4);
    EXPECT_EQ(Shots().size(), 1u);
    EXPECT_EQ(g_noiseLog.count, 1);
}

// Runs a fresh weapon through one update per table row and compares the events, both ammunition
// counts and the shots heard. Two further parts check the ready event after the interval and the
// player's event per pellet.
TEST_F(WeaponTest, EachTriggerCommandRaisesItsEvents) {
    using V = std::vector<SRaised>;
    // Ready is raised as immediate and clip-empty is not; the clip-empty event also carries the
    // number of rounds left outside the clip.
    const SRaised ready{WEAPON_EVENT_READY, 0, true};
    auto empty = [](u32 carried) { return SRaised{WEAPON_EVENT_CLIP_EMPTY, carried, false}; };
    struct Case {
        const char* what;
        EWeaponShootType type;
        int loaded, carried;
        bool silent;
        V events;       // of the first update
        int loadedAfter, carriedAfter;
        int shots;
    };
    // An empty clip raises clip-empty whether held or idle, but only the held trigger adds ready.
    // A single shot with the last round refills at once from the carried rounds: 1 loaded and 3
    // carried become 3 and 0, with no event. The self-refilling shot goes from 1 to a full 5 with
    // nothing carried and does raise clip-empty. A silent update fires nothing and raises nothing.
    const Case cases[] = {
        {"held, loaded", WEAPON_SHOOT_HOLD, 2, 3, false, {}, 1, 3, 1},
        {"held, empty", WEAPON_SHOOT_HOLD, 0, 3, false, {empty(3), ready}, 0, 3, 0},
        {"held, silent", WEAPON_SHOOT_HOLD, 2, 3, true, {}, 2, 3, 0},
        {"idle, loaded", WEAPON_SHOOT_IDLE, 2, 3, false, {}, 2, 3, 0},
        {"idle, empty", WEAPON_SHOOT_IDLE, 0, 3, false, {empty(3)}, 0, 3, 0},
        {"idle, empty, silent", WEAPON_SHOOT_IDLE, 0, 3, true, {}, 0, 3, 0},
        {"single, last round", WEAPON_SHOOT_SINGLE, 1, 3, false, {}, 3, 0, 1},
        {"single, silent", WEAPON_SHOOT_SINGLE, 1, 3, true, {}, 1, 3, 0},
        {"self-refilling, last round", WEAPON_SHOOT_SELF_REFILL, 1, 0, false, {empty(0)}, 5, 0, 1},
        {"self-refilling, silent", WEAPON_SHOOT_SELF_REFILL, 1, 0, true, {}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // The owner and the sound list are shared by the rows, so both are cleared before each
        // one.
        owner.raised.clear();
        shooter_test::SoundEventBed::Sent().clear();
        auto weapon = Make(&owner, 0);
        weapon->SetAmmo(static_cast<unsigned>(c.loaded), static_cast<unsigned>(c.carried));
        weapon->Shoot(c.type, 1.0f);
        weapon->Update(1.0f, c.silent);
        EXPECT_EQ(owner.raised, c.events) << c.what;
        EXPECT_EQ(weapon->GetLoaded(), c.loadedAfter) << c.what;
        EXPECT_EQ(weapon->GetCarried(), c.carriedAfter) << c.what;
        EXPECT_EQ(static_cast<int>(Shots().size()), c.shots) << c.what;
        if (c.type == WEAPON_SHOOT_SINGLE || c.type == WEAPON_SHOOT_SELF_REFILL) {
            EXPECT_EQ(weapon->m_shootType, WEAPON_SHOOT_IDLE) << c.what << ": one shot only";
        }
        if (c.type == WEAPON_SHOOT_SELF_REFILL && !c.silent) {
            EXPECT_FALSE(weapon->IsReloading()) << c.what;
        }
        // Removes this row's bullets from the scene first and then from their pool, so that the
        // next row starts with none.
        g_scene.Reset();
        g_BulletFactory.Reset();
    }

    // The timer running out while idle makes the weapon ready once.
    owner.raised.clear();
    auto weapon = Make(&owner, 20);
    weapon->Shoot(WEAPON_SHOOT_SINGLE, 1.0f);
    weapon->Update(1.0f, false);
    // Drops whatever the shot itself raised, leaving just the events of the wait.
    owner.raised.clear();
    // The shot sets the timer to 6, so six updates run it out; the two extra ones show that ready
    // is not raised again.
    for (int i = 0; i < 8; ++i) weapon->Update(1.0f, false);
    EXPECT_EQ(owner.raised, (V{ready})) << "after the 6-tick interval";

    // The player's shots tell the player of each pellet.
    Player player;
    record.bulletsPerShot = 3;
    auto playerWeapon = Make(&player, 20);
    playerWeapon->Shoot(WEAPON_SHOOT_SINGLE, 1.0f);
    playerWeapon->Update(1.0f, false);
    // One round with three pellets gives three equal events, with no payload and not immediate.
    const SRaised pellet{WEAPON_EVENT_PLAYER_SHOT, 0, false};
    EXPECT_EQ(player.raised, (V{pellet, pellet, pellet}));
    EXPECT_EQ(LiveProjectiles(true), 3) << "the player's bullets take the player's pool";
}

TEST_F(WeaponTest, BulletCollisionIdComesFromTheOwner) {
    struct Case {
        int owner;
        int projectile, thrown;
    };
    // Rows are the owner's id, its projectile id and its thrown id. Owners 31 and 43 give their
    // own id plus one for both kinds. Ids 32 and 44, which are themselves bullet ids, give -1, as
    // do 0 and -1.
    const Case cases[] = {{1, 3, 9},   {2, 4, 10},  {13, 4, 10}, {23, 4, 10}, {5, 6, 11},  {31, 32, 32},
                          {43, 44, 44}, {32, -1, -1}, {0, -1, -1}, {-1, -1, -1}, {44, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(WeaponBulletClsnId(c.owner, true), c.projectile) << c.owner;
        EXPECT_EQ(WeaponBulletClsnId(c.owner, false), c.thrown) << c.owner;
    }
    {
        // The co-op program has no versus combatants: their ids give none; the others stay.
        shooter_test::ScopedCoopProgram coop(true);
        for (int id : {31, 33, 35, 37, 39, 41, 43}) EXPECT_EQ(WeaponBulletClsnId(id, true), CLSN_NONE) << id;
        EXPECT_EQ(WeaponBulletClsnId(5, true), static_cast<EClsnId>(6));
        EXPECT_EQ(WeaponBulletClsnId(23, false), static_cast<EClsnId>(10));
    }
    owner.m_id = static_cast<EClsnId>(5);
    auto weapon = Make(&owner);
    weapon->Shoot(WEAPON_SHOOT_SINGLE, 1.0f);
    weapon->Update(1.0f, false);
    EXPECT_EQ(g_BulletFactory.GetProjectilePool(false).GetLive()->GetCollisionId(), 6);

    // Blind fire replaces the id that came from the owner: 30 instead of 6. This single shot comes
    // one tick after the last one, inside the 6-tick interval, and is still expected to launch;
    // its bullet must then be at the head of the live list.
    weapon->SetBlindFire(true);
    weapon->Shoot(WEAPON_SHOOT_SINGLE, 1.0f);
    weapon->Update(1.0f, false);
    EXPECT_EQ(g_BulletFactory.GetProjectilePool(false).GetLive()->GetCollisionId(), 30) << "blind fire";
}

TEST_F(WeaponTest, SpreadStaysInsideItsConeOnBothSides) {
    record.spread = 0.1f;
    record.clipSize = 1;
    auto weapon = Make(&owner, 0);
    // Of length 1 (0.36 + 0.64), so its dot product with a bullet's direction is the cosine of the
    // angle between them. It lies flat, which lets the sign of z tell above from below.
    const CVector3 aim(0.6f, 0.8f, 0.0f);
    weapon->SetFireDirection(aim);
    int left = 0, right = 0, above = 0, below = 0;
    float widest = 0.0f;
    for (int shot = 0; shot < 1000; ++shot) {
        // Loads one round by hand for each shot and carries none, so no refill takes part.
        weapon->SetAmmo(1, 0);
        weapon->Shoot(WEAPON_SHOOT_SINGLE, 1.0f);
        weapon->Update(1.0f, false);
        const CVector3 d = NewestDirection();
        // Rounding can lift the dot product just above 1, where acos would give NaN; the min
        // prevents that.
        const float angle = std::acos(std::min(1.0f, d.Dot(aim)));
        widest = std::max(widest, angle);
        // The sign of the cross product's z tells on which side of the aim the bullet went; the
        // test asks only that both sides are well used.
        const float side = d.Cross(aim).z;
        (side > 0.0f ? left : right) += 1;
        (d.z > 0.0f ? above : below) += 1;
        g_scene.Reset();
        g_BulletFactory.Reset();
    }
    // The spread is the cone's half-angle in radians. The small margin allows for acos, which
    // magnifies rounding errors when its argument is close to 1.
    EXPECT_LE(widest, 0.1f + 1e-4f);
    EXPECT_GT(widest, 0.08f) << "the cone is used";
    // An even split would put about 500 of the 1000 shots on either side, so 100 is a loose bound
    // that still catches a one-sided spread.
    EXPECT_GT(left, 100);
    EXPECT_GT(right, 100);
    EXPECT_GT(above, 100);
    EXPECT_GT(below, 100);
}

TEST_F(WeaponTest, GrenadesAreLobbedOrRaisedAndMomentumIsAddedOnlyWhenAsked) {
    record.bulletTable = 0;
    record.bulletType = LOBBED_TYPE;
    record.spread = 0.0f;
    // Launches one thrown bullet for the holder and returns rise over horizontal run, the tangent
    // of its launch angle. The scene is not updated in between, so the velocity read is the one
    // given at launch.
    auto lobRatio = [&](ISceneNode* holder) {
        g_scene.Reset();
        g_BulletFactory.Reset();
        auto weapon = Make(holder);
        // Length 2 on purpose: the launch angle must not depend on the length of the fire
        // direction.
        weapon->SetFireDirection(CVector3(0.0f, 2.0f, 0.0f));
        weapon->Shoot(WEAPON_SHOOT_SINGLE, 0.5f, 90.0f);
        weapon->Update(1.0f, false);
        EXPECT_EQ(LiveThrown(), 1);
        const CThrownBullet* thrown = static_cast<CThrownBullet*>(g_BulletFactory.GetThrownPool().GetLive());
        if (thrown->m_pRecord && thrown->m_pRecord->hasFuse) {
            EXPECT_FLOAT_EQ(thrown->GetFuse(), 90.0f) << "the fuse is handed over";
        }
        const CVector3 d = NewestThrownDirection();
        return d.z / std::sqrt(d.x * d.x + d.y * d.y);
    };
    EXPECT_NEAR(lobRatio(&owner), 0.577f, 1e-4f) << "a 30-degree lob";
    Bot bot;
    // Set while multiplayer is still off, so the first call must give the usual 0.577 (the tangent
    // of 30 degrees). With multiplayer on, the same bot throws at 1.428, about 55 degrees.
    bot.m_bHighAngle = 1;
    EXPECT_NEAR(lobRatio(&bot), 0.577f, 1e-4f) << "steep lobs only in multiplayer";
    g_bInMultiplayerMode = 1;
    EXPECT_NEAR(lobRatio(&bot), 1.428f, 1e-4f);
    g_bInMultiplayerMode = 0;
    Player player;
    EXPECT_NEAR(lobRatio(&player), std::tan(CWeapon::THROW_LIFT), 1e-4f) << "the player's throw is raised 15 degrees";

    // Momentum: the owner's velocity joins the bullet's only with the switch on.
    record.bulletTable = 1;
    record.bulletType = ROUND;
    // As fast as the bullet but at right angles to it: 0.75 along x plus 0.75 along y gives a
    // speed of 0.75 times the square root of 2, about 1.061, and a direction with x = 0.7071.
    owner.m_velocity.Set(0.75f, 0.0f, 0.0f);
    for (bool momentum : {false, true}) {
        g_bEnableRealisticBulletMomentum = momentum;
        g_scene.Reset();
        g_BulletFactory.Reset();
        auto weapon = Make(&owner);
        weapon->Shoot(WEAPON_SHOOT_SINGLE, 1.0f);
        weapon->Update(1.0f, false);
        auto* bullet = static_cast<CProjectileBullet*>(g_BulletFactory.GetProjectilePool(false).GetLive());
        const CVector3 d = NewestDirection();
        if (momentum) {
            EXPECT_NEAR(d.x, 0.7071f, 1e-4f);
            EXPECT_NEAR(bullet->m_speed, 0.75f * std::sqrt(2.0f), 1e-4f);
        } else {
            EXPECT_NEAR(d.x, 0.0f, 1e-6f);
            EXPECT_FLOAT_EQ(bullet->m_speed, 0.75f);
        }
    }
}

TEST_F(WeaponTest, TheWeaponsWithoutBulletsSpendNothing) {
    // Defines the one effect the weapons below name as their muzzle particle; the two numbers must
    // match.
    particle_test::DefsScope defs({particle_test::DefsScope::Def(0x1234u)});
    for (u32 crc : {CWeapon::CRC_NO_BULLET_A, CWeapon::CRC_NO_BULLET_B}) {
        record.crc = static_cast<s32>(crc);
        auto weapon = Make(&owner, 3);
        weapon->m_muzzleParticle = 0x1234u;
        // Counted anew for each weapon, since the effect of the one before may still be live.
        const int particles = particle_test::LiveCount();
        weapon->Shoot(WEAPON_SHOOT_HOLD, 1.0f);
        weapon->Update(1.0f, false);
        EXPECT_EQ(LiveProjectiles(), 0);
        EXPECT_EQ(weapon->GetLoaded(), 3) << "no round spent";
        EXPECT_FLOAT_EQ(weapon->m_shotTimer, 6.0f) << "the cadence still runs";
        EXPECT_TRUE(Shots().empty());
        EXPECT_EQ(g_noiseLog.count, 0);
        EXPECT_EQ(particle_test::LiveCount(), particles + 1) << "only the muzzle effect";
    }
}

TEST_F(WeaponTest, GunshotFieldsAndTheTankTurretAlias) {
    // A soldier's shot: where it was heard from player 0, the rounds left, the clip.
    record.clipSize = 5;
    auto weapon = Make(&owner, 5);
    // The position is set after the weapon is made and before it fires.
    owner.m_position.Set(3.0f, 4.0f, 0.0f);
    weapon->Shoot(WEAPON_SHOOT_SINGLE, 1.0f);
    weapon->Update(1.0f, false);
    ASSERT_EQ(Shots().size(), 1u);
    // Copied, because Shots returns a new vector that is gone at the end of this statement.
    const shooter_test::STracedSound shot = Shots()[0];
    EXPECT_EQ(shot.gunType, 9);
    EXPECT_EQ(shot.playerFlag, 0);
    EXPECT_EQ(shot.roundsLeft, 4);
    EXPECT_EQ(shot.clipSize, 5);
    EXPECT_NE(shot.handle, 0u) << "the shot plays";
    EXPECT_EQ(g_noiseLog.lastSource, static_cast<void*>(&owner));
    EXPECT_EQ(g_noiseLog.lastKind, 1);
    EXPECT_FLOAT_EQ(g_noiseLog.lastLevel, 4.5f);
    EXPECT_EQ(g_noiseLog.lastPriority, 10);
    EXPECT_EQ(g_noiseLog.lastObject, &owner.m_ai);

    // The player's shot carries the player flag.
    Player player;
    shooter_test::SoundEventBed::Sent().clear();
    auto own = Make(&player, 5);
    own->Shoot(WEAPON_SHOOT_SINGLE, 1.0f);
    own->Update(1.0f, false);
    ASSERT_EQ(Shots().size(), 1u);
    EXPECT_EQ(Shots()[0].playerFlag, 1);

    // A tank's turret plays its alias at the tank; its other guns are heard as gunshots.
    Tank tank;
    tank.m_matrix.GetSlot(0);
    // The height of 9 differs from the weapon's fire origin at z = 1, so the check on the alias
    // shows that it plays at the tank.
    tank.m_matrix.SetPos(CVector3(7.0f, 8.0f, 9.0f));
    struct Case {
        u32 crc;
        s16 kind;
        size_t aliases, gunshots;
    };
    // Both the weapon and its kind decide: the turret and the bazooka play the alias with kind 21,
    // the turret with kind 3 makes neither sound, and another tank gun of kind 21 is heard as a
    // plain gunshot.
    const Case cases[] = {{CWeapon::CRC_TANK_TURRET, 21, 1, 0},
                          {CWeapon::CRC_BAZOOKA, 21, 1, 0},
                          {CWeapon::CRC_TANK_TURRET, 3, 0, 0},
                          {GetStringCRC("TankMG"), 21, 0, 1}};
    for (const Case& c : cases) {
        shooter_test::SoundEventBed::Sent().clear();
        record.crc = static_cast<s32>(c.crc);
        record.weaponKind = c.kind;
        auto gun = Make(&tank, 5);
        gun->Shoot(WEAPON_SHOOT_SINGLE, 1.0f);
        gun->Update(1.0f, false);
        EXPECT_EQ(shooter_test::SoundEventBed::AliasEvents().size(), c.aliases) << std::hex << c.crc << " kind " << c.kind;
        EXPECT_EQ(Shots().size(), c.gunshots) << std::hex << c.crc << " kind " << c.kind;
        if (c.aliases) {
            EXPECT_EQ(shooter_test::SoundEventBed::AliasEvents()[0].crc, GetStringCRC("WpnFire_TankTurret"));
            EXPECT_FLOAT_EQ(shooter_test::SoundEventBed::AliasEvents()[0].position.z, 9.0f);
        }
    }
}

TEST_F(WeaponTest, AnExhaustedBulletPoolEndsTheShotButNotTheCadence) {
    // Uses up the pool the weapon will draw from: id 4 is what bullets of the owner's id 2 get, so
    // these land in the same pool and not in the player's.
    for (int i = 0; i < CBulletFactoryHelper<CProjectileBullet, ProjectileBulletProperties_struct,
                                             EProjectileBulletTypes>::POOL_OBJECTS;
         ++i)
        ASSERT_NE(g_BulletFactory.CreateBullet(ROUND, true, CVector3(), CVector3(0, 1, 0), 1.0f,
                                               static_cast<EClsnId>(4), 1.0f, nullptr),
                  nullptr);
    auto weapon = Make(&owner, 5);
    weapon->Shoot(WEAPON_SHOOT_HOLD, 1.0f);
    weapon->Update(1.0f, false);
    // The round, the sound, the noise and the flash all depend on a bullet having been created;
    // the timer is set regardless, so a held trigger does not try again on the next update.
    EXPECT_EQ(weapon->GetLoaded(), 5) << "no round spent";
    EXPECT_TRUE(Shots().empty());
    EXPECT_EQ(g_noiseLog.count, 0);
    EXPECT_FLOAT_EQ(weapon->m_shotTimer, 6.0f);
    EXPECT_FALSE(weapon->GetMuzzleFlashStatus());
}

TEST_F(WeaponTest, TheMuzzleFlashStaysUpToFourTicksAfterTheLastShot) {
    // Needed by the puff created at the end, which asks for this same id.
    particle_test::DefsScope defs({particle_test::DefsScope::Def(0x55)});
    auto weapon = Make(&owner, 20);
    weapon->Shoot(WEAPON_SHOOT_HOLD, 1.0f);
    for (int frame = 0; frame < 13; ++frame) weapon->Update(1.0f, false); // shots at 0, 6, 12
    weapon->Shoot(WEAPON_SHOOT_IDLE, 1.0f);
    std::vector<bool> shown;
    for (int frame = 0; frame < 6; ++frame) {
        weapon->Update(1.0f, false);
        shown.push_back(weapon->GetMuzzleFlashStatus());
        if (weapon->GetMuzzleFlashStatus()) {
            EXPECT_GE(weapon->m_flashAngle, 0.0f);
            EXPECT_LT(weapon->m_flashAngle, 4.0f * 3.14159265f);
        }
    }
    // The last shot falls on frame 12, the final update of the loop above. The flash then shows
    // for the next four one-tick updates and is gone from the fifth.
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true, false, false}));
    EXPECT_NE(CWeapon::FLAG_MUZZLE_PUFF & weapon->m_weaponFlags, 0u) << "a projectile enables the puff";
    EXPECT_NE(weapon->CreateMuzzlePuff(0x55, CMatrix()), nullptr);
}

// A slope rising along x (z = x / 2), as the world object's volume.
class SlopeWorld : public CWorldObject {
public:
    // Builds the slope as two triangles and hands it to the volume through the same stored form
    // the level files use. The corners follow z = x / 2: -5 at x = -10 and 5 at x = 10.
    SlopeWorld() : m_volume(2) {
        tools::cdb::Soup soup;
        soup.vertices = {{-10, -10, -5}, {10, -10, 5}, {10, 10, 5}, {-10, 10, -5}};
        tools::cdb::Tri a, b;
        a.vertex[0] = 0, a.vertex[1] = 1, a.vertex[2] = 2;
        b.vertex[0] = 0, b.vertex[1] = 2, b.vertex[2] = 3;
        soup.tris = {a, b};
        m_image = tools::cdb::write(tools::cdb::build_from_soup(soup, 2, 1));
        m_ok = m_cdb.Init(reinterpret_cast<CDB*>(m_image.data()), static_cast<u32>(m_image.size()));
        m_volume.AddSubVolume(m_cdb);
    }
    // Offers the slope for one volume type and null for the others. The cast is needed because the
    // method is const while its result is not.
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override {
        return type == VOLUME_TYPE_0 ? const_cast<CWorldVolume*>(&m_volume) : nullptr;
    }
    bool m_ok = false;

private:
    // Held as a member so that the bytes given to Init last as long as the object that reads them.
    // Members are destroyed in reverse order, so the volume goes first, then the collision object,
    // then these bytes.
    std::vector<u8> m_image;
    CCDBObject m_cdb;
    CWorldVolume m_volume;
};

TEST_F(WeaponTest, ADroppedWeaponRestsOnItsSideOnTheSlope) {
    SlopeWorld world;
    ASSERT_TRUE(world.m_ok);
    g_scene.SetWorld(&world);
    auto weapon = Make(&owner);
    weapon->SetPosition(CVector3(2.0f, 0.0f, 4.0f)); // 3 above the slope
    weapon->Drop(CVector3(0.0f, 0.0f, 0.0f));
    // Zeroed after the drop, so that the count holds just the updates made in the loop below.
    g_PropTreeLog.forcedUpdates = 0;
    int frames = 0;
    // The limit keeps a weapon that never lands from hanging the test; the assertion after the
    // loop then reports it.
    while (weapon->IsFalling() && frames < 200) {
        weapon->BeginUpdate(1.0f);
        weapon->Update(1.0f, true);
        ++frames;
    }
    ASSERT_FALSE(weapon->IsFalling());
    EXPECT_GT(frames, 20);
    EXPECT_EQ(g_PropTreeLog.forcedUpdates, frames) << "the triggers see it while it falls";
    EXPECT_EQ(g_PropTreeLog.lastForced, &weapon->m_scriptStub);
    const CVector3 at = weapon->m_matrix.GetPos();
    EXPECT_NEAR(at.z, 1.0f + 0.04f, 1e-3f) << "0.04 above the slope";
    // The plane z = x / 2 has the upward normal (-1, 0, 2), divided here by its length, the square
    // root of 5.
    const CVector3 normal(-0.4472136f, 0.0f, 0.8944272f);
    const CVector3 right = weapon->m_matrix.GetRight();
    EXPECT_NEAR(right.Dot(normal), 1.0f, 1e-4f) << "its right axis along the ground normal";
    EXPECT_NEAR(weapon->m_matrix.GetFront().Dot(right), 0.0f, 1e-4f);
    EXPECT_NEAR(weapon->m_matrix.GetUp().Dot(right), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(weapon->m_velocity.z, 0.0f);

    // Resting, it stays.
    weapon->Update(1.0f, true);
    EXPECT_NEAR(weapon->m_matrix.GetPos().z, at.z, 1e-6f);

    // A weapon whose front lies along the ground's normal keeps its orientation (no frame from a
    // zero cross product).
    auto upright = Make(&owner);
    CMatrix m;
    m.GetSlot(0);
    // Right runs up the slope and front along its normal, so a cross product of the front with
    // that normal is zero and could not supply a new axis.
    m.SetRight(CVector3(0.8944272f, 0.0f, 0.4472136f));
    m.SetFront(normal);
    m.SetUp(CVector3(0.0f, -1.0f, 0.0f));
    // The slope is at z = -1 here, so the weapon starts 0.02 above it. One update must land it and
    // lift it to the resting height of 0.04.
    m.SetPos(CVector3(-2.0f, 0.0f, -0.98f)); // just above the slope
    upright->SetTMLocalToWorld(m);
    upright->Drop(CVector3());
    upright->Update(1.0f, true);
    EXPECT_FALSE(upright->IsFalling());
    EXPECT_NEAR(upright->m_matrix.GetFront().Dot(normal), 1.0f, 1e-4f);
    EXPECT_NEAR(upright->m_matrix.GetPos().z, -1.0f + 0.04f, 1e-3f);
    // The world is a local object, so the scene has to let go of it before the test returns.
    g_scene.SetWorld(nullptr);
}

TEST_F(WeaponTest, RegistersItsScriptOnlyWithWhatItNeeds) {
    auto weapon = Make(&owner);
    shooter_test::FakeBehavior behavior;
    behavior.crc = 77;
    // Gives the owner a behavior that would show a registered script, so the null found below
    // means that nothing was handed over.
    owner.m_ai.AddBehaviorToList(AI_STATE_IDLE, &behavior);
    weapon->RegisterWithAI();
    EXPECT_EQ(behavior.weaponScript, nullptr) << "no script object, no definition: nothing";
    EXPECT_TRUE(weapon->SupportsCoverpointBehavior());
    // Kind 6 is refused as a grenade response, while the weapon of kind 1 above is accepted for
    // cover points.
    record.weaponKind = 6;
    EXPECT_FALSE(Make(&owner)->SupportsGrenadeResponseBehavior());
}

} // namespace
} // namespace weapons_test
