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

// The attribute readers a vertex format's steps call, one per attribute kind, index mode, type and
// component count, chosen when the format is prepared. `Step` is the decoder's step, `src` its bytes
// in the vertex. A reader returns false, writing nothing, when an index reaches outside the array's
// readable memory.
namespace {

// The element an attribute reads (vector k of an NBT3 normal): in the stream, or through its index
// into the array; nullptr when the index reaches outside the readable memory.
template <u32 Mode, class Step> inline const u8* element(const Step& s, const u8* src, u32 k = 0) {
    if constexpr (Mode == GX_DIRECT) {
        return src;
    } else {
        const u32 index = Mode == GX_INDEX8 ? src[k] : load_be_u16(src + 2 * k);
        const u64 off = u64(index) * s.stride + u64(k) * s.elemSize;
        if (off + s.elemSize > s.extent || SanitizerPoisoned(s.array + off, s.elemSize)) return nullptr;
        return s.array + off;
    }
}

template <class Step, u32 Mode, u32 Type, u32 N> bool read_floats(const Step& s, const u8* src, DecodedVertex& v) {
    const u8* p = element<Mode>(s, src);
    if (!p) return false;
    read_comps<Type, N>(p, s.scale, reinterpret_cast<f32*>(reinterpret_cast<u8*>(&v) + s.dest));
    v.attrs |= s.bits;
    return true;
}

// A normal with its binormal and tangent in one element.
template <class Step, u32 Mode, u32 Type> bool read_nbt(const Step& s, const u8* src, DecodedVertex& v) {
    const u8* p = element<Mode>(s, src);
    if (!p) return false;
    f32 t[9];
    read_comps<Type, 9>(p, s.scale, t);
    std::memcpy(v.nrm, t, sizeof v.nrm);
    std::memcpy(v.binrm, t + 3, sizeof v.binrm);
    std::memcpy(v.tangent, t + 6, sizeof v.tangent);
    v.attrs |= s.bits;
    return true;
}

// A normal, binormal and tangent each through its own index (`elemSize` is one vector's bytes).
template <class Step, u32 Mode, u32 Type> bool read_nbt3(const Step& s, const u8* src, DecodedVertex& v) {
    const u8* p[3] = {element<Mode>(s, src, 0), element<Mode>(s, src, 1), element<Mode>(s, src, 2)};
    if (!p[0] || !p[1] || !p[2]) return false;
    read_comps<Type, 3>(p[0], s.scale, v.nrm);
    read_comps<Type, 3>(p[1], s.scale, v.binrm);
    read_comps<Type, 3>(p[2], s.scale, v.tangent);
    v.attrs |= s.bits;
    return true;
}

template <class Step, u32 Mode, u32 Type> bool read_colour(const Step& s, const u8* src, DecodedVertex& v) {
    const u8* p = element<Mode>(s, src);
    if (!p) return false;
    v.clr[s.dest] = read_color(p, Type);
    v.attrs |= s.bits;
    return true;
}

template <class Step> bool read_pos_matrix(const Step& s, const u8* src, DecodedVertex& v) {
    v.pnmtxIdx = src[0] & 63;
    v.attrs |= s.bits;
    return true;
}

template <class Step> bool read_tex_matrix(const Step& s, const u8* src, DecodedVertex& v) {
    v.texMtxIdx[s.dest] = src[0] & 63;
    v.attrs |= s.bits;
    return true;
}

// An indexed attribute without an array or with an invalid type: every index is a fault.
template <class Step> bool read_fault(const Step&, const u8*, DecodedVertex&) {
    return false;
}

template <u32 V> using Const = std::integral_constant<u32, V>;

// Calls pick(Const<mode>{}) for an index mode: direct, 8-bit or (any other) 16-bit indices.
template <typename Pick> auto by_mode(u32 mode, Pick pick) {
    if (mode == GX_DIRECT) return pick(Const<GX_DIRECT>{});
    if (mode == GX_INDEX8) return pick(Const<GX_INDEX8>{});
    return pick(Const<GX_INDEX16>{});
}

// Calls pick(Const<type>{}) for a component type (any invalid one as 5, which reads zeros).
template <typename Pick> auto by_type(u32 type, Pick pick) {
    switch (type) {
    case GX_U8:
        return pick(Const<GX_U8>{});
    case GX_S8:
        return pick(Const<GX_S8>{});
    case GX_U16:
        return pick(Const<GX_U16>{});
    case GX_S16:
        return pick(Const<GX_S16>{});
    case GX_F32:
        return pick(Const<GX_F32>{});
    default:
        return pick(Const<5>{});
    }
}

// Calls pick(Const<type>{}) for a colour type (any invalid one as GX_RGBA8 + 1: transparent black).
template <typename Pick> auto by_colour_type(u32 type, Pick pick) {
    switch (type) {
    case GX_RGB565:
        return pick(Const<GX_RGB565>{});
    case GX_RGB8:
        return pick(Const<GX_RGB8>{});
    case GX_RGBX8:
        return pick(Const<GX_RGBX8>{});
    case GX_RGBA4:
        return pick(Const<GX_RGBA4>{});
    case GX_RGBA6:
        return pick(Const<GX_RGBA6>{});
    case GX_RGBA8:
        return pick(Const<GX_RGBA8>{});
    default:
        return pick(Const<GX_RGBA8 + 1>{});
    }
}

// Calls pick(Const<n>{}) for the component count of a position, normal or texture coordinate.
template <typename Pick> auto by_comps(u32 comps, Pick pick) {
    if (comps == 1) return pick(Const<1>{});
    if (comps == 2) return pick(Const<2>{});
    return pick(Const<3>{});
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
        using Step = VtxStep;
        using Read = bool (*)(const Step&, const u8*, DecodedVertex&);
        const u32 type = s.type, comps = s.comps;
        if (a == GX_VA_PNMTXIDX) {
            s.read = read_pos_matrix<Step>;
        } else if (a <= GX_VA_TEX7MTXIDX) {
            s.read = read_tex_matrix<Step>;
            s.dest = a - GX_VA_TEX0MTXIDX;
        } else if (s.mode != GX_DIRECT && (s.array == nullptr || s.compSize == 0)) {
            s.read = read_fault<Step>;
        } else if (a == GX_VA_CLR0 || a == GX_VA_CLR1) {
            s.dest = a - GX_VA_CLR0;
            s.read = by_mode(s.mode, [type](auto m) {
                return by_colour_type(type, [](auto t) -> Read { return read_colour<Step, decltype(m)::value, decltype(t)::value>; });
            });
        } else if (a == GX_VA_NRM && s.vectors == 3) {
            s.bits |= 1u << GX_VA_NBT;
            s.elemSize = 3u * s.compSize; // each vector through its own index
            s.read = by_mode(s.mode, [type](auto m) {
                return by_type(type, [](auto t) -> Read {
                    if constexpr (decltype(m)::value == GX_DIRECT)
                        return read_fault<Step>; // three vectors come only with indices
                    else
                        return read_nbt3<Step, decltype(m)::value, decltype(t)::value>;
                });
            });
        } else if (a == GX_VA_NRM && s.comps == 9) {
            s.bits |= 1u << GX_VA_NBT;
            s.read = by_mode(s.mode, [type](auto m) {
                return by_type(type, [](auto t) -> Read { return read_nbt<Step, decltype(m)::value, decltype(t)::value>; });
            });
        } else {
            s.dest = static_cast<u32>(a == GX_VA_POS   ? offsetof(DecodedVertex, pos)
                                      : a == GX_VA_NRM ? offsetof(DecodedVertex, nrm)
                                                       : offsetof(DecodedVertex, tex) +
                                                             (a - GX_VA_TEX0) * sizeof(DecodedVertex::tex[0]));
            s.read = by_mode(s.mode, [type, comps](auto m) {
                return by_type(type, [comps](auto t) {
                    return by_comps(comps, [](auto n) -> Read { return read_floats<Step, decltype(m)::value, decltype(t)::value, decltype(n)::value>; });
                });
            });
        }
        m_vtxSize += s.streamSize;
        m_steps.push_back(s);
    }
}

// `v` arrives zeroed (the vertex buffer is value-initialised as it grows).
void GxDecoder::decode_vertex(const u8* p, DecodedVertex& v) {
    v.pnmtxIdx = m_state.posMtxIdx;
    std::memcpy(v.texMtxIdx, m_state.texMtxIdx, sizeof v.texMtxIdx);
    for (const VtxStep& s : m_steps) {
        if (!s.read(s, p, v)) m_arrayFault = true;
        p += s.streamSize;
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
