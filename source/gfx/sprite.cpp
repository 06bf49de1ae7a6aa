// Sprites: loading and checking the shape file, the shared drawers, and the rectangle, quad and
// polygon draws.
#include "source/gfx/sprite.h"

#include "lib/prism/drawimmediate.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "platform/gx/gx.h"
#include "source/screen.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <cmath>

// Makes a texture over the first entry of a shape file and draws it, or plain coloured shapes,
// through two drawers that InitClass builds once for every sprite. Each draw feeds its drawer in
// the same order: Begin, the vertices, End, InternalFlush. The textured draws set their own
// texture first, because the shared drawer may still name another sprite's. A draw returns
// silently when its drawer, its input or room in the vertex buffer is missing, so callers need not
// test for an empty sprite.
CScreen* CSprite::g_pScreen = nullptr;
Prism::DrawTextured* CSprite::pPrismDrawTex = nullptr;
Prism::DrawGouraud* CSprite::pPrismDraw = nullptr;
const int CSprite::prismPrimType[6] = {0xB8, 0xA8, 0xB0, 0x90, 0x98, 0xA0};

namespace {

// A texture can be made only over an image the graphics processor reads directly: not a palette,
// not packed, of a known depth.
bool SpriteShapeIsPicture(const SHAPE* entry) {
    return entry && !SHAPE_isclut(entry->kind & 0x7F) && !(entry->kind & SHAPE_COMPRESSED) && SHAPE_depth(entry) != 0;
}

COORD3 SpriteCoord(float x, float y, float z) {
    return COORD3{x, y, z};
}

Prism::Colour SpriteColor(const CColor& c) {
    // Red goes into the top byte and alpha into the lowest: 0x11, 0x22, 0x33, 0x44 give
    // 0x11223344.
    return (Prism::Colour(c.r) << 24) | (Prism::Colour(c.g) << 16) | (Prism::Colour(c.b) << 8) | Prism::Colour(c.a);
}

Prism::Colour SpriteColor(const _spritepolyvert& v) {
    return SpriteColor(CColor(v.r, v.g, v.b, v.a));
}

COORD2 SpriteUV(const COORD4& stq) {
    return COORD2{stq.x, stq.y};
}

} // namespace

// --- class ---------------------------------------------------------------------------------------

void CSprite::InitClass(CScreen* screen) {
    g_pScreen = screen;
    if (!pPrismDrawTex) {
        pPrismDrawTex = new Prism::DrawTextured;
        if (pPrismDrawTex) {
            Prism::GeoPrimState& state = pPrismDrawTex->GetState();
            state.SetTransparencyMethod(Prism::TM_ALPHA);
            state.SetAlphaBlendMode(Prism::ABM_BLEND);
            state.SetDepthTestMethod(Prism::DTM_ALWAYS);
            state.SetAlphaCompareValue(0);
            state.SetAlphaTestEnable(false);
            state.SetAlphaTestMethod(Prism::ATM_ALWAYS);
            pPrismDrawTex->Init();
        }
    }
    if (!pPrismDraw) {
        pPrismDraw = new Prism::DrawGouraud;
        if (pPrismDraw) {
            Prism::GeoPrimState& state = pPrismDraw->GetState();
            state.SetTransparencyMethod(Prism::TM_ALPHA);
            state.SetAlphaBlendMode(Prism::ABM_BLEND);
            state.SetDepthTestMethod(Prism::DTM_ALWAYS);
            state.SetAlphaTestMethod(Prism::ATM_ALWAYS);
            pPrismDraw->Init();
        }
    }
    if (!pPrismDrawTex || !pPrismDraw) DebugMsg("CSprite::InitClass: no memory for the drawers; sprites draw nothing\n");
}

void CSprite::ShutdownClass() {
    delete pPrismDrawTex;
    delete pPrismDraw;
    pPrismDrawTex = nullptr;
    pPrismDraw = nullptr;
    g_pScreen = nullptr;
}

bool CSprite::HasRoom(long long reserve) {
    const Prism::GCBuffer* buffer = Prism::RenderContextExtension::GetCurrentVolatileBuffer();
    if (!buffer || !buffer->mbegin || !buffer->mcurrent) return false;
    // Bytes between the write position and the end of the buffer. The test is strict: a 65536-byte
    // buffer with 61440 bytes used has 4096 left, which does not satisfy a reserve of 4096.
    const long long left = static_cast<long long>(buffer->mbegin + buffer->msize - buffer->mcurrent);
    return left > reserve;
}

bool CSprite::IsQuadFullScreen(const COORD4* corners) {
    constexpr float kNear = 0.0001f;
    // Only the opposite corners 0 and 2 are compared, before any snapping; corners 1 and 3 are not
    // looked at.
    return std::fabs(corners[0].x) <= kNear && std::fabs(corners[0].y) <= kNear &&
           std::fabs(corners[2].x - static_cast<float>(CScreen::m_sWidth)) <= kNear &&
           std::fabs(corners[2].y - static_cast<float>(CScreen::m_sHeight)) <= kNear;
}

float CSprite::SnapX(float x) const {
    // Adding 0.5 before the floor rounds to the nearest whole pixel, halves upwards: with scale 1
    // and displacement 0, 10.5 gives 11 and -10.5 gives -10. With the flag clear, x comes back
    // without scale or displacement.
    return m_snapX ? std::floor(x * CScreen::m_2dXScale + CScreen::m_2dXDisp + 0.5f) : x;
}

float CSprite::SnapY(float y) const {
    return m_snapY ? std::floor(y * CScreen::m_2dYScale + CScreen::m_2dYDisp + 0.5f) : y;
}

// --- life ----------------------------------------------------------------------------------------

void CSprite::Clear() {
    // Frees nothing and leaves m_pShapeFile alone: the named constructor stores the file before
    // Init calls this, and losing the pointer would keep the destructor from closing it.
    m_pTexture = nullptr;
    m_width = m_height = 0;
    m_uScale = m_vScale = 1.0f;
    m_ownsTexture = 0;
    m_snapX = m_snapY = 0;
}

CSprite::CSprite(const char* name, ESpriteLoadType type) {
    Clear();
    if (!name) return;
    int size = 0;
    void* file = type == LOAD_NORMAL ? TLT_LoadFileNormal(name, &size, 0) : TLT_LoadFileFromLevelBigFile(name, &size);
    if (!file) {
        DebugMsg("CSprite::CSprite(%s):  TLT_LoadFile... FAILED!!!\n", name);
        return;
    }
    // The size is tested first, since the cast would turn a negative size into a huge one.
    if (size <= 0 || !SHAPE_checkfile(file, static_cast<unsigned>(size), name)) {
        DebugMsg("CSprite::CSprite(%s): not a sound shape file; the sprite is empty\n", name);
        TLT_FailLoad("ERROR: level file %s refused\n", name);
        // m_pShapeFile is still null here, so the destructor will not close the file a second
        // time.
        TLT_CloseFile(file);
        return;
    }
    // Stored before Init so that the destructor closes the file even when Init finds no usable
    // picture.
    m_pShapeFile = static_cast<ShapeFile*>(file);
    Init(m_pShapeFile);
}

CSprite::CSprite(ShapeFile* file) {
    Clear();
    Init(file);
}

void CSprite::Init(ShapeFile* file) {
    Clear();
    const SHAPE* first = file ? SHAPE_entry(file, 0) : nullptr;
    if (!SpriteShapeIsPicture(first)) {
        DebugMsg("CSprite::Init: %s; the sprite is empty\n",
                 !file ? "no shape file" : first ? "the first entry is not a picture" : "the shape file has no entry");
        return;
    }
    m_pTexture = new Prism::TAR(first);
    if (!m_pTexture) {
        DebugMsg("CSprite::Init: no memory for the texture; the sprite is empty\n");
        return;
    }
    m_pTexture->SetClampMode(Prism::CM_CLAMP);
    m_ownsTexture = 1;
    m_width = first->width.get();
    m_height = first->height.get();
}

CSprite::~CSprite() {
    // The shared drawer must not keep naming a texture that is going away.
    if (m_pTexture && pPrismDrawTex) pPrismDrawTex->SetTexture(nullptr);
    // A sprite around the caller's file skips both the wait and the close, so the caller must not
    // release the file while a frame may still read it.
    if (m_pShapeFile) {
        // A frame in flight may still read the texels: let the processor finish before the file
        // goes back to the heap.
        GXDrawDone();
        TLT_CloseFile(m_pShapeFile);
        m_pShapeFile = nullptr;
    }
    if (m_ownsTexture) delete m_pTexture;
    m_pTexture = nullptr;
}

// --- drawing -------------------------------------------------------------------------------------

void CSprite::Draw(float x, float y, CColor colour) {
    if (!m_pTexture || !pPrismDrawTex || !HasRoom(kDrawReserve)) return;
    Prism::DrawTextured& drawer = *pPrismDrawTex;
    drawer.SetTexture(m_pTexture);
    drawer.Begin(Prism::PT_TRIANGLESTRIP);
    const float w = static_cast<float>(m_width) * CScreen::m_sWidthScale;
    const float h = static_cast<float>(m_height) * CScreen::m_sHeightScale;
    const Prism::Colour c = SpriteColor(colour);
    // Each edge is snapped on its own, so two sprites with the same flags that meet at one
    // coordinate round to the same pixel.
    drawer.AddVertex(SpriteCoord(SnapX(x), SnapY(y), 1.0f), c, SpriteUV(STQ(0.0f, 0.0f)));
    drawer.AddVertex(SpriteCoord(SnapX(x + w), SnapY(y), 1.0f), c, SpriteUV(STQ(1.0f, 0.0f)));
    drawer.AddVertex(SpriteCoord(SnapX(x), SnapY(y + h), 1.0f), c, SpriteUV(STQ(0.0f, 1.0f)));
    drawer.AddVertex(SpriteCoord(SnapX(x + w), SnapY(y + h), 1.0f), c, SpriteUV(STQ(1.0f, 1.0f)));
    drawer.End();
    drawer.InternalFlush();
}

void CSprite::DrawQuad(COORD4* corners, Prism::Colour* colours, COORD2* uvs) {
    if (!m_pTexture || !pPrismDrawTex || !corners || !colours || !uvs || !HasRoom(kQuadReserve)) return;
    // Snapping could move a full-screen quad away from the screen's edges. The flags are joined
    // only for this choice; SnapX and SnapY still test their own, so m_snapX alone leaves y as it
    // is.
    const bool snap = (m_snapX || m_snapY) && !IsQuadFullScreen(corners);
    Prism::DrawTextured& drawer = *pPrismDrawTex;
    drawer.SetTexture(m_pTexture);
    drawer.Begin(Prism::PT_TRIANGLESTRIP);
    // The corners run around the quad, so the last two swap places: the strip 0, 1, 3, 2 makes
    // triangles 0-1-3 and 1-3-2, which fill it. In plain order the triangles 0-1-2 and 1-2-3 would
    // overlap and leave a gap.
    for (int i : {0, 1, 3, 2}) {
        const COORD4& p = corners[i];
        const COORD3 at = snap ? SpriteCoord(SnapX(p.x), SnapY(p.y), p.z) : SpriteCoord(p.x, p.y, p.z);
        drawer.AddVertex(at, colours[i], SpriteUV(STQ(uvs[i].x, uvs[i].y)));
    }
    drawer.End();
    drawer.InternalFlush();
}

void CSprite::DrawQuadNoTex(COORD4* corners, Prism::Colour* colours) {
    // The texture is not tested, so an empty sprite can draw this quad; the sprite supplies only
    // its snap flags.
    if (!pPrismDraw || !corners || !colours || !HasRoom(kQuadReserve)) return;
    const bool snap = (m_snapX || m_snapY) && !IsQuadFullScreen(corners);
    Prism::DrawGouraud& drawer = *pPrismDraw;
    drawer.Begin(Prism::PT_TRIANGLESTRIP);
    for (int i : {0, 1, 3, 2}) {
        const COORD4& p = corners[i];
        const COORD3 at = snap ? SpriteCoord(SnapX(p.x), SnapY(p.y), p.z) : SpriteCoord(p.x, p.y, p.z);
        drawer.AddVertex(at, colours[i]);
    }
    drawer.End();
    drawer.InternalFlush();
}

void CSprite::DrawPoly(_spritepolyvert* vertices, int count, EPolyPrimType type) {
    if (!m_pTexture || !pPrismDrawTex) return;
    pPrismDrawTex->SetTexture(m_pTexture);
    EmitPoly(vertices, count, type, true);
}

void CSprite::DrawPolyNoTex(_spritepolyvert* vertices, int count, EPolyPrimType type) {
    if (!pPrismDraw) return;
    EmitPoly(vertices, count, type, false);
}

// The callers have already tested the drawer and, for a textured polygon, set the texture; neither
// is checked again here.
void CSprite::EmitPoly(const _spritepolyvert* vertices, int count, EPolyPrimType type, bool textured) {
    if (!vertices || count <= 0 || type < POLY_POINTS || type > POLY_TRIFAN) return;
    // Widened before the multiplication, so a large count cannot overflow. A triangle, 3 vertices,
    // needs more than 3072 bytes left.
    if (!HasRoom(static_cast<long long>(count) * kPolyReservePerVertex)) return;
    const bool fan = type == POLY_TRIFAN;
    const auto primitive = static_cast<Prism::PrimitiveType>(prismPrimType[fan ? POLY_TRISTRIP : type]);
    auto emit = [&](int i) {
        const _spritepolyvert& v = vertices[i];
        const COORD3 at = SpriteCoord(SnapX(v.x), SnapY(v.y), v.z);
        if (textured)
            pPrismDrawTex->AddVertex(at, SpriteColor(v), SpriteUV(STQ(v)));
        else
            pPrismDraw->AddVertex(at, SpriteColor(v));
    };
    if (textured)
        pPrismDrawTex->Begin(primitive);
    else
        pPrismDraw->Begin(primitive);
    if (fan) {
        // A convex polygon as a strip, walking inwards from both ends: 0, n-1, 1, n-2, ...
        int first = 0, last = count - 1;
        while (first < last) {
            emit(first++);
            emit(last--);
        }
        // An odd count leaves one middle vertex: 5 vertices go 0, 4, 1, 3 and then 2. With 4 they
        // go 0, 3, 1, 2, and the indices have crossed with nothing left.
        if (first == last) emit(first);
    } else {
        for (int i = 0; i < count; ++i) emit(i);
    }
    if (textured) {
        pPrismDrawTex->End();
        pPrismDrawTex->InternalFlush();
    } else {
        pPrismDraw->End();
        pPrismDraw->InternalFlush();
    }
}
