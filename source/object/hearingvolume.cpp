// The hearing volume and the player's whiz-by callback.
#include "source/object/hearingvolume.h"

#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/psmanager.h"
#include "source/object/impactframe.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/sound/soundhelpers.h"
#include "source/system/crc.h"
#include "source/volume/collision.h"
#include "source/weapons/bullet.h"

// Carries a sphere along with a moving node and reacts to bullets that hit it. BeginUpdate copies
// the node's pose and saves its position, AttemptUpdate places the sphere ahead of that position
// by velocity, and CommitUpdate makes the result the base for the next attempt. A hit goes to
// HandleBulletCollision, which passes the node and bullet to the callback given to Init;
// PlayBulletWhizBys has the matching signature.
CHearingVolume::CHearingVolume() {
    m_matrix.GetSlot(0);
}

void CHearingVolume::Init(IMovingSceneNode* node, EClsnId collisionId, float radius, float height,
                          WhizByCallback callback) {
    m_matrix.GetSlot(0);
    m_localSphere = CVolSphere(CVector3(0.0f, 0.0f, height), radius);
    m_worldSphere.TransformedCopy(m_localSphere, m_matrix);
    m_pNode = node;
    m_collisionId = collisionId;
    m_pfnCallback = callback;
    // Added last, so the scene never holds the volume with its spheres, node or callback unset.
    g_scene.Add(*this);
}

void CHearingVolume::BeginUpdate(float ticks) {
    (void)ticks;
    if (!m_pNode) return;
    m_pNode->GetTMLocalToWorld(m_matrix);
    m_committedPosition = m_matrix.GetPos();
}

void CHearingVolume::AttemptUpdate(float ticks) {
    if (!m_pNode) return;
    // Starts from the committed position, so a repeated attempt does not add up: from x = 10 at 2
    // per tick, half a tick gives 11 each time until a commit, then 12.
    m_matrix.SetPos(m_committedPosition + m_pNode->GetWorldLinearVelocity() * ticks);
    m_worldSphere.TransformedCopy(m_localSphere, m_matrix);
    CVector3 min, max;
    m_worldSphere.GetExtents(min, max);
    SetExtents(min.x, max.x, min.y, max.y);
}

void CHearingVolume::CommitUpdate() {
    m_committedPosition = m_matrix.GetPos();
}

IVolume* CHearingVolume::GetLocalBoundingVolume(EVolumeType type) const {
    // The spheres are mutable because this const method returns a non-const pointer into the
    // object.
    return type == VOLUME_TYPE_NONE ? nullptr : &m_localSphere;
}

IVolume* CHearingVolume::GetWorldBoundingVolume(EVolumeType type) const {
    return type == VOLUME_TYPE_NONE ? nullptr : &m_worldSphere;
}

void CHearingVolume::HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
    if (!bullet) return;
    // Tested before the projectile check, so with the cheat on thrown bullets also end here and
    // reach the callback.
    if (g_cheats.IsOn(CHEAT_BULLET_SHIELD)) {
        // The shield stops the bullet here with a spark.
        if (const SClsnContact* contact = collision.GetContacts()) {
            static const u32 spark = GetStringCRC("Pls_impactSpark01");
            CVector3 direction;
            bullet->GetForward(direction);
            CMatrix frame = MakeImpactFrame(direction, contact->m_normal, contact->m_point, 0.99999f);
            frame.Orthonormalize();
            if (IParticleSystem* system = CPSManager::Create(spark, true)) system->SetTMLocalToWorld(frame);
        }
        if (m_pfnCallback) m_pfnCallback(m_pNode, bullet);
        return;
    }
    // Thrown bullets leave without a callback, penetration or exclusion.
    if (!bullet->AsProjectile()) return;
    if (m_pfnCallback) m_pfnCallback(m_pNode, bullet);
    bullet->SetExclusionPair(this);
    bullet->Penetrate(collision);
    // ExcludeCollision takes references, so both nodes must exist.
    if (collision.GetNodeA() && collision.GetNodeB())
        g_scene.ExcludeCollision(*collision.GetNodeA(), *collision.GetNodeB(), -1);
}

void PlayBulletWhizBys(IMovingSceneNode* node, CBullet* bullet) {
    (void)node;
    if (!bullet) return;
    CVector3 position, direction;
    bullet->GetPosition(position);
    bullet->GetForward(direction);
    CPlayerObject* listener = g_scene.GetPlayer(0);
    // The listener comes from the scene, not from `node`, so it can be a player other than the one
    // whose volume was hit.
    if (g_bInMultiplayerMode || g_bCoopMultiplayer) listener = g_scene.FindClosestPlayer(position);
    PlayBulletWhiz(position, direction, listener);
}
