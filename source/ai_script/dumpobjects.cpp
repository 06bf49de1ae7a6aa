// Pooled sphere volumes, the animated-volume pool and dropped pickups (placeholder of the object creation).
#include "source/ai_script/objectcreation.h"

#include "source/object/objectfactory.h"
#include "source/system/debugmsg.h"
#include "source/volume/animated_volume.h"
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

struct SAnimatedVolumePool {
    struct alignas(16) Block {
        unsigned char bytes[sizeof(CAnimatedVolume)];
    };
    Block blocks[ANIMATED_VOLUME_POOL_SIZE];
    bool used[ANIMATED_VOLUME_POOL_SIZE] = {};

    // The block's index, or -1 for an address that does not start a block.
    int IndexOf(const void* block) const {
        for (int i = 0; i < ANIMATED_VOLUME_POOL_SIZE; ++i)
            if (block == &blocks[i]) return i;
        return -1;
    }
};
static_assert(alignof(CAnimatedVolume) <= 16);

SAnimatedVolumePool& AnimatedVolumePool() {
    static SAnimatedVolumePool pool;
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

void* AllocateAnimatedVolume() {
    SAnimatedVolumePool& pool = AnimatedVolumePool();
    for (int i = 0; i < ANIMATED_VOLUME_POOL_SIZE; ++i) {
        if (pool.used[i]) continue;
        pool.used[i] = true;
        return &pool.blocks[i];
    }
    return nullptr;
}

void FreeAnimatedVolume(void* block) {
    if (!block) return;
    SAnimatedVolumePool& pool = AnimatedVolumePool();
    const int i = pool.IndexOf(block);
    if (i < 0 || !pool.used[i]) {
        DebugMsg("FreeAnimatedVolume: %s; ignored\n", i < 0 ? "not a block of the pool" : "the block is already free");
        return;
    }
    pool.used[i] = false;
}

bool IsAnimatedVolumeBlock(const void* block) {
    return block && AnimatedVolumePool().IndexOf(block) >= 0;
}

int AnimatedVolumesInUse() {
    const SAnimatedVolumePool& pool = AnimatedVolumePool();
    return static_cast<int>(std::count(pool.used, pool.used + ANIMATED_VOLUME_POOL_SIZE, true));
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
