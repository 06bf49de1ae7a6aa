// Primitive decoding: the vertex loader built from the descriptor and attribute format, big-endian
// attribute reads (direct from the stream, or indexed into arrays in checked memory), fraction
// scaling, and hand-over of the finished primitive to the executor and the journal.

#include "platform/gx/decoder.h"

#include "platform/gx/gx_internal.h"
#include "platform/gx/gx_memory.h"
#include "platform/gx/gx_regs.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>


// Component i of type `Type` at p, scaled (32-bit floats are taken as they are).
template <u32 Type> static inline f32 comp(const u8* p, u32 i, f32 scale) {
    if constexpr (Type == GX_U8)
        return static_cast<f32>(p[i]) * scale;
    else if constexpr (Type == GX_S8)
        return static_cast<f32>(static_cast<s8>(p[i])) * scale;
    else if constexpr (Type == GX_U16)
        return static_cast<f32>(load_be_u16(p + 2 * i)) * scale;
    else if constexpr (Type == GX_S16)
        return static_cast<f32>(static_cast<s16>(load_be_u16(p + 2 * i))) * scale;
    else if constexpr (Type == GX_F32)
        return gx::bits_f32(load_be_u32(p + 4 * i));
    else
        return 0.0f; // an invalid type (reported when the format was prepared) reads as zero
}

template <u32 Type, u32 N> static inline void read_comps(const u8* p, f32 scale, f32* out) {
    for (u32 i = 0; i < N; ++i)
        out[i] = comp<Type>(p, i, scale);
}

static inline u8 expand4(u32 v) {
    return static_cast<u8>(v * 17);
}
static inline u8 expand5(u32 v) {
    return static_cast<u8>((v << 3) | (v >> 2));
}
static inline u8 expand6(u32 v) {
    return static_cast<u8>((v << 2) | (v >> 4));
}

static inline GxColor8 read_color(const u8* p, u32 type) {
    switch (type) {
    case GX_RGB565: {
        u32 v = load_be_u16(p);
        return GxColor8{expand5(v >> 11), expand6((v >> 5) & 63), expand5(v & 31), 255};
    }
    case GX_RGB8:
        return GxColor8{p[0], p[1], p[2], 255};
    case GX_RGBX8:
        return GxColor8{p[0], p[1], p[2], 255};
    case GX_RGBA4: {
        u32 v = load_be_u16(p);
        return GxColor8{expand4(v >> 12), expand4((v >> 8) & 15), expand4((v >> 4) & 15), expand4(v & 15)};
    }
    case GX_RGBA6: {
        u32 v = load_be_u24(p);
        return GxColor8{expand6(v >> 18), expand6((v >> 12) & 63), expand6((v >> 6) & 63), expand6(v & 63)};
    }
    case GX_RGBA8:
        return GxColor8{p[0], p[1], p[2], p[3]};
    default:
        return GxColor8{0, 0, 0, 0};
    }
}

// The attribute readers a vertex format's steps call, one per attribute kind, type and component
// count. `dest` is the byte offset of the float destination, the colour or the texture coordinate.
namespace {

template <u32 Type, u32 N> void read_floats(const u8* const* vec, f32 scale, u32 dest, DecodedVertex& v) {
    read_comps<Type, N>(vec[0], scale, reinterpret_cast<f32*>(reinterpret_cast<u8*>(&v) + dest));
}

// A normal with its binormal and tangent in one element.
template <u32 Type> void read_nbt(const u8* const* vec, f32 scale, u32, DecodedVertex& v) {
    f32 t[9];
    read_comps<Type, 9>(vec[0], scale, t);
    std::memcpy(v.nrm, t, sizeof v.nrm);
    std::memcpy(v.binrm, t + 3, sizeof v.binrm);
    std::memcpy(v.tangent, t + 6, sizeof v.tangent);
}

// A normal, binormal and tangent each through its own index.
template <u32 Type> void read_nbt3(const u8* const* vec, f32 scale, u32, DecodedVertex& v) {
    read_comps<Type, 3>(vec[0], scale, v.nrm);
    read_comps<Type, 3>(vec[1], scale, v.binrm);
    read_comps<Type, 3>(vec[2], scale, v.tangent);
}

template <u32 Type> void read_colour(const u8* const* vec, f32, u32 dest, DecodedVertex& v) {
    v.clr[dest] = read_color(vec[0], Type);
}

void read_pos_matrix(const u8* const* vec, f32, u32, DecodedVertex& v) {
    v.pnmtxIdx = vec[0][0] & 63;
}

void read_tex_matrix(const u8* const* vec, f32, u32 dest, DecodedVertex& v) {
    v.texMtxIdx[dest] = vec[0][0] & 63;
}

using ReadFn = void (*)(const u8* const*, f32, u32, DecodedVertex&);

// Calls pick(std::integral_constant<u32, type>{}) for a component type (any invalid one as 5).
template <typename Pick> ReadFn by_type(u32 type, Pick pick) {
    switch (type) {
    case GX_U8:
        return pick(std::integral_constant<u32, GX_U8>{});
    case GX_S8:
        return pick(std::integral_constant<u32, GX_S8>{});
    case GX_U16:
        return pick(std::integral_constant<u32, GX_U16>{});
    case GX_S16:
        return pick(std::integral_constant<u32, GX_S16>{});
    case GX_F32:
        return pick(std::integral_constant<u32, GX_F32>{});
    default:
        return pick(std::integral_constant<u32, 5>{});
    }
}

ReadFn colour_reader(u32 type) {
    switch (type) {
    case GX_RGB565:
        return read_colour<GX_RGB565>;
    case GX_RGB8:
        return read_colour<GX_RGB8>;
    case GX_RGBX8:
        return read_colour<GX_RGBX8>;
    case GX_RGBA4:
        return read_colour<GX_RGBA4>;
    case GX_RGBA6:
        return read_colour<GX_RGBA6>;
    case GX_RGBA8:
        return read_colour<GX_RGBA8>;
    default:
        return read_colour<GX_RGBA8 + 1>; // reads as transparent black
    }
}

template <u32 Type> ReadFn floats_of(u32 comps) {
    switch (comps) {
    case 1:
        return read_floats<Type, 1>;
    case 2:
        return read_floats<Type, 2>;
    default:
        return read_floats<Type, 3>;
    }
}

} // namespace

void GxDecoder::prepare_loader(u32 fmtIndex) {
    const GxPipelineState& st = m_state;
    const GxVtxFmt& fmt = st.vtxFmt[fmtIndex];
    m_steps.clear();
    m_vtxSize = 0;
    m_arrayFault = false;
    for (u32 a = GX_VA_PNMTXIDX; a <= GX_VA_TEX7; ++a) {
        u32 mode = st.vcd[a];
        if (mode == GX_NONE) continue;
        VtxStep s{};
        s.attr = static_cast<u8>(a);
        s.mode = static_cast<u8>(mode);
        s.vectors = 1;
        s.scale = 1.0f;
        if (a <= GX_VA_TEX7MTXIDX) {
            s.mode = GX_DIRECT;
            s.type = GX_U8;
            s.comps = 1;
            s.compSize = 1;
        } else {
            const GxAttrFmt& f = fmt.attr[a];
            s.type = f.type;
            if (a == GX_VA_CLR0 || a == GX_VA_CLR1) {
                s.comps = 1;
                s.compSize = static_cast<u8>(gx::color_size(f.type));
            } else {
                s.compSize = static_cast<u8>(gx::comp_size(f.type));
                if (a == GX_VA_POS) {
                    s.comps = f.cnt == GX_POS_XY ? 2 : 3;
                    s.scale = 1.0f / static_cast<f32>(1u << f.frac);
                } else if (a == GX_VA_NRM) {
                    s.comps = f.cnt == GX_NRM_XYZ ? 3 : 9;
                    s.vectors = (f.cnt >= GX_NRM_NBT3 && mode != GX_DIRECT) ? 3 : 1;
                    // Normals have fixed fractions: 6 bits for bytes, 14 for halfwords.
                    s.scale = s.compSize == 1 ? 1.0f / 64.0f : s.compSize == 2 ? 1.0f / 16384.0f : 1.0f;
                } else {
                    s.comps = f.cnt == GX_TEX_S ? 1 : 2;
                    s.scale = 1.0f / static_cast<f32>(1u << f.frac);
                }
            }
            if (s.type == GX_F32 && a != GX_VA_CLR0 && a != GX_VA_CLR1) s.scale = 1.0f;
            if (s.compSize == 0) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "vertex format %u: attribute %u has invalid type %u", fmtIndex,
                              a, f.type);
                error(buf);
            }
            if (mode != GX_DIRECT) {
                u32 base = st.arrayBase[a - GX_VA_POS];
                s.stride = st.arrayStride[a - GX_VA_POS];
                s.extent = gx::mem::readable_extent(base);
                s.array = s.extent ? reinterpret_cast<const u8*>(static_cast<uintptr_t>(base)) : nullptr;
                s.elemSize = (s.vectors == 3 ? 3u : s.comps) * s.compSize;
            }
        }
        if (s.mode == GX_DIRECT)
            s.streamSize = static_cast<u8>(s.comps * s.compSize);
        else
            s.streamSize = static_cast<u8>((s.mode == GX_INDEX8 ? 1 : 2) * s.vectors);
        s.bits = 1u << a;
        if (a == GX_VA_PNMTXIDX) {
            s.read = read_pos_matrix;
        } else if (a <= GX_VA_TEX7MTXIDX) {
            s.read = read_tex_matrix;
            s.dest = a - GX_VA_TEX0MTXIDX;
        } else if (a == GX_VA_CLR0 || a == GX_VA_CLR1) {
            s.read = colour_reader(s.type);
            s.dest = a - GX_VA_CLR0;
        } else if (a == GX_VA_NRM && (s.vectors == 3 || s.comps == 9)) {
            s.bits |= 1u << GX_VA_NBT;
            s.read = s.vectors == 3 ? by_type(s.type, [](auto t) -> ReadFn { return read_nbt3<decltype(t)::value>; })
                                    : by_type(s.type, [](auto t) -> ReadFn { return read_nbt<decltype(t)::value>; });
        } else {
            s.dest = static_cast<u32>(a == GX_VA_POS   ? offsetof(DecodedVertex, pos)
                                      : a == GX_VA_NRM ? offsetof(DecodedVertex, nrm)
                                                       : offsetof(DecodedVertex, tex) +
                                                             (a - GX_VA_TEX0) * sizeof(DecodedVertex::tex[0]));
            const u32 comps = s.comps;
            s.read = by_type(s.type, [comps](auto t) { return floats_of<decltype(t)::value>(comps); });
        }
        m_vtxSize += s.streamSize;
        m_steps.push_back(s);
    }
}

// In sanitizer builds, memory the address sanitizer holds unreadable (red zones, poisoned fuzz
// inputs' surroundings) counts as unmapped: an index into it is an array fault like any other.
// Byte by byte: the region query looks only at the first and last bytes and the whole granules
// between, so it misses a partly poisoned granule inside a short element that ends in the next one.
static bool SanitizerPoisoned(const u8* p, u32 len) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    for (u32 i = 0; i < len; ++i)
        if (__asan_address_is_poisoned(p + i)) return true;
    return false;
#endif
#endif
    (void)p;
    (void)len;
    return false;
}

// `v` arrives zeroed (the vertex buffer is value-initialised as it grows).
void GxDecoder::decode_vertex(const u8* p, DecodedVertex& v) {
    v.pnmtxIdx = m_state.posMtxIdx;
    std::memcpy(v.texMtxIdx, m_state.texMtxIdx, sizeof v.texMtxIdx);
    for (const VtxStep& s : m_steps) {
        const u8* src = p;
        p += s.streamSize;
        const u8* vec[3] = {src, src, src};
        if (s.mode != GX_DIRECT) {
            bool ok = s.array != nullptr && s.compSize != 0;
            for (u32 k = 0; k < s.vectors && ok; ++k) {
                u32 index = s.mode == GX_INDEX8 ? src[k] : load_be_u16(src + 2 * k);
                u64 off = u64(index) * s.stride + (s.vectors == 3 ? k * 3u * s.compSize : 0u);
                u32 len = s.vectors == 3 ? 3u * s.compSize : s.elemSize;
                if (off + len > s.extent || SanitizerPoisoned(s.array + off, len))
                    ok = false;
                else
                    vec[k] = s.array + off;
            }
            if (!ok) {
                m_arrayFault = true;
                continue;
            }
        }
        v.attrs |= s.bits;
        s.read(vec, s.scale, s.dest, v);
    }
}

void GxDecoder::begin_primitive(GxStream& s, u8 cmd, u16 count) {
    prepare_loader(cmd & gxreg::CMD_VAT_MASK);
    m_vertices.clear();
    if (m_vtxSize == 0 && count > 0) {
        // Vertices without a single attribute take no bytes: nothing to draw, and decoding 65535 of
        // them for 3 bytes of stream would let a corrupt stream cost far more than it holds.
        char buf[128];
        std::snprintf(buf, sizeof buf,
                      "primitive 0x%02x of %u vertices at %s with an empty vertex descriptor; skipped", cmd,
                      count, where(s).c_str());
        error(buf);
        s.mode = GxStream::Mode::Command;
        return;
    }
    s.primCmd = cmd;
    s.vtxRemaining = count;
    s.mode = GxStream::Mode::Vertices;
    if (count == 0) finish_primitive(s);
}

size_t GxDecoder::vertices(GxStream& s, const u8* p, size_t n) {
    u32 k = s.vtxRemaining;
    if (m_vtxSize != 0) k = static_cast<u32>(std::min<size_t>(k, n / m_vtxSize));
    if (k > 0) {
        size_t first = m_vertices.size();
        m_vertices.resize(first + k);
        for (u32 i = 0; i < k; ++i)
            decode_vertex(p + size_t(i) * m_vtxSize, m_vertices[first + i]);
        s.vtxRemaining -= k;
    }
    if (s.vtxRemaining == 0) finish_primitive(s);
    return size_t(k) * m_vtxSize;
}

void GxDecoder::finish_primitive(GxStream& s) {
    s.mode = GxStream::Mode::Command;
    u8 prim = s.primCmd & gxreg::CMD_PRIM_MASK;
    u32 count = static_cast<u32>(m_vertices.size());
    m_verticesDecoded += count;
    if (!gx_is_primitive(prim)) {
        unknown(GX_UNKNOWN_PRIMITIVE, s.primCmd, s);
        m_vertices.clear();
        return;
    }
    if (m_arrayFault) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "primitive at %s reads vertex arrays out of bounds (left zero)",
                      where(s).c_str());
        error(buf);
    }
    if (m_executor && count > 0)
        m_executor->draw(m_state, static_cast<GXPrimitive>(prim), m_vertices.data(), count);
    if (m_journal) {
        GxJournalEntry e{GXJ_DRAW};
        e.a = s.primCmd;
        e.b = count;
        if (m_journal->keep_vertices()) e.vertices = m_vertices;
        if (m_journal->keep_states()) e.state = std::make_shared<const GxPipelineState>(m_state);
        m_journal->add(std::move(e));
    }
    m_vertices.clear();
}
