// The collision database object.
#include "source/volume/cdb_object.h"

EClsnState CCDBObject::TestCollision(const CCSGVolume&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}

void CCDBObject::GetExtents(CVector3& min, CVector3& max) const {
    min = m_extentsMin;
    max = m_extentsMax;
}
