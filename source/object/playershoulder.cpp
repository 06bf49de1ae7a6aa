// Co-op helping hands: the shoulder-climb platform a ducking player raises for its partner, and
// the holstered weapon.
#include "source/object/playerobject.h"

#include "source/game_logic/gameloop.h"
#include "source/object/animatedplayer.h"
#include "source/object/objectfactory.h"
#include "source/object/playerweapon.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"

namespace player_shoulder {

constexpr float kPlatformHalfSize = 0.15f;
// The static object that carries the platform's box.
constexpr int kPlatformObjectCrc = static_cast<int>(0xB095BE01u);
constexpr EClsnId kStandingCollisionId = static_cast<EClsnId>(1);
constexpr EClsnId kPlatformCollisionId = static_cast<EClsnId>(-1);

} // namespace player_shoulder

using namespace player_shoulder;

void CPlayerObject::ToggleShoulderClimbDuck() {
    if (m_shoulderClimbPlatformActive) {
        SetCollisionId(kStandingCollisionId);
        m_shoulderClimbPlatformActive = 0;
        ReleaseShoulderClimbPlatform();
        BeginStand();
        return;
    }
    // A platform whose removal the scene had queued last time is given back now.
    ReleaseShoulderClimbPlatform();

    // A flat box at the player: the partner stands on it.
    const CVector3 at = m_tmLocalToWorld.GetPos();
    for (int axis = 0; axis < 3; ++axis)
        m_platformBox.SetHalfSize(axis, kPlatformHalfSize);
    m_platformBox.SetAxis(0, CVector3(1.0f, 0.0f, 0.0f));
    m_platformBox.SetAxis(1, CVector3(0.0f, 0.0f, 0.1f));
    m_platformBox.SetAxis(2, CVector3(0.0f, 1.0f, 0.0f));
    m_platformBox.SetCenter(at);
    CStaticObject* platform = CStaticObjectFactory::AllocateStaticObject(kPlatformObjectCrc, -1, nullptr);
    if (platform) {
        platform->m_hiddenInCoop = 1;
        // The box is already where it belongs: the world volumes are set before the local ones so
        // that nothing moves it by the object's matrix.
        platform->SetWorldBoundingVolume(VOLUME_TYPE_3, &m_platformBox);
        platform->SetWorldBoundingVolume(VOLUME_TYPE_0, &m_platformBox);
        platform->SetLocalBoundingVolume(VOLUME_TYPE_3, &m_platformBox);
        platform->SetLocalBoundingVolume(VOLUME_TYPE_0, &m_platformBox);
        platform->SetPosition(at);
        g_scene.Add(*platform);
    } else {
        DebugMsg("player: no shoulder-climb platform object; the player ducks without one\n");
    }
    m_pShoulderClimbPlatform = platform;
    m_shoulderClimbPlatformActive = 1;
    SetCollisionId(kPlatformCollisionId);
    BeginCrouch();
}

void CPlayerObject::ReleaseShoulderClimbPlatform() {
    CStaticObject* platform = m_pShoulderClimbPlatform;
    if (!platform) return;
    if (g_scene.IsNodeInScene(platform)) g_scene.Remove(*platform);
    if (g_scene.IsNodeInScene(platform)) return; // removed at the end of the scene's update
    // Its volumes are this player's box, not the factory's.
    platform->SetWorldBoundingVolume(VOLUME_TYPE_0, nullptr);
    platform->SetWorldBoundingVolume(VOLUME_TYPE_3, nullptr);
    platform->SetLocalBoundingVolume(VOLUME_TYPE_0, nullptr);
    platform->SetLocalBoundingVolume(VOLUME_TYPE_3, nullptr);
    CStaticObjectFactory::DeallocateStaticObject(platform);
    m_pShoulderClimbPlatform = nullptr;
}

void CPlayerObject::HolsterWeapon(bool holster) {
    if (CPlayerWeaponObject* weapon = m_pCurrentWeapon) {
        weapon->m_bVisible = !holster;
        weapon->SetDrawDelay(1);
        if (m_pAnimatedPlayer)
            m_pAnimatedPlayer->SetCurrentWeapon(holster ? -1 : m_pAnimatedPlayer->GetWeaponSlot(weapon->m_pWeapon), 0,
                                                true);
    }
    if (holster)
        m_stateFlags2 |= PF2_HOLSTERED;
    else
        m_stateFlags2 &= ~PF2_HOLSTERED;
}
