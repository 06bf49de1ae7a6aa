#pragma once
// Game fonts: the text drawer of the heads-up display, pop-ups, loading screens and menus. A
// `CFont` wraps a handle of the graphics library's font layer (`FONT_`, lib/prism/font.h) made from
// a loaded ".gfn" file; every `CFont` over the same data (the same address) shares one handle, so
// colour, scale and depth, which live in the handle, are shared too: setting them on one font
// changes every font over that data. The handle is destroyed with the last font over it.
//
// Text is UTF-8 at the interface and drawn as 16-bit units: 1-, 2- and 3-byte forms (a stray
// continuation byte starts a 3-byte form; a form cut short by the end of the text stops there).
// Text is cut to what the buffers hold: 255 units when drawn or measured, 1023 bytes when
// formatted. Positions are moved by the justification (bits 1 right, 2 horizontal centre, taking
// precedence over 1; 4 bottom, 8 vertical centre, taking precedence over 4) and may be snapped to
// whole pixels through the screen's 2-D scale and displacement.
//
// Untrusted data: the constructor takes the file's data and its loaded size, and the font layer
// checks the file once when the handle is made (`FONT_create`). Null data, a file the font layer
// refuses, or a font made before `InitClass` gives a font without a handle: it draws nothing and
// measures 0.
//
// Main thread. `InitClass` (start-up: installs the graphics driver, makes the standard font) before
// any font is made; `ShutdownClass` destroys every handle still listed.

#include "platform/types.h"
#include "source/display/fog.h"

#include <vector>

class CScreen;
struct FONT;

class CFont {
public:
    struct FontRef {
        FONT* font;       // the shared handle
        const char* data; // the address it was made from
        s32 count;        // fonts over it
    };

    // Buffer sizes: 16-bit units (terminator included) and formatted bytes (likewise).
    static constexpr int kTextUnits = 256;
    static constexpr int kFormatBytes = 1024;

    static void InitClass(CScreen* screen);
    static void ShutdownClass();
    static void SetScreen(CScreen* screen);

    // A font over `size` bytes of font data at `data` (shared with other fonts over the same data);
    // glyph filtering on, depth testing off.
    CFont(char* data, unsigned size);
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // A handle for the data: the listed one (one more user), else a new one; null when the class is
    // not ready or the data are refused.
    static FONT* CreateHandle(char* data, unsigned size);
    // One user fewer; the last destroys the handle. A handle not listed is ignored.
    static void DestroyHandle(FONT* font);

    void DrawText(float x, float y, const char* text);
    void DrawTextw(float x, float y, const unsigned short* text);
    void DrawTextF(float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // Width and height of the text: the font layer's rectangle with its offsets added.
    void GetRenderedSize(const char* text, float& width, float& height);
    void GetRenderedSize(const unsigned short* text, float& width, float& height);
    // The raw rectangle of a UTF-8 text in any handle; the outputs stay untouched for an empty text
    // or no handle.
    static void Getrect(FONT* font, const char* text, float* x, float* y, float* width, float* height);
    // Moves (x, y) by the justification.
    void ComputeJustification(float& x, float& y, const char* text);
    void ComputeJustification(float& x, float& y, const unsigned short* text);

    void SetColor(CColor colour);
    CColor GetColor() const;
    void SetScale(float x, float y);
    void GetScale(float& x, float& y) const;
    // The depth is always 0.0: the value is not used.
    void SetDepth(unsigned depth);
    void SetJustification(unsigned justification) { m_justification = justification; }
    unsigned GetJustification() const { return m_justification; }

    // Decodes the NUL-terminated UTF-8 `text` into at most `outUnits` - 1 units and a terminating 0
    // (nothing when `outUnits` is 0 or less); the units are swapped when `nativeOrder` is false.
    // Returns the number of units written, also stored in `*count` when given.
    static int USTR_utf8to16(const char* text, unsigned short* out, int outUnits, int* count, bool nativeOrder);

    FONT* m_pFont = nullptr;
    s32 m_snapY = 0;
    s32 m_snapX = 0;
    u32 m_justification = 0;

    static CScreen* g_pScreen;
    static bool g_bReady;
    static std::vector<FontRef> fontRefs;
};
