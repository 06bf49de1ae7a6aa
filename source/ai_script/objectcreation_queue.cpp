// The soldier creation queue and the removal of far, unseen soldiers when the cap is reached.
#include "source/ai_script/objectcreation.h"

#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"

// A ring: the head is the oldest request, the tail the next free slot. Equal indexes mean empty,
// so one slot has to stay unused to tell a full ring from an empty one.
SGermanCreationRequest g_pGermanCreationQueue[GERMAN_CREATION_QUEUE_SIZE];
int g_iGermanCreationQueueHeadIndex = 0;
int g_iGermanCreationQueueTailIndex = 0;
// Requests since the last UpdateObjectCreation, including dropped ones and those put back by
// ProcessCreationQueue.
int g_iNumGermansQueuedThisFrame = 0;

namespace creation_queue_detail {

int Next(int index) {
    return index == GERMAN_CREATION_QUEUE_SIZE - 1 ? 0 : index + 1;
}

int Previous(int index) {
    return index == 0 ? GERMAN_CREATION_QUEUE_SIZE - 1 : index - 1;
}

} // namespace creation_queue_detail

using namespace creation_queue_detail;

// The frame count goes with the entries; left standing, it would make the next update ask soldiers
// to leave for requests that no longer exist.
void ClearGermanCreationQueue() {
    for (SGermanCreationRequest& entry : g_pGermanCreationQueue)
        entry = SGermanCreationRequest();
    g_iGermanCreationQueueHeadIndex = g_iGermanCreationQueueTailIndex = 0;
    g_iNumGermansQueuedThisFrame = 0;
}

int GermanCreationQueueLength() {
    const int n = g_iGermanCreationQueueTailIndex - g_iGermanCreationQueueHeadIndex;
    // The tail may have wrapped past the end: head 12 and tail 2 give -10, plus 15 is 5 requests.
    return n < 0 ? n + GERMAN_CREATION_QUEUE_SIZE : n;
}

// A free slot alone is not enough: while older requests wait, a new child would overtake them.
bool CanCreateChildNow() {
    return g_iGermanCreationQueueHeadIndex == g_iGermanCreationQueueTailIndex &&
           g_numActiveSoldiers < g_maxActiveSoldiers;
}

void QueueCreateGerman(TriggerObject* trigger, int startArgument, u32 childType) {
    SGermanCreationRequest& entry = g_pGermanCreationQueue[g_iGermanCreationQueueTailIndex];
    entry.trigger = trigger;
    entry.startArgument = startArgument;
    entry.childType = childType;
    entry.framesWaited = 0;
    ++g_iNumGermansQueuedThisFrame;
    g_iGermanCreationQueueTailIndex = Next(g_iGermanCreationQueueTailIndex);
    // With head 0 and tail 14 the new tail would be 0, which reads as empty and would lose all 14
    // waiting requests. The tail steps back to 14 and that slot is marked empty again.
    if (g_iGermanCreationQueueTailIndex == g_iGermanCreationQueueHeadIndex) {
        // The ring was full: the request is dropped.
        g_iGermanCreationQueueTailIndex = Previous(g_iGermanCreationQueueTailIndex);
        g_pGermanCreationQueue[g_iGermanCreationQueueTailIndex].startArgument = -1;
    }
}

void ProcessCreationQueue() {
    // Held-back requests are set aside until the loop ends; put straight back at the tail, they
    // would keep the queue from ever running empty.
    SGermanCreationRequest heldBack[GERMAN_CREATION_QUEUE_SIZE];
    int numHeldBack = 0;
    while (g_iGermanCreationQueueHeadIndex != g_iGermanCreationQueueTailIndex) {
        SGermanCreationRequest& entry = g_pGermanCreationQueue[g_iGermanCreationQueueHeadIndex];
        bool deferred = false;
        // Passing false for queueIfFull keeps CreateGerman from queuing a second copy of a request
        // that is still at the head.
        BSGO_Soldier* soldier = CreateGerman(entry.trigger, entry.startArgument, entry.childType, false, &deferred);
        if (deferred) {
            heldBack[numHeldBack++] = entry;
        } else if (!soldier) {
            break; // the cap: the request waits at the head
        } else {
            if (g_bCoopMultiplayer && entry.trigger) {
                CVector3 at;
                entry.trigger->GetPosition(at);
                DebugMsg("co-op: queued soldier made at (%.2f, %.2f, %.2f)\n", static_cast<double>(at.x),
                         static_cast<double>(at.y), static_cast<double>(at.z));
            }
            if (entry.trigger && entry.trigger->m_pScriptObject)
                BSObjectTriggerEvent(entry.trigger->m_pScriptObject, CREATION_EVENT_QUEUED_SOLDIER_MADE,
                                     soldier->m_pScriptObject, nullptr, false);
        }
        // The entry is a reference into the ring, so it is cleared only after its last use above.
        entry = SGermanCreationRequest();
        g_iGermanCreationQueueHeadIndex = Next(g_iGermanCreationQueueHeadIndex);
    }
    // Going through QueueCreateGerman restarts the wait at 0 and counts each request towards the
    // next update's removals.
    for (int i = 0; i < numHeldBack; i++)
        QueueCreateGerman(heldBack[i].trigger, heldBack[i].startArgument, heldBack[i].childType);
}

void UpdateObjectCreation() {
    int overdue = 0;
    // A request becomes overdue on its seventh update and then counts in every later one until it
    // leaves the queue.
    for (int i = g_iGermanCreationQueueHeadIndex; i != g_iGermanCreationQueueTailIndex; i = Next(i))
        if (++g_pGermanCreationQueue[i].framesWaited > GERMAN_CREATION_OVERDUE_FRAMES) ++overdue;
    NonVisDestructFarthestSoldiers(overdue + g_iNumGermansQueuedThisFrame);
    // Reset before the queue is processed, so that requests put back there still count in the next
    // call.
    g_iNumGermansQueuedThisFrame = 0;
    ProcessCreationQueue();
}

namespace creation_queue_detail {

struct Candidate {
    BSGO_Soldier* handle;
    float squaredDistance;
};

} // namespace creation_queue_detail

void NonVisDestructFarthestSoldiers(int wanted) {
    // Free slots are subtracted first: 3 wanted with 19 of 20 active leaves an excess of 2.
    const int excess = wanted - (g_maxActiveSoldiers - g_numActiveSoldiers);
    if (excess <= 0) return;
    DebugMsg("-----The maximum number of soldiers in existance has been reached.\n");
    DebugMsg("-----This number is currently %d.  It is controled by commondata.crp\n", g_maxActiveSoldiers);
    DebugMsg("-----Attempting to remove %d soldiers\n", excess);

    // Pool B bounds the soldiers, so the candidates fit in a fixed array.
    Candidate candidates[BSGO_POOL_B_ELEMENTS];
    int count = 0;
    CVector3 player(0.0f, 0.0f, 0.0f);
    if (CPlayerObject* p = g_scene.GetPlayer(0)) p->GetPosition(player);
    // The candidates are gathered before any event is raised, because soldiers removing themselves
    // could change the list.
    for (BSGO_Basic* h = g_pGermanList; h && count < BSGO_POOL_B_ELEMENTS; h = h->m_pNext) {
        BSGO_Soldier* handle = static_cast<BSGO_Soldier*>(h);
        CSoldierObject* soldier = handle->GetSoldier();
        if (!soldier || soldier->m_nonVisDestructExempt != 0) continue;
        CVector3 at;
        soldier->GetPosition(at);
        const CVector3 d = at - player;
        candidates[count++] = {handle, d.x * d.x + d.y * d.y + d.z * d.z};
    }

    int removed = 0;
    // Each pass picks the farthest candidate strictly below the bound, then lowers the bound to
    // it: squared distances 400, 900 and 100 are asked as 900, 400, 100. No soldier is asked
    // twice, and the loop ends even when all refuse.
    float bound = 1.0e35f;
    while (removed < excess) {
        int pick = -1;
        for (int i = 0; i < count; ++i) {
            const float d = candidates[i].squaredDistance;
            if (d < bound && d > 0.0f && (pick < 0 || d > candidates[pick].squaredDistance)) pick = i;
        }
        if (pick < 0) break;
        bound = candidates[pick].squaredDistance;
        CSoldierObject* soldier = candidates[pick].handle->GetSoldier();
        BSObject* script = soldier ? soldier->GetScriptObject() : nullptr;
        // Only an event that returns true counts as a removal; otherwise the next nearer soldier
        // is tried.
        if (script && BSObjectTriggerEvent(script, CREATION_EVENT_NONVIS_DESTRUCT, nullptr, nullptr, true)) {
            ++removed;
            DebugMsg("-----I found a suitable candidate.\n");
        }
    }
    if (removed < excess) {
        DebugMsg("WARNING:WARNING: I tried to NonVisDestruct %d soldiers because there\n", excess);
        DebugMsg("WARNING:WARNING: are too many in existance, but I was only able to\n");
        DebugMsg("WARNING:WARNING: NonVisDestruct %d soldiers.  I'll try again later\n", removed);
    }
}
