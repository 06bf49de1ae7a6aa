// The tactical-position search on a written grid network: nothing found without a target, with a
// radius of 0 or when no point scores; equal scores keep the soldier in place; the allies part; the
// aggression part for each kind of soldier; ties between directions keep the earlier one.
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aitactics.h"
#include "source/ai_script/bsgameobject.h"
#include "tests/ai/network_fixture.h"
#include "tests/support/ai_doubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace tactics_test {

using shooter_test::FakeAIObject;
using shooter_test::FakeMovingNode;

class TacticsTest : public ai_test::NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        CAIObject::ResetGlobalList();
        g_aigAIFilterGlobalObject.m_visionTest = nullptr;
        g_aigAIFilterGlobalObject.m_visionBlocked = false;
        // A 40 x 40 floor at z = 0 around the origin.
        ASSERT_TRUE(Load(tools::ai::build_area_network(tools::ai::grid_areas(10, 10, 4.0f, -20.0f, -20.0f, 0.0f))));
        ASSERT_TRUE(m_host->load_simple_recorder("Soldier", {269}));
        m_script = m_host->start("Soldier", nullptr, &m_game);
        ASSERT_NE(m_script, nullptr);
        SetWords(20.0f, 1);
        // The soldier at the origin facing +y, its target 8 ahead facing it.
        m_ownerNode.Face(0.0f);
        m_owner = std::make_unique<FakeAIObject>(m_script, &m_ownerNode);
        m_owner->SetTeam(1);
        m_owner->Init();
        m_owner->PreUpdate();
        m_targetNode.position = CVector3(0, 8, 0);
        m_targetNode.Face(3.14159265f);
        m_target = std::make_unique<FakeAIObject>(nullptr, &m_targetNode);
        m_target->SetTeam(2);
        m_target->Init();
        m_target->PreUpdate();
        m_owner->GetTargeting()->SetTarget(m_target.get());
        m_tactics = std::make_unique<CAITactics>(m_owner->GetPhysics(), m_owner->GetTargeting(), m_owner.get());
    }
    void TearDown() override {
        m_allies.clear();
        m_tactics.reset();
        m_owner.reset();
        m_target.reset();
        CAIObject::ResetGlobalList();
        NetworkTest::TearDown();
    }
    void SetWords(float range, int aggression) {
        std::memcpy(&m_game.m_scriptData[BSGO_SOLDIER_WORD_ATTACK_RANGE], &range, 4);
        m_game.m_scriptData[BSGO_SOLDIER_WORD_AGGRESSION] = static_cast<u32>(aggression);
    }
    FakeAIObject& Ally(const CVector3& at, u8 team = 1) {
        m_allies.push_back(std::make_unique<FakeAIObject>());
        FakeAIObject& a = *m_allies.back();
        a.SetTeam(team);
        a.Init();
        a.m_physics.UpdatePositionFrom(at);
        return a;
    }

    BSGO_Soldier m_game;
    BSObject* m_script = nullptr;
    FakeMovingNode m_ownerNode, m_targetNode;
    std::unique_ptr<FakeAIObject> m_owner, m_target;
    std::unique_ptr<CAITactics> m_tactics;
    std::vector<std::unique_ptr<FakeAIObject>> m_allies;
};

TEST_F(TacticsTest, NothingIsFoundWhenNoPointScores) {
    const CVector3 untouched(7, 7, 7);
    CVector3 out = untouched;
    struct Case {
        const char* what;
        float range, radius;
        bool dropTarget;
    } cases[] = {
        {"every point out of range", 1.0f, 3.0f, false},
        {"radius 0", 20.0f, 0.0f, false},
        {"negative radius", 20.0f, -3.0f, false},
        {"no target", 20.0f, 3.0f, true},
    };
    for (const Case& c : cases) {
        SetWords(c.range, 1);
        if (c.dropTarget) m_owner->GetTargeting()->SetTarget(nullptr);
        EXPECT_FALSE(m_tactics->FindTacticalPoint(&out, c.radius)) << c.what;
        EXPECT_EQ(m_tactics->GetTacticalPositionScore(CVector3(3, 0, 0.8f), c.radius), 0.0f) << c.what;
        EXPECT_EQ(out.x, untouched.x) << c.what;
        EXPECT_EQ(out.z, untouched.z) << c.what;
    }
}

TEST_F(TacticsTest, TheBestDirectionMustStrictlyBeatStandingStill) {
    // Indifferent: aggression adds nothing; the angle part favours the target's flanks, and of the
    // two equal flanks (directions 0 and 4) the earlier wins.
    CVector3 out;
    ASSERT_FLOAT_EQ(m_tactics->GetTacticalPositionScore(CVector3(3, 0, 0.8f), 3.0f),
                    m_tactics->GetTacticalPositionScore(CVector3(-3, 0, 0.8f), 3.0f));
    ASSERT_TRUE(m_tactics->FindTacticalPoint(&out, 3.0f));
    EXPECT_FLOAT_EQ(out.x, 3.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    EXPECT_FLOAT_EQ(out.z, 0.8f);
    EXPECT_FLOAT_EQ(m_tactics->GetTacticalPositionScore(CVector3(0, 0, 0), 3.0f), 200.0f) << "in front: allies only";

    // A target without a facing scores every point alike: equal to standing still, nothing found.
    m_targetNode.forward = CVector3(0, 0, 0);
    m_target->PreUpdate();
    out = CVector3(7, 7, 7);
    EXPECT_FLOAT_EQ(m_tactics->GetTacticalPositionScore(CVector3(0, 0, 0), 3.0f), 250.0f);
    EXPECT_FALSE(m_tactics->FindTacticalPoint(&out, 3.0f));
    EXPECT_EQ(out.x, 7.0f);

    // Off the network a point scores nothing.
    EXPECT_EQ(m_tactics->GetTacticalPositionScore(CVector3(30, 0, 0), 3.0f), 0.0f);
    EXPECT_EQ(m_tactics->GetTacticalPositionScore(CVector3(0, 6.5f, 0), 3.0f), 0.0f) << "within 2 of the target";
}

TEST_F(TacticsTest, AlliesNearAPointLowerItsScore) {
    const CVector3 p(3, 0, 0);
    Ally(CVector3(3, 5.5f, 0));
    EXPECT_NEAR(m_tactics->AlliesScore(p, 3.0f), 190.0f, 1e-3f) << "one ally at 5.5: (1 - 4.5/9) x 20 off";
    Ally(CVector3(3, 0, 12.0f));
    Ally(CVector3(3, 0, 5.0f), 2);
    EXPECT_NEAR(m_tactics->AlliesScore(p, 3.0f), 190.0f, 1e-3f) << "beyond 10, or of another team";
    Ally(CVector3(3.5f, 0, 0));
    Ally(CVector3(2.5f, 0, 0));
    EXPECT_EQ(m_tactics->AlliesScore(p, 3.0f), 0.0f) << "two allies within 1";
    EXPECT_EQ(m_tactics->GetTacticalPositionScore(p, 3.0f), m_tactics->AngleFromTargetScore(p, 3.0f));

    // Team 0 counts its own team too.
    m_allies.clear();
    m_owner->SetTeam(0);
    Ally(CVector3(3, 0.5f, 0), 0);
    EXPECT_EQ(m_tactics->AlliesScore(p, 3.0f), 0.0f);
}

TEST_F(TacticsTest, AggressionWeighsTheDistanceToTheTarget) {
    // From (3, 0): owner to target 8, point to target sqrt(73); f = ((8 - 8.544) / 3 + 1) / 2.
    const CVector3 p(3, 0, 0);
    const float f = ((8.0f - std::sqrt(73.0f)) / 3.0f + 1.0f) * 0.5f;
    struct Case {
        int aggression;
        float want;
    } cases[] = {{2, f * 10}, {1, 0.0f}, {0, (1 - f) * 10}, {7, (1 - f) * 10}};
    for (const Case& c : cases) {
        SetWords(20.0f, c.aggression);
        EXPECT_NEAR(m_tactics->AggressionScore(p, 3.0f), c.want, 1e-4f) << "aggression " << c.aggression;
    }
}

} // namespace tactics_test
