// The co-op warps of a player (placeholders: the player is placed without the warp effect).
#include "source/object/playerobject.h"

#include "source/system/debugmsg.h"

void CPlayerObject::Catchup(CPlayerObject* partner, bool withEffect) {
    ++m_warpLog.catchups;
    m_warpLog.lastPartner = partner;
    m_warpLog.lastWithEffect = withEffect;
    if (!partner || partner == this) return;
    CVector3 at;
    partner->GetPosition(at);
    SetPosition(at);
    DebugMsg("co-op: player %d warped to player %d\n", Index(), partner->Index());
}

void CPlayerObject::ForceWarpSetUp() {
    ++m_warpLog.forceWarpSetUps;
}

// Stand-in: the holstered player's trigger messages are switched off here once the co-op controls
// and triggers exist.
void CPlayerObject::HandleControllerRemoved() {}
