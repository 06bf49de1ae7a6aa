/*
 * Builds the inputs for rasteriser tests and turns the results into something comparable. A test
 * starts from a pixel-space draw state, optionally switches its first stage to texturing, draws
 * packed-colour vertices, then reads the frame buffer back as bytes for the golden comparison. The
 * state and its texture map hold plain pointers, so the caller's XfMemory and Texture must outlive
 * every draw that uses them.
 */
#include <gtest/gtest.h>

#include "tests/raster/raster_fixture.h"

#include "platform/image/png_io.h"
#include "tests/support/golden_image.h"
#include "tools/texture/texture_writer.h"

#include <cmath>

namespace raster_test {

void ortho_params(f32 t, f32 b, f32 l, f32 r, f32 n, f32 f, f32* p) {
    p[0] = 2.0f / (r - l);
    p[1] = -(r + l) / (r - l);
    p[2] = 2.0f / (t - b);
    p[3] = -(t + b) / (t - b);
    // Depth runs from -1 at the near plane to 0 at the far plane, not from -1 to 1.
    p[4] = -1.0f / (f - n);
    p[5] = -f / (f - n);
}

void perspective_params(f32 fovY, f32 aspect, f32 n, f32 f, f32* p) {
    const f32 cot = 1.0f / std::tan(fovY * 0.5f * 3.14159265f / 180.0f);
    p[0] = cot / aspect;
    // The offsets are zero because the view is symmetric about its axis.
    p[1] = 0;
    p[2] = cot;
    p[3] = 0;
    p[4] = -n / (f - n);
    p[5] = -(f * n) / (f - n);
}

DrawState pixel_state(XfMemory& xf, u32 w, u32 h) {
    // Whatever the caller had loaded into xf is discarded.
    xf = XfMemory();
    xf.load_identities();
    xf.posTex[0] = xf.posTex[5] = xf.posTex[10] = 1.0f;
    xf.normal[0] = xf.normal[4] = xf.normal[8] = 1.0f;
    DrawState s;
    s.xf = &xf;
    s.projectionType = GX_ORTHOGRAPHIC;
    // With near 0 and far -1 the depth terms become 1 and -1, so z 0 gives -1 and z 1 gives 0,
    // which the viewport spreads over 0..1. Top 0 and bottom h make y grow downwards.
    ortho_params(0, static_cast<f32>(h), 0, static_cast<f32>(w), 0, -1, s.projection);
    s.viewport = {0, 0, static_cast<f32>(w), static_cast<f32>(h), 0, 1};
    s.scissor = {0, 0, static_cast<s32>(w), static_cast<s32>(h)};
    s.numChans = 1;
    s.chan[0].matFromVertex = true;
    s.chan[1].matFromVertex = true;
    s.numTevStages = 1;
    TevStage& st = s.tev[0];
    st.channel = GX_COLOR0A0;
    // A stage computes d + (1 - c) * a + c * b; with only d set, the rasterised colour passes
    // unchanged.
    st.color = {GX_CC_ZERO, GX_CC_ZERO,    GX_CC_ZERO, GX_CC_RASC, GX_TEV_ADD,
                GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
    st.alpha = {GX_CA_ZERO, GX_CA_ZERO,    GX_CA_ZERO, GX_CA_RASA, GX_TEV_ADD,
                GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
    s.zEnable = false;
    return s;
}

void modulate_texture(DrawState& s, const Texture* texture) {
    // Raises the count to one but keeps a larger count already set.
    s.numTexGens = std::max<u8>(s.numTexGens, 1);
    s.texGen[0] = TexGen();
    s.texMaps[0].texture = texture;
    TevStage& st = s.tev[0];
    st.texCoord = 0;
    st.texMap = 0;
    // With a and d zero the sum reduces to c * b, rasterised colour times texel.
    st.color = {GX_CC_ZERO, GX_CC_TEXC,    GX_CC_RASC, GX_CC_ZERO, GX_TEV_ADD,
                GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
    st.alpha = {GX_CA_ZERO, GX_CA_TEXA,    GX_CA_RASA, GX_CA_ZERO, GX_TEV_ADD,
                GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
}

Vertex vtx(f32 x, f32 y, f32 z, u32 rgba, f32 s, f32 t) {
    Vertex v;
    v.pos[0] = x, v.pos[1] = y, v.pos[2] = z;
    // Red is the top byte: 0xFF8000FF gives 255, 128, 0, 255.
    v.colour[0][0] = static_cast<u8>(rgba >> 24);
    v.colour[0][1] = static_cast<u8>(rgba >> 16);
    v.colour[0][2] = static_cast<u8>(rgba >> 8);
    v.colour[0][3] = static_cast<u8>(rgba);
    v.tex[0][0] = s, v.tex[0][1] = t;
    return v;
}

Texture texture_from_rgba(u32 format, u32 w, u32 h, const std::vector<u8>& rgba, u32 levels) {
    Texture t;
    t.allocate(w, h, levels);
    const auto bytes = tools::texture::encode_mipmapped(format, w, h, rgba.data(), levels);
    for (u32 i = 0; i < t.levels; ++i) {
        const u64 off = gx::tex::level_offset(format, w, h, i);
        // A refused level marks the test as failed, but the loop goes on and the texture is still
        // returned.
        EXPECT_TRUE(gx::tex::decode_level(bytes.data() + off, bytes.size() - off, format,
                                          gx::tex::level_side(w, i), gx::tex::level_side(h, i),
                                          t.texels.data() + t.offset[i]));
    }
    return t;
}

std::vector<u8> capture(const Efb& efb, u32 w, u32 h) {
    std::vector<u8> out(static_cast<size_t>(w) * h * 4);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const Texel c = efb.colour(x, y);
            u8* p = &out[4 * (static_cast<size_t>(y) * w + x)];
            p[0] = static_cast<u8>(gx::tex::texel_r(c));
            p[1] = static_cast<u8>(gx::tex::texel_g(c));
            p[2] = static_cast<u8>(gx::tex::texel_b(c));
            p[3] = 255;
        }
    return out;
}

::testing::AssertionResult matches_golden(const std::string& name, u32 w, u32 h, const std::vector<u8>& rgba,
                                          int tolerance) {
    // Goldens are stored as RGB: the frame buffer's alpha is not part of the picture.
    std::vector<u8> rgb(static_cast<size_t>(w) * h * 3);
    // The size check stops at the end of a short image, leaving the remaining pixels black.
    for (size_t i = 0; i < static_cast<size_t>(w) * h && 4 * i + 3 <= rgba.size(); ++i)
        std::copy(&rgba[4 * i], &rgba[4 * i + 3], &rgb[3 * i]);
    return shooter_test::MatchesGoldenRgb("raster", name, w, h, rgb, {tolerance, 0});
}

} // namespace raster_test
