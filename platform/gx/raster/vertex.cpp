// The vertex pipeline: position and normal transform, projection, lighting channels and texture
// coordinate generation. Shared by the fast and the reference pixel paths.

#include "platform/gx/raster/raster_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gx::raster {

// Sets up 3x4 identity matrices at row 60 of the position and texture memory and at index 125 of
// the post-transform memory. Elements 0, 5 and 10 are the diagonal of three rows of four.
void XfMemory::load_identities() {
    f32* m = posTex + 60 * 4;
    std::memset(m, 0, 12 * sizeof(f32));
    m[0] = m[5] = m[10] = 1.0f;
    // Post-transform indices start at 64, so 125 is row 61 and the matrix fills rows 61 to 63, the
    // last of the memory.
    f32* p = post + (125 - 64) * 4;
    std::memset(p, 0, 12 * sizeof(f32));
    p[0] = p[5] = p[10] = 1.0f;
}

namespace detail {

namespace {

// Row r of a 4-wide matrix memory of 64 rows, wrapping as the hardware's 6-bit row index does.
const f32* row4(const f32* mem, u32 r) {
    // A matrix that starts at row 62 therefore uses rows 62, 63 and 0.
    return mem + (r & 63) * 4;
}

// out must not overlap v, because every row reads the whole input again.
void mul34(const f32* mem, u32 row, const f32* v, f32* out, u32 rows) {
    for (u32 i = 0; i < rows; ++i) {
        const f32* m = row4(mem, row + i);
        out[i] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2] + m[3] * v[3];
    }
}

f32 dot3(const f32* a, const f32* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A stage may name a channel without using it; only one that appears among the eight inputs earns
// space in the vertex layout.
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
    // Colour and alpha have separate channel controls, so each call touches just its own part of
    // out.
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
    // The sum starts at the ambient colour and may leave 0..255 while lights are added; it is
    // clamped once at the end.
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
            // L is kept for the diffuse term below. A zero vector is left as it is and gives a
            // diffuse dot product of zero.
            if (len > 0) L[0] /= len, L[1] /= len, L[2] /= len;
            const f32 c = dot3(normal, l.dir);
            if (c <= 0) {
                att = 0;
            } else {
                // Here both polynomials run over the cosine with the half-angle vector, not over a
                // distance. A denominator of zero or less switches the light off instead of
                // dividing.
                const f32 num = l.cosAtt[0] + l.cosAtt[1] * c + l.cosAtt[2] * c * c;
                const f32 den = l.distAtt[0] + l.distAtt[1] * c + l.distAtt[2] * c * c;
                att = den > 0 ? std::max(0.0f, num) / den : 0.0f;
            }
        } else {
            const f32 dist = std::sqrt(dot3(L, L));
            // The length is kept in dist because the spot attenuation needs it after L has become
            // a unit vector.
            if (dist > 0) L[0] /= dist, L[1] /= dist, L[2] /= dist;
            if (ctrl.attn == GX_AF_SPOT) {
                // Cosine between the light's axis and the ray from the light to the vertex: the axis
                // is held negated, so this is the dot product with the ray towards the light.
                const f32 c = dot3(L, l.dir);
                // A negative spot term counts as no light. With cosine factors 0, 1, 0 and
                // distance factors 1, 0, 0, a cosine of 0.5 gives an attenuation of 0.5.
                const f32 num = std::max(0.0f, l.cosAtt[0] + l.cosAtt[1] * c + l.cosAtt[2] * c * c);
                const f32 den = l.distAtt[0] + l.distAtt[1] * dist + l.distAtt[2] * dist * dist;
                att = den > 0 ? num / den : 0.0f;
            }
        }
        // Without a diffuse function the light counts in full. GX_DF_SIGN keeps negative values,
        // so a light behind the surface darkens it.
        f32 diff = 1.0f;
        if (ctrl.diffuse == GX_DF_SIGN)
            diff = dot3(normal, L);
        else if (ctrl.diffuse == GX_DF_CLAMP)
            diff = std::max(0.0f, dot3(normal, L));
        const f32 k = diff * att;
        // True only for NaN. Skipping that light keeps one bad value from spoiling the sum of the
        // others.
        if (!(k == k)) continue;
        for (u32 c = first; c < last; ++c)
            lit[c] += l.colour[c] * k;
    }
    for (u32 c = first; c < last; ++c) {
        // Clamping before the multiplication means light can at most show the material colour:
        // material 200 with a sum of 300 gives 200, and with a sum of 51 it gives 40.
        const f32 lc = std::min(255.0f, std::max(0.0f, lit[c]));
        out[c] = mat[c] * lc / 255.0f;
    }
}

} // namespace

// Hands out float offsets in the order the stages first need them, four per colour and three per
// texture coordinate. A negative offset means that no active stage reads the attribute, and the
// vertex code then skips it.
AttrLayout make_layout(const DrawState& s) {
    AttrLayout l;
    // A stage count of zero is treated as one, and more than 16 as 16.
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
        // A coordinate shared by several stages gets one slot, since the offset is no longer
        // negative the second time.
        if (stage_reads_texture(st) && st.texMap < 8 && st.texCoord < 8 && st.texCoord < s.numTexGens &&
            l.tex[st.texCoord] < 0) {
            l.tex[st.texCoord] = static_cast<s32>(l.count);
            l.projective[st.texCoord] = s.texGen[st.texCoord].type == GX_TG_MTX3x4;
            if (s.xf) {
                static const f32 identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
                const u32 row = (static_cast<u32>(s.texGen[st.texCoord].postMatrix) - 64) & 63;
                // The row limit keeps the twelve floats compared inside the 64 rows: row 61 ends
                // exactly at the last one, while a matrix starting later would wrap and is never
                // taken as identity.
                l.postIdentity[st.texCoord] =
                    row <= 61 && std::memcmp(s.xf->post + row * 4, identity, sizeof identity) == 0;
            }
            l.count += 3;
        }
    }
    return l;
}

// Turns rows into columns so that transform() can multiply a whole column by one input component.
// Rows not loaded become zero, so a two-row matrix yields 0 as its third output.
void VertexPlan::Columns::load(const f32* mem, u32 row, u32 rows) {
    for (u32 k = 0; k < 4; ++k)
        for (u32 i = 0; i < 4; ++i)
            c[k][i] = i < rows ? row4(mem, row + i)[k] : 0.0f;
}

// Does the work that is the same for every vertex of a draw. It keeps pointers to the state and
// the layout, which must outlive it, and needs state.xf to be set. Matrices and projection are
// copied here, so changing them calls for a new plan.
VertexPlan::VertexPlan(const DrawState& state, const AttrLayout& attrs) : s(&state), layout(&attrs) {
    perspective = state.projectionType == GX_PERSPECTIVE;
    // Channel controls come in pairs, colour at 2q and alpha at 2q + 1. The normal is needed as
    // soon as either half of a used channel is lit.
    needNormal = (attrs.colour[0] >= 0 && (state.chan[0].lighting || state.chan[1].lighting)) ||
                 (attrs.colour[1] >= 0 && (state.chan[2].lighting || state.chan[3].lighting));
    pos.load(state.xf->posTex, state.posMatrix, 3);
    const f32* p = state.projection;
    // Projection becomes scale * eye + offset * factor, where the factor of x and y is eye z in
    // perspective and 1 otherwise. The fourth lane works out to 1.
    const f32 scale[4] = {p[0], p[2], p[4], 0}, offset[4] = {p[1], p[3], p[5], 1};
    std::copy(scale, scale + 4, projScale);
    std::copy(offset, offset + 4, projOffset);
    for (u32 q = 0; q < 2; ++q) {
        Pair& pr = pair[q];
        pr.offset = attrs.colour[q];
        const ChannelCtrl& cc = state.chan[2 * q];
        const ChannelCtrl& ac = state.chan[2 * q + 1];
        pr.lit = cc.lighting || ac.lighting;
        pr.colourFromVertex = cc.matFromVertex;
        pr.alphaFromVertex = ac.matFromVertex;
    }
    numGens = 0;
    for (u32 i = 0; i < 8; ++i) {
        if (attrs.tex[i] < 0) continue;
        const TexGen& g = state.texGen[i];
        Gen& o = gen[numGens++];
        o.coord = i;
        o.offset = attrs.tex[i];
        o.source = g.source;
        // Zero rows means that no matrix applies and the source coordinates go on unchanged.
        o.rows = g.type == GX_TG_MTX3x4 ? 3 : g.type == GX_TG_MTX2x4 ? 2 : 0;
        o.normalise = g.normalise;
        o.postIdentity = attrs.postIdentity[i];
        o.projective = attrs.projective[i];
        // Indices below 64 wrap around as unsigned numbers here, and row4() masks them back into
        // the memory.
        o.postRow = static_cast<u32>(g.postMatrix) - 64;
        if (o.rows) o.matrix.load(state.xf->posTex, g.matrix, o.rows);
    }
    // Tells whether process_vertex_unlit may be used for the draw. That function does not check
    // these conditions again, so a new feature it cannot handle must be excluded here.
    unlitTexOnly = !pair[0].lit && !pair[1].lit;
    for (u32 k = 0; k < numGens; ++k) {
        const Gen& g = gen[k];
        if (!g.rows || g.normalise || !g.postIdentity || g.source < GX_TG_TEX0 || g.source >= GX_TG_TEX0 + 8)
            unlitTexOnly = false;
    }
}

namespace {

// Source of a texture-coordinate generator: (x, y, z) with the fourth input 1.
inline void texgen_input(u8 src, const Vertex& v, f32* in) {
    // Texture and colour sources set just the first two inputs and keep the third at 1. An unknown
    // source gives (0, 0, 1, 1).
    in[0] = 0, in[1] = 0, in[2] = 1, in[3] = 1;
    if (src >= GX_TG_TEX0 && src < GX_TG_TEX0 + 8) {
        in[0] = v.tex[src - GX_TG_TEX0][0], in[1] = v.tex[src - GX_TG_TEX0][1];
    } else if (src == GX_TG_POS) {
        in[0] = v.pos[0], in[1] = v.pos[1], in[2] = v.pos[2];
    } else if (src == GX_TG_NRM) {
        in[0] = v.nrm[0], in[1] = v.nrm[1], in[2] = v.nrm[2];
    } else if (src == GX_TG_BINRM) {
        in[0] = v.binrm[0], in[1] = v.binrm[1], in[2] = v.binrm[2];
    } else if (src == GX_TG_TANGENT) {
        in[0] = v.tangent[0], in[1] = v.tangent[1], in[2] = v.tangent[2];
    } else if (src >= GX_TG_TEXCOORD0 && src < GX_TG_TEXCOORD0 + 7) {
        in[0] = v.tex[src - GX_TG_TEXCOORD0][0], in[1] = v.tex[src - GX_TG_TEXCOORD0][1];
    } else if (src == GX_TG_COLOR0 || src == GX_TG_COLOR1) {
        const u8* c = v.colour[src - GX_TG_COLOR0];
        in[0] = c[0] / 255.0f, in[1] = c[1] / 255.0f;
    }
}

// M * (v0, v1, v2, v3) for a matrix given as columns: ((c0 v0 + c1 v1) + c2 v2) + c3 v3, as the rows'
// dot products sum; a component of 1 multiplies exactly.
inline void transform(const VertexPlan::Columns& m, const f32* v, f32* out) {
#if defined(__SSE2__)
    // The order of the additions matches the scalar branch, since float sums depend on it. The
    // columns must be 16-byte aligned; out need not be.
    const __m128 r = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(m.c[0]), _mm_set1_ps(v[0])),
                                                      _mm_mul_ps(_mm_load_ps(m.c[1]), _mm_set1_ps(v[1]))),
                                           _mm_mul_ps(_mm_load_ps(m.c[2]), _mm_set1_ps(v[2]))),
                                _mm_mul_ps(_mm_load_ps(m.c[3]), _mm_set1_ps(v[3])));
    _mm_storeu_ps(out, r);
#else
    for (u32 i = 0; i < 4; ++i)
        out[i] = m.c[0][i] * v[0] + m.c[1][i] * v[1] + m.c[2][i] * v[2] + m.c[3][i] * v[3];
#endif
}

} // namespace

// Shortcut for draws whose plan has unlitTexOnly set. A false return means that nothing was
// written and the caller has to use process_vertex instead.
bool process_vertex_unlit(const VertexPlan& plan, const Vertex& v, ClipVertex& out) {
#if defined(__SSE2__)
    u64 ownTex;
    // Tests the eight texture matrix indices at once: all ones means that each is 0xFF, so the
    // vertex brings no matrix of its own.
    std::memcpy(&ownTex, v.texMatrix, sizeof ownTex);
    if (v.posMatrix != 0xFF || ownTex != ~u64(0)) return false;
    const DrawState& s = *plan.s;
    const VertexPlan::Columns& m = plan.pos;
    // The same sums, in the same order, as process_vertex (components of 1 multiply exactly).
    const __m128 eye =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(m.c[0]), _mm_set1_ps(v.pos[0])),
                                         _mm_mul_ps(_mm_load_ps(m.c[1]), _mm_set1_ps(v.pos[1]))),
                              _mm_mul_ps(_mm_load_ps(m.c[2]), _mm_set1_ps(v.pos[2]))),
                   _mm_load_ps(m.c[3]));
    alignas(16) f32 e[4];
    _mm_store_ps(e, eye);
    // _mm_set_ps takes the highest lane first, so eye z lands in the x and y lanes.
    const __m128 offsetBy = plan.perspective ? _mm_set_ps(1.0f, 1.0f, e[2], e[2]) : _mm_set1_ps(1.0f);
    _mm_storeu_ps(&out.x, _mm_add_ps(_mm_mul_ps(_mm_load_ps(plan.projScale), eye),
                                     _mm_mul_ps(_mm_load_ps(plan.projOffset), offsetBy)));
    // Must follow the four-float store above, which also writes the float after z.
    out.w = plan.perspective ? -e[2] : 1.0f;
    for (u32 pair = 0; pair < 2; ++pair) {
        const VertexPlan::Pair& pr = plan.pair[pair];
        if (pr.offset < 0) continue;
        const u8* mc = pr.colourFromVertex ? v.colour[pair] : s.matColour[pair];
        const u8* ma = pr.alphaFromVertex ? v.colour[pair] : s.matColour[pair];
        u32 bytes;
        std::memcpy(&bytes, mc, 4);
        // Colour and alpha may come from different sources, so the top byte, which is the fourth
        // component in memory, is replaced before the bytes are widened to floats.
        bytes = (bytes & 0x00FFFFFFu) | (u32(ma[3]) << 24);
        const __m128i zero = _mm_setzero_si128();
        const __m128i c =
            _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), zero), zero);
        _mm_storeu_ps(out.attr + pr.offset, _mm_cvtepi32_ps(c));
    }
    for (u32 k = 0; k < plan.numGens; ++k) {
        const VertexPlan::Gen& g = plan.gen[k];
        const f32* st = v.tex[g.source - GX_TG_TEX0];
        const VertexPlan::Columns& t = g.matrix;
        // The third and fourth inputs of a texture source are 1, so those two columns are added
        // without a multiplication.
        const __m128 r =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(t.c[0]), _mm_set1_ps(st[0])),
                                             _mm_mul_ps(_mm_load_ps(t.c[1]), _mm_set1_ps(st[1]))),
                                  _mm_load_ps(t.c[2])),
                       _mm_load_ps(t.c[3]));
        f32* o = out.attr + g.offset;
        // Stores just the first two lanes; the third value is set separately because it depends on
        // the projection type.
        _mm_storel_pi(reinterpret_cast<__m64*>(o), r);
        o[2] = g.projective && g.rows == 3 ? _mm_cvtss_f32(_mm_shuffle_ps(r, r, 2)) : 1.0f;
    }
    return true;
#else
    (void)plan, (void)v, (void)out;
    return false;
#endif
}

// The general path for any plan and any vertex. It goes from eye position to clip position, then
// channels, then texture coordinates, and writes only the attributes that have an offset.
void process_vertex(const VertexPlan& plan, const Vertex& v, ClipVertex& out) {
    const DrawState& s = *plan.s;
    const XfMemory& xf = *s.xf;
    const u32 pm = v.posMatrix != 0xFF ? v.posMatrix : s.posMatrix;

    VertexPlan::Columns own;
    const VertexPlan::Columns* pos = &plan.pos;
    // An index other than 0xFF overrides the draw's matrix for this vertex. The same index also
    // picks the normal matrix below.
    if (v.posMatrix != 0xFF) {
        own.load(xf.posTex, pm, 3);
        pos = &own;
    }
    const f32 p4[4] = {v.pos[0], v.pos[1], v.pos[2], 1.0f};
    alignas(16) f32 eye[4];
    transform(*pos, p4, eye);

    // Orthographic: (p0 x + p1, p2 y + p3, p4 z + p5, 1); perspective: (p0 x + p1 z, p2 y + p3 z,
    // p4 z + p5, -z).
    const f32 mulOffset[4] = {plan.perspective ? eye[2] : 1.0f, plan.perspective ? eye[2] : 1.0f, 1.0f, 1.0f};
#if defined(__SSE2__)
    _mm_storeu_ps(&out.x, _mm_add_ps(_mm_mul_ps(_mm_load_ps(plan.projScale), _mm_load_ps(eye)),
                                     _mm_mul_ps(_mm_load_ps(plan.projOffset), _mm_loadu_ps(mulOffset))));
#else
    out.x = plan.projScale[0] * eye[0] + plan.projOffset[0] * mulOffset[0];
    out.y = plan.projScale[1] * eye[1] + plan.projOffset[1] * mulOffset[1];
    out.z = plan.projScale[2] * eye[2] + plan.projOffset[2] * mulOffset[2];
#endif
    // In perspective a point at eye z = -10 gets w = 10, so w is positive in front of the viewer.
    out.w = plan.perspective ? -eye[2] : 1.0f;

    f32 normal[3] = {0, 0, 1};
    if (plan.needNormal) {
        // Normal matrices are rows of three floats, so index 30 starts at float 90. The result is
        // not brought back to unit length, so a scaling matrix also scales the lighting.
        const f32* n = xf.normal + (pm & 31) * 3;
        for (u32 i = 0; i < 3; ++i)
            normal[i] = n[3 * i] * v.nrm[0] + n[3 * i + 1] * v.nrm[1] + n[3 * i + 2] * v.nrm[2];
    }

    for (u32 pair = 0; pair < 2; ++pair) {
        const VertexPlan::Pair& pr = plan.pair[pair];
        if (pr.offset < 0) continue;
        f32* c = out.attr + pr.offset;
        if (!pr.lit) {
            // Unlit: the material colours pass through.
            const u8* mc = pr.colourFromVertex ? v.colour[pair] : s.matColour[pair];
            const u8* ma = pr.alphaFromVertex ? v.colour[pair] : s.matColour[pair];
            c[0] = mc[0], c[1] = mc[1], c[2] = mc[2], c[3] = ma[3];
            continue;
        }
        // One lit half is enough to get here; light_channel passes the other half's material
        // through if that half is unlit.
        light_channel(s, s.chan[2 * pair], pair, false, v, eye, normal, c);
        light_channel(s, s.chan[2 * pair + 1], pair, true, v, eye, normal, c);
    }

    for (u32 k = 0; k < plan.numGens; ++k) {
        const VertexPlan::Gen& g = plan.gen[k];
        f32 in[4];
        texgen_input(g.source, v, in);
        // Used as it stands when the generator has no matrix: the first two source values with a
        // third of 1.
        f32 stq[4] = {in[0], in[1], 1.0f, 0.0f};
        if (g.rows) {
            const u8 own = v.texMatrix[g.coord];
            if (own == 0xFF) {
                transform(g.matrix, in, stq);
            } else {
                VertexPlan::Columns m;
                m.load(xf.posTex, own, g.rows);
                transform(m, in, stq);
            }
            // The two-row matrix left 0 here. This has to come before the normalisation, whose
            // length includes the third value.
            if (g.rows == 2) stq[2] = 1.0f;
        }
        if (g.normalise) {
            const f32 len = std::sqrt(dot3(stq, stq));
            if (len > 0) stq[0] /= len, stq[1] /= len, stq[2] /= len;
        }
        f32* t = out.attr + g.offset;
        // Skips a multiplication by the identity, as found by make_layout.
        if (g.postIdentity) {
            t[0] = stq[0], t[1] = stq[1];
            t[2] = g.projective ? stq[2] : 1.0f;
            continue;
        }
        const f32 q4[4] = {stq[0], stq[1], stq[2], 1.0f};
        f32 post[3];
        mul34(xf.post, g.postRow, q4, post, 3);
        t[0] = post[0], t[1] = post[1];
        // Without a projective generator the third value is fixed at 1, whatever the post matrix
        // gave.
        t[2] = g.projective ? post[2] : 1.0f;
    }
}

// Maps a depth fraction to a fog amount. The argument order of the clamp also turns NaN into 0.
f32 fog_factor(GXFogType type, f32 t) {
    t = std::min(1.0f, std::max(0.0f, t));
    switch (type) {
    case GX_FOG_PERSP_LIN:
    case GX_FOG_ORTHO_LIN:
        return t;
    case GX_FOG_PERSP_EXP:
    case GX_FOG_ORTHO_EXP:
        // At t = 0.5 this is 1 - 1/16 = 0.9375. At t = 1 it reaches 255/256 and not quite 1.
        return 1.0f - std::exp2(-8.0f * t);
    case GX_FOG_PERSP_EXP2:
    case GX_FOG_ORTHO_EXP2:
        return 1.0f - std::exp2(-8.0f * t * t);
    case GX_FOG_PERSP_REVEXP:
    case GX_FOG_ORTHO_REVEXP:
        // The reversed curve stays low for longer: t = 0.5 gives 1/16, and t = 0 still leaves
        // 1/256.
        return std::exp2(-8.0f * (1.0f - t));
    case GX_FOG_PERSP_REVEXP2:
    case GX_FOG_ORTHO_REVEXP2:
        // Squaring the distance from 1 makes the rise at t = 0.5 reach 1/4.
        return std::exp2(-8.0f * (1.0f - t) * (1.0f - t));
    default:
        return 0.0f;
    }
}

} // namespace detail
} // namespace gx::raster
