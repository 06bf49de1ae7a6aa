// The co-op warps of a player: the catch-up next to the partner, the legality of a spot, the warp
// effect on the view, a script's warp to a start point, the heading on a mounted gun and a pulled
// controller.
//
// The catch-up tries spots around the partner, each by placing the player there and asking the
// world: the direction behind the partner first, then a sweep that turns away from it in eighths of
// a half turn. The sweep's limit is 180 compared with the accumulated angle in radians, so it runs
// 458 spots and every one of the sixteen directions comes round many times; that is the sweep as
// it has always been and the levels are tuned to it. Main thread.
#include "source/object/playerobject.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/proptree.h"
#include "source/display/fog.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/volume/cdb_object.h"
#include "source/volume/collision.h"
#include "source/volume/fiber.h"
#include "source/volume/sphere.h"

#include <cmath>

namespace player_warp {

constexpr float kBehind = 3.0f;          // the first distance behind the partner
constexpr float kVehicleGunFarthest = 9.0f;
constexpr float kAngleStep = 0.3926991f; // an eighth of a half turn
constexpr float kAngleLimit = 180.0f;    // compared with radians (see the file's opening comment)
constexpr float kGroundLineRise = 0.39f;
constexpr float kRoomRadius = 1.2f;
constexpr float kRoomRise = 0.9f;
constexpr float kCrouchedTop = 0.5f;

CMatrix Turned(float heading, const CVector3& at) {
    CMatrix m;
    m.BuildRotZ(heading);
    m.SetPos(at);
    return m;
}

// The scene's world node and its type-0 volume; null without a world.
IVolume* LevelVolume(const ISceneNode& node, ISceneNode*& world) {
    CScene* scene = node.GetScene();
    world = scene ? scene->GetWorld() : nullptr;
    return world ? world->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0) : nullptr;
}

} // namespace player_warp

using namespace player_warp;

bool CPlayerObject::IsWorldPositionLegal() {
    ISceneNode* world = nullptr;
    IVolume* volume = LevelVolume(*this, world);
    if (!volume) return false;
    const CVector3 p = m_tmLocalToWorld.GetPos();

    ++m_warpLog.groundLines;
    CCollision ground;
    ground.SetNodes(this, world);
    const CVolFiber line(CVector3(p.x, p.y, p.z + kGroundLineRise), CVector3(p.x, p.y, OUT_OF_WORLD_DEPTH));
    CCDBObject::DisablePassThru(true);
    const bool hasGround = line.TestCollision(*volume, ground, false) == CLSN_STATE_CONTACT;
    CCDBObject::DisablePassThru(false);
    if (!hasGround) return false;

    ++m_warpLog.roomSpheres;
    CCollision room;
    room.SetNodes(this, world);
    const CVolSphere sphere(CVector3(p.x, p.y, p.z + kRoomRise), kRoomRadius);
    CCDBObject::DisablePassThru(true);
    const bool blocked = sphere.TestCollision(*volume, room, false) == CLSN_STATE_CONTACT;
    CCDBObject::DisablePassThru(false);
    return !blocked;
}

void CPlayerObject::Catchup(CPlayerObject* partner, bool withEffect) {
    ++m_warpLog.catchups;
    m_warpLog.lastPartner = partner;
    m_warpLog.lastWithEffect = withEffect;
    // Nobody to join: nothing to do (a warp onto itself would only reset the player).
    if (!partner || partner == this) return;
    // 1. A player waiting at a linked respawn start point stays there.
    if (m_respawnStartPointID != -1) return;
    CatchupIgnoringStartPoint(partner, withEffect);
}

void CPlayerObject::CatchupIgnoringStartPoint(CPlayerObject* partner, bool withEffect) {
    if (!partner || partner == this) return;
    // 2. Still and on the ground.
    m_localVelocity.Set(0.0f, 0.0f, 0.0f);
    m_worldVelocity.Set(0.0f, 0.0f, 0.0f);
    m_stateFlags |= PF_GROUNDED;
    // 3-4. Down from the partner's shoulders' platform, free of the tutorial hold, weapon drawn.
    if (m_shoulderClimbPlatformActive) ToggleShoulderClimbDuck();
    m_stateFlags2 &= ~PF2_TUTORIAL_HOLD;
    if (m_stateFlags2 & PF2_HOLSTERED) HolsterWeapon(false);
    // 5. Off a mounted gun: the level script dismounts the player on this event.
    if (m_stateFlags & PF_ON_MOUNTED_GUN) BSObjectTriggerEvent(GetScriptObject(), EVENT_LEAVE_GUN, nullptr, nullptr, true);
    // 6.
    m_hud.mechIconOn = 0;

    // 7. The partner's fog, also into the render context now.
    const int own = Index(), other = partner->Index();
    if (own >= 0 && own < 2 && other >= 0 && other < 2) {
        CFog& fog = g_fogCoop[own];
        const CFog& from = g_fogCoop[other];
        fog.m_colour = from.m_colour;
        fog.m_start = from.m_start;
        fog.m_end = from.m_end;
        if (Prism::RenderContext* context = g_screen.GetRenderContext()) {
            context->SetFogColour(CScreen::ToPrismColour(fog.m_colour));
            fog.SetW();
            context->SetFogStart(fog.m_start);
            context->SetFogEnd(fog.m_end);
        }
    }
    // 8. The partner's clip planes.
    m_camera.m_near = partner->m_camera.m_near;
    m_camera.m_far = partner->m_camera.m_far;
    m_camera.InvalidateProjection();

    // 9-12. The spots around the partner.
    const float h = partner->GetHeading();
    CVector3 centre;
    partner->GetPosition(centre);
    const bool vehicleGun = (partner->m_stateFlags & PF_MECH_MOUNTED) != 0;
    auto tryAt = [&](float theta, float distance) {
        CMatrix turn;
        turn.BuildRotZ(theta);
        const CVector3 at = centre + turn.TransformVector(CVector3(0.0f, -distance, 0.0f));
        SetTMLocalToWorld(Turned(theta, at));
        if (vehicleGun) return IsWorldPositionLegal();
        return !g_aigAIFilterGlobalObject.CheckCollisionLineToEnvironment(centre, at, this, nullptr) &&
               IsWorldPositionLegal();
    };
    bool accepted = tryAt(h, kBehind);
    for (float distance = kBehind; !accepted && distance <= kVehicleGunFarthest; distance += kBehind) {
        float a = kAngleStep;
        do {
            a += kAngleStep;
            accepted = tryAt(h - a, distance);
        } while (!accepted && a <= kAngleLimit);
        if (!vehicleGun) break;
    }

    // 13. Nothing accepted: the partner's own spot (its matrix from before it mounted a gun).
    CVector3 at = m_tmLocalToWorld.GetPos();
    if (!accepted) {
        const CMatrix& spot = (partner->m_stateFlags & PF_ON_MOUNTED_GUN) ? partner->m_tmMountSaved
                                                                         : partner->m_tmLocalToWorld;
        SetTMLocalToWorld(spot);
        at = spot.GetPos();
    }
    // 14. Facing the partner's way; the lean and the dismount matrix start from here.
    SetTMLocalToWorld(Turned(h, at));
    m_leanAnchor = at;
    m_tmMountSaved = m_tmLocalToWorld;

    // 15. Crouched like the partner.
    if (partner->m_stateFlags & PF_CROUCHED) {
        m_eyeHeightRate = 0.0f;
        m_eyeHeight = LOWEST_EYE_HEIGHT;
        m_stateFlags |= PF_CROUCHED;
        m_stateFlags &= ~PF_HEIGHT_TRANSITION;
        SetSegment(0.0f, kCrouchedTop);
        UpdateCollisionVolumes();
    }
    // 16-17.
    if (withEffect) SetWarpEffect();
    m_spawnProtection = CATCHUP_PROTECTION_TICKS;
    DebugMsg("player %d caught up with player %d at (%.2f, %.2f, %.2f)\n", own, other, at.x, at.y, at.z);
}

void CPlayerObject::SetWarpEffect() {
    m_fieldOfView = WARP_EFFECT_FOV;
    m_warpEffect = 1;
    m_hud.whiteFlashRequested = 1;
    SetWarpFOV(0.0f);
    TransitionFOV(COOP_FOV, WARP_FOV_RATE);
}

void CPlayerObject::ForceWarpSetUp() {
    ++m_warpLog.forceWarpSetUps;
    m_localVelocity.Set(0.0f, 0.0f, 0.0f);
    m_worldVelocity.Set(0.0f, 0.0f, 0.0f);
    m_stateFlags |= PF_GROUNDED;
    SetWarpEffect();
}

float CPlayerObject::GetHeading() const {
    if (IsCoopProgram() && (m_stateFlags & PF_ON_MOUNTED_GUN)) {
        CVector3 f = m_tmLocalToWorld.GetFront();
        const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
        if (length > 0.0f) f = f * (1.0f / length);
        return MathFunAtan2F(f.x, f.y);
    }
    return (m_stateFlags2 & PF2_FROZEN) ? m_deathHeading : m_heading;
}

void CPlayerObject::HandleControllerRemoved() {
    if (m_stateFlags2 & PF2_HOLSTERED) TriggerDeActivateMessages(&m_bsgoPlayer, false);
}
