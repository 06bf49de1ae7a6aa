// The vertex pipeline: position and normal transform, projection, lighting channels and texture
// coordinate generation. Shared by the fast and the reference pixel paths.

#include "platform/gx/raster/raster_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gx::raster {

void XfMemory::load_identities() {
    f32* m = posTex + 60 * 4;
    std::memset(m, 0, 12 * sizeof(f32));
    m[0] = m[5] = m[10] = 1.0f;
    f32* p = post + (125 - 64) * 4;
    std::memset(p, 0, 12 * sizeof(f32));
    p[0] = p[5] = p[10] = 1.0f;
}

namespace detail {

namespace {

// Row r of a 4-wide matrix memory of 64 rows, wrapping as the hardware's 6-bit row index does.
const f32* row4(const f32* mem, u32 r) {
    return mem + (r & 63) * 4;
}

void mul34(const f32* mem, u32 row, const f32* v, f32* out, u32 rows) {
    for (u32 i = 0; i < rows; ++i) {
        const f32* m = row4(mem, row + i);
        out[i] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2] + m[3] * v[3];
    }
}

f32 dot3(const f32* a, const f32* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool stage_reads_channel(const TevStage& st) {
    auto rc = [](u8 a) { return a == GX_CC_RASC || a == GX_CC_RASA; };
    auto ra = [](u8 a) { return a == GX_CA_RASA; };
    return rc(st.color.a) || rc(st.color.b) || rc(st.color.c) || rc(st.color.d) || ra(st.alpha.a) ||
           ra(st.alpha.b) || ra(st.alpha.c) || ra(st.alpha.d);
}

bool stage_reads_texture(const TevStage& st) {
    auto tc = [](u8 a) { return a == GX_CC_TEXC || a == GX_CC_TEXA; };
    auto ta = [](u8 a) { return a == GX_CA_TEXA; };
    return tc(st.color.a) || tc(st.color.b) || tc(st.color.c) || tc(st.color.d) || ta(st.alpha.a) ||
           ta(st.alpha.b) || ta(st.alpha.c) || ta(st.alpha.d);
}

// Lights one channel component set: colour (rgb) when `alpha` is false, else alpha only.
void light_channel(const DrawState& s, const ChannelCtrl& ctrl, u32 pair, bool alpha, const Vertex& v,
                   const f32* viewPos, const f32* normal, f32* out) {
    const u32 first = alpha ? 3 : 0, last = alpha ? 4 : 3;
    const u8* vc = v.colour[pair];
    const u8* mat = ctrl.matFromVertex ? vc : s.matColour[pair];
    if (!ctrl.lighting) {
        for (u32 c = first; c < last; ++c)
            out[c] = mat[c];
        return;
    }
    const u8* amb = ctrl.ambFromVertex ? vc : s.ambColour[pair];
    f32 lit[4];
    for (u32 c = first; c < last; ++c)
        lit[c] = amb[c];
    for (u32 i = 0; i < 8; ++i) {
        if (!(ctrl.lightMask & (1u << i))) continue;
        const Light& l = s.lights[i];
        f32 L[3] = {l.pos[0] - viewPos[0], l.pos[1] - viewPos[1], l.pos[2] - viewPos[2]};
        f32 att = 1.0f;
        if (ctrl.attn == GX_AF_SPEC) {
            // Directional light with a half-angle vector: the position holds the direction.
            L[0] = l.pos[0], L[1] = l.pos[1], L[2] = l.pos[2];
            const f32 len = std::sqrt(dot3(L, L));
            if (len > 0) L[0] /= len, L[1] /= len, L[2] /= len;
            const f32 c = dot3(normal, l.dir);
            if (c <= 0) {
                att = 0;
            } else {
                const f32 num = l.cosAtt[0] + l.cosAtt[1] * c + l.cosAtt[2] * c * c;
                const f32 den = l.distAtt[0] + l.distAtt[1] * c + l.distAtt[2] * c * c;
                att = den > 0 ? std::max(0.0f, num) / den : 0.0f;
            }
        } else {
            const f32 dist = std::sqrt(dot3(L, L));
            if (dist > 0) L[0] /= dist, L[1] /= dist, L[2] /= dist;
            if (ctrl.attn == GX_AF_SPOT) {
                const f32 c = -dot3(L, l.dir);
                const f32 num = std::max(0.0f, l.cosAtt[0] + l.cosAtt[1] * c + l.cosAtt[2] * c * c);
                const f32 den = l.distAtt[0] + l.distAtt[1] * dist + l.distAtt[2] * dist * dist;
                att = den > 0 ? num / den : 0.0f;
            }
        }
        f32 diff = 1.0f;
        if (ctrl.diffuse == GX_DF_SIGN)
            diff = dot3(normal, L);
        else if (ctrl.diffuse == GX_DF_CLAMP)
            diff = std::max(0.0f, dot3(normal, L));
        const f32 k = diff * att;
        if (!(k == k)) continue;
        for (u32 c = first; c < last; ++c)
            lit[c] += l.colour[c] * k;
    }
    for (u32 c = first; c < last; ++c) {
        const f32 lc = std::min(255.0f, std::max(0.0f, lit[c]));
        out[c] = mat[c] * lc / 255.0f;
    }
}

} // namespace

AttrLayout make_layout(const DrawState& s) {
    AttrLayout l;
    const u32 stages = std::min<u32>(std::max<u32>(s.numTevStages, 1), 16);
    for (u32 i = 0; i < stages; ++i) {
        const TevStage& st = s.tev[i];
        if (stage_reads_channel(st)) {
            if (st.channel == GX_COLOR0A0 && s.numChans >= 1 && l.colour[0] < 0) {
                l.colour[0] = static_cast<s32>(l.count);
                l.count += 4;
            } else if (st.channel == GX_COLOR1A1 && s.numChans >= 2 && l.colour[1] < 0) {
                l.colour[1] = static_cast<s32>(l.count);
                l.count += 4;
            }
        }
        if (stage_reads_texture(st) && st.texMap < 8 && st.texCoord < 8 && st.texCoord < s.numTexGens &&
            l.tex[st.texCoord] < 0) {
            l.tex[st.texCoord] = static_cast<s32>(l.count);
            l.projective[st.texCoord] = s.texGen[st.texCoord].type == GX_TG_MTX3x4;
            if (s.xf) {
                static const f32 identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
                const u32 row = (static_cast<u32>(s.texGen[st.texCoord].postMatrix) - 64) & 63;
                l.postIdentity[st.texCoord] =
                    row <= 61 && std::memcmp(s.xf->post + row * 4, identity, sizeof identity) == 0;
            }
            l.count += 3;
        }
    }
    return l;
}

void process_vertex(const DrawState& s, const AttrLayout& layout, const Vertex& v, ClipVertex& out) {
    const XfMemory& xf = *s.xf;
    const u32 pm = v.posMatrix != 0xFF ? v.posMatrix : s.posMatrix;

    const f32 p4[4] = {v.pos[0], v.pos[1], v.pos[2], 1.0f};
    f32 eye[3];
    mul34(xf.posTex, pm, p4, eye, 3);

    const f32* p = s.projection;
    if (s.projectionType == GX_PERSPECTIVE) {
        out.x = p[0] * eye[0] + p[1] * eye[2];
        out.y = p[2] * eye[1] + p[3] * eye[2];
        out.z = p[4] * eye[2] + p[5];
        out.w = -eye[2];
    } else {
        out.x = p[0] * eye[0] + p[1];
        out.y = p[2] * eye[1] + p[3];
        out.z = p[4] * eye[2] + p[5];
        out.w = 1.0f;
    }

    const bool needNormal = (layout.colour[0] >= 0 && (s.chan[0].lighting || s.chan[1].lighting)) ||
                            (layout.colour[1] >= 0 && (s.chan[2].lighting || s.chan[3].lighting));
    f32 normal[3] = {0, 0, 1};
    if (needNormal) {
        const f32* n = xf.normal + (pm & 31) * 3;
        for (u32 i = 0; i < 3; ++i)
            normal[i] = n[3 * i] * v.nrm[0] + n[3 * i + 1] * v.nrm[1] + n[3 * i + 2] * v.nrm[2];
    }

    for (u32 pair = 0; pair < 2; ++pair) {
        if (layout.colour[pair] < 0) continue;
        f32* c = out.attr + layout.colour[pair];
        const ChannelCtrl& cc = s.chan[2 * pair];
        const ChannelCtrl& ac = s.chan[2 * pair + 1];
        if (!cc.lighting && !ac.lighting) {
            // Unlit: the material colours pass through.
            const u8* mc = cc.matFromVertex ? v.colour[pair] : s.matColour[pair];
            const u8* ma = ac.matFromVertex ? v.colour[pair] : s.matColour[pair];
            c[0] = mc[0], c[1] = mc[1], c[2] = mc[2], c[3] = ma[3];
            continue;
        }
        light_channel(s, cc, pair, false, v, eye, normal, c);
        light_channel(s, ac, pair, true, v, eye, normal, c);
    }

    for (u32 i = 0; i < 8; ++i) {
        if (layout.tex[i] < 0) continue;
        const TexGen& g = s.texGen[i];
        f32 in[4] = {0, 0, 1, 1};
        const u8 src = g.source;
        if (src == GX_TG_POS) {
            in[0] = v.pos[0], in[1] = v.pos[1], in[2] = v.pos[2];
        } else if (src == GX_TG_NRM) {
            in[0] = v.nrm[0], in[1] = v.nrm[1], in[2] = v.nrm[2];
        } else if (src == GX_TG_BINRM) {
            in[0] = v.binrm[0], in[1] = v.binrm[1], in[2] = v.binrm[2];
        } else if (src == GX_TG_TANGENT) {
            in[0] = v.tangent[0], in[1] = v.tangent[1], in[2] = v.tangent[2];
        } else if (src >= GX_TG_TEX0 && src < GX_TG_TEX0 + 8) {
            in[0] = v.tex[src - GX_TG_TEX0][0], in[1] = v.tex[src - GX_TG_TEX0][1];
        } else if (src >= GX_TG_TEXCOORD0 && src < GX_TG_TEXCOORD0 + 7) {
            in[0] = v.tex[src - GX_TG_TEXCOORD0][0], in[1] = v.tex[src - GX_TG_TEXCOORD0][1];
        } else if (src == GX_TG_COLOR0 || src == GX_TG_COLOR1) {
            const u8* c = v.colour[src - GX_TG_COLOR0];
            in[0] = c[0] / 255.0f, in[1] = c[1] / 255.0f;
        }
        f32 stq[3] = {in[0], in[1], 1.0f};
        if (g.type == GX_TG_MTX3x4 || g.type == GX_TG_MTX2x4) {
            const u32 tm = v.texMatrix[i] != 0xFF ? v.texMatrix[i] : g.matrix;
            mul34(xf.posTex, tm, in, stq, g.type == GX_TG_MTX3x4 ? 3 : 2);
            if (g.type == GX_TG_MTX2x4) stq[2] = 1.0f;
        }
        if (g.normalise) {
            const f32 len = std::sqrt(dot3(stq, stq));
            if (len > 0) stq[0] /= len, stq[1] /= len, stq[2] /= len;
        }
        f32 post[3] = {stq[0], stq[1], stq[2]};
        if (!layout.postIdentity[i]) {
            const f32 q4[4] = {stq[0], stq[1], stq[2], 1.0f};
            mul34(xf.post, static_cast<u32>(g.postMatrix) - 64, q4, post, 3);
        }
        f32* t = out.attr + layout.tex[i];
        t[0] = post[0];
        t[1] = post[1];
        t[2] = layout.projective[i] ? post[2] : 1.0f;
    }
}

f32 fog_factor(GXFogType type, f32 t) {
    t = std::min(1.0f, std::max(0.0f, t));
    switch (type) {
    case GX_FOG_PERSP_LIN:
    case GX_FOG_ORTHO_LIN:
        return t;
    case GX_FOG_PERSP_EXP:
    case GX_FOG_ORTHO_EXP:
        return 1.0f - std::exp2(-8.0f * t);
    case GX_FOG_PERSP_EXP2:
    case GX_FOG_ORTHO_EXP2:
        return 1.0f - std::exp2(-8.0f * t * t);
    case GX_FOG_PERSP_REVEXP:
    case GX_FOG_ORTHO_REVEXP:
        return std::exp2(-8.0f * (1.0f - t));
    case GX_FOG_PERSP_REVEXP2:
    case GX_FOG_ORTHO_REVEXP2:
        return std::exp2(-8.0f * (1.0f - t) * (1.0f - t));
    default:
        return 0.0f;
    }
}

} // namespace detail
} // namespace gx::raster
