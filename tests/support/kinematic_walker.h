#pragma once
// A stand-in for a soldier game object in closed-loop walk tests: each tick it carries out a
// pending teleport (as the soldier does at the start of its update), else steps straight toward its
// AI object's objective at a fixed speed while a walk is in force; then the AI clock moves on one
// tick and the AI object gets its frame (the network position, the targeting, the walk of its walk
// type). The walker can be held still to test the walk's lack-of-progress check.

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"

#include <functional>

namespace shooter_test {

class KinematicWalker {
public:
    static constexpr float kTickSeconds = 1.0f / 30.0f;

    KinematicWalker(CAIObject& ai, const CVector3& start, float speedPerTick)
        : m_ai(ai), m_position(start), m_speed(speedPerTick) {
        m_ai.m_physics.m_position = start;
        m_ai.m_areaPathFinding.Update();
    }

    void Tick() {
        CAILocomotion& locomotion = *m_ai.GetLocomotion();
        if (locomotion.IsTeleportPending()) {
            m_position = locomotion.GetTeleportPosition();
            locomotion.CancelTeleport();
            ++teleports;
        } else if (!held && locomotion.GetWalkType() != AI_WALK_NONE) {
            const CVector3 to = locomotion.GetCurrentObjectivePosition() - m_position;
            const float length = to.Length();
            m_position = length <= m_speed ? locomotion.GetCurrentObjectivePosition()
                                           : m_position + to * (m_speed / length);
        }
        m_ai.m_physics.m_position = m_position;
        g_aigAIFilterGlobalObject.m_seconds += kTickSeconds;
        m_ai.m_areaPathFinding.Update();
        m_ai.GetTargeting()->Update();
        m_ai.WalkByWalkMode();
        ++ticks;
    }

    // Ticks until `done` holds (checked after each tick) or `limit` ticks have run; true when it held.
    bool RunUntil(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            Tick();
            if (done()) return true;
        }
        return false;
    }

    const CVector3& Position() const { return m_position; }
    void Place(const CVector3& p) {
        m_position = p;
        m_ai.m_physics.m_position = p;
    }

    bool held = false; // stands still while walking
    int teleports = 0;
    int ticks = 0;

private:
    CAIObject& m_ai;
    CVector3 m_position;
    float m_speed;
};

} // namespace shooter_test
