// The collision volume node: bullet hits on an invisible volume reported to a trigger's script.
#include "source/object/collisionvolume.h"

#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/volume/volume.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/projectilebullet.h"

void CCollisionVolume::Init(IVolume* volume, const CMatrix& matrix, EClsnId collisionId) {
    m_pVolume = volume;
    m_matrix = matrix;
    m_collisionId = collisionId;
}

void CCollisionVolume::MarkForDestruction(int frames) {
    ISubject::MarkForDestruction(frames);
    if (CScene* scene = GetScene()) scene->Remove(*this);
}

void CCollisionVolume::Destroy() {
    if (!m_pScriptObject) return;
    if (BSGO_Basic* gameObject = m_pScriptObject->m_pGameObject.Get()) gameObject->Destroy();
}

void CCollisionVolume::BeginUpdate(float ticks) {
    (void)ticks;
    CVector3 low = m_matrix.GetPos();
    CVector3 high = low;
    if (m_pVolume) m_pVolume->GetExtents(low, high);
    SetExtents(low.x, high.x, low.y, high.y);
}

IVolume* CCollisionVolume::GetLocalBoundingVolume(EVolumeType type) const {
    (void)type;
    return m_pVolume;
}

IVolume* CCollisionVolume::GetWorldBoundingVolume(EVolumeType type) const {
    (void)type;
    return m_pVolume;
}

s32 CCollisionVolume::HitSide(const CVector3& direction, const CVector3& right, const CVector3& forward) {
    const float side = right.Dot(direction);
    if (side < -0.7071f) return HIT_DIRECTION_RIGHT;
    if (side > 0.7071f) return HIT_DIRECTION_LEFT;
    return forward.Dot(direction) >= 0.0f ? HIT_DIRECTION_BEHIND : HIT_DIRECTION_FRONT;
}

void CCollisionVolume::HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
    CProjectileBullet* projectile = bullet ? bullet->AsProjectile() : nullptr;
    if (!projectile) return;
    // The volume neither deflects the bullet nor lets it through: a scripted wall, window or target
    // stops it where it strikes, as any surface that does not ask the bullet to penetrate does.
    (void)collision;
    // No script to tell: no event memory is taken, since nothing would ever release it.
    if (!m_pScriptObject) return;
    auto* block = static_cast<BS_STRUCT_HitByBulletInfo_struct*>(
        BSEventGetEventMemoryBlock(sizeof(BS_STRUCT_HitByBulletInfo_struct)));
    if (!block) {
        DebugMsg("CCollisionVolume::HandleBulletCollision: no event memory; the hit is not reported\n");
        return;
    }
    ISceneNode* firer = projectile->GetFiredBy();
    BSObject* firerScript = firer ? firer->GetScriptObject() : nullptr;
    block->firer = firerScript ? ptr32<BSObject>(firerScript).word() : 0u;
    block->damage = projectile->GetDamage();
    CVector3 direction;
    projectile->GetForward(direction);
    block->direction = HitSide(direction, m_matrix.GetRight(), m_matrix.GetFront());
    block->bulletType = projectile->GetScriptBulletType();
    block->hitLocation = 0;
    block->hitNumber = 0;
    block->unwritten[0] = 0;
    block->unwritten[1] = 0;
    BSObjectTriggerEvent(m_pScriptObject, BS_EVENT_HIT, block, nullptr, false);
}
