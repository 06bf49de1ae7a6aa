// Reading a primitive's field data.
#include "source/rendermethods/fielddata.h"

namespace RenderMethods {

Prism::Transform ReadMatrix(const void* data) {
    Prism::Transform m;
    if (!data) {
        m.BuildIdentity();
        return m;
    }
    const u8* bytes = static_cast<const u8*>(data);
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = load_be_f32(bytes + 4 * i);
    return m;
}

u8 ClampedByte(float value) {
    if (!(value > 0.0f)) return 0; // negative, zero or NaN
    if (value >= 255.0f) return 255;
    return static_cast<u8>(value);
}

u8 LowByteOfTruncated(float value) {
    s32 whole;
    if (value != value || value <= -2147483648.0f)
        whole = INT32_MIN;
    else if (value >= 2147483648.0f)
        whole = INT32_MAX;
    else
        whole = static_cast<s32>(value);
    return static_cast<u8>(static_cast<u32>(whole) & 0xFFu);
}

void ToHardware(const Prism::Transform& m, float out[3][4]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = m.m[c][r];
}

void ReadHardwareMatrix(const void* data, float out[3][4]) {
    if (!data) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                out[r][c] = r == c ? 1.0f : 0.0f;
        return;
    }
    const u8* bytes = static_cast<const u8*>(data);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = load_be_f32(bytes + 4 * (4 * c + r));
}

} // namespace RenderMethods
