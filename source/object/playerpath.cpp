// Scripted movement of the player along the level's spline paths: the player is steered by its
// velocity (so collisions still apply) toward the path's point at the middle of each sub-step, and
// its view follows the path's tangent or a second path.
#include "source/object/playerobject.h"

#include "source/ai_core/aisplinepath.h"

#include <cmath>
#include <limits>

namespace player_path {

constexpr float kTicksPerSecond = 59.94f;

} // namespace player_path

bool CPlayerObject::EvaluateSplinePath(const CAISplinePath* path, float t, CVector3& out) {
    return path && path->Evaluate(t, out);
}

bool CPlayerObject::EvaluateSplineTangent(const CAISplinePath* path, float t, CVector3& out) {
    return path && path->EvaluateTangent(t, out);
}

void CPlayerObject::MoveOnPath(CAISplinePath* positionPath, CAISplinePath* facingPath, float seconds) {
    m_stateFlags |= PF_ON_PATH;
    m_pPositionPath = positionPath;
    m_pFacingPath = facingPath;
    m_pathT = 0.0f;
    // No time at all (or none that is a number): the whole path in the next step.
    m_pathRate = seconds > 0.0f ? 1.0f / seconds / player_path::kTicksPerSecond
                                : std::numeric_limits<float>::infinity();
}

void CPlayerObject::StopPath() {
    m_stateFlags &= ~PF_ON_PATH;
}

void CPlayerObject::UpdateMovePath(float dt) {
    if (!IsOnPath()) return;
    // A step of no time (the out-of-world guard's) moves nothing and has no velocity to give.
    if (!(dt > 0.0f)) return;

    // 1. The middle of this step; the end once it reaches 1.
    float s = m_pathT + m_pathRate * dt * 0.5f;
    m_pathT += m_pathRate * dt;
    bool ends = false;
    if (!(s < 1.0f)) {
        s = 1.0f;
        ends = true;
    } else if (s < 0.0f) {
        s = 0.0f;
    }

    // 2-3. The velocity that reaches the target from the last committed position.
    CVector3 target;
    if (!EvaluateSplinePath(m_pPositionPath, s, target)) target = m_lastPosition + m_worldVelocity * dt;
    m_worldVelocity = (target - m_lastPosition) * (1.0f / dt);

    // 4. The view along the path, or toward the facing path's point.
    if (m_pFacingPath) {
        CVector3 forward;
        bool known = false;
        if (m_pFacingPath == m_pPositionPath) {
            known = EvaluateSplineTangent(m_pPositionPath, s, forward);
        } else if (EvaluateSplinePath(m_pFacingPath, s, forward)) {
            forward = forward - target;
            known = true;
        }
        const CVector3 worldUp(0.0f, 0.0f, 1.0f);
        CVector3 right = forward.Cross(worldUp);
        // A direction of no length, or straight up or down, gives no heading: the view stays.
        if (known && forward.Normalize() > 0.0f && right.Normalize() > 0.0f) {
            CVector3 up = right.Cross(forward);
            up.Normalize();
            CMatrix facing;
            facing.GetSlot(0);
            facing.SetRight(right);
            facing.SetFront(forward);
            facing.SetUp(up);
            float x = 0.0f, y = 0.0f, z = 0.0f;
            facing.ToEulerXYZ(x, y, z);
            m_pitch = x;
            m_heading = z;
        }
    }

    if (ends) StopPath();
}
