#pragma once
// Mesh particle systems (placeholder): the kind that simulates a list of small static meshes. Its
// class functions keep their final signatures; until the kind is built they make nothing: `Init`
// and `DeInit` leave the pool empty and `Create` answers null.

#include "source/gfx/psmanager.h"

class CParticleDef;

class MeshParticleSystem : public IParticleSystem {
public:
    // Makes the mesh pool from the level settings (placeholder: none).
    static void Init();
    // Destroys the live mesh systems and frees the pool.
    static void DeInit();
    // A system of a mesh definition, null when the pool refuses (placeholder: always null).
    static MeshParticleSystem* Create(CParticleDef* def);
    static const FreePool& GetPool() { return s_pool; }

    MeshParticleSystem* AsMeshParticleSystem() override { return this; }
    const MeshParticleSystem* AsMeshParticleSystem() const override { return this; }

private:
    static FreePool s_pool;
};
