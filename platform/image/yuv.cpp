// BT.601 studio-range conversions in 8.8 fixed point.
#include "platform/image/yuv.h"

namespace platform {
namespace {

u8 clamp8(int v) {
    return u8(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

Yuv yuv_from_rgb(u8 r, u8 g, u8 b) {
    int y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    int v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
    return Yuv{clamp8(y), clamp8(u), clamp8(v)};
}

void rgb_from_yuv(u8 y, u8 u, u8 v, u8 rgb[3]) {
    int c = 298 * (int(y) - 16);
    int d = int(u) - 128;
    int e = int(v) - 128;
    rgb[0] = clamp8((c + 409 * e + 128) >> 8);
    rgb[1] = clamp8((c - 100 * d - 208 * e + 128) >> 8);
    rgb[2] = clamp8((c + 516 * d + 128) >> 8);
}

void yuv422_to_rgb(const u8* yuv, u32 width, u32 height, u32 strideBytes, u8* rgb) {
    for (u32 row = 0; row < height; ++row) {
        const u8* in = yuv + size_t(row) * strideBytes;
        u8* out = rgb + size_t(row) * width * 3;
        for (u32 x = 0; x < width; x += 2, in += 4) {
            rgb_from_yuv(in[0], in[1], in[3], out + size_t(x) * 3);
            if (x + 1 < width) rgb_from_yuv(in[2], in[1], in[3], out + size_t(x + 1) * 3);
        }
    }
}

void rgb_to_yuv422(const u8* rgb, u32 width, u32 height, u8* yuv, u32 strideBytes) {
    for (u32 row = 0; row < height; ++row) {
        const u8* in = rgb + size_t(row) * width * 3;
        u8* out = yuv + size_t(row) * strideBytes;
        for (u32 x = 0; x < width; x += 2, out += 4) {
            const u8* p0 = in + size_t(x) * 3;
            const u8* p1 = x + 1 < width ? p0 + 3 : p0;
            Yuv a = yuv_from_rgb(p0[0], p0[1], p0[2]);
            Yuv b = yuv_from_rgb(p1[0], p1[1], p1[2]);
            out[0] = a.y;
            out[1] = u8((a.u + b.u + 1) / 2);
            out[2] = b.y;
            out[3] = u8((a.v + b.v + 1) / 2);
        }
    }
}

} // namespace platform
