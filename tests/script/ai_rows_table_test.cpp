// Every AI built-in of the targeting, path, move-point, schedule, cover, mounted-gun, buddy and gag
// families: bound in the engine's table under its name, and, called with words that name nothing
// (0, -1, a destroyed object, a wild address) by no caller or a caller without an AI object, it
// keeps the stack balanced and, without a caller, leaves 0 as its result.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/navpoints.h"
#include "tests/script/ai_rows_fixture.h"

#include <cstring>

namespace ai_rows_table_test {

// One built-in as the tests need it. Call turns args and result into the harness words:
// RegisterTargetSearch with 7 arguments and a result runs with P = 6 and n = 7, and
// AIStopAStarPathWalk with none and no result runs with P = 0.
struct Row {
    const char* name;
    BSBuiltInFunction function;
    // Also the length of the vector each call gets. A row with 0 here gets an empty vector, so the
    // loop over the words just repeats the same call.
    int args;
    // Must match what the function really does to the stack: Call expects a depth of 1 after a row
    // with a result and 0 after one without.
    bool result;
};

// Builds both the name string and the BIFunc_ symbol from one token, so the two cannot drift
// apart, and a row whose function is not declared does not compile.
#define ROW(name, args, result) {#name, BIFunc_##name, args, result}
// The order matters to the second test: rows run from top to bottom with one shared caller, so
// what a Register row leaves behind is still there when the Stop rows further down run.
const Row kRows[] = {
    ROW(AISetupTargetMatchList, 2, false), ROW(AIGetSoldierMatchListStruct, 0, true), ROW(AIChooseTarget, 1, true),
    ROW(AIChooseTargetByID, 1, true), ROW(Soldier_AIChooseTargetByID, 2, true), ROW(RegisterLocationTarget, 3, false),
    ROW(DeRegisterLocationTarget, 1, false), ROW(SetLocationTarget, 2, false), ROW(AISetHearingRadius, 1, false),
    ROW(AIGetDistanceToTargetXY, 0, true), ROW(AIGetDistanceToTargetXYZ, 0, true),
    ROW(AIFireAtCurrentTarget, 2, false), ROW(Soldier_AIFireAtCurrentTarget, 3, false), ROW(AISendFlag, 2, false),
    ROW(AISetStatusVar, 2, false), ROW(Soldier_SetupGrenadeShot, 2, true), ROW(MakeNoise, 2, false),
    ROW(MakeNoiseFromInputTrigger, 3, false),
    ROW(AIStartSplinePathWalk, 2, false), ROW(Soldier_AIStartSplinePathWalk, 3, false),
    ROW(AIStopSplinePathWalk, 0, false), ROW(Soldier_AIStopSplinePathWalk, 1, false),
    ROW(AIContinueSplinePathWalk, 0, false), ROW(Soldier_AIContinueSplinePathWalk, 1, false),
    ROW(AILoopSplinePathWalk, 0, false), ROW(AIStartAStarPathWalk, 2, true), ROW(AIStartAStarPathWalkToMovePoint, 1, true),
    ROW(AIStartAStarPathWalkToLastPositionOnNetwork, 1, true), ROW(AIStopAStarPathWalk, 0, false),
    ROW(AtClosestPointToPlayerOffNetwork, 2, true), ROW(IsOnAStarMesh, 1, true),
    ROW(IsNearbyPositionOnAStarMesh, 3, true), ROW(AICollisionTest, 2, true), ROW(Soldier_AICollisionTest, 3, true),
    ROW(EnterAStarVolume, 2, false), ROW(ExitAStarVolume, 2, false), ROW(RegisterAStarLinkPoint, 3, false),
    ROW(RegisterAStarVolume, 1, false),
    ROW(AISetMovePoint, 3, true), ROW(Soldier_AISetMovePoint, 4, true), ROW(AISetMovePointOnOther, 3, false),
    ROW(AIFindTacticalPosition, 2, true), ROW(AISetRunAwayMovepoint, 4, true), ROW(AIStartMovePointWalk, 0, false),
    ROW(AIStopMovePointWalk, 0, false), ROW(AIContinueMovePointWalk, 0, false), ROW(AISnapToMovePoint, 0, false),
    ROW(AISnapToMovePointAndAngle, 1, false), ROW(AIGetDistanceToMovePoint, 0, true),
    ROW(Soldier_AIGetDistanceToMovePoint, 1, true), ROW(AIGetPanAngleToMovePoint, 0, true),
    ROW(RegisterNavPoint, 1, false), ROW(GetNavPoint, 1, true),
    ROW(RegisterDistanceToTarget, 4, true), ROW(RegisterCheckObjectsInsideRange, 6, true),
    ROW(RegisterCheckObjectsOutsideRange, 6, true), ROW(RegisterCheckObjectsInsideRange_Secondary, 6, true),
    ROW(RegisterCheckObjectsOutsideRange_Secondary, 6, true), ROW(RegisterCheckObjectsInsideAngularRange, 6, true),
    ROW(RegisterCheckObjectsOutsideAngularRange, 6, true), ROW(RegisterTargetSearch, 7, true),
    ROW(RegisterCorpseSearch, 3, true), ROW(RegisterTargetCheck, 6, true), ROW(RegisterPositionCheck, 3, true),
    ROW(RegisterForPropertyMessage, 2, false), ROW(StopPropertyMessage, 2, false), ROW(StopDistanceToTarget, 1, false),
    ROW(StopTargetSearch, 1, false), ROW(StopTargetCheck, 1, false), ROW(StopCheckObjectsInsideRange, 1, false),
    ROW(StopCheckObjectsOutsideRange, 1, false), ROW(StopCheckObjectsInsideRange_Secondary, 1, false),
    ROW(StopCheckObjectsOutsideRange_Secondary, 1, false), ROW(StopCheckObjectsInsideAngularRange, 1, false),
    ROW(StopCheckObjectsOutsideAngularRange, 1, false), ROW(StopPositionCheck, 1, false),
    ROW(StopCorpseSearch, 1, false),
    ROW(RegisterCoverpoint, 0, false), ROW(AIStartCoverPointWalk, 0, true), ROW(AIStopCoverPointWalk, 0, false),
    ROW(ArrivedAtCoverpoint, 1, false), ROW(EndCoverpoint, 1, false), ROW(AIInvalidateCoverPointByID, 1, false),
    ROW(AIInvalidateCoverPoint, 1, false), ROW(AIMatchObjectID, 2, true), ROW(AIForceToClosestCoverPoint, 0, false),
    ROW(AIForceToClosestMMG, 0, false), ROW(AIForceToMMGFeeder, 0, false), ROW(AIFireMMGAtCurrentTarget, 2, false),
    ROW(RegisterMountedMachineGun, 1, false), ROW(DeregisterMountedMachineGun, 1, false),
    ROW(GetMountedMachineGunByLinkCode, 1, true), ROW(AttachPlayerToMountedMachineGun, 2, false),
    ROW(AttachTriggeringPlayerToMMG, 0, false), ROW(AttachHierBaseToMMG, 1, false), ROW(ResetMMG, 1, false),
    ROW(SetMGWaypointFlag, 2, false), ROW(ArrivedAtMMG, 1, false), ROW(CantReachMMG, 1, false),
    ROW(HitFromBehindMMG, 1, false), ROW(RegisterMMGFeeder, 1, false), ROW(GetMMGFeederByLinkCode, 1, true),
    ROW(AttachMMGProp, 4, false), ROW(DetachMMGProp, 2, false), ROW(RegisterBuddyFollowObject, 5, false),
    ROW(SetDistances, 5, false), ROW(BuddyCantReachTarget, 1, false), ROW(BuddyFinishedMovingAway, 1, false),
    ROW(RegisterGagAction, 2, false), ROW(StartGag, 3, false), ROW(StartGagCRC, 3, false),
};
#undef ROW

class AIRowsTable : public aitest::AIRowsTest {};

TEST_F(AIRowsTable, EveryRowIsBoundUnderItsName) {
    // Guards the list itself, since a row dropped from it would otherwise just go untested. Adding
    // or removing a row means changing this number.
    EXPECT_EQ(std::size(kRows), 111u);
    for (const Row& row : kRows) {
        // Starts at null for each row, so a match found for the previous row cannot stand in for a
        // missing name.
        const BSBifCRCEntry* entry = nullptr;
        // The names are compared as text, case included. The scan has no early exit, so the last
        // entry with a matching name is the one checked below.
        for (const BSBifCRCEntry& e : g_BIFCRCArray)
            if (std::strcmp(e.m_pName, row.name) == 0) entry = &e;
        // An assertion that ends the test, because the next line reads through the pointer. A
        // wrong function is only an expectation, so the remaining rows are still checked after
        // one.
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->m_pFunction, row.function) << row.name;
    }
}

TEST_F(AIRowsTable, WordsThatNameNothingAreHarmless) {
    aitest::Soldier& noAI = MakeSoldier(CVector3(0, 0, 0), false);
    // Made with an AI object, so that its word once named a complete soldier and only the
    // destruction makes it stale.
    aitest::Soldier& stale = MakeSoldier(CVector3(1, 0, 0));
    // Has to be read before the destruction, because word() works from the script pointer that is
    // cleared below.
    const s32 staleWord = stale.word();
    host->destroy(stale.script);
    // TearDown destroys each soldier whose script is not null, so this keeps it from destroying
    // the same object twice.
    stale.script = nullptr;
    // Each word fills all the arguments of a call, so 0x10 reaches AISetMovePoint as {16, 16, 16}.
    // With 111 rows and 5 words, each of the two loops makes 555 calls. The last word is -16 as a
    // signed value and needs the cast to fit an s32.
    const s32 words[] = {0, -1, staleWord, 0x10, static_cast<s32>(0xFFFFFFF0u)};
    // No caller at all: nothing to act on, and 0 as the result.
    for (const Row& row : kRows)
        for (s32 word : words)
            EXPECT_EQ(Call(row.function, std::vector<s32>(static_cast<size_t>(row.args), word), row.result, nullptr,
                           nullptr),
                      0)
                << row.name << " " << word;
    // A caller without an AI object (what it registers may answer later rows).
    for (const Row& row : kRows)
        for (s32 word : words)
            Call(row.function, std::vector<s32>(static_cast<size_t>(row.args), word), row.result, noAI);
    // The second loop had a real caller, so its rows may have registered nav points, feeders and
    // coverpoints. AIRowsTest::TearDown resets the AI object list, the location targets and the
    // trigger table but none of these, so they are emptied here before later tests run.
    UnregisterAllNavPoints();
    CMountedMachineGunBehavior::DeregisterAllFeeders();
    CCoverpointBehavior::ResetCoverpoints();
}

} // namespace ai_rows_table_test
