// MAD macroblock decoding: bit reader, code lookups, dequantisation, the factored inverse DCT and
// the macroblock step.

#include "source/shell/rcmp/mad_decode.h"

#include "source/shell/rcmp/mad_codes.h"

#include <cstring>

// Turns a bit stream into 16 x 16 macroblocks of samples. MAD_initdecode has to run first: it
// builds the lookup tables once, fills the bit reader and scales the quantiser matrix.
// MAD_decodemacroblock then reads six blocks, each either copied from the reference with an offset
// or decoded into idctinput and transformed by way of work. The blocks gather as 16.16 values in
// luma and chroma, and reach the picture through clipbiastbl once the whole macroblock has proved
// readable. As the reader state is shared and codes vary in length, macroblocks must be decoded in
// stream order.
const u8 quanttbl[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, //
    16, 16, 22, 24, 27, 29, 34, 37, //
    19, 22, 26, 27, 29, 34, 34, 38, //
    22, 22, 26, 27, 29, 34, 37, 40, //
    22, 26, 27, 29, 32, 35, 40, 48, //
    26, 27, 29, 32, 35, 40, 48, 58, //
    26, 27, 29, 34, 38, 46, 56, 69, //
    27, 29, 35, 38, 46, 56, 69, 83,
};

const u8 zigzag[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, //
    33, 26, 19, 12, 5,  6,  13, 20, 27, 34, 41, 48, 56, 49, 42, 35, //
    28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58, 51, 44, 37, 30, //
    23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

// These are the factors that transform leaves out of its butterflies; madquant folds them into
// dequantisation, so they cost no extra multiply per coefficient. Entry 1 is 8192 * 0.72096 =
// 5906.
const s32 idctprescale[64] = {
    8192,  5906,  6270,  6967,  8192,  10426, 15137, 29692,  //
    5906,  4258,  4520,  5023,  5906,  7517,  10913, 21407,  //
    6270,  4520,  4799,  5332,  6270,  7980,  11585, 22725,  //
    6967,  5023,  5332,  5925,  6967,  8867,  12873, 25251,  //
    8192,  5906,  6270,  6967,  8192,  10426, 15137, 29692,  //
    10426, 7517,  7980,  8867,  10426, 13270, 19266, 37791,  //
    15137, 10913, 11585, 12873, 15137, 19266, 27969, 54864,  //
    29692, 21407, 22725, 25251, 29692, 37791, 54864, 107619,
};

s32 madquant[64];
s32 idctinput[64];
u8 clipbiastbl[512];

namespace {

// Bit reader. Between calls madbitcount is 16 to 32 and the valid bits sit at the top of
// madshiftreg. maddataptr never passes maddataend: words beyond it load as zero and are counted in
// madoverrun (bytes).
u32 madshiftreg;
s32 madbitcount;
const u8* maddataptr;
const u8* maddatastart;
const u8* maddataend;
s64 madoverrun;

s32 motionframe;
s32 initflag;

// Table 1 is indexed by the next nine bits, table 2 by the eight bits after nine zeros, table 3 by
// the eight bits after six zeros, and table 4 by the six bits of a delta code.
u32 madvlctbl1[512];
u32 madvlctbl2[256];
u32 madvlctbl3[256];
u32 madvlctbl4[64];

s32 work[64];
// A macroblock is assembled here and in chroma first, so that damage found in a late block leaves
// the picture untouched.
s32 luma[16 * 16];
s32 chroma[2 * 64];

// Sums of the transform wrap in 32 bits, as the console's registers do.
inline s32 wadd(s32 a, s32 b) {
    return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b));
}
inline s32 wsub(s32 a, s32 b) {
    return static_cast<s32>(static_cast<u32>(a) - static_cast<u32>(b));
}
inline s32 wmul(s32 a, s32 b) {
    return static_cast<s32>(static_cast<u32>(a) * static_cast<u32>(b));
}

inline u32 madloadword() {
    if (maddataend - maddataptr >= 2) {
        u32 w = u32(maddataptr[0]) | (u32(maddataptr[1]) << 8);
        maddataptr += 2;
        return w;
    }
    u32 w = maddataptr < maddataend ? maddataptr[0] : 0; // a last odd byte is the word's low half
    madoverrun += 2 - (maddataend - maddataptr);
    maddataptr = maddataend;
    return w;
}

inline u32 peekbits(int n) {
    // n must be at least 1, since a shift by 32 is undefined, and at most 16, the number of bits
    // sure to be valid between calls.
    return madshiftreg >> (32 - n);
}

inline void discardbits(int n) {
    madshiftreg <<= n;
    madbitcount -= n;
    if (madbitcount < 16) {
        // The new word goes directly below the bits still valid. With 20 bits held, discarding 9
        // leaves 11, so the word is shifted by 5 and the count becomes 27. One word is enough
        // because no caller discards more than 16 bits at once.
        madshiftreg |= madloadword() << (16 - madbitcount);
        madbitcount += 16;
    }
}

// Lookup entries: level in the top 10 bits (two's complement), run in bits 16-21, length below.
constexpr u32 packentry(s32 level, u32 run, u32 length) {
    return (static_cast<u32>(level) << 22) | (run << 16) | length;
}
inline s32 entrylevel(u32 e) {
    // The arithmetic shift of the signed value carries the level's sign down from bit 31.
    return static_cast<s32>(e) >> 22;
}
inline int entryrun(u32 e) {
    return static_cast<int>((e >> 16) & 63);
}

// These markers have low bytes above 9, a length no code resolved by a nine-bit index can have, so
// one comparison in nextcode separates them from ordinary entries.
constexpr u32 TBL1_NINEZEROS = 15;
constexpr u32 TBL1_SIXZEROS = 31;
constexpr u32 TBL1_ESCAPE = 47;
constexpr u32 TBL1_ENDOFBLOCK = 63;

void fillentries(u32* table, u32 first, u32 count, u32 entry) {
    for (u32 i = 0; i < count; i++)
        table[first + i] = entry;
}

// The rows' level as the top 10 bits of an entry, and its run.
u32 rowentry(const MAD_ENCODEROW& row, u32 length) {
    return ((row.value & 1023u) << 22) | ((row.value >> 10) << 16) | length;
}

// Nine bits settle the short codes in one lookup. Longer ones drop their leading zeros and use a
// second table, whose lengths count just the bits after that prefix.
inline int nextcode(int* run, int* level) {
    u32 e = madvlctbl1[peekbits(9)];
    u32 length = e & 0xFF;
    if (length > 9) {
        if (e == TBL1_ENDOFBLOCK) {
            discardbits(2);
            return 0;
        }
        if (e == TBL1_ESCAPE) {
            discardbits(6);
            // An escape carries its values literally: a signed 10-bit level, then a 6-bit run. The
            // word 0xFFC2 gives level -1 and run 2.
            u32 w = peekbits(16);
            discardbits(16);
            *level = static_cast<s32>(w << 16) >> 22;
            *run = static_cast<int>(w & 63);
            return 1;
        }
        if (e == TBL1_SIXZEROS) {
            discardbits(6);
            e = madvlctbl3[peekbits(8)];
        } else {
            discardbits(9);
            e = madvlctbl2[peekbits(8)];
        }
        if (e == 0) return -1; // twelve or more zero bits: no such code
        length = e & 0xFF;
    }
    discardbits(static_cast<int>(length));
    *run = entryrun(e);
    *level = entrylevel(e);
    return 1;
}

inline int deltacode() {
    u32 e = madvlctbl4[peekbits(6)];
    discardbits(static_cast<int>(e & 0xFF));
    return entrylevel(e);
}

int vlcdecode() {
    std::memset(idctinput, 0, sizeof idctinput);
    // madquant[0] works out at 65536, so the signed DC byte becomes a whole 16.16 sample offset
    // whatever the quantiser is.
    idctinput[0] = wmul(static_cast<s8>(peekbits(8)), madquant[0]);
    discardbits(8);
    int n = 1;
    for (;;) {
        int run, level;
        int kind = nextcode(&run, &level);
        if (kind == 0) return n;
        if (kind < 0) return -1;
        // The run skips positions already cleared to zero. From n = 1 a run of 2 lands on position
        // 3, which is index 2 of X, and an end of block straight after returns 4. The range check
        // has to come before the zigzag lookup, as a run can be as large as 63.
        n += run;
        if (n > 63) return -1;
        int k = zigzag[n];
        idctinput[k] = wmul(level, madquant[k]);
        n++;
    }
}

// The one-dimensional transform on in[0], in[inStep], ... into out[0], out[outStep], ...
inline void transform(const s32* in, int inStep, s32* out, int outStep) {
    // The constants are 16.16 factors, C being about 0.7071. With the prescaling done beforehand,
    // five multiplies are left per pass.
    constexpr s32 A = 25080, B = 35468, C = 46341, D = 85627;
    s32 x0 = in[0], x1 = in[inStep], x2 = in[2 * inStep], x3 = in[3 * inStep];
    s32 x4 = in[4 * inStep], x5 = in[5 * inStep], x6 = in[6 * inStep], x7 = in[7 * inStep];
    s32 a0 = wadd(x0, x4), a1 = wsub(x0, x4);
    s32 c = fixedmult(wsub(x2, x6), C);
    s32 e = wadd(wadd(x2, x6), c);
    s32 b0 = wadd(a0, e), b3 = wsub(a0, e), b1 = wadd(a1, c), b2 = wsub(a1, c);
    s32 s = wadd(wadd(wadd(x5, x3), x1), x7);
    s32 t = fixedmult(wadd(wsub(x5, x3), wsub(x1, x7)), A);
    s32 q = wadd(fixedmult(wsub(x5, x3), B), t);
    s32 r = fixedmult(wsub(wadd(x1, x7), wadd(x5, x3)), C);
    s32 p = wsub(fixedmult(wsub(x1, x7), D), t);
    s32 o0 = wadd(s, p), o1 = wadd(p, r), o2 = wadd(r, q), o3 = q;
    // Even inputs make the b terms, which are the same for outputs k and 7 - k; odd inputs make
    // the o terms, which change sign between them. Each pair is therefore one sum and one
    // difference.
    out[0] = wadd(b0, o0);
    out[7 * outStep] = wsub(b0, o0);
    out[outStep] = wadd(b1, o1);
    out[6 * outStep] = wsub(b1, o1);
    out[2 * outStep] = wadd(b2, o2);
    out[5 * outStep] = wsub(b2, o2);
    out[3 * outStep] = wadd(b3, o3);
    out[4 * outStep] = wsub(b3, o3);
}

// First pass: row r of X into column r of work; a row whose only value is its first is copied.
void IdctColumn() {
    for (int r = 0; r < 8; r++) {
        const s32* x = idctinput + 8 * r;
        // With the other seven inputs zero, transform would give x[0] in all eight outputs, so the
        // shortcut changes no result.
        if ((x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7]) == 0) {
            for (int k = 0; k < 8; k++)
                work[8 * k + r] = x[0];
        } else {
            transform(x, 1, work + r, 8);
        }
    }
}

// Second pass: row i of work into row i of the output.
void IdctRow(s32* out, int rowLength) {
    for (int i = 0; i < 8; i++)
        transform(work + 8 * i, 1, out + i * rowLength, 1);
}

void dcblock(s32* out, int rowLength) {
    // A lone DC value passes through both passes unchanged, so filling the block equals running
    // idctcompute.
    s32 v = idctinput[0];
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++)
            out[i * rowLength + j] = v;
}

// A copied block: (reference sample + 2d - 128) in 16.16, from the 8 x 8 block of `plane` (row
// length `stride`, `w` x `h` samples) nearest to (sx, sy) inside it; mid-grey without a plane.
void copyblock(s32* out, int rowLength, const u8* plane, int stride, int w, int h, int sx, int sy, int d) {
    if (plane == nullptr) {
        // A reference sample of 128 cancels the bias, leaving just 2d.
        s32 v = (2 * d) * 65536;
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 8; j++)
                out[i * rowLength + j] = v;
        return;
    }
    // Clamping the corner keeps all 64 reads inside the plane: with w = 320, sx = 315 becomes 312.
    sx = sx < 0 ? 0 : (sx > w - 8 ? w - 8 : sx);
    sy = sy < 0 ? 0 : (sy > h - 8 ? h - 8 : sy);
    const u8* src = plane + sy * stride + sx;
    // Samples are centred on zero here because putsamples adds 128 back. Sample 200 with d = -3
    // gives 66, written as 194.
    s32 bias = 2 * d - 128;
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++)
            out[i * rowLength + j] = (src[i * stride + j] + bias) * 65536;
}

// Writes rows of 16.16 values as samples: the integer part taken as a 9-bit number, clamped and
// raised by 128.
void putsamples(u8* dst, int stride, const s32* src, int rowLength, int width, int rows) {
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < width; j++)
            dst[i * stride + j] = clipbiastbl[(src[i * rowLength + j] >> 16) & 511];
}

// Luminance block b (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) of the macroblock at
// (x, y), copied from the reference moved by (dx, dy), into luma.
void getluma(int b, const MAD_PICTURE* reference, const MAD_PICTURE& out, int x, int y, int dx, int dy, int d) {
    copyblock(luma + (b >> 1) * 128 + (b & 1) * 8, 16, reference ? reference->y : nullptr, out.width, out.width,
              out.height, x + (b & 1) * 8 + dx, y + (b >> 1) * 8 + dy, d);
}

// Chrominance block `plane` (0 U, 1 V) of the macroblock at (x, y), moved by half the vector
// rounded down, into chroma.
void getchroma(int plane, const MAD_PICTURE* reference, const MAD_PICTURE& out, int x, int y, int dx, int dy, int d) {
    const u8* source = reference ? (plane ? reference->v : reference->u) : nullptr;
    // The arithmetic shift rounds negative vectors down too, so -3 moves the block by -2.
    copyblock(chroma + plane * 64, 8, source, out.width / 2, out.width / 2, out.height / 2, x / 2 + (dx >> 1),
              y / 2 + (dy >> 1), d);
}

void setluma(const MAD_PICTURE& out, int x, int y) {
    putsamples(out.y + y * out.width + x, out.width, luma, 16, 16, 16);
}

void setchroma(const MAD_PICTURE& out, int x, int y) {
    const int cw = out.width / 2;
    const int c = (y / 2) * cw + x / 2;
    putsamples(out.u + c, cw, chroma, 8, 8, 8);
    putsamples(out.v + c, cw, chroma + 64, 8, 8, 8);
}

} // namespace

void madinit() {
    for (int v = -256; v <= 255; v++)
        clipbiastbl[v & 511] = static_cast<u8>((v < -128 ? -128 : (v > 127 ? 127 : v)) + 128);

    // An entry left at zero means that no code matches, which nextcode reports as damage, so
    // clearing must come before filling.
    std::memset(madvlctbl1, 0, sizeof madvlctbl1);
    std::memset(madvlctbl2, 0, sizeof madvlctbl2);
    std::memset(madvlctbl3, 0, sizeof madvlctbl3);
    madvlctbl1[0] = TBL1_NINEZEROS;
    fillentries(madvlctbl1, 1, 7, TBL1_SIXZEROS);
    fillentries(madvlctbl1, 8, 8, TBL1_ESCAPE);
    fillentries(madvlctbl1, 256, 128, TBL1_ENDOFBLOCK);
    for (int i = 1; i < MAD_ENCODETBL1_ROWS; i++) {
        const MAD_ENCODEROW& row = encodetbl1[i];
        // Codes are left-aligned in 16 bits, and a short one fills each index that begins with it.
        // A 4-bit code takes 32 of the 512 entries. Rows starting with six zeros go to table 3,
        // with those zeros taken off the length.
        if ((row.code >> 10) != 0)
            fillentries(madvlctbl1, row.code >> 7, 1u << (9 - row.length), rowentry(row, row.length));
        else
            fillentries(madvlctbl3, row.code >> 2, 1u << (14 - row.length), rowentry(row, row.length - 6));
    }
    for (const MAD_ENCODEROW& row : encodetbl2) {
        // These rows are stored without eight leading zeros. With the top bit set, two of the
        // zeros remain in table 3's index, hence length + 2; otherwise the row's own first zero is
        // the ninth, already consumed before table 2, hence length - 1.
        if (row.code & 0x8000)
            fillentries(madvlctbl3, row.code >> 10, 1u << (6 - row.length), rowentry(row, row.length + 2));
        else
            fillentries(madvlctbl2, row.code >> 7, 1u << (9 - row.length), rowentry(row, row.length - 1));
    }
    for (u32 k = 0; k < 32; k++)
        madvlctbl4[k] = packentry(0, 0, 1);
    // Index 34, bits 100010, gives 3; index 48, bits 110000, gives -16.
    for (u32 k = 0; k < 16; k++) {
        madvlctbl4[32 + k] = packentry(static_cast<s32>(k) + 1, 0, 6);
        madvlctbl4[48 + k] = packentry(static_cast<s32>(k) - 16, 0, 6);
    }
    initflag = 1;
}

void MAD_initdecode(const void* data, int motion, int quantiser, int size) {
    if (!initflag) madinit();
    maddatastart = static_cast<const u8*>(data);
    maddataptr = maddatastart;
    // Null data or a size of zero or less makes an empty stream, which reads as zeros.
    maddataend = maddatastart + (data != nullptr && size > 0 ? size : 0);
    madoverrun = 0;
    u32 w0 = madloadword();
    u32 w1 = madloadword();
    madshiftreg = (w0 << 16) | w1;
    madbitcount = 32;
    motionframe = motion;
    madquant[0] = fixedmult(quanttbl[0] * 65536, idctprescale[0]);
    // The two factors of 8192 and the 16-bit shift leave quantiser * matrix * scale / 64 in 16.16.
    // For quantiser 1 and index 1 this is 11812, about 0.18.
    for (int i = 1; i < 64; i++)
        madquant[i] = fixedmult(wmul(wmul(quantiser, quanttbl[i]), 8192), idctprescale[i]);
}

int madnextcode(int* run, int* level) {
    return nextcode(run, level);
}

int getdelta() {
    return deltacode();
}

int madvlcdecode() {
    return vlcdecode();
}

s64 madbitsconsumed() {
    // Bytes loaded, including the missing ones, less the bits still waiting. After start-up that
    // is 4 * 8 - 32 = 0, even for an empty stream.
    return (static_cast<s64>(maddataptr - maddatastart) + madoverrun) * 8 - madbitcount;
}

bool madpastend() {
    return madbitsconsumed() > static_cast<s64>(maddataend - maddatastart) * 8;
}

void idctcompute(s32* out, int rowLength) {
    IdctColumn();
    IdctRow(out, rowLength);
}

bool MAD_decodemacroblock(const MAD_PICTURE* reference, const MAD_PICTURE& out, int x, int y) {
    int flags = 0, dx = 0, dy = 0;
    if (motionframe) {
        u32 head = peekbits(2);
        // A first bit of 1 copies all six blocks, and its neighbour already belongs to the vector.
        // 00 means six coded blocks and no vector. 01 is followed by six flags, the lowest for
        // block 0: 01001111 copies the luminance and codes the chrominance. This form has a vector
        // even when its flags are all zero.
        if (head & 2) {
            flags = 63;
            discardbits(1);
        } else if (head == 0) {
            discardbits(2);
        } else {
            flags = static_cast<int>(peekbits(8) & 63);
            discardbits(8);
        }
        if (flags != 0 || head != 0) {
            dx = deltacode();
            dy = deltacode();
        }
    }

    for (int b = 0; b < 6; b++) {
        s32* dst = b < 4 ? luma + (b >> 1) * 128 + (b & 1) * 8 : chroma + (b - 4) * 64;
        int rowLength = b < 4 ? 16 : 8;
        if (flags & (1 << b)) {
            int d = deltacode();
            if (b < 4)
                getluma(b, reference, out, x, y, dx, dy, d);
            else
                getchroma(b - 4, reference, out, x, y, dx, dy, d);
        } else {
            int count = vlcdecode();
            if (count < 0) return false;
            if (count == 1)
                dcblock(dst, rowLength);
            else
                idctcompute(dst, rowLength);
        }
    }
    // Missing bits read as zeros and may still form valid codes, so the position is checked before
    // anything is written.
    if (madpastend()) return false;

    setluma(out, x, y);
    setchroma(out, x, y);
    return true;
}

void MAD_copymacroblock(const MAD_PICTURE* reference, const MAD_PICTURE& out, int x, int y) {
    const int cw = out.width / 2;
    int c = (y / 2) * cw + x / 2;
    for (int i = 0; i < 16; i++) {
        u8* dst = out.y + (y + i) * out.width + x;
        // Rows are copied from the same position, without a vector; memcpy requires that the two
        // pictures do not overlap.
        if (reference)
            std::memcpy(dst, reference->y + (y + i) * out.width + x, 16);
        else
            std::memset(dst, 128, 16);
    }
    for (int i = 0; i < 8; i++) {
        for (int plane = 0; plane < 2; plane++) {
            u8* dst = (plane ? out.v : out.u) + c + i * cw;
            if (reference)
                std::memcpy(dst, (plane ? reference->v : reference->u) + c + i * cw, 8);
            else
                std::memset(dst, 128, 8);
        }
    }
}

int MAD_decodepicture(const MAD_PICTURE* reference, const MAD_PICTURE& out, const void* data, int size, int motion,
                      int quantiser) {
    MAD_initdecode(data, motion, quantiser, size);
    int damaged = -1;
    int index = 0;
    for (int y = 0; y < out.height; y += 16) {
        for (int x = 0; x < out.width; x += 16, index++) {
            // After damage the start of the next macroblock is unknown, so the reader is not used
            // again for this picture.
            if (damaged < 0 && MAD_decodemacroblock(reference, out, x, y)) continue;
            if (damaged < 0) damaged = index;
            MAD_copymacroblock(reference, out, x, y);
        }
    }
    return damaged;
}
