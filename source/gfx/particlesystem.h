#pragma once
// Procedural particle systems: scene nodes that show a stream of camera-facing textured quads and
// store no particles. The emitter fires a burst of `rate` particles every `delay` ticks; every
// property of a particle is drawn from a seeded sequence of exactly 11 numbers per particle, and its
// position follows from its age by a closed formula. A system keeps only its clocks, the seed of the
// oldest burst that can still be alive, its matrix and its bounding box; each frame the drawing
// (particlesystem_draw.cpp) regenerates every live particle from the seed.
//
// Clocks are in ticks of 1/60 s. The shared particle clock is `CPSManager::GetCurrentTicks`; a
// system's own `m_clock` (advanced while alive) and `m_age` (advanced every update) start at it.
// Lifetimes in a definition are seconds, turned into ticks at 59.94 a second; the drawing turns ages
// back into seconds at 60 a second (both as the game has always done).
//
// Lifecycle: slot taken (pool of 128, reserve 9) → `Init`: alive, active, destroyable → placed and
// usually added to the scene → each update advances the clocks and retires at most one step of old
// bursts → after its system lifetime (never when eternal) or on `DeActivate`/`Stop` it stops
// emitting → one particle lifetime later `Terminate`: a destroyable system leaves the scene and is
// queued for destruction (its slot freed by `Destroy`); one that is not destroyable stays in its slot
// and in the scene, neither updated nor drawn.
//
// A definition with a particle lifetime of 0 draws nothing (ages would divide by zero), and one
// without a texture draws nothing either; both still live their lives.
//
// Main thread only. `g_CurrentSeed` is a shared working variable: `IncrementSeed` and the drawing
// each leave it changed.

#include "source/gfx/particleparent.h"
#include "source/gfx/psmanager.h"

class CProcParticleDef;
class CDrawContext;

class CParticleSystem : public IParticleSystem {
public:
    enum EFlags : u32 {
        FLAG_ALIVE = 1u << 0,
        FLAG_ACTIVE = 1u << 1,
        FLAG_BOUNDS_VALID = 1u << 2,
        FLAG_MOVING = 1u << 3,
        FLAG_ROTATING = 1u << 4,
        FLAG_DESTROYABLE = 1u << 5,
        FLAG_DYING = 1u << 6,
        FLAG_USE_FADE = 1u << 7,
        FLAG_ETERNAL = 1u << 8,
        FLAG_PROFILE = 1u << 9,
    };
    static constexpr int kPoolSlots = 128;
    static constexpr int kPoolReserve = 9;
    static constexpr float kTicksPerSecond = 59.94f; // the screen's, for lifetimes
    static constexpr float kAgeTicksPerSecond = 60.0f; // the drawing's, for ages
    // The largest burst sent in one quad list: 4 vertices a particle within a 16-bit count.
    static constexpr int kMaxParticlesPerList = 16383;
    // The most particles one system draws in a frame (far above any authored effect).
    static constexpr int kMaxParticlesPerFrame = 1 << 20;

    // --- class functions ---
    // Allocates the pool (all slots free in order) and sets up the drawing state.
    static void InitClass(CScreen* screen, CScene* scene);
    // Every slot free again, no destructors run; systems still observing a node are unlinked from it
    // first, so a node that outlives the reset keeps no link into a reused slot.
    static void ResetSystem();
    static CParticleSystem* AllocSystem(int priority);
    static void ReleaseSystem(CParticleSystem* system);
    // A slot by the definition's priority, a system constructed in it and `Init`; null when refused.
    static CParticleSystem* Create(CParticleDef* def);
    static const FreePool& GetPool() { return g_particleSystemList; }
    // Draw-command callback: `Render` on the system the command names.
    static void ExecuteDraw(CDrawContext& context, u32* data);

    // Sets `g_CurrentSeed` to `seed`, skips `count` particles (11 generator steps each, as one step
    // of seed × 1524104789 − 1343933481) and answers the result; `count` ≤ 0 skips nothing.
    static unsigned IncrementSeed(unsigned seed, int count);

    static FreePool g_particleSystemList;
    static unsigned g_CurrentSeed;

    CParticleSystem() = default;
    ~CParticleSystem() override = default;

    // --- the particle-system slots ---
    void Init(CParticleDef* def) override;
    void Reload() override;
    void DeActivate() override;
    void Terminate() override;
    void Stop() override { DeActivate(); }
    void Start() override { m_flags |= FLAG_ACTIVE; }
    bool IsEternal() const override { return (m_flags & FLAG_ETERNAL) != 0; }
    bool IsActive() const override { return (m_flags & FLAG_ACTIVE) != 0; }
    bool IsDying() const override { return (m_flags & FLAG_DYING) != 0; }
    bool IsMoving() const override { return (m_flags & FLAG_MOVING) != 0; }
    bool IsRotating() const override { return (m_flags & FLAG_ROTATING) != 0; }
    bool IsDestroyable() const override { return (m_flags & FLAG_DESTROYABLE) != 0; }
    void SetDestroyable(bool on) override { SetFlag(FLAG_DESTROYABLE, on); }
    CParticleDef* GetDef() const override;
    void Profile(bool on) override { SetFlag(FLAG_PROFILE, on); }
    CParticleSystem* AsProceduralParticleSystem() override { return this; }
    const CParticleSystem* AsProceduralParticleSystem() const override { return this; }
    virtual bool UseFade() const { return (m_flags & FLAG_USE_FADE) != 0; }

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
    void GetRightward(CVector3& out) const override { out = m_localToWorld.GetRight(); }
    void GetForward(CVector3& out) const override { out = m_localToWorld.GetFront(); }
    void GetUpward(CVector3& out) const override { out = m_localToWorld.GetUp(); }
    void Reset() override {}
    void Halt() override {}
    void SetTMLocalToWorld(const CMatrix& m) override;
    void PreTransform(const CMatrix& m) override;
    void Transform(const CMatrix& m) override;
    void Move(const CVector3& v) override;
    void Rotate(const CVector3& axis, float radians) override;
    void Pitch(float radians) override;
    void Roll(float radians) override;
    void Yaw(float radians) override;
    void SetPosition(const CVector3& position) override;
    void SetBasis(const CVector3& right, const CVector3& forward, const CVector3& up) override;
    void Orthonormalize() override;

    // --- members ---
    // The emitter's own velocity (world terms, units per second); moving from a squared length of
    // 0.000001 on.
    void SetSystemInitialVelocity(const CVector3& v);
    // Every system of the definition takes the new particle lifetime, the live ones too.
    void SetParticleLifetime(float seconds);
    void SetLocalToWorld(const CMatrix& m) { SetTMLocalToWorld(m); }
    void GetLocalToWorld(CMatrix& out) const { out = m_localToWorld; }
    unsigned GetSeed() const { return m_seed; }
    void SetSeed(unsigned seed) { m_seed = seed; }
    const CVector3& GetParticleAcceleration() const { return m_particleAcceleration; }
    const CVector3& GetSystemInitialVelocity() const { return m_systemVelocity; }
    bool IsAlive() const { return (m_flags & FLAG_ALIVE) != 0; }
    u32 GetFlags() const { return m_flags; }

    // Definition getters: read the record on every call.
    int GetRenderType() const;
    int GetEmmisionRate() const;
    int GetEmmisionDelay() const;
    float GetSystemLifetime() const;
    float GetParticleLifetime() const;
    void GetParticleRotation(float& min, float& max) const;
    void GetParticleAlpha(float& birthFirst, float& birthSecond, float& death) const;
    void GetParticleFade(float& fadeIn, float& fadeOut) const;
    void GetParticleSize(CVector3& min, CVector3& max, float& growth) const;
    void GetParticlePosition(CVector3& min, CVector3& max) const;
    void GetParticleVelocity(CVector3& min, CVector3& max) const;
    bool GetFogEnable() const;

    void SetupAlphaFade();
    void UpdateBoundingBox();
    // Draws the system into the context's current view (particlesystem_draw.cpp).
    void Render(CDrawContext& context);

    // Clocks and bounds, for the drawing and for tests.
    float GetStartTime() const { return m_startTime; }
    float GetDeactivateTime() const { return m_deactivateTime; }
    float GetWindowStart() const { return m_windowStart; }
    float GetClock() const { return m_clock; }
    float GetAge() const { return m_age; }
    const CVector3& GetBoundsMin() const { return m_boundsMin; }
    const CVector3& GetBoundsMax() const { return m_boundsMax; }
    const CVector3& GetParticleBoundsMin() const { return m_particleBoundsMin; }
    const CVector3& GetParticleBoundsMax() const { return m_particleBoundsMax; }
    ISceneNode* GetParent() const { return m_parent.m_pParent; }
    unsigned GetAttachId() const { return m_parent.m_attachId; }
    float GetCameraDistanceSq() const { return m_cameraDistanceSq; }

private:
    void SetFlag(u32 flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    // Re-expresses the acceleration and the emitter velocity in system space after a placement change.
    void Refresh(bool velocityToo = true);

    CVector3 m_boundsMin, m_boundsMax;
    CVector3 m_particleBoundsMin, m_particleBoundsMax;
    CVector3 m_boundsCentre;
    CMatrix m_localToWorld;
    CVector3 m_systemVelocity;
    CVector3 m_particleAcceleration;
    CProcParticleDef* m_pDef = nullptr;
    // The parent followed and the joint or attach point within it.
    particle_parent::ParentLink m_parent;
    float m_cameraDistanceSq = 0.0f;
    float m_startTime = 0.0f;
    float m_deactivateTime = 0.0f;
    float m_windowStart = 0.0f;
    float m_clock = 0.0f;
    float m_age = 0.0f;
    unsigned m_seed = 0;
    float m_fadeInScale = 1.0f, m_fadeOutScale = 1.0f, m_fadeOutOffset = 0.0f;
    u32 m_flags = 0;
};
