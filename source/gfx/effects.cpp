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
