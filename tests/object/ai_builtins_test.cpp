// The AI built-ins over a soldier with its real AI object: the control rows (state, behaviours,
// history, accuracy) and the behaviour, buddy and teleport rows; every row with a missing caller,
// a null object and a stale object word.
#include "tests/object/soldier_fixture.h"

#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/grenaderesponse.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/weapons/thrownbullet.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/scene_level.h"
#include "tools/ai/area_network.h"
#include "tools/cdb/cdb_scenes.h"
#include "tools/property/ai_points.h"
#include "tools/property/property_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ai_builtins_test {

// Calls the AI script built-ins through a stack harness against a soldier with a real AI object
// and checks what changed in that object. Arguments and results are 32-bit words, and script
// objects travel as their ptr32 word. Two tables describe the built-ins; one test per table feeds
// each row a null and a stale object word, while the other tests use live words and look at the
// effect. The fixture sets up the AI before the calls and, for the teleports, supplies a player,
// level areas and a collision world.
class AIBuiltinsTest : public object_test::SoldierFixture {
protected:
    void SetUp() override {
        SoldierFixture::SetUp();
        // The soldier is tied to the game object first, so that the script object's word leads to
        // it; ai can be fetched once InitAI has run. If it is null, the assertion ends set-up and
        // the test body is skipped.
        gameObject.SetSoldier(soldier);
        soldier->InitAI();
        ai = soldier->GetAIObject() ? soldier->GetAIObject()->AsAISoldierObject() : nullptr;
        ASSERT_NE(ai, nullptr);
    }
    void TearDown() override {
        // Undoes global state, so that nothing of one test reaches the next: the property data,
        // the grenade behaviour's static data and the scene outlive the fixture. The base class is
        // torn down last, so whatever refers to the soldier is cleared first.
        FreePropertyMemory();
        CGrenadeResponseBehavior::Initialize();
        m_world.reset();
        g_scene.Reset();
        soldier->m_aiDoodad.CleanUp();
        gameObject.SetSoldier(nullptr);
        CAIObject::ResetGlobalList();
        SoldierFixture::TearDown();
    }
    ISceneNode* Node() { return soldier; }
    s32 Word(BSObject* object) { return static_cast<s32>(ptr32<BSObject>(object).word()); }
    // Calls `f` with its arguments consumed (P = n, or n - 1 with a result); the result, or 0.
    s32 Call(BSBuiltInFunction f, const std::vector<s32>& args, bool result, ISceneNode* node) {
        // A new harness per call means that no words are left over from an earlier one. The depth
        // check shows that the built-in took its arguments and left one word if it has a result
        // and none if not. `script` is passed as the calling script even when the node is null.
        shooter_test::BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(result ? n - 1 : n), n, script, node));
        EXPECT_EQ(h.depth(), result ? 1 : 0);
        return result ? h.result() : 0;
    }
    // The word of a script object that no longer lives.
    s32 StaleWord() {
        BSObject* gone = host.start("Recorder");
        // The word is taken while the object lives; after the destroy it names nothing, which is
        // what a script holding an old reference would pass.
        const s32 word = Word(gone);
        host.destroy(gone);
        return word;
    }

    // A property file of the areas (squares of side 2 centred at the points) and, with `navFacing`,
    // one placed point at `navAt` facing that way on the ground; loaded as a level loads it.
    void LoadLevel(const std::vector<CVector3>& areaCentres, const CVector3& navAt = CVector3(),
                   const float* navFacing = nullptr) {
        tools::property::PropertyFile file;
        file.version = 13;
        std::vector<tools::ai::AreaPolygon> squares;
        for (const CVector3& c : areaCentres) {
            tools::ai::AreaPolygon square;
            // Corners run counter-clockwise seen from above: a centre of (0, -6) gives x from -1
            // to 1 and y from -7 to -5.
            square.vertices = {{c.x - 1, c.y - 1, c.z}, {c.x + 1, c.y - 1, c.z}, {c.x + 1, c.y + 1, c.z},
                               {c.x - 1, c.y + 1, c.z}};
            squares.push_back(square);
        }
        if (!squares.empty()) file.areaNetwork = tools::ai::build_area_network(squares);
        if (navFacing) {
            tools::property::CoverPoint nav;
            nav.id = 9;
            nav.position[0] = navAt.x, nav.position[1] = navAt.y, nav.position[2] = navAt.z;
            nav.facing[0] = navFacing[0], nav.facing[1] = navFacing[1];
            tools::property::add_cover_points(file, {nav});
        }
        // Some tests load several levels in turn, so the former property data goes first. A failed
        // load below returns from this helper and does not stop the calling test by itself.
        FreePropertyMemory();
        host.archive.put("level.bpd", tools::property::write_property_file(file).bytes);
        ASSERT_TRUE(LoadPropertyBPD("level.bpd", false));
    }
    // Player 0 standing at `at`, facing +y.
    void PlayerAt(const CVector3& at) {
        // The scene is given a raw pointer to the player, so it is reset before m_player is
        // replaced and the old player destroyed.
        g_scene.Reset();
        m_player = std::make_unique<CPlayerObject>();
        m_player->SetPosition(at);
        g_scene.AddPlayer(m_player.get());
    }
    CVector3 SoldierAt() {
        CVector3 at;
        soldier->GetPosition(at);
        return at;
    }

    CAISoldierObject* ai = nullptr;
    std::unique_ptr<CPlayerObject> m_player;
    std::unique_ptr<scene_level::SceneWorld> m_world;
    // Scores above every behaviour of the soldier's own; lives as long as the AI object.
    shooter_test::FakeBehavior fake{BEHAVIOR_NULL_WEAPON, 1, 500.0f};
};

// One built-in and the shape of its call. args and result have to match the built-in's own stack
// use, as Call turns them into the counts the harness checks.
struct Row {
    const char* name;
    BSBuiltInFunction f;
    int args;       // argument words; an object argument is the first unless `objectAt` says
    bool result;
    int objectAt;   // 1-based place of the script-object argument, 0 for none
};

const Row kControlRows[] = {
    {"AISetHighLevelState", BIFunc_AISetHighLevelState, 1, false, 0},
    {"AIChooseBehavior", BIFunc_AIChooseBehavior, 0, true, 0},
    {"AIChooseNewBehavior", BIFunc_AIChooseNewBehavior, 0, true, 0},
    {"AIStartBehavior", BIFunc_AIStartBehavior, 0, true, 0},
    {"AIStopBehavior", BIFunc_AIStopBehavior, 1, false, 0},
    {"AIGetBehaviorCapability", BIFunc_AIGetBehaviorCapability, 1, true, 0},
    {"AIClearBehavior", BIFunc_AIClearBehavior, 0, false, 0},
    {"AIEnableBehavior", BIFunc_AIEnableBehavior, 1, false, 0},
    {"AIDisableBehavior", BIFunc_AIDisableBehavior, 1, false, 0},
    {"AIIsBehaviorEnabled", BIFunc_AIIsBehaviorEnabled, 1, true, 0},
    {"Soldier_AIEnableBehavior", BIFunc_Soldier_AIEnableBehavior, 2, false, 1},
    {"Soldier_AIDisableBehavior", BIFunc_Soldier_AIDisableBehavior, 2, false, 1},
    {"AIGetPreviousBehaviorType", BIFunc_AIGetPreviousBehaviorType, 1, true, 1},
    {"AIGetNextBehaviorType", BIFunc_AIGetNextBehaviorType, 1, true, 1},
    {"AIGetNextBehaviorScript", BIFunc_AIGetNextBehaviorScript, 1, true, 1},
    {"AIGetPreviousBehaviorScript", BIFunc_AIGetPreviousBehaviorScript, 1, true, 1},
    {"AISetPreviousBehaviorScript", BIFunc_AISetPreviousBehaviorScript, 2, false, 1},
    {"AIFinishedBehavior", BIFunc_AIFinishedBehavior, 2, false, 0},
    {"FinishedInvestigation", BIFunc_FinishedInvestigation, 0, false, 0},
    {"AIAddCorpseThreat", BIFunc_AIAddCorpseThreat, 1, false, 0},
    {"SetAccuracy", BIFunc_SetAccuracy, 1, false, 0},
};

// With no caller node and object words of 0 or of a dead object: the stack is consumed, results
// are 0 and the soldier's AI is untouched.
TEST_F(AIBuiltinsTest, EveryControlRowWithoutItsObjectDoesNothing) {
    // Values are set beforehand so that a stray write shows. The plain argument words are 1, which
    // differs from 77 and from the accuracy level 0 checked at the end.
    ai->SetHighLevelState(AI_STATE_ALERT);
    ai->m_previousBehaviorScript = 77;
    const s32 stale = StaleWord();
    for (const Row& row : kControlRows) {
        for (const s32 objectWord : {0, stale}) {
            std::vector<s32> args(static_cast<size_t>(row.args), 1);
            if (row.objectAt) args[static_cast<size_t>(row.objectAt - 1)] = objectWord;
            // Rows naming their object by a word get the soldier as caller, which shows that a bad
            // word does not fall back to the caller. The other rows act on the caller, so they get
            // none.
            EXPECT_EQ(Call(row.f, args, row.result, row.objectAt ? Node() : nullptr), 0) << row.name;
        }
    }
    EXPECT_EQ(ai->GetHighLevelState(), AI_STATE_ALERT);
    EXPECT_EQ(ai->m_previousBehaviorScript, 77);
    EXPECT_TRUE(ai->IsBehaviorEnabled(BEHAVIOR_COVER_POINT));
    EXPECT_EQ(ai->GetTargeting()->m_iAccuracyLevel, 0);
}

TEST_F(AIBuiltinsTest, ControlRowsReachTheCallersAndTheNamedSoldiersAI) {
    Call(BIFunc_AISetHighLevelState, {AI_STATE_ATTACK}, false, Node());
    EXPECT_EQ(ai->GetHighLevelState(), AI_STATE_ATTACK);

    Call(BIFunc_AIDisableBehavior, {BEHAVIOR_COVER_POINT}, false, Node());
    EXPECT_EQ(Call(BIFunc_AIIsBehaviorEnabled, {BEHAVIOR_COVER_POINT}, true, Node()), 0);
    // The Soldier_ forms find the soldier through the script word, so the caller is null; they
    // must change the same switch that the caller form reads.
    Call(BIFunc_Soldier_AIEnableBehavior, {Word(script), BEHAVIOR_COVER_POINT}, false, nullptr);
    EXPECT_EQ(Call(BIFunc_AIIsBehaviorEnabled, {BEHAVIOR_COVER_POINT}, true, Node()), 1);
    Call(BIFunc_Soldier_AIDisableBehavior, {Word(script), BEHAVIOR_SWORD}, false, nullptr);
    EXPECT_FALSE(ai->IsBehaviorEnabled(BEHAVIOR_SWORD));

    // The previous-behaviour-script word keeps what was stored, whatever runs in between.
    Call(BIFunc_AISetPreviousBehaviorScript, {Word(script), 0x1234}, false, nullptr);
    fake.script = host.start("Recorder");
    // Listed under AI_STATE_ATTACK, the state set at the start of the test; its score of 500 makes
    // it the one chosen. From here the order matters: once chosen it is the next behaviour, and
    // once cleared it becomes the previous one.
    ai->AddBehaviorToList(AI_STATE_ATTACK, &fake);
    EXPECT_EQ(Call(BIFunc_AIChooseBehavior, {}, true, Node()), 1);
    EXPECT_EQ(Call(BIFunc_AIGetNextBehaviorType, {Word(script)}, true, nullptr), BEHAVIOR_NULL_WEAPON + 0);
    EXPECT_EQ(Call(BIFunc_AIGetNextBehaviorScript, {Word(script)}, true, nullptr), Word(fake.script));
    EXPECT_EQ(Call(BIFunc_AIGetNextBehaviorScript, {0}, true, nullptr), 0) << "a null object";
    EXPECT_EQ(Call(BIFunc_AIStartBehavior, {}, true, Node()), 1);
    fake.capabilities[3] = 1;
    EXPECT_EQ(Call(BIFunc_AIGetBehaviorCapability, {3}, true, Node()), 1);
    Call(BIFunc_AIStopBehavior, {1}, false, Node());
    EXPECT_TRUE(fake.lastStopInterrupted);
    Call(BIFunc_AIClearBehavior, {}, false, Node());
    EXPECT_EQ(fake.released, 1);
    EXPECT_EQ(Call(BIFunc_AIGetPreviousBehaviorType, {Word(script)}, true, nullptr), BEHAVIOR_NULL_WEAPON + 0);
    EXPECT_EQ(Call(BIFunc_AIGetPreviousBehaviorScript, {Word(script)}, true, nullptr), 0x1234);

    // Finished only consumes its words.
    ai->m_previousBehaviorScript = 5;
    Call(BIFunc_AIFinishedBehavior, {Word(script), 9}, false, Node());
    EXPECT_EQ(ai->m_previousBehaviorScript, 5);
    EXPECT_EQ(ai->GetHighLevelState(), AI_STATE_ATTACK);
}

TEST_F(AIBuiltinsTest, SetAccuracyByLevel) {
    // The angles are 3, 2 and 1 degrees in radians. Level 7 is stored as 7 but takes the angle and
    // factor of level 2.
    struct Case {
        int level;
        float angle, factor;
    } cases[] = {{0, 0.0523599f, 2.5f}, {1, 0.0349066f, 1.8f}, {2, 0.0174533f, 0.666f}, {7, 0.0174533f, 0.666f}};
    for (const Case& c : cases) {
        Call(BIFunc_SetAccuracy, {c.level}, false, Node());
        EXPECT_EQ(ai->GetTargeting()->m_iAccuracyLevel, c.level);
        EXPECT_FLOAT_EQ(ai->GetParameters()->accuracyAngle, c.angle) << "level " << c.level;
        EXPECT_FLOAT_EQ(ai->GetParameters()->accuracyFactor, c.factor) << "level " << c.level;
    }
}

const Row kBehaviorRows[] = {
    {"SoldierSetScriptHighLevelState", BIFunc_SoldierSetScriptHighLevelState, 2, false, 1},
    {"StartScriptedBehavior", BIFunc_StartScriptedBehavior, 1, true, 1},
    {"StopScriptedBehavior", BIFunc_StopScriptedBehavior, 1, false, 1},
    {"SetScriptedBehaviorCapability", BIFunc_SetScriptedBehaviorCapability, 3, false, 1},
    {"GetScriptedBehaviorType", BIFunc_GetScriptedBehaviorType, 1, true, 1},
    {"SetScriptedBehaviorType", BIFunc_SetScriptedBehaviorType, 2, false, 1},
    {"GrenadeResponseFinished", BIFunc_GrenadeResponseFinished, 2, false, 1},
    {"SwordDrawn", BIFunc_SwordDrawn, 1, true, 1},
    {"HasPistol", BIFunc_HasPistol, 1, true, 1},
    {"EnterBuddyTeleportArea", BIFunc_EnterBuddyTeleportArea, 2, false, 1},
    {"ExitBuddyTeleportArea", BIFunc_ExitBuddyTeleportArea, 2, false, 1},
    {"IsBuddyInArea", BIFunc_IsBuddyInArea, 2, true, 1},
    {"GetDistanceToPlayer", BIFunc_GetDistanceToPlayer, 1, true, 1},
    {"SignalBuddyLeadCheckpointReached", BIFunc_SignalBuddyLeadCheckpointReached, 2, false, 2},
    {"SignalBuddyLeadCheckpointReachedByPlayer", BIFunc_SignalBuddyLeadCheckpointReachedByPlayer, 1, false, 0},
    {"GetBuddyLeadCheckpointFromID", BIFunc_GetBuddyLeadCheckpointFromID, 1, true, 0},
    {"EmergencyTeleportToPlayer", BIFunc_EmergencyTeleportToPlayer, 0, false, 0},
    {"TeleportToPlayerByNavPoint", BIFunc_TeleportToPlayerByNavPoint, 2, false, 2},
};

TEST_F(AIBuiltinsTest, EveryBehaviourRowWithoutItsObjectDoesNothing) {
    // A player is present, so the 0 expected from GetDistanceToPlayer comes from the bad object
    // word: the soldier at (3, 4, 5) is at least 5 away.
    PlayerAt(CVector3(0, 0, 0));
    soldier->SetPosition(CVector3(3, 4, 5));
    ai->m_scripted.m_scriptedType = 6;
    const s32 stale = StaleWord();
    for (const Row& row : kBehaviorRows) {
        for (const s32 objectWord : {0, stale}) {
            std::vector<s32> args(static_cast<size_t>(row.args), 1);
            if (row.objectAt) args[static_cast<size_t>(row.objectAt - 1)] = objectWord;
            // The emergency teleport's object is its caller: none here.
            EXPECT_EQ(Call(row.f, args, row.result, nullptr), 0) << row.name;
        }
    }
    EXPECT_EQ(ai->m_scripted.m_scriptedType, 6);
    EXPECT_EQ(ai->m_scripted.m_pCurrentScript, nullptr);
    EXPECT_EQ(ai->m_buddyFollow.m_teleportArea, -1);
    const CVector3 at = SoldierAt();
    EXPECT_EQ(at.x, 3.0f);
    EXPECT_EQ(at.z, 5.0f);
}

TEST_F(AIBuiltinsTest, ScriptedSwordPistolAndBuddyRowsReachTheSoldiersBehaviours) {
    const s32 me = Word(script);
    EXPECT_EQ(Call(BIFunc_StartScriptedBehavior, {me}, true, nullptr), 1);
    EXPECT_EQ(ai->m_scripted.m_pCurrentScript, script) << "the calling script drives it";
    Call(BIFunc_SetScriptedBehaviorType, {me, 12}, false, nullptr);
    EXPECT_EQ(Call(BIFunc_GetScriptedBehaviorType, {me}, true, nullptr), 12);
    Call(BIFunc_SetScriptedBehaviorCapability, {me, 4, 1}, false, nullptr);
    EXPECT_EQ(ai->m_scripted.GetCapabilities(static_cast<ECapability>(4)), 1);
    Call(BIFunc_SoldierSetScriptHighLevelState, {me, AI_STATE_ATTACK}, false, nullptr);
    // The state number becomes a bit in a mask, and the mask then allows this state alone.
    EXPECT_EQ(ai->m_scripted.m_allowedStates, 1u << AI_STATE_ATTACK);
    Call(BIFunc_StopScriptedBehavior, {me}, false, nullptr);
    EXPECT_FALSE(ai->m_scripted.m_active);

    // A script object whose game object has no AI: nothing starts.
    BSGO_Dummy plain;
    shooter_test::FakeMovingNode node;
    plain.SetSceneNode(&node);
    BSObject* other = host.start("Recorder", nullptr, &plain);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Call(BIFunc_StartScriptedBehavior, {Word(other)}, true, nullptr), 0);
    Call(BIFunc_EnterBuddyTeleportArea, {Word(other), 3}, false, nullptr);

    ai->m_sword.SetSwordDrawn(true);
    EXPECT_EQ(Call(BIFunc_SwordDrawn, {me}, true, nullptr), 1);
    // A pistol counts when the behaviour is enabled and a weapon script is set; either one missing
    // gives 0.
    struct Case {
        bool enabled, withScript;
        s32 has;
    } pistol[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}};
    BSObject* weapon = host.start("Recorder");
    for (const Case& c : pistol) {
        c.enabled ? ai->m_pistol.Enable() : ai->m_pistol.Disable();
        ai->m_pistol.SetWeaponScript(c.withScript ? weapon : nullptr);
        EXPECT_EQ(Call(BIFunc_HasPistol, {me}, true, nullptr), c.has) << c.enabled << c.withScript;
    }

    Call(BIFunc_EnterBuddyTeleportArea, {me, 3}, false, nullptr);
    EXPECT_EQ(Call(BIFunc_IsBuddyInArea, {me, 3}, true, nullptr), 1);
    // Leaving area 8 while in area 3 clears the membership too: the id passed on leaving is not
    // compared with the current one.
    Call(BIFunc_ExitBuddyTeleportArea, {me, 8}, false, nullptr);
    EXPECT_EQ(Call(BIFunc_IsBuddyInArea, {me, 3}, true, nullptr), 0);
    EXPECT_EQ(Call(BIFunc_GetBuddyLeadCheckpointFromID, {123}, true, nullptr), 0);
    // Destroyed before plain and node, the locals behind it, go out of scope.
    host.destroy(other);
}

TEST_F(AIBuiltinsTest, GrenadeResponseFinishedEndsTheResponseWhateverBecameOfTheGrenade) {
    // The response compares the grenade's address with the live ones and follows it only then; the
    // response ends in every case (a grenade that went off before the script's finish included).
    auto thrown = std::make_unique<CThrownBullet>();
    CThrownBullet* grenade = thrown.get();
    const s32 word = static_cast<s32>(ptr32<CThrownBullet>(grenade).word());
    // Order counts: the cases share one grenade, unregistered in the first, registered by the
    // second and taken out by the third. The object itself stays allocated, so its address does
    // not change.
    struct Case {
        const char* what;
        void (*before)(CThrownBullet*);
    } cases[] = {
        {"a word naming no live grenade", [](CThrownBullet*) {}},
        {"a live grenade", [](CThrownBullet* g) { CGrenadeResponseBehavior::GrenadeAlive(g); }},
        {"a grenade gone", [](CThrownBullet* g) { CGrenadeResponseBehavior::GrenadeDestroyed(g); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before(grenade);
        // Set again for each case, because the case before left the response finished.
        ai->m_grenadeResponse.m_caught = 1;
        ai->m_grenadeResponse.m_finished = false;
        Call(BIFunc_GrenadeResponseFinished, {Word(script), word}, false, nullptr);
        EXPECT_EQ(ai->m_grenadeResponse.m_caught, 0);
        EXPECT_TRUE(ai->m_grenadeResponse.m_finished);
    }
}

TEST_F(AIBuiltinsTest, EmergencyTeleportTakesTheFirstCandidateOnTheNetwork) {
    const std::vector<u8> world = tools::cdb::write(tools::cdb::walk_world_scene());
    // The player faces +y, so around (0, -4) the points 2 away are (0, -6) behind, (-2, -4) left
    // and (0, -2) in front. Behind wins over left in the first case, and left over right and front
    // in the second. In the last, (0, 5) behind is off the network, so (0, 9) in front is taken. A
    // z of 0.5 is the height after snapping to the ground; 10 remains where no snap took place.
    struct Case {
        const char* what;
        CVector3 player;
        std::vector<CVector3> areas;
        CVector3 want;
    } cases[] = {
        {"behind", {0, -4, 0}, {{0, -6, 0}, {-2, -4, 0}}, {0, -6, 0.5f}},
        {"a hole behind: the left point", {0, -4, 0}, {{-2, -4, 0}, {2, -4, 0}, {0, -2, 0}}, {-2, -4, 0.5f}},
        {"only in front", {0, -4, 0}, {{0, -2, 0}}, {0, -2, 0.5f}},
        {"no network: 10 above the player", {0, -4, 0}, {}, {0, -4, 10}},
        {"over the edge: the deep drop stays unsnapped", {0, 7, 0}, {{0, 9, 0}}, {0, 9, 10}},
    };
    for (const Case& c : cases) {
        PlayerAt(c.player);
        m_world.reset();
        m_world = std::make_unique<scene_level::SceneWorld>(world);
        ASSERT_TRUE(m_world->m_ok);
        LoadLevel(c.areas);
        soldier->SetAttached(true);
        Call(BIFunc_EmergencyTeleportToPlayer, {}, false, Node());
        const CVector3 at = SoldierAt();
        EXPECT_NEAR(at.x, c.want.x, 1e-4f) << c.what;
        EXPECT_NEAR(at.y, c.want.y, 1e-4f) << c.what;
        EXPECT_NEAR(at.z, c.want.z, 1e-3f) << c.what;
    }
}

TEST_F(AIBuiltinsTest, NavPointTeleportEndsFacingTheNavPointWhateverTheStartingHeading) {
    // Already of unit length (0.36 + 0.64 = 1), so the soldier's forward vector can be compared
    // with it directly.
    const float facing[2] = {0.6f, 0.8f};
    LoadLevel({}, CVector3(4, 5, 0), facing);
    TriggerObject* trigger = nullptr;
    // The loaded level holds the nav point as a flexible trigger; LoadLevel gave it id 9.
    for (int i = 0; i < g_pNumTriggers; ++i)
        if (g_pTriggerObjects[i].IsFlexible() && g_pTriggerObjects[i].GetID() == 9) trigger = &g_pTriggerObjects[i];
    ASSERT_NE(trigger, nullptr);
    BSObject* nav = host.start("Recorder", trigger);
    ASSERT_NE(nav, nullptr);
    // Two headings are tried because turning by the nav point's angle, instead of to it, could
    // come out right from one start but not from both.
    for (const float start : {0.7f, -2.0f}) {
        soldier->Yaw(start);
        Call(BIFunc_TeleportToPlayerByNavPoint, {Word(nav), Word(script)}, false, nullptr);
        const CVector3 at = SoldierAt();
        EXPECT_FLOAT_EQ(at.x, 4.0f);
        EXPECT_FLOAT_EQ(at.y, 5.0f);
        CVector3 forward;
        soldier->GetForward(forward);
        EXPECT_NEAR(forward.x, 0.6f, 1e-4f) << "from " << start;
        EXPECT_NEAR(forward.y, 0.8f, 1e-4f) << "from " << start;
    }
    host.destroy(nav);
}

} // namespace ai_builtins_test
