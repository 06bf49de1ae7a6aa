// The weapon's shot: bullets along the spread aim, the round spent, the gunshot sound, the AI noise
// and the cadence.
#include "source/weapons/weapon.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/noise.h"
#include "source/BOT/botobject.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/psmanager.h"
#include "source/object/animobject.h"
#include "source/object/hierobject.h"
#include "source/object/tankobject.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/sound/soundevents.h"
#include "source/system/crc.h"
#include "source/system/program.h"
#include "source/weapons/weaponfactory.h"

#include <cmath>
#include <cstdint>

namespace weapon_fire_detail {

constexpr float PI = 3.14159265f;

// `v` turned by `angle` radians about the unit axis `k` (right-handed).
CVector3 RotateAbout(const CVector3& v, const CVector3& k, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const CVector3 kxv = k.Cross(v);
    const float kv = k.Dot(v) * (1.0f - c);
    return CVector3(v.x * c + kxv.x * s + k.x * kv, v.y * c + kxv.y * s + k.y * kv, v.z * c + kxv.z * s + k.z * kv);
}

// The aim turned away by a random tilt in [-spread, spread], then rolled by a random angle in
// [0, pi] about the aim: every direction stays within the spread cone.
CVector3 SpreadAim(const CVector3& aim, float spread) {
    CVector3 unitAim = aim;
    if (unitAim.Normalize() <= 0.0f) return aim;
    const CVector3 reference = std::fabs(aim.z) < std::fabs(aim.x) ? CVector3(0.0f, 0.0f, 1.0f) : CVector3(1.0f, 0.0f, 0.0f);
    CVector3 tiltAxis = aim.Cross(reference);
    const float tilt = MathFunRandomReal(-spread, spread);
    const float roll = MathFunRandomReal(0.0f, PI);
    CVector3 direction = aim;
    if (tiltAxis.Normalize() > 0.0f) direction = RotateAbout(direction, tiltAxis, tilt);
    return RotateAbout(direction, unitAim, roll);
}

// The aim raised by `angle` about the horizontal axis perpendicular to it.
CVector3 RaiseAim(const CVector3& aim, float angle) {
    CVector3 axis = aim.Cross(CVector3(0.0f, 0.0f, 1.0f));
    if (axis.Normalize() <= 0.0f) return aim;
    return RotateAbout(aim, axis, angle);
}

// A frame at `origin` whose front is `direction`.
CMatrix FacingMatrix(const CVector3& origin, const CVector3& direction) {
    CMatrix m;
    m.GetSlot(0);
    CVector3 front = direction;
    if (front.Normalize() <= 0.0f) front.Set(0.0f, 1.0f, 0.0f);
    CVector3 right = front.Cross(CVector3(0.0f, 0.0f, 1.0f));
    if (right.Normalize() <= 0.0f) right.Set(1.0f, 0.0f, 0.0f);
    CVector3 up = right.Cross(front);
    up.Normalize();
    m.SetRight(right);
    m.SetFront(front);
    m.SetUp(up);
    m.SetPos(origin);
    return m;
}

void CreateParticleAt(u32 crc, const CVector3& origin, const CVector3& direction) {
    if (!crc) return;
    if (IParticleSystem* system = CPSManager::Create(crc, true))
        system->SetTMLocalToWorld(FacingMatrix(origin, direction));
}

} // namespace weapon_fire_detail

void CWeapon::FireBullet() {
    using namespace weapon_fire_detail;
    if (!m_pProperties) return;
    const WeaponProperties_struct& record = *m_pProperties;
    const u32 crc = static_cast<u32>(m_crc);
    const bool projectile = record.bulletTable != 0;
    const bool lobbed = !projectile && (record.bulletType == 1 || record.bulletType == 2);
    const bool byPlayer = m_pOwner && m_pOwner->AsPlayerObject();
    const bool multiplayer = g_bInMultiplayerMode != 0;
    CBullet* last = nullptr;
    CVector3 direction = m_fireDir;

    for (int pellet = 0; pellet < record.bulletsPerShot; ++pellet) {
        direction = SpreadAim(m_fireDir, record.spread);
        if (byPlayer) {
            RaiseOnOwner(WEAPON_EVENT_PLAYER_SHOT, nullptr, false);
            if (lobbed) direction = RaiseAim(m_fireDir, THROW_LIFT);
        } else if (lobbed) {
            const CSoldierObject* bot = m_pOwner ? m_pOwner->AsBotObject() : nullptr;
            const float ratio = multiplayer && !IsCoopProgram() && bot && bot->ThrowsHighLobs() ? BOT_LOB_RATIO : LOB_RATIO;
            direction.z = ratio * std::sqrt(direction.x * direction.x + direction.y * direction.y);
        }
        direction.Normalize();

        float speed = record.bulletSpeed * m_speedScale;
        if (g_bEnableRealisticBulletMomentum && m_pOwner && m_pOwner->AsMovingNode()) {
            const CVector3 owner = m_pOwner->GetWorldLinearVelocity();
            CVector3 velocity(direction.x * speed + owner.x, direction.y * speed + owner.y,
                              direction.z * speed + owner.z);
            speed = velocity.Normalize();
            if (speed > 0.0f) direction = velocity;
        }

        if (crc == CRC_NO_BULLET_A || crc == CRC_NO_BULLET_B) {
            CreateParticleAt(m_muzzleParticle, m_fireOrigin, direction);
            m_shotTimer += record.fireInterval;
            return;
        }
        if (crc == CRC_PUFF_A || crc == CRC_HOWITZER) m_weaponFlags |= FLAG_MUZZLE_PUFF;

        const EClsnId clsnId = (m_weaponFlags & FLAG_BLIND_FIRE) ? CLSN_BLIND_FIRE_BULLET : m_bulletClsnId;
        CBullet* bullet = g_BulletFactory.CreateBullet(record.bulletType, projectile, m_fireOrigin, direction, speed,
                                                       clsnId, m_strength, m_pOwner);
        if (!bullet) {
            // The bullets already made fly on; nothing is spent, heard or made known.
            m_shotTimer += record.fireInterval;
            return;
        }
        last = bullet;
        if ((multiplayer || g_bCoopMultiplayer) && byPlayer) {
            CPlayerObject* player = m_pOwner->AsPlayerObject();
            CScene* scene = GetScene() ? GetScene() : &g_scene;
            if (player->m_pAnimatedPlayer) scene->ExcludeCollision(*player->m_pAnimatedPlayer, *bullet, -1);
        }
        if (CThrownBullet* thrown = bullet->AsThrown()) {
            if (m_fuseTime >= 0.0f) thrown->SetDetonationTime(m_fuseTime);
        } else {
            m_weaponFlags |= FLAG_MUZZLE_FLASH | FLAG_MUZZLE_PUFF;
        }
    }

    if (!g_cheats.IsOn(CHEAT_UNLIMITED_AMMO) && m_loaded > 0) --m_loaded;
    m_weaponFlags |= FLAG_FIRED;

    SendGunshot(last);
    MakeNoise(m_pOwner, 1, record.noiseRadius, 10);
    m_shotTimer += record.fireInterval;
}

void CWeapon::SendGunshot(const CBullet* lastBullet) {
    using namespace weapon_fire_detail;
    const WeaponProperties_struct& record = *m_pProperties;
    const u32 crc = static_cast<u32>(m_crc);
    const bool tankGun = crc == CRC_TANK_TURRET || crc == CRC_BAZOOKA;
    CStaticObject* ownerObject = m_pOwner ? m_pOwner->AsStaticObject() : nullptr;
    CVector3 ownerPosition;
    if (m_pOwner) m_pOwner->GetPosition(ownerPosition);

    if (ownerObject && ownerObject->AsHierTankObject() && tankGun) {
        if (m_weaponKind == KIND_TANK_TURRET) {
            PlaySoundAliasAt(GetStringCRC("WpnFire_TankTurret"), ownerPosition);
        }
        return;
    }

    GunshotSoundEvent shot;
    shot.m_soundType = record.gunshotSound;
    if (m_pOwner && m_pOwner->AsPlayerObject()) {
        shot.m_playerFlag = 1;
    } else if (record.bulletTable != 0 || tankGun) {
        // The shot is heard by player 0, in co-op by the player nearer the holder.
        const CScene* scene = GetScene() ? GetScene() : &g_scene;
        const CPlayerObject* listener =
                CPlayerObject::IsCoopPlay() ? scene->FindClosestPlayer(ownerPosition) : scene->GetPlayer(0);
        CVector3 listenerPosition;
        if (listener) listener->GetPosition(listenerPosition);
        shot.m_azimuth = GetAzimuth(ownerPosition, listener);
        shot.m_distance = listener ? ownerPosition.Distance(listenerPosition) : 0.0f;
        CVector3 bulletPosition = ownerPosition;
        if (lastBullet) lastBullet->GetPosition(bulletPosition);
        shot.m_bulletAzimuth = GetAzimuth(bulletPosition, listener);
        shot.m_bulletDistance = listener ? static_cast<int>(bulletPosition.Distance(listenerPosition)) : 0;
        CreateParticleAt(m_muzzleParticle, m_fireOrigin, m_fireDir);
    }
    shot.m_roundsLeft = m_loaded;
    shot.m_clipSize = record.clipSize;
    shot.SendEvent();
}
