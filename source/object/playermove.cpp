// The player's share of the scene's frame protocol: the pad becomes a velocity and flags
// (`BeginUpdate`), gravity and the tentative move (`AttemptUpdate`), the contacts (`OnCollision`), the
// solver (`Constrain`), the commit with its out-of-world guard (`CommitUpdate`); posture, ladders,
// jumps, forces, falls and the footstep and landing sounds.
#include "source/object/playerobject.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/noise.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/proptree.h"
#include "source/BOT/botobject.h"
#include "source/display/drawcontext.h"
#include "source/display/viewport.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/surfacetype.h"
#include "source/input/inputmanager.h"
#include "source/object/animatedplayer.h"
#include "source/object/hierobject.h"
#include "source/object/playerweapon.h"
#include "source/object/soldierobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/sound/soundevents.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/volume/cdb_image.h"
#include "source/volume/cdb_object.h"
#include "source/volume/collision.h"
#include "source/volume/fiber.h"
#include "source/weapons/weapon.h"

#include <algorithm>
#include <cmath>

namespace player_move {

// Input events the movement reads.
constexpr unsigned short kEventMove = 6;
constexpr unsigned short kEventStrafe = 7;
constexpr unsigned short kEventJump = 10;
constexpr unsigned short kEventCrouch = 11;
constexpr unsigned short kEventRecentre = 20;
constexpr unsigned short kEventHint = 113;

constexpr float kAxisScale = 1.0f / 127.0f;
constexpr float kProbeBelow = 0.05f;
constexpr float kAirControl = 0.1f;
constexpr float kLadderUp = 0.041708f;
constexpr float kLadderDown = 0.025025f;
constexpr float kCrouchedScale = 0.25f;
constexpr float kSlideDamping = 0.99f;
constexpr float kSlideFloor = 0.01f;
constexpr float kFallDamagePerUnit = 5.0f;
constexpr float kForceZLimit = 0.21f;
constexpr float kFallSpeedLimit = 0.3f;
constexpr float kFloorNormalZ = 0.642f;
constexpr float kSlopeNormalZ = 0.01f;
constexpr float kStillSpeedSquared = 4.0e-6f;
constexpr float kHeadBumpNormalZ = -0.28f;
constexpr float kHeadBumpDepth = -0.02f;
constexpr float kPostureRate = 0.04f;
constexpr float kFallSoundHeight = 0.25f;
constexpr float kStillFootstepSpeedSquared = 1.0e-5f;
constexpr int kNoisePlayerStep = 48;
// A co-op rider beside the partner on the vehicle's gun: the pitch cap, and the yaw range used
// once the vehicle's heading reaches 3.0.
constexpr float kRiderPitchCap = 0.75f;
constexpr float kRiderTurnedHeading = 3.0f;
constexpr float kRiderTurnedLow = -6.1f;
constexpr float kRiderTurnedHigh = -3.1f;
// Riding together: the partner is in view while f . d is below this (about 80 degrees).
constexpr float kPartnerInView = -0.17f;
constexpr float kPi = 3.14159265f;
constexpr s32 kOpCodesRecordType = 4;

// Foley codes of the player's sounds.
constexpr int kFoleyJump = 0;
constexpr int kFoleyStop = 4;
constexpr int kFoleyLandA = 9;
constexpr int kFoleyHardLanding = 18;
constexpr int kFoleyLandB = 20;

void* EventWord(s32 value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<u32>(value)));
}

float HorizontalSpeed(const CVector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The scene's world node and its type-0 volume (the level geometry); null without a world.
IVolume* WorldVolume(const ISceneNode& player, ISceneNode*& world) {
    CScene* scene = player.GetScene();
    world = scene ? scene->GetWorld() : nullptr;
    return world ? world->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0) : nullptr;
}

// Whether a segment from `top` straight down to z `bottomZ` meets the level, pass-through surfaces
// left out as the player's own contacts leave them out.
bool SegmentHitsWorld(ISceneNode& player, const CVector3& top, float bottomZ) {
    ISceneNode* world = nullptr;
    IVolume* volume = WorldVolume(player, world);
    if (!volume) return false;
    CCollision probe;
    probe.SetNodes(&player, world);
    const CVolFiber fiber(top, CVector3(top.x, top.y, bottomZ));
    CCDBObject::DisablePassThru(true);
    const bool hit = fiber.TestCollision(*volume, probe, false) == CLSN_STATE_CONTACT;
    CCDBObject::DisablePassThru(false);
    return hit;
}

// An op-code sound of the player's own (no position): the record type, the code, the surface sound
// index and the player flag.
void SendFoley(int code, int surface) {
    AEMS_OPCODESEVENT1 record{};
    record.m_words[0] = kOpCodesRecordType;
    record.m_words[1] = code;
    record.m_words[2] = surface;
    record.m_words[3] = 1;
    OpCodesSoundEvent(&record).SendEvent();
}

} // namespace player_move

using namespace player_move;

// --- BeginUpdate ---------------------------------------------------------------------------------

void CPlayerObject::BeginUpdate(float dt) {
    const unsigned char pad = static_cast<unsigned char>(GetPlayerIndex());
    const bool multiplayer = g_bInMultiplayerMode != 0;
    const bool inputEnabled = (m_stateFlags2 & PF2_INPUT_ENABLED) != 0;
    const bool attached = (m_stateFlags & PF_ATTACHED) != 0;

    // The mounted gun's muzzles that fired count per frame.
    m_stateFlags2 &= ~3u;
    // Co-op covering fire ages while it is on record.
    if (m_firedFlag && IsCoopPlay()) m_timeSinceFired += dt;

    // 1. The first-person weapons do not update their light volumes themselves.
    m_lastHorizontalSpeed = HorizontalSpeed(m_worldVelocity);
    ReadLookSettings();
    for (const auto& entry : m_weaponIds)
        if (entry.second) entry.second->m_lightVolumes.Update(dt);

    // 2. Ground probe: from the reference point to just below the capsule.
    bool onGround = false;
    if (!(m_stateFlags & PF_CLIMBING)) {
        const CVector3 p = m_tmLocalToWorld.GetPos();
        onGround = SegmentHitsWorld(*this, p, p.z - m_capsuleRadius - kProbeBelow) || (m_stateFlags & PF_GROUNDED);
    }

    // 3.
    if (g_inputMgr.GetValue(pad, kEventRecentre) != 0) {
        if (m_stateFlags & PF_ON_MOUNTED_GUN)
            m_gunPitch = 0.0f;
        else if (inputEnabled)
            m_pitch = 0.0f;
    }

    // 4.
    bool jump = g_inputMgr.GetValue(pad, kEventJump) != 0;
    if (jump && g_cheats.IsOn(CHEAT_SLOW_MOTION_JUMP)) SlowKVT_Start(0.0f, 450.0f, 60.0f, 0.1f, nullptr);

    // 5.
    AdvanceFieldOfView(dt);

    // 6.
    if (multiplayer && m_fireDelay > 0) m_fireDelay = std::max(0, m_fireDelay - MathFunTruncToInt(dt));

    // 7.
    UpdateAimMode(onGround);
    UpdateFieldOfViewTarget(dt);

    // 8. Crouch.
    if (IsCoopPlay()) {
        UpdateCoopCrouch(g_inputMgr.GetValue(pad, kEventCrouch) > 0 && inputEnabled && (onGround || attached));
    } else if ((m_stateFlags & PF_CROUCHED) && !(m_stateFlags2 & PF2_CAN_CROUCH)) {
        BeginStand();
    } else if (g_inputMgr.GetValue(pad, kEventCrouch) != 0 && inputEnabled && (onGround || attached)) {
        if (m_stateFlags & PF_CROUCHED)
            BeginStand();
        else
            BeginCrouch();
    }

    // 9-10. On a gun the view sits at the gun's view node.
    UpdateEyeHeightServo(dt, onGround);
    if (!(m_stateFlags & PF_ON_MOUNTED_GUN)) m_cameraOffset.z = m_eyeHeight + 0.1f;

    // 11. Look, then movement by mode: mounting, on a mounted gun, aim mode, or normal.
    UpdateLookRates(dt);
    UpdateCoopRider();
    const bool aiming = (m_stateFlags & PF_AIM_MODE) && inputEnabled;
    if (onGround && !aiming && !(m_stateFlags & (PF_MOUNTING | PF_ON_MOUNTED_GUN))) m_stateFlags &= ~PF_LAUNCHED;
    if (m_stateFlags & PF_MOUNTING) {
        // No movement or look input: the local velocity is left as it is.
        CompleteMounting();
        jump = false;
    } else if (m_stateFlags & PF_ON_MOUNTED_GUN) {
        TurnMountedGun(dt);
        jump = false;
    } else if (aiming) {
        AimModeMovement();
        jump = false;
    } else if (attached) {
        m_localVelocity.Set(0.0f, 0.0f, 0.0f);
    } else {
        const float speedScale = multiplayer ? MP_SPEED_SCALE : 1.0f;
        const float s = static_cast<float>(g_inputMgr.GetValue(pad, kEventStrafe)) * kAxisScale;
        const float f = -static_cast<float>(g_inputMgr.GetValue(pad, kEventMove)) * kAxisScale;
        bool walking = false;
        if (m_stateFlags & PF_CLIMBING) {
            m_localVelocity.x = s * PHYS_STRAFESPEED * speedScale * 0.1f;
            m_localVelocity.y *= 0.5f;
            float z = m_pitch < 0.0f ? f : -f;
            z *= z > 0.0f ? kLadderUp : kLadderDown;
            m_localVelocity.z = z;
            if (jump) m_stateFlags &= ~PF_CLIMBING;
        } else if (m_stateFlags & (PF_LAUNCHED | PF_ON_PATH)) {
            // Under a force or a jump: the velocity is left alone until landing. On a scripted
            // path the path sets it (the stick would stop the walk at every frame's first step).
        } else if (!onGround) {
            m_localVelocity.x += s * PHYS_STRAFESPEED * kAirControl * speedScale;
            m_localVelocity.y += f * PHYS_STRAFESPEED * kAirControl * speedScale;
            const float cap = PHYS_RUNSPEED * speedScale;
            const float speed = HorizontalSpeed(m_localVelocity);
            if (speed > cap) {
                m_localVelocity.x *= cap / speed;
                m_localVelocity.y *= cap / speed;
            }
            walking = true;
        } else {
            m_localVelocity.x = s * PHYS_STRAFESPEED * speedScale;
            m_localVelocity.y = f * PHYS_RUNSPEED * speedScale;
            m_speedDamping = 1.0f;
            walking = true;
        }
        if (walking) {
            if (m_stateFlags & PF_GROUNDED) {
                m_localVelocity.z = 0.0f;
            } else if (m_stateFlags & PF_SLIDING) {
                if (m_speedDamping > kSlideFloor)
                    m_speedDamping = std::max(kSlideFloor, m_speedDamping * std::pow(kSlideDamping, dt));
                m_localVelocity.x *= m_speedDamping;
                m_localVelocity.y *= m_speedDamping;
            }
        }
        if ((m_stateFlags & PF_CROUCHED) && onGround) {
            m_localVelocity.x *= kCrouchedScale;
            m_localVelocity.y *= kCrouchedScale;
        }
    }

    // 12. Fall tracking and falling damage.
    float fallHeight = 0.0f;
    const float z = m_tmLocalToWorld.GetPos().z;
    if (!attached && !(m_stateFlags & (PF_GROUNDED | PF_MOUNTING | PF_ON_MOUNTED_GUN | PF_CLIMBING | PF_FALLING)) &&
        !(m_localVelocity.z > 0.0f)) {
        m_fallStart = z;
        m_stateFlags |= PF_FALLING;
    } else if ((m_stateFlags & PF_FALLING) && (onGround || (m_stateFlags & PF_SLIDING))) {
        m_stateFlags &= ~PF_FALLING;
        fallHeight = m_fallStart - z;
        if (fallHeight > FALL_DAMAGE_HEIGHT) {
            if (IsInvincible()) {
                TriggerScriptEvent(EVENT_FALL_DAMAGE, EventWord(0), false);
            } else if (m_stateFlags2 & PF2_FALLING_DAMAGE) {
                const s32 damage = MathFunTruncToInt((fallHeight - FALL_DAMAGE_HEIGHT) * kFallDamagePerUnit);
                if (damage != 0) {
                    for (unsigned marker : {1u, 3u, 4u, 2u})
                        m_hud.AddHitDirection(marker);
                    g_inputMgr.SetFeedback(pad, 11, 0, 3.0f, 0.15f);
                    TriggerScriptEvent(EVENT_FALL_DAMAGE, EventWord(damage), false);
                }
            }
        }
    }

    // 13. Pending force.
    if ((m_stateFlags & PF_FORCE_PENDING) && !attached) {
        m_stateFlags &= ~PF_FORCE_PENDING;
        m_stateFlags |= PF_LAUNCHED;
        CMatrix inverse;
        inverse.FastInverse(m_tmLocalToWorld);
        m_localVelocity += inverse.TransformVector(m_force);
        m_localVelocity.z = std::clamp(m_localVelocity.z, -kForceZLimit, kForceZLimit);
    }

    // 14. Jump.
    if (onGround && jump && !attached && !(m_stateFlags & (PF_CROUCHED | PF_HEIGHT_TRANSITION))) {
        TriggerScriptEvent(EVENT_JUMP, nullptr, false);
        m_localVelocity.z += PHYS_JUMPSPEED;
        if (m_stateFlags & PF_LAUNCHED) m_localVelocity.z = std::clamp(m_localVelocity.z, -kForceZLimit, kForceZLimit);
    } else {
        jump = false;
    }

    // 15. A player standing up cannot walk.
    if ((m_stateFlags & PF_HEIGHT_TRANSITION) && m_eyeHeightRate > 0.0f && !attached) {
        m_localVelocity.x = 0.0f;
        m_localVelocity.y = 0.0f;
    }

    // 16-17.
    if (m_stateFlags2 & PF2_HALT) Halt();
    m_worldVelocity = m_tmLocalToWorld.TransformVector(m_localVelocity);

    // 18. Dying or dead: no walking, but falling goes on. Once the sequence is over a co-op player
    // waits for its revival.
    if (m_deathTimer > 0.0f || (m_stateFlags2 & PF2_FROZEN)) {
        m_localVelocity.x = m_localVelocity.y = 0.0f;
        m_worldVelocity.x = m_worldVelocity.y = 0.0f;
        if (IsDying())
            UpdateDeathSequence(dt);
        else if (IsCoopPlay())
            UpdateRespawnTimer(dt);
    }

    // 19.
    if ((multiplayer || g_bCoopMultiplayer) && m_spawnProtection > 0.0f) m_spawnProtection -= dt;

    // 20. The co-op firing counter reads non-zero for a while after a shot or a grenade.
    UpdateWeaponButtons(dt);
    if (IsCoopPlay() && m_firingCounter != 0) --m_firingCounter;

    // 21. Movement state: it changes only when the speed does, except that stopping always counts.
    if (!(m_stateFlags2 & PF2_FROZEN)) {
        const float v = HorizontalSpeed(m_worldVelocity);
        int state = m_movementState;
        if (attached && IsCoopPlay() && v == m_lastHorizontalSpeed) {
            // A co-op rider that keeps its speed tells its script every frame that it stands.
            state = m_movementState = 0;
            TriggerScriptEvent(EVENT_MOVEMENT_STATE, EventWord(0), false);
        } else if (v == m_lastHorizontalSpeed) {
            if (!(v > STAND_TO_WALK_TRANSITION)) state = 0;
        } else if (v > WALK_TO_RUN_TRANSITION) {
            state = 2;
        } else if (v > STAND_TO_WALK_TRANSITION) {
            state = 1;
        } else {
            state = 0;
        }
        if (state != m_movementState) {
            m_movementState = state;
            const CVector3 p = m_tmLocalToWorld.GetPos();
            DebugMsg("player %d: movement state %d at (%.2f, %.2f, %.2f)\n", GetPlayerIndex(), state, p.x, p.y, p.z);
            TriggerScriptEvent(EVENT_MOVEMENT_STATE, EventWord(state), false);
        }
    }

    // 22. The grenade fires from the eye along the view.
    if (m_pGrenade) {
        m_pGrenade->Update(dt, false);
        CVector3 origin, forward;
        m_camera.GetPosition(origin);
        m_camera.GetForward(forward);
        m_pGrenade->SetFireOrigin(origin);
        m_pGrenade->SetFireDirection(forward);
    }

    // 23.
    TestLookatTrigger();

    // 24.
    m_lastPosition = m_tmLocalToWorld.GetPos();
    m_eyeHeight = m_localCapsule.GetLine().end.z;

    // 26-27.
    PlaySounds(onGround, jump, fallHeight, dt);
    if (!multiplayer && !g_bCoopMultiplayer && g_inputMgr.GetValue(pad, kEventHint) != 0) DisplayHint();
    // Co-op: the same button selects the messages of the trigger the player stands in.
    if (IsCoopPlay() && (m_stateFlags2 & PF2_TRIGGERS_PROXIMITY) && g_inputMgr.GetValue(pad, kEventHint) != 0)
        TriggerSelectMessages(&m_bsgoPlayer);

    // The AI's shadow of the player takes the player's place for this frame.
    if (m_pAIObject) m_pAIObject->PreUpdate();
}

void CPlayerObject::UpdateAI(float dt) {
    if (m_pAIObject) m_pAIObject->Update(dt);
}

void CPlayerObject::UpdateCoopRider() {
    if (!(m_stateFlags & PF_ATTACHED)) return;
    const CPlayerObject* partner = CoopPartner();
    if (!partner) return;

    // Beside the partner on the vehicle's gun: the view keeps to the vehicle's side, below the cap.
    if ((partner->m_stateFlags & PF_MECH_MOUNTED) && !(m_stateFlags & PF_MECH_MOUNTED))
        if (const CHierObject* vehicle = partner->GetMountedOwner()) {
            const CVector3 a = vehicle->m_matrix.GetRight();
            const float h = MathFunAtan2F(a.x, a.y);
            m_pitch = std::min(m_pitch, kRiderPitchCap);
            if (h >= kRiderTurnedHeading)
                m_heading = std::clamp(m_heading, kRiderTurnedLow, kRiderTurnedHigh);
            else if (std::isfinite(h))
                m_heading = std::clamp(m_heading, h - kPi, h);
        }

    // Riding together: with the partner in view the turn that brought it there goes no further
    // (this frame's turn is held back); turning back is free.
    if (!(m_stateFlags2 & PF2_RIDING_TOGETHER)) return;
    CVector3 f = m_tmLocalToWorld.GetFront();
    CVector3 d = m_tmLocalToWorld.GetPos() - partner->m_tmLocalToWorld.GetPos();
    const float fl = f.Length(), dl = d.Length();
    const float facing = fl > 0.0f && dl > 0.0f ? f.Dot(d) / (fl * dl) : 0.0f;
    if (!(facing < kPartnerInView)) {
        m_facingTurnSign = 0.0f;
        return;
    }
    if (m_facingTurnSign == 0.0f) m_facingTurnSign = m_yawRate;
    if (m_yawRate * m_facingTurnSign > 0.0f) m_yawRate = 0.0f;
}

// --- sub-steps -----------------------------------------------------------------------------------

void CPlayerObject::AttemptUpdate(float dt) {
    m_stepTime = dt;
    const bool attached = (m_stateFlags & PF_ATTACHED) != 0;
    if (!(m_stateFlags & PF_ON_MOUNTED_GUN) && !attached && IsMovementLocked()) {
        // Held in place: it may turn, but stays where the last update left it.
        AttemptUpdateFacing(dt);
        CMatrix m;
        m.BuildRotZ(m_heading);
        m.SetPos(m_lastPosition);
        m_tmLocalToWorld = m;
    } else if (!(m_stateFlags & PF_ON_MOUNTED_GUN) && !attached) {
        if ((m_stateFlags & PF_GRAVITY) && !(m_stateFlags & PF_GROUNDED) && !(m_stateFlags & PF_LEANING))
            m_worldVelocity.z = std::clamp(m_worldVelocity.z + PLAYER_GRAVITY * dt, -kFallSpeedLimit, kFallSpeedLimit);
        const CVector3 displacement = m_worldVelocity * dt;
        AttemptUpdateFacing(dt);
        CMatrix m;
        m.BuildRotZ(m_heading + m_shakeYaw);
        m.SetPos(m_lastPosition + displacement);
        m_tmLocalToWorld = m;
    } else if (m_stateFlags & PF_ON_MOUNTED_GUN) {
        AttemptUpdateFacing(dt);
    } else if (m_stateFlags2 & PF2_INPUT_ENABLED) {
        // Riding a carrier with its own view control: it sits at the seat and turns with the
        // carrier (outside aim mode), the carrier's turn of the step taken once.
        const bool aiming = (m_stateFlags & PF_AIM_MODE) != 0;
        if (!aiming) m_heading += m_seatYawChange;
        CMatrix m;
        m.BuildRotZ(m_heading + m_shakeYaw);
        m.SetPos(m_seatPosition);
        m_tmLocalToWorld = m;
        if (m_aimAdjust.IsEnabled()) {
            // Aim assist draws the view onto its point from where the camera looks now.
            CMatrix eye;
            eye.Multiply(m_tmCameraOffset, m_tmLocalToWorld);
            m_camera.SetTMLocalToWorld(eye);
            float yaw = 0.0f, pitch = 0.0f;
            m_aimAdjust.UpdatePlayer(yaw, pitch, m_camera);
            m_heading -= yaw;
            m_pitch -= pitch;
        }
        if (!aiming && m_unhingedPitch) m_pitch += m_seatPitchOffset;
        m_seatYawChange = m_seatPitchOffset = 0.0f;
        AttemptUpdateFacing(dt);
        m_tmLocalToWorld.SetPos(m_seatPosition);
    }
    UpdateHeight(dt);
    UpdateCollisionVolumes();
    m_constraints.Clear();
    m_stateFlags &= ~(PF_SLIDING | PF_GROUNDED | PF_TOUCHED);
    m_bestFloorZ = 0.0f;
}

void CPlayerObject::UpdateHeight(float dt) {
    float h = m_eyeHeight + m_eyeHeightRate * dt;
    if (h > STANDING_EYE_HEIGHT) {
        h = STANDING_EYE_HEIGHT;
        m_stateFlags &= ~PF_HEIGHT_TRANSITION;
    } else if (h < LOWEST_EYE_HEIGHT) {
        h = LOWEST_EYE_HEIGHT;
        m_stateFlags &= ~PF_HEIGHT_TRANSITION;
    }
    const float bottom = (m_stateFlags & PF_LEANING) ? std::min(0.5f * m_capsuleRadius, h) : 0.0f;
    SetSegment(bottom, h);
    m_eyeHeight = h;
}

void CPlayerObject::UpdateCollisionVolumes() {
    m_worldCapsule.TransformedCopy(m_localCapsule, m_tmLocalToWorld);
    m_worldBox.TransformedCopy(m_localBox, m_tmLocalToWorld);
    CVector3 min, max;
    m_worldCapsule.GetExtents(min, max);
    SetExtents(min.x, max.x, min.y, max.y);
}

void CPlayerObject::OnCollision(const CCollision& c) {
    const bool playerIsA = c.GetNodeA() == this;
    ISceneNode* other = playerIsA ? c.GetNodeB() : c.GetNodeA();
    if (!other) return;
    // An inactive bot (state value 0) is not there for the player.
    if (g_bInMultiplayerMode && !IsCoopProgram())
        if (const CSoldierObject* bot = other->AsBotObject(); bot && bot->IsOutOfPlay()) return;
    if (other->GetCollisionId() == CLSN_PICKUP) {
        HitPickup(other->AsStaticObject());
        return;
    }
    if (other->AsBullet()) return;

    const bool soldier = other->AsSoldierObject() != nullptr;
    const bool still = m_localVelocity.LengthSquared() <= kStillSpeedSquared;
    const int firstWorld = m_constraints.m_worldConstraints.size();
    if (!(soldier && still)) m_constraints.AddConstraints(c, playerIsA);
    bool bumped = false;

    if (!soldier && !other->AsPlayerObject()) {
        const bool world = other->AsWorldObject() != nullptr;
        for (const SClsnContact* contact = c.GetContacts(); contact; contact = contact->m_pNext) {
            if (!(contact->m_depth < 0.0f)) continue;
            const float rawZ = contact->m_normal.z;
            const float n = playerIsA ? -rawZ : rawZ;
            const CDBTri* triangle = world ? SClsnContact::UserPointer<const CDBTri>(contact->m_userData) : nullptr;
            if (n > kFloorNormalZ) {
                m_stateFlags |= PF_GROUNDED;
            } else if (triangle && CSurfaceType::IsClimbable(triangle->surface, triangle->UsesTable2()) &&
                       rawZ > kSlopeNormalZ) {
                m_stateFlags |= PF_GROUNDED;
            } else if (n > kSlopeNormalZ) {
                m_stateFlags |= PF_SLIDING;
            }
            if (world && rawZ > m_bestFloorZ) {
                m_bestFloorZ = rawZ;
                m_surfaceSound = triangle ? CSurfaceType::GetSoundIndex(triangle->surface, triangle->UsesTable2())
                                          : DEFAULT_SURFACE_SOUND;
                // The body others see steps on the same floor.
                if (g_bInMultiplayerMode && m_pAnimatedPlayer)
                    m_pAnimatedPlayer->m_footstepSurface = static_cast<u16>(m_surfaceSound);
            }
            // Head bump: the rising eye meets a ceiling and goes back down.
            if (m_eyeHeightRate > 0.0f && rawZ < 0.0f && (rawZ < kHeadBumpNormalZ || contact->m_depth < kHeadBumpDepth)) {
                m_eyeHeightRate = -m_eyeHeightRate;
                UpdateHeight(m_stepTime);
                if ((m_stateFlags & PF_HEIGHT_TRANSITION) && (m_stateFlags2 & PF2_CAN_CROUCH))
                    BeginCrouch();
                else
                    m_eyeHeightRate = 0.0f;
                bumped = true;
            }
        }
    }
    // The lowered eye answers the ceiling: pushing the body down as well would press it into the
    // floor, fail the solve and halt the player (and its posture) halfway.
    if (bumped)
        for (int i = m_constraints.m_worldConstraints.size() - 1; i >= firstWorld; --i)
            if (m_constraints.m_worldConstraints[i].nz < 0.0f) m_constraints.m_worldConstraints.erase(i);
    m_stateFlags |= PF_TOUCHED;
}

bool CPlayerObject::Constrain(float) {
    m_stateFlags2 &= ~PF2_HALT;
    if (m_stateFlags & (PF_ON_MOUNTED_GUN | PF_ATTACHED)) return true;
    const float w = (m_stateFlags & PF_LEANING) ? 0.0f : 1.0f;
    const bool ok = m_constraints.SatisfyConstraints(m_tmLocalToWorld, 1.0f, w, w);
    if (!ok) m_stateFlags2 |= PF2_HALT;
    // The correction moves the player at most 0.3 per tick.
    if (m_stepTime > 0.0f) {
        CVector3 move = m_tmLocalToWorld.GetPos() - m_lastPosition;
        const float limit = MAX_CORRECTION_PER_TICK * m_stepTime;
        const float length = move.Length();
        if (length > limit) {
            move *= limit / length;
            m_tmLocalToWorld.SetPos(m_lastPosition + move);
        }
        if (m_worldVelocity.z > 0.0f && move.z < 0.0f) m_worldVelocity.z = 0.0f;
    }
    if (ok) {
        CMatrix inverse;
        inverse.FastInverse(m_tmLocalToWorld);
        m_localVelocity = inverse.TransformVector(m_worldVelocity);
    } else {
        m_localVelocity.Set(0.0f, 0.0f, 0.0f);
        m_worldVelocity.Set(0.0f, 0.0f, 0.0f);
    }
    UpdateCollisionVolumes();
    return ok;
}

void CPlayerObject::CommitUpdate() {
    if (g_bInMultiplayerMode || g_bCoopMultiplayer) UpdateBody();
    if (m_stateFlags & PF_ATTACHED) {
        UpdateAttachedView();
    } else {
        // The out-of-world guard: a move that leaves no level anywhere below is refused.
        const CVector3 base = (m_stateFlags & PF_LEANING) ? m_leanAnchor : m_tmLocalToWorld.GetPos();
        ISceneNode* world = nullptr;
        if (WorldVolume(*this, world) &&
            !SegmentHitsWorld(*this, CVector3(base.x, base.y, base.z + m_capsuleRadius), OUT_OF_WORLD_DEPTH)) {
            // Grounded is set before the move is rebuilt, which clears it with the step's other
            // contact flags: the next step finds the floor again by its contacts.
            m_localVelocity.Set(0.0f, 0.0f, 0.0f);
            m_worldVelocity.Set(0.0f, 0.0f, 0.0f);
            m_stateFlags |= PF_GROUNDED;
            AttemptUpdate(0.0f);
            return;
        }
    }
    if (m_stateFlags2 & PF2_HALT) {
        m_localVelocity.Set(0.0f, 0.0f, 0.0f);
        m_worldVelocity.Set(0.0f, 0.0f, 0.0f);
    }
    m_lastPosition = m_tmLocalToWorld.GetPos();
    m_eyeHeight = m_localCapsule.GetLine().end.z;
}

void CPlayerObject::UpdateAttachedView() {
    // The carrier moved after the game loop's camera pass: the view follows it here.
    PlacePlayerCamera(*this, m_stepTime);
    m_aimAdjust.UpdateTarget(m_camera);
    if (m_stateFlags2 & PF2_WEAPON_HIDDEN) return;
    if (CPlayerWeaponObject* weapon = GetCurrentPlayerWeapon()) {
        weapon->UpdateWeaponTransforms();
        weapon->UpdateMuzzleFlash();
    }
    if (m_pGrenade) {
        CVector3 origin, forward;
        m_camera.GetPosition(origin);
        m_camera.GetForward(forward);
        m_pGrenade->SetFireOrigin(origin);
        m_pGrenade->SetFireDirection(forward);
    }
}

void CPlayerObject::PostUpdate(float dt) {
    UpdateMountedWeapon(dt);
}

void CPlayerObject::Draw(CDrawContext& context) {
    // The player draws no body of its own; its weapons draw themselves, the mounted gun's flash here.
    const CViewport* viewport = context.GetViewport();
    if (g_bInMultiplayerMode && viewport && viewport->m_index == m_viewportIndex)
        m_tmViewProjection = context.GetTMWorldToClip();
    UpdateScopedFlag();
    DrawMountedMuzzleFlash(context);
}

void CPlayerObject::Halt() {
    m_localVelocity.Set(0.0f, 0.0f, 0.0f);
    m_worldVelocity.Set(0.0f, 0.0f, 0.0f);
    m_eyeHeightRate = 0.0f;
}

void CPlayerObject::ApplyForceTo(const CVector3& direction, float magnitude) {
    m_stateFlags |= PF_FORCE_PENDING;
    CVector3 d = direction;
    d.Normalize();
    m_force = d * (magnitude * (1.0f / 512.0f));
}

// --- posture -------------------------------------------------------------------------------------

void CPlayerObject::UpdateCoopCrouch(bool pressed) {
    if ((m_stateFlags & PF_CROUCHED) && !(m_stateFlags2 & PF2_CAN_CROUCH)) {
        // A co-op player stays down where it may no longer crouch; one ducking for its partner
        // stands up out of the platform. (Toggling a platform that is not up would raise and
        // lower it on alternate frames.)
        if (m_insideCrouchAction && m_shoulderClimbPlatformActive) ToggleShoulderClimbDuck();
        return;
    }
    if (!pressed) return;
    if (m_insideCrouchAction) {
        ToggleShoulderClimbDuck();
        return;
    }
    if (m_shoulderClimbPlatformActive || m_forcedCrouch) return;
    if (m_stateFlags & PF_CROUCHED)
        BeginStand();
    else
        BeginCrouch();
}

void CPlayerObject::BeginStand() {
    m_eyeHeightRate = kPostureRate;
    m_stateFlags &= ~PF_CROUCHED;
    m_stateFlags |= PF_HEIGHT_TRANSITION;
}

void CPlayerObject::BeginCrouch() {
    if (!(m_stateFlags2 & PF2_CAN_CROUCH)) return;
    m_eyeHeightRate = -kPostureRate;
    m_stateFlags |= PF_CROUCHED | PF_HEIGHT_TRANSITION;
}

void CPlayerObject::StartPlayerCrouched() {
    m_eyeHeight = 0.0f;
    m_stateFlags |= PF_CROUCHED;
    m_stateFlags &= ~PF_HEIGHT_TRANSITION;
    SetSegment(0.0f, 0.0f);
    m_worldCapsule.TransformedCopy(m_localCapsule, m_tmLocalToWorld);
}

// --- sounds --------------------------------------------------------------------------------------

void CPlayerObject::PlaySounds(bool onGround, bool jumped, float fallHeight, float dt) {
    if (m_surfaceSound == 0) m_surfaceSound = DEFAULT_SURFACE_SOUND;
    const int surface = m_surfaceSound;
    if (jumped) SendFoley(kFoleyJump, surface);
    if (fallHeight > kFallSoundHeight) {
        if (fallHeight <= FALL_DAMAGE_HEIGHT) {
            m_landingCountdown = 1;
        } else {
            SendFoley(kFoleyHardLanding, surface);
            SendFoley(kFoleyHardLanding, surface);
            SendFoley(kFoleyLandA, surface);
            SendFoley(kFoleyLandB, surface);
            m_landingCountdown = 10;
        }
        MakeNoise(this, kNoisePlayerStep, 0.5f, 1);
    }
    if (m_landingCountdown > 0) {
        m_landingCountdown -= MathFunTruncToInt(dt + 0.5f);
        if (m_landingCountdown <= 0) {
            SendFoley(kFoleyLandA, surface);
            SendFoley(kFoleyLandB, surface);
            m_landingCountdown = 0;
        }
    }
    if (g_bInMultiplayerMode) return;

    const bool coop = g_bCoopMultiplayer != 0;
    const bool footing = onGround || (m_stateFlags & PF_CLIMBING);
    const float speedSquared = m_worldVelocity.x * m_worldVelocity.x + m_worldVelocity.y * m_worldVelocity.y;
    if (speedSquared < kStillFootstepSpeedSquared || (m_stateFlags & PF_ON_PATH)) {
        if (m_footstepTimer > 0.0f && footing) {
            if (!coop) SendFoley(kFoleyStop, surface);
            MakeNoise(this, kNoisePlayerStep, 0.0f, 1);
        }
        m_footstepTimer = 0.0f;
        m_stateFlags2 |= PF2_FIRST_STEP;
        return;
    }
    const float speed = std::sqrt(speedSquared);
    const float share = std::clamp(speed / PLAYERS_VELOCITY_SOUND_RATE, 0.0f, 1.0f);
    if (m_footstepTimer > 0.0f) {
        m_footstepTimer -= dt / 59.94f;
        if (m_footstepTimer > 0.0f) return;
    }
    m_footstepTimer = ((m_stateFlags2 & PF2_FIRST_STEP) || (m_stateFlags & PF_CLIMBING)) ? 0.37f : 1.32f - share;
    if (footing) {
        if (!coop) SendFoley(MathFunTruncToInt(share * 4.0f + 4.5f), surface);
        m_stateFlags2 &= ~PF2_FIRST_STEP;
        const float ratio = speed / PHYS_RUNSPEED;
        MakeNoise(this, kNoisePlayerStep, 2.0f * ratio * ratio, 1);
    }
}
