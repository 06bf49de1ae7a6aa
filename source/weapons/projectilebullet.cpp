// Projectile bullets: start, flight step, hits, pass-through and the end of a bullet.
#include "source/weapons/projectilebullet.h"

#include "lib/system/mathfun.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/volume/collision.h"
#include "source/weapons/weaponfactory.h"

#include <algorithm>
#include <cmath>

// --- base bullet ---------------------------------------------------------------------------------

void CBullet::Init(bool reinit) {
    (void)reinit;
    m_tmLocalToWorld.GetSlot(0);
    m_lifetime = 0.0f;
    m_clsnId = CLSN_NONE;
    m_nearestHitFraction = FLT_MAX;
}

void CBullet::Shutdown() {
    m_lifetime = 0.0f;
    m_nearestHitFraction = FLT_MAX;
    m_clsnId = CLSN_NONE;
}

// --- script types --------------------------------------------------------------------------------

int ProjectileScriptBulletType(int type) {
    // Many projectile types share one script type (28, 29 and 33 all give 2), so the mapping can't
    // be reversed. The fallback 4 is also the answer for 8 and 9.
    switch (type) {
    case 5: case 7: return 0;
    case 21: case 22: return 1;
    case 28: case 29: case 33: return 2;
    case 8: case 9: return 4;
    case 15: case 16: return 5;
    case 18: case 20: return 6;
    case 13: return 11;
    case 10: return 12;
    case 11: case 12: return 13;
    case 19: case 27: return 17;
    case 23: case 24: return 20;
    case 34: return 27;
    case 14: return 28;
    case 6: return 29;
    case 26: return 30;
    case 25: return 31;
    default:
        DebugMsg("WARNING: Unknown proj bullet type in GetScriptBulletType.  Type %d\n", type);
        return 4;
    }
}

// --- life ----------------------------------------------------------------------------------------

namespace projectile_detail {

// The players whose hearing volumes hear bullets: player 0 alone in single player, every player in
// multiplayer and co-op.
template <typename Fn> void ForEachListeningVolume(Fn fn) {
    const bool all = g_bInMultiplayerMode || g_bCoopMultiplayer;
    for (int i = 0; i < (all ? CScene::MAX_PLAYERS : 1); ++i) {
        CPlayerObject* player = g_scene.GetPlayer(i);
        if (ISceneNode* volume = player ? player->GetHearingVolume() : nullptr) fn(*volume);
    }
}

} // namespace projectile_detail

CProjectileBullet::~CProjectileBullet() {
    if (GetScene()) GetScene()->Remove(*this);
}

void CProjectileBullet::Init(EProjectileBulletTypes type, ProjectileBulletProperties_struct* record,
                             const CVector3& origin, const CVector3& direction, float speed, EClsnId clsnId,
                             float strength, ISceneNode* owner, bool reinit) {
    (void)strength;
    CBullet::Init(reinit);
    // Has to run before `m_owner` is replaced below: it lifts the collision exclusion against the
    // previous owner.
    if (reinit && m_owner.Get() && GetScene()) GetScene()->IncludeCollision(*this, *m_owner.Get());

    m_type = type;
    m_pRecord = record;
    // Without a record both lifetime and speed are 0, so the bullet stays put and its first
    // `CommitUpdate` marks it for destruction.
    m_lifetime = record ? static_cast<float>(record->lifetime) : 0.0f;
    m_speed = speed * (record ? record->weight : 0.0f);
    m_tracerDelay = record ? record->tracerDelay : 0.0f;
    m_passThroughTime = -1.0f;
    m_tracerPhase = MathFunRandomReal(0.0f, 0.5f);
    m_startPosition = origin;
    m_clsnId = clsnId;
    m_owner = owner;
    m_second = nullptr;
    m_flags &= ~(FLAG_HIT_PENDING | FLAG_STOPPED | FLAG_SHUT_DOWN | FLAG_DRAW_FORWARD);
    if (type == PROJECTILE_TYPE_DRAW_FORWARD) m_flags |= FLAG_DRAW_FORWARD;

    // An orthonormal frame around the direction of flight.
    CVector3 front = direction;
    front.Normalize();
    CVector3 right;
    // The reference axis is picked so that it can't be parallel to `front`, which would leave
    // `right` with no length. Flight along +X crosses with Z and gives right (0, -1, 0), up (0, 0,
    // 1). Flight along -Y takes the other branch, where the sign of `side` gives right (-1, 0, 0)
    // and keeps up at (0, 0, 1).
    if (std::fabs(front.z) < std::fabs(front.x)) {
        right = front.Cross(CVector3(0.0f, 0.0f, 1.0f));
    } else {
        const CVector3 side(front.y < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
        right = side - front * front.Dot(side);
    }
    right.Normalize();
    const CVector3 up = right.Cross(front);
    m_tmLocalToWorld.GetSlot(0);
    m_tmLocalToWorld.SetRight(right);
    m_tmLocalToWorld.SetFront(front);
    m_tmLocalToWorld.SetUp(up);
    m_tmLocalToWorld.SetPos(origin);

    if (!reinit) g_scene.Add(*this);

    // Both ends lie at the origin, so the hearing test below checks the muzzle point alone, not a
    // path.
    m_localFiber.Set(CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f));
    m_worldFiber.TransformedCopy(m_localFiber, m_tmLocalToWorld);

    // A bullet that starts inside a listener's hearing volume never whizzes by that listener.
    projectile_detail::ForEachListeningVolume([&](ISceneNode& volume) {
        // Drops the exclusion left from the bullet's previous flight; the test below sets it again
        // if the new origin is inside.
        if (reinit) g_scene.IncludeCollision(*this, volume);
        const IVolume* sphere = volume.GetWorldBoundingVolume(VOLUME_TYPE_0);
        if (!sphere) return;
        CCollision test;
        test.SetNodes(this, &volume);
        if (m_worldFiber.TestCollision(*sphere, test, false) == CLSN_STATE_CONTACT)
            g_scene.ExcludeCollision(*this, volume, -1);
    });
}

void CProjectileBullet::BeginUpdate(float ticks) {
    if (IsStopped()) return;
    // After a pass-through the delay falls only by the time of that hit, not by the whole step.
    // With a delay of 2, a step of 1 and a hit at 0.25 it goes to 2.75 here and to 1.75 below.
    if (m_passThroughTime != -1.0f) {
        m_tracerDelay += ticks - m_passThroughTime;
        m_passThroughTime = -1.0f;
    }
    m_tracerDelay -= ticks;
    m_startPosition = m_tmLocalToWorld.GetPos();
    m_nearestHitFraction = FLT_MAX;
    m_lifetime = std::max(m_lifetime - ticks, 0.0f);
}

void CProjectileBullet::AttemptUpdate(float ticks) {
    if (IsStopped()) return;
    m_nearestHitFraction = FLT_MAX;
    const float step = m_speed * ticks;
    // Measured from the step's start, not the current position, so a repeated attempt with other
    // ticks replaces the earlier one instead of adding to it.
    m_tmLocalToWorld.SetPos(m_startPosition + m_tmLocalToWorld.GetFront() * step);
    // Local Y is the direction of flight and the node already sits at the end of the step, so the
    // fibre reaches back by `step` to where the step began.
    m_localFiber.Set(CVector3(0.0f, -step, 0.0f), CVector3(0.0f, 0.0f, 0.0f));
    m_worldFiber.TransformedCopy(m_localFiber, m_tmLocalToWorld);
    CVector3 min, max;
    m_worldFiber.GetExtents(min, max);
    SetExtents(min.x, max.x, min.y, max.y);
}

void CProjectileBullet::OnCollision(const CCollision& collision) {
    if (IsStopped()) return;
    m_flags |= FLAG_HIT_PENDING;
    ISceneNode* other = collision.GetNodeA() == this ? collision.GetNodeB() : collision.GetNodeA();
    m_pHitNode = other;
    // The pending flag doubles as the answer: a node that lets the bullet through clears it by
    // calling `Penetrate`. If it is still set afterwards, or there was no node, the bullet stops.
    if (other) other->HandleBulletCollision(this, collision);
    if (m_flags & FLAG_HIT_PENDING) {
        m_flags = (m_flags | FLAG_STOPPED) & ~FLAG_HIT_PENDING;
    } else {
        m_passThroughTime = collision.GetTime();
    }
}

void CProjectileBullet::Penetrate(const CCollision& collision) {
    const SClsnContact* contact = collision.GetContacts();
    if (contact) {
        const CVector3 forward = m_tmLocalToWorld.GetFront();
        const CVector3& n = contact->m_normal;
        const float d = forward.Dot(n);
        CVector3 move;
        // Dividing by |d| makes the depth along the normal 0.0001 whatever the angle: at d = -0.5
        // the bullet moves 0.0002 forward. At a grazing angle the quotient would grow to a unit or
        // more, so the push then goes along the normal, to the side the bullet is heading for.
        if (std::fabs(d) > PENETRATE_DISTANCE)
            move = forward * (PENETRATE_DISTANCE / std::fabs(d));
        else
            move = n * (d > 0.0f ? PENETRATE_DISTANCE : -PENETRATE_DISTANCE);
        m_tmLocalToWorld.SetPos(m_tmLocalToWorld.GetPos() + move);
    }
    // Cleared even without a contact, since this is what tells `OnCollision` to let the bullet fly
    // on.
    m_flags &= ~FLAG_HIT_PENDING;
}

void CProjectileBullet::CommitUpdate() {
    // Tested before the lifetime, so a bullet that hits on its last step still gets its extra
    // frame. The flag set here makes the next commit fall through to the marking below.
    if (IsStopped() && !(m_flags & FLAG_HIT_PENDING)) {
        // Drawn once more up to the hit; marked at the next commit.
        m_flags |= FLAG_HIT_PENDING;
        return;
    }
    if (m_lifetime <= 0.0f || (m_flags & FLAG_HIT_PENDING))
        MarkForDestruction(1);
    else
        m_startPosition = m_tmLocalToWorld.GetPos();
}

void CProjectileBullet::MarkForDestruction(int frames) {
    // Keeps a bullet that is already queued from being queued again.
    if (CDestructorQueue::IsQueued(*this)) return;
    ISubject::MarkForDestruction(frames);
    m_flags |= FLAG_HIT_PENDING;
    // Leaves the scene at once, while the object itself lives on until the queue calls `Destroy`.
    if (GetScene()) GetScene()->Remove(*this);
}

void CProjectileBullet::Destroy() {
    // The factory's pools own the bullet's memory, so it goes back through them while the factory
    // exists. Nothing may touch the bullet after this call.
    if (g_pBulletFactory)
        g_pBulletFactory->DestroyBullet(this);
    else
        IGO_Destroy();
}

void CProjectileBullet::Shutdown() {
    m_flags |= FLAG_SHUT_DOWN;
    CBullet::Shutdown();
}

void CProjectileBullet::SetDrawForward(bool on) {
    // Holds until the next `Init`, which sets the flag from the type again.
    m_flags = on ? (m_flags | FLAG_DRAW_FORWARD) : (m_flags & ~FLAG_DRAW_FORWARD);
}

IVolume* CProjectileBullet::GetLocalBoundingVolume(EVolumeType type) const {
    // Types up to 3 share the one fibre. The caller gets a pointer into the bullet, valid only as
    // long as the bullet is.
    return type > VOLUME_TYPE_3 ? nullptr : const_cast<CVolFiber*>(&m_localFiber);
}

IVolume* CProjectileBullet::GetWorldBoundingVolume(EVolumeType type) const {
    return type > VOLUME_TYPE_3 ? nullptr : const_cast<CVolFiber*>(&m_worldFiber);
}

bool CProjectileBullet::IsVisible(CDrawContext& context) const {
    // The fibre covers just the last step flown, not the whole path since the muzzle.
    return m_worldFiber.TestVisibility(context);
}
