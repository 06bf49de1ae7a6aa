#pragma once
// Doubles for the AI object core: an AI object on any scene node (the script object and the node
// are the test's), a behaviour whose score, frequency, type, CRC and answers the test scripts and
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
    void OnStateChange(EAIHighLevelState oldState, EAIHighLevelState newState) override {
        stateChanges.emplace_back(oldState, newState);
    }

    ISceneNode* m_pNode;
    std::vector<std::pair<std::string, float>> values;
    std::vector<std::string> namesAsked;
    int deaths = 0;
    std::vector<std::pair<EAIHighLevelState, EAIHighLevelState>> stateChanges;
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
