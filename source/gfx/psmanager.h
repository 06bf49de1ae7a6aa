#pragma once
// The particle layer's entry point: the level's particle definitions (keyed by the CRC of the effect
// name), the particle clock and the factory that turns a definition into a live system.
//
// Callers: start-up (`Init`, once per run), the level load (`InitDefs`, in the Effects phase), the
// game loop (`Update` once per frame right after the scene update, `Reset` at restart and shutdown,
// `DeInitDefs` at shutdown) and the game code that spawns effects (weapons, thrown bullets, hits,
// script built-ins, trigger-placed objects). A finite system needs no owner: it ends and disposes of
// itself. A caller that wants to steer a system later keeps its handle (`HandleOf`), never its
// address: a slot is reused as soon as its system ends, and `FindLive` answers a handle only while
// the system it was given for still holds the slot.
//
// Systems never come from the general heap: each kind has one fixed pool of slots (`FreePool`), and
// a full pool refuses quietly (null) instead of evicting. Taking a slot obeys the definition's
// priority: above 0 any free slot, 0 only while more than the kind's reserve are free, below 0 never.
//
// Main thread only; nothing is locked.

#include "lib/system/vmath.h"
#include "source/scene/scenenode.h"

#include <map>

class CParticleDef;
class CParticleSystem;
class MeshParticleSystem;
class CScreen;
class CScene;
class TriggerObject;

// The kind of system asked of the factory.
enum eParticleSystem : int {
    ePS_Any = 0,        // procedural for a procedural definition, else mesh for a mesh definition
    ePS_Procedural = 1, // the definition must be procedural
    ePS_Mesh = 2,       // the definition must be a mesh definition
    ePS_Prism = 3,      // not supported: always nothing
};

// A fixed pool of equal slots: one block, a free list and a used list (both linked through a pointer
// after the object in each slot) and the number in use. Taking a slot takes the head of the free list
// and makes it the head of the used list; giving one back unlinks it from the used list and pushes it
// on the free list. Every take counts a use of the slot (for handles).
class FreePool {
public:
    FreePool() = default;
    FreePool(const FreePool&) = delete;
    FreePool& operator=(const FreePool&) = delete;
    ~FreePool(); // keeps the block (see psmanager.cpp)

    // Allocates `count` slots for objects of `objectSize` bytes, all free in order; false when the
    // block cannot be had (the pool then has no slots).
    bool Init(u32 objectSize, u32 count, u32 reserve);
    // Frees the block (no destructors run).
    void DeInit();
    // Every slot free again, in order; no destructors run. Use counts are kept.
    void Reset();
    // A free slot by the priority rule, null when refused.
    void* Alloc(int priority);
    // Gives a slot in use back; anything else is ignored.
    void Release(void* object);

    int Count() const { return m_used; }
    int Capacity() const { return static_cast<int>(m_count); }
    int Reserve() const { return static_cast<int>(m_reserve); }
    // The most recently taken slot still in use, and the one taken before it (null at the end).
    void* UsedHead() const { return m_usedHead; }
    void* NextUsed(void* object) const { return *NextOf(object); }
    // The slot's index, -1 when `p` is not the start of one of the pool's slots.
    int IndexOf(const void* p) const;
    void* SlotAt(int index) const;
    bool InUse(int index) const;
    u32 UseCount(int index) const;

private:
    void** NextOf(void* object) const { return reinterpret_cast<void**>(static_cast<u8*>(object) + m_objectBytes); }

    u8* m_block = nullptr;
    u32 m_objectBytes = 0; // the object, rounded up to the link's alignment
    u32 m_slotBytes = 0;
    u32 m_count = 0;
    u32 m_reserve = 0;
    int m_used = 0;
    void* m_freeHead = nullptr;
    void* m_usedHead = nullptr;
    u32* m_useCounts = nullptr;
    u8* m_inUse = nullptr;
};

// The particle extension of the moving scene node, shared by procedural and mesh systems.
class IParticleSystem : public IMovingSceneNode {
public:
    ~IParticleSystem() override = default;
    void Destroy() override {}
    void Reset() override {}

    virtual void Init(CParticleDef* def) { (void)def; }
    virtual void Reload() {}
    virtual void DeActivate() {}
    virtual void Terminate() {}
    virtual void Stop() {}
    virtual void Start() {}
    virtual bool IsEternal() const { return false; }
    virtual bool IsActive() const { return false; }
    virtual bool IsDying() const { return false; }
    virtual bool IsMoving() const { return false; }
    virtual bool IsRotating() const { return false; }
    virtual bool IsDestroyable() const { return false; }
    virtual void SetDestroyable(bool on) { (void)on; }
    virtual CParticleDef* GetDef() const { return nullptr; }
    virtual void Profile(bool on) { (void)on; }
    virtual CParticleSystem* AsProceduralParticleSystem() { return nullptr; }
    virtual const CParticleSystem* AsProceduralParticleSystem() const { return nullptr; }
    virtual MeshParticleSystem* AsMeshParticleSystem() { return nullptr; }
    virtual const MeshParticleSystem* AsMeshParticleSystem() const { return nullptr; }
};

class CPSManager {
public:
    // The first call builds the procedural pool and its drawing state: true; later calls: false.
    static bool Init(CScreen* screen, CScene* scene);
    // The scene systems are added to (the one given to `Init`; the game's scene before that).
    static void SetScene(CScene* scene);
    static CScene* GetScene();
    // Every procedural slot free again without running a destructor; the mesh pool is not touched.
    static bool Reset();
    // Wraps every type-18, then every type-19 record of the level contents in a definition (the
    // first with a given CRC wins; refused records are dropped), then makes the mesh pool.
    static bool InitDefs();
    // Ends the mesh systems and their pool, then deletes every definition.
    static void DeInitDefs();
    static void Update(float ticks);
    static float GetCurrentTicks() { return g_numCurrentTicks; }

    // A system of the definition `crc`, added to the scene when asked; null when there is no such
    // definition, the kind does not match it, or the pool refuses.
    static IParticleSystem* Create(unsigned crc, bool addToScene, eParticleSystem kind = ePS_Any);
    // The same at a trigger: CRC 0 takes the trigger's child type; the system is placed at the
    // trigger's matrix before it is added to the scene.
    static IParticleSystem* Create(const TriggerObject* trigger, unsigned crc, bool addToScene,
                                   eParticleSystem kind = ePS_Any);

    // The definition of `crc`, null when none.
    static CParticleDef* FindDef(unsigned crc);

    // A word naming a system's slot and the use of it (never 0 for a system; 0 for null).
    static u32 HandleOf(const IParticleSystem* system);
    // The system `handle` names while it still holds that slot, else null.
    static IParticleSystem* FindLive(u32 handle);

    static std::map<unsigned, CParticleDef*> g_particleDefs;
    static float g_numCurrentTicks;
    static bool s_bSingletonInitialized;
};
