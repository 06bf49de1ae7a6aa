// QPack header: the unpacked size and, on request, the length of the packed command stream.

#include "lib/system/mem.h"
#include "platform/bytes.h"

namespace {

// Header: flags byte (bit 0: a 3-byte field follows the first two bytes), format mark 0xFB (not
// tested), then the unpacked size as a 3-byte big-endian number.
constexpr size_t QPACK_MARKED_SIZE_AT = 5;
constexpr size_t QPACK_SIZE_AT = 2;
constexpr size_t QPACK_SIZE_BYTES = 3;

} // namespace

int sizeqpack(const void* block, int length, int* packedSize) {
    if (!block) {
        if (packedSize) *packedSize = 0;
        return 0;
    }
    ByteView view(block, length > 0 ? static_cast<size_t>(length) : 0);
    const size_t sizeAt = (view.byte(0) & 1) ? QPACK_MARKED_SIZE_AT : QPACK_SIZE_AT;
    const u32 unpacked = view.be_u24(sizeAt);
    if (!view.ok()) {
        if (packedSize) *packedSize = -1;
        return -1;
    }
    if (!packedSize) return static_cast<int>(unpacked);

    // Each command: its own bytes, then literal bytes copied through. 0xFC-0xFF end the stream.
    size_t pos = sizeAt + QPACK_SIZE_BYTES;
    for (;;) {
        const u8 c = view.byte(pos);
        size_t command;
        size_t literals;
        bool last = false;
        if (c < 0x80) {
            command = 2;
            literals = c & 3;
        } else if (c < 0xC0) {
            command = 3;
            literals = view.byte(pos + 1) >> 6;
        } else if (c < 0xE0) {
            command = 4;
            literals = c & 3;
        } else if (c < 0xFC) {
            command = 1;
            literals = ((c & 0x1Fu) << 2) + 4;
        } else {
            command = 1;
            literals = c & 3;
            last = true;
        }
        if (!view.ok() || !view.has(pos, command + literals)) {
            *packedSize = -1;
            return -1;
        }
        pos += command + literals;
        if (last) break;
    }
    *packedSize = static_cast<int>(pos);
    return static_cast<int>(unpacked);
}
