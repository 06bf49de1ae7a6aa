#pragma once
// MAD macroblock decoding: the bit stream of one video chunk into the three planes of a YUV 4:2:0
// picture, one 16 x 16 macroblock at a time (four 8 x 8 luminance blocks, one block of each
// chrominance plane). The codec (mad_codec.h) calls MAD_initdecode once per chunk and
// MAD_decodemacroblock once per macroblock in raster order; the test encoder uses the same steps to
// build its reconstruction.
//
// Stream: 16-bit little-endian words read from the most significant bit down. The reader stays
// inside the `size` bytes it is given: bits beyond them read as zeros.
//
// Damage: a code beginning with twelve zero bits, coefficients running past position 63, or a
// macroblock that needs bits beyond the end of the stream make MAD_decodemacroblock return false
// without writing that macroblock; the picture is then stopped and its rest copied from the
// reference (MAD_decodepicture does both). A vector that points outside the reference picture reads the nearest block
// inside it. All arithmetic wraps in 32 bits as the console's does, for any stream.
//
// State is static (one picture at a time, on the movie player's thread). The lookup tables are
// built by the first MAD_initdecode and kept.

#include "platform/types.h"

// Planes of a picture: Y is width x height, U and V are width/2 x height/2; rows are packed.
// Width and height are multiples of 16.
struct MAD_PICTURE {
    u8* y = nullptr;
    u8* u = nullptr;
    u8* v = nullptr;
    int width = 0;
    int height = 0;
};

// Starts the bit reader at `data` (`size` bytes), sets intra (motion 0) or predicted pictures and
// the dequantisation for `quantiser`.
void MAD_initdecode(const void* data, int motion, int quantiser, int size);

// Decodes the macroblock at (x, y) (multiples of 16) into `out`. Predicted blocks read `reference`
// (the same size as `out`); without one (null) they predict from mid-grey, 128. False when the
// stream is damaged: nothing of the macroblock is written and the picture should stop.
bool MAD_decodemacroblock(const MAD_PICTURE* reference, const MAD_PICTURE& out, int x, int y);

// Copies the macroblock at (x, y) from `reference` into `out`; mid-grey without a reference.
void MAD_copymacroblock(const MAD_PICTURE* reference, const MAD_PICTURE& out, int x, int y);

// A whole picture from `size` bytes of stream: MAD_initdecode, then every macroblock in raster
// order; from a damaged one on, the rest is copied (MAD_copymacroblock). The index (in raster
// order) of the damaged macroblock, or -1 when the picture decoded whole.
int MAD_decodepicture(const MAD_PICTURE* reference, const MAD_PICTURE& out, const void* data, int size, int motion,
                      int quantiser);

// (a * b + 32768) >> 16 on the 64-bit product, low 32 bits: a rounding 16.16 multiply.
inline s32 fixedmult(s32 a, s32 b) {
    return static_cast<s32>((static_cast<s64>(a) * b + 32768) >> 16);
}

// --- the steps, for tests and the encoder -------------------------------------------------------

// Default intra quantiser matrix, row by row; indexed like X.
extern const u8 quanttbl[64];
// Scan order: entry n is the index in X of the n-th coefficient (X holds the horizontal frequency
// in its rows, the vertical frequency in its columns).
extern const u8 zigzag[64];
// round(8192 * s(r) * s(c)), s(0) = 1, s(k) = 1 / (sqrt(2) cos(k pi / 16)).
extern const s32 idctprescale[64];

extern s32 madquant[64];    // dequantisation factor per X index, 16.16
extern s32 idctinput[64];   // X: the coefficients of the current block
extern u8 clipbiastbl[512]; // 9-bit sample -> clamp to -128..127, + 128

// Builds the lookup tables (the first MAD_initdecode does this).
void madinit();

// The next coefficient code at the reader: 1 with its run and level (table code or escape), 0 for
// the end of block, -1 for a code of twelve or more zero bits (the block is damaged).
int madnextcode(int* run, int* level);
// The next delta code: 0, 1 to 16 or -16 to -1.
int getdelta();
// One block of coefficients into idctinput: the count (1 + the last position written, 1 when only
// the DC value came), or -1 when the block is damaged.
int madvlcdecode();
// Bits consumed since MAD_initdecode (past the end of the stream included).
s64 madbitsconsumed();
// True once the reader has handed out bits beyond the end of the stream.
bool madpastend();

// The inverse transform of idctinput into 8 rows of 8 values, rows `rowLength` apart (16.16).
void idctcompute(s32* out, int rowLength);
