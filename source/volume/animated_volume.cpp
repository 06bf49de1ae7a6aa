// The animated volume: its boxes' lifetime and its dispatch.
#include "source/volume/animated_volume.h"

#include "source/volume/box.h"

CAnimatedVolume::~CAnimatedVolume() {
    delete[] m_subVols;
}

EClsnState CAnimatedVolume::TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, volume, context, findContacts);
}
