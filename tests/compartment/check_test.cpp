// The image check: every malformed variant of the writer is refused with its message and leaves the
// bytes as they were; the shared compartment's loading from the level's resources.

#include "tests/compartment/compartment_fixture.h"

#include "source/gfx/surfacetype.h"
#include "source/system/tlt.h"

namespace compartment_test {
namespace {

namespace tc = tools::compartment;

// Feeds whole compartment images to the loader and to the check beneath it, and compares the bytes
// afterwards with the ones that went in. Broken images go through CCompartment::Init and must
// leave neither a changed byte nor a half-filled compartment; good ones go straight to
// CptCheckImage. The remaining tests cover the parser for one fixed-width text field and the
// shared compartment when its resources are absent.
class Check : public CompartmentTest {};

TEST_F(Check, EveryBrokenVariantIsRefusedUntouched) {
    const tc::Fixture fixture = tc::FixtureCompartment();
    const std::vector<tc::Broken> broken = tc::broken_images(fixture.files.cpt, fixture.layout);
    // Guards the loop below, which would pass without checking anything if the list came back
    // empty.
    ASSERT_GE(broken.size(), 25u);
    // Taken before the first image, so that a refusal that left symbols behind in the global pool
    // would show.
    const unsigned symbolsBefore = Prism::DynamicLoader::gSymbolPool.GetCount();
    for (const tc::Broken& b : broken) {
        SCOPED_TRACE(b.name);
        // Cleared for each variant, so a message from an earlier one cannot satisfy the searches
        // below.
        Captured().clear();
        Block image(b.bytes);
        Block rtc(fixture.files.rtc);
        CCompartment c;
        EXPECT_FALSE(c.Init(2, nullptr, reinterpret_cast<CPTHeader*>(image.data()), image.size(), nullptr, 0,
                            nullptr));
        EXPECT_NE(Captured().find(b.refusal), std::string::npos) << Captured();
        EXPECT_NE(Captured().find("ERROR: compartment 2: "), std::string::npos) << Captured();
        EXPECT_TRUE(image.Same(b.bytes)) << "a refused image is not written";
        EXPECT_FALSE(c.IsReady());
        EXPECT_EQ(c.GetImage(), nullptr);
        EXPECT_EQ(c.GetPartitionTree(), nullptr);
        EXPECT_EQ(c.GetEmbeddedCDBObject().GetCDB(), nullptr);
        EXPECT_TRUE(c.GetModels().empty());
        EXPECT_EQ(Prism::DynamicLoader::gSymbolPool.GetCount(), symbolsBefore);
    }
}

TEST_F(Check, TheWriterSampleAndTheDiscCompartmentsAreAccepted) {
    const tc::Room room;
    const tc::Files files[] = {tc::FixtureCompartment().files,
                               tc::RoomCompartment(room),
                               tc::EmptyCompartment(),
                               {tc::SharedCompartmentImage(), {}, {}}};
    for (const tc::Files& f : files) {
        Captured().clear();
        Block image(f.cpt);
        CptLayout layout;
        Serialize::Graph tree;
        PartitionNode* root = nullptr;
        std::string error;
        EXPECT_TRUE(CptCheckImage(image.data(), image.size(), "sample", layout, tree, root, error)) << error;
        EXPECT_TRUE(image.Same(f.cpt)) << "the check reads only";
    }
}

TEST_F(Check, SwapGeometryTextIsReadWithinItsFortyBytes) {
    // Leading blanks and a sign are accepted, and reading stops at the first character that is no
    // digit, so "  -3x" gives -3. No digits at all gives 0, and a value too large is held at
    // 2147483647.
    struct Case {
        std::string text;
        s32 value;
    } cases[] = {
        {"12", 12},
        {"  -3x", -3},
        {"+7", 7},
        {"", 0},
        {"abc", 0},
        {"99999999999", 2147483647},
        {std::string(40, '5'), 2147483647},
    };
    for (const Case& k : cases) {
        // The field is its first 40 bytes; the rest is there to catch a read that runs on.
        u8 field[48] = {};
        std::copy(k.text.begin(), k.text.end(), field);
        field[40] = '9'; // past the field: never read
        EXPECT_EQ(CptSwapGeometry(field), k.value) << k.text;
    }
    u8 unterminated[44];
    std::fill(unterminated, unterminated + 44, '1');
    EXPECT_EQ(CptSwapGeometry(unterminated), 2147483647) << "forty digits and no NUL";
}

TEST_F(Check, LoadSharedWithoutItsResourcesLeavesTheSharedCompartmentEmpty) {
    // Starts from a reset table, so nothing an earlier test put there can be found.
    TLT_Reset();
    CCompartment::LoadShared();
    CCompartment* shared = CCompartment::GetShared();
    EXPECT_EQ(shared, &g_GlobalCpt);
    EXPECT_EQ(shared->GetImage(), nullptr);
    EXPECT_FALSE(shared->IsReady());
    EXPECT_EQ(g_pCDB1, nullptr);
    // Unloading after a load that found nothing must be harmless and leave the compartment not
    // ready.
    CCompartment::UnLoadShared();
    EXPECT_FALSE(shared->IsReady());
}

} // namespace
} // namespace compartment_test
