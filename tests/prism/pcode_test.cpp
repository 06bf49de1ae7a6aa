// The p-code interpreter, the draw state and the vertex-array table.

#include "lib/prism/geoprim.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/rendermethod.h"
#include "platform/bytes.h"
#include "tests/prism/render_fixture.h"

#include <array>
#include <cstring>

namespace prism_test {
namespace {

using PrismInternal::PCodeData;

// Runs primitives through the p-code interpreter and checks what it decides: which inputs changed,
// what is copied into the volatile buffer, where variations move a field and when a draw is
// refused. Prepare starts a fresh PCodeData for each primitive from the method's static tables;
// those are shared by pointer, so a later primitive finds the slots an earlier one filled. The
// last method, the last computation block and the source cache also outlive a call, which is why
// many tests process one primitive just to set the scene. UndoVariations must follow a primitive
// whose stream moved its fields.
PCodeData Prepare(const Prism::RenderMethod& method) {
    const PrismInternal::MethodStatics& s = method.mpDescription->statics;
    PCodeData pd;
    pd.mIdentifier = s.identifier;
    pd.mVolatileData = s.volatileData;
    pd.mLastVolatileSource = s.lastVolatileSource;
    pd.mNumVolatiles = s.numVolatiles;
    pd.mScratchFixed = s.scratchFixed;
    pd.mNumScratchFixed = s.numScratchFixed;
    pd.mScratchSized = s.scratchSized;
    pd.mNumScratchSized = s.numScratchSized;
    pd.mDefaultPCode = s.defaultPCode;
    pd.mpMethod = method.mpDescription;
    return pd;
}

// A 32-byte display list drawing three vertices of a two-attribute method with 16-bit indices.
alignas(32) u8 gList[32] = {0x90, 0x00, 0x03, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 2};

// A stream: the given instructions, then the display list and the end.
struct Stream {
    // Ten bytes are appended: code 7, the list's address and its size (32) as big-endian words,
    // then 0 to end the stream. The address fits because ptr32 gives a 32-bit word.
    explicit Stream(std::initializer_list<u8> head) : bytes(head) {
        const u32 address = ptr32<u8>(gList).word();
        bytes.insert(bytes.end(), {7, u8(address >> 24), u8(address >> 16), u8(address >> 8), u8(address), 0, 0, 0,
                                   32, 0});
    }
    std::vector<u8> bytes;
};

// The tests move mcurrent in this buffer directly to set up an alignment or a shortage of room.
Prism::GCBuffer& Buffer() {
    return *Prism::RenderContextExtension::GetCurrentVolatileBuffer();
}

using PCodeTest = RenderTest;

TEST_F(PCodeTest, NullStreamTakesTheDefaultAndTheFirstPrimitiveChangesEverything) {
    PrimData data(3);
    TestPrim uv(rm_Test_PosColourUV, data);
    PCodeData pd = Prepare(rm_Test_PosColourUV);
    ASSERT_TRUE(PrismInternal::ProcessPCode(pd, &uv.prim, -1));
    EXPECT_EQ(pd.mUsingDefault, 1);
    EXPECT_EQ(pd.mMethodChanged, 1);
    EXPECT_EQ(pd.mCompBlockChanged, 1);
    EXPECT_EQ(pd.mDirectCall, 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(pd.mInputChanged[k], 1) << k;

    // The next primitive of the same method: only input 0 (its default stream) changed.
    PCodeData next = Prepare(rm_Test_PosColourUV);
    ASSERT_TRUE(PrismInternal::ProcessPCode(next, &uv.prim, -1));
    EXPECT_EQ(next.mMethodChanged, 0);
    EXPECT_EQ(next.mCompBlockChanged, 0);
    EXPECT_EQ(next.mInputChanged[0], 1);
    EXPECT_EQ(next.mInputChanged[1], 0);
    // One changed input is enough to rule out a direct call, even with the method and the block
    // unchanged.
    EXPECT_EQ(next.mDirectCall, 0);

    // An empty default stream after a primitive of the same method: a direct call.
    TestPrim plain(rm_Test_PosColour, data);
    // Processing a takes over from the other method and so counts as a change; only b follows a
    // primitive of its own method.
    PCodeData a = Prepare(rm_Test_PosColour), b = Prepare(rm_Test_PosColour);
    ASSERT_TRUE(PrismInternal::ProcessPCode(a, &plain.prim, -1));
    ASSERT_TRUE(PrismInternal::ProcessPCode(b, &plain.prim, -1));
    EXPECT_EQ(b.mUsingDefault, 1);
    EXPECT_EQ(b.mDirectCall, 1);
    EXPECT_EQ(b.mCompBlock, 0);
}

TEST_F(PCodeTest, UploadsCopyOnlyChangedSourcesAndTheCacheEmptiesWithANewModel) {
    PrimData data(4);
    TestPrim prim(rm_Test_Upload, data);
    // The counts set how much is uploaded: 4 positions of 12 bytes make 48, and 4 colours of 4
    // bytes make 16.
    prim.prim.Fields()[1].mCount = 4;
    prim.prim.Fields()[2].mCount = 4;
    Buffer().mcurrent += 5; // the uploads start on the next 32-byte boundary

    PCodeData first = Prepare(rm_Test_Upload);
    ASSERT_TRUE(PrismInternal::ProcessPCode(first, &prim.prim, -1));
    u8* slot0 = static_cast<u8*>(first.mVolatileData[0]);
    u8* slot1 = static_cast<u8*>(first.mVolatileData[1]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slot0) % 32, 0u);
    // The second upload follows the first directly, without aligning again; together they fill 48
    // + 16 = 64 bytes.
    EXPECT_EQ(slot1, slot0 + 48);
    EXPECT_EQ(Buffer().mcurrent, slot0 + 64);
    EXPECT_EQ(std::memcmp(slot0, data.positions.data(), 48), 0);
    EXPECT_EQ(std::memcmp(slot1, data.colours.data(), 16), 0);
    // Both uploads go through a single redirection of the write-gather pipe.
    EXPECT_EQ(CountOf(Take(GXJ_WGPIPE), "wgpipe"), 1);

    // Same sources: nothing copied, the slots keep their copies, the position only aligns.
    Buffer().mcurrent += 3;
    unsigned char* before = Buffer().mcurrent;
    PCodeData second = Prepare(rm_Test_Upload);
    ASSERT_TRUE(PrismInternal::ProcessPCode(second, &prim.prim, -1));
    EXPECT_EQ(second.mVolatileData[0], slot0);
    // The position was 3 bytes past a 32-byte boundary, so 29 more reach the next one.
    EXPECT_EQ(Buffer().mcurrent, before + 29);
    EXPECT_EQ(CountOf(Take(GXJ_WGPIPE), "wgpipe"), 0);

    // A new model: the source cache is cleared and both slots are copied again.
    NewModel();
    PCodeData third = Prepare(rm_Test_Upload);
    ASSERT_TRUE(PrismInternal::ProcessPCode(third, &prim.prim, -1));
    EXPECT_NE(third.mVolatileData[0], slot0);
    EXPECT_EQ(CountOf(Take(GXJ_WGPIPE), "wgpipe"), 1);
}

TEST_F(PCodeTest, AnUploadThatDoesNotFitSkipsTheDraw) {
    PrimData data(4);
    TestPrim prim(rm_Test_Upload, data);
    prim.prim.Fields()[1].mCount = 4;
    Prism::GCBuffer& buffer = Buffer();
    // 32 bytes are left, while the four positions need 48.
    buffer.mcurrent = buffer.mbegin + buffer.msize - 32;
    StdoutCapture out;
    prim.Draw();
    // The second draw is refused as well, but the message is printed only once.
    prim.Draw();
    EXPECT_EQ(CountOf(out.Take(), "do not fit"), 1);
    EXPECT_EQ(gBlockCalls[0], 0);
    EXPECT_EQ(CountOf(Take(GXJ_DRAW), "draw"), 0);
}

TEST_F(PCodeTest, VariationsMoveTheFieldForTheDrawAndBack) {
    PrimData data(8);
    TestPrim prim(rm_Test_PosColour, data);
    // Code 2 is followed by a field number and a big-endian step: 0x40 for field 1 and 0x10 for
    // field 2. Variation 2 moves them by 0x80 and 0x20.
    Stream stream({2, 1, 0, 0, 0, 0x40, 2, 2, 0, 0, 0, 0x10});
    prim.prim.SetPCode(stream.bytes.data());
    PrismInternal::CurrentVariation = 2;
    u8* positions = data.positions.data();
    u8* colours = data.colours.data();

    PCodeData pd = Prepare(rm_Test_PosColour);
    ASSERT_TRUE(PrismInternal::ProcessPCode(pd, &prim.prim, -1));
    EXPECT_EQ(prim.prim.Fields()[1].Data(), positions + 0x80);
    EXPECT_EQ(prim.prim.Fields()[2].Data(), colours + 0x20);
    EXPECT_EQ(pd.mFirstVariation, stream.bytes.data());
    EXPECT_EQ(pd.mDisplayList, gList);
    EXPECT_EQ(pd.mDisplayListSize, 32u);
    // The move is made in the primitive's own fields, so without the undo the next draw would
    // start from the moved addresses.
    PrismInternal::UndoVariations(pd);
    EXPECT_EQ(prim.prim.Fields()[1].Data(), positions);
    EXPECT_EQ(prim.prim.Fields()[2].Data(), colours);

    // Inside a model object, a variation that would leave it is not applied, and not undone.
    PrismInternal::ObjectExtent extent;
    extent.begin[0] = data.positions.data();
    // The object ends 12 bytes after 0x80, so at variation 2 field 1 still has room for exactly
    // one position.
    extent.end[0] = data.positions.data() + 0x80 + 12;
    PrismInternal::gpDrawnObject = &extent;
    // Field 2 is pointed into the same object, so that both fields are judged against one extent.
    prim.prim.Fields()[2].SetData(data.positions.data());
    PCodeData bounded = Prepare(rm_Test_PosColour);
    PrismInternal::CurrentVariation = 2;
    ASSERT_TRUE(PrismInternal::ProcessPCode(bounded, &prim.prim, -1));
    EXPECT_EQ(prim.prim.Fields()[1].Data(), positions + 0x80);
    EXPECT_EQ(prim.prim.Fields()[2].Data(), positions + 0x20);
    PrismInternal::UndoVariations(bounded);
    EXPECT_EQ(prim.prim.Fields()[2].Data(), positions);
    // Each field is judged by itself: 3 x 0x40 = 0xC0 lies past the end at 0x8C and is left out,
    // while 3 x 0x10 = 0x30 is applied. The undo must then put back field 2 and leave field 1
    // alone.
    PrismInternal::CurrentVariation = 3;
    PCodeData outside = Prepare(rm_Test_PosColour);
    ASSERT_TRUE(PrismInternal::ProcessPCode(outside, &prim.prim, -1));
    EXPECT_EQ(prim.prim.Fields()[1].Data(), positions);      // 0xC0 would leave the object
    EXPECT_EQ(prim.prim.Fields()[2].Data(), positions + 0x30);
    PrismInternal::UndoVariations(outside);
    EXPECT_EQ(prim.prim.Fields()[1].Data(), positions);
    EXPECT_EQ(prim.prim.Fields()[2].Data(), positions);
}

TEST_F(PCodeTest, AChangedComputationBlockClearsTheDirectCall) {
    PrimData data(3);
    TestPrim prim(rm_Test_Blocks, data);
    data.SetComputation(3);
    PCodeData a = Prepare(rm_Test_Blocks);
    // With 4 as the last argument the block number comes from the primitive's data; the first test
    // passes -1 and gets block 0.
    ASSERT_TRUE(PrismInternal::ProcessPCode(a, &prim.prim, 4));
    EXPECT_EQ(a.mCompBlock, 3);
    data.SetComputation(4);
    PCodeData b = Prepare(rm_Test_Blocks);
    ASSERT_TRUE(PrismInternal::ProcessPCode(b, &prim.prim, 4));
    EXPECT_EQ(b.mCompBlock, 4);
    EXPECT_EQ(b.mCompBlockChanged, 1);
    EXPECT_EQ(b.mMethodChanged, 0);
    EXPECT_EQ(b.mDirectCall, 0);
    // The last block is kept in a static, so it carries over from one PCodeData to the next.
    EXPECT_EQ(Prism::GeoPrim::gLastCompBlockIdx, 4);
}

TEST_F(PCodeTest, ScratchBlocksAreReservedOn32ByteBoundaries) {
    PrimData data(4);
    TestPrim prim(rm_Test_Upload, data);
    alignas(4) u8 sized[16] = {};
    // The count is the big-endian word at offset 4 of the data that field 3 points to.
    store_be_u32(sized + 4, 5);
    prim.prim.Fields()[3].SetData(sized);
    // Fixed: 3 elements of 10 bytes; sized: field 3's count (5) x 16 bytes.
    Stream stream({5, 0, 3, 10, 0, 0, 0, 6, 3, 16, 0xFF, 0, 8, 14});
    prim.prim.SetPCode(stream.bytes.data());
    Buffer().mcurrent += 1;
    PCodeData pd = Prepare(rm_Test_Upload);
    ASSERT_TRUE(PrismInternal::ProcessPCode(pd, &prim.prim, -1));
    u8* fixed = static_cast<u8*>(pd.mScratchFixed[0]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fixed) % 32, 0u);
    // The fixed block takes 3 x 10 = 30 bytes, rounded up to 32; the sized one takes 5 x 16 = 80,
    // rounded up to 96.
    EXPECT_EQ(pd.mScratchSized[0], fixed + 32);
    EXPECT_EQ(Buffer().mcurrent, fixed + 32 + 96);
    // Code 8 sets the 8-bit index flag of the attribute that follows it, here 14.
    EXPECT_EQ(pd.mIndex8[14], 1);

    // A count word the buffer cannot hold refuses the draw; so does a sized block without data.
    store_be_u32(sized + 4, 0x7FFFFFFF);
    StdoutCapture quiet;
    // 0x7FFFFFFF x 16 does not fit in 32 bits: the low word is 0xFFFFFFF0, or -16 when signed, so
    // a wrapped product would look small enough to fit.
    PCodeData huge = Prepare(rm_Test_Upload);
    EXPECT_FALSE(PrismInternal::ProcessPCode(huge, &prim.prim, -1));
    prim.prim.Fields()[3].SetData(nullptr);
    PCodeData none = Prepare(rm_Test_Upload);
    EXPECT_FALSE(PrismInternal::ProcessPCode(none, &prim.prim, -1));
}

TEST_F(PCodeTest, AnInvalidCodeEndsAStreamThatWasNotChecked) {
    PrimData data(3);
    TestPrim prim(rm_Test_PosColour, data);
    PCodeData first = Prepare(rm_Test_PosColour);
    // Uses up the change of method, which would otherwise set every input flag and hide whether
    // the stream reached input 2.
    ASSERT_TRUE(PrismInternal::ProcessPCode(first, &prim.prim, -1));
    for (u8 code : {u8(9), u8(255)}) {
        // Code 4 marks an input as changed. The stream marks input 1, meets the invalid code and
        // must stop before it marks input 2; the draw itself is not refused.
        const u8 stream[] = {4, 1, code, 4, 2, 0};
        prim.prim.SetPCode(stream);
        PCodeData pd = Prepare(rm_Test_PosColour);
        ASSERT_TRUE(PrismInternal::ProcessPCode(pd, &prim.prim, -1));
        EXPECT_EQ(pd.mInputChanged[2], 0) << int(code);
    }
}

TEST_F(PCodeTest, TheCleanUpHookRunsOnceAtTheNextChangeOfMethod) {
    // The hook is a plain function pointer, so its lambda can capture nothing and has to count in
    // a static.
    static int calls = 0;
    calls = 0;
    Prism::RenderMethod::gCleanUpFunction = [] { ++calls; };
    PrimData data(3);
    TestPrim prim(rm_Test_PosColour, data);
    prim.Draw();
    // Same method again, and the hook was cleared when it ran, so the count stays at 1.
    prim.Draw();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Prism::RenderMethod::gCleanUpFunction, nullptr);
}

TEST(ModelScale, RowsHoldScaleAndOffset) {
    // The offset goes into the fourth column. The 9s in w must not show up anywhere, as the last
    // row is fixed at 0 0 0 1.
    PrismInternal::ModelSetScale(COORD4{2, 3, 4, 9}, COORD4{1, 1, 1, 9});
    const MATRIX4 expected{{{2, 0, 0, 1}, {0, 3, 0, 1}, {0, 0, 4, 1}, {0, 0, 0, 1}}};
    EXPECT_EQ(std::memcmp(&PrismInternal::ModelScale, &expected, sizeof expected), 0);
}

TEST_F(PCodeTest, IncrementArraysMovesTheArraysOfTheCurrentSet) {
    alignas(32) static u8 arrays[8][1024];
    // The null entry only fills index 0, so that attribute i uses arrays[i].
    const GXAttr attributes[] = {GX_VA_NULL, GX_VA_POS, GX_VA_NRM, GX_VA_CLR0, GX_VA_CLR1, GX_VA_TEX0, GX_VA_TEX3};
    // Each array gets its own stride, from 5 for the position to 10 for texture coordinate 3, so a
    // mix-up between them shows in the result.
    for (size_t i = 1; i < std::size(attributes); ++i)
        Prism::RenderMethod::SetArray(attributes[i], arrays[i], static_cast<u8>(4 + i));
    // Matrix index, position, colour 1, texture coordinates 0 and 3; not normal or colour 0.
    Prism::GeoPrimStateExtension::SetCurrentVertex((1u << 0) | (1u << 9) | (1u << 13) | (1u << 14) | (1u << 17),
                                                   0xFFFFFFFFu);
    // Ten vertices move each array in the set by ten of its own strides, such as 10 x 5 = 50 for
    // the position and 10 x 8 = 80 for colour 1.
    Prism::RenderMethod::IncrementArrays(10);
    // The matrix index is in the set but has no array; its null entry must stay null and not
    // become a small false address.
    EXPECT_EQ(Prism::RenderMethod::gVertexArrays[GX_VA_PNMTXIDX], nullptr);
    EXPECT_EQ(Prism::RenderMethod::gVertexArrays[GX_VA_POS], arrays[1] + 50);
    EXPECT_EQ(Prism::RenderMethod::gVertexArrays[GX_VA_NRM], arrays[2]);
    EXPECT_EQ(Prism::RenderMethod::gVertexArrays[GX_VA_CLR0], arrays[3]);
    EXPECT_EQ(Prism::RenderMethod::gVertexArrays[GX_VA_CLR1], arrays[4] + 80);
    EXPECT_EQ(Prism::RenderMethod::gVertexArrays[GX_VA_TEX0], arrays[5] + 90);
    EXPECT_EQ(Prism::RenderMethod::gVertexArrays[GX_VA_TEX3], arrays[6] + 100);
    // The current vertex set is static state, so it is emptied before the test ends.
    Prism::GeoPrimStateExtension::SetCurrentVertex(0, 0xFFFFFFFFu);
}

} // namespace
} // namespace prism_test
