// Level 1_1's tank, built from its definition as the object-creation code will build it: the sub-objects
// hang from their parents' nodes, the gun fires from its muzzle, and a player riding the turret
// without hiding the weapon turns with it while keeping its own view control.

#include "tests/gameloop/level_fixture.h"

#include "source/Character/animation.h"
#include "source/compartment/compartment.h"
#include "source/game_logic/gameloop.h"
#include "source/object/hierobject.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/object/tankobject.h"
#include "source/object/worldobject.h"
#include "source/scene/destructorqueue.h"
#include "source/system/crc.h"
#include "source/UserInterface/staticscreen.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "tools/level/sample_disc.h"
#include "tools/objects/sample_objects.h"

#include <cmath>
#include <memory>

namespace sample_tank_test {

namespace objects = tools::objects;
using gameloop_test::LevelTest;

constexpr float kTankPi = 3.14159265f;

// Adds the animation system to the level fixture: it starts after the base set-up and stops before
// the base tear-down, so it only runs while the level fixture is up.
class SampleTank : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        Norv::Character::Animation::Init();
    }
    void TearDown() override {
        Norv::Character::Animation::Shutdown();
        CSoldierObject::ResetClassPartitions();
        LevelTest::TearDown();
    }
};

// The definition is looked up by the checksum of its name, and the part index picks the piece. The
// result is nullptr both when nothing was allocated and when the object is not a hierarchical one.
CHierObject* AllocatePart(int part) {
    CStaticObject* object =
        CStaticObjectFactory::AllocateStaticObject(int(GetStringCRC(objects::kSampleTankName)), part, nullptr);
    return object ? object->AsHierObject() : nullptr;
}

// The result lies between -pi and pi, so the difference of two yaws can be off by a full turn and
// has to be wrapped before it is compared.
float TankYaw(const CMatrix& m) {
    return std::atan2(m.m[1], m.m[0]);
}

TEST_F(SampleTank, BuiltFromItsDefinitionItFiresAndCarriesASeatedPlayer) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());

    // Pool counts from before the first allocation; the end of the test expects the same numbers
    // once the tank is cleaned up.
    const int tanksBefore = CStaticObjectFactory::m_TankObjectFactory.GetUsedCount();
    const int partsBefore = CStaticObjectFactory::m_HierObjectFactory.GetUsedCount();
    CHierObject* parts[objects::kSampleTankParts] = {};
    for (int i = 0; i < objects::kSampleTankParts; ++i) {
        parts[i] = AllocatePart(i);
        ASSERT_NE(parts[i], nullptr) << i;
    }
    CTankObject* tank = parts[objects::kSampleTankHull]->AsHierTankObject();
    ASSERT_NE(tank, nullptr) << "the definition's tank flag makes the hull a tank";
    EXPECT_EQ(parts[objects::kSampleTankTurret]->AsHierTankObject(), nullptr);

    const CVector3 place(4, 6, 0);
    tank->m_matrix.SetPos(place);
    // The hull is its own root, so it is passed to its own Init with no parent node.
    tank->Init(tank, 0, 0, 0, place);
    struct Link {
        int part, parent;
        const char* node;
    };
    // Parents come before children: the turret is initialised on the hull before the gun and the
    // machine gun name it as their parent.
    const Link links[] = {{objects::kSampleTankTurret, objects::kSampleTankHull, objects::kSampleTankTurretNode},
                          {objects::kSampleTankGun, objects::kSampleTankTurret, objects::kSampleTankGunNode},
                          {objects::kSampleTankMG, objects::kSampleTankTurret, objects::kSampleTankMGNode}};
    for (const Link& l : links)
        parts[l.part]->Init(tank, l.part, l.parent, int(GetStringCRC(l.node)), CVector3());
    EXPECT_TRUE(tank->AddWeapon(0, GetStringCRC(objects::kSampleTankGunWeapon)));
    EXPECT_TRUE(tank->AddWeapon(1, GetStringCRC(objects::kSampleTankMGWeapon)));
    EXPECT_EQ(tank->GetWeapon(0)->m_bulletClsnId, CTankObject::CLSN_TANK_BULLET) << "a rocket";
    EXPECT_EQ(tank->GetWeapon(1)->m_bulletClsnId, CTankObject::CLSN_TANK_PROJECTILE) << "rifle rounds";
    // A weapon added to a slot that holds one replaces it, and the one replaced goes back to the pool;
    // so does the one of a slot emptied with no weapon.
    CDestructorQueue::Execute();
    CGameObjectFactory& weaponPool = g_WeaponFactory.GetPool();
    // Counted after the queue has run, so weapons still waiting for destruction do not distort the
    // baseline.
    const int weaponsHeld = weaponPool.GetUsedCount();
    CWeapon* first = tank->GetWeapon(0);
    EXPECT_TRUE(tank->AddWeapon(0, GetStringCRC(objects::kSampleTankGunWeapon)));
    EXPECT_NE(tank->GetWeapon(0), first);
    CDestructorQueue::Execute();
    EXPECT_EQ(weaponPool.GetUsedCount(), weaponsHeld) << "the replaced weapon is back in the pool";
    EXPECT_TRUE(tank->AddWeapon(2, GetStringCRC(objects::kSampleTankMGWeapon)));
    // Slot 2 gained one weapon and loses it again, so the count below must match the baseline.
    // Emptying a slot returns false even though it takes effect.
    EXPECT_FALSE(tank->AddWeapon(2, CTankObject::WEAPON_NONE));
    EXPECT_EQ(tank->GetWeapon(2), nullptr);
    CDestructorQueue::Execute();
    EXPECT_EQ(weaponPool.GetUsedCount(), weaponsHeld) << "the emptied slot's weapon is back in the pool";
    // FireSubObject is given a part, not a slot; this mapping leads from the gun part to weapon 0,
    // whose fire origin is read below.
    tank->MapWeaponSlot(objects::kSampleTankGun, 0);
    tank->MapWeaponSlot(objects::kSampleTankMG, 1);
    tank->InitAI();
    ASSERT_NE(tank->GetAIObject(), nullptr);

    tank->BeginUpdate(1.0f);
    tank->AttemptUpdate(1.0f);
    tank->CommitUpdate();
    tank->FireSubObject(objects::kSampleTankGun);
    const CVector3 muzzle = tank->GetWeapon(0)->m_fireOrigin;
    // The hull stands at (4, 6, 0) and nothing has turned yet, so the node offsets simply add up:
    // y is 6 + 1 + 2.5 = 9.5 and z is 1.5 + 0.3 = 1.8.
    EXPECT_NEAR(muzzle.x, 4.0f, 1e-4f);
    EXPECT_NEAR(muzzle.y, 6.0f + 1.0f + 2.5f, 1e-4f) << "turret node, gun node, muzzle";
    EXPECT_NEAR(muzzle.z, 1.5f + 0.3f, 1e-4f);

    // A player rides the turret with its weapon in hand; the turret turns 0.2 a tick.
    std::unique_ptr<CPlayerObject> player(new CPlayerObject);
    // A heading other than zero shows that the turret's turn is added to the player's own heading
    // and does not replace it.
    player->m_heading = 1.0f;
    CHierObject* turret = parts[objects::kSampleTankTurret];
    ASSERT_TRUE(turret->AttachObject(player.get(), int(GetStringCRC(objects::kSampleTankSeatNode)), false));
    EXPECT_FALSE(player->m_stateFlags2 & CPlayerObject::PF2_WEAPON_HIDDEN);
    // Three ticks turn 0.6 in all, well short of 2.0, so each tick should show a full step.
    turret->RotateFromScript(CVector3(0, 0, -0.2f), CVector3(0, 0, -2.0f), static_cast<EBSEventEnum>(-1));
    for (int tick = 1; tick <= 3; ++tick) {
        const float before = TankYaw(turret->m_matrix);
        tank->BeginUpdate(1.0f);
        tank->AttemptUpdate(1.0f);
        // The player updates after the tank's attempt, so it follows the turret's new pose within
        // the same tick.
        player->AttemptUpdate(1.0f);
        tank->CommitUpdate();
        float turned = TankYaw(turret->m_matrix) - before;
        // A step across the half turn, say from -3.1 to 2.983, gives 6.083, which wraps to -0.2.
        turned = std::remainder(turned, 2.0f * kTankPi);
        EXPECT_NEAR(std::fabs(turned), 0.2f, 1e-3f) << tick;
        // The turn adds up over the ticks: after tick 3 the heading should differ from 1.0 by
        // three steps, compared modulo a full turn.
        EXPECT_NEAR(std::remainder(player->m_heading - 1.0f - turned * float(tick), 2.0f * kTankPi), 0.0f, 1e-3f)
            << "the seat's yaw follows the turret, tick " << tick;
        const CVector3 seat = turret->m_matrix.TransformPoint(CVector3(0, -0.5f, 0.8f));
        EXPECT_NEAR(player->m_tmLocalToWorld.GetPos().x, seat.x, 1e-4f) << tick;
        EXPECT_NEAR(player->m_tmLocalToWorld.GetPos().y, seat.y, 1e-4f) << tick;
        EXPECT_TRUE(player->m_stateFlags2 & CPlayerObject::PF2_INPUT_ENABLED) << "its own view control stays";
    }
    // The test owns the player through its unique_ptr, so it leaves the seat before the turret is
    // cleaned up.
    turret->DetachObject(player.get());

    // Cleaning up the root also gives back the turret and both guns, so the pointers in parts must
    // not be used after this.
    tank->CleanUp();
    EXPECT_EQ(CStaticObjectFactory::m_TankObjectFactory.GetUsedCount(), tanksBefore);
    EXPECT_EQ(CStaticObjectFactory::m_HierObjectFactory.GetUsedCount(), partsBefore);
    g_pWorld->ReleaseAll();
}

} // namespace sample_tank_test
