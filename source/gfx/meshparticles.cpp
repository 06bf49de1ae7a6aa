// Mesh particle systems: the pool, emission, simulation, following a parent and drawing each
// particle as the definition's static mesh.
#include "source/gfx/meshparticles.h"

#include "lib/prism/model.h"
#include "lib/system/mathfun.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/prismmatrix.h"
#include "source/gfx/particledef.h"
#include "source/gfx/particleparent.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"

#include <algorithm>
#include <cmath>
#include <new>

// Runs particle systems whose particles are each drawn as a static mesh. Create builds a system in
// a slot of the shared pool, which Init must have set up. Each BeginUpdate then follows the
// parent, moves the particles, emits new ones and counts down the system's life, while Draw queues
// a command that later walks the particle list. A system ends in two steps: DeActivate stops
// emission and allows time for the last particles to die, then Terminate releases what is left and
// marks the system for destruction. One count of live particles is shared by all systems.
FreePool MeshParticleSystem::g_meshParticleSystemList;
int g_numActiveMeshParticles = 0;

namespace mesh_particles {
namespace {

constexpr float kDegreesToRadians = 0.017453294f;
// A particle life is never shorter than this (a life of 0 would make its rate -1/0).
constexpr float kShortestLife = 0.001f;

// MathFunRandomReal(-a, a).
float rand_about(float a) {
    return MathFunRandomReal(-a, a);
}

// The bounding-sphere radius of the mesh's model 0, else model 1, else 0.
float mesh_radius(const CStaticMesh* mesh) {
    // Without a mesh the radius is 0, so the bounds then cover the particle positions alone.
    if (!mesh) return 0.0f;
    const Prism::Model* model = mesh->GetModel(0);
    if (!model) model = mesh->GetModel(1);
    return model ? static_cast<float>(model->mSphereRadius) : 0.0f;
}

} // namespace
} // namespace mesh_particles

// --- class functions -----------------------------------------------------------------------------

void MeshParticleSystem::Init() {
    // Clears out the systems and the pool of an earlier Init, so calling it twice does not leave
    // old systems behind.
    DeInit();
    int slots = 0;
    const LevelFileContentsStruct_* settings = TLT_FindNextResourceByType(kSettingsResourceType, nullptr);
    if (settings && TLT_GetFieldNumValues(settings, kSlotsProperty) > 0)
        slots = static_cast<int>(TLT_GetFieldValue(settings, kSlotsProperty));
    // Covers a missing settings record, a record without the value, and a value that is too small
    // or negative.
    if (slots < kMinSlots) slots = kMinSlots;
    g_meshParticleSystemList.Init(sizeof(MeshParticleSystem), static_cast<u32>(slots), kPoolReserve);
    g_numActiveMeshParticles = 0;
}

void MeshParticleSystem::DeInit() {
    // Each destroy unlinks its slot from the used list: take the head until none is left alive.
    for (void* slot = g_meshParticleSystemList.UsedHead(); slot;) {
        // Read before the system goes, because ending it gives the slot back and its link can no
        // longer be relied on.
        void* next = g_meshParticleSystemList.NextUsed(slot);
        MeshParticleSystem* system = static_cast<MeshParticleSystem*>(slot);
        // The scene must let go of the node first, or it would keep a pointer into pool memory
        // that is about to be freed.
        if (CScene* scene = system->GetScene()) scene->Remove(*system);
        system->Detach();
        if (system->IsAlive()) {
            // Destroy returns at once for a system that is not destroyable, so the flag is forced
            // on here.
            system->SetDestroyable(true);
            system->Destroy();
        } else {
            // An ended system may still wait in the destructor queue: its destructor takes it out,
            // so the queue keeps no pointer into the freed pool.
            system->~MeshParticleSystem();
        }
        slot = next;
    }
    g_meshParticleSystemList.DeInit();
}

MeshParticleSystem* MeshParticleSystem::AllocSystem(int priority) {
    return static_cast<MeshParticleSystem*>(g_meshParticleSystemList.Alloc(priority));
}

void MeshParticleSystem::ReleaseSystem(MeshParticleSystem* system) {
    g_meshParticleSystemList.Release(system);
}

MeshParticleSystem* MeshParticleSystem::Create(CParticleDef* def) {
    CMeshParticleDef* mesh = def ? def->AsMeshDef() : nullptr;
    // A definition that is null, of another sort or not valid is turned away before a slot is
    // taken, so no slot has to be handed back.
    if (!mesh || !mesh->IsValid()) return nullptr;
    void* slot = AllocSystem(mesh->GetPriority());
    if (!slot) return nullptr;
    // Built in place in pool memory, so it must end through an explicit destructor call as in
    // Destroy, never through delete.
    MeshParticleSystem* system = new (slot) MeshParticleSystem;
    system->Init(def);
    return system;
}

MeshParticle* MeshParticleSystem::AllocParticle(ParticleList& list) {
    // The limit counts the particles of all systems together, so one busy system can leave none
    // for the others. Null tells AddParticles to give up the rest of its batch.
    if (g_numActiveMeshParticles >= kMaxParticles) return nullptr;
    list.emplace_back();
    ++g_numActiveMeshParticles;
    return &list.back();
}

MeshParticleSystem::ParticleList::iterator MeshParticleSystem::ReleaseParticle(ParticleList& list,
                                                                               ParticleList::iterator it) {
    // Each erase must be paired with this decrement, or the shared count would drift and in time
    // block all emission. The iterator returned is the one after the erased particle.
    --g_numActiveMeshParticles;
    return list.erase(it);
}

// --- the system ----------------------------------------------------------------------------------

MeshParticleSystem::~MeshParticleSystem() {
    // Releasing again after Terminate or Destroy does no harm: the list is empty by then, so the
    // shared count is not lowered twice.
    m_flags &= ~FLAG_ALIVE;
    ReleaseParticles();
}

void MeshParticleSystem::Init(CParticleDef* def) {
    m_pDef = def ? def->AsMeshDef() : nullptr;
    m_localToWorld.GetSlot(0);
    m_parent.m_attachOffset.GetSlot(0);
    m_emitTimer = 0.0f;
    // The carry starts with one full batch and the timer at zero, so the first update already
    // emits.
    m_emitCarry = m_pDef ? m_pDef->Float(MPD_EMIT_COUNT) : 0.0f;
    m_boundsRadius = 1.0f;
    m_boundsCentre = CVector3(0.0f, 0.0f, 0.0f);
    m_flags = FLAG_DESTROYABLE | FLAG_ACTIVE | FLAG_ALIVE;
    const float life = m_pDef ? m_pDef->Float(MPD_SYSTEM_LIFE) : 0.0f;
    const float variance = m_pDef ? m_pDef->Float(MPD_SYSTEM_LIFE_VARIANCE) : 0.0f;
    m_lifeLeft = life + mesh_particles::rand_about(variance);
    // The test is on the definition's life, not on the randomised one: a life of 0 makes the
    // system eternal even when it has a variance.
    if (life == 0.0f) m_flags |= FLAG_ETERNAL;
    Reload();
}

void MeshParticleSystem::DeActivate() {
    m_flags &= ~(FLAG_ETERNAL | FLAG_ACTIVE);
    m_flags |= FLAG_DYING;
    // The life left now becomes the longest time a particle normally lives, so those already out
    // can finish. A particle life of 2 with a variance of 0.5 gives 2.5 seconds. Without a
    // definition the system ends at its next update.
    m_lifeLeft = m_pDef ? m_pDef->Float(MPD_PARTICLE_LIFE) + m_pDef->Float(MPD_PARTICLE_LIFE_VARIANCE) : 0.0f;
}

void MeshParticleSystem::Terminate() {
    // Clearing the flag first makes BeginUpdate and Draw return early from now on. The particles
    // go at once, while the object itself waits for its destruction. If it is not destroyable, the
    // mark is ignored and it stays as an empty, ended system.
    m_flags &= ~FLAG_ALIVE;
    ReleaseParticles();
    MarkForDestruction(1);
}

CParticleDef* MeshParticleSystem::GetDef() const {
    return m_pDef;
}

void MeshParticleSystem::ReleaseParticles() {
    // Goes through ReleaseParticle rather than clearing the list, so that the shared count
    // follows.
    for (auto it = m_particles.begin(); it != m_particles.end();)
        it = ReleaseParticle(m_particles, it);
}

// --- scene node ----------------------------------------------------------------------------------

void MeshParticleSystem::MarkForDestruction(int frames) {
    if (!IsDestroyable()) return;
    IParticleSystem::MarkForDestruction(frames);
    // Taken out of the scene right away, although the object lives on until it is destroyed.
    if (CScene* scene = GetScene()) scene->Remove(*this);
}

void MeshParticleSystem::Destroy() {
    if (!IsDestroyable()) return;
    ReleaseParticles();
    // The tie to the parent is cut while the object is still whole, before its slot is given back.
    Observe(nullptr);
    m_parent.m_pParent = nullptr;
    ReleaseSystem(this);
    this->~MeshParticleSystem();
}

void MeshParticleSystem::HandleEvent(ISubject* subject, ESubjectEvent event) {
    m_parent.HandleEvent(*this, subject, event);
}

bool MeshParticleSystem::Attach(ISceneNode& node, CMatrix* offset, unsigned int attachId) {
    m_parent.Attach(*this, node, offset, attachId);
    return true;
}

bool MeshParticleSystem::Detach() {
    m_parent.Detach(*this);
    return true;
}

void MeshParticleSystem::BeginUpdate(float ticks) {
    if (!IsAlive()) return;
    // The order matters. The parent is followed first, so that new particles start from the
    // current matrix, and the old particles move before new ones are added, so that a new one is
    // not aged in the update that emits it.
    m_parent.Follow(*this);
    const float dt = ticks * kSecondsPerTick;
    UpdateParticles(dt);
    if (IsDying()) {
        m_lifeLeft -= dt;
        // Written as a negated test so that a life that is not a number also ends the system.
        if (!(m_lifeLeft > 0.0f)) Terminate();
        return;
    }
    if (IsActive()) AddParticles(dt);
    // An eternal system skips the countdown and runs until DeActivate or Terminate is called from
    // elsewhere.
    if (IsEternal()) return;
    m_lifeLeft -= dt;
    if (!(m_lifeLeft > 0.0f)) DeActivate();
}

void MeshParticleSystem::AddParticles(float seconds) {
    using mesh_particles::rand_about;
    if (!m_pDef) return;
    const CMeshParticleDef& d = *m_pDef;
    auto p = [&d](int n) { return d.Float(n); };
    const u32 maximum = d.Word(MPD_MAX_PARTICLES);
    const float interval = p(MPD_EMIT_INTERVAL);
    // A definition holds its interval to at least 0.001 s; a record changed later is held here too,
    // so that a long update cannot loop without end.
    const float step = interval > 0.001f ? interval : 0.001f;
    // The timer goes below zero by the time overdue, and each pass of the loop pays back one step.
    // From 0, an update of 0.05 s with an interval of 0.02 s leaves -0.05 and runs three batches,
    // ending at 0.01.
    m_emitTimer -= seconds;
    while (m_emitTimer <= 0.0f) {
        const float k = std::trunc(m_emitCarry);
        m_emitTimer += step;
        // The fraction is carried over, so a count that is not whole averages out. A count of 2.5
        // emits 2, carries 0.5 and makes 3.0, emits 3, then starts again from 2.5.
        m_emitCarry = (m_emitCarry - k) + p(MPD_EMIT_COUNT);
        // The cap is applied before the cast, which keeps the conversion in range. A negative or
        // not-a-number carry emits nothing.
        const long long count = k > 0.0f ? static_cast<long long>(std::min(k, 1.0e6f)) : 0;
        for (long long i = 0; i < count; ++i) {
            MeshParticle* particle = AllocParticle(m_particles);
            // Leaves only this batch. The carry was already settled above, so particles refused
            // here are not made up for later.
            if (!particle) break;
            // a. Life.
            const float life = std::max(p(MPD_PARTICLE_LIFE) + rand_about(p(MPD_PARTICLE_LIFE_VARIANCE)),
                                        mesh_particles::kShortestLife);
            particle->m_life = 1.0f;
            // Life is a fraction that runs from 1 to 0 whatever the length: a life of 2 seconds
            // gives a rate of -0.5 per second.
            particle->m_lifeRate = -1.0f / life;
            // b. Position in system space, then world.
            const float px = p(MPD_START_POS) + rand_about(p(MPD_START_BOX));
            const float py = p(MPD_START_POS + 1) + rand_about(p(MPD_START_BOX + 1));
            const float pz = p(MPD_START_POS + 2) + rand_about(p(MPD_START_BOX + 2));
            // Stored in world space, and UpdateParticles does not apply the system's matrix again,
            // so a moving system leaves its particles behind as a trail.
            particle->m_position = m_localToWorld.TransformPoint(CVector3(px, py, pz));
            // c. Speed and direction.
            const float speed = p(MPD_START_SPEED) + rand_about(p(MPD_START_SPEED_VARIANCE));
            const float spread = p(MPD_DIR_SPREAD);
            const float dx = p(MPD_START_DIR) + rand_about(spread);
            const float dy = p(MPD_START_DIR + 1) + rand_about(spread);
            const float dz = p(MPD_START_DIR + 2) + rand_about(spread);
            CVector3 dir(dx, dy, dz);
            const float length = dir.Length();
            // A zero direction cannot be normalised and is left as it is, which gives a particle
            // that starts at rest.
            if (length != 0.0f) dir = dir * (1.0f / length);
            particle->m_velocity = m_localToWorld.TransformVector(dir * speed);
            // d. Angles, drawn yaw, pitch, roll; stored yaw, roll, pitch.
            const float yaw = (p(MPD_YAW) + rand_about(p(MPD_YAW + 1))) * mesh_particles::kDegreesToRadians;
            const float pitch = (p(MPD_PITCH) + rand_about(p(MPD_PITCH + 1))) * mesh_particles::kDegreesToRadians;
            const float roll = (p(MPD_ROLL) + rand_about(p(MPD_ROLL + 1))) * mesh_particles::kDegreesToRadians;
            // DrawParticles hands x, y and z to SetFromEuler in this same order, so the two places
            // must change together.
            particle->m_angles = CVector3(yaw, roll, pitch);
            // e. Angular rates, the same way, three times faster.
            const float rateScale = mesh_particles::kDegreesToRadians * 3.0f;
            // A rate of 30 in the definition thus turns the particle by 90 degrees a second.
            const float yawRate = (p(MPD_YAW_RATE) + rand_about(p(MPD_YAW_RATE + 1))) * rateScale;
            const float pitchRate = (p(MPD_PITCH_RATE) + rand_about(p(MPD_PITCH_RATE + 1))) * rateScale;
            const float rollRate = (p(MPD_ROLL_RATE) + rand_about(p(MPD_ROLL_RATE + 1))) * rateScale;
            particle->m_angularRates = CVector3(yawRate, rollRate, pitchRate);
            // f. Scale.
            const float s0 = p(MPD_SCALE_START) + rand_about(p(MPD_SCALE_START_VARIANCE));
            particle->m_scale = s0;
            // Spread over the particle's own life, so the end scale is reached as it dies: from 1
            // to 3 over 2 seconds is 1 per second. The life was held above zero, so the division
            // is sound.
            particle->m_scaleRate = (p(MPD_SCALE_END) + rand_about(p(MPD_SCALE_END_VARIANCE)) - s0) / life;
            if (m_particles.size() >= maximum) break;
        }
    }
}

void MeshParticleSystem::UpdateParticles(float seconds) {
    const CVector3 accel = m_pDef ? CVector3(m_pDef->Float(MPD_ACCEL), m_pDef->Float(MPD_ACCEL + 1),
                                             m_pDef->Float(MPD_ACCEL + 2))
                                  : CVector3(0.0f, 0.0f, 0.0f);
    // A damping of 0.1 keeps 0.9 of the velocity at each call.
    const float keep = 1.0f - (m_pDef ? m_pDef->Float(MPD_DAMPING) : 0.0f);
    const CVector3 origin = m_localToWorld.GetPos();
    // The box starts as the system's own position, so a system without particles still has bounds
    // where it stands.
    CVector3 lo = origin, hi = origin;
    for (auto it = m_particles.begin(); it != m_particles.end();) {
        MeshParticle& q = *it;
        q.m_life += q.m_lifeRate * seconds;
        // Moves with the velocity from before this step; damping and acceleration show in the next
        // update.
        q.m_position = q.m_position + q.m_velocity * seconds;
        q.m_velocity = q.m_velocity * keep + accel * seconds;
        q.m_angles = q.m_angles + q.m_angularRates * seconds;
        q.m_scale += q.m_scaleRate * seconds;
        if (q.m_life > 0.0f) {
            lo = CVector3(std::min(lo.x, q.m_position.x), std::min(lo.y, q.m_position.y), std::min(lo.z, q.m_position.z));
            hi = CVector3(std::max(hi.x, q.m_position.x), std::max(hi.y, q.m_position.y), std::max(hi.z, q.m_position.z));
            ++it;
        } else {
            // The erase returns the next particle, so the loop must not advance as well.
            it = ReleaseParticle(m_particles, it);
        }
    }
    m_boundsCentre = (lo + hi) * 0.5f;
    const float rho = mesh_particles::mesh_radius(m_pDef ? m_pDef->GetMesh() : nullptr);
    const float grow = m_pDef ? m_pDef->Float(MPD_SCALE_START) + m_pDef->Float(MPD_SCALE_START_VARIANCE) : 0.0f;
    // Half the diagonal of the box covers the particle centres, and the second term adds the
    // mesh's size at its largest starting scale with a fifth to spare. A half diagonal of 5, a
    // mesh radius of 2 and a scale of 1 plus 0.5 give 5 + 2 * 1.5 * 1.2 = 8.6.
    const float radius = ((hi - lo) * 0.5f).Length() + rho * grow * 1.2f;
    // The radius is never below 1, and a radius that is not a number becomes 1 too.
    m_boundsRadius = radius > 1.0f ? radius : 1.0f;
}

bool MeshParticleSystem::IsVisible(CDrawContext& context) const {
    // Uses the sphere left by the last UpdateParticles rather than walking the particles again.
    return context.IsSphereInView(m_boundsCentre, m_boundsRadius);
}

void MeshParticleSystem::Draw(CDrawContext& context) {
    if (!IsAlive()) return;
    // Without a camera the distance is measured from the world origin.
    CVector3 eye(0.0f, 0.0f, 0.0f);
    if (const CCamera* camera = context.GetCamera()) camera->GetPosition(eye);
    // The squared distance keeps the same order as the distance without a square root: a system 30
    // units away gets 900. The upper limit below is the largest float under 2 to the power 32, so
    // smaller keys fit the word.
    const float key = m_localToWorld.GetPos().DistanceSquared(eye);
    DrawCommand command;
    // Truncated toward zero; a key outside the word's range (or not a number) saturates.
    if (!(key > 0.0f))
        command.key1 = 0;
    else if (key >= 4294967040.0f)
        command.key1 = 0xFFFFFF00u;
    else
        command.key1 = static_cast<u32>(key);
    // DrawParticles reads these two words back in the same order. They are bare pointers, so the
    // mesh and the system must outlive the queued command.
    command.data[0] = ptr32<CStaticMesh>(m_pDef ? m_pDef->GetMesh() : nullptr).word();
    command.data[1] = ptr32<MeshParticleSystem>(this).word();
    command.execute = &MeshParticleSystem::DrawParticles;
    context.AddCommand(RENDER_BIN_TRANSLUCENT, command);
}

void MeshParticleSystem::DrawParticles(CDrawContext& context, u32* data) {
    CStaticMesh* mesh = ptr32<CStaticMesh>::from_word(data[0]).get();
    const MeshParticleSystem* system = ptr32<MeshParticleSystem>::from_word(data[1]).get();
    // A system without a definition or mesh still queues its command, and it ends here.
    if (!mesh || !system) return;
    const bool model0 = mesh->GetModel(0) != nullptr;
    const bool model1 = mesh->GetModel(1) != nullptr;
    if (!model0 && !model1) return;
    // This is a reference into the context, so each assignment below changes the matrix the
    // context holds. The copy puts it back after the last particle.
    CMatrix& current = context.GetModelMatrix();
    const CMatrix saved = current;
    for (const MeshParticle& q : system->m_particles) {
        CQuaternion rotation;
        rotation.SetFromEuler(q.m_angles.x, q.m_angles.y, q.m_angles.z);
        CMatrix w;
        rotation.GetMatrix(w);
        // Only the three axes are scaled and the position is set afterwards, so the mesh grows
        // about its own origin and the particle stays where it is.
        w.SetRight(w.GetRight() * q.m_scale);
        w.SetFront(w.GetFront() * q.m_scale);
        w.SetUp(w.GetUp() * q.m_scale);
        w.SetPos(q.m_position);
        current = w;
        u32 words[4];
        // When the mesh has both models, each particle draws both under the same matrix.
        if (model0) {
            CStaticMesh::DrawData(words, mesh, 3, nullptr, 0);
            CStaticMesh::DrawMesh(context, words);
        }
        if (model1) {
            CStaticMesh::DrawData(words, mesh, 3, nullptr, 1);
            CStaticMesh::DrawMesh(context, words);
        }
    }
    // Without this, whatever uses the context's model matrix next would inherit the last
    // particle's placement.
    current = saved;
}
