// Static-object motion: motion-data playback, script motion (translate, rotate, scale) and path
// motion along a spline path, each with its begin, attempt and commit step and its reaction to a
// collision.
#include "source/system/debugmsg.h"
#include "source/object/staticobject.h"

#include "lib/system/mathfun.h"
#include "platform/os/host.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/motiondata.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/volume/collision.h"

#include <cmath>

namespace staticmotion_detail {

constexpr float TWO_PI = 6.28318530717959f;
constexpr float PI = 3.14159265358979f;
// Within half a degree a turn rate only decays.
constexpr float TURN_DEAD_ZONE = 0.00872664712369442f;
// Applied on each SteerRate call made inside the dead zone, so a leftover turn fades out instead
// of swinging past the heading: a rate of 0.05 becomes 0.03, then 0.018.
constexpr float TURN_DECAY = 0.6f;
// The speed (units per tick) of an object arriving at its path's end.
constexpr float ARRIVING_SPEED = 0.0100100115f;
// Squared so that DistanceSquared can be compared without a square root: 4 stands for 2 units from
// the final point, and the 400 below for 20 units.
constexpr float ARRIVED_DISTANCE_SQUARED = 4.0f;
constexpr float APPROACH_DISTANCE_SQUARED = 400.0f;

// A frame keeps its position as plain floats in x, y, z order; playback works on vectors, so the
// conversion is kept in one place.
CVector3 FramePosition(const MotionFrame& frame) {
    return CVector3(frame.position[0], frame.position[1], frame.position[2]);
}

CQuaternion FrameRotation(const MotionFrame& frame) {
    // The four floats are taken as they are stored and not normalized here; callers normalize
    // after their last Slerp or Multiply.
    CQuaternion q;
    q.Set(frame.rotation[0], frame.rotation[1], frame.rotation[2], frame.rotation[3]);
    return q;
}

CQuaternion Identity() {
    CQuaternion q;
    q.Set(0.0f, 0.0f, 0.0f, 1.0f);
    return q;
}

// An angle wrapped into (-pi, pi].
float WrapAngle(float a) {
    // std::remainder takes off the nearest multiple of a full turn, so 3.5 becomes about -2.783
    // and the object turns the short way round.
    a = std::remainder(a, TWO_PI);
    // remainder can answer -pi itself; folding it up to pi gives an exact half turn one fixed
    // sense.
    if (a <= -PI) a += TWO_PI;
    return a;
}

// Yaw and pitch of a direction, in the engine's angle sense (MathFunAtan2F answers -atan2): yaw
// grows turning from +y toward -x, pitch grows tipping up; a positive rotation of the matrix (about
// world z, about its own right axis) turns it that way.
void Heading(const CVector3& v, float& yaw, float& pitch) {
    // With the negated result a direction along -x gives a yaw of +pi/2.
    yaw = MathFunAtan2F(v.x, v.y);
    // z is negated to undo the sign of MathFunAtan2F, so an upward direction has a positive pitch.
    // The horizontal length is never negative, which keeps the pitch between -pi/2 and pi/2
    // whatever the yaw.
    pitch = MathFunAtan2F(-v.z, std::sqrt(v.x * v.x + v.y * v.y));
}

// One turn rate steered toward an angle error.
float SteerRate(float error, float rate, float acceleration, float maxRate) {
    // Leaves before the clamp at the end; the decay only shrinks the rate, so one that came in
    // within maxRate stays within it.
    if (std::fabs(error) <= TURN_DEAD_ZONE) return rate * TURN_DECAY;
    const float sign = error > 0.0f ? 1.0f : -1.0f;
    // Braking needs a turn acceleration: without one there is no stopping distance to compare.
    const bool sameSense = rate != 0.0f && (rate > 0.0f) == (error > 0.0f);
    // Brakes once the time to reach the heading is no longer than the time to lose the rate, plus
    // a margin of 2. With acceleration 0.01 and rate 0.05 the limit is 5 + 2 = 7: an error of 0.1
    // is 2 away and slows the rate to 0.04, an error of 1 is 20 away and raises it to 0.06.
    // sameSense also keeps a zero rate out of the division.
    if (sameSense && acceleration > 0.0f &&
        std::fabs(error / rate) <= std::fabs(rate / acceleration) + 2.0f) {
        // Braking ends at zero instead of passing through it, so it can't start a turn the other
        // way.
        const float slower = std::fabs(rate) - acceleration;
        rate = slower > 0.0f ? (rate > 0.0f ? slower : -slower) : 0.0f;
    } else {
        // Also taken while the rate still runs against the error: the wrong turn is worked off
        // first and then reversed.
        rate += sign * acceleration;
    }
    // A maxRate of 0 therefore allows no turn outside the dead zone.
    if (rate > maxRate) rate = maxRate;
    if (rate < -maxRate) rate = -maxRate;
    return rate;
}

} // namespace staticmotion_detail

// --- motion-data playback -----------------------------------------------------------------------

void CStaticObject::StartMotionPlayback(int startFrame, int endFrame, EBSEventEnum doneEvent) {
    // Without frames nothing starts and no done event follows, so a caller can't count on the
    // event for an object that has no motion data.
    if (!m_pMotionFrames || m_motionFrames <= 0) return;
    if (startFrame < 0) startFrame = 0;
    if (startFrame > m_motionFrames - 1) startFrame = m_motionFrames - 1;
    if (endFrame < 0) endFrame = 0;
    // The end is exclusive, so it may equal the frame count while the start may not. An end of 0,
    // which a negative end also becomes, makes StepMotionPlayback loop without a done event.
    if (endFrame > m_motionFrames) endFrame = m_motionFrames;
    m_motionFrame = startFrame;
    m_motionEndFrame = endFrame;
    m_motionDoneEvent = static_cast<s32>(doneEvent);
    // No frame has this number, so the next step works out m_motionSpeed afresh.
    m_motionLastFrame = -1;
    bool playerRelative = false;
    if (!IsMotionRelative() && m_pScriptObject && m_pScriptObject->m_pTriggerObject)
        playerRelative = m_pScriptObject->m_pTriggerObject->GetBool("MotionIsPlayerRelative");
    SetFlag(FLAG_MOTION_PLAYER_RELATIVE, playerRelative);
    // BeginAnimMotionUpdate adds the frame offsets of relative motion to this saved pose, so
    // relative playback sets out from where the object stands now.
    m_motionStartOrientation.SetFromMatrix(m_matrix);
    m_motionStartOrientation.Normalize();
    m_motionStartPosition = m_matrix.GetPos();
    // Absolute motion jumps to the start frame at once. The three orientations are set alike so
    // that the next attempt turns from this frame and not from the old pose.
    if (!IsMotionRelative()) {
        const MotionFrame& frame = m_pMotionFrames[startFrame];
        CQuaternion rotation = staticmotion_detail::FrameRotation(frame);
        rotation.Normalize();
        m_orientation = rotation;
        m_newOrientation = rotation;
        m_motionTarget = rotation;
        BuildMatrix(rotation, staticmotion_detail::FramePosition(frame));
        m_frameStartPosition = m_matrix.GetPos();
        RefreshWorldVolume();
    }
    m_flags |= FLAG_MOTION_PLAYBACK;
}

// One tick of motion-data playback for an object that has frames: steps the frame clock (raising the
// done event at the end frame), keeps the speed between frames, and interpolates the position and
// rotation between this frame and the next.
void CStaticObject::StepMotionPlayback(float ticks, CVector3& position, CQuaternion& rotation) {
    m_frameTime = ticks;
    // For a tick near zero the previous inverse is kept, which avoids a division by zero.
    if (ticks > 0.0001f) m_frameTimeInverse = 1.0f / ticks;
    m_motionClock += ticks;
    if (m_motionClock >= m_motionTicksPerFrame) {
        // A long tick may pass several frames. With 2 ticks per frame a clock of 5 gives 2 steps
        // and leaves 1 on the clock. The cap on the next lines keeps the conversion to an integer
        // in range.
        const float steps = std::floor(m_motionClock / m_motionTicksPerFrame);
        m_motionClock -= steps * m_motionTicksPerFrame;
        m_motionFrame += steps > 65536.0f ? 65536 : static_cast<s32>(steps);
    }
    s32 next = m_motionFrame + 1;
    // Looping playback wraps both numbers, so the last frame blends back into the first: of 10
    // frames, frame 9 is followed by frame 0.
    if (m_motionEndFrame == 0) {
        m_motionFrame %= m_motionFrames;
        next %= m_motionFrames;
    } else {
        // With an end of 5 the last frame shown is 4, which blends with itself. When the clock
        // reaches 5 the playback flag is dropped, the frame is pinned to 4 and the done event is
        // raised.
        if (next > m_motionEndFrame - 1) next = m_motionEndFrame - 1;
        if (m_motionFrame >= m_motionEndFrame) {
            m_motionSpeed = 0.0f;
            m_flags &= ~FLAG_MOTION_PLAYBACK;
            m_motionFrame = m_motionEndFrame - 1;
            RaiseDoneEvent(m_motionDoneEvent);
        }
    }
    if (m_motionFrame < 0) m_motionFrame = 0;
    if (next < 0) next = 0;
    const MotionFrame& from = m_pMotionFrames[m_motionFrame];
    const MotionFrame& to = m_pMotionFrames[next];
    const CVector3 a = staticmotion_detail::FramePosition(from);
    const CVector3 b = staticmotion_detail::FramePosition(to);
    if (m_motionFrame != m_motionLastFrame) {
        // Distance per frame scaled to 60 ticks: 2 units in a frame of 4 ticks give 30. It is
        // worked out once per frame change, and ModifyMotionData uses it to retime new frames.
        m_motionSpeed = (b - a).Length() * 60.0f / m_motionTicksPerFrame;
        m_motionLastFrame = m_motionFrame;
    }
    float t = m_motionClock / m_motionTicksPerFrame;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    position = a + (b - a) * t;
    // Slerp takes the goal first and the origin second: t = 0 gives the rotation of this frame and
    // t = 1 that of the next.
    rotation.Slerp(staticmotion_detail::FrameRotation(to), staticmotion_detail::FrameRotation(from), t);
    rotation.Normalize();
}

// Turns this tick's playback pose into a velocity and a target rotation, which
// AttemptAnimMotionUpdate then applies, whole or in parts. The object itself does not move here.
void CStaticObject::BeginAnimMotionUpdate(float ticks) {
    // The last test is written as a negation so that a NaN is refused along with zero and negative
    // values; the frame clock divides by it.
    if (!m_pMotionFrames || m_motionFrames <= 0 || !(m_motionTicksPerFrame > 0.0f)) return;
    m_frameStartPosition = m_matrix.GetPos();
    CVector3 position;
    CQuaternion rotation;
    StepMotionPlayback(ticks, position, rotation);
    if (!IsMotionRelative()) {
        // The frame positions then count as offsets from where player 0 stands in this tick. With
        // no scene or no player they are used as world positions.
        if (m_flags & FLAG_MOTION_PLAYER_RELATIVE) {
            CScene* scene = GetScene();
            if (CPlayerObject* player = scene ? scene->GetPlayer(0) : nullptr) {
                CVector3 p;
                player->GetPosition(p);
                position += p;
            }
        }
    } else {
        // Frame 0 is the origin of relative motion. The offset from it is turned by the starting
        // orientation and added to the starting position, so the same frames play in whatever
        // direction the object faced at the start.
        CVector3 offset = position - staticmotion_detail::FramePosition(m_pMotionFrames[0]);
        m_motionStartOrientation.Rotate(offset, offset);
        position = m_motionStartPosition + offset;
        rotation.Multiply(m_motionStartOrientation);
        rotation.Normalize();
    }
    // Units per tick, taken from where the object really is. If a collision held it back, the next
    // velocity also covers the lost distance.
    m_velocity = ticks > 0.0f ? (position - m_frameStartPosition) / ticks : CVector3(0.0f, 0.0f, 0.0f);
    m_motionTarget = rotation;
}

// May be asked for a part of the tick. The pose is built from m_frameStartPosition and
// m_orientation, which stay unchanged until the commit, so a repeated attempt with a shorter step
// replaces the earlier one instead of adding to it.
bool CStaticObject::AttemptAnimMotionUpdate(float ticks) {
    m_playbackStep = ticks;
    // The share of the time still left in the tick. Of a tick of 1, a first step of 0.25 gives t =
    // 0.25; the commit leaves 0.75, so a second step of 0.75 gives t = 1 and lands on the target.
    float t = ticks * m_frameTimeInverse;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    m_newOrientation.Slerp(m_motionTarget, m_orientation, t);
    m_newOrientation.Normalize();
    BuildMatrix(m_newOrientation, m_frameStartPosition + m_velocity * ticks);
    RefreshWorldVolume();
    return true;
}

void CStaticObject::CommitAnimMotionUpdate() {
    m_frameTime -= m_playbackStep;
    m_playbackStep = 0.0f;
    // When the tick is used up the old inverse stays, as there is no time left to divide by.
    if (m_frameTime > 0.0001f) m_frameTimeInverse = 1.0f / m_frameTime;
    m_frameStartPosition = m_matrix.GetPos();
    m_orientation = m_newOrientation;
}

void CStaticObject::ModifyMotionData(const MotionData* data) {
    m_flags &= ~FLAG_MOTION_PLAYBACK;
    // The frame count is used to index the frames, so data with fewer frames than it declares is
    // refused like no data at all, and the motion fields are cleared.
    if (!data || data->frameCount <= 0 || data->frames.size() < static_cast<size_t>(data->frameCount)) {
        m_pMotionFrames = nullptr;
        m_motionFrames = 0;
        m_motionTicksPerFrame = 0.0f;
        m_flags &= ~FLAG_MOTION_RELATIVE;
        m_motionFrame = 0;
        m_motionEndFrame = 0;
        m_meshFrames = 0;
        m_meshTicksPerFrame = 0;
        return;
    }
    // Points into the vector of the motion data without owning it. The data must outlive its use
    // here, and its frames must not be resized meanwhile.
    m_pMotionFrames = data->frames.data();
    m_motionFrames = data->frameCount;
    m_motionTicksPerFrame = static_cast<float>(data->ticksPerFrame);
    SetFlag(FLAG_MOTION_RELATIVE, data->relative != 0);
    m_motionFrame = 0;
    m_motionEndFrame = 0;
    m_motionLastFrame = -1;
    if (data->relative && m_motionSpeed != 0.0f && m_motionTicksPerFrame > 0.0f) {
        // Keep the current speed: the new frames are retimed by their mean step near the start.
        const s32 k = m_motionFrames - 1 < 9 ? m_motionFrames - 1 : 9;
        const float d = (staticmotion_detail::FramePosition(m_pMotionFrames[k]) -
                         staticmotion_detail::FramePosition(m_pMotionFrames[0]))
                            .Length();
        // The old frame time cancels out, leaving d * 60 / ((k + 1) * speed). With k = 9, d = 30
        // and a speed of 90 the frames last 1800 / 900 = 2 ticks. Frames that do not move keep
        // their own timing, since a frame time of 0 would stop playback.
        if (d > 0.0f)
            m_motionTicksPerFrame *=
                (d * 60.0f / (m_motionTicksPerFrame * static_cast<float>(k + 1))) / m_motionSpeed;
    }
}

// --- script motion ------------------------------------------------------------------------------

float CStaticObject::CalculateMovementTime(const CVector3& rate, const CVector3& amount) {
    // An axis without a rate or an amount answers 0, which the steps below read as no opinion on
    // the time.
    auto axis = [](float r, float a) { return (r == 0.0f || a == 0.0f) ? 0.0f : a / r; };
    const float tx = axis(rate.x, amount.x);
    const float ty = axis(rate.y, amount.y);
    const float tz = axis(rate.z, amount.z);
    float r = tx;
    // Where rate and amount agree in sign the shortest time wins: rate (2, 0, 1) with amount (10,
    // 0, 3) gives 5 and 3, so the answer is 3. If no axis moves the answer is 0.
    if (ty != 0.0f && (r >= ty || r <= 0.0f)) r = ty;
    if (tz != 0.0f && (tz <= r || r <= 0.0f)) r = tz;
    return r;
}

void CStaticObject::TranslateFromScript(const CVector3& velocity, const CVector3& distance, EBSEventEnum doneEvent) {
    m_flags |= FLAG_SCRIPT_TRANSLATE;
    // In the object's own frame: the attempt turns the displacement by the new orientation, so an
    // object that rotates while it translates follows a curve.
    m_scriptVelocity = velocity;
    m_translateEvent = static_cast<s32>(doneEvent);
    // A zero distance means no end. A distance whose axes have no matching velocity gives a time
    // of 0 instead, so the next begin step ends the motion and raises its event.
    const bool forever = distance.x == 0.0f && distance.y == 0.0f && distance.z == 0.0f;
    m_translateTime = forever ? LIFETIME_FOREVER : CalculateMovementTime(velocity, distance);
    m_frameStartPosition = m_matrix.GetPos();
}

void CStaticObject::RotateFromScript(const CVector3& rate, const CVector3& angles, EBSEventEnum doneEvent) {
    m_flags |= FLAG_SCRIPT_ROTATE;
    m_rotateEvent = static_cast<s32>(doneEvent);
    // Both signs are flipped, so the quotient is the same as without them. Angles of zero give a
    // time of 0 here, not an endless turn as a zero distance does for translation.
    m_rotateTime = CalculateMovementTime(-rate, -angles);
    // The turn of one tick, composed about x, then y, then z, and kept as a quaternion so that the
    // attempt can take a fraction of it.
    CMatrix x, y, z;
    x.BuildRotX(-rate.x);
    y.BuildRotY(-rate.y);
    z.BuildRotZ(-rate.z);
    CMatrix perTick;
    perTick.Multiply(x, y);
    perTick.Multiply(perTick, z);
    m_rotationPerTick.SetFromMatrix(perTick);
    m_rotationPerTick.Normalize();
    m_frameStartPosition = m_matrix.GetPos();
}

void CStaticObject::ScaleFromScript(float rate, float amount, EBSEventEnum doneEvent) {
    m_flags |= FLAG_SCRIPT_SCALE;
    m_scaleEvent = static_cast<s32>(doneEvent);
    // A rate of 0 ends at the next begin step, with its event and no change.
    m_scaleRate = rate;
    // A rate of 0.1 and an amount of 0.5 give 5 ticks. Opposite signs give a negative time, which
    // the next begin step treats as finished.
    m_scaleTime = rate != 0.0f ? amount / rate : 0.0f;
}

void CStaticObject::BeginScriptMotionUpdate(float ticks) {
    (void)ticks;
    m_frameStartPosition = m_matrix.GetPos();
    // Motions end here, in the begin step after their time ran out. The state is cleared before
    // the event is raised, so whatever the event sets up is not wiped afterwards.
    if ((m_flags & FLAG_SCRIPT_TRANSLATE) && m_translateTime <= 0.0f) {
        m_flags &= ~FLAG_SCRIPT_TRANSLATE;
        m_scriptVelocity.Set(0.0f, 0.0f, 0.0f);
        m_velocity.Set(0.0f, 0.0f, 0.0f);
        RaiseDoneEvent(m_translateEvent);
    }
    if (m_flags & FLAG_SCRIPT_ROTATE) {
        m_orientation.Normalize();
        if (m_rotateTime <= 0.0f) {
            m_flags &= ~FLAG_SCRIPT_ROTATE;
            m_rotationPerTick = staticmotion_detail::Identity();
            RaiseDoneEvent(m_rotateEvent);
        }
    }
    if ((m_flags & FLAG_SCRIPT_SCALE) && m_scaleTime <= 0.0f) {
        m_flags &= ~FLAG_SCRIPT_SCALE;
        m_scaleRate = 0.0f;
        RaiseDoneEvent(m_scaleEvent);
    }
}

bool CStaticObject::AttemptScriptMotionUpdate(float ticks) {
    // Cuts the step to the time left and never goes below 0: with 0.4 left, a tick of 1 moves for
    // 0.4, so the motion does not overrun its amount.
    auto step = [ticks](float left) { return left < ticks ? (left > 0.0f ? left : 0.0f) : ticks; };
    m_translateStep = (m_flags & FLAG_SCRIPT_TRANSLATE) ? step(m_translateTime) : 0.0f;
    m_rotateStep = (m_flags & FLAG_SCRIPT_ROTATE) ? step(m_rotateTime) : 0.0f;
    m_scaleStep = (m_flags & FLAG_SCRIPT_SCALE) ? step(m_scaleTime) : 0.0f;
    m_newOrientation = m_orientation;
    if (m_rotateStep > 0.0f) {
        CQuaternion turn = m_rotationPerTick;
        // Part of a tick takes part of the turn: a step of 0.25 goes a quarter of the way from no
        // rotation to the turn of one tick.
        if (m_rotateStep < 1.0f) {
            turn.Slerp(m_rotationPerTick, staticmotion_detail::Identity(), m_rotateStep);
            turn.Normalize();
        }
        m_newOrientation.Multiply(turn);
        m_newOrientation.Normalize();
    }
    CVector3 displacement = m_scriptVelocity * m_translateStep;
    m_newOrientation.Rotate(displacement, displacement);
    // The new scale is put in place just for BuildMatrix and then taken out again.
    // CommitScriptMotionUpdate adds the change for good, so keeping it here would count it twice.
    const float scale = m_scale;
    m_scale = m_scale + m_scaleRate * m_scaleStep;
    BuildMatrix(m_newOrientation, m_frameStartPosition + displacement);
    m_scale = scale;
    m_velocity = ticks > 0.0f ? displacement / ticks : CVector3(0.0f, 0.0f, 0.0f);
    RefreshWorldVolume();
    return true;
}

void CStaticObject::CommitScriptMotionUpdate() {
    m_frameStartPosition = m_matrix.GetPos();
    m_translateTime -= m_translateStep;
    if (m_translateTime < 0.0f) m_translateTime = 0.0f;
    m_orientation = m_newOrientation;
    m_rotateTime -= m_rotateStep;
    m_scale += m_scaleRate * m_scaleStep;
    m_scaleTime -= m_scaleStep;
    // With the steps at zero, a further commit without an attempt in between changes nothing.
    m_translateStep = m_rotateStep = m_scaleStep = 0.0f;
}

// --- path motion --------------------------------------------------------------------------------

void CStaticObject::SetMovementPath(int pathId, bool pathFlag, bool followPlayer, float speed, float acceleration,
                                    float maxTurnRate, float turnAcceleration, BSObject* object, float followDistance,
                                    bool keepSpeed) {
    (void)object;
    // -2 drops the path at once, with no slowing down and no path-end event.
    if (pathId == -2) {
        m_pathTraversal.Clear();
        m_pathSpeed = m_pathFrameStartSpeed = m_pathTargetSpeed = 0.0f;
        m_pathMode = PATH_NONE;
        m_flags &= ~FLAG_SCRIPT_TRANSLATE;
        return;
    }
    // -1 slows down to a pause; 0 and the remaining negative numbers slow down to a stop. The path
    // motion updates bring the speed down, so the mode changes again once the object is at rest.
    if (pathId < 1) {
        if (m_pathMode != PATH_NONE)
            m_pathMode = pathId == -1 ? PATH_PAUSING : PATH_STOPPING;
        else
            m_pathTraversal.Clear();
        return;
    }
    CAISplinePath* path = g_aigAIFilterGlobalObject.GetSplinePath(static_cast<unsigned>(pathId), pathFlag);
    if (!path) {
        DebugMsg("CStaticObject::SetMovementPath: no spline path %d; the object keeps its motion\n", pathId);
        return;
    }
    // A new path is started from its beginning. The path already held is accepted just while its
    // traversal is active and the mode is not PATH_NONE; the progress then stays and the speeds
    // below are replaced.
    if (path != m_pathTraversal.GetPath()) {
        m_pathTraversal.PrepareForTraversalForward(path, false, nullptr);
        if (followPlayer) {
            m_paceTraversal.PrepareForTraversalForward(path, false, nullptr);
            m_paceTraversal.SetState(CAISplinePathTraversal::STATE_FOLLOWING);
        }
    } else if (!(m_pathTraversal.IsActive() && m_pathMode != PATH_NONE)) {
        return;
    }
    if (!keepSpeed) m_pathSpeed = m_pathFrameStartSpeed = 0.0f;
    m_pathTargetSpeed = m_pathBaseSpeed = speed;
    m_pathAcceleration = acceleration;
    m_maxTurnRate = maxTurnRate;
    m_turnAcceleration = turnAcceleration;
    m_yawRate = m_pitchRate = 0.0f;
    if (followPlayer) {
        m_pathMode = PATH_FOLLOW_PACING;
        CScene* scene = GetScene();
        m_followNode = scene ? static_cast<ISceneNode*>(scene->GetPlayer(0)) : nullptr;
        // Kept squared because UpdatePathMotionDestAndSpeed compares it with a squared distance.
        m_followDistanceSquared = followDistance * followDistance;
    } else {
        m_pathMode = PATH_FOLLOW;
    }
}

void CStaticObject::BeginPathMotionUpdate(float ticks) {
    (void)ticks;
    m_frameStartPosition = m_matrix.GetPos();
    m_pathFrameStartSpeed = m_pathSpeed;
    // Set before the update below, which clears it again if the path motion ends there.
    m_flags |= FLAG_SCRIPT_TRANSLATE;
    UpdatePathMotionDestAndSpeed();
}

void CStaticObject::UpdatePathMotionDestAndSpeed() {
    const CVector3 position = m_matrix.GetPos();
    // Shared ending: it zeroes the speeds too, so no later attempt goes on with leftover speed.
    auto end = [this](s32 mode) {
        m_pathMode = mode;
        m_pathTargetSpeed = m_pathSpeed = m_pathFrameStartSpeed = 0.0f;
        m_flags &= ~FLAG_SCRIPT_TRANSLATE;
    };
    if (m_pathMode == PATH_ARRIVING) {
        m_pathTraversal.GetFinalPointForward(m_pathDestination);
        // Within 2 units the path counts as finished. Mode and traversal are cleared before the
        // script event, so a path given in answer to it is not wiped afterwards.
        if (position.DistanceSquared(m_pathDestination) < staticmotion_detail::ARRIVED_DISTANCE_SQUARED) {
            end(PATH_NONE);
            m_pathTraversal.Clear();
            TriggerScriptEvent(STATIC_EVENT_PATH_END, nullptr, false);
            return;
        }
    } else {
        if (m_pathMode != PATH_FOLLOW && m_pathMode != PATH_FOLLOW_PACING && m_pathSpeed <= 0.0f) {
            // A stop or pause that has come to rest ends here and stays ended.
            end(m_pathMode == PATH_PAUSING ? PATH_PAUSED : PATH_NONE);
            return;
        }
        m_pathTraversal.GetNextPointForward(position, m_matrix.GetFront(), m_pathDestination);
        CVector3 final = m_pathDestination;
        m_pathTraversal.GetFinalPointForward(final);
        const float distance = position.DistanceSquared(final);
        // Near the end every running mode, a stop or pause under way included, creeps on to the
        // final point and reports the arrival.
        if (distance < staticmotion_detail::APPROACH_DISTANCE_SQUARED) {
            bool near = m_pathTraversal.GetState() == CAISplinePathTraversal::STATE_END;
            // Without an acceleration there is no braking distance to test.
            if (!near && m_pathAcceleration > 0.0f) {
                // With a speed of 4 and an acceleration of 0.02, brake is 100 and limit is 10, so
                // the arrival begins within 10 units of the final point. The enclosing test still
                // caps this at 20 units.
                const float brake = m_pathSpeed / (2.0f * m_pathAcceleration);
                const float limit = brake * brake * 0.001f;
                near = distance < limit * limit;
            }
            if (near) {
                m_pathMode = PATH_ARRIVING;
                m_pathDestination = final;
            }
        }
    }
    switch (m_pathMode) {
    case PATH_ARRIVING:
        m_pathTargetSpeed = staticmotion_detail::ARRIVING_SPEED;
        break;
    case PATH_STOPPING:
    case PATH_PAUSING:
        m_pathTargetSpeed = 0.0f;
        break;
    case PATH_FOLLOW_PACING: {
        CVector3 d = m_pathDestination - position;
        d.Normalize();
        CVector3 followed = position;
        if (ISceneNode* node = m_followNode.Get()) node->GetPosition(followed);
        // How far the followed node is ahead along the path direction; negative means behind.
        // Without a node it is 0.
        const float s = d.Dot(followed - position);
        const float q = (d * s).LengthSquared();
        // Squared distances with the sign of s. For a follow distance of 10, a player 5 behind
        // gives 100 - 25 = 75 and full speed, 10 behind gives 0 and the reduced speed, and 12
        // behind gives -44 and a halt, or in the special level a backward speed.
        const float v = s > 0.0f ? m_followDistanceSquared + q : m_followDistanceSquared - q;
        const bool special = g_GameSettings.GetCurrentMission() == 4 && g_GameSettings.GetCurrentLevel() == 2;
        if (v > 25.0f)
            m_pathTargetSpeed = m_pathBaseSpeed;
        else if (v >= -25.0f)
            m_pathTargetSpeed = m_pathBaseSpeed * (special ? 0.2f : 0.6f);
        else
            m_pathTargetSpeed = special ? m_pathBaseSpeed * -0.6f : 0.0f;
        break;
    }
    default:
        break;
    }
}

bool CStaticObject::AttemptPathMotionUpdate(float ticks) {
    const CVector3 start = m_frameStartPosition;
    m_newOrientation = m_orientation;
    CVector3 toDestination = m_pathDestination - start;
    if (!(m_flags & FLAG_NO_STEERING)) {
        float forwardYaw, forwardPitch, destYaw, destPitch;
        staticmotion_detail::Heading(m_matrix.GetFront(), forwardYaw, forwardPitch);
        staticmotion_detail::Heading(toDestination, destYaw, destPitch);
        m_yawRate = staticmotion_detail::SteerRate(staticmotion_detail::WrapAngle(destYaw - forwardYaw), m_yawRate,
                                                   m_turnAcceleration, m_maxTurnRate);
        m_pitchRate = staticmotion_detail::SteerRate(staticmotion_detail::WrapAngle(destPitch - forwardPitch),
                                                     m_pitchRate, m_turnAcceleration, m_maxTurnRate);
        CMatrix turn;
        turn.BuildRot(m_matrix.GetRight(), m_pitchRate);
        CMatrix yaw;
        yaw.BuildRotZ(m_yawRate);
        turn.Multiply(turn, yaw);
        const CVector3 position = m_matrix.GetPos();
        // The turn would otherwise swing the position round the world origin as well, so the
        // position is taken out first and put back after.
        m_matrix.SetPos(CVector3(0.0f, 0.0f, 0.0f));
        m_matrix.Multiply(m_matrix, turn);
        // Repeated multiplying lets rounding errors skew the axes. They are squared up during
        // alternate runs of 32 frames.
        if (GetFrameCount() & 0x20) m_matrix.Orthonormalize();
        m_matrix.SetPos(position);
        m_newOrientation.SetFromMatrix(m_matrix);
        m_newOrientation.Normalize();
    }
    float target = m_pathTargetSpeed;
    // Without a turn limit there is nothing to slow down for.
    if (m_turnSlowDown != 0.0f && m_maxTurnRate != 0.0f)
        target *= 1.0f - m_turnSlowDown / m_maxTurnRate * std::fabs(m_yawRate);
    // The goal is drawn from the upper fifth of the target on each attempt, so the speed wavers
    // slightly instead of holding one value.
    const float goal = MathFunRandomReal(0.8f * target, target);
    if (m_pathSpeed > goal) {
        // Slows down twice as hard as it speeds up. From a speed of 1 with acceleration 0.1, one
        // tick gives 0.8 or 1.1, held at the goal. Starting from the frame-start speed keeps
        // repeated attempts from adding up.
        m_pathSpeed = m_pathFrameStartSpeed - 2.0f * m_pathAcceleration * ticks;
        if (m_pathSpeed < goal) m_pathSpeed = goal;
    } else {
        m_pathSpeed = m_pathFrameStartSpeed + m_pathAcceleration * ticks;
        if (m_pathSpeed > goal) m_pathSpeed = goal;
    }
    // A steered object moves where it now faces and so rounds its corners; one with
    // FLAG_NO_STEERING slides straight at the destination and keeps its orientation.
    CVector3 direction = m_matrix.GetFront();
    if (m_flags & FLAG_NO_STEERING) {
        direction = toDestination;
        direction.Normalize();
    } else {
        direction.Normalize();
    }
    m_velocity = direction * m_pathSpeed;
    m_matrix.SetPos(start + m_velocity * ticks);
    RefreshWorldVolume();
    return true;
}

void CStaticObject::CommitPathMotionUpdate() {
    m_frameStartPosition = m_matrix.GetPos();
    m_pathFrameStartSpeed = m_pathSpeed;
    m_orientation = m_newOrientation;
    // Picks the destination again from the position just reached, so the rest of the tick already
    // heads for the next point, or stays put if the path ended.
    UpdatePathMotionDestAndSpeed();
}

// --- collisions ---------------------------------------------------------------------------------

void CStaticObject::ReactToCollision(const CCollision& collision, ISceneNode* other) {
    // Tested before script motion, because path motion also sets FLAG_SCRIPT_TRANSLATE.
    if (m_pathMode >= PATH_FOLLOW) {
        m_newOrientation = m_orientation;
        const CVector3 position = m_matrix.GetPos();
        BuildMatrix(m_orientation, position);
        // A bullet undoes the turn of this step but lets the object keep its new position and
        // speed; a different hit, or no object, puts it back and makes it speed up from zero.
        if (!other || !other->AsBullet()) {
            m_matrix.SetPos(m_frameStartPosition);
            m_pathSpeed = m_pathFrameStartSpeed = 0.0f;
            m_velocity.Set(0.0f, 0.0f, 0.0f);
        }
        RefreshWorldVolume();
        return;
    }
    if (m_flags & FLAGS_SCRIPT_MOTION) {
        if (CPlayerObject* player = other ? other->AsPlayerObject() : nullptr) {
            const SClsnContact* contact = collision.GetContacts();
            if (contact && !(m_flags & FLAG_SCRIPT_SCALE)) {
                // Where the contact point was carried by this sub-step.
                CMatrix before;
                m_orientation.GetMatrix(before);
                before.SetPos(m_frameStartPosition);
                CMatrix inverse;
                inverse.FastInverse(before);
                CMatrix unscaled;
                m_newOrientation.GetMatrix(unscaled);
                unscaled.SetPos(m_matrix.GetPos());
                const CVector3 local = inverse.TransformPoint(contact->m_point);
                const CVector3 moved = unscaled.TransformPoint(local) - contact->m_point;
                CVector3 playerPosition;
                player->GetPosition(playerPosition);
                // The contact point moves away from the player, so the motion may go on. With the
                // player at x = 0, the contact at x = 1 and a move of +0.2, the product is 0.2.
                if ((contact->m_point - playerPosition).Dot(moved) > 0.0f) return;
            }
        }
        m_flags |= FLAG_SCRIPT_HALTED;
        // With no steps the commit spends no time, so the amount still to move, turn or scale is
        // kept.
        m_translateStep = m_rotateStep = m_scaleStep = 0.0f;
        m_newOrientation = m_orientation;
        m_velocity.Set(0.0f, 0.0f, 0.0f);
        BuildMatrix(m_orientation, m_frameStartPosition);
        RefreshWorldVolume();
        return;
    }
    if (m_flags & FLAG_MOTION_PLAYBACK) {
        m_velocity.Set(0.0f, 0.0f, 0.0f);
        m_playbackStep = 0.0f;
        m_newOrientation = m_orientation;
        BuildMatrix(m_orientation, m_frameStartPosition);
        // Velocity and target now hold the present pose, so the rest of the tick moves nothing.
        // The frame clock has already run on, and the next begin step aims from here at its
        // current frame.
        m_motionTarget = m_orientation;
        RefreshWorldVolume();
    }
}
