// The command-stream writer of tools/gxstream against the interface: each case writes the same
// commands through GX calls (into a display list) and through the writer, and the bytes must agree;
// a stream from the writer then decodes to the state it describes.

#include "tests/gx/gx_fixture.h"

#include "platform/gx/decoder.h"
#include "tools/gxstream/command_writer.h"

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

namespace gx_test {
namespace {

using tools::gxstream::CommandWriter;

// Supplies the reference side of the comparison. While a display list is open, GX calls write into
// its buffer instead of the FIFO, so the commands they encode can be copied out and compared byte
// by byte.
class CommandWriterTest : public GxTest {
protected:
    // The bytes of a display list built from GX calls (padded to 32 bytes with NOPs).
    std::vector<u8> list_of(const std::function<void()>& calls) {
        u8* list = alloc(4096);
        GXBeginDisplayList(list, 4096);
        calls();
        // The returned size includes the NOP padding, so the writer side has to call pad32 before
        // the two can match. A list that overflowed its 4096 bytes would return 0 and give an
        // empty vector.
        const u32 size = GXEndDisplayList();
        return std::vector<u8>(list, list + size);
    }
};

TEST_F(CommandWriterTest, WritesWhatTheInterfaceSends) {
    static const Mtx m = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    u8* array = alloc(64);
    u8* called = alloc(64);
    u8* palette = alloc(512);
    const u32 arrayAddr = static_cast<u32>(reinterpret_cast<uintptr_t>(array));
    const u32 calledAddr = static_cast<u32>(reinterpret_cast<uintptr_t>(called));
    const u32 paletteAddr = static_cast<u32>(reinterpret_cast<uintptr_t>(palette));
    using namespace gxreg;
    struct Case {
        const char* name;
        std::function<void()> api;
        std::function<void(CommandWriter&)> writer;
    };
    const Case cases[] = {
        {"cp: array base and stride", [&] { GXSetArray(GX_VA_CLR0, array, 4); },
         [&](CommandWriter& w) {
             // Base and stride are separate registers, numbered from GX_VA_POS: position is 0, the
             // normal 1, and colour 0 therefore 2.
             w.cp(CP_ARRAY_BASE + 2, arrayAddr);
             w.cp(CP_ARRAY_STRIDE + 2, 4);
         }},
        {"bp: depth mode", [] { GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE); },
         [](CommandWriter& w) { w.bp(BP_ZMODE, Z_ENABLE.put(1) | Z_FUNC.put(GX_LEQUAL)); }},
        {"bp: token, the value cut to 24 bits", [] { GXSetDrawSync(0xBEEF); },
         [](CommandWriter& w) { w.bp(BP_DRAW_SYNC, 0xFF00BEEF); }},
        {"bp: an address in two loads",
         [&] {
             GXTlutObj tlut;
             GXInitTlutObj(&tlut, palette, GX_TL_RGB565, 256);
             GXLoadTlut(&tlut, GX_TLUT1);
         },
         [&](CommandWriter& w) {
             // The count field holds the number of entries less one, so 256 entries are written as
             // 255. The address goes out in a second load, after slot, format and count.
             w.bp(BP_LOAD_TLUT, TLUT_SLOT.put(GX_TLUT1) | TLUT_FMT.put(GX_TL_RGB565) | TLUT_COUNT_M1.put(255));
             w.bp_addr(BP_LOAD_TLUT_ADDR, paletteAddr);
         }},
        {"xf: a matrix", [] { GXLoadPosMtxImm(m, GX_PNMTX1); },
         [](CommandWriter& w) {
             u32 words[12];
             for (u32 i = 0; i < 12; ++i)
                 words[i] = std::bit_cast<u32>(m[i / 4][i % 4]);
             // Matrix memory is addressed in words, four to a row, while matrix ids count rows:
             // GX_PNMTX1 is 3, so the load starts at word 12. The words are the raw float bits in
             // row order; word 5 is m[1][1], which is 6.
             w.xf(GX_PNMTX1 * 4, words, 12);
         }},
        {"xf: one register", [] { GXSetNumChans(2); }, [](CommandWriter& w) { w.xf(XF_NUM_CHANS, {2}); }},
        {"xf: indexed load", [] { GXLoadPosMtxIndx(7, GX_PNMTX2); },
         [](CommandWriter& w) { w.xf_indexed(CMD_LOAD_INDX_POS, 7, 12, GX_PNMTX2 * 4); }},
        {"display-list call", [&] { GXCallDisplayList(called, 64); },
         [&](CommandWriter& w) { w.call_list(calledAddr, 64); }},
        {"draw: header and direct vertices",
         [] {
             GXClearVtxDesc();
             GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
             GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_POS, GX_POS_XY, GX_S16, 0);
             GXBegin(GX_LINES, GX_VTXFMT3, 2);
             GXPosition2s16(-1, 2);
             GXPosition2s16(300, -400);
             GXEnd();
         },
         [](CommandWriter& w) {
             // Each GX call sends its own register load: clearing writes both descriptor halves,
             // then setting the position rewrites the low half alone. Merging the two low-half
             // writes would leave the same state but fail the byte comparison.
             w.cp(CP_VCD_LO, 0);
             w.cp(CP_VCD_HI, 0);
             w.cp(CP_VCD_LO, VCD_POS.put(GX_DIRECT));
             w.cp(cp_vat(3, GX_VA_POS), VAT_CNT.put(GX_POS_XY) | VAT_TYPE.put(GX_S16));
             w.draw(GX_LINES, GX_VTXFMT3, 2);
             // Vertex data follows the draw header with nothing in between: two vertices of two
             // big-endian 16-bit values, 8 bytes in all. For instance, 300 goes out as 01 2C and
             // -1 as FF FF.
             for (s16 v : {-1, 2, 300, -400})
                 w.put_be_s16(v);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> api = list_of(c.api);
        CommandWriter w;
        c.writer(w);
        w.pad32();
        EXPECT_EQ(w.bytes(), api);
    }
}

TEST_F(CommandWriterTest, StreamDecodesToWhatItDescribes) {
    u8* colours = alloc(32);
    const u32 coloursAddr = static_cast<u32>(reinterpret_cast<uintptr_t>(colours));
    using namespace gxreg;
    CommandWriter w;
    // Direct float positions and an 8-bit colour index make a vertex of 12 + 1 = 13 bytes, which
    // is what the three put_be_f32 calls and the put_u8 after the draw header must supply.
    w.cp(CP_VCD_LO, VCD_POS.put(GX_DIRECT) | VCD_CLR0.put(GX_INDEX8));
    w.cp(cp_vat(0, GX_VA_POS), VAT_CNT.put(GX_POS_XYZ) | VAT_TYPE.put(GX_F32));
    w.cp(cp_vat(0, GX_VA_CLR0), VAT_CNT.put(GX_CLR_RGBA) | VAT_TYPE.put(GX_RGBA8));
    w.cp(CP_ARRAY_BASE + 2, coloursAddr);
    w.cp(CP_ARRAY_STRIDE + 2, 4);
    w.xf(XF_NUM_CHANS, {1});
    w.bp(BP_CULL, GX_CULL_ALL);
    w.draw(GX_POINTS, GX_VTXFMT0, 1);
    w.put_be_f32(1.5f), w.put_be_f32(-2.0f), w.put_be_f32(0.25f);
    w.put_u8(0);
    w.pad32();
    EXPECT_EQ(w.size() % 32, 0u);

    // A decoder of its own, so the checked state comes from this stream and not from GX calls made
    // through the platform.
    GxDecoder decoder;
    decoder.decode_buffer(w.bytes().data(), w.size(), 0);
    const GxPipelineState& s = decoder.state();
    EXPECT_EQ(s.vcd[GX_VA_POS], GX_DIRECT);
    EXPECT_EQ(s.vcd[GX_VA_CLR0], GX_INDEX8);
    EXPECT_EQ(s.vtxFmt[0].attr[GX_VA_POS].type, GX_F32);
    EXPECT_EQ(s.arrayBase[GX_VA_CLR0 - GX_VA_POS], coloursAddr);
    EXPECT_EQ(s.arrayStride[GX_VA_CLR0 - GX_VA_POS], 4u);
    EXPECT_EQ(s.numChans, 1u);
    EXPECT_EQ(s.cullMode, GX_CULL_ALL);
    EXPECT_EQ(decoder.vertices_decoded(), 1u);
}

} // namespace
} // namespace gx_test
