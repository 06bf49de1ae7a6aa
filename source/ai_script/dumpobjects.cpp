// Soldier count and dropped pickups (placeholder of the object creation).
#include "source/ai_script/objectcreation.h"

#include "source/object/objectfactory.h"
#include "source/game_logic/gameloop.h"
#include "source/object/thrownobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <vector>

namespace {

// Keeps dropped pickups in one vector in creation order, so the front is the oldest, and creates
// and deletes thrown objects apart from that list. CreateDumpObject uses only the object key and
// ignores its other arguments. The dump-object removals all pass through DestroyDumpObject, which
// keeps the vector and the factory in step.
std::vector<CStaticObject*>& DumpObjects() {
    static std::vector<CStaticObject*> objects;
    return objects;
}

} // namespace

int g_iActiveSoldierCount = 0;
int g_iSoldierCap = 0;
float g_fDumpObjectRadius = 0.0f;

void ClearSoldierCreationQueue() {}

CStaticObject* CreateDumpObject(const CMatrix& m, int objectCrc, bool flag, BSObject* owner, int amount,
                                EPowerupType type) {
    (void)m, (void)flag, (void)owner, (void)amount, (void)type;
    CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(objectCrc, -1, nullptr);
    if (!object) return nullptr;
    object->SetDumpObject(true);
    DumpObjects().push_back(object);
    return object;
}

void DestroyDumpObject(CStaticObject* object) {
    auto& objects = DumpObjects();
    // The pointer is only compared until it is found in the list, so null, an untracked object or
    // a second call ends here without touching the object.
    auto it = std::find(objects.begin(), objects.end(), object);
    if (it == objects.end()) return;
    objects.erase(it);
    object->SetDumpObject(false);
    CStaticObjectFactory::DeallocateStaticObject(object);
}

void DestroyOldestDumpObject() {
    if (!DumpObjects().empty()) DestroyDumpObject(DumpObjects().front());
}

void DestroyAllDumpObjects() {
    // Each pass erases the front entry, which is certain to be found, so the loop ends.
    while (!DumpObjects().empty())
        DestroyOldestDumpObject();
    // Swapping with an empty vector also gives up the storage, which clear() would keep.
    std::vector<CStaticObject*>().swap(DumpObjects());
}

int DumpObjectCount() {
    return static_cast<int>(DumpObjects().size());
}

void DeleteSpecialThrownObject(CThrownObject* object) {
    if (!object) return;
    // The clean-up needs a live object, so it comes before the return to the factory.
    object->CleanUp();
    CStaticObjectFactory::DeallocateStaticObject(object);
}

CThrownObject* CreateSpecialThrownObject(TriggerObject* trigger, int objectCrc, int data) {
    (void)trigger;
    (void)data;
    CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(objectCrc, -1, nullptr);
    if (!object) return nullptr;
    CThrownObject* thrown = object->AsThrownObject();
    // The key may name another kind of static object. It goes straight back to the factory, before
    // Init or the scene has seen it.
    if (!thrown) {
        DebugMsg("CreateSpecialThrownObject: object 0x%08x is not a thrown object\n", static_cast<unsigned>(objectCrc));
        CStaticObjectFactory::DeallocateStaticObject(object);
        return nullptr;
    }
    thrown->Init();
    thrown->SetCollisionId(static_cast<EClsnId>(18));
    g_scene.Add(*thrown);
    return thrown;
}
