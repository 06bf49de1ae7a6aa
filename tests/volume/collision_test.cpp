// Collision records: the contact pool, copying and merging, and the narrow phase's Test().
#include "source/volume/collision.h"

#include "source/volume/sphere.h"
#include "tests/support/text_count.h"
#include "tests/volume/volume_fixture.h"

#include <memory>

namespace {

using volume_test::Contact;
using volume_test::TestNode;
using volume_test::UserWords;

using Records = volume_test::VolumeTest;

// Exercises CCollision first as a container of contacts, then as the driver of a test between two
// scene nodes. Contacts come from one fixed pool shared by the records, and each record keeps its
// own with the newest at the head, which decides the orders expected after copying and merging.
// The Test() cases attach volumes to two nodes and set a volume type on record and nodes alike.
// Test volumes that log their inputs or return scripted answers show what Test() passes in and
// what it does with the result.
TEST_F(Records, StartEmpty) {
    CCollision c;
    EXPECT_EQ(c.GetNodeA(), nullptr);
    EXPECT_EQ(c.GetNodeB(), nullptr);
    EXPECT_EQ(c.GetTime(), -1.0f);
    EXPECT_EQ(c.GetFraction(), 1.0f);
    EXPECT_EQ(c.GetFlags(), 0u);
    EXPECT_EQ(c.GetDepthOffset(), 0.0f);
    EXPECT_EQ(c.GetRecordedState(), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(c.GetContacts(), nullptr);
    EXPECT_EQ(c.GetNumContacts(), 0);
}

TEST_F(Records, ContactsGetTheDepthOffsetAndComeBackToThePool) {
    CCollision c;
    // The offset has to be set before adding, since it is applied as a contact goes in: -0.5 +
    // 0.25 = -0.25.
    c.SetDepthOffset(0.25f);
    SClsnContact contact = Contact(7, -0.5f);
    // Set to 0 on purpose: the stored contact must come back with w = 1 whatever the caller left
    // there.
    contact.m_normal.w = 0.0f;
    contact.m_userData2 = 9;
    c.AddContact(contact);
    ASSERT_EQ(c.GetNumContacts(), 1);
    EXPECT_FLOAT_EQ(c.GetContacts()->m_depth, -0.25f);
    EXPECT_EQ(c.GetContacts()->m_normal.w, 1.0f);
    EXPECT_EQ(c.GetContacts()->m_userData2, 9u);
    EXPECT_EQ(CCollision::GetContactsInUse(), 1);
    c.ClearContacts();
    EXPECT_EQ(c.GetNumContacts(), 0);
    EXPECT_EQ(CCollision::GetContactsInUse(), 0);
}

// The 300 contacts are shared by every record; the 301st is dropped and counted.
TEST_F(Records, TheExhaustedPoolDropsContactsAndCountsThem) {
    {
        // The inner scope destroys the records before the last check, which proves that the
        // destructors return their contacts.
        CCollision first;
        // Held by pointer so that it can be destroyed midway, while the first record still holds
        // its 200 contacts.
        auto second = std::make_unique<CCollision>();
        for (int i = 0; i < 200; ++i)
            first.AddContact(Contact(i));
        for (int i = 0; i < 100; ++i)
            second->AddContact(Contact(1000 + i));
        EXPECT_EQ(CCollision::GetContactsInUse(), CCollision::CONTACT_POOL_SIZE);

        first.AddContact(Contact(301));
        EXPECT_EQ(first.GetNumContacts(), 200);
        // The head is still the last contact that fitted, number 199, so the dropped one didn't
        // disturb the list.
        EXPECT_EQ(first.GetContacts()->m_userData, 199u);
        EXPECT_EQ(DroppedSinceStart(), 1u);

        // Every contact handed out is one of the pool's own records.
        for (const SClsnContact* c = first.GetContacts(); c; c = c->m_pNext) {
            EXPECT_GE(c, &g_aClsnContacts[0]);
            EXPECT_LT(c, &g_aClsnContacts[CCollision::CONTACT_POOL_SIZE]);
        }

        // A copy that finds the pool dry is short of contacts, not broken.
        CCollision copy(*second);
        EXPECT_EQ(copy.GetNumContacts(), 0);
        EXPECT_EQ(DroppedSinceStart(), 101u);

        // Destroying the second record frees 100 contacts, so adding works again and the count
        // goes from 200 to 201.
        second.reset();
        first.AddContact(Contact(302));
        EXPECT_EQ(first.GetNumContacts(), 201);
    }
    EXPECT_EQ(CCollision::GetContactsInUse(), 0);
}

TEST_F(Records, ACopyListsTheContactsInReverseWithDepthsUnchanged) {
    TestNode a("a");
    TestNode b("b");
    CCollision c1;
    c1.SetNodes(&a, &b);
    c1.SetTime(2.0f);
    c1.SetFraction(0.5f);
    c1.SetSwept(true);
    c1.SetVolumeType(ISceneNode::VOLUME_TYPE_2);
    c1.SetRecordedState(CLSN_STATE_CONTACT);
    c1.AddContact(Contact(1, -0.1f));
    c1.AddContact(Contact(2, -0.2f));
    // Set after the contacts went in, so they keep their depths. A copy that applied the offset
    // again would show 0.4 instead of -0.1.
    c1.SetDepthOffset(0.5f);
    ASSERT_EQ(UserWords(c1), (std::vector<u32>{2, 1}));

    CCollision copy(c1);
    // The source is walked from its head and each contact is put in front of the copy's list, so
    // 2, 1 becomes 1, 2.
    EXPECT_EQ(UserWords(copy), (std::vector<u32>{1, 2}));
    EXPECT_FLOAT_EQ(copy.GetContacts()->m_depth, -0.1f);
    EXPECT_EQ(copy.GetDepthOffset(), 0.5f);
    EXPECT_EQ(copy.GetNodeA(), &a);
    EXPECT_EQ(copy.GetNodeB(), &b);
    EXPECT_EQ(copy.GetTime(), 2.0f);
    EXPECT_EQ(copy.GetFraction(), 0.5f);
    EXPECT_EQ(copy.GetFlags(), c1.GetFlags());
    EXPECT_EQ(copy.GetVolumeType(), ISceneNode::VOLUME_TYPE_2);
    EXPECT_EQ(copy.GetRecordedState(), CLSN_STATE_CONTACT);

    // Assignment returns the target's own contacts first; assigning a record to itself keeps it.
    CCollision target;
    // Five contacts of its own, which the assignment must hand back and not keep or leak.
    for (int i = 0; i < 5; ++i)
        target.AddContact(Contact(100 + i));
    target = c1;
    EXPECT_EQ(UserWords(target), (std::vector<u32>{1, 2}));
    // Three records with two contacts each. Had the target's five stayed in use, the count would
    // be 11.
    EXPECT_EQ(CCollision::GetContactsInUse(), 6);
    // Releasing the target's contacts first would empty the source as well when both are one
    // record. The unchanged order shows that the list was not rebuilt either.
    CCollision& same = target;
    target = same;
    EXPECT_EQ(UserWords(target), (std::vector<u32>{1, 2}));
}

TEST_F(Records, MergingTakesTheOthersStateTheSmallerTimeAndFractionAndItsContacts) {
    CCollision into;
    into.SetTime(1.0f);
    into.SetFraction(0.3f);
    into.SetRecordedState(CLSN_STATE_CONTACT);
    // Would turn the merged depth -0.25 into -0.1 if merging applied it.
    into.SetDepthOffset(0.15f);
    into.AddContact(Contact(1));

    CCollision other;
    other.SetTime(0.5f);
    other.SetFraction(0.8f);
    other.SetRecordedState(CLSN_STATE_APART);
    other.AddContact(Contact(2, -0.25f));
    other.AddContact(Contact(3, -0.5f));

    into += other;
    // The other record's state wins even though it is apart and this one had contact, so the merge
    // order matters to callers.
    EXPECT_EQ(into.GetRecordedState(), CLSN_STATE_APART);
    EXPECT_EQ(into.GetTime(), 0.5f);
    EXPECT_EQ(into.GetFraction(), 0.3f);
    EXPECT_EQ(into.GetDepthOffset(), 0.15f);
    // The other record's contacts go in front in their own order, unlike in a copy, where the
    // order is reversed.
    EXPECT_EQ(UserWords(into), (std::vector<u32>{2, 3, 1}));
    EXPECT_FLOAT_EQ(into.GetContacts()->m_depth, -0.25f);

    // Merging a record into itself doubles its list once.
    into += into;
    EXPECT_EQ(into.GetNumContacts(), 6);
}

TEST_F(Records, SwapOrderExchangesTheNodes) {
    TestNode a("a");
    TestNode b("b");
    CCollision c;
    c.SetNodes(&a, &b);
    c.SwapOrder();
    EXPECT_EQ(c.GetNodeA(), &b);
    EXPECT_EQ(c.GetNodeB(), &a);
}

// --- Test() ------------------------------------------------------------------------------------------------

// A sphere that notes the radius it was tested at.
class RecordingSphere : public CVolSphere {
public:
    using CVolSphere::CVolSphere;
    using CVolSphere::TestCollision;
    // Notes the radius during the call, because Test() puts the original one back before the
    // caller can look.
    EClsnState TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const override {
        m_testedRadius = m_radius;
        return CVolSphere::TestCollision(volume, context, findContacts);
    }
    mutable float m_testedRadius = 0.0f;
};

// A volume without a radius whose generic test answers a scripted state and fraction.
class ScriptedVolume : public IVolume {
public:
    using IVolume::TestCollision;
    EClsnState TestCollision(const IVolume&, CCollision& context, bool findContacts) const override {
        m_findContacts = findContacts;
        // The fraction is written on contact only, so a scripted miss leaves the record's own
        // value in place.
        if (m_state == CLSN_STATE_CONTACT) context.SetFraction(m_fraction);
        return context.Report(m_state, findContacts, CVector3(0.0f, 0.0f, 1.0f), CVector3(), -0.5f);
    }
    EClsnState m_state = CLSN_STATE_APART;
    float m_fraction = 1.0f;
    // Mutable because the test function is const but has to note what it was asked.
    mutable bool m_findContacts = false;
};

class NarrowPhase : public Records {
protected:
    void SetUp() override {
        Records::SetUp();
        record.SetNodes(&a, &b);
        record.SetTime(1.0f);
        // Test() picks the volume by this type, so the nodes must be given the same one or nothing
        // is tested.
        record.SetVolumeType(ISceneNode::VOLUME_TYPE_1);
        a.m_type = b.m_type = ISceneNode::VOLUME_TYPE_1;
    }
    void TearDown() override {
        record.ClearContacts(); // before the fixture checks the pool
        Records::TearDown();
    }
    // Name and id appear in the warning checked further down.
    TestNode a{"crate", static_cast<EClsnId>(5)};
    TestNode b{"soldier", CLSN_SOLDIER};
    CCollision record;
};

TEST_F(NarrowPhase, SpheresAreTestedGrownByTheSkinAndReportTheRealGap) {
    RecordingSphere first(CVector3(0.0f, 0.0f, 0.0f), 0.5f);
    // The surfaces are 1.1 - 0.5 - 0.5 = 0.1 apart, so without the skin this pair would not meet.
    RecordingSphere second(CVector3(1.1f, 0.0f, 0.0f), 0.5f);
    a.m_volume = &first;
    b.m_volume = &second;

    EXPECT_EQ(record.Test(), CLSN_STATE_CONTACT);
    // The skin adds 0.15 to each radius. The grown spheres overlap by 1.3 - 1.1 = 0.2.
    EXPECT_FLOAT_EQ(first.m_testedRadius, 0.65f);
    // Both radii must be restored after the test, otherwise the volumes would grow with each call.
    EXPECT_EQ(first.GetRadius(), 0.5f);
    EXPECT_EQ(second.GetRadius(), 0.5f);
    EXPECT_TRUE(record.IsAInflated());
    EXPECT_TRUE(record.IsBInflated());
    EXPECT_FLOAT_EQ(record.GetDepthOffset(), 0.3f);
    ASSERT_EQ(record.GetNumContacts(), 1);
    // Adding the offset 0.3 to the grown depth -0.2 gives the real gap, so a positive depth means
    // that the original spheres don't touch.
    EXPECT_NEAR(record.GetContacts()->m_depth, 0.1f, 1e-6f);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_CONTACT);
    // The sphere handed the test over to the second one: its node comes first now.
    EXPECT_EQ(record.GetNodeA(), &b);
    // With the nodes exchanged, the normal points from the second sphere at x = 1.1 towards the
    // first at 0.
    EXPECT_FLOAT_EQ(record.GetContacts()->m_normal.x, -1.0f);

    // Asked only whether they meet, the same pair gives no contact.
    CCollision testOnly;
    testOnly.SetNodes(&a, &b);
    testOnly.SetVolumeType(ISceneNode::VOLUME_TYPE_1);
    // The answer still comes back as the return value, but neither contacts nor the recorded state
    // are written.
    testOnly.SetTestOnly(true);
    EXPECT_EQ(testOnly.Test(), CLSN_STATE_CONTACT);
    EXPECT_EQ(testOnly.GetNumContacts(), 0);
    EXPECT_EQ(testOnly.GetRecordedState(), CLSN_STATE_NOT_HANDLED);
}

TEST_F(NarrowPhase, VolumesWithoutARadiusGetNoSkin) {
    ScriptedVolume first;
    ScriptedVolume second;
    a.m_volume = &first;
    b.m_volume = &second;
    // The second volume stays at its default, apart, so the contact shows that node A's volume was
    // the one asked.
    first.m_state = CLSN_STATE_CONTACT;

    EXPECT_EQ(record.Test(), CLSN_STATE_CONTACT);
    EXPECT_FALSE(record.IsAInflated());
    EXPECT_FALSE(record.IsBInflated());
    EXPECT_EQ(record.GetDepthOffset(), 0.0f);
    EXPECT_TRUE(first.m_findContacts);
    ASSERT_EQ(record.GetNumContacts(), 1);
    // With no skin the depth offset is 0 and the reported depth arrives unchanged.
    EXPECT_EQ(record.GetContacts()->m_depth, -0.5f);
}

TEST_F(NarrowPhase, ASweptHitScalesTheTimeAndASweptMissClearsTheBit) {
    ScriptedVolume path;
    ScriptedVolume target;
    a.m_volume = &path;
    b.m_volume = &target;

    record.SetSwept(true);
    path.m_state = CLSN_STATE_CONTACT;
    path.m_fraction = 0.25f;
    EXPECT_EQ(record.Test(), CLSN_STATE_CONTACT);
    // The time 1 is multiplied by the hit fraction 0.25, giving the moment of impact.
    EXPECT_EQ(record.GetTime(), 0.25f);
    EXPECT_TRUE(record.IsSwept());

    // A new record, since the first one's time and fraction were changed by the hit.
    CCollision miss;
    miss.SetNodes(&a, &b);
    miss.SetTime(1.0f);
    miss.SetVolumeType(ISceneNode::VOLUME_TYPE_1);
    miss.SetSwept(true);
    path.m_state = CLSN_STATE_APART;
    EXPECT_EQ(miss.Test(), CLSN_STATE_APART);
    // The time stays at 1 because a miss has no fraction to scale it by.
    EXPECT_FALSE(miss.IsSwept());
    EXPECT_EQ(miss.GetTime(), 1.0f);
}

TEST_F(NarrowPhase, APairNoRoutineHandlesAnswersZero) {
    // The base class has no test for this pair. The nodes must also come back in their original
    // order.
    IVolume plainA;
    IVolume plainB;
    a.m_volume = &plainA;
    b.m_volume = &plainB;
    EXPECT_EQ(record.Test(), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(record.GetNumContacts(), 0);
    EXPECT_EQ(record.GetNodeA(), &a);
}

TEST_F(NarrowPhase, ANodeWithoutAVolumeOfTheTypeIsReportedAndNotTested) {
    CVolSphere sphere(CVector3(), 1.0f);
    a.m_volume = &sphere;
    b.m_volume = &sphere;
    // The node still has a volume, but under another type than the record asks for.
    b.m_type = ISceneNode::VOLUME_TYPE_2;

    EXPECT_EQ(record.Test(), CLSN_STATE_NOT_HANDLED);
    // An early exit must not leave the sphere grown by the skin.
    EXPECT_EQ(sphere.GetRadius(), 1.0f);
    EXPECT_EQ(record.GetNumContacts(), 0);
    const std::string& text = scene_test::Captured();
    // The warning must appear once for the pair, naming both nodes and the type that was asked
    // for.
    EXPECT_EQ(console_test::CountOf(text, "WARNING: collision of"), 1u) << text;
    EXPECT_NE(text.find("\"crate\" (id 5)"), std::string::npos) << text;
    EXPECT_NE(text.find("\"soldier\" (id 2)"), std::string::npos) << text;
    EXPECT_NE(text.find("type 1"), std::string::npos) << text;

    // A record whose nodes were never set is no better.
    CCollision empty;
    EXPECT_EQ(empty.Test(), CLSN_STATE_NOT_HANDLED);
}

} // namespace
