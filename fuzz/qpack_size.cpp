// The QPack header reader over arbitrary bytes: it must stay inside the buffer, and a packed size it
// reports must lie inside the buffer too.

#include "fuzz/fuzz_support.h"
#include "lib/system/mem.h"
#include "platform/bytes.h"

#include <climits>
#include <cstdlib>

SHOOTER_FUZZ_TARGET(qpack_size, data, size) {
    const int length = size > size_t(INT_MAX) ? INT_MAX : int(size);
    int packed = 0;
    const int unpacked = sizeqpack(data, length, &packed);
    if (unpacked >= 0 && (packed < 0 || packed > length)) std::abort();
    if (unpacked < 0 && packed != -1) std::abort();
    if (unpacked >= 0 && sizeqpack(data, length, nullptr) != unpacked) std::abort();
}

SHOOTER_FUZZ_SEEDS(qpack_size, seeds) {
    auto block = [](u8 flags, u32 unpacked, std::initializer_list<u8> stream) {
        ByteWriter w;
        w.put_u8(flags);
        w.put_u8(0xFB);
        if (flags & 1) w.put_be_u24(0);
        w.put_be_u24(unpacked);
        for (u8 b : stream)
            w.put_u8(b);
        return w.take();
    };
    seeds.add("end_only", block(0x10, 0, {0xFC}));
    seeds.add("marked", block(0x11, 4096, {0xE0, 1, 2, 3, 4, 0xFF, 5, 6, 7}));
    seeds.add("all_forms", block(0x10, 300,
                                 {0x03, 0x00, 'a', 'b', 'c', 0x80, 0xC0, 0x00, 'd', 'e', 'f', 0xC2, 0, 0, 0,
                                  'g', 'h', 0xFD, 'z'}));
}
