// Mesh particle systems (placeholder: the pool stays empty).
#include "source/gfx/meshparticles.h"

FreePool MeshParticleSystem::s_pool;

void MeshParticleSystem::Init() {}

void MeshParticleSystem::DeInit() {
    s_pool.DeInit();
}

MeshParticleSystem* MeshParticleSystem::Create(CParticleDef* def) {
    (void)def;
    return nullptr;
}
