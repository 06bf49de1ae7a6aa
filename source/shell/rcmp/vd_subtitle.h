#pragma once
// Drawing a movie's subtitles: `VD_SUBTITLE` looks each record's string up in the movie's string
// database (lib/system/locale.h), wraps it once to the record's box width when the table is given,
// and draws the current record over the picture: an optional backdrop shape behind it, the text
// placed in the box by the record's alignment and in its colour. `WordWrapString` is the word wrap
// it uses, for 8-bit and for 16-bit text.
//
// Alignment (as the table names them): 0 "RIGHT" puts the text at the box's left edge, 3 "LEFT" at
// its right edge, anything else centres it; vertically 1 "TOP", 4 "BOTTOM", anything else centred.
// Colour: the record's, packed R·2^24 + G·2^16 + B·2^8 + A into the font; the font's previous colour
// and scales are back after every call (the font may be shared).
//
// Word wrap: a text that fits (`TestString`: the font's rectangle strictly narrower than the width)
// is used as it is, no copy made. Otherwise a copy is broken at spaces (a space at a break becomes a
// line feed; none is removed or added); a word wider than the box is broken inside with a line feed
// inserted (one character per line when not even one fits); a word that cannot be broken anywhere is
// kept whole. The copy comes from the framework's hooks and belongs to the caller.
//
// The string database and the font are trusted (made by `LOCALE_create` and `FONT_create`, which
// check them); so is the optional bank of backdrop shapes (a shape file the caller checked with
// `SHAPE_checkfile`; the movie player passes none). Main thread, while drawing.

#include "lib/prism/font.h"
#include "platform/types.h"
#include "source/shell/rcmp/subtitles.h"

namespace Prism {
class DrawTextured;
class TAR;
} // namespace Prism

namespace RCMP {

class VD_SUBTITLE : public HOOKED {
public:
    VD_SUBTITLE() = default;
    ~VD_SUBTITLE();
    VD_SUBTITLE(const VD_SUBTITLE&) = delete;
    VD_SUBTITLE& operator=(const VD_SUBTITLE&) = delete;

    // Drops what an earlier Init made, then makes the backdrop textures and the wrapped strings.
    void Init(void* strings, bool wide, FONT* font, void* shapes, AV_SUBTITLE_ARRAY* table);
    // Draws one record (nothing for null, or without a database, a font or the record's string).
    void Draw(Prism::DrawTextured* drawer, AV_SUBTITLE* record);
    void GetPos(float* x, float* y) const;
    void SetScale(float x, float y);
    void GetScale(float* x, float* y) const;

    float m_fPosX = 0.0f, m_fPosY = 0.0f;
    float m_fScaleX = 1.0f, m_fScaleY = 1.0f;
    void* m_pStrings = nullptr;
    FONT* m_pFont = nullptr;
    void* m_pShapes = nullptr;
    AV_SUBTITLE_ARRAY* m_pTable = nullptr;
    Prism::TAR** m_pTextures = nullptr;
    s32 m_iTextureCount = 0;
    s32 m_bWide = 0;

private:
    void CreateTars();
    void DeleteTars();
    void CreateWrappedStrings();
    void DeleteWrappedStrings();
    // The backdrop's rectangle (x0, y0, x1, y1) when the record's shape has a hot-spot table of kind 2.
    bool BackdropRectangle(const AV_SUBTITLE& record, s32 rect[4]) const;
};

// `*result` is the text itself when it fits (`*allocated` false), otherwise a new wrapped copy
// (`*allocated` true; null when memory ran out). False only when memory ran out.
bool WordWrapString(FONT* font, float width, const char* text, const char** result, bool* allocated);
bool WordWrapString(FONT* font, float width, const unsigned short* text, const unsigned short** result,
                    bool* allocated);
// True when the text's rectangle in the font is strictly narrower than `width`.
bool TestString(FONT* font, float width, const char* text);
bool TestString(FONT* font, float width, const unsigned short* text);

} // namespace RCMP
