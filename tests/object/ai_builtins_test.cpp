// The AI built-ins over a soldier with its real AI object: the control rows (state, behaviours,
// history, accuracy) and the behaviour, buddy and teleport rows; every row with a missing caller,
// a null object and a stale object word.
#include "tests/object/soldier_fixture.h"

#include "source/ai_core/aisoldier.h"
#include "source/ai_script/bifuncs.h"
#include "tests/support/builtin_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ai_builtins_test {

class AIBuiltinsTest : public object_test::SoldierFixture {
protected:
    void SetUp() override {
        SoldierFixture::SetUp();
        gameObject.SetSoldier(soldier);
        soldier->InitAI();
        ai = soldier->GetAIObject() ? soldier->GetAIObject()->AsAISoldierObject() : nullptr;
        ASSERT_NE(ai, nullptr);
    }
    void TearDown() override {
        soldier->m_aiDoodad.CleanUp();
        gameObject.SetSoldier(nullptr);
        CAIObject::ResetGlobalList();
        SoldierFixture::TearDown();
    }
    ISceneNode* Node() { return soldier; }
    s32 Word(BSObject* object) { return static_cast<s32>(ptr32<BSObject>(object).word()); }
    // Calls `f` with its arguments consumed (P = n, or n - 1 with a result); the result, or 0.
    s32 Call(BSBuiltInFunction f, const std::vector<s32>& args, bool result, ISceneNode* node) {
        shooter_test::BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(result ? n - 1 : n), n, script, node));
        EXPECT_EQ(h.depth(), result ? 1 : 0);
        return result ? h.result() : 0;
    }
    // The word of a script object that no longer lives.
    s32 StaleWord() {
        BSObject* gone = host.start("Recorder");
        const s32 word = Word(gone);
        host.destroy(gone);
        return word;
    }

    CAISoldierObject* ai = nullptr;
    // Scores above every behaviour of the soldier's own; lives as long as the AI object.
    shooter_test::FakeBehavior fake{BEHAVIOR_NULL_WEAPON, 1, 500.0f};
};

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
    ai->SetHighLevelState(AI_STATE_ALERT);
    ai->m_previousBehaviorScript = 77;
    const s32 stale = StaleWord();
    for (const Row& row : kControlRows) {
        for (const s32 objectWord : {0, stale}) {
            std::vector<s32> args(static_cast<size_t>(row.args), 1);
            if (row.objectAt) args[static_cast<size_t>(row.objectAt - 1)] = objectWord;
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
    Call(BIFunc_Soldier_AIEnableBehavior, {Word(script), BEHAVIOR_COVER_POINT}, false, nullptr);
    EXPECT_EQ(Call(BIFunc_AIIsBehaviorEnabled, {BEHAVIOR_COVER_POINT}, true, Node()), 1);
    Call(BIFunc_Soldier_AIDisableBehavior, {Word(script), BEHAVIOR_SWORD}, false, nullptr);
    EXPECT_FALSE(ai->IsBehaviorEnabled(BEHAVIOR_SWORD));

    // The previous-behaviour-script word keeps what was stored, whatever runs in between.
    Call(BIFunc_AISetPreviousBehaviorScript, {Word(script), 0x1234}, false, nullptr);
    fake.script = host.start("Recorder");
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

} // namespace ai_builtins_test
