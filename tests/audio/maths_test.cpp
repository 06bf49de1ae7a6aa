// The library's series, random generator, pan table, pitch table, integer helpers and lists.

#include "audio_fixture.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>
#include <vector>

namespace {

// The checks at 0 demand exact equality, while the sweep allows 1e-6, which the series keeps only
// near the quarter turn. At 3.1 the allowance is a hundred times wider, so callers that need
// accuracy must stay within the first quarter.
TEST(AudioMaths, SeriesSineAndCosine) {
    EXPECT_EQ(SNDI_cos(0.0f), 1.0f);
    EXPECT_EQ(SNDI_sin(0.0f), 0.0f);
    // Reduced from above by whole turns.
    EXPECT_EQ(SNDI_sin(6.2831855f + 0.5f), SNDI_sin(0.5f));
    EXPECT_EQ(SNDI_cos(6.2831855f + 0.5f), SNDI_cos(0.5f));
    // Accurate over the quarter turn the gain curves use; the truncated series drifts beyond.
    for (float x = 0.0f; x < 1.58f; x += 0.05f) {
        EXPECT_NEAR(SNDI_sin(x), std::sin(x), 1e-6) << x;
        EXPECT_NEAR(SNDI_cos(x), std::cos(x), 1e-6) << x;
    }
    EXPECT_NEAR(SNDI_cos(3.1f), std::cos(3.1f), 1e-4);
    // Not reduced from below: far from the circle the series runs away.
    EXPECT_GT(std::fabs(SNDI_sin(-20.0f)), 2.0f);
    for (float x : {-0.3f, -0.1f, 0.0f, 0.05f})
        EXPECT_NEAR(SNDI_rootof1plusx(x), std::sqrt(1.0f + x), 1e-4) << x;
}

TEST(AudioMaths, DelayLineSizes) {
    EXPECT_EQ(SNDI_findmult16(32000, 50), 1552); // 3 blocks -> 96 -> 97
    // The expected values fit the smallest odd prime not below the product over 1000: 44 x 50 /
    // 1000 = 2.2 gives 3, 24 gives 29, and a zero product still gives 3.
    EXPECT_EQ(SNDI_findprime(44, 50), 3);
    EXPECT_EQ(SNDI_findprime(1000, 24), 29);
    EXPECT_EQ(SNDI_findprime(0, 0), 3);
    EXPECT_EQ(SNDI_findprime(1000, 4), 5);
    EXPECT_EQ(SNDI_findprime(1000, 25), 29);
    // Roots round down (99 gives 9) and a negative input comes back as -1. 46340 squared is
    // 2147395600, the largest square a signed 32-bit integer holds.
    const struct {
        int n, root;
    } roots[] = {{-1, -1}, {0, 0}, {1, 1}, {3, 1}, {4, 2}, {99, 9}, {100, 10}, {2147395600, 46340}};
    for (const auto& r : roots)
        EXPECT_EQ(SNDI_cheapsqrt(r.n), r.root) << r.n;
}

TEST(AudioMaths, SeedZeroSequence) {
    SNDI_randomseed(0);
    const u32 expected[] = {0x559a51ed, 0x274ea7f5, 0xe827f7e0, 0x76b65632, 0x7f1b3feb, 0xeae8d5ee};
    for (u32 e : expected)
        EXPECT_EQ(iSNDrandom(), e);
    SNDI_randomseed(5);
    EXPECT_EQ(SNDIrandseed[0], 0xf22d0e56u + 5);
    EXPECT_EQ(SNDIrandseed[5], 0x6fdf3b64u + 5);
}

TEST(AudioMaths, GeneratorCarries) {
    // Writes the shared state directly, bypassing the seeding; a list shorter than six words would
    // leave old ones behind.
    auto set = [](std::initializer_list<u32> words) { std::copy(words.begin(), words.end(), SNDIrandseed); };
    // The addition chain carries upward: s4 = 1 + ffffffff = 0 with a carry, s3 = 0 + 0 + 1 ...
    set({0, 0, 0, 0, 0xffffffffu, 1});
    // The carry makes s3 1, and each later sum takes in the word before it, so the 1 travels up to
    // s0. The counter then steps s5 from 1 to 2 without wrapping.
    EXPECT_EQ(iSNDrandom(), 1u);
    EXPECT_EQ(SNDIrandseed[4], 0u);
    EXPECT_EQ(SNDIrandseed[5], 2u);
    // The counter: s5 wraps, and every word down to s0 is incremented in turn.
    set({0, 0, 0, 0, 0, 0xffffffffu});
    EXPECT_EQ(iSNDrandom(), 0u); // the chain gives ffffffff everywhere, the counter wraps it all
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(SNDIrandseed[i], 0u) << i;
}

TEST(AudioMaths, RandomRange) {
    SNDI_randomseed(123);
    for (int i = 0; i < 200; i++)
        EXPECT_EQ(randrange(0), 0);
    for (int i = 0; i < 200; i++)
        EXPECT_EQ(randrange(-5), 0);
    // The range is half open, from -10 up to but not including 10. The fixed seed makes the draws
    // repeatable, so reaching both ends can be demanded below.
    int lo = 0, hi = 0;
    for (int i = 0; i < 2000; i++) {
        const int v = randrange(10);
        EXPECT_GE(v, -10);
        EXPECT_LT(v, 10);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, -10);
    EXPECT_EQ(hi, 9);
    // Above 65536 the range is 65536.
    SNDI_randomseed(9);
    std::vector<int> big;
    for (int i = 0; i < 50; i++)
        big.push_back(randrange(100000));
    // Seeding again with 9 replays the same draws, so equal results show that 100000 was limited
    // to 65536.
    SNDI_randomseed(9);
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(randrange(65536), big[i]);
}

TEST(AudioMaths, PanTable) {
    const struct {
        int pan;
        int azimuth;
    } rows[] = {{0, 49152},  {1, 49159},   {32, 53957},   {63, 65135},  {64, 0},
                {65, 408},   {96, 11723},  {126, 16377},  {127, 16383}};
    for (const auto& r : rows)
        EXPECT_EQ(SNDI_pantoazimuth(r.pan), r.azimuth) << r.pan;
    // A full turn is 65536, so the lower half climbs from 49152 towards the wrap at 0 and the
    // upper half from 0 to 16383. The halves have 64 and 63 steps, hence the two divisors. The
    // table only approximates the curve: pan 32 computes to about 53950.8, against 53957 above.
    for (int p = 0; p < 128; p++) {
        const double curve = p < 64 ? 65536.0 - 16384.0 * std::sin(M_PI / 2 * (64 - p) / 64.0)
                                    : 16383.0 * std::sin(M_PI / 2 * (p - 64) / 63.0);
        EXPECT_LE(std::fabs(sndpantoazimuthtab[p] - curve), 6.5) << p;
    }
}

TEST(AudioMaths, CentsToMultiplier) {
    // 4096 is unity and 1200 cents double it. Steps are coarse: 100 cents are 21.3 of 256 steps
    // per octave, table entry 21 is 15, and (256 + 15) x 16 = 4336, where the exact value is about
    // 4339.6.
    const struct {
        int cents, linear;
    } rows[] = {{0, 4096}, {1200, 8192}, {-1200, 2048}, {100, 4336}, {-100, 3864}, {-1, 4088}, {2400, 16384}};
    for (const auto& r : rows)
        EXPECT_EQ(iSNDdetunetolinear(r.cents), r.linear) << r.cents;
    for (int k = 0; k < 255; k++)
        EXPECT_EQ(sndcents[k], static_cast<int>(std::floor(256.0 * std::exp2((k + 1) / 256.0))) - 256) << k;
    // The formula above would give 256 here, so the last entry is checked apart.
    EXPECT_EQ(sndcents[255], 255);
    // Absurd pitches wrap instead of overflowing.
    iSNDdetunetolinear(0x7fffffff);
    iSNDdetunetolinear(-0x7fffffff);
}

TEST(AudioMaths, SixtyFourBitWords) {
    SINT64 v;
    iSNDmulu64(&v, 0xffffffffu, 0xffffffffu);
    EXPECT_EQ(v.lo, 1u);
    EXPECT_EQ(v.hi, 0xfffffffeu);
    EXPECT_EQ(iSNDdivu64(v, 0xffffffffu), 0xffffffffu);
    iSNDmulu64(&v, 123456789u, 1000u);
    EXPECT_EQ(iSNDdivu64(v, 1000u), 123456789u);
    EXPECT_EQ(iSNDdivu64(SINT64{7, 0}, 2), 3u);
    EXPECT_EQ(iSNDdivu64(SINT64{7, 0}, 0), 0xffffffffu); // no trap on a zero divisor
}

TEST(AudioMaths, CopyOverAlignments) {
    alignas(16) u8 src[96];
    alignas(16) u8 dst[96];
    // No two source bytes are equal and none is 0xee, so a shifted copy or a stray write shows up.
    for (int i = 0; i < 96; i++)
        src[i] = static_cast<u8>(i * 7 + 1);
    for (int so = 0; so < 4; so++) {
        for (int dof = 0; dof < 4; dof++) {
            for (int n : {0, 1, 2, 3, 4, 5, 15, 16, 17, 33, 64}) {
                std::memset(dst, 0xee, sizeof dst);
                SNDI_memcpy(dst + dof, src + so, n);
                EXPECT_EQ(std::memcmp(dst + dof, src + so, static_cast<size_t>(n)), 0) << so << dof << n;
                for (int i = 0; i < dof; i++)
                    EXPECT_EQ(dst[i], 0xee);
                for (int i = dof + n; i < 96; i++)
                    EXPECT_EQ(dst[i], 0xee) << so << dof << n;
            }
        }
    }
    // Front to back: a copy onto itself moved by a unit repeats the first unit.
    alignas(16) u8 buf[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Bytes 4 to 7 are overwritten before they are read as the source of bytes 8 to 11, so 1 2 3 4
    // appears again where memmove would give 5 6 7 8.
    SNDI_memcpy(buf + 4, buf, 8);
    const u8 smeared[16] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 13, 14, 15, 16};
    EXPECT_EQ(std::memcmp(buf, smeared, 16), 0);
}

TEST(AudioMaths, LinkedLists) {
    SNDLINKLIST list;
    SNDLINKI_init(&list);
    EXPECT_EQ(SNDLINKI_pop(&list), nullptr);
    SNDLINKNODE a, b, c;
    SNDLINKI_push(&list, &b);
    SNDLINKI_push(&list, &a);
    SNDLINKI_pushtail(&list, &c);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.head, &a);
    EXPECT_EQ(list.tail, &c);
    SNDLINKI_remove(&list, &b);
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(c.prev, &a);
    EXPECT_EQ(SNDLINKI_pop(&list), &a);
    // Removing the only node left must clear both head and tail.
    SNDLINKI_remove(&list, &c);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
}

} // namespace
