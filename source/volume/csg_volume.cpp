// The CSG volume.
#include "source/volume/csg_volume.h"

#include "source/system/debugmsg.h"

void CCSGVolume::Init(int count, CHierObject* object) {
    if (count < 0 || count > MAX_SUB_VOLUMES) {
        DebugMsg("WARNING: CCSGVolume::Init: %d parts, at most %d are tested\n", count, MAX_SUB_VOLUMES);
        count = count < 0 ? 0 : MAX_SUB_VOLUMES;
    }
    m_numSubVolumes = count;
    m_pHierObject = object;
}

EClsnState CCSGVolume::TestCollision(const CCSGVolume&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
