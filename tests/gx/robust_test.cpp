// Untrusted streams: unknown commands are reported and skipped by their length (or the rest of the
// buffer dropped when the length is unknown), memory that is not readable is refused, and the ring
// decodes the same whatever the command boundaries relative to its end.

#include "tests/gx/gx_fixture.h"
#include "tests/support/text_count.h"

#include <algorithm>
#include <functional>

namespace gx_test {
namespace {

class Robust : public GxTest {
protected:
    bool has_note(u32 kinds, const std::string& text) {
        for (const GxJournalEntry* e : journal.select(kinds))
            if (journal.format(*e).find(text) != std::string::npos) return true;
        return false;
    }
    static void raw_dl_call(u32 addr, u32 size) {
        GXWGFifo.u8 = 0x40;
        GXWGFifo.u32 = addr;
        GXWGFifo.u32 = size;
    }
};

TEST_F(Robust, UnknownOpcodeDropsTheRestOfTheWrittenStream) {
    settle();
    GXWGFifo.u8 = 0x07;
    GXSetCullMode(GX_CULL_FRONT); // written behind the unknown byte: dropped with it
    GXFlush();
    GXSetCullMode(GX_CULL_NONE); // written later: decoded
    std::string t = take();
    EXPECT_NE(t.find("unknown opcode 0x07 at fifo+0x"), std::string::npos) << t;
    EXPECT_NE(t.find("error: 6 bytes of the FIFO dropped after an unknown command\n"), std::string::npos)
        << t;
    EXPECT_EQ(t.find("cull front"), std::string::npos) << t;
    EXPECT_NE(t.find("bp cull none\n"), std::string::npos) << t;
}

TEST_F(Robust, UnknownRegistersAndPrimitivesAreSkippedByTheirLength) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    settle();
    for (int pass = 0; pass < 2; ++pass) { // reported to the host once, journaled every time
        GXWGFifo.u8 = 0x08;
        GXWGFifo.u8 = 0x70;
        GXWGFifo.u32 = 0x12345678;
        GXWGFifo.u8 = 0x61;
        GXWGFifo.u8 = 0x3D;
        GXWGFifo.u16 = 0xABCD;
        GXWGFifo.u8 = 0xEF;
        GXWGFifo.u32 = 0x10000008; // one word at transform address 0x800
        GXWGFifo.u8 = 0x00;
        GXWGFifo.f32 = 1.0f;
        GXWGFifo.u8 = 0x88; // no such primitive; two vertices of 12 bytes follow
        GXWGFifo.u16 = 2;
        for (int i = 0; i < 6; ++i)
            GXWGFifo.f32 = 9.0f;
        GXSetCullMode(GX_CULL_NONE);
    }
    std::string t = take();
    auto count = [&](const std::string& what) { return console_test::CountOf(t, what); };
    EXPECT_EQ(count("unknown cp 0x70 at fifo+0x"), 2u) << t;
    EXPECT_EQ(count("unknown bp 0x3d at fifo+0x"), 2u) << t;
    EXPECT_EQ(count("unknown xf 0x800 at fifo+0x"), 2u) << t;
    EXPECT_EQ(count("xf mem 0x800 n=1 [1]\n"), 2u) << t;
    EXPECT_EQ(count("unknown primitive 0x88 at fifo+0x"), 2u) << t;
    EXPECT_EQ(count("bp cull none\n"), 2u) << t;
    EXPECT_EQ(count("draw "), 0u) << t;
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 12) << t;
}

TEST_F(Robust, BadDisplayListsAreRefused) {
    u8* pos = alloc(12);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetArray(GX_VA_POS, pos, 12);

    u8* nested = alloc(32);
    nested[0] = 0x40; // a call inside a display list
    u8* truncated = alloc(32);
    truncated[0] = GX_TRIANGLES;
    store_be_u16(truncated + 1, 100); // 1200 bytes of vertices announced in a 32-byte list
    u8* unknown = alloc(32);
    unknown[0] = 0x61, unknown[1] = 0x02, unknown[4] = 1;  // cull front
    unknown[5] = 0x05;                                     // unknown: the rest of this list is dropped
    unknown[6] = 0x61, unknown[7] = 0x02, unknown[10] = 2; // never decoded
    const u32 base = static_cast<u32>(reinterpret_cast<uintptr_t>(pool()));

    struct Row {
        const char* name;
        u32 addr, size;
        const char* expect;
    } rows[] = {
        {"unmapped", 0x1000, 32, "display list 0x00001000 (32 bytes) called from fifo+0x"},
        {"nested", base + u32(nested - pool()), 32, "display lists do not nest"},
        {"truncated", base + u32(truncated - pool()), 32, "(32 bytes) ends inside the command at +0x0"},
        {"unknown opcode", base + u32(unknown - pool()), 32, "unknown opcode 0x05 at display list 0x"},
        {"absurd size", base, 0x7FFFFFE0, "is larger than"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        settle();
        raw_dl_call(r.addr, r.size);
        GXSetCullMode(GX_CULL_ALL); // the FIFO goes on after the call
        GXFlush();
        EXPECT_TRUE(has_note(GXJ_ERROR | GXJ_UNKNOWN, r.expect)) << journal.text();
        EXPECT_TRUE(has_note(GXJ_BP, "bp cull all")) << journal.text();
        EXPECT_FALSE(has_note(GXJ_BP, "bp cull back")) << journal.text();
    }
}

TEST_F(Robust, UnreadableArraysTexturesAndPalettesAreRefused) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetArray(GX_VA_POS, reinterpret_cast<void*>(uintptr_t{0x1000}), 12);
    settle();
    GXBegin(GX_POINTS, GX_VTXFMT0, 1);
    GXPosition1x16(5);
    GXColor1u32(0x11223344);
    GXEnd();
    GXFlush();
    auto d = journal.select(GXJ_DRAW);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FALSE(d[0]->vertices[0].attrs & (1u << GX_VA_POS)); // left out, the rest decoded
    EXPECT_EQ(d[0]->vertices[0].clr[0].g, 0x22);
    EXPECT_TRUE(has_note(GXJ_ERROR, "reads vertex arrays out of bounds"));

    settle();
    GXTexObj t;
    GXInitTexObj(&t, reinterpret_cast<void*>(uintptr_t{0x2000}), 64, 64, GX_TF_I8, GX_CLAMP, GX_CLAMP,
                 GX_FALSE);
    GXLoadTexObj(&t, GX_TEXMAP3);
    GXTlutObj tl;
    GXInitTlutObj(&tl, reinterpret_cast<void*>(uintptr_t{0x2000}), GX_TL_IA8, 256);
    GXLoadTlut(&tl, GX_TLUT4);
    GXCopyDisp(reinterpret_cast<void*>(uintptr_t{0x3000}), GX_FALSE);
    GXLoadPosMtxIndx(3, GX_PNMTX1); // the matrix array was never set
    GXFlush();
    EXPECT_TRUE(has_note(GXJ_ERROR, "texture map 3: image 0x00002000 (4096 bytes) is not readable"));
    EXPECT_TRUE(has_note(GXJ_ERROR, "palette 0x00002000 (256 entries) for slot 4 is not readable"));
    EXPECT_TRUE(has_note(GXJ_ERROR, "display copy destination 0x00003000 (614400 bytes) is not writable"));
    EXPECT_TRUE(has_note(GXJ_ERROR, "indexed transform load"));
    const GxPipelineState& st = platform::gx_decoded_state();
    EXPECT_TRUE(st.texMap[3].loaded);
    EXPECT_EQ(st.texMap[3].image, nullptr);
    EXPECT_FALSE(st.tlut[4].loaded);
}

TEST_F(Robust, PrimitiveWithoutAttributesIsSkipped) {
    GXClearVtxDesc();
    settle();
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 65535);
    GXEnd();
    GXSetCullMode(GX_CULL_NONE);
    std::string t = take();
    EXPECT_NE(t.find("error: primitive 0x90 of 65535 vertices at fifo+0x"), std::string::npos) << t;
    EXPECT_EQ(t.find("draw "), std::string::npos) << t;
    EXPECT_NE(t.find("bp cull none\n"), std::string::npos) << t;
}

// The same commands decode the same through a 4 KiB ring, flushed at awkward points, as through a
// large one: commands and vertices that run across the end of the ring are reassembled, and a
// primitive larger than the whole ring streams through it.
TEST_F(Robust, RingWrapDecodesLikeOneLargeBuffer) {
    const std::function<void(bool)> sequence = [](bool flushOften) {
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGB, GX_RGB8, 0);
        for (u32 i = 0; i < 700; ++i) {
            switch (i % 5) {
            case 0:
                GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_CPREV, GX_CC_C0, GX_CC_A0, GX_CC_ZERO);
                break;
            case 1:
                GXSetArray(GX_VA_POS, nullptr, static_cast<u8>(i));
                break;
            case 2: {
                Mtx m = {{f32(i), 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
                GXLoadPosMtxImm(m, GX_PNMTX4);
                break;
            }
            case 3:
                GXBegin(GX_LINESTRIP, GX_VTXFMT1, 2);
                GXPosition3f32(f32(i), 1, 2);
                GXColor3u8(1, 2, 3);
                GXPosition3f32(3, 4, f32(i));
                GXColor3u8(4, 5, 6);
                GXEnd();
                break;
            case 4:
                GXInvalidateVtxCache();
                break;
            }
            if (flushOften && i % 7 == 3) GXFlush();
        }
        GXBegin(GX_POINTS, GX_VTXFMT1, 1000); // 15000 bytes of vertices
        for (u32 i = 0; i < 1000; ++i) {
            GXPosition3f32(f32(i), 0, 0);
            GXColor3u8(static_cast<u8>(i), 0, 0);
        }
        GXEnd();
    };
    sequence(false);
    std::string large = take();
    restart(4096);
    sequence(true);
    std::string small = take();
    EXPECT_EQ(small.size(), large.size());
    EXPECT_TRUE(small == large);
    EXPECT_EQ(small.find("error"), std::string::npos);
}

} // namespace
} // namespace gx_test
