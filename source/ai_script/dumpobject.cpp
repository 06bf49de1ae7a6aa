// Dump objects: the container of dropped pickups and their creation and destruction.
#include "source/ai_script/dumpobject.h"

#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/proptree.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"
#include "source/volume/sphere.h"

#include <new>

// Tracks dropped pickups in a fixed pool of records, linked from oldest to newest, and creates and
// destroys the static objects they name. CreateDumpObject builds an object with its spheres and
// pickup data, then asks the container for a record, which may push out the oldest unprotected
// drop. Removal has two stages: marking an object frees its record at once, while
// DestroyDumpObject later returns its volumes and the object itself. Reset has to run before the
// first drop, since without a pool every addition is refused.
CDumpObjectContainer g_DumpObjectContainer;
float g_fDumpObjectCollisionRadius = 0.0f;

namespace dump_object_detail {

// Field 58 of the level settings: the records of the container.
constexpr int kCapacityField = 58;
// A dropped pickup in multiplayer floats this far above where it was dropped.
constexpr float kMultiplayerLift = 0.2f;

// The result is always above 0, which the array allocation in Reset relies on. A field of 40 gives
// 40, 0 gives 25 without a message, and -3 gives 25 with a debug line.
int LevelCapacity() {
    const int capacity = TLT_GetFieldInt(TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr), kCapacityField, 0);
    if (capacity < 0) {
        DebugMsg("Dump objects: capacity %d in the level settings; using %d\n", capacity, DUMP_OBJECT_DEFAULT_CAPACITY);
        return DUMP_OBJECT_DEFAULT_CAPACITY;
    }
    return capacity == 0 ? DUMP_OBJECT_DEFAULT_CAPACITY : capacity;
}

} // namespace dump_object_detail

CDumpObjectContainer::~CDumpObjectContainer() {
    Release();
}

void CDumpObjectContainer::Release() {
    delete[] m_pPool;
    m_pPool = m_pOldest = m_pNewest = nullptr;
    m_count = m_capacity = 0;
}

void CDumpObjectContainer::Reset() {
    // An existing pool is kept with its old size, so a different capacity in the level settings
    // takes effect only after Release.
    if (!m_pPool) {
        m_capacity = dump_object_detail::LevelCapacity();
        m_pPool = new (std::nothrow) DumpObject[m_capacity];
        if (!m_pPool) {
            DebugMsg("Dump objects: no memory for %d records\n", m_capacity);
            // A capacity of 0 keeps the loop below and the search in GetAvailableObject off the
            // null pool. Later additions then fail by returning null.
            m_capacity = 0;
        }
    }
    for (int i = 0; i < m_capacity; ++i)
        m_pPool[i] = DumpObject();
    m_count = 0;
    m_pOldest = m_pNewest = nullptr;
}

// Claims a record by setting m_inUse but neither links nor counts it; AddDumpObject does both. The
// scan follows pool order, which has nothing to do with age.
DumpObject* CDumpObjectContainer::GetAvailableObject() {
    for (int i = 0; i < m_capacity; ++i) {
        if (m_pPool[i].m_inUse == 0) {
            m_pPool[i].m_inUse = 1;
            return &m_pPool[i];
        }
    }
    return nullptr;
}

void CDumpObjectContainer::FreeDumpObject(DumpObject* record) {
    if (record) record->m_inUse = 0;
}

DumpObject* CDumpObjectContainer::AllocateDumpObject() {
    if (DumpObject* record = GetAvailableObject()) return record;
    return DeleteOldest(true);
}

DumpObject* CDumpObjectContainer::DeleteOldest(bool reuse) {
    DumpObject* record = m_pOldest;
    // Protected records are stepped over, not unlinked. With A protected and oldest, then B and C,
    // B is the one removed and A stays at the head.
    while (record && record->m_protected)
        record = record->m_pNext;
    if (!record) return nullptr;
    // The owner is told while the record is still linked and its object not yet marked.
    if (BSObject* owner = record->m_pickup.scriptObject.get())
        BSObjectTriggerEvent(owner, DUMP_EVENT_REMOVED_FOR_ROOM, nullptr, nullptr, true);
    MarkDumpObjectForDestruction(record);
    if (!reuse) return nullptr;
    // Marking has just unlinked the record, cleared m_inUse and lowered the count. Only the claim
    // is restored here, so the record looks like one fresh from GetAvailableObject and
    // AddDumpObject can append and count it.
    record->m_inUse = 1;
    return record;
}

DumpObject* CDumpObjectContainer::AddDumpObject(CStaticObject* object, const PickupInfo& pickup, bool isProtected) {
    DumpObject* record = AllocateDumpObject();
    if (!record) return nullptr;
    // A reused record still carries the previous drop's pickup and protection, so each of these
    // fields is overwritten.
    record->m_pStaticObject = object;
    record->m_pickup = pickup;
    record->m_protected = isProtected ? 1 : 0;
    record->m_pNext = nullptr;
    record->m_pPrev = m_pNewest;
    if (m_pNewest) m_pNewest->m_pNext = record;
    m_pNewest = record;
    // An empty list has no oldest record, so the first one added becomes both ends.
    if (!m_pOldest) m_pOldest = record;
    ++m_count;
    return record;
}

void CDumpObjectContainer::DeleteDumpObject(DumpObject* record) {
    // The m_inUse test makes a second call for the same record do nothing; otherwise m_count would
    // be lowered twice.
    if (!record || !record->m_inUse) return;
    record->m_pStaticObject = nullptr;
    // Neighbours and both ends are updated from the record's own links, so those are cleared only
    // afterwards. Removing the sole record leaves both ends null.
    if (record->m_pPrev) record->m_pPrev->m_pNext = record->m_pNext;
    if (record->m_pNext) record->m_pNext->m_pPrev = record->m_pPrev;
    if (m_pOldest == record) m_pOldest = record->m_pNext;
    if (m_pNewest == record) m_pNewest = record->m_pPrev;
    record->m_pNext = record->m_pPrev = nullptr;
    FreeDumpObject(record);
    --m_count;
}

DumpObject* CDumpObjectContainer::GetDumpObject(const CStaticObject* object) {
    if (!object) return nullptr;
    for (DumpObject* record = m_pOldest; record; record = record->m_pNext)
        if (record->m_pStaticObject == object) return record;
    return nullptr;
}

// --- functions ---------------------------------------------------------------------------------------------

DumpObject* HitDumpObject(CStaticObject* object, PickupInfo* out) {
    DumpObject* record = g_DumpObjectContainer.GetDumpObject(object);
    if (record && out) *out = record->m_pickup;
    return record;
}

void MarkDumpObjectForDestruction(DumpObject* record) {
    if (!record || !record->m_inUse) return;
    // The object has to be marked first, because DeleteDumpObject clears the record's pointer to
    // it.
    if (CStaticObject* object = record->m_pStaticObject) object->MarkForDestruction(0);
    g_DumpObjectContainer.DeleteDumpObject(record);
}

void MarkDumpObjectForDestruction(CStaticObject* object) {
    if (DumpObject* record = g_DumpObjectContainer.GetDumpObject(object)) MarkDumpObjectForDestruction(record);
}

namespace dump_object_detail {

// Gives the object's type-3 volumes back to the volume pool and forgets every volume it held.
void ReleaseVolumes(CStaticObject& object) {
    // Both pointers are fetched before the slots are cleared, since the object is the only way to
    // reach them here.
    IVolume* local = object.GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_3);
    IVolume* world = object.GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_3);
    object.SetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_0, nullptr);
    object.SetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_3, nullptr);
    object.SetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0, nullptr);
    object.SetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_3, nullptr);
    FreeSphereVolume(local);
    // One sphere may serve as both the local and the world volume; the test keeps it from going
    // back to the pool twice.
    if (world != local) FreeSphereVolume(world);
}

} // namespace dump_object_detail

void DestroyDumpObject(CStaticObject* object) {
    if (!object) return;
    // A record still naming it (destroyed by some other way than its own marking) is let go too.
    if (DumpObject* record = g_DumpObjectContainer.GetDumpObject(object)) g_DumpObjectContainer.DeleteDumpObject(record);
    // The volumes are reached through the object, so they are given back before the object returns
    // to the factory.
    dump_object_detail::ReleaseVolumes(*object);
    object->SetDumpObject(false);
    CStaticObjectFactory::DeallocateStaticObject(object);
}

void DestroyOldestDumpObject() {
    // Also removes nothing when every tracked object is protected, so a caller cannot count on a
    // slot having been freed.
    if (g_DumpObjectContainer.Count() > 0) g_DumpObjectContainer.DeleteOldest(false);
}

void ForgetAllDumpObjects() {
    // Reset would allocate a pool if there were none, hence the test.
    if (g_DumpObjectContainer.HasPool()) g_DumpObjectContainer.Reset();
}

CStaticObject* CreateDumpObject(const CMatrix& where, int typeKey, bool isProtected, BSObject* owner, int amount,
                                EPowerupType type) {
    PickupInfo pickup{};
    CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(typeKey, -1, &pickup);
    if (!object) {
        DebugMsg("\nERROR: Unable to create DumpObject type 0x%x.\n", static_cast<unsigned>(typeKey));
        DebugMsg("The static object pool is all used up\n\n");
        return nullptr;
    }
    if (g_bInMultiplayerMode) {
        CMatrix lifted = where;
        lifted.Translate(CVector3(0.0f, 0.0f, dump_object_detail::kMultiplayerLift));
        object->SetTMLocalToWorld(lifted);
    } else {
        object->SetTMLocalToWorld(where);
    }
    object->Init();

    CVolSphere* local = AllocateSphereVolume();
    CVolSphere* world = AllocateSphereVolume();
    // Both spheres are needed. At this point the object is in neither the scene nor the container,
    // so backing out means returning only the spheres and the object.
    if (!local || !world) {
        DebugMsg("CreateDumpObject: no sphere volume left for type 0x%x; nothing dropped\n",
                 static_cast<unsigned>(typeKey));
        FreeSphereVolume(local);
        FreeSphereVolume(world);
        CStaticObjectFactory::DeallocateStaticObject(object);
        return nullptr;
    }
    const float r = g_fDumpObjectCollisionRadius;
    CVector3 centre(0.0f, 0.0f, 0.0f);
    if (object->m_pMesh) object->m_pMesh->GetCenter(centre);
    float radius = r;
    if (g_bInMultiplayerMode) {
        // With r = 0.5, multiplayer gives a sphere of radius 1.0 around the mesh centre. Otherwise
        // the radius stays 0.5 and the centre moves up by 0.25.
        radius = 2.0f * r;
    } else {
        centre.z += 0.5f * r;
    }
    local->SetCenter(centre);
    local->SetRadius(radius);
    world->SetCenter(centre);
    world->SetRadius(radius);
    // Each sphere fills both the type-3 and the type-0 slot. ReleaseVolumes therefore clears both
    // slots but frees only the type-3 pointers.
    object->SetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_3, local);
    object->SetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_0, local);
    object->SetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_3, world);
    object->SetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0, world);

    // An amount of 0 or less and a type of POWERUP_NONE leave what pickup held after the factory
    // call. The owner is always written, even when null.
    if (amount > 0) pickup.amount = amount;
    pickup.scriptObject = owner;
    if (type != POWERUP_NONE) pickup.kind = type;
    // Every record protected: the new pickup is refused rather than left untracked, so that no
    // dropped object outlives the container's bookkeeping.
    if (!g_DumpObjectContainer.AddDumpObject(object, pickup, isProtected)) {
        DebugMsg("CreateDumpObject: every dump object is protected; type 0x%x not dropped\n",
                 static_cast<unsigned>(typeKey));
        dump_object_detail::ReleaseVolumes(*object);
        CStaticObjectFactory::DeallocateStaticObject(object);
        return nullptr;
    }
    // The object enters the scene only once it has a record, so none of the refusals above has to
    // take it out again.
    g_scene.Add(*object);
    object->SetCollisionId(static_cast<EClsnId>(DUMP_OBJECT_COLLISION_ID));
    object->SetDumpObject(true);

    // The pickup takes up the light of the light volume it lies in.
    BSGO_Dummy dummy;
    dummy.SetSceneNode(object);
    ForceUpdateProximityTriggerStatus(&dummy, true);
    return object;
}
