// The subtitle renderer: backdrop textures, the strings wrapped once per table, drawing one record,
// and the word wrap for both character widths.

#include "source/shell/rcmp/vd_subtitle.h"

#include "lib/prism/drawimmediate.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "lib/system/locale.h"

#include <cmath>
#include <cstring>

namespace RCMP {

namespace {

// A signed 12-bit field of a shape's flags word.
s32 SubtitleShapeField12(u32 word, int shift) {
    // Masking leaves 0 to 4095, and values from 0x800 up stand for the negative half: 0xFFE is
    // 4094 and becomes 4094 - 4096 = -2.
    const s32 v = static_cast<s32>((word >> shift) & 0xFFF);
    return v >= 0x800 ? v - 0x1000 : v;
}

// The two overloads let Draw measure either character width with the same call; the pointer type
// picks the font function.
void SubtitleRect(FONT* font, const char* text, float* x, float* y, float* w, float* h) {
    FONT_getrecta(font, text, x, y, w, h);
}
void SubtitleRect(FONT* font, const unsigned short* text, float* x, float* y, float* w, float* h) {
    FONT_getrectw(font, text, x, y, w, h);
}

// Counts characters, not bytes, and leaves the terminator out, so buffer sizes need + 1 and a
// factor of sizeof(C). The text must not be null.
template <typename C> size_t StringLength(const C* text) {
    size_t n = 0;
    while (text[n] != 0)
        n++;
    return n;
}

// Sizes the array that SetPointerChar fills, so both must walk the text to the same terminator and
// compare in the same way.
template <typename C> size_t CountChar(const C* text, C c) {
    size_t n = 0;
    for (; *text != 0; text++)
        n += *text == c;
    return n;
}

// The offsets of every occurrence of `c` in `text`, in order, into `out`.
template <typename C> void SetPointerChar(const C* text, C c, size_t* out) {
    // Writes without a bound: `out` needs room for as many entries as CountChar returns for the
    // same text and character.
    for (size_t i = 0; text[i] != 0; i++)
        if (text[i] == c) *out++ = i;
}

// Greedy wrap on a work copy: each pass ends the text temporarily at the next space and measures
// from the line's start. With room for five characters, "AA BB CC" has spaces at 2 and 5; "AA" and
// "AA BB" fit, the whole does not, so offset 5 becomes a line feed and "CC" is tried from offset
// 6. The result is "AA BB\nCC", the same length as the text.
template <typename C>
bool WordWrapStringT(FONT* font, float width, const C* text, const C** result, bool* allocated) {
    *allocated = false;
    *result = text;
    // A null text also leaves here, with a null result and true, before anything is measured.
    if (text == nullptr || TestString(font, width, text)) return true;

    const size_t length = StringLength(text);
    // Only a break inside a word makes the text longer, by one line feed each time. Twice the size
    // leaves room for one such insertion per original character.
    const size_t capacity = 2 * (length + 1); // characters of the work buffer
    const size_t spaceCount = CountChar(text, C(' '));
    // The hook takes its size as an int, so both byte counts are checked before the casts below.
    if (capacity * sizeof(C) > 0x7FFFFFFF || (spaceCount + 1) * sizeof(size_t) > 0x7FFFFFFF)
        return true; // too long to copy: shown as it is
    C* work = static_cast<C*>(rcmp_sys.Alloc("RCMP::WordWrapString", static_cast<int>(capacity * sizeof(C))));
    // The extra entry keeps the request above zero bytes for a text without spaces.
    size_t* spaces = static_cast<size_t*>(
        rcmp_sys.Alloc("RCMP::WordWrapString", static_cast<int>((spaceCount + 1) * sizeof(size_t))));
    if (work == nullptr || spaces == nullptr) {
        rcmp_sys.Free(work);
        rcmp_sys.Free(spaces);
        *result = nullptr;
        return false;
    }
    std::memcpy(work, text, (length + 1) * sizeof(C));
    size_t used = length + 1; // characters in use, the terminator included
    // These are offsets into the work copy, so each insertion further down has to move the ones
    // behind it.
    SetPointerChar(work, C(' '), spaces);

    size_t line = 0; // where the current line starts
    size_t k = 0;    // the next space to try
    int words = 0;   // words tried on this line
    for (;;) {
        // Once the spaces are used up, the last word is measured up to the text's own terminator
        // and nothing needs cutting.
        const bool cut = k < spaceCount;
        if (cut) work[spaces[k]] = 0;
        words++;
        const bool fits = TestString(font, width, work + line);
        // The space goes back before the result is acted on, so every path below sees the full
        // text again.
        if (cut) work[spaces[k]] = C(' ');
        if (fits) {
            if (!cut) break;
            k++;
            continue;
        }
        // More than one word tried means an earlier one was accepted on this line, so spaces[k -
        // 1] lies on it. k stays where it is, and the word that failed is tried again at the start
        // of the new line.
        if (words > 1) {
            // Break before this word: the space after the last word that fitted starts a new line.
            work[spaces[k - 1]] = C('\n');
            line = spaces[k - 1] + 1;
            words = 0;
            continue;
        }
        // One word wider than the box: break it where its first part stops fitting.
        const size_t rest = used - line; // the terminator included
        size_t at = 0;
        // Finds the shortest prefix that does not fit: at = 4 means three characters fit and four
        // do not. Each character overwritten by the temporary terminator is put back before the
        // next try.
        for (size_t i = 1; rest > 1 && i < rest && at == 0; i++) {
            const C saved = work[line + i];
            work[line + i] = 0;
            if (!TestString(font, width, work + line)) at = i;
            work[line + i] = saved;
        }
        if (at == 0 || used + 1 > capacity) {
            // Nowhere to break it (or no room to): the word stays whole, as if it fitted, and the
            // next word goes to a line of its own.
            if (!cut) break;
            // words keeps its 1, so if the next word does not fit either, the count is 2 and the
            // break falls on the space just passed.
            k++;
            continue;
        }
        // Shift the rest one place right from character at - 1 and put the line feed in.
        const size_t from = line + at - 1;
        // The ranges overlap, hence memmove. With room for three characters, "ABCDE" gives at = 4
        // and from = 3; the shift and the line feed make "ABC\nDE", and the next line starts at 4.
        std::memmove(work + from + 1, work + from, (used - from) * sizeof(C));
        used++;
        if (at == 1) {
            // Not even one character fits, but one is kept on the line so that the loop advances.
            // "AB" is shifted to "AAB", then the second place is overwritten, giving "A\nB" with
            // the next line at 2.
            work[line + 1] = C('\n');
            line += 2;
        } else {
            work[from] = C('\n');
            line += at;
        }
        // Everything after the line feed moved one place right; with at = 1 the first character
        // (at `from`) stayed where it was.
        for (size_t s = k; s < spaceCount; s++)
            if (spaces[s] > from || (at > 1 && spaces[s] == from)) spaces[s]++;
        // A space the new line starts after (the line's first character, when nothing fits) is done.
        while (k < spaceCount && spaces[k] < line)
            k++;
        // The rest of the broken word counts as the first word of the new line and may be broken
        // again.
        words = 0;
    }
    rcmp_sys.Free(spaces);

    // The caller gets a block of exactly the characters in use; the double-sized work buffer lives
    // only during the call.
    C* wrapped = static_cast<C*>(rcmp_sys.Alloc("RCMP::WordWrapString", static_cast<int>(used * sizeof(C))));
    if (wrapped != nullptr) std::memcpy(wrapped, work, used * sizeof(C));
    rcmp_sys.Free(work);
    *result = wrapped;
    *allocated = wrapped != nullptr;
    return wrapped != nullptr;
}

} // namespace

bool TestString(FONT* font, float width, const char* text) {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    FONT_getrecta(font, text, &x, &y, &w, &h);
    // A text exactly as wide as the box counts as too wide.
    return w < width;
}

bool TestString(FONT* font, float width, const unsigned short* text) {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    FONT_getrectw(font, text, &x, &y, &w, &h);
    return w < width;
}

bool WordWrapString(FONT* font, float width, const char* text, const char** result, bool* allocated) {
    return WordWrapStringT(font, width, text, result, allocated);
}

bool WordWrapString(FONT* font, float width, const unsigned short* text, const unsigned short** result,
                    bool* allocated) {
    return WordWrapStringT(font, width, text, result, allocated);
}

// --- the renderer -------------------------------------------------------------------------------

VD_SUBTITLE::~VD_SUBTITLE() {
    // The wrapped copies are reached through the table's records, so the table must still exist
    // when the renderer is destroyed or given another one.
    DeleteWrappedStrings();
    DeleteTars();
}

void VD_SUBTITLE::Init(void* strings, bool wide, FONT* font, void* shapes, AV_SUBTITLE_ARRAY* table) {
    // Both deletions work on the old table and the old textures, so they must come before the
    // members are replaced.
    DeleteWrappedStrings();
    DeleteTars();
    m_pStrings = strings;
    m_bWide = wide ? 1 : 0;
    m_pFont = font;
    m_pShapes = shapes;
    m_pTable = table;
    // The textures come first: wrapping hands them to the records, and a backdrop's rectangle,
    // which needs the texture, can set the wrap width.
    CreateTars();
    CreateWrappedStrings();
}

void VD_SUBTITLE::GetPos(float* x, float* y) const {
    *x = m_fPosX;
    *y = m_fPosY;
}

// Takes effect at the next Draw. The line breaks stay as Init made them.
void VD_SUBTITLE::SetScale(float x, float y) {
    m_fScaleX = x;
    m_fScaleY = y;
}

void VD_SUBTITLE::GetScale(float* x, float* y) const {
    *x = m_fScaleX;
    *y = m_fScaleY;
}

void VD_SUBTITLE::CreateTars() {
    if (m_pShapes == nullptr) return;
    const s32 count = static_cast<const ShapeFile*>(m_pShapes)->count.get();
    if (count <= 0) return;
    m_pTextures = static_cast<Prism::TAR**>(rcmp_sys.Alloc("", static_cast<int>(count * sizeof(Prism::TAR*))));
    if (m_pTextures == nullptr) return;
    // Set only once the array exists, so the count never promises textures that are not there.
    m_iTextureCount = count;
    // One texture per shape in file order, so a record's shape index is also its index here.
    for (s32 i = 0; i < count; i++)
        m_pTextures[i] = new Prism::TAR(SHAPE_entry(m_pShapes, i));
}

void VD_SUBTITLE::DeleteTars() {
    for (s32 i = 0; i < m_iTextureCount; i++)
        delete m_pTextures[i];
    rcmp_sys.Free(m_pTextures);
    // Clearing the pointer and the count keeps a second call from deleting the same textures
    // again.
    m_pTextures = nullptr;
    m_iTextureCount = 0;
}

// Used both for the wrap width and for the box in Draw, so the text is wrapped to the rectangle it
// is later placed in. A record has a texture only if its shape index was in range. On false,
// `rect` is left untouched.
bool VD_SUBTITLE::BackdropRectangle(const AV_SUBTITLE& record, s32 rect[4]) const {
    if (m_pShapes == nullptr || record.m_pTexture == nullptr) return false;
    const SHAPE* shape = SHAPE_entry(m_pShapes, static_cast<int>(record.m_uShapeIndex));
    const u8* hotspots = shape != nullptr ? static_cast<const u8*>(SHAPE_hotspots(shape)) : nullptr;
    if (hotspots == nullptr || load_be_u32(hotspots - 4) != 2) return false; // the kind is the word before
    for (int i = 0; i < 4; i++)
        rect[i] = static_cast<s32>(load_be_u32(hotspots + 4 * i));
    return true;
}

void VD_SUBTITLE::CreateWrappedStrings() {
    if (m_pTable == nullptr) return;
    // Without a database the count is 0, every record gets a null string, and Draw skips it.
    const int strings = m_pStrings != nullptr ? LOCALE_getstate(m_pStrings, LOCALE_STATE_STRINGS) : 0;
    for (unsigned i = 0; i < m_pTable->GetNumberOfSubtitle(); i++) {
        AV_SUBTITLE& record = *m_pTable->GetSubtitle(i);
        // The unsigned comparison turns away any index past the bank; without textures the count
        // is 0 and no index passes.
        record.m_pTexture = record.m_uShapeIndex < static_cast<u32>(m_iTextureCount) && m_pTextures != nullptr
                                ? m_pTextures[record.m_uShapeIndex]
                                : nullptr;
        float width = static_cast<float>(record.m_uWidth);
        s32 rect[4];
        // The rectangle replaces the record's own width: x from 20 to 620 gives 600. The
        // difference is taken in 64 bits because two 32-bit ends can lie further apart than 32
        // bits hold.
        if (BackdropRectangle(record, rect)) width = static_cast<float>(static_cast<s64>(rect[2]) - rect[0]);

        const u16* string = nullptr;
        // The default id 0xFFFFFFFF is above any int count, so a record that was never given an id
        // ends up without a string.
        if (strings > 0 && record.m_uStrID < static_cast<u32>(strings))
            string = LOCALE_getstr(m_pStrings, static_cast<int>(record.m_uStrID));
        record.m_pString = string;
        record.m_pWrapped = nullptr;
        if (string == nullptr) continue;
        // Only a real copy goes into m_pWrapped, so the database's own string is never freed. If
        // memory runs out, m_pWrapped stays null and Draw falls back to the unwrapped string.
        bool allocated = false;
        if (m_bWide) {
            const unsigned short* wrapped = nullptr;
            WordWrapString(m_pFont, width, string, &wrapped, &allocated);
            if (allocated) record.m_pWrapped = const_cast<unsigned short*>(wrapped);
        } else {
            const char* wrapped = nullptr;
            WordWrapString(m_pFont, width, reinterpret_cast<const char*>(string), &wrapped, &allocated);
            if (allocated) record.m_pWrapped = const_cast<char*>(wrapped);
        }
    }
}

void VD_SUBTITLE::DeleteWrappedStrings() {
    if (m_pTable == nullptr) return;
    for (unsigned i = 0; i < m_pTable->GetNumberOfSubtitle(); i++) {
        AV_SUBTITLE& record = *m_pTable->GetSubtitle(i);
        rcmp_sys.Free(record.m_pWrapped);
        // Nulled so that a later call does not free the same copy twice.
        record.m_pWrapped = nullptr;
    }
}

void VD_SUBTITLE::Draw(Prism::DrawTextured* drawer, AV_SUBTITLE* record) {
    // The one early return stands before the font is changed; a return added further down would
    // have to restore the colour and both scales.
    if (record == nullptr || m_pStrings == nullptr || m_pFont == nullptr || record->m_pString == nullptr) return;
    FONT* font = m_pFont;
    const u32 savedColour = font->colour.get();
    const float savedScaleX = font->scaleX.get(), savedScaleY = font->scaleY.get();
    // Red 255, green 128, blue 0 and alpha 255 pack to 0xFF8000FF. The casts to u32 keep a red of
    // 128 or more from being shifted into the sign bit of an int.
    font->colour = (u32(record->m_uR) << 24) | (u32(record->m_uG) << 16) | (u32(record->m_uB) << 8) | record->m_uA;
    // The scales must be set before the text is measured below, so that measuring and drawing use
    // the same font state.
    font->scaleX = m_fScaleX;
    font->scaleY = m_fScaleY;

    // The scale changes the box's size but not its corner: at scale 0.5 a box at 32 with width 600
    // stays at 32 and becomes 300 wide.
    float x = static_cast<float>(record->m_iPosX) + m_fPosX;
    float y = static_cast<float>(record->m_iPosY) + m_fPosY;
    float w = static_cast<float>(record->m_uWidth) * m_fScaleX;
    float h = static_cast<float>(record->m_uHeight) * m_fScaleY;

    if (m_pShapes != nullptr && record->m_pTexture != nullptr) {
        const SHAPE* shape = record->m_pTexture->GetShape();
        const u32 word = shape->flags.get();
        const float cx = static_cast<float>(SubtitleShapeField12(word, 16));
        const float cy = static_cast<float>(SubtitleShapeField12(word, 0));
        const float sw = static_cast<float>(shape->width.get()), sh = static_cast<float>(shape->height.get());
        s32 rect[4];
        if (BackdropRectangle(*record, rect)) {
            // The rectangle is scaled about the backdrop's corner, so it keeps its place on the
            // picture. With cx = 100, a left edge of 120 and scale 0.5, x is 20 * 0.5 + 100 = 110
            // plus the position.
            x = (static_cast<float>(rect[0]) - cx) * m_fScaleX + cx + m_fPosX;
            y = (static_cast<float>(rect[1]) - cy) * m_fScaleY + cy + m_fPosY;
            w = static_cast<float>(static_cast<s64>(rect[2]) - rect[0]) * m_fScaleX;
            h = static_cast<float>(static_cast<s64>(rect[3]) - rect[1]) * m_fScaleY;
        }
        // Without a drawer only the picture is left out; the text still goes into the backdrop's
        // rectangle.
        if (drawer != nullptr) {
            const float x0 = cx + m_fPosX, y0 = cy + m_fPosY;
            const float x1 = x0 + sw * m_fScaleX, y1 = y0 + sh * m_fScaleY;
            const float z = font->depth.get();
            Prism::GeoPrimState& state = drawer->GetState();
            Prism::TransparencyMethod previous = Prism::TM_OPAQUE;
            // Read before the change so that the method can be put back after the strip.
            state.GetTransparencyMethod(previous);
            state.SetTransparencyMethod(Prism::TM_ALPHA);
            state.SetAlphaBlendMode(Prism::ABM_BLEND);
            drawer->SetTexture(record->m_pTexture);
            drawer->Begin(Prism::PT_TRIANGLESTRIP);
            const Prism::Colour white = 0xFFFFFFFFu;
            // Strip order: top left, bottom left, top right, bottom right. The vertices are white
            // because the record's colour is meant for the text alone.
            drawer->AddVertex(COORD3{x0, y0, z}, white, COORD2{0.0f, 0.0f});
            drawer->AddVertex(COORD3{x0, y1, z}, white, COORD2{0.0f, 1.0f});
            drawer->AddVertex(COORD3{x1, y0, z}, white, COORD2{1.0f, 0.0f});
            drawer->AddVertex(COORD3{x1, y1, z}, white, COORD2{1.0f, 1.0f});
            drawer->End();
            state.SetTransparencyMethod(previous);
            state.SetAlphaBlendMode(Prism::ABM_OFF);
        }
    }

    float rx = 0.0f, ry = 0.0f, rw = 0.0f, rh = 0.0f;
    const void* text = record->m_pWrapped != nullptr ? record->m_pWrapped : record->m_pString;
    if (m_bWide)
        SubtitleRect(font, static_cast<const unsigned short*>(text), &rx, &ry, &rw, &rh);
    else
        SubtitleRect(font, static_cast<const char*>(text), &rx, &ry, &rw, &rh);

    float tx, ty;
    // With x = 32, rx = 0, w = 600 and rw = 201, RIGHT gives 32, LEFT gives 431 and centring gives
    // 231.5, floored to 231. Only centring halves a difference, so only it is rounded to a whole
    // position.
    switch (record->m_eJustifyX) {
    case AV_SUBTITLE::JUSTIFY_RIGHT: tx = x + rx; break;
    case AV_SUBTITLE::JUSTIFY_LEFT: tx = x + rx + w - rw; break;
    default: tx = std::floor(x + rx + (w - rw) * 0.5f); break;
    }
    // RIGHT, LEFT and CENTER all centre here. With y = 350, ry = 0, h = 50 and rh = 20, TOP gives
    // 350, BOTTOM 380 and the rest 365.
    switch (record->m_eJustifyY) {
    case AV_SUBTITLE::JUSTIFY_TOP: ty = y + ry; break;
    case AV_SUBTITLE::JUSTIFY_BOTTOM: ty = y + ry + h - rh; break;
    default: ty = std::floor(y + ry + (h - rh) * 0.5f); break;
    }
    if (m_bWide)
        FONT_drawtextw(font, tx, ty, static_cast<const unsigned short*>(text));
    else
        FONT_drawtexta(font, tx, ty, static_cast<const char*>(text));

    font->colour = savedColour;
    font->scaleX = savedScaleX;
    font->scaleY = savedScaleY;
}

} // namespace RCMP
