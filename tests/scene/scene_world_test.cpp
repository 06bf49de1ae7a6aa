// The scene with a real level: a capsule character falls onto a collision-database floor held by a
// world volume, through the whole frame protocol, the broad phase, the narrow phase and the solver.
#include "scene_fixture.h"
#include "scene_nodes.h"

#include "tests/support/scene_level.h"
#include "tools/cdb/cdb_scenes.h"

#include <gtest/gtest.h>

namespace {

using namespace scene_test;

class SceneWorld : public BroadPhaseTest {
protected:
    void SetUp() override {
        BroadPhaseTest::SetUp();
        *CollisionTableEntry(CLSN_WORLD, ID_SOLID) = 1;
    }
};

TEST_F(SceneWorld, ACapsuleFallingOntoTheFloorComesToRestOnIt) {
    for (float dt : {1.0f, 2.5f, 6.0f}) {
        CScene scene;
        scene_level::Level level({tools::cdb::write(tools::cdb::floor_scene())});
        ASSERT_TRUE(level.m_ok);
        scene_level::Walker walker(ID_SOLID);
        scene.Add(level);
        scene.Add(walker);
        level.WriteExtents();
        walker.Place(CVector3(1, 1, 2));
        for (float t = 0; t < 240; t += dt)
            scene.Update(dt);
        CVector3 feet;
        walker.GetPosition(feet);
        EXPECT_GT(walker.m_contacts, 0) << "dt " << dt;
        EXPECT_NEAR(feet.z, 0.0f, 0.02f) << "dt " << dt;
        EXPECT_NEAR(feet.x, 1.0f, 1e-4f) << "dt " << dt;
        EXPECT_EQ(walker.m_velocity.z, 0.0f) << "dt " << dt;
        scene.Reset();
    }
}

} // namespace
