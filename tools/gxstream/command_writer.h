#pragma once
// Writer of graphics-processor command streams (display lists and FIFO images) for benchmarks, fuzz
// seeds and tests: the CP, XF and BP register loads, display-list calls and draws, encoded by the
// same command encoders as the GX interface (platform/gx/gx_regs.h; all values big-endian). It
// writes what it is asked, valid or not, so that tests and fuzz seeds can build refused streams
// too. Header-only: a test that links only the host layer can use it.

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
    void cp(u8 reg, u32 value) { gxreg::encode_cp(*this, reg, value); }
    // BP (pixel, texture, copy) register load of a 24-bit value.
    void bp(u8 reg, u32 value) { gxreg::encode_bp(*this, reg, value); }
    // A 32-bit address through BP: BP_ADDR_HI with bits 16..31, then `reg` with bits 0..15 and
    // `otherBits` (as the copy command's flags).
    void bp_addr(u8 reg, u32 addr, u32 otherBits = 0) { gxreg::encode_bp_addr(*this, reg, addr, otherBits); }
    // XF (transform unit) load of `count` words at `addr`; nothing for no words.
    void xf(u16 addr, const u32* words, u32 count) { gxreg::encode_xf(*this, addr, words, count); }
    void xf(u16 addr, std::initializer_list<u32> words) {
        xf(addr, words.begin(), static_cast<u32>(words.size()));
    }
    // XF load of `count` words (1..16) at `addr` from element `index` of an indexed array;
    // `opcode` is gxreg::CMD_LOAD_INDX_POS, _NRM, _TEX or _LIGHT.
    void xf_indexed(u8 opcode, u16 index, u32 count, u16 addr) {
        gxreg::encode_xf_indexed(*this, opcode, index, count, addr);
    }
    // Calls the display list of `size` bytes at console address `addr`.
    void call_list(u32 addr, u32 size) { gxreg::encode_call_list(*this, addr, size); }
    // A primitive's header: GXPrimitive and vertex format, then the vertex count. The vertices
    // follow, written with the put_* calls in descriptor order.
    void draw(u8 primitive, u32 vtxFmt, u16 vertices) {
        gxreg::encode_primitive(*this, primitive, vtxFmt, vertices);
    }
    // NOPs up to the next multiple of 32 bytes (the size of a display list).
    void pad32() { align(32, gxreg::CMD_NOP); }

    // What the encoders write through.
    void put8(u8 v) { put_u8(v); }
    void put16(u16 v) { put_be_u16(v); }
    void put32(u32 v) { put_be_u32(v); }
};

} // namespace tools::gxstream
