// Level 1_1's cover points on the sample disc: their styles and peeks, the cover each gives from the
// player's start, and the auto-adjusting one settling onto the floor; and the soldier's rifle, whose
// script its AI's rifle behaviour holds.

#include "tests/gameloop/level_fixture.h"

#include "source/ai_core/ai.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/coverpoint.h"
#include "source/ai_script/bsfile.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/Character/animation.h"
#include "source/display/light.h"
#include "source/game_logic/gameloop.h"
#include "source/object/soldierobject.h"
#include "source/UserInterface/staticscreen.h"
#include "tools/property/ai_points.h"
#include "tools/script/level_script.h"

#include <cmath>
#include <string>

namespace sample_coverpoint_test {

using gameloop_test::LevelTest;

// Runs level 1_1 with the animation and light classes started and the AI's log lines gathered in
// one string, so a test can check what a cover point reported as well as where it ended up. Each
// test loads the level itself, inside its own screen scope, and then reaches cover points by
// trigger id or the soldier through the running game loop.
class SampleCoverPoints : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        Norv::Character::Animation::Init();
        CLight::InitClass(&g_scene); // the lights' block the level's draw methods link to
        // The text is static and outlives a fixture, so lines logged by an earlier test are
        // dropped here.
        Log().clear();
        // The lambda captures nothing and so cannot reach a fixture member, hence the static text.
        // The sink that was set before is kept for TearDown to put back.
        m_sink = AI::SetLogSink([](CAIObject*, const char* line) { Log() += line; });
    }
    void TearDown() override {
        AI::SetLogSink(m_sink);
        Norv::Character::Animation::Shutdown();
        // Soldiers made from the level leave their skeleton in class-wide partitions, which would
        // otherwise carry over into the next test.
        CSoldierObject::ResetClassPartitions();
        CLight::ShutdownClass();
        LevelTest::TearDown();
    }
    static std::string& Log() {
        static std::string text;
        return text;
    }
    // Returns the first match in trigger order, or null. The id must belong to a trigger of the
    // cover point class, and the class name is tested for null before a std::string is built from
    // it.
    static TriggerObject* Find(int id) {
        for (int i = 0; i < g_pNumTriggers; ++i)
            if (g_pTriggerObjects[i].IsFlexible() && g_pTriggerObjects[i].GetClassName() &&
                std::string(g_pTriggerObjects[i].GetClassName()) == tools::property::kCoverPointClass &&
                g_pTriggerObjects[i].GetID() == id)
                return &g_pTriggerObjects[i];
        return nullptr;
    }

    AI::LogSink m_sink = nullptr;
};

TEST_F(SampleCoverPoints, EachCoversFromThePlayersStartAndTheLowOneSettles) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    const CVector3 start(0.0f, 0.0f, tools::property::kSampleStartZ);
    // The index picks the id, the style and the peek direction alike, so the sample styles have to
    // run 0, 1, 2.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TriggerObject* trigger = Find(tools::property::kSampleCoverPointIds[i]);
        ASSERT_NE(trigger, nullptr);
        const CCoverPoint point(trigger);
        EXPECT_EQ(point.GetStyle(), tools::property::kSampleCoverPointStyles[i]);
        EXPECT_TRUE(point.IsAvailable());
        CVector3 at, facing, stand;
        point.GetPosition(at);
        point.GetDirectionVector(facing);
        EXPECT_EQ(point.GetModifiedPosition(stand), tools::property::kSampleCoverPointStyles[i]);
        // The peek: 0.8 along the facing (style 0), to its left (1) or its right (2), 1.0 up.
        const CVector3 peekDirection[3] = {facing, CVector3(-facing.y, facing.x, facing.z),
                                           CVector3(facing.y, -facing.x, facing.z)};
        const CVector3 peek = point.GetPeekLocation();
        // Measured from the modified position, not the trigger's own. For style 1 with stand (2,
        // 5, 0) and facing (0, 1, 0), left is (-1, 0, 0) and the peek is (1.2, 5, 1).
        const CVector3 want = stand + peekDirection[i] * 0.8f + CVector3(0, 0, 1.0f);
        EXPECT_NEAR(peek.x, want.x, 1e-4f);
        EXPECT_NEAR(peek.y, want.y, 1e-4f);
        EXPECT_NEAR(peek.z, want.z, 1e-4f);
        EXPECT_TRUE(point.ProvidesCover(stand, &start, nullptr));
    }

    CCoverPoint low(Find(tools::property::kSampleCoverPointIds[2]));
    low.FixHeight();
    CVector3 at;
    low.GetPosition(at);
    EXPECT_NEAR(at.z, tools::property::kSampleRoomFloorZ + 0.01f, 1e-3f);
    EXPECT_NE(Log().find("Adjusting coverpoint 42 down"), std::string::npos) << Log();
    // A and B stand on the floor and do not adjust.
    Log().clear();
    // Adjusting the low point logged a line, so a log still empty after the clear shows that this
    // one was left alone.
    CCoverPoint(Find(tools::property::kSampleCoverPointIds[0])).FixHeight();
    EXPECT_TRUE(Log().empty()) << Log();
}

TEST_F(SampleCoverPoints, TheSoldiersRifleBehaviourHoldsTheRiflesScript) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    // Stops at the first frame with a soldier listed; after 120 frames without one the assertion
    // below fails instead of the loop hanging.
    for (int frame = 0; frame < 120 && !g_pGermanList; ++frame) {
        g_frameDel = 1.0f;
        Gameloop_Update(&g_StaticScreen);
    }
    ASSERT_NE(g_pGermanList, nullptr);
    CSoldierObject* soldier = gameloop_test::SampleSoldier();
    ASSERT_NE(soldier, nullptr);
    CAISoldierObject* ai = soldier->GetAIObject() ? soldier->GetAIObject()->AsAISoldierObject() : nullptr;
    ASSERT_NE(ai, nullptr);
    BSObject* script = ai->m_rifle.GetScriptObject();
    ASSERT_NE(script, nullptr) << "the rifle registered with the AI";
    BSClass_struct* rifleClass = nullptr;
    BSFileGetClass(tools::script::kSampleSoldierRifleClass, &rifleClass);
    ASSERT_NE(rifleClass, nullptr);
    // Compares addresses: the script must use the very class the lookup returned, not merely one
    // of the same name.
    EXPECT_EQ(script->m_pClass, rifleClass);
    EXPECT_EQ(ai->m_polemine.GetScriptObject(), nullptr);
    // The score is brought up to date by hand so that the value read next does not depend on when
    // the AI last did so.
    ai->m_rifle.UpdateHeuristicScore();
    EXPECT_EQ(ai->m_rifle.GetCurrentHeuristicScore(), 30.0f);
}

} // namespace sample_coverpoint_test
