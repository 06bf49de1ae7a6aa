#pragma once
// Doubles for the AI object core: an AI object on any scene node (the script object and the node
// are the test's) whose perception answers what the test scripts (the searches find what is set,
// the probes answer per direction, the field of view is measured over x and y from the node; every
// call is recorded), a behaviour whose score, frequency, type, CRC and answers the test scripts and
// whose calls it counts, and a moving node a test places and turns that feeds an AI object's
// `UpdateFromGameObject`. Header-only, so that fuzz targets and benchmarks can use them too.
//
// Code that finds a behaviour by type treats it as that type's class (2 buddy follow, 10 grenade
// response, ...): where the game does so, give a behaviour double another type, or use the class.

#include "source/ai_core/aiobject.h"
#include "source/scene/scenenode.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace shooter_test {

// What a scripted perception answers, and how it was asked.
struct SAIPerceptionAnswers {
    const CAITarget* fieldOfViewList = nullptr;
    const CAITarget* lineOfSightList = nullptr;
    const CAITarget* corpse = nullptr;
    const CAITarget* fieldOfViewObject = nullptr;
    const CAITarget* lineOfSightObject = nullptr;
    bool inLineOfSight = false;
    bool inFieldOfView = false; // without a scene node
    bool occluded = false;      // with a scene node
    bool reachable = false;
    // The collision probe per direction (-1 free) and whether the point there is on the path mesh.
    float collisionAnswers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool onMeshAnswers[8] = {true, true, true, true, true, true, true, true};

    struct SCalls {
        int fieldOfViewList = 0;
        int lineOfSightList = 0;
        int corpse = 0;
        int fieldOfViewObject = 0;
        int lineOfSightObject = 0;
        int inLineOfSight = 0;
        float lastRange = 0.0f;
        int inFieldOfView = 0;
        float lastHalfAngle = 0.0f;
        CVector3 lastPosition{0.0f, 0.0f, 0.0f}; // of the field-of-view and reachability queries
        int reachable = 0;
    } calls;
    struct SProbe {
        int direction;
        float distance;
        int style; // -1 for a path-mesh query
    };
    std::vector<SProbe> probes;
};

class FakeAIObject : public CAIObject {
public:
    explicit FakeAIObject(BSObject* script = nullptr, ISceneNode* node = nullptr)
        : CAIObject(script), m_pNode(node) {}

    void SetNode(ISceneNode* node) { m_pNode = node; }
    void PreUpdate() override { UpdateFromGameObject(m_pNode); }
    void GetLookDirection(CVector3& direction, CVector3& eye) override {
        GetLookDirectionFromNode(m_pNode, direction, eye);
    }
    ISceneNode* GetSceneNode() override { return m_pNode; }
    // The value set for the name (0 otherwise); every name asked is kept.
    float GetAIValueByName(const char* name) override {
        if (!name) return 0.0f;
        namesAsked.emplace_back(name);
        for (const auto& [key, value] : values)
            if (key == name) return value;
        return 0.0f;
    }
    void OnDeath() override { ++deaths; }

    // --- scripted perception ---------------------------------------------------------------------
    bool CheckFieldOfViewModeList(CAITarget& out) override {
        m_perception.calls.fieldOfViewList++;
        return Found(m_perception.fieldOfViewList, out);
    }
    bool CheckLineOfSightModeList(CAITarget& out) override {
        m_perception.calls.lineOfSightList++;
        return Found(m_perception.lineOfSightList, out);
    }
    bool CheckFieldOfViewCorpse(CAITarget& out) override {
        m_perception.calls.corpse++;
        return Found(m_perception.corpse, out);
    }
    const CAITarget* CheckFieldOfViewModeObject() override {
        m_perception.calls.fieldOfViewObject++;
        return m_perception.fieldOfViewObject;
    }
    const CAITarget* CheckLineOfSightModeObject() override {
        m_perception.calls.lineOfSightObject++;
        return m_perception.lineOfSightObject;
    }
    bool IsObjectInLineOfSight(const CVector3&, float visionRange, bool, const CAITarget*) override {
        m_perception.calls.inLineOfSight++;
        m_perception.calls.lastRange = visionRange;
        return m_perception.inLineOfSight;
    }
    using CAIObject::IsObjectInFieldOfView;
    using CAIObject::IsObjectInLineOfSight;
    // Range and angle over x and y from the node's position along its forward axis.
    bool IsObjectInFieldOfView(const CVector3& position, float visionRange, float halfAngle, bool,
                               ISceneNode*) override {
        SAIPerceptionAnswers::SCalls& calls = m_perception.calls;
        calls.inFieldOfView++;
        calls.lastRange = visionRange;
        calls.lastHalfAngle = halfAngle;
        calls.lastPosition = position;
        ISceneNode* node = GetSceneNode();
        if (!node) return m_perception.inFieldOfView;
        CVector3 eye, forward;
        node->GetPosition(eye);
        node->GetForward(forward);
        const float dx = position.x - eye.x, dy = position.y - eye.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        const float forwardLength = std::sqrt(forward.x * forward.x + forward.y * forward.y);
        if (!(distance <= visionRange) || distance == 0.0f || forwardLength == 0.0f) return false;
        const float cosine = (dx * forward.x + dy * forward.y) / (distance * forwardLength);
        return cosine >= std::cos(halfAngle) && !m_perception.occluded;
    }
    bool IsObjectReachable(const CVector3& position) override {
        m_perception.calls.reachable++;
        m_perception.calls.lastPosition = position;
        return m_perception.reachable;
    }
    float PerformCollisionTest(int direction, float distance, int style) override {
        m_perception.probes.push_back({direction, distance, style});
        return direction >= 0 && direction < 8 ? m_perception.collisionAnswers[direction] : -1.0f;
    }
    bool IsNearbyPositionOnAStarMesh(int direction, float distance) override {
        m_perception.probes.push_back({direction, distance, -1});
        return direction >= 0 && direction < 8 && m_perception.onMeshAnswers[direction];
    }

    SAIPerceptionAnswers m_perception;
    void OnStateChange(EAIHighLevelState oldState, EAIHighLevelState newState) override {
        stateChanges.emplace_back(oldState, newState);
    }

    ISceneNode* m_pNode;
    std::vector<std::pair<std::string, float>> values;
    std::vector<std::string> namesAsked;
    int deaths = 0;
    std::vector<std::pair<EAIHighLevelState, EAIHighLevelState>> stateChanges;

private:
    static bool Found(const CAITarget* target, CAITarget& out) {
        if (!target) return false;
        out = *target;
        return true;
    }
};

class FakeBehavior : public CBehavior {
public:
    FakeBehavior(EBehaviorType behaviorType = BEHAVIOR_SCRIPTED, int ticks = 10, float startScore = 0.0f)
        : type(behaviorType), frequency(ticks), score(startScore) {}

    float GetCurrentHeuristicScore() override { return score; }
    int GetHeuristicUpdateFrequency() override { return frequency; }
    // Counts, and answers `changes`.
    bool UpdateHeuristicScore() override {
        ++rescored;
        return changes;
    }
    bool StartBehavior() override {
        ++started;
        return canStart;
    }
    void StopBehavior(bool interrupted) override {
        ++stopped;
        lastStopInterrupted = interrupted;
    }
    void ReleaseResources() override { ++released; }
    int GetCapabilities(ECapability capability) override {
        return capability >= 0 && capability < CAPABILITY_COUNT ? capabilities[capability] : 0;
    }
    EBehaviorType GetType() override { return type; }
    int GetCRC() override { return crc; }
    BSObject* GetScriptObject() override { return script; }
    void SetWeaponScript(BSObject* weapon) override { weaponScript = weapon; }

    EBehaviorType type;
    int frequency;
    float score;
    int crc = 0;
    bool changes = false;
    bool canStart = true;
    int capabilities[CAPABILITY_COUNT] = {};
    BSObject* script = nullptr;
    BSObject* weaponScript = nullptr;
    int rescored = 0;
    int started = 0;
    int stopped = 0;
    int released = 0;
    bool lastStopInterrupted = false;
};

// A game object's node: placed and turned by the test (facing +y at yaw 0, the engine's heading).
class FakeMovingNode : public IMovingSceneNode {
public:
    void GetPosition(CVector3& out) const override { out = position; }
    void SetPosition(const CVector3& p) override { position = p; }
    void GetRightward(CVector3& out) const override { out = right; }
    void GetForward(CVector3& out) const override { out = forward; }
    void GetUpward(CVector3& out) const override { out = up; }
    CAIObject* GetAIObject() override { return ai; }
    BSObject* GetScriptObject() const override { return script; }
    // Turned by `yaw` about z and pitched up by `pitch`.
    void Face(float yaw, float pitch = 0.0f) {
        const float c = std::cos(yaw), s = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
        right = CVector3(c, s, 0.0f);
        forward = CVector3(-s * cp, c * cp, sp);
        up = right.Cross(forward);
    }

    CVector3 position{0.0f, 0.0f, 0.0f};
    CVector3 right{1.0f, 0.0f, 0.0f};
    CVector3 forward{0.0f, 1.0f, 0.0f};
    CVector3 up{0.0f, 0.0f, 1.0f};
    CAIObject* ai = nullptr;
    BSObject* script = nullptr;
};

} // namespace shooter_test
