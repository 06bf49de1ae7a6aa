// The move-point and path built-ins over soldiers with AI object doubles: each move-point kind from
// its source and the fallback to the caller's own place, the script vector the locomotion is bound
// to, walks started and stopped, the network position rows, A* volumes, probes and nav points.
#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/navpoints.h"
#include "source/ai_script/bifuncs.h"
#include "tests/script/ai_rows_fixture.h"
#include "tests/support/spline_polyline.h"

#include <cmath>

namespace ai_move_builtins_test {

using aitest::Soldier;

class AIMoveRows : public aitest::AIRowsTest {
public:
    // Nav points are registered through free functions and not held by this fixture, so they are
    // cleared here, before the base teardown, to keep one test's points out of the next.
    void TearDown() override {
        UnregisterAllNavPoints();
        AIRowsTest::TearDown();
    }
    // Words 41 to 43 of the script data hold the move point as the raw bits of x, y and z.
    static CVector3 Stored(const Soldier& s) {
        return CVector3(s.handle.Float(41), s.handle.Float(42), s.handle.Float(43));
    }
    // Checks the kind, the three floats in the script data, and that the locomotion refers to word
    // 41 itself. That last link is what lets a script change the point later by writing to its own
    // data.
    static void ExpectPoint(const Soldier& s, const CVector3& p, EMovePointType kind, const char* what) {
        const CAILocomotion* l = s.ai->GetLocomotion();
        EXPECT_EQ(l->GetArbitraryWalkMPType(), kind) << what;
        EXPECT_FLOAT_EQ(Stored(s).x, p.x) << what;
        EXPECT_FLOAT_EQ(Stored(s).y, p.y) << what;
        EXPECT_FLOAT_EQ(Stored(s).z, p.z) << what;
        EXPECT_EQ(l->GetScriptVector(), static_cast<u32>(Word(&s.handle.m_scriptData[41]))) << what;
    }
};

TEST_F(AIMoveRows, EachKindTakesItsPointAndAnythingElseFallsBackToTheOwnPlace) {
    // The fallback position (1, 2, 0) differs from every other source below, so a case that falls
    // back cannot be mistaken for one that found its point.
    Soldier& self = MakeSoldier(CVector3(1, 2, 0));
    Soldier& other = MakeSoldier(CVector3(5, 6, 7));
    // Unrotated, with forward along +y, so offsets show up in y alone: kind 6 gives 20 + 1 = 21
    // and kind 10 gives 20 - 1.5 = 18.5.
    CMatrix placed;
    placed.SetRight(CVector3(1, 0, 0));
    placed.SetFront(CVector3(0, 1, 0));
    placed.SetUp(CVector3(0, 0, 1));
    placed.SetPos(CVector3(10, 20, 3));
    MakeTrigger(CVector3(0, 0, 0)).SetMatrix(placed);
    BSObject* pad = host->start("Soldier", &Trigger(0));
    const s32 padWord = Word(pad);
    // Three floats in the soldier's own words, where scripts keep vectors.
    self.handle.m_scriptData[20] = std::bit_cast<u32>(-4.0f);
    // Together with the word before and the one after, this forms (-4, 8, 0.5), which kind 11
    // reads through the address of word 20.
    self.handle.m_scriptData[21] = std::bit_cast<u32>(8.0f);
    self.handle.m_scriptData[22] = std::bit_cast<u32>(0.5f);

    // When found is false, p is the caller's own position and the kind stored is
    // MOVE_POINT_OBJECT, whatever kind was asked for.
    struct Case {
        const char* what;
        s32 kind, object;
        bool found;
        CVector3 p;
    } cases[] = {
        {"3: the object's node", 3, other.word(), true, CVector3(5, 6, 7)},
        {"4: the trigger, 3-D", 4, padWord, true, CVector3(10, 20, 3)},
        {"5: the trigger", 5, padWord, true, CVector3(10, 20, 3)},
        {"6: the trigger plus its forward row", 6, padWord, true, CVector3(10, 21, 3)},
        {"10: 1.5 behind the trigger", 10, padWord, true, CVector3(10, 18.5f, 3)},
        {"11: a script vector", 11, Word(&self.handle.m_scriptData[20]), true, CVector3(-4, 8, 0.5f)},
        {"3 without an object", 3, 0, false, CVector3(1, 2, 0)},
        {"3 of a stale word", 3, 0x7654320, false, CVector3(1, 2, 0)},
        {"4 without a trigger", 4, other.word(), false, CVector3(1, 2, 0)},
        {"10 with 0", 10, 0, false, CVector3(1, 2, 0)},
        {"11 outside every script region", 11, Word(&self.node), false, CVector3(1, 2, 0)},
        {"11 past the region's end", 11, Word(&self.handle.m_scriptData[50]), false, CVector3(1, 2, 0)},
        {"kind 0", 0, other.word(), false, CVector3(1, 2, 0)},
        {"kind 8", 8, other.word(), false, CVector3(1, 2, 0)},
        {"kind 12", 12, other.word(), false, CVector3(1, 2, 0)},
        {"kind -1", -1, other.word(), false, CVector3(1, 2, 0)},
    };
    for (const Case& c : cases) {
        // Cleared before each case, so a row that writes nothing cannot pass on the point left by
        // the case before.
        self.handle.m_scriptData[41] = self.handle.m_scriptData[42] = self.handle.m_scriptData[43] = 0;
        EXPECT_EQ(Call(BIFunc_AISetMovePoint, {c.kind, c.object, F(2.0f)}, true, self), c.found ? 1 : 0) << c.what;
        ExpectPoint(self, c.p, c.found ? static_cast<EMovePointType>(c.kind) : MOVE_POINT_OBJECT, c.what);
        // The radius is stored even when the point falls back.
        EXPECT_EQ(self.ai->GetLocomotion()->GetStopDistance(), 2.0f) << c.what;
    }

    // Kinds 1 and 2 always count as found: the guessed target position, else the own place.
    EXPECT_EQ(Call(BIFunc_Soldier_AISetMovePoint, {other.word(), 1, 0, F(1.0f)}, true, nullptr, nullptr), 1);
    // No target has been seen yet, so the point is the soldier's own place. The Soldier_ rows take
    // their soldier as the first argument, which is why the call has no caller.
    ExpectPoint(other, CVector3(5, 6, 7), MOVE_POINT_TARGET_GUESS, "no guess");
    // The same soldier now has a last seen position, and kind 2 must take it over the soldier's
    // own place (5, 6, 7).
    other.ai->GetTargeting()->SetLastSeenTargetPosition(CVector3(9, 9, 9));
    EXPECT_EQ(Call(BIFunc_Soldier_AISetMovePoint, {other.word(), 2, 0, F(1.0f)}, true, nullptr, nullptr), 1);
    ExpectPoint(other, CVector3(9, 9, 9), MOVE_POINT_TARGET_GUESS_2, "guess");

    // On another: kind 4 at the place's trigger; a place without one changes nothing.
    Call(BIFunc_AISetMovePointOnOther, {other.word(), padWord, F(0.7f)}, false, nullptr, nullptr);
    ExpectPoint(other, CVector3(10, 20, 3), MOVE_POINT_TRIGGER_3D, "on other");
    Call(BIFunc_AISetMovePointOnOther, {other.word(), self.word(), F(0.7f)}, false, nullptr, nullptr);
    // The pad's point from the previous call must survive intact, kind included; there is no
    // fallback to the own place in this row.
    ExpectPoint(other, CVector3(10, 20, 3), MOVE_POINT_TRIGGER_3D, "place without a trigger");
    // Kind 4 arrives in 3-D, the others on the ground.
    EXPECT_FLOAT_EQ(other.ai->GetLocomotion()->ArrivalDistance(CVector3(0, 0, 0), CVector3(0, 0, 4)), 4.0f);
    // The pad was started directly on the host by this test, so the test ends it too.
    host->destroy(pad);
}

TEST_F(AIMoveRows, WalksDistancesAndAngle) {
    Soldier& self = MakeSoldier(CVector3(0, 0, 0));
    self.node.Face(0.0f);
    // Sets the point to (0, 4, 0). Changing its x word to 3 afterwards makes it (3, 4, 0), which
    // is 5 away from the origin, where the old point would be 4 away.
    Call(BIFunc_AISetMovePoint, {3, MakeSoldier(CVector3(0, 4, 0)).word(), F(1.0f)}, true, self);
    // The walk starts at what the script data holds now, even when a script changed it.
    self.handle.m_scriptData[41] = std::bit_cast<u32>(3.0f);
    Call(BIFunc_AIStartMovePointWalk, {}, false, self);
    CAILocomotion* l = self.ai->GetLocomotion();
    EXPECT_EQ(l->GetWalkType(), AI_WALK_STRAIGHT);
    EXPECT_FLOAT_EQ(l->GetMovePoint().x, 3.0f);
    EXPECT_FLOAT_EQ(CallF(BIFunc_AIGetDistanceToMovePoint, {}, self), 5.0f);
    // This call returns the row's raw result word, so the expected value is the bit pattern of
    // 5.0f, not the integer 5.
    EXPECT_FLOAT_EQ(Call(BIFunc_Soldier_AIGetDistanceToMovePoint, {self.word()}, true, nullptr, nullptr),
                    std::bit_cast<s32>(5.0f));
    // The soldier faces heading 0 and the point lies 3 across and 4 ahead, about 0.64 radians off.
    // Only the size of the angle is checked, not its sign.
    EXPECT_NEAR(std::fabs(CallF(BIFunc_AIGetPanAngleToMovePoint, {}, self)), std::atan2(3.0f, 4.0f), 1e-4);
    Call(BIFunc_AIStopMovePointWalk, {}, false, self);
    EXPECT_EQ(l->GetWalkType(), AI_WALK_NONE);
    // No point is set again after the stop, so continuing depends on the stop having kept the old
    // one.
    Call(BIFunc_AIContinueMovePointWalk, {}, false, self);
    EXPECT_EQ(l->GetWalkType(), AI_WALK_STRAIGHT);
}

TEST_F(AIMoveRows, TheLastNetworkPositionIsWalkedToOnlyWhenFartherThanOne) {
    Soldier& self = MakeSoldier(CVector3(0, 0, 0));
    Soldier& player = MakeSoldier(CVector3(5, 5, 0));
    // The player stands about 7 away, but this position is only about 0.71 from self. The rows
    // must measure to it and not to the player.
    player.ai->GetAreaPathFinding()->m_vLastNetworkPosition = CVector3(0.5f, 0.5f, 0);
    // A marker value that no position here uses, so any write to the move point shows.
    self.handle.m_scriptData[41] = std::bit_cast<u32>(42.0f);
    EXPECT_EQ(Call(BIFunc_AIStartAStarPathWalkToLastPositionOnNetwork, {player.word()}, true, self), 0);
    EXPECT_EQ(self.handle.Float(41), 42.0f) << "within 1: the move point is left alone";

    EXPECT_EQ(Call(BIFunc_AtClosestPointToPlayerOffNetwork, {self.word(), player.word()}, true, nullptr, nullptr), 1);
    Soldier& far = MakeSoldier(CVector3(3, 0, 0));
    // From (3, 0, 0) to (0.5, 0.5, 0) is about 2.55, beyond the limit of 1.
    EXPECT_EQ(Call(BIFunc_AtClosestPointToPlayerOffNetwork, {far.word(), player.word()}, true, nullptr, nullptr), 0);
    // Now far plays the player's part; its network position is 3 away from self at the origin.
    far.ai->GetAreaPathFinding()->m_vLastNetworkPosition = CVector3(3, 0, 0);

    // Farther: a kind-3 point with radius 1.2 (no network is loaded, so no walk starts).
    EXPECT_EQ(Call(BIFunc_AIStartAStarPathWalkToLastPositionOnNetwork, {far.word()}, true, self), 0);
    // The point is set although the row returned 0: the result tells whether a walk started, not
    // whether the point changed.
    ExpectPoint(self, CVector3(3, 0, 0), MOVE_POINT_OBJECT, "farther than 1");
    EXPECT_FLOAT_EQ(self.ai->GetLocomotion()->GetStopDistance(), 1.2f);
}

TEST_F(AIMoveRows, VolumesProbesSplinesAndNavPoints) {
    Soldier& self = MakeSoldier(CVector3(0, 0, 0));
    CAIAreaPathFinding* a = self.ai->GetAreaPathFinding();
    // Entries are counted, so overlapping volumes of one network need as many exits as entries
    // before the network number drops to 0.
    Call(BIFunc_EnterAStarVolume, {self.word(), 3}, false, nullptr, nullptr);
    Call(BIFunc_EnterAStarVolume, {self.word(), 3}, false, nullptr, nullptr);
    Call(BIFunc_ExitAStarVolume, {self.word(), 3}, false, nullptr, nullptr);
    EXPECT_EQ(a->m_iVolumeNetwork, 3) << "entered twice, left once: still inside";
    Call(BIFunc_ExitAStarVolume, {self.word(), 3}, false, nullptr, nullptr);
    EXPECT_EQ(a->m_iVolumeNetwork, 0);

    // The perception double answers probe 5 with 2.5, which differs from the 4.0 passed in, so an
    // echoed argument would fail.
    self.ai->m_perception.collisionAnswers[5] = 2.5f;
    EXPECT_EQ(CallF(BIFunc_AICollisionTest, {5, F(4.0f)}, self), 2.5f);
    // Fatal, because back() on an empty container is undefined.
    ASSERT_FALSE(self.ai->m_perception.probes.empty());
    EXPECT_EQ(self.ai->m_perception.probes.back().style, 0);
    self.ai->m_perception.onMeshAnswers[2] = false;
    EXPECT_EQ(Call(BIFunc_IsNearbyPositionOnAStarMesh, {self.word(), 2, F(1.0f)}, true, nullptr, nullptr), 0);
    // No answer was set for 3, so this relies on the double reporting a position as on the mesh by
    // default.
    EXPECT_EQ(Call(BIFunc_IsNearbyPositionOnAStarMesh, {self.word(), 3, F(1.0f)}, true, nullptr, nullptr), 1);

    // With the flag the path of id + 0x1000000 is walked; an id that names no path walks nothing.
    test_support::SplinePolyline reversed(0x1000000 + 5, {CVector3(0, 0, 0), CVector3(0, 5, 0), CVector3(5, 5, 0)});
    // Only path 0x1000005 exists here. Without the flag the row looks for 5 and finds nothing;
    // with it, 5 + 0x1000000 matches.
    Call(BIFunc_AIStartSplinePathWalk, {5, 0}, false, self);
    EXPECT_EQ(self.ai->GetLocomotion()->GetWalkType(), AI_WALK_NONE);
    Call(BIFunc_AIStartSplinePathWalk, {5, 1}, false, self);
    EXPECT_EQ(self.ai->GetLocomotion()->GetWalkType(), AI_WALK_SPLINE);
    Call(BIFunc_AIStopSplinePathWalk, {}, false, self);
    EXPECT_EQ(self.ai->GetLocomotion()->GetWalkType(), AI_WALK_NONE);

    // The caller registers itself under 12, and the lookup gives back its script word; an unused
    // number gives 0.
    Call(BIFunc_RegisterNavPoint, {12}, false, self);
    EXPECT_EQ(Call(BIFunc_GetNavPoint, {12}, true, nullptr, nullptr), self.word());
    EXPECT_EQ(Call(BIFunc_GetNavPoint, {13}, true, nullptr, nullptr), 0);
}

} // namespace ai_move_builtins_test
