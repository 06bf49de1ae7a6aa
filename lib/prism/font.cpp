// The font library: checking a font once, glyph lookup, kerning, drawing and measuring through the
// installed driver, start and stop of the standard font.

#include "lib/prism/font.h"

#include "lib/prism/message.h"
#include "lib/prism/shape.h"
#include "lib/system/mathfun.h"
#include "lib/system/real.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Stands in as the draw entry of FONTnulldriver. FONT_installdriver puts that driver in place of
// null, so callers test the single entries of FONTcurrentdriver but not the pointer itself.
void NullDraw(FONT*, const FONTCHAR*, float, float) {}

// The stride of the glyph table. sizeof(FONTCHAR) is 16 for both forms, so stepping through the
// table must use this size in bytes, not FONTCHAR pointer arithmetic.
int RecordSize(const FONT* font) {
    return font->flags.get() & FONT_FLAG_LONGRECORDS ? 16 : 12;
}

const u8* Base(const FONT* font) {
    return reinterpret_cast<const u8*>(font);
}

const FONTCHAR* GlyphTable(const FONT* font) {
    return reinterpret_cast<const FONTCHAR*>(Base(font) + font->glyphTable.get());
}

// Tries the record a gapless table starting at 32 would hold: code 65 is record 33, at byte 396
// with 12-byte records. A table with gaps has another code there, which the comparison notices,
// and the binary search decides.
const FONTCHAR* Lookup(const FONT* font, int code) {
    const int size = RecordSize(font);
    const int count = font->count.get();
    const FONTCHAR* table = GlyphTable(font);
    if (code >= 32 && code < 32 + count) {
        const u8* record = reinterpret_cast<const u8*>(table) + (code - 32) * size;
        const FONTCHAR* direct = reinterpret_cast<const FONTCHAR*>(record);
        if (direct->code.get() == code) return direct;
    }
    return FONT_bsearch(code, table, count, size);
}

// The glyph for `code`, else for its other case, else for 127; `code` becomes the code found. Null
// when none of them exists.
const FONTCHAR* LookupWithFallbacks(const FONT* font, int& code) {
    // The caller's `code` changes only when a fallback is taken, so the kerning of this glyph and
    // the next uses the glyph really chosen.
    if (const FONTCHAR* g = Lookup(font, code)) return g;
    if (const int other = FONT_switchcase(code)) {
        if (const FONTCHAR* g = Lookup(font, other)) {
            code = other;
            return g;
        }
    }
    if (const FONTCHAR* g = Lookup(font, 127)) {
        code = 127;
        return g;
    }
    return nullptr;
}

// Whole pixels; a scale beyond the int range (text sizes come from disc data) saturates.
int LineAdvance(const FONT* font) {
    // The fraction is dropped for each line: height 10 and gap 1 at scale 1.5 give 16, not 16.5.
    return MathFunTruncToInt(static_cast<float>(font->lineHeight + font->lineGap) * font->scaleY.get());
}

int Advance(const FONT* font, const FONTCHAR* glyph) {
    return RecordSize(font) == 16 ? glyph->advance16.get() : glyph->advance;
}

bool Refuse(const char* what) {
    Prism::PrintMessage(0, "FONT_create: %s; the font is refused\n", what);
    return false;
}

// Everything the library and the driver read from the file lies inside its `size` bytes.
bool CheckFont(const FONT* font, u64 size) {
    // Comes before RecordSize and the other header reads, which need the full 128 bytes.
    if (size < sizeof(FONT)) return Refuse("the file is shorter than its header");
    const u64 recordSize = static_cast<u64>(RecordSize(font));
    const u64 count = font->count.get();
    const u64 table = font->glyphTable.get();
    // The first test keeps `size - table` from wrapping below zero. The later range checks use the
    // same order.
    if (table > size || count * recordSize > size - table) return Refuse("the glyph table lies outside the file");
    // The header's words change at run time (scale, colour, the driver's state): tables read after
    // the check lie past it.
    if (count && table < sizeof(FONT)) return Refuse("the glyph table overlaps the header");

    const u64 textureOffset = font->texture.get();
    if (textureOffset > size || size - textureOffset < 16) return Refuse("the texture lies outside the file");
    // Must pass before the texture's width and height are read through FONT_texture.
    if (!SHAPE_checkentry(font, static_cast<unsigned>(size), static_cast<unsigned>(textureOffset), "font texture"))
        return Refuse("its texture entry is malformed");
    const SHAPE* texture = FONT_texture(font);
    const s64 width = texture->width.get(), height = texture->height.get();
    if (width < 1 || height < 1) return Refuse("its texture has no texels");

    const u64 kerning = font->kerningTable.get();
    const bool longRecords = recordSize == 16;
    u64 pairs = 0; // 12-byte form: the table's pair count
    bool pairsRead = false;
    for (u64 i = 0; i < count; ++i) {
        const FONTCHAR* g = reinterpret_cast<const FONTCHAR*>(Base(font) + table + i * recordSize);
        // The extra texel counts: in a texture 96 wide, a glyph with u 90 and width 5 just fits,
        // and u 91 is refused.
        if (g->u.get() + u64(g->width) + 1 > u64(width) || g->v.get() + u64(g->height) + 1 > u64(height))
            return Refuse("a glyph lies outside the texture");
        // The kerning offset is checked only when some glyph has kerning. FONT_getkern relies on
        // the same condition and returns before it touches the table for the others.
        if (g->kerningCount == 0) continue;
        if (kerning > size || size - kerning < 4) return Refuse("the kerning table lies outside the file");
        if (kerning < sizeof(FONT)) return Refuse("the kerning table overlaps the header");
        if (longRecords) {
            // The index counts 4-byte pairs after the leading word: index 10 with 3 pairs needs 52
            // bytes beyond it.
            if ((u64(g->kerningIndex.get()) + g->kerningCount) * 4 > size - kerning - 4)
                return Refuse("a kerning run lies outside the kerning table");
        } else if (!pairsRead) {
            pairs = load_be_u32(Base(font) + kerning);
            pairsRead = true;
            // Multiplied in 64 bits, so a huge stored count cannot wrap. A count that passes also
            // fits the int that FONT_getkern converts it to.
            if (pairs * 4 > size - kerning - 4) return Refuse("the kerning pairs lie outside the file");
        }
    }
    return true;
}

// The 8192-byte buffer of FONT_drawtextfa.
char s_formatted[8192];

} // namespace

const FONTDRIVER FONTnulldriver = {NullDraw, nullptr, nullptr, nullptr, nullptr};
const FONTDRIVER* FONTcurrentdriver = &FONTnulldriver;
FONTDRIVEREXT FONTcurrentdriverext = {};
FONT* FONTstand = nullptr;

// The returned handle is `file` itself, so the buffer must stay in place as long as the font is
// used. A null file gives null without a message.
FONT* FONT_create(void* file, unsigned loadedSize) {
    FONT* font = static_cast<FONT*>(file);
    if (!font || !CheckFont(font, loadedSize)) return nullptr;
    // A file comes with whatever its creator left there: the driver's state starts empty.
    font->driverState = 0u;
    // A driver without a createfont entry accepts every font that passed the check.
    if (FONTcurrentdriver->createfont && !FONTcurrentdriver->createfont(font)) {
        Prism::PrintMessage(0, "FONT_create: the driver cannot draw this texture; the font is refused\n");
        return nullptr;
    }
    return font;
}

// Leaves the file's memory to the caller. The call goes to the driver installed now, which need
// not be the one that saw the font at creation.
void FONT_destroy(FONT* font) {
    if (font && FONTcurrentdriver->destroyfont) FONTcurrentdriver->destroyfont(font);
}

namespace {

// Walks the text as drawing and measuring both do: lookup with its fallbacks, new lines back to the
// starting x one line advance lower, kerning; `place(glyph, x, y)` at each glyph's pen position, then
// the pen advances.
template <typename T, typename Place> void WalkText(const FONT* font, const T* text, float x, float y, Place&& place) {
    const float lineStart = x;
    const float sx = font->scaleX.get();
    int previous = 0;
    for (; *text; ++text) {
        int code = static_cast<int>(*text);
        // A plain lookup first, without fallbacks: a font with its own glyph for code 10 draws it,
        // and otherwise the new line is recognised before the glyph for 127 could replace it.
        const FONTCHAR* g = Lookup(font, code);
        if (!g) {
            if (code == 10) {
                x = lineStart;
                y += static_cast<float>(LineAdvance(font));
                previous = 0;
                continue;
            }
            g = LookupWithFallbacks(font, code);
            // A character with no glyph at all leaves the pen and `previous` alone, so its
            // neighbours kern as if it were absent.
            if (!g) continue;
        }
        // Kerning moves the pen before the glyph is placed. With scale 2, a first advance of 6 and
        // a kern of -1, the second glyph lands at 12 - 2 = 10.
        x += static_cast<float>(FONT_getkern(const_cast<FONT*>(font), g, previous)) * sx;
        place(g, x, y);
        x += static_cast<float>(Advance(font, g)) * sx;
        previous = code;
    }
}

} // namespace

// Glyphs are gathered into batches when the extensions offer drawarray, else drawn one by one. The
// driver pointer is taken once, so startdraw, draw and enddraw come from the same driver; both
// brackets run even for empty text.
template <typename T> void FONT_drawtextx(FONT* font, float x, float y, const T* text, void* /*user*/) {
    if (!font || !text) return;
    const FONTDRIVER* driver = FONTcurrentdriver;
    if (driver->startdraw) driver->startdraw(font);
    FONTCHARBUF batch[FONT_BATCH];
    int batched = 0;
    WalkText(font, text, x, y, [&](const FONTCHAR* g, float gx, float gy) {
        if (FONTcurrentdriverext.drawarray) {
            batch[batched++] = {g, gx, gy};
            // Flushing at the limit keeps the next write inside `batch`: 300 glyphs go out as 128,
            // 128 and, after the walk, 44.
            if (batched == FONT_BATCH) {
                FONTcurrentdriverext.drawarray(font, batch, batched);
                batched = 0;
            }
        } else if (driver->draw) {
            driver->draw(font, g, gx, gy);
        }
    });
    if (batched) FONTcurrentdriverext.drawarray(font, batch, batched);
    if (driver->enddraw) driver->enddraw(font);
}

template <typename T>
void FONT_getrectx(FONT* font, const T* text, float* left, float* top, float* width, float* height) {
    // Start values beyond any expected coordinate, with minimum above maximum, so a text that
    // places no glyph is recognised below and measures zero.
    float minX = 10000000.0f, minY = 10000000.0f, maxX = -10000000.0f, maxY = -10000000.0f;
    if (font && text) {
        const float sx = font->scaleX.get(), sy = font->scaleY.get();
        WalkText(font, text, 0.0f, 0.0f, [&](const FONTCHAR* g, float x, float y) {
            // The box comes from glyph rectangles, not pen advances: pen 10, offset 1, width 5 and
            // scale 2 span 12 to 22. Left and top can be negative.
            const float x0 = x + g->xOffset * sx, y0 = y + g->yOffset * sy;
            const float x1 = x0 + g->width * sx, y1 = y0 + g->height * sy;
            if (x0 < minX) minX = x0;
            if (y0 < minY) minY = y0;
            if (x1 > maxX) maxX = x1;
            if (y1 > maxY) maxY = y1;
        });
    }
    // Each axis is judged alone, and each output pointer may be null.
    const bool wide = maxX > minX, tall = maxY > minY;
    if (left) *left = wide ? minX : 0.0f;
    if (width) *width = wide ? maxX - minX : 0.0f;
    if (top) *top = tall ? minY : 0.0f;
    if (height) *height = tall ? maxY - minY : 0.0f;
}

// The template bodies exist only in this source file, so another character width needs its own
// instantiation here to link.
template void FONT_drawtextx<unsigned char>(FONT*, float, float, const unsigned char*, void*);
template void FONT_drawtextx<unsigned short>(FONT*, float, float, const unsigned short*, void*);
template void FONT_getrectx<unsigned char>(FONT*, const unsigned char*, float*, float*, float*, float*);
template void FONT_getrectx<unsigned short>(FONT*, const unsigned short*, float*, float*, float*, float*);

void FONT_drawtexta(FONT* font, float x, float y, const char* text) {
    // Read as unsigned, byte 0xE9 is code 233; as a signed char it would be negative and match no
    // glyph.
    FONT_drawtextx(font, x, y, reinterpret_cast<const unsigned char*>(text), nullptr);
}

void FONT_drawtextw(FONT* font, float x, float y, const unsigned short* text) {
    FONT_drawtextx(font, x, y, text, nullptr);
}

void FONT_drawtextfa(FONT* font, float x, float y, const char* format, ...) {
    if (!font || !format) return;
    va_list args;
    va_start(args, format);
    // The buffer is shared by all calls, so each call overwrites the last text. At most 8191
    // characters remain, with the NUL.
    std::vsnprintf(s_formatted, sizeof s_formatted, format, args);
    va_end(args);
    FONT_drawtexta(font, x, y, s_formatted);
}

void FONT_getrecta(FONT* font, const char* text, float* left, float* top, float* width, float* height) {
    FONT_getrectx(font, reinterpret_cast<const unsigned char*>(text), left, top, width, height);
}

void FONT_getrectw(FONT* font, const unsigned short* text, float* left, float* top, float* width, float* height) {
    FONT_getrectx(font, text, left, top, width, height);
}

// Returns an unscaled amount; WalkText applies the scale. Long records search only the glyph's own
// run, while short ones search the whole table and use kerningCount merely as a sign that pairs
// exist.
int FONT_getkern(FONT* font, const FONTCHAR* glyph, int previous) {
    if (!glyph->kerningCount) return 0;
    const u8* kerning = Base(font) + font->kerningTable.get();
    const FONTKERN* pair;
    if (RecordSize(font) == 16) {
        const auto* run = reinterpret_cast<const FONTKERN*>(kerning + 4 + 4 * u32(glyph->kerningIndex.get()));
        pair = FONT_findkern16(glyph->kerningCount, run, previous);
    } else {
        pair = FONT_findkern12(static_cast<int>(load_be_u32(kerning)), reinterpret_cast<const FONTKERN*>(kerning + 4),
                               previous, glyph->code.get());
    }
    return pair ? pair->amount : 0;
}

// A linear search, so pairs need no order and the first of any duplicates wins.
const FONTKERN* FONT_findkern16(int count, const FONTKERN* pairs, int previous) {
    for (int i = 0; i < count; ++i)
        if (pairs[i].previous.get() == previous) return &pairs[i];
    return nullptr;
}

const FONTKERN* FONT_findkern12(int count, const FONTKERN* pairs, int previous, int code) {
    for (int i = 0; i < count; ++i)
        if (pairs[i].previous.get() == previous && pairs[i].code == code) return &pairs[i];
    return nullptr;
}

// Needs records in ascending code order. `count` is what remains from `base`: of 8 records the
// middle is number 4, leaving 4 below it or, after the decrement, 3 above. An empty table gives
// null.
const FONTCHAR* FONT_bsearch(int code, const FONTCHAR* table, int count, int recordSize) {
    const u8* base = reinterpret_cast<const u8*>(table);
    while (count != 0) {
        const u8* middle = base + (count >> 1) * recordSize;
        const int found = reinterpret_cast<const FONTCHAR*>(middle)->code.get();
        if (found == code) return reinterpret_cast<const FONTCHAR*>(middle);
        if (code > found) {
            base = middle + recordSize;
            --count;
        }
        count >>= 1;
    }
    return nullptr;
}

// Latin-1 letters whose cases lie 32 apart. Codes 215 and 247 are the multiplication and division
// signs, and 223 and 255 have no partner in the set, so they give 0, meaning no other case.
int FONT_switchcase(int code) {
    if ((code >= 'A' && code <= 'Z') || (code >= 192 && code <= 214) || (code >= 216 && code <= 222)) return code + 32;
    if ((code >= 'a' && code <= 'z') || (code >= 224 && code <= 246) || (code >= 248 && code <= 254)) return code - 32;
    return 0;
}

// Only the pointer is kept, so the driver structure must outlive its installation.
void FONT_installdriver(const FONTDRIVER* driver) {
    FONTcurrentdriver = driver ? driver : &FONTnulldriver;
}

void FONT_installdriverextensions(const FONTDRIVEREXT* extensions) {
    // Cleared first, so a smaller structure, or null, leaves no entry of the previous extensions
    // behind.
    FONTcurrentdriverext = {};
    if (!extensions) return;
    const u32 size = extensions->size < FONT_DRIVEREXTSIZE ? extensions->size : FONT_DRIVEREXTSIZE;
    FONTcurrentdriverext.size = size;
    // Entries are 4-byte words on the console: the size covers the size word and (size - 4) / 4 entries.
    const u32 entries = size >= 4 ? (size - 4) / 4 : 0;
    // Size 28 gives six entries, drawarray and the five reserved ones; size 8 gives drawarray
    // alone. The cap on `size` keeps the loop inside `reserved`.
    if (entries >= 1) FONTcurrentdriverext.drawarray = extensions->drawarray;
    for (u32 i = 1; i < entries; ++i) FONTcurrentdriverext.reserved[i - 1] = extensions->reserved[i - 1];
}

void FONT_init() {
    if (FONTstand) return;
    FONTstand = FONT_create(FONTstandfile, sizeof FONTstandfile);
    // After a refusal no exit function is registered, and a later FONT_init tries again.
    if (!FONTstand) return;
    // The font lives in its static image, which keeps the colour an earlier user gave it: a new
    // start is white again, as the image was built.
    FONTstand->colour = 0xFFFFFFFFu;
    REAL_addexit(FONT_restore);
}

// Serves both as the exit function and as a direct call. Clearing FONTstand makes a second call do
// nothing and lets FONT_init create the font again.
void FONT_restore() {
    if (!FONTstand) return;
    FONT_destroy(FONTstand);
    FONTstand = nullptr;
    REAL_removeexit(FONT_restore);
}
