// The embedded frame buffer and the rasteriser's entry points.

#include "platform/gx/raster/raster_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>

namespace gx::raster {

namespace detail {
void draw_fast(Efb& efb, DrawStats& stats, const DrawState& state, GXPrimitive prim, const Vertex* v,
               u32 count);
void draw_ref(Efb& efb, DrawStats& stats, const DrawState& state, GXPrimitive prim, const Vertex* v,
              u32 count);
} // namespace detail

// The buffers run a few pixels past the last row: the fast path reads and writes back whole vectors
// that may start at the last pixels.
Efb::Efb() {
    // The slack belongs to both buffers and is filled along with the visible pixels.
    constexpr size_t pixels = size_t(EFB_WIDTH) * EFB_HEIGHT + EFB_SLACK;
    constexpr size_t bufferBytes = pixels * sizeof(u32);
    // Depth starts half a RASTER_PAGE beyond a page boundary. The colour and depth of one pixel
    // therefore lie at different offsets within their pages.
    constexpr size_t depthAt = (bufferBytes + RASTER_PAGE - 1) / RASTER_PAGE * RASTER_PAGE + RASTER_PAGE / 2;
    // The size is kept because the destructor must unmap exactly what was mapped here.
    m_blockBytes = (depthAt + bufferBytes + RASTER_PAGE - 1) / RASTER_PAGE * RASTER_PAGE;
    void* block = mmap(nullptr, m_blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        std::fprintf(stderr, "gx: no memory for the embedded frame buffer (%zu bytes)\n", m_blockBytes);
        std::abort();
    }
    // Small pages whatever the system's transparent huge page setting: whether a mapping gets huge
    // pages depends on where it lands, which would make the speed differ from process to process.
    madvise(block, m_blockBytes, MADV_NOHUGEPAGE);
    m_block = block;
    m_colour = static_cast<u32*>(block);
    m_depth = reinterpret_cast<u32*>(static_cast<u8*>(block) + depthAt);
    // The starting picture is opaque black at the farthest depth.
    std::fill(m_colour, m_colour + pixels, 0xFF000000u);
    std::fill(m_depth, m_depth + pixels, DEPTH_MAX);
}

Efb::~Efb() {
    // Colour and depth share one mapping, so a single call releases both.
    munmap(m_block, m_blockBytes);
}

// Changes how later writes are quantised; pixels already stored are not converted.
void Efb::set_format(GXPixelFmt format) {
    m_format = format;
    if (format == GX_PF_RGBA6_Z24) m_alphaOpaque = false;
}

// Drops the low bits a format cannot hold and widens the rest back to bytes, so the buffer stays
// at 8 bits per component. In a 6-bit component, 131 and 128 both become 32 before widening.
// Formats without alpha store 255.
Texel Efb::quantise_colour_slow(Texel c) const {
    switch (m_format) {
    case GX_PF_RGBA6_Z24:
        return tex::pack_rgba(tex::expand6(tex::texel_r(c) >> 2), tex::expand6(tex::texel_g(c) >> 2),
                              tex::expand6(tex::texel_b(c) >> 2), tex::expand6(tex::texel_a(c) >> 2));
    case GX_PF_RGB565_Z16:
        return tex::pack_rgba(tex::expand5(tex::texel_r(c) >> 3), tex::expand6(tex::texel_g(c) >> 2),
                              tex::expand5(tex::texel_b(c) >> 3), 255);
    default:
        return c | 0xFF000000u;
    }
}

// With 16-bit depth the top 16 bits are kept and the highest byte is repeated at the bottom:
// 0x123456 becomes 0x123412. The farthest value 0xFFFFFF stays itself.
u32 Efb::quantise_depth(u32 z) const {
    z = std::min(z, DEPTH_MAX);
    if (m_format != GX_PF_RGB565_Z16) return z;
    const u32 q = z >> 8;
    return (q << 8) | (q >> 8);
}

// Fills a rectangle clipped to the buffer; a null pointer leaves that buffer untouched. The values
// are quantised once, as drawn pixels are.
void Efb::fill(u32 x, u32 y, u32 w, u32 h, const Texel* colour, const u32* depth) {
    const u32 x1 = std::min<u32>(EFB_WIDTH, x + std::min<u32>(w, EFB_WIDTH));
    const u32 y1 = std::min<u32>(EFB_HEIGHT, y + std::min<u32>(h, EFB_HEIGHT));
    const Texel c = colour ? quantise_colour(*colour) : 0;
    const u32 z = depth ? quantise_depth(*depth) : 0;
    for (u32 row = y; row < y1; ++row) {
        // A left edge beyond the right limit gives an empty range rather than a reversed one.
        if (colour) std::fill(colour_row(row) + std::min(x, x1), colour_row(row) + x1, c);
        if (depth) std::fill(depth_row(row) + std::min(x, x1), depth_row(row) + x1, z);
    }
}

// Lays the levels one after another in a single array, with offset holding each start. An 8 by 4
// base image takes 32 texels, so level 1 begins at 32. Sizes and level count are forced into
// range, and the texels start as zero.
void Texture::allocate(u32 w, u32 h, u32 levelCount) {
    width = std::clamp<u32>(w, 1, tex::MAX_SIDE);
    height = std::clamp<u32>(h, 1, tex::MAX_SIDE);
    levels = std::clamp<u32>(levelCount, 1, tex::MAX_LEVELS);
    u32 total = 0;
    for (u32 i = 0; i < levels; ++i) {
        offset[i] = total;
        total += tex::level_side(width, i) * tex::level_side(height, i);
    }
    texels.assign(total, 0);
}

// Without a target or matrices the draw is silently ignored.
void Rasteriser::draw(const DrawState& state, GXPrimitive prim, const Vertex* vertices, u32 count) {
    if (m_efb && state.xf) detail::draw_fast(*m_efb, m_stats, state, prim, vertices, count);
}

void Rasteriser::draw_reference(const DrawState& state, GXPrimitive prim, const Vertex* vertices, u32 count) {
    if (m_efb && state.xf) detail::draw_ref(*m_efb, m_stats, state, prim, vertices, count);
}

} // namespace gx::raster
