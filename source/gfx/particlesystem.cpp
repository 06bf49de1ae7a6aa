// Procedural particle systems: the pool, the clocks, placement, following a parent, bounds and
// queueing for drawing.
#include "source/gfx/particlesystem.h"

#include "lib/system/mathfun.h"
#include "platform/bytes.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/frustum.h"
#include "source/display/prismmatrix.h"
#include "source/gfx/particledef.h"
#include "source/gfx/particleparent.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/program.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

// Runs particle effects that store no particles, only clocks, a seed, a matrix and a box. Create
// takes a pool slot and Init starts the clocks; BeginUpdate then follows the parent, drops bursts
// that have outlived their particles, ends the system when its time is up and refreshes the box.
// IsVisible tests that box against the frustum, and Draw queues a command that later comes back
// through ExecuteDraw to Render. The window start and the seed describe the same burst, so they
// must move together. Placement calls change the matrix first and then let Refresh derive the
// local acceleration from it.
FreePool CParticleSystem::g_particleSystemList;
unsigned CParticleSystem::g_CurrentSeed = 0;

// --- class functions ---------------------------------------------------------------------------

void CParticleSystem::InitClass(CScreen* screen, CScene* scene) {
    (void)screen;
    (void)scene;
    // A repeated call finds the pool in place and leaves it alone, so live systems keep their
    // slots.
    if (g_particleSystemList.Capacity() == 0)
        g_particleSystemList.Init(sizeof(CParticleSystem), kPoolSlots, kPoolReserve);
}

void CParticleSystem::ResetSystem() {
    // Each used slot is treated as a constructed system, so nothing may hold a slot from
    // AllocSystem across a reset without having built a system in it.
    for (void* slot = g_particleSystemList.UsedHead(); slot; slot = g_particleSystemList.NextUsed(slot)) {
        CParticleSystem* system = static_cast<CParticleSystem*>(slot);
        system->Observe(nullptr);
        system->m_parent.m_pParent = nullptr;
    }
    g_particleSystemList.Reset();
}

// Hands out raw memory, or null when the pool refuses; the caller must construct the system in it,
// as Create does.
CParticleSystem* CParticleSystem::AllocSystem(int priority) {
    return static_cast<CParticleSystem*>(g_particleSystemList.Alloc(priority));
}

void CParticleSystem::ReleaseSystem(CParticleSystem* system) {
    g_particleSystemList.Release(system);
}

CParticleSystem* CParticleSystem::Create(CParticleDef* def) {
    CProcParticleDef* proc = def ? def->AsProcDef() : nullptr;
    // The definition is checked before a slot is taken, so a refusal here has no slot to give
    // back.
    if (!proc || !proc->IsValid()) return nullptr;
    void* slot = AllocSystem(proc->GetPriority());
    if (!slot) return nullptr;
    CParticleSystem* system = new (slot) CParticleSystem;
    system->Init(def);
    return system;
}

unsigned CParticleSystem::IncrementSeed(unsigned seed, int count) {
    // `count` steps of seed * 1524104789 - 1343933481, composed by squaring: the same value as
    // stepping one by one, in at most 31 rounds however many particles an effect file asks for.
    u32 mul = 1, add = 0; // the steps taken so far: x -> x * mul + add
    // The subtraction is written as an addition modulo 2^32. Unsigned wraparound is part of the
    // generator, so these values must stay 32 bits wide.
    u32 stepMul = 1524104789u, stepAdd = 0u - 1343933481u;
    for (u32 n = count > 0 ? static_cast<u32>(count) : 0; n != 0; n >>= 1) {
        // For a count of 3 (binary 11), with step x * M + A: the first round takes one step,
        // giving M and A, and doubles the step to M² and A * M + A. The second round takes that
        // double step, giving M³ and A * M² + A * M + A, which is three single steps.
        if (n & 1) {
            mul *= stepMul;
            add = add * stepMul + stepAdd;
        }
        // The doubled addend needs the multiplier as it was, so this line must come before the
        // squaring.
        stepAdd = stepAdd * stepMul + stepAdd;
        stepMul *= stepMul;
    }
    g_CurrentSeed = seed * mul + add;
    return g_CurrentSeed;
}

// --- the particle-system slots -----------------------------------------------------------------

void CParticleSystem::Init(CParticleDef* def) {
    m_pDef = def ? def->AsProcDef() : nullptr;
    m_systemVelocity.Set(0.0f, 0.0f, 0.0f);
    m_deactivateTime = 0.0f;
    // A plain assignment, so FLAG_BOUNDS_VALID and FLAG_MOVING start clear and the first update
    // computes the box.
    m_flags = FLAG_ALIVE | FLAG_ACTIVE | FLAG_DESTROYABLE;
    float spinMin = 0.0f, spinMax = 0.0f;
    GetParticleRotation(spinMin, spinMax);
    SetFlag(FLAG_ROTATING, spinMin != 0.0f);
    float fadeIn = 0.0f, fadeOut = 0.0f;
    GetParticleFade(fadeIn, fadeOut);
    // Fading needs both values non-zero, which also keeps SetupAlphaFade from dividing by a zero
    // fade-in.
    SetFlag(FLAG_USE_FADE, fadeIn != 0.0f && fadeOut != 0.0f);
    const float now = CPSManager::GetCurrentTicks();
    // All four clocks start at the shared time, so the system begins with age zero and an emission
    // window that opens now.
    m_age = m_startTime = m_windowStart = m_clock = now;
    m_localToWorld.GetSlot(0);
    m_parent.m_attachOffset.GetSlot(0);
    m_parent.m_pParent = nullptr;
    m_parent.m_jointKind = particle_parent::JOINT_NONE;
    m_particleAcceleration = m_pDef ? CVector3(m_pDef->Float(PPD_ACCELERATION), m_pDef->Float(PPD_ACCELERATION + 1),
                                               m_pDef->Float(PPD_ACCELERATION + 2))
                                    : CVector3(0.0f, 0.0f, 0.0f);
    m_seed = static_cast<unsigned>(MathFunRandomUI32Raw());
    SetupAlphaFade();
    // Comes last because it reads the definition and the matrix set above.
    Reload();
}

void CParticleSystem::SetupAlphaFade() {
    if (UseFade()) {
        float fadeIn = 0.0f, fadeOut = 0.0f;
        GetParticleFade(fadeIn, fadeOut);
        m_fadeInScale = 1.0f / fadeIn;
        // A fade-out that starts at the very end of the life has no ramp: nothing fades out.
        if (fadeOut == 1.0f) {
            m_fadeOutScale = 0.0f;
            m_fadeOutOffset = 1.0f;
        } else {
            // The line offset + scale * x is 1 at x = fadeOut and 0 at x = 1. With a fade-out of
            // 0.75 the scale is -4 and the offset 4: 4 - 3 = 1 where the fade starts, 4 - 4 = 0 at
            // the end of the life.
            m_fadeOutScale = 1.0f / (fadeOut - 1.0f);
            m_fadeOutOffset = 1.0f - fadeOut * m_fadeOutScale;
        }
    } else {
        m_fadeInScale = 1.0f;
        m_fadeOutScale = 1.0f;
        m_fadeOutOffset = 0.0f;
    }
}

void CParticleSystem::Reload() {
    SetFlag(FLAG_ETERNAL, GetSystemLifetime() == 0.0f);
    // The emitter velocity is left out, because reloading does not move the system.
    Refresh(false);
}

void CParticleSystem::DeActivate() {
    m_flags &= ~FLAG_ACTIVE;
    // BeginUpdate counts one particle lifetime from this moment before it terminates the system,
    // so the last particles can finish. Calling this again restarts that wait.
    m_deactivateTime = CPSManager::GetCurrentTicks();
}

void CParticleSystem::Terminate() {
    // A system that has to stay is only switched off: with the alive flag clear, BeginUpdate and
    // Draw return early, and the mark below has no effect on it.
    if (!IsDestroyable()) m_flags &= ~FLAG_ALIVE;
    MarkForDestruction(1);
}

CParticleDef* CParticleSystem::GetDef() const {
    return m_pDef;
}

// --- scene node --------------------------------------------------------------------------------

void CParticleSystem::MarkForDestruction(int frames) {
    // This guard also covers the loss of a parent, so a system kept by its owner survives the node
    // it was attached to.
    if (!IsDestroyable()) return;
    IParticleSystem::MarkForDestruction(frames);
    if (CScene* scene = GetScene()) scene->Remove(*this);
}

void CParticleSystem::Destroy() {
    if (!IsDestroyable()) return;
    ReleaseSystem(this);
    this->~CParticleSystem();
}

void CParticleSystem::HandleEvent(ISubject* subject, ESubjectEvent event) {
    m_parent.HandleEvent(*this, subject, event);
}

bool CParticleSystem::Attach(ISceneNode& node, CMatrix* offset, unsigned int attachId) {
    m_parent.Attach(*this, node, offset, attachId);
    return true;
}

bool CParticleSystem::Detach() {
    m_parent.Detach(*this);
    return true;
}

void CParticleSystem::BeginUpdate(float ticks) {
    // The age advances even for a system that is no longer alive; everything below is for live
    // ones.
    m_age += ticks;
    if (!IsAlive()) return;
    // The parent is followed first, so the rest of the update works with this frame's placement.
    m_parent.Follow(*this);
    const float lifetimeTicks = GetParticleLifetime() * kTicksPerSecond;
    m_clock += ticks;
    if (lifetimeTicks < m_clock - m_windowStart) {
        const int delay = GetEmmisionDelay();
        // The step is a whole number of delays and longer than the ticks just passed, so one step
        // per update is enough to keep up. With a delay of 4, 1 tick gives 4 * (0 + 1) = 4 and 10
        // ticks give 4 * (2 + 1) = 12.
        const int step = delay * (static_cast<int>(ticks) / delay + 1);
        const float before = m_windowStart;
        m_windowStart += static_cast<float>(step);
        // An effect file's delay and rate may be huge: the window's gain saturates and the
        // particle count wraps, as the console's conversion and multiply do, instead of
        // overflowing.
        const float gained = m_windowStart - before;
        const int bursts = (gained < 2147483648.0f ? static_cast<int>(gained) : INT_MAX) / delay;
        // The seed skips exactly the particles of the bursts the window passed; otherwise the
        // particles still alive would be regenerated with other properties. A gain of 12 ticks at
        // a delay of 4 is 3 bursts, and at a rate of 5 the seed skips 15 particles.
        m_seed = IncrementSeed(m_seed, static_cast<int>(static_cast<u32>(bursts) * static_cast<u32>(GetEmmisionRate())));
    }
    const float now = CPSManager::GetCurrentTicks();
    if (IsActive()) {
        const float lifetime = GetSystemLifetime();
        // A lifetime of 5 seconds ends 299.7 ticks after the start. Zero means eternal, so it must
        // not be compared with the clock.
        if (lifetime != 0.0f && m_startTime + lifetime * kTicksPerSecond <= now) DeActivate();
    } else if (m_deactivateTime + lifetimeTicks < now) {
        Terminate();
    }
    UpdateBoundingBox();
}

void CParticleSystem::UpdateBoundingBox() {
    // The box of the particles alone is cached in system space and rebuilt only after the flag is
    // cleared, for instance by a new lifetime or emitter velocity.
    if (!(m_flags & FLAG_BOUNDS_VALID)) {
        const float life = GetParticleLifetime();
        CVector3 vmin, vmax, pmin, pmax, smin, smax;
        float growth = 1.0f;
        GetParticleVelocity(vmin, vmax);
        GetParticlePosition(pmin, pmax);
        GetParticleSize(smin, smax, growth);
        const float a[3] = {m_particleAcceleration.x, m_particleAcceleration.y, m_particleAcceleration.z};
        const float lo_v[3] = {vmin.x, vmin.y, vmin.z};
        const float hi_v[3] = {vmax.x, vmax.y, vmax.z};
        float lower[3], upper[3];
        for (int i = 0; i < 3; ++i) {
            // Displacement is v * t + a * t * t, with no factor of one half. Zero is included
            // because a particle starts at its birth position.
            float lo = std::min(0.0f, lo_v[i] * life + a[i] * life * life);
            float hi = std::max(0.0f, hi_v[i] * life + a[i] * life * life);
            for (float v : {lo_v[i], hi_v[i]}) {
                if (std::fabs(a[i]) <= 0.00001f) continue;
                // The path turns back where its speed v + 2 * a * t is zero, which can lie beyond
                // both ends. With v = 4, a = -1 and a life of 3, the end is at 12 - 9 = 3, but at
                // t = 2 the particle reaches 8 - 4 = 4.
                const float t = -v / (2.0f * a[i]);
                if (!(t > 0.0f && t < life)) continue;
                const float extremum = v * t + a[i] * t * t;
                lo = std::min(lo, extremum);
                hi = std::max(hi, extremum);
            }
            lower[i] = lo;
            upper[i] = hi;
        }
        float r = 0.5f * std::max(smax.x, smax.y);
        // A growth of 1 or less leaves the birth size as the largest, so only a larger growth
        // widens the margin.
        if (growth > 1.0f) r *= growth;
        m_particleBoundsMin.Set(lower[0] + pmin.x - r, lower[1] + pmin.y - r, lower[2] + pmin.z - r);
        m_particleBoundsMax.Set(upper[0] + pmax.x + r, upper[1] + pmax.y + r, upper[2] + pmax.z + r);
        m_boundsMin = m_particleBoundsMin;
        m_boundsMax = m_particleBoundsMax;
        m_boundsCentre = (m_boundsMin + m_boundsMax) * 0.5f;
        m_flags |= FLAG_BOUNDS_VALID;
    }
    if (IsMoving()) {
        // Live particles were born between the window start and now, so the box must cover the
        // emitter's offset at both times. At 2 units a second, with the window 1 second after the
        // start and now 1 second later, the offsets are 2 and 4: the minimum moves by 2 and the
        // maximum by 4.
        const float t0 = (m_windowStart - m_startTime) / kTicksPerSecond;
        const float t1 = (CPSManager::GetCurrentTicks() - m_windowStart) / kTicksPerSecond;
        const CVector3 d0 = m_systemVelocity * t0;
        const CVector3 d1 = d0 + m_systemVelocity * t1;
        // Built from the cached particle box, not from the last result, so the shifts do not add
        // up from frame to frame.
        m_boundsMin = m_particleBoundsMin + CVector3(std::min(d0.x, d1.x), std::min(d0.y, d1.y), std::min(d0.z, d1.z));
        m_boundsMax = m_particleBoundsMax + CVector3(std::max(d0.x, d1.x), std::max(d0.y, d1.y), std::max(d0.z, d1.z));
        m_boundsCentre = (m_boundsMin + m_boundsMax) * 0.5f;
    }
}

bool CParticleSystem::IsVisible(CDrawContext& context) const {
    if (!IsAlive()) return false;
    const CFrustum* frustum = context.GetFrustum();
    if (!frustum) return false;
    const CVector3 centre = m_localToWorld.TransformPoint((m_boundsMin + m_boundsMax) * 0.5f);
    const CVector3 half = (m_boundsMax - m_boundsMin) * 0.5f;
    // The half extents are carried along the matrix axes, so the test uses the turned box rather
    // than a larger one aligned to the world.
    const CVector3 hx = m_localToWorld.GetRight() * half.x;
    const CVector3 hy = m_localToWorld.GetFront() * half.y;
    const CVector3 hz = m_localToWorld.GetUp() * half.z;
    for (int p = 0; p < 6; ++p) {
        const CPlane& plane = frustum->GetPlane(p);
        const float reach = std::fabs(plane.normal.Dot(hx)) + std::fabs(plane.normal.Dot(hy)) +
                            std::fabs(plane.normal.Dot(hz));
        // Plane normals point out of the frustum, and reach is how far the box extends along the
        // normal. With a reach of 3, a centre 2.5 outside still overlaps the plane and 3.5 rejects
        // the box. A box outside near a corner may still pass.
        if (plane.normal.Dot(centre) - plane.d > reach) return false;
    }
    return true;
}

void CParticleSystem::Draw(CDrawContext& context) {
    if (!IsAlive()) return;
    CVector3 eye;
    if (const CCamera* camera = context.GetCamera()) camera->GetPosition(eye);
    // The bias is added to the squared distance, so it counts in squared units: at distance 10 a
    // bias of 25 gives a key of 125.
    const float key = m_localToWorld.GetPos().DistanceSquared(eye) + (m_pDef ? m_pDef->Float(PPD_DRAW_BIAS) : 0.0f);
    DrawCommand command;
    // Truncated toward zero; a key outside the word's range (or not a number) saturates.
    if (!(key > 0.0f))
        command.key1 = 0;
    else if (key >= 4294967040.0f)
        command.key1 = 0xFFFFFF00u;
    else
        command.key1 = static_cast<u32>(key);
    command.key2 = 0;
    // The command carries only the address as a 32-bit word, so the system must still exist when
    // the command is executed.
    command.data[0] = ptr32<CParticleSystem>(this).word();
    command.execute = &CParticleSystem::ExecuteDraw;
    context.AddCommand(RENDER_BIN_TRANSLUCENT, command);
}

void CParticleSystem::ExecuteDraw(CDrawContext& context, u32* data) {
    if (CParticleSystem* system = ptr32<CParticleSystem>::from_word(data[0]).get()) system->Render(context);
}

// --- placement ---------------------------------------------------------------------------------

void CParticleSystem::Refresh(bool velocityToo) {
    CMatrix inverse;
    inverse.FastInverse(m_localToWorld);
    const CVector3 a = m_pDef ? CVector3(m_pDef->Float(PPD_ACCELERATION), m_pDef->Float(PPD_ACCELERATION + 1),
                                         m_pDef->Float(PPD_ACCELERATION + 2))
                              : CVector3(0.0f, 0.0f, 0.0f);
    // Starts from the definition's world acceleration on each call, so repeated placements do not
    // build up turns in it, and it keeps its world direction however the system is turned.
    m_particleAcceleration = inverse.TransformVector(a);
    if (velocityToo) m_systemVelocity = inverse.TransformVector(m_systemVelocity);
}

void CParticleSystem::SetTMLocalToWorld(const CMatrix& m) {
    m_localToWorld = m;
    Refresh();
}

void CParticleSystem::PreTransform(const CMatrix& m) {
    // Here m comes first, so it acts in the system's own space; Transform puts it last, so that it
    // acts in the parent or world space.
    m_localToWorld.Multiply(m, m_localToWorld);
    Refresh();
}

void CParticleSystem::Transform(const CMatrix& m) {
    m_localToWorld.Multiply(m_localToWorld, m);
    Refresh();
}

void CParticleSystem::Move(const CVector3& v) {
    m_localToWorld.Translate(v);
    Refresh();
}

void CParticleSystem::Rotate(const CVector3& axis, float radians) {
    CMatrix r;
    r.BuildRot(axis, radians);
    // The rotation is multiplied in after the current placement, as in Transform, so the axis is a
    // world axis and not one of the system's own.
    m_localToWorld.Multiply(m_localToWorld, r);
    Refresh();
}

void CParticleSystem::Pitch(float radians) {
    CMatrix r;
    r.BuildRotX(radians);
    m_localToWorld.Multiply(m_localToWorld, r);
    Refresh();
}

void CParticleSystem::Roll(float radians) {
    CMatrix r;
    // Y is the forward axis and Z is up, as IsVisible also has them, so roll turns about Y and yaw
    // about Z.
    r.BuildRotY(radians);
    m_localToWorld.Multiply(m_localToWorld, r);
    Refresh();
}

void CParticleSystem::Yaw(float radians) {
    CMatrix r;
    r.BuildRotZ(radians);
    m_localToWorld.Multiply(m_localToWorld, r);
    Refresh();
}

void CParticleSystem::SetPosition(const CVector3& position) {
    m_localToWorld.SetPos(position);
    Refresh();
}

void CParticleSystem::SetBasis(const CVector3& right, const CVector3& forward, const CVector3& up) {
    m_localToWorld.SetRight(right);
    m_localToWorld.SetFront(forward);
    m_localToWorld.SetUp(up);
    Refresh();
}

void CParticleSystem::Orthonormalize() {
    m_localToWorld.Orthonormalize();
}

// --- members -----------------------------------------------------------------------------------

void CParticleSystem::SetSystemInitialVelocity(const CVector3& v) {
    m_systemVelocity = v;
    // Clearing this also matters when the emitter stops: only a rebuild puts the box back to the
    // particle box without the emitter's shift.
    m_flags &= ~FLAG_BOUNDS_VALID;
    // The limit is on the squared length, so it corresponds to a speed of 0.001.
    SetFlag(FLAG_MOVING, v.Dot(v) >= 0.000001f);
}

void CParticleSystem::SetParticleLifetime(float seconds) {
    if (m_pDef) m_pDef->SetPartLifetime(seconds);
    m_flags &= ~FLAG_BOUNDS_VALID;
}

int CParticleSystem::GetRenderType() const {
    return m_pDef ? m_pDef->Int(PPD_RENDER_TYPE) : 0;
}

// The co-op program draws every system twice a frame on its split screen: it emits half as many
// particles (at least 1 per step) that live half as long, as do the systems themselves.
int CParticleSystem::GetEmmisionRate() const {
    if (!m_pDef) return 1;
    if (IsCoopProgram()) {
        const float half = static_cast<float>(m_pDef->Int(PPD_RATE)) * 0.5f;
        // A rate of 5 gives 2.5 and so 2 particles; a rate of 1 gives 0.5 and is raised to 1.
        return half <= 1.0f ? 1 : static_cast<int>(half);
    }
    return std::max(m_pDef->Int(PPD_RATE), 1);
}

int CParticleSystem::GetEmmisionDelay() const {
    // At least 1, because BeginUpdate divides by it.
    return m_pDef ? std::max(m_pDef->Int(PPD_DELAY), 1) : 1;
}

float CParticleSystem::GetSystemLifetime() const {
    if (!m_pDef) return 0.0f;
    // Halving leaves zero at zero, so an eternal system stays eternal in the co-op program too.
    return m_pDef->Float(PPD_SYSTEM_LIFETIME) * (IsCoopProgram() ? 0.5f : 1.0f);
}

float CParticleSystem::GetParticleLifetime() const {
    if (!m_pDef) return 0.0f;
    // The halving is done here, so the emission window, the wait before termination and the box
    // all use the same lifetime.
    return m_pDef->Float(PPD_PARTICLE_LIFETIME) * (IsCoopProgram() ? 0.5f : 1.0f);
}

void CParticleSystem::GetParticleRotation(float& min, float& max) const {
    min = m_pDef ? m_pDef->Float(PPD_SPIN_MIN) : 0.0f;
    max = m_pDef ? m_pDef->Float(PPD_SPIN_MAX) : 0.0f;
}

void CParticleSystem::GetParticleAlpha(float& birthFirst, float& birthSecond, float& death) const {
    birthFirst = m_pDef ? static_cast<float>(m_pDef->Int(PPD_BIRTH_ALPHA_A)) : 0.0f;
    birthSecond = m_pDef ? static_cast<float>(m_pDef->Int(PPD_BIRTH_ALPHA_B)) : 0.0f;
    death = m_pDef ? static_cast<float>(m_pDef->Int(PPD_DEATH_ALPHA)) : 0.0f;
}

void CParticleSystem::GetParticleFade(float& fadeIn, float& fadeOut) const {
    fadeIn = m_pDef ? m_pDef->Float(PPD_FADE_IN) : 0.0f;
    fadeOut = m_pDef ? m_pDef->Float(PPD_FADE_OUT) : 0.0f;
}

void CParticleSystem::GetParticleSize(CVector3& min, CVector3& max, float& growth) const {
    if (!m_pDef) {
        min.Set(0.0f, 0.0f, 0.0f);
        max.Set(0.0f, 0.0f, 0.0f);
        growth = 1.0f;
        return;
    }
    // Quads are flat, so the third component stays zero.
    min.Set(m_pDef->Float(PPD_WIDTH_MIN), m_pDef->Float(PPD_HEIGHT_MIN), 0.0f);
    max.Set(m_pDef->Float(PPD_WIDTH_MAX), m_pDef->Float(PPD_HEIGHT_MAX), 0.0f);
    growth = m_pDef->Float(PPD_GROWTH);
}

void CParticleSystem::GetParticlePosition(CVector3& min, CVector3& max) const {
    if (!m_pDef) {
        min.Set(0.0f, 0.0f, 0.0f);
        max.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    // The three components lie in consecutive fields of the definition, in x, y, z order.
    min.Set(m_pDef->Float(PPD_LOC_MIN), m_pDef->Float(PPD_LOC_MIN + 1), m_pDef->Float(PPD_LOC_MIN + 2));
    max.Set(m_pDef->Float(PPD_LOC_MAX), m_pDef->Float(PPD_LOC_MAX + 1), m_pDef->Float(PPD_LOC_MAX + 2));
}

void CParticleSystem::GetParticleVelocity(CVector3& min, CVector3& max) const {
    if (!m_pDef) {
        min.Set(0.0f, 0.0f, 0.0f);
        max.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    min.Set(m_pDef->Float(PPD_VEL_MIN), m_pDef->Float(PPD_VEL_MIN + 1), m_pDef->Float(PPD_VEL_MIN + 2));
    max.Set(m_pDef->Float(PPD_VEL_MAX), m_pDef->Float(PPD_VEL_MAX + 1), m_pDef->Float(PPD_VEL_MAX + 2));
}

bool CParticleSystem::GetFogEnable() const {
    // The definition stores the opposite sense, so zero means fog is on, as it is without a
    // definition.
    return m_pDef ? m_pDef->Int(PPD_NO_FOG) == 0 : true;
}
