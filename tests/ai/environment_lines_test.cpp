// The AI's environment line tests against a written world volume and static boxes of every kind of
// collision id: what blocks sight, what blocks movement, the ignored nodes and the distance test.
#include "source/ai_core/aifilter.h"
#include "tests/support/scene_level.h"
#include "tools/cdb/cdb_scenes.h"

#include <gtest/gtest.h>

#include <memory>

namespace environment_lines_test {

namespace ww = tools::cdb::walk_world;

// Fixture for the line tests of the one global AI filter. SetUp keeps a copy of the filter and
// clears its two hooks and two blocked flags, so that only the scene decides a result; TearDown
// writes those four members back and empties the registered paths. Vision, Collision and Distance
// wrap the calls on the filter, and the world is built by the test when it needs one.
class EnvironmentLines : public ::testing::Test {
protected:
    void SetUp() override {
        g_scene.Reset();
        m_saved = g_aigAIFilterGlobalObject;
        g_aigAIFilterGlobalObject.m_visionTest = nullptr;
        g_aigAIFilterGlobalObject.m_collisionTest = nullptr;
        g_aigAIFilterGlobalObject.m_visionBlocked = false;
        g_aigAIFilterGlobalObject.m_collisionBlocked = false;
    }
    void TearDown() override {
        m_world.reset();
        g_scene.Reset();
        g_aigAIFilterGlobalObject.m_visionTest = m_saved.m_visionTest;
        g_aigAIFilterGlobalObject.m_collisionTest = m_saved.m_collisionTest;
        g_aigAIFilterGlobalObject.m_visionBlocked = m_saved.m_visionBlocked;
        g_aigAIFilterGlobalObject.m_collisionBlocked = m_saved.m_collisionBlocked;
        g_aigAIFilterGlobalObject.m_registeredPaths.clear();
    }
    // Not part of SetUp, because one test first measures a line with no world loaded.
    void MakeWorld() {
        m_world = std::make_unique<scene_level::SceneWorld>(tools::cdb::write(tools::cdb::walk_world_scene()));
        ASSERT_TRUE(m_world->m_ok);
    }
    // The node to ignore is the third argument here but the fourth in the collision call below;
    // the wrappers hide that difference from the tests.
    static bool Vision(const CVector3& a, const CVector3& b, ISceneNode* ignore = nullptr) {
        return g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(a, b, ignore, nullptr);
    }
    static bool Collision(const CVector3& a, const CVector3& b, ISceneNode* ignore = nullptr) {
        return g_aigAIFilterGlobalObject.CheckCollisionLineToEnvironment(a, b, nullptr, ignore);
    }
    // Passes the length of the segment as the distance, so a hit is reported in world units from
    // `a`. The result is -1 when nothing is hit.
    static float Distance(const CVector3& a, const CVector3& b) {
        return g_aigAIFilterGlobalObject.GetCollisionDistLineToEnvironment(a, b, nullptr, (b - a).Length());
    }

    CAIFilterGlobal m_saved;
    std::unique_ptr<scene_level::SceneWorld> m_world;
};

// The eye is at x = 0 and the wall at x = 6, so a line to x = 10 is stopped after 6 units. The
// line to (4, 3, 1) ends before the wall and stays above the floor.
TEST_F(EnvironmentLines, TheWorldBlocksAndMeasures) {
    EXPECT_EQ(Distance(CVector3(0, 0, 1), CVector3(10, 0, 1)), -1.0f) << "no world: nothing measured";
    MakeWorld();
    const CVector3 eye(0, 0, 1);
    EXPECT_TRUE(Vision(eye, CVector3(10, 0, 1))) << "through the wall x = 6";
    EXPECT_TRUE(Collision(eye, CVector3(10, 0, 1)));
    EXPECT_NEAR(Distance(eye, CVector3(10, 0, 1)), ww::kWallX, 1e-3f);
    EXPECT_TRUE(Collision(eye, CVector3(0, 3, -1))) << "into the floor";
    EXPECT_FALSE(Vision(eye, CVector3(4, 3, 1)));
    EXPECT_FALSE(Collision(eye, CVector3(4, 3, 1)));
    EXPECT_EQ(Distance(eye, CVector3(4, 3, 1)), -1.0f) << "exactly -1 when clear";
}

// The ids fall into three groups: 2 and 9 stop both sight and movement, 15 and 17 stop movement
// only, and 14, 16, 22 and -1 stop neither. The line ends at x = 5, short of the wall at 6, so the
// box alone decides.
TEST_F(EnvironmentLines, StaticObjectsBlockByTheirCollisionId) {
    MakeWorld();
    const struct {
        int id;
        bool blocksSight, blocksMovement;
    } cases[] = {
        {2, true, true},    {9, true, true},    {14, false, false}, {15, false, true},
        {16, false, false}, {17, false, true},  {22, false, false}, {-1, false, false},
    };
    for (const auto& c : cases) {
        // The box lives for one turn of the loop, so an id is tested without the boxes of the
        // others. Its centre is at x = 3 with half size 0.5, which puts the near face at 2.5, the
        // distance expected below.
        scene_level::StaticBox box(static_cast<EClsnId>(c.id), CVector3(3, 0, 1), CVector3(0.5f, 0.5f, 0.5f));
        const CVector3 from(0, 0, 1), to(5, 0, 1);
        EXPECT_EQ(Vision(from, to), c.blocksSight) << c.id;
        EXPECT_EQ(Collision(from, to), c.blocksMovement) << c.id;
        if (c.blocksMovement) {
            EXPECT_NEAR(Distance(from, to), 2.5f, 1e-3f) << c.id;
            EXPECT_FALSE(Vision(from, to, &box.object)) << c.id << " ignored";
            EXPECT_FALSE(Collision(from, to, &box.object)) << c.id << " ignored";
        } else {
            EXPECT_EQ(Distance(from, to), -1.0f) << c.id;
        }
        // At y = 2 the line passes well outside the box, which reaches only to y = 0.5.
        EXPECT_FALSE(Collision(CVector3(0, 2, 1), CVector3(5, 2, 1))) << c.id << " beside it";
    }
}

// Seen from x = 0 the near faces are at 3.5, 1.5 and 0.5, and the wall is at 6. The box at 0.5 has
// id 14 and does not count, so the answer is 1.5; stopping at the first box created would give
// 3.5.
TEST_F(EnvironmentLines, TheDistanceIsTheNearestOfTheWorldAndTheObjects) {
    MakeWorld();
    scene_level::StaticBox nearer(static_cast<EClsnId>(2), CVector3(4, 0, 1), CVector3(0.5f, 0.5f, 0.5f));
    scene_level::StaticBox farther(static_cast<EClsnId>(2), CVector3(2, 0, 1), CVector3(0.5f, 0.5f, 0.5f));
    scene_level::StaticBox passable(static_cast<EClsnId>(14), CVector3(1, 0, 1), CVector3(0.5f, 0.5f, 0.5f));
    EXPECT_NEAR(Distance(CVector3(0, 0, 1), CVector3(10, 0, 1)), 1.5f, 1e-3f);
    // Coming from x = 10 the wall at 6 is met after 4 units, and the segment ends at 5, before it
    // reaches the box that spans 3.5 to 4.5.
    EXPECT_NEAR(Distance(CVector3(10, 0, 1), CVector3(5, 0, 1)), 4.0f, 1e-3f) << "from beyond the wall";
}

} // namespace environment_lines_test
