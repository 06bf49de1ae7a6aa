// Fuzz target: the graphics processor's command decoder over untrusted bytes, decoded as a display
// list into a journal that is then printed. Console memory is restricted to a scratch block, so
// arrays, palettes and indexed loads may point anywhere: the decoder must refuse what lies outside,
// never read it.

#include "fuzz/fuzz_support.h"
#include "platform/gx/decoder.h"
#include "platform/gx/gx_memory.h"
#include "platform/gx/gx_regs.h"
#include "tools/gxstream/command_writer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace fuzz_gx_decode {

alignas(32) u8 g_memory[1u << 16];

u32 memory_address() {
    return static_cast<u32>(reinterpret_cast<uintptr_t>(g_memory));
}

} // namespace fuzz_gx_decode

SHOOTER_FUZZ_TARGET(gx_decode, data, size) {
    if (size > 1u << 16) return;
    gx::mem::restrict_to(g_memory, sizeof g_memory);
    for (size_t i = 0; i < sizeof g_memory; ++i)
        g_memory[i] = static_cast<u8>(i * 37);
    std::vector<uint8_t> copy(data, data + size);
    // Primitives of up to 65535 vertices: the journal keeps their counts, not the vertices, and one
    // decoder lives across runs so that its vertex buffer is allocated once.
    static GxDecoder decoder;
    decoder.reset();
    GxJournal journal;
    journal.set_keep_vertices(false);
    decoder.set_journal(&journal);
    decoder.decode_buffer(copy.data(), copy.size(), 0);
    // The same bytes fed piece by piece, as the FIFO ring delivers them.
    GxStream stream;
    size_t at = 0;
    while (at < copy.size() && stream.mode != GxStream::Mode::Lost) {
        size_t piece = std::min<size_t>(1 + copy[at] % 7, copy.size() - at);
        std::vector<uint8_t> buf(copy.begin() + at, copy.begin() + at + piece);
        size_t used = decoder.feed(stream, buf.data(), buf.size());
        if (used == 0) {
            size_t need = std::min<size_t>(stream.need, copy.size() - at);
            std::vector<uint8_t> unit(copy.begin() + at, copy.begin() + at + need);
            used = decoder.feed(stream, unit.data(), unit.size());
            if (used == 0) break;
        }
        at += used;
    }
    std::string text = journal.text();
    (void)text;
    decoder.set_journal(nullptr);
}

SHOOTER_FUZZ_SEEDS(gx_decode, seeds) {
    using namespace gxreg;
    const u32 mem = memory_address();
    {
        // Indexed positions and colours from the scratch block, a triangle of three vertices.
        tools::gxstream::CommandWriter b;
        b.cp(CP_VCD_LO, VCD_POS.put(GX_INDEX16) | VCD_CLR0.put(GX_INDEX8));
        b.cp(cp_vat(0, GX_VA_POS), VAT_CNT.put(1) | VAT_TYPE.put(GX_S16) | VAT_FRAC.put(8));
        b.cp(cp_vat(0, GX_VA_CLR0), VAT_CNT.put(1) | VAT_TYPE.put(GX_RGBA8));
        b.cp(CP_ARRAY_BASE + 0, mem);
        b.cp(CP_ARRAY_STRIDE + 0, 6);
        b.cp(CP_ARRAY_BASE + 2, mem + 1024);
        b.cp(CP_ARRAY_STRIDE + 2, 4);
        b.draw(GX_TRIANGLES, GX_VTXFMT0, 3);
        for (u32 i = 0; i < 3; ++i) {
            b.put_be_u16(static_cast<u16>(i));
            b.put_u8(static_cast<u8>(i));
        }
        seeds.add("indexed_triangle", b.bytes());
    }
    {
        // Transform-unit loads: a position matrix and a register block.
        tools::gxstream::CommandWriter b;
        u32 ones[12];
        std::fill(std::begin(ones), std::end(ones), 0x3F800000u);
        b.xf(12, ones, 12);
        b.xf(XF_PROJECTION, {0x40000000, 0x40000000, 0x40000000, 0x40000000, 0x40000000, 0x40000000, 1});
        seeds.add("xf_loads", b.bytes());
    }
    {
        // Texture and palette loads, a copy and a token.
        tools::gxstream::CommandWriter b;
        b.bp(BP_LOAD_TLUT, TLUT_SLOT.put(1) | TLUT_COUNT_M1.put(255));
        b.bp_addr(BP_LOAD_TLUT_ADDR, mem);
        b.bp(bp_tex(0, TEX_IMAGE),
             TIMG_WIDTH_M1.put(15) | TIMG_HEIGHT_M1.put(15) | TIMG_FORMAT.put(GX_TF_C8));
        b.bp_addr(bp_tex(0, TEX_ADDR), mem);
        b.bp(BP_DISP_DST, 16);
        b.bp_addr(BP_COPY_EXEC, mem);
        b.bp(BP_DRAW_SYNC, 0x8000);
        seeds.add("textures_copy_token", b.bytes());
    }
}
