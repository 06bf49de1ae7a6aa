// The world volume over real collision databases (extents, merge order, removal, its pairs) and the
// CSG volume (the nearest member, its contacts, extents, CSG against CSG); the database box's box,
// capsule and point tests, which are the box's.

#include "source/object/hierobject.h"
#include "source/volume/box.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_image.h"
#include "source/volume/cdb_object.h"
#include "source/volume/cdb_volbox.h"
#include "source/volume/csg_volume.h"
#include "source/volume/sphere.h"
#include "source/volume/world_volume.h"
#include "tests/support/text_count.h"
#include "tests/volume/volume_fixture.h"
#include "tools/cdb/cdb_scenes.h"

#include <cfloat>
#include <functional>

using namespace volume_test;
using scene_test::Captured;
namespace tc = tools::cdb;

namespace {

// A database over a floor at height z, its image kept by the test.
struct Floor {
    explicit Floor(float z) {
        tc::Image image = tc::floor_scene();
        for (CVector3& v : image.vertices)
            v.z = z;
        image.leaves[0].box.center.z = z;
        image.box.center.z = z;
        bytes = tc::write(image);
        EXPECT_TRUE(cdb.Init(reinterpret_cast<CDB*>(bytes.data()), u32(bytes.size())));
    }
    bool Owns(u32 word) const {
        const u32 base = SClsnContact::UserWord(bytes.data());
        return word >= base && word < base + bytes.size();
    }
    std::vector<u8> bytes;
    CCDBObject cdb;
};

class World : public RecordTest {};

TEST_F(World, ExtentsMergeOrderAndRemoval) {
    CWorldVolume world(8);
    CVector3 min(1, 1, 1), max(1, 1, 1);
    world.GetExtents(min, max);
    ExpectVector(min, 0, 0, 0);
    ExpectVector(max, 0, 0, 0);
    EXPECT_EQ(world.TestCollision(CVolSphere(CVector3(), 1.0f), record, true), CLSN_STATE_APART);

    Floor a(0.0f), b(0.6f);
    world.AddSubVolume(a.cdb);
    world.AddSubVolume(b.cdb);
    world.GetExtents(min, max);
    EXPECT_NEAR(min.z, -0.01f, 1e-6f);
    EXPECT_NEAR(max.z, 0.61f, 1e-6f);

    // A sphere between the floors touches both: A's contacts are merged first, B's in front of them.
    EXPECT_EQ(world.TestCollision(CVolSphere(CVector3(2, -1, 0.3f), 0.5f), record, true), CLSN_STATE_CONTACT);
    const std::vector<u32> words = UserWords(record);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_TRUE(b.Owns(words.front()));
    EXPECT_TRUE(a.Owns(words.back()));

    // A segment through both finds the upper floor first.
    record.ClearContacts();
    EXPECT_EQ(world.TestCollision(CLine3(CVector3(2, -1, 1.6f), CVector3(2, -1, -0.4f)), record, true),
              CLSN_STATE_CONTACT);
    EXPECT_FLOAT_EQ(record.GetFraction(), 0.5f);

    world.RemoveSubVolume(a.cdb);
    CVector3 bMin, bMax;
    b.cdb.GetExtents(bMin, bMax);
    world.GetExtents(min, max);
    ExpectVector(min, bMin.x, bMin.y, bMin.z, 0.0f);
    ExpectVector(max, bMax.x, bMax.y, bMax.z, 0.0f);
    world.RemoveSubVolume(a.cdb); // twice: nothing changes
    EXPECT_EQ(world.GetSubVolumes().size(), 1);
    world.GetExtents(min, max);
    EXPECT_EQ(min.z, bMin.z);
}

TEST_F(World, PairsItDoesNotHandleAnswerZeroAndTheInterfaceHandsOver) {
    CWorldVolume world(8);
    Floor a(0.0f);
    world.AddSubVolume(a.cdb);
    const CWorldVolume other(2);
    const std::function<EClsnState()> zero[] = {
        [&] { return world.TestCollision(a.cdb, record, true); },
        [&] { return world.TestCollision(other, record, true); },
        [&] { return world.TestCollision(CVector3(), record, true); },
        [&] { return world.TestCollision(CPlane(CVector3(0, 0, 1), 0.0f), record, true); },
        [&] { return world.TestCollision(CTriangle(), record, true); },
    };
    for (const auto& test : zero)
        EXPECT_EQ(test(), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_NOT_HANDLED);

    // Through the interface: the nodes are exchanged and the sphere's world routine runs, which
    // hands the test back to the world's sphere overload.
    TestNode na("a"), nb("b");
    record.SetNodes(&na, &nb);
    const CVolSphere sphere(CVector3(2, -1, 0.2f), 0.5f);
    EXPECT_EQ(world.TestCollision(static_cast<const IVolume&>(sphere), record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetNodeA(), &na);
    EXPECT_EQ(record.GetNumContacts(), 1);

    // The capsule and the box reach the databases too.
    record.ClearContacts();
    EXPECT_EQ(world.TestCollision(CVolCapsule(CVector3(2, -1, 0.2f), CVector3(2, -1, 2), 0.3f), record, true),
              CLSN_STATE_CONTACT);
    CVolBox box;
    box.SetCenter(CVector3(2, -1, 0.2f));
    box.SetAxis(0, CVector3(1, 0, 0));
    box.SetAxis(1, CVector3(0, 1, 0));
    box.SetAxis(2, CVector3(0, 0, 1));
    for (int i = 0; i < 3; ++i)
        box.SetHalfSize(i, 0.3f);
    EXPECT_EQ(world.TestCollision(box, record, true), CLSN_STATE_CONTACT);
}

// --- the CSG volume --------------------------------------------------------------------------------------

// A member whose segment test hits at a set fraction with `contacts` contacts, user words 10, 11, ...
class ScriptedPart : public CVolSphere {
public:
    ScriptedPart(float fraction, int contacts = 1) : m_fraction(fraction), m_contacts(contacts) {}
    using CVolSphere::TestCollision;
    EClsnState TestCollision(const CLine3&, CCollision& context, bool findContacts) const override {
        if (m_fraction < 0.0f) return context.Report(CLSN_STATE_APART, findContacts, CVector3(), CVector3(), 0.0f);
        context.SetFraction(m_fraction);
        for (int i = 0; i < m_contacts; ++i)
            context.Report(CLSN_STATE_CONTACT, findContacts, CVector3(0, 0, 1), CVector3(), -0.1f, 10u + u32(i));
        return CLSN_STATE_CONTACT;
    }

private:
    float m_fraction;
    int m_contacts;
};

class Csg : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        object.Init(&object, 0, 0, 0, CVector3());
        csg.Init(CCSGVolume::MAX_SUB_VOLUMES, &object);
    }
    // The second user words and the user words of the record's contacts, newest first.
    std::vector<std::pair<u32, u32>> Words() const {
        std::vector<std::pair<u32, u32>> out;
        for (const SClsnContact* c = record.GetContacts(); c; c = c->m_pNext)
            out.push_back({c->m_userData2, c->m_userData});
        return out;
    }
    // A sub-object at `index` under the root whose world box is `volume`.
    void SetPart(int index, IVolume* volume) {
        CHierObject& part = parts[index];
        part.Init(&object, index, 0, 0, CVector3());
        part.SetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0, volume);
    }
    static void SetOwnVolume(CHierObject& root, IVolume* volume) {
        root.SetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0, volume);
    }
    CHierObject object;
    CHierObject parts[CHierObject::MAX_PARTS];
    CCSGVolume csg;
    const CLine3 segment{CVector3(0, 0, 1), CVector3(0, 0, -1)};
};

TEST_F(Csg, TheNearestMemberWins) {
    ScriptedPart p2(0.6f), p5(0.4f), missing(-1.0f);
    SetPart(2, &p2);
    SetPart(5, &p5);
    SetPart(7, &missing);
    EXPECT_EQ(csg.TestCollision(segment, record, true), CLSN_STATE_CONTACT);
    EXPECT_FLOAT_EQ(record.GetFraction(), 0.4f);
    EXPECT_EQ(Words(), (std::vector<std::pair<u32, u32>>{{5u, 10u}}));
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_CONTACT);
    EXPECT_FALSE(record.IsSwept());

    // Equal fractions: both members' contacts, added in index order.
    ScriptedPart p3(0.4f);
    SetPart(3, &p3);
    record.ClearContacts();
    EXPECT_EQ(csg.TestCollision(segment, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(Words(), (std::vector<std::pair<u32, u32>>{{5u, 10u}, {3u, 10u}}));

    // Without contacts only the fraction comes over.
    record.ClearContacts();
    record.SetFraction(1.0f);
    EXPECT_EQ(csg.TestCollision(segment, record, false), CLSN_STATE_CONTACT);
    EXPECT_FLOAT_EQ(record.GetFraction(), 0.4f);
    EXPECT_EQ(record.GetNumContacts(), 0);
}

TEST_F(Csg, AMemberWithSeveralContactsGivesItsLast) {
    ScriptedPart several(0.3f, 3);
    SetPart(4, &several);
    EXPECT_EQ(csg.TestCollision(segment, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(Words(), (std::vector<std::pair<u32, u32>>{{4u, 12u}}));
}

TEST_F(Csg, NoHitAnswersApart) {
    CVolSphere root(CVector3(10, 0, 0), 1.0f);
    SetOwnVolume(object, &root);
    record.SetFraction(0.7f);
    EXPECT_EQ(csg.TestCollision(CVolSphere(CVector3(), 1.0f), record, true), CLSN_STATE_APART);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_APART);
    EXPECT_EQ(record.GetFraction(), 0.7f);
    EXPECT_EQ(record.GetNumContacts(), 0);
}

TEST_F(Csg, ExtentsAndTheCount) {
    CCSGVolume empty;
    CVector3 min, max;
    empty.GetExtents(min, max);
    ExpectVector(min, FLT_MAX, FLT_MAX, FLT_MAX, 0.0f);
    ExpectVector(max, -FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);

    CVolSphere root(CVector3(0, 0, 0), 1.0f), arm(CVector3(3, 0, 1), 0.5f);
    SetOwnVolume(object, &root);
    SetPart(6, &arm);
    csg.GetExtents(min, max);
    ExpectVector(min, -1, -1, -1);
    ExpectVector(max, 3.5f, 1, 1.5f);

    // More parts than records: clamped, reported.
    csg.Init(25, &object);
    EXPECT_EQ(csg.GetNumSubVolumes(), CCSGVolume::MAX_SUB_VOLUMES);
    EXPECT_EQ(console_test::CountOf(Captured(), "25 parts, at most 20"), 1u);
    std::unique_ptr<IVolume> made(csg.Create());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKind(), VOLUME_KIND_CSG);
}

TEST_F(Csg, AgainstAnotherCsgThroughTheInterfaceEveryMemberMeetsTheOthers) {
    CVolSphere a0(CVector3(0, 0, 0), 1.0f), a3(CVector3(10, 0, 0), 1.0f);
    CVolSphere b0(CVector3(11.5f, 0, 0), 1.0f);
    SetOwnVolume(object, &a0);
    SetPart(3, &a3);
    CHierObject otherObject;
    otherObject.Init(&otherObject, 0, 0, 0, CVector3());
    SetOwnVolume(otherObject, &b0);
    CCSGVolume other;
    other.Init(1, &otherObject);

    TestNode na("a"), nb("b");
    record.SetNodes(&na, &nb);
    EXPECT_EQ(csg.TestCollision(static_cast<const IVolume&>(other), record, true), CLSN_STATE_CONTACT);
    // The contact is the other's member against this one's part 3: node A is the other's node.
    EXPECT_EQ(record.GetNodeA(), &nb);
    ASSERT_EQ(record.GetNumContacts(), 1);
    EXPECT_EQ(record.GetContacts()->m_userData2, 3u);
    EXPECT_NEAR(record.GetContacts()->m_normal.x, -1.0f, 1e-6f);

    // Apart members: every pair is tried and the answer is 1.
    record.ClearContacts();
    CVolSphere far(CVector3(50, 0, 0), 1.0f);
    SetOwnVolume(otherObject, &far);
    EXPECT_EQ(other.TestCollision(static_cast<const IVolume&>(csg), record, true), CLSN_STATE_APART);
}

// --- the database box's box, capsule and point tests ------------------------------------------------------
// The box and capsule routines are the box's, contacts and all; a point goes through the database
// box's own sphere test, which answers the same state without a contact.

TEST_F(World, TheDatabaseBoxTestsBoxesCapsulesAndPointsAsABox) {
    tc::Box stored = tc::Box::Between({-1, -2, -0.5f}, {1, 2, 0.5f});
    std::vector<u8> bytes(sizeof(CDBBox));
    CDBBox& raw = *reinterpret_cast<CDBBox*>(bytes.data());
    for (int i = 0; i < 3; ++i) {
        raw.size[i] = stored.size[i];
        raw.axis[i].x = stored.axis[i].x;
        raw.axis[i].y = stored.axis[i].y;
        raw.axis[i].z = stored.axis[i].z;
    }
    raw.center.x = raw.center.y = raw.center.z = 0.0f;
    const CCDBVolBox leafBox(raw);
    CVolBox box;
    for (int i = 0; i < 3; ++i) {
        box.SetHalfSize(i, stored.size[i] * 0.5f);
        box.SetAxis(i, stored.axis[i]);
    }
    CVolBox other;
    other.SetCenter(CVector3(1.2f, 0, 0));
    for (int i = 0; i < 3; ++i)
        other.SetHalfSize(i, 0.5f);
    other.SetAxis(0, CVector3(1, 0, 0));
    other.SetAxis(1, CVector3(0, 1, 0));
    other.SetAxis(2, CVector3(0, 0, 1));
    const CVolCapsule capsule(CVector3(0, 2.2f, 0), CVector3(0, 4, 0), 0.5f);
    struct Case {
        const char* name;
        std::function<EClsnState(const CVolBox&, CCollision&)> test;
        EClsnState expected;
        bool contacts; // whether the database box adds the box's contact
    };
    const Case cases[] = {
        {"box", [&](const CVolBox& v, CCollision& c) { return v.TestCollision(other, c, true); }, CLSN_STATE_CONTACT,
         true},
        {"capsule", [&](const CVolBox& v, CCollision& c) { return v.TestCollision(capsule, c, true); },
         CLSN_STATE_CONTACT, true},
        {"point inside", [&](const CVolBox& v, CCollision& c) { return v.TestCollision(CVector3(0.5f, 1, 0), c, true); },
         CLSN_STATE_CONTACT, false},
        {"point outside", [&](const CVolBox& v, CCollision& c) { return v.TestCollision(CVector3(5, 0, 0), c, true); },
         CLSN_STATE_APART, false},
    };
    for (const Case& c : cases) {
        CCollision asLeaf, asBox;
        EXPECT_EQ(c.test(leafBox, asLeaf), c.expected) << c.name;
        EXPECT_EQ(c.test(box, asBox), c.expected) << c.name;
        if (!c.contacts) {
            EXPECT_EQ(asLeaf.GetNumContacts(), 0) << c.name;
            continue;
        }
        EXPECT_EQ(asLeaf.GetNumContacts(), asBox.GetNumContacts()) << c.name;
        if (asLeaf.GetContacts() && asBox.GetContacts()) {
            const SClsnContact& l = *asLeaf.GetContacts();
            ExpectVector(l.m_normal, asBox.GetContacts()->m_normal.x, asBox.GetContacts()->m_normal.y,
                         asBox.GetContacts()->m_normal.z);
            EXPECT_FLOAT_EQ(l.m_depth, asBox.GetContacts()->m_depth) << c.name;
        }
    }
}

} // namespace
