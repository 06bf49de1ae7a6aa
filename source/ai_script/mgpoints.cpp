// The mounted-gun points: the table, its in-use marks and the nearest-gun search (the pairing of
// way points with guns is a placeholder: counted).
#include "source/ai_script/mgpoints.h"

#include "source/ai_script/triggerobject.h"
#include "source/scene/scenenode.h"

// Keeps a fixed table of gun way points and their guns, marks a way point through a flag bit of
// its trigger, and finds the nearest gun by a linear scan. The find call only counts itself, so a
// cleared table makes the search give -1.
SMGPointLog g_MGPointLog;
SMGTriggerEntry g_pMGTriggerObject[MG_TRIGGER_ENTRIES];

void ClearMGTriggerObjects() {
    ++g_MGPointLog.clears;
    for (SMGTriggerEntry& entry : g_pMGTriggerObject)
        entry = SMGTriggerEntry{};
}

void FindAllMGPointsInBPDFile() {
    ++g_MGPointLog.finds;
}

bool IsMGUsed(TriggerObject* wayPoint) {
    return wayPoint && (wayPoint->m_uFlags & TRIGGER_MG_IN_USE) != 0;
}

void MarkMGAsUsed(TriggerObject* wayPoint, bool used) {
    if (!wayPoint) return;
    if (used)
        wayPoint->m_uFlags |= TRIGGER_MG_IN_USE;
    else
        wayPoint->m_uFlags &= ~TRIGGER_MG_IN_USE;
}

int SearchForClosestMachineGun(ISceneNode* node, float maxDistance) {
    if (!node) return -1;
    CVector3 from;
    node->GetPosition(from);
    int best = -1;
    // The start value caps the reach as well: a gun at 12000 is not found even with a maxDistance
    // of 20000. Of two equally near guns the lower entry wins.
    float bestDistance = 10000.0f;
    for (int i = 0; i < MG_TRIGGER_ENTRIES; ++i) {
        const TriggerObject* gun = g_pMGTriggerObject[i].gun;
        if (!gun) continue;
        CVector3 at;
        gun->GetPosition(at);
        const float d = (at - from).Length();
        if (d < bestDistance && d < maxDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
