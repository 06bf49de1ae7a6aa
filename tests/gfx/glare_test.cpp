// Glares: which records are kinds, how a kind's record is rewritten, and the pool of 64 glares
// across creation and reset.
#include "source/gfx/glare.h"
#include "source/scene/scene.h"
#include "source/game_logic/gameloop.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/support/particle_defs.h"
#include "tools/big/big_writer.h"
#include "tools/shape/shape_writer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace glare_test {
namespace {

using tools::particles::GlareKind;

// Makes one record's values. The `first` flag marks the record at which the kinds begin, and the
// zero defaults leave distances and angles unset.
GlareKind Kind(unsigned crc, bool first, float nearDist = 0, float farDist = 0, float inner = 0, float outer = 0) {
    GlareKind k;
    k.crc = crc;
    k.first = first;
    k.nearDist = nearDist;
    k.farDist = farDist;
    k.innerDegrees = inner;
    k.outerDegrees = outer;
    return k;
}

// A level archive with the glares' texture, and the kinds made from the given records.
class Glares : public gfx_test::GfxTest {
protected:
    // The archive has to be adopted before Make runs, because initialising the class gives each
    // kind its texture from it.
    void SetUp() override {
        GfxTest::SetUp();
        g_scene.Reset();
        tools::big::Options options;
        options.align = 32;
        const std::vector<u8> archive = tools::big::write({{"softdisc.gsh", tools::shape::soft_disc_file(8)}}, options);
        // The 32-byte alignment matches the writer's option, so files aligned inside the archive
        // are aligned in memory too.
        void* image = Pvx_allocalign("glare test archive", int(archive.size()), 32, 0);
        ASSERT_NE(image, nullptr);
        std::memcpy(image, archive.data(), archive.size());
        ASSERT_TRUE(TLT_AdoptLevelArchive(image, int(archive.size())));
    }
    // Goes from user to used: the scene lets go of its glares, the class shuts down, and only then
    // do the records and the archive go.
    void TearDown() override {
        g_scene.Reset();
        CGlare::ShutdownClass();
        contents.reset();
        TLT_Reset();
        GfxTest::TearDown();
    }
    // Replaces the loaded records and initialises the class over them. It returns the one global
    // manager, so a reference from an earlier call shows the new state as well.
    CGlareManager& Make(const std::vector<tools::lfc::Record>& records) {
        CGlare::ShutdownClass();
        // Assigning alone would build the new scope while the old one still exists, so the old one
        // is ended first.
        contents.reset();
        contents = std::make_unique<particle_test::DefsScope>(records);
        EXPECT_TRUE(contents->ok());
        // Leaves only what InitClass reports for the test to read.
        Reports().clear();
        CGlare::InitClass();
        return CGlareManager::g_manager;
    }
    std::unique_ptr<particle_test::DefsScope> contents;
};

TEST_F(Glares, KindsAreRewrittenInPlaceOncePerLoadAndShortRecordsRefused) {
    // Two ways to be refused: kind 5 has only six fields, while kind 6 has all seven but an empty
    // field 3. Kind 4 follows them to show that a refusal does not end the list.
    tools::lfc::Record shortRecord = tools::particles::record(Kind(5, false));
    shortRecord.fields.resize(6);
    tools::lfc::Record noValue = tools::particles::record(Kind(6, false));
    noValue.fields[3] = tools::lfc::Field::Floats({});
    CGlareManager& manager = Make({tools::particles::record(Kind(9, false)), // before the first: no kind
                                   tools::particles::record(Kind(1, true, 5, 3)),
                                   tools::particles::record(Kind(2, false, -5, 0)),
                                   tools::particles::record(Kind(3, false, 0, 0, 95, 20)),
                                   shortRecord, noValue,
                                   tools::particles::record(Kind(4, false, 0, 0, 30, 10))});
    ASSERT_EQ(manager.KindCount(), 4);
    EXPECT_EQ(manager.Find(9), nullptr);
    EXPECT_EQ(manager.Find(5), nullptr);
    EXPECT_EQ(manager.Find(6), nullptr);
    const std::string reports = Reports();
    EXPECT_NE(reports.find("glare kind 0x00000005 holds 6 properties"), std::string::npos) << reports;
    EXPECT_NE(reports.find("glare kind 0x00000006 holds 7 properties, property 3 has no value"), std::string::npos);

    struct Want {
        int crc;
        float nearDist, farDist, inner, outer;
    };
    const float deg = 0.017453294f;
    // Kind 1 has near 5 and far 3, so far becomes 6, one beyond near. Kind 3's inner angle of 95
    // becomes cosine 1 while its outer 20 is kept. Kind 4's outer angle of 10 lies inside its
    // inner 30 and comes back as 60. Angles are stored as cosines.
    const Want wants[] = {{1, 5, 6, 0, 0},                                 // far not beyond near
                          {2, 5, 0, 0, 0},                                 // negative near, far 0 left
                          {3, 0, 0, 1.0f, std::cos(20 * deg)},             // inner out of range
                          {4, 0, 0, std::cos(30 * deg), std::cos(60 * deg)}}; // outer not beyond inner
    // Run once after the load and again after the repeat. A failed ASSERT leaves only this lambda,
    // not the test.
    auto check = [&manager, &wants] {
        for (const Want& w : wants) {
            SCOPED_TRACE(w.crc);
            const CGlareResource* kind = manager.Find(w.crc);
            ASSERT_NE(kind, nullptr);
            EXPECT_NE(kind->Texture(), nullptr);
            EXPECT_FLOAT_EQ(kind->Near(), w.nearDist);
            EXPECT_FLOAT_EQ(kind->Far(), w.farDist);
            EXPECT_FLOAT_EQ(kind->InnerCosine(), w.inner);
            EXPECT_FLOAT_EQ(kind->OuterCosine(), w.outer);
        }
    };
    check();
    // A second initialisation of the same load leaves the records alone; a restart too.
    CGlare::InitClass();
    CGlare::ResetClass();
    // Rewriting twice would show here: kind 4's inner cosine, 0.866, taken again as degrees would
    // give about 0.9999.
    check();
}

// Follows entries through creation, exhaustion and two resets, using the address and position of
// the first glare as the marker.
TEST_F(Glares, ThePoolHandsOutSixtyFourGlaresUntilAReset) {
    CGlareManager& manager = Make({tools::particles::record(Kind(1, true))});
    ASSERT_EQ(manager.Capacity(), CGlare::POOL_SIZE);
    EXPECT_EQ(CGlare::Create(7, true), nullptr) << "an unknown kind";
    CGlare* first = CGlare::Create(1, true);
    ASSERT_NE(first, nullptr);
    // The second argument of Create decides whether the glare enters the scene at once, as the two
    // glares here show.
    EXPECT_TRUE(g_scene.IsNodeInScene(first));
    EXPECT_EQ(first->Intensity(), 1.0f);
    EXPECT_TRUE(first->IsDrawEnabled());
    first->SetPosition(CVector3(1.0f, 2.0f, 3.0f));
    CGlare* second = CGlare::Create(1, false);
    EXPECT_FALSE(g_scene.IsNodeInScene(second));
    EXPECT_EQ(manager.FirstUsed(), second) << "the newest glare leads the used list";
    EXPECT_EQ(manager.Next(second), first);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The scene is emptied first, since it still holds glares whose entries the reset returns
        // to the pool.
        g_scene.Reset();
        CGlare::ResetClass();
        EXPECT_EQ(manager.UsedCount(), 0);
        std::vector<CGlare*> made;
        for (int i = 0; i < CGlare::POOL_SIZE; ++i)
            made.push_back(CGlare::Create(1, true));
        // A full pool answers null instead of taking back a glare in use.
        EXPECT_EQ(CGlare::Create(1, true), nullptr) << "the 65th";
        EXPECT_EQ(manager.UsedCount(), CGlare::POOL_SIZE);
        ASSERT_EQ(made[0], first) << "entries are handed out in order";
        CVector3 at;
        made[0]->GetPosition(at);
        // Round 0 finds the 3 set before the loop, round 1 the 8 set at the end of round 0, so a
        // reset does not clear positions.
        EXPECT_EQ(at.z, round == 0 ? 3.0f : 8.0f) << "a reused entry keeps its position until it is set";
        made[0]->SetPosition(CVector3(0.0f, 0.0f, 8.0f));
    }
}

// Having no kinds is a valid state: the manager is ready, the pool has no entries and Create
// returns null.
TEST_F(Glares, WithoutATypeFifteenRecordThereAreNoKindsAndNoPool) {
    CGlareManager& manager = Make({tools::particles::record(Kind(1, false)), tools::particles::record(Kind(2, false))});
    EXPECT_TRUE(manager.IsReady());
    EXPECT_EQ(manager.KindCount(), 0);
    EXPECT_EQ(manager.Capacity(), 0);
    EXPECT_EQ(CGlare::Create(1, true), nullptr);
    // A reset must cope with the empty pool and must not make entries appear.
    CGlare::ResetClass();
    EXPECT_EQ(CGlare::Create(1, true), nullptr);

    // A first kind that is refused leaves no kinds either.
    tools::lfc::Record shortFirst = tools::particles::record(Kind(3, true));
    shortFirst.fields.resize(2);
    // `refused` and `manager` name the same object, so the checks on the earlier records have to
    // come before this call.
    CGlareManager& refused = Make({shortFirst});
    EXPECT_EQ(refused.KindCount(), 0);
    EXPECT_EQ(refused.Capacity(), 0);
}

} // namespace
} // namespace glare_test
