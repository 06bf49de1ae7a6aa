#pragma once
// Co-op compartment triggers and the script built-ins that load compartments and warp players.
//
// The list. Level scripts register the triggers that lead from one set of loaded compartments to the
// next (and checkpoints); the two-player rules of the game loop read the list to decide who leads
// and how far the trailing player may fall behind. Records are appended in registration order and
// never removed; the list holds 64 and a 65th is refused with a debug line. The co-op restart empties
// it (`ClearCompartmentTriggers`). An add function leaves the fields it does not write as they were,
// so a record reused after a restart keeps its earlier checkpoint or compartment values there.
//
// Compartment bits: 1 << id for ids 0 to 31, no bit for any other id (compartmentlinks.h); -1 as the
// near compartment, or among the ids of `RegisterCompartmentTrigger`, stands for all compartments.
//
// The built-ins are the bodies `shooter_coop` binds for these rows (bsbifunc.h); `shooter` keeps its
// own. With the co-op switch clear `LoadCompartment` loads as `shooter` does. The player they act on
// is the triggering player (`g_pTriggeringPlayer`); without one, the warp rows do nothing and the
// load rows load the set as `shooter` does and record it as loaded. Every row pops its arguments,
// whatever it did. Main thread.

#include "lib/system/vmath.h"
#include "platform/types.h"

struct SCompartmentTrigger {
    int anyCompartment = 0; // not tied to a set of compartments
    int checkpoint = 0;
    int active = 0;         // takes part in the game loop's rules while non-zero
    u32 nearMask = 0;       // the trigger's own compartment (all ones: any)
    u32 farMask = 0;        // what the trigger leads away from: the complement of its set
    int ids[4] = {0, 0, 0, 0};
    float checkpointDistance = 0.0f; // squared radius
    CVector3 position;
};

constexpr int MAX_COMPARTMENT_TRIGGERS = 64;
extern SCompartmentTrigger g_BaseCompartmentTrigger[MAX_COMPARTMENT_TRIGGERS];
extern u32 g_dwNumTriggersAllocated;

// Appends a record (false, with a debug line, when the list is full). setMask -1: any compartment.
bool AddCompartmentTriggerToList(CVector3* position, int setMask, int nearId, int id0, int id1, int id2, int id3);
bool AddCheckpointTriggerToList(CVector3* position, int compartment, float distanceSquared);
// The co-op restart: no records.
void ClearCompartmentTriggers();

// Sum of the hop counts from the objective (g_pCptDistancesFromObjective) of four ids; an id
// outside 0-31 counts COOP_UNREACHED_HOPS. Without the table every id counts that.
int CompartmentHopSum(const int ids[4]);

// --- the built-ins `shooter_coop` binds ------------------------------------------------------------
#define BS_COOP_COMPARTMENT_ROWS(X)                                                                          \
    X(RegisterCompartmentTrigger) X(RegisterCompartmentWarpTrigger) X(RegisterCheckPointTrigger)              \
    X(SetForceWarpTriggerActiveStatus) X(AssignCptDistances) X(LoadCompartment)                             \
    X(LoadCompartmentAndWarpIfNecessary) X(CoopForcedCompartmentLoad) X(ForcePlayerWarp) X(DoCatchup)        \
    X(ForcePlayerWarpToStartPointID) X(ForcePlayerWarpToStartPoint)
#define BS_COOP_COMPARTMENT_DECLARE(name) void BIFuncCoop_##name(s32** stackTop, void* gameObject);
BS_COOP_COMPARTMENT_ROWS(BS_COOP_COMPARTMENT_DECLARE)
#undef BS_COOP_COMPARTMENT_DECLARE
