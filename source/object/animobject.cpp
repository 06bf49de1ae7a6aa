// Animated objects: set-up, states, callbacks and steering, events, destruction, and the soldier
// as the Lua bindings reach it.
#include "source/object/animobject.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/display/charactershadow.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/system/lua.h"

#include <cmath>
#include <cstring>

CScreen* CAnimObject::s_pScreen = nullptr;
bool CSoldierObject::s_bClassReady = false;

namespace {

int LuaWeaponType(CSoldierObject* soldier) {
    return soldier->GetCurrentWeaponType();
}

// The checks come before the first write, so a false result leaves `out` as the caller had it.
bool LuaScriptData(CSoldierObject* soldier, LUAScriptData* out) {
    const BSObject* script = soldier->GetScriptObject();
    if (!script || !script->m_pGameObject) return false;
    BSGO_Basic* gameObject = script->m_pGameObject.Get();
    if (!gameObject->GetScriptData()) return false;
    out->posture = static_cast<s32>(gameObject->GetScriptWord(BSGO_SOLDIER_WORD_POSTURE));
    out->lastBulletType = static_cast<s32>(gameObject->GetScriptWord(BSGO_SOLDIER_WORD_LAST_BULLET_TYPE));
    out->lastHitLocation = static_cast<s32>(gameObject->GetScriptWord(BSGO_SOLDIER_WORD_LAST_HIT_LOCATION));
    out->lastHitIntensity = static_cast<s32>(gameObject->GetScriptWord(BSGO_SOLDIER_WORD_LAST_HIT_INTENSITY));
    return true;
}

float LuaStateVariable(CSoldierObject* soldier, const char* name) {
    return soldier->GetValue(name);
}

BSObject* LuaScriptObject(CSoldierObject* soldier) {
    return soldier->GetScriptObject();
}

BSObject* LuaCreateScriptObject(const char* className) {
    BSObject* object = nullptr;
    // CreateBSObject reports success as 0; another result becomes a null object for the script
    // side.
    return CreateBSObject(className, &object, nullptr, nullptr, nullptr) == 0 ? object : nullptr;
}

void LuaTriggerEvent(BSObject* object, unsigned short event, void* data, BSObject* sender, bool force) {
    BSObjectTriggerEvent(object, event, data, sender, force);
}

void LuaBeginHurtling(CSoldierObject* soldier) {
    soldier->BeginHurtling();
}

// Entries are matched by position, so their order has to follow the fields of LUASoldierLinks. The
// table has static storage because InitClass hands out its address.
constexpr LUASoldierLinks kLuaLinks = {
    LuaWeaponType,         LuaScriptData,   LuaStateVariable, LuaScriptObject,
    LuaCreateScriptObject, LuaTriggerEvent, LuaBeginHurtling,
};

} // namespace

namespace anim_object_detail {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

// The heading of a direction in the plane: 0 along +y, growing counter-clockwise.
float HeadingOf(float dx, float dy) {
    // The swapped and negated arguments move zero to +y: (0, 1) gives 0, (-1, 0) gives pi/2 and
    // (1, 0) gives -pi/2. MoveTo and Yaw rotate in the same sense, so these headings compare
    // directly with m_yaw.
    return std::atan2(-dx, dy);
}

} // namespace anim_object_detail

using anim_object_detail::HeadingOf;

void CAnimObject::InitClass(CScreen* screen) {
    s_pScreen = screen;
    CCharacterShadow::InitClass();
}

// Evaluation starts on the object's own choreographer; UseChoreographer can redirect
// m_pChoreographer later. The members given `this` receive it while the object is still being
// built.
CAnimObject::CAnimObject()
    : m_choreographer(this), m_pChoreographer(&m_choreographer), m_stateDone(this), m_opcodeHandler(this) {
    m_tmLocalToWorld.GetSlot(0);
    m_pinMatrix.GetSlot(0);
    // Both root poses start as unit quaternions, so a blend between them before the first
    // animation has valid rotations to work on.
    m_prevRootOrientation.Set(0.0f, 0.0f, 0.0f, 1.0f);
    m_rootOrientation.Set(0.0f, 0.0f, 0.0f, 1.0f);
    m_locationVolume.SetOwner(this);
}

// CleanUp nulls these pointers after freeing them, so a sphere it gave back is not freed again
// here.
CAnimObject::~CAnimObject() {
    FreeSphereVolume(m_pLocalVolume);
    FreeSphereVolume(m_pWorldVolume);
}

// Puts motion, steering and state flags back to their starting values. The mesh, skeleton, script
// object and volumes are left alone, so what was bound earlier survives.
void CAnimObject::Init() {
    m_tmLocalToWorld.GetSlot(0);
    m_yaw = m_prevYaw = m_turnRate = 0.0f;
    m_velocity.Set(0.0f, 0.0f, 0.0f);
    m_animDelta.Set(0.0f, 0.0f, 0.0f);
    m_prevPosition.Set(0.0f, 0.0f, 0.0f);
    m_adjustDisplacement.Set(0.0f, 0.0f, 0.0f);
    m_adjustTarget.Set(0.0f, 0.0f, 0.0f);
    m_adjustYaw = m_adjustTurn = 0.0f;
    m_adjustFacing = 0;
    m_adjustDuration = m_adjustTimeLeft = 0.0f;
    m_animMotionFraction = 1.0f;
    m_activeCallback = m_pendingCallback = ANIM_CALLBACK_NONE;
    m_locomotionType = LOCOMOTION_FORWARD;
    // This flag is what makes m_moveTarget valid; the stored point itself need not be cleared.
    m_hasMoveTarget = 0;
    m_pinned = 0;
    // Negative stands for no pin blend, the value SetAttached also restores.
    m_pinBlendTime = -1.0f;
    m_attached = 0;
    m_trackTarget = nullptr;
    m_rootMotionEnabled = 1;
    m_gravityEnabled = 1;
    m_groundDetection = 0;
    m_onFloor = 1;
    m_hurtling = 0;
    m_offGround = 0;
    m_falling = 0;
    m_animUpdated = 0;
    m_stateFree = 1;
    m_pChoreographer->SetOpcodeHandler(&m_opcodeHandler);
}

void CAnimObject::CleanUp() {
    FreeSphereVolume(m_pLocalVolume);
    FreeSphereVolume(m_pWorldVolume);
    m_pLocalVolume = m_pWorldVolume = nullptr;
}

void CAnimObject::UseChoreographer(Norv::Character::Choreographer* choreographer) {
    // Null goes back to the object's own choreographer. The handler is registered again because
    // each choreographer holds its own; without that, opcodes in the replacement's animations
    // would not reach this object.
    m_pChoreographer = choreographer ? choreographer : &m_choreographer;
    m_pChoreographer->SetOpcodeHandler(&m_opcodeHandler);
}

void CAnimObject::BindLocationCollision(Norv::Character::CollisionData* data) {
    m_pLocationCollision = data;
    m_locationVolume.Set(data);
}

int CAnimObject::SetAnimationState(const char* name, int eventOnDone) {
    if (!name) return 1;
    // The event is armed before the state is requested, so the task already carries it when the
    // choreographer receives it. One task object serves every state set this way, so a new call
    // replaces the previous event.
    m_stateDone.m_event = eventOnDone;
    m_pChoreographer->SetState(name, &m_stateDone, kStateBlend, nullptr);
    // SetMoveTarget passes m_stateName itself, and strncpy must not copy a buffer onto itself.
    if (name != m_stateName) {
        std::strncpy(m_stateName, name, sizeof(m_stateName) - 1);
        // strncpy writes no terminator when the name fills the space, so the last byte is set by
        // hand and a long name is cut.
        m_stateName[sizeof(m_stateName) - 1] = '\0';
    }
    return 0;
}

// The caller's task takes the place of m_stateDone, so finishing this state neither sets
// m_stateFree nor raises the armed event through it.
int CAnimObject::SetAnimationState(const char* name, Norv::Task* task) {
    if (!name) return 1;
    m_pChoreographer->SetState(name, task, kStateBlend, nullptr);
    return 0;
}

void CAnimObject::StateDone::OnMessage() {
    // Set before the event goes out, so a script reacting to it already finds the state free. It
    // is set even when no event is armed.
    m_pOwner->m_stateFree = 1;
    if (m_event < 0) return;
    if (BSObject* script = m_pOwner->GetScriptObject())
        BSObjectTriggerEvent(script, static_cast<unsigned short>(m_event), nullptr, nullptr, true);
}

// --- the choreography client ------------------------------------------------------------------------

void CAnimObject::MoveTo(const COORD3& delta, float yawDelta) {
    // While hurtling, the animation's motion is dropped and the last delta and turn rate stay, so
    // a thrown object keeps the velocity it was given.
    if (m_hurtling) return;
    if (m_rootMotionEnabled) {
        // Turns the step from the object's frame into world axes. At a yaw of pi/2, one unit
        // forward (0, 1) becomes (-1, 0).
        const float c = std::cos(m_yaw), s = std::sin(m_yaw);
        m_animDelta.x = c * delta.x - s * delta.y;
        m_animDelta.y = s * delta.x + c * delta.y;
        // With gravity on, the animation's vertical motion is ignored so that the two do not both
        // move the object in height.
        if (!m_gravityEnabled) m_animDelta.z = delta.z;
    }
    // Assigned even when root motion is off. In UpdateAnimCallback, adjusting adds to this value,
    // while pathing and tracking replace it.
    m_turnRate = yawDelta;
}

COORD3 CAnimObject::GetPosition() {
    const CVector3 p = m_tmLocalToWorld.GetPos();
    return {p.x, p.y, p.z};
}

void CAnimObject::StartAnimCallback(const float& duration) {
    // With nothing pending, a callback that is already running carries on into the new animation.
    if (m_pendingCallback == ANIM_CALLBACK_NONE) return;
    m_activeCallback = m_pendingCallback;
    m_pendingCallback = ANIM_CALLBACK_NONE;
    // The adjustment is spread over the length of the animation that starts now, which is why
    // StartAnimAdjust does not take a duration.
    if (m_activeCallback == ANIM_CALLBACK_ADJUSTING) m_adjustDuration = m_adjustTimeLeft = duration;
}

void CAnimObject::UpdateAnimCallback(const float& dt) {
    switch (m_activeCallback) {
    case ANIM_CALLBACK_PATHING:
    case ANIM_CALLBACK_PATHING_FACING: {
        // A target serves one update and is then cleared, so pathing needs a SetMoveTarget call
        // before each one. Without it the turn rate stays as the animation left it.
        if (m_hasMoveTarget) {
            const CVector3 p = m_tmLocalToWorld.GetPos();
            float wanted = HeadingOf(m_moveTarget.x - p.x, m_moveTarget.y - p.y);
            if (m_activeCallback == ANIM_CALLBACK_PATHING_FACING) {
                constexpr float pi = anim_object_detail::kPi;
                static constexpr float kFacing[4] = {0.0f, -pi, pi * 0.5f, -pi * 0.5f};
                if (m_locomotionType >= 0 && m_locomotionType < 4) wanted += kFacing[m_locomotionType];
            }
            // `dt` is in seconds: at 1/60 the limit is about 0.105 radians, or 6 degrees, so a
            // half turn takes at least half a second.
            const float limit = anim_object_detail::kTwoPi * dt;
            float turn = WrapAngle(wanted - m_yaw);
            if (turn > limit) turn = limit;
            if (turn < -limit) turn = -limit;
            m_turnRate = turn;
        }
        m_hasMoveTarget = 0;
        break;
    }
    case ANIM_CALLBACK_ADJUSTING: {
        // Measured afresh from the previous position each time, so movement from other causes is
        // made up for in the remaining steps.
        const CVector3 remaining(m_adjustTarget.x - m_prevPosition.x, m_adjustTarget.y - m_prevPosition.y,
                                 m_adjustTarget.z - m_prevPosition.z);
        const float turn = WrapAngle(m_adjustYaw - m_prevYaw);
        // Time is up: the whole remainder is applied in one go, the animation's own motion is
        // weighted 0 and the callback ends. This test also keeps the division by `before` below
        // away from zero.
        if (!(m_adjustTimeLeft > 0.0f)) {
            m_adjustDisplacement = remaining;
            m_animMotionFraction = 0.0f;
            if (m_adjustFacing) m_turnRate += turn;
            m_activeCallback = ANIM_CALLBACK_NONE;
            break;
        }
        const float step = dt < m_adjustTimeLeft ? dt : m_adjustTimeLeft;
        const float before = m_adjustTimeLeft;
        m_adjustTimeLeft -= step;
        m_animMotionFraction = m_adjustDuration > 0.0f ? m_adjustTimeLeft / m_adjustDuration : 0.0f;
        // The share grows as time runs out. Over one second in steps of 0.25, the first covers
        // 0.25 x 0.25 = 0.0625 of the distance and the last 1 x 1, all that is left.
        const float share = (1.0f - m_animMotionFraction) * (step / before);
        m_adjustDisplacement = remaining * share;
        if (m_adjustFacing) m_turnRate += turn * share;
        break;
    }
    case ANIM_CALLBACK_TRACKING: {
        ISceneNode* target = m_trackTarget.Get();
        // A target that has gone leaves the turn rate as the animation set it. With one, the
        // object faces it at once, without the limit used for pathing.
        if (!target) break;
        CVector3 t;
        target->GetPosition(t);
        const CVector3 p = m_tmLocalToWorld.GetPos();
        m_turnRate = WrapAngle(HeadingOf(t.x - p.x, t.y - p.y) - m_yaw);
        break;
    }
    default: break;
    }
}

// --- steering ---------------------------------------------------------------------------------------

void CAnimObject::SetAnimCallback(EAnimCallback callback) {
    m_pendingCallback = callback;
    if (callback == ANIM_CALLBACK_NONE) m_activeCallback = ANIM_CALLBACK_NONE;
}

void CAnimObject::StartAnimAdjust(const CVector3& position, float yaw, bool adjustFacing) {
    m_adjustTarget = position;
    m_adjustYaw = yaw;
    m_adjustFacing = adjustFacing ? 1 : 0;
    m_pendingCallback = ANIM_CALLBACK_ADJUSTING;
}

void CAnimObject::SetMoveTarget(const CVector3& target) {
    m_moveTarget = target;
    m_hasMoveTarget = 1;
    // Outside the facing callback an object turns into its path, so the type is plain forward and
    // no state has to be restarted.
    if (m_activeCallback != ANIM_CALLBACK_PATHING_FACING) {
        m_locomotionType = LOCOMOTION_FORWARD;
        return;
    }
    const CVector3 p = m_tmLocalToWorld.GetPos();
    const float direction = HeadingOf(target.x - p.x, target.y - p.y);
    // The object's own yaw is the fallback. An AI with a valid target and a last seen position is
    // judged by the way to that target instead.
    float facing = m_yaw;
    CAIObject* ai = GetAIObject();
    CVector3 aim;
    if (ai && ai->GetTargeting()->HasValidTarget() && ai->GetTargeting()->GetLastSeenTargetPosition(aim))
        facing = HeadingOf(aim.x - p.x, aim.y - p.y);
    const s32 type = DetermineLocomotionType(WrapAngle(direction - facing), m_locomotionType);
    // An unchanged type returns early, so the running state is not restarted on each new target.
    if (type == m_locomotionType) return;
    m_locomotionType = type;
    // The same state is set again with its armed event, now under the new type. An empty name
    // means none was remembered and there is nothing to restart.
    if (m_stateName[0]) SetAnimationState(m_stateName, m_stateDone.m_event);
}

// Expects a wrapped angle. The current type is held in a band 15 degrees wider on each side than
// the one used to choose afresh, which stops flicker at the borders: at 50 degrees forward stays
// forward and sideways left stays left, while backward changes to sideways left.
s32 CAnimObject::DetermineLocomotionType(float angle, s32 current) {
    const float degrees = angle * (180.0f / anim_object_detail::kPi);
    switch (current) {
    case LOCOMOTION_FORWARD:
        if (degrees > -60.0f && degrees < 60.0f) return current;
        break;
    case LOCOMOTION_SIDEWAYS_RIGHT:
        if (degrees > -150.0f && degrees < -30.0f) return current;
        break;
    case LOCOMOTION_SIDEWAYS_LEFT:
        if (degrees > 30.0f && degrees < 150.0f) return current;
        break;
    case LOCOMOTION_BACKWARD:
        if (degrees < -120.0f || degrees > 120.0f) return current;
        break;
    default: break;
    }
    if (degrees > -45.0f && degrees < 45.0f) return LOCOMOTION_FORWARD;
    if (degrees > -135.0f && degrees <= -45.0f) return LOCOMOTION_SIDEWAYS_RIGHT;
    if (degrees > 45.0f && degrees < 135.0f) return LOCOMOTION_SIDEWAYS_LEFT;
    return LOCOMOTION_BACKWARD;
}

float CAnimObject::WrapAngle(float radians) {
    // Infinity and NaN become 0, so a bad angle cannot spread into the yaw and the matrix.
    if (!std::isfinite(radians)) return 0.0f;
    if (radians > anim_object_detail::kPi || radians <= -anim_object_detail::kPi) {
        // fmod keeps the sign and leaves less than one turn, so a single correction is enough: 4.0
        // becomes about -2.28, and -pi becomes pi.
        radians = std::fmod(radians, anim_object_detail::kTwoPi);
        if (radians > anim_object_detail::kPi) radians -= anim_object_detail::kTwoPi;
        if (radians <= -anim_object_detail::kPi) radians += anim_object_detail::kTwoPi;
    }
    return radians;
}

void CAnimObject::SetYaw(float radians) {
    // Both values are set, so the jump is not taken for a turn made during the step. The matrix
    // keeps its old rotation until it is rebuilt.
    m_yaw = m_prevYaw = WrapAngle(radians);
}

void CAnimObject::Yaw(float radians) {
    // The rows turn about z by the angle; the position stays.
    const float c = std::cos(radians), s = std::sin(radians);
    // The first three rows hold the axes, four floats each; the fourth holds the position and is
    // left out. The z components do not change in a turn about z.
    for (int row = 0; row < 3; ++row) {
        float* r = &m_tmLocalToWorld.m[4 * row];
        const float x = r[0], y = r[1];
        r[0] = c * x - s * y;
        r[1] = s * x + c * y;
    }
    m_yaw = WrapAngle(m_yaw + radians);
}

void CAnimObject::Reset() {
    m_tmLocalToWorld.GetSlot(0);
    m_yaw = 0.0f;
    // Unlike Init, which starts on the floor, this clears the flag, so contact with the ground has
    // to be found again.
    m_onFloor = 0;
}

void CAnimObject::Halt() {
    // Stops the current motion but not its source: the next MoveTo from the animation sets a turn
    // rate again.
    m_velocity.Set(0.0f, 0.0f, 0.0f);
    m_turnRate = 0.0f;
}

void CAnimObject::ApplyForceTo(const CVector3& direction, float force) {
    if (m_attached || m_offGround) return;
    CVector3 d = direction;
    // A direction of zero length has no heading to push along, so the call ends with the old
    // velocity intact.
    if (d.Normalize() == 0.0f) return;
    // The push replaces the velocity and does not add to it. A force of 256 gives 0.5 units per
    // tick.
    m_velocity = d * (force * kForceScale);
    BeginHurtling();
}

void CAnimObject::BeginHurtling() {
    if (m_attached || m_offGround) return;
    m_onFloor = 0;
    // From here MoveTo ignores the animation until the flag is cleared.
    m_hurtling = 1;
}

void CAnimObject::AttachToLocation(const CMatrix& pin, float blendTime) {
    m_attached = 1;
    m_pinned = 1;
    m_pinBlendTime = blendTime;
    m_pinMatrix = pin;
}

void CAnimObject::SetAttached(bool attached) {
    m_attached = attached ? 1 : 0;
    // The pin is dropped for true as well as false, so an object attached this way has no matrix
    // to follow; AttachToLocation is the call that sets one.
    m_pinned = 0;
    m_pinBlendTime = -1.0f;
}

// --- volumes ----------------------------------------------------------------------------------------

IVolume* CAnimObject::GetLocalBoundingVolume(EVolumeType type) const {
    switch (type) {
    case VOLUME_TYPE_0:
    case VOLUME_TYPE_1:
    case VOLUME_TYPE_2: return m_pLocalVolume;
    case VOLUME_TYPE_3: return m_hasLocalBox ? const_cast<CVolBox*>(&m_localBox) : nullptr;
    default: return nullptr;
    }
}

IVolume* CAnimObject::GetWorldBoundingVolume(EVolumeType type) const {
    switch (type) {
    case VOLUME_TYPE_0:
    case VOLUME_TYPE_1:
    case VOLUME_TYPE_2: return m_pWorldVolume;
    case VOLUME_TYPE_3: return m_hasLocalBox ? const_cast<CVolBox*>(&m_worldBox) : nullptr;
    default: return nullptr;
    }
}

void CAnimObject::UpdateLocalBoundingVolume(EVolumeType type, const CVector3& min, const CVector3& max) {
    if (type == VOLUME_TYPE_3) {
        SetLocalBox(min, max);
    } else if (type == VOLUME_TYPE_0 && m_pLocalVolume && m_pLocalVolume->GetKind() == VOLUME_KIND_SPHERE) {
        // The sphere encloses the box: corners (-1, -1, 0) and (1, 1, 2) give centre (0, 0, 1) and
        // a radius of about 1.73. The world volume is not updated here.
        const CVector3 centre = (min + max) * 0.5f;
        *static_cast<CVolSphere*>(m_pLocalVolume) = CVolSphere(centre, (max - centre).Length());
    }
}

void CAnimObject::SetLocalBox(const CVector3& min, const CVector3& max) {
    m_localBox.SetAxis(0, CVector3(1.0f, 0.0f, 0.0f));
    m_localBox.SetAxis(1, CVector3(0.0f, 1.0f, 0.0f));
    m_localBox.SetAxis(2, CVector3(0.0f, 0.0f, 1.0f));
    m_localBox.SetCorners(min, max);
    // Until this is set, type 3 queries answer null instead of an empty box.
    m_hasLocalBox = 1;
}

void CAnimObject::GetTMLocalToWorld(Prism::Transform& out) const {
    // Copies the flat array row by row: element 13 goes to row 3, column 1.
    for (int i = 0; i < 16; ++i)
        out.m[i / 4][i % 4] = m_tmLocalToWorld.m[i];
}

void CAnimObject::TriggerScriptEvent(int event, void* data, bool immediate) {
    if (!m_pScriptObject) return;
    BSObjectTriggerEvent(m_pScriptObject, static_cast<unsigned short>(event), data, nullptr, immediate);
}

void CAnimObject::MarkForDestruction(int frames) {
    // The object is marked before it leaves the scene. One that is in no scene is just marked.
    ISubject::MarkForDestruction(frames);
    if (CScene* scene = GetScene()) scene->Remove(*this);
}

void CAnimObject::Destroy() {
    // The factory ends the object's life in this call, so nothing may touch its members
    // afterwards.
    g_AnimObjFactory.ReleaseObject(this);
}

void CSoldierObject::InitClass() {
    s_bClassReady = true;
    InitFlagDrawer();
    // Hands the Lua bindings the table of wrappers above, through which they reach soldiers
    // without calling the class directly.
    LUASetSoldierLinks(&kLuaLinks);
}

