// Pooled sphere volumes and dropped pickups (placeholder of the object creation).
#include "source/ai_script/objectcreation.h"

#include "source/object/objectfactory.h"
#include "source/object/thrownobject.h"
#include "source/volume/sphere.h"

#include <algorithm>
#include <vector>

namespace {

struct SSphereVolumePool {
    CVolSphere spheres[SPHERE_VOLUME_POOL_SIZE];
    bool used[SPHERE_VOLUME_POOL_SIZE] = {};
};

SSphereVolumePool& SphereVolumePool() {
    static SSphereVolumePool pool;
    return pool;
}

std::vector<CStaticObject*>& DumpObjects() {
    static std::vector<CStaticObject*> objects;
    return objects;
}

} // namespace

void* AllocateSphereVolume() {
    SSphereVolumePool& pool = SphereVolumePool();
    for (int i = 0; i < SPHERE_VOLUME_POOL_SIZE; ++i) {
        if (pool.used[i]) continue;
        pool.used[i] = true;
        pool.spheres[i] = CVolSphere(CVector3(0.0f, 0.0f, 0.0f), 1.0f);
        return &pool.spheres[i];
    }
    return nullptr;
}

void FreeSphereVolume(void* volume) {
    SSphereVolumePool& pool = SphereVolumePool();
    for (int i = 0; i < SPHERE_VOLUME_POOL_SIZE; ++i)
        if (volume == &pool.spheres[i]) pool.used[i] = false;
}

int SphereVolumesInUse() {
    const SSphereVolumePool& pool = SphereVolumePool();
    return static_cast<int>(std::count(pool.used, pool.used + SPHERE_VOLUME_POOL_SIZE, true));
}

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
    while (!DumpObjects().empty())
        DestroyOldestDumpObject();
    std::vector<CStaticObject*>().swap(DumpObjects());
}

int DumpObjectCount() {
    return static_cast<int>(DumpObjects().size());
}

void DeleteSpecialThrownObject(CThrownObject* object) {
    if (!object) return;
    object->CleanUp();
    CStaticObjectFactory::DeallocateStaticObject(object);
}
