// The capsule volume.
#include "source/volume/capsule.h"

EClsnState CVolCapsule::TestCollision(const CCSGVolume&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
