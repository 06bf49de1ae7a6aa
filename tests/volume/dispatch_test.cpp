// Double dispatch between volume kinds, and the world volume's fan-out of a test to its databases.
#include "source/volume/animated_volume.h"
#include "source/volume/box.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_object.h"
#include "source/volume/csg_volume.h"
#include "source/volume/fiber.h"
#include "source/volume/frustum.h"
#include "source/volume/sphere.h"
#include "source/volume/world_volume.h"
#include "tests/support/text_count.h"
#include "tests/volume/volume_fixture.h"

#include <functional>

namespace {

using volume_test::Contact;
using volume_test::Journal;
using volume_test::Probe;
using volume_test::TestNode;
using volume_test::UserWords;

class Dispatch : public volume_test::VolumeTest {
protected:
    void SetUp() override {
        VolumeTest::SetUp();
        record.SetNodes(&a, &b);
    }
    void TearDown() override {
        record.ClearContacts();
        VolumeTest::TearDown();
    }
    TestNode a{"a"};
    TestNode b{"b"};
    CCollision record;
};

// A sphere hands every kind whose routine lives on the other side over with one exchange: the
// other kind's sphere routine runs with the other node first. Through the interface or through the
// kind's own overload, the outcome is the same.
TEST_F(Dispatch, ASphereHandsOverToTheOtherKindsSphereRoutine) {
    const CVolSphere sphere(CVector3(), 1.0f);
    Probe<CVolBox, CVolSphere> box("box");
    Probe<CVolCapsule, CVolSphere> capsule("capsule");
    Probe<CCDBObject, CVolSphere> cdb("cdb");
    Probe<CWorldVolume, CVolSphere> world("world", 1);
    Probe<CCSGVolume, CVolSphere> csg("csg");

    struct Case {
        const char* name;
        std::function<EClsnState()> viaKind;
        const IVolume* volume; // null: no interface entry to check (slot 20 is not on the interface)
    };
    const Case cases[] = {
        {"box", [&] { return sphere.TestCollision(static_cast<const CVolBox&>(box), record, true); }, &box},
        {"capsule", [&] { return sphere.TestCollision(static_cast<const CVolCapsule&>(capsule), record, true); },
         &capsule},
        {"cdb", [&] { return sphere.TestCollision(static_cast<const CCDBObject&>(cdb), record, true); }, &cdb},
        {"world", [&] { return sphere.TestCollision(static_cast<const CWorldVolume&>(world), record, true); }, &world},
        {"csg", [&] { return sphere.TestCollision(static_cast<const CCSGVolume&>(csg), record, true); }, &csg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal().clear();
        record.SetNodes(&a, &b);
        EXPECT_EQ(c.viaKind(), CLSN_STATE_CONTACT);
        EXPECT_EQ(record.GetNodeA(), &b);
        if (c.volume) {
            record.SetNodes(&a, &b);
            EXPECT_EQ(sphere.TestCollision(*c.volume, record, true), CLSN_STATE_CONTACT);
            EXPECT_EQ(record.GetNodeA(), &b);
        }
        const std::string expected = std::string(c.name) + " b";
        EXPECT_EQ(Journal(), (std::vector<std::string>{expected, expected}));
    }
}

TEST_F(Dispatch, BoxAndAnimatedVolumeHandOverThroughTheInterface) {
    // A box hands a probe its box overload.
    Probe<IVolume, CVolBox> takesBox("takes box");
    const CVolBox box;
    EXPECT_EQ(box.TestCollision(static_cast<const IVolume&>(takesBox), record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetNodeA(), &b);

    // A box against an animated volume: the animated volume, as its sphere, hands back to the box's
    // sphere routine; the two exchanges cancel.
    record.SetNodes(&a, &b);
    Probe<CVolBox, CVolSphere> boxWithSphereRoutine("box sphere");
    CAnimatedVolume animated;
    EXPECT_EQ(boxWithSphereRoutine.TestCollision(static_cast<const IVolume&>(animated), record, true),
              CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetNodeA(), &a);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"takes box b", "box sphere a"}));
}

// The box's column: databases, world and CSG volumes get the test handed over with one exchange; a
// fiber sets the swept bit and runs the box's own segment routine; a point runs the sphere routine
// through the virtual table; a triangle is not handled.
TEST_F(Dispatch, TheBoxColumn) {
    const CVolBox box;
    Probe<CCDBObject, CVolBox> cdb("cdb");
    Probe<CWorldVolume, CVolBox> world("world", 1);
    Probe<CCSGVolume, CVolBox> csg("csg");
    const std::pair<const char*, std::function<EClsnState()>> handedOver[] = {
        {"cdb", [&] { return box.TestCollision(static_cast<const CCDBObject&>(cdb), record, true); }},
        {"world", [&] { return box.TestCollision(static_cast<const CWorldVolume&>(world), record, true); }},
        {"csg", [&] { return box.TestCollision(static_cast<const CCSGVolume&>(csg), record, true); }},
    };
    for (const auto& [name, test] : handedOver) {
        SCOPED_TRACE(name);
        Journal().clear();
        record.SetNodes(&a, &b);
        EXPECT_EQ(test(), CLSN_STATE_CONTACT);
        EXPECT_EQ(Journal(), (std::vector<std::string>{std::string(name) + " b"}));
        EXPECT_FALSE(record.IsSwept());
    }

    record.SetNodes(&a, &b);
    Journal().clear();
    Probe<CVolBox, CLine3> segmentBox("box segment");
    EXPECT_EQ(segmentBox.TestCollision(CVolFiber(CVector3(), CVector3(1.0f, 0.0f, 0.0f)), record, false),
              CLSN_STATE_CONTACT);
    EXPECT_TRUE(record.IsSwept());
    Probe<CVolBox, CVolSphere> sphereBox("box sphere");
    EXPECT_EQ(sphereBox.TestCollision(CVector3(), record, false), CLSN_STATE_CONTACT);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"box segment a", "box sphere a"}));

    const CTriangle triangle(CVector3(), CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(box.TestCollision(triangle, record, true), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_NOT_HANDLED);
}

// The fiber's column: every volume kind gets the test handed over with one exchange and the swept
// bit set; through the interface the exchange alone (the other side sets the bit); another fiber is
// tested as its segment without an exchange.
TEST_F(Dispatch, TheFiberColumn) {
    const CVolFiber fiber(CVector3(), CVector3(1.0f, 0.0f, 0.0f));
    Probe<CVolBox, CVolFiber> box("box");
    Probe<CVolSphere, CVolFiber> sphere("sphere");
    Probe<CVolCapsule, CVolFiber> capsule("capsule");
    Probe<CCDBObject, CVolFiber> cdb("cdb");
    Probe<CAnimatedVolume, CVolFiber> animated("animated");
    Probe<CWorldVolume, CVolFiber> world("world", 1);
    Probe<CCSGVolume, CVolFiber> csg("csg");
    const std::pair<const char*, std::function<EClsnState()>> cases[] = {
        {"box", [&] { return fiber.TestCollision(static_cast<const CVolBox&>(box), record, true); }},
        {"sphere", [&] { return fiber.TestCollision(static_cast<const CVolSphere&>(sphere), record, true); }},
        {"capsule", [&] { return fiber.TestCollision(static_cast<const CVolCapsule&>(capsule), record, true); }},
        {"cdb", [&] { return fiber.TestCollision(static_cast<const CCDBObject&>(cdb), record, true); }},
        {"animated", [&] { return fiber.TestCollision(static_cast<const CAnimatedVolume&>(animated), record, true); }},
        {"world", [&] { return fiber.TestCollision(static_cast<const CWorldVolume&>(world), record, true); }},
        {"csg", [&] { return fiber.TestCollision(static_cast<const CCSGVolume&>(csg), record, true); }},
    };
    for (const auto& [name, test] : cases) {
        SCOPED_TRACE(name);
        Journal().clear();
        record.SetNodes(&a, &b);
        record.SetSwept(false);
        EXPECT_EQ(test(), CLSN_STATE_CONTACT);
        EXPECT_TRUE(record.IsSwept());
        EXPECT_EQ(Journal(), (std::vector<std::string>{std::string(name) + " b"}));
    }

    Journal().clear();
    record.SetNodes(&a, &b);
    record.SetSwept(false);
    EXPECT_EQ(fiber.TestCollision(static_cast<const IVolume&>(box), record, true), CLSN_STATE_CONTACT);
    EXPECT_FALSE(record.IsSwept());
    EXPECT_EQ(Journal(), (std::vector<std::string>{"box b"}));

    // The real sphere routine: the record names the sphere's node first, swept.
    record.SetNodes(&a, &b);
    record.SetSwept(false);
    const CVolFiber shot(CVector3(-2.0f, 0.0f, 0.0f), CVector3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(shot.TestCollision(CVolSphere(CVector3(), 1.0f), record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetNodeA(), &b);
    EXPECT_TRUE(record.IsSwept());
    EXPECT_FLOAT_EQ(record.GetFraction(), 0.25f);

    const CTriangle triangle(CVector3(), CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f));
    record.ClearContacts();
    record.SetSwept(false);
    EXPECT_EQ(fiber.TestCollision(triangle, record, true), CLSN_STATE_NOT_HANDLED);
    EXPECT_TRUE(record.IsSwept());
}

// The capsule's column: boxes, databases, world and CSG volumes get the test handed over with one
// exchange; a fiber sets the swept bit and runs the capsule's segment routine; an animated volume is
// tested as its bounding sphere with the capsule's own routine and no exchange.
TEST_F(Dispatch, TheCapsuleColumn) {
    const CVolCapsule capsule(CVector3(), CVector3(0.0f, 0.0f, 2.0f), 0.5f);
    Probe<CVolBox, CVolCapsule> box("box");
    Probe<CCDBObject, CVolCapsule> cdb("cdb");
    Probe<CWorldVolume, CVolCapsule> world("world", 1);
    Probe<CCSGVolume, CVolCapsule> csg("csg");
    const std::pair<const char*, std::function<EClsnState()>> cases[] = {
        {"box", [&] { return capsule.TestCollision(static_cast<const CVolBox&>(box), record, true); }},
        {"box", [&] { return capsule.TestCollision(static_cast<const IVolume&>(box), record, true); }},
        {"cdb", [&] { return capsule.TestCollision(static_cast<const CCDBObject&>(cdb), record, true); }},
        {"world", [&] { return capsule.TestCollision(static_cast<const CWorldVolume&>(world), record, true); }},
        {"csg", [&] { return capsule.TestCollision(static_cast<const CCSGVolume&>(csg), record, true); }},
    };
    for (const auto& [name, test] : cases) {
        SCOPED_TRACE(name);
        Journal().clear();
        record.SetNodes(&a, &b);
        EXPECT_EQ(test(), CLSN_STATE_CONTACT);
        EXPECT_EQ(Journal(), (std::vector<std::string>{std::string(name) + " b"}));
    }

    record.SetNodes(&a, &b);
    Journal().clear();
    Probe<CVolCapsule, CLine3> segmentCapsule("capsule segment", CVector3(), CVector3(0.0f, 0.0f, 2.0f), 0.5f);
    EXPECT_EQ(segmentCapsule.TestCollision(CVolFiber(CVector3(), CVector3(1.0f, 0.0f, 0.0f)), record, false),
              CLSN_STATE_CONTACT);
    EXPECT_TRUE(record.IsSwept());
    EXPECT_EQ(Journal(), (std::vector<std::string>{"capsule segment a"}));

    CAnimatedVolume animated;
    animated.SetCenter(CVector3(1.0f, 0.0f, 1.0f));
    animated.SetRadius(1.0f);
    record.ClearContacts();
    EXPECT_EQ(capsule.TestCollision(animated, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetNodeA(), &a);
    ASSERT_EQ(record.GetNumContacts(), 1);
    EXPECT_FLOAT_EQ(record.GetContacts()->m_depth, -0.5f);

    const CTriangle triangle(CVector3(), CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(capsule.TestCollision(triangle, record, true), CLSN_STATE_NOT_HANDLED);
}

TEST_F(Dispatch, ASphereGivenAFiberRunsItsSegmentRoutineSwept) {
    Probe<CVolSphere, CLine3> sphere("segment", CVector3(), 1.0f);
    const CVolFiber fiber(CVector3(-2.0f, 0.0f, 0.0f), CVector3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(sphere.TestCollision(fiber, record, false), CLSN_STATE_CONTACT);
    EXPECT_TRUE(record.IsSwept());
    EXPECT_EQ(record.GetNodeA(), &a);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"segment a"}));

    // The real routine: the first hit along the fiber, at a quarter of it.
    CCollision swept;
    const CVolSphere plain(CVector3(), 1.0f);
    EXPECT_EQ(plain.TestCollision(fiber, swept, true), CLSN_STATE_CONTACT);
    EXPECT_FLOAT_EQ(swept.GetFraction(), 0.25f);
    ASSERT_EQ(swept.GetNumContacts(), 1);
    EXPECT_EQ(swept.GetContacts()->m_depth, 0.0f);
}

TEST_F(Dispatch, ASphereTestsAnAnimatedVolumeAsItsBoundingSphereWithoutExchange) {
    const CVolSphere sphere(CVector3(), 1.0f);
    CAnimatedVolume animated;
    animated.SetCenter(CVector3(1.5f, 0.0f, 0.0f));
    animated.SetRadius(1.0f);
    EXPECT_EQ(sphere.TestCollision(animated, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetNodeA(), &a);
    ASSERT_EQ(record.GetNumContacts(), 1);
    EXPECT_FLOAT_EQ(record.GetContacts()->m_normal.x, 1.0f);
    EXPECT_FLOAT_EQ(record.GetContacts()->m_depth, -0.5f);

    // Given through the interface, the animated volume hands over and the sphere's routine runs
    // with the animated volume's node first.
    record.ClearContacts();
    EXPECT_EQ(sphere.TestCollision(static_cast<const IVolume&>(animated), record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetNodeA(), &b);
    ASSERT_EQ(record.GetNumContacts(), 1);
    EXPECT_FLOAT_EQ(record.GetContacts()->m_normal.x, -1.0f);
}

TEST_F(Dispatch, UnhandledPairsAnswerZeroAndLeaveTheRecord) {
    const CVolSphere sphere(CVector3(), 1.0f);
    const CTriangle triangle(CVector3(), CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(sphere.TestCollision(triangle, record, true), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_NOT_HANDLED);

    // The generic frustum test says so once per call.
    const CVolFrustum frustum;
    EXPECT_EQ(frustum.TestCollision(static_cast<const IVolume&>(sphere), record, true), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(frustum.TestCollision(static_cast<const IVolume&>(sphere), record, true), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(console_test::CountOf(scene_test::Captured(), "Undefined: CVolFrustum::TestCollision(const IVolume& "
                                                            "volume, CCollision& context, bool findContacts)\n"),
              2u);
    EXPECT_EQ(record.GetNodeA(), &a);
    EXPECT_EQ(record.GetNumContacts(), 0);
}

// --- the fan-out -----------------------------------------------------------------------------------------

// A database whose sphere test answers a scripted state, fraction and time, with one contact
// carrying its user word for a contact.
class ScriptedDatabase : public CCDBObject {
public:
    ScriptedDatabase(EClsnState state, float fraction, u32 user, bool swept = false)
        : m_state(state), m_fraction(fraction), m_user(user), m_swept(swept) {}
    using CCDBObject::TestCollision;
    EClsnState TestCollision(const CVolSphere&, CCollision& context, bool findContacts) const override {
        if (m_swept) context.SetSwept(true);
        context.SetFraction(m_fraction);
        context.SetTime(m_time);
        return context.Report(m_state, findContacts, CVector3(), CVector3(), 0.0f, m_user);
    }
    EClsnState m_state;
    float m_fraction;
    u32 m_user;
    bool m_swept;
    float m_time = 1.0f;
    void SetExtents(const CVector3& min, const CVector3& max) {
        m_extentsMin = min;
        m_extentsMax = max;
    }
};

class FanOut : public Dispatch {
protected:
    CWorldVolume world{4};
    const CVolSphere sphere{CVector3(), 1.0f};
};

TEST_F(FanOut, AnEmptyWorldAnswersApartAndLeavesTheRecord) {
    record.SetFraction(0.5f);
    record.AddContact(Contact(9));
    EXPECT_EQ(TestCollisionWithSubVolumes(world, sphere, record, true), CLSN_STATE_APART);
    EXPECT_EQ(UserWords(record), (std::vector<u32>{9}));
    EXPECT_EQ(record.GetFraction(), 0.5f);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_NOT_HANDLED);
}

TEST_F(FanOut, SweptTheEarliestHitWinsAndTheLaterOnTies) {
    ScriptedDatabase late(CLSN_STATE_CONTACT, 0.7f, 1);
    ScriptedDatabase early(CLSN_STATE_CONTACT, 0.3f, 2);
    ScriptedDatabase miss(CLSN_STATE_APART, 0.1f, 3);
    ScriptedDatabase tie(CLSN_STATE_CONTACT, 0.3f, 4);
    world.AddSubVolume(late);
    world.AddSubVolume(early);
    world.AddSubVolume(miss);
    record.SetSwept(true);
    EXPECT_EQ(TestCollisionWithSubVolumes(world, sphere, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(UserWords(record), (std::vector<u32>{2}));
    EXPECT_FLOAT_EQ(record.GetFraction(), 0.3f);

    world.AddSubVolume(tie);
    record.ClearContacts();
    record.SetFraction(1.0f);
    EXPECT_EQ(TestCollisionWithSubVolumes(world, sphere, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(UserWords(record), (std::vector<u32>{4}));
}

TEST_F(FanOut, NotSweptALowerAnswerIsNotMerged) {
    ScriptedDatabase hit(CLSN_STATE_CONTACT, 1.0f, 1);
    ScriptedDatabase apart(CLSN_STATE_APART, 0.2f, 2);
    apart.m_time = 0.1f;
    world.AddSubVolume(hit);
    world.AddSubVolume(apart);
    record.SetTime(1.0f);
    EXPECT_EQ(TestCollisionWithSubVolumes(world, sphere, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(UserWords(record), (std::vector<u32>{1}));
    EXPECT_EQ(record.GetTime(), 1.0f);
    EXPECT_EQ(record.GetFraction(), 1.0f);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_CONTACT);

    // Two hits are both merged, newest first.
    ScriptedDatabase second(CLSN_STATE_CONTACT, 1.0f, 3);
    world.RemoveSubVolume(apart);
    world.AddSubVolume(second);
    record.ClearContacts();
    EXPECT_EQ(TestCollisionWithSubVolumes(world, sphere, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(UserWords(record), (std::vector<u32>{3, 1}));
}

TEST_F(FanOut, ADatabaseThatTurnsTheTestSweptMakesTheRecordSwept) {
    ScriptedDatabase fiberLike(CLSN_STATE_CONTACT, 0.6f, 1, true);
    ScriptedDatabase later(CLSN_STATE_CONTACT, 0.8f, 2);
    world.AddSubVolume(fiberLike);
    world.AddSubVolume(later);
    EXPECT_EQ(TestCollisionWithSubVolumes(world, sphere, record, true), CLSN_STATE_CONTACT);
    EXPECT_TRUE(record.IsSwept());
    EXPECT_EQ(UserWords(record), (std::vector<u32>{1}));
    EXPECT_FLOAT_EQ(record.GetFraction(), 0.6f);
}

// The list the fan-out walks: databases in the order added, a full list refuses, the extents are the
// union of the databases' and zero when there are none.
TEST_F(FanOut, TheWorldKeepsItsDatabasesInOrderWithTheirExtents) {
    CWorldVolume small(2);
    ScriptedDatabase first(CLSN_STATE_APART, 1.0f, 1);
    ScriptedDatabase second(CLSN_STATE_APART, 1.0f, 2);
    ScriptedDatabase third(CLSN_STATE_APART, 1.0f, 3);
    first.SetExtents(CVector3(-1.0f, -1.0f, -1.0f), CVector3(1.0f, 1.0f, 1.0f));
    second.SetExtents(CVector3(0.0f, -2.0f, 0.0f), CVector3(3.0f, 0.0f, 0.5f));
    small.AddSubVolume(first);
    small.AddSubVolume(second);
    small.AddSubVolume(third);
    EXPECT_EQ(console_test::CountOf(scene_test::Captured(), "all 2 places in use"), 1u);
    ASSERT_EQ(small.GetSubVolumes().size(), 2);
    EXPECT_EQ(*small.GetSubVolumes().begin(), &first);

    CVector3 min;
    CVector3 max;
    small.GetExtents(min, max);
    EXPECT_EQ(min.x, -1.0f);
    EXPECT_EQ(min.y, -2.0f);
    EXPECT_EQ(max.x, 3.0f);
    EXPECT_EQ(max.z, 1.0f);

    small.RemoveSubVolume(third); // not in the list: nothing changes
    small.RemoveSubVolume(first);
    small.GetExtents(min, max);
    EXPECT_EQ(min.x, 0.0f);
    EXPECT_EQ(max.z, 0.5f);
    small.RemoveSubVolume(second);
    small.GetExtents(min, max);
    EXPECT_EQ(min.y, 0.0f);
    EXPECT_EQ(max.x, 0.0f);
    EXPECT_TRUE(small.GetSubVolumes().empty());
}

} // namespace
