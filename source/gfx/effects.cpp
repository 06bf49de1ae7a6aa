// Placeholder bodies of the effects managers' level calls.
#include "source/gfx/effects.h"

#include "source/tl/pvx_memory.h"

namespace effects_placeholder {
CParticleSystemNode s_systems[CPSManager::NUM_SYSTEMS];
CGlare s_glares[4];
} // namespace effects_placeholder

bool CPSManager::s_bDefsLoaded = false;
int CPSManager::s_resetCount = 0;
bool CGlare::s_bInitialised = false;
int CGlare::s_resetCount = 0;
CDecalManager* CDecalManager::s_pInstance = nullptr;

void CPSManager::Init(CScreen*, CScene*) {}
void CPSManager::InitDefs() {
    s_bDefsLoaded = true;
}
void CPSManager::DeInitDefs() {
    s_bDefsLoaded = false;
}
void CPSManager::Reset() {
    ++s_resetCount;
    for (CParticleSystemNode& system : effects_placeholder::s_systems)
        system.m_bLive = false;
}
void CPSManager::Update(float) {}

int CPSManager::s_createCount = 0;
CParticleSystemNode* CPSManager::s_pLastCreated = nullptr;

unsigned CPSManager::s_burstTypes[CPSManager::NUM_BURST_TYPES] = {};

CParticleSystemNode* CPSManager::Create(unsigned typeCrc, bool, int) {
    if (typeCrc == 0) return nullptr;
    CParticleSystemNode& system = effects_placeholder::s_systems[s_createCount % NUM_SYSTEMS];
    ++s_createCount;
    system.m_typeCrc = typeCrc;
    system.m_matrix.GetSlot(0);
    system.m_particleLifetime = 0.0f;
    system.m_bStopped = false;
    system.m_bLive = true;
    system.m_bEternal = true;
    for (unsigned burst : s_burstTypes)
        if (burst == typeCrc) system.m_bEternal = false;
    system.m_pParent = nullptr;
    system.m_attachPoint = 0;
    system.m_initialVelocity.Set(0.0f, 0.0f, 0.0f);
    s_pLastCreated = &system;
    return &system;
}

CParticleSystemNode* CPSManager::FindLive(const void* handle) {
    for (CParticleSystemNode& system : effects_placeholder::s_systems)
        if (&system == handle) return system.m_bLive ? &system : nullptr;
    return nullptr;
}

int CGlare::s_createCount = 0;
CGlare* CGlare::s_pLastCreated = nullptr;

CGlare* CGlare::Create(int typeCrc, bool) {
    if (typeCrc == 0) return nullptr;
    CGlare& glare = effects_placeholder::s_glares[s_createCount % 4];
    ++s_createCount;
    glare.m_typeCrc = typeCrc;
    glare.m_position.Set(0.0f, 0.0f, 0.0f);
    s_pLastCreated = &glare;
    return &glare;
}

int CDecalManager::s_clearCount = 0;

void CDecalManager::ClearDecals() {
    ++s_clearCount;
    if (s_pInstance) s_pInstance->m_bulletDecals = 0;
}

void CDecalManager::AddBulletDecal(const CCollision&, bool facing) {
    ++m_bulletDecals;
    m_bLastDecalFacing = facing;
}

void CGlare::InitClass() {
    s_bInitialised = true;
}
void CGlare::ResetClass() {
    ++s_resetCount;
}
void CGlare::ShutdownClass() {
    s_bInitialised = false;
}

CDecalManager* CDecalManager::GetSingleton() {
    if (!s_pInstance) s_pInstance = PVX_NEW(CDecalManager)();
    return s_pInstance;
}

void CDecalManager::ResetSingleton() {
    delete s_pInstance;
    s_pInstance = nullptr;
}
