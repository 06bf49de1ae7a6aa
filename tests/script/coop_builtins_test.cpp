// The co-op built-ins: whom each picks, the built-ins that change in a two-player game and those only
// a co-op level uses, run through the binding of each program (`shooter` keeps its bodies), and the
// one-viewport prompt's line splitting.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsschedule.h"
#include "source/ai_script/coopbifuncs.h"
#include "source/ai_script/coopplayers.h"
#include "source/ai_script/prompts.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/ai_core/aifilter.h"
#include "source/display/camera.h"
#include "source/display/fog.h"
#include "source/display/frustum.h"
#include "source/display/viewport.h"
#include "source/screen.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/object/attachableobject.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"
#include "tests/script/object_fixture.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/null_draw_context.h"
#include "tests/support/coop_program.h"
#include "tests/support/flex_trigger.h"
#include "tools/script/bif_writer.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace coop_builtins_test {

using shooter_test::BuiltinHarness;
using tools::script::RecorderMachine;

s32 fbits(float f) {
    return std::bit_cast<s32>(f);
}

// The way back, for built-ins whose result word holds a float; reading such a word as an integer
// would compare bit patterns.
float as_float(s32 w) {
    return std::bit_cast<float>(w);
}

// Two players with script objects (each with a trigger of 100 "HitPoints") at the origin and 3
// units along x, the co-op switch set, `shooter_coop`'s binding; the current script object has a
// trigger of its own (at x = 10, "Radius" 4).
class CoopRows : public scripttest::ObjectTest {
public:
    // Saves each game global before replacing it and binds the co-op program last; TearDown undoes
    // this. A failed ASSERT leaves SetUp early, and gtest still runs TearDown, so what TearDown
    // touches must cope with members that were never filled in.
    void SetUp() override {
        ObjectTest::SetUp();
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        m_previousData = g_GameSettings.Data();
        // The settings are handed over as a raw pointer while m_settings keeps ownership, so the
        // previous pointer has to be put back before this fixture is destroyed.
        g_GameSettings.SetData(m_settings.get());
        m_coop = g_bCoopMultiplayer;
        m_numPlayers = g_NumPlayers;
        m_triggering = g_pTriggeringPlayer;
        g_bCoopMultiplayer = 1;
        g_NumPlayers = 2;
        g_scene.Reset();
        // The objects record event 170 (a gun another player uses, a save point's gunners).
        tools::script::RecorderState root;
        // One state with one handler is enough: a test that expects event 170 reads it back from
        // host->deliveries.
        root.handlers = {tools::script::RecorderHandler{170}};
        ASSERT_TRUE(host->load_recorder("CoopSelf", {RecorderMachine{0, 0, {root}}}));
        for (int i = 0; i < 2; i++) {
            m_players[i].m_playerIndex = i;
            m_players[i].m_viewportIndex = i;
            m_players[i].m_bsgoPlayer.SetPlayer(&m_players[i]);
            // The trigger gets its properties before host->start receives it, so the script object
            // starts on a trigger that is already filled in.
            m_playerTriggers[i] = std::make_unique<shooter_test::FlexTrigger>(m_playerTrigger[i]);
            m_playerTriggers[i]->SetInt("HitPoints", 100);
            m_players[i].SetScript(host->start("CoopSelf", &m_playerTrigger[i], &m_players[i].m_bsgoPlayer));
            ASSERT_NE(m_players[i].GetScriptObject(), nullptr);
            g_scene.AddPlayer(&m_players[i]);
        }
        Place(0, 0.0f);
        Place(1, 3.0f);
        // With "Radius" 4 around x = 10 the trigger covers 6 to 14, so both players begin outside
        // it; tests that need one inside move that player.
        m_flex = std::make_unique<shooter_test::FlexTrigger>(m_trigger);
        m_flex->SetPosition(CVector3(10.0f, 0.0f, 0.0f));
        m_flex->SetFloat("Radius", 4.0f);
        // Started with a null handle, so this object has a trigger but no scene node. Tests that
        // need both start a second object on the same trigger.
        m_self = host->start("CoopSelf", &m_trigger, nullptr);
        ASSERT_NE(m_self, nullptr);
        g_pTriggeringPlayer = &m_players[0];
        // The fog records are globals and outlive a test, so the values one test sets would
        // otherwise be read by the next.
        for (CFog& fog : g_fogCoop)
            fog = CFog();
        m_program = std::make_unique<shooter_test::ScopedCoopProgram>(true);
    }
    // The players are members and live on after this method, so their script pointers are cleared
    // before the base fixture tears down the host that started those scripts. The settings pointer
    // is restored while m_settings still exists.
    void TearDown() override {
        m_program.reset();
        g_scene.Reset();
        CDestructorQueue::Execute();
        for (CPlayerObject& p : m_players)
            p.SetScript(nullptr);
        g_bCoopMultiplayer = m_coop;
        g_NumPlayers = m_numPlayers;
        g_pTriggeringPlayer = m_triggering;
        g_GameSettings.SetData(m_previousData);
        m_flex.reset();
        ObjectTest::TearDown();
    }
    // Height is 0 throughout and z defaults to 0, so on one line the distance between two players
    // is simply the difference of their x values.
    void Place(int i, float x, float z = 0.0f) { m_players[i].SetPosition(CVector3(x, 0.0f, z)); }
    // The row bound to `name` in the program of the scope.
    static BSBuiltInFunction Bound(const std::string& name) {
        // The lookup is made anew on each call, so a ScopedCoopProgram opened inside a test
        // changes which body the same name reaches.
        return BSBifuncFind(tools::script::bif_name_crc(name));
    }
    // Calls row `name` with A = the argument count and P = that count less one when it has a result.
    // The harness's result word (meaningful only with a result).
    s32 Call(const std::string& name, const std::vector<s32>& args, void* caller = nullptr,
             bool result = false, BSObject* self = nullptr) {
        // A fresh harness for each call keeps words left by one built-in from reaching the next.
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        // The result takes the place of one argument word. Four arguments without a result pop 4
        // and leave 0 words; one argument with a result pops 0 and leaves 1. A row with a result
        // therefore needs at least one argument, or the pop count would be -1, which is why the
        // queries below pass a {0}.
        const s16 pop = static_cast<s16>(result ? n - 1 : n);
        EXPECT_TRUE(h.call(Bound(name), args, pop, n, self ? self : m_self, caller)) << name;
        EXPECT_EQ(h.depth(), result ? 1 : 0) << name << ": words left";
        return h.result();
    }
    // Health is read and written through the script float that belongs to the player's handle, so
    // the tests see the same value a script would.
    float Health(int i) { return m_players[i].m_bsgoPlayer.GetScriptFloat(BSGO_WORD_HEALTH); }
    void SetHealth(int i, float v) { m_players[i].m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, v); }
    // The 32-bit form of the script object's pointer, which is how an object is passed as an
    // argument word and how it comes back in a result.
    s32 ScriptWord(int i) {
        return static_cast<s32>(ptr32<const BSObject>(m_players[i].GetScriptObject()).word());
    }

    CPlayerObject m_players[2];
    TriggerObject m_playerTrigger[2];
    // Each wrapper refers to the trigger of the same index declared above it. Members are
    // destroyed in reverse order, so the wrappers go first; keep this order.
    std::unique_ptr<shooter_test::FlexTrigger> m_playerTriggers[2];
    TriggerObject m_trigger;
    std::unique_ptr<shooter_test::FlexTrigger> m_flex;
    // Not owned here: host->start returns it, and tests pass it on as the current script object.
    BSObject* m_self = nullptr;

private:
    std::unique_ptr<SCoreGameSettings> m_settings;
    // The pointer found in g_GameSettings at SetUp; it may not be dropped, since TearDown has
    // nothing else to restore from.
    SCoreGameSettings* m_previousData = nullptr;
    std::unique_ptr<shooter_test::ScopedCoopProgram> m_program;
    int m_coop = 0, m_numPlayers = 1;
    CPlayerObject* m_triggering = nullptr;
};

// --- whom a built-in acts on ----------------------------------------------------------------------------

TEST_F(CoopRows, PlayerChoiceRules) {
    // With the players at 0 and -2, the point -1 is 1 away from both, while -1.1 is 1.1 from
    // player 0 and 0.9 from player 1.
    Place(1, -2.0f);
    EXPECT_EQ(CoopNearestTo(CVector3(-1.0f, 0.0f, 0.0f)), &m_players[0])
        << "equal distances: the lower index";
    EXPECT_EQ(CoopNearestTo(CVector3(-1.1f, 0.0f, 0.0f)), &m_players[1]);
    EXPECT_EQ(CoopCallerPlayer(&m_players[1]), &m_players[1]) << "a calling player is itself";
    EXPECT_EQ(CoopCallerPlayer(nullptr), &m_players[0]) << "no caller: player 0";
    EXPECT_EQ(CoopNearestToCaller(&m_players[1]), &m_players[1]);
    EXPECT_EQ(CoopNearestToTrigger(), nullptr) << "no current script object";
    BSObject* const saved = g_pBSObject;
    // The current script object is a global, set here by hand and put back below. From its trigger
    // at x = 10, player 0 is 10 away and player 1, at -2, is 12 away.
    g_pBSObject = m_self;
    EXPECT_EQ(CoopNearestToTrigger(), &m_players[0]) << "the trigger at x = 10";
    g_pBSObject = saved;
    EXPECT_EQ(CoopOtherPlayer(&m_players[0]), &m_players[1]);
    EXPECT_EQ(CoopOtherPlayer(nullptr), nullptr);
    // The lookup by index is bounded on both sides: 2 and -1 give null instead of reaching outside
    // the two players.
    const struct {
        int index;
        CPlayerObject* player;
    } indices[] = {{0, &m_players[0]}, {1, &m_players[1]}, {2, nullptr}, {-1, nullptr}};
    for (const auto& c : indices)
        EXPECT_EQ(CoopPlayerByIndex(c.index), c.player) << c.index;
}

// --- the fog ---------------------------------------------------------------------------------------------

TEST_F(CoopRows, FogOfOnePlayerOrOfBoth) {
    // Player 0's script object: only player 0's fog turns red; the game's own record too.
    Call("SetFogParams",
         {fbits(20.0f), fbits(60.0f), fbits(200.0f), fbits(40.0f), fbits(40.0f), ScriptWord(0)});
    // The arguments run start, end, red, green, blue, then the object that names the player. Start
    // 20, end 60 and red 200 are floats going in, and the colour is compared as a whole number.
    EXPECT_EQ(g_fogCoop[0].m_colour.r, 200);
    EXPECT_EQ(g_fogCoop[0].m_end, 60.0f);
    EXPECT_EQ(g_fogCoop[1].m_colour.r, 0) << "player 1's fog is left alone";
    EXPECT_EQ(g_fog.m_colour.r, 200);
    // The index goes in as a plain integer, not as a float's bits. An index that names no player,
    // 2 or -1, reads 0, while player 1's end of 1 is what the freshly reset record holds.
    const struct {
        const char* row;
        int index;
        float value;
    } reads[] = {{"GetFogRed", 0, 200.0f},  {"GetFogRed", 1, 0.0f}, {"GetFogGreen", 0, 40.0f},
                 {"GetFogStart", 0, 20.0f}, {"GetFogEnd", 1, 1.0f}, {"GetFogRed", 2, 0.0f},
                 {"GetFogBlue", -1, 0.0f}};
    for (const auto& r : reads)
        EXPECT_EQ(as_float(Call(r.row, {r.index}, nullptr, true)), r.value) << r.row << "(" << r.index << ")";

    // Without a player's object (or with a row of five arguments) every player's fog is set.
    Call("SetFogParams", {fbits(10.0f), fbits(30.0f), fbits(1.0f), fbits(2.0f), fbits(3.0f), 0});
    // A last argument of 0 names no object, so the call falls back to both players; blue is
    // checked because its 3 differs from the 40 set before.
    EXPECT_EQ(g_fogCoop[0].m_colour.b, 3);
    EXPECT_EQ(g_fogCoop[1].m_colour.b, 3);
    Call("SetFogParams", {fbits(10.0f), fbits(30.0f), fbits(9.0f), fbits(2.0f), fbits(3.0f)});
    EXPECT_EQ(g_fogCoop[1].m_colour.r, 9);

    // With the switch clear the players' records are not touched.
    g_bCoopMultiplayer = 0;
    // Player 1's object is passed on purpose: with the switch clear even a named player's record
    // keeps the 9 of the previous call, and the 77 lands in g_fog alone.
    Call("SetFogParams", {fbits(10.0f), fbits(30.0f), fbits(77.0f), fbits(2.0f), fbits(3.0f), ScriptWord(1)});
    EXPECT_EQ(g_fogCoop[1].m_colour.r, 9);
    EXPECT_EQ(g_fog.m_colour.r, 77);
}

// An index of 0 or less means the triggering player and not player 0. Player 1 is made the
// triggering one, so index 0 changing player 1's camera shows the difference; 5 names nobody and
// changes nothing.
TEST_F(CoopRows, FarClipPlaneOfThePlayerAsked) {
    g_pTriggeringPlayer = &m_players[1];
    const struct {
        int index;
        int player; // whose camera changes; -1 none
    } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {5, -1}};
    for (const auto& c : cases) {
        // Both cameras go back to 1000 before each case, so a 250 found afterwards can only come
        // from the call just made.
        for (CPlayerObject& p : m_players)
            p.m_camera.m_far = 1000.0f;
        Call("SetFarClipPlane", {fbits(250.0f), c.index});
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(m_players[i].m_camera.m_far, i == c.player ? 250.0f : 1000.0f) << "index " << c.index;
    }
    g_pTriggeringPlayer = nullptr;
    Call("SetFarClipPlane", {fbits(250.0f), 0});
    EXPECT_EQ(m_players[0].m_camera.m_far, 1000.0f) << "no triggering player: nothing";
}

// --- shakes, health, ammunition ------------------------------------------------------------------------

TEST_F(CoopRows, ShakeReachesThePartnerWithinFiveUnitsOrInsideTheRadius) {
    // The player nearest the trigger shakes in every case. The partner joins when it is less than
    // 5 from that player or inside the trigger's 6 to 14. In the second case x = 3.9 is 5.1 from
    // the partner and 6.1 from the centre, so it fails both tests.
    const struct {
        float x0, x1;
        bool shake0, shake1;
    } cases[] = {{9.0f, 4.1f, true, true},   // 4.9 apart
                 {9.0f, 3.9f, true, false},  // 5.1 apart, player 1 outside the trigger's "Radius"
                 {4.0f, 12.0f, false, true}, // player 1 nearer; player 0 8 away and 6 from the centre
                 {7.0f, 12.0f, true, true}}; // player 0 inside the "Radius"
    for (const auto& c : cases) {
        Place(0, c.x0);
        Place(1, c.x1);
        // Cleared for each case, since a shake left from the case before would still show the
        // duration of 120.
        for (CPlayerObject& p : m_players)
            p.m_eventShake = CPlayerObject::CCameraShake();
        // The last argument, 120, is the duration, and the checks below use it as the sign that a
        // player was shaken.
        Call("PlayerSetCameraShake", {fbits(0.5f), fbits(10.0f), fbits(5.0f), fbits(120.0f)});
        EXPECT_EQ(m_players[0].m_eventShake.m_duration == 120.0f, c.shake0) << c.x0 << ", " << c.x1;
        EXPECT_EQ(m_players[1].m_eventShake.m_duration == 120.0f, c.shake1) << c.x0 << ", " << c.x1;
    }
}

TEST_F(CoopRows, HealthGainOverflowsToThePartnerAndSharedHealthReadsIt) {
    // 90 + 20 is 110, so player 0 stops at 100 and 10 are left over. The partner would reach 105
    // with them and is held at 100 too.
    SetHealth(0, 90.0f);
    SetHealth(1, 95.0f);
    // The nearest player to the caller (player 0 at the origin) gains 20.
    EXPECT_EQ(SetObjInfo(2, nullptr, 20, &m_players[0]), 1);
    EXPECT_EQ(Health(0), 100.0f);
    EXPECT_EQ(Health(1), 100.0f) << "the partner gains 10, limited to 100";
    // Here the gain fits: 50 + 20 is 70, nothing is left over and the partner stays as it was.
    SetHealth(1, 50.0f);
    EXPECT_EQ(SetObjInfo(2, nullptr, 20, &m_players[1]), 1);
    EXPECT_EQ(Health(1), 70.0f) << "the caller's nearest player";
    EXPECT_EQ(Health(0), 100.0f);

    // Kind 44 reads the health of the caller's player. The result struct is made new before each
    // read, so a read that writes nothing cannot pass on an old value.
    SObjInfo info;
    GetObjInfo(44, nullptr, nullptr, 0.0f, &m_players[1], &info);
    EXPECT_EQ(info.f, 70.0f);
    info = SObjInfo();
    GetObjInfo(44, nullptr, nullptr, 0.0f, &m_players[0], &info);
    EXPECT_EQ(info.f, 100.0f) << "without shared health a full player reads its own";
    // The flag goes into this fixture's own settings, which SetUp creates again for each test, so
    // it needs no clearing.
    g_GameSettings.Data()->modeFlags |= MODE_COOP_SHARE_HEALTH;
    info = SObjInfo();
    GetObjInfo(44, nullptr, nullptr, 0.0f, &m_players[0], &info);
    EXPECT_EQ(info.f, 70.0f) << "at full health with shared health: the partner's";
    info = SObjInfo();
    GetObjInfo(81, nullptr, nullptr, 0.0f, nullptr, &info);
    EXPECT_EQ(info.i, ScriptWord(1)) << "kind 81: player 1's script object";
    {
        // Replaces the bound program until the end of this block, nested inside the co-op scope
        // that the fixture holds.
        shooter_test::ScopedCoopProgram shooter(false);
        info = SObjInfo();
        GetObjInfo(81, nullptr, nullptr, 0.0f, nullptr, &info);
        EXPECT_EQ(info.i, 0) << "no kind 81 in shooter";
    }
}

TEST_F(CoopRows, AmmunitionGoesToTheCallersNearestPlayerArmsAnEmptyHandAndLeavesTheKeptWeaponAlone) {
    // The 30 rounds exceed a clip of 5 but stay below the maximum of 50, so no limit cuts them.
    // The checks add loaded and carried rounds and so do not depend on how the two are split.
    WeaponProperties_struct record{};
    record.clipSize = 5;
    record.maxRounds = 50;
    CWeapon weapons[2];
    CPlayerWeaponObject objects[2];
    // The two ids behave differently: a weapon under kKept takes no rounds while it still has one,
    // which the second part of the test shows with 1 round and then with 0.
    constexpr u32 kRifle = 0x1234u, kKept = 0xAFAA5CF9u;
    // The players receive raw pointers to these local weapons, so the pointers must be removed
    // again before the test returns.
    for (int i = 0; i < 2; i++) {
        weapons[i].m_pProperties = &record;
        weapons[i].SetAmmo(0, 0);
        objects[i].m_pWeapon = &weapons[i];
        objects[i].m_bSelectable = true;
        m_players[i].m_weaponIds[kRifle] = &objects[i];
        m_players[i].m_pCurrentWeapon = &objects[i];
    }
    Call("AddPlayerAmmo", {static_cast<s32>(kRifle), 30, 1, -1}, &m_players[1]);
    EXPECT_EQ(weapons[1].GetLoaded() + weapons[1].GetCarried(), 30)
        << "player 1's own script reaches player 1";
    EXPECT_EQ(weapons[0].GetLoaded() + weapons[0].GetCarried(), 0);

    // Replaces the whole map, so the same weapon objects are now found under kKept and no longer
    // under kRifle.
    for (int i = 0; i < 2; i++)
        m_players[i].m_weaponIds = {{kKept, &objects[i]}};
    // One loaded round is the smallest amount that counts as having rounds, and the total must
    // still be 1 after 30 are offered.
    weapons[0].SetAmmo(1, 0);
    Call("AddPlayerAmmo", {static_cast<s32>(kKept), 30, 1, -1}, &m_players[0]);
    EXPECT_EQ(weapons[0].GetLoaded() + weapons[0].GetCarried(), 1) << "held with rounds: no change";
    weapons[0].SetAmmo(0, 0);
    Call("AddPlayerAmmo", {static_cast<s32>(kKept), 30, 1, -1}, &m_players[0]);
    EXPECT_EQ(weapons[0].GetLoaded() + weapons[0].GetCarried(), 30) << "without rounds it is filled";

    // A player left empty-handed draws the weapon the rounds are for, also one selectable already;
    // the weapon's state value becomes 3.
    CPlayerObject& empty = m_players[0];
    // The weapon is already selectable and in the ring, so the draw cannot depend on the weapon
    // becoming available with this call; the empty hand is what triggers it.
    empty.m_weaponIds = {{kRifle, &objects[0]}};
    objects[0].m_weaponCrc = kRifle;
    empty.m_pCurrentWeapon = nullptr;
    empty.InsertIntoWeaponRing(&objects[0]);
    Call("AddPlayerAmmo", {static_cast<s32>(kRifle), 30, 1, -1}, &empty);
    EXPECT_EQ(empty.m_pCurrentWeapon, &objects[0]) << "drawn";
    EXPECT_EQ(weapons[0].m_stateValue, 3);
    // The ring, the current weapon and the id map point to locals of this test, while the players
    // last until the fixture's TearDown has run. Left in place, these pointers would dangle there.
    empty.m_pWeaponRing = nullptr;
    for (CPlayerObject& p : m_players) {
        p.m_pCurrentWeapon = nullptr;
        p.m_weaponIds.clear();
    }
}

TEST_F(CoopRows, TargetCheckRefusedForAnObjectInTheTargetSearch) {
    // The existing search registration is the condition under test. The ASSERT makes sure it is
    // there, because without it a refused check would prove nothing.
    g_TargetSearchSchedule.Register(m_self, 300, true, 2, 0, 0, 0, 0);
    ASSERT_NE(g_TargetSearchSchedule.GetRegistration(m_self), nullptr);
    EXPECT_EQ(Call("RegisterTargetCheck", {2, fbits(10.0f), fbits(1.0f), 0, 301, 1}, nullptr, true), 0);
    EXPECT_EQ(g_TargetCheckSchedule.GetRegistration(m_self), nullptr) << "nothing registered";
    // The schedule is a global, so the entry has to go before the script object it refers to does.
    g_TargetSearchSchedule.Unregister(m_self);
}

TEST_F(CoopRows, SavePointWaitsWhileAPlayerIsDownAndTellsTheGunnersFirst) {
    // Player 1 waits for revival: no save, no event.
    SetHealth(0, 100.0f);
    SetHealth(1, 0.0f);
    // Player 0 is on the gun in both halves, so the missing event in the first half comes from
    // player 1's health of 0 and not from there being no gunner.
    m_players[0].m_stateFlags = CPlayerObject::PF_ON_MOUNTED_GUN;
    // Drops whatever was recorded earlier, so that the counts below cover just the calls made
    // here.
    host->deliveries.clear();
    Call("PerformSavePointResponse", {1, 0});
    EXPECT_TRUE(host->deliveries.empty()) << "a player is down: nothing but the message";
    // Both up: player 0 on a mounted gun gets event 170 before the save.
    SetHealth(1, 40.0f);
    Call("PerformSavePointResponse", {1, 0});
    // Fatal on purpose: the next lines index the first delivery, which an empty list does not
    // have.
    ASSERT_EQ(host->deliveries.size(), 1u);
    EXPECT_EQ(host->deliveries[0].object, m_players[0].GetScriptObject());
    EXPECT_EQ(host->deliveries[0].event, 170);
    m_players[0].m_stateFlags = 0;
}

// --- co-op-only rows -------------------------------------------------------------------------------------

TEST_F(CoopRows, QueriesAboutThePlayers) {
    const u32 onVehicleGun = CPlayerObject::PF_MECH_MOUNTED, onProp = CPlayerObject::PF_ATTACHED;
    // With both players on vehicle guns, GetMMGPlayerID answers the lower index, 0, and
    // IsPlayerUsingHierMMG answers 0 for player 1. Being attached to a prop as well also turns
    // that answer to 0. An index of -1 stands for the triggering player.
    const struct {
        const char* row;
        std::vector<s32> args;
        u32 flags0, flags1;
        s32 result;
    } cases[] = {
        {"GetMMGPlayerID", {0}, 0, 0, -1},
        {"GetMMGPlayerID", {0}, 0, onVehicleGun, 1},
        {"GetMMGPlayerID", {0}, onVehicleGun, onVehicleGun, 0},
        {"ArePlayersAttachedToHierMMG", {0}, 0, onVehicleGun, 1},
        {"IsPlayerUsingHierMMG", {1, 0}, 0, onVehicleGun, 1},
        {"IsPlayerUsingHierMMG", {1, 0}, onVehicleGun, onVehicleGun, 0},
        {"IsPlayerUsingHierMMG", {1, 0}, 0, onVehicleGun | onProp, 0},
        {"IsPlayerUsingHierMMG", {-1, 0}, onVehicleGun, 0, 1}, // the triggering player 0
        {"IsPlayerAttached", {0}, onProp, 0, 1},
        {"HowManyPlayersAttached", {0}, onProp, 0, 1},
        {"GetTriggeringPlayerID", {0}, 0, 0, 0},
        {"GetActionedPlayerID", {0}, 0, 0, 0},
    };
    // Both players' flags are written for every case, so no case depends on the one before it.
    for (const auto& c : cases) {
        m_players[0].m_stateFlags = c.flags0;
        m_players[1].m_stateFlags = c.flags1;
        EXPECT_EQ(Call(c.row, c.args, nullptr, true), c.result)
            << c.row << " " << c.flags0 << " " << c.flags1;
    }
    // 3 units apart: 9 (squared).
    EXPECT_EQ(as_float(Call("GetDistanceBetweenPlayers", {0}, nullptr, true)), 9.0f);
    // Both on props: 2, and both marked as riding together.
    m_players[0].m_stateFlags = m_players[1].m_stateFlags = onProp;
    EXPECT_EQ(Call("HowManyPlayersAttached", {0}, nullptr, true), 2);
    // The count is more than a read: when it finds both players attached it leaves this mark on
    // each of them, so calling it changes state.
    for (CPlayerObject& p : m_players)
        EXPECT_NE(p.m_stateFlags2 & CPlayerObject::PF2_RIDING_TOGETHER, 0u);
    // The answer compares the caller with the triggering player, which SetUp made player 0; the
    // same call from player 1 therefore gives 0.
    EXPECT_EQ(Call("PlayerGeneratedTrigger", {0}, &m_players[0], true), 1);
    EXPECT_EQ(Call("PlayerGeneratedTrigger", {0}, &m_players[1], true), 0);
    {
        shooter_test::ScopedCoopProgram shooter(false);
        EXPECT_EQ(Call("GetMMGPlayerID", {0}, nullptr, true), -1) << "shooter's body";
        // The players still stand 3 apart, where the co-op body gave 9, so the 0 shows that a
        // different body ran.
        EXPECT_EQ(as_float(Call("GetDistanceBetweenPlayers", {0}, nullptr, true)), 0.0f);
    }
}

// A soldier in front of player 0 (whose last drawn view looks along +y) is visible to the players;
// one behind both views is not. The draw context keeps its own camera and planes.
TEST_F(CoopRows, VisibleToPlayersWhenInEitherPlayersView) {
    // The context's camera and planes are objects of this test, separate from the players' own, so
    // the pointer checks at the end notice if the built-in leaves a player's view installed.
    CCamera ownCamera;
    CViewport viewport;
    viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
    shooter_test::NullDrawContext context(ownCamera, viewport, g_screen);
    CFrustum ownPlanes;
    context.SetFrustum(&ownPlanes);
    CDrawContext* savedContext = g_pDrawContext;
    g_pDrawContext = &context;
    const auto savedVision = g_aigAIFilterGlobalObject.m_visionTest;
    // Replaces the line-of-sight test with a fixed answer. False does not block the view, as the
    // soldier in front still counts as visible, so the outcome rests on the view planes.
    g_aigAIFilterGlobalObject.m_visionTest = [](const CVector3&, const CVector3&) { return false; };
    // Each player's view as the frame drew it: its camera where it stands, looking along +y.
    for (CPlayerObject& p : m_players) {
        CCamera& camera = p.m_camera;
        camera.m_near = 0.4f;
        camera.m_far = 200.0f;
        camera.SetPerspective(0.6f, 0.45f);
        CMatrix placed;
        placed.GetSlot(0);
        CVector3 at;
        p.GetPosition(at);
        placed.SetPos(at);
        camera.SetTMLocalToWorld(placed);
        camera.AttemptUpdate(1.0f);
        // The order matters: the planes are made from the updated camera and then moved by the
        // same matrix that placed it. Moving them first would be undone by Set.
        p.m_frustum.Set(camera, g_screen, viewport);
        p.m_frustum.Transform(placed);
    }
    shooter_test::FakeAIObject ai;
    shooter_test::FakeMovingNode soldier;
    soldier.ai = &ai;
    ai.GetPhysics()->m_position = CVector3(0.0f, 10.0f, 0.0f);
    // Call takes the caller as void*, which keeps no type, so the conversion to ISceneNode* must
    // happen first; a base class may lie at another address than the whole object.
    EXPECT_EQ(Call("IsVisibleToPlayers", {0}, static_cast<ISceneNode*>(&soldier), true), 1) << "in front";
    // y = -10 is behind both players, since both views look along +y; being behind just one of
    // them would not be enough for a 0.
    ai.GetPhysics()->m_position = CVector3(0.0f, -10.0f, 0.0f);
    EXPECT_EQ(Call("IsVisibleToPlayers", {0}, static_cast<ISceneNode*>(&soldier), true), 0) << "behind";
    EXPECT_EQ(context.GetCamera(), &ownCamera);
    EXPECT_EQ(context.GetFrustum(), &ownPlanes);
    // The vision test and the draw context are globals, and the context is a local here, so
    // leaving it installed would keep a dangling pointer.
    g_aigAIFilterGlobalObject.m_visionTest = savedVision;
    g_pDrawContext = savedContext;
}

TEST_F(CoopRows, PropsForTwoRidersAndTheirDetach) {
    auto carrier = std::make_unique<CAttachableObject>();
    TriggerObject carrierTrigger;
    shooter_test::FlexTrigger flex(carrierTrigger);
    BSGO_Dummy handle;
    // The handle leads from the script object to the carrier, and SetScript below makes the link
    // in the other direction. The built-ins are given the script word, so they need the first link
    // to reach the prop.
    handle.SetSceneNode(carrier.get());
    BSObject* carrierScript = host->start("CoopSelf", &carrierTrigger, &handle);
    ASSERT_NE(carrierScript, nullptr);
    carrier->SetScript(carrierScript);
    g_scene.Add(*carrier);
    const s32 word = static_cast<s32>(ptr32<const BSObject>(carrierScript).word());

    // Near player 1, who rides already: player 0 gets on.
    m_players[1].m_stateFlags = CPlayerObject::PF_ATTACHED;
    Call("AttachPlayerToPropCoop", {4, 0, word}, &m_players[1]);
    EXPECT_NE(m_players[0].m_stateFlags & CPlayerObject::PF_ATTACHED, 0u) << "the other player is attached";
    EXPECT_EQ(g_pCameraAttachedPlayer, nullptr) << "not a camera mech";
    EXPECT_EQ(Call("HowManyPlayersAttached", {0}, nullptr, true), 2);
    // A detach takes player 0 off and clears its riding mark only.
    Call("DetachPlayerFromPropCoop", {word});
    EXPECT_EQ(m_players[0].m_stateFlags & CPlayerObject::PF_ATTACHED, 0u);
    EXPECT_EQ(m_players[0].m_stateFlags2 & CPlayerObject::PF2_RIDING_TOGETHER, 0u);
    EXPECT_NE(m_players[1].m_stateFlags2 & CPlayerObject::PF2_RIDING_TOGETHER, 0u);
    // By index: a player already on a prop is left alone.
    Call("AttachPlayerIDToPropCoop", {4, 0, word, 1});
    // A first child handle of -1 means that the carrier holds nobody, so this also confirms that
    // the detach above really took player 0 off.
    EXPECT_EQ(carrier->GetFirstChildHandle(), -1) << "player 1 rides already: nothing attached";
    // The second form always takes the camera.
    m_players[1].m_stateFlags = 0;
    g_pTriggeringPlayer = &m_players[0];
    Call("AttachPlayerToPropCoop2", {5, 0, word});
    EXPECT_NE(m_players[1].m_stateFlags & CPlayerObject::PF_ATTACHED, 0u) << "the triggering player's partner";
    EXPECT_EQ(g_pCameraAttachedPlayer, &m_players[1]);
    // The rider is now player 1, so it is made the triggering player for the detach to find it.
    g_pTriggeringPlayer = &m_players[1];
    Call("DetachTriggeringPlayer", {word});
    EXPECT_EQ(m_players[1].m_stateFlags & CPlayerObject::PF_ATTACHED, 0u);
    EXPECT_EQ(g_pCameraAttachedPlayer, nullptr);
    // The carrier, its trigger and its handle are locals of this test, so the children, the scene
    // entry and the script link are undone before they are destroyed.
    carrier->DetachAllObjects();
    g_scene.Remove(*carrier);
    carrier->SetScript(nullptr);
}

TEST_F(CoopRows, PushApartFadesWithDistanceAndLimitsTheStrength) {
    // The trigger at x = 10 with "Radius" 4; triggering player 0 at the centre, then on the radius.
    const struct {
        // The push fades as 1 - d²/r² with r = 4. It is 200 at the centre, at 2 away it is 200 x
        // (1 - 4/16) = 150, and at 4 away nothing is left.
        float x;
        float force;
    } cases[] = {{10.0f, 200.0f}, {14.0f, 0.0f}, {12.0f, 150.0f}};
    for (const auto& c : cases) {
        Place(0, c.x);
        // A force that is not 0 beforehand shows that the call replaces it: on the radius the
        // expected result is 0, which adding to the old force could not give.
        m_players[0].m_force = CVector3(9.0f, 9.0f, 9.0f);
        Call("ForcePlayersApart", {fbits(150.0f), fbits(0.0f), 0, 1, fbits(0.0f)});
        // The stored force is the strength divided by 512, so the length is scaled back before it
        // is compared.
        EXPECT_NEAR(m_players[0].m_force.Length() * 512.0f, c.force, 0.01f) << c.x;
    }
    // The partner fades by "Radius" (4) as well, and is pushed within the second radius (8): at
    // 2 from the centre, 150 x (1 - 4 / 16).
    Place(0, 10.0f);
    // Which radius fades the partner shows in the number: with 4 the factor is 1 - 4/16 = 0.75 and
    // the push 150, while fading over the second radius of 8 would give 1 - 4/64 and 187.5.
    Place(1, 12.0f);
    m_players[1].m_force = CVector3(0.0f, 0.0f, 0.0f);
    Call("ForcePlayersApart", {fbits(150.0f), fbits(0.0f), 1, 1, fbits(8.0f)});
    EXPECT_NEAR(m_players[1].m_force.Length() * 512.0f, 150.0f, 0.01f);
    Place(1, 3.0f);

    // "Radius" 0: no fade (and no division by zero); only a player exactly at the centre is pushed.
    m_flex->SetFloat("Radius", 0.0f);
    Place(0, 10.0f);
    Call("ForcePlayersApart", {fbits(50.0f), fbits(0.0f), 0, 1, fbits(0.0f)});
    EXPECT_NEAR(m_players[0].m_force.Length() * 512.0f, 100.0f, 0.01f);
}

TEST_F(CoopRows, StartLookAtWithoutAnObjectLooksAtTheCurrentTriggersPosition) {
    // The current script object's trigger stands at x = 10 (player 1, at 3, is nearest); its scene
    // node at x = -20 (player 0 would be).
    auto node = std::make_unique<CAttachableObject>();
    // The two positions favour different players. From the trigger at 10, player 1 is 7 away and
    // player 0 is 10; from the node at -20, player 0 is 20 away and player 1 is 23. The player who
    // starts to look thus tells which position was used.
    node->SetPosition(CVector3(-20.0f, 0.0f, 0.0f));
    BSGO_Dummy handle;
    handle.SetSceneNode(node.get());
    // This object has both a trigger and a scene node, so it is passed as the current script
    // object in place of m_self, which has no node.
    BSObject* self = host->start("CoopSelf", &m_trigger, &handle);
    ASSERT_NE(self, nullptr);
    Call("PlayerStartLookAt", {0, fbits(10.0f)}, nullptr, false, self);
    EXPECT_FALSE(m_players[0].GetLookAt().IsActive());
    EXPECT_TRUE(m_players[1].GetLookAt().IsActive()) << "the player nearest the trigger";
    // An object given: its scene node.
    m_players[1].GetLookAt().Disable();
    Call("PlayerStartLookAt", {static_cast<s32>(ptr32<const BSObject>(self).word()), fbits(10.0f)});
    EXPECT_TRUE(m_players[0].GetLookAt().IsActive()) << "the player nearest the node";
    EXPECT_FALSE(m_players[1].GetLookAt().IsActive());
    m_players[0].GetLookAt().Disable();
}

TEST_F(CoopRows, LookingCountsStrictlyInsideFortyDegrees) {
    Place(0, 0.0f);
    m_flex->SetPosition(CVector3(0.0f, 10.0f, 0.0f)); // straight ahead of an unturned player
    const struct {
        float degrees;
        s32 looking;
    } cases[] = {{39.0f, 1}, {41.0f, 0}, {0.0f, 1}};
    for (const auto& c : cases) {
        const float a = c.degrees * 3.14159265f / 180.0f;
        // Turns the target away from +y, the way an unturned player faces, and keeps it 10 units
        // off. At 39 degrees it stands near (6.3, 7.8).
        m_flex->SetPosition(CVector3(10.0f * std::sin(a), 10.0f * std::cos(a), 0.0f));
        // Cleared for each case because the query itself sets the timed-task mark when the player
        // is looking, and the mark of an earlier case would remain.
        m_players[0].m_stateFlags2 = 0;
        EXPECT_EQ(Call("IsPlayerLooking", {0}, nullptr, true), c.looking) << c.degrees;
        EXPECT_EQ((m_players[0].m_stateFlags2 & CPlayerObject::PF2_TIMED_TASK) != 0, c.looking == 1);
    }
}

TEST_F(CoopRows, TimedTasksAndTheirFinish) {
    // One unit of the argument is 20 ticks, as the 3 below becomes 60. 2^30 x 20 is
    // 21,474,836,480, far beyond a signed 32-bit counter, so the length is held instead of
    // wrapping round.
    Call("CoopTimedTaskTrigger", {1 << 30});
    EXPECT_EQ(m_players[0].m_hud.timedTaskDuration, INT32_MAX) << "a length past the tick counter is held at its end";
    Call("CoopTimedTaskTrigger", {3});
    EXPECT_EQ(m_players[0].m_hud.timedTaskActive, 1);
    EXPECT_EQ(m_players[0].m_hud.timedTaskDuration, 60.0f);
    // Three answers are possible here: -1 while the task runs and the control is not held, 0 while
    // it runs with the control held, and 1 when it has ended or the index names no player.
    EXPECT_EQ(Call("HasTimedTaskFinished", {0, 0}, nullptr, true), -1) << "running, control 178 not held";
    // The event table can be null, in which case the held-control check is left out. The entry's
    // value is put back afterwards because the input manager is a global.
    if (SInputEvent* events = g_inputMgr.GetEventTable(0)) {
        const int saved = events[178].value;
        events[178].value = 1;
        EXPECT_EQ(Call("HasTimedTaskFinished", {0, 0}, nullptr, true), 0) << "running, control 178 held";
        events[178].value = saved;
    }
    Call("CoopTimedTaskTriggerDelay", {0});
    EXPECT_EQ(m_players[0].m_hud.timedTaskDuration, 0.0f) << "duration 0 is stored";
    m_players[0].m_stateFlags2 |= CPlayerObject::PF2_TIMED_TASK;
    // A length of 0 ends the task at once through this row and clears the player's mark, while the
    // delay row above stores the 0 as a duration.
    Call("CoopTimedTaskTrigger", {0});
    EXPECT_EQ(m_players[0].m_hud.timedTaskActive, 0);
    EXPECT_EQ(m_players[0].m_stateFlags2 & CPlayerObject::PF2_TIMED_TASK, 0u);
    // Set again by hand, so that the mark being clear afterwards is the work of
    // HasTimedTaskFinished and not of the trigger call before it.
    m_players[0].m_stateFlags2 |= CPlayerObject::PF2_TIMED_TASK;
    EXPECT_EQ(Call("HasTimedTaskFinished", {0, 0}, nullptr, true), 1) << "ended";
    EXPECT_EQ(m_players[0].m_stateFlags2 & CPlayerObject::PF2_TIMED_TASK, 0u);
    EXPECT_EQ(Call("HasTimedTaskFinished", {7, 0}, nullptr, true), 1) << "an index that names no player";
}

TEST_F(CoopRows, EndOfWorldIdsAreCopiedAtMostFive) {
    // Counts of 5 and 9 both leave 3 ids and 2 is kept as given, while 0 and below keep none. The
    // count is a script's word, so it may exceed the five ids that follow it.
    const struct {
        s32 count;
        int kept;
    } cases[] = {{2, 2}, {5, 3}, {9, 3}, {-1, 0}, {0, 0}};
    for (const auto& c : cases) {
        Call("ActivateEOWCheck", {c.count, 11, 12, 13, 14, 15});
        EXPECT_EQ(m_players[0].m_eowCount, c.kept) << c.count;
        // With a count of 0 or less there is no first id to expect, so the array is left
        // unchecked.
        if (c.kept) {
            EXPECT_EQ(m_players[0].m_eowIds[0], 11);
        }
    }
    // The one row called here without arguments: nothing is popped, and having no result it leaves
    // no words.
    Call("DeactivateEOWCheck", {});
    EXPECT_EQ(m_players[0].m_eowArmed, 0);
}

TEST_F(CoopRows, FirePositionCountsDownFromThree) {
    // The built-in keeps state between calls outside the players, so it is reset before the test
    // and again after it; otherwise the count of 20 would start somewhere in the middle.
    CoopResetFirePositionState();
    m_players[1].m_bsgoPlayer.SetScriptFloat(0, 3.0f);
    float last = 0.0f;
    // The value goes from 3 to 1 within the first 20 calls. The 5 calls after that make sure that
    // it stops at 1 instead of going on to 0.
    for (int n = 1; n <= 25; n++) {
        last = as_float(Call("UpdateFirePosition", {0, 0, 1, 0}, nullptr, true));
        if (n == 20) {
            EXPECT_EQ(m_players[1].m_bsgoPlayer.GetScriptFloat(0), 1.0f) << "after 20 calls";
        }
    }
    EXPECT_EQ(last, 50.0f) << "value 8 was set to 50 the first time";
    EXPECT_EQ(m_players[1].m_bsgoPlayer.GetScriptFloat(0), 1.0f) << "stays above 0";
    CoopResetFirePositionState();
}

// --- the one-viewport prompt's lines ---------------------------------------------------------------------

class BigPrompt : public ::testing::Test {
protected:
    // The prompt buffers and their positions are globals, so they are reset before a test, to
    // start at the first buffer, and after it, to leave nothing queued.
    void SetUp() override { PromptResetForTests(); }
    void TearDown() override { PromptResetForTests(); }
    // The lines written, from the first buffer on.
    std::vector<std::string> Lines(int n) const {
        std::vector<std::string> out;
        for (int i = 0; i < n; i++)
            out.push_back(g_promptBuffer[i]);
        return out;
    }
};

TEST_F(BigPrompt, LinesBreakAtTheMarkerAndBeforeWidth48) {
    // 47 characters is the longest line that stays whole; a 48th goes to the next line.
    const std::string a47(47, 'a');
    // The marker is a backslash followed by an n, and spaces after it are dropped. Width is
    // counted in bytes: 46 letters and a two-byte character make 48, so that character moves to
    // the next line in one piece although it would be just the 47th character.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\\ntwo", {"one", "two"}},
        {"one\\n   two", {"one", "two"}},
        {a47 + "b", {a47, "b"}},
        {std::string(46, 'a') + "\xC3\xA9" + "x", {std::string(46, 'a'), "\xC3\xA9x"}},
        {"\xE3\x81\x82z", {"\xE3\x81\x82z"}},
        {"ab\xE3", {"ab"}}, // a lead byte the end cuts ends the text
    };
    for (const auto& c : cases) {
        // Each case has to start at slot 0 again, because the ring position checked below equals
        // the line count only from there.
        PromptResetForTests();
        EXPECT_EQ(ShowBigPromptText(c.text.c_str(), 0, false, 3.5f), static_cast<int>(c.lines.size()))
            << c.text;
        EXPECT_EQ(Lines(static_cast<int>(c.lines.size())), c.lines) << c.text;
        // g_prompt names the next free buffer: after two lines in slots 0 and 1 it is 2, with the
        // cursor at the start of that buffer and the start index at 1.
        EXPECT_EQ(g_prompt, static_cast<int>(c.lines.size())) << "the ring moved past the lines";
        EXPECT_EQ(g_promptColumn, 0);
        EXPECT_EQ(g_promptCursor, g_promptBuffer[g_prompt]);
        EXPECT_EQ(g_promptstart, g_prompt - 1) << "a later display of the queue does not show them again";
    }
    // First arguments of 0 and -1 come back unchanged, and a null text counts as no lines, so
    // callers get a number in each case and no buffer is needed.
    EXPECT_EQ(SetupBigPrompt(0, 0, false, 1.0f), 0);
    EXPECT_EQ(SetupBigPrompt(-1, 0, false, 1.0f), -1);
    EXPECT_EQ(ShowBigPromptText(nullptr, 0, false, 1.0f), 0);
}

} // namespace coop_builtins_test
