#pragma once
// Bitmap fonts ("FNTG" files) and the font library (`FONT_`).
//
// A font is used in place: the loaded file is the font handle, and some header words are working
// fields that the driver and the game write (colour, scales, depth, texel offsets, the inverse
// texture size, filter and depth switches, the driver's state). The file is big-endian except its
// size word (+4, little-endian, not read); the magic is not checked.
//
//   +10 glyph count N          +12 flags (bit 18: 16-byte glyph records with per-glyph kerning runs)
//   +18 line height, +19 gap   +20 glyph table, +24 kerning table, +28 texture (a shape entry)
//   +32 colour (RGBA8)         +40 depth (float)   +48/+52 vertical/horizontal texel offset
//   +56/+60 horizontal/vertical scale               +64/+68 1 / texture height, 1 / width
//   +72 filter (non-zero: bilinear)                 +76 depth (0: no depth test, no depth writes)
//   +124 the driver's state (a 32-bit address, written at creation)
//
// Glyph records (12 bytes, or 16 with flag bit 18) are sorted by code. Kerning: with 12-byte
// records a pair count followed by every pair {previous code, amount, own code}; with 16-byte
// records 4 bytes not read followed by each glyph's run of pairs {previous code, amount}.
//
// Untrusted files: `FONT_create` checks a file once against its loaded size (tables inside the
// file, record counts without overflow, kerning pairs inside the kerning table, the texture entry
// through the shape checks, every glyph rectangle inside the texture, and the driver's texture
// kinds) and refuses a bad one with a message and a null handle. Every other operation takes a
// handle from `FONT_create` and trusts it; a null handle draws and measures nothing.
//
// The library is platform-neutral: it looks glyphs up (direct index for codes running from 32,
// else binary search), kerns, advances the pen and measures; drawing goes through the installed
// driver (`FONT_installdriver`) and its extensions (`drawarray`, batches of up to 128 glyphs).
// `Prism::PrismFont` is this system's driver: textured quads in view-port pixels.
//
// Main thread.

#include "platform/bytes.h"

struct SHAPE;

// The font header as stored (the glyph table, kerning and texture follow at their offsets).
struct FONT {
    char magic[4];
    LittleEndian<u32> size;
    BigEndian<u16> reserved8;
    BigEndian<u16> count;
    BigEndian<u32> flags;
    BigEndian<u16> reserved16;
    u8 lineHeight;
    u8 lineGap;
    BigEndian<u32> glyphTable;
    BigEndian<u32> kerningTable;
    BigEndian<u32> texture;
    BigEndian<u32> colour;
    BigEndian<u32> reserved36;
    BigEndian<f32> depth;
    BigEndian<u32> reserved44;
    BigEndian<f32> texelOffsetV;
    BigEndian<f32> texelOffsetU;
    BigEndian<f32> scaleX;
    BigEndian<f32> scaleY;
    BigEndian<f32> inverseHeight;
    BigEndian<f32> inverseWidth;
    BigEndian<u32> filter;
    BigEndian<u32> depthTest;
    u8 reserved80[44];
    BigEndian<u32> driverState; // a ptr32 word
};
static_assert(sizeof(FONT) == 128 && alignof(FONT) == 1);

constexpr u32 FONT_FLAG_LONGRECORDS = 0x40000; // flag bit 18
constexpr int FONT_BATCH = 128;

// One glyph record; `kerningIndex` and `advance16` exist in 16-byte records only.
struct FONTCHAR {
    BigEndian<u16> code;
    u8 width;  // a drawn glyph covers width + 1 texels
    u8 height; // and height + 1
    BigEndian<u16> u;
    BigEndian<u16> v;
    s8 advance;
    s8 xOffset;
    s8 yOffset;
    u8 kerningCount;
    BigEndian<u16> kerningIndex;
    BigEndian<s16> advance16;
};
static_assert(sizeof(FONTCHAR) == 16 && alignof(FONTCHAR) == 1);

struct FONTKERN {
    BigEndian<u16> previous;
    s8 amount;
    u8 code; // 12-byte form: the glyph the pair belongs to
};
static_assert(sizeof(FONTKERN) == 4);

struct FONTCHARBUF {
    const FONTCHAR* glyph;
    float x, y;
};

// Any entry may be null. `createfont` answers 0 when the driver cannot draw the font (it is then
// refused).
struct FONTDRIVER {
    void (*draw)(FONT*, const FONTCHAR*, float x, float y);
    void (*startdraw)(FONT*);
    void (*enddraw)(FONT*);
    int (*createfont)(FONT*);
    void (*destroyfont)(FONT*);
};

// `size` is the structure's size on the console (28: the size word and six 4-byte entries); the
// installation copies the entries that size covers.
struct FONTDRIVEREXT {
    u32 size;
    void (*drawarray)(FONT*, FONTCHARBUF*, int count);
    void* reserved[5];
};
constexpr u32 FONT_DRIVEREXTSIZE = 28;

extern const FONTDRIVER* FONTcurrentdriver; // initially FONTnulldriver
extern const FONTDRIVER FONTnulldriver;     // a draw that does nothing
extern FONTDRIVEREXT FONTcurrentdriverext;  // initially all zero
extern FONT* FONTstand;                     // the standard font, null until FONT_init
// The built-in standard font: 111 glyphs for 32-142, line height 10, a 96 x 120 C4 texture, white.
constexpr unsigned FONT_STANDSIZE = 7408;
extern unsigned char FONTstandfile[FONT_STANDSIZE];

// Checks the `loadedSize` bytes at `file`, resets the working fields the driver owns, lets the driver
// create its state; the file itself is the handle. Null after a message when the font is refused.
FONT* FONT_create(void* file, unsigned loadedSize);
void FONT_destroy(FONT* font);

void FONT_drawtexta(FONT* font, float x, float y, const char* text);
void FONT_drawtextw(FONT* font, float x, float y, const unsigned short* text);
// printf rules into an 8192-byte buffer (longer text is cut), then FONT_drawtexta.
void FONT_drawtextfa(FONT* font, float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));
void FONT_getrecta(FONT* font, const char* text, float* left, float* top, float* width, float* height);
void FONT_getrectw(FONT* font, const unsigned short* text, float* left, float* top, float* width, float* height);

// The template behind both widths; `user` is always null here.
template <typename T> void FONT_drawtextx(FONT* font, float x, float y, const T* text, void* user);
template <typename T>
void FONT_getrectx(FONT* font, const T* text, float* left, float* top, float* width, float* height);

int FONT_getkern(FONT* font, const FONTCHAR* glyph, int previous);
const FONTKERN* FONT_findkern16(int count, const FONTKERN* pairs, int previous);
const FONTKERN* FONT_findkern12(int count, const FONTKERN* pairs, int previous, int code);
const FONTCHAR* FONT_bsearch(int code, const FONTCHAR* table, int count, int recordSize);
int FONT_switchcase(int code);

void FONT_installdriver(const FONTDRIVER* driver);
void FONT_installdriverextensions(const FONTDRIVEREXT* extensions);

// Creates the standard font once and registers FONT_restore as an exit function.
void FONT_init();
// Destroys the standard font and removes the exit function (nothing when there is none).
void FONT_restore();

// The shape entry a checked font's texture is.
inline const SHAPE* FONT_texture(const FONT* font) {
    return reinterpret_cast<const SHAPE*>(reinterpret_cast<const u8*>(font) + font->texture.get());
}

namespace Prism {

class ViewPort;
class GeoPrimStateExtension;

// The graphics driver of the font library: glyphs as textured quads in view-port pixels, with the
// font's colour, scales, texel offsets, filter and depth switch. Its state block per font holds the
// texture and palette objects (allocated under "FONT::GCHW_FONT_STATES").
class PrismFont {
public:
    static void draw(FONT* font, const FONTCHAR* glyph, float x, float y);
    static void startdraw(FONT* font);
    static void enddraw(FONT* font);
    static int createfont(FONT* font); // 0 for texture or palette kinds it cannot draw
    static void destroyfont(FONT* font);
    static void drawarray(FONT* font, FONTCHARBUF* batch, int count);

    static ViewPort* viewport; // the view port drawn into
    static int projection;     // its projection type
    static GeoPrimStateExtension savestate; // the primitive state current when drawing began
};

extern const FONTDRIVER Prismdriver;
extern const FONTDRIVEREXT Prismdriverext;

} // namespace Prism
