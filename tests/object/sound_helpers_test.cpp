// The sound helpers the game objects call, over the real sound events and schedule: where a point
// lies as a player hears it, bullet impacts and whiz-bys, movement op-codes and the multiplayer
// movement noise, and a prop's speeds.

#include "tests/object/object_fixture.h"

#include "source/ai_core/noise.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animatedplayer.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/sound/sound.h"
#include "source/sound/soundhelpers.h"
#include "source/sound/soundnames.h"
#include "source/system/crc.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/thrownbullet.h"
#include "tests/support/sound_event_bed.h"

#include <cmath>
#include <memory>

namespace {

using shooter_test::SoundEventBed;
using shooter_test::STracedSound;

class SoundHelpers : public object_test::ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        SoundDisable(false);
        m_bed = std::make_unique<SoundEventBed>();
        player = std::make_unique<CPlayerObject>();
        Place(CVector3(10.0f, 20.0f, 0.0f), 0.0f);
    }
    void TearDown() override {
        m_bed.reset();
        player.reset();
        g_bInMultiplayerMode = 0;
        ObjectTest::TearDown();
    }
    // The player at `at`, turned `yaw` radians about z (0: facing +y).
    CMatrix Place(const CVector3& at, float yaw) {
        CMatrix m;
        m.GetSlot(0);
        if (yaw != 0.0f) m.BuildRotZ(yaw);
        m.SetPos(at);
        player->SetTMLocalToWorld(m);
        return m;
    }
    static std::vector<STracedSound> Impacts() { return SoundEventBed::SentWith("ProjType_"); }

    std::unique_ptr<CPlayerObject> player;
    std::unique_ptr<SoundEventBed> m_bed;
};

TEST_F(SoundHelpers, AzimuthAndDistanceAsThePlayerHearsThem) {
    struct Case {
        CVector3 offset;
        unsigned short azimuth, distance;
    } cases[] = {
        {CVector3(0, 5, 0), 0, 5},          // ahead, along +y
        {CVector3(3, 0, 0), 16384, 3},      // to the right
        {CVector3(0, -4, 0), 32768, 4},     // behind
        {CVector3(-2, 0, 0), 49152, 2},     // to the left: a negative angle wraps
        {CVector3(0, 0, 7), 0, 7},          // straight above
        {CVector3(3, 4, 0), 6711, 5},       // atan2(3, 4) of a turn; distance truncated
    };
    for (const Case& c : cases) {
        unsigned short azimuth = 1, distance = 1;
        GetAzimuthAndDistance(CVector3(10, 20, 0) + c.offset, player.get(), &azimuth, &distance);
        EXPECT_NEAR(azimuth, c.azimuth, 1) << c.offset.x << " " << c.offset.y << " " << c.offset.z;
        EXPECT_EQ(distance, c.distance);
    }
    // Turned, the player's own axes count.
    const CMatrix turned = Place(CVector3(10.0f, 20.0f, 0.0f), 1.0f);
    EXPECT_NEAR(GetAzimuth(turned.GetPos() + turned.GetFront() * 5.0f, player.get()), 0, 2);
    EXPECT_NEAR(GetAzimuth(turned.GetPos() + turned.GetRight() * 5.0f, player.get()), 16384, 2);
    // Without a player: 0 and 0; either output may be left out.
    unsigned short azimuth = 9, distance = 9;
    GetAzimuthAndDistance(CVector3(1, 2, 3), nullptr, &azimuth, &distance);
    EXPECT_EQ(azimuth, 0);
    EXPECT_EQ(distance, 0);
    GetAzimuthAndDistance(CVector3(1, 2, 3), player.get(), nullptr, nullptr);
}

TEST_F(SoundHelpers, BackgroundImpactsOfThrownAndFiredBullets) {
    CThrownBullet grenade;
    grenade.m_type = THROWN_GRENADE;
    grenade.m_velocity = CVector3(0.0f, 0.2f, 0.0f);
    for (int i = 0; i < 5; i++)
        PlayBackgroundImpactSound(&grenade, 7);
    ASSERT_EQ(Impacts().size(), 3u) << "a thrown bullet sounds its first three impacts";
    EXPECT_EQ(Impacts()[0].surface, 7);
    EXPECT_TRUE(Impacts()[0].StartsWith((std::string("ProjType_") + sound_names::kProjectileTypes[1]).c_str()));

    struct Case {
        const char* what;
        CVector3 velocity;
        EThrownBulletTypes type;
        int projectile; // 0: no sound
    } cases[] = {
        {"too slow", CVector3(0.0f, 0.09f, 0.0f), THROWN_GRENADE, 0},
        {"just fast enough", CVector3(0.0f, 0.1f, 0.0f), THROWN_GRENADE, 2},
        {"a knife", CVector3(0.3f, 0.0f, 0.0f), THROWN_KNIFE, 6},
    };
    for (const Case& c : cases) {
        SoundEventBed::Sent().clear();
        CThrownBullet thrown;
        thrown.m_type = c.type;
        thrown.m_velocity = c.velocity;
        PlayBackgroundImpactSound(&thrown, 7);
        ASSERT_EQ(Impacts().size(), c.projectile ? 1u : 0u) << c.what;
        if (c.projectile) {
            EXPECT_TRUE(Impacts()[0].StartsWith(
                (std::string("ProjType_") + sound_names::kProjectileTypes[c.projectile - 1]).c_str()))
                << c.what << ": " << Impacts()[0].alias;
        }
    }
    SoundEventBed::Sent().clear();
    CProjectileBullet fired;
    fired.m_tmLocalToWorld.GetSlot(0);
    fired.m_speed = 2.0f;
    PlayBackgroundImpactSound(&fired, 7);
    ASSERT_EQ(Impacts().size(), 1u);
    EXPECT_TRUE(Impacts()[0].StartsWith((std::string("ProjType_") + sound_names::kProjectileTypes[0]).c_str()));
}

TEST_F(SoundHelpers, AWhizSweepsPastTheClosestApproach) {
    // Along +x, 4 ahead of the player: from the left-front to the right-front.
    PlayBulletWhiz(CVector3(7, 24, 0), CVector3(1, 0, 0), player.get());
    ASSERT_EQ(SoundEventBed::SentWith("WhizBy").size(), 1u);
    const STracedSound whiz = SoundEventBed::SentWith("WhizBy")[0];
    EXPECT_NEAR(whiz.distance, 5.0f, 1e-4f);
    EXPECT_NEAR(whiz.azimuth, int(std::atan2(-3.0f, 4.0f) / (2 * M_PI) * 65536.0) & 0xFFFF, 1);
    // The event's own azimuths: start at the origin, end mirrored past the closest approach.
    WhizBySoundEvent* sent = WhizBySoundEvent::s_activeWhizBys.Size() ? &WhizBySoundEvent::s_activeWhizBys[0] : nullptr;
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->m_endAzimuth, GetAzimuth(CVector3(13, 24, 0), player.get()));
    // A direction perpendicular to the line to the player ends where it started.
    Kvt3SoundEvent::InitStaticData();
    PlayBulletWhiz(CVector3(10, 24, 0), CVector3(1, 0, 0), player.get());
    ASSERT_EQ(WhizBySoundEvent::s_activeWhizBys.Size(), 1);
    EXPECT_EQ(WhizBySoundEvent::s_activeWhizBys[0].m_startAzimuth, WhizBySoundEvent::s_activeWhizBys[0].m_endAzimuth);
    // Disabled: -12, and nobody to hear it: nothing.
    SoundDisable(true);
    EXPECT_EQ(PlayBulletWhiz(CVector3(7, 24, 0), CVector3(1, 0, 0), player.get()), -12);
    SoundDisable(false);
    EXPECT_EQ(PlayBulletWhiz(CVector3(7, 24, 0), CVector3(1, 0, 0), nullptr), 0);
}

TEST_F(SoundHelpers, MovementOpCodesAndTheMultiplayerRunningNoise) {
    CAnimatedPlayer body;
    body.SetPlayer(player.get());
    struct Case {
        int offset;
        int kind; // -1: nothing sent
    } cases[] = {{8, 8}, {99, 99}, {100, 23}, {101, 27}, {150, -1}, {-1, -1}};
    for (const Case& c : cases) {
        SoundEventBed::Sent().clear();
        PlayEnemyMovement(0xCA00, c.offset, &body);
        if (c.kind < 0) {
            EXPECT_TRUE(SoundEventBed::Sent().empty()) << c.offset;
        } else {
            ASSERT_EQ(SoundEventBed::Sent().size(), 1u) << c.offset;
            EXPECT_EQ(SoundEventBed::Sent()[0].tableIndex, c.kind) << c.offset;
            EXPECT_TRUE(SoundEventBed::Sent()[0].hasPosition);
        }
    }
    // Each animated object sends the sound index of the ground it stands on, a soldier's body or
    // any other.
    CAnimObject animal;
    for (CAnimObject* object : {static_cast<CAnimObject*>(&body), &animal}) {
        EXPECT_EQ(object->m_footstepSurface, 40) << "ground without a surface until it is known";
        object->m_footstepSurface = 12;
        SoundEventBed::Sent().clear();
        PlayEnemyMovement(0xCA00, 8, object);
        ASSERT_EQ(SoundEventBed::Sent().size(), 1u);
        EXPECT_EQ(SoundEventBed::Sent()[0].surface, 12);
    }
    // In multiplayer a player running faster than 0.8 of the bots' run makes a noise on the basic
    // movement op-code only.
    g_bInMultiplayerMode = 1;
    const float run = PHYS_RUNSPEED * MP_SPEED_SCALE;
    struct Noise {
        CVector3 velocity;
        unsigned short opcode;
        bool heard;
    } noises[] = {
        {CVector3(run, 0, 0), 0xCA00, true},
        {CVector3(0.8f * run, 0, 5.0f), 0xCA00, false}, // falling does not count
        {CVector3(run, 0, 0), 0xCA01, false},
    };
    for (const Noise& n : noises) {
        g_noiseLog = SNoiseLog();
        player->m_worldVelocity = n.velocity;
        PlayEnemyMovement(n.opcode, 0, &body);
        EXPECT_EQ(g_noiseLog.count, n.heard ? 1 : 0) << n.opcode;
        if (n.heard) {
            EXPECT_EQ(g_noiseLog.lastKind, 48);
            EXPECT_NEAR(g_noiseLog.lastLevel, 2.0f, 1e-5f) << "2 x speed^2 / run^2";
            EXPECT_EQ(g_noiseLog.lastPriority, 1);
            EXPECT_EQ(g_noiseLog.lastSource, static_cast<ISceneNode*>(player.get()));
        }
    }
}

TEST_F(SoundHelpers, PropSpeedsAndInterfaceSounds) {
    CStaticObject prop;
    prop.m_velocity = CVector3(3, 4, 0);
    EXPECT_FLOAT_EQ(GetStaticObjSpeed(&prop), 5.0f);
    prop.m_pathMode = 2;
    prop.m_pathSpeed = 0.75f;
    EXPECT_FLOAT_EQ(GetStaticObjSpeed(&prop), 0.75f) << "a prop on its path";
    EXPECT_EQ(GetStaticObjSpeedRelativeToPlayer(nullptr), 0.0f);
    EXPECT_EQ(Said("Non static object calling GetSpeedRelativeToPlayer()!"), 1u);

    const u32 alias = GetStringCRC("Typewriter");
    SoundEventBed bed({}, {alias});
    EXPECT_GT(PlayScriptedSoundFromCode("Typewriter"), 0);
    ASSERT_EQ(SoundEventBed::AliasEvents().size(), 1u);
    EXPECT_EQ(SoundEventBed::AliasEvents()[0].crc, alias);
    EXPECT_FALSE(SoundEventBed::AliasEvents()[0].hasEmitter);
    SoundDisable(true);
    EXPECT_EQ(PlayScriptedSoundFromCode("Typewriter"), -12);
    SoundDisable(false);
}

} // namespace
