#pragma once
// Sprites: the game's 2-D images. A sprite is one texture made from the first entry of a shape
// file (".gsh"), drawn in screen pixels as a rectangle at its natural size, a quad or a polygon
// through two drawers that every sprite shares (`pPrismDrawTex`, textured, and `pPrismDraw`,
// vertex colours only; both blend by source alpha and ignore depth). Colours are bytes R, G, B, A.
//
// Who calls: the heads-up display, pop-ups, menus and loading screens, on the main thread, inside a
// frame's 2-D pass (between the graphics library's frame begin and end, in the screen's
// orthographic draw context). `InitClass` runs once at start-up before any draw; without it (or
// without a render context) nothing is drawn.
//
// Files. The named constructor loads the whole file itself (load type 2: a plain disc file; any
// other type: the current level archive), checks it whole (`SHAPE_checkfile`) and owns it; the
// destructor releases it with `TLT_CloseFile`, after waiting until the graphics processor has
// finished what was drawn so far, since a frame in flight may still read its texels. The wrapping
// constructor takes a file that the caller loaded, checked and keeps owning: it must outlive the
// sprite. A file that is missing, fails the check or does not start with a picture gives an empty
// sprite (size 0, no texture) and one debug line; every draw that needs the texture then draws
// nothing, the untextured draws still work.
//
// Room: before every draw the frame's vertex buffer must have more than a reserve left (1024 bytes
// for `Draw`, 4096 for the quads, 1024 per vertex for the polygons); otherwise the draw is skipped
// for this frame. Pixel snapping (`m_snapX`, `m_snapY`, clear by default) rounds screen positions
// through the screen's 2-D scale and displacement; a quad covering the whole screen is never
// snapped.

#include "lib/prism/prism_types.h"
#include "platform/types.h"
#include "source/display/fog.h"

class CScreen;
struct ShapeFile;
namespace Prism {
class TAR;
class DrawTextured;
class DrawGouraud;
} // namespace Prism

// One polygon vertex: texture coordinate (before the sprite's scales), screen position and depth,
// colour.
struct _spritepolyvert {
    float u, v;
    float x, y, z;
    u8 r, g, b, a;
};
static_assert(sizeof(_spritepolyvert) == 24);

class CSprite {
public:
    enum EPolyPrimType : s32 {
        POLY_POINTS = 0,
        POLY_LINES = 1,
        POLY_LINESTRIP = 2,
        POLY_TRIANGLES = 3,
        POLY_TRISTRIP = 4,
        POLY_TRIFAN = 5, // sent as a strip
    };
    enum ESpriteLoadType : s32 { LOAD_FROM_LEVEL = 1, LOAD_NORMAL = 2 };

    static void InitClass(CScreen* screen);
    static void ShutdownClass();

    // Loads `name` (null: an empty sprite) and makes the texture over its first entry.
    CSprite(const char* name, ESpriteLoadType type);
    // Wraps a file the caller owns (null: an empty sprite).
    explicit CSprite(ShapeFile* file);
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // The texture reference over the file's first entry (clamped), its size and unit scales.
    void Init(ShapeFile* file);

    // The whole texture at its natural size (times the screen's 2-D scales) with its top-left
    // corner at (x, y), depth 1.0.
    void Draw(float x, float y, CColor colour);
    // Corners given around the quad (sent as the strip 0, 1, 3, 2), each with its colour and, when
    // textured, its texture coordinate.
    void DrawQuad(COORD4* corners, Prism::Colour* colours, COORD2* uvs);
    void DrawQuadNoTex(COORD4* corners, Prism::Colour* colours);
    // `count` vertices as the primitive `type`; a fan (a convex polygon) goes as a strip.
    void DrawPoly(_spritepolyvert* vertices, int count, EPolyPrimType type);
    void DrawPolyNoTex(_spritepolyvert* vertices, int count, EPolyPrimType type);

    // Texture coordinate (u x m_uScale, v x m_vScale, 1, 1).
    COORD4 STQ(float u, float v) const { return COORD4{u * m_uScale, v * m_vScale, 1.0f, 1.0f}; }
    COORD4 STQ(const _spritepolyvert& vertex) const { return STQ(vertex.u, vertex.v); }

    bool HasTexture() const { return m_pTexture != nullptr; }
    Prism::TAR* GetTexture() const { return m_pTexture; }

    ShapeFile* m_pShapeFile = nullptr; // loaded by the sprite itself; null when wrapped or empty
    Prism::TAR* m_pTexture = nullptr;
    s32 m_width = 0;  // texels, for the callers' layout
    s32 m_height = 0;
    float m_uScale = 1.0f;
    float m_vScale = 1.0f;
    s32 m_ownsTexture = 0;
    s32 m_snapY = 0;
    s32 m_snapX = 0;

    static CScreen* g_pScreen;
    static Prism::DrawTextured* pPrismDrawTex;
    static Prism::DrawGouraud* pPrismDraw;
    // The console primitive code of each EPolyPrimType.
    static const int prismPrimType[6];

    // Vertex-buffer bytes a draw needs left: `Draw`, the quads, and each polygon vertex.
    static constexpr long kDrawReserve = 1024;
    static constexpr long kQuadReserve = 4096;
    static constexpr long kPolyReservePerVertex = 1024;
    // True when the frame's vertex buffer has more than `reserve` bytes left.
    static bool HasRoom(long long reserve);
    // True when corner 0 is (0, 0) and corner 2 the screen's size, each within 0.0001.
    static bool IsQuadFullScreen(const COORD4* corners);
    // The position snapped by this sprite's flags.
    float SnapX(float x) const;
    float SnapY(float y) const;

private:
    void Clear();
    void EmitPoly(const _spritepolyvert* vertices, int count, EPolyPrimType type, bool textured);
};
