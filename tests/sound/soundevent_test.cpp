// The sound events over the real schedule and a generated table of every alias they form (the
// patch of a scheduled entry tells which alias it came from): name tables, zones, azimuths and
// emitters, the weapons' events and their limits, movement sounds, script sounds and voices.
#include "lib/system/mathfun.h"
#include "platform/os/host.h"
#include "source/UserInterface/subtitles.h"
#include "source/ai_script/bifuncs.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/sound/soundevents.h"
#include "source/sound/soundnames.h"
#include "tests/support/message_tables.h"
#include "source/system/crc.h"
#include "tests/support/sound_event_bed.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <functional>
#include <memory>
#include <string>

namespace soundevent_test {

using shooter_test::SoundEventBed;

// The tests work on global state: the scene, g_SoundMan, g_npcVocalMan and the events' static
// lists. TearDown lifts the pause, destroys the bed and zeroes the zone and multiplayer flag, so a
// test may leave these changed, even when a failed ASSERT cuts it short.
class SoundEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_scene.Reset();
        g_bInMultiplayerMode = 0;
        MathFunSRandom(5);
        // Played() uses an entry's patch number as an index into this list, so its order has to be
        // the row order of the bed's table. Zone 3 is the one zone given rows of its own here.
        m_aliases = tools::ubr::event_aliases({3});
        m_bed = std::make_unique<SoundEventBed>();
    }
    void TearDown() override {
        Kvt3SoundEvent::Pause(false);
        m_bed.reset();
        g_SoundMan.m_soundZone = 0;
        g_bInMultiplayerMode = 0;
        ShutdownSubtitles();
    }
    // The alias the first scheduled entry of `handle` plays ("" when none is scheduled).
    std::string Played(unsigned int handle) {
        pvx::list<SoundEntry*> entries(20);
        g_SoundMan.m_schedule.GetSoundEntries(int(handle), entries);
        if (handle == 0 || entries.empty()) return "";
        const int patch = (*entries.begin())->m_patch;
        return patch >= 0 && patch < int(m_aliases.size()) ? m_aliases[size_t(patch)] : "?";
    }
    static bool Scheduled(unsigned int handle) {
        pvx::list<SoundEntry*> entries(20);
        g_SoundMan.m_schedule.GetSoundEntries(int(handle), entries);
        return !entries.empty();
    }
    // A schedule update: the sounds cannot play here, so every scheduled one starts and ends.
    static void Update() { g_SoundMan.m_schedule.Update(1.0f); }
    // Replaces the table with one of only `aliases`.
    void Only(const std::vector<std::string>& aliases) {
        // The old bed has to go before the new one is made. Assigning over it directly would
        // construct the second while the first still lives, and the first one's destructor would
        // then run after the second's setup.
        m_bed.reset();
        m_aliases = aliases;
        m_bed = std::make_unique<SoundEventBed>(aliases, std::vector<u32>{});
    }

    // The player flag decides which list a shot is counted in: 0 is a shot of others, 1 one of the
    // player's.
    static unsigned int Shot(int gun, int playerFlag = 0) {
        GunshotSoundEvent e;
        e.m_soundType = gun;
        e.m_playerFlag = playerFlag;
        return e.SendEvent();
    }
    static unsigned int Impact(int projectile, int surface) {
        ProjImpactSoundEvent e;
        e.m_projType = projectile;
        e.m_surface = surface;
        return e.SendEvent();
    }
    static unsigned int Step(int code, int surface) {
        OpCodesSoundEvent e;
        e.m_tableIndex = code;
        e.m_surface = surface;
        return e.SendEvent();
    }
    static unsigned int WhizBy(int from, int to, float distance = 4.0f) {
        WhizBySoundEvent e;
        e.m_startAzimuth = from;
        e.m_endAzimuth = to;
        e.m_distance = distance;
        return e.SendEvent();
    }
    // The emitter is a local that is gone when this returns, while the scheduled entry goes on
    // with its own copy. A null speaker is allowed, which the zone and index tests use.
    static unsigned int Vocal(ISceneNode* speaker, int state, int voice = 0) {
        SceneNodeSoundEmitter emitter(speaker);
        AiVocalsSoundEvent e;
        e.m_aiState = state;
        e.m_voiceType = voice;
        e.SetEmitter(&emitter);
        return e.SendEvent();
    }

    // Scripted dialogue "Friendly_Alarm" said by `speaker` (its subtitle must be in the table).
    static unsigned int Dialogue(ISceneNode* speaker) {
        SceneNodeSoundEmitter emitter(speaker);
        ScriptDialogSoundAliasEvent dialog;
        dialog.m_alias = GetStringCRC("Friendly_Alarm");
        dialog.SetEmitter(&emitter);
        return dialog.SendEvent();
    }

    std::vector<std::string> m_aliases;
    std::unique_ptr<SoundEventBed> m_bed;
};

TEST(SoundNames, TablesHoldTheirRowsInOrder) {
    namespace n = sound_names;
    // Each case pins a table's length and the text of one row. Events name these rows by number,
    // so a row inserted in the middle would shift the ones after it; the cases near a table's end
    // catch that.
    const struct {
        const char* const* table;
        int count, expected, row;
        const char* text;
    } cases[] = {{n::kProjectileTypes, n::PROJECTILE_TYPES, 8, 7, "Shovel"},
                 {n::kSurfaces, n::SURFACES, 41, 6, "Concrete"},
                 {n::kSurfaces, n::SURFACES, 41, 40, "Flesh"},
                 {n::kGunTypes, n::GUN_TYPES, 49, 9, "M1_Garand"},
                 {n::kGunTypes, n::GUN_TYPES, 49, 45, "NPC_Aircraft_MG"},
                 {n::kGunTypes, n::GUN_TYPES, 49, 48, "TankTurret"},
                 {n::kReloadSteps, n::RELOAD_STEPS, 45, 30, "p38_pullslid"},
                 {n::kReloadSteps, n::RELOAD_STEPS, 45, 44, "m1_npcreload"},
                 {n::kOpCodes, n::OP_CODES, 21, 4, "Step_Slow"},
                 {n::kOpCodes, n::OP_CODES, 21, 8, "Step_Run"},
                 {n::kAiStates, n::AI_STATES, 15, 13, "CHRATK"},
                 {n::kVoiceTypes, n::VOICE_TYPES, 16, 1, "Friendly"},
                 {n::kVoiceTypes, n::VOICE_TYPES, 16, 15, "Voice15"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.count, c.expected) << c.text;
        EXPECT_STREQ(c.table[c.row], c.text);
        for (int i = 0; i < c.count; i++)
            EXPECT_NE(c.table[i], nullptr) << c.text << " row " << i;
        // Row() accepts 0 to count - 1. For the eight projectile types, 8 and -1 both have to give
        // null instead of reading beside the array.
        EXPECT_EQ(n::Row(c.table, c.count, c.count), nullptr);
        EXPECT_EQ(n::Row(c.table, c.count, -1), nullptr);
    }
}

TEST_F(SoundEventTest, ZonedAliasesComeFirstAndFallBackToThePlainOne) {
    g_SoundMan.m_soundZone = 3;
    EXPECT_EQ(Played(Shot(1)), "WpnFire_Colt_45_Zone3");
    g_SoundMan.m_soundZone = 5; // no row of zone 5
    EXPECT_EQ(Played(Shot(1)), "WpnFire_Colt_45");

    // From zone 100 on, zone-limited events are silent; impacts and whiz-bys still play.
    g_SoundMan.m_soundZone = 100;
    // One sender each for a gunshot, a step, a reload, a weapon change and a voice. Shot(1) played
    // in zone 5 just above, so its 0 here comes from the zone number and not from a bad index.
    const std::function<unsigned int()> silenced[] = {
        [] { return Shot(1); },
        [] { return Step(8, 7); },
        [] {
            ReloadSoundEvent e;
            e.m_tableIndex = 1;
            return e.SendEvent();
        },
        [] {
            ChangeWeaponSoundEvent e;
            e.m_gunType = 9;
            return e.SendEvent();
        },
        [] { return Vocal(nullptr, 2); }};
    for (const auto& send : silenced)
        EXPECT_EQ(send(), 0u);
    EXPECT_EQ(Played(Impact(1, 7)), "ProjType_Bullet_Concrete");
    EXPECT_EQ(Played(WhizBy(0, 100)), "WhizBy");
    // Impacts escape the limit at zone 100, but they still prefer a zone's own row where the table
    // has one.
    g_SoundMan.m_soundZone = 3;
    EXPECT_EQ(Played(Impact(1, 7)), "ProjType_Bullet_Concrete_Zone3");
}

TEST_F(SoundEventTest, IndicesOutsideTheirTablesPlayNothing) {
    // Projectiles and surfaces count from 1, so index n is row n - 1: projectile 8 is row 7,
    // "Shovel", and surface 41 is row 40, "Flesh". That makes 9 and 42 the first values past the
    // end. Gun types, op-codes, reload steps, AI states and voice types count from 0 and end at
    // 49, 21, 45, 15 and 16. INT_MIN is the value for which subtracting 1 would overflow. Surface
    // 0 is missing from the list because it means no surface and does play.
    const struct {
        const char* what;
        std::function<unsigned int()> send;
    } cases[] = {{"gun type -1", [] { return Shot(-1); }},
                 {"gun type 49", [] { return Shot(49); }},
                 {"projectile 0", [] { return Impact(0, 1); }},
                 {"projectile 9", [] { return Impact(9, 1); }},
                 {"projectile INT_MIN", [] { return Impact(INT_MIN, 1); }},
                 {"surface -1", [] { return Impact(1, -1); }},
                 {"surface 42", [] { return Impact(1, 42); }},
                 {"op-code -1", [] { return Step(-1, 7); }},
                 {"op-code 21", [] { return Step(21, 7); }},
                 {"step on surface 42", [] { return Step(8, 42); }},
                 {"step on surface -3", [] { return Step(8, -3); }},
                 {"reload step -1",
                  [] {
                      ReloadSoundEvent e;
                      e.m_tableIndex = -1;
                      return e.SendEvent();
                  }},
                 {"reload step 45",
                  [] {
                      ReloadSoundEvent e;
                      e.m_tableIndex = 45;
                      return e.SendEvent();
                  }},
                 {"bring-in of gun 49",
                  [] {
                      ChangeWeaponSoundEvent e;
                      e.m_gunType = 49;
                      return e.SendEvent();
                  }},
                 {"AI state -1", [] { return Vocal(nullptr, -1); }},
                 {"AI state 15", [] { return Vocal(nullptr, 15); }},
                 {"voice type -1", [] { return Vocal(nullptr, 2, -1); }},
                 {"voice type 16", [] { return Vocal(nullptr, 2, 16); }},
                 {"alias CRC 0", [] { return SoundAliasEvent().SendEvent(); }}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.send(), 0u) << c.what;
        // A returned 0 alone would not show that nothing was queued before the event gave up, so
        // the schedule itself has to be empty too.
        EXPECT_TRUE(g_SoundMan.m_schedule.m_scheduled.empty()) << c.what;
    }
    // Valid rows at the ends of the tables do play.
    EXPECT_EQ(Played(Shot(48)), "WpnFire_TankTurret");
    EXPECT_EQ(Played(Impact(8, 41)), "ProjType_Shovel_Flesh");
}

TEST_F(SoundEventTest, MovementSoundsFallBackToTheOpCodeAlone) {
    EXPECT_EQ(Played(Step(8, 7)), "Mvmt_Step_Run_Concrete");
    EXPECT_EQ(Played(Step(8, 0)), "Mvmt_Step_Run") << "surface 0";
    // The order of the search is surface with zone, surface without zone, op-code alone. Step(8,
    // 7) finds neither concrete row and ends at Mvmt_Step_Run; Step(8, 6) misses the zoned brick
    // row and takes the plain one. The Tap row exists with its zone suffix alone, so a search that
    // tried the zone on a bare op-code would return a handle in the last check.
    Only({"Mvmt_Step_Run", "Mvmt_Step_Run_Brick", "Mvmt_Tap_Zone3"});
    g_SoundMan.m_soundZone = 3;
    EXPECT_EQ(Played(Step(8, 7)), "Mvmt_Step_Run") << "no concrete step in the zone or without it";
    EXPECT_EQ(Played(Step(8, 6)), "Mvmt_Step_Run_Brick") << "the zone's has none: the plain one";
    EXPECT_EQ(Step(3, 0), 0u) << "the op-code alone is never zoned";
}

TEST_F(SoundEventTest, AzimuthIsMeasuredInTheListenersFrame) {
    CMatrix facingY;
    facingY.GetSlot(0);
    facingY.SetPos(CVector3(10.0f, 20.0f, 0.0f));
    CMatrix turned = facingY; // turned a quarter: its front is +x, its right -y
    turned.SetRight(CVector3(0.0f, -1.0f, 0.0f));
    turned.SetFront(CVector3(1.0f, 0.0f, 0.0f));
    // A full turn is 65536 units, growing clockwise: right is 16384, behind 32768, left 49152.
    // Height plays no part, as the left case with z 3 and the point overhead show. The offset
    // (0.007, 0.007) is about 0.0099 long, under the 0.01 limit, so it gives 0 where its direction
    // would be 8192. For the turned listener, (15, 20) lies 5 along +x, its front, and (10, 17)
    // lies 3 along -y, its right.
    const struct {
        const char* what;
        const CMatrix& listener;
        CVector3 at;
        int azimuth;
    } cases[] = {{"ahead", facingY, {10.0f, 25.0f, 0.0f}, 0},
                 {"right", facingY, {12.0f, 20.0f, 0.0f}, 16384},
                 {"left", facingY, {8.0f, 20.0f, 3.0f}, 49152},
                 {"behind", facingY, {10.0f, 15.0f, 0.0f}, 32768},
                 {"straight above", facingY, {10.0f, 20.0f, 9.0f}, 0},
                 {"within 0.01 of the axis", facingY, {10.007f, 20.007f, 0.0f}, 0},
                 {"ahead of the turned listener", turned, {15.0f, 20.0f, 0.0f}, 0},
                 {"right of the turned listener", turned, {10.0f, 17.0f, 0.0f}, 16384}};
    for (const auto& c : cases)
        EXPECT_EQ(CalculateAzimuthFrom(c.at, c.listener), c.azimuth) << c.what;
    EXPECT_EQ(CalculateAzimuth(CVector3(1.0f, 0.0f, 0.0f), nullptr), 0) << "no listener";
}

TEST_F(SoundEventTest, EmittersWithoutListenerOrNode) {
    // No player in the scene: distance and azimuth 0.
    PositionSoundEmitter at(CVector3(3.0f, 4.0f, 0.0f));
    EXPECT_EQ(at.GetDistance(), 0.0f);
    EXPECT_EQ(at.GetAzimuth(), 0);
    auto node = std::make_unique<CStaticObject>();
    SceneNodeSoundEmitter follows(node.get());
    EXPECT_EQ(follows.GetObjRef(), node.get());
    EXPECT_EQ(follows.GetDistance(), 0.0f);
    // A scheduled copy forgets the node too when it is destroyed.
    SoundAliasEvent e;
    e.m_alias = GetStringCRC("WhizBy");
    e.SetEmitter(&follows);
    const unsigned int handle = e.SendEvent();
    ASSERT_NE(handle, 0u);
    // Destroying the node has to clear the pointer in `follows` and in the copy held by the
    // schedule; either one left behind would dangle. The distance then becomes FLT_MAX, as far
    // away as possible, where 0 would place the sound at the listener.
    node.reset();
    EXPECT_EQ(follows.GetObjRef(), nullptr);
    EXPECT_EQ(follows.GetDistance(), FLT_MAX);
    EXPECT_EQ(follows.GetAzimuth(), 0);
    pvx::list<SoundEntry*> entries(4);
    g_SoundMan.m_schedule.GetSoundEntries(int(handle), entries);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ((*entries.begin())->m_emitter->GetObjRef(), nullptr);
}

TEST_F(SoundEventTest, ASeventhShotOfOthersStopsTheOldestAndTheListsEnd) {
    // Six shots of others may sound at once. New ones enter at the front, so the seventh pushes
    // npc[0] off the back and npc[6] stands at index 0. The player's six fill a list of their own
    // without pushing anything out.
    unsigned int npc[7];
    for (unsigned int& h : npc)
        h = Shot(11);
    unsigned int own[6];
    for (unsigned int& h : own)
        h = Shot(10, 1);
    EXPECT_FALSE(Scheduled(npc[0])) << "the seventh stopped the first";
    for (int i = 1; i < 7; i++)
        EXPECT_TRUE(Scheduled(npc[i]));
    for (unsigned int h : own)
        EXPECT_TRUE(Scheduled(h)) << "the player's shots count apart";
    EXPECT_EQ(GunshotSoundEvent::s_npcActiveGunshots[0], npc[6]) << "newest first";

    // Ending a listed shot stops it; an unlisted one is left playing.
    GunshotSoundEvent ender;
    // EndEvent looks the shot up by handle, so `ender` need not be the event that sent it. It
    // returns 0 when it stopped the sound and 1 when the handle was not listed.
    EXPECT_EQ(ender.EndEvent(npc[1]), 0);
    EXPECT_FALSE(Scheduled(npc[1]));
    const unsigned int step = Step(8, 7);
    EXPECT_EQ(ender.EndEvent(step), 1);
    EXPECT_TRUE(Scheduled(step));

    // A finished shot leaves its list.
    Update();
    EXPECT_EQ(GunshotSoundEvent::s_npcActiveGunshots.Size(), 0);
    EXPECT_EQ(GunshotSoundEvent::s_playerActiveGunshots.Size(), 0);
}

TEST_F(SoundEventTest, ImpactsPauseKeepThreeAndFallBackToTheProjectile) {
    EXPECT_EQ(Played(Impact(2, 0)), "ProjType_Grenade") << "surface 0";
    Kvt3SoundEvent::Pause(true);
    EXPECT_EQ(Impact(1, 7), 0u);
    EXPECT_EQ(g_npcVocalMan.m_paused, 1) << "the voices pause too";
    Kvt3SoundEvent::Pause(false);
    // Starts from an empty list, so the first three impacts fit and the fourth stops h[0], the
    // oldest.
    Kvt3SoundEvent::InitStaticData();
    unsigned int h[4];
    for (unsigned int& x : h)
        x = Impact(1, 7);
    EXPECT_FALSE(Scheduled(h[0]));
    EXPECT_TRUE(Scheduled(h[1]));
    Update();
    // Unlike the gunshot lists, which the same update empties, this one keeps handles whose sounds
    // have ended. They go on taking places until newer impacts push them out.
    EXPECT_EQ(ProjImpactSoundEvent::s_activeProjImpacts.Size(), 3) << "finished impacts stay listed";
}

TEST_F(SoundEventTest, WhizBysSweepTheShorterWayRound) {
    // With 65536 units to a turn, 60000 to 5000 is 10536 forward through 0 but 55000 backward, so
    // the step is positive; the reverse pair gives a negative one. 100 to 30000 is 29900, less
    // than half a turn, and goes forward without passing 0.
    const struct {
        int from, to;
        bool forward;
    } cases[] = {{60000, 5000, true}, {5000, 60000, false}, {100, 30000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        Kvt3SoundEvent::InitStaticData();
        const unsigned int handle = WhizBy(c.from, c.to, 4.0f);
        ASSERT_NE(handle, 0u);
        WhizBySoundEvent* sweep = WhizBySoundEvent::s_activeWhizBys.Find(handle);
        ASSERT_NE(sweep, nullptr);
        EXPECT_GE(sweep->m_duration, 5.0f);
        EXPECT_LE(sweep->m_duration, 15.0f);
        EXPECT_EQ(sweep->m_azimuthStep > 0, c.forward);
        SoundEntryBank entry;
        entry.m_frameTicks = 1.0f;
        bool wrapped = false;
        // Starts at the distance the event was sent with, so the check below 1 needs a real
        // approach during the sweep.
        float nearest = 4.0f;
        // Each frame is one tick, so 40 frames outlast the longest duration of 15. The later steps
        // check that the azimuth stays at its end and does not run past it.
        for (int frame = 0; frame < 40; frame++) {
            const int before = sweep->m_azimuth;
            sweep->Step(entry);
            EXPECT_GE(entry.m_azimuth, 0);
            EXPECT_LE(entry.m_azimuth, 65535);
            // The longest sweep, 29900 units over at least 5 ticks, moves about 5980 a frame, so a
            // change above 32768 between two frames can come only from passing between 65535 and
            // 0.
            wrapped |= std::abs(entry.m_azimuth - before) > 32768;
            nearest = std::min(nearest, entry.m_distance);
        }
        EXPECT_EQ(sweep->m_azimuth, c.to) << "it ends at the end";
        EXPECT_EQ(wrapped, (c.from > 32768) != (c.to > 32768) && std::abs(c.to - c.from) > 32768);
        EXPECT_LT(nearest, 1.0f) << "the bullet passes";
        EXPECT_GT(entry.m_distance, 2.0f) << "and goes away again";
    }

    // A fourth whiz-by replaces the newest.
    Kvt3SoundEvent::InitStaticData();
    // Three whiz-bys are kept. Gunshots and impacts give up their oldest, but here the fourth
    // takes the place of h[2], and h[0] stays at index 0, where the pause check below reads it.
    unsigned int h[4];
    for (unsigned int& x : h)
        x = WhizBy(0, 1000);
    EXPECT_TRUE(Scheduled(h[0]));
    EXPECT_TRUE(Scheduled(h[1]));
    EXPECT_FALSE(Scheduled(h[2]));
    EXPECT_TRUE(Scheduled(h[3]));
    EXPECT_EQ(WhizBySoundEvent::s_activeWhizBys.Size(), 3);
    // Paused, a frame moves nothing; a finished one leaves the list.
    SoundEntryBank frame;
    // The callback finds its sweep by the entry's handle. h[0] sweeps from 0 up to 1000, so one
    // unpaused tick has to raise the azimuth.
    frame.m_handle = int(h[0]);
    frame.m_frameTicks = 1.0f;
    const int azimuth = WhizBySoundEvent::s_activeWhizBys[0].m_azimuth;
    Kvt3SoundEvent::Pause(true);
    WhizBySoundEvent::NotifyCallback(&frame, SOUND_CB_FRAME);
    EXPECT_EQ(WhizBySoundEvent::s_activeWhizBys[0].m_azimuth, azimuth);
    Kvt3SoundEvent::Pause(false);
    WhizBySoundEvent::NotifyCallback(&frame, SOUND_CB_FRAME);
    EXPECT_GT(WhizBySoundEvent::s_activeWhizBys[0].m_azimuth, azimuth);
    Update();
    EXPECT_EQ(WhizBySoundEvent::s_activeWhizBys.Size(), 0);
}

TEST_F(SoundEventTest, ScriptSoundsShowSubtitlesAndEndLikeVoices) {
    const u32 crc = GetStringCRC("WhizBy");
    // Line 12 of the level's subtitles, shown whatever the profiles say ("^").
    shooter_test::PopUpHandlerScope handler({{12, "WhizBy", "^Incoming!"}});
    for (bool multiplayer : {false, true}) {
        g_bInMultiplayerMode = multiplayer ? 1 : 0;
        // Each pass needs an empty queue; a line left over from the first would be counted in the
        // multiplayer pass, which expects none.
        RestartSubtitles();
        ScriptSoundAliasEvent e;
        e.m_alias = crc;
        e.m_doneEvent = -1; // no one to tell
        ASSERT_NE(e.SendEvent(), 0u);
        Update();
        if (multiplayer) {
            EXPECT_EQ(SubtitleQueueLength(), 0);
        } else {
            // The update has already started and ended the sound, yet the line is still queued: a
            // subtitle does not leave with its sound. The leading "^" is a mark and is not part of
            // the stored text.
            ASSERT_EQ(SubtitleQueueLength(), 1);
            EXPECT_STREQ(SubtitleQueueRecord(0)->text, "Incoming!");
            EXPECT_EQ(SubtitleQueueRecord(0)->colour.r, 255);
            EXPECT_EQ(SubtitleQueueRecord(0)->colour.a, 255);
        }
    }
    // Ending a plain script sound stops it though no voice line holds it.
    ScriptSoundAliasEvent e;
    e.m_alias = crc;
    const unsigned int handle = e.SendEvent();
    ASSERT_TRUE(Scheduled(handle));
    EXPECT_EQ(e.EndEvent(handle), 0);
    EXPECT_FALSE(Scheduled(handle));
}

TEST_F(SoundEventTest, VoiceLinesKeepTheirSpeakersGates) {
    CStaticObject a, b;
    const unsigned int line = Vocal(&a, 2);
    EXPECT_EQ(Played(line), "Enemy_ID2CUR");
    EXPECT_EQ(g_npcVocalMan.GetVocalTypePlaying(&a), NPC_VOCAL_LINE);
    EXPECT_EQ(Vocal(&a, 3), 0u) << "a speaker with a line says nothing else";
    EXPECT_NE(Vocal(&b, 3), 0u) << "another speaker may";
    const unsigned int death = Vocal(&a, 1);
    EXPECT_EQ(Played(death), "Enemy_Death");
    EXPECT_FALSE(Scheduled(line)) << "the death cry cuts the line";
    EXPECT_EQ(g_npcVocalMan.GetVocalTypePlaying(&a), NPC_VOCAL_DEATH);

    // Dialogue: a hit shout of the same speaker is dropped.
    shooter_test::PopUpHandlerScope handler({{3, "Friendly_Alarm", "^Alarm!"}});
    // b still holds its line from above. Dialogue is not refused for that, as a further ordinary
    // line would be, but takes over as the speaker's current type.
    const unsigned int said = Dialogue(&b);
    ASSERT_NE(said, 0u);
    EXPECT_EQ(g_npcVocalMan.GetVocalTypePlaying(&b), NPC_VOCAL_DIALOG);
    EXPECT_EQ(Vocal(&b, 0), 0u);

    // The gate of an ordinary line runs once its sound has ended; paused, it stands still.
    Kvt3SoundEvent::InitStaticData();
    const unsigned int again = Vocal(&b, 4, 1);
    ASSERT_NE(again, 0u);
    g_npcVocalMan.Update(1000.0f);
    EXPECT_EQ(g_npcVocalMan.ActiveCount(), 1) << "not counting before the sound ends";
    Update(); // ends the sound
    Kvt3SoundEvent::Pause(true);
    g_npcVocalMan.Update(1000.0f);
    EXPECT_EQ(g_npcVocalMan.ActiveCount(), 1);
    Kvt3SoundEvent::Pause(false);
    // Neither the 1000 ticks before the sound ended nor the 1000 while paused count towards the
    // gate. 299 is still short of 299.7, and one more tick makes 300 and ends the line.
    g_npcVocalMan.Update(299.0f);
    EXPECT_EQ(g_npcVocalMan.ActiveCount(), 1);
    g_npcVocalMan.Update(1.0f);
    EXPECT_EQ(g_npcVocalMan.ActiveCount(), 0) << "299.7 ticks after the end";

    // The line's only variant played within 30 s: skipped, until the record expires.
    EXPECT_EQ(Vocal(&b, 4, 1), 0u);
    // The record's age counts from the line's start and leaves out the paused time: 1000 + 299 + 1
    // = 1300. This brings it to 1797.2 of the 1798.2 ticks that make 30 s, so the line is still
    // skipped, and the next tick expires it. The refused attempts in between do not renew the
    // record.
    g_npcVocalMan.Update(1798.2f - 1300.0f - 1.0f);
    EXPECT_EQ(Vocal(&b, 4, 1), 0u);
    g_npcVocalMan.Update(1.0f);
    EXPECT_NE(Vocal(&b, 4, 1), 0u);
}

// A script's EndSound removes a line's sound without the end callback: the line ends all the same,
// an ordinary line through its gate, scripted dialogue at once (a hit shout may follow).
TEST_F(SoundEventTest, ALineWhoseSoundWasRemovedEndsAsIfItHadPlayedOut) {
    CStaticObject a, b;
    const unsigned int line = Vocal(&a, 2);
    ASSERT_NE(line, 0u);
    g_SoundMan.m_schedule.RemoveSound(int(line));
    // The update that finds the sound missing already counts its ticks towards the gate. If it
    // merely took note of the loss, the single tick that follows could not complete the 299.7.
    g_npcVocalMan.Update(299.0f);
    EXPECT_EQ(g_npcVocalMan.GetVocalTypePlaying(&a), NPC_VOCAL_LINE) << "its gate runs";
    g_npcVocalMan.Update(1.0f);
    EXPECT_EQ(g_npcVocalMan.ActiveCount(), 0);

    shooter_test::PopUpHandlerScope handler({{3, "Friendly_Alarm", "^Alarm!"}});
    const unsigned int said = Dialogue(&b);
    ASSERT_NE(said, 0u);
    g_npcVocalMan.Update(1.0f);
    EXPECT_EQ(g_npcVocalMan.GetVocalTypePlaying(&b), NPC_VOCAL_DIALOG) << "still playing";
    g_SoundMan.m_schedule.RemoveSound(int(said));
    // Dialogue has no gate, so one tick after the removal is enough, where the ordinary line above
    // needed 300.
    g_npcVocalMan.Update(1.0f);
    EXPECT_EQ(g_npcVocalMan.ActiveCount(), 0);
    EXPECT_NE(Vocal(&b, 0), 0u) << "a hit shout after the cut dialogue";
}

TEST_F(SoundEventTest, ALineWhoseSpeakerWentStaysUntilItsSoundEnds) {
    auto speaker = std::make_unique<CStaticObject>();
    ASSERT_NE(Vocal(speaker.get(), 2), 0u);
    speaker.reset();
    g_npcVocalMan.Update(1.0f);
    EXPECT_EQ(g_npcVocalMan.ActiveCount(), 1);
    Update();
    // One tick ends the line here. With its speaker gone there is no one to hold back, so it does
    // not wait out the 299.7 ticks that a living speaker's line would.
    g_npcVocalMan.Update(1.0f);
    EXPECT_EQ(g_npcVocalMan.ActiveCount(), 0);
}

TEST_F(SoundEventTest, ResolveBankMaskKeepsOneBank) {
    // These are the manager's live handles, not a copy, so the value written below has to be put
    // back; otherwise bank 3 would go on counting as loaded.
    int* handles = g_SoundMan.m_bankMan.m_handles;
    int key = 0x40000005;
    ResolveBankMask(key);
    EXPECT_EQ(key, 0x40000000) << "the script bank alone";
    key = 0x2000000F;
    ResolveBankMask(key);
    EXPECT_EQ(key, 0x20000000) << "no one-shot bank loaded: bit 29";
    const int saved = handles[3];
    handles[3] = 5;
    // Bank n has bit n - 1. 0x0F names banks 1 to 4, and of these just bank 3 has a handle, which
    // leaves 1 << 2 = 4.
    key = 0x0000000F;
    ResolveBankMask(key);
    EXPECT_EQ(key, 0x4) << "the lowest loaded one-shot bank, 3";
    handles[3] = saved;
}

TEST_F(SoundEventTest, RecordsBuildTheirEventsAndKindTwoPlaysNothing) {
    CVector3 at(1.0f, 2.0f, 3.0f);
    s32 kind2[8] = {2, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(SendSoundEvent(kind2, nullptr, at), 0);
    // The first word selects the kind of event. For kind 4 the op-code and surface follow, and
    // words 4 and 5 hold the azimuth and the distance, a whole number that arrives as 12.0f.
    s32 step[7] = {4, 8, 7, 1, 16384, 12, 0};
    const int handle = SendSoundEvent(step, nullptr, at);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(Played(unsigned(handle)), "Mvmt_Step_Run_Concrete");
    const shooter_test::STracedSound& sent = SoundEventBed::Sent().back();
    EXPECT_EQ(sent.azimuth, 16384);
    EXPECT_EQ(sent.distance, 12.0f);
    EXPECT_TRUE(sent.hasPosition);
    EndSoundEvent(step, handle);
    EXPECT_FALSE(Scheduled(unsigned(handle)));
}

TEST_F(SoundEventTest, EachScheduledEventIsLogged) {
    std::string log;
    // The sink captures nothing, so it reaches `log` through this static pointer. `log` is a
    // local, and the sink must be taken off before the test returns or later reports would be
    // written to a destroyed string.
    static std::string* s_log = nullptr;
    s_log = &log;
    const bool logging = platform::logging();
    platform::set_logging(true);
    platform::set_report_sink([](const char* text) { *s_log += text; });
    const unsigned int step = Step(8, 7);
    SoundAliasEvent alias;
    alias.m_alias = GetStringCRC("WhizBy");
    const unsigned int whiz = alias.SendEvent();
    // A refused event must leave no line, which the exact comparison at the end confirms.
    EXPECT_EQ(Shot(49), 0u);
    platform::set_report_sink(nullptr);
    platform::set_logging(logging);
    char expected[128];
    // The step is logged by its alias name, but SoundAliasEvent carries just a CRC, so its line
    // shows the number. With ten-digit handles the two lines come to 84 characters, within the 128
    // of the buffer.
    std::snprintf(expected, sizeof expected, "sound: Mvmt_Step_Run_Concrete handle %u\nsound: 0x%08X handle %u\n", step,
                  GetStringCRC("WhizBy"), whiz);
    EXPECT_EQ(log, expected);
}

} // namespace soundevent_test
