#pragma once
// Particle definitions for tests, fuzz targets and benchmarks: a level contents table holding the
// given records is made the loader's, the particle manager (set up once per program) builds its
// definitions from it, and everything is put back when the scope ends (definitions deleted, the
// procedural slots freed, the earlier contents restored). Textures come from the level archive when
// one is installed; without one the definitions are inert (their systems live and draw nothing).

#include "source/gfx/particledef.h"
#include "source/gfx/particlesystem.h"
#include "source/gfx/psmanager.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt_private.h"
#include "tools/lfc/lfc_writer.h"
#include "tools/particles/particle_writer.h"

#include <cstring>
#include <vector>

namespace particle_test {

class DefsScope {
public:
    explicit DefsScope(const std::vector<tools::lfc::Record>& records) { Install(records); }
    explicit DefsScope(const std::vector<tools::particles::ProcDef>& defs) {
        std::vector<tools::lfc::Record> records;
        for (const tools::particles::ProcDef& d : defs) records.push_back(tools::particles::record(d));
        Install(records);
    }
    ~DefsScope() {
        DestroyAll();
        CPSManager::DeInitDefs();
        g_toilet.contents = m_saved;
        if (m_image) Pvx_free(m_image);
    }
    DefsScope(const DefsScope&) = delete;
    DefsScope& operator=(const DefsScope&) = delete;

    bool ok() const { return m_ok; }

    // Ends every procedural system properly: out of its scene, detached, destroyed, slot freed.
    static void DestroyAll() {
        while (void* slot = CParticleSystem::GetPool().UsedHead()) {
            CParticleSystem* system = static_cast<CParticleSystem*>(slot);
            if (CScene* scene = system->GetScene()) scene->Remove(*system);
            system->Detach();
            system->SetDestroyable(true);
            system->Destroy();
        }
    }

    // A procedural definition of `name` with `crc` (the name's CRC when 0) that lasts `seconds`
    // (0: eternal), priority 1, inert texture name.
    static tools::particles::ProcDef Def(unsigned crc, float seconds = 0.5f, int priority = 1) {
        tools::particles::ProcDef d;
        d.crc = crc;
        d.systemLifetime = seconds;
        d.priority = priority;
        return d;
    }

private:
    void Install(const std::vector<tools::lfc::Record>& records) {
        CPSManager::Init(nullptr, nullptr);
        CPSManager::Reset();
        CPSManager::DeInitDefs();
        const std::vector<uint8_t> bytes = tools::lfc::write(records);
        m_image = static_cast<u8*>(Pvx_alloc("particle test contents", static_cast<int>(bytes.size()), 0));
        std::memcpy(m_image, bytes.data(), bytes.size());
        m_saved = g_toilet.contents;
        LevelFileTable table;
        m_ok = LevelFile_Load(m_image, static_cast<u32>(bytes.size()), "particle test", &table);
        g_toilet.contents = table;
        CPSManager::InitDefs();
    }

    u8* m_image = nullptr;
    LevelFileTable m_saved;
    bool m_ok = false;
};

// The particle manager's definitions built again from the loader's current contents (a level a
// test loaded), every earlier system ended first; `ClearDefs` ends the systems and drops them.
inline void RebuildDefs() {
    CPSManager::Init(nullptr, nullptr);
    DefsScope::DestroyAll();
    CPSManager::DeInitDefs();
    CPSManager::InitDefs();
}
inline void ClearDefs() {
    DefsScope::DestroyAll();
    CPSManager::DeInitDefs();
}

// Runs a system's updates, the particle clock and the destructor queue until the system's handle
// names nothing any more (at most `ticks` updates of one tick); true when it ended.
inline bool RunOut(u32 handle, int ticks = 600) {
    for (int tick = 0; tick < ticks; ++tick) {
        IParticleSystem* system = CPSManager::FindLive(handle);
        if (!system) return true;
        CPSManager::Update(1.0f);
        system->BeginUpdate(1.0f);
        CDestructorQueue::Execute();
    }
    return CPSManager::FindLive(handle) == nullptr;
}

// The system made last that still holds its slot (null when none).
inline CParticleSystem* LastCreated() {
    return static_cast<CParticleSystem*>(CParticleSystem::GetPool().UsedHead());
}

// The number of procedural systems holding a slot.
inline int LiveCount() {
    return CParticleSystem::GetPool().Count();
}

// A system's local-to-world matrix.
inline CMatrix MatrixOf(const IParticleSystem* system) {
    CMatrix m;
    if (system) system->GetTMLocalToWorld(m);
    return m;
}

// The definition CRC of a system.
inline unsigned CrcOf(const IParticleSystem* system) {
    return system && system->GetDef() ? system->GetDef()->Crc() : 0u;
}

} // namespace particle_test
