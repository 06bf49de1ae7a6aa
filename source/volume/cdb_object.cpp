// The collision database object: taking an image, its extents and its dispatch.
#include "source/volume/cdb_object.h"

#include "source/volume/cdb_image.h"
#include "source/volume/csg_volume.h"
#include "source/volume/fiber.h"

#include <cmath>

// `StopsGroup` reads this for each triangle. While it is on, the first pass-through triangle ends
// its group's test, so the triangles listed after it are skipped too.
s32 g_bDisablePassThru = 1;

void CCDBObject::DisablePassThru(bool disable) {
    g_bDisablePassThru = disable ? 1 : 0;
}

bool CCDBObject::Init(CDB* image, u32 size) {
    // Cleared before the check, so a refused image leaves an empty database even when an earlier
    // call had taken one.
    m_pCDB = nullptr;
    m_extentsMin.Set(0.0f, 0.0f, 0.0f);
    m_extentsMax.Set(0.0f, 0.0f, 0.0f);
    if (!image || !CDBCheckImage(image, size)) return false;
    m_pCDB = image;
    // An accepted image without leaves is still kept, but its extents stay zero.
    if (image->numLeaves > 0) {
        const CDBBox& box = image->box;
        const CVector3 center = ToVector3(box.center);
        float e[3];
        // Each world axis sums the reach of the three half edges along it. Sizes 4, 2, 2 turned 45
        // degrees about z give x = 0.707 * 2 + 0.707 * 1 = 2.12 and z = 1.
        for (int k = 0; k < 3; ++k) {
            e[k] = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const CVector3 axis = ToVector3(box.axis[i]);
                const float component = k == 0 ? axis.x : (k == 1 ? axis.y : axis.z);
                // Without the absolute value, axes of opposite sign would cancel and the box would
                // come out too small.
                e[k] += std::fabs(component) * (box.size[i] * 0.5f);
            }
        }
        m_extentsMin.Set(center.x - e[0], center.y - e[1], center.z - e[2]);
        m_extentsMax.Set(center.x + e[0], center.y + e[1], center.z + e[2]);
    }
    return true;
}

void CCDBObject::GetExtents(CVector3& min, CVector3& max) const {
    min.Set(m_extentsMin.x, m_extentsMin.y, m_extentsMin.z);
    max.Set(m_extentsMax.x, m_extentsMax.y, m_extentsMax.z);
}

// --- dispatch ------------------------------------------------------------------------------------------

EClsnState CCDBObject::TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, volume, context, findContacts);
}

EClsnState CCDBObject::TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, csg, context, findContacts);
}

EClsnState CCDBObject::TestCollision(const CVolFiber& fiber, CCollision& context, bool findContacts) const {
    // Must precede the segment query: the triangle test reads this bit, and with it set
    // see-through surfaces also stop the segment and contacts get depth 0.
    context.SetSwept(true);
    const EClsnState state = TestCollision(fiber.GetLine(), context, findContacts);
    // With `findContacts` false a hit adds no contact, so the list may be empty here.
    if (state == CLSN_STATE_CONTACT && context.GetContacts())
        context.GetContacts()->m_userData2 = SClsnContact::UserWord(this);
    return state;
}

// This and the four overloads below read neither the image nor the context, so an empty database
// answers the same.
EClsnState CCDBObject::TestCollision(const CCDBObject&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
EClsnState CCDBObject::TestCollision(const CWorldVolume&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
EClsnState CCDBObject::TestCollision(const CVector3&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
EClsnState CCDBObject::TestCollision(const CPlane&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
EClsnState CCDBObject::TestCollision(const CTriangle&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
