// The human-player built-ins, called from assembled scripts whose rows bind to them by name (and
// directly through the harness where only the effect matters): which player each row acts on, what
// the weapon rows answer with and without a weapon in hand, the hit markers, the disguise, the
// shakes, paths, death, switches and the screen's fades.
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aisplinepath.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/fader.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"
#include "tests/script/row_script.h"
#include "tests/support/hud_markers.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/text_count.h"
#include "tools/script/level_script.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace player_builtins_test {

using shooter_test::BuiltinHarness;
using scripttest::Arg;
using tools::script::RecorderMachine;

// Checks which player each human-player built-in acts on and what it leaves behind. The fixture
// installs its own settings and a scene whose player 0 is its member player, and gives that player
// and a soldier a handle each. Tests then call rows by name with one handle as caller, or pass raw
// argument words straight to the function, and read the player, rifle or fader afterwards. Scene,
// settings, path list and multiplayer flag are globals, so a test's result depends on the mode it
// sets before a call, and teardown has to drop pointers into objects that are about to go.
s32 fbits(float f) {
    return std::bit_cast<s32>(f);
}

class PlayerRows : public scripttest::RowScriptTest {
public:
    // The base set-up runs first because the host used further down comes from it. The scene is
    // emptied before the player is added, which makes this player number 0, the one many rows fall
    // back on.
    void SetUp() override {
        RowScriptTest::SetUp();
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        // The old pointer is kept before it is replaced, so that teardown can put it back before
        // m_settings frees the test's own record.
        m_previousData = g_GameSettings.Data();
        g_GameSettings.SetData(m_settings.get());
        g_scene.Reset();
        g_scene.AddPlayer(&player);
        // These numbers come back in the tests: 9 is the refire rate a row must answer, and a clip
        // of 5 is what a finished reload fills to.
        rifleRecord.fireInterval = 9;
        rifleRecord.bulletTable = 1;
        rifleRecord.clipSize = 5;
        rifleRecord.maxRounds = 50;
        rifle.m_pProperties = &rifleRecord;
        rifle.m_weaponKind = 3;
        rifleObject.m_pWeapon = &rifle;
        playerHandle.SetSceneNode(&player);
        soldierHandle.SetSceneNode(&soldier);
        // The same class is started over both handles, so the two scripts differ only in the game
        // object behind them.
        ASSERT_TRUE(host->load_recorder("PlayerSelf", {RecorderMachine{0, 0, {{}}}}));
        playerScript = host->start("PlayerSelf", nullptr, &playerHandle);
        soldierScript = host->start("PlayerSelf", nullptr, &soldierHandle);
        ASSERT_NE(playerScript, nullptr);
        ASSERT_NE(soldierScript, nullptr);
    }
    // Runs while all members still exist. Members are destroyed in reverse order, rifleObject
    // before player, so the weapon pointer is cleared here. The path list is emptied because tests
    // register paths that are their own locals, already gone by now.
    void TearDown() override {
        player.m_pCurrentWeapon = nullptr;
        g_scene.Reset();
        g_aigAIFilterGlobalObject.m_registeredPaths.clear();
        g_GameSettings.SetData(m_previousData);
        RowScriptTest::TearDown();
    }

    // A direct call with `node` as the caller's node and `pop` as the row's P.
    void direct(BSBuiltInFunction f, const std::vector<s32>& args, void* node, BSObject* self = nullptr) {
        BuiltinHarness h;
        // Both counts are the number of arguments, so the row pops exactly what was pushed. The
        // depth check after it then fails if a result is left, which limits this helper to rows
        // that answer nothing.
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(args.size()), static_cast<s16>(args.size()), self, node));
        EXPECT_EQ(h.depth(), 0);
    }

    std::unique_ptr<SCoreGameSettings> m_settings;
    SCoreGameSettings* m_previousData = nullptr;
    CPlayerObject player;
    CSoldierObject soldier;
    WeaponProperties_struct rifleRecord{};
    CWeapon rifle;
    CPlayerWeaponObject rifleObject;
    BSGO_Dummy playerHandle, soldierHandle;
    BSObject* playerScript = nullptr;
    BSObject* soldierScript = nullptr;
};

// Asks every row four ways: empty hands, armed, from a soldier's script and without a caller.
TEST_F(PlayerRows, WeaponQuestionsAnswerFromTheWeaponInHandAndZeroWithoutOne) {
    const struct {
        const char* row;
        s32 armed, unarmed;
    } cases[] = {{"PlayerGetWeaponRefireRate", 9, 0},
                 {"PlayerGetWeaponClass", 3, 0},
                 {"PlayerHasMeleeWeapon", 1, 0}, // a rifle counts: any weapon in hand does
                 {"PlayerIsMyWeaponAProjectile", 1, 0},
                 {"PlayerGeneratedTrigger", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Undoes the rifle that the previous case left in the player's hand.
        player.m_pCurrentWeapon = nullptr;
        EXPECT_EQ(answer(c.row, {}, &playerHandle), c.unarmed);
        player.m_pCurrentWeapon = &rifleObject;
        EXPECT_EQ(answer(c.row, {}, &playerHandle), c.armed);
        // The rifle is still in hand here, so the 0 comes from the caller and not from an empty
        // hand.
        EXPECT_EQ(answer(c.row, {}, &soldierHandle), 0) << "a caller that is no player";
        EXPECT_EQ(answer(c.row, {}, nullptr), 0) << "a caller without a game object";
    }
    // The same rifle now answers 0 where it answered 1 with table 1: the row reads the weapon's
    // record at the time of the call.
    rifleRecord.bulletTable = 0; // the thrown-bullet table
    EXPECT_EQ(answer("PlayerIsMyWeaponAProjectile", {}, &playerHandle), 0);
}

// Follows one rifle through the reload rows, each step building on the rounds the step before
// left. It starts with 2 loaded and 10 carried.
TEST_F(PlayerRows, ReloadRowsWorkOnTheWeaponInHand) {
    player.m_pCurrentWeapon = &rifleObject;
    rifle.SetAmmo(2, 10);
    act("PlayerStartReloading", {}, &playerHandle);
    // Only the masked bit is compared, so other weapon flags cannot disturb the check.
    EXPECT_EQ(rifle.m_weaponFlags & CWeapon::FLAG_RELOADING, 0x80000000u);
    act("PlayerClearReloading", {}, &playerHandle);
    EXPECT_FALSE(rifle.IsReloading());
    // Moves one round from the carried ones to the clip: 2 + 1 = 3 loaded, 10 - 1 = 9 carried.
    act("PlayerReloadSingle", {}, &playerHandle);
    EXPECT_EQ(rifle.GetLoaded(), 3);
    EXPECT_EQ(rifle.GetCarried(), 9);
    act("PlayerStartReloading", {}, &playerHandle);
    // Ends the reload and fills the clip from 3 to the record's clipSize of 5.
    act("PlayerFinishedReloading", {}, &playerHandle);
    EXPECT_FALSE(rifle.IsReloading());
    EXPECT_EQ(rifle.GetLoaded(), 5) << "the clip filled";
    // From a soldier's script, or without a weapon, nothing happens.
    act("PlayerStartReloading", {}, &soldierHandle);
    player.m_pCurrentWeapon = nullptr;
    act("PlayerStartReloading", {}, &playerHandle);
    // One check covers both calls above: the flag was clear before them, and either one starting a
    // reload would have set it.
    EXPECT_FALSE(rifle.IsReloading());
}

// The sides do not map to markers in order: 1 gives 3, 2 gives 4 and 3 gives 2. Anything outside 0
// to 3, negative numbers included, must light none.
TEST_F(PlayerRows, HitSidesBecomeHeadsUpMarkers) {
    const struct {
        s32 side;
        unsigned marker; // 0: none added
    } cases[] = {{0, 1}, {1, 3}, {2, 4}, {3, 2}, {4, 0}, {-1, 0}, {INT32_MIN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        // Without this, side 4 would still find marker 2 lit by side 3 and the expected 0 would
        // fail.
        shooter_test::ClearHitMarkers(player.m_hud);
        act("PlayerAddHitDirection", {c.side}, &playerHandle);
        EXPECT_EQ(shooter_test::LitHitMarker(player.m_hud), int(c.marker));
    }
    shooter_test::ClearHitMarkers(player.m_hud);
    act("PlayerAddHitDirection", {0}, &soldierHandle);
    EXPECT_EQ(shooter_test::LitHitMarker(player.m_hud), 0) << "a soldier's script has no display to mark";
}

// A disguise holds with empty hands or a weapon of kind 20, as long as script words 4 and 5 are
// both set. The 7 in the first case shows that a word need only be nonzero, not exactly 1.
TEST_F(PlayerRows, TheDisguiseNeedsBothScriptWordsAndNoWeaponHeld) {
    CWeapon unheld;
    unheld.m_weaponKind = 20;
    CPlayerWeaponObject unheldObject;
    unheldObject.m_pWeapon = &unheld;
    const struct {
        const char* what;
        u32 word4, word5;
        CPlayerWeaponObject* weapon;
        s32 disguised;
    } cases[] = {{"both words, empty hands", 1, 7, nullptr, 1},
                 {"both words, a kind-20 weapon", 1, 1, &unheldObject, 1},
                 {"both words, a rifle", 1, 1, &rifleObject, 0},
                 {"word 4 only", 1, 0, nullptr, 0},
                 {"word 5 only", 0, 1, nullptr, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player.m_bsgoPlayer.m_scriptData[4] = c.word4;
        player.m_bsgoPlayer.m_scriptData[5] = c.word5;
        player.m_pCurrentWeapon = c.weapon;
        // Player 0 is asked whoever calls.
        EXPECT_EQ(answer("IsPlayerDisguised", {}, &soldierHandle), c.disguised);
    }
    g_scene.Reset();
    EXPECT_EQ(answer("IsPlayerDisguised", {}, &soldierHandle), 0) << "no player 0";
}

// The caller's handle and the mode vary while the arguments stay the same, so a shake on the wrong
// player shows up at once. Both players are checked each time, the one that must stay still as
// well.
TEST_F(PlayerRows, ShakesActOnPlayerZeroInSinglePlayerAndOnTheCallersPlayerInMultiplayer) {
    CPlayerObject second;
    g_scene.AddPlayer(&second);
    BSGO_Dummy secondHandle;
    secondHandle.SetSceneNode(&second);
    const std::vector<Arg> shake = {0.5f, 10.0f, 5.0f, 120.0f};
    const struct {
        const char* what;
        int multiplayer;
        BSGO_Basic* caller;
        CPlayerObject* shaken;
    } cases[] = {{"single player, the second player's script", 0, &secondHandle, &player},
                 {"single player, a soldier's script", 0, &soldierHandle, &player},
                 {"multiplayer, the second player's script", 1, &secondHandle, &second},
                 {"multiplayer, a soldier's script", 1, &soldierHandle, &player}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_bInMultiplayerMode = c.multiplayer;
        // A new shake has target 0 and duration FOREVER, which is what the player not chosen must
        // still show after the call.
        for (CPlayerObject* p : {&player, &second}) p->m_eventShake = CPlayerObject::CCameraShake();
        reports().clear();
        act("PlayerSetCameraShake", shake, c.caller);
        EXPECT_EQ(console_test::CountOf(reports(), "in playerSetCameraShake \n"), 1u);
        for (CPlayerObject* p : {&player, &second}) {
            // The target is twice the magnitude the script passes: 0.5 becomes 1.0. The same
            // doubling gives 0.5 from 0.25 and 0.25 from 0.125 below.
            EXPECT_EQ(p->m_eventShake.m_target, p == c.shaken ? 1.0f : 0.0f);
            EXPECT_EQ(p->m_eventShake.m_duration, p == c.shaken ? 120.0f : CPlayerObject::CCameraShake::FOREVER);
        }
    }
    // Stopping also takes the caller's own player in co-op, the other shakes do not.
    g_bInMultiplayerMode = 0;
    m_settings->modeFlags |= MODE_COOP;
    for (CPlayerObject* p : {&player, &second}) {
        p->m_eventShake = CPlayerObject::CCameraShake();
        // Gives the stop something to run down. From 1.0 to 0 over 4 ticks is a rate of -1 / 4 =
        // -0.25.
        p->m_eventShake.m_current = 1.0f;
    }
    // The second player's script calls, yet player 0 takes the shake: co-op alone does not
    // redirect a start.
    act("PlayerStartCameraShake", {0.25f, 1.0f}, &secondHandle);
    EXPECT_EQ(player.m_eventShake.m_target, 0.5f);
    act("PlayerStopCameraShake", {4.0f}, &secondHandle);
    EXPECT_EQ(second.m_eventShake.m_target, 0.0f);
    EXPECT_EQ(second.m_eventShake.m_rate, -0.25f) << "one unit down over four ticks";
    EXPECT_EQ(player.m_eventShake.m_target, 0.5f) << "player 0 keeps shaking";

    // The background shake has its own state beside the event shake, and here even its stop goes
    // to player 0.
    act("PlayerStartBackgroundCameraShake", {0.125f, 1.0f}, &secondHandle);
    EXPECT_EQ(player.m_backgroundShake.m_target, 0.25f);
    act("PlayerStopBackgroundCameraShake", {2.0f}, &secondHandle);
    EXPECT_EQ(player.m_backgroundShake.m_target, 0.0f);
    act("PlayerMotionShake", {0.3f, 6.0f}, &secondHandle);
    // Unlike the shake targets, this amplitude is kept as given and not doubled.
    EXPECT_EQ(player.m_motionShakeAmplitude, 0.3f);
    EXPECT_NE(player.m_stateFlags2 & CPlayerObject::PF2_MOTION_SHAKE, 0u);

    // Without players the rows only pop (the debug line is still written).
    g_scene.Reset();
    for (const char* row : {"PlayerStartCameraShake", "PlayerMotionShake"}) act(row, {1.0f, 1.0f}, &secondHandle);
    // Here the caller is missing as well as the players.
    act("PlayerSetCameraShake", shake, nullptr);
}

// The soldier's script makes the calls, so the path lands on player 0 whoever asks.
TEST_F(PlayerRows, PathsAreFoundByIdAndTheTimeSetsTheRate) {
    CAISplinePath walk, look;
    walk.m_id = 5;
    look.m_id = 6;
    g_aigAIFilterGlobalObject.RegisterSplinePath(&walk);
    g_aigAIFilterGlobalObject.RegisterSplinePath(&look);
    act("PlayerStartPath", {5, 6, 10.0f}, &soldierHandle);
    EXPECT_TRUE(player.IsOnPath());
    EXPECT_EQ(player.m_pPositionPath, &walk);
    EXPECT_EQ(player.m_pFacingPath, &look);
    // The rate is one over the time in ticks: 10 * 59.94 = 599.4, so the path's T runs from 0 to 1
    // in that many.
    EXPECT_FLOAT_EQ(player.m_pathRate, 1.0f / 599.4f);
    EXPECT_EQ(player.m_pathT, 0.0f);
    act("PlayerStopPath", {}, &soldierHandle);
    EXPECT_FALSE(player.IsOnPath());
    // 0 is no path, and so is an id no path has.
    act("PlayerStartPath", {0, 77, 2.0f}, &soldierHandle);
    EXPECT_EQ(player.m_pPositionPath, nullptr);
    EXPECT_EQ(player.m_pFacingPath, nullptr);
    // The player counts as on a path even though neither path was found, so being on a path does
    // not promise a position or facing path to read.
    EXPECT_TRUE(player.IsOnPath());
}

// The order matters, since a death is not undone: player 0 dies first, outside multiplayer, and
// the second player must survive until its own script calls in multiplayer.
TEST_F(PlayerRows, DeathTakesPlayerZeroOrInMultiplayerTheCallersPlayer) {
    CPlayerObject second;
    g_scene.AddPlayer(&second);
    BSGO_Dummy secondHandle;
    secondHandle.SetSceneNode(&second);
    act("PlayerDeath", {}, &secondHandle);
    EXPECT_TRUE(player.IsDying());
    EXPECT_FALSE(second.IsDying());
    g_bInMultiplayerMode = 1;
    act("PlayerDeath", {}, &soldierHandle);
    EXPECT_FALSE(second.IsDying()) << "a soldier's script kills nobody";
    act("PlayerDeath", {}, &secondHandle);
    EXPECT_TRUE(second.IsDying());
}

// Each switch is turned on with 3 (binary 11) and off with 2 (binary 10). A row that took any
// nonzero value as on would fail on the 2.
TEST_F(PlayerRows, SwitchesTakeTheLowestBitAndQuestionsAnswerZeroOrOne) {
    const struct {
        const char* row;
        bool callerRow; // acts on the caller's player; else on player 0
        // A pointer to member, so one loop can check a flag in whichever state word the row
        // changes.
        u32 CPlayerObject::*word;
        u32 flag;
    } cases[] = {{"SetPlayerWielding", true, &CPlayerObject::m_stateFlags2, CPlayerObject::PF2_AIM_BLOCKED},
                 {"PlayerCanCrouch", false, &CPlayerObject::m_stateFlags2, CPlayerObject::PF2_CAN_CROUCH},
                 {"MakePlayerInvincible", false, &CPlayerObject::m_stateFlags2, CPlayerObject::PF2_INVINCIBLE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Rows meant for player 0 are called from the soldier's script, which shows that they do
        // not depend on the caller.
        BSGO_Basic* caller = c.callerRow ? &playerHandle : &soldierHandle;
        act(c.row, {3}, caller);
        EXPECT_NE(player.*c.word & c.flag, 0u);
        act(c.row, {2}, caller); // the lowest bit is 0
        EXPECT_EQ(player.*c.word & c.flag, 0u);
    }
    player.m_stateFlags |= CPlayerObject::PF_AIM_MODE;
    EXPECT_EQ(answer("IsPlayerAiming", {}, &playerHandle), 1);
    EXPECT_EQ(answer("IsPlayerAiming", {}, &soldierHandle), 0);
    // Crouching is read from the eye height; 0.5 is low enough to count.
    player.m_eyeHeight = 0.5f;
    EXPECT_EQ(answer("IsPlayerCrouching", {}, &soldierHandle), 1) << "player 0 outside multiplayer";
    g_bInMultiplayerMode = 1;
    EXPECT_EQ(answer("IsPlayerCrouching", {}, &soldierHandle), 0) << "the caller's player in multiplayer";
    EXPECT_EQ(answer("IsPlayerCrouching", {}, &playerHandle), 1);
}

// The rows all get the same three words, from the player's own script.
TEST_F(PlayerRows, PopOnlyRowsLeaveNothing) {
    for (const char* row : {"PlayerTextureFadeIn", "PlayerTextureFadeOut", "SetFullscreenMode",
                            "PlayerToggleDuckForShoulderClimb", "PlayerJumpOverShoulderClimb",
                            "PlayerInsideCrouchAction", "PlayerOutsideCrouchAction", "ToggleCoopMechanicIcon"}) {
        SCOPED_TRACE(row);
        act(row, {1, 2, 3}, &playerHandle);
    }
}

// Colour words are cut to their low byte, not clamped: 0x1FF gives 255, 0x180 gives 128, 0x7F
// gives 127 and 0xFFFFFF40 gives 64. Clamping would have made 0x180 into 255.
TEST_F(PlayerRows, FadesAndFlashesTakeTheLowByteOfEachColourWord) {
    CFader::Init();
    ASSERT_NE(g_pFader, nullptr);
    // A reference, not a copy, so the checks after each call see what that call wrote.
    const CFader::FadeBlock& b = *g_pFader->m_pBlock;
    direct(BIFunc_PlayerScreenFlash, {0x1FF, 0x180, 0x7F, static_cast<s32>(0xFFFFFF40u), fbits(5.0f), fbits(10.0f)},
           nullptr);
    EXPECT_EQ(std::vector<float>(b.m_colour, b.m_colour + 4), (std::vector<float>{255, 128, 127, 64}));
    EXPECT_EQ(b.m_upTime, 5.0f);
    EXPECT_EQ(b.m_downTime, 10.0f);
    // A fade-out climbs to the colour for 30 and then stays there, so its down time is the hold
    // value and not a length.
    direct(BIFunc_PlayerScreenFadeOut, {0, 0, 0, 255, fbits(30.0f)}, nullptr);
    EXPECT_EQ(b.m_upTime, 30.0f);
    EXPECT_EQ(b.m_downTime, CFader::kHold) << "held";
    // The reverse of a fade-out: no up time, so it begins at full colour and clears over 20.
    direct(BIFunc_PlayerScreenFadeIn, {1, 2, 3, 4, fbits(20.0f)}, nullptr);
    EXPECT_EQ(std::vector<float>(b.m_colour, b.m_colour + 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(b.m_upTime, 0.0f);
    EXPECT_EQ(b.m_downTime, 20.0f);
    // Times that are no numbers never make the fader claim to fade.
    direct(BIFunc_PlayerScreenFlash, {255, 255, 255, 255, fbits(NAN), fbits(-INFINITY)}, nullptr);
    // The fader is stepped once before it is asked, so the odd times have gone through its
    // arithmetic too.
    CFader::Update(1.0f);
    EXPECT_FALSE(CFader::IsFading());
    // A fade of no length. The last 0 needs no fbits, as 0.0f has all its bits clear.
    direct(BIFunc_PlayerScreenFadeIn, {0, 0, 0, 0, 0}, nullptr);
}

TEST_F(PlayerRows, WeaponAndGrenadeRowsReachTheCallersPlayerOnly) {
    // The weapon ring is empty: no switch, and the step's answer is 0.
    EXPECT_EQ(answer("PlayerCanSwitchWeapon", {}, &playerHandle), 0);
    EXPECT_EQ(answer("PlayerSwitchWeapons", {1}, &playerHandle), 0);
    EXPECT_EQ(answer("PlayerHasGrenade", {}, &playerHandle), 0) << "no grenade weapon";
    // A soldier's script has no player of its own, so these rows must come through without one.
    act("PlayerResetGrenadeCount", {3}, &soldierHandle);
    act("PlayerThrowGrenade", {1.0f}, &soldierHandle);
    act("PlayerFireMyWeapon", {1.0f}, &soldierHandle);
    act("PlayerRespawn", {}, &soldierHandle);
    EXPECT_EQ(answer("PlayerSwitchWeapons", {1}, &soldierHandle), 0);
}

} // namespace player_builtins_test

namespace player_builtins_test {

// The sample level's player script, run by the machine over player 0: its start handler shakes the
// view once, for 120 ticks; the view moves while it shakes and is back at rest once it has faded.
TEST_F(PlayerRows, TheSampleLevelsPlayerScriptShakesTheViewForItsFirstTwoSeconds) {
    tools::script::LevelScript script = tools::script::sample_level_script();
    // The script's own built-ins are bound before it is loaded, with SampleStart sent to the
    // test's probe.
    host->bind(script.bifs, {{"SampleStart", scripttest::bif_probe}});
    ASSERT_TRUE(host->load(script.player));
    reports().clear();
    // The start handler runs inside this call: the shake's debug line and values are checked right
    // after it, with no tick in between.
    ASSERT_NE(host->start(tools::script::kSamplePlayerClassName, nullptr, &playerHandle), nullptr);
    EXPECT_EQ(console_test::CountOf(reports(), "in playerSetCameraShake \n"), 1u) << reports();
    EXPECT_EQ(player.m_eventShake.m_duration, 120.0f);
    EXPECT_EQ(player.m_eventShake.m_target, 2.0f * tools::script::kStartShakeMagnitude);

    // These carry over from call to call. ShakeCamera takes both by reference and changes them in
    // place, so the final zeros show that it takes back all it added.
    float pitch = 0.0f, yaw = 0.0f;
    int moved = 0, ticks = 0;
    // 120 ticks in steps of 2 make 60 calls. At least 51 of them must move the view, which leaves
    // room for a few steps that happen to change nothing.
    for (; ticks < 120; ticks += 2) {
        const float before[2] = {pitch, yaw};
        player.ShakeCamera(pitch, yaw, 2.0f);
        if (pitch != before[0] || yaw != before[1]) ++moved;
    }
    EXPECT_GT(moved, 50) << "the view moves through the first two seconds";
    // Carries on from tick 120 with 15 more calls, past the shake's 120 ticks, so it has time to
    // fade and settle.
    for (; ticks < 150; ticks += 2) player.ShakeCamera(pitch, yaw, 2.0f);
    EXPECT_FALSE(player.m_eventShake.IsActive());
    EXPECT_EQ(pitch, 0.0f);
    EXPECT_EQ(yaw, 0.0f) << "at rest once the shake has faded";
}

} // namespace player_builtins_test
