// The graphics driver of the font library: texture objects per font, the screen-space set-up around
// each text, and glyphs as quads written straight into the command stream.

#include "lib/prism/device.h"
#include "lib/prism/font.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/message.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "lib/prism/tevstage.h"
#include "lib/prism/viewport.h"
#include "lib/system/mem.h"
#include "platform/gx/mtx.h"

namespace {

// The driver's state block of one font.
struct FontState {
    // Filled in only for an indexed texture; startdraw tests paletteEntry before loading it.
    GXTlutObj palette;
    GXTexObj texture;
    ptr32<const SHAPE> paletteEntry; // null for a direct-colour texture
    ptr32<const SHAPE> textureEntry;
};

// The font keeps its block as a 32-bit word; zero comes back as null, meaning that no block has
// been allocated.
FontState* StateOf(const FONT* font) {
    return ptr32<FontState>::from_word(font->driverState.get()).get();
}

bool DirectKind(int kind) {
    return (kind >= 16 && kind <= 22) || kind == 30;
}

bool PaletteKind(int kind) {
    return kind >= 48 && kind <= 50;
}

} // namespace

namespace Prism {

// Set by startdraw and read by enddraw; null when there was no context or no current viewport.
// These statics hold one text set-up at a time, so a second startdraw before enddraw would
// overwrite the saved state.
ViewPort* PrismFont::viewport = nullptr;
int PrismFont::projection = 0;
GeoPrimStateExtension PrismFont::savestate;

// The initialisers are positional, so their order must match the fields of FONTDRIVER.
const FONTDRIVER Prismdriver = {PrismFont::draw, PrismFont::startdraw, PrismFont::enddraw, PrismFont::createfont,
                                PrismFont::destroyfont};
const FONTDRIVEREXT Prismdriverext = {FONT_DRIVEREXTSIZE, PrismFont::drawarray, {}};

// Returns 1 on success and 0 on an unusable texture or lack of memory. On entry driverState must
// be zero or hold a block from an earlier call, which is then reused instead of allocating
// another.
int PrismFont::createfont(FONT* font) {
    const SHAPE* entry = FONT_texture(font);
    const SHAPE* palette = SHAPE_clut(entry);
    // An indexed texture (kind 24 or 25) needs a palette of kind 48 to 50, and without a palette
    // only the direct kinds pass. The test comes before any write, so a rejected font is left
    // unchanged.
    if (palette ? !(entry->kind == 24 || entry->kind == 25) || !PaletteKind(palette->kind) : !DirectKind(entry->kind)) {
        PrintMessage(0, "PrismFont: texture kind %d with palette kind %d cannot be drawn\n", entry->kind,
                     palette ? palette->kind : 0);
        return 0;
    }

    font->scaleX = 1.0f;
    font->scaleY = 1.0f;
    font->depth = 0.0f;
    font->texelOffsetV = 0.0f;
    font->texelOffsetU = 0.0f;
    // The reciprocals turn texel positions into texture coordinates: in a texture 256 wide, texel
    // 64 becomes 0.25.
    font->inverseHeight = 1.0f / static_cast<float>(entry->height.get());
    font->inverseWidth = 1.0f / static_cast<float>(entry->width.get());

    FontState* state = StateOf(font);
    if (!state) {
        state = static_cast<FontState*>(MEM_alloc("FONT::GCHW_FONT_STATES", sizeof(FontState), 0));
        if (!state) {
            PrintMessage(0, "PrismFont: no memory for the font's state\n");
            return 0;
        }
        font->driverState = ptr32<FontState>(state).word();
    }

    // The texture object keeps only the address of the texels, so the shape data must stay in
    // memory for as long as the font is drawn.
    void* texels = const_cast<u8*>(SHAPE_data(entry));
    const u16 width = static_cast<u16>(entry->width.get()), height = static_cast<u16>(entry->height.get());
    if (!palette) {
        GXInitTexObj(&state->texture, texels, width, height, PrismInternal::TextureFormatOfKind(entry->kind), GX_CLAMP,
                     GX_CLAMP, GX_FALSE);
    } else {
        GXInitTexObjCI(&state->texture, texels, width, height, entry->kind == 24 ? GX_TF_C4 : GX_TF_C8, GX_CLAMP,
                       GX_CLAMP, GX_FALSE, GX_TLUT0);
        // A palette is stored as a shape whose width is its number of colours.
        GXInitTlutObj(&state->palette, const_cast<u8*>(SHAPE_data(palette)),
                      PrismInternal::PaletteFormatOfKind(palette->kind), static_cast<u16>(palette->width.get()));
    }
    state->textureEntry = entry;
    state->paletteEntry = palette;
    return 1;
}

void PrismFont::destroyfont(FONT* font) {
    if (FontState* state = StateOf(font)) MEM_free(state);
    // Clearing the word makes a second destroyfont harmless and lets createfont allocate afresh.
    font->driverState = 0u;
}

void PrismFont::startdraw(FONT* font) {
    RenderContextBase* context = PrismInternal::gpCurrentContext;
    viewport = context ? context->GetCurrentViewPort() : nullptr;
    // The copy must be taken before state.Use() below, or enddraw would bring back the text's own
    // state.
    savestate = GeoPrimStateExtension::gCurrentState;

    GeoPrimState state;
    state.SetPrimitiveType(PT_QUADLIST);
    state.SetCullEnable(false);
    // Without depth testing, text covers whatever is already drawn and leaves the depth buffer
    // untouched.
    if (font->depthTest.get() == 0) {
        state.SetZWritesEnable(false);
        state.SetDepthTestMethod(DTM_ALWAYS);
    }
    state.Use();

    // The size comes from the viewport, else from the context, else stays at 640 by 448.
    float width = 640.0f, height = 448.0f;
    if (viewport) {
        float x, y, depthNear, depthFar;
        viewport->GetShape(x, y, width, height, depthNear, depthFar);
        projection = viewport->GetProjectionType();
    } else if (context) {
        context->GetSize(width, height);
    }
    Mtx44 ortho;
    // Top is 0 and bottom is height, so pen positions are pixels from the upper left corner with y
    // growing downwards.
    C_MTXOrtho(ortho, 0.0f, height, 0.0f, width, 0.0f, 1.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);

    GXSetCurrentMtx(GX_IDENTITY);
    GeoPrimStateExtension::SetCurrentVertex(0x5200, GX_DIRECT);
    GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT7, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT7, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);

    TevStage stage; // texture modulated by the vertex colour
    stage.Use(0);
    TevStage::SetNumActiveStages(1);
    TevStage::SetHardware();
    TARExtension::SetNumTexGens(1);
    // The identity matrix passes the coordinates through unchanged; drawarray has already scaled
    // them to the texture.
    TARExtension::SetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);
    GXSetNumChans(1);
    // Lighting is off and the material colour comes from the vertex, so the font's colour reaches
    // the stage as it is.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);

    FontState* fontState = StateOf(font);
    if (!fontState) return;
    const GXTexFilter filter = font->filter.get() ? GX_LINEAR : GX_NEAR;
    // The filter is written into the texture object at each start, so a change to the font's
    // filter shows from the next startdraw. It has to precede GXLoadTexObj, which sends the
    // object's current contents.
    GXInitTexObjLOD(&fontState->texture, filter, filter, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
    if (fontState->paletteEntry) GXLoadTlut(&fontState->palette, GX_TLUT0);
    GXLoadTexObj(&fontState->texture, GX_TEXMAP0);
}

// Relies on the vertex format, projection and texture left by startdraw. The vertex count is
// passed in 16 bits, which limits a batch to 16383 glyphs.
void PrismFont::drawarray(FONT* font, FONTCHARBUF* batch, int count) {
    if (count <= 0) return;
    const float sx = font->scaleX.get(), sy = font->scaleY.get();
    const float ou = font->texelOffsetU.get(), ov = font->texelOffsetV.get();
    const float iw = font->inverseWidth.get(), ih = font->inverseHeight.get();
    const float z = font->depth.get();
    const u32 c = font->colour.get();
    // The graphics processor samples pixels and texels at their centres: a quad from the pen's pixel
    // edge over the glyph's rectangle from its first texel's edge gives pixel x + k texel u + k whole,
    // and covers the glyph's own texels only. (Half a pixel and half a texel less, as a processor
    // sampling at the corners wants, moves the quad's edges onto pixel centres: it would take in a
    // row and a column of the neighbouring glyphs and leave out the glyph's last ones.)
    GXBegin(GX_QUADS, GX_VTXFMT7, static_cast<u16>(count * 4));
    for (int i = 0; i < count; ++i) {
        const FONTCHAR* g = batch[i].glyph;
        // Glyph sizes are stored less one: a stored width of 7 means 8 texels.
        const float w = static_cast<float>(g->width) + 1.0f, h = static_cast<float>(g->height) + 1.0f;
        const float u = static_cast<float>(g->u.get()) + ou, v = static_cast<float>(g->v.get()) + ov;
        // Scale applies to the offset and size on screen, never to the texels. With pen x 100,
        // offset 2, scale 1 and 8 texels, the quad runs from 102 to 110; from texel 64 of 256 its
        // u runs from 0.25 to 0.28125.
        const float x0 = batch[i].x + g->xOffset * sx, x1 = x0 + w * sx;
        const float y0 = batch[i].y + g->yOffset * sy, y1 = y0 + h * sy;
        const float u0 = u * iw, u1 = (u + w) * iw;
        const float v0 = v * ih, v1 = (v + h) * ih;
        // Each vertex must send position, colour and texture coordinate in this order, matching
        // the attributes set up in startdraw, and GXBegin expects exactly four vertices per glyph.
        const auto vertex = [&](float px, float py, float s, float t) {
            GXPosition3f32(px, py, z);
            GXColor1u32(c);
            GXTexCoord2f32(s, t);
        };
        vertex(x0, y0, u0, v0);
        vertex(x1, y0, u1, v0);
        vertex(x1, y1, u1, v1);
        vertex(x0, y1, u0, v1);
    }
    GXEnd();
}

void PrismFont::draw(FONT* font, const FONTCHAR* glyph, float x, float y) {
    FONTCHARBUF one = {glyph, x, y};
    drawarray(font, &one, 1);
}

void PrismFont::enddraw(FONT*) {
    // The text's projection was loaded directly, so the viewport's own is loaded back here;
    // without a viewport the text's projection stays in force.
    if (viewport) GXSetProjection(viewport->mGXProjection, projection ? GX_ORTHOGRAPHIC : GX_PERSPECTIVE);
    GeoPrimStateExtension::gStateInitialized = 0;
    savestate.Use();
}

} // namespace Prism
