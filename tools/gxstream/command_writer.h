#pragma once
// Writer of graphics-processor command streams (display lists and FIFO images) for benchmarks, fuzz
// seeds and tests: the CP, XF and BP register loads, display-list calls and draws, laid out as
// platform/gx/gx_regs.h describes them (all values big-endian). It writes what it is asked, valid or
// not, so that tests and fuzz seeds can build refused streams too. Header-only: a test that links
// only the host layer can use it.

#include "platform/bytes.h"
#include "platform/gx/gx_regs.h"

#include <initializer_list>
#include <vector>

namespace tools::gxstream {

class CommandWriter : public ByteWriter {
public:
    CommandWriter() = default;
    explicit CommandWriter(std::vector<u8>& out) : ByteWriter(out) {}

    // CP (vertex loader) register load.
    void cp(u8 reg, u32 value) {
        put_u8(gxreg::CMD_LOAD_CP);
        put_u8(reg);
        put_be_u32(value);
    }
    // BP (pixel, texture, copy) register load of a 24-bit value.
    void bp(u8 reg, u32 value) {
        put_u8(gxreg::CMD_LOAD_BP);
        put_be_u32((u32(reg) << 24) | (value & 0xFFFFFF));
    }
    // A 32-bit address through BP: BP_ADDR_HI with bits 16..31, then `reg` with bits 0..15 and
    // `otherBits` (as the copy command's flags).
    void bp_addr(u8 reg, u32 addr, u32 otherBits = 0) {
        bp(gxreg::BP_ADDR_HI, addr >> 16);
        bp(reg, (addr & 0xFFFF) | otherBits);
    }
    // XF (transform unit) load of `count` words at `addr`; nothing for no words.
    void xf(u16 addr, const u32* words, u32 count) {
        if (count == 0) return;
        put_u8(gxreg::CMD_LOAD_XF);
        put_be_u16(static_cast<u16>(count - 1));
        put_be_u16(addr);
        for (u32 i = 0; i < count; ++i)
            put_be_u32(words[i]);
    }
    void xf(u16 addr, std::initializer_list<u32> words) {
        xf(addr, words.begin(), static_cast<u32>(words.size()));
    }
    // XF load of `count` words (1..16) at `addr` from element `index` of an indexed array;
    // `opcode` is gxreg::CMD_LOAD_INDX_POS, _NRM, _TEX or _LIGHT.
    void xf_indexed(u8 opcode, u16 index, u32 count, u16 addr) {
        put_u8(opcode);
        put_be_u16(index);
        put_be_u16(static_cast<u16>(gxreg::INDX_COUNT_M1.put(count - 1) | gxreg::INDX_ADDR.put(addr)));
    }
    // Calls the display list of `size` bytes at console address `addr`.
    void call_list(u32 addr, u32 size) {
        put_u8(gxreg::CMD_CALL_DL);
        put_be_u32(addr);
        put_be_u32(size);
    }
    // A primitive's header: GXPrimitive and vertex format, then the vertex count. The vertices
    // follow, written with the put_* calls in descriptor order.
    void draw(u8 primitive, u32 vtxFmt, u16 vertices) {
        put_u8(static_cast<u8>(primitive | (vtxFmt & gxreg::CMD_VAT_MASK)));
        put_be_u16(vertices);
    }
    // NOPs up to the next multiple of 32 bytes (the size of a display list).
    void pad32() { align(32, gxreg::CMD_NOP); }
};

} // namespace tools::gxstream
