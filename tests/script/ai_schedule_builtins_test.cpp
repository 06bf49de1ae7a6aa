// The scheduled check built-ins over soldiers with AI object doubles: event 67 at once when there is
// nothing to track, what each register row puts on its schedule (squares, whole degrees, one-shot
// flags), a second registration overwriting the first, the pacing of six registrations, the search
// set-ups, and stops that take only their own schedule's registrations.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsschedule.h"
#include "tests/script/ai_rows_fixture.h"

#include <algorithm>

namespace ai_schedule_builtins_test {

using aitest::Soldier;

class AIScheduleRows : public aitest::AIRowsTest {
public:
    static BSScheduleRegistrationRecord_struct* Record(s32 handle) {
        return reinterpret_cast<BSScheduleRegistrationRecord_struct*>(static_cast<uintptr_t>(static_cast<u32>(handle)));
    }
};

TEST_F(AIScheduleRows, NothingToTrackRaises67DuringTheCall) {
    Soldier& self = MakeSoldier(CVector3(0, 0, 0));
    take();
    EXPECT_EQ(Call(BIFunc_RegisterDistanceToTarget, {300, 5, 20, 0}, true, self), 0);
    EXPECT_EQ(take(), std::vector<uint16_t>{67}) << "delivered before the row returned";
    EXPECT_EQ(g_DistanceToTargetSchedule.Count(), 0);
    EXPECT_EQ(Call(BIFunc_RegisterTargetCheck, {2, F(30.0f), F(45.0f), 0, 301, 0}, true, self), 0);
    EXPECT_EQ(take(), std::vector<uint16_t>{67});
    EXPECT_NE(reports().find("Register "), std::string::npos);

    // With a target: squared parameters; a second call overwrites the first registration.
    Soldier& enemy = MakeSoldier(CVector3(0, 50, 0));
    self.ai->GetTargeting()->SetTarget(enemy.ai.get());
    const s32 first = Call(BIFunc_RegisterDistanceToTarget, {300, 5, 20, 0}, true, self);
    ASSERT_NE(first, 0);
    const s32 second = Call(BIFunc_RegisterDistanceToTarget, {301, 3, 70000, 1}, true, self);
    EXPECT_EQ(second, first);
    EXPECT_EQ(g_DistanceToTargetSchedule.Count(), 1);
    const BSScheduleRegistrationRecord_struct* r = Record(second);
    EXPECT_EQ(r->m_uEventID, 301);
    EXPECT_EQ(r->m_bOneShot, 1);
    EXPECT_EQ(r->m_iP[0], 9);
    EXPECT_EQ(r->m_iP[1], static_cast<s32>(70000u * 70000u)) << "the 32-bit product";
    EXPECT_TRUE(take().empty());

    // A target check of an AI object registers mode, whole range and the target, and sets up.
    const s32 check = Call(BIFunc_RegisterTargetCheck, {5, F(30.9f), F(45.0f), enemy.word(), 301, 0}, true, self);
    ASSERT_NE(check, 0);
    EXPECT_EQ(Record(check)->m_iP[0], 5);
    EXPECT_EQ(Record(check)->m_iP[1], 30);
    EXPECT_EQ(Record(check)->m_iP[2], enemy.word());
    // A non-AI target registers mode 3 without set-up.
    Soldier& prop = MakeSoldier(CVector3(3, 0, 0), false);
    self.ai->GetTargeting()->SetNonAITarget(prop.script);
    const s32 nonAI = Call(BIFunc_RegisterTargetCheck, {2, F(12.0f), F(45.0f), prop.word(), 301, 0}, true, self);
    EXPECT_EQ(nonAI, check) << "one registration per object";
    EXPECT_EQ(Record(nonAI)->m_iP[0], 3);
    g_DistanceToTargetSchedule.Unregister(self.script);
    g_TargetCheckSchedule.Unregister(self.script);
}

TEST_F(AIScheduleRows, RangesAnglesPositionsAndCorpses) {
    Soldier& self = MakeSoldier(CVector3(0, 0, 0));
    Soldier& other = MakeSoldier(CVector3(0, 4, 0));
    const s32 in = Call(BIFunc_RegisterCheckObjectsInsideRange, {self.word(), other.word(), 300, 2, 6, 1}, true, self);
    ASSERT_NE(in, 0);
    EXPECT_EQ(Record(in)->m_iP[2], 4);
    EXPECT_EQ(Record(in)->m_iP[3], 36);
    const s32 in2 =
        Call(BIFunc_RegisterCheckObjectsInsideRange_Secondary, {self.word(), other.word(), 301, 2, 6, 0}, true, self);
    EXPECT_NE(in2, in) << "the secondary schedule keeps its own registration";
    const s32 angle = Call(BIFunc_RegisterCheckObjectsInsideAngularRange,
                           {self.word(), other.word(), 300, F(45.9f), 0, 0}, true, self);
    EXPECT_EQ(Record(angle)->m_iP[2], 45) << "45.9 registers as 45";
    const s32 position = Call(BIFunc_RegisterPositionCheck, {2, F(-3.7f), 300}, true, self);
    EXPECT_EQ(Record(position)->m_iP[1], -3);
    EXPECT_EQ(Record(position)->m_bOneShot, 1) << "always one-shot";
    const s32 corpse = Call(BIFunc_RegisterCorpseSearch, {F(40.0f), F(60.0f), 300}, true, self);
    EXPECT_EQ(Record(corpse)->m_bOneShot, 1);
    EXPECT_FLOAT_EQ(self.ai->m_corpseVisionDistance, 40.0f);

    // The inside check fires (4 lies between 2 and 6) and, one-shot, is gone; the secondary keeps on.
    take();
    host->tick();
    host->tick();
    const std::vector<uint16_t> heard = take();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 300), 3) << "inside range, angle and position (y > -3)";
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 301), 1);
    EXPECT_EQ(g_CheckObjectsInsideRangeSchedule.Count(), 0);
    EXPECT_EQ(g_CheckObjectsInsideRangeSchedule_Secondary.Count(), 1);
    EXPECT_EQ(g_PositionSchedule.Count(), 0);

    // Stops: a handle of another schedule (or any other word) stops nothing; 0 stops the caller's own.
    for (s32 bad : {in2 + 4, angle, Word(&self.handle), 1})
        Call(BIFunc_StopCheckObjectsInsideRange_Secondary, {bad}, false, self);
    EXPECT_EQ(g_CheckObjectsInsideRangeSchedule_Secondary.Count(), 1);
    EXPECT_EQ(g_CheckObjectsInsideAngularRangeSchedule.Count(), 1);
    Call(BIFunc_StopCheckObjectsInsideRange_Secondary, {in2}, false, other);
    EXPECT_EQ(g_CheckObjectsInsideRangeSchedule_Secondary.Count(), 0) << "a valid handle stops whoever holds it";
    Call(BIFunc_StopCheckObjectsInsideAngularRange, {0}, false, other);
    EXPECT_EQ(g_CheckObjectsInsideAngularRangeSchedule.Count(), 1) << "0 stops the caller's own only";
    Call(BIFunc_StopCheckObjectsInsideAngularRange, {0}, false, self);
    EXPECT_EQ(g_CheckObjectsInsideAngularRangeSchedule.Count(), 0);
    Call(BIFunc_StopCorpseSearch, {corpse}, false, other);
    EXPECT_EQ(g_CorpseSearchSchedule.Count(), 0);
}

TEST_F(AIScheduleRows, TargetSearchesSetUpFromALiveMatchRecord) {
    Soldier& self = MakeSoldier(CVector3(0, 0, 0));
    const s32 record = Call(BIFunc_AIGetSoldierMatchListStruct, {}, true, self);
    self.ai->m_scriptMatches[0] = {AISTATUS_IS_ENEMY, 15, AISTATUS_EQUAL};

    const s32 fov = Call(BIFunc_RegisterTargetSearch, {2, F(30.0f), F(90.0f), record, 6, 300, 0}, true, self);
    ASSERT_NE(fov, 0);
    EXPECT_EQ(self.ai->m_visionMatchCount, 4) << "the count is cut to 4";
    EXPECT_EQ(self.ai->m_visionMatches[0].value, 15);
    EXPECT_FLOAT_EQ(self.ai->m_listVisionDistance, 30.0f);
    EXPECT_EQ(Record(fov)->m_iP[0], 2);

    // A record word of no live AI object does nothing for the searching modes.
    Soldier& other = MakeSoldier(CVector3(5, 0, 0));
    for (s32 bad : {0, record + 12, Word(self.ai->m_scriptMatches)})
        EXPECT_EQ(Call(BIFunc_RegisterTargetSearch, {3, F(30.0f), F(90.0f), bad, 1, 300, 0}, true, other), 0);
    EXPECT_EQ(g_TargetSearchSchedule.Count(), 1);
    // Other modes only register (and then find nothing).
    EXPECT_NE(Call(BIFunc_RegisterTargetSearch, {7, F(30.0f), F(90.0f), 0, 1, 300, 0}, true, other), 0);
    self.ai->m_perception.fieldOfViewList = nullptr;
    take();
    host->tick();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(other.ai->m_perception.calls.lineOfSightList, 0);

    Call(BIFunc_StopTargetSearch, {0}, false, self);
    Call(BIFunc_StopTargetSearch, {0}, false, other);
    EXPECT_EQ(g_TargetSearchSchedule.Count(), 0);
}

TEST_F(AIScheduleRows, SixRegistrationsOnAScheduleOfFiveTakeTwoUpdates) {
    Soldier& target = MakeSoldier(CVector3(0, 0, 0));
    std::vector<Soldier*> six;
    for (int i = 0; i < 6; i++) six.push_back(&MakeSoldier(CVector3(0, 100, 0)));
    for (Soldier* s : six) {
        s->ai->GetTargeting()->SetTarget(target.ai.get());
        ASSERT_NE(Call(BIFunc_RegisterDistanceToTarget, {300, 1, 50, 1}, true, *s), 0);
    }
    // The events are queued: each update delivers what the previous one raised.
    take();
    host->tick();
    EXPECT_EQ(g_DistanceToTargetSchedule.Count(), 1) << "five checked, fired and gone";
    host->tick();
    EXPECT_EQ(take().size(), 5u);
    EXPECT_EQ(g_DistanceToTargetSchedule.Count(), 0);
    host->tick();
    EXPECT_EQ(take().size(), 1u);
}

} // namespace ai_schedule_builtins_test
