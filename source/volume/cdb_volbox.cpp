// The database box volume.
#include "source/volume/cdb_volbox.h"

EClsnState CCDBVolBox::TestCollision(const CCSGVolume&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
