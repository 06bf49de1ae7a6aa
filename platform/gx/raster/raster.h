#pragma once
// The software rasteriser: the graphics processor's transform, lighting, texture-coordinate
// generation, triangle rasterisation, texture environment and pixel pipeline, executed into an
// embedded frame buffer (`Efb`).
//
// Called by the executor (platform/gx/raster/executor.h) on the thread that executes the command
// stream, and by tests and benchmarks directly. One `Rasteriser` works on one frame buffer at a time
// and is not shared between threads. Inputs are plain values: a `DrawState` (every register group the
// hardware reads for a draw, already decoded) and `Vertex` records with every attribute resolved.
// Enumerated fields hold the codes of gx_enums.h; callers convert only codes inside an enumeration's
// range (the executor checks them), and argument/selector bytes are masked to their field width before
// use, so no code reads outside a table. Textures arrive decoded (`Texture`, built from the tiled
// formats by platform/gx/texture). Culling treats clockwise-on-screen triangles as front faces.
//
// Two implementations of the per-pixel work exist: the fast path (`draw`) and a plain reference
// (`draw_reference`) that follows the definitions literally; tests compare them.

#include "platform/gx/gx_enums.h"
#include "platform/gx/texture/texture.h"
#include "platform/types.h"

#include <cstddef>
#include <new>
#include <vector>

namespace gx::raster {

using tex::Texel;

// ---------------------------------------------------------------------------------------------
// Placement of the rasteriser's working memory
//
// The fast path's speed depended on where the process happened to put its buffers: a load whose
// address matches an earlier, still pending store in its low 12 bits waits for it (4 KiB
// aliasing), so the distance, modulo a page, between the frame buffer, the textures it reads and
// the per-draw tables decided how often pixels stalled. Heap offsets and the main thread's stack
// offset change from process to process (the kernel shifts the stack by a random amount below a
// page), which made one process 40 % faster than the next. Everything the pixel loops touch is
// therefore placed at fixed page offsets: the frame buffer on its own pages (`Efb`), texture
// storage on page boundaries (`PageAllocator`), and the per-thread batch arrays and compiled draw in
// one page-aligned object on the heap instead of the caller's stack.

constexpr size_t RASTER_PAGE = 4096;

// Storage of `T` starting on a page boundary when it fills a page or more, on a 64-byte line when
// smaller (a small texture does not waste most of a page).
template <class T> struct PageAllocator {
    using value_type = T;
    PageAllocator() = default;
    template <class U> PageAllocator(const PageAllocator<U>&) {}
    static std::align_val_t alignment_for(size_t n) {
        return std::align_val_t(n * sizeof(T) >= RASTER_PAGE ? RASTER_PAGE : 64);
    }
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment_for(n))); }
    void deallocate(T* p, size_t n) { ::operator delete(p, alignment_for(n)); }
    template <class U> bool operator==(const PageAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const PageAllocator<U>&) const { return false; }
};

// ---------------------------------------------------------------------------------------------
// Embedded frame buffer

constexpr u32 EFB_WIDTH = 640;  // maximum width, and the row stride of the buffers
constexpr u32 EFB_HEIGHT = 528; // maximum height
constexpr u32 DEPTH_MAX = 0xFFFFFF;
constexpr u32 EFB_SLACK = 8; // pixels of scratch after the last row of each buffer

// Colour is kept as packed RGBA8 (red in the low byte) already reduced to the precision of the pixel
// format; depth as a 24-bit value (16-bit formats keep their value in the top 16 bits, expanded).
// Formats without destination alpha read alpha as 255.
class Efb {
public:
    Efb();
    void set_format(GXPixelFmt format); // converts nothing: the hardware's contents are undefined then
    GXPixelFmt format() const { return m_format; }
    bool has_alpha() const { return m_format == GX_PF_RGBA6_Z24; }

    ~Efb();
    Efb(const Efb&) = delete;
    Efb& operator=(const Efb&) = delete;

    // Rows for the rasteriser's own writes, which store what the format stores (in a format without
    // alpha, alpha 255).
    u32* colour_row(u32 y) { return m_colour + y * EFB_WIDTH; }
    const u32* colour_row(u32 y) const { return m_colour + y * EFB_WIDTH; }
    // Rows for writes of any value (a test's picture): afterwards no pixel's alpha counts as 255.
    u32* raw_colour_row(u32 y) {
        m_alphaOpaque = false;
        return colour_row(y);
    }
    // Whether every pixel's alpha is 255: from the start (opaque black) until a format with alpha is
    // chosen or a raw write. A draw that writes no colour then leaves the colour as it is.
    bool alpha_opaque() const { return m_alphaOpaque; }
    u32* depth_row(u32 y) { return m_depth + y * EFB_WIDTH; }
    const u32* depth_row(u32 y) const { return m_depth + y * EFB_WIDTH; }
    Texel colour(u32 x, u32 y) const { return m_colour[y * EFB_WIDTH + x]; }
    u32 depth(u32 x, u32 y) const { return m_depth[y * EFB_WIDTH + x]; }

    // Reduces a colour / depth to what the pixel format stores.
    Texel quantise_colour(Texel c) const {
        return m_format == GX_PF_RGB8_Z24 ? c | 0xFF000000u : quantise_colour_slow(c);
    }
    u32 quantise_depth(u32 z) const;

    // Fills a rectangle (clipped to the buffer) with a colour and/or a depth.
    void fill(u32 x, u32 y, u32 w, u32 h, const Texel* colour, const u32* depth);

private:
    Texel quantise_colour_slow(Texel c) const;
    // One mapping of whole pages: colour from its start, depth from half a page past the first page
    // boundary after the colour, so that a pixel's colour and depth never share their low 12 bits.
    void* m_block = nullptr;
    size_t m_blockBytes = 0;
    u32* m_colour = nullptr;
    u32* m_depth = nullptr;
    GXPixelFmt m_format = GX_PF_RGB8_Z24;
    bool m_alphaOpaque = true;
};

// ---------------------------------------------------------------------------------------------
// Register groups

// Transform-unit memory, addressed as the hardware does: position and texture matrices share
// `posTex` (row r at words 4r..4r+3; position matrix i at row 3i, the identity at row 60), normal
// matrices live in `normal` (3 words per row, matrix for position row r at row r), post-transform
// matrices in `post` (row r at words 4r; matrix id 64 + r, the identity at id 125).
struct XfMemory {
    f32 posTex[256] = {};
    f32 normal[96] = {};
    f32 post[256] = {};
    // Loads the identities the graphics library puts at row 60 and at post-transform id 125.
    void load_identities();
};

struct Viewport {
    f32 x = 0, y = 0, width = 640, height = 480; // left, top, size in pixels
    f32 nearZ = 0, farZ = 1;                     // depth range as fractions of the depth buffer
};

struct Scissor {
    s32 left = 0, top = 0, right = 640, bottom = 528; // right and bottom exclusive
};

// Lighting channels: colour 0, alpha 0, colour 1, alpha 1.
struct ChannelCtrl {
    bool lighting = false;
    bool ambFromVertex = false;
    bool matFromVertex = false;
    u8 lightMask = 0;
    GXDiffuseFn diffuse = GX_DF_NONE;
    GXAttnFn attn = GX_AF_NONE;
};

struct Light {
    f32 pos[3] = {};        // view space
    f32 dir[3] = {0, 0, 1}; // spot: the direction the light points, negated (as the registers hold it);
                            // specular: the half-angle vector
    f32 cosAtt[3] = {1, 0, 0};
    f32 distAtt[3] = {1, 0, 0};
    u8 colour[4] = {255, 255, 255, 255};
};

// Texture-coordinate generation.
struct TexGen {
    GXTexGenType type = GX_TG_MTX2x4;
    u8 source = GX_TG_TEX0;
    u8 matrix = 60; // row in XfMemory::posTex (used when the vertex carries no matrix index)
    bool normalise = false;
    u8 postMatrix = 125; // id 64..125
};

// Texture maps.

// A decoded texture: `levels` images, level i of tex::level_side(width, i) x level_side(height, i).
struct Texture {
    u32 width = 0, height = 0, levels = 0;
    std::vector<Texel, PageAllocator<Texel>> texels;
    u32 offset[tex::MAX_LEVELS] = {};
    const Texel* level(u32 i) const { return texels.data() + offset[i]; }
    // Allocates the levels (contents zero).
    void allocate(u32 w, u32 h, u32 levelCount);
};

struct Sampler {
    GXTexWrapMode wrapS = GX_REPEAT, wrapT = GX_REPEAT;
    GXTexFilter minFilter = GX_LINEAR, magFilter = GX_LINEAR;
    f32 minLod = 0, maxLod = 0, lodBias = 0;
};

struct TexMap {
    const Texture* texture = nullptr; // null: sampling returns transparent black
    Sampler sampler;
};

// Texture environment.

struct TevCombiner {
    u8 a = GX_CC_ZERO, b = GX_CC_ZERO, c = GX_CC_ZERO, d = GX_CC_ZERO; // colour or alpha argument codes
    u8 op = GX_TEV_ADD;
    GXTevBias bias = GX_TB_ZERO;
    GXTevScale scale = GX_CS_SCALE_1;
    bool clamp = true;
    u8 dest = GX_TEVPREV;
};

struct TevStage {
    TevCombiner color, alpha;
    u8 texCoord = 0xFF; // generated coordinate, 0xFF none
    u8 texMap = 0xFF;   // texture map, 0xFF none
    u8 channel = GX_COLOR_NULL;
    u8 kcsel = 12; // konst colour selector (12 = K0)
    u8 kasel = 28; // konst alpha selector (28 = K0 alpha)
    u8 rasSwap = 0, texSwap = 0;
};

struct Fog {
    GXFogType type = GX_FOG_NONE;
    f32 start = 0, end = 0, nearZ = 0.1f, farZ = 1;
    u8 colour[3] = {};
    bool rangeAdjust = false;
    s32 rangeCentre = 320;   // screen x of the view's centre
    u16 rangeTable[10] = {}; // factors in 4.8 fixed point, per 32 pixels from the centre
};

struct DrawState {
    // Transform.
    XfMemory* xf = nullptr; // must be set
    f32 projection[6] = {1, 0,  1,
                         0, -1, 0}; // perspective: p00 p02 p11 p12 p22 p23; ortho: p00 p03 p11 p13 p22 p23
    GXProjectionType projectionType = GX_ORTHOGRAPHIC;
    u8 posMatrix = 0; // current position/normal matrix row (used when vertices carry none)
    Viewport viewport;
    Scissor scissor;
    GXCullMode cull = GX_CULL_NONE;
    u8 lineWidth = 6, pointSize = 6; // in sixths of a pixel

    // Lighting.
    u8 numChans = 0;
    ChannelCtrl chan[4]; // colour0, alpha0, colour1, alpha1
    u8 ambColour[2][4] = {};
    u8 matColour[2][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}};
    Light lights[8];

    // Texture coordinates and maps.
    u8 numTexGens = 0;
    TexGen texGen[8];
    TexMap texMaps[8];

    // Texture environment.
    u8 numTevStages = 1;
    TevStage tev[16];
    s16 tevRegs[4][4] = {}; // PREV, REG0..REG2 initial values (r, g, b, a), -1024..1023
    u8 konst[4][4] = {};
    u8 swapTable[4][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}};

    // Pixel pipeline.
    GXCompare alphaComp0 = GX_ALWAYS, alphaComp1 = GX_ALWAYS;
    u8 alphaRef0 = 0, alphaRef1 = 0;
    GXAlphaOp alphaOp = GX_AOP_AND;
    bool zEnable = true;
    GXCompare zFunc = GX_LEQUAL;
    bool zUpdate = true;
    bool zCompBeforeTex = false;
    GXBlendMode blendMode = GX_BM_NONE;
    u8 blendSrc = GX_BL_ONE, blendDst = GX_BL_ZERO; // as a source factor, SRCCLR means the destination colour
    u8 logicOp = GX_LO_COPY;
    bool colourUpdate = true, alphaUpdate = true;
    bool dstAlphaEnable = false; // constant destination alpha
    u8 dstAlpha = 0;
    Fog fog;
};

// One vertex with every attribute resolved (fractions applied, indices followed).
struct Vertex {
    f32 pos[3] = {};
    f32 nrm[3] = {0, 0, 1};
    f32 binrm[3] = {0, 1, 0};
    f32 tangent[3] = {1, 0, 0};
    u8 colour[2][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}};
    f32 tex[8][2] = {};
    u8 posMatrix = 0xFF;                                                // 0xFF: the state's current matrix
    u8 texMatrix[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; // 0xFF: the generator's matrix
};

struct DrawStats {
    u64 triangles = 0;    // after culling and clipping
    u64 pixelsTested = 0; // covered pixels
    u64 pixelsWritten = 0;
};

// Vector instructions of the fast path: the widest the processor has (the default) of AVX-512 (the
// per-pixel plane evaluations and the bilinear filter; the other steps as with AVX2), AVX2 and SSE2.
// All give the same pictures; tests switch between them. Process-wide: set it while no draw runs.
enum class VectorIsa : u8 { Sse2, Avx2, Avx512 };
VectorIsa vector_isa();
// A width the processor lacks gives the widest it has below it.
void set_vector_isa(VectorIsa isa);

class Rasteriser {
public:
    void set_target(Efb* efb) { m_efb = efb; }
    Efb* target() const { return m_efb; }

    // Draws `count` vertices as `prim` with the fast path. Vertices past the last whole primitive
    // are ignored.
    void draw(const DrawState& state, GXPrimitive prim, const Vertex* vertices, u32 count);
    // The same through the plain reference implementation.
    void draw_reference(const DrawState& state, GXPrimitive prim, const Vertex* vertices, u32 count);

    const DrawStats& stats() const { return m_stats; }
    void reset_stats() { m_stats = {}; }

private:
    Efb* m_efb = nullptr;
    DrawStats m_stats;
};

} // namespace gx::raster
