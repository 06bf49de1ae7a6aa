// Primitive state: what Use sends, and when it sends nothing, as the graphics processor's journal
// records it; the big-endian record; the vertex descriptor cache; the keyword tables.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/geoprimstate.h"

#include <cstring>

namespace prism_test {
namespace {

using Prism::GeoPrimState;
using Prism::GeoPrimStateExtension;

// Use compares a state with what was last sent and sends the difference, so each expected text
// depends on the Use calls before it. The tests either start from the cleared cache or run one Use
// first to set a known baseline.
class PrimState : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // These three are static and would carry over from one test to the next. Zero in
        // gStateInitialized makes the next Use send everything; the other two are the frame's
        // defaults for states that set no culling direction or depth writes of their own.
        GeoPrimStateExtension::gStateInitialized = 0;
        GeoPrimStateExtension::gCullClockwise = 0;
        GeoPrimStateExtension::gZWritesEnable = 1;
    }
    // What one Use sends, culling and depth (sent every time) left out.
    std::string Sends(const GeoPrimState& state, bool* result = nullptr) {
        // Drops what earlier calls left in the journal, so the text taken after Use belongs to
        // this Use.
        Take();
        const bool r = state.Use();
        if (result) *result = r;
        std::string out;
        for (const std::string& line : Lines(Take(GXJ_BP)))
            if (line.rfind("bp cull", 0) != 0 && line.rfind("bp zmode", 0) != 0) out += line + "\n";
        return out;
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        size_t at = 0;
        // A line counts once its newline is found, so text after the last newline is dropped:
        // "a\nb" gives just "a".
        for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(text.substr(at, nl - at));
        return lines;
    }
};

TEST_F(PrimState, TheRecordIsFifteenBigEndianWords) {
    GeoPrimState state;
    const u8* raw = reinterpret_cast<const u8*>(&state);
    const u8 primitiveType[4] = {0x00, 0x00, 0x00, 0x90}; // triangles
    EXPECT_EQ(std::memcmp(raw, primitiveType, 4), 0);
    // Word n starts at byte n * 4 and its lowest byte comes last, at n * 4 + 3; for word 3 that is
    // raw[15]. Reading single bytes keeps the check independent of the host's byte order.
    EXPECT_EQ(raw[3 * 4 + 3], 16) << "alpha compare value";
    EXPECT_EQ(raw[12 * 4 + 3], 1) << "alpha test enable";
    EXPECT_EQ(raw[14 * 4 + 3], 1) << "alpha writes";
    // One call fills several words: the four arguments, of which the first and last are read back
    // from words 6 and 9, and word 2, which changes to the custom mode.
    state.SetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
    EXPECT_EQ(raw[2 * 4 + 3], 6) << "alpha blend mode custom";
    EXPECT_EQ(raw[6 * 4 + 3], GX_BM_SUBTRACT);
    EXPECT_EQ(raw[9 * 4 + 3], GX_LO_NOOP);
}

TEST_F(PrimState, TheFirstUseSendsEverything) {
    GeoPrimState opaque;
    EXPECT_EQ(Sends(opaque), "bp blend none one zero copy\n"
                             "bp zcomploc before=0\n"
                             "bp alphacompare greater 16 or never 0\n"
                             "bp alphaupdate 1\n");
    EXPECT_EQ(Sends(opaque), "") << "nothing changed";

    // Without this the second state would send only its differences from the opaque one, and the
    // full list could not be compared.
    GeoPrimStateExtension::gStateInitialized = 0;
    GeoPrimState blended;
    blended.SetTransparencyMethod(Prism::TM_ALPHA);
    blended.SetAlphaBlendMode(Prism::ABM_ADD);
    // A disabled test is sent as a comparison that passes every pixel, since the reference and
    // method no longer matter.
    blended.SetAlphaTestEnable(false);
    EXPECT_EQ(Sends(blended), "bp blend blend srcalpha one copy\n"
                              "bp zcomploc before=0\n"
                              "bp alphacompare always 0 or always 0\n"
                              "bp alphaupdate 1\n");

    GeoPrimStateExtension::gStateInitialized = 0;
    GeoPrimState chromaKey;
    chromaKey.SetTransparencyMethod(Prism::TM_CHROMAKEY);
    bool result = true;
    // Chroma key sends neither blending nor the depth compare location, even from a cleared cache.
    // The false answer marks the switch and not a failure, so the same state answers true the
    // second time.
    EXPECT_EQ(Sends(chromaKey, &result), "bp alphacompare greater 16 or never 0\nbp alphaupdate 1\n");
    EXPECT_FALSE(result) << "switched to chroma key";
    EXPECT_EQ(Sends(chromaKey, &result), "");
    EXPECT_TRUE(result) << "no switch this time";
}

TEST_F(PrimState, BlendModesAreSentOnChangeAndTheCustomModeEveryTime) {
    struct Row {
        Prism::AlphaBlendMode mode;
        const char* sent;
    } rows[] = {
        {Prism::ABM_BLEND, "bp blend blend srcalpha invsrcalpha copy\n"},
        {Prism::ABM_ATTENUATE, "bp blend blend srcalpha zero copy\n"},
        {Prism::ABM_MODULATE, "bp blend blend srcclr zero copy\n"}, // factor 2: destination colour as a source
        {Prism::ABM_SUBTRACT, "bp blend subtract one one copy\n"},
        {Prism::ABM_OFF, "bp blend none one zero copy\n"},
        {Prism::AlphaBlendMode(9), "bp blend none one zero copy\n"}, // no such mode: no blending
    };
    GeoPrimState first;
    // Sets the baseline: the alpha comparison and alpha update are already sent and equal in every
    // row, so the rows show just the blend and the line that goes with it.
    first.Use();
    for (const Row& r : rows) {
        GeoPrimState state;
        state.SetTransparencyMethod(Prism::TM_ALPHA);
        // The cache compares the mode and not the blend it leads to: ABM_OFF and the unknown mode
        // 9 follow each other and give the same line, yet it is sent both times.
        state.SetAlphaBlendMode(r.mode);
        EXPECT_EQ(Sends(state), std::string(r.sent) + "bp zcomploc before=0\n") << r.mode;
        EXPECT_EQ(Sends(state), "") << "the same state again sends no blend, mode " << r.mode;
    }

    GeoPrimState custom;
    custom.SetTransparencyMethod(Prism::TM_ALPHA);
    custom.SetBlendMode(GX_BM_LOGIC, GX_BL_ONE, GX_BL_ONE, GX_LO_XOR);
    // Two custom states share one mode number but can differ in their factors, so the mode alone
    // cannot tell that nothing changed; the blend is sent again on each use.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Sends(custom), "bp blend logic one one xor\nbp zcomploc before=0\n") << "use " << i;

    // Words of a model object that no hardware field holds: only the field's bits are sent.
    GeoPrimState fromData;
    fromData.SetTransparencyMethod(Prism::TM_ALPHA);
    // The low bits decide: 0x7FFFFFF1 gives 1 (blend), 9 gives 1 (one), -1 gives 7 (invdstalpha)
    // and 31 gives 15 (set).
    fromData.SetBlendMode(0x7FFFFFF1, 9, -1, 31);
    fromData.SetDepthTestMethod(Prism::DepthTestMethod(-6));
    Take();
    fromData.Use();
    const std::string sent = Take(GXJ_BP);
    EXPECT_NE(sent.find("bp blend blend one invdstalpha set\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("bp zmode compare=1 equal update=1\n"), std::string::npos) << sent; // -6 & 7
}

TEST_F(PrimState, BackToOpaqueSendsNoBlendingOnce) {
    GeoPrimState blended;
    blended.SetTransparencyMethod(Prism::TM_ALPHA);
    blended.SetAlphaBlendMode(Prism::ABM_BLEND);
    blended.Use();
    GeoPrimState opaque;
    // Blending has to be turned off explicitly, as the hardware keeps the last mode it was given.
    // No alpha comparison is expected, because both states leave it at the same default.
    EXPECT_EQ(Sends(opaque), "bp blend none one zero copy\nbp zcomploc before=0\n");
    EXPECT_EQ(Sends(opaque), "");
}

TEST_F(PrimState, ChangingTheAlphaReferenceResendsTheComparison) {
    GeoPrimState state;
    state.Use();
    // 0x180 & 0xFF is 0x80, hence the 128 below. The same object is changed and used again: what
    // counts is the values last sent, not which object they came from.
    state.SetAlphaCompareValue(0x180); // its low byte is the reference
    EXPECT_EQ(Sends(state), "bp alphacompare greater 128 or never 0\n");
    state.SetAlphaTestMethod(Prism::ATM_GEQUAL);
    EXPECT_EQ(Sends(state), "bp alphacompare gequal 128 or never 0\n");
    state.SetAlphaTestEnable(false);
    EXPECT_EQ(Sends(state), "bp alphacompare always 0 or always 0\n");
    // While the test is off the sent comparison is always 0 whatever the value is, so a new value
    // alone makes no difference to the hardware.
    state.SetAlphaCompareValue(5); // the test is off: nothing to send
    EXPECT_EQ(Sends(state), "");
}

TEST_F(PrimState, CullingFollowsTheFrameUnlessTheStateSaysOtherwise) {
    struct Row {
        int frameClockwise;
        Prism::CullDirection direction; // -1: not set (follows the frame)
        bool enable;
        const char* cull;
    } rows[] = {
        {0, Prism::CullDirection(-1), true, "bp cull back\n"},
        {1, Prism::CullDirection(-1), true, "bp cull front\n"},
        {1, Prism::CD_COUNTERCLOCKWISE, true, "bp cull back\n"},
        {0, Prism::CD_CLOCKWISE, true, "bp cull front\n"},
        {1, Prism::CD_CLOCKWISE, false, "bp cull none\n"},
    };
    // The cache is not cleared between rows, and need not be: the culling line goes out with every
    // Use.
    for (const Row& r : rows) {
        GeoPrimStateExtension::gCullClockwise = r.frameClockwise;
        GeoPrimState state;
        state.SetCullEnable(r.enable);
        // -1 is not passed to the setter; the call is left out, so the state keeps its own default
        // and follows the frame.
        if (r.direction >= 0) state.SetCullDirection(r.direction);
        Take();
        state.Use();
        // Compares the start of the text, so the culling line must also be the first one Use
        // sends. An empty journal gives an empty string here and fails the comparison.
        EXPECT_EQ(Take(GXJ_BP).substr(0, std::strlen(r.cull)), r.cull) << "row " << (&r - rows);
    }
}

TEST_F(PrimState, DepthWritesFollowTheFrameUnlessTheStateSaysOtherwise) {
    GeoPrimStateExtension::gZWritesEnable = 0;
    GeoPrimState state;
    state.SetDepthTestMethod(Prism::DTM_LESS);
    Take();
    state.Use();
    EXPECT_NE(Take(GXJ_BP).find("bp zmode compare=1 less update=0"), std::string::npos);
    // The frame's flag is still 0 here, so the update=1 below can come only from the state's own
    // setting.
    state.SetZWritesEnable(true);
    state.Use();
    EXPECT_NE(Take(GXJ_BP).find("bp zmode compare=1 less update=1"), std::string::npos);
}

TEST_F(PrimState, PrimitiveTypesThisPlatformDoesNotDrawBecomePoints) {
    GeoPrimState state;
    Prism::PrimitiveType type;
    for (Prism::PrimitiveType refused : {Prism::PT_SPRITE, Prism::PT_POLYGON, Prism::PT_QUADSTRIP, Prism::PT_LINELOOP}) {
        // A refused type is not ignored: the setter answers false and still stores the point list,
        // replacing the type the state had before.
        EXPECT_FALSE(state.SetPrimitiveType(refused));
        state.GetPrimitiveType(type);
        EXPECT_EQ(type, Prism::PT_POINTLIST);
    }
    EXPECT_TRUE(state.SetPrimitiveType(Prism::PT_TRIANGLESTRIP));
    state.GetPrimitiveType(type);
    EXPECT_EQ(type, Prism::PT_TRIANGLESTRIP);
    // Just the answers are checked for these four; they are false for ordinary values too, so
    // false does not point to a bad argument.
    EXPECT_FALSE(state.SetShading(Prism::S_GOURAUD));
    EXPECT_FALSE(state.SetTextureEnable(true));
    EXPECT_FALSE(state.SetTextureCoordType(Prism::TCT_UV));
    EXPECT_FALSE(state.SetChromaColour(0x00FF00FF));
}

TEST_F(PrimState, TheVertexDescriptorIsSetOnlyWhenTheSetOrTypeChanges) {
    // 0x4601 is 0x4000 + 0x400 + 0x200 + 0x1, one bit for each attribute named here, lowest bit
    // first. The type applies to position, normal and texture alike, but not to the matrix index.
    GeoPrimStateExtension::SetCurrentVertex(0x4601, GX_INDEX16); // matrix index, position, normal, texture 0
    // Flushed first, so that the descriptor commands have left the write pipe before the decoded
    // state is read.
    GXFlush();
    const GxPipelineState& s = platform::gx_decoded_state();
    EXPECT_EQ(s.vcd[GX_VA_PNMTXIDX], GX_DIRECT) << "matrix indices are always direct";
    EXPECT_EQ(s.vcd[GX_VA_POS], GX_INDEX16);
    EXPECT_EQ(s.vcd[GX_VA_NRM], GX_INDEX16);
    EXPECT_EQ(s.vcd[GX_VA_TEX0], GX_INDEX16);
    EXPECT_EQ(s.vcd[GX_VA_CLR0], GX_NONE);

    Take();
    GeoPrimStateExtension::SetCurrentVertex(0x4601, GX_INDEX16);
    EXPECT_EQ(Take(), "") << "the same pair again";
    // Type -1 replaces the remembered pair without touching the hardware, which still holds the
    // descriptor from 0x4601 after this call.
    GeoPrimStateExtension::SetCurrentVertex(0x1200, 0xFFFFFFFFu);
    EXPECT_EQ(Take(), "") << "-1: recorded only";
    unsigned attributes = 0, type = 0;
    GeoPrimStateExtension::GetCurrentVertex(attributes, type);
    EXPECT_EQ(attributes, 0x1200u);
    EXPECT_EQ(type, 0xFFFFFFFFu);
    GeoPrimStateExtension::SetCurrentVertex(0x1200, 0xFFFFFFFFu);
    EXPECT_EQ(Take(), "");
    // The attributes equal the remembered ones, but the type differs, and that alone is enough to
    // send. 0x1200 has the 0x1000 bit for colour 0 and lacks 0x400, so the normal goes back to
    // none.
    GeoPrimStateExtension::SetCurrentVertex(0x1200, GX_DIRECT);
    GXFlush();
    EXPECT_EQ(platform::gx_decoded_state().vcd[GX_VA_CLR0], GX_DIRECT);
    EXPECT_EQ(platform::gx_decoded_state().vcd[GX_VA_NRM], GX_NONE);
}

// The lookups use no device, so these are plain tests without the fixture. No expected value is 0,
// the answer for an unknown word, so a failed lookup cannot pass for a match.
TEST(PrimStateKeywords, WordsOfBothTables) {
    struct Row {
        const char* word;
        int value;
        bool common;
    } rows[] = {
        {"Prism::PT_TRIANGLESTRIP", 152, true}, {"Prism::PT_SPRITE", -4, true},   {"Prism::S_GOURAUD", 1, true},
        {"Prism::ABM_SUBTRACT", 5, true},       {"Prism::ATM_GEQUAL", 6, true},   {"Prism::DTM_ALWAYS", 7, true},
        {"Prism::TM_CHROMAKEY", 2, true},       {"Prism::TCT_UV", 1, true},       {"Prism::CD_COUNTERCLOCKWISE", 1, true},
        {"Prism::DBT_W", 2, true},              {"Prism::GCBM_SUBTRACT", 3, false}, {"Prism::GCBL_DSTCLR", 2, false},
        {"Prism::GCBL_INVDSTALPHA", 7, false},  {"Prism::GCLO_SET", 15, false},   {"Prism::GCA_VA_NBT", 25, false},
        {"Prism::GCA_VA_TEX7", 20, false},      {"Prism::GCA_VA_NULL", 255, false}, {"Prism::GCCC_NRM_NBT3", 2, false},
        {"Prism::GCCT_RGBA8", 5, false},        {"Prism::GCCT_F32", 4, false},
    };
    for (const Row& r : rows) {
        StdoutCapture out;
        // Each word is looked up in one table only; which one is part of the row, because the
        // tables do not share their words.
        const int value = r.common ? PrismInternal::StringToCommonStateEnum(r.word)
                                   : PrismInternal::StringToPlatformStateEnum(r.word);
        const std::string reports = out.Take();
        EXPECT_EQ(value, r.value) << r.word;
        EXPECT_EQ(reports, "") << r.word;
    }
}

// The rows cover a made-up word, words that belong to the other table, a missing "Prism::" prefix,
// a number one past the last (TEX8 after TEX7) and a bare prefix, so a match must cover the whole
// word. The two tables word their reports differently, which also shows which lookup was asked.
TEST(PrimStateKeywords, UnknownWordsAreReportedAndGiveZero) {
    struct Row {
        const char* word;
        bool common;
        const char* report;
    } rows[] = {
        {"Prism::PT_HEXAGON", true, "INTERNAL ERROR: Invalid GeoPrimState function parameter 'Prism::PT_HEXAGON'\n"},
        {"Prism::GCBL_ONE", true, "INTERNAL ERROR: Invalid GeoPrimState function parameter 'Prism::GCBL_ONE'\n"},
        {"PT_POINTLIST", true, "INTERNAL ERROR: Invalid GeoPrimState function parameter 'PT_POINTLIST'\n"},
        {"Prism::ABM_BLEND", false, "INTERNAL ERROR: Invalid GeoPrimState value Prism::ABM_BLEND\n"},
        {"Prism::GCA_VA_TEX8", false, "INTERNAL ERROR: Invalid GeoPrimState value Prism::GCA_VA_TEX8\n"},
        {"Prism::GCCT_", false, "INTERNAL ERROR: Invalid GeoPrimState value Prism::GCCT_\n"},
    };
    for (const Row& r : rows) {
        StdoutCapture out;
        const int value = r.common ? PrismInternal::StringToCommonStateEnum(r.word)
                                   : PrismInternal::StringToPlatformStateEnum(r.word);
        const std::string reports = out.Take();
        EXPECT_EQ(value, 0) << r.word;
        EXPECT_EQ(reports, r.report) << r.word;
    }
}

} // namespace
} // namespace prism_test
