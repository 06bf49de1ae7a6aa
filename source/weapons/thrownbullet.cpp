// Thrown bullets: start, flight step, bounces, the fuse and the explosion, and the end of a bullet.
#include "source/weapons/thrownbullet.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/grenaderesponse.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/proptree.h"
#include "source/display/drawcontext.h"
#include "source/display/light.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/particlesystem.h"
#include "source/gfx/psmanager.h"
#include "source/object/animobject.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/staticmesh/staticmesh.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/sound/soundevents.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/volume/collision.h"
#include "source/weapons/explosion.h"
#include "source/weapons/weaponfactory.h"

#include <algorithm>
#include <cmath>

namespace thrown_bullet_detail {

// The tumble follows distance, not time: at the full slow rate a bullet turns once in 15 units
// flown (15 x 24 = 360), at the fast rate once in 4.5.
constexpr float TUMBLE_SLOW = 0.4188791f; // 24 degrees per unit flown
constexpr float TUMBLE_FAST = 1.3962636f; // 80 degrees per unit flown
// Below this speed the velocity gives no dependable direction, so nothing is normalised by it or
// divided by it.
constexpr float TURN_MIN_SPEED = 0.001f;
constexpr float TRAIL_VELOCITY_SCALE = 60.0f; // per tick to per second
constexpr float LOBBED_TRAIL_LIFETIME = 0.6f;
constexpr float EXPLOSION_LIGHT_HEIGHT = 0.5f;
constexpr float CHEAT_MIN_SPEED = 0.01f;
constexpr float MIN_CONSTRAIN_FRACTION = 0.001f;

// Chooses the branch of CommitUpdate. It does not say what a contact does; OnCollision decides
// that by type.
enum EFlight { FLIGHT_ROCKET, FLIGHT_BOUNCE, FLIGHT_UNKNOWN };

// The co-op program's impact grenade (`shooter` knows no type 3).
bool IsImpactGrenade(int type) {
    return type == THROWN_IMPACT_GRENADE && IsCoopProgram();
}

// How a type behaves at commit: the impact grenade takes the timed branch of the grenades.
EFlight FlightOf(int type) {
    switch (type) {
    case 0: case 6: case 8: return FLIGHT_ROCKET;
    // 9, 10 and 11 ask to explode on contact as the rockets do, yet they commit here, so their
    // contact bits are cleared after each step they survive.
    case 1: case 2: case 4: case 5: case 7: case 9: case 10: case 11: return FLIGHT_BOUNCE;
    default: return IsImpactGrenade(type) ? FLIGHT_BOUNCE : FLIGHT_UNKNOWN;
    }
}

// The types that CGrenadeResponseBehavior is told about. Init, BeginUpdate and MarkForDestruction
// share this test, so a grenade announced as alive is also reported as destroyed.
bool IsGrenade(int type) {
    return type == THROWN_GRENADE || type == THROWN_STICK_GRENADE;
}

// A frame whose front is `front` (unit length): right from (+-1, 0, 0) by the sign of front.y when
// front is nearer the vertical than the x axis, else from the world's up.
void FrameAround(const CVector3& front, CMatrix& m) {
    CVector3 right;
    // Each branch avoids the axis it could be parallel to: here front cannot be vertical, and in
    // the other branch it cannot lie along x. Neither right vector can therefore shrink to zero.
    if (std::fabs(front.x) > std::fabs(front.z)) {
        right = front.Cross(CVector3(0.0f, 0.0f, 1.0f));
    } else {
        const CVector3 side(front.y < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
        // Takes from the x axis its part along front, which leaves a vector square to front. For
        // front (0, 1, 0) right is (1, 0, 0) and up is (0, 0, 1).
        right = side - front * front.Dot(side);
    }
    right.Normalize();
    const CVector3 up = right.Cross(front);
    m.SetRight(right);
    m.SetFront(front);
    m.SetUp(up);
}

// Null means there is nothing to draw, and Draw returns on it. The shapes are shared by all
// bullets that use them, so a bullet's own tumble must go into the matrix, not the shape.
CStaticObject* ShapeOf(int type) {
    switch (type) {
    case 0: case 6: case 8: case 9: case 10: case 11: return g_pStaticObjectBazooka;
    case 1: case 5: return g_pStaticObjectGrenade;
    case 3: return IsImpactGrenade(type) ? g_pStaticObjectGrenade : nullptr;
    case 2: return g_pStaticObjectStickGrenade;
    case 4: return g_pStaticObjectKnife;
    case 7: return g_pStaticObjectWrench;
    default: return nullptr;
    }
}

// Read in two places: Init rewrites the record's bounce values, and Constrain restores the speed
// after a bounce.
bool BouncingCheatOn() {
    return g_bIsRubberGrenadeCheatEnabled || g_cheats.IsOn(CHEAT_BOUNCING_GRENADES);
}

} // namespace thrown_bullet_detail

bool CThrownBullet::IsKnownType(int type) {
    return type >= 0 && type < NUM_THROWN_TYPES && (type != THROWN_IMPACT_GRENADE || IsCoopProgram());
}

CThrownBullet::CThrownBullet() {
    m_bulletClass = BULLET_CLASS_THROWN;
}

// Covers a bullet that is destroyed while still in the scene; MarkForDestruction takes a marked
// one out earlier.
CThrownBullet::~CThrownBullet() {
    if (GetScene()) GetScene()->Remove(*this);
}

void CThrownBullet::Init(EThrownBulletTypes type, ThrownBulletProperties_struct* record, const CVector3& origin,
                         const CVector3& direction, float speed, EClsnId clsnId, float strength, ISceneNode* owner,
                         bool reinit) {
    using namespace thrown_bullet_detail;
    CBullet::Init(reinit);
    m_backgroundImpacts = 0;
    // Must come before m_owner is replaced below, because the exclusion to lift is the one against
    // the previous owner.
    if (reinit && m_owner.Get() && GetScene()) GetScene()->IncludeCollision(*this, *m_owner.Get());

    m_type = type;
    m_pRecord = record;
    m_fuse = record ? static_cast<float>(record->fuse) : 0.0f;
    m_startPosition = origin;
    // Drops the contact, explosion and marked bits of an earlier flight. Gravity is kept for the
    // types whose case below does not set it; CommitUpdate then manages it for them.
    m_flags &= FLAG_GRAVITY | FLAG_INERT;
    m_flags = (record && record->hasFuse) ? (m_flags & ~FLAG_INERT) : (m_flags | FLAG_INERT);
    m_clsnId = clsnId;
    // A reused bullet may still hold the light and trail of its last flight. Both are ended before
    // their handles are cleared, or they would stay behind with no owner.
    if (CLight* light = m_light.Get()) light->MarkForDestruction(0);
    m_light = nullptr;
    if (IParticleSystem* trail = CPSManager::FindLive(m_trail)) trail->Stop();
    m_trail = 0;
    m_owner = owner;
    m_pHitNode = nullptr;
    m_contactNormal.Set(0.0f, 0.0f, 0.0f);

    // Power: a soldier throws at its own strength, everyone else between a tenth and full power.
    const float s = strength / FULL_STRENGTH;
    // At strength 256, s is 0.5: a soldier's grenade gets power 0.5, anyone else's 0.1 + 0.9 x 0.5
    // = 0.55. A soldier's rockets of types 0 and 8 use a fixed 0.25 and 0.5 whatever the strength.
    float power;
    if (owner && owner->AsSoldierObject()) {
        power = type == THROWN_ROCKET ? 0.25f * MAX_POWER : type == THROWN_ROCKET_3 ? 0.5f * MAX_POWER : s * MAX_POWER;
    } else {
        power = MIN_POWER + (MAX_POWER - MIN_POWER) * s;
    }
    CVector3 front = direction;
    front.Normalize();
    // The record's weight acts as a speed factor: speed 2, weight 0.5 and power 0.55 give 0.55
    // units per tick. Without a record the bullet does not move.
    m_velocity = front * (speed * (record ? record->weight : 0.0f) * power);
    m_committedVelocity = m_velocity;

    m_tmLocalToWorld.GetSlot(0);
    FrameAround(front, m_tmLocalToWorld);
    m_tmLocalToWorld.SetPos(origin);
    // A restarted bullet is already in the scene and must not be added twice.
    if (!reinit) g_scene.Add(*this);
    // Front is the local y axis, so the fibre reaches back from the bullet by one tick of flight.
    // The world fibre starts as a single point until AttemptUpdate stretches it.
    m_localFiber.Set(CVector3(0.0f, -m_velocity.Length(), 0.0f), CVector3(0.0f, 0.0f, 0.0f));
    m_worldFiber.Set(origin, origin);

    for (float& rate : m_tumbleRate) rate = 0.0f;
    for (float& angle : m_tumble) angle = 0.0f;
    bool lit = false, trail = false;
    switch (type) {
    case 0: case 6: case 8:
        m_flags &= ~FLAG_GRAVITY;
        lit = trail = true;
        break;
    case 10:
        m_flags &= ~FLAG_GRAVITY;
        lit = trail = true;
        break;
    case 11:
        m_flags |= FLAG_GRAVITY;
        lit = trail = true;
        break;
    case 9:
        m_flags |= FLAG_GRAVITY;
        trail = true;
        break;
    case 1: case 5: case 7:
        // Each axis draws its own rate, so two grenades thrown alike still tumble differently.
        for (float& rate : m_tumbleRate) rate = MathFunRandomReal(-TUMBLE_SLOW, 0.0f);
        break;
    case 4:
        // A knife flies straight until its first contact, when OnCollision turns gravity on;
        // CommitUpdate leaves its gravity bit alone.
        m_flags &= ~FLAG_GRAVITY;
        for (float& rate : m_tumbleRate) rate = MathFunRandomReal(-TUMBLE_FAST, 0.0f);
        break;
    case 2:
        // End over end at a fixed rate, with no turn about x.
        m_tumbleRate[1] = m_tumbleRate[2] = TUMBLE_FAST;
        break;
    default:
        if (IsImpactGrenade(type))
            for (float& rate : m_tumbleRate) rate = MathFunRandomReal(-TUMBLE_SLOW, 0.0f);
        else
            DebugMsg("WARNING: Unknown thrown bullet type in Init.  Type %d\n", type);
        break;
    }
    if (lit) {
        if (CLight* light = CLight::Create(LIGHT_BAZOOKA)) {
            light->SetTMLocalToWorld(m_tmLocalToWorld);
            m_light = light;
        }
    }
    if (trail) {
        IParticleSystem* system = CPSManager::Create(GetStringCRC("bazooka_trail"), true);
        CParticleSystem* trail = system ? system->AsProceduralParticleSystem() : nullptr;
        if (system && !trail) {
            // A trail is a procedural system: one of another kind (the level's definition of that
            // name made a mesh system) is ended at once rather than left to fly on by itself.
            system->SetDestroyable(true);
            system->Terminate();
        }
        if (trail) {
            // The velocity is given in world terms; placing the system re-expresses it in its own.
            trail->SetSystemInitialVelocity(m_velocity * TRAIL_VELOCITY_SCALE);
            trail->SetTMLocalToWorld(m_tmLocalToWorld);
            if (type == THROWN_LOBBED_ROUND) trail->SetParticleLifetime(LOBBED_TRAIL_LIFETIME);
        }
        m_trail = CPSManager::HandleOf(trail);
    }
    for (int i = 0; i < 3; ++i) m_tumbleStart[i] = m_tumble[i];
    // The stub is detached while its proximity data is reset, so a reused bullet does not carry
    // over what was near it in its last flight.
    m_scriptStub.SetSceneNode(nullptr);
    m_scriptStub.m_proximity = _ProximityData();
    m_scriptStub.SetSceneNode(this);

    // A soldier's script hears of its own throw at once.
    if (owner && owner->AsSoldierObject()) {
        for (BSGO_Basic* entry = g_pGermanList; entry; entry = entry->m_pNext) {
            if (entry->GetSceneNode() != owner) continue;
            if (entry->m_pScriptObject) BSObjectTriggerEvent(entry->m_pScriptObject, EVENT_GRENADE_THROWN, this, nullptr, true);
            break;
        }
    }
    // The bounce cheats change the shared record: every later bullet of the type bounces too.
    if (record && BouncingCheatOn()) {
        // With these values Constrain keeps the whole bounce and takes nothing from the sliding
        // part, as its factor k becomes 1.
        record->friction = 0.0f;
        record->restitution = 1.0f;
    }
    if (IsGrenade(type)) CGrenadeResponseBehavior::GrenadeAlive(this);

    // A slot left at zero is skipped by CreateExplosionEffect, so a smoke grenade shows one system
    // where the others show up to four.
    for (u32& crc : m_explosionParticles) crc = 0;
    if (type == THROWN_SMOKE_GRENADE) {
        m_explosionParticles[0] = GetStringCRC("smoke_grenade");
    } else if (type == THROWN_SHELL || type == THROWN_SHELL_2) {
        m_explosionParticles[0] = GetStringCRC("Pls_dustBall06");
        m_explosionParticles[1] = GetStringCRC("Pls_dirtBlast01");
        m_explosionParticles[2] = GetStringCRC("Pls_fieryBlast17");
        // The fourth slot appears only on request: for these shells, when the bullet was resting
        // on a surface as it exploded.
        m_explosionParticles[3] = GetStringCRC("grenade_blast");
    } else if (IsKnownType(type)) {
        m_explosionParticles[0] = GetStringCRC("Pls_smoke01");
        m_explosionParticles[1] = GetStringCRC("Pls_spark01");
        m_explosionParticles[2] = GetStringCRC("Pls_lightFlash01");
        m_explosionParticles[3] = GetStringCRC("grenade_blast");
    }
}

// Fixes what the step starts from: position, velocity and tumble angles. AttemptUpdate works from
// these saved values, so it can be repeated within the step without adding up.
void CThrownBullet::BeginUpdate(float ticks) {
    using namespace thrown_bullet_detail;
    m_lightVolumes.Update(ticks);
    if (IsGrenade(m_type)) CGrenadeResponseBehavior::UpdateGrenade(this);
    if (!IsKnownType(m_type)) DebugMsg("WARNING: Unknown thrown bullet type in BeginUpdate.  Type %d\n", m_type);
    m_startPosition = m_tmLocalToWorld.GetPos();
    // Rockets and launched rounds are left out and keep the frame that Init gave them.
    const bool turns =
            m_type == 1 || m_type == 2 || m_type == 4 || m_type == 5 || m_type == 7 || IsImpactGrenade(m_type);
    if (turns && !(m_flags & FLAG_RESTING) && m_velocity.Length() > TURN_MIN_SPEED) {
        CVector3 front = m_velocity;
        front.Normalize();
        // Rebuilds the frame around the new flight direction from the old right vector, so the
        // bullet follows its path without a sudden roll.
        CVector3 up = m_tmLocalToWorld.GetRight().Cross(front);
        up.Normalize();
        CVector3 right = front.Cross(up);
        right.Normalize();
        m_tmLocalToWorld.SetRight(right);
        m_tmLocalToWorld.SetFront(front);
        m_tmLocalToWorld.SetUp(up);
    }
    m_committedVelocity = m_velocity;
    for (int i = 0; i < 3; ++i) m_tumbleStart[i] = m_tumble[i];
    ForceUpdateProximityTriggerStatus(&m_scriptStub, true);
    // Burnt here and not in AttemptUpdate, so repeating an attempt costs no extra time. A fuse of
    // 3 goes to 1 after 2 ticks, then stops at 0, which CommitUpdate reads as run out.
    m_fuse = std::max(m_fuse - ticks, 0.0f);
    m_nearestHitFraction = FLT_MAX;
}

void CThrownBullet::AttemptUpdate(float ticks) {
    if (IsMarked()) return;
    m_velocity = m_committedVelocity;
    m_nearestHitFraction = FLT_MAX;
    // Gravity is added before the move, so the step already uses the new velocity: over 2 ticks z
    // speed drops by about 0.0055 and the bullet falls about 0.0109 further.
    if (m_flags & FLAG_GRAVITY) m_velocity.z += ticks * GRAVITY;
    const CVector3 d = m_velocity * ticks;
    const float flown = d.Length();
    // A stopped bullet stops turning: rate -0.4 over 0.5 units flown adds -0.2 radians.
    for (int i = 0; i < 3; ++i) m_tumble[i] = m_tumbleStart[i] + m_tumbleRate[i] * flown;
    m_tmLocalToWorld.SetPos(m_startPosition + d);
    // The fibre covers the whole path of the step, so a fast bullet cannot skip over something
    // thin between two positions.
    m_worldFiber.Set(m_startPosition, m_tmLocalToWorld.GetPos());
    CVector3 min, max;
    m_worldFiber.GetExtents(min, max);
    SetExtents(min.x, max.x, min.y, max.y);
}

void CThrownBullet::OnCollision(const CCollision& collision) {
    using namespace thrown_bullet_detail;
    // The bullet may be on either side of the pair.
    ISceneNode* other = collision.GetNodeA() == this ? collision.GetNodeB() : collision.GetNodeA();
    if (other && other->GetCollisionId() == CLSN_PLAYER_HEARING) {
        // Grenades and rockets never whiz by: the pair is never tested again.
        if (GetScene()) GetScene()->ExcludeCollision(*this, *other, -1);
        return;
    }
    if (m_flags & (FLAG_MARKED | FLAG_EXPLODE)) return;
    const SClsnContact* contact = collision.GetContacts();
    // One step can report several contacts in no set order. After hits at 0.6 and 0.3, the one at
    // 0.3 is kept and a later 0.8 changes nothing.
    if (collision.GetFraction() < m_nearestHitFraction && contact) {
        m_contactNormal = contact->m_normal;
        // Turned to face the flight, whichever way the surface's own normal points; Constrain
        // reads its z to tell a floor from a wall or ceiling.
        if (m_contactNormal.Dot(m_velocity) > 0.0f) m_contactNormal = -m_contactNormal;
        m_flags |= FLAG_COLLIDED;
        m_nearestHitFraction = collision.GetFraction();
        m_pHitNode = other;
    }
    switch (m_type) {
    case 0: case 6: case 8: case 9: case 10: case 11:
        // Explode merely records the request, and CommitUpdate carries it out. An inert round
        // ignores it and is bounced by Constrain instead.
        if (m_flags & FLAG_COLLIDED) Explode();
        break;
    case 4:
        m_flags |= FLAG_GRAVITY;
        break;
    // A contact does not set these off; they bounce and wait for the fuse.
    case 1: case 2: case 5: case 7:
        break;
    default:
        // The impact grenade goes off on its first contact, like a rocket.
        if (IsImpactGrenade(m_type)) {
            if (m_flags & FLAG_COLLIDED) Explode();
        } else {
            DebugMsg("WARNING: Unknown thrown bullet type in OnCollision.  Type %d\n", m_type);
        }
        break;
    }
    // Comes last, so the struck node finds the contact and an explosion request already recorded
    // in the flags.
    if ((m_flags & FLAG_COLLIDED) && other) other->HandleBulletCollision(this, collision);
}

bool CThrownBullet::Constrain(float weight) {
    using namespace thrown_bullet_detail;
    (void)weight;
    if (!(m_flags & FLAG_COLLIDED)) return true;
    const bool cheat = BouncingCheatOn();
    const float speedBefore = m_velocity.Length();
    CVector3 n = m_contactNormal;
    // A normal with z above 0.7 belongs to a surface sloping less than about 45 degrees, on which
    // a bullet can come to rest.
    if (n.z > RESTING_NORMAL_Z) m_flags |= FLAG_RESTING;
    if (m_velocity.Dot(n) > 0.0f) n = -n;
    // Mirrors the velocity, then splits it. For (0.3, 0, -0.4) on a floor the mirror is (0.3, 0,
    // 0.4); restitution 0.5 and friction 0.25 make it (0.225, 0, 0.2).
    CVector3 v = m_velocity - n * (2.0f * m_velocity.Dot(n));
    const CVector3 vn = n * v.Dot(n);
    const float restitution = m_pRecord ? m_pRecord->restitution : 0.0f;
    const float friction = m_pRecord ? m_pRecord->friction : 0.0f;
    CVector3 bounce = vn * restitution;
    // On a surface it can rest on, a rebound slower than 0.01 units per tick is dropped, which
    // ends the endless row of ever smaller hops.
    if (bounce.LengthSquared() < RESTING_BOUNCE_SQUARED && (m_flags & FLAG_RESTING)) bounce.Set(0.0f, 0.0f, 0.0f);
    // Friction fades quickly with slope: n.z of 1 applies all of it, 0.707 about 35 percent, and a
    // wall or ceiling none.
    const float flat = n.z > 0.0f ? n.z * n.z * n.z : 0.0f;
    const float k = 1.0f - flat * friction;
    v = bounce + (v - vn) * k;
    if (cheat) {
        // Gives back the speed lost in the bounce: 0.5 before and 0.4 after scales by 1.25. The
        // speed checks keep a stopped bullet from dividing by zero.
        const float speedAfter = v.Length();
        if (speedAfter > CHEAT_MIN_SPEED && speedBefore > CHEAT_MIN_SPEED) v = v * (speedBefore / speedAfter);
    }
    // Puts the bullet at the point of contact: fraction 0.25 of a 0.8 long step is 0.2 from its
    // start. The upper limit matters for a rocket whose contact bit is still set from earlier:
    // with no new hit the fraction is FLT_MAX.
    if (m_nearestHitFraction >= MIN_CONSTRAIN_FRACTION && m_nearestHitFraction <= 1.0f) {
        const CVector3 start = m_worldFiber.GetStart();
        m_tmLocalToWorld.SetPos(start + (m_worldFiber.GetEnd() - start) * m_nearestHitFraction);
    }
    m_velocity = v;
    // AttemptUpdate restarts from the committed velocity, so a repeated attempt would otherwise
    // bring back the velocity from before the bounce.
    m_committedVelocity = v;
    return true;
}

void CThrownBullet::CommitUpdate() {
    using namespace thrown_bullet_detail;
    if (IsMarked()) return;
    const bool fuseOut = m_fuse <= 0.0f;
    const bool inert = (m_flags & FLAG_INERT) != 0;
    const bool requested = (m_flags & FLAG_EXPLODE) && !inert;
    ISceneNode* owner = GetFiredBy();
    const float radius = m_pRecord ? m_pRecord->blastRadius : 0.0f;
    switch (FlightOf(m_type)) {
    case FLIGHT_ROCKET:
        // A fuse that runs out explodes even an inert rocket; a request counts only when the
        // bullet is not inert.
        if (fuseOut || requested) {
            // Set back from the surface so the blast starts in the open.
            CVector3 point = m_tmLocalToWorld.GetPos();
            const float speed = m_velocity.Length();
            if (speed > TURN_MIN_SPEED) point = point - m_velocity * (EXPLOSION_SETBACK / speed);
            const CExplosion blast(g_scene, point, radius, 1.0f, GetDamage(),
                                   static_cast<EScriptBulletType>(GetScriptBulletType()), owner, false, true);
            (void)blast;
            CMatrix at = m_tmLocalToWorld;
            at.SetPos(point);
            // The fourth particle system is left out when the fuse ended the flight and shown when
            // a contact or a shot did.
            CreateExplosionEffect(at, !fuseOut);
            PlaySoundAliasAt(GetStringCRC("Explo_Bazooka"), point);
            BSSendMessage(MESSAGE_EXPLODED, nullptr, nullptr, nullptr, this);
            MarkForDestruction(0);
            return;
        }
        // The contact bits stay as they are (only the grenade path clears them): a rocket that
        // struck something without exploding keeps answering that contact.
        m_startPosition = m_tmLocalToWorld.GetPos();
        m_committedVelocity = m_velocity;
        break;
    case FLIGHT_BOUNCE:
        // Inert bullets of this branch go quietly when their time is up, with no blast, effect or
        // sound.
        if (fuseOut && inert) {
            MarkForDestruction(0);
            return;
        }
        if (fuseOut || requested) {
            const CVector3 point = m_tmLocalToWorld.GetPos();
            // A smoke grenade does no damage: it keeps the particles, light, sound and script
            // message but makes no CExplosion.
            if (m_type != THROWN_SMOKE_GRENADE) {
                const CExplosion blast(g_scene, point, radius, 1.0f, GetDamage(),
                                       static_cast<EScriptBulletType>(GetScriptBulletType()), owner, false, true);
                (void)blast;
            }
            // Reads the resting bit that Constrain set, so it has to run before that bit is
            // cleared at the end of this branch.
            CreateExplosionEffect(m_tmLocalToWorld, (m_flags & FLAG_RESTING) != 0);
            PlaySoundAliasAt(GetStringCRC("Explo_Grenade"), point);
            BSSendMessage(MESSAGE_EXPLODED, nullptr, nullptr, nullptr, this);
            MarkForDestruction(0);
            return;
        }
        m_startPosition = m_tmLocalToWorld.GetPos();
        m_committedVelocity = m_velocity;
        if (m_type != THROWN_KNIFE) {
            // A resting bullet gets no gravity in the next step, so it is not pressed into the
            // floor. A commit without such contact turns gravity back on, so it falls again if the
            // floor goes away.
            if (m_flags & FLAG_RESTING)
                m_flags &= ~FLAG_GRAVITY;
            else
                m_flags |= FLAG_GRAVITY;
        }
        // Both bits describe one step. AttemptUpdate does not reset them, so if they stayed set
        // Constrain would bounce the bullet off a surface it has already left.
        m_flags &= ~(FLAG_RESTING | FLAG_COLLIDED);
        break;
    case FLIGHT_UNKNOWN:
        DebugMsg("WARNING: Unknown thrown bullet type in CommitUpdate.  Type %d\n", m_type);
        // It cannot fly or explode; it gives its slot back when its fuse ends.
        if (fuseOut) {
            MarkForDestruction(0);
            return;
        }
        break;
    }
    if (CLight* light = m_light.Get()) light->SetTMLocalToWorld(m_tmLocalToWorld);
}

void CThrownBullet::Penetrate(const CCollision& collision) {
    if (const SClsnContact* contact = collision.GetContacts()) {
        const CVector3& n = contact->m_normal;
        // Steps along the normal towards the side the bullet faces: flying down at a floor with
        // normal (0, 0, 1), it ends 0.02 below it.
        const float step = m_tmLocalToWorld.GetFront().Dot(n) > 0.0f ? PENETRATE_DISTANCE : -PENETRATE_DISTANCE;
        m_tmLocalToWorld.SetPos(m_tmLocalToWorld.GetPos() + n * step);
    }
    m_startPosition = m_tmLocalToWorld.GetPos();
    // Without this Constrain would bounce the bullet off the surface it has just passed, or
    // CommitUpdate would explode it there.
    m_flags &= ~(FLAG_COLLIDED | FLAG_EXPLODE);
}

void CThrownBullet::HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
    (void)collision;
    // Other thrown bullets have no effect here. The blast waits for the next CommitUpdate, and an
    // inert bullet stays whole.
    if (bullet && bullet->AsProjectile()) Explode();
}

// Both velocities are cleared because AttemptUpdate restores the committed one. Gravity and the
// fuse carry on, so a halted grenade can still fall and explode.
void CThrownBullet::Halt() {
    m_velocity.Set(0.0f, 0.0f, 0.0f);
    m_committedVelocity = m_velocity;
}

void CThrownBullet::ApplyForceTo(const CVector3& direction, float strength) {
    CVector3 d = direction;
    d.Normalize();
    // Replaces the velocity instead of adding to it: weight 0.5 at strength 256 gives 0.25 units
    // per tick. Unlike in Init there is no minimum power.
    m_velocity = d * ((m_pRecord ? m_pRecord->weight : 0.0f) * strength / FULL_STRENGTH);
    m_committedVelocity = m_velocity;
}

void CThrownBullet::SetDetonationTime(float ticks) {
    if (m_pRecord && m_pRecord->hasFuse) m_fuse = ticks;
}

void CThrownBullet::Explode() {
    // Safe to repeat, as it sets or clears a single bit.
    m_flags = (m_flags & FLAG_INERT) ? (m_flags & ~FLAG_EXPLODE) : (m_flags | FLAG_EXPLODE);
}

void CThrownBullet::SomebodyCaughtYou() {
    if (m_flags & (FLAG_EXPLODE | FLAG_MARKED)) return;
    // Made inert before it is marked, so a late call to Explode cannot set the request again.
    m_flags = (m_flags & ~FLAG_EXPLODE) | FLAG_INERT;
    MarkForDestruction(0);
}

void CThrownBullet::SetExplosionParticleSystem(unsigned long crc, EXPLOSION_PARTICLE_TYPE which) {
    // Replaces what Init chose, until the next Init. A crc of 0 empties the slot.
    if (which >= EXPLOSION_PARTICLE_0 && which < NUM_EXPLOSION_PARTICLES) m_explosionParticles[which] = static_cast<u32>(crc);
}

void CThrownBullet::CreateExplosionEffect(const CMatrix& m, bool fourth) {
    using namespace thrown_bullet_detail;
    for (int i = 0; i < NUM_EXPLOSION_PARTICLES; ++i) {
        // The optional system sits in the last slot, so leaving the loop here skips nothing else.
        if (i == EXPLOSION_PARTICLE_3 && !fourth) break;
        if (!m_explosionParticles[i]) continue;
        if (IParticleSystem* system = CPSManager::Create(m_explosionParticles[i], true)) system->SetTMLocalToWorld(m);
    }
    if (CLight* light = CLight::Create(LIGHT_EXPLOSION)) {
        CMatrix at = m;
        at.SetPos(m.GetPos() + CVector3(0.0f, 0.0f, EXPLOSION_LIGHT_HEIGHT));
        light->SetTMLocalToWorld(at);
    }
}

int CThrownBullet::GetScriptBulletType() const {
    // Groups types for the scripts: the six launched rounds share 21. The impact grenade reaches
    // the default and reports 3 like a hand grenade; an unknown type gives the same number after a
    // warning.
    switch (m_type) {
    case 0: case 6: case 8: case 9: case 10: case 11: return 21;
    case 1: case 5: return 3;
    case 2: case 4: case 7: return 24;
    default:
        if (!thrown_bullet_detail::IsImpactGrenade(m_type))
            DebugMsg("WARNING: Unknown thrown bullet type in GetScriptBulletType.  Type %d\n", m_type);
        return 3;
    }
}

void CThrownBullet::MarkForDestruction(int frames) {
    using namespace thrown_bullet_detail;
    // Keeps a second call from reporting the grenade as destroyed again or queueing it twice.
    if (CDestructorQueue::IsQueued(*this)) return;
    if (IsGrenade(m_type)) CGrenadeResponseBehavior::GrenadeDestroyed(this);
    ISubject::MarkForDestruction(frames);
    if (CLight* light = m_light.Get()) light->MarkForDestruction(0);
    m_light = nullptr;
    if (IParticleSystem* trail = CPSManager::FindLive(m_trail)) trail->Stop();
    m_trail = 0;
    // From here on AttemptUpdate, OnCollision and CommitUpdate return early. The bullet also
    // leaves the scene at once, although the object itself lives until the destructor queue
    // reaches it.
    m_flags |= FLAG_MARKED;
    if (GetScene()) GetScene()->Remove(*this);
    m_clsnId = CLSN_NONE;
}

void CThrownBullet::Destroy() {
    // The memory belongs to the factory's pool, so the bullet goes back there; the general route
    // is for when no factory exists.
    if (g_pBulletFactory)
        g_pBulletFactory->DestroyBullet(this);
    else
        IGO_Destroy();
}

void CThrownBullet::Shutdown() {
    CBullet::Shutdown();
    m_lightVolumes.Reset();
}

IVolume* CThrownBullet::GetLocalBoundingVolume(EVolumeType type) const {
    // The kinds up to VOLUME_TYPE_3 share one fibre and higher ones have no volume, so callers
    // must expect null. The pointer is to the bullet's own member and must not be freed.
    return type > VOLUME_TYPE_3 ? nullptr : const_cast<CVolFiber*>(&m_localFiber);
}

IVolume* CThrownBullet::GetWorldBoundingVolume(EVolumeType type) const {
    return type > VOLUME_TYPE_3 ? nullptr : const_cast<CVolFiber*>(&m_worldFiber);
}

void CThrownBullet::Draw(CDrawContext& context) {
    using namespace thrown_bullet_detail;
    // In a split screen another player sees a player's throw only once it has left the hand.
    if (g_bInMultiplayerMode && m_pRecord && m_fuse > static_cast<float>(m_pRecord->fuse) - 2.0f) {
        // With a record fuse of 180 this applies while more than 178 is left, which is the first 2
        // ticks of an untouched fuse.
        ISceneNode* owner = GetFiredBy();
        CPlayerObject* player = owner ? owner->AsPlayerObject() : nullptr;
        if (player && context.GetCamera() != &player->m_camera) return;
    }
    if (!IsKnownType(m_type)) {
        DebugMsg("WARNING: Unknown thrown bullet type in Draw.  Type %d\n", m_type);
        return;
    }
    CStaticObject* shape = ShapeOf(m_type);
    if (!shape || !shape->m_pMesh) return;
    CMatrix x, y, z, drawn;
    x.BuildRotX(m_tumble[0]);
    y.BuildRot(CVector3(0.0f, 1.0f, 0.0f), -m_tumble[1]);
    z.BuildRot(CVector3(0.0f, 0.0f, 1.0f), -m_tumble[2]);
    // The tumble turns the shape about its own axes first, and the flight frame then places it. It
    // goes into the drawn matrix alone, so collision keeps using the untumbled frame.
    drawn.Multiply(x, y);
    drawn.Multiply(drawn, z);
    drawn.Multiply(drawn, m_tmLocalToWorld);
    const CMatrix* before = context.SetQueuedModelMatrix(&drawn);
    shape->m_pMesh->Draw(context, 0, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
    // The context holds a pointer to a local matrix, so the earlier one must be put back before
    // this function returns.
    context.SetQueuedModelMatrix(before);
}

bool CThrownBullet::IsVisible(CDrawContext& context) const {
    // Tests the path of the last step, not the mesh's size.
    return m_worldFiber.TestVisibility(context);
}
