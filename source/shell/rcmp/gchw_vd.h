#pragma once
// The movie display: shows a decoded picture (three linear 8-bit planes: Y of w x h, U and V of
// (w/2) x (h/2) at nearest sampling) as one textured quad with corners (x0, y0) and (x1, y1) in the
// view port's pixels.
//
// The conversion runs on the processor, once per new frame, into an RGBA8 texture in the graphics
// processor's tiled layout, through 256-entry tables of the truncated palette values the console's
// texture stages added up (d = sample - 128, each value truncated toward zero):
//   V: Va = 0.701 d + 128, Vi = -0.35705 d + 85.333336;  U: Ua = -0.17205 d + 42.666668, Ui = 0.886 d + 128
//   R = Y + 2 (Va - 128), G = Y + 2 (Ua + Vi - 128), B = Y + 2 (Ui - 128), clamped to 0..255 only at
//   the end; alpha 255.
// Grey (U = V = 128) thus shows as R = B = Y, G = Y - 2. The quad is white, texture nearest and
// clamped. Two textures alternate, so a new picture never overwrites the one a frame still in the
// graphics processor reads.
//
// Frames: `Draw` holds the frame it is given until a different one comes (the old one then goes
// back to the decoder) or the display is destroyed, which gives back the last. Pictures with a side
// of 0 or less, an odd side, or a side above the graphics processor's 1024 texels draw nothing.
//
// Memory through the framework's hooks; main thread, inside a frame and a begun view port.

#include "platform/gx/gx.h"
#include "platform/types.h"
#include "source/shell/rcmp/rcmp.h"

struct GXRenderModeObj;

namespace Prism {
class Device;
class RenderContext;
} // namespace Prism

namespace RCMP {

class GCHW_VD : public VIDEO_DRIVER {
public:
    // `frame` gives the picture size only; `mode` the frame buffer the picture is first centred on.
    GCHW_VD(DECODER* decoder, FRAME* frame, const GXRenderModeObj* mode);
    ~GCHW_VD() override;
    GCHW_VD(const GCHW_VD&) = delete;
    GCHW_VD& operator=(const GCHW_VD&) = delete;

    void SetPosition(float x, float y, float z) override;
    void SetScale(float x, float y) override;
    void Draw(FRAME* frame) override;
    void ReDraw() override;

    static constexpr int kMaxSide = 1024;

    DECODER* m_pDecoder = nullptr;
    FRAME* m_pHeld = nullptr;
    float m_fWidth = 0.0f, m_fHeight = 0.0f;
    float m_fZ = 0.0f;
    float m_fX0 = 0.0f, m_fY0 = 0.0f, m_fX1 = 0.0f, m_fY1 = 0.0f;
    float m_fScaleX = 1.0f, m_fScaleY = 1.0f;
    const GXRenderModeObj* m_pRenderMode = nullptr;

private:
    void iDraw();
    bool Convert(); // the held frame into the next texture

    u8* m_pTexels[2] = {nullptr, nullptr};
    int m_iTexture = 1;         // the texture showing the converted frame
    bool m_bConverted = false;  // the held frame is in m_pTexels[m_iTexture]
    int m_iTexWidth = 0, m_iTexHeight = 0;
    GXTexObj m_TexObj{};
};

// The display for `decoder`'s frames of `frame`'s size, centred on the render context's frame buffer.
VIDEO_DRIVER* Prism_VD_create(DECODER* decoder, FRAME* frame, Prism::Device* device, Prism::RenderContext* context);

// --- the colour conversion -----------------------------------------------------------------------

// Per-sample contributions: R = Y + rFromV[v], G = Y + gFromU[u] + gFromV[v], B = Y + bFromU[u].
struct YUV_TABLES {
    s16 rFromV[256];
    s16 gFromU[256];
    s16 gFromV[256];
    s16 bFromU[256];
};
const YUV_TABLES& YUVTables();

// One pixel through the formula above (the reference the tables and the texture are checked against).
void YUVToRGB(int y, int u, int v, u8 rgb[3]);

// Converts w x h planes (w and h even) into an RGBA8 texture of ceil(w/4) x ceil(h/4) 64-byte tiles
// (32 bytes of alpha-red pairs, then 32 of green-blue pairs, texels row by row in each tile).
void ConvertYUVToRGBA8Tiled(const u8* y, const u8* u, const u8* v, int width, int height, u8* texels);
// Bytes of that texture.
u32 RGBA8TiledBytes(int width, int height);

} // namespace RCMP
