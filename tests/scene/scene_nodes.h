#pragma once
// Scene nodes for the scene tests: a node that writes every protocol call into a shared trace and
// collides as a sphere, a bullet that collides as its path (a fiber), and a fixture that keeps the
// response table as it was.

#include "scene_fixture.h"
#include "source/scene/scene.h"
#include "source/volume/collision.h"
#include "source/volume/collisiontable.h"
#include "source/volume/fiber.h"
#include "source/volume/sphere.h"
#include "source/weapons/bullet.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace scene_test {

using Trace = std::vector<std::string>;

inline std::string Call(const char* name, const char* op, float arg) {
    char text[96];
    std::snprintf(text, sizeof text, "%s.%s(%g)", name, op, static_cast<double>(arg));
    return text;
}
inline std::string Call(const char* name, const char* op) {
    return std::string(name) + "." + op;
}

// Writes its calls as "name.Op(arg)"; collides as a sphere placed with `Place`.
template <typename Base> class Traced : public Base {
public:
    Traced(const char* name, Trace* trace) : m_name(name), m_trace(trace) {}

    void Place(float x, float y, float z, float radius) {
        m_sphere.SetCenter(CVector3(x, y, z));
        m_sphere.SetRadius(radius);
        this->SetExtents(x - radius, x + radius, y - radius, y + radius);
    }

    void BeginUpdate(float t) override { Log(Call(m_name, "BeginUpdate", t)); }
    void UpdateAI(float t) override { Log(Call(m_name, "UpdateAI", t)); }
    void CommitAI() override { Log(Call(m_name, "CommitAI")); }
    void AttemptUpdate(float t) override {
        Base::AttemptUpdate(t);
        Log(Call(m_name, "AttemptUpdate", t));
    }
    void OnCollision(const CCollision& c) override {
        ++m_collisions;
        m_lastCollisionTime = c.GetTime();
        m_lastAsA = c.GetNodeA() == this;
        m_lastOther = m_lastAsA ? c.GetNodeB() : c.GetNodeA();
        Log(Call(m_name, "OnCollision"));
    }
    bool Constrain(float w) override {
        Log(Call(m_name, "Constrain", w));
        return true;
    }
    void CommitUpdate() override { Log(Call(m_name, "CommitUpdate")); }
    void PostUpdate(float t) override { Log(Call(m_name, "PostUpdate", t)); }
    void Halt() override { Log(Call(m_name, "Halt")); }
    EClsnId GetCollisionId() const override { return m_id; }
    IVolume* GetWorldBoundingVolume(ISceneNode::EVolumeType) const override { return m_pVolume; }

    const char* m_name;
    Trace* m_trace;
    EClsnId m_id = CLSN_NONE;
    CVolSphere m_sphere;
    IVolume* m_pVolume = &m_sphere;
    int m_collisions = 0;
    float m_lastCollisionTime = -1.0f;
    ISceneNode* m_lastOther = nullptr;
    bool m_lastAsA = false; // node A of the last record it was told

private:
    void Log(const std::string& call) {
        if (m_trace) m_trace->push_back(call);
    }
};

using TracedNode = Traced<IMovingSceneNode>;

// A bullet whose path this frame runs from `from` to `to`.
class TracedBullet : public Traced<CBullet> {
public:
    TracedBullet(const char* name, Trace* trace) : Traced<CBullet>(name, trace) { m_pVolume = &m_fiber; }
    void Path(const CVector3& from, const CVector3& to) {
        m_fiber.Set(from, to);
        SetExtents(std::min(from.x, to.x), std::max(from.x, to.x), std::min(from.y, to.y), std::max(from.y, to.y));
    }
    CVolFiber m_fiber;
};

// Ids the tests pair: two kinds of solid, and a bullet that hits solids.
constexpr EClsnId ID_SOLID = CLSN_SOLDIER;
constexpr EClsnId ID_OTHER = CLSN_PICKUP;
constexpr EClsnId ID_BULLET = CLSN_MODE_BULLET;

class BroadPhaseTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        m_savedTable = g_theCollisionTable;
        g_theCollisionTable.fill(0);
        *CollisionTableEntry(ID_SOLID, ID_SOLID) = 1;
        *CollisionTableEntry(ID_SOLID, ID_BULLET) = 1;
        *CollisionTableEntry(ID_OTHER, ID_BULLET) = 1;
        *CollisionTableEntry(ID_SOLID, ID_OTHER) = 2;
    }
    void TearDown() override {
        g_theCollisionTable = m_savedTable;
        SceneTest::TearDown();
    }

private:
    std::array<u8, COLLISION_TABLE_SIZE> m_savedTable{};
};

} // namespace scene_test
