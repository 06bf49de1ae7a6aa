// Fuzz target: the graphics processor's command decoder over untrusted bytes, decoded as a display
// list into a journal that is then printed. Console memory is restricted to a scratch block, so
// arrays, palettes and indexed loads may point anywhere: the decoder must refuse what lies outside,
// never read it.

#include "fuzz/fuzz_support.h"
#include "platform/gx/decoder.h"
#include "platform/gx/gx_memory.h"
#include "platform/gx/gx_regs.h"

#include <cstring>
#include <vector>

namespace {

alignas(32) u8 g_memory[1u << 16];

u32 memory_address() {
    return static_cast<u32>(reinterpret_cast<uintptr_t>(g_memory));
}

void put16(std::vector<uint8_t>& b, u32 v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void put32(std::vector<uint8_t>& b, u32 v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
void cp(std::vector<uint8_t>& b, u8 reg, u32 v) {
    b.push_back(gxreg::CMD_LOAD_CP);
    b.push_back(reg);
    put32(b, v);
}
void bp(std::vector<uint8_t>& b, u8 reg, u32 v) {
    b.push_back(gxreg::CMD_LOAD_BP);
    put32(b, (u32(reg) << 24) | (v & 0xFFFFFF));
}

} // namespace

SHOOTER_FUZZ_TARGET(data, size) {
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

SHOOTER_FUZZ_SEEDS(seeds) {
    const u32 mem = memory_address();
    std::vector<uint8_t> b;
    // Indexed positions and colours from the scratch block, a triangle of three vertices.
    cp(b, gxreg::CP_VCD_LO, gxreg::VCD_POS.put(GX_INDEX16) | gxreg::VCD_CLR0.put(GX_INDEX8));
    cp(b, gxreg::cp_vat(0, GX_VA_POS),
       gxreg::VAT_CNT.put(1) | gxreg::VAT_TYPE.put(GX_S16) | gxreg::VAT_FRAC.put(8));
    cp(b, gxreg::cp_vat(0, GX_VA_CLR0), gxreg::VAT_CNT.put(1) | gxreg::VAT_TYPE.put(GX_RGBA8));
    cp(b, gxreg::CP_ARRAY_BASE + 0, mem);
    cp(b, gxreg::CP_ARRAY_STRIDE + 0, 6);
    cp(b, gxreg::CP_ARRAY_BASE + 2, mem + 1024);
    cp(b, gxreg::CP_ARRAY_STRIDE + 2, 4);
    b.push_back(GX_TRIANGLES);
    put16(b, 3);
    for (u32 i = 0; i < 3; ++i) {
        put16(b, i);
        b.push_back(static_cast<uint8_t>(i));
    }
    seeds.add("indexed_triangle", b);

    // Transform-unit loads: a position matrix and a register block.
    b.clear();
    b.push_back(gxreg::CMD_LOAD_XF);
    put16(b, 11);
    put16(b, 12);
    for (u32 i = 0; i < 12; ++i)
        put32(b, 0x3F800000);
    b.push_back(gxreg::CMD_LOAD_XF);
    put16(b, 6);
    put16(b, gxreg::XF_PROJECTION);
    for (u32 i = 0; i < 7; ++i)
        put32(b, i == 6 ? 1 : 0x40000000);
    seeds.add("xf_loads", b);

    // Texture and palette loads, a copy and a token.
    b.clear();
    bp(b, gxreg::BP_LOAD_TLUT, gxreg::TLUT_SLOT.put(1) | gxreg::TLUT_COUNT_M1.put(255));
    bp(b, gxreg::BP_ADDR_HI, mem >> 16);
    bp(b, gxreg::BP_LOAD_TLUT_ADDR, mem & 0xFFFF);
    bp(b, gxreg::bp_tex(0, gxreg::TEX_IMAGE),
       gxreg::TIMG_WIDTH_M1.put(15) | gxreg::TIMG_HEIGHT_M1.put(15) | gxreg::TIMG_FORMAT.put(GX_TF_C8));
    bp(b, gxreg::BP_ADDR_HI, mem >> 16);
    bp(b, gxreg::bp_tex(0, gxreg::TEX_ADDR), mem & 0xFFFF);
    bp(b, gxreg::BP_DISP_DST, 16);
    bp(b, gxreg::BP_ADDR_HI, mem >> 16);
    bp(b, gxreg::BP_COPY_EXEC, mem & 0xFFFF);
    bp(b, gxreg::BP_DRAW_SYNC, 0x8000);
    seeds.add("textures_copy_token", b);
}
