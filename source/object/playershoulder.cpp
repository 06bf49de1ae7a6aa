// Co-op shoulder climb and holstering.
// Stand-ins until the shoulder climb is built: the platform flag flips and the holstered bit is set;
// no platform object, body or weapon model changes.
#include "source/object/playerobject.h"

void CPlayerObject::ToggleShoulderClimbDuck() {
    m_shoulderClimbPlatformActive = m_shoulderClimbPlatformActive ? 0 : 1;
}

void CPlayerObject::HolsterWeapon(bool holster) {
    if (holster)
        m_stateFlags2 |= PF2_HOLSTERED;
    else
        m_stateFlags2 &= ~PF2_HOLSTERED;
}
