// Collision database images taken by the database object: written images load, every malformed
// variant is refused with its message and left untouched, the extents, the empty database, the
// object's pairs and the surface tables.

#include "source/gfx/surfacetype.h"
#include "source/volume/cdb_image.h"
#include "source/volume/cdb_object.h"
#include "source/volume/csg_volume.h"
#include "source/volume/fiber.h"
#include "source/volume/sphere.h"
#include "source/volume/world_volume.h"
#include "tests/volume/volume_fixture.h"
#include "tools/cdb/cdb_writer.h"

#include <cmath>

using namespace volume_test;
using scene_test::Captured;
namespace tc = tools::cdb;

namespace {

// The fixture pairs one database object with the buffer its image lives in. The object only points
// into that buffer, so a test loads bytes first, then calls Init, and must not use the old image
// pointer after the next Load.
class CdbObject : public VolumeTest {
protected:
    // The image in a buffer the test keeps, as a loader would.
    CDB* Load(std::vector<u8> bytes) {
        // Taking over the new vector frees the previous storage. Any pointer from an earlier Load,
        // including the one cdb still holds, is stale until Init runs again.
        m_buffer = std::move(bytes);
        return reinterpret_cast<CDB*>(m_buffer.data());
    }
    u32 Size() const { return u32(m_buffer.size()); }
    bool InitWith(std::vector<u8> bytes) {
        // Load stands in its own statement because Size() reads the buffer it fills. As two
        // arguments of one call they could run in either order and pair the new image with the old
        // length.
        CDB* image = Load(std::move(bytes));
        return cdb.Init(image, Size());
    }

    std::vector<u8> m_buffer;
    // Declared after m_buffer and so destroyed before it, while the bytes it points into still
    // exist.
    CCDBObject cdb;
};

TEST_F(CdbObject, WrittenImagesLoad) {
    CDB* image = Load(tc::write(tc::sample()));
    ASSERT_TRUE(cdb.Init(image, Size())) << Captured();
    EXPECT_EQ(cdb.GetCDB(), image);
    EXPECT_EQ(image->numBranches, 1);
    CVector3 min, max;
    cdb.GetExtents(min, max);
    EXPECT_NEAR(min.x, -4.1f, 1e-5f);
    EXPECT_NEAR(max.z, 3.1f, 1e-5f);
    EXPECT_EQ(Captured(), "");

    // No branch node and one leaf; a second Init over the same bytes changes nothing.
    tc::Image one = tc::single_leaf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    image = Load(tc::write(one));
    // Init gets a writable image, so the whole buffer is copied to prove that neither call below
    // leaves a changed byte behind.
    const std::vector<u8> before = m_buffer;
    ASSERT_TRUE(cdb.Init(image, Size()));
    ASSERT_TRUE(cdb.Init(image, Size()));
    EXPECT_EQ(m_buffer, before);
    EXPECT_EQ(image->numBranches, 0);
    EXPECT_EQ(image->numLeaves, 1);
}

TEST_F(CdbObject, ExtentsOfATurnedRootBox) {
    tc::Image turned = tc::single_leaf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // With h = sqrt(0.5) the first two axes are unit vectors turned 45 degrees about z.
    const float h = std::sqrt(0.5f);
    turned.box.size[0] = turned.box.size[1] = turned.box.size[2] = 2.0f;
    turned.box.axis[0] = CVector3(h, h, 0.0f);
    turned.box.axis[1] = CVector3(-h, h, 0.0f);
    turned.box.axis[2] = CVector3(0.0f, 0.0f, 1.0f);
    turned.box.center = CVector3(10.0f, 20.0f, 30.0f);
    ASSERT_TRUE(InitWith(tc::write(turned)));
    CVector3 min, max;
    cdb.GetExtents(min, max);
    // The sizes are full edge lengths, so each axis reaches 1 from the centre. Along x the first
    // two axes add h + h = 1.4142, which puts max.x near 11.414; along z only the third axis
    // counts, giving 31.
    EXPECT_NEAR(max.x - 10.0f, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(20.0f - min.y, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(max.z - 30.0f, 1.0f, 1e-6f);
    EXPECT_EQ(min.w, 1.0f);

    // Without a leaf the root box is not looked at.
    turned.leaves.clear();
    // min and max still hold the turned box's corners here, so the zeros below show that
    // GetExtents writes its results for a leafless image too.
    ASSERT_TRUE(InitWith(tc::write(turned)));
    cdb.GetExtents(min, max);
    EXPECT_EQ(max.x, 0.0f);
    EXPECT_EQ(min.y, 0.0f);
}

TEST_F(CdbObject, EveryBrokenVariantIsRefusedWithItsMessageAndLeftUntouched) {
    const std::vector<tc::Broken> broken = tc::broken_images();
    // Guards the loop below, which would pass without testing anything if the list came back
    // empty.
    ASSERT_GE(broken.size(), 30u);
    for (const tc::Broken& b : broken) {
        SCOPED_TRACE(b.name);
        // Emptied for each variant, so the searches below cannot match the message of the one
        // before.
        Captured().clear();
        // A database that held an image gives it up.
        ASSERT_TRUE(InitWith(tc::write(tc::sample())));
        // This frees the sample image that cdb still points to. A refused Init therefore has to
        // drop the old pointer as well as reject the new one.
        CDB* image = Load(b.bytes);
        EXPECT_FALSE(cdb.Init(image, Size()));
        EXPECT_EQ(m_buffer, b.bytes);
        EXPECT_EQ(cdb.GetCDB(), nullptr);
        // The corners start at 1, so reading 0 afterwards proves they were written and not merely
        // left alone.
        CVector3 min(1, 1, 1), max(1, 1, 1);
        cdb.GetExtents(min, max);
        EXPECT_EQ(min.x, 0.0f);
        EXPECT_EQ(max.z, 0.0f);
        EXPECT_NE(Captured().find("refused: " ), std::string::npos) << Captured();
        // The general prefix is not enough: the variant's own text must appear too, or an image
        // refused for some other reason would pass.
        EXPECT_NE(Captured().find(b.refusal), std::string::npos) << Captured();
    }
}

TEST_F(CdbObject, TheDeepestTreeTheWalksHoldLoads) {
    tc::Image deep = tc::sample();
    deep.branches.clear();
    // The loop includes the limit itself, so it makes one node more than CDB_MAX_BRANCH_DEPTH.
    // With a limit of 3, nodes 0 to 3 chain 0, 1, 2, 3 and the last one ends in leaf 1, which puts
    // the deepest node at depth 3 below a root at 0.
    for (int i = 0; i <= CDB_MAX_BRANCH_DEPTH; ++i)
        deep.branches.push_back({i < CDB_MAX_BRANCH_DEPTH ? tc::NodeRef::Branch(i + 1) : tc::NodeRef::Leaf(1),
                                 tc::NodeRef::Leaf(0), CVector3(1, 0, 0), float(i)});
    EXPECT_TRUE(InitWith(tc::write(deep))) << Captured();
    // A leaf listed by two branch nodes is fine: only branch nodes must form a tree.
    EXPECT_EQ(Captured(), "");
}

TEST_F(CdbObject, ANullImageIsAnEmptyDatabase) {
    // An image handed to the constructor is not used before Init checked it.
    std::vector<u8> broken = tc::broken_images().front().bytes;
    const CCDBObject unchecked(reinterpret_cast<CDB*>(broken.data()));
    EXPECT_EQ(unchecked.GetCDB(), nullptr);

    // Init reports failure for a null image, yet the object stays usable: the queries below must
    // answer apart, not "not handled".
    EXPECT_FALSE(cdb.Init(nullptr, 0));
    const CVolSphere sphere(CVector3(), 1.0f);
    const CVolFiber fiber(CVector3(0, 0, 1), CVector3(0, 0, -1));
    CCollision record;
    EXPECT_EQ(cdb.TestCollision(sphere, record, true), CLSN_STATE_APART);
    EXPECT_EQ(cdb.TestCollision(CLine3(CVector3(0, 0, 1), CVector3(0, 0, -1)), record, true), CLSN_STATE_APART);
    EXPECT_EQ(cdb.TestCollision(fiber, record, true), CLSN_STATE_APART);
    // The fiber query marks the record as swept even though there is no image to search.
    EXPECT_TRUE(record.IsSwept());
    EXPECT_EQ(record.GetNumContacts(), 0);
    // The answer and the recorded state are separate: three queries returned apart, but none of
    // them raised the state kept in the record.
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_NOT_HANDLED);
}

TEST_F(CdbObject, PairsItDoesNotHandleAnswerZeroAndOthersAreHandedOver) {
    ASSERT_TRUE(InitWith(tc::write(tc::sample())));
    CCollision record;
    const CCDBObject other;
    const CWorldVolume world(2);
    // The image is loaded, so these answers depend on the kind of volume alone. A caller can tell
    // "no test for this pair" from "tested and apart".
    EXPECT_EQ(cdb.TestCollision(other, record, true), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(cdb.TestCollision(world, record, true), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(cdb.TestCollision(CVector3(), record, true), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(cdb.TestCollision(CPlane(CVector3(0, 0, 1), 0.0f), record, true), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(cdb.TestCollision(CTriangle(), record, true), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_NOT_HANDLED);

    // Through the interface and from a CSG volume: the nodes are exchanged and the other side's
    // database routine runs.
    TestNode a("a"), b("b");
    Probe<CVolSphere, CCDBObject> probe("sphere-cdb", CVector3(), 1.0f);
    record.SetNodes(&a, &b);
    // The cast selects the overload that takes the interface instead of the one for spheres.
    EXPECT_EQ(cdb.TestCollision(static_cast<const IVolume&>(probe), record, true), CLSN_STATE_CONTACT);
    Probe<CCSGVolume, CCDBObject> csg("csg-cdb");
    // Set again so that the second hand-over starts from the same node order, whatever the first
    // one left in the record.
    record.SetNodes(&a, &b);
    EXPECT_EQ(cdb.TestCollision(static_cast<const CCSGVolume&>(csg), record, true), CLSN_STATE_CONTACT);
    // Both entries name b, the node that was set second, which shows that the nodes had changed
    // places when each probe's routine ran.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"sphere-cdb b", "csg-cdb b"}));
}

// A database whose segment test reports one contact, to see what the fiber test adds to it.
class HitDatabase : public CCDBObject {
public:
    using CCDBObject::TestCollision;
    // Overriding one overload would hide the inherited ones, the fiber test among them; the using
    // declaration above keeps them callable.
    EClsnState TestCollision(const CLine3&, CCollision& context, bool findContacts) const override {
        return context.Report(CLSN_STATE_CONTACT, findContacts, CVector3(0, 0, 1), CVector3(), 0.0f, 7);
    }
};

TEST_F(CdbObject, AFiberLeavesTheDatabaseInTheSecondUserWordOfItsContact) {
    // No image is loaded and none is needed: the fiber test has to reach the overridden segment
    // test, which answers without one.
    const HitDatabase hit;
    const CVolFiber fiber(CVector3(0, 0, 1), CVector3(0, 0, -1));
    CCollision record;
    // An older contact goes in first, to check that only the one added by the query is marked.
    record.AddContact(Contact(3));
    EXPECT_EQ(hit.TestCollision(fiber, record, true), CLSN_STATE_CONTACT);
    EXPECT_TRUE(record.IsSwept());
    ASSERT_EQ(record.GetNumContacts(), 2);
    // New contacts go to the head of the list, so this is the reported one with its 7, and m_pNext
    // is the older one.
    EXPECT_EQ(record.GetContacts()->m_userData, 7u);
    EXPECT_EQ(record.GetContacts()->m_userData2, SClsnContact::UserWord(&hit));
    EXPECT_EQ(record.GetContacts()->m_pNext->m_userData2, 0u); // older contacts are left alone

    // A plain segment test leaves the word empty.
    record.ClearContacts();
    // The same line is asked without the fiber around it, so the difference in the second word
    // comes from the fiber test alone.
    EXPECT_EQ(hit.TestCollision(fiber.GetLine(), record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetContacts()->m_userData2, 0u);
}

TEST_F(CdbObject, ThePassThroughSwitchStartsOn) {
    // This reads a global before setting it, so any test that turns the switch off must turn it on
    // again, as the end of this one does.
    EXPECT_EQ(g_bDisablePassThru, 1);
    CCDBObject::DisablePassThru(false);
    EXPECT_EQ(g_bDisablePassThru, 0);
    CCDBObject::DisablePassThru(true);
    EXPECT_EQ(g_bDisablePassThru, 1);
}

// --- surface tables ------------------------------------------------------------------------------------

class SurfaceTypes : public CdbObject {
protected:
    void TearDown() override {
        // The surface class keeps pointers into images that are locals of the test body and
        // already destroyed by now. Clearing them keeps later tests from reading freed memory.
        CSurfaceType::InitClass(nullptr, nullptr);
        CdbObject::TearDown();
    }
};

TEST_F(SurfaceTypes, FlagsComeFromTheTableBit15Selects) {
    // The words are flag sets: 1 is shoot-through, 2 pass-through, 4 see-through and 8 climbable.
    // 0x0005 is thus 4 + 1, and 0x000F sets all four.
    std::vector<u8> first = tc::surface_image({0x0005, 0x0002});
    std::vector<u8> second = tc::surface_image({0x0002, 0x0004, 0x000F});
    CCDBObject table1, table2;
    ASSERT_TRUE(table1.Init(reinterpret_cast<CDB*>(first.data()), u32(first.size())));
    ASSERT_TRUE(table2.Init(reinterpret_cast<CDB*>(second.data()), u32(second.size())));
    CSurfaceType::InitClass(table1.GetCDB(), table2.GetCDB());

    struct Case {
        u16 index;
        bool table2;
        bool pass, see;
    };
    // The same index gives different answers in the two tables: index 0 is see-through in table 1
    // (0x0005) but pass-through in table 2 (0x0002). An index at or past the count answers false.
    const Case cases[] = {
        {0, false, false, true}, // 0x0005: shoot- and see-through only
        {1, false, true, false}, {0, true, true, false}, {1, true, false, true}, {2, true, true, true},
        {2, false, false, false}, // past table 1's count
        {3, true, false, false},  {0xFFFF, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " table2 " << c.table2);
        EXPECT_EQ(CSurfaceType::IsPassThru(c.index, c.table2), c.pass);
        EXPECT_EQ(CSurfaceType::IsSeeThru(c.index, c.table2), c.see);
    }

    // A triangle's flags bit 15 set means table 1.
    CDBTri tri{};
    tri.flags = 0x8000;
    EXPECT_FALSE(tri.UsesTable2());
    // The other fifteen bits are all set here and must not affect the choice.
    tri.flags = 0x7FFF;
    EXPECT_TRUE(tri.UsesTable2());

    // No second image, and an image without materials.
    std::vector<u8> empty = tc::surface_image({});
    // With a count of zero even index 0 is out of range, and a null second table has to answer
    // false instead of being read.
    CSurfaceType::InitClass(reinterpret_cast<CDB*>(empty.data()), nullptr);
    EXPECT_FALSE(CSurfaceType::IsSeeThru(0, false));
    EXPECT_FALSE(CSurfaceType::IsPassThru(0, true));
}

TEST_F(SurfaceTypes, EveryQueryReadsItsWordOfTheSelectedTable) {
    // Each entry holds the flags, the sound index, the decal word and the particle word. Nonzero
    // values differ between entries, so a query that reads the wrong word or table shows up.
    std::vector<u8> first = tc::material_image({{0x0005, 7, 0x11111111u, 0x22222222u}, {0x000A, 9, 0, 0}});
    std::vector<u8> second = tc::material_image({{0x0008, 3, 0x33333333u, 0x44444444u}});
    CCDBObject table1, table2;
    ASSERT_TRUE(table1.Init(reinterpret_cast<CDB*>(first.data()), u32(first.size())));
    ASSERT_TRUE(table2.Init(reinterpret_cast<CDB*>(second.data()), u32(second.size())));
    CSurfaceType::InitClass(table1.GetCDB(), table2.GetCDB());

    struct Case {
        u16 index;
        bool table2;
        bool shoot, pass, see, climb;
        u16 sound;
        u32 decal, particle;
    };
    const Case cases[] = {
        {0, false, true, false, true, false, 7, 0x11111111u, 0x22222222u}, // 0x0005
        {1, false, false, true, false, true, 9, 0, 0},                      // 0x000A
        {0, true, false, false, false, true, 3, 0x33333333u, 0x44444444u},
        {1, true, false, false, false, false, 0, 0, 0},      // past table 2's count
        {0xFFFF, false, false, false, false, false, 0, 0, 0}, // the largest index
    };
    // Kept as a lambda so the same checks can run again after the second table is taken away.
    auto check = [](const Case& c) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " table2 " << c.table2);
        EXPECT_EQ(CSurfaceType::IsShootThru(c.index, c.table2), c.shoot);
        EXPECT_EQ(CSurfaceType::IsPassThru(c.index, c.table2), c.pass);
        EXPECT_EQ(CSurfaceType::IsSeeThru(c.index, c.table2), c.see);
        EXPECT_EQ(CSurfaceType::IsClimbable(c.index, c.table2), c.climb);
        EXPECT_EQ(CSurfaceType::GetSoundIndex(c.index, c.table2), c.sound);
        EXPECT_EQ(CSurfaceType::GetDecalCRC(c.index, c.table2), c.decal);
        EXPECT_EQ(CSurfaceType::GetParticleCRC(c.index, c.table2), c.particle);
    };
    for (const Case& c : cases)
        check(c);

    // Without a second database every query of table 2 answers nothing; table 1 still answers.
    CSurfaceType::InitClass(table1.GetCDB(), nullptr);
    // Index 0 of table 2 was climbable with sound 3 a moment ago; the zeros now show that nothing
    // of the old table is still used.
    check({0, true, false, false, false, false, 0, 0, 0});
    check(cases[0]);
}

} // namespace
