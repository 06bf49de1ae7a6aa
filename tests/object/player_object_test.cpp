// The player object's life cycle and data: what Init, Respawn and Reset set, the multiplayer name,
// health before and after the script is bound, the save-data round trip and the finished-level
// record.
#include "tests/object/player_fixture.h"

#include "source/ai_script/objectcreation.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/object/animatedplayer.h"
#include "source/weapons/weapon.h"
#include "tests/support/flex_trigger.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using namespace player_test;

using P = CPlayerObject;

// The word is a pointer to member, so one row can name a bit in either m_stateFlags or
// m_stateFlags2 and a single table covers both.
struct FlagCase {
    const char* what;
    u32 P::*word;
    u32 flag;
    bool set;
};

// Applies each row's member pointer to the player and masks out the row's flag. The checks are
// EXPECT, so one wrong flag does not hide the rows after it, and the row's text tells which one
// failed.
void ExpectFlags(const CPlayerObject& player, const std::vector<FlagCase>& cases, const char* after) {
    for (const FlagCase& c : cases)
        EXPECT_EQ((player.*c.word & c.flag) != 0, c.set) << c.what << " after " << after;
}

TEST_F(PlayerTest, InitSetsTheStartFlagsAndValues) {
    // Every bit except gravity starts set. The flags expected clear below can then only be clear
    // because Init cleared them, and gravity can only be set because Init set it.
    player->m_stateFlags = ~(P::PF_GRAVITY);
    // A plain assignment, not an or: the flags that Init must clear start set, and those it must
    // set, such as input enabled and can crouch, start clear.
    player->m_stateFlags2 = P::PF2_WEAPON_HIDDEN | P::PF2_MOTION_SHAKE | P::PF2_AIM_BLOCKED | P::PF2_SUPER_AIM_MODE |
                            P::PF2_INVINCIBLE | P::PF2_FROZEN | P::PF2_FIRE_HELD | P::PF2_BUTTON22_HELD;
    // Stale values, so that a field Init leaves alone shows up: movement state 2 must become 0 and
    // collision id 25 must become 1.
    player->m_fieldOfView = 10.0f;
    player->m_surfaceSound = 3;
    player->m_movementState = 2;
    player->m_eyeHeight = 0.7f;
    player->m_collisionId = static_cast<EClsnId>(25);
    player->Init();
    ExpectFlags(*player,
                {{"input enabled", &P::m_stateFlags2, P::PF2_INPUT_ENABLED, true},
                 {"falling damage", &P::m_stateFlags2, P::PF2_FALLING_DAMAGE, true},
                 {"first step", &P::m_stateFlags2, P::PF2_FIRST_STEP, true},
                 {"can crouch", &P::m_stateFlags2, P::PF2_CAN_CROUCH, true},
                 {"triggers proximity", &P::m_stateFlags2, P::PF2_TRIGGERS_PROXIMITY, true},
                 {"weapon hidden", &P::m_stateFlags2, P::PF2_WEAPON_HIDDEN, false},
                 {"invincible", &P::m_stateFlags2, P::PF2_INVINCIBLE, false},
                 {"frozen", &P::m_stateFlags2, P::PF2_FROZEN, false},
                 {"fire held", &P::m_stateFlags2, P::PF2_FIRE_HELD, false},
                 {"gravity", &P::m_stateFlags, P::PF_GRAVITY, true},
                 {"crouched", &P::m_stateFlags, P::PF_CROUCHED, false},
                 {"climbing", &P::m_stateFlags, P::PF_CLIMBING, false},
                 {"falling", &P::m_stateFlags, P::PF_FALLING, false},
                 {"attached", &P::m_stateFlags, P::PF_ATTACHED, false},
                 {"aim mode previous", &P::m_stateFlags, P::PF_AIM_MODE_PREVIOUS, false},
                 {"grounded (Reset)", &P::m_stateFlags, P::PF_GROUNDED, false}},
                "Init");
    EXPECT_EQ(player->m_fieldOfView, DEFAULT_FOV);
    EXPECT_EQ(player->m_zoom, 15.2f);
    EXPECT_EQ(player->m_surfaceSound, P::DEFAULT_SURFACE_SOUND);
    EXPECT_EQ(player->m_movementState, 0);
    EXPECT_EQ(player->GetEyeHeight(), P::STANDING_EYE_HEIGHT);
    EXPECT_EQ(player->GetCollisionId(), static_cast<EClsnId>(1));
    EXPECT_EQ(player->GetScriptObject(), nullptr) << "the script comes later";
    EXPECT_STREQ(player->GetName(), "Player");
    EXPECT_EQ(player->m_mountedGunIndex, -1);
    // Compares addresses: the getter has to hand out the player's own member, not a copy or a
    // shared volume.
    EXPECT_EQ(player->GetHearingVolume(), &player->m_hearingVolume);
    // The capsule and the weapon box.
    const CLine3& segment = player->m_localCapsule.GetLine();
    // The segment is only the capsule's core. The surface lies one radius outside it, so in local
    // z the shape reaches from -CAPSULE_RADIUS to STANDING_EYE_HEIGHT + CAPSULE_RADIUS.
    EXPECT_EQ(segment.start.z, 0.0f);
    EXPECT_EQ(segment.end.z, P::STANDING_EYE_HEIGHT);
    EXPECT_EQ(player->m_localCapsule.GetRadius(), P::CAPSULE_RADIUS);
    EXPECT_EQ(player->m_localBox.GetCenter().y, 0.7f);
    EXPECT_NE(object_test::Captured().find("Note: no player grenade for this level."), std::string::npos)
        << "no level settings: no grenade";
}

TEST_F(PlayerTest, RespawnRefillsHealthAndClearsTheFlagsOfADeath) {
    g_bInMultiplayerMode = 1;
    // Health is held in a script word, not in a field of the player, so the tests lower it there.
    // Starting from 3 makes the refill to 100 visible.
    player->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 3.0f);
    // Aim mode and binoculars are set along with the movement flags because Respawn clears
    // selectively: these two must survive it.
    player->m_stateFlags |= P::PF_CROUCHED | P::PF_CLIMBING | P::PF_FALLING | P::PF_AIM_MODE | P::PF_BINOCULARS;
    player->m_stateFlags2 |= P::PF2_FROZEN | P::PF2_INVINCIBLE | P::PF2_WEAPON_HIDDEN;
    player->m_stateFlags2 &= ~(P::PF2_INPUT_ENABLED | P::PF2_CAN_CROUCH);
    player->m_pitch = 0.8f;
    player->m_eyeHeight = 0.5f;
    // Killed on a gun: the gun and its weapon stay behind.
    CWeapon gunWeapon;
    // The gun is only an address to be forgotten. It and the weapon are locals of the test, so
    // Respawn may drop the pointers but must not delete what they point to.
    int gun = 0;
    player->m_pLastMountedGun = &gun;
    player->m_pMountedWeapon = &gunWeapon;
    // Emptied so that the message about missing player starts, looked for below, can only come
    // from this Respawn.
    object_test::Captured().clear();
    player->Respawn();
    EXPECT_EQ(player->m_pLastMountedGun, nullptr) << "no last gun";
    EXPECT_EQ(player->m_pMountedWeapon, nullptr) << "no mounted weapon";
    // The host gets one tick before health and events are read, as after RestoreSaveData below;
    // SetHealthMax, in contrast, is read back at once.
    host.tick();
    EXPECT_EQ(player->GetHitpoints(), 100.0f) << "the slot's maximum health";
    ExpectFlags(*player,
                {{"crouched", &P::m_stateFlags, P::PF_CROUCHED, false},
                 {"climbing", &P::m_stateFlags, P::PF_CLIMBING, false},
                 {"falling", &P::m_stateFlags, P::PF_FALLING, false},
                 {"aim mode is left as it was", &P::m_stateFlags, P::PF_AIM_MODE, true},
                 {"binoculars are left as they were", &P::m_stateFlags, P::PF_BINOCULARS, true},
                 {"frozen", &P::m_stateFlags2, P::PF2_FROZEN, false},
                 {"invincible", &P::m_stateFlags2, P::PF2_INVINCIBLE, false},
                 {"input enabled", &P::m_stateFlags2, P::PF2_INPUT_ENABLED, true},
                 {"can crouch", &P::m_stateFlags2, P::PF2_CAN_CROUCH, true}},
                "Respawn");
    EXPECT_EQ(player->m_pitch, 0.0f);
    EXPECT_EQ(player->GetEyeHeight(), P::STANDING_EYE_HEIGHT);
    EXPECT_EQ(player->m_fieldOfView, DEFAULT_FOV);
    EXPECT_EQ(player->m_zoom, DEFAULT_FOV);
    // 119.88 is 2 x 59.94, and 59.94 is the number of ticks the path tests count for one second.
    EXPECT_FLOAT_EQ(player->m_spawnProtection, 119.88f);
    EXPECT_NE(object_test::Captured().find("No player starts in the level: player 0 stays where it is"),
              std::string::npos)
        << "a spawn point is looked for";
    // Compares the whole list, so a second movement event fails the test just as a missing one or
    // a value other than 0 does.
    EXPECT_EQ(Events(kEventMovementState), std::vector<u32>{0});
}

TEST_F(PlayerTest, ResetStopsAndCentresThePlayer) {
    Place(CVector3(2.0f, 3.0f, 4.0f));
    player->m_worldVelocity.Set(1, 2, 3);
    player->m_localVelocity.Set(1, 2, 3);
    player->m_heading = 1.0f;
    player->m_pitch = 0.5f;
    player->m_eyeHeightRate = 0.04f;
    player->m_stateFlags |= P::PF_GROUNDED | P::PF_SLIDING;
    player->AddPlayerWeapon(0x1234);
    // In a match the body gives its weapons up with the player's.
    CAnimatedPlayer body;
    CWeapon held;
    body.m_weapons[0] = &held;
    player->m_pAnimatedPlayer = &body;
    // The mode is global, so it is switched on for the Reset call alone and put back straight
    // after it.
    g_bInMultiplayerMode = 1;
    player->Reset();
    g_bInMultiplayerMode = 0;
    // The body is a local of this test while the player belongs to the fixture and outlives it;
    // left in place, the pointer would dangle once the test returns.
    player->m_pAnimatedPlayer = nullptr;
    EXPECT_EQ(body.m_weapons[0], nullptr) << "the body's weapons go";
    EXPECT_EQ(Position(), CVector3(0, 0, 0));
    EXPECT_EQ(player->GetWorldLinearVelocity(), CVector3(0, 0, 0));
    EXPECT_EQ(player->m_localVelocity, CVector3(0, 0, 0));
    EXPECT_EQ(player->m_heading, 0.0f);
    EXPECT_EQ(player->m_pitch, 0.0f);
    EXPECT_EQ(player->m_eyeHeightRate, 0.0f);
    // The mask joins both flags, so the check passes only when neither of them is left.
    EXPECT_FALSE(player->m_stateFlags & (P::PF_GROUNDED | P::PF_SLIDING));
    EXPECT_TRUE(player->GetWeaponIds().empty());
}

// A restart in place forgets the look-at trigger the script had set.
TEST_F(PlayerTest, ARestartInPlaceForgetsTheLookAtTrigger) {
    player->HandleLookatTrigger(script, 30.0f, 5.0f);
    // Without this check, a call that never stored the trigger would let the null check after
    // ReInit pass for nothing.
    ASSERT_EQ(player->m_pLookatTrigger, script);
    player->ReInit();
    EXPECT_EQ(player->m_pLookatTrigger, nullptr);
    EXPECT_EQ(player->m_lookatTriggerDistance, 0.0f);
}

TEST_F(PlayerTest, TheMultiplayerNameLosesOnlyItsTrailingBlanks) {
    struct Case {
        const char* record; // 11 bytes of the record's name field
        const char* name;
    } cases[] = {
        {"ABCDEFGHIJK", "ABCDEFGHIJ"}, // ten characters kept, the eleventh not
        {"Bob        ", "Bob"},
        {"A B        ", "A B"},
        {"           ", ""},
    };
    // The same player takes all the names in turn, so a short name after a long one also shows
    // that nothing of the old name remains: "Bob" follows "ABCDEFGHIJ".
    for (const Case& c : cases) {
        SMPPlayerData record{};
        // Copies the full field whatever the text's length, so each literal must supply all 11
        // bytes, and no terminator reaches the record. In "A B" with eight blanks after it,
        // trimming from the end stops at the B and the inner blank stays.
        std::memcpy(record.name, c.record, sizeof record.name);
        record.team = 1;
        player->InitMultiplayer(&record, false);
        EXPECT_STREQ(player->GetName(), c.name) << c.record;
        EXPECT_EQ(player->GetTeam(), 1);
    }
}

TEST_F(PlayerTest, HealthIsWholeUntilTheScriptIsBound) {
    // Built apart from the fixture's player and never given a script, so health has no script word
    // to come from and reads as 100.
    CPlayerObject lone;
    EXPECT_EQ(lone.GetHitpoints(), 100.0f) << "the game loop asks before the script exists";
    lone.SetHealthMax(); // nothing to set: no crash, no change
    EXPECT_EQ(lone.GetHitpoints(), 100.0f);
    lone.TriggerScriptEvent(kEventJump, nullptr, false); // no script: nothing happens

    player->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 40.0f);
    EXPECT_EQ(player->GetHitpoints(), 40.0f);
    player->SetHealthMax();
    EXPECT_EQ(player->GetHitpoints(), 100.0f);

    EXPECT_FALSE(player->IsInvincible());
    // The cheat table is global and is consulted on every query: the same player is not invincible
    // just before this line. It is switched off again so that later tests do not inherit it.
    g_cheats.Set(CHEAT_INVINCIBILITY, true);
    EXPECT_TRUE(player->IsInvincible()) << "the invincibility cheat";
    g_cheats.Set(CHEAT_INVINCIBILITY, false);
}

TEST_F(PlayerTest, SaveDataCarriesHealthAndGrenadesBack) {
    player->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 55.0f);
    player->StoreSaveData();
    EXPECT_EQ(g_GameSettings.GetCurrentHealth(0), 55.0f);
    // Overwrites the live value after the store, so that the 55 read at the end must have come
    // back from the settings and not have stayed in the script.
    player->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 1.0f);
    // Drops earlier deliveries, so the grenade event counted below is the one RestoreSaveData
    // sends. With no grenade weapon, one event carrying 0 is still expected, not silence.
    host.deliveries.clear();
    player->RestoreSaveData();
    host.tick();
    EXPECT_EQ(player->GetHitpoints(), 55.0f);
    EXPECT_EQ(Events(kEventGrenades), std::vector<u32>{0}) << "no grenade weapon: none";
}

TEST_F(PlayerTest, AFinishedLevelIsRecordedOnlyWithItsBit) {
    g_GameSettings.InitializeFinishedLevelData(0);
    // A reference into the live settings: the mission, level and completed bit set through it are
    // what SetFinishedLevelData finds.
    SSaveData& save = g_GameSettings.Data()->currentSave;
    save.SetMissionAndLevel(1, 4);
    player->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 80.0f);
    // False has to go first. After the true pass the level is on record, and a pass without the
    // bit could no longer show that it records nothing.
    for (bool finished : {false, true}) {
        save.SetLevelCompleted(finished);
        player->SetFinishedLevelData();
        EXPECT_EQ(g_GameSettings.GetPlayersFinishedLevelSuccessfully(1, 4), finished);
    }
    const int index = g_GameSettings.PlayerLevelDataIndex(1, 4);
    // Stops the test here, since a negative index would read before the start of finishedLevels on
    // the next line.
    ASSERT_GE(index, 0);
    EXPECT_EQ(g_GameSettings.GetProfile(0)->finishedLevels[index].health, 80.0f);
}

TEST_F(PlayerTest, YawTurnsTheMatrixTheOtherWayAndAddsToTheHeading) {
    Place(CVector3(1.0f, 2.0f, 3.0f));
    player->Yaw(0.5f);
    EXPECT_FLOAT_EQ(player->m_heading, 0.5f);
    CVector3 forward;
    player->GetForward(forward);
    // For 0.5 the front is about (0.479, 0.878): it swings from +y toward +x, a rotation of -0.5
    // about z, although m_heading grows by +0.5.
    EXPECT_NEAR(forward.x, std::sin(0.5f), 1e-5f);
    EXPECT_NEAR(forward.y, std::cos(0.5f), 1e-5f);
    EXPECT_EQ(Position(), CVector3(1.0f, 2.0f, 3.0f)) << "about its own position";
}

} // namespace

namespace {

using namespace player_test;

// Trigger tables of player starts: the start chosen for a player and a save point, and where the
// player is put.
TEST_F(PlayerTest, AStartIsChosenByItsSavePointThenByThePlayerIndex) {
    TriggerObject table[5];
    // Held by pointer so that the helpers keep their addresses as the vector grows. Being declared
    // after the table, they are also destroyed before it.
    std::vector<std::unique_ptr<shooter_test::FlexTrigger>> flex;
    auto start = [&](int i, int id, int savePoint, const CVector3& at) {
        flex.push_back(std::make_unique<shooter_test::FlexTrigger>(table[i]));
        flex.back()->SetInt("eRuntimeBinding", 1).SetInt("ChildType", static_cast<int>(PLAYER_START_CHILD_TYPE));
        flex.back()->SetInt("ID", id).SetInt("SavePointID", savePoint).SetPosition(at);
    };
    // The ids run against the table order: entry 0 has ID 1 and entry 2 has ID 0. Taking the
    // player index as a position in the table would therefore give wrong answers.
    start(0, 1, 0, CVector3(1, 0, 0));
    flex.push_back(std::make_unique<shooter_test::FlexTrigger>(table[1])); // not a start: binding 0
    flex.back()->SetInt("ChildType", static_cast<int>(PLAYER_START_CHILD_TYPE)).SetInt("SavePointID", 0);
    start(2, 0, 0, CVector3(2, 3, kRestZ));
    start(3, 0, 3, CVector3(3, 0, 0));
    flex.push_back(std::make_unique<shooter_test::FlexTrigger>(table[4])); // another kind of object
    flex.back()->SetInt("eRuntimeBinding", 1).SetInt("ChildType", 0x1234).SetInt("SavePointID", 0);
    // The table is a local array, so the global pointer and count are saved here and restored at
    // the end of the test.
    TriggerObject* const previous = g_pTriggerObjects;
    const int previousCount = g_pNumTriggers;
    g_pTriggerObjects = table;
    g_pNumTriggers = 5;

    // The save point must match; among those starts, the one whose ID equals the player index
    // wins. Player 0 at save point 0 gets entry 2, player 1 gets entry 0. Player 2 has no start of
    // its own and gets entry 0, the earlier of the two. Save point 5 has no start, which gives -1.
    struct Case {
        int player;
        unsigned savePoint;
        int start;
    } cases[] = {{0, 0, 2}, {1, 0, 0}, {2, 0, 0}, {0, 3, 3}, {1, 3, 3}, {0, 5, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindPlayerStart(c.player, c.savePoint), c.start) << c.player << " " << c.savePoint;

    CPlayerObject* const kept = g_pPlayers[0];
    // The function takes a player index and not a player, so the fixture's player is put in slot 0
    // for the calls and the former occupant returns afterwards.
    g_pPlayers[0] = player;
    object_test::Captured().clear();
    FindPlayerStartTriggerAndCreatePlayer(0, 5);
    EXPECT_NE(object_test::Captured().find("ERROR! No player starts were found that are linked"), std::string::npos);
    EXPECT_NE(object_test::Captured().find("to save point ID 5."), std::string::npos);
    // Emptied between the two calls so that the placement message is searched for in the second
    // call's output alone.
    object_test::Captured().clear();
    FindPlayerStartTriggerAndCreatePlayer(0, 0);
    // The position of entry 2, the start with ID 0. The message prints it to two decimals, which
    // is why kRestZ appears there as 0.39.
    EXPECT_EQ(Position(), CVector3(2, 3, kRestZ));
    EXPECT_NE(object_test::Captured().find("player 0 placed at start 2 (2.00, 3.00, 0.39)"), std::string::npos)
        << object_test::Captured();
    g_pPlayers[0] = kept;
    g_pTriggerObjects = previous;
    g_pNumTriggers = previousCount;
}

} // namespace
