// The rasteriser behind the command decoder: decoded state -> draw state, decoded vertices ->
// rasteriser vertices, copies into console memory.

#include "platform/gx/raster/executor.h"

#include "platform/gx/gx_host.h"
#include "platform/os/host.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace gx::raster {

namespace {

// Prints a warning the first time a given bit is seen. Each kind of problem needs its own bit, or
// one would silence another; later values of the same kind are not printed.
void report_once(u32 bit, const char* what, u32 value) {
    static u32 reported = 0;
    if (reported & bit) return;
    reported |= bit;
    platform::host_error("gx raster: %s %u out of range; using a safe substitute\n", what, value);
}

// A code inside [0, count) converts; anything else is reported once and replaced.
template <typename E> E code(u32 v, u32 count, E fallback, u32 bit, const char* what) {
    if (v < count) return static_cast<E>(v);
    report_once(bit, what, v);
    return fallback;
}

// The valid codes are listed singly because fog types are not consecutive numbers, so a simple
// upper limit would let wrong ones through.
GXFogType fog_type(u32 v) {
    switch (v) {
    case GX_FOG_NONE:
    case GX_FOG_PERSP_LIN:
    case GX_FOG_PERSP_EXP:
    case GX_FOG_PERSP_EXP2:
    case GX_FOG_PERSP_REVEXP:
    case GX_FOG_PERSP_REVEXP2:
    case GX_FOG_ORTHO_LIN:
    case GX_FOG_ORTHO_EXP:
    case GX_FOG_ORTHO_EXP2:
    case GX_FOG_ORTHO_REVEXP:
    case GX_FOG_ORTHO_REVEXP2:
        return static_cast<GXFogType>(v);
    default:
        report_once(1u << 10, "fog type", v);
        return GX_FOG_NONE;
    }
}

// Accepts add, subtract and the eight comparison codes. The gap from 2 to 7 is reported and
// becomes addition.
u8 tev_op(u32 v) {
    if (v <= GX_TEV_SUB || (v >= 8 && v <= 15)) return static_cast<u8>(v);
    report_once(1u << 11, "texture-environment operation", v);
    return GX_TEV_ADD;
}

// Converts one combiner, either the colour or the alpha half of a stage. The four inputs are
// written through the address of a, so TevCombiner must keep a, b, c and d next to each other in
// that order.
void combiner(TevCombiner& out, const u8* in, u8 op, u8 bias, u8 scale, bool clamp, u8 dest, bool alpha) {
    for (u32 k = 0; k < 4; ++k) {
        // Colour inputs have sixteen selectors and alpha inputs eight, hence the different masks.
        const u8 arg = alpha ? static_cast<u8>(in[k] & 7) : static_cast<u8>(in[k] & 15);
        (&out.a)[k] = arg;
    }
    out.op = tev_op(op);
    // Bias 3 selects the comparison modes on the hardware; the operation carries them here.
    out.bias = bias <= GX_TB_SUBHALF ? static_cast<GXTevBias>(bias) : GX_TB_ZERO;
    out.scale = static_cast<GXTevScale>(scale & 3);
    out.clamp = clamp;
    out.dest = static_cast<u8>(dest & 3);
}

// Converts the lighting controls of one channel. Unknown diffuse or attenuation codes are reported
// and switch that function off.
void channel(ChannelCtrl& out, const GxChannelCtrl& in) {
    out.lighting = in.lighting;
    out.ambFromVertex = in.ambSrc == GX_SRC_VTX;
    out.matFromVertex = in.matSrc == GX_SRC_VTX;
    out.lightMask = in.lightMask;
    out.diffuse = code<GXDiffuseFn>(in.diffuseFn, 3, GX_DF_NONE, 1u << 12, "diffuse function");
    out.attn = code<GXAttnFn>(in.attnFn, 3, GX_AF_NONE, 1u << 13, "attenuation function");
}

void colour4(u8* out, const GxColor8& c) {
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

} // namespace

RasterExecutor::RasterExecutor() {
    // The rasteriser ignores draws until it has a target, so this must come before the first one.
    m_raster.set_target(&m_efb);
    m_xf.load_identities();
}

// Brings the frame buffer to the decoded pixel format. Draws and copies call it first, because the
// format decides how colour and depth are quantised. An unknown format is reported and the
// previous one stays in force.
void RasterExecutor::set_pixel_format(const GxPipelineState& st) {
    if (st.pixelFmt <= GX_PF_RGB565_Z16) {
        if (m_efb.format() != st.pixelFmt) m_efb.set_format(static_cast<GXPixelFmt>(st.pixelFmt));
    } else {
        report_once(1u << 14, "pixel format", st.pixelFmt);
    }
}

// Translates the decoded pipeline state into the form the pixel paths read. Codes are masked,
// limited or replaced here, so the drawing code can use them as enumerations and array indexes.
void RasterExecutor::map_state(const GxPipelineState& in, DrawState& s) {
    // The matrix memories are copied as raw blocks, so a size change on either side must stop the
    // build.
    static_assert(sizeof m_xf.posTex == sizeof in.mtxMem && sizeof m_xf.normal == sizeof in.nrmMem &&
                  sizeof m_xf.post == sizeof in.postMem);
    std::memcpy(m_xf.posTex, in.mtxMem, sizeof m_xf.posTex);
    std::memcpy(m_xf.normal, in.nrmMem, sizeof m_xf.normal);
    std::memcpy(m_xf.post, in.postMem, sizeof m_xf.post);
    // The draw state points at the executor's own matrices, so it stays correct only until the
    // next call overwrites them.
    s.xf = &m_xf;
    std::memcpy(s.projection, in.projection.params, sizeof s.projection);
    s.projectionType = in.projection.type == GX_PERSPECTIVE ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC;
    s.posMatrix = in.posMtxIdx;
    s.viewport = {in.viewport.left,   in.viewport.top,   in.viewport.width,
                  in.viewport.height, in.viewport.nearZ, in.viewport.farZ};
    // Width and height become exclusive right and bottom edges: left 10 with width 20 gives right
    // 30, and column 29 is the last one drawn.
    s.scissor = {in.scissor.left, in.scissor.top, in.scissor.left + in.scissor.width,
                 in.scissor.top + in.scissor.height};
    s.cull = static_cast<GXCullMode>(in.cullMode & 3);

    s.numChans = std::min<u8>(in.numChans, 2);
    // The draw state keeps the colour and alpha of each channel side by side, in the order colour
    // 0, alpha 0, colour 1, alpha 1.
    channel(s.chan[0], in.chan[GX_CHAN_COLOR0]);
    channel(s.chan[1], in.chan[GX_CHAN_ALPHA0]);
    channel(s.chan[2], in.chan[GX_CHAN_COLOR1]);
    channel(s.chan[3], in.chan[GX_CHAN_ALPHA1]);
    for (u32 i = 0; i < 2; ++i) {
        colour4(s.ambColour[i], in.ambColor[i]);
        colour4(s.matColour[i], in.matColor[i]);
    }
    for (u32 i = 0; i < 8; ++i) {
        const GxLight& l = in.lights[i];
        Light& o = s.lights[i];
        std::copy(l.pos, l.pos + 3, o.pos);
        std::copy(l.dir, l.dir + 3, o.dir);
        std::copy(l.a, l.a + 3, o.cosAtt);
        std::copy(l.k, l.k + 3, o.distAtt);
        colour4(o.colour, l.color);
    }

    s.numTexGens = std::min<u8>(in.numTexGens, 8);
    for (u32 i = 0; i < 8; ++i) {
        const GxTexGen& g = in.texGen[i];
        TexGen& o = s.texGen[i];
        // The accepted range ends at GX_TG_SRTG, so the count passed is one more than that code.
        o.type = code<GXTexGenType>(g.type, GX_TG_SRTG + 1, GX_TG_MTX2x4, 1u << 15, "texture generator type");
        o.source = g.src;
        o.matrix = g.mtx;
        o.normalise = g.normalize;
        o.postMatrix = g.postMtx;
    }

    s.numTevStages = static_cast<u8>(std::clamp<u32>(in.numTevStages, 1, 16));
    // All maps start without a texture, and only those that an active stage samples are looked up
    // further down. Unused maps thus cost no texture lookup.
    for (u32 i = 0; i < 8; ++i)
        s.texMaps[i].texture = nullptr;
    bool mapUsed[8] = {};
    for (u32 i = 0; i < s.numTevStages; ++i) {
        const GxTevStage& t = in.tev[i];
        TevStage& o = s.tev[i];
        combiner(o.color, t.colorIn, t.colorOp, t.colorBias, t.colorScale, t.colorClamp, t.colorOut, false);
        combiner(o.alpha, t.alphaIn, t.alphaOp, t.alphaBias, t.alphaScale, t.alphaClamp, t.alphaOut, true);
        o.texCoord = t.texCoord < 8 ? t.texCoord : 0xFF;
        // Sampling needs the enable flag, a valid map and a valid coordinate together. If one is
        // lacking the map becomes 0xFF, which the pixel path treats as no texture.
        o.texMap = t.texEnable && t.texMap < 8 && t.texCoord < 8 ? t.texMap : 0xFF;
        if (o.texMap < 8) mapUsed[o.texMap] = true;
        // Channels other than the two colour pairs are turned into the zero channel, whose
        // rasterised colour is black with zero alpha.
        o.channel =
            t.channel == GX_COLOR0A0 || t.channel == GX_COLOR1A1 ? t.channel : static_cast<u8>(GX_COLOR_ZERO);
        o.kcsel = static_cast<u8>(t.kColorSel & 31);
        o.kasel = static_cast<u8>(t.kAlphaSel & 31);
        o.rasSwap = static_cast<u8>(t.rasSwap & 3);
        o.texSwap = static_cast<u8>(t.texSwap & 3);
    }
    for (u32 i = 0; i < 8; ++i) {
        // Skipped maps keep an unset sampler. That does no harm, as no active stage refers to
        // them.
        if (!mapUsed[i]) continue;
        const GxTexMap& m = in.texMap[i];
        TexMap& o = s.texMaps[i];
        o.texture = m_textures.lookup(in, i);
        o.sampler.wrapS = code<GXTexWrapMode>(m.wrapS, 3, GX_CLAMP, 1u << 16, "wrap mode");
        o.sampler.wrapT = code<GXTexWrapMode>(m.wrapT, 3, GX_CLAMP, 1u << 16, "wrap mode");
        o.sampler.minFilter = code<GXTexFilter>(m.minFilter, 6, GX_LINEAR, 1u << 17, "texture filter");
        // Magnification has no mipmap modes, so anything but nearest becomes linear.
        o.sampler.magFilter = m.magFilter == GX_NEAR ? GX_NEAR : GX_LINEAR;
        o.sampler.minLod = m.minLod;
        o.sampler.maxLod = m.maxLod;
        o.sampler.lodBias = m.lodBias;
    }
    for (u32 r = 0; r < 4; ++r) {
        const GxColor10& c = in.tevReg[r];
        // The registers are copied without limiting them to bytes, since the combiners work with
        // signed values in their d input.
        s.tevRegs[r][0] = c.r, s.tevRegs[r][1] = c.g, s.tevRegs[r][2] = c.b, s.tevRegs[r][3] = c.a;
        colour4(s.konst[r], in.kColor[r]);
        const GxSwapTable& w = in.swapTable[r];
        s.swapTable[r][0] = w.r & 3, s.swapTable[r][1] = w.g & 3, s.swapTable[r][2] = w.b & 3,
        s.swapTable[r][3] = w.a & 3;
    }

    const GxAlphaCompare& ac = in.alphaCompare;
    // The masks are as wide as the codes: three bits cover the eight comparisons and two bits the
    // four ways to join them, so no fallback is needed.
    s.alphaComp0 = static_cast<GXCompare>(ac.comp0 & 7);
    s.alphaComp1 = static_cast<GXCompare>(ac.comp1 & 7);
    s.alphaRef0 = ac.ref0, s.alphaRef1 = ac.ref1;
    s.alphaOp = static_cast<GXAlphaOp>(ac.op & 3);
    s.zEnable = in.zMode.enable;
    s.zFunc = static_cast<GXCompare>(in.zMode.func & 7);
    s.zUpdate = in.zMode.update;
    s.zCompBeforeTex = in.zCompBeforeTex;
    s.blendMode = static_cast<GXBlendMode>(in.blend.mode & 3);
    s.blendSrc = static_cast<u8>(in.blend.src & 7);
    s.blendDst = static_cast<u8>(in.blend.dst & 7);
    s.logicOp = static_cast<u8>(in.blend.logicOp & 15);
    s.colourUpdate = in.colorUpdate;
    s.alphaUpdate = in.alphaUpdate;

    const GxFog& f = in.fog;
    s.fog.type = fog_type(f.type);
    s.fog.start = f.startZ, s.fog.end = f.endZ, s.fog.nearZ = f.nearZ, s.fog.farZ = f.farZ;
    s.fog.colour[0] = f.color.r, s.fog.colour[1] = f.color.g, s.fog.colour[2] = f.color.b;
    s.fog.rangeAdjust = f.rangeAdjust;
    s.fog.rangeCentre = f.rangeCenter;
    std::copy(f.rangeTable, f.rangeTable + 10, s.fog.rangeTable);
}

// Draws one batch: the format is set, the state translated, the vertices converted, and the whole
// handed to the fast or the reference path. The steps keep this order because vertex conversion
// compares against the matrix indexes in the translated state.
void RasterExecutor::draw(const GxPipelineState& state, GXPrimitive prim, const DecodedVertex* vertices,
                          u32 count) {
    // Nothing is changed on this exit, not even the pixel format; the next draw or copy sets it.
    if (m_skipDraws || !vertices || count == 0) return;
    if (!gx_is_primitive(prim)) {
        report_once(1u << 18, "primitive", prim);
        return;
    }
    set_pixel_format(state);
    DrawState s;
    map_state(state, s);
    // The vertex array belongs to the executor, so its storage is reused from draw to draw.
    m_vertices.resize(count);
    // The two vertex forms share the layout of their leading attributes (position, normal, binormal,
    // tangent, colours, texture coordinates): those move as one block.
    static_assert(offsetof(Vertex, pos) == offsetof(DecodedVertex, pos) &&
                  offsetof(Vertex, nrm) == offsetof(DecodedVertex, nrm) &&
                  offsetof(Vertex, binrm) == offsetof(DecodedVertex, binrm) &&
                  offsetof(Vertex, tangent) == offsetof(DecodedVertex, tangent) &&
                  offsetof(Vertex, colour) == offsetof(DecodedVertex, clr) && sizeof(GxColor8) == 4 &&
                  offsetof(Vertex, tex) == offsetof(DecodedVertex, tex) &&
                  offsetof(Vertex, tex) + sizeof(Vertex::tex) == offsetof(Vertex, posMatrix) &&
                  sizeof(Vertex::tex) == sizeof(DecodedVertex::tex));
    // The shared block ends where posMatrix begins. A field added before it must also appear in
    // DecodedVertex at the same offset, as the assertion above demands.
    constexpr size_t shared = offsetof(Vertex, posMatrix);
    // A vertex's matrix index equal to the draw's current one reads as "the current matrix" (0xFF):
    // the same rows, resolved once per draw instead of once per vertex.
    u8 genMatrix[8];
    for (u32 t = 0; t < 8; ++t)
        genMatrix[t] = s.texGen[t].matrix;
    // The eight one-byte indexes are held in a single integer so that the loop can compare them
    // all at once.
    u64 current;
    std::memcpy(&current, genMatrix, sizeof current);
    const u32 white = ~0u;
    for (u32 i = 0; i < count; ++i) {
        const DecodedVertex& d = vertices[i];
        Vertex& v = m_vertices[i];
        std::memcpy(static_cast<void*>(&v), &d, shared);
        // A colour the vertex format does not carry reads as opaque white.
        if (!(d.attrs & (1u << GX_VA_CLR0))) std::memcpy(v.colour[0], &white, 4);
        if (!(d.attrs & (1u << GX_VA_CLR1))) std::memcpy(v.colour[1], &white, 4);
        v.posMatrix = d.pnmtxIdx == s.posMatrix ? u8(0xFF) : d.pnmtxIdx;
        u64 own;
        std::memcpy(&own, d.texMtxIdx, sizeof own);
        // Bytes equal to the current index become 0xFF, the others stay.
        const u64 diff = own ^ current;
        // Marks with 0x80 each byte of diff that is zero. Adding 0x7F to the low seven bits sets
        // the top bit unless they are all zero, and the OR brings in the original top bit. A byte
        // 0x00 gives 0x7F, inverted and masked 0x80; a byte 0x03 gives 0x82 and ends as 0. No sum
        // exceeds 0xFE, so no carry reaches the next byte.
        const u64 zero = ~(((diff & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | diff) & 0x8080808080808080ull;
        // The shift turns each 0x80 into 1 and the product turns that into 0xFF, which again stays
        // within its own byte.
        own |= (zero >> 7) * 0xFF;
        std::memcpy(v.texMatrix, &own, sizeof own);
    }
    if (m_reference)
        m_raster.draw_reference(s, prim, m_vertices.data(), count);
    else
        m_raster.draw(s, prim, m_vertices.data(), count);
}

// Resets the copied area to the clear colour and depth. The rectangle is clipped by fill, and the
// draw state's colour, alpha and depth masks are not consulted.
void RasterExecutor::clear_copied(const GxCopySettings& c, u32 left, u32 top, u32 width, u32 height) {
    const Texel colour = tex::pack_rgba(c.clearColor.r, c.clearColor.g, c.clearColor.b, c.clearColor.a);
    const u32 z = c.clearZ & DEPTH_MAX;
    m_efb.fill(left, top, width, height, &colour, &z);
}

// Copies an area of the frame buffer out as a display image and then clears it if asked. A refused
// copy is reported but does not stop the clear.
void RasterExecutor::copyDisplay(const GxPipelineState& state, const GxCopyRequest& request) {
    set_pixel_format(state);
    const GxCopySettings& c = state.copy;
    DisplayCopy dc;
    dc.srcLeft = c.dispSrcLeft, dc.srcTop = c.dispSrcTop, dc.srcWidth = c.dispSrcWidth,
    dc.srcHeight = c.dispSrcHeight;
    dc.dstStride = c.dispDstWidth;
    dc.yScale = c.yScale;
    dc.lines = c.xfbLines;
    dc.gamma = c.gamma;
    dc.clampMode = c.clamp;
    dc.vfilterEnable = c.vfilterEnable;
    std::copy(c.vfilter, c.vfilter + 7, dc.vfilter);
    // Dropping comes first: it only checks that the copy would be accepted, so a bad request is
    // still reported although no pixels are copied. Deferral is considered next, and otherwise the
    // copy is done directly.
    const bool copied = m_dropDisplayCopies    ? display_copy_accepted(dc, request.dest, request.destBytes)
                        : m_deferDisplayCopies ? copy_display_deferred(m_efb, dc, request.dest, request.destBytes)
                                               : copy_display(m_efb, dc, request.dest, request.destBytes);
    if (!copied)
        report_once(1u << 19, "display copy refused: geometry does not fit, source height", c.dispSrcHeight);
    // The clear must follow the copy, since it overwrites the very pixels the copy reads.
    if (request.clear) clear_copied(c, c.dispSrcLeft, c.dispSrcTop, c.dispSrcWidth, c.dispSrcHeight);
}

// Writes an area of the frame buffer as texture data into the requested memory. As with display
// copies, the clear runs afterwards and also after a refusal.
void RasterExecutor::copyTexture(const GxPipelineState& state, const GxCopyRequest& request) {
    set_pixel_format(state);
    const GxCopySettings& c = state.copy;
    TextureCopy tc;
    tc.srcLeft = c.texSrcLeft, tc.srcTop = c.texSrcTop, tc.srcWidth = c.texSrcWidth,
    tc.srcHeight = c.texSrcHeight;
    tc.format = c.texFormat;
    tc.mipmap = c.texMipmap;
    if (!copy_texture(m_efb, tc, request.dest, request.destBytes))
        report_once(1u << 20, "texture copy refused: format or size does not fit, format", c.texFormat);
    if (request.clear) clear_copied(c, c.texSrcLeft, c.texSrcTop, c.texSrcWidth, c.texSrcHeight);
    // The copy wrote texel memory that cached textures may show.
    m_textures.invalidate();
}

// The executor is created on the first call and lives until the program ends, so the registered
// pointer stays valid. Further calls register the same object again.
RasterExecutor& install() {
    static RasterExecutor executor;
    platform::gx_set_executor(&executor);
    return executor;
}

} // namespace gx::raster
