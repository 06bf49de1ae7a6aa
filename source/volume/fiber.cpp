// The fiber volume.
#include "source/volume/fiber.h"

EClsnState CVolFiber::TestCollision(const CCSGVolume&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
