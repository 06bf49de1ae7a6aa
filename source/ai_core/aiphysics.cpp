// The AI physics: position, axes and direction from the game object; the snap.
#include "source/ai_core/aiphysics.h"

#include "lib/system/mathfun.h"
#include "source/object/animobject.h"

// The yaw has to be found first, because turning the forward axis back by it removes the heading.
// What remains lies in the y-z plane, with the horizontal length in y and the climb in z, and the
// pitch is read from those two.
void CalculateDirectionsFromCoord(CAIFilterRealEulerDirection& direction, CAIFilterRealCoordinateAxes& axes) {
    const CVector3& right = axes.rightward;
    direction.yaw = MathFunAtan2F(-right.y, right.x);
    // The forward axis seen from an object of yaw 0: only its climb is left.
    CVector3 f = axes.forward;
    f.RotateAboutZ(-direction.yaw);
    direction.pitch = MathFunAtan2F(-f.z, f.y);
    direction.roll = 0.0f;
}

void CAIPhysics::UpdateOrientationFrom(const CVector3& right, const CVector3& forward, const CVector3& up) {
    m_axes.rightward = right;
    m_axes.forward = forward;
    m_axes.upward = up;
    CalculateDirectionsFromCoord(m_direction, m_axes);
}

// The step is taken before the stored position is overwritten. A second call in the same frame
// would measure from the first, so an unchanged position gives a step of zero.
void CAIPhysics::UpdatePositionFrom(const CVector3& position) {
    m_step = position - m_position;
    m_position = position;
    m_stepLength = m_step.Length();
}

void CAISnap::Init() {
    m_turn = 0;
    m_pending = 0;
}

void CAISnap::Update(float ticks) {
    if (!m_pending) return;
    // Cleared before the pointer check, so a request made without a game object or physics is
    // dropped rather than kept for later.
    m_pending = 0;
    if (!m_pGameObject || !m_pPhysics) return;
    CVector3 current;
    m_pGameObject->GetPosition(current);
    const CVector3 goal(m_targetPosition.x, m_targetPosition.y, current.z);
    m_pPhysics->m_position = goal;
    if (ticks > 0.0f) m_pGameObject->SetWorldLinearVelocity((goal - current) * (1.0f / ticks));
    if (m_turn) m_pGameObject->SetYaw(m_pGameObject->GetYaw() + m_yawChange);
}
