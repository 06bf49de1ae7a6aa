// Bullet marks: the kinds from the level's records, the limit and who gives way, placing a mark on
// a contact, and the decal pass as the graphics processor receives it.
#include "platform/gx/gx.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/decals.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/system/crc.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "source/volume/collision.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/support/null_draw_context.h"
#include "tests/support/particle_defs.h"
#include "tools/big/big_writer.h"
#include "tools/shape/shape_writer.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace decals_test {
namespace {

using tools::particles::DecalKind;

// The tests feed level records to the decal manager and check what it makes of them: its kinds,
// its decals, the corners of a mark, and the draw it queues. The order is fixed. SetUp puts the
// texture archive in place, Make then installs the records, and the manager is created last,
// because it looks up its textures and reads its kinds as it is created. Decals come from
// AcquireDecal by the CRC of a kind, get their corners from InitDecalFromCollision, and reach the
// graphics processor when the command queued by Draw is executed. The manager, the scene and the
// level archive are global, so the fixture resets them on both sides of a test.
DecalKind Kind(unsigned crc, const char* texture = "bullethole.gsh") {
    DecalKind k;
    k.crc = crc;
    k.texture = texture;
    return k;
}

// A level archive holding the mark's texture, the given kinds as the level's contents, and the
// manager made over them.
class Decals : public gfx_test::GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        g_scene.Reset();
        CDecalManager::ResetSingleton();
        tools::big::Options options;
        options.align = 32;
        const std::vector<u8> archive =
            tools::big::write({{"bullethole.gsh", tools::shape::soft_disc_file(8)}}, options);
        // The archive is copied out of the vector because the level code adopts the buffer in
        // place, while the vector dies at the end of SetUp. After the adoption the fixture keeps
        // no pointer to it; TLT_Reset in TearDown ends its use.
        void* image = Pvx_allocalign("decal test archive", int(archive.size()), 32, 0);
        ASSERT_NE(image, nullptr);
        std::memcpy(image, archive.data(), archive.size());
        ASSERT_TRUE(TLT_AdoptLevelArchive(image, int(archive.size())));
    }
    void TearDown() override {
        // The manager goes first, while the records and the archive that its sets point into still
        // exist. The archive is dropped last of the three.
        CDecalManager::ResetSingleton();
        contents.reset();
        g_scene.Reset();
        TLT_Reset();
        GfxTest::TearDown();
    }
    CDecalManager& Make(const std::vector<tools::lfc::Record>& records) {
        CDecalManager::ResetSingleton();
        // The old records are released before the new ones are built. A plain assignment would
        // construct the new scope first and destroy the old one after it, so the two would
        // overlap.
        contents.reset();
        contents = std::make_unique<particle_test::DefsScope>(records);
        EXPECT_TRUE(contents->ok());
        // Clearing here, after the records are loaded and before the manager exists, leaves just
        // the manager's own messages for a test to count.
        Reports().clear();
        return *CDecalManager::GetSingleton();
    }
    CDecalManager& Make(const std::vector<DecalKind>& kinds) {
        std::vector<tools::lfc::Record> records;
        for (const DecalKind& k : kinds)
            records.push_back(tools::particles::record(k));
        return Make(records);
    }

    // Holds the level's records in place for as long as the manager uses them. SpinOf still reads
    // a record through its set long after Make has returned.
    std::unique_ptr<particle_test::DefsScope> contents;
};

float SpinOf(const DecalSet& set) {
    // The field comes back as a raw 32-bit word that holds a float, so its bits are reinterpreted.
    // A numeric conversion would turn the pattern of 3.14 into a huge number.
    return std::bit_cast<float>(TLT_GetFieldValue(set.m_pResource, 6));
}

TEST_F(Decals, KindsLoadInOrderWithTheirSpinInRadiansAndBadOnesAreReported) {
    DecalKind spun = Kind(1);
    spun.spinDegrees = 180.0f;
    tools::lfc::Record shortRecord = tools::particles::record(Kind(3));
    // Six fields are too few for a kind. The next record keeps its full length, but its field 5 is
    // a float list with nothing in it. These are the two ways for a record to be refused here.
    shortRecord.fields.resize(6);
    tools::lfc::Record noValue = tools::particles::record(Kind(4));
    noValue.fields[5] = tools::lfc::Field::Floats({});
    CDecalManager& manager = Make({tools::particles::record(spun), tools::particles::record(Kind(2, "absent.gsh")),
                                   shortRecord, noValue, tools::particles::record(Kind(5, ""))});

    // Five records go in and three sets come out, in record order: set 0 is kind 1, set 1 is kind
    // 2 and set 2 is kind 5. A missing texture does not cost a kind its place, so the set stays
    // with a null texture.
    ASSERT_EQ(manager.GetSets().size(), 3u) << "the short record and the one without a value are no kinds";
    EXPECT_NE(manager.GetSets()[0].m_pTexture, nullptr);
    EXPECT_NEAR(SpinOf(manager.GetSets()[0]), 3.14159265f, 1e-5f);
    EXPECT_EQ(manager.GetSets()[1].m_pTexture, nullptr);
    EXPECT_EQ(manager.GetSets()[2].m_pTexture, nullptr);
    const std::string text = Reports();
    // Counts the occurrences of a fragment, so that a message reported twice fails as surely as
    // one that is absent.
    auto count = [&text](const std::string& fragment) {
        int n = 0;
        for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("WARNING: Cannot find decal texture \"absent.gsh\".\n"), 1);
    EXPECT_EQ(count("decal kind 0x00000003"), 1);
    EXPECT_EQ(count("decal kind 0x00000004"), 1);
    EXPECT_TRUE(g_scene.IsNodeInScene(&manager));
}

TEST_F(Decals, AtTheLimitTheOldestOfTheFullestKindGivesWayTheFirstOnATie) {
    CDecalManager& manager = Make({Kind(1), Kind(2), Kind(3)});
    // The counts add up to the limit of 256, with the first two kinds tied as the fullest and the
    // third well below them.
    const int spread[3] = {100, 100, 56};
    std::vector<Decal*> first;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < spread[k]; ++i) {
            // The kinds were made with CRCs 1 to 3, so index k asks for CRC k + 1.
            Decal* d = manager.AcquireDecal(u32(k + 1));
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->m_time, -1.0f);
            if (k == 0) first.push_back(d);
        }
    ASSERT_EQ(manager.GetDecalCount(), 256);
    // The comparison below is by address, so it also needs the remaining decals to stay where they
    // are when the front one is removed.
    const Decal* secondOfFirst = first[1];

    // The request is for kind 3, yet kind 3 does not pay for it. Kinds 1 and 2 tie at 100, the
    // first of them loses its oldest decal, and the counts go from 100, 100, 56 to 99, 100, 57.
    ASSERT_NE(manager.AcquireDecal(3), nullptr);
    EXPECT_EQ(manager.GetDecalCount(), 256);
    EXPECT_EQ(manager.GetSets()[0].m_decals.size(), 99u);
    EXPECT_EQ(manager.GetSets()[1].m_decals.size(), 100u);
    EXPECT_EQ(manager.GetSets()[2].m_decals.size(), 57u);
    EXPECT_EQ(&manager.GetSets()[0].m_decals.front(), secondOfFirst) << "the oldest went";

    // An unknown CRC is turned down before room is made for it: at the limit, the total is still
    // 256 afterwards.
    EXPECT_EQ(manager.AcquireDecal(9), nullptr) << "no kind of that CRC";
    EXPECT_EQ(manager.GetDecalCount(), 256);

    CDecalManager::ClearDecals();
    EXPECT_EQ(manager.GetDecalCount(), 0);
    for (const DecalSet& set : manager.GetSets())
        EXPECT_TRUE(set.m_decals.empty());

    // A restart clears and leaves the manager listed once.
    const int nodes = g_scene.NumNodes();
    manager.Reset();
    manager.Reset();
    EXPECT_EQ(g_scene.NumNodes(), nodes);
    // With the node taken out by hand, Reset has to list it again. Together with the two calls
    // above, this shows that Reset adds the manager when it is absent and does not add it twice.
    g_scene.Remove(manager);
    manager.Reset();
    EXPECT_EQ(g_scene.NumNodes(), nodes);
}

TEST_F(Decals, AMarkLiesFlatOnTheSurfaceJustAboveIt) {
    // Sizes and scales of 0 mean 1 and no spin: a 2 x 2 mark whose corners follow from the normal.
    DecalKind plain = Kind(1);
    plain.halfWidth = plain.halfHeight = plain.scaleMin = plain.scaleMax = 0.0f;
    CDecalManager& manager = Make({plain});
    const CVector3 p(10.0f, 20.0f, 30.0f);
    struct Case {
        const char* name;
        CVector3 normal;
        bool flip;
        // Corner 0 is front minus right and corner 2 is front plus right, both moved along the
        // facing normal by LIFT. For the floor that is (0, -1, 0) - (-1, 0, 0) = (1, -1, 0), then
        // z = l. A flip reverses the normal, so the lift becomes -l.
        CVector3 corner0, corner2; // relative to the contact point
    };
    const float l = CDecalManager::LIFT;
    const Case cases[] = {
        // |x| <= |z|: reference (-1, 0, 0); front (0, -1, 0), right (-1, 0, 0).
        {"floor", CVector3(0, 0, 1), false, CVector3(1, -1, l), CVector3(-1, -1, l)},
        // Flipped: it faces down, just below; front (0, 1, 0), right (-1, 0, 0).
        {"floor flipped", CVector3(0, 0, 1), true, CVector3(1, 1, -l), CVector3(-1, 1, -l)},
        // |x| > |z|: reference (0, 0, -1); front (0, 1, 0), right (0, 0, -1).
        {"wall", CVector3(1, 0, 0), false, CVector3(l, 1, 1), CVector3(l, 1, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SClsnContact contact;
        contact.m_normal = c.normal;
        contact.m_point = p;
        Decal* decal = manager.AcquireDecal(1);
        ASSERT_NE(decal, nullptr);
        manager.InitDecalFromCollision(*decal, &contact, c.flip);
        const CVector3 got0 = decal->m_corners[0] - p, got2 = decal->m_corners[2] - p;
        EXPECT_NEAR(got0.x, c.corner0.x, 1e-5f);
        EXPECT_NEAR(got0.y, c.corner0.y, 1e-5f);
        EXPECT_NEAR(got0.z, c.corner0.z, 1e-5f);
        EXPECT_NEAR(got2.x, c.corner2.x, 1e-5f);
        EXPECT_NEAR(got2.y, c.corner2.y, 1e-5f);
        EXPECT_NEAR(got2.z, c.corner2.z, 1e-5f);
        // The four corners make a 2 x 2 square.
        EXPECT_NEAR((decal->m_corners[2] - decal->m_corners[0]).Length(), 2.0f, 1e-5f);
        // Corners 1 and 2 are both neighbours of corner 0, so both distances are sides. A diagonal
        // would measure about 2.83.
        EXPECT_NEAR((decal->m_corners[1] - decal->m_corners[0]).Length(), 2.0f, 1e-5f);
    }
}

// The side of a mark is twice the half width times the scale: 2 x 0.05 x 0.8 = 0.08 at the least
// and 2 x 0.05 x 1.2 = 0.12 at the most. Fifty marks sample the range.
TEST_F(Decals, TheScaleAndSpinStayInTheirRanges) {
    DecalKind k = Kind(1);
    k.halfWidth = 0.05f;
    k.halfHeight = 0.05f;
    k.scaleMin = 0.8f;
    k.scaleMax = 1.2f;
    k.spinDegrees = 180.0f;
    CDecalManager& manager = Make({k});
    SClsnContact contact;
    contact.m_normal = CVector3(0, 0, 1);
    for (int i = 0; i < 50; ++i) {
        Decal* decal = manager.AcquireDecal(1);
        manager.InitDecalFromCollision(*decal, &contact, false);
        const float side = (decal->m_corners[1] - decal->m_corners[0]).Length();
        EXPECT_GE(side, 0.08f - 1e-5f);
        EXPECT_LE(side, 0.12f + 1e-5f);
        // The spin turns a mark about the surface normal, so on a floor at height 0 no corner may
        // leave the plane at LIFT, whatever the angle.
        for (const CVector3& c : decal->m_corners)
            EXPECT_NEAR(c.z, CDecalManager::LIFT, 1e-6f);
    }
}

TEST_F(Decals, ThePassDrawsOneQuadBatchPerKindWithATexture) {
    CDecalManager& manager = Make({Kind(1), Kind(2, "absent.gsh"), Kind(3)});
    SClsnContact contact;
    contact.m_normal = CVector3(0, 0, 1);
    std::vector<Decal*> made;
    for (u32 crc : {1u, 2u, 1u}) {
        made.push_back(manager.AcquireDecal(crc));
        manager.InitDecalFromCollision(*made.back(), &contact, false);
        // Moving the contact by 1 along x puts the three marks at x = 0, 1 and 2, so that a vertex
        // taken from the wrong decal shows up in the comparison.
        contact.m_point = contact.m_point + CVector3(1, 0, 0);
    }

    CCamera camera;
    CViewport viewport;
    viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
    shooter_test::NullDrawContext context(camera, viewport, g_screen);
    context.InitCommands();
    manager.Draw(context);
    // Draw only queues: the two textured or untextured kinds that hold decals and the empty one
    // together give a single command in the decal bin.
    ASSERT_EQ(context.GetCommandCount(RENDER_BIN_DECAL), 1u);
    // Discards whatever was sent so far, so that the next call returns just what the command
    // itself draws.
    Draws();
    const DrawCommandData& queued = context.GetCommand(RENDER_BIN_DECAL, 0);
    // The command's bytes are copied into aligned words, and execute works on that copy.
    u32 data[4];
    std::memcpy(data, queued.command.data, sizeof data);
    queued.command.execute(context, data);
    const std::vector<gfx_test::SentDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 1u) << "the kind without a texture is not drawn, the one without decals neither";
    EXPECT_EQ(draws[0].primitive, static_cast<u32>(GX_QUADS));
    ASSERT_EQ(draws[0].vertices.size(), 8u);
    // The corners are stored in rows, not around the edge. Going 0, 2, 3, 1 walks the outline, as
    // a quad needs; 0, 1, 2, 3 would give a crossed shape.
    const int order[4] = {0, 2, 3, 1};
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The middle mark belongs to the kind without a texture, so the batch holds the first and
    // third marks, oldest first.
    const Decal* drawn[2] = {made[0], made[2]};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(testing::Message() << "vertex " << i);
        const DecodedVertex& v = draws[0].vertices[size_t(i)];
        // Four vertices per decal: vertex 5 is decal 5 / 4 = 1 at place 5 % 4 = 1, which is corner
        // 2 with texture coordinates (1, 0).
        const CVector3& c = drawn[i / 4]->m_corners[order[i % 4]];
        EXPECT_FLOAT_EQ(v.pos[0], c.x);
        EXPECT_FLOAT_EQ(v.pos[1], c.y);
        EXPECT_FLOAT_EQ(v.pos[2], c.z);
        EXPECT_EQ(v.tex[0][0], st[i % 4][0]);
        EXPECT_EQ(v.tex[0][1], st[i % 4][1]);
    }
}

} // namespace
} // namespace decals_test
