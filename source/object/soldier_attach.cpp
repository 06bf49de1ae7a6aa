// Soldiers: the eight attach points (hands, props, the helmet) and what hangs on them.
#include "source/object/animobject.h"

#include "source/object/objectfactory.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"

#include <cstring>
#include <strings.h>

namespace soldier_attach {

// Keeps a small fixed table of named points on the soldier's skeleton and hangs models or scene
// objects on them. A name is first resolved to a record, by a look-up that also writes the name
// into a free record when no held one matches; only setting inUse makes that claim last. The
// attach calls then fill in the bone, an optional offset and who owns the object, and the detach
// calls reset the whole record and put an object back into its scene. Names compare without regard
// to case, and a null name matches nothing.
bool SameAttachName(const char* a, const char* b) {
    return a && b && strcasecmp(a, b) == 0;
}

// The locator of `mesh` with that id, inverted: the offset that puts the model's locator on the
// attach point. False without a mesh or such a locator.
bool LocatorOffset(const CStaticMesh* mesh, int locatorId, CMatrix& out) {
    // Id 0 stands for no locator; the callers then clear hasOffset and the model hangs by its own
    // origin.
    if (!mesh || locatorId == 0) return false;
    const CStaticMesh::SModelLocator* locator = mesh->FindLocator(static_cast<u32>(locatorId));
    if (!locator) return false;
    out.Inverse(locator->matrix);
    return true;
}

} // namespace soldier_attach

// The index of the held record with that name, else of the first free record, which gets the name
// but stays free. -1 means a null name, or a full table without that name. Callers must test inUse
// before they treat the index as something attached.
int CSoldierObject::GetAttachPoint(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kNumAttachPoints; ++i)
        if (m_attachPoints[i].inUse && soldier_attach::SameAttachName(m_attachPoints[i].name, name)) return i;
    // The first pass has to finish before a free record is taken: with record 0 free and "head"
    // held in record 2, a single combined pass would return 0 and miss the helmet.
    for (int i = 0; i < kNumAttachPoints; ++i) {
        SAttachPoint& a = m_attachPoints[i];
        if (a.inUse) continue;
        // strncpy writes no terminator when the name fills all kAttachNameLength characters, hence
        // the next line. A longer name is cut, and the full name then no longer matches its
        // record.
        std::strncpy(a.name, name, kAttachNameLength);
        a.name[kAttachNameLength] = '\0';
        return i;
    }
    return -1;
}

// A free record with its bone set, or null when the point is held, the table is full or the
// skeleton has no such bone. The caller must set inUse; until then the next look-up may hand out
// the same record.
CSoldierObject::SAttachPoint* CSoldierObject::TakeAttachPoint(const char* point) {
    const int index = GetAttachPoint(point);
    if (index < 0 || m_attachPoints[index].inUse) return nullptr;
    SAttachPoint& a = m_attachPoints[index];
    Prism::Transform* bone = m_skeleton.GetData() ? m_skeleton.FindAttachPoint(point) : nullptr;
    if (!bone) {
        // Wipes the name the look-up wrote, so a failed attach leaves the record blank.
        a = SAttachPoint();
        return nullptr;
    }
    a.boneMatrix = bone;
    return &a;
}

// Hangs an object that the caller goes on owning. While attached it is out of its scene, because
// the soldier's Draw places and queues it.
bool CSoldierObject::AttachObject(CStaticObject* object, char* point, int locatorId) {
    if (!object) return false;
    SAttachPoint* slot = TakeAttachPoint(point);
    if (!slot) return false;
    SAttachPoint& a = *slot;
    a.object = object;
    a.isMesh = 0;
    a.owned = 0;
    a.hasOffset = soldier_attach::LocatorOffset(object->m_pMesh, locatorId, a.offset) ? 1 : 0;
    a.inUse = 1;
    // Noted before Remove, since DetachObjectAt adds the object back to this scene.
    a.scene = object->GetScene();
    a.wasInScene = a.scene ? 1 : 0;
    if (a.scene) a.scene->Remove(*object);
    return true;
}

bool CSoldierObject::AttachObject(int objectCrc, char* point, int locatorId) {
    const int index = GetAttachPoint(point);
    // Tested before the allocation, so that a taken point costs no object.
    if (index < 0 || m_attachPoints[index].inUse) return false;
    CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(objectCrc, -1, nullptr);
    if (!object) return false;
    if (!AttachObject(object, point, locatorId)) {
        CStaticObjectFactory::DeallocateStaticObject(object);
        return false;
    }
    // The other overload clears owned, so the flag can only be set after it returns. From then on
    // DetachObjectAt frees the object instead of handing it back.
    m_attachPoints[index].owned = 1;
    return true;
}

// The record only borrows the mesh, which must outlive the attachment; DetachMesh hands the
// pointer back and frees nothing.
bool CSoldierObject::AttachMesh(CStaticMesh* mesh, const char* point, int locatorId) {
    if (!mesh) return false;
    SAttachPoint* slot = TakeAttachPoint(point);
    if (!slot) return false;
    SAttachPoint& a = *slot;
    a.object = mesh;
    a.isMesh = 1;
    a.owned = 0;
    a.wasInScene = 0;
    a.hasOffset = soldier_attach::LocatorOffset(mesh, locatorId, a.offset) ? 1 : 0;
    a.inUse = 1;
    return true;
}

// Null also for a point that holds a bare mesh, because object then points to a CStaticMesh and
// the cast would be wrong.
CStaticObject* CSoldierObject::GetAttachedObjectAt(const char* point) {
    const int index = GetAttachPoint(point);
    if (index < 0 || !m_attachPoints[index].inUse || m_attachPoints[index].isMesh) return nullptr;
    return static_cast<CStaticObject*>(m_attachPoints[index].object);
}

bool CSoldierObject::SetAttachPointActive(const char* point, bool active) {
    // Looked up without reserving a record: nothing held there, nothing changes.
    for (SAttachPoint& a : m_attachPoints) {
        if (!a.inUse || !soldier_attach::SameAttachName(a.name, point)) continue;
        a.inactive = active ? 0 : 1;
        return true;
    }
    return false;
}

// False both for an inactive point and for one with nothing on it.
bool CSoldierObject::IsAttachPointActive(const char* point) const {
    for (const SAttachPoint& a : m_attachPoints)
        if (a.inUse && soldier_attach::SameAttachName(a.name, point)) return a.inactive == 0;
    return false;
}

// Gives the object back only when the caller owns it. An owned object is freed and the answer is
// null, so null does not tell whether something was detached.
CStaticObject* CSoldierObject::DetachObjectAt(const char* point) {
    const int index = GetAttachPoint(point);
    if (index < 0) return nullptr;
    SAttachPoint& a = m_attachPoints[index];
    if (!a.inUse || a.isMesh) {
        if (!a.inUse) a = SAttachPoint(); // a reservation made by the look-up goes again
        return nullptr;
    }
    auto* object = static_cast<CStaticObject*>(a.object);
    // Copied out first, because resetting the record clears it.
    const bool owned = a.owned != 0;
    if (a.wasInScene && a.scene && object) a.scene->Add(*object);
    // The full reset matters: attaching does not touch inactive, so a point switched off earlier
    // would stay off for the next model.
    a = SAttachPoint();
    // SetBulletEmitter built the muzzle from what hung here. With the flag cleared, FireWeapon
    // falls back to the gun joint.
    if (m_emitterValid && m_emitterAttachPoint == index) m_emitterValid = 0;
    if (owned) {
        CStaticObjectFactory::DeallocateStaticObject(object);
        return nullptr;
    }
    return object;
}

CStaticMesh* CSoldierObject::DetachMesh(const char* point) {
    const int index = GetAttachPoint(point);
    if (index < 0) return nullptr;
    SAttachPoint& a = m_attachPoints[index];
    if (a.inUse && !a.isMesh) return nullptr; // an object is detached with DetachObjectAt
    CStaticMesh* mesh = a.inUse ? static_cast<CStaticMesh*>(a.object) : nullptr;
    a = SAttachPoint();
    return mesh;
}

// Copies the bone's transform relative to the soldier; it still has to be multiplied by
// m_tmLocalToWorld to give a world matrix.
bool CSoldierObject::GetAttachPointMatrix(char* point, CMatrix* out) {
    if (!point || !out || !m_skeleton.GetData()) return false;
    const Prism::Transform* bone = m_skeleton.FindAttachPoint(point);
    if (!bone) return false;
    for (int i = 0; i < 16; ++i) out->m[i] = reinterpret_cast<const float*>(bone)[i];
    return true;
}
