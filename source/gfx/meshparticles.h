#pragma once
// Mesh particle systems: scene nodes whose particles are copies of one static mesh, each simulated
// (position, velocity with acceleration and damping, tumbling angles, scale, life) and drawn as the
// definition's mesh under its own matrix. Unlike the procedural kind the particles are real objects
// kept in a list per system, so their number is limited: no more than 100 exist in the whole
// program (a particle past that is simply not made), and an emission stops once the system holds
// the definition's maximum (tested after each particle is added, so a maximum of 0 behaves as 1).
//
// The systems live in one fixed pool (`FreePool`, reserve 2) made at level load from the level
// settings (type 27 property 110, at least 10 slots) and freed at shutdown; the particle manager's
// reset leaves it alone.
//
// Lifecycle: slot taken → `Init`: alive, active, life = system life ± variance (eternal when the
// system life is 0) → each update moves the particles, drops the dead ones and emits while active →
// life used up: `DeActivate` (dying; the longest particle life left) → that used up: `Terminate`
// (particles freed, queued for destruction) → `Destroy` frees the slot. `Stop` only stops emission;
// `Start` does nothing once dying.
//
// Times are seconds; an update's ticks are 1/60 s. Main thread only.

#include "lib/system/vmath.h"
#include "source/gfx/particleparent.h"
#include "source/gfx/psmanager.h"

#include <list>

class CParticleDef;
class CMeshParticleDef;
class CDrawContext;

// One simulated particle.
struct MeshParticle {
    CVector3 m_position;     // world space
    CVector3 m_velocity;     // world space, units per second
    CVector3 m_angles;       // radians: yaw, roll, pitch
    CVector3 m_angularRates; // radians per second, same order
    float m_life = 1.0f;     // fraction of the life left; removed at 0 or below
    float m_lifeRate = 0.0f; // -1 / life in seconds
    float m_scale = 1.0f;
    float m_scaleRate = 0.0f; // per second
};

// The number of live mesh particles of all systems together.
extern int g_numActiveMeshParticles;

class MeshParticleSystem : public IParticleSystem {
public:
    enum EFlags : u32 {
        FLAG_DESTROYABLE = 1u << 0,
        FLAG_ETERNAL = 1u << 1,
        FLAG_ACTIVE = 1u << 2,
        FLAG_DYING = 1u << 3,
        FLAG_ALIVE = 1u << 4,
    };
    static constexpr int kMinSlots = 10;
    static constexpr int kPoolReserve = 2;
    static constexpr int kMaxParticles = 100;
    static constexpr int kSettingsResourceType = 27;
    static constexpr int kSlotsProperty = 110;
    static constexpr float kSecondsPerTick = 0.016666668f;

    using ParticleList = std::list<MeshParticle>;

    // --- class functions ---
    // Makes the pool from the level settings, every slot free in order; no live particles.
    static void Init();
    // Destroys the live systems and frees the pool.
    static void DeInit();
    static MeshParticleSystem* AllocSystem(int priority);
    static void ReleaseSystem(MeshParticleSystem* system);
    // A slot by the definition's priority, a system constructed in it and `Init`; null when the
    // definition is not a valid mesh definition or the pool refuses.
    static MeshParticleSystem* Create(CParticleDef* def);
    // A new particle appended to `list` and counted; null once 100 exist.
    static MeshParticle* AllocParticle(ParticleList& list);
    // Erases the particle and uncounts it; answers the next one.
    static ParticleList::iterator ReleaseParticle(ParticleList& list, ParticleList::iterator it);
    static const FreePool& GetPool() { return g_meshParticleSystemList; }
    // Draw-command callback: data {mesh, system}.
    static void DrawParticles(CDrawContext& context, u32* data);

    static FreePool g_meshParticleSystemList;

    MeshParticleSystem() = default;
    ~MeshParticleSystem() override;

    // --- the particle-system slots ---
    void Init(CParticleDef* def) override;
    void Reload() override {}
    void DeActivate() override;
    void Terminate() override;
    void Stop() override { m_flags &= ~FLAG_ACTIVE; }
    void Start() override {
        if (!IsDying()) m_flags |= FLAG_ACTIVE;
    }
    bool IsEternal() const override { return (m_flags & FLAG_ETERNAL) != 0; }
    bool IsActive() const override { return (m_flags & FLAG_ACTIVE) != 0; }
    bool IsDying() const override { return (m_flags & FLAG_DYING) != 0; }
    bool IsDestroyable() const override { return (m_flags & FLAG_DESTROYABLE) != 0; }
    void SetDestroyable(bool on) override { m_flags = on ? (m_flags | FLAG_DESTROYABLE) : (m_flags & ~FLAG_DESTROYABLE); }
    CParticleDef* GetDef() const override;
    MeshParticleSystem* AsMeshParticleSystem() override { return this; }
    const MeshParticleSystem* AsMeshParticleSystem() const override { return this; }

    // --- scene node ---
    void MarkForDestruction(int frames) override;
    void Destroy() override;
    void HandleEvent(ISubject* subject, ESubjectEvent event) override;
    void BeginUpdate(float ticks) override;
    void Draw(CDrawContext& context) override;
    bool Attach(ISceneNode& node, CMatrix* offset, unsigned int attachId) override;
    bool Detach() override;
    bool IsVisible(CDrawContext& context) const override;
    bool IsDrawEnabled() const override { return true; }
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_localToWorld; }
    void GetPosition(CVector3& out) const override { out = m_localToWorld.GetPos(); }
    void SetTMLocalToWorld(const CMatrix& m) override { m_localToWorld = m; }

    // --- members ---
    void AddParticles(float seconds);
    void UpdateParticles(float seconds);
    void ReleaseParticles();

    bool IsAlive() const { return (m_flags & FLAG_ALIVE) != 0; }
    u32 GetFlags() const { return m_flags; }
    const ParticleList& GetParticles() const { return m_particles; }
    const CVector3& GetBoundsCentre() const { return m_boundsCentre; }
    float GetBoundsRadius() const { return m_boundsRadius; }
    float GetLifeLeft() const { return m_lifeLeft; }
    float GetEmitCarry() const { return m_emitCarry; }

private:
    CMatrix m_localToWorld;
    CVector3 m_boundsCentre;
    ParticleList m_particles;
    CMeshParticleDef* m_pDef = nullptr;
    // The parent followed and the joint or attach point within it.
    particle_parent::ParentLink m_parent;
    float m_boundsRadius = 1.0f;
    float m_emitTimer = 0.0f;
    float m_emitCarry = 0.0f;
    float m_lifeLeft = 0.0f;
    u32 m_flags = 0;
};
