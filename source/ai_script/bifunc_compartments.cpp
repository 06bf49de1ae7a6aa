// Co-op compartment triggers, the hop-count request, compartment loads and player warps.
#include "source/ai_script/compartmenttriggers.h"

#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/compartmentlinks.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/warpsettings.h"
#include "source/object/playerobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"

#include <cstdio>

// Scripts use these rows to register trigger records in a fixed array and to decide, for two
// players, which world compartments stream in and who is moved to whom. Registration takes its
// position from the current script object's trigger. The load rows read four ids, pass them to the
// world and note them in g_pLoadedCptIDs, and a later load by the player who is not leading is
// judged by comparing its hop sum with that of the noted set. The distances behind those sums are
// assigned by a row of their own. Each row reads its arguments before BSBifPop.
SCompartmentTrigger g_BaseCompartmentTrigger[MAX_COMPARTMENT_TRIGGERS];
// The count is also the index of the next free slot, so records 0 to count - 1 are the ones in
// use.
u32 g_dwNumTriggersAllocated = 0;

namespace bifunc_compartments {
namespace {

// All 32 bits set, so a test of any compartment bit against this mask succeeds.
constexpr u32 kAllCompartments = 0xFFFFFFFFu;
constexpr int kLoadIds = 4;

// Slots are handed out in registration order and cannot be given back one by one. With the array
// full the result is null, the count stays put and the caller has to drop the registration.
SCompartmentTrigger* next_record() {
    if (g_dwNumTriggersAllocated >= MAX_COMPARTMENT_TRIGGERS) {
        DebugMsg("co-op: compartment trigger refused: the list holds %d\n", MAX_COMPARTMENT_TRIGGERS);
        return nullptr;
    }
    return &g_BaseCompartmentTrigger[g_dwNumTriggersAllocated++];
}

// An id of -1 stands for every compartment here, not for an empty entry.
u32 near_mask(int id) {
    return id == -1 ? kAllCompartments : CompartmentBit(id);
}

// The current script object's trigger, when it is a live object with one.
TriggerObject* current_trigger() {
    return g_pBSObject && BSObjectIsLive(g_pBSObject) ? g_pBSObject->m_pTriggerObject : nullptr;
}

// On false, out is left unwritten, so a caller must not use its vector. The registration rows then
// skip the record but still pop their arguments.
bool trigger_position(CVector3* out) {
    TriggerObject* trigger = current_trigger();
    if (!trigger) {
        DebugMsg("co-op: compartment built-in of row %d has no trigger to take a position from\n",
                 g_iCurrentBIFIndex);
        return false;
    }
    trigger->GetPosition(*out);
    return true;
}

// Script arguments count from 1, so ids[0] is argument 1 and ids[3] is argument 4.
void read_ids(s32** stackTop, int ids[kLoadIds]) {
    for (int i = 0; i < kLoadIds; i++)
        ids[i] = BSBifArgInt(stackTop, i + 1);
}

// The bits are joined by OR, so an id given twice has the same effect as once.
u32 set_mask(const int ids[kLoadIds]) {
    u32 mask = 0;
    for (int i = 0; i < kLoadIds; i++)
        mask |= CompartmentBit(ids[i]);
    return mask;
}

// Squared distances spare a square root, and whatever they are compared with has to be squared
// too: radius * radius, or a limit already held in squared units.
float squared_distance(const CVector3& a, const CVector3& b) {
    const CVector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

CVector3 position_of(CPlayerObject* player) {
    CVector3 p;
    player->GetPosition(p);
    return p;
}

// Flipping the lowest bit turns index 0 into 1 and 1 into 0. A null player gives null, which lets
// callers test only the result.
CPlayerObject* other_player(CPlayerObject* player) {
    return player ? g_scene.GetPlayer(player->Index() ^ 1) : nullptr;
}

// The world's streaming asked for the four ids, as `shooter` asks (each a signed 16-bit id).
void acquire(const int ids[kLoadIds]) {
    // The set starts zeroed and the loop stops at the smaller of the two sizes, so neither array
    // is overrun. A negative id such as -1 keeps its value in 16 bits.
    CWorldObject::SAcquireSet set{};
    for (int i = 0; i < kLoadIds && i < CWorldObject::MAX_IDS; i++)
        set.ids[i] = static_cast<s16>(ids[i]);
    if (CWorldObject* world = g_scene.GetWorld()) world->Acquire(set, true, false);
}

// Without the table nothing is noted, and the rows that compare hop sums skip the comparison in
// that case.
void record_loaded(const int ids[kLoadIds]) {
    if (!g_pLoadedCptIDs) return;
    for (int i = 0; i < kLoadIds; i++)
        g_pLoadedCptIDs[i] = ids[i];
}

bool attached(const CPlayerObject* p) {
    return (p->m_stateFlags & CPlayerObject::PF_ATTACHED) != 0;
}

bool on_vehicle_gun(const CPlayerObject* p) {
    return (p->m_stateFlags & CPlayerObject::PF_MECH_MOUNTED) != 0;
}

// The two-player load (the co-op switch set, both players there): whether the triggering player
// `t` loads the set, and whether one of the two is warped to the other first.
void load_with_two_players(CPlayerObject* t, CPlayerObject* o, const int ids[kLoadIds]) {
    const bool same = t->m_currentCompartment == o->m_currentCompartment;
    // Only the flag of t is asked. When t is not leading, o is taken as the leader whatever its
    // own flag says.
    CPlayerObject* leader = t->m_leading ? t : o;
    CPlayerObject* follower = t->m_leading ? o : t;
    const CVector3 leaderNow = position_of(leader), followerNow = position_of(follower);
    const CVector3 leaderThen = leader->m_recordedPosition;
    const CVector3 followerThen = follower->m_recordedPosition;
    // d2 and d3 both measure from the leader's recorded position, to where the follower is now and
    // to where it was recorded. With the leader recorded at x = 0 and the follower going from 6 to
    // 10, d2 is 100 and d3 is 36: the follower has moved away.
    const float d1 = squared_distance(leaderNow, followerNow);
    const float d2 = squared_distance(leaderThen, followerNow);
    const float d3 = squared_distance(leaderThen, followerThen);
    const u32 mask = set_mask(ids);

    bool load = false, warp = false, forced = false;
    CPlayerObject* warped = o;
    CPlayerObject* target = t;
    // A leading player's trigger loads the set whatever the distances and hop sums are; the checks
    // further down can still cancel it.
    if (t->m_leading) {
        // In this branch nothing is loaded. A follower that is far off in another compartment but
        // has not moved away is neither warped nor served.
        load = true;
    } else if (!same && d1 > DIST_TO_ALLOW_BEFORE_WARP) {
        // The follower walked through the leader's trigger away from the leader.
        if (d2 > d3) {
            warp = true;
            warped = t;
            target = o;
        }
    } else if (g_pCptConnectionData && g_pCptDistancesFromObjective && g_pLoadedCptIDs) {
        // With a loaded sum of 6, a new sum of 9 sends the follower back, while 6 or less loads
        // the set. An equal sum therefore loads.
        if (CompartmentHopSum(g_pLoadedCptIDs) < CompartmentHopSum(ids)) {
            // The new set lies further back than the loaded one: the follower goes to the leader.
            warp = true;
            warped = t;
            target = o;
        } else {
            load = true;
        }
    }
    // This runs after the choice above because it applies to a load by either player. The forced
    // flag lets the warp through even when the two stand close together.
    if (load && !(mask & CompartmentBit(o->m_currentCompartment))) {
        // The other player would be left in a compartment the set does not hold.
        warp = true;
        forced = true;
        warped = o;
        target = t;
    }
    // These cases override all that was decided before, so they must stay last. Two attached
    // players are never warped and the set loads; if the other player is on a vehicle gun without
    // being attached, neither a load nor a warp happens.
    if (attached(t) && attached(o)) {
        load = true;
        warp = false;
    } else if (!attached(o) && on_vehicle_gun(o)) {
        load = false;
        warp = false;
    }
    // An unforced warp between players already within the limit is dropped, but a load decided on
    // above still goes ahead.
    if (warp && (d1 > DIST_TO_ALLOW_BEFORE_WARP || forced)) warped->Catchup(target, true);
    if (load) {
        acquire(ids);
        record_loaded(ids);
    }
}

// Places `player` at the trigger whose "ID" is `id`; the start point is reported missing otherwise.
void warp_to_start_point(CPlayerObject* player, int id) {
    if (!player) return;
    // The first trigger with a matching ID wins, and a trigger without the field is passed over
    // before its value is read.
    for (int i = 0; i < g_pNumTriggers; i++) {
        TriggerObject& trigger = g_pTriggerObjects[i];
        if (!trigger.HasField("ID") || trigger.GetInt("ID") != id) continue;
        CMatrix m;
        trigger.GetMatrix(m);
        player->ForceWarpSetUp();
        player->SetTMLocalToWorld(m);
        return;
    }
    // The message is sent four times, and the player stays where it is.
    for (int i = 0; i < 4; i++)
        DebugMsg("ERROR: no start point with ID %d exists\n", id);
}

} // namespace
} // namespace bifunc_compartments

// --- the list --------------------------------------------------------------------------------------

bool AddCompartmentTriggerToList(CVector3* position, int setMask, int nearId, int id0, int id1, int id2, int id3) {
    // farMask holds the compartments outside the set: a setMask of 0x0C gives 0xFFFFFFF3. For -1
    // the complement would be 0 and match nothing, which is why that value is turned into a full
    // mask and a flag.
    SCompartmentTrigger* r = bifunc_compartments::next_record();
    if (!r) return false;
    const bool any = setMask == -1;
    r->anyCompartment = any ? 1 : 0;
    r->farMask = any ? bifunc_compartments::kAllCompartments : ~static_cast<u32>(setMask);
    r->active = 1;
    r->nearMask = bifunc_compartments::near_mask(nearId);
    r->ids[0] = id0;
    r->ids[1] = id1;
    r->ids[2] = id2;
    r->ids[3] = id3;
    if (position) r->position = *position;
    return true;
}

// The distance must arrive already squared, as it is stored unchanged. A checkpoint belongs to no
// set, so its far mask covers every compartment.
bool AddCheckpointTriggerToList(CVector3* position, int compartment, float distanceSquared) {
    SCompartmentTrigger* r = bifunc_compartments::next_record();
    if (!r) return false;
    r->farMask = bifunc_compartments::kAllCompartments;
    r->checkpointDistance = distanceSquared;
    r->checkpoint = 1;
    r->active = 1;
    r->nearMask = bifunc_compartments::near_mask(compartment);
    if (position) r->position = *position;
    return true;
}

// Loops over the list run to the count, so resetting it is enough to empty the list.
void ClearCompartmentTriggers() {
    g_dwNumTriggersAllocated = 0;
}

// An id outside the table, such as -1 for an unused entry, counts as COOP_UNREACHED_HOPS. Ids 2,
// 3, -1, -1 with distances 1 and 2 give 3 plus twice that constant. Without a table all sums are
// equal.
int CompartmentHopSum(const int ids[4]) {
    int sum = 0;
    for (int i = 0; i < 4; i++) {
        const int id = ids[i];
        sum += g_pCptDistancesFromObjective && id >= 0 && id < COOP_MAX_COMPARTMENTS ? g_pCptDistancesFromObjective[id]
                                                                                      : COOP_UNREACHED_HOPS;
    }
    return sum;
}

// --- the built-ins -----------------------------------------------------------------------------------

void BIFuncCoop_RegisterCompartmentTrigger(s32** stackTop, void*) {
    int ids[4];
    bifunc_compartments::read_ids(stackTop, ids);
    const int nearId = BSBifArgInt(stackTop, 5);
    // A single -1 among the four ids makes the whole set match any compartment, whatever the other
    // three are.
    bool any = false;
    for (int id : ids)
        any = any || id == -1;
    CVector3 at;
    if (bifunc_compartments::trigger_position(&at))
        AddCompartmentTriggerToList(&at, any ? -1 : static_cast<int>(bifunc_compartments::set_mask(ids)), nearId,
                                    ids[0], ids[1], ids[2], ids[3]);
    BSBifPop(stackTop);
}

void BIFuncCoop_RegisterCompartmentWarpTrigger(s32** stackTop, void*) {
    int ids[4];
    bifunc_compartments::read_ids(stackTop, ids);
    const int nearId = BSBifArgInt(stackTop, 5);
    const int skipA = BSBifArgInt(stackTop, 6), skipB = BSBifArgInt(stackTop, 7);
    // A skipped compartment's bit is cleared (it may not be in the set at all).
    const u32 mask = bifunc_compartments::set_mask(ids) & ~CompartmentBit(skipA) & ~CompartmentBit(skipB);
    CVector3 at;
    // Only the mask loses the skipped compartments; the four ids are stored as the script gave
    // them.
    if (bifunc_compartments::trigger_position(&at))
        AddCompartmentTriggerToList(&at, static_cast<int>(mask), nearId, ids[0], ids[1], ids[2], ids[3]);
    BSBifPop(stackTop);
}

void BIFuncCoop_RegisterCheckPointTrigger(s32** stackTop, void*) {
    const float radius = BSBifArgFloat(stackTop, 1);
    const int compartment = BSBifArgInt(stackTop, 2);
    CVector3 at;
    // The radius is squared here to suit the list: 5 is stored as 25.
    if (bifunc_compartments::trigger_position(&at)) AddCheckpointTriggerToList(&at, compartment, radius * radius);
    BSBifPop(stackTop);
}

void BIFuncCoop_SetForceWarpTriggerActiveStatus(s32** stackTop, void*) {
    const int value = BSBifArgInt(stackTop, 1);
    CVector3 at;
    if (bifunc_compartments::trigger_position(&at)) {
        for (u32 i = 0; i < g_dwNumTriggersAllocated; i++) {
            SCompartmentTrigger& r = g_BaseCompartmentTrigger[i];
            // Exact float comparison works because the record's position was read from the same
            // trigger, so a trigger that has moved since then no longer matches. Only the first
            // record at that position changes.
            if (r.position.x == at.x && r.position.y == at.y && r.position.z == at.z) {
                r.active = value;
                break;
            }
        }
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_AssignCptDistances(s32** stackTop, void*) {
    const int count = BSBifArgInt(stackTop, 1);
    const int objective = BSBifArgInt(stackTop, 2);
    const int counted = count > COOP_MAX_COMPARTMENTS ? COOP_MAX_COMPARTMENTS : count;
    // The mask has one bit for each compartment, so 5 gives 0x1F. The full count has its own case
    // because shifting a 32-bit value by 32 is undefined in C++.
    const u32 expected = counted <= 0 ? 0u : counted == COOP_MAX_COMPARTMENTS ? 0xFFFFFFFFu : (1u << counted) - 1u;
    CWorldObject::AssignCptDistancesFromObjective(count, objective, static_cast<int>(expected));
    if (g_pCptDistancesFromObjective && counted > 0 && objective >= 0 && objective < counted) {
        // Twelve characters hold a space and the longest 32-bit number, which has eleven with its
        // sign, and the extra one is the terminator. The text therefore cannot be cut short and
        // used stays within the buffer.
        char line[COOP_MAX_COMPARTMENTS * 12 + 1] = "";
        int used = 0;
        for (int i = 0; i < counted; i++)
            used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), " %d",
                                  g_pCptDistancesFromObjective[i]);
        DebugMsg("co-op: distances from compartment %d:%s\n", objective, line);
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_LoadCompartment(s32** stackTop, void*) {
    int ids[4];
    bifunc_compartments::read_ids(stackTop, ids);
    CPlayerObject* t = g_pTriggeringPlayer;
    CPlayerObject* o = bifunc_compartments::other_player(t);
    // With the co-op switch clear the set is loaded but not noted in g_pLoadedCptIDs.
    if (!g_bCoopMultiplayer) {
        bifunc_compartments::acquire(ids);
    } else if (!t || !o) {
        // No player used a trigger yet (a timer's load): the set loads as in a one-player game.
        bifunc_compartments::acquire(ids);
        bifunc_compartments::record_loaded(ids);
    } else {
        bifunc_compartments::load_with_two_players(t, o, ids);
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_LoadCompartmentAndWarpIfNecessary(s32** stackTop, void*) {
    int ids[4];
    bifunc_compartments::read_ids(stackTop, ids);
    const int warpA = BSBifArgInt(stackTop, 5), warpB = BSBifArgInt(stackTop, 6);
    CPlayerObject* t = g_pTriggeringPlayer;
    CPlayerObject* o = bifunc_compartments::other_player(t);
    if (!t || !o) {
        bifunc_compartments::record_loaded(ids);
        bifunc_compartments::acquire(ids);
    } else if (t->m_leading) {
        const int other = o->m_currentCompartment;
        // The other player is fetched when it stands in either named compartment, even one the set
        // holds, or in one the set lacks. Unlike the plain load, no distance is checked.
        if (other == warpA || other == warpB || !(bifunc_compartments::set_mask(ids) & CompartmentBit(other)))
            o->Catchup(t, true);
        bifunc_compartments::record_loaded(ids);
        bifunc_compartments::acquire(ids);
    } else if (g_pCptDistancesFromObjective && g_pLoadedCptIDs) {
        // A player who is not leading loads only a set with a strictly smaller sum and never
        // causes a warp. An equal sum does nothing here, whereas the plain load accepts it.
        if (CompartmentHopSum(ids) < CompartmentHopSum(g_pLoadedCptIDs)) {
            bifunc_compartments::record_loaded(ids);
            bifunc_compartments::acquire(ids);
        }
    }
    BSBifPop(stackTop);
}

// This load looks at neither the players nor the hop sums, and it replaces the noted set every
// time.
void BIFuncCoop_CoopForcedCompartmentLoad(s32** stackTop, void*) {
    int ids[4];
    bifunc_compartments::read_ids(stackTop, ids);
    bifunc_compartments::record_loaded(ids);
    bifunc_compartments::acquire(ids);
    BSBifPop(stackTop);
}

void BIFuncCoop_ForcePlayerWarp(s32** stackTop, void*) {
    CPlayerObject* t = g_pTriggeringPlayer;
    // The triggering player is the one that moves. Testing o is enough, because other_player gives
    // null when t is null.
    if (CPlayerObject* o = bifunc_compartments::other_player(t)) t->Catchup(o, true);
    BSBifPop(stackTop);
}

void BIFuncCoop_DoCatchup(s32** stackTop, void*) {
    const float radius = BSBifArgFloat(stackTop, 1);
    CPlayerObject* t = g_pTriggeringPlayer;
    CPlayerObject* o = bifunc_compartments::other_player(t);
    CVector3 at;
    // Here the other player moves to the triggering one. The distance is taken from the trigger,
    // not between the players, and standing exactly on the radius counts as outside.
    if (o && bifunc_compartments::trigger_position(&at) &&
        bifunc_compartments::squared_distance(at, bifunc_compartments::position_of(o)) >= radius * radius)
        o->Catchup(t, true);
    BSBifPop(stackTop);
}

void BIFuncCoop_ForcePlayerWarpToStartPointID(s32** stackTop, void*) {
    bifunc_compartments::warp_to_start_point(g_pTriggeringPlayer, BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

// The player comes from argument 2, so this row works even when no player has used a trigger.
void BIFuncCoop_ForcePlayerWarpToStartPoint(s32** stackTop, void*) {
    const int id = BSBifArgInt(stackTop, 1);
    const int index = BSBifArgInt(stackTop, 2);
    // An index that names no player does nothing.
    CPlayerObject* player = index == 0 || index == 1 ? g_scene.GetPlayer(index) : nullptr;
    bifunc_compartments::warp_to_start_point(player, id);
    BSBifPop(stackTop);
}
