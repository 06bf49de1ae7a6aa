// The AI targeting, firing and status built-ins over soldiers with AI object doubles: target choice
// by object (AI objects, props in single player and multiplayer, none), the match-list record handed
// to scripts and taken back only from a live AI object, location targets, distances, the incoming
// flags, the death status, grenade throws and noises.
#include "source/ai_core/noise.h"
#include "source/ai_script/bifuncs.h"
#include "tests/script/ai_rows_fixture.h"

namespace ai_targeting_builtins_test {

using aitest::Soldier;

class AITargetingRows : public aitest::AIRowsTest {};

TEST_F(AITargetingRows, ChoosingATargetByObject) {
    Soldier& self = MakeSoldier(CVector3(0, 0, 0));
    Soldier& enemy = MakeSoldier(CVector3(0, 10, 0));
    Soldier& prop = MakeSoldier(CVector3(3, 0, 0), false);
    // The same targeting object serves the whole test, so each step starts from the target the
    // previous one left.
    CAITargeting* t = self.ai->GetTargeting();

    EXPECT_EQ(Call(BIFunc_AIChooseTargetByID, {enemy.word()}, true, self), 1);
    EXPECT_EQ(t->GetTarget().m_pAIObject, enemy.ai.get());
    // The enemy is still the target at this point, which is what makes the clearing visible.
    EXPECT_EQ(Call(BIFunc_AIChooseTargetByID, {0}, true, self), 0);
    EXPECT_FALSE(t->HasValidTarget()) << "0 clears the target";

    // A prop without an AI object is a non-AI target in single player only.
    g_bInMultiplayerMode = 1;
    // The target is already empty here, so the check that follows shows that the refused prop was
    // not set. The identical call succeeds once the mode is back to 0, so the mode alone decides.
    EXPECT_EQ(Call(BIFunc_AIChooseTargetByID, {prop.word()}, true, self), 0);
    EXPECT_FALSE(t->HasValidTarget());
    g_bInMultiplayerMode = 0;
    EXPECT_EQ(Call(BIFunc_AIChooseTargetByID, {prop.word()}, true, self), 1);
    EXPECT_TRUE(t->IsNonAITarget());
    // A prop has no AI object to compare with, so it is recognised by its script object.
    EXPECT_EQ(t->GetTargetScript(), prop.script);

    // The soldier form names its chooser; a chooser without an AI object, or a word that names no
    // live object, chooses nothing.
    EXPECT_EQ(Call(BIFunc_Soldier_AIChooseTargetByID, {enemy.word(), self.word()}, true, nullptr, nullptr), 1);
    // The chooser is the first argument and the target the second, so the enemy now targets self.
    // The call has neither caller nor node, so both soldiers come from the arguments alone.
    EXPECT_EQ(enemy.ai->GetTargeting()->GetTarget().m_pAIObject, self.ai.get());
    EXPECT_EQ(Call(BIFunc_Soldier_AIChooseTargetByID, {prop.word(), self.word()}, true, nullptr, nullptr), 0);
    EXPECT_EQ(Call(BIFunc_Soldier_AIChooseTargetByID, {0x1234560, self.word()}, true, nullptr, nullptr), 0);
    EXPECT_EQ(Call(BIFunc_AIChooseTargetByID, {enemy.word()}, true, prop), 0) << "caller without an AI object";
}

TEST_F(AITargetingRows, TheMatchListRecordIsTakenBackOnlyFromALiveAIObject) {
    Soldier& self = MakeSoldier(CVector3(0, 0, 0));
    Soldier& other = MakeSoldier(CVector3(5, 0, 0));
    const s32 record = Call(BIFunc_AIGetSoldierMatchListStruct, {}, true, self);
    ASSERT_NE(record, 0);
    // Scripts read the record's first word and fill the entries it points at; the record itself is
    // read-only to them.
    u32* first = BSScriptRegionWord(static_cast<u32>(record), false);
    // The second argument of BSScriptRegionWord asks for write access: the record answers a read
    // and refuses a write, while its entries below accept one.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(BSScriptRegionWord(static_cast<u32>(record), true), nullptr);
    // The record's first word is itself the address of the entries, so reaching them takes two
    // lookups.
    u32* entry = BSScriptRegionWord(*first, true);
    ASSERT_NE(entry, nullptr);
    // Word 0 of an entry selects the status and word 1 holds the value, which reads back as
    // matchList[0].value below.
    entry[0] = AISTATUS_IS_ENEMY;
    entry[1] = 15;

    Call(BIFunc_AISetupTargetMatchList, {record, 9}, false, other);
    EXPECT_EQ(other.ai->matchCount, 4) << "the count is cut to the four records";
    // The double keeps the pointer it was given, so other's list is self's own array. It can be
    // read only while self's AI object lives, which is why the entry is checked before the reset
    // further down.
    EXPECT_EQ(other.ai->matchList, self.ai->m_scriptMatches);
    EXPECT_EQ(other.ai->matchList[0].value, 15);

    // Any other word, or the record of an object that is gone, sets nothing up.
    other.ai->matchCount = -1;
    // With the count preset to -1, a set-up that went through would show. The words are null, an
    // address inside the record, the entries instead of the record, and an unrelated handle.
    for (s32 bad : {0, record + 4, Word(self.ai->m_scriptMatches), Word(&self.handle)}) {
        Call(BIFunc_AISetupTargetMatchList, {bad, 1}, false, other);
        EXPECT_EQ(other.ai->matchCount, -1) << bad;
    }
    // The node holds a plain pointer to the AI object, so it is cleared before the owner frees it.
    self.node.ai = nullptr;
    self.ai.reset();
    EXPECT_EQ(BSScriptRegionWord(static_cast<u32>(record), false), nullptr) << "the regions go with the object";
    // This is the very word that was accepted above. Only the count is checked now, since
    // matchList still points at the freed entries.
    Call(BIFunc_AISetupTargetMatchList, {record, 1}, false, other);
    EXPECT_EQ(other.ai->matchCount, -1);
}

TEST_F(AITargetingRows, LocationTargetsAndDistances) {
    Soldier& self = MakeSoldier(CVector3(0, 0, 0));
    // The offsets give round squares: 9 + 16 = 25 on the plane, with the height adding another
    // 144.
    Soldier& marker = MakeSoldier(CVector3(3, 4, 12), false);
    Call(BIFunc_RegisterLocationTarget, {7, 1, 2}, false, marker);
    Call(BIFunc_RegisterLocationTarget, {-1, 0, 1}, false, marker);
    EXPECT_EQ(CAITargeting::GetLocationTarget(7).script, marker.script);
    // The marker now stands under two keys, 7 and the one made from its address. The team reads
    // back as 1, the last argument of the second call.
    EXPECT_EQ(CAITargeting::GetLocationTarget(CAITargeting::LocationKeyOf(marker.script)).team, 1)
        << "id -1 keys the caller's address";

    Call(BIFunc_SetLocationTarget, {self.word(), 7}, false, nullptr, nullptr);
    EXPECT_EQ(self.ai->GetTargeting()->GetTargetScript(), marker.script);
    // The distance is left squared: 25, not 5.
    EXPECT_FLOAT_EQ(CallF(BIFunc_AIGetDistanceToTargetXY, {}, self), 25.0f);
    // Exact equality holds because the float travels through the result word as its bit pattern.
    EXPECT_EQ(CallF(BIFunc_AIGetDistanceToTargetXYZ, {}, self),
              self.ai->GetTargeting()->GetDistanceToTargetSquaredXYZReal());
    EXPECT_GT(CallF(BIFunc_AIGetDistanceToTargetXYZ, {}, self), 100.0f) << "squared, with the height";

    // The key for -1 comes from the caller, so the marker itself has to make this call.
    Call(BIFunc_DeRegisterLocationTarget, {-1}, false, marker);
    EXPECT_EQ(CAITargeting::GetLocationTarget(CAITargeting::LocationKeyOf(marker.script)).script, nullptr);
    // Self still targets the marker here, so the unknown id has something to clear.
    Call(BIFunc_SetLocationTarget, {self.word(), 8}, false, nullptr, nullptr);
    EXPECT_FALSE(self.ai->GetTargeting()->HasValidTarget()) << "an unregistered id clears the target";
}

TEST_F(AITargetingRows, FlagsStatusAndHearing) {
    Soldier& self = MakeSoldier(CVector3(0, 0, 0));
    CAIObject& ai = *self.ai;
    Call(BIFunc_AISendFlag, {8, 1}, false, self);
    EXPECT_TRUE(ai.CheckIncomingFlagAll(AI_INCOMING_BLIND));
    EXPECT_FALSE(ai.IsObjectInFieldOfView(CVector3(0, 5, 0), 50.0f, 1.0f, false, nullptr) &&
                 !ai.CheckIncomingFlagAll(AI_INCOMING_BLIND));
    Call(BIFunc_AISendFlag, {8, 0}, false, self);
    EXPECT_FALSE(ai.CheckIncomingFlagAll(AI_INCOMING_BLIND));

    ai.m_statusFlags = 3;
    Call(BIFunc_AISendFlag, {2, 1}, false, self);
    EXPECT_TRUE(ai.CheckIncomingFlagAll(AI_INCOMING_AIM));
    Call(BIFunc_AISendFlag, {2, 0}, false, self);
    EXPECT_FALSE(ai.CheckIncomingFlagAll(AI_INCOMING_AIM));
    // The flags started at 3, and taking away the bit of value 1 leaves 2.
    EXPECT_EQ(ai.m_statusFlags, 2u) << "switching 2 off clears update-state bit 1 too";
    Call(BIFunc_AISendFlag, {4, 0}, false, self);
    Call(BIFunc_AISendFlag, {0x40, 0}, false, self);
    EXPECT_TRUE(ai.CheckIncomingFlagAll(AI_INCOMING_SCRIPT | 0x40)) << "on is ignored for 4 and others";
    Call(BIFunc_AISendFlag, {1, 0}, false, self);
    // Flag 1 shows up in the targeting object as a fired shot, even though the call passed 0 for
    // on.
    EXPECT_TRUE(ai.GetTargeting()->m_bShotFired);

    Call(BIFunc_AISetStatusVar, {11, 15}, false, self);
    Call(BIFunc_AISetStatusVar, {11, 15}, false, self);
    // The second call repeats the same value, so a death must be counted on the change and not on
    // each call.
    EXPECT_EQ(self.ai->deaths, 1) << "one death for two calls";
    EXPECT_EQ(ai.GetAIStatusVar(AISTATUS_DEAD), 15);
    // Numbers below and above the range, 12 being one past the 11 used for the death. Nothing is
    // read back, so these calls are checked only for stack balance.
    for (s32 var : {-1, 12, 99}) Call(BIFunc_AISetStatusVar, {var, 3}, false, self);
    Call(BIFunc_AISetStatusVar, {4, 2}, false, self);
    EXPECT_EQ(ai.GetAIStatusVar(AISTATUS_TEAM), 2);

    Call(BIFunc_AISetHearingRadius, {F(35.0f)}, false, self);
    EXPECT_EQ(ai.GetHearingDistance(), 35.0f);
}

TEST_F(AITargetingRows, AGrenadeShotWithoutATargetStoresMinusOne) {
    Soldier& self = MakeSoldier(CVector3(0, 0, 0));
    // A recognisable pattern, so that the -1 stored below must have been written by the call.
    self.handle.m_scriptData[44] = 0x12345678;
    EXPECT_EQ(Call(BIFunc_Soldier_SetupGrenadeShot, {self.word(), 7}, true, nullptr, nullptr), 0);
    EXPECT_EQ(self.handle.Float(44), -1.0f);
    Soldier& noAI = MakeSoldier(CVector3(0, 0, 0), false);
    noAI.handle.m_scriptData[44] = 5;
    EXPECT_EQ(Call(BIFunc_Soldier_SetupGrenadeShot, {noAI.word(), 7}, true, nullptr, nullptr), 0);
    EXPECT_EQ(noAI.handle.m_scriptData[44], 5u) << "no AI object: nothing is touched";
}

TEST_F(AITargetingRows, NoisesComeFromTheNodeOrTheTrigger) {
    Soldier& self = MakeSoldier(CVector3(1, 2, 3));
    // The log is global and is not reset here, so the counts are compared with what it held
    // before.
    const int before = g_noiseLog.count;
    Call(BIFunc_MakeNoise, {1, F(2.0f)}, false, self);
    EXPECT_EQ(g_noiseLog.count, before + 1);
    // The kind follows the first argument: 1 logs 49, and 0 logs 48 further down.
    EXPECT_EQ(g_noiseLog.lastKind, 49);
    EXPECT_EQ(g_noiseLog.lastPriority, 3);
    EXPECT_EQ(g_noiseLog.lastObject, self.ai.get());

    // The table was empty, so this trigger takes slot 0 and raises the count to 1. Trigger(0)
    // below is this pad.
    shooter_test::FlexTrigger& pad = MakeTrigger(CVector3(7, 8, 9));
    (void)pad;
    // This script has a trigger but no handle, and it is not in m_soldiers, so TearDown would not
    // destroy it and the test does so at its end.
    BSObject* padScript = host->start("Soldier", &Trigger(0));
    Call(BIFunc_MakeNoise, {0, F(1.0f)}, false, padScript, nullptr);
    EXPECT_EQ(g_noiseLog.lastKind, 48);
    EXPECT_EQ(g_noiseLog.lastPriority, 1);
    EXPECT_EQ(g_noiseLog.lastObject, nullptr);
    // Without a node the position comes from the trigger, whose x is 7.
    EXPECT_EQ(g_noiseLog.lastPosition.x, 7.0f);

    Call(BIFunc_MakeNoiseFromInputTrigger, {Word(&Trigger(0)), 1, F(3.0f)}, false, self);
    EXPECT_EQ(g_noiseLog.lastKind, 49);
    EXPECT_EQ(g_noiseLog.lastPriority, 1);
    // The caller stands at z = 3, so 9 shows that the noise comes from the trigger in the
    // argument.
    EXPECT_EQ(g_noiseLog.lastPosition.z, 9.0f);
    const int count = g_noiseLog.count;
    // Trigger(1) lies in the array but beyond the count of 1, and the word 4 bytes further on
    // points into slot 0 and not at its start.
    for (s32 bad : {0, Word(&Trigger(1)), Word(&Trigger(0)) + 4, Word(&self.handle)})
        Call(BIFunc_MakeNoiseFromInputTrigger, {bad, 1, F(3.0f)}, false, self);
    EXPECT_EQ(g_noiseLog.count, count) << "only a trigger of the table makes a noise";
    host->destroy(padScript);
}

} // namespace ai_targeting_builtins_test
