// The light cache: light blocks, the frame's four slots and who owns them, the copy into
// "Compartment::Lights", and a fifth compartment in one frame.

#include "tests/compartment/draw_fixture.h"

#include "lib/prism/dynamicloader.h"
#include "source/compartment/lightcache.h"
#include "source/game_logic/gameloop.h"
#include "tests/support/text_count.h"
#include "tools/compartment/compartment_model.h"
#include "tools/compartment/sample_compartments.h"

#include <cmath>
#include <limits>

namespace compartment_test {
namespace {

namespace tc = tools::compartment;
using console_test::CountOf;

// DrawTest resets the cache around each test and restores the logical frame number, which keeps
// slot ownership from carrying over between tests.
class LightCache : public DrawTest {};

TEST_F(LightCache, ABlockClampsColoursAndHoldsSixteenLights) {
    struct Row {
        float in, stored;
    } rows[] = {{300, 255}, {-5, 0}, {12.5f, 12.5f}, {std::numeric_limits<float>::quiet_NaN(), 0},
                {std::numeric_limits<float>::infinity(), 255}};
    CLightCache::CLightBlock block;
    for (const Row& row : rows) {
        // Reset takes the count back to 0, so each row is read from light 0. The colour's fourth
        // component, 7, does not reach the field one, which stays 1.
        block.Reset();
        block.AddLight(CNormColor(row.in, row.in, row.in, 7), CVector3(1, 2, 3), 4);
        ASSERT_EQ(block.GetNumLights(), 1);
        const CLightCache::SLight& light = block.GetLight(0);
        EXPECT_EQ(light.red.get(), row.stored) << row.in;
        EXPECT_EQ(light.blue.get(), row.stored) << row.in;
    }
    const CLightCache::SLight& light = block.GetLight(0);
    EXPECT_EQ(light.radius.get(), 4.0f);
    EXPECT_EQ(light.x.get(), 1.0f);
    EXPECT_EQ(light.z.get(), 3.0f);
    EXPECT_EQ(light.one.get(), 1.0f);
    const u8* bytes = reinterpret_cast<const u8*>(&block);
    EXPECT_EQ(load_be_f32(bytes + 12), 4.0f) << "big-endian, the radius fourth";

    // The infinity row has left one light in the block, so sixteen more are offered: i = 1 to 15
    // fill places 1 to 15 and i = 16 is dropped. Light 15 therefore holds red 15.
    for (int i = 1; i < 17; ++i)
        block.AddLight(CNormColor(float(i), 0, 0, 1), CVector3(), 1);
    EXPECT_EQ(block.GetNumLights(), 16) << "a seventeenth is ignored";
    EXPECT_EQ(block.GetLight(15).red.get(), 15.0f);

    // The render table: registered with its size, only its lights written.
    CLightCache::RegisterTable();
    bool found = false;
    EXPECT_EQ(Prism::DynamicLoader::GetRegisteredVar("Compartment::Lights", found), &CLightCache::ms_CompartmentLights);
    EXPECT_TRUE(found);
    CLightCache::ms_CompartmentLights = CLightCache::CLightBlock();
    CLightCache::CLightBlock two;
    two.AddLight(CNormColor(9, 9, 9, 1), CVector3(5, 5, 5), 2);
    two.AddLight(CNormColor(8, 8, 8, 1), CVector3(6, 6, 6), 2);
    // The first copy leaves red 1 at place 1 and red 2 at place 2. The second writes two lights,
    // so place 1 becomes 8 and place 2 keeps its 2. A reader of the table must take the number of
    // lights from elsewhere, since the count stays 0.
    CLightCache::CopyToRenderTable(block, 16);
    CLightCache::CopyToRenderTable(two, 2);
    EXPECT_EQ(CLightCache::ms_CompartmentLights.GetLight(1).red.get(), 8.0f);
    EXPECT_EQ(CLightCache::ms_CompartmentLights.GetLight(2).red.get(), 2.0f) << "lights past the copy keep older values";
    EXPECT_EQ(CLightCache::ms_CompartmentLights.GetNumLights(), 0);
}

TEST_F(LightCache, SlotsBelongToTheirCompartmentsForOneFrame) {
    // These compartments are never initialised; only their addresses are used, as slot owners.
    // Slots go out in order of first request within a frame.
    auto a = std::make_unique<CCompartment>(), b = std::make_unique<CCompartment>(),
         c = std::make_unique<CCompartment>();
    g_logicalFrameNum = 5;
    EXPECT_EQ(CLightCache::AcquireSlot(a.get()), 0);
    EXPECT_EQ(CLightCache::AcquireSlot(b.get()), 1);
    EXPECT_EQ(CLightCache::AcquireSlot(c.get()), 2);
    CLightCache::ms_slots[2].block.AddLight(CNormColor(1, 1, 1, 1), CVector3(), 1);
    // A second view of the same frame: the same slot, emptied for refilling.
    EXPECT_EQ(CLightCache::AcquireSlot(c.get()), 2);
    EXPECT_EQ(CLightCache::ms_slots[2].block.GetNumLights(), 0);
    EXPECT_EQ(CLightCache::ms_iLastSlot, 2);
    EXPECT_EQ(CLightCache::FindSlot(b.get()), 1);

    // The first compartment culled in a new frame takes slot 0 whatever it owned before.
    g_logicalFrameNum = 6;
    // Owners from frame 5 are dropped at the first request of frame 6, so c moves from slot 2 to 0
    // and a from 0 to 1. A slot number must not be kept across frames.
    EXPECT_EQ(CLightCache::AcquireSlot(c.get()), 0);
    EXPECT_EQ(CLightCache::ms_iCurrFrame, 6);
    EXPECT_EQ(CLightCache::FindSlot(a.get()), -1) << "every owner cleared";
    EXPECT_EQ(CLightCache::FindSlot(b.get()), -1);
    EXPECT_EQ(CLightCache::AcquireSlot(a.get()), 1);
}

// Four compartments with trees take the four slots; a fifth of the same frame culls without lights
// (computation index 3), reported once.
TEST_F(LightCache, AFifthCompartmentInOneFrameCullsWithoutLights) {
    tc::CompartmentModel model;
    model.geometries = {tc::ColourGeometry("g", 0x80808080u, 0)};
    tc::Compartment description;
    description.models = std::vector<tc::Object>{tc::CompartmentModelSplit(model)};
    const float centre[3] = {0, 50, 0}, half[3] = {1, 1, 1};
    // The entry is geometry 0 with flags 2. Without that bit the index would be 3 even with a
    // light, and the fifth compartment could not be told from the others.
    description.tree = {tc::Node::Leaf(centre, half, {std::vector<tc::Node::Entry>{{0, 2}}})};
    std::vector<std::unique_ptr<Built>> built;
    for (int i = 0; i < 5; ++i) {
        built.push_back(std::make_unique<Built>(description));
        ASSERT_TRUE(built.back()->initialised) << Captured();
    }
    AddLight(CVector3(0, 50, 0), 3);
    // The second pass repeats the result in a new frame: slots are handed out afresh to the first
    // four, and the report is still made once for both passes.
    for (int pass = 0; pass < 2; ++pass) {
        NextFrame();
        for (const auto& c : built)
            DrawView(**c);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(ComputationIndex(built[size_t(i)]->Model(0), 0), i < 4 ? 4 : 3) << "compartment " << i;
        EXPECT_EQ(CLightCache::FindSlot(built[4]->compartment), -1);
    }
    EXPECT_EQ(CountOf(Captured(), "more than 4 compartments culled in one frame"), 1) << Captured();
}

} // namespace
} // namespace compartment_test
