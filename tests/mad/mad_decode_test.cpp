// Macroblock decoding: the bit reader, delta codes, DC blocks, copied blocks and vectors, the
// escape, the clamp, the inverse transform against a slow reference and a double-precision DCT,
// and damaged streams.

#include "tests/mad/mad_fixture.h"

#include <cmath>
#include <cstring>
#include <random>

namespace {

using namespace mad_test;
using namespace tools::mad;

// A picture whose every sample is random.
Picture randomPicture(int w, int h, u32 seed) {
    return noise_picture(w, h, seed);
}

std::vector<u8> streamOf(const BitWriter& w) {
    return w.bytes();
}

// Decodes one macroblock of `bits` into `out` at (x, y).
bool decodeOne(const std::vector<u8>& bits, int motion, int quantiser, const Picture* ref, Picture& out, int x,
               int y) {
    MAD_initdecode(bits.data(), motion, quantiser, static_cast<int>(bits.size()));
    // refView is declared outside the `if` because the decoder gets its address, so it must live
    // until MAD_decodemacroblock returns. Without a reference it stays unused and the decoder gets
    // null.
    MAD_PICTURE refView;
    if (ref) refView = ref->view();
    return MAD_decodemacroblock(ref ? &refView : nullptr, out.view(), x, y);
}

TEST(MadBitReader, WordsAreLittleEndianAndReadFromTheTop) {
    // 0x34 0x12 0x78 0x56: the bits of 0x1234 then 0x5678, read here as delta codes.
    const u8 bytes[] = {0x34, 0x12, 0x78, 0x56};
    MAD_initdecode(bytes, 1, 1, sizeof bytes);
    // The two words are 0001001000110100 and 0101011001111000. The first gives three single 0
    // bits, 100100 = 5, 0, and 110100 = -12. The second gives 0, 101011 = 12, 0, 0, and 111100 =
    // -4. That makes 16 + 15 = 31 bits, with one 0 bit left.
    const int expected[] = {0, 0, 0, 5, 0, -12, 0, 12, 0, 0, -4};
    for (int d : expected)
        EXPECT_EQ(getdelta(), d);
    EXPECT_EQ(madbitsconsumed(), 31);
    EXPECT_EQ(getdelta(), 0); // the last bit
    EXPECT_FALSE(madpastend());
    // Running out of data does not stop the reader. It supplies 0 bits, which look like a valid
    // delta of 0, so only madpastend() can tell the two apart.
    EXPECT_EQ(getdelta(), 0); // zeros beyond the stream
    EXPECT_TRUE(madpastend());
}

TEST(MadBitReader, DeltaCodes) {
    struct Case {
        u32 bits;
        int length;
        int value;
    };
    // A single 0 bit means 0. Otherwise a 1 is followed by a sign bit and four value bits n: n + 1
    // when the sign is 0, n - 16 when it is 1. So 101111 is 15 + 1 = 16 and 110000 is 0 - 16 =
    // -16. Zero needs no long form, which is why the positive side reaches 16.
    const Case cases[] = {{0b0, 1, 0}, {0b100000, 6, 1}, {0b101111, 6, 16}, {0b110000, 6, -16}, {0b111111, 6, -1}};
    for (const Case& c : cases) {
        BitWriter w;
        w.put(c.bits, c.length);
        std::vector<u8> s = streamOf(w);
        MAD_initdecode(s.data(), 1, 1, static_cast<int>(s.size()));
        EXPECT_EQ(getdelta(), c.value) << c.bits;
        EXPECT_EQ(madbitsconsumed(), c.length);
    }
    // Now all 33 values back to back. The codes are six bits long except for zero, so some
    // straddle a 16-bit word: the third one covers bits 12 to 17.
    BitWriter w;
    for (int d = -16; d <= 16; d++)
        put_delta(w, d);
    std::vector<u8> s = streamOf(w);
    MAD_initdecode(s.data(), 1, 1, static_cast<int>(s.size()));
    for (int d = -16; d <= 16; d++)
        EXPECT_EQ(getdelta(), d);
}

TEST(MadBlocks, DcOnlyBlocksFillWithTheirValue) {
    struct Case {
        int dc;
        u8 sample;
    };
    // A sample is the DC value plus 128, with the DC read as a signed byte. So 0xFF is -1 and
    // gives 127, not 383 clamped to 255.
    const Case cases[] = {{-128, 0}, {127, 255}, {0xFF, 127}, {0, 128}};
    for (const Case& c : cases) {
        BitWriter w;
        // Six blocks make a macroblock: four of luma, then U, then V. With motion 0 the blocks
        // follow each other with no header before them.
        for (int b = 0; b < 6; b++)
            put_block(w, c.dc, {});
        // The 7 is none of the expected samples, so one that the decoder failed to write would
        // show up in the comparison.
        Picture out(16, 16, 7);
        ASSERT_TRUE(decodeOne(streamOf(w), 0, 4, nullptr, out, 0, 0));
        EXPECT_EQ(out, Picture(16, 16, c.sample)) << "dc " << c.dc;
    }
}

TEST(MadBlocks, ClampTableWrapsNineBits) {
    // This test reads the table directly, without going through MAD_initdecode, so it calls
    // madinit() itself first.
    madinit();
    EXPECT_EQ(clipbiastbl[300 & 511], 0); // 300 is -212 in nine bits
    // The index is a signed nine-bit value v and the entry is v + 128 clamped to 0..255. Indices 0
    // to 255 are positive, 256 to 511 stand for -256 to -1; for example, -1 is index 511 and gives
    // 127.
    EXPECT_EQ(clipbiastbl[255 & 511], 255);
    EXPECT_EQ(clipbiastbl[127], 255);
    EXPECT_EQ(clipbiastbl[-128 & 511], 0);
    EXPECT_EQ(clipbiastbl[-1 & 511], 127);
    EXPECT_EQ(clipbiastbl[0], 128);
}

TEST(MadBlocks, EscapeLevelAllOnesIsMinusOneAndRunSixtyThreeIsReadable) {
    BitWriter w;
    put_escape(w, 63, -1);
    std::vector<u8> s = streamOf(w);
    MAD_initdecode(s.data(), 0, 1, static_cast<int>(s.size()));
    int run = 0, level = 0;
    EXPECT_EQ(madnextcode(&run, &level), 1);
    EXPECT_EQ(run, 63);
    EXPECT_EQ(level, -1);

    // Run 62 from the first AC position reaches the last one.
    BitWriter b;
    // The DC takes position 0, so a run of 62 zeros skips positions 1 to 62 and the level lands on
    // 63. madvlcdecode then returns 64, one past the last position written.
    put_dc(b, 0);
    put_escape(b, 62, -1);
    put_end_of_block(b);
    s = streamOf(b);
    MAD_initdecode(s.data(), 0, 3, static_cast<int>(s.size()));
    EXPECT_EQ(madvlcdecode(), 64);
    EXPECT_EQ(idctinput[63], -madquant[63]);
}

TEST(MadBlocks, DequantisationKeepsTheDcWeight) {
    for (int q : {-128, -1, 0, 1, 31, 127}) {
        MAD_initdecode(nullptr, 0, q, 0);
        // 65536 is 1.0 in the 16.16 format of the transform. The DC weight must not depend on the
        // quantiser, while the AC weights scale with it, sign included.
        EXPECT_EQ(madquant[0], 65536) << q;
        EXPECT_EQ(madquant[1], fixedmult(q * quanttbl[1] * 8192, idctprescale[1])) << q;
    }
}

TEST(MadTables, ConstantsFollowTheirDefinitions) {
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            // The scale is 1 for k = 0 and 1 / (sqrt(2) * cos(k * pi / 16)) otherwise. For k = 4
            // that is 1 again, so the entry at row 4, column 4 is exactly 8192.
            auto s = [](int k) { return k == 0 ? 1.0L : 1.0L / (std::sqrt(2.0L) * std::cos(k * 3.14159265358979323846L / 16)); };
            EXPECT_EQ(idctprescale[8 * r + c], std::lround(8192.0L * s(r) * s(c))) << r << "," << c;
        }
    // The zigzag scan walks the anti-diagonals, alternating direction; the table holds it with row
    // and column exchanged.
    int n = 0;
    for (int d = 0; d < 15; d++) {
        for (int i = 0; i <= d; i++) {
            // Odd diagonals run down from row 0, even ones run up to it. On d = 1 the first step
            // is row 0, column 1, stored exchanged as 8, and the next is row 1, column 0, stored
            // as 1.
            int row = d % 2 ? i : d - i;
            int col = d - row;
            // From d = 8 on, the diagonals stick out of the 8 x 8 block. Those steps are skipped
            // without advancing n, which is why the final count must be 64.
            if (row > 7 || col > 7) continue;
            EXPECT_EQ(zigzag[n], 8 * col + row) << n;
            n++;
        }
    }
    EXPECT_EQ(n, 64);
}

TEST(MadCopies, VectorZeroAndDeltasZeroReproduceTheReference) {
    Picture ref = randomPicture(48, 48, 3);
    BitWriter w;
    put_copied_header(w, 0, 0);
    for (int b = 0; b < 6; b++)
        put_delta(w, 0);
    Picture out(48, 48, 0);
    // The macroblock sits at (16, 16) and not at the origin, so a mistake in the plane offsets or
    // strides would also be caught.
    ASSERT_TRUE(decodeOne(streamOf(w), 1, 4, &ref, out, 16, 16));
    EXPECT_EQ(macroblockOf(out, 16, 16), macroblockOf(ref, 16, 16));
}

TEST(MadCopies, ChromaMovesByHalfTheVectorRoundedDown) {
    struct Case {
        int dx, dy;
        int chromaDx, chromaDy;
    };
    // The halving is an arithmetic shift, so it rounds towards minus infinity: -1 becomes -1, 1
    // becomes 0 and -3 becomes -2. From (16, 16) in a 64 x 64 picture even vectors of 16 stay
    // inside, so no clamping interferes.
    const Case cases[] = {{-1, -1, -1, -1}, {1, 1, 0, 0}, {3, -3, 1, -2}, {-16, 16, -8, 8}};
    Picture ref = randomPicture(64, 64, 5);
    for (const Case& c : cases) {
        BitWriter w;
        put_copied_header(w, c.dx, c.dy);
        for (int b = 0; b < 6; b++)
            put_delta(w, 0);
        Picture out(64, 64, 0);
        ASSERT_TRUE(decodeOne(streamOf(w), 1, 4, &ref, out, 16, 16));
        for (int i = 0; i < 16; i++)
            for (int j = 0; j < 16; j++)
                ASSERT_EQ(out.y[(16 + i) * 64 + 16 + j], ref.y[(16 + c.dy + i) * 64 + 16 + c.dx + j]);
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 8; j++) {
                size_t at = (8 + i) * 32 + 8 + j;
                size_t from = (8 + c.chromaDy + i) * 32 + 8 + c.chromaDx + j;
                ASSERT_EQ(out.u[at], ref.u[from]) << c.dx << "," << c.dy;
                ASSERT_EQ(out.v[at], ref.v[from]) << c.dx << "," << c.dy;
            }
    }
}

TEST(MadCopies, FlaggedBlocksMixCopiesWithDeltasAndCodedBlocks) {
    Picture ref = randomPicture(32, 32, 9);
    BitWriter w;
    // Bit b of the mask marks block b as copied: bits 0 and 4 here, the first luma block and U. A
    // copied block carries just a delta, the others carry a full coded block, and the stream keeps
    // block order whatever the mix.
    put_flagged_header(w, 0b010001, 2, 0); // block 0 and U copied, moved 2 to the right
    put_delta(w, 3);                        // block 0: +6
    for (int b = 1; b < 4; b++)
        put_block(w, -28, {});              // 100
    put_delta(w, -16);                      // U: -32
    put_block(w, 10, {});                   // V: 138
    Picture out(32, 32, 0);
    ASSERT_TRUE(decodeOne(streamOf(w), 1, 4, &ref, out, 0, 0));
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++) {
            // The delta is doubled before it is added, so 3 adds 6 and -16 subtracts 32. The
            // reference is random, so the sum may leave 0..255 and has to be clamped.
            EXPECT_EQ(out.y[i * 32 + j], std::min(255, ref.y[i * 32 + j + 2] + 6));
            EXPECT_EQ(out.y[i * 32 + j + 8], 100);
            EXPECT_EQ(out.y[(i + 8) * 32 + j], 100);
            // Chroma moves by 2 >> 1 = 1 sample, hence the + 1 here against the + 2 for luma.
            EXPECT_EQ(out.u[i * 16 + j], std::max(0, ref.u[i * 16 + j + 1] - 32));
            EXPECT_EQ(out.v[i * 16 + j], 138);
        }
}

// Vectors that point out of the picture read the nearest block inside it, never outside.
TEST(MadCopies, SourceBlocksAreClampedIntoThePlane) {
    struct Case {
        int x, y, dx, dy;
    };
    const Case cases[] = {{0, 0, -5, -3}, {0, 0, -16, -16}, {16, 16, 16, 16}, {16, 0, 9, -12}, {0, 16, -1, 16}};
    for (const Case& c : cases) {
        // Planes of exactly their size, so that the sanitizers see any read past them.
        Picture ref = randomPicture(32, 32, 11);
        BitWriter w;
        put_copied_header(w, c.dx, c.dy);
        for (int b = 0; b < 6; b++)
            put_delta(w, 0);
        Picture out(32, 32, 0);
        ASSERT_TRUE(decodeOne(streamOf(w), 1, 4, &ref, out, c.x, c.y));
        for (int b = 0; b < 4; b++) {
            // Each 8 x 8 block is clamped on its own, not the macroblock as a whole. With x = 0
            // and dx = -5, block 0 wants column -5 and reads 0, while block 1 wants 3 and gets it.
            // The limit 24 is 32 - 8.
            int sx = std::clamp(c.x + (b & 1) * 8 + c.dx, 0, 24), sy = std::clamp(c.y + (b >> 1) * 8 + c.dy, 0, 24);
            for (int i = 0; i < 8; i++)
                for (int j = 0; j < 8; j++)
                    ASSERT_EQ(out.y[(c.y + (b >> 1) * 8 + i) * 32 + c.x + (b & 1) * 8 + j], ref.y[(sy + i) * 32 + sx + j]);
        }
        // For chroma the vector is halved first and the position clamped afterwards, to 16 - 8 =
        // 8.
        int sx = std::clamp(c.x / 2 + (c.dx >> 1), 0, 8), sy = std::clamp(c.y / 2 + (c.dy >> 1), 0, 8);
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 8; j++)
                ASSERT_EQ(out.v[(c.y / 2 + i) * 16 + c.x / 2 + j], ref.v[(sy + i) * 16 + sx + j]);
    }
}

// With no reference the vector has no effect and each sample starts from 128: a delta of 4 gives
// 128 + 8 = 136, and -16 for V gives 128 - 32 = 96.
TEST(MadCopies, WithoutAReferenceBlocksPredictFromMidGrey) {
    BitWriter w;
    put_copied_header(w, 5, -7);
    for (int b = 0; b < 6; b++)
        put_delta(w, b == 5 ? -16 : 4);
    Picture out(16, 16, 0);
    ASSERT_TRUE(decodeOne(streamOf(w), 1, 4, nullptr, out, 0, 0));
    Picture expected(16, 16, 136);
    std::fill(expected.v.begin(), expected.v.end(), 96);
    EXPECT_EQ(out, expected);
}

// --- inverse transform ---------------------------------------------------------------------------

// The transform as its formulas state it, in 64-bit arithmetic reduced to 32 bits after each step.
s32 wrap(s64 v) {
    // Going through unsigned types keeps the low 32 bits without signed overflow, so 2^31 becomes
    // -2^31.
    return static_cast<s32>(static_cast<u32>(static_cast<u64>(v)));
}
s32 fm(s32 a, s32 b) {
    // A 16.16 multiply that adds one half before the shift. The product of two 32-bit values fits
    // in 64 bits, so only the result needs wrapping.
    return wrap((static_cast<s64>(a) * b + 32768) >> 16);
}
void slowT(const s32 x[8], s32 y[8]) {
    // Multipliers in 16.16: about 0.3827, 0.5412, 0.7071 and 1.3066.
    const s32 A = 25080, B = 35468, C = 46341, D = 85627;
    s32 a0 = wrap(s64(x[0]) + x[4]), a1 = wrap(s64(x[0]) - x[4]);
    // The difference is wrapped before it goes into fm. Additions could be wrapped later with the
    // same result, but a multiply with its shift could not, so this order matters for bit-exact
    // agreement.
    s32 c = fm(wrap(s64(x[2]) - x[6]), C);
    s32 e = wrap(s64(wrap(s64(x[2]) + x[6])) + c);
    s32 b0 = wrap(s64(a0) + e), b3 = wrap(s64(a0) - e), b1 = wrap(s64(a1) + c), b2 = wrap(s64(a1) - c);
    s32 s = wrap(s64(x[5]) + x[3] + x[1] + x[7]);
    s32 t = fm(wrap(s64(wrap(s64(x[5]) - x[3])) + wrap(s64(x[1]) - x[7])), A);
    s32 q = wrap(s64(fm(wrap(s64(x[5]) - x[3]), B)) + t);
    s32 r = fm(wrap(s64(wrap(s64(x[1]) + x[7])) - wrap(s64(x[5]) + x[3])), C);
    s32 p = wrap(s64(fm(wrap(s64(x[1]) - x[7]), D)) - t);
    s32 o[4] = {wrap(s64(s) + p), wrap(s64(p) + r), wrap(s64(r) + q), q};
    s32 b[4] = {b0, b1, b2, b3};
    // Even inputs give b and odd inputs give o. Outputs i and 7 - i share both and differ only in
    // the sign of o.
    for (int i = 0; i < 4; i++) {
        y[i] = wrap(s64(b[i]) + o[i]);
        y[7 - i] = wrap(s64(b[i]) - o[i]);
    }
}
// Columns first (a row of X whose AC values are all zero passes its first value), then rows.
void slowIdct(const s32 X[64], s32 out[64]) {
    s32 work[64];
    for (int r = 0; r < 8; r++) {
        s32 y[8];
        bool flat = true;
        for (int k = 1; k < 8; k++)
            flat = flat && X[8 * r + k] == 0;
        // slowT gives the same result for such a row, since its products and differences are all
        // zero. The shortcut changes the work done, not the values.
        if (flat)
            std::fill(y, y + 8, X[8 * r]);
        else
            slowT(X + 8 * r, y);
        // The result is stored transposed, so the second pass can again run along rows of eight
        // and its output comes out in picture order.
        for (int k = 0; k < 8; k++)
            work[8 * k + r] = y[k];
    }
    for (int i = 0; i < 8; i++)
        slowT(work + 8 * i, out + 8 * i);
}

TEST(MadIdct, MatchesTheSlowReferenceBitForBit) {
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 3000; trial++) {
        // Sparse, dense and extreme blocks: the extreme ones wrap in 32 bits.
        int kind = trial % 3;
        std::uniform_int_distribution<s32> small(-(1 << 24), 1 << 24);
        std::uniform_int_distribution<s32> any(INT32_MIN, INT32_MAX);
        std::uniform_int_distribution<int> pick(0, 7);
        s32 X[64];
        // In the sparse kind about one coefficient in eight is set, so many rows have only zero AC
        // values and take the flat path. The last kind draws from the whole 32-bit range.
        for (int i = 0; i < 64; i++)
            X[i] = kind == 0 ? (pick(rng) == 0 ? small(rng) : 0) : kind == 1 ? small(rng) : any(rng);
        // idctcompute takes its input from the global idctinput. The reference works from X, so
        // nothing done to that global can affect it.
        std::memcpy(idctinput, X, sizeof X);
        s32 fast[64], slow[64];
        idctcompute(fast, 8);
        slowIdct(X, slow);
        ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << "trial " << trial;
    }
}

// The transform's values are within 1 of a double-precision inverse DCT of the dequantised
// coefficients (their integer parts): DC 8 * dc, AC level * q * quanttbl / 8 (horizontal frequency in X's rows).
TEST(MadIdct, WithinOneOfTheDoublePrecisionInverseDct) {
    std::mt19937 rng(77);
    const double pi = 3.14159265358979323846;
    for (int trial = 0; trial < 500; trial++) {
        int q = 1 + trial % 8;
        MAD_initdecode(nullptr, 0, q, 0);
        std::uniform_int_distribution<int> level(-6, 6), dc(-60, 60), pick(0, 3);
        int levels[64] = {};
        levels[0] = dc(rng);
        for (int i = 1; i < 64; i++)
            levels[i] = pick(rng) == 0 ? level(rng) : 0;
        // The levels are placed directly by coefficient index, bypassing the bit stream and the
        // zigzag scan, so only the weights and the transform are tested.
        for (int i = 0; i < 64; i++)
            idctinput[i] = levels[i] * madquant[i];
        s32 out[64];
        idctcompute(out, 8);
        for (int yy = 0; yy < 8; yy++) {
            for (int xx = 0; xx < 8; xx++) {
                double f = 0;
                for (int u = 0; u < 8; u++)
                    for (int v = 0; v < 8; v++) {
                        int k = 8 * u + v;
                        // The DC factor 8 cancels the transform's own 1/8 (cu * cv / 4 with both
                        // at sqrt(0.5)), so a block with only a DC of 20 has 20 in every sample.
                        double G = k == 0 ? 8.0 * levels[0] : levels[k] * q * quanttbl[k] / 8.0;
                        double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
                        f += cu * cv / 4 * G * std::cos((2 * xx + 1) * u * pi / 16) * std::cos((2 * yy + 1) * v * pi / 16);
                    }
                // The decoder keeps the integer part of each value (before its clamp).
                ASSERT_NEAR(out[yy * 8 + xx] >> 16, std::floor(f), 1.0) << "trial " << trial << " at " << xx << "," << yy;
            }
        }
    }
}

// --- damaged streams -----------------------------------------------------------------------------

void good(BitWriter& w, int blocks) {
    for (int b = 0; b < blocks; b++)
        put_block(w, 20, {{0, 3}, {4, -1}});
}

TEST(MadDamage, BrokenBlocksStopThePictureAndTheRestIsCopied) {
    struct Case {
        const char* name;
        void (*write)(BitWriter&);
        int damagedAt; // macroblock index
    };
    const Case cases[] = {
        {"run past 63",
         [](BitWriter& w) {
             // Six good blocks complete macroblock 0. In the next block the run of 62 reaches
             // position 63, so one more coefficient would land on 64.
             good(w, 6);
             put_dc(w, 0);
             put_escape(w, 62, 5);
             put_coefficient(w, 0, 1);
             put_end_of_block(w);
         },
         1},
        {"twelve zeros",
         [](BitWriter& w) {
             // Eight good blocks are macroblock 0 and two blocks of macroblock 1, so the damage
             // comes in the middle of a macroblock.
             good(w, 8);
             put_dc(w, 0);
             w.put(0, 12);
             w.put(0b1111, 4);
         },
         1},
        {"end inside a macroblock", [](BitWriter& w) { good(w, 9); }, 1},
        {"nothing at all", [](BitWriter&) {}, 0},
    };
    Picture ref = randomPicture(48, 16, 21);
    for (const Case& c : cases) {
        BitWriter w;
        c.write(w);
        std::vector<u8> bits = streamOf(w);
        for (bool withReference : {true, false}) {
            // 0xEE marks the samples no one wrote. The picture is three macroblocks wide, and from
            // the damaged one onwards all must come from the reference, or be 128 without one.
            Picture out(48, 16, 0xEE);
            MAD_PICTURE refView = ref.view();
            int damaged = MAD_decodepicture(withReference ? &refView : nullptr, out.view(), bits.data(),
                                            static_cast<int>(bits.size()), 0, 2);
            EXPECT_EQ(damaged, c.damagedAt) << c.name;
            Picture grey(48, 16, 128);
            for (int mb = c.damagedAt; mb < 3; mb++)
                EXPECT_EQ(macroblockOf(out, mb * 16, 0), macroblockOf(withReference ? ref : grey, mb * 16, 0))
                    << c.name << " macroblock " << mb;
            // Guards against a decoder that simply copies everything: macroblock 0 must hold
            // decoded samples. If the damage is in macroblock 0 itself, it is rightly a copy.
            if (c.damagedAt > 0) {
                EXPECT_NE(macroblockOf(out, 0, 0), macroblockOf(ref, 0, 0)) << c.name;
            }
        }
    }
}

TEST(MadDamage, ADamagedMacroblockWritesNothing) {
    BitWriter w;
    // The first block is sound and the second breaks off in zeros. Not even the first may reach
    // the picture, so no sample may be written before all six blocks have decoded.
    put_block(w, 5, {});
    put_dc(w, 0);
    w.put(0, 16);
    Picture out(16, 16, 0xEE);
    EXPECT_FALSE(decodeOne(streamOf(w), 0, 4, nullptr, out, 0, 0));
    EXPECT_EQ(out, Picture(16, 16, 0xEE));
}

// Levels at the ends of the escape's range with the largest quantisers overflow the console's
// 32-bit sums; they must wrap, not trap (the sanitizer build checks), and the stream goes on.
TEST(MadDamage, ExtremeLevelsWrapWithoutTrapping) {
    for (int q : {127, -128}) {
        BitWriter w;
        for (int b = 0; b < 6; b++) {
            put_dc(w, -128);
            // With a run of 0 each escape fills the next position, 1 to 63, so every coefficient
            // is at an extreme. Only the return value is checked, not the samples.
            for (int n = 1; n < 64; n++)
                put_escape(w, 0, n % 2 ? -512 : 511);
            put_end_of_block(w);
        }
        Picture out(16, 16, 0);
        EXPECT_TRUE(decodeOne(streamOf(w), 0, q, nullptr, out, 0, 0)) << q;
    }
}

} // namespace
