// The particle manager: definitions, the clock, the factory, the slot pools and handles.
#include "source/gfx/psmanager.h"

#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/meshparticles.h"
#include "source/gfx/particledef.h"
#include "source/gfx/particlesystem.h"
#include "source/scene/scene.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"

#include <cstring>

// Turns the level's particle records into definitions looked up by CRC, and those definitions into
// systems kept in fixed slot pools. A request for an effect finds its definition, lets the
// matching system class build the object, then adds it to the current scene if asked. A handle
// packs a slot number with that slot's use count, so a later lookup can tell whether the slot has
// been retaken. Definitions must be built before systems are requested.
std::map<unsigned, CParticleDef*> CPSManager::g_particleDefs;
float CPSManager::g_numCurrentTicks = 0.0f;
bool CPSManager::s_bSingletonInitialized = false;

namespace psmanager {
namespace {

CScene* s_pScene = &g_scene;

// Handles: bit 31 marks the mesh pool, bits 8-30 the use count of the slot, bits 0-7 the slot + 1.
constexpr u32 kMeshBit = 0x80000000u;
constexpr u32 kUseMask = 0x7FFFFFu;

// Slot 4 of the mesh pool on its third use gives 0x80000000 | 0x300 | 5 = 0x80000305. Index 255 is
// refused because 256 would spill into the use count; the -1 of a failed `IndexOf` also becomes 0.
u32 make_handle(const FreePool& pool, int index, bool mesh) {
    if (index < 0 || index > 254) return 0;
    return (mesh ? kMeshBit : 0u) | ((pool.UseCount(index) & kUseMask) << 8) | static_cast<u32>(index + 1);
}

IParticleSystem* find_live(const FreePool& pool, u32 handle, bool mesh) {
    const int index = static_cast<int>(handle & 0xFFu) - 1;
    // The in-use test is needed beside the comparison below: releasing a slot leaves its use count
    // alone, so an old handle would still match until the next take.
    if (index < 0 || index >= pool.Capacity() || !pool.InUse(index)) return nullptr;
    if (make_handle(pool, index, mesh) != handle) return nullptr;
    void* slot = pool.SlotAt(index);
    // The slot holds the concrete object, so the cast goes through that type first; the base part
    // need not start at the same address.
    if (mesh) return static_cast<IParticleSystem*>(static_cast<MeshParticleSystem*>(slot));
    return static_cast<IParticleSystem*>(static_cast<CParticleSystem*>(slot));
}

void build_defs(int type, bool mesh) {
    for (LevelFileContentsStruct_* record = TLT_FindNextResourceByType(type, nullptr); record;
         record = TLT_FindNextResourceByType(type, record)) {
        CParticleDef* def = mesh ? static_cast<CParticleDef*>(new CMeshParticleDef)
                                 : static_cast<CParticleDef*>(new CProcParticleDef);
        if (!def) return;
        def->Init(record);
        // `emplace` leaves an existing entry alone, so a duplicate CRC deletes the newcomer. What
        // does go in belongs to the map until `DeInitDefs`.
        if (!def->IsValid() || !CPSManager::g_particleDefs.emplace(def->Crc(), def).second) delete def;
    }
}

} // namespace
} // namespace psmanager

// --- the slot pool -----------------------------------------------------------------------------

// A pool lives as long as the program: its block is given back only by `DeInit`, never by the
// destructor, so that nodes still in a scene at program exit (a scene destroyed after the pool) never
// point into freed memory.
FreePool::~FreePool() = default;

bool FreePool::Init(u32 objectSize, u32 count, u32 reserve) {
    DeInit();
    // With 8-byte pointers a 100-byte object is rounded to 104, and its slot to (104 + 8 + 15) &
    // ~15 = 112 bytes.
    m_objectBytes = (objectSize + alignof(void*) - 1) & ~static_cast<u32>(alignof(void*) - 1);
    m_slotBytes = (m_objectBytes + static_cast<u32>(sizeof(void*)) + 15u) & ~15u;
    // Multiplied in 64 bits so that the limit check sees the true size before it is narrowed to
    // int.
    const u64 bytes = static_cast<u64>(m_slotBytes) * count;
    if (count == 0 || bytes > 0x7FFFFFFFu) return false;
    m_block = static_cast<u8*>(Pvx_allocalign("particle systems", static_cast<int>(bytes), 64, 0));
    m_useCounts = new u32[count]();
    m_inUse = new u8[count]();
    if (!m_block || !m_useCounts || !m_inUse) {
        DeInit();
        return false;
    }
    // Set only once all three allocations have succeeded, and before `Reset`, which threads the
    // free list over `m_count` slots.
    m_count = count;
    m_reserve = reserve;
    Reset();
    return true;
}

void FreePool::DeInit() {
    if (m_block) Pvx_free(m_block);
    delete[] m_useCounts;
    delete[] m_inUse;
    m_block = nullptr;
    m_useCounts = nullptr;
    m_inUse = nullptr;
    m_count = 0;
    m_used = 0;
    m_freeHead = nullptr;
    m_usedHead = nullptr;
}

void FreePool::Reset() {
    m_freeHead = nullptr;
    m_usedHead = nullptr;
    m_used = 0;
    // Runs from the last slot down, so slot 0 ends up at the head and is taken first.
    for (u32 i = m_count; i-- > 0;) {
        void* slot = m_block + static_cast<size_t>(m_slotBytes) * i;
        *NextOf(slot) = m_freeHead;
        m_freeHead = slot;
        m_inUse[i] = 0;
    }
}

void* FreePool::Alloc(int priority) {
    if (!m_freeHead || priority < 0) return nullptr;
    const int free = static_cast<int>(m_count) - m_used;
    // With 64 slots and a reserve of 8, priority 0 still succeeds with 9 free and is refused at 8.
    if (priority == 0 && free <= static_cast<int>(m_reserve)) return nullptr;
    void* slot = m_freeHead;
    m_freeHead = *NextOf(slot);
    *NextOf(slot) = m_usedHead;
    m_usedHead = slot;
    ++m_used;
    const int index = IndexOf(slot);
    m_inUse[index] = 1;
    // Counted on taking, not on release, so a handle to the slot's previous system stops matching
    // here.
    ++m_useCounts[index];
    return slot;
}

void FreePool::Release(void* object) {
    const int index = IndexOf(object);
    if (index < 0 || !m_inUse[index]) return;
    // `link` points at the pointer leading to the slot, so the head and later entries unlink
    // alike. The slot has one link for both lists, so its used-list successor must be read before
    // the free list overwrites it.
    for (void** link = &m_usedHead; *link; link = NextOf(*link)) {
        if (*link != object) continue;
        *link = *NextOf(object);
        *NextOf(object) = m_freeHead;
        m_freeHead = object;
        m_inUse[index] = 0;
        --m_used;
        return;
    }
}

int FreePool::IndexOf(const void* p) const {
    if (!m_block || !p) return -1;
    const u8* b = static_cast<const u8*>(p);
    if (b < m_block || b >= m_block + static_cast<size_t>(m_slotBytes) * m_count) return -1;
    const size_t offset = static_cast<size_t>(b - m_block);
    // Pointers into the middle of a slot are rejected: with 112-byte slots, offset 224 is index 2
    // and 230 gives -1.
    if (offset % m_slotBytes != 0) return -1;
    return static_cast<int>(offset / m_slotBytes);
}

void* FreePool::SlotAt(int index) const {
    if (index < 0 || static_cast<u32>(index) >= m_count) return nullptr;
    return m_block + static_cast<size_t>(m_slotBytes) * static_cast<u32>(index);
}

bool FreePool::InUse(int index) const {
    return index >= 0 && static_cast<u32>(index) < m_count && m_inUse[index] != 0;
}

u32 FreePool::UseCount(int index) const {
    return index >= 0 && static_cast<u32>(index) < m_count ? m_useCounts[index] : 0u;
}

// --- the manager -------------------------------------------------------------------------------

bool CPSManager::Init(CScreen* screen, CScene* scene) {
    if (s_bSingletonInitialized) return false;
    s_bSingletonInitialized = true;
    // A null scene keeps the current one, whereas `SetScene` stores null and systems are then
    // created without being added.
    if (scene) psmanager::s_pScene = scene;
    CParticleSystem::InitClass(screen, scene);
    return true;
}

void CPSManager::SetScene(CScene* scene) {
    psmanager::s_pScene = scene;
}

CScene* CPSManager::GetScene() {
    return psmanager::s_pScene;
}

bool CPSManager::Reset() {
    CParticleSystem::ResetSystem();
    return true;
}

bool CPSManager::InitDefs() {
    psmanager::build_defs(TLT_RES_PARTICLE_DEF, false);
    psmanager::build_defs(TLT_RES_MESH_PARTICLE_DEF, true);
    MeshParticleSystem::Init();
    return true;
}

void CPSManager::DeInitDefs() {
    // Must come before the deletions, since mesh systems are created from these definitions.
    // Procedural systems are not ended here, though their drawing reads the definition.
    MeshParticleSystem::DeInit();
    for (auto& [crc, def] : g_particleDefs)
        delete def;
    g_particleDefs.clear();
}

void CPSManager::Update(float ticks) {
    g_numCurrentTicks += ticks;
}

CParticleDef* CPSManager::FindDef(unsigned crc) {
    // `find` rather than `[]`, which would insert a null definition for an unknown CRC.
    auto found = g_particleDefs.find(crc);
    return found == g_particleDefs.end() ? nullptr : found->second;
}

IParticleSystem* CPSManager::Create(unsigned crc, bool addToScene, eParticleSystem kind) {
    CParticleDef* def = FindDef(crc);
    if (!def) return nullptr;
    IParticleSystem* system = nullptr;
    switch (kind) {
    case ePS_Procedural:
        if (def->AsProcDef()) system = CParticleSystem::Create(def);
        break;
    case ePS_Mesh:
        if (def->AsMeshDef()) system = MeshParticleSystem::Create(def);
        break;
    case ePS_Any:
        if (def->AsProcDef())
            system = CParticleSystem::Create(def);
        else if (def->AsMeshDef())
            system = MeshParticleSystem::Create(def);
        break;
    default: break;
    }
    // A null system here means a kind mismatch, an unsupported kind or a refusal by the system
    // class.
    if (system && addToScene) {
        if (psmanager::s_pScene) psmanager::s_pScene->Add(*system);
    }
    return system;
}

IParticleSystem* CPSManager::Create(const TriggerObject* trigger, unsigned crc, bool addToScene,
                                    eParticleSystem kind) {
    if (crc == 0 && trigger) crc = trigger->GetChildType();
    // Passes false whatever the caller asked, so that the scene receives the system only after its
    // matrix is set below.
    IParticleSystem* system = Create(crc, false, kind);
    if (!system) return nullptr;
    if (trigger) {
        CMatrix m;
        trigger->GetMatrix(m);
        system->SetTMLocalToWorld(m);
    }
    if (addToScene) {
        if (psmanager::s_pScene) psmanager::s_pScene->Add(*system);
    }
    return system;
}

u32 CPSManager::HandleOf(const IParticleSystem* system) {
    if (!system) return 0;
    // The lookup uses the concrete pointer because `IndexOf` accepts only the exact start of a
    // slot.
    if (const CParticleSystem* p = system->AsProceduralParticleSystem()) {
        const FreePool& pool = CParticleSystem::GetPool();
        return psmanager::make_handle(pool, pool.IndexOf(p), false);
    }
    if (const MeshParticleSystem* m = system->AsMeshParticleSystem()) {
        const FreePool& pool = MeshParticleSystem::GetPool();
        return psmanager::make_handle(pool, pool.IndexOf(m), true);
    }
    return 0;
}

IParticleSystem* CPSManager::FindLive(u32 handle) {
    if (handle == 0) return nullptr;
    if (handle & psmanager::kMeshBit) return psmanager::find_live(MeshParticleSystem::GetPool(), handle, true);
    return psmanager::find_live(CParticleSystem::GetPool(), handle, false);
}
