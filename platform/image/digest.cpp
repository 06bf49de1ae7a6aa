// The picture digest: four independent lanes over 32-byte stripes (so the multiplications overlap),
// folded together with the size and the tail, then a final avalanche.
#include "platform/image/digest.h"

#include "platform/bytes.h"

#include <cstddef>

namespace platform {
namespace {

// Odd 64-bit constants with well-spread bits (multiplying by an odd number is invertible mod 2^64).
constexpr u64 kDigestMulWord = 0x9E3779B97F4A7C15ull;
constexpr u64 kDigestMulLane = 0xC2B2AE3D27D4EB4Full;
constexpr u64 kDigestMulFold = 0xFF51AFD7ED558CCDull;
constexpr u64 kDigestMulMix = 0xC4CEB9FE1A85EC53ull;

inline u64 digest_rotl(u64 v, int bits) {
    return (v << bits) | (v >> (64 - bits));
}

// One word into one lane. For a fixed lane the step is a bijection of the word, and for a fixed
// word a bijection of the lane: a changed word always leaves a changed lane behind it.
inline u64 digest_step(u64 lane, u64 word) {
    return digest_rotl(lane ^ (word * kDigestMulWord), 29) * kDigestMulLane;
}

// Folds a value into the running state; a bijection of the state for a given value.
inline u64 digest_fold(u64 state, u64 value) {
    return digest_rotl(state ^ digest_step(0, value), 27) * kDigestMulFold + 0x52DCE729ull;
}

// Spreads every bit of the state over the whole result; invertible.
inline u64 digest_avalanche(u64 v) {
    v ^= v >> 33;
    v *= kDigestMulFold;
    v ^= v >> 29;
    v *= kDigestMulMix;
    v ^= v >> 32;
    return v;
}

} // namespace

u64 rgb_digest(const u8* rgb, u32 width, u32 height) {
    const u64 size = (u64(width) << 32) | height;
    const size_t bytes = size_t(width) * height * 3;
    // The lanes start apart, and from the size, so that equal stripes in different lanes or
    // pictures of different shapes do not start alike.
    u64 lanes[4] = {size ^ 0x243F6A8885A308D3ull, size ^ 0x13198A2E03707344ull, size ^ 0xA4093822299F31D0ull,
                    size ^ 0x082EFA98EC4E6C89ull};
    size_t at = 0;
    for (; at + 32 <= bytes; at += 32) {
        lanes[0] = digest_step(lanes[0], load_le_u64(rgb + at));
        lanes[1] = digest_step(lanes[1], load_le_u64(rgb + at + 8));
        lanes[2] = digest_step(lanes[2], load_le_u64(rgb + at + 16));
        lanes[3] = digest_step(lanes[3], load_le_u64(rgb + at + 24));
    }
    u64 state = size;
    for (u64 lane : lanes)
        state = digest_fold(state, lane);
    for (; at + 8 <= bytes; at += 8)
        state = digest_fold(state, load_le_u64(rgb + at));
    // The last 0 to 7 bytes, zero-padded: the size above tells a padded tail from real zeros.
    u64 tail = 0;
    for (int shift = 0; at < bytes; ++at, shift += 8)
        tail |= u64(rgb[at]) << shift;
    state = digest_fold(state, tail);
    return digest_avalanche(state ^ u64(bytes));
}

} // namespace platform
