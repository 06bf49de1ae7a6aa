// Placeholder bodies of the effects managers' level calls.
#include "source/gfx/effects.h"

#include "source/tl/pvx_memory.h"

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
}
void CPSManager::Update(float) {}

int CPSManager::s_createCount = 0;
CParticleSystemNode* CPSManager::s_pLastCreated = nullptr;

CParticleSystemNode* CPSManager::Create(unsigned typeCrc, bool, int) {
    static CParticleSystemNode systems[8];
    if (typeCrc == 0) return nullptr;
    CParticleSystemNode& system = systems[s_createCount % 8];
    ++s_createCount;
    system.m_typeCrc = typeCrc;
    system.m_matrix.GetSlot(0);
    system.m_initialVelocity.Set(0.0f, 0.0f, 0.0f);
    system.m_particleLifetime = 0.0f;
    system.m_bStopped = false;
    s_pLastCreated = &system;
    return &system;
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
