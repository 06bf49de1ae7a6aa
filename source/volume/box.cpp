// The oriented box volume: its dispatch.
#include "source/volume/box.h"

EClsnState CVolBox::TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, volume, context, findContacts);
}

EClsnState CVolBox::TestCollision(const CCSGVolume&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
