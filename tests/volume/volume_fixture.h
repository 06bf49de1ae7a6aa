#pragma once
// Shared pieces of the collision tests: scene nodes that hand out a volume, probe volumes that note
// which of their routines ran and in which node order, and a fixture that captures debug lines and
// checks that every test gives its contacts back to the pool.

#include "source/volume/collision.h"
#include "source/volume/volume.h"
#include "tests/scene/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace volume_test {

// A node with a name and a collision id that answers one volume for one volume type.
class TestNode : public IMovingSceneNode {
public:
    explicit TestNode(const char* name, EClsnId id = CLSN_WORLD) : m_name(name), m_id(id) {}
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override { return type == m_type ? m_volume : nullptr; }
    EClsnId GetCollisionId() const override { return m_id; }
    const char* GetName() override { return m_name; }

    IVolume* m_volume = nullptr;
    EVolumeType m_type = VOLUME_TYPE_0;

private:
    const char* m_name;
    EClsnId m_id;
};

// What the probes noted: "<routine> <first node's name>" per call.
inline std::vector<std::string>& Journal() {
    static std::vector<std::string> calls;
    return calls;
}

inline void Note(const char* routine, const CCollision& context) {
    ISceneNode* first = context.GetNodeA();
    IMovingSceneNode* moving = first ? first->AsMovingNode() : nullptr;
    const char* name = moving && moving->GetName() ? moving->GetName() : "?";
    Journal().push_back(std::string(routine) + " " + name);
}

// A volume of kind Base whose overload for the operand kind Operand only notes that it ran and
// answers contact.
template <typename Base, typename Operand> class Probe : public Base {
public:
    using Base::TestCollision;
    template <typename... Args> explicit Probe(const char* routine, Args... args) : Base(args...), m_routine(routine) {}
    EClsnState TestCollision(const Operand&, CCollision& context, bool) const override {
        Note(m_routine, context);
        return CLSN_STATE_CONTACT;
    }

private:
    const char* m_routine = "probe";
};

class VolumeTest : public scene_test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Journal().clear();
        m_droppedBefore = CCollision::GetDroppedContacts();
    }
    void TearDown() override {
        EXPECT_EQ(CCollision::GetContactsInUse(), 0) << "a test kept contacts of the pool";
        SceneTest::TearDown();
    }
    u32 DroppedSinceStart() const { return CCollision::GetDroppedContacts() - m_droppedBefore; }

private:
    u32 m_droppedBefore = 0;
};

// A volume test with one record, whose contacts go back to the pool at the end.
class RecordTest : public VolumeTest {
protected:
    void TearDown() override {
        record.ClearContacts();
        VolumeTest::TearDown();
    }
    CCollision record;
};

inline void ExpectVector(const CVector3& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// The user words of a record's contacts, newest first.
inline std::vector<u32> UserWords(const CCollision& c) {
    std::vector<u32> words;
    for (const SClsnContact* contact = c.GetContacts(); contact; contact = contact->m_pNext)
        words.push_back(contact->m_userData);
    return words;
}

inline SClsnContact Contact(u32 user, float depth = 0.0f) {
    SClsnContact c;
    c.m_userData = user;
    c.m_depth = depth;
    return c;
}

} // namespace volume_test
