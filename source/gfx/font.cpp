// Game fonts: shared handles, UTF-8 decoding, measuring, justification and drawing.
#include "source/gfx/font.h"

#include "lib/prism/font.h"
#include "source/screen.h"
#include "source/system/debugmsg.h"

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Draws and measures text by decoding UTF-8 into a stack buffer of 16-bit units and handing those
// to the FONT_ layer. InitClass comes first, since handles are only given out and released while
// g_bReady is set. Each CFont takes a counted reference in fontRefs when constructed and gives it
// back when destroyed. DrawTextF formats and calls DrawText, which decodes and calls DrawTextw;
// there the position is justified, then snapped, then drawn.
CScreen* CFont::g_pScreen = nullptr;
bool CFont::g_bReady = false;
std::vector<CFont::FontRef> CFont::fontRefs;

namespace font_text {

// Only a starting capacity; the list grows beyond it when more data blocks are in use.
constexpr size_t kReservedRefs = 32;

// Decodes `length` bytes of UTF-8 into at most `maxUnits` units (written unless `countOnly`);
// answers the units produced. A byte below 0x80 is one unit; 0xC0-0xDF starts a 2-byte form; any
// other byte with the top bit set starts a 3-byte form. A form that would run past `length` ends
// the text.
int utf8to16(unsigned short* out, const char* in, int length, bool countOnly, bool nativeOrder, int maxUnits) {
    // Read as unsigned because, where char is signed, a byte such as 0xC3 would be sign-extended
    // and miss the 2-byte range test.
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    int used = 0, units = 0;
    while (used < length && units < maxUnits) {
        const unsigned b0 = bytes[used];
        unsigned unit;
        if (b0 < 0x80) {
            unit = b0 & 0x7F;
            used += 1;
        } else if (b0 >= 0xC0 && b0 <= 0xDF) {
            if (length - used < 2) break;
            // Five bits of the lead and six of the next byte: C3 A9 gives 0xC0 | 0x29 = 0xE9.
            unit = ((b0 << 6) & 0x7C0) | (bytes[used + 1] & 0x3F);
            used += 2;
        } else {
            if (length - used < 3) break;
            // Four, six and six bits: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
            unit = ((b0 << 12) & 0xF000) | ((bytes[used + 1] << 6) & 0xFC0) | (bytes[used + 2] & 0x3F);
            used += 3;
        }
        // Swaps the two bytes, so 0x20AC becomes 0xAC20.
        if (!nativeOrder) unit = ((unit & 0xFF) << 8) | (unit >> 8);
        if (!countOnly) out[units] = static_cast<unsigned short>(unit);
        ++units;
    }
    return units;
}

} // namespace font_text

// --- class ---------------------------------------------------------------------------------------

void CFont::InitClass(CScreen* screen) {
    g_pScreen = screen;
    FONT_installdriver(&Prism::Prismdriver);
    FONT_installdriverextensions(&Prism::Prismdriverext);
    FONT_init();
    g_bReady = true;
    fontRefs.clear();
    fontRefs.reserve(font_text::kReservedRefs);
}

void CFont::ShutdownClass() {
    g_pScreen = nullptr;
    // With the flag down, a CFont destroyed after shutdown returns early from DestroyHandle and
    // does not touch its handle, which the loop below has already destroyed.
    g_bReady = false;
    for (const FontRef& ref : fontRefs) FONT_destroy(ref.font);
    fontRefs.clear();
}

void CFont::SetScreen(CScreen* screen) {
    g_pScreen = screen;
}

FONT* CFont::CreateHandle(char* data, unsigned size) {
    if (!g_bReady || !data) return nullptr;
    // The match is by address, not content: two copies of one file get separate handles, and for a
    // listed address `size` is not looked at.
    for (FontRef& ref : fontRefs)
        if (ref.data == data) {
            ++ref.count;
            return ref.font;
        }
    FONT* font = FONT_create(data, size);
    // A refusal is not listed, so the next font over the same data tries again and prints the
    // message again.
    if (!font) {
        DebugMsg("CFont: the font data were refused; the font draws nothing\n");
        return nullptr;
    }
    fontRefs.push_back(FontRef{font, data, 1});
    return font;
}

void CFont::DestroyHandle(FONT* font) {
    if (!g_bReady || !font) return;
    for (size_t i = 0; i < fontRefs.size(); ++i) {
        if (fontRefs[i].font != font) continue;
        // The test sees the count before the decrement: 1 means the last user is leaving, while 3
        // drops to 2 and the handle stays.
        if (fontRefs[i].count-- == 1) {
            FONT_destroy(font);
            fontRefs.erase(fontRefs.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

// --- a font --------------------------------------------------------------------------------------

CFont::CFont(char* data, unsigned size) {
    m_pFont = CreateHandle(data, size);
    // This also runs when the handle is shared, so a new font resets both settings for the fonts
    // already using it.
    if (m_pFont) {
        m_pFont->filter = 1u;
        m_pFont->depthTest = 0u;
    }
    m_snapX = m_snapY = 0;
    m_justification = 0;
}

CFont::~CFont() {
    if (m_pFont && m_pFont != FONTstand) DestroyHandle(m_pFont);
    m_pFont = nullptr;
}

int CFont::USTR_utf8to16(const char* text, unsigned short* out, int outUnits, int* count, bool nativeOrder) {
    int units = 0;
    if (out && outUnits > 0) {
        if (text) {
            const size_t length = std::strlen(text);
            // Capped before narrowing so that a huge length cannot turn into a negative int.
            const int bytes = length < (size_t(1) << 30) ? static_cast<int>(length) : 1 << 30;
            // A counting pass, then the writing pass over what the output holds.
            const int needed = font_text::utf8to16(nullptr, text, bytes, true, nativeOrder, outUnits - 1);
            // `needed` is at most outUnits - 1, which keeps the last slot free for the terminator.
            units = font_text::utf8to16(out, text, bytes, false, nativeOrder, needed);
        }
        // Null text leaves `units` at 0, so the output becomes an empty string.
        out[units] = 0;
    }
    if (count) *count = units;
    return units;
}

void CFont::DrawText(float x, float y, const char* text) {
    unsigned short wide[kTextUnits] = {};
    if (!m_pFont || USTR_utf8to16(text, wide, kTextUnits, nullptr, true) == 0) return;
    DrawTextw(x, y, wide);
}

void CFont::DrawTextw(float x, float y, const unsigned short* text) {
    if (!m_pFont || !text) return;
    // Justification comes before snapping because it can leave a fraction: right-aligned at 100
    // with width 40.5, x is 59.5, and a scale of 1.5 with displacement 0 makes 89.25, snapped to
    // 89. Snapping first would lose the whole-pixel position again.
    if (m_justification) ComputeJustification(x, y, text);
    if (m_snapX) x = std::floor(x * CScreen::m_2dXScale + CScreen::m_2dXDisp + 0.5f);
    if (m_snapY) y = std::floor(y * CScreen::m_2dYScale + CScreen::m_2dYDisp + 0.5f);
    FONT_drawtextw(m_pFont, x, y, text);
}

void CFont::DrawTextF(float x, float y, const char* format, ...) {
    if (!m_pFont || !format) return;
    char formatted[kFormatBytes];
    va_list args;
    va_start(args, format);
    // Longer output is cut and still terminated; if the cut splits a multi-byte form, the decoder
    // drops the incomplete end.
    std::vsnprintf(formatted, sizeof formatted, format, args);
    va_end(args);
    DrawText(x, y, formatted);
}

void CFont::GetRenderedSize(const char* text, float& width, float& height) {
    unsigned short wide[kTextUnits] = {};
    USTR_utf8to16(text, wide, kTextUnits, nullptr, true);
    GetRenderedSize(wide, width, height);
}

void CFont::GetRenderedSize(const unsigned short* text, float& width, float& height) {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    if (m_pFont && text) FONT_getrectw(m_pFont, text, &x, &y, &w, &h);
    // The offset is added so that the size reaches from the drawing position to the far edge:
    // offset 2 and width 50 give 52.
    width = w + x;
    height = h + y;
}

void CFont::Getrect(FONT* font, const char* text, float* x, float* y, float* width, float* height) {
    unsigned short wide[kTextUnits] = {};
    if (!font || USTR_utf8to16(text, wide, kTextUnits, nullptr, true) == 0) return;
    FONT_getrectw(font, wide, x, y, width, height);
}

void CFont::ComputeJustification(float& x, float& y, const char* text) {
    unsigned short wide[kTextUnits] = {};
    USTR_utf8to16(text, wide, kTextUnits, nullptr, true);
    ComputeJustification(x, y, wide);
}

void CFont::ComputeJustification(float& x, float& y, const unsigned short* text) {
    float w = 0.0f, h = 0.0f;
    // For justification 10 (2 and 8), a text of 80 by 20 at (100, 50) moves to (60, 40).
    GetRenderedSize(text, w, h);
    if (m_justification & 2)
        x -= w * 0.5f;
    else if (m_justification & 1)
        x -= w;
    if (m_justification & 8)
        y -= h * 0.5f;
    else if (m_justification & 4)
        y -= h;
}

// --- handle settings -----------------------------------------------------------------------------

void CFont::SetColor(CColor colour) {
    // Red goes in the top byte and alpha in the lowest; GetColor unpacks in the same order, so the
    // two must change together.
    if (m_pFont)
        m_pFont->colour = (u32(colour.r) << 24) | (u32(colour.g) << 16) | (u32(colour.b) << 8) | u32(colour.a);
}

CColor CFont::GetColor() const {
    if (!m_pFont) return CColor();
    const u32 c = m_pFont->colour.get();
    return CColor(u8(c >> 24), u8(c >> 16), u8(c >> 8), u8(c));
}

void CFont::SetScale(float x, float y) {
    if (!m_pFont) return;
    m_pFont->scaleX = x;
    m_pFont->scaleY = y;
}

void CFont::GetScale(float& x, float& y) const {
    // A font without a handle reports the neutral scale 1.0, not 0.
    x = m_pFont ? m_pFont->scaleX.get() : 1.0f;
    y = m_pFont ? m_pFont->scaleY.get() : 1.0f;
}

void CFont::SetDepth(unsigned) {
    if (m_pFont) m_pFont->depth = 0.0f;
}
