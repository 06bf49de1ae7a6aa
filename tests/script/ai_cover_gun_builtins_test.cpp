// The cover-point, mounted-gun, buddy and gag built-ins over soldiers with AI object doubles that
// carry the real behaviours: rows reach the behaviour of their type and do nothing without it, the
// force rows re-enable it, cover points are invalidated by id (never by 0) and matched by id, guns
// and feeders by link code, the player who mounts a gun in single player and in a match, the gun put
// back to its placed pose, point flags and hands.
#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/coverpoint.h"
#include "source/ai_script/bifuncs.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "tests/script/ai_rows_fixture.h"

#include <cstring>

namespace ai_cover_gun_builtins_test {

using aitest::Soldier;

class AICoverGunRows : public aitest::AIRowsTest {
public:
    void SetUp() override {
        AIRowsTest::SetUp();
        g_bCoopMultiplayer = 0;
        g_scene.Reset();
        CCoverpointBehavior::ResetCoverpoints();
        CMountedMachineGunBehavior::DeregisterAllGuns();
        CMountedMachineGunBehavior::DeregisterAllFeeders();
    }
    void TearDown() override {
        g_scene.Reset();
        CCoverpointBehavior::ResetCoverpoints();
        CMountedMachineGunBehavior::DeregisterAllGuns();
        CMountedMachineGunBehavior::DeregisterAllFeeders();
        CBuddyFollowBehavior::RegisterBuddyFollowObject(nullptr, 0, 0, 0, 0);
        for (auto& g : m_guns)
            if (g->GetScriptObject()) host->destroy(g->GetScriptObject());
        m_guns.clear();
        AIRowsTest::TearDown();
    }
    // A soldier whose AI object carries the three behaviours in its attack list.
    Soldier& Armed(const CVector3& at) {
        Soldier& s = MakeSoldier(at);
        s.ai->AddBehaviorToList(AI_STATE_ATTACK, &m_cover.emplace_back());
        s.ai->AddBehaviorToList(AI_STATE_ATTACK, &m_gun.emplace_back());
        s.ai->AddBehaviorToList(AI_STATE_ATTACK, &m_buddy.emplace_back());
        return s;
    }
    CCoverpointBehavior& Cover(Soldier& s) { return *CoverBehaviorOf(s.ai.get()); }
    CMountedMachineGunBehavior& Gun(Soldier& s) { return *GunBehaviorOf(s.ai.get()); }
    // A gun with a script object on trigger k.
    CStaticObject& MakeGun(int k) {
        m_guns.push_back(std::make_unique<CStaticObject>());
        CStaticObject& gun = *m_guns.back();
        gun.SetScript(host->start("Soldier", &Trigger(k)));
        return gun;
    }

    std::deque<CCoverpointBehavior> m_cover;
    std::deque<CMountedMachineGunBehavior> m_gun;
    std::deque<CBuddyFollowBehavior> m_buddy;
    std::vector<std::unique_ptr<CStaticObject>> m_guns;
};

TEST_F(AICoverGunRows, BehaviourRowsReachTheirBehaviourOrDoNothing) {
    Soldier& bare = MakeSoldier(CVector3(0, 0, 0));
    Soldier& armed = Armed(CVector3(5, 0, 0));
    // Every row on a soldier without behaviours (or with no AI object, or a stale word) is harmless.
    Soldier& noAI = MakeSoldier(CVector3(1, 0, 0), false);
    for (s32 who : {bare.word(), noAI.word(), 0, 0x5555550}) {
        for (BSBuiltInFunction f : {BIFunc_ArrivedAtCoverpoint, BIFunc_EndCoverpoint, BIFunc_ArrivedAtMMG,
                                    BIFunc_CantReachMMG, BIFunc_HitFromBehindMMG, BIFunc_BuddyCantReachTarget,
                                    BIFunc_BuddyFinishedMovingAway})
            Call(f, {who}, false, nullptr, nullptr);
        Call(BIFunc_SetDistances, {who, F(1), F(2), F(3), F(4)}, false, nullptr, nullptr);
    }
    for (Soldier* s : {&bare, &noAI}) {
        EXPECT_EQ(Call(BIFunc_AIStartCoverPointWalk, {}, true, *s), 0);
        for (BSBuiltInFunction f : {BIFunc_AIStopCoverPointWalk, BIFunc_AIForceToClosestCoverPoint,
                                    BIFunc_AIForceToClosestMMG, BIFunc_AIForceToMMGFeeder})
            Call(f, {}, false, *s);
    }

    Call(BIFunc_ArrivedAtCoverpoint, {armed.word()}, false, nullptr, nullptr);
    Call(BIFunc_EndCoverpoint, {armed.word()}, false, nullptr, nullptr);
    EXPECT_TRUE(Cover(armed).m_arrived);
    EXPECT_TRUE(Cover(armed).m_end);
    Call(BIFunc_ArrivedAtMMG, {armed.word()}, false, nullptr, nullptr);
    Call(BIFunc_CantReachMMG, {armed.word()}, false, nullptr, nullptr);
    Call(BIFunc_HitFromBehindMMG, {armed.word()}, false, nullptr, nullptr);
    EXPECT_EQ(Gun(armed).m_arrived, 1);
    EXPECT_TRUE(Gun(armed).m_cantReach);
    EXPECT_TRUE(Gun(armed).m_hitFromBehind);
    Call(BIFunc_SetDistances, {armed.word(), F(1), F(2), F(3), F(4)}, false, nullptr, nullptr);
    EXPECT_EQ(m_buddy.back().m_stopDistance, 1.0f);
    EXPECT_EQ(m_buddy.back().m_stopAttackDistance, 4.0f);
    Call(BIFunc_BuddyCantReachTarget, {armed.word()}, false, nullptr, nullptr);
    EXPECT_TRUE(m_buddy.back().m_cantReach);
    Call(BIFunc_RegisterBuddyFollowObject, {bare.word(), F(5), F(6), F(7), F(8)}, false, nullptr, nullptr);
    EXPECT_EQ(CBuddyFollowBehavior::m_pBuddyFollowObject, bare.script);
    EXPECT_EQ(CBuddyFollowBehavior::m_defaultMoveThreshold, 6.0f);

    // The force rows enable a behaviour the script had switched off before forcing it.
    armed.ai->DisableBehavior(BEHAVIOR_COVER_POINT);
    armed.ai->DisableBehavior(BEHAVIOR_MOUNTED_MACHINE_GUN);
    Call(BIFunc_AIForceToClosestCoverPoint, {}, false, armed);
    EXPECT_TRUE(armed.ai->IsBehaviorEnabled(BEHAVIOR_COVER_POINT));
    EXPECT_TRUE(Cover(armed).m_forced);
    Call(BIFunc_AIForceToMMGFeeder, {}, false, armed);
    EXPECT_TRUE(armed.ai->IsBehaviorEnabled(BEHAVIOR_MOUNTED_MACHINE_GUN));
    EXPECT_FALSE(Gun(armed).m_forced) << "the feeder row does not force the gun";
    Call(BIFunc_AIForceToClosestMMG, {}, false, armed);
    EXPECT_TRUE(Gun(armed).m_forced);
}

TEST_F(AICoverGunRows, CoverPointsByIdAndObject) {
    MakeTrigger(CVector3(0, 0, 0)).SetInt("ID", 5);
    MakeTrigger(CVector3(4, 0, 0)).SetInt("ID", 5);
    MakeTrigger(CVector3(8, 0, 0)).SetInt("ID", 0);
    MakeTrigger(CVector3(9, 0, 0)).SetInt("ID", 0);
    MakeTrigger(CVector3(9, 0, 0)).SetInt("ID", 6);
    std::vector<BSObject*> points;
    for (int k = 0; k < 5; k++) {
        points.push_back(host->start("Soldier", &Trigger(k)));
        Call(BIFunc_RegisterCoverpoint, {}, false, points.back(), nullptr);
        CCoverPoint(&Trigger(k)).InitFlags();
    }
    Call(BIFunc_AIInvalidateCoverPointByID, {0}, false, nullptr, nullptr);
    for (int k = 0; k < 5; k++) EXPECT_TRUE(CCoverPoint(&Trigger(k)).IsValid()) << "id 0 invalidates nothing";
    Call(BIFunc_AIInvalidateCoverPointByID, {5}, false, nullptr, nullptr);
    EXPECT_FALSE(CCoverPoint(&Trigger(0)).IsValid());
    EXPECT_FALSE(CCoverPoint(&Trigger(1)).IsValid());
    EXPECT_TRUE(CCoverPoint(&Trigger(4)).IsValid());
    Call(BIFunc_AIInvalidateCoverPoint, {Word(points[4])}, false, nullptr, nullptr);
    EXPECT_FALSE(CCoverPoint(&Trigger(4)).IsValid());

    Soldier& noTrigger = MakeSoldier(CVector3(0, 0, 0), false);
    struct Case {
        int a, b;
        s32 expected;
    } cases[] = {{0, 1, 1}, {0, 0, 1}, {2, 3, 0}, {2, 2, 0}, {0, 4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Call(BIFunc_AIMatchObjectID, {Word(points[c.a]), Word(points[c.b])}, true, nullptr, nullptr),
                  c.expected)
            << c.a << " " << c.b;
    EXPECT_EQ(Call(BIFunc_AIMatchObjectID, {Word(points[0]), noTrigger.word()}, true, nullptr, nullptr), 0);
    for (BSObject* p : points) host->destroy(p);
}

TEST_F(AICoverGunRows, GunsAndFeedersByLinkCode) {
    CMatrix placed;
    placed.SetRight(CVector3(0, 1, 0));
    placed.SetFront(CVector3(-1, 0, 0));
    placed.SetUp(CVector3(0, 0, 1));
    placed.SetPos(CVector3(3, 4, 5));
    MakeTrigger(CVector3(0, 0, 0)).SetMatrix(placed);
    CStaticObject& gun = MakeGun(0);
    Call(BIFunc_RegisterMountedMachineGun, {7}, false, gun.GetScriptObject(), &gun);
    EXPECT_EQ(Call(BIFunc_GetMountedMachineGunByLinkCode, {7}, true, nullptr, nullptr), Word(gun.GetScriptObject()));
    EXPECT_EQ(Call(BIFunc_GetMountedMachineGunByLinkCode, {8}, true, nullptr, nullptr), 0);
    Soldier& prop = MakeSoldier(CVector3(0, 0, 0), false);
    Call(BIFunc_RegisterMountedMachineGun, {9}, false, prop.script, &prop.node);
    EXPECT_EQ(Call(BIFunc_GetMountedMachineGunByLinkCode, {9}, true, nullptr, nullptr), 0) << "only a static object";

    // Reset puts the gun back to its trigger's pose; an unknown link changes nothing.
    CMatrix turned;
    turned.SetPos(CVector3(30, 0, 0));
    gun.SetTMLocalToWorld(turned);
    Call(BIFunc_ResetMMG, {8}, false, nullptr, nullptr);
    CVector3 at;
    gun.GetPosition(at);
    EXPECT_EQ(at.x, 30.0f);
    Call(BIFunc_ResetMMG, {7}, false, nullptr, nullptr);
    gun.GetPosition(at);
    EXPECT_EQ(at.x, 3.0f);
    EXPECT_EQ(at.z, 5.0f);

    Soldier& feeder = MakeSoldier(CVector3(0, 0, 0));
    Call(BIFunc_RegisterMMGFeeder, {7}, false, feeder);
    EXPECT_EQ(Call(BIFunc_GetMMGFeederByLinkCode, {7}, true, nullptr, nullptr), feeder.word());
    EXPECT_EQ(Call(BIFunc_GetMMGFeederByLinkCode, {6}, true, nullptr, nullptr), 0);
    Call(BIFunc_DeregisterMountedMachineGun, {7}, false, nullptr, nullptr);
    EXPECT_EQ(Call(BIFunc_GetMountedMachineGunByLinkCode, {7}, true, nullptr, nullptr), 0);

    // The point's flag word: the mask set and cleared in the run-time bits; the bits that say what
    // the trigger is stay as they are (a flexible trigger read as a fixed one would crash).
    const u32 kind = Trigger(0).m_uFlags & 0xFFFF0000u;
    ASSERT_NE(kind & TRIGGER_FLEXIBLE, 0u);
    Trigger(0).m_uFlags = kind | 1u;
    Call(BIFunc_SetMGWaypointFlag, {0x30, 1}, false, gun.GetScriptObject(), &gun);
    EXPECT_EQ(Trigger(0).m_uFlags, kind | 0x31u);
    Call(BIFunc_SetMGWaypointFlag, {0x11, 0}, false, gun.GetScriptObject(), &gun);
    EXPECT_EQ(Trigger(0).m_uFlags, kind | 0x20u);
    Call(BIFunc_SetMGWaypointFlag, {static_cast<s32>(0xFFFF0000u), 0}, false, gun.GetScriptObject(), &gun);
    Call(BIFunc_SetMGWaypointFlag, {static_cast<s32>(TRIGGER_MG_WAYPOINT), 1}, false, gun.GetScriptObject(), &gun);
    EXPECT_EQ(Trigger(0).m_uFlags, kind | 0x20u);
}

TEST_F(AICoverGunRows, WhoMountsTheGun) {
    MakeTrigger(CVector3(0, 0, 0));
    CStaticObject& gun = MakeGun(0);
    Call(BIFunc_RegisterMountedMachineGun, {7}, false, gun.GetScriptObject(), &gun);
    CPlayerObject near, far;
    near.SetPosition(CVector3(1, 0, 0));
    far.SetPosition(CVector3(20, 0, 0));
    g_scene.AddPlayer(&far);
    g_scene.AddPlayer(&near);
    auto mounting = [](const CPlayerObject& p) { return p.IsMountingGun() || p.IsOnMountedGun(); };

    // Single player: player 0 (the one added first), whoever calls.
    Call(BIFunc_AttachPlayerToMountedMachineGun, {7, 1}, false, gun.GetScriptObject(), &gun);
    EXPECT_TRUE(mounting(far));
    EXPECT_FALSE(mounting(near));
    Call(BIFunc_AttachPlayerToMountedMachineGun, {7, 0}, false, gun.GetScriptObject(), &gun);
    EXPECT_FALSE(mounting(far));
    Call(BIFunc_AttachPlayerToMountedMachineGun, {7, 0}, false, gun.GetScriptObject(), &gun);
    EXPECT_FALSE(mounting(far)) << "a rider never mounted stays off";
    Call(BIFunc_AttachPlayerToMountedMachineGun, {8, 1}, false, gun.GetScriptObject(), &gun);
    EXPECT_FALSE(mounting(far)) << "an unknown link mounts nothing";

    // In a match a prop's script mounts the nearest player, never one riding an attachable.
    g_bInMultiplayerMode = 1;
    near.m_stateFlags |= CPlayerObject::PF_ATTACHED;
    Call(BIFunc_AttachPlayerToMountedMachineGun, {7, 1}, false, gun.GetScriptObject(), &gun);
    EXPECT_FALSE(mounting(near));
    EXPECT_FALSE(mounting(far));
    near.m_stateFlags &= ~CPlayerObject::PF_ATTACHED;
    Call(BIFunc_AttachPlayerToMountedMachineGun, {7, 1}, false, gun.GetScriptObject(), &gun);
    EXPECT_TRUE(mounting(near));
    EXPECT_FALSE(mounting(far));
    Call(BIFunc_AttachPlayerToMountedMachineGun, {7, 0}, false, gun.GetScriptObject(), &gun);
    g_bInMultiplayerMode = 0;

    // Hands: only 0 and 1 name a joint; -1 as a part changes no base; the triggering row only pops.
    EXPECT_STREQ(MMGHandJoint(0), "lt_hand");
    EXPECT_STREQ(MMGHandJoint(1), "rt_hand");
    EXPECT_EQ(MMGHandJoint(2), nullptr);
    EXPECT_EQ(MMGHandJoint(-1), nullptr);
    Call(BIFunc_AttachHierBaseToMMG, {-1}, false, gun.GetScriptObject(), &gun);
    Call(BIFunc_AttachTriggeringPlayerToMMG, {5, 6}, false, nullptr, nullptr);
}

} // namespace ai_cover_gun_builtins_test
