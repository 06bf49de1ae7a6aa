// The render-function template: set-up by what changed, the computation blocks, display-list calls
// and the default submissions, through the test methods and the GX journal.

#include "lib/prism/rendermethod.h"
#include "lib/prism/rendertemplate.h"
#include "platform/gx/gx_regs.h"
#include "tests/prism/render_fixture.h"

#include <algorithm>
#include <cstring>

namespace prism_test {
namespace {

using PrismInternal::PCodeData;
using PrismInternal::StaticData;

// The list is aligned to 32 bytes and is 32 bytes long because GX takes display lists only in such
// units; the unused tail stays zero, which the command processor skips as no-operations.
alignas(32) u8 gCallList[32] = {0x90, 0x00, 0x03, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 2};
// The same draw with 8-bit colour indices.
alignas(32) u8 gList8[32] = {0x90, 0x00, 0x03, 0, 0, 0, 0, 1, 1, 0, 2, 2};

// Builds the stream a primitive carries: the head bytes first, then a call holding the list's
// 32-bit console address and its size of 32, both with the high byte first. The list itself is not
// copied, so it has to stay alive as long as the stream is drawn.
std::vector<u8> ListStream(std::initializer_list<u8> head, const u8* list = gCallList) {
    std::vector<u8> bytes(head);
    const u32 address = ptr32<const u8>(list).word();
    bytes.insert(bytes.end(),
                 {7, u8(address >> 24), u8(address >> 16), u8(address >> 8), u8(address), 0, 0, 0, 32, 0});
    return bytes;
}

// When there are fewer than n bytes the whole vector is returned, so a draw that wrote too little
// fails the comparison instead of reading before the start.
std::vector<u8> Tail(const std::vector<u8>& bytes, size_t n) {
    return n <= bytes.size() ? std::vector<u8>(bytes.end() - long(n), bytes.end()) : bytes;
}

class TemplateTest : public RenderTest {
protected:
    // Vertex-descriptor sends of the journal since the last Take.
    size_t DescriptorSends() {
        // The flush pushes out commands that are still buffered, so the journal holds everything
        // drawn up to this point.
        GXFlush();
        size_t n = 0;
        for (const GxJournalEntry* e : journal.select(GXJ_CP))
            n += e->a == gxreg::CP_VCD_LO;
        return n;
    }
    // The result points at journal entries, so use it before the next Take.
    std::vector<const GxJournalEntry*> Calls() {
        GXFlush();
        return journal.select(GXJ_CALL_DL);
    }
    std::vector<u32> DrawCounts() {
        GXFlush();
        std::vector<u32> counts;
        // Draws without vertices are left out, because the default submission starts its inline
        // part with an empty draw that would otherwise appear as a 0.
        for (const GxJournalEntry* e : journal.select(GXJ_DRAW))
            if (e->b) counts.push_back(e->b);
        return counts;
    }
};

TEST_F(TemplateTest, AComputationValueOtherThan3Or4SetsUpArraysButDrawsNothing) {
    PrimData data(3);
    TestPrim prim(rm_Test_Blocks, data);
    // The values on either side of 3 and 4 are tried. NewModel makes each one a change of method,
    // so the set-up runs again and can be observed although no block draws.
    for (s16 value : {s16(2), s16(5)}) {
        NewModel();
        data.SetComputation(value);
        prim.Draw();
        EXPECT_EQ(gBlockCalls[3] + gBlockCalls[4], 0) << value;
        EXPECT_EQ(Prism::RenderMethod::gVertexArrays[GX_VA_POS], data.positions.data());
        EXPECT_GT(DescriptorSends(), 0u);
        EXPECT_TRUE(DrawCounts().empty());
        Take();
    }
    // No NewModel comes before this draw: the method is still current from the value 5, and the
    // new value alone is enough to make block 4 run.
    data.SetComputation(4);
    prim.Draw();
    EXPECT_EQ(gBlockCalls[4], 1);
    EXPECT_EQ(DrawCounts(), std::vector<u32>{3});
}

TEST_F(TemplateTest, TheDescriptorIsSetUpAgainOnlyWhenAnIndexWidthChanges) {
    PrimData data(3);
    TestPrim first(rm_Test_PosColour, data), second(rm_Test_PosColour, data), narrow(rm_Test_PosColour, data);
    const std::vector<u8> wide = ListStream({});
    // The two head bytes come before the call and change the colour index width, so that the
    // descriptor matches the layout of gList8.
    const std::vector<u8> eight = ListStream({8, 14}, gList8);
    first.prim.SetPCode(wide.data());
    second.prim.SetPCode(wide.data());
    narrow.prim.SetPCode(eight.data());

    first.Draw();
    EXPECT_GT(DescriptorSends(), 0u);
    // Emptying the journal between draws makes the counts below belong to one primitive each.
    Take();
    second.Draw();
    EXPECT_EQ(DescriptorSends(), 0u);
    ASSERT_EQ(Calls().size(), 1u);
    // Field c of a call entry is 1 when the list went through GXCallDisplayList and 0 when the
    // command was written straight into the FIFO.
    EXPECT_EQ(Calls()[0]->c, 0u) << "nothing changed: the raw call";
    Take();
    narrow.Draw();
    EXPECT_GT(DescriptorSends(), 0u);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0]->c, 1u) << "the colour index width changed: through GXCallDisplayList";
}

TEST_F(TemplateTest, ADisplayListIsCalledRawOnlyWhileNothingChanged) {
    PrimData data(3);
    TestPrim prim(rm_Test_PosColour, data);
    const std::vector<u8> stream = ListStream({});
    prim.prim.SetPCode(stream.data());
    prim.Draw();
    // The mark is set after the first draw, which goes through the full set-up, so it covers the
    // bytes of the repeated draw alone.
    FifoMark mark;
    prim.Draw();
    const u32 address = ptr32<u8>(gCallList).word();
    // The raw call is nine bytes long: the command 0x40, the address and the size, each of the
    // latter two as four bytes with the high byte first. Only the end of the output is compared,
    // since other commands may come before it.
    const std::vector<u8> call = {0x40, u8(address >> 24), u8(address >> 16), u8(address >> 8), u8(address), 0, 0, 0, 32};
    EXPECT_EQ(Tail(mark.Bytes(), call.size()), call);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]->c, 1u);
    EXPECT_EQ(calls[1]->c, 0u);
    EXPECT_EQ(calls[1]->a, address);
    EXPECT_EQ(calls[1]->b, 32u);
    EXPECT_EQ(DrawCounts(), (std::vector<u32>{3, 3}));

    // A new model starts as a change of method.
    NewModel();
    Take();
    prim.Draw();
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0]->c, 1u);
}

// The default submission alone, with the state, attribute count and arrays a block leaves.
struct Submission {
    Submission(int vertices, Prism::PrimitiveType type, int attributes) : data(vertices, type), prim(rm_Test_PosColourUV, data) {
        sd.mState = &data.state;
        sd.mNumAttributes = attributes;
        // The attribute mask has to agree with the attribute count: three attributes are position,
        // colour and UV (0x5200), two are position and colour (0x1200).
        sd.mVertexAttributes = attributes == 3 ? 0x5200 : 0x1200;
        pd.mFields = prim.prim.Fields();
        // The submission moves these array pointers forward as it goes, so they have to start at
        // vertex 0 just as a primitive's set-up leaves them.
        Prism::RenderMethod::SetArray(GX_VA_POS, data.positions.data(), 12);
        Prism::RenderMethod::SetArray(GX_VA_CLR0, data.colours.data(), 4);
        Prism::RenderMethod::SetArray(GX_VA_TEX0, data.uvs.data(), 8);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    }
    // The order of these members matters: prim stores pointers into data, so data has to be
    // constructed before it.
    PrimData data;
    TestPrim prim;
    PCodeData pd;
    StaticData sd;
};

struct ScratchList {
    ScratchList() {
        // The first four bytes are made different from a list that is already built, so the first
        // submission fills the buffer; later ones find it filled and reuse it.
        std::memset(bytes, 0xFF, 4);
        PrismInternal::gpDisplayList = bytes;
        PrismInternal::gDisplayListSize = 260;
    }
    alignas(32) u8 bytes[288] = {};
};

// Expected FIFO bytes of vertices sent without a list: an empty draw of three bytes, then the
// code, a two-byte count and one index byte per attribute, the same index for each attribute of a
// vertex. The padding fills the real draw up to a multiple of 32: for 10 vertices with 2
// attributes, 3 + 20 + 9 = 32.
std::vector<u8> InlineIndices8(u8 code, int vertices, int attributes, int pad) {
    std::vector<u8> out = {0x90, 0, 0, code, 0, u8(vertices)};
    for (int i = 0; i < vertices; ++i)
        for (int a = 0; a < attributes; ++a)
            out.push_back(u8(i));
    out.insert(out.end(), size_t(pad), 0);
    return out;
}

TEST_F(TemplateTest, DefaultSubmissionOfATriangleListThroughTheScratchList) {
    ScratchList list;
    // 250 vertices split into two lists of 120 and a rest of 10, which is written inline.
    Submission s(250, Prism::PT_TRIANGLELIST, 2);
    FifoMark mark;
    PrismInternal::DefaultSubmission(s.pd, s.sd);
    const std::vector<u8> expected = InlineIndices8(0x90, 10, 2, 9);
    EXPECT_EQ(Tail(mark.Bytes(), expected.size()), expected);

    // The list: code, 120 vertices, indices i i, zeros to the end.
    EXPECT_EQ(list.bytes[0], 0x90);
    EXPECT_EQ(list.bytes[1] << 8 | list.bytes[2], 120);
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(list.bytes[3 + 2 * i] == i && list.bytes[4 + 2 * i] == i) << i;
    // The code and count take 3 bytes and the indices 120 * 2 = 240, so the zeros start at byte
    // 243. The calls below use 256 of the 260 bytes, the largest multiple of 32 that fits.
    EXPECT_TRUE(std::all_of(list.bytes + 243, list.bytes + 260, [](u8 b) { return b == 0; }));

    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]->b, 256u);
    EXPECT_EQ(calls[0]->c, 1u);
    EXPECT_EQ(calls[1]->b, 256u);
    EXPECT_EQ(calls[1]->c, 0u);
    EXPECT_EQ(DrawCounts(), (std::vector<u32>{120, 120, 10}));
    // The one list serves both calls because the arrays move on by 120 vertices after each. They
    // end at vertex 240, and the inline indices 0 to 9 count from there.
    EXPECT_EQ(Prism::RenderMethod::gVertexArrays[GX_VA_POS], s.data.positions.data() + 240 * 12);
    EXPECT_EQ(Prism::RenderMethod::gVertexArrays[GX_VA_CLR0], s.data.colours.data() + 240 * 4);
}

// Each triangle of a strip needs the two vertices before it, so a list of 120 advances by only
// 118. The lists cover vertices 0 to 119 and 118 to 237, and the rest starts at 236, which leaves
// 250 - 236 = 14.
TEST_F(TemplateTest, DefaultSubmissionOfATriangleStripSharesTwoVerticesBetweenLists) {
    ScratchList list;
    Submission s(250, Prism::PT_TRIANGLESTRIP, 2);
    FifoMark mark;
    PrismInternal::DefaultSubmission(s.pd, s.sd);
    const std::vector<u8> expected = InlineIndices8(0x98, 14, 2, 1);
    EXPECT_EQ(Tail(mark.Bytes(), expected.size()), expected);
    EXPECT_EQ(list.bytes[0], 0x98);
    EXPECT_EQ(Calls().size(), 2u);
    EXPECT_EQ(DrawCounts(), (std::vector<u32>{120, 120, 14}));
    EXPECT_EQ(Prism::RenderMethod::gVertexArrays[GX_VA_POS], s.data.positions.data() + 236 * 12);

    // A second draw finds the list built and leaves it alone.
    list.bytes[259] = 0xAB;
    Take();
    // The arrays start over, as every primitive's set-up makes them.
    Prism::RenderMethod::SetArray(GX_VA_POS, s.data.positions.data(), 12);
    Prism::RenderMethod::SetArray(GX_VA_CLR0, s.data.colours.data(), 4);
    PrismInternal::DefaultSubmission(s.pd, s.sd);
    // Byte 259 lies in the zeroed tail, beyond the 256 bytes that are called, so the marker cannot
    // disturb the draw, but building the list again would wipe it.
    EXPECT_EQ(list.bytes[259], 0xAB);
    EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(TemplateTest, DefaultSubmissionWithoutAScratchListWritesSixteenBitIndices) {
    Submission s(7, Prism::PT_TRIANGLELIST, 3);
    // The descriptor has to announce 16-bit indices for the same three attributes, or the journal
    // would decode the stream with the wrong vertex size.
    Prism::GeoPrimStateExtension::SetCurrentVertex(0x5200, GX_INDEX16);
    FifoMark mark;
    PrismInternal::DefaultSubmission(s.pd, s.sd);
    std::vector<u8> expected = {0x90, 0, 0, 0x90, 0, 7};
    for (u8 i = 0; i < 7; ++i)
        for (int a = 0; a < 3; ++a)
            expected.insert(expected.end(), {0, i});
    // The count header and the indices take 3 + 7 * 3 * 2 = 45 bytes, and 19 zeros bring the draw
    // to 64, the next multiple of 32.
    expected.insert(expected.end(), 19, 0);
    EXPECT_EQ(mark.Bytes(), expected);
    GXFlush();
    EXPECT_EQ(DrawCounts(), std::vector<u32>{7});
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TemplateTest, AFirstPrimitiveSetsUpFormatsGeneratorsAndChannels) {
    PrimData data(4);
    TestPrim prim(rm_Test_PosColourUV, data);
    prim.Draw();
    EXPECT_EQ(gBlockCalls[0], 1);
    unsigned set = 0, type = 0;
    Prism::GeoPrimStateExtension::GetCurrentVertex(set, type);
    EXPECT_EQ(set, 0x5200u);
    EXPECT_EQ(DrawCounts(), std::vector<u32>{4});
    GXFlush();
    const GxJournalEntry* draw = journal.select(GXJ_DRAW).back();
    ASSERT_EQ(draw->vertices.size(), 4u);
    // Vertex 3 was filled with x = 3 and y = 3 % 7 = 3, so these values show that both index and
    // position format were set up correctly.
    EXPECT_EQ(draw->vertices[3].pos[0], 3.0f);
    EXPECT_EQ(draw->vertices[3].pos[1], 3.0f);
}

// A refused primitive leaves no method current: the next primitive of its method sets up its own
// descriptor, formats and vertex set rather than drawing with the layout of the one before.
TEST_F(TemplateTest, APrimitiveAfterARefusedOneOfItsMethodSetsItselfUp) {
    // This draw leaves the three-attribute layout 0x5200 behind. If the later primitive skipped
    // its set-up, its vertices would be read with that layout and come out wrong.
    PrimData uvData(4);
    TestPrim uv(rm_Test_PosColourUV, uvData);
    uv.Draw();
    Take();

    NewModel();
    PrimData data(3);
    // Both primitives share method and data, so the second could be mistaken for a repeat of the
    // first, whose set-up never finished.
    TestPrim refused(rm_Test_Upload, data), drawn(rm_Test_Upload, data);
    refused.prim.Fields()[1].mCount = -1; // an upload that cannot be had
    refused.Draw();
    EXPECT_EQ(gBlockCalls[0], 1); // the first model's primitive only
    drawn.Draw();
    EXPECT_EQ(gBlockCalls[0], 2);
    EXPECT_GT(DescriptorSends(), 0u);
    unsigned set = 0, type = 0;
    Prism::GeoPrimStateExtension::GetCurrentVertex(set, type);
    // The two-attribute set has replaced the 0x5200 of the first model, so the primitive did its
    // own set-up.
    EXPECT_EQ(set, 0x1200u);
    GXFlush();
    ASSERT_FALSE(journal.select(GXJ_DRAW).empty());
    const GxJournalEntry* draw = journal.select(GXJ_DRAW).back();
    ASSERT_EQ(draw->vertices.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(draw->vertices[i].pos[0], float(i)) << i;
        EXPECT_EQ(draw->vertices[i].clr[0].r, 0x10) << i;
        // The colours were filled as 0x10203040 + i, so red stays 0x10 and the index shows up in
        // alpha.
        EXPECT_EQ(draw->vertices[i].clr[0].a, 0x40 + i) << i;
    }
}

} // namespace
} // namespace prism_test
