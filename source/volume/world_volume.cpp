// The world volume: its list of databases, their extents and the fan-out of a test to them.
#include "source/volume/world_volume.h"

#include "source/system/debugmsg.h"
#include "source/volume/animated_volume.h"
#include "source/volume/box.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_object.h"
#include "source/volume/csg_volume.h"
#include "source/volume/fiber.h"

#include <cfloat>

// Presents several static collision databases as one volume. Adding or removing a database
// rebuilds a cached bounding box, which extent queries return without visiting the list. A test
// with a supported shape goes from its overload to one shared template, which asks the databases
// in list order and folds their answers into the caller's record. Tests that arrive through the
// general interface or from a CSG volume are passed to the other side, and the remaining pairs are
// declined. The list holds bare addresses, so a database has to be removed before it is destroyed.
CWorldVolume::CWorldVolume(int capacity) : m_subVolumes(capacity) {}

// Duplicates are not looked for: a database added twice is tested twice, and one removal by
// reference takes out only one of its entries.
void CWorldVolume::AddSubVolume(const CCDBObject& cdb) {
    if (!m_subVolumes.push_back(&cdb)) {
        DebugMsg("WARNING: CWorldVolume::AddSubVolume: all %d places in use, database not added\n",
                 m_subVolumes.capacity());
        return;
    }
    UpdateExtents();
}

void CWorldVolume::RemoveSubVolume(const CCDBObject& cdb) {
    for (SubVolumeList::iterator it = m_subVolumes.begin(); it != m_subVolumes.end(); ++it) {
        if (*it == &cdb) {
            RemoveSubVolume(it);
            // The loop has to end here, because the erase has invalidated the iterator it would go
            // on to increment.
            return;
        }
    }
}

void CWorldVolume::RemoveSubVolume(SubVolumeList::iterator entry) {
    m_subVolumes.erase(entry);
    UpdateExtents();
}

void CWorldVolume::UpdateExtents() {
    if (m_subVolumes.empty()) {
        m_extentsMin.Set(0.0f, 0.0f, 0.0f);
        m_extentsMax.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    // Start from an inverted box, so that the first database replaces both corners whatever its
    // coordinates; starting from zero would wrongly force the origin into the union.
    m_extentsMin.Set(FLT_MAX, FLT_MAX, FLT_MAX);
    m_extentsMax.Set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const CCDBObject* cdb : m_subVolumes) {
        CVector3 min;
        CVector3 max;
        cdb->GetExtents(min, max);
        WidenExtents(m_extentsMin, m_extentsMax, min, max);
    }
}

// Returns the cached corners, so a database whose own extents change while it is listed shows up
// only after the next UpdateExtents.
void CWorldVolume::GetExtents(CVector3& min, CVector3& max) const {
    min = m_extentsMin;
    max = m_extentsMax;
}

// --- dispatch ------------------------------------------------------------------------------------------

EClsnState CWorldVolume::TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, volume, context, findContacts);
}
EClsnState CWorldVolume::TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, csg, context, findContacts);
}

EClsnState CWorldVolume::TestCollision(const CVolBox& box, CCollision& context, bool findContacts) const {
    return TestCollisionWithSubVolumes(*this, box, context, findContacts);
}
EClsnState CWorldVolume::TestCollision(const CVolSphere& sphere, CCollision& context, bool findContacts) const {
    return TestCollisionWithSubVolumes(*this, sphere, context, findContacts);
}
EClsnState CWorldVolume::TestCollision(const CVolCapsule& capsule, CCollision& context, bool findContacts) const {
    return TestCollisionWithSubVolumes(*this, capsule, context, findContacts);
}
EClsnState CWorldVolume::TestCollision(const CVolFiber& fiber, CCollision& context, bool findContacts) const {
    return TestCollisionWithSubVolumes(*this, fiber, context, findContacts);
}
EClsnState CWorldVolume::TestCollision(const CAnimatedVolume& animated, CCollision& context, bool findContacts) const {
    return TestCollisionWithSubVolumes(*this, animated, context, findContacts);
}
EClsnState CWorldVolume::TestCollision(const CLine3& segment, CCollision& context, bool findContacts) const {
    return TestCollisionWithSubVolumes(*this, segment, context, findContacts);
}

EClsnState CWorldVolume::TestCollision(const CCDBObject&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
EClsnState CWorldVolume::TestCollision(const CWorldVolume&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
EClsnState CWorldVolume::TestCollision(const CVector3&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
EClsnState CWorldVolume::TestCollision(const CPlane&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
EClsnState CWorldVolume::TestCollision(const CTriangle&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}

// --- the fan-out -----------------------------------------------------------------------------------------

template <typename T>
EClsnState TestCollisionWithSubVolumes(const CWorldVolume& world, const T& volume, CCollision& context,
                                       bool findContacts) {
    EClsnState result = CLSN_STATE_APART;
    for (const CCDBObject* cdb : world.GetSubVolumes()) {
        CCollision part;
        // A fresh copy per database keeps contacts found in one from being handed to the next,
        // while the rest of the record's state still carries over.
        part.CopyWithoutContacts(context);
        const EClsnState b = cdb->TestCollision(volume, part, findContacts);
        if (context.GetNumContacts() == 0 && part.IsSwept()) context.SetSwept(true);
        if (context.IsSwept()) {
            // The earliest hit along the path wins; on equal fractions the later database.
            if (b != CLSN_STATE_APART && part.GetFraction() <= context.GetFraction()) {
                context = part;
                result = b;
            }
        } else if (b >= result) {
            context += part;
            result = b;
        }
    }
    return result;
}

// The template body exists only in this file, so a further shape type needs an instantiation here
// and a matching extern line in the header, or its callers will not link.
template EClsnState TestCollisionWithSubVolumes<CVolBox>(const CWorldVolume&, const CVolBox&, CCollision&, bool);
template EClsnState TestCollisionWithSubVolumes<CVolSphere>(const CWorldVolume&, const CVolSphere&, CCollision&, bool);
template EClsnState TestCollisionWithSubVolumes<CVolCapsule>(const CWorldVolume&, const CVolCapsule&, CCollision&,
                                                             bool);
template EClsnState TestCollisionWithSubVolumes<CLine3>(const CWorldVolume&, const CLine3&, CCollision&, bool);
template EClsnState TestCollisionWithSubVolumes<CVolFiber>(const CWorldVolume&, const CVolFiber&, CCollision&, bool);
template EClsnState TestCollisionWithSubVolumes<CAnimatedVolume>(const CWorldVolume&, const CAnimatedVolume&,
                                                                 CCollision&, bool);
