#pragma once
// Copies out of the embedded frame buffer: the display copy into the external frame buffer (YUV
// 4:2:2, pixel pairs as Y0 U Y1 V bytes, after the copy filter's vertical filter, gamma and vertical
// scaling; converted by platform/image/yuv.h, the presenter's conversion) and the texture copy into a tiled
// texture (optionally halved with a box filter). Both may clear the source rectangle afterwards to the
// copy-clear colour and depth.
//
// Called by the executor on the command-stream thread, and by tests. A request whose geometry does not
// fit the frame buffer, or whose output does not fit `destBytes`, is refused (false) and writes nothing.

#include "platform/gx/raster/raster.h"

namespace gx::raster {

struct DisplayCopy {
    u32 srcLeft = 0, srcTop = 0, srcWidth = 640, srcHeight = 480;
    u32 dstStride = 640;  // external frame buffer width in pixels (even)
    u32 yScale = 256;     // source rows per output line in 8.8 fixed point (256 = 1:1)
    u32 lines = 0;        // output lines; 0 = as many as the scale gives
    u8 gamma = GX_GM_1_0; // GXGamma
    u8 clampMode = GX_CLAMP_TOP | GX_CLAMP_BOTTOM; // rows past the top/bottom repeat the edge row
    bool vfilterEnable = false;
    u8 vfilter[7] = {0, 0, 21, 22, 21, 0, 0}; // two taps on the line above, three on the line, two below
};

struct TextureCopy {
    u32 srcLeft = 0, srcTop = 0, srcWidth = 0, srcHeight = 0;
    u32 format = GX_TF_RGBA8; // GXTexFmt, copy formats included
    bool mipmap = false;      // halve with a 2x2 box filter
};

// Lines a display copy of `srcHeight` rows writes with the given scale.
u32 display_copy_lines(u32 srcHeight, u32 yScale);
bool copy_display(const Efb& efb, const DisplayCopy& copy, u8* dest, size_t destBytes);
// The same through the plain per-channel path (the fast one is tested against it).
bool copy_display_reference(const Efb& efb, const DisplayCopy& copy, u8* dest, size_t destBytes);
// Checks the copy as copy_display does, then leaves the conversion until the video presents `dest`
// (platform/vi/xfb.h): the frame buffer rows it reads are kept, so later drawing does not change it.
bool copy_display_deferred(const Efb& efb, const DisplayCopy& copy, u8* dest, size_t destBytes);
// Whether copy_display would accept the copy, without copying anything.
bool display_copy_accepted(const DisplayCopy& copy, const u8* dest, size_t destBytes);

// Size in texels and bytes of a texture copy's output; false when the format cannot be copied into.
bool texture_copy_size(const TextureCopy& copy, u32& width, u32& height, u32& bytes);
bool copy_texture(const Efb& efb, const TextureCopy& copy, u8* dest, size_t destBytes);

} // namespace gx::raster
