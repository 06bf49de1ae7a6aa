// Primitives: direct and indexed vertices, raw index lists written through the write-gather port,
// display-list calls in the stream, raw transform-unit loads of the skin methods, and the executor
// seam.

#include "tests/gx/gx_fixture.h"

#include <cstring>

namespace gx_test {
namespace {

// GXFlush has to come before the selection, so that draws still waiting in the stream are decoded
// and journaled. The result holds pointers to journal entries, not copies of them.
class Draw : public GxTest {
protected:
    // Draw entries of the journal (after a flush).
    std::vector<const GxJournalEntry*> draws() {
        GXFlush();
        return journal.select(GXJ_DRAW);
    }
};

TEST_F(Draw, DirectQuadOfFloatsAndColours) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    // The expected text below holds the draw alone, so the register writes of the set-up must be
    // out of the journal before GXBegin.
    settle();
    GXBegin(GX_QUADS, GX_VTXFMT5, 4);
    const f32 w = 640, h = 448;
    const f32 xy[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const f32 st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        // This depth is 1 minus 2 to the power -23. The journal prints about six significant
        // digits, so it appears as 1 in the expected text. The three attributes must be sent in
        // the order position, colour, texture coordinate, because the stream carries no tags and
        // the decoder splits it by the descriptor alone.
        GXPosition3f32(xy[i][0], xy[i][1], 0.99999988f);
        GXColor1u32(0xFFFFFF70);
        GXTexCoord2f32(st[i][0], st[i][1]);
    }
    GXEnd();
    EXPECT_EQ(take(), "draw quads fmt=5 n=4\n"
                      "  [0] pos=(0 0 1) clr0=ffffff70 tex0=(0 0)\n"
                      "  [1] pos=(640 0 1) clr0=ffffff70 tex0=(1 0)\n"
                      "  [2] pos=(640 448 1) clr0=ffffff70 tex0=(1 1)\n"
                      "  [3] pos=(0 448 1) clr0=ffffff70 tex0=(0 1)\n");
}

TEST_F(Draw, FixedPointDirectAttributes) {
    // The ROM font: positions signed 16-bit with 4 fraction bits, texture coordinates in whole texels.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XY, GX_S16, 4);
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_TEX0, GX_TEX_ST, GX_U16, 0);
    settle();
    // One vertex does not complete a quad, yet the decoder still journals it; the test needs no
    // more to check the number formats.
    GXBegin(GX_QUADS, GX_VTXFMT2, 1);
    // Four fraction bits divide by 16: 0x0010 becomes 1 and -8 becomes -0.5. The XY format carries
    // no z, which decodes as 0. The texture coordinate 65535 shows that GX_U16 is read unsigned;
    // as a signed value it would be -1.
    GXPosition2s16(0x0010, -8);
    GXTexCoord2u16(12, 65535);
    GXEnd();
    EXPECT_EQ(take(), "draw quads fmt=2 n=1\n  [0] pos=(1 -0.5 0) tex0=(12 65535)\n");
}

TEST_F(Draw, ColourFormats) {
    struct Row {
        GXCompType type;
        std::vector<u8> bytes;
        const char* rgba;
    };
    // Narrow channels are widened so that full scale stays full scale: 31 of 5 bits and 63 of 6
    // bits become ff, and the 4-bit digits 1 and 8 become 11 and 88. The types without alpha
    // decode to ff, and the fourth byte of GX_RGBX8 is consumed but does not reach the result.
    const Row rows[] = {
        {GX_RGB565, {0xF8, 0x1F}, "ff00ffff"}, // r 31, g 0, b 31
        {GX_RGB8, {0x12, 0x34, 0x56}, "123456ff"},
        {GX_RGBX8, {0x12, 0x34, 0x56, 0x00}, "123456ff"},
        {GX_RGBA4, {0x1F, 0x80}, "11ff8800"},
        {GX_RGBA6, {0xFC, 0x00, 0x3F}, "ff0000ff"}, // r 63, g 0, b 0, a 63
        {GX_RGBA8, {0x12, 0x34, 0x56, 0x78}, "12345678"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rgba);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_CLR1, GX_DIRECT);
        // The component count is GX_CLR_RGBA for all rows, so the size in the stream follows from
        // the type: two bytes for GX_RGB565 and GX_RGBA4, three for GX_RGB8 and GX_RGBA6, four for
        // the other two.
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR1, GX_CLR_RGBA, r.type, 0);
        settle();
        GXBegin(GX_POINTS, GX_VTXFMT1, 1);
        // The bytes are copied to the port as they stand. Their number has to match the component
        // type, since GXEnd compares the data written with what the descriptor needs.
        GXWGFifo.copy(r.bytes.data(), static_cast<u32>(r.bytes.size()));
        GXEnd();
        EXPECT_EQ(take(GXJ_DRAW), std::string("draw points fmt=1 n=1\n  [0] clr1=") + r.rgba + "\n");
    }
}

TEST_F(Draw, IndexedCompartmentAndMeshVertices) {
    // Compartment layout: position u16 with 8 fraction bits, normal s8, colour RGBA8, texture s16 with
    // 10 fraction bits, all 16-bit indices into big-endian arrays.
    u8* pos = alloc(12);
    u8* nrm = alloc(6);
    u8* clr = alloc(8);
    u8* tex = alloc(8);
    // Element 1 of each array is filled here, at one stride from the start: 6, 3, 4 and 4 bytes.
    // With 8 fraction bits the position is 256/256 = 1, 128/256 = 0.5 and 65535/256 = 255.996; a
    // signed reading would turn the last into about -0.004.
    store_be_u16(pos + 6, 0x0100), store_be_u16(pos + 8, 0x0080), store_be_u16(pos + 10, 0xFFFF);
    // Six fraction bits divide by 64, so the normal is 1, -1, 0.5.
    nrm[3] = 64, nrm[4] = static_cast<u8>(-64), nrm[5] = 32;
    store_be_u32(clr + 4, 0x11223344);
    // Ten fraction bits divide by 1024: 1024 gives 1 and -512 gives -0.5.
    store_be_u16(tex + 4, 1024), store_be_u16(tex + 6, static_cast<u16>(-512));
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
    GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
    GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_U16, 8);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 10);
    GXSetArray(GX_VA_POS, pos, 6);
    GXSetArray(GX_VA_NRM, nrm, 3);
    GXSetArray(GX_VA_CLR0, clr, 4);
    GXSetArray(GX_VA_TEX0, tex, 4);
    settle();
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, 1);
    GXPosition1x16(1);
    GXNormal1x16(1);
    GXColor1x16(1);
    GXTexCoord1x16(1);
    GXEnd();
    EXPECT_EQ(take(GXJ_DRAW),
              "draw strip fmt=0 n=1\n  [0] pos=(1 0.5 255.996) nrm=(1 -1 0.5) clr0=11223344 tex0=(1 -0.5)\n");

    // Mesh positions are signed.
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 8);
    // Element 0 of the same array is filled now, while descriptor, strides and the other formats
    // stay as set above. Read as signed, 0x8000 is -32768/256 = -128; the unsigned format would
    // have given 128.
    store_be_u16(pos, 0x8000), store_be_u16(pos + 2, 0x0100), store_be_u16(pos + 4, 0x7FFF);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 1);
    GXPosition1x16(0);
    GXNormal1x16(0);
    GXColor1x16(0);
    GXTexCoord1x16(0);
    GXEnd();
    // The vertices are compared as numbers here because the journal text rounds them. A size of 1
    // also depends on the take() above having removed the first draw.
    auto d = draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->vertices[0].pos[0], -128.0f);
    EXPECT_EQ(d[0]->vertices[0].pos[1], 1.0f);
    EXPECT_FLOAT_EQ(d[0]->vertices[0].pos[2], 32767.0f / 256.0f);
}

TEST_F(Draw, NormalBinormalTangent) {
    u8* nbt = alloc(2 * 9 * 2);
    // Component i holds i, plus 16384 where i is a multiple of 3, so each value tells which
    // component was fetched. With 14 fraction bits, 16384 is 1.0.
    for (int i = 0; i < 18; ++i)
        store_be_u16(nbt + 2 * i, static_cast<u16>(16384 * (i % 3 == 0 ? 1 : 0) + i));
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_NBT, GX_INDEX8);
    GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_NBT, GX_NRM_NBT3, GX_S16, 14);
    // The stride of 18 bytes spans all nine components, and each index selects a whole element of
    // which one vector is used. Index 1 for the binormal therefore reads from byte 18 + 6 = 24,
    // which is component 12 of the buffer.
    GXSetArray(GX_VA_NBT, nbt, 18);
    settle();
    // Three indices, one per vector: the normal of element 0, the binormal of 1, the tangent of 0.
    GXBegin(GX_POINTS, GX_VTXFMT3, 1);
    GXNormal1x8(0);
    GXNormal1x8(1);
    GXNormal1x8(0);
    GXEnd();
    auto d = draws();
    ASSERT_EQ(d.size(), 1u);
    const DecodedVertex& v = d[0]->vertices[0];
    EXPECT_TRUE(v.attrs & (1u << GX_VA_NBT));
    EXPECT_FLOAT_EQ(v.nrm[0], 1.0f);                      // element 0, component 0: 16384
    EXPECT_FLOAT_EQ(v.binrm[0], (16384.0f + 12) / 16384); // element 1, component 3
    EXPECT_FLOAT_EQ(v.tangent[1], 7.0f / 16384);          // element 0, component 7
}

TEST_F(Draw, SkinMatrixIndicesAndRawTransformLoads) {
    // Three weight groups write position matrices at 0, 12, 24 and normal matrices at 0x400, 0x409,
    // 0x412, straight into the FIFO; each vertex names its group's slot (3i).
    for (u32 i = 0; i < 3; ++i) {
        // The header of a transform-unit load is written in two parts: the opcode 0x10, the word
        // count less one (0x000B for 12 words) and the high address byte 00 in this word, then the
        // low address byte in the next write. Writes of different widths simply join up in the
        // byte stream.
        GXWGFifo.u32 = 0x10000B00;
        GXWGFifo.u8 = static_cast<u8>(12 * i);
        for (u32 k = 0; k < 12; ++k)
            GXWGFifo.f32 = static_cast<f32>(100 * i + k);
        // The same header with 0x0008 for nine words and 04 as the high address byte; group 2 adds
        // the low byte 18 and so starts at 0x412.
        GXWGFifo.u32 = 0x10000804;
        GXWGFifo.u8 = static_cast<u8>(9 * i);
        // Using 4 * r + c leaves out the fourth number of each row, so the rows of group 0 are 0 1
        // 2, 4 5 6 and 8 9 10, as if cut from the 3x4 matrix before it.
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = 0; c < 3; ++c)
                GXWGFifo.f32 = static_cast<f32>(100 * i + 4 * r + c);
    }
    // Position rows are four words and normal rows three, so addresses 12 and 0x409 both come out
    // as slot 3. That is why a single matrix index in a vertex can select both matrices.
    EXPECT_EQ(take(GXJ_XF), "xf mtx[0] n=12 [0 1 2 3; 4 5 6 7; 8 9 10 11]\n"
                            "xf nrm[0] n=9 [0 1 2; 4 5 6; 8 9 10]\n"
                            "xf mtx[3] n=12 [100 101 102 103; 104 105 106 107; 108 109 110 111]\n"
                            "xf nrm[3] n=9 [100 101 102; 104 105 106; 108 109 110]\n"
                            "xf mtx[6] n=12 [200 201 202 203; 204 205 206 207; 208 209 210 211]\n"
                            "xf nrm[6] n=9 [200 201 202; 204 205 206; 208 209 210]\n");
    const GxPipelineState& st = platform::gx_decoded_state();
    EXPECT_EQ(st.posMatrix(GX_PNMTX2)[11], 211.0f);
    EXPECT_EQ(st.nrmMatrix(GX_PNMTX2)[8], 210.0f);
    EXPECT_EQ(st.nrmMatrix(GX_PNMTX1)[0], 100.0f);

    u8* pos = alloc(6);
    GXClearVtxDesc();
    // A matrix index is a single direct byte and precedes the position in each vertex.
    GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 10);
    GXSetArray(GX_VA_POS, pos, 6);
    // GXSetArray registers an address, and the elements are fetched when the draw is decoded, so
    // the array may still be filled after it. Ten fraction bits turn 1024, -2048 and 512 into 1,
    // -2 and 0.5.
    store_be_u16(pos, 1024), store_be_u16(pos + 2, static_cast<u16>(-2048)), store_be_u16(pos + 4, 512);
    settle();
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 2);
    GXMatrixIndex1u8(GX_PNMTX2);
    GXPosition1x16(0);
    GXMatrixIndex1u8(GX_PNMTX0);
    GXPosition1x16(0);
    GXEnd();
    // Both vertices show the same position although their matrices differ: the decoder records the
    // index and leaves the position untransformed.
    EXPECT_EQ(take(GXJ_DRAW),
              "draw triangles fmt=0 n=2\n  [0] pnmtx=6 pos=(1 -2 0.5)\n  [1] pnmtx=0 pos=(1 -2 0.5)\n");
}

// The render methods' default submission: GXBegin with no vertices, then a raw primitive whose
// vertices are index lists (8- or 16-bit), padded with zero bytes to 32.
TEST_F(Draw, RawIndexListDraws) {
    const u32 kVerts = 16;
    u8* pos = alloc(kVerts * 12);
    u8* clr = alloc(kVerts * 4);
    u8* tex = alloc(kVerts * 8);
    // Each vertex repeats its own index: x is i, y is 2i, the alpha byte is i and the first
    // texture coordinate is i/2. An index read from a shifted place in the stream would therefore
    // show up in the checks below.
    for (u32 i = 0; i < kVerts; ++i) {
        store_be_f32(pos + 12 * i, static_cast<f32>(i));
        store_be_f32(pos + 12 * i + 4, static_cast<f32>(2 * i));
        store_be_f32(pos + 12 * i + 8, -1.0f);
        store_be_u32(clr + 4 * i, 0x01020300u + i);
        store_be_f32(tex + 8 * i, 0.5f * static_cast<f32>(i));
        store_be_f32(tex + 8 * i + 4, 1.0f);
    }
    struct Row {
        u8 prim;
        bool index8;
        u32 attrs; // 2: position, colour; 3: and texture coordinate
        u32 count;
        u32 pad; // zero bytes after the indices
    };
    // The padding brings header, indices and zeros to a multiple of 32; the header is the
    // primitive byte and a 16-bit count. No count may exceed kVerts, since the indices run from 0
    // to count - 1 into arrays of that length.
    const Row rows[] = {
        {GX_TRIANGLES, true, 2, 10, 9},     // 3 + 20 index bytes + 9
        {GX_TRIANGLESTRIP, true, 2, 14, 1}, // 3 + 28 + 1
        {GX_TRIANGLES, false, 3, 7, 19},    // 3 + 42 + 19
        {GX_TRIANGLEFAN, false, 2, 5, 9},   // 3 + 20 + 9
        {GX_TRIANGLES, true, 3, 16, 13},    // 3 + 48 + 13
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "prim " << int(r.prim) << " attrs " << r.attrs << " n " << r.count);
        GXAttrType t = r.index8 ? GX_INDEX8 : GX_INDEX16;
        // The descriptor must be cleared for each row. The fourth row follows one with a texture
        // coordinate, and if that attribute stayed on, the decoder would take a third index from
        // each vertex and lose its place.
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, t);
        GXSetVtxDesc(GX_VA_CLR0, t);
        if (r.attrs == 3) GXSetVtxDesc(GX_VA_TEX0, t);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
        GXSetArray(GX_VA_POS, pos, 12);
        GXSetArray(GX_VA_CLR0, clr, 4);
        GXSetArray(GX_VA_TEX0, tex, 8);
        settle();

        // This sends a draw header with a count of 0, so the bytes that follow are read as a new
        // command. GXEnd is not called, since they belong to the second primitive and not to this
        // one.
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 0);
        // The low bits of a draw opcode select the vertex format; GX_VTXFMT0 is 0, so the
        // primitive value alone is the opcode.
        GXWGFifo.u8 = r.prim;
        GXWGFifo.u16 = static_cast<u16>(r.count);
        for (u32 i = 0; i < r.count; ++i) {
            if (r.index8 && r.attrs == 2) {
                // One 16-bit write carries both 8-bit indices of a vertex, position in the high
                // byte. For i = 5 it is 0x0505.
                GXWGFifo.u16 = static_cast<u16>((i << 8) | i);
            } else if (r.index8) {
                GXWGFifo.u16 = static_cast<u16>((i << 8) | i);
                GXWGFifo.u8 = static_cast<u8>(i);
            } else {
                GXWGFifo.u32 = (i << 16) | i;
                if (r.attrs == 3) GXWGFifo.u16 = static_cast<u16>(i);
            }
        }
        // Zero bytes are NOPs in the command stream, so the decoder steps over them to the next
        // command.
        for (u32 k = 0; k < r.pad; ++k)
            GXWGFifo.u8 = 0;
        u32 bytes = 3 + r.count * r.attrs * (r.index8 ? 1 : 2) + r.pad;
        EXPECT_EQ(bytes % 32, 0u);
        GXSetCullMode(GX_CULL_NONE); // the command after the padding decodes normally

        auto d = draws();
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(d[0]->b, 0u); // GXBegin's empty triangle list
        EXPECT_EQ(d[1]->a, r.prim);
        ASSERT_EQ(d[1]->b, r.count);
        for (u32 i = 0; i < r.count; ++i) {
            const DecodedVertex& v = d[1]->vertices[i];
            EXPECT_EQ(v.pos[0], static_cast<f32>(i));
            EXPECT_EQ(v.pos[1], static_cast<f32>(2 * i));
            EXPECT_EQ(v.clr[0].a, i);
            if (r.attrs == 3) {
                EXPECT_EQ(v.tex[0][0], 0.5f * static_cast<f32>(i));
            }
        }
        // If the vertex size were misjudged, leftover indices would be decoded as opcodes, or the
        // draw would swallow the padding. The single register write expected next is the
        // GXSetCullMode sent after the zeros.
        EXPECT_EQ(journal.count(GXJ_ERROR | GXJ_UNKNOWN), 0u);
        EXPECT_EQ(journal.count(GXJ_BP), 1u);
    }
}

TEST_F(Draw, DisplayListCallsInTheStream) {
    u8* pos = alloc(3 * 12);
    for (u32 i = 0; i < 3; ++i)
        store_be_f32(pos + 12 * i, static_cast<f32>(i + 1));
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetArray(GX_VA_POS, pos, 12);

    u8* list = alloc(64);
    // Descriptor, format and array were set before the list was opened, so the list holds nothing
    // but the draw: 3 header bytes and 3 indices, padded from 6 to 32.
    GXBeginDisplayList(list, 64);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    for (u8 i = 0; i < 3; ++i)
        GXPosition1x8(i);
    GXEnd();
    u32 size = GXEndDisplayList();
    ASSERT_EQ(size, 32u);
    EXPECT_EQ(list[0], GX_TRIANGLES);
    settle();

    GXCallDisplayList(list, size);
    // The render methods' direct call: the command written straight into the FIFO.
    GXWGFifo.u8 = 0x40;
    // The raw call is the opcode 0x40 followed by the address and the size in bytes, each a 32-bit
    // word. The decoder must treat it like GXCallDisplayList; the journal tells them apart by the
    // words api and direct.
    GXWGFifo.u32 = static_cast<u32>(reinterpret_cast<uintptr_t>(list));
    GXWGFifo.u32 = size;
    const char* draw = "draw triangles fmt=0 n=3\n  [0] pos=(1 0 0)\n  [1] pos=(2 0 0)\n  [2] pos=(3 0 0)\n";
    // The list lies at 0x40040 because the 36 bytes of positions come first and take up 64 after
    // rounding.
    EXPECT_EQ(take(), std::string("call dl mem+0x40040 size=32 api\n") + draw +
                          "call dl mem+0x40040 size=32 direct\n" + draw);
}

TEST_F(Draw, DisplayListOverflowReturnsZero) {
    u8* list = alloc(64);
    GXBeginDisplayList(list, 32);
    // A register load is an opcode and a 32-bit word, 5 bytes, so the seventh call crosses the
    // limit of 32. The buffer itself has 64, so it is the size given to GXBeginDisplayList that
    // counts.
    for (int i = 0; i < 8; ++i)
        GXSetCullMode(GX_CULL_NONE); // 40 bytes
    EXPECT_EQ(GXEndDisplayList(), 0u);
    GXSetCullMode(GX_CULL_FRONT); // back to the FIFO
    std::string t = take();
    EXPECT_NE(t.find("error: display list of 32 bytes overflowed"), std::string::npos) << t;
    EXPECT_NE(t.find("bp cull front\n"), std::string::npos) << t;
    // The failed list is not called, so none of its commands may turn up in the stream.
    EXPECT_EQ(t.find("cull none"), std::string::npos) << t;
}

TEST_F(Draw, ScratchIndexListCalledRepeatedly) {
    // A 260-byte scratch list for two 8-bit attributes: 120 vertices, called with 256 bytes.
    const u32 kPer = ((260 - 3) / 2) / 12 * 12;
    // After the 3-byte header, 257 bytes remain, enough for 128 vertices of two indices; rounding
    // down to a multiple of 12 gives 120, which is 40 whole triangles.
    ASSERT_EQ(kPer, 120u);
    u8* list = alloc(260);
    list[0] = GX_TRIANGLES;
    store_be_u16(list + 1, static_cast<u16>(kPer));
    for (u32 i = 0; i < kPer; ++i)
        list[3 + 2 * i] = list[4 + 2 * i] = static_cast<u8>(i);
    // Adding 34 covers the 3-byte header and the 31 needed to round up: 240 + 34 = 274, cut to
    // 256. The command itself ends at byte 243, and the 13 bytes after it have to read as NOPs.
    const u32 length = (kPer * 2 + 34) & ~31u;
    ASSERT_EQ(length, 256u);

    u8* pos = alloc(240 * 12);
    u8* clr = alloc(240 * 4);
    for (u32 i = 0; i < 240; ++i) {
        store_be_f32(pos + 12 * i, static_cast<f32>(i));
        store_be_u32(clr + 4 * i, i);
    }
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
    GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetArray(GX_VA_POS, pos, 12);
    GXSetArray(GX_VA_CLR0, clr, 4);
    settle();
    GXCallDisplayList(list, length);
    // The list stores indices 0 to 119 and no addresses, so moving the bases on by 120 elements
    // makes the same bytes draw vertices 120 to 239. The new bases travel in the stream between
    // the two calls, which keeps the first draw on the old ones.
    GXSetArray(GX_VA_POS, pos + 120 * 12, 12); // the arrays move on between calls
    GXSetArray(GX_VA_CLR0, clr + 120 * 4, 4);
    GXWGFifo.u8 = 0x40;
    GXWGFifo.u32 = static_cast<u32>(reinterpret_cast<uintptr_t>(list));
    GXWGFifo.u32 = length;
    auto d = draws();
    ASSERT_EQ(d.size(), 2u);
    ASSERT_EQ(d[1]->vertices.size(), 120u);
    EXPECT_EQ(d[0]->vertices[119].pos[0], 119.0f);
    EXPECT_EQ(d[1]->vertices[0].pos[0], 120.0f);
    EXPECT_EQ(d[1]->vertices[119].clr[0].a, 239);
    EXPECT_EQ(journal.count(GXJ_ERROR | GXJ_UNKNOWN), 0u);
}

// Stands in for a rendering back end and keeps what the decoder hands it, so that a test can
// compare calls, counts and the state at each call after a flush.
class Recorder : public GxExecutor {
public:
    struct DrawCall {
        GXPrimitive prim;
        u32 count;
        u8 posMtx;
        f32 firstX;
    };
    std::vector<DrawCall> drawCalls;
    std::vector<GxCopyRequest> displayCopies, textureCopies;
    u32 invalidations = 0;
    u16 lines = 0;

    // Reads v[0] without looking at count, so it depends on empty primitives being dropped before
    // they get here. The matrix index is taken from the pipeline state at the time of the draw.
    void draw(const GxPipelineState& st, GXPrimitive prim, const DecodedVertex* v, u32 count) override {
        drawCalls.push_back({prim, count, st.posMtxIdx, v[0].pos[0]});
    }
    void copyDisplay(const GxPipelineState& st, const GxCopyRequest& r) override {
        displayCopies.push_back(r);
        lines = st.copy.xfbLines;
        // Filling destBytes bytes lets the test look at the last byte of its buffer and see that
        // pointer and size describe the whole area.
        std::memset(r.dest, 0x80, r.destBytes); // the whole destination is ours to write
    }
    void copyTexture(const GxPipelineState&, const GxCopyRequest& r) override { textureCopies.push_back(r); }
    void invalidateTextureCache() override { ++invalidations; }
};

TEST_F(Draw, ExecutorReceivesDrawsAndCopiesInOrder) {
    Recorder rec;
    platform::gx_set_executor(&rec);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    // The vertices carry no matrix index of their own, so the draw must take this one from the
    // state; Recorder notes it as posMtx.
    GXSetCurrentMtx(GX_PNMTX1);
    GXBegin(GX_LINES, GX_VTXFMT0, 2);
    GXPosition3f32(5, 0, 0);
    GXPosition3f32(6, 0, 0);
    GXEnd();
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 0); // empty: nothing to execute
    GXInvalidateTexAll();
    GXSetDispCopySrc(0, 0, 64, 32);
    GXSetDispCopyDst(64, 32);
    GXSetDispCopyYScale(1.0f);
    u8* xfb = alloc(64 * 32 * 2);
    GXCopyDisp(xfb, GX_TRUE);
    GXSetTexCopySrc(0, 0, 64, 32);
    GXSetTexCopyDst(32, 16, GX_TF_RGB565, GX_TRUE);
    u8* tex = alloc(32 * 16 * 2);
    GXCopyTex(tex, GX_FALSE);
    // The executor is called as the stream is decoded, so its records are complete only after this
    // flush.
    GXFlush();

    ASSERT_EQ(rec.drawCalls.size(), 1u);
    EXPECT_EQ(rec.drawCalls[0].prim, GX_LINES);
    EXPECT_EQ(rec.drawCalls[0].count, 2u);
    EXPECT_EQ(rec.drawCalls[0].posMtx, GX_PNMTX1);
    EXPECT_EQ(rec.drawCalls[0].firstX, 5.0f);
    EXPECT_EQ(rec.invalidations, 1u);
    ASSERT_EQ(rec.displayCopies.size(), 1u);
    EXPECT_EQ(rec.displayCopies[0].dest, xfb);
    // A display copy takes two bytes per pixel: 64 * 32 * 2 = 4096.
    EXPECT_EQ(rec.displayCopies[0].destBytes, 64u * 32 * 2);
    EXPECT_TRUE(rec.displayCopies[0].clear);
    EXPECT_EQ(rec.lines, 32);
    EXPECT_EQ(xfb[64 * 32 * 2 - 1], 0x80);
    ASSERT_EQ(rec.textureCopies.size(), 1u);
    EXPECT_EQ(rec.textureCopies[0].destBytes, 32u * 16 * 2);
    // A display copy ends the journal's frame.
    EXPECT_EQ(journal.select(GXJ_COPY_DISP)[0]->frame, 0u);
    // The display copy itself still counts as frame 0, and the texture copy sent after it falls
    // into frame 1.
    EXPECT_EQ(journal.select(GXJ_COPY_TEX)[0]->frame, 1u);
}

TEST_F(Draw, NullBackEndJournalsCopiesAndWritesNothing) {
    u8* xfb = alloc(640 * 480 * 2);
    std::memset(xfb, 0x5A, 640 * 480 * 2);
    // No copy source or size is set here, so the 614400 bytes come from the initial state: 640 *
    // 480 * 2.
    GXCopyDisp(xfb, GX_TRUE);
    EXPECT_EQ(take(), "copy disp mem+0x40000 clear=1 bytes=614400\n");
    EXPECT_EQ(xfb[0], 0x5A);
    // The frame number advances on the copy command itself, even with no executor to carry it out.
    EXPECT_EQ(journal.frame(), 1u);
}

TEST_F(Draw, GXEndReportsAWrongAmountOfData) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    settle();
    // Two vertices are announced and one is sent: 12 bytes where three floats for each of two
    // vertices make 24.
    GXBegin(GX_POINTS, GX_VTXFMT0, 2);
    GXPosition3f32(1, 2, 3);
    GXEnd();
    // The journal is read without a flush, so the error has to come from GXEnd itself and not from
    // decoding.
    auto errors = journal.select(GXJ_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0]->note.find("12 bytes of vertex data written where the descriptor needs 24"),
              std::string::npos);
}

TEST_F(Draw, WriteGatherRedirectionGoesToMemoryAndIsJournaled) {
    u8* dest = alloc(64);
    u8 src[45];
    for (int i = 0; i < 45; ++i)
        src[i] = static_cast<u8>(i + 1);
    GXSetCullMode(GX_CULL_NONE);
    GXWGPort* pipe = GXRedirectWriteGatherPipe(dest);
    // As the per-frame buffer's stuffing writes it: 32-byte bursts of four 8-byte writes, then 8-byte
    // writes, then single bytes.
    u32 i = 0;
    // The 45 bytes split into one burst of 32, one 8-byte write and 5 single bytes. Since i never
    // passes 45, the unsigned 45 - i cannot wrap.
    for (; 45 - i >= 32; i += 32)
        for (int k = 0; k < 4; ++k)
            pipe->write8(src + i + 8 * k);
    for (; 45 - i >= 8; i += 8)
        pipe->write8(src + i);
    for (; i < 45; ++i)
        pipe->u8 = src[i];
    GXRestoreWriteGatherPipe();
    GXSetCullMode(GX_CULL_BACK);
    EXPECT_EQ(std::memcmp(dest, src, 45), 0);
    // The counters give writes by width: 4 + 1 = 5 of eight bytes and 5 of one byte. The
    // redirected bytes must not be decoded as commands, and the entry must stand between the two
    // cull modes, in the order of the calls.
    EXPECT_EQ(take(), "bp cull none\nwgpipe mem+0x40000 bytes=45 w1=5 w2=0 w4=0 w8=5\nbp cull back\n");
}

} // namespace
} // namespace gx_test
