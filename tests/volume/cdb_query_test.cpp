// The collision database queries: what the tree walks reach, the plane filters of the groups, the
// segment query's nearest hit, the pass-through switch, the bounds of the stacks and the candidate
// list, and seeded comparisons with testing every triangle. After every query the image's bytes are
// what they were.

#include "source/gfx/surfacetype.h"
#include "source/volume/animated_volume.h"
#include "source/volume/box.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_image.h"
#include "source/volume/cdb_object.h"
#include "source/volume/cdb_triangle.h"
#include "source/volume/sphere.h"
#include "tests/support/text_count.h"
#include "tests/volume/volume_fixture.h"
#include "tools/cdb/cdb_reference.h"
#include "tools/cdb/cdb_scenes.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace volume_test;
using scene_test::Captured;
namespace tc = tools::cdb;

namespace {

class CdbQuery : public RecordTest {
protected:
    void TearDown() override {
        EXPECT_EQ(m_buffer, m_original) << "a query left the image changed";
        CSurfaceType::InitClass(nullptr, nullptr);
        CCDBObject::DisablePassThru(true);
        RecordTest::TearDown();
    }
    // Takes the image as a loader would; the fixture checks at the end that no query changed it.
    void Load(const tc::Image& image) { LoadBytes(tc::write(image, &layout)); }
    void LoadBytes(std::vector<u8> bytes) {
        m_buffer = std::move(bytes);
        m_original = m_buffer;
        ASSERT_TRUE(cdb.Init(Image(), u32(m_buffer.size()))) << Captured();
    }
    CDB* Image() { return reinterpret_cast<CDB*>(m_buffer.data()); }
    // The user word a contact with triangle `i` carries.
    u32 TriWord(int i) { return SClsnContact::UserWord(m_buffer.data() + layout.Triangle(i)); }

    tc::Layout layout;
    CCDBObject cdb;
    std::vector<u8> m_buffer;
    std::vector<u8> m_original;
};

CVolBox AxisBox(const CVector3& centre, float hx, float hy, float hz) {
    CVolBox box;
    box.SetCenter(centre);
    box.SetHalfSize(0, hx);
    box.SetHalfSize(1, hy);
    box.SetHalfSize(2, hz);
    box.SetAxis(0, CVector3(1, 0, 0));
    box.SetAxis(1, CVector3(0, 1, 0));
    box.SetAxis(2, CVector3(0, 0, 1));
    return box;
}

// --- what the walks reach --------------------------------------------------------------------------------

TEST_F(CdbQuery, LeafBoxesThatMissGatherNoGroup) {
    // The leaf box lies away from its triangle: a sphere on the triangle is apart all the same.
    tc::Image image = tc::floor_scene();
    image.leaves[0].box = tc::Box::Between({20, 20, -1}, {30, 30, 1});
    Load(image);
    const CVolSphere onFloor(CVector3(0, 0, 0.2f), 0.5f);
    EXPECT_EQ(cdb.TestCollision(onFloor, record, true), CLSN_STATE_APART);
    EXPECT_EQ(cdb.TestCollision(CLine3(CVector3(0, 0, 1), CVector3(0, 0, -1)), record, true), CLSN_STATE_APART);
    EXPECT_EQ(record.GetNumContacts(), 0);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(record.GetFraction(), 1.0f);
}

TEST_F(CdbQuery, AGroupListedByTwoLeavesIsTestedOnce) {
    Load(tc::sample()); // the wall group (triangles 4 and 5) is listed by both leaves
    const CVolBox box = AxisBox(CVector3(0, 1.8f, 1.0f), 0.5f, 0.5f, 0.6f);
    const CVolSphere sphere(CVector3(0, 1.8f, 1.0f), 0.5f);
    for (int kind = 0; kind < 2; ++kind) {
        record.ClearContacts();
        const EClsnState state = kind ? cdb.TestCollision(sphere, record, true) : cdb.TestCollision(box, record, true);
        EXPECT_EQ(state, CLSN_STATE_CONTACT);
        CCollision reference;
        if (kind)
            tc::BruteForce(Image(), sphere, reference);
        else
            tc::BruteForce(Image(), box, reference);
        EXPECT_EQ(tc::SortedUserWords(record), tc::SortedUserWords(reference)) << "kind " << kind;
        const std::vector<u32> words = UserWords(record);
        EXPECT_NE(std::count(words.begin(), words.end(), TriWord(4)), 0);
    }
    // The segment query gathers it once as well: it crosses the wall once and keeps one contact.
    record.ClearContacts();
    EXPECT_EQ(cdb.TestCollision(CLine3(CVector3(0, 1, 1), CVector3(0, 3, 1)), record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetNumContacts(), 1);
    EXPECT_FLOAT_EQ(record.GetFraction(), 0.5f);
}

// A group whose stored plane (z = 0) lies 2 below its triangle (z = -2), inside one big leaf box:
// what reaches the triangle shows whether the group was tested.
TEST_F(CdbQuery, PlaneFiltersOfTheKinds) {
    tc::Image image = tc::floor_scene();
    for (CVector3& v : image.vertices)
        v.z = -2.0f;
    image.groups[0].normal = CVector3(0, 0, 1);
    image.groups[0].d = 0.0f;
    image.leaves[0].box = tc::Box::Between({-6, -6, -6}, {6, 6, 6});
    Load(image);
    const CVolSphere sphere(CVector3(1, -1, -2.0f), 1.0f); // 2r behind the group plane, on its triangle
    const CVolBox box = AxisBox(CVector3(1, -1, -2.0f), 0.5f, 0.5f, 0.5f);
    const CVolCapsule capsule(CVector3(1, -1, -2.2f), CVector3(1, -1, -1.8f), 0.4f);
    struct Case {
        const char* name;
        std::function<EClsnState()> query;
        EClsnState expected;
    };
    const Case cases[] = {
        {"sphere behind: skipped", [&] { return cdb.TestCollision(sphere, record, true); }, CLSN_STATE_APART},
        {"box behind: tested", [&] { return cdb.TestCollision(box, record, true); }, CLSN_STATE_CONTACT},
        {"capsule behind: tested", [&] { return cdb.TestCollision(capsule, record, true); }, CLSN_STATE_CONTACT},
    };
    for (const Case& c : cases) {
        record.ClearContacts();
        EXPECT_EQ(c.query(), c.expected) << c.name;
        EXPECT_EQ(record.GetNumContacts(), c.expected == CLSN_STATE_CONTACT ? 1 : 0) << c.name;
    }

    // In front of the plane by more than their reach, every kind skips the group, although the
    // group's (lying) plane would be the only thing they could touch.
    const CVolSphere ahead(CVector3(1, -1, 1.0f), 0.5f);
    const CVolBox boxAhead = AxisBox(CVector3(1, -1, 1.0f), 0.5f, 0.5f, 0.5f);
    record.ClearContacts();
    EXPECT_EQ(cdb.TestCollision(ahead, record, true), CLSN_STATE_APART);
    EXPECT_EQ(cdb.TestCollision(boxAhead, record, true), CLSN_STATE_APART);
}

TEST_F(CdbQuery, ASegmentEndingOnAGroupsPlaneTestsNoneOfItsTriangles) {
    Load(tc::floor_scene());
    const CLine3 onPlane(CVector3(1, -1, 1), CVector3(1, -1, 0));
    record.SetSwept(true);
    // The triangle alone counts a swept hit at the very end.
    const CDBTri& tri = *offsetPtr<CDBTri>(Image(), layout.Triangle(0));
    CCollision direct;
    direct.SetSwept(true);
    EXPECT_EQ(CCDBTriangle(Image(), tri).TestCollision(onPlane, direct, tri, true), CLSN_STATE_CONTACT);
    direct.ClearContacts();
    EXPECT_EQ(cdb.TestCollision(onPlane, record, true), CLSN_STATE_APART);
    EXPECT_EQ(record.GetNumContacts(), 0);
    EXPECT_EQ(record.GetFraction(), 1.0f);
}

// --- the nearest hit of a segment ------------------------------------------------------------------------

TEST_F(CdbQuery, TwoWallsInBothVisitOrders) {
    const CLine3 segment(CVector3(0, 0, 0.5f), CVector3(10, 0, 1.5f));
    for (bool farFirst : {false, true}) {
        SCOPED_TRACE(farFirst ? "far wall first" : "near wall first");
        Load(tc::two_walls(farFirst));
        record.ClearContacts();
        record.SetRecordedState(CLSN_STATE_NOT_HANDLED);
        record.SetFraction(1.0f);
        EXPECT_EQ(cdb.TestCollision(segment, record, true), CLSN_STATE_CONTACT);
        EXPECT_NEAR(record.GetFraction(), 0.2f, 1e-6f);
        EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_CONTACT);
        // The nearer wall's contact is the newest; a farther one found first stays behind it.
        ASSERT_EQ(record.GetNumContacts(), farFirst ? 2 : 1);
        EXPECT_NEAR(record.GetContacts()->m_point.x, 2.0f, 1e-5f);
        if (farFirst) {
            EXPECT_NEAR(record.GetContacts()->m_pNext->m_point.x, 6.0f, 1e-5f);
        }
        EXPECT_EQ(m_buffer, m_original);
    }

    // A nearer hit known before the query: both walls lie beyond it, their contacts go back to the
    // pool, and the record's recorded state drops back once it holds no contact (the walls' other
    // triangles, which miss, then raise it to 1).
    record.ClearContacts();
    record.SetFraction(0.1f);
    record.SetRecordedState(CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(cdb.TestCollision(segment, record, true), CLSN_STATE_APART);
    EXPECT_EQ(record.GetFraction(), 0.1f);
    EXPECT_EQ(record.GetNumContacts(), 0);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_APART);

    // Without contacts an older contact of the record is left alone.
    record.AddContact(Contact(77));
    EXPECT_EQ(cdb.TestCollision(segment, record, false), CLSN_STATE_APART);
    EXPECT_EQ(UserWords(record), (std::vector<u32>{77}));
    EXPECT_EQ(record.GetFraction(), 0.1f);
}

// --- the pass-through switch -----------------------------------------------------------------------------

TEST_F(CdbQuery, APassThroughFirstTriangleEndsItsGroupWithTheSwitchOn) {
    Load(tc::pass_through_first());
    CSurfaceType::InitClass(Image(), Image());
    const CVolSphere onSolid(CVector3(-3, 3, 0.2f), 0.5f); // touches only the second triangle
    const CLine3 throughSolid(CVector3(-3, 3, 1), CVector3(-3, 3, -1));
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        CCDBObject::DisablePassThru(on);
        const EClsnState expected = on ? CLSN_STATE_APART : CLSN_STATE_CONTACT;
        record.ClearContacts();
        record.SetFraction(1.0f);
        EXPECT_EQ(cdb.TestCollision(onSolid, record, true), expected);
        EXPECT_EQ(cdb.TestCollision(throughSolid, record, true), expected);
        EXPECT_EQ(record.GetNumContacts(), on ? 0 : 2);
        if (!on) {
            EXPECT_EQ(record.GetContacts()->m_userData, TriWord(1));
        }
    }
}

// --- shapes of the tree ----------------------------------------------------------------------------------

TEST_F(CdbQuery, ADatabaseWithoutBranchNodesAnswersFromItsFirstLeaf) {
    Load(tc::no_branches());
    EXPECT_EQ(cdb.TestCollision(CVolSphere(CVector3(0, 0, 0.2f), 0.5f), record, true), CLSN_STATE_CONTACT);
    record.ClearContacts();
    EXPECT_EQ(cdb.TestCollision(CVolSphere(CVector3(0, 0, 5.2f), 0.5f), record, true), CLSN_STATE_APART);
    EXPECT_EQ(cdb.TestCollision(CLine3(CVector3(0, 0, 6), CVector3(0, 0, 4)), record, true), CLSN_STATE_APART);
    EXPECT_EQ(cdb.TestCollision(CLine3(CVector3(0, 0, 1), CVector3(0, 0, -1)), record, true), CLSN_STATE_CONTACT);
}

TEST_F(CdbQuery, ALongChainHoldsOnePendingNodeAndLoads) {
    Load(tc::deep_chain(40));
    ASSERT_NE(cdb.GetCDB(), nullptr) << Captured();
    EXPECT_EQ(Image()->numBranches, 40);
    // In front of the first planes: the walk goes down the chain.
    EXPECT_EQ(cdb.TestCollision(CVolSphere(CVector3(4.5f, 0, 0.2f), 0.5f), record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(cdb.TestCollision(CVolCapsule(CVector3(-5, 0, 0.2f), CVector3(5, 0, 0.2f), 0.3f), record, false),
              CLSN_STATE_CONTACT);
    EXPECT_EQ(cdb.TestCollision(CLine3(CVector3(-4.9f, 0, 1), CVector3(4.9f, 0, -1)), record, true),
              CLSN_STATE_CONTACT);
    EXPECT_FLOAT_EQ(record.GetFraction(), 0.5f);
    EXPECT_EQ(Captured(), "");
}

// A tree whose walks need exactly the stacks' 20 entries loads and its walks never run out, whichever
// child the chain goes on through; one more level is refused.
TEST_F(CdbQuery, TreesAreBoundByThePendingNodesTheirWalksHold) {
    for (bool chainInFront : {false, true}) {
        SCOPED_TRACE(chainInFront ? "chain in front" : "chain behind");
        Captured().clear();
        Load(tc::waiting_chain(CDB_NODE_STACK_SIZE, chainInFront));
        ASSERT_NE(cdb.GetCDB(), nullptr) << Captured();
        EXPECT_EQ(cdb.TestCollision(CVolSphere(CVector3(0, 0, 0.2f), 20.0f), record, false), CLSN_STATE_CONTACT);
        EXPECT_EQ(cdb.TestCollision(CLine3(CVector3(-4.9f, 0, 1), CVector3(4.9f, 0, -1)), record, false),
                  CLSN_STATE_CONTACT);
        EXPECT_EQ(cdb.TestCollision(CLine3(CVector3(4.9f, 0, 1), CVector3(-4.9f, 0, -1)), record, false),
                  CLSN_STATE_CONTACT);
        EXPECT_EQ(Captured(), "");

        const std::vector<u8> tooMany = tc::write(tc::waiting_chain(CDB_NODE_STACK_SIZE + 1, chainInFront));
        EXPECT_FALSE(CDBCheckImage(tooMany.data(), u32(tooMany.size()), "comb"));
        EXPECT_NE(Captured().find("would hold 21 pending branch nodes"), std::string::npos) << Captured();
    }
}

// A database over an image nobody checked, to reach the bounds the checker keeps images from.
class UncheckedDatabase : public CCDBObject {
public:
    explicit UncheckedDatabase(CDB* image) { m_pCDB = image; }
};

TEST_F(CdbQuery, WalksStopAtTheirStacksAndTheCandidateListAtItsBound) {
    for (bool segment : {false, true}) {
        SCOPED_TRACE(segment ? "segment" : "sphere");
        Captured().clear();
        std::vector<u8> deep = tc::write(tc::waiting_chain(CDB_NODE_STACK_SIZE + 4, segment));
        const std::vector<u8> deepBefore = deep;
        const UncheckedDatabase tooDeep(reinterpret_cast<CDB*>(deep.data()));
        const EClsnState state =
            segment ? tooDeep.TestCollision(CLine3(CVector3(-4.9f, 0, 1), CVector3(4.9f, 0, -1)), record, false)
                    : tooDeep.TestCollision(CVolSphere(CVector3(0, 0, 0.2f), 20.0f), record, false);
        EXPECT_EQ(state, CLSN_STATE_CONTACT);
        EXPECT_NE(Captured().find("deeper than the query's 20-entry stack"), std::string::npos) << Captured();
        EXPECT_EQ(deep, deepBefore);
    }

    // 2100 groups in one leaf: the first 2048 are tested, the rest reported once.
    Captured().clear();
    std::vector<CVector3> corners;
    for (int i = 0; i < 2100; ++i) {
        const float x = float(i % 50) * 0.1f, y = float(i / 50) * 0.1f;
        corners.insert(corners.end(), {{x, y, 0}, {x + 0.1f, y, 0}, {x, y + 0.1f, 0}});
    }
    Load(tc::single_leaf(corners));
    EXPECT_EQ(cdb.TestCollision(CVolSphere(CVector3(2.5f, 2.1f, 0.1f), 10.0f), record, false), CLSN_STATE_CONTACT);
    EXPECT_EQ(console_test::CountOf(Captured(), "more than 2048 triangle groups"), 1u) << Captured();
}

// --- the queries equal testing every triangle -------------------------------------------------------------

struct Rng {
    u32 state;
    float Uniform(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) * (1.0f / 16777216.0f);
    }
    CVector3 Point(const CVector3& lo, const CVector3& hi) {
        return CVector3(Uniform(lo.x, hi.x), Uniform(lo.y, hi.y), Uniform(lo.z, hi.z));
    }
};

class CdbQueryReference : public CdbQuery {
protected:
    // Runs `count` queries of each kind from `rng` inside [lo, hi] and compares each with the
    // reference; answers how many hit, so a test can see that its queries meet geometry.
    int Compare(Rng rng, int count, const CVector3& lo, const CVector3& hi, float reach, float size) {
        int hits = 0;
        for (int i = 0; i < count; ++i) {
            const CVector3 a = rng.Point(lo, hi);
            const CVector3 b = a + CVector3(rng.Uniform(-reach, reach), rng.Uniform(-reach, reach),
                                            rng.Uniform(-reach, reach) * 0.3f);
            const float r = size * rng.Uniform(0.5f, 1.5f);
            const CVector3 up(0, 0, size * 2.0f);
            hits += Same(CLine3(a, b), i);
            hits += Same(CVolSphere(a, r), i);
            hits += Same(CVolCapsule(a, a + up, r * 0.5f), i);
            CVolBox box = AxisBox(a, r, r * 0.7f, r * 1.2f);
            const float angle = rng.Uniform(0.0f, 3.0f);
            box.SetAxis(0, CVector3(std::cos(angle), std::sin(angle), 0));
            box.SetAxis(1, CVector3(-std::sin(angle), std::cos(angle), 0));
            hits += Same(box, i);
        }
        return hits;
    }

    template <typename V> int Same(const V& volume, int i) {
        CCollision query, reference;
        const EClsnState q = cdb.TestCollision(volume, query, true);
        const EClsnState r = tc::BruteForce(Image(), volume, reference);
        EXPECT_EQ(q, r) << "query " << i;
        // Apart, the query may not have reached a triangle test that would raise the recorded state.
        if (q == CLSN_STATE_CONTACT) {
            EXPECT_EQ(query.GetRecordedState(), CLSN_STATE_CONTACT) << "query " << i;
        }
        EXPECT_EQ(tc::SortedUserWords(query), tc::SortedUserWords(reference)) << "query " << i;
        return q == CLSN_STATE_CONTACT;
    }
    int Same(const CLine3& segment, int i) {
        CCollision query, reference;
        const EClsnState q = cdb.TestCollision(segment, query, true);
        const EClsnState r = tc::BruteForce(Image(), segment, reference);
        EXPECT_EQ(q, r) << "segment " << i;
        EXPECT_EQ(query.GetFraction(), reference.GetFraction()) << "segment " << i;
        if (q == CLSN_STATE_CONTACT) {
            EXPECT_EQ(query.GetRecordedState(), CLSN_STATE_CONTACT) << "segment " << i;
        }
        if (q == CLSN_STATE_CONTACT && query.GetContacts() && reference.GetContacts())
            ExpectVector(query.GetContacts()->m_point, reference.GetContacts()->m_point.x,
                         reference.GetContacts()->m_point.y, reference.GetContacts()->m_point.z, 1e-4f);
        return q == CLSN_STATE_CONTACT;
    }
};

TEST_F(CdbQueryReference, TheMultiLeafSceneEqualsTestingEveryTriangle) {
    Load(tc::multi_leaf_scene());
    EXPECT_GT(Image()->numLeaves, 4);
    EXPECT_GT(Image()->numBranches, 2);
    const int hits = Compare({12345u}, 300, CVector3(-6, -6, -0.5f), CVector3(6, 6, 3.5f), 6.0f, 0.6f);
    EXPECT_GT(hits, 200);
}

TEST_F(CdbQueryReference, TheGeneratedLevelEqualsTestingEveryTriangle) {
    LoadBytes(tc::BuildGeneratedLevel(7u, 4000));
    EXPECT_GT(Image()->numBranches, 50);
    const int hits = Compare({777u}, 120, CVector3(-100, -100, 0.0f), CVector3(100, 100, 3.0f), 10.0f, 0.5f);
    EXPECT_GT(hits, 50);
}

} // namespace
