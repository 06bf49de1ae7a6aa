// Animated objects: what a bullet hit does (the hit record of event 40, the firer's statistics and
// the impact sound).
#include "source/object/animobject.h"

#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/sound/soundhelpers.h"
#include "source/system/debugmsg.h"
#include "source/volume/collision.h"
#include "source/weapons/bullet.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/thrownbullet.h"

#include <cstdint>

namespace anim_object_hit {

constexpr float kSideOn = 0.7071f;
constexpr u32 kPlayerStateNoStatistics = 0x8000; // the player's hits are not counted
constexpr unsigned short kFleshImpactSound = 41;

// The damage factor of a hit location: head and neck hurt most, the limbs least.
float DamageFactor(s32 location) {
    if (location == 0 || location == 1) return 4.0f;
    if ((location >= 3 && location <= 8) || (location >= 13 && location <= 20)) return 0.5f;
    return 1.0f;
}

// The statistics' body location of a hit location; -1 counts none.
int ShotLocation(s32 location) {
    static constexpr int kMap[21] = {0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6};
    return location >= 0 && location <= 20 ? kMap[location] : -1;
}

CVector3 UnitOr(const CVector3& v) {
    CVector3 u = v;
    return u.Normalize() > 0.0f ? u : v;
}

} // namespace anim_object_hit

s32 CAnimObject::HitDirection(const CVector3& bulletForward) const {
    const float side = anim_object_hit::UnitOr(m_tmLocalToWorld.GetRight()).Dot(bulletForward);
    if (side < -anim_object_hit::kSideOn) return HIT_DIRECTION_RIGHT;
    if (side > anim_object_hit::kSideOn) return HIT_DIRECTION_LEFT;
    const float ahead = anim_object_hit::UnitOr(m_tmLocalToWorld.GetFront()).Dot(bulletForward);
    return ahead >= 0.0f ? HIT_DIRECTION_BEHIND : HIT_DIRECTION_FRONT;
}

void CAnimObject::HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
    if (!bullet) return;
    // 1. Only projectiles hurt; a thrown bullet goes off.
    if (!bullet->AsProjectile()) {
        if (CThrownBullet* thrown = bullet->AsThrown()) thrown->Explode();
        return;
    }
    const SClsnContact* contact = collision.GetContacts();
    const s32 location = contact ? static_cast<s32>(contact->m_userData) : -1;
    ISceneNode* firer = bullet->GetFiredBy();

    // 2-5. The hit record, for an object with a script to read it.
    if (BSObject* script = GetScriptObject()) {
        auto* hit = static_cast<BS_STRUCT_HitByBulletInfo_struct*>(
            BSEventGetEventMemoryBlock(sizeof(BS_STRUCT_HitByBulletInfo_struct)));
        if (!hit) {
            DebugMsg("CAnimObject::HandleBulletCollision: no event memory left; the hit on 0x%08x is not told\n",
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
        } else {
            BSObject* firerScript = firer ? firer->GetScriptObject() : nullptr;
            CVector3 forward;
            bullet->GetForward(forward);
            hit->firer = firerScript ? ptr32<BSObject>(firerScript).word() : 0u;
            hit->damage = bullet->GetDamage() * anim_object_hit::DamageFactor(location);
            hit->direction = HitDirection(forward);
            hit->bulletType = bullet->GetScriptBulletType();
            hit->hitLocation = location;
            BSObjectTriggerEvent(script, BS_EVENT_HIT, hit, nullptr, false);
        }
    }

    // 6. A player's hit counts in the statistics.
    const CPlayerObject* player = firer ? firer->AsPlayerObject() : nullptr;
    if (player && !(player->m_stateFlags & anim_object_hit::kPlayerStateNoStatistics)) {
        g_GameSettings.Set_hits(1);
        const int shot = anim_object_hit::ShotLocation(location);
        if (shot >= 0) g_GameSettings.Set_shotLocation(1, shot);
    }

    // 7.
    CVector3 where;
    if (contact)
        where = contact->m_point;
    else
        bullet->GetPosition(where);
    PlayImpactSound(anim_object_hit::kFleshImpactSound, 1, where, false);
}
