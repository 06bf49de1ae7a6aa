// The movie display: the YUV tables, the conversion into a tiled RGBA8 texture, placement, and the
// quad drawn through the graphics processor.

#include "source/shell/rcmp/gchw_vd.h"

#include "lib/prism/device.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/tar.h"
#include "lib/prism/tevstage.h"
#include "platform/bytes.h"
#include "platform/vi/vi.h"
#include "source/system/debugmsg.h"

#include <algorithm>

namespace RCMP {

// --- the colour conversion -----------------------------------------------------------------------

namespace {

// A palette value: truncated toward zero, computed in single precision as the palettes were.
int VDPaletteValue(float scale, int d, float offset) {
    // The conversion to int drops the fraction: 0.701 * 1 + 128 = 128.701 gives 128. With d in
    // -128..127 the four scale and offset pairs used below stay positive, so this is also rounding
    // down.
    return static_cast<int>(scale * static_cast<float>(d) + offset);
}

YUV_TABLES MakeYUVTables() {
    YUV_TABLES t{};
    for (int i = 0; i < 256; i++) {
        const int d = i - 128;
        const int va = VDPaletteValue(0.701f, d, 128.0f);
        const int vi = VDPaletteValue(-0.35705f, d, 85.333336f);
        const int ua = VDPaletteValue(-0.17205f, d, 42.666668f);
        const int ui = VDPaletteValue(0.886f, d, 128.0f);
        // For v = 255, va is 217 and the entry 178; for v = 0, va is 38 and the entry -180. The
        // doubling comes after the truncation, so moving it into the float expression would change
        // the colours.
        t.rFromV[i] = static_cast<s16>(2 * (va - 128));
        t.gFromU[i] = static_cast<s16>(2 * ua);
        // The whole -256 bias sits in this table, so gFromU[u] + gFromV[v] equals 2 * (ua + vi -
        // 128). At u = v = 128 that is 84 + (170 - 256) = -2.
        t.gFromV[i] = static_cast<s16>(2 * vi - 256);
        t.bFromU[i] = static_cast<s16>(2 * (ui - 128));
    }
    return t;
}

// Sums leave the byte range at both ends: luma 255 with v = 255 gives 433, luma 0 with v = 0 gives
// -180. A bare cast would wrap them.
u8 VDClamp(int v) {
    return static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

const YUV_TABLES& YUVTables() {
    // Built on the first call and shared afterwards; the language makes that first initialisation
    // thread-safe.
    static const YUV_TABLES tables = MakeYUVTables();
    return tables;
}

void YUVToRGB(int y, int u, int v, u8 rgb[3]) {
    const int va = VDPaletteValue(0.701f, v - 128, 128.0f);
    const int vi = VDPaletteValue(-0.35705f, v - 128, 85.333336f);
    const int ua = VDPaletteValue(-0.17205f, u - 128, 42.666668f);
    const int ui = VDPaletteValue(0.886f, u - 128, 128.0f);
    rgb[0] = VDClamp(y + 2 * (va - 128));
    rgb[1] = VDClamp(y + 2 * (ua + vi - 128));
    rgb[2] = VDClamp(y + 2 * (ui - 128));
}

u32 RGBA8TiledBytes(int width, int height) {
    // Each side rounds up to whole 4-texel tiles: 6 x 6 takes 2 x 2 tiles, 256 bytes.
    // ConvertYUVToRGBA8Tiled fills partial edge tiles completely, so its buffer must be this
    // large.
    return static_cast<u32>((width + 3) / 4) * static_cast<u32>((height + 3) / 4) * 64u;
}

void ConvertYUVToRGBA8Tiled(const u8* yPlane, const u8* uPlane, const u8* vPlane, int width, int height, u8* texels) {
    const YUV_TABLES& t = YUVTables();
    // Chroma rows are packed at exactly half the width, without padding, which is why the width
    // has to be even.
    const int chromaWidth = width / 2;
    u8* tile = texels;
    for (int ty = 0; ty < height; ty += 4)
        for (int tx = 0; tx < width; tx += 4, tile += 64) {
            for (int row = 0; row < 4; row++) {
                const int y = ty + row;
                u8* ar = tile + row * 8;
                // The green-blue half starts at byte 32 of the tile. Row 2, column 1 thus has
                // alpha and red at bytes 18 and 19, green and blue at 50 and 51.
                u8* gb = tile + 32 + row * 8;
                // Rows below the picture are cleared, not read, so the planes are not overrun and
                // no stale bytes stay in the tile. With height 6 these are rows 2 and 3 of the
                // last tiles.
                if (y >= height) {
                    std::fill(ar, ar + 8, u8{0});
                    std::fill(gb, gb + 8, u8{0});
                    continue;
                }
                const u8* ys = yPlane + static_cast<size_t>(y) * width;
                // Two luma rows share one chroma row: y = 4 and y = 5 both read row 2.
                const u8* us = uPlane + static_cast<size_t>(y / 2) * chromaWidth;
                const u8* vs = vPlane + static_cast<size_t>(y / 2) * chromaWidth;
                for (int col = 0; col < 4; col++) {
                    const int x = tx + col;
                    if (x >= width) {
                        ar[2 * col] = ar[2 * col + 1] = gb[2 * col] = gb[2 * col + 1] = 0;
                        continue;
                    }
                    const int luma = ys[x];
                    const int u = us[x / 2], v = vs[x / 2];
                    ar[2 * col] = 255;
                    ar[2 * col + 1] = VDClamp(luma + t.rFromV[v]);
                    gb[2 * col] = VDClamp(luma + t.gFromU[u] + t.gFromV[v]);
                    gb[2 * col + 1] = VDClamp(luma + t.bFromU[u]);
                }
            }
        }
}

// --- the display ----------------------------------------------------------------------------------

namespace {

// The picture's width and height (signed 16-bit in the shape header); 0, 0 without a frame.
void VDFrameSize(const FRAME* frame, int* width, int* height) {
    const u8* shape = frame != nullptr ? frame->GetShape() : nullptr;
    *width = shape != nullptr ? static_cast<s16>(load_be_u16(shape + 4)) : 0;
    *height = shape != nullptr ? static_cast<s16>(load_be_u16(shape + 6)) : 0;
}

// Sizes arrive signed, so a header value of 0xFFFF is -1 and fails the lower bound. Even sides are
// required because the chroma planes are exactly half as wide and high.
bool VDSizeDrawable(int width, int height) {
    return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0 && width <= GCHW_VD::kMaxSide &&
           height <= GCHW_VD::kMaxSide;
}

} // namespace

// Reads the size from `frame` without taking a hold on it; m_pHeld stays null until the first
// Draw.
GCHW_VD::GCHW_VD(DECODER* decoder, FRAME* frame, const GXRenderModeObj* mode) : m_pDecoder(decoder), m_pRenderMode(mode) {
    int w = 0, h = 0;
    VDFrameSize(frame, &w, &h);
    m_fWidth = static_cast<float>(w);
    m_fHeight = static_cast<float>(h);
    if (VDSizeDrawable(w, h)) {
        m_iTexWidth = w;
        m_iTexHeight = h;
        // Both buffers are sized once, for this picture size. A failed allocation is not reported
        // here; Convert finds the null pointer and nothing is drawn.
        for (u8*& texels : m_pTexels)
            texels = static_cast<u8*>(rcmp_sys.Alloc("VD::Texture", static_cast<int>(RGBA8TiledBytes(w, h)), 32));
    } else if (w != 0 || h != 0) {
        DebugMsg("GCHW_VD: a picture of %d x %d cannot be shown (even sides up to %d)\n", w, h, kMaxSide);
    }
    const int fbWidth = mode != nullptr ? mode->fbWidth : 0;
    const int fbHeight = mode != nullptr ? mode->efbHeight : 0;
    // A 320-wide picture in a 640-wide buffer starts at 160; one wider than the buffer starts at a
    // negative x. Without a mode the buffer counts as 0 x 0.
    m_fX0 = static_cast<float>((fbWidth - w) / 2);
    m_fY0 = static_cast<float>((fbHeight - h) / 2);
    m_fX1 = m_fX0 + m_fWidth;
    m_fY1 = m_fY0 + m_fHeight;
}

GCHW_VD::~GCHW_VD() {
    // The last held frame goes back here, so the decoder has to outlive the display.
    if (m_pHeld != nullptr && m_pDecoder != nullptr) m_pDecoder->ReleaseFrame(m_pHeld);
    m_pHeld = nullptr;
    for (u8*& texels : m_pTexels) {
        rcmp_sys.Free(texels);
        texels = nullptr;
    }
}

// Moves the top-left corner and derives the other from the current scale: x = 100, width 320,
// scale 2 gives m_fX1 = 740. SetScale recomputes the same corner, so the two may be called in
// either order.
void GCHW_VD::SetPosition(float x, float y, float z) {
    m_fZ = z;
    m_fX0 = x;
    m_fY0 = y;
    m_fX1 = x + m_fWidth * m_fScaleX;
    m_fY1 = y + m_fHeight * m_fScaleY;
}

// The top-left corner stays fixed, so a scaled picture is no longer centred unless SetPosition
// follows.
void GCHW_VD::SetScale(float x, float y) {
    m_fScaleX = x;
    m_fScaleY = y;
    m_fX1 = m_fX0 + m_fWidth * x;
    m_fY1 = m_fY0 + m_fHeight * y;
}

void GCHW_VD::Draw(FRAME* frame) {
    // Frames are compared by pointer: passing the held one again keeps the hold and the converted
    // texture. Null gives the held frame back and leaves nothing to draw.
    if (frame != m_pHeld) {
        if (m_pHeld != nullptr && m_pDecoder != nullptr) m_pDecoder->ReleaseFrame(m_pHeld);
        m_pHeld = frame;
        m_bConverted = false;
    }
    iDraw();
}

void GCHW_VD::ReDraw() {
    iDraw();
}

bool GCHW_VD::Convert() {
    int w = 0, h = 0;
    VDFrameSize(m_pHeld, &w, &h);
    // Flips between 0 and 1; m_iTexture starts at 1, so the first picture goes into texture 0.
    const int next = m_iTexture ^ 1;
    // A frame must match the size given at construction, since the buffers are not reallocated.
    // The null test also stops the case where both sizes are 0 x 0.
    if (w != m_iTexWidth || h != m_iTexHeight || m_pTexels[next] == nullptr) return false;
    const u8* shape = m_pHeld->GetShape();
    const u32 word = load_be_u32(shape + 12);
    const u8* yPlane = shape + ((word & 0x10000000u) ? load_be_u32(shape + 16) : 16u);
    // The planes follow each other without gaps: at 320 x 240, U starts 76800 bytes after Y and V
    // 19200 bytes after U.
    const u8* uPlane = yPlane + static_cast<size_t>(w) * h;
    const u8* vPlane = uPlane + static_cast<size_t>(w / 2) * (h / 2);
    ConvertYUVToRGBA8Tiled(yPlane, uPlane, vPlane, w, h, m_pTexels[next]);
    // Switched only once the conversion is complete, so a refused frame leaves the index alone.
    m_iTexture = next;
    return true;
}

void GCHW_VD::iDraw() {
    if (m_pHeld == nullptr) return;
    if (!m_bConverted) {
        // After a refusal m_bConverted stays false, so the next Draw or ReDraw tries again.
        if (!Convert()) return;
        m_bConverted = true;
    }

    // Copied before state.Use() changes the current state; saved.Use() at the end puts it back for
    // later drawing.
    const Prism::GeoPrimStateExtension saved = Prism::GeoPrimStateExtension::gCurrentState;
    Prism::GeoPrimState state;
    state.SetPrimitiveType(Prism::PT_QUADLIST);
    state.SetCullEnable(false);
    state.Use();
    GXSetCurrentMtx(GX_IDENTITY);
    Prism::GeoPrimStateExtension::SetCurrentVertex(0x5200, GX_DIRECT);
    // These three formats must match what the vertex loop sends: three floats, one packed colour,
    // two floats.
    Prism::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    Prism::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT7, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    Prism::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT7, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);

    // One stage: the texture modulated by the (white) vertex colour, not doubled.
    const int overColours = Prism::TevStages::gPS2StyleOverBrightColours;
    // The over-bright settings are static and would outlast this quad, so both are remembered here
    // and restored after GXEnd.
    const int overAlpha = Prism::TevStages::gPS2StyleOverBrightAlpha;
    Prism::TevStage::SetPS2StyleOverBright(false, false);
    Prism::TevStage stage;
    stage.Use(0);
    Prism::TevStage::SetNumActiveStages(1);
    Prism::TevStage::SetHardware();
    Prism::TARExtension::SetNumTexGens(1);
    Prism::TARExtension::SetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);
    GXSetNumChans(1);
    // Lighting is off and the material colour comes from the vertex, so the white sent below
    // reaches the stage unchanged.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);

    // Set up again on each draw because m_iTexture may have switched. The true picture size is
    // given, so the cleared padding in edge tiles lies outside the 0..1 coordinates.
    GXInitTexObj(&m_TexObj, m_pTexels[m_iTexture], static_cast<u16>(m_iTexWidth), static_cast<u16>(m_iTexHeight),
                 GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&m_TexObj, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&m_TexObj, GX_TEXMAP0);

    const u32 white = 0xFFFFFFFFu;
    GXBegin(GX_QUADS, GX_VTXFMT7, 4);
    const float corners[4][4] = {{m_fX0, m_fY0, 0.0f, 0.0f},
                                 {m_fX1, m_fY0, 1.0f, 0.0f},
                                 {m_fX1, m_fY1, 1.0f, 1.0f},
                                 {m_fX0, m_fY1, 0.0f, 1.0f}};
    // GX expects position, colour, texture coordinate in this order, and exactly the four vertices
    // announced to GXBegin.
    for (const auto& c : corners) {
        GXPosition3f32(c[0], c[1], m_fZ);
        GXColor1u32(white);
        GXTexCoord2f32(c[2], c[3]);
    }
    GXEnd();

    Prism::TevStage::SetPS2StyleOverBright(overColours != 0, overAlpha != 0);
    Prism::GeoPrimStateExtension::gStateInitialized = 0;
    saved.Use();
}

VIDEO_DRIVER* Prism_VD_create(DECODER* decoder, FRAME* frame, Prism::Device*, Prism::RenderContext* context) {
    void* xfb = nullptr;
    GXRenderModeObj* mode = nullptr;
    // Without a context `mode` stays null, which the constructor accepts.
    if (context != nullptr) context->GetXFBInformation(xfb, mode);
    return new GCHW_VD(decoder, frame, mode);
}

} // namespace RCMP
