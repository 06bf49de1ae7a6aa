// The raw linear channel (kind 2): per-frame floats written to the caller's array at the map's
// output indices.

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/channels.h"

#include <new>

namespace PrismAnim {

namespace {

// Plays back stored frames of big-endian floats, interpolating between neighbours. CheckLinear
// first proves that the indices and frames lie inside the image, and Eval relies on that and tests
// no bounds itself. LinearFrames places the first frame for both: the 8-byte head and the u16
// output indices are rounded up to a multiple of 4, so 3 channels give 14, rounded to 16.
size_t LinearFrames(u32 channels) {
    return (8 + 2 * size_t(channels) + 3) & ~size_t(3);
}

bool CheckLinear(MapCheck& check) {
    const ByteView map = check.Map();
    const u32 channels = map.be_u16(4), frames = map.be_u16(6);
    if (!map.ok()) return check.Refuse("the head runs past the image");
    if (frames == 0) return check.Refuse("no frames");
    if (!map.has(8, 2 * size_t(channels))) return check.Refuse("%u output indices run past the image", channels);
    for (u32 c = 0; c < channels; ++c)
        if (!check.Output(map.be_u16(8 + 2 * size_t(c)), 1, "output index")) return false;
    // The product is taken in 64 bits: 65535 frames of 65535 channels would overflow 32.
    if (!map.has(LinearFrames(channels), u64(frames) * channels * 4))
        return check.Refuse("%u frames of %u floats run past the image", frames, channels);
    return true;
}

FnAnim* ConstructLinear(void* block) {
    return new (block) FnRawLinearChannel;
}

} // namespace

FnRawLinearChannel::FnRawLinearChannel() : FnCheckedMap(AnimTypeId::RawLinearChannel) {}

void FnRawLinearChannel::Eval(float, float t, float* out) {
    const u8* map = Bytes();
    if (!map || !out) return;
    const u32 channels = MapU16(map, 4);
    const s32 last = s32(MapU16(map, 6)) - 1;
    const u8* data = map + LinearFrames(channels);
    const size_t frameBytes = 4 * size_t(channels);
    const float whole = Trunc(t);
    s32 i = 0;
    float f = 0.0f;
    if (!(t >= 0.0f)) { // before the first frame, or NaN
        i = 0;
    } else if (whole >= float(last)) {
        // At or past the last frame f stays 0, so the frame after it is not read; inside the range
        // t = 2.25 gives i = 2 and f = 0.25.
        i = last;
    } else {
        i = s32(whole);
        f = t - whole;
    }
    const u8* a = data + frameBytes * size_t(i);
    const bool lerp = f != 0.0f && mInterpolate;
    for (u32 c = 0; c < channels; ++c) {
        const float va = load_be_f32(a + 4 * size_t(c));
        out[MapU16(map, 8 + 2 * size_t(c))] =
            lerp ? va + f * (load_be_f32(a + frameBytes + 4 * size_t(c)) - va) : va;
    }
}

bool FnRawLinearChannel::GetLength(float& frames) const {
    if (!mpMap) return false;
    // The count of frames, not the last index: 10 frames give 10, while Eval holds its values from
    // t = 9 on.
    frames = float(MapU16(Bytes(), 6));
    return true;
}

const KindOps gRawLinearOps = {u32(sizeof(FnRawLinearChannel)), ConstructLinear, CheckLinear, nullptr};

} // namespace PrismAnim
