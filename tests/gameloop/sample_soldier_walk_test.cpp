// Level 1_1's soldier and its AI, through whole game frames. In "SoldierWalk" with the pathing
// callback and a fixed move point at the player's start (stop distance 1.0) its A* walk brings it
// within 1.5 units of the start within 600 frames, its script hears arrival (154), and a frame
// through the rasteriser shows it larger than where it stood. Its AI reads the trigger's tuning and
// team, sees the player at the start (the look matrix's eye and forward), not beyond the far wall,
// walks the level's patrol path once over (52, 163, 53) and finds a point to run away to. Through
// its AI alone it chooses the player, walks up to it and hits it.

#include "tests/gameloop/level_fixture.h"

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "source/ai_core/ai.h"
#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aiplayer.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/aitank.h"
#include "source/ai_core/coverpointbehavior.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/aisplinepath.h"
#include "source/ai_core/aitargeting.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/Character/animation.h"
#include "source/compartment/compartment.h"
#include "source/display/light.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/fader.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/system/crc.h"
#include "source/UserInterface/staticscreen.h"
#include "tests/raster/raster_fixture.h"
#include "tools/anim/sample_character.h"
#include "tests/support/builtin_harness.h"
#include "tools/level/sample_disc.h"
#include "tools/property/ai_points.h"
#include "tools/property/property_writer.h"
#include "tools/script/level_script.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace sample_soldier_walk_test {

using gameloop_test::LevelTest;
namespace property = tools::property;

// What the soldier's script reported through the row `SampleSoldierEvent`.
std::vector<u16>& SoldierEvents() {
    static std::vector<u16> events;
    return events;
}
void RecordSoldierEvent(s32** top, void*) {
    const BuiltInFunctionStruct& row = g_pBuiltInFunctions[g_iCurrentBIFIndex];
    const s32* arg = *top - row.m_iArgs;
    SoldierEvents().push_back(static_cast<u16>(arg[1]));
    *top -= row.m_iPop;
}
BSBuiltInFunction BindSoldierEventRow(u32 crc) {
    std::string upper(tools::script::kSampleSoldierEventRow);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return crc == GetStringCRC(upper.c_str()) ? RecordSoldierEvent : nullptr;
}

using gameloop_test::DrawnFrame;
using gameloop_test::PixelsApart;
using gameloop_test::RasterScope;

class SampleSoldierWalk : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        Norv::Character::Animation::Init();
        SoldierEvents().clear();
        BSBifSetHostLookup(BindSoldierEventRow);
    }
    void TearDown() override {
        BSBifSetHostLookup(nullptr);
        Norv::Character::Animation::Shutdown();
        CSoldierObject::ResetClassPartitions();
        LevelTest::TearDown();
    }
    void Frame() {
        g_frameDel = 1.0f;
        Gameloop_Update(&g_StaticScreen);
    }
    size_t Count(u16 event) const {
        return static_cast<size_t>(std::count(SoldierEvents().begin(), SoldierEvents().end(), event));
    }
    // How many pixels of the frame the soldier covers: the frame against one drawn with the soldier
    // put far below the floor.
    size_t SoldierPixels(gx::raster::RasterExecutor& executor, CSoldierObject* soldier) {
        const std::vector<u8> with = DrawnFrame(executor);
        const CVector3 at = soldier->m_tmLocalToWorld.GetPos();
        soldier->SetPosition(at - CVector3(0.0f, 0.0f, 100.0f));
        const std::vector<u8> without = DrawnFrame(executor);
        soldier->SetPosition(at);
        return PixelsApart(with, without);
    }
};

TEST_F(SampleSoldierWalk, TheSoldierWalksToThePlayersStartAndIsSeenLarger) {
    RasterScope raster;
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    for (int frame = 0; frame < 120 && g_iAIObjectCount < 3; ++frame)
        Frame();
    ASSERT_NE(g_pGermanList, nullptr);
    CSoldierObject* soldier = gameloop_test::SampleSoldier();
    ASSERT_NE(soldier, nullptr);
    CAIObject* ai = soldier->GetAIObject();
    ASSERT_NE(ai, nullptr);
    const CVector3 start(0.0f, 0.0f, property::kSampleStartZ);
    const float startDistance = soldier->m_tmLocalToWorld.GetPos().DistanceXY(start);
    ASSERT_GT(startDistance, 4.0f);
    ASSERT_EQ(soldier->SetAnimationState(tools::anim::kSoldierWalkState, -1), 0);
    soldier->SetAnimCallback(ANIM_CALLBACK_PATHING);
    CAILocomotion* locomotion = ai->GetLocomotion();
    locomotion->SetupArbitraryPointUpdate(MOVE_POINT_OBJECT, 0, 1.0f);
    locomotion->SetMovePoint(start);
    ASSERT_TRUE(ai->GetAreaPathFinding()->StartAStarPathWalk(0));

    // One frame poses the soldier (a soldier never animated is not drawn): then it is seen where it
    // stands.
    Frame();
    int frames = 1;
    const size_t before = SoldierPixels(raster.executor, soldier);
    EXPECT_GT(before, 0u) << "the soldier is in view where it stands";

    while (frames < 600 && Count(154) == 0) {
        Frame();
        ++frames;
    }
    ASSERT_GT(Count(154), 0u) << "no arrival in 600 frames; the soldier stands "
                              << soldier->m_tmLocalToWorld.GetPos().DistanceXY(start) << " from the start";
    EXPECT_EQ(Count(194), 0u);
    EXPECT_LE(soldier->m_tmLocalToWorld.GetPos().DistanceXY(start), 1.5f);
    // It walked at the walk's pace, about 1.5 units a second: not in a jump.
    EXPECT_GT(frames, static_cast<int>((startDistance - 1.5f) / tools::anim::kSoldierWalkSpeed * 60.0f * 0.7f));

    const size_t after = SoldierPixels(raster.executor, soldier);
    EXPECT_GT(after, before * 2) << "before " << before << ", after " << after;
}

// Through the AI alone: the soldier chooses the player as its target, walks its A* path to the
// player in "SoldierWalk" and stops within 3 units, and of ten shots at its aim point at least one
// lowers the player's health.
TEST_F(SampleSoldierWalk, TheSoldierChoosesThePlayerWalksUpAndHitsIt) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    for (int frame = 0; frame < 120 && g_iAIObjectCount < 3; ++frame)
        Frame();
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    ASSERT_NE(g_pGermanList, nullptr);
    CSoldierObject* soldier = gameloop_test::SampleSoldier();
    ASSERT_NE(soldier, nullptr);
    CAIObject* ai = soldier->GetAIObject();
    CPlayerObject* player = g_scene.GetPlayer(0);
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(player, nullptr);
    CAIObject* playerAI = player->GetAIObject();
    ASSERT_NE(playerAI, nullptr);

    EXPECT_EQ(ai->ChooseTarget(70.0f), player->GetScriptObject());
    EXPECT_EQ(ai->GetTargeting()->GetTarget().m_pAIObject, playerAI);
    EXPECT_FALSE(ai->GetTargeting()->GetTarget().IsNonAI());

    const CVector3 at = player->m_tmLocalToWorld.GetPos();
    const float startDistance = soldier->m_tmLocalToWorld.GetPos().DistanceXY(at);
    ASSERT_GT(startDistance, 4.0f);
    ASSERT_EQ(soldier->SetAnimationState(tools::anim::kSoldierWalkState, -1), 0);
    soldier->SetAnimCallback(ANIM_CALLBACK_PATHING);
    CAILocomotion* locomotion = ai->GetLocomotion();
    locomotion->SetupArbitraryPointUpdate(MOVE_POINT_OBJECT, 0, 2.5f);
    locomotion->SetMovePoint(at);
    ASSERT_TRUE(ai->GetAreaPathFinding()->StartAStarPathWalk(0));
    int frames = 0;
    for (; frames < 600 && Count(154) == 0; ++frames)
        Frame();
    ASSERT_GT(Count(154), 0u) << "no arrival in 600 frames; the soldier stands "
                              << soldier->m_tmLocalToWorld.GetPos().DistanceXY(at) << " from the player";
    EXPECT_EQ(Count(194), 0u);
    EXPECT_LE(soldier->m_tmLocalToWorld.GetPos().DistanceXY(at), 3.0f);
    EXPECT_GT(frames, static_cast<int>((startDistance - 3.0f) / tools::anim::kSoldierWalkSpeed * 60.0f * 0.7f))
        << "walked, not jumped";
    // The walk kept the player as the target.
    EXPECT_EQ(ai->GetTargeting()->GetTarget().m_pAIObject, playerAI);

    const float health = player->GetHitpoints();
    ASSERT_GT(health, 0.0f);
    for (int shot = 0; shot < 10 && !(player->GetHitpoints() < health); ++shot) {
        ASSERT_TRUE(soldier->FireCurrentWeapon(1.0f, 0)) << "shot " << shot;
        for (int frame = 0; frame < 6; ++frame)
            Frame();
    }
    EXPECT_LT(player->GetHitpoints(), health) << "ten shots from " << soldier->m_tmLocalToWorld.GetPos().DistanceXY(at)
                                              << " units and none hit";
}

TEST_F(SampleSoldierWalk, TheSoldiersAIReadsItsTriggerSeesThePlayerAndWalksThePatrolPath) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    for (int frame = 0; frame < 120 && g_iAIObjectCount < 3; ++frame)
        Frame();
    for (int frame = 0; frame < 10; ++frame) // the AI objects' own frames: where they stand
        Frame();
    ASSERT_NE(g_pGermanList, nullptr);
    CSoldierObject* soldier = gameloop_test::SampleSoldier();
    ASSERT_NE(soldier, nullptr);
    CAIObject* ai = soldier->GetAIObject();
    CPlayerObject* player = g_scene.GetPlayer(0);
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(player, nullptr);
    CAIObject* playerAI = player->GetAIObject();
    ASSERT_NE(playerAI, nullptr);

    // The trigger's tuning: reaction 3 (0.3 s), tracking 1, accuracy 2; the soldier is on team 2, the
    // player on team 1.
    const CAIObjectParameters& tuning = *ai->GetParameters();
    EXPECT_FLOAT_EQ(tuning.reactionDelay, 0.3f);
    EXPECT_FLOAT_EQ(tuning.trackingDelay, 0.66f);
    EXPECT_FLOAT_EQ(tuning.accuracyAngle, 0.0174533f);
    EXPECT_FLOAT_EQ(tuning.accuracyFactor, 0.666f);
    EXPECT_EQ(ai->GetTargeting()->m_iAccuracyLevel, 2);
    EXPECT_EQ(ai->GetTeam(), 2);
    EXPECT_EQ(playerAI->GetTeam(), 1);
    EXPECT_TRUE(ai->IsValidTargetTeam(playerAI->GetTeam()));

    // The soldier looks from its vision cone (head height) along its facing, towards the start.
    CVector3 direction, eye;
    ai->GetLookDirection(direction, eye);
    CMatrix look;
    soldier->GetLookMatrix(look);
    EXPECT_EQ(eye, look.GetPos());
    EXPECT_EQ(direction, look.GetFront());
    EXPECT_GT(eye.z, property::kSampleRoomFloorZ + 1.5f) << "the eye, not the feet";
    EXPECT_LT(direction.y, -0.9f) << "facing the start";

    // The player standing at the start is in the soldier's field of view (45 degrees, 70 units).
    ai->SetupFieldOfViewModeObject(CAITarget(playerAI), 70.0f, 45.0f);
    EXPECT_NE(ai->CheckFieldOfViewModeObject(), nullptr);
    // Crouching is the first player's crouch.
    EXPECT_FALSE(playerAI->IsCrouching());
    player->m_eyeHeight = 0.5f;
    EXPECT_TRUE(playerAI->IsCrouching());
    player->m_eyeHeight = 1.5f;

    // Put in compartment 2, beyond the first room's far wall and right of its opening, the player
    // is out of the soldier's line of sight; back at the start, in it.
    const CVector3 start = player->m_tmLocalToWorld.GetPos();
    ai->SetupLineOfSightModeObject(CAITarget(playerAI), 70.0f);
    EXPECT_NE(ai->CheckLineOfSightModeObject(), nullptr) << "at the start";
    player->SetPosition(CVector3(7.0f, 25.0f, -3.0f + 0.39f));
    playerAI->UpdateFromGameObject(player);
    EXPECT_EQ(ai->CheckLineOfSightModeObject(), nullptr) << "beyond the far wall";
    player->SetPosition(start);
    playerAI->UpdateFromGameObject(player);

    // A point to run away to from the player (the soldier stands within 7 units of it): on the
    // network, farther from the player than the soldier stands; from 5 units it is already away.
    CVector3 away, soldierAt;
    ai->GetLocation(&soldierAt);
    ASSERT_TRUE(ai->FindRunAwayPoint(player, 7.0f, &away, false));
    EXPECT_GT(away.DistanceXY(start), soldierAt.DistanceXY(start) + 2.0f);
    EXPECT_TRUE(AIPathFinding::IsPointOnNetwork(away));
    EXPECT_FALSE(ai->FindRunAwayPoint(player, 5.0f, &away, false));

    // The patrol path: two spline paths from the one poly path, walked once over from the soldier's
    // place in "SoldierWalk".
    EXPECT_NE(gameloop_test::Reports().find("AI: 2 spline paths from 1 poly path\n"), std::string::npos);
    CAISplinePath* path = g_aigAIFilterGlobalObject.GetSplinePath(property::kSamplePatrolPathId, false);
    ASSERT_NE(path, nullptr);
    ASSERT_NE(g_aigAIFilterGlobalObject.GetSplinePath(property::kSamplePatrolPathId, true), nullptr);
    ASSERT_EQ(soldier->SetAnimationState(tools::anim::kSoldierWalkState, -1), 0);
    soldier->SetAnimCallback(ANIM_CALLBACK_PATHING);
    ai->GetSplinePathModule()->StartSplinePathWalkForward(path);
    for (int frame = 0; frame < 1800 && Count(53) == 0; ++frame)
        Frame();
    const auto first = [](u16 event) {
        return std::find(SoldierEvents().begin(), SoldierEvents().end(), event) - SoldierEvents().begin();
    };
    ASSERT_GT(Count(53), 0u) << "the path's end not reached in 30 s";
    // On the path once (52), onto each of the five segments after the first (163), at the end (53).
    EXPECT_EQ(Count(52), 1u);
    EXPECT_EQ(Count(163), 4u);
    EXPECT_LT(first(52), first(163));
    EXPECT_LT(first(163), first(53));
    EXPECT_EQ(Count(194), 0u);
    const auto& last = property::kSamplePatrolPoints[5];
    EXPECT_LT(soldier->m_tmLocalToWorld.GetPos().DistanceXY(CVector3(last[0], last[1], 0.0f)), 1.5f);
}

// The cover points registered by their script, the soldier aiming at the player with the cover words of mode 0 and
// distance 30: in the attack state its cover-point behaviour wins over the rifle, takes A, looks
// out from A's peek and walks there in "SoldierWalk", with the approach's events in order; the
// player's AI settles C onto the floor once.
TEST_F(SampleSoldierWalk, TheSoldierTakesCoverAtAAndWalksThere) {
    static std::string adjusted;
    adjusted.clear();
    const AI::LogSink sink = AI::SetLogSink([](CAIObject*, const char* line) {
        if (std::string(line).find("Adjusting coverpoint") != std::string::npos) adjusted += line;
    });
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    for (int frame = 0; frame < 120 && g_iAIObjectCount < 3; ++frame)
        Frame();
    ASSERT_NE(g_pGermanList, nullptr);
    CSoldierObject* soldier = gameloop_test::SampleSoldier();
    ASSERT_NE(soldier, nullptr);
    CAISoldierObject* ai = soldier->GetAIObject() ? soldier->GetAIObject()->AsAISoldierObject() : nullptr;
    CPlayerObject* player = g_scene.GetPlayer(0);
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetAIObject(), nullptr);

    TriggerObject* points[3] = {};
    for (int i = 0; i < g_pNumTriggers; ++i) {
        TriggerObject& t = g_pTriggerObjects[i];
        if (!t.IsFlexible() || !t.GetClassName() || std::string(t.GetClassName()) != property::kCoverPointClass) continue;
        for (int k = 0; k < 3; ++k)
            if (t.GetID() == property::kSampleCoverPointIds[k]) points[k] = &t;
    }
    // The points' own script registered each of them as the level started, once.
    const std::vector<CCoverPoint>& registered = CCoverpointBehavior::GetCoverpoints();
    for (TriggerObject* t : points) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::count_if(registered.begin(), registered.end(),
                                [t](const CCoverPoint& p) { return p.GetTrigger() == t; }),
                  1);
        EXPECT_FALSE(CCoverpointBehavior::RegisterCoverpoint(t)) << "only once";
    }
    ai->GetTargeting()->SetTarget(player->GetAIObject());
    BSGO_Basic* words = soldier->GetScriptObject()->m_pGameObject.Get();
    ASSERT_NE(words, nullptr);
    words->SetScriptWord(BSGO_SOLDIER_WORD_COVER_MODE, 0);
    words->SetScriptWord(BSGO_SOLDIER_WORD_COVER_DISTANCE, std::bit_cast<u32>(30.0f));

    ISceneNode* node = soldier;
    auto call = [&](BSBuiltInFunction f, const std::vector<s32>& args, bool result) {
        shooter_test::BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(result ? n - 1 : n), n, soldier->GetScriptObject(), node));
        return result ? h.result() : 0;
    };
    call(BIFunc_AISetHighLevelState, {AI_STATE_ATTACK}, false);
    // The behaviours re-score at their own rates (a pass stops at the first change): a second on.
    for (int frame = 0; frame < 70; ++frame)
        Frame();
    EXPECT_EQ(ai->m_coverPoint.GetCurrentHeuristicScore(), 70.0f);
    EXPECT_EQ(ai->m_rifle.GetCurrentHeuristicScore(), 30.0f);
    EXPECT_EQ(call(BIFunc_AIChooseBehavior, {}, true), 1);
    EXPECT_EQ(ai->GetNextBehaviorType(), BEHAVIOR_COVER_POINT);
    EXPECT_EQ(call(BIFunc_AIStartBehavior, {}, true), 1);
    ASSERT_EQ(ai->GetCurrentBehavior(), &ai->m_coverPoint);
    const CCoverPoint a(points[0]);
    EXPECT_EQ(ai->m_coverPoint.GetCoverPoint().GetTrigger(), points[0]) << "A";
    EXPECT_TRUE(ai->m_losOverride);
    EXPECT_EQ(ai->m_losOverridePosition.x, a.GetPeekLocation().x);
    EXPECT_EQ(ai->m_losOverridePosition.y, a.GetPeekLocation().y);

    ASSERT_EQ(soldier->SetAnimationState(tools::anim::kSoldierWalkState, -1), 0);
    soldier->SetAnimCallback(ANIM_CALLBACK_PATHING);
    ASSERT_TRUE(ai->m_coverPoint.StartCoverPointWalk());
    CVector3 stand;
    a.GetModifiedPosition(stand);
    SoldierEvents().clear();
    for (int frame = 0; frame < 600 && !ai->m_coverPoint.m_arrived; ++frame)
        Frame();
    for (int frame = 0; frame < 60; ++frame)
        Frame();
    EXPECT_TRUE(ai->m_coverPoint.m_arrived);
    std::vector<u16> approach;
    for (u16 e : SoldierEvents())
        if (e == 54 || e == 55 || e == 57) approach.push_back(e);
    EXPECT_TRUE(approach == std::vector<u16>({55, 57}) || approach == std::vector<u16>({54}))
        << "events " << ::testing::PrintToString(approach);
    EXPECT_LT(soldier->m_tmLocalToWorld.GetPos().DistanceXY(stand), 0.5f);

    // The player's AI brought C onto the floor, once.
    CVector3 c;
    CCoverPoint(points[2]).GetPosition(c);
    EXPECT_NEAR(c.z, property::kSampleRoomFloorZ + 0.01f, 1e-3f);
    EXPECT_EQ(adjusted.find("Adjusting coverpoint 42 down"), 0u) << adjusted;
    EXPECT_EQ(adjusted.find("Adjusting coverpoint", 1), std::string::npos) << adjusted;
    AI::SetLogSink(sink);
}

} // namespace sample_soldier_walk_test
