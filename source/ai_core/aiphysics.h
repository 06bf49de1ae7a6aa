#pragma once
// The AI's own copy of where its game object is and how it is turned, and the snap that moves a
// soldier at once.
//
// `CAIModule` is the common base of an AI object's modules (physics, snap, targeting, locomotion, the
// A* walk, the spline walk, the activity zone, ...): a virtual destructor and nothing else.
//
// `CAIPhysics` is refreshed once per frame by its AI object (`CAIObject::UpdateFromGameObject`) from
// the game object's node; every AI module reads position, axes and the last step from here rather
// than from the node, so a frame's AI sees one consistent place. Angles are radians with the engine's
// heading convention: an object with rightward axis (cos a, sin a, 0) has yaw a (facing +y is 0,
// facing +x is -pi/2); pitch is positive when the forward axis points up; roll is always 0.
//
// `CAISnap` carries out a script's request to move a soldier to a point (and optionally turn it) in
// the soldier AI's next update: the physics position jumps to the goal at once, and the game object's
// velocity is set so that its own movement this frame carries it there. Heights are never snapped.
//
// Main thread only.

#include "lib/system/vmath.h"

class CAnimObject;

class CAIModule {
public:
    virtual ~CAIModule() = default;
};

// Euler angles in radians; `w` is 1.
struct CAIFilterRealEulerDirection {
    float pitch = 0.0f; // about x
    float roll = 0.0f;  // about y
    float yaw = 0.0f;   // about z
    float w = 1.0f;
};

struct CAIFilterRealCoordinateAxes {
    CVector3 rightward{1.0f, 0.0f, 0.0f};
    CVector3 forward{0.0f, 1.0f, 0.0f};
    CVector3 upward{0.0f, 0.0f, 1.0f};
};

// Yaw from the rightward axis, pitch from the forward axis turned back by the yaw, roll 0.
void CalculateDirectionsFromCoord(CAIFilterRealEulerDirection& direction, CAIFilterRealCoordinateAxes& axes);

class CAIPhysics : public CAIModule {
public:
    // Stores the axes and recomputes the direction.
    void UpdateOrientationFrom(const CVector3& right, const CVector3& forward, const CVector3& up);
    // The step becomes the change from the last position (the first call measures from the origin).
    void UpdatePositionFrom(const CVector3& position);

    const CVector3& GetPosition() const { return m_position; }
    const CAIFilterRealEulerDirection& GetDirection() const { return m_direction; }
    const CAIFilterRealCoordinateAxes& GetAxes() const { return m_axes; }
    // The position change of the last update and its length: the object's velocity in units per
    // update.
    const CVector3& GetStep() const { return m_step; }
    float GetStepLength() const { return m_stepLength; }

    CVector3 m_position{0.0f, 0.0f, 0.0f};
    CAIFilterRealEulerDirection m_direction;
    CAIFilterRealCoordinateAxes m_axes;
    float m_stepLength = 0.0f;
    CVector3 m_step{0.0f, 0.0f, 0.0f};
};

class CAISnap : public CAIModule {
public:
    CAISnap() = default;
    CAISnap(CAnimObject* gameObject, CAIPhysics* physics) : m_pGameObject(gameObject), m_pPhysics(physics) {}

    // Clears the request and the turn flag.
    void Init();
    // A pending request is carried out and cleared: the physics position becomes the target at the
    // game object's current height, the game object's velocity (goal - current) / ticks, and with the
    // turn flag its yaw turns by the yaw change (the flag stays set). Over 0 ticks (or fewer) only the
    // physics position moves: there is no velocity that gets there in no time. Nothing without a game
    // object or physics.
    void Update(float ticks);

    CAnimObject* m_pGameObject = nullptr;
    CAIPhysics* m_pPhysics = nullptr;
    // Written by the snap built-ins: where to go, how far to turn (radians) and the two flags.
    CVector3 m_targetPosition{0.0f, 0.0f, 0.0f};
    float m_yawChange = 0.0f;
    int m_turn = 0;
    int m_pending = 0;
};
