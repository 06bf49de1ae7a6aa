#pragma once
// Dump objects: pickups lying in the world (health, ammunition, a weapon) that a dead soldier, bot or
// player dropped or that a script placed. Each is a static object of the static-object factory
// carrying a pickup record, tracked by one container of fixed capacity (`g_DumpObjectContainer`),
// oldest first. When every record is taken the oldest unprotected dump object is removed to make
// room (its owner hears event 43 at once); protected ones are never removed that way.
//
// Life. `InitObjectCreators` (bsgameobject.h) resets the container at the start of every level's
// scripting system; the first reset allocates the records, `field 58` of the level settings
// (resource 27) of them, 25 when that field is 0. `ShutdownObjectCreators` frees them. A record goes
// free as soon as its object is marked for destruction; the object itself goes back to the factory
// through `DestroyDumpObject` when the deferred destruction reaches it (`CStaticObject::Destroy`
// calls it for objects flagged `CStaticObject::FLAG_DUMP_OBJECT`).
//
// Callers: the bots and the player dropping their weapon (`DropMPDumpObject`), the dump-object and
// multiplayer pickup built-ins (`CreateDumpObject`, `DestroyDumpObject`), the pickup code
// (`HitDumpObject`, `MarkDumpObjectForDestruction`), the bots' searches (`GetFirstDumpObject`,
// `GetNextDumpObject`), and the static-object factory when its pool runs dry
// (`DestroyOldestDumpObject`). Main thread only.

#include "source/object/objectfactory.h"

class BSObject;
class CMatrix;
class CStaticObject;

// Events a dump object's owner receives.
constexpr unsigned short DUMP_EVENT_REMOVED_FOR_ROOM = 43; // removed to make room for a newer one
constexpr unsigned short DUMP_EVENT_TAKEN = 116;           // taken by a player or bot (the pickup code sends it)

// Records when the level settings give none.
constexpr int DUMP_OBJECT_DEFAULT_CAPACITY = 25;
// The collision id of dump objects.
constexpr int DUMP_OBJECT_COLLISION_ID = 14;

struct DumpObject {
    CStaticObject* m_pStaticObject = nullptr; // none when the record is free
    PickupInfo m_pickup{};
    int m_protected = 0; // never removed to make room
    int m_inUse = 0;
    DumpObject* m_pNext = nullptr; // the next newer record
    DumpObject* m_pPrev = nullptr; // the next older record
};

class CDumpObjectContainer {
public:
    CDumpObjectContainer() = default;
    ~CDumpObjectContainer();
    CDumpObjectContainer(const CDumpObjectContainer&) = delete;
    CDumpObjectContainer& operator=(const CDumpObjectContainer&) = delete;

    // Allocates the records at the first call after construction (the capacity from the level
    // settings), then empties them all. Objects the records named are left alone.
    void Reset();
    // Frees the records; the container is then as constructed.
    void Release();

    // A record for `object`, appended as the newest; none when every record is taken and protected.
    DumpObject* AddDumpObject(CStaticObject* object, const PickupInfo& pickup, bool isProtected);
    // Unlinks and frees the record (its object is not touched).
    void DeleteDumpObject(DumpObject* record);
    // The record of `object`, searched from the oldest; none when it is not tracked.
    DumpObject* GetDumpObject(const CStaticObject* object);
    // A free record, else the oldest unprotected one reused; none when neither exists.
    DumpObject* AllocateDumpObject();
    void FreeDumpObject(DumpObject* record);
    // The first free record in pool order, now in use; none when all are in use.
    DumpObject* GetAvailableObject();
    // Removes the oldest unprotected dump object (its owner hears event 43, its object is marked
    // for destruction); with `reuse` its record is yielded in use again, else none.
    DumpObject* DeleteOldest(bool reuse);

    DumpObject* GetFirstDumpObject() { return m_pOldest; }
    DumpObject* GetNextDumpObject(DumpObject* record) { return record ? record->m_pNext : nullptr; }

    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    bool HasPool() const { return m_pPool != nullptr; }

private:
    DumpObject* m_pPool = nullptr;
    DumpObject* m_pOldest = nullptr;
    DumpObject* m_pNewest = nullptr;
    int m_count = 0;
    int m_capacity = 0;
};

extern CDumpObjectContainer g_DumpObjectContainer;
// The radius of a dump object's collision spheres (field 36 of resource 25; set by
// `InitObjectCreators`).
extern float g_fDumpObjectCollisionRadius;

// A dump object of type `typeKey` at `where`: placed (in multiplayer raised by 0.2), given two
// spheres from the volume pool, added to the scene with collision id 14, its pickup record's amount
// (when above 0), owner and type (when not 0) set, tracked by the container and lit by the light
// volume it lies in. None, with a debug line and nothing left behind, when the factory, the volume
// pool or the container has no room.
CStaticObject* CreateDumpObject(const CMatrix& where, int typeKey, bool isProtected, BSObject* owner, int amount,
                                EPowerupType type);
// When `object` is a tracked dump object: its pickup record copied to `out` (when given) and its
// record yielded; else none.
DumpObject* HitDumpObject(CStaticObject* object, PickupInfo* out);
// The object marked for destruction and its record freed; the overload finds the record first and
// does nothing for an untracked object.
void MarkDumpObjectForDestruction(DumpObject* record);
void MarkDumpObjectForDestruction(CStaticObject* object);
// The deferred destruction's end of a dump object: its type-3 volumes back to the volume pool, the
// object back to the factory.
void DestroyDumpObject(CStaticObject* object);
// Makes room in the static-object factory: the oldest unprotected dump object removed, its record
// not reused. Nothing when there is none.
void DestroyOldestDumpObject();
// Forgets every record without touching the objects (the factory is about to free its pools).
void ForgetAllDumpObjects();
