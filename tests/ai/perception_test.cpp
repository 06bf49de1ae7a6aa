// Perception against a written world and static boxes: vision distance, the view cone and the blind
// bit, the two sight lines of each posture, the round-robin list search, the computed status values
// and the collision probes.
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aiperception.h"
#include "tests/support/scene_level.h"
#include "tools/cdb/cdb_scenes.h"

#include <gtest/gtest.h>

#include <memory>

namespace perception_test {

// An AI object whose eye, look direction and posture the test sets.
class Seer : public CAIObject {
public:
    Seer() : CAIObject(nullptr) {}
    explicit Seer(const CVector3& at, const CVector3& look = CVector3(0, 1, 0)) : CAIObject(nullptr) { Place(at, look); }
    void Place(const CVector3& at, const CVector3& look = CVector3(0, 1, 0)) {
        m_physics.m_position = at;
        eye = at + CVector3(0, 0, 1.6f);
        direction = look;
        const CVector3 up(0, 0, 1);
        m_physics.UpdateOrientationFrom(look.Cross(up), look, up);
    }
    void GetLookDirection(CVector3& d, CVector3& e) override {
        d = direction;
        e = eye;
    }
    ISceneNode* GetSceneNode() override { return nullptr; }
    bool IsCrouching() const override { return crouching; }

    CVector3 eye, direction{0, 1, 0};
    bool crouching = false;
};

class Perception : public ::testing::Test {
protected:
    void SetUp() override {
        g_scene.Reset();
        CAIObject::ResetGlobalList();
        g_aigAIFilterGlobalObject.m_visionTest = nullptr;
        g_aigAIFilterGlobalObject.m_collisionTest = nullptr;
        g_aigAIFilterGlobalObject.m_visionBlocked = false;
        g_aigAIFilterGlobalObject.m_collisionBlocked = false;
        CAITargeting::ResetLocationTargets();
    }
    void TearDown() override {
        m_world.reset();
        g_scene.Reset();
        CAIObject::ResetGlobalList();
    }
    void MakeWorld() {
        m_world = std::make_unique<scene_level::SceneWorld>(tools::cdb::write(tools::cdb::walk_world_scene()));
        ASSERT_TRUE(m_world->m_ok);
    }
    static constexpr float kDegrees = 0.017453294f;
    std::unique_ptr<scene_level::SceneWorld> m_world;
};

TEST_F(Perception, VisionDistanceIsInclusiveAndZeroMeansFifty) {
    Seer seer(CVector3(0, 0, 0));
    const struct {
        float y, distance;
        bool inside;
    } cases[] = {{10, 10, true}, {10.01f, 10, false}, {49.9f, 0, true}, {50.1f, 0, false}, {49.9f, -3, true}};
    for (const auto& c : cases)
        EXPECT_EQ(seer.IsObjectInVisionDistance(CVector3(0, c.y, 0), c.distance), c.inside) << c.y << " " << c.distance;
}

TEST_F(Perception, TheConeTheDistanceAndTheBlindBit) {
    MakeWorld();
    Seer seer(CVector3(0, 0, 0));
    Seer target(CVector3(0, 5, 0));
    const float cone = 45.0f * kDegrees;
    EXPECT_TRUE(seer.IsObjectInFieldOfView(CVector3(0, 5, 0), 10, cone, false, nullptr));
    EXPECT_TRUE(seer.IsObjectInFieldOfView(CVector3(0, 5, 0), 5, cone, false, nullptr)) << "exactly at the distance";
    EXPECT_FALSE(seer.IsObjectInFieldOfView(CVector3(5, 1, 0), 10, cone, false, nullptr)) << "outside the cone";
    EXPECT_FALSE(seer.IsObjectInFieldOfView(CVector3(0, -5, 0), 10, cone, false, nullptr)) << "behind";
    EXPECT_TRUE(seer.IsObjectInLineOfSight(CVector3(0, 5, 0.5f), 10, false, nullptr));
    // Crouching and shadowed targets are seen from nearer: 10 x 0.5 x 0.75 = 3.75 < 5.
    target.crouching = true;
    EXPECT_TRUE(seer.IsObjectInFieldOfView(target, 10, cone));
    target.m_inShadow = 1;
    target.m_shadowFactor = 0.5f;
    EXPECT_FALSE(seer.IsObjectInFieldOfView(target, 10, cone));
    EXPECT_TRUE(seer.IsObjectInFieldOfView(target, 14, cone));
    EXPECT_FALSE(seer.IsObjectInLineOfSight(CAITarget(&target), 10));
    EXPECT_TRUE(seer.IsObjectInLineOfSight(CAITarget(&target), 14));

    seer.m_incomingFlags |= AI_INCOMING_BLIND;
    EXPECT_FALSE(seer.IsObjectInFieldOfView(CVector3(0, 5, 0), 10, cone, false, nullptr));
    EXPECT_FALSE(seer.IsObjectInFieldOfView(target, 14, cone));
    EXPECT_FALSE(seer.IsObjectInLineOfSight(CVector3(0, 5, 0.5f), 10, false, nullptr));
    EXPECT_FALSE(seer.IsObjectInLineOfSight(CVector3(0, 0, 1.6f), CVector3(0, 5, 0), 10, false));
    EXPECT_FALSE(seer.IsObjectInLineOfSight(CAITarget(&target), 14));
}

TEST_F(Perception, ACrouchingTargetBehindAWallIsHidden) {
    MakeWorld();
    // A wall 1.7 high across y = 5; the eye 1.6 up at the origin, the target at y = 10.
    scene_level::StaticBox wall(static_cast<EClsnId>(2), CVector3(0, 5, 0.85f), CVector3(3, 0.2f, 0.85f));
    Seer seer(CVector3(0, 0, 0));
    const float cone = 45.0f * kDegrees;
    // Standing: the line to 0.8 + 1.2 above the feet passes over the wall.
    EXPECT_TRUE(seer.IsObjectInFieldOfView(CVector3(0, 10, 0), 20, cone, false, nullptr));
    // Crouching: the lines to 0.8 + 0.8 and 0.8 + 0.1 both meet it.
    EXPECT_FALSE(seer.IsObjectInFieldOfView(CVector3(0, 10, 0), 20, cone, true, nullptr));
    // Ignoring the wall, both see.
    EXPECT_TRUE(seer.IsObjectInFieldOfView(CVector3(0, 10, 0), 20, cone, true, &wall.object));
    // The line-of-sight test aims at a non-AI position itself: the wall hides the feet.
    EXPECT_FALSE(seer.IsObjectInLineOfSight(CVector3(0, 10, 0), 20, false, nullptr));
    EXPECT_TRUE(seer.IsObjectInLineOfSight(CVector3(0, 10, 2), 20, false, nullptr));
    // The wall x = 6 of the world hides what lies beyond it.
    EXPECT_FALSE(seer.IsObjectInFieldOfView(CVector3(7, 0.5f, 0), 20, 90 * kDegrees, false, nullptr));
}

TEST_F(Perception, ListSearchesTakeOneCandidatePerPollRoundRobin) {
    Seer seer(CVector3(0, 0, 0));
    Seer a(CVector3(0, 10, 0)), b(CVector3(1, 4, 0)), c(CVector3(-1, 5, 0)), friendOfNoOne(CVector3(0, 6, 0));
    for (Seer* s : {&a, &b, &c})
        s->SetAIStatusVar(AISTATUS_TEAM, 2);
    friendOfNoOne.SetAIStatusVar(AISTATUS_TEAM, 1);
    for (Seer* s : {&seer, &a, &friendOfNoOne, &b, &c})
        s->Init();
    const aistatus_match enemies[6] = {{AISTATUS_TEAM, 2, AISTATUS_EQUAL}};
    seer.SetupLineOfSightModeList(enemies, 6, 20.0f); // cut to 4: the rest are empty "variable 0 == 0"
    EXPECT_EQ(seer.m_visionMatchCount, 4);
    seer.m_visionMatchCount = 1;
    std::vector<CAIObject*> found;
    for (int poll = 0; poll < 6; ++poll) {
        CAITarget out;
        ASSERT_TRUE(seer.CheckLineOfSightModeList(out)) << poll;
        found.push_back(out.m_pAIObject);
    }
    // The list is newest first: c, b, friendOfNoOne, a, seer; the search starts after the head.
    EXPECT_EQ(found, (std::vector<CAIObject*>{&b, &a, &c, &b, &a, &c}));
    EXPECT_EQ(CAIStatus::s_paioAttacker, nullptr);
    EXPECT_EQ(CAIStatus::s_pTarget, nullptr);

    // A field-of-view search sees one candidate per poll: b is outside a 10-degree cone.
    seer.SetupFieldOfViewModeList(enemies, 1, 20.0f, 10.0f);
    std::vector<bool> seen;
    for (int poll = 0; poll < 3; ++poll) {
        CAITarget out;
        seen.push_back(seer.CheckFieldOfViewModeList(out));
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false})) << "b and c are off the axis, a is on it";
    seer.SetupFieldOfViewModeList(enemies, 1, 0.0f, 0.0f);
    EXPECT_EQ(seer.m_listVisionDistance, 50.0f);
    EXPECT_NEAR(seer.m_listViewAngle, 90.0f * kDegrees, 1e-6f);
}

TEST_F(Perception, ComputedStatusValues) {
    Seer seer(CVector3(0, 0, 0));
    seer.m_team = 1;
    Seer other(CVector3(0, 0, 0));
    other.SetAIStatusVar(AISTATUS_THREAT_BASE, 4);
    const struct {
        CVector3 at;
        int distance, exponential, threat;
    } cases[] = {
        {CVector3(0, 9.9f, 0), 0, 3, 9},     // (4 + 2 x 12) / 3 = 9.33
        {CVector3(0, 10, 30), 1, 5, 8},      // ground distance only; 3-D 31.6
        {CVector3(0, 224.9f, 0), 15, 14, 2}, // (4 + 2) / 3
        {CVector3(0, 400, 0), 15, 15, 1},
    };
    for (const auto& c : cases) {
        other.m_physics.m_position = c.at;
        CAITarget target(&other);
        EXPECT_EQ(seer.ComputeStatusDistance(&target), c.distance) << c.at.y;
        EXPECT_EQ(seer.ComputeStatusExponentialDistance(&target), c.exponential) << c.at.y;
        EXPECT_EQ(seer.ComputeStatusThreatValue(&target), c.threat) << c.at.y;
    }
    CAITarget target(&other);
    other.m_team = 2;
    EXPECT_EQ(seer.ComputeStatusIsEnemy(&target), 15);
    other.m_team = 1;
    EXPECT_EQ(seer.ComputeStatusIsEnemy(&target), 0);
    BSObject none{};
    CAITarget script = CAITarget::NonAI(&none);
    EXPECT_EQ(seer.ComputeStatusIsEnemy(&script), 15) << "a target that is no AI";
    EXPECT_EQ(seer.ComputeStatusThreatValue(&script), 0);
    other.m_physics.m_position = CVector3(0, 60, 0);
    EXPECT_EQ(seer.ComputeStatusLOSValue(&target), 15) << "within the list distance, 70";
    other.m_physics.m_position = CVector3(0, 80, 0);
    EXPECT_EQ(seer.ComputeStatusLOSValue(&target), 0);
}

TEST_F(Perception, ProbesMeasureToObstaclesAndFindLedges) {
    MakeWorld();
    Seer seer(CVector3(0, 0, 0)); // facing +y: right is +x
    // Direction 3 over 2 reaches (R - F) x 1.414 = (1.414, -1.414): a post there is met near the end.
    scene_level::StaticBox post(static_cast<EClsnId>(2), CVector3(1.3f, -1.3f, 1), CVector3(0.2f, 0.2f, 1));
    const float d = seer.PerformCollisionTest(AI_PROBE_BACK_RIGHT, 2.0f, AI_PROBE_CHEST);
    EXPECT_NEAR(d, 2.0f * 1.1f / 1.414f, 0.01f);
    EXPECT_EQ(seer.PerformCollisionTest(AI_PROBE_BACK_LEFT, 2.0f, AI_PROBE_CHEST), -1.0f);
    EXPECT_EQ(seer.PerformCollisionTest(AI_PROBE_FORWARD, 1.0f, AI_PROBE_BODY_AND_FLOOR), -1.0f) << "flat ground";
    EXPECT_TRUE(seer.IsObjectReachable(CVector3(0, 3, 0)));
    EXPECT_FALSE(seer.IsObjectReachable(CVector3(3, -3, 0))) << "through the post";

    // At the floor's edge x = -8, looking out over it.
    seer.Place(CVector3(-7.5f, 0, 0), CVector3(-1, 0, 0));
    EXPECT_EQ(seer.PerformCollisionTest(AI_PROBE_FORWARD, 1.0f, AI_PROBE_BODY_AND_FLOOR), 0.0f) << "a ledge";
    EXPECT_EQ(seer.PerformCollisionTest(AI_PROBE_FORWARD, 1.0f, AI_PROBE_BODY), -1.0f) << "nothing in the way";
    EXPECT_FALSE(seer.FindRunAwayPoint(nullptr, 10.0f, &seer.eye, false)) << "nothing to run from";
}

} // namespace perception_test
