// Level 5_1's shaft: the opening in the first room's floor beside player 0's start and the shaft
// under it are there from the level's start, nine units deep, within reach of player 1.

#include "tests/gameloop/level_fixture.h"

#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/UserInterface/staticscreen.h"
#include "source/volume/collision.h"
#include "tests/support/coop_program.h"

#include <algorithm>

namespace sample_coop_shaft_test {

using gameloop_test::LevelTest;

class SampleCoopShaft : public LevelTest {
protected:
    void TearDown() override {
        CSoldierObject::ResetClassPartitions();
        LevelTest::TearDown();
    }
    // Where a drop from (x, y, 0) straight down first meets the level; 100 when it meets nothing.
    static float DropLandsAt(float x, float y) {
        CWorldObject* world = g_scene.GetWorld();
        const IVolume* volume = world ? world->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0) : nullptr;
        if (!volume) return -100.0f;
        CCollision hit;
        if (volume->TestCollision(CLine3(CVector3(x, y, 0.0f), CVector3(x, y, -30.0f)), hit, true) !=
            CLSN_STATE_CONTACT)
            return 100.0f;
        float highest = -100.0f;
        for (const SClsnContact* c = hit.GetContacts(); c; c = c->m_pNext) highest = std::max(highest, c->m_point.z);
        return highest;
    }
};

TEST_F(SampleCoopShaft, TheShaftBesidePlayerZeroIsThereFromTheStart) {
    shooter_test::ScopedCoopProgram program(true);
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleCoopLevel5_1());
    ASSERT_NE(g_pPlayers[1], nullptr);
    EXPECT_FLOAT_EQ(DropLandsAt(-1.0f, -10.0f), -2.0f) << "player 0 stands on the floor";
    EXPECT_FLOAT_EQ(DropLandsAt(-2.7f, -10.0f), -11.0f) << "the shaft's bottom, nine units down";
    EXPECT_FLOAT_EQ(DropLandsAt(-3.8f, -10.0f), -2.0f) << "the floor goes on by the left wall";
    CVector3 partner;
    g_pPlayers[1]->GetPosition(partner);
    EXPECT_LT(partner.Distance(CVector3(-2.7f, -10.0f, -11.0f + CPlayerObject::CAPSULE_RADIUS)), 12.0f)
        << "a fall into the shaft stays within the catch-up distance of player 1";
}

} // namespace sample_coop_shaft_test
