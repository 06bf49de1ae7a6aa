// Thrown objects: start, the frame protocol (gravity, bounces, the landing sound), bullet pushes,
// tumbling and the end of an object.
#include "source/object/thrownobject.h"

#include "source/ai_script/objectcreation.h"
#include "source/ai_script/proptree.h"
#include "source/display/drawcontext.h"
#include "source/gfx/surfacetype.h"
#include "source/sound/soundhelpers.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/levelfile.h"
#include "source/volume/cdb_image.h"
#include "source/volume/collision.h"
#include "source/volume/sphere.h"
#include "source/weapons/bullet.h"

#include <algorithm>
#include <cmath>

namespace thrown_object_detail {

constexpr int IMPACT_SOUND_VARIANT_LANDING = 4;
constexpr unsigned short HELMET_BULLET_SOUND = 1;
constexpr unsigned short HELMET_BULLET_VARIANT = 1;
constexpr int AIR_FRICTION_POWER = 8;

float RadiusOf(const IVolume* volume) {
    return volume ? volume->GetRadius() : 0.0f;
}

} // namespace thrown_object_detail

CThrownObject::CThrownObject() {
    // The identity rotation; Draw multiplies each further turn onto it.
    m_tumble.Set(0.0f, 0.0f, 0.0f, 1.0f);
}

CThrownObject::~CThrownObject() {
    CleanUp();
}

float CThrownObject::Field(EField field) const {
    return TLT_GetFieldFloat(m_pDefinition, field);
}

// Sets life, flags and motion back to their starting values and builds the collision spheres. The
// definition and the mesh must already be in place, because the lifetime and the sphere's size are
// read from them.
void CThrownObject::Init() {
    CStaticObject::Init();
    m_life = static_cast<float>(TLT_GetFieldInt(m_pDefinition, FIELD_LIFETIME));
    m_savedVelocity.Set(0.0f, 0.0f, 0.0f);
    m_displacement.Set(0.0f, 0.0f, 0.0f);
    m_material = MATERIAL_DEBRIS;
    m_thrownFlags = FLAG_GRAVITY;

    // One sphere around the mesh's box, in the object's own frame, and its copy in the world.
    CleanUp();
    // The radius is the longest of the mesh's three basis vectors: lengths 1, 2 and 0.5 give 2.
    // Without a mesh it stays 0, and LimitSpeed then applies no cap.
    float radius = 0.0f;
    CVector3 centre;
    if (m_pMesh) {
        CVector3 basis[3];
        m_pMesh->GetBasis(basis[0], basis[1], basis[2]);
        for (const CVector3& b : basis) radius = std::max(radius, b.Length());
        m_pMesh->GetCenter(centre);
    }
    auto* local = static_cast<CVolSphere*>(AllocateSphereVolume());
    // The spheres are used as a pair. If the second allocation fails, the first is given back and
    // all four pointers stay null, a state the other methods check for.
    auto* world = local ? static_cast<CVolSphere*>(AllocateSphereVolume()) : nullptr;
    if (local && world) {
        *local = CVolSphere(centre, radius);
        *world = CVolSphere(centre, radius);
        // Both entries of each array point to the same sphere, so CleanUp must free it once and
        // not per entry.
        m_pLocalVolumes[0] = m_pLocalVolumes[1] = local;
        m_pWorldVolumes[0] = m_pWorldVolumes[1] = world;
    } else {
        FreeSphereVolume(local);
    }

    // The stub is detached while its proximity data is replaced with fresh values, and only then
    // bound to this object.
    m_scriptStub.SetSceneNode(nullptr);
    m_scriptStub.m_proximity = _ProximityData();
    m_scriptStub.SetSceneNode(this);
    m_drawOwner = 0;
    m_impactSound = 0;
}

// Picks one pointer per array, since both entries share a sphere, and nulls them all afterwards.
// Init and the destructor both call this, so it has to cope with being run again.
void CThrownObject::CleanUp() {
    IVolume* local = m_pLocalVolumes[1] ? m_pLocalVolumes[1] : m_pLocalVolumes[0];
    IVolume* world = m_pWorldVolumes[1] ? m_pWorldVolumes[1] : m_pWorldVolumes[0];
    FreeSphereVolume(local);
    if (world != local) FreeSphereVolume(world);
    m_pLocalVolumes[0] = m_pLocalVolumes[1] = nullptr;
    m_pWorldVolumes[0] = m_pWorldVolumes[1] = nullptr;
}

void CThrownObject::SetVelocity(const CVector3& v) {
    m_velocity = v;
    LimitSpeed();
    // The saved copy is taken after the cap. AttemptUpdate computes the vertical speed from it, so
    // a new velocity that was not saved would lose its z part while gravity is on.
    m_savedVelocity = m_velocity;
}

void CThrownObject::AddVelocity(const CVector3& v) {
    m_velocity += v;
    LimitSpeed();
    m_savedVelocity = m_velocity;
}

// Holds the speed to one sphere diameter per tick. With a radius of 0.25 the cap is 0.5, so a
// speed of 2 is scaled by 0.25 and keeps its direction. Objects without a collision id are not
// capped.
void CThrownObject::LimitSpeed() {
    if (m_collisionId == CLSN_NONE) return;
    // No sphere (the pool was empty, or a mesh of no size): nothing to measure the cap by.
    const float cap = 2.0f * thrown_object_detail::RadiusOf(m_pLocalVolumes[0]);
    if (!(cap > 0.0f)) return;
    const float speed = m_velocity.Length();
    if (speed > cap) m_velocity *= cap / speed;
}

void CThrownObject::HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
    using namespace thrown_object_detail;
    // Only projectile bullets push the object; the rest are ignored. OnCollision skips bullets
    // altogether, so this is where their effect is applied.
    if (!bullet || !bullet->AsProjectile()) return;
    CVector3 v;
    bullet->GetVelocity(v);
    AddVelocity(v * Field(FIELD_BULLET_PUSH));
    if (m_material == MATERIAL_HELMET_STOPS_BULLETS) {
        const SClsnContact* contact = collision.GetContacts();
        PlayImpactSound(HELMET_BULLET_SOUND, HELMET_BULLET_VARIANT, contact ? contact->m_point : m_matrix.GetPos(), false);
    }
}

void CThrownObject::MarkForDestruction(int frames) {
    // CommitUpdate asks for destruction whenever it finds no life left, so repeated requests have
    // to be harmless.
    if (IsMarked()) return;
    CStaticObject::MarkForDestruction(frames);
    m_thrownFlags |= FLAG_MARKED;
}

void CThrownObject::Destroy() {
    m_thrownFlags &= ~FLAG_MARKED;
    DeleteSpecialThrownObject(this);
}

// --- frame protocol --------------------------------------------------------------------------------

void CThrownObject::BeginUpdate(float ticks) {
    using namespace thrown_object_detail;
    m_lightVolumes.Update(ticks);
    // Position and velocity at the start of the frame are kept as the base from which
    // AttemptUpdate works.
    m_frameStartPosition = m_matrix.GetPos();
    m_savedVelocity = m_velocity;
    ForceUpdateProximityTriggerStatus(&m_scriptStub, true);
    if (m_impactSound > 0) {
        // Only a helmet that stops bullets is heard landing; debris keeps its choice silent.
        if (m_material == MATERIAL_HELMET_STOPS_BULLETS)
            PlayImpactSound(static_cast<unsigned short>(m_impactSound & 0xFFFF), IMPACT_SOUND_VARIANT_LANDING,
                            m_frameStartPosition, false);
        // The choice is used up after one pass, for silent debris as well.
        m_impactSound = SOUND_PLAYED;
    }
    // Clamped at 0: a life of 0.5 with a step of 1 tick ends at 0, and CommitUpdate then marks the
    // object.
    if (m_life > 0.0f) m_life = std::max(m_life - ticks, 0.0f);
}

// Moves from the frame's start position and not from the current one, so a repeat with a shorter
// step replaces the earlier attempt: from x = 10 at speed 2, a step of 1 gives 12 and a step of
// 0.5 gives 11. The normals gathered before are dropped for the same reason.
void CThrownObject::AttemptUpdate(float ticks) {
    m_normalSum.Set(0.0f, 0.0f, 0.0f);
    // Built on the saved z speed, so repeated attempts do not add gravity twice.
    if (m_thrownFlags & FLAG_GRAVITY) m_velocity.z = m_savedVelocity.z + GRAVITY * ticks;
    LimitSpeed();
    m_displacement = m_velocity * ticks;
    m_matrix.SetPos(m_frameStartPosition + m_displacement);
    UpdateCollisionVolumes();
}

void CThrownObject::UpdateCollisionVolumes() {
    if (m_pWorldVolumes[0]) {
        if (m_pLocalVolumes[0]) m_pWorldVolumes[0]->TransformedCopy(*m_pLocalVolumes[0], m_matrix);
        CVector3 low, high;
        m_pWorldVolumes[0]->GetExtents(low, high);
        // The extents cover x and y only. Without a sphere they shrink to the object's position.
        SetExtents(low.x, high.x, low.y, high.y);
    } else {
        const CVector3 p = m_matrix.GetPos();
        SetExtents(p.x, p.x, p.y, p.y);
    }
}

void CThrownObject::OnCollision(const CCollision& collision) {
    ISceneNode* other = collision.GetNodeA() == this ? collision.GetNodeB() : collision.GetNodeA();
    if (!other || other->AsBullet()) return;
    const bool first = collision.GetNodeA() == this;
    for (const SClsnContact* contact = collision.GetContacts(); contact; contact = contact->m_pNext) {
        // Normals run from the first node toward the second: turned so they face this object.
        const CVector3 n = first ? -contact->m_normal : contact->m_normal;
        // Only surfaces the object is moving into count as hits. Their normals are summed, so
        // touching a floor and a wall at once gives a bounce direction between the two.
        if (m_velocity.Dot(n) < 0.0f) {
            m_normalSum += n;
            m_thrownFlags |= FLAG_HIT;
        }
        // Tested apart from the approach test above, so an object at rest on the ground still
        // counts as grounded.
        if (n.z > GROUNDED_NORMAL_Z) {
            m_thrownFlags |= FLAG_GROUNDED;
            // A sound is chosen only while the value is 0, and only on world geometry, whose
            // contacts are read as carrying a triangle. BeginUpdate plays it later.
            if (m_impactSound == 0 && other->AsWorldObject()) {
                const CDBTri* tri = SClsnContact::UserPointer<const CDBTri>(contact->m_userData);
                m_impactSound = tri ? CSurfaceType::GetSoundIndex(static_cast<u16>(tri->surface), tri->UsesTable2())
                                    : NO_SURFACE_SOUND;
            }
        }
    }
}

// Mirrors the velocity about the summed normal, then damps the normal and the sliding parts
// separately. Velocity (3, 0, -2) on a floor mirrors to (3, 0, 2); with restitution 0.5 and
// friction 0.2 a grounded object leaves with (2.4, 0, 1). A weight below 1 changes nothing and
// keeps the hit flag.
bool CThrownObject::Constrain(float weight) {
    using namespace thrown_object_detail;
    if (!(m_thrownFlags & FLAG_HIT) || weight < 1.0f) return true;
    CVector3 n = m_normalSum;
    if (n.LengthSquared() > 0.0f) n.Normalize();
    const float d = m_velocity.Dot(n);
    // Also taken when opposing normals cancel out: the sum is zero, so there is no direction to
    // bounce in.
    if (d >= 0.0f) {
        m_thrownFlags &= ~FLAG_HIT;
        return true;
    }
    const CVector3 mirrored = m_velocity - n * (2.0f * d);
    CVector3 vn = n * mirrored.Dot(n);
    CVector3 vt = mirrored - vn;
    const bool grounded = (m_thrownFlags & FLAG_GROUNDED) != 0;
    const bool debris = m_material == MATERIAL_DEBRIS;
    if (debris || grounded) vn *= Field(FIELD_RESTITUTION);
    // Very small rebounds are cut to zero, so the object settles instead of bouncing ever lower.
    if (vn.LengthSquared() < RESTING_SQUARED) vn.Set(0.0f, 0.0f, 0.0f);
    const float friction = Field(FIELD_FRICTION);
    // Off the ground, debris loses more sliding speed: friction 0.2 keeps 0.8 when grounded, but
    // 0.8 to the power of 8, about 0.17, otherwise. Other materials keep all of it in the air.
    if (grounded)
        vt *= 1.0f - friction;
    else if (debris)
        vt *= std::pow(1.0f - friction, static_cast<float>(AIR_FRICTION_POWER));
    m_velocity = vn + vt;
    return true;
}

void CThrownObject::CommitUpdate() {
    // An expired object is marked and nothing else is committed. A definition with lifetime 0 ends
    // at its first commit.
    if (!(m_life > 0.0f)) {
        MarkForDestruction(0);
        return;
    }
    if (m_pWorldVolumes[1] && m_pLocalVolumes[1] && m_pWorldVolumes[1] != m_pLocalVolumes[1])
        m_pWorldVolumes[1]->TransformedCopy(*m_pLocalVolumes[1], m_matrix);
    m_frameStartPosition = m_matrix.GetPos();
    m_savedVelocity = m_velocity;
    // Ground contact in this frame switches gravity off for the next, and a frame without it
    // switches gravity back on. The flags must be read here before they are cleared below.
    if (m_thrownFlags & FLAG_GROUNDED)
        m_thrownFlags &= ~FLAG_GRAVITY;
    else
        m_thrownFlags |= FLAG_GRAVITY;
    m_thrownFlags &= ~(FLAG_HIT | FLAG_GROUNDED);
}

// --- drawing -----------------------------------------------------------------------------------

void CThrownObject::Draw(CDrawContext& context) {
    if (m_velocity.Length() > Field(FIELD_TUMBLE_SPEED)) {
        // The axis is horizontal and at right angles to the motion, as for a rolling ball: moving
        // along +x turns it about +y.
        CVector3 axis = CVector3(0.0f, 0.0f, 1.0f).Cross(m_velocity);
        if (axis.LengthSquared() > 0.0f) axis.Normalize();
        const float radius = m_pLocalVolumes[0] ? m_pLocalVolumes[0]->GetRadius() : 1.0f;
        // Arc length over radius: a move of 0.5 with a radius of 0.25 turns the object by 2
        // radians. The quaternion below takes half of that angle.
        const float angle = radius > 0.0f ? m_displacement.Length() / radius : 0.0f;
        const float s = std::sin(0.5f * angle);
        CQuaternion turn;
        turn.Set(axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle));
        m_tumble.Multiply(turn);
    }
    if (!m_pMesh) return;
    CMatrix tumble, drawn;
    m_tumble.GetMatrix(tumble);
    tumble.SetPos(CVector3(0.0f, 0.0f, 0.0f));
    // The tumble is applied before the object's matrix and carries no translation, so it turns the
    // mesh in place. It affects drawing only; m_matrix and the collision sphere stay as they are.
    drawn.Multiply(tumble, m_matrix);
    const CMatrix* before = context.SetQueuedModelMatrix(&drawn);
    context.SetOwnerWord(m_drawOwner);
    m_pMesh->Draw(context, m_meshFrame, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
    // The owner word and the queued matrix are put back so that later draws do not inherit this
    // object's values.
    context.SetOwnerWord(0);
    context.SetQueuedModelMatrix(before);
}
