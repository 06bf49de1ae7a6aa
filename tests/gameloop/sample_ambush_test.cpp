// Level 1_1's ambush, played as docs/examples/soldiers.input plays it: the player steps into the
// ambush trigger behind and left of the start and back, and 15 seconds after the soldiers wake
// soldier 1 is in cover at A within 0.3 of its place, soldier 2 stands at gun 2's point with the
// point claimed and used and has fired the gun, and the player has been hit.

#include "tests/gameloop/level_fixture.h"

#include "source/ai_core/ai.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/coverpoint.h"
#include "source/ai_core/coverpointbehavior.h"
#include "source/ai_core/mmgbehavior.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/Character/animation.h"
#include "source/display/light.h"
#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/weapons/weapon.h"
#include "source/UserInterface/staticscreen.h"
#include "tools/property/ai_points.h"
#include "tools/property/property_writer.h"
#include "tools/weapons/sample_weapons.h"

#include <algorithm>
#include <string>

namespace sample_ambush_test {

namespace property = tools::property;

// Where docs/examples/soldiers.input leaves the player after its walk back: a step behind and left of
// the start.
constexpr float kWatchAt[2] = {-0.46f, -0.3f};

class SampleAmbush : public gameloop_test::SampleCharacterLevelTest {
protected:
    // The soldier spawned nearest to `at` (on the ground plane).
    static CSoldierObject* SoldierNear(const float at[3]) {
        for (BSGO_Basic* o = g_pGermanList; o; o = o->m_pNext) {
            ISceneNode* node = o->GetSceneNode();
            CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
            if (soldier && soldier->m_tmLocalToWorld.GetPos().DistanceXY(CVector3(at[0], at[1], 0.0f)) < 0.5f)
                return soldier;
        }
        return nullptr;
    }
    static TriggerObject* Trigger(unsigned number) {
        return static_cast<int>(number) < g_pNumTriggers ? &g_pTriggerObjects[number] : nullptr;
    }
    // Moves player 0 to (x, y) on the floor, facing +y.
    static void PlacePlayer(CPlayerObject* player, float x, float y) {
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(x, y, property::kSampleStartZ));
        player->SetTMLocalToWorld(m);
    }
};

TEST_F(SampleAmbush, TheSoldiersTakeCoverAndManTheGunAndHitThePlayer) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    Frames(30);
    CSoldierObject* first = SoldierNear(property::kSampleSoldierAt);
    CSoldierObject* second = SoldierNear(property::kSampleSoldier2At);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CPlayerObject* player = g_scene.GetPlayer(0);
    ASSERT_NE(player, nullptr);
    CAISoldierObject* ai1 = first->GetAIObject() ? first->GetAIObject()->AsAISoldierObject() : nullptr;
    CAISoldierObject* ai2 = second->GetAIObject() ? second->GetAIObject()->AsAISoldierObject() : nullptr;
    ASSERT_NE(ai1, nullptr);
    ASSERT_NE(ai2, nullptr);
    // Every soldier carries the weapon it fires mounted guns with.
    static_assert(CSoldierObject::kMountedGunWeaponCrc == tools::weapons::kSoldierMountedGunCrc);
    EXPECT_NE(second->m_mmgWeapon, nullptr);
    const float health = player->m_bsgoPlayer.GetScriptFloat(BSGO_WORD_HEALTH);

    // Before the ambush the soldiers stand where they were made and nobody fights.
    Frames(400);
    EXPECT_LT(first->m_tmLocalToWorld.GetPos().DistanceXY(CVector3(property::kSampleSoldierAt[0],
                                                                   property::kSampleSoldierAt[1], 0.0f)),
              0.1f);
    EXPECT_EQ(player->m_bsgoPlayer.GetScriptFloat(BSGO_WORD_HEALTH), health);
    EXPECT_NE(ai1->GetCurrentBehavior(), &ai1->m_coverPoint);
    EXPECT_NE(ai2->GetCurrentBehavior(), &ai2->m_mountedMachineGun);

    TriggerObject* a = nullptr;
    for (int i = 0; i < g_pNumTriggers && !a; ++i)
        if (g_pTriggerObjects[i].IsFlexible() && g_pTriggerObjects[i].GetClassName() &&
            std::string(g_pTriggerObjects[i].GetClassName()) == property::kCoverPointClass &&
            g_pTriggerObjects[i].GetID() == property::kSampleCoverPointIds[0])
            a = &g_pTriggerObjects[i];
    ASSERT_NE(a, nullptr);
    CVector3 stand;
    CCoverPoint(a).GetModifiedPosition(stand);
    TriggerObject* point = Trigger(property::kSampleGun2WayPointTriggerNumber);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetInt("MMGLink"), property::kSampleGun2Link);
    CStaticObject* gun = CMountedMachineGunBehavior::GetGunByLinkCode(property::kSampleGun2Link);
    ASSERT_NE(gun, nullptr) << "gun 2's script registered it under its link";
    const CVector3 gunPoint(property::kSampleGun2PointAt[0], property::kSampleGun2PointAt[1], 0.0f);

    // A few steps into the trigger and back, as the example walks: the soldiers wake as the player
    // walks in. For the next 15 seconds, once soldier 1 is at A it stays in cover there, and once
    // soldier 2 holds gun 2's point it keeps it.
    const size_t reportsBefore = gameloop_test::Reports().size();
    PlacePlayer(player, property::kSampleAmbushTriggerAt[0], property::kSampleAmbushTriggerAt[1]);
    Frames(20);
    PlacePlayer(player, kWatchAt[0], kWatchAt[1]);
    bool atA = false, leftA = false, atGun = false, leftGun = false;
    for (int frame = 20; frame < 15 * 60; ++frame) {
        Frames(1);
        const bool inCover = ai1->GetCurrentBehavior() == &ai1->m_coverPoint &&
                             ai1->m_coverPoint.GetCoverPoint().GetTrigger() == a;
        const bool there = inCover && first->m_tmLocalToWorld.GetPos().DistanceXY(stand) < 0.3f;
        leftA = leftA || (atA && !inCover);
        atA = atA || there;
        const bool holding = ai2->GetCurrentBehavior() == &ai2->m_mountedMachineGun &&
                             ai2->m_mountedMachineGun.DoIOwnMMG(point);
        leftGun = leftGun || (atGun && !holding);
        atGun = atGun || (holding && ai2->m_mountedMachineGun.m_arrived == 1);
    }
    EXPECT_TRUE(atA);
    EXPECT_FALSE(leftA) << "soldier 1 stays behind A";
    EXPECT_TRUE(atGun);
    EXPECT_FALSE(leftGun) << "soldier 2 keeps the gun";

    // 15 seconds after they woke: soldier 1 in cover within 0.3 of A, soldier 2 at gun 2's point,
    // which it holds and is marked used, having fired the gun; soldier 1 holds no gun point.
    EXPECT_EQ(ai1->GetCurrentBehavior(), &ai1->m_coverPoint);
    EXPECT_EQ(ai1->m_coverPoint.GetCoverPoint().GetTrigger(), a) << "A";
    EXPECT_LT(first->m_tmLocalToWorld.GetPos().DistanceXY(stand), 0.3f);
    EXPECT_EQ(ai2->GetCurrentBehavior(), &ai2->m_mountedMachineGun);
    EXPECT_TRUE(ai2->m_mountedMachineGun.DoIOwnMMG(point));
    EXPECT_EQ(ai2->m_mountedMachineGun.m_arrived, 1);
    EXPECT_TRUE(IsMGUsed(point));
    EXPECT_LT(second->m_tmLocalToWorld.GetPos().DistanceXY(gunPoint), 0.3f);
    // Its last shot left gun 2 toward the player.
    ASSERT_NE(second->m_mmgWeapon, nullptr);
    CMatrix gunAt;
    gun->GetTMLocalToWorld(gunAt);
    CVector3 playerAt;
    player->GetPosition(playerAt);
    CVector3 toPlayer = playerAt - gunAt.GetPos();
    toPlayer.Normalize();
    EXPECT_GT(second->m_mmgWeapon->m_fireDir.Dot(toPlayer), 0.98f) << "soldier 2 fires gun 2 at the player";
    EXPECT_FALSE(ai1->m_mountedMachineGun.DoIOwnMMG(point));
    // The player was hit; the walk to cover was logged once.
    EXPECT_LT(player->m_bsgoPlayer.GetScriptFloat(BSGO_WORD_HEALTH), health);
    const std::string reports = gameloop_test::Reports().substr(reportsBefore);
    size_t walks = 0;
    for (size_t at = reports.find("walking to coverpoint"); at != std::string::npos;
         at = reports.find("walking to coverpoint", at + 1))
        ++walks;
    EXPECT_EQ(walks, 1u) << reports;

    // The gun's flash is drawn at its muzzle, where the rounds leave, in the frames soldier 2 fires
    // the gun: the frame's draw comes after the script fired it, and clears the shot.
    CStaticObject* flash = second->m_mmgWeapon->m_pMuzzleFlash;
    ASSERT_NE(flash, nullptr);
    int flashed = 0;
    for (int frame = 0; frame < 90; ++frame) {
        CMatrix away;
        away.GetSlot(0);
        away.SetPos(CVector3(0.0f, 0.0f, -1000.0f));
        flash->SetTMLocalToWorld(away);
        Frames(1); // the update, then the draw
        CMatrix drawn;
        flash->GetTMLocalToWorld(drawn);
        flashed += drawn.GetPos().Distance(second->m_mmgWeapon->m_fireOrigin) < 0.01f ? 1 : 0;
        EXPECT_EQ(second->m_mmgFiredThisFrame, 0) << "the draw clears the shot";
    }
    EXPECT_GT(flashed, 3) << "soldier 2 fires in bursts";
}

} // namespace sample_ambush_test
