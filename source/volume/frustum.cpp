// The frustum volume: copying and its dispatch.
#include "source/volume/frustum.h"

#include "source/system/debugmsg.h"

CVolFrustum::CVolFrustum(const CVolFrustum& other) : IVolume(other) {
    for (int i = 0; i < NUM_PLANES; ++i)
        m_planes[i] = other.m_planes[i];
}

CVolFrustum& CVolFrustum::operator=(const CVolFrustum& other) {
    for (int i = 0; i < NUM_PLANES; ++i)
        m_planes[i] = other.m_planes[i];
    return *this;
}

EClsnState CVolFrustum::TestCollision(const IVolume&, CCollision&, bool) const {
    DebugMsg("Undefined: CVolFrustum::TestCollision(const IVolume& volume, CCollision& context, bool findContacts)\n");
    return CLSN_STATE_NOT_HANDLED;
}

EClsnState CVolFrustum::TestCollision(const CCSGVolume&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
