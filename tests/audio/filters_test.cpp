// The filter framework and the filters, against references computed here in double precision
// from the filters' equations.

#include "audio_fixture.h"
#include "lib/audio/sfilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace filters_test {

// A source that hands out a fixed signal (zeros past its end, or the end of the source when
// `ends` is set) and records how much it was asked for.
struct SignalSource : SFILTERHEADER {
    // Read through `next`. makeSignalSource fills this but leaves `next` and the counters alone,
    // so the tests make a new source for each case instead of refilling one.
    std::vector<float> signal;
    size_t next = 0;
    // With this set, a block that starts inside the signal and runs past its end is still padded
    // with zeros and returned whole; -1 comes at the following pull.
    bool ends = false;
    int pulls = 0;
    int framesAsked = 0;
};

// Writes into the second buffer and ignores the first, which matches pullFrames: it collects its
// output from the second buffer too.
int signalSourceProcess(SFILTERHEADER* f, int n, float*, float* b, int) {
    SignalSource* s = static_cast<SignalSource*>(f);
    s->pulls++;
    s->framesAsked += n;
    // Tested after the counters move, so a pull that meets the end is counted like the others. An
    // empty signal with `ends` set gives -1 at the very first pull.
    if (s->ends && s->next >= s->signal.size()) return -1;
    for (int i = 0; i < n; i++, s->next++)
        b[i] = s->next < s->signal.size() ? s->signal[s->next] : 0.0f;
    return n;
}

// The header is reset first, with the callback that the filter under test will call through its
// input. No restore function is given, as the source holds nothing but its vector.
void makeSignalSource(SignalSource* s, std::vector<float> signal) {
    SFILTERI_reset(s, signalSourceProcess, nullptr);
    s->signal = std::move(signal);
}

// The fixed seed makes a run repeatable. The exact values may differ between standard libraries,
// which does no harm because each reference is computed from the same vector as the filter's
// input.
std::vector<float> seededNoise(unsigned seed, size_t count, float amplitude = 20000.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(count);
    for (float& x : v)
        x = d(rng);
    return v;
}

// Pulls `total` frames from `head` in blocks of `block`, the way the mixer does.
std::vector<float> pullFrames(SFILTERHEADER* head, int total, int block) {
    // `total` must be a multiple of `block`, or the last pull overshoots and the result is longer
    // than asked. `block` may be at most 2040, the buffer size less the offset of 8.
    std::vector<float> out;
    std::vector<float> bufA(2048), bufB(2048);
    for (int done = 0; done < total; done += block) {
        // Both pointers start 8 floats into their buffers, so the memory just in front of a block
        // belongs to the vector as well. The filter keeps its own state from one call to the next.
        const int r = head->process(head, block, bufA.data() + 8, bufB.data() + 8, 0);
        EXPECT_GT(r, 0);
        out.insert(out.end(), bufB.begin() + 8, bufB.begin() + 8 + block);
    }
    return out;
}

// Within `tolerance` of the reference's peak (single-precision rounding is relative to the level
// of the signal, not to each sample).
void expectClose(const std::vector<float>& got, const std::vector<double>& want, double tolerance,
                 const char* what) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next row, which
    // is why `what` is printed with the failure.
    ASSERT_EQ(got.size(), want.size()) << what;
    // Starting the peak at 1 keeps the tolerance from shrinking to nothing for a silent or very
    // quiet reference. With noise peaking near 20000, a tolerance of 1e-5 allows a difference of
    // about 0.2.
    double peak = 1.0;
    for (double w : want)
        peak = std::max(peak, std::fabs(w));
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_NEAR(got[i], want[i], tolerance * peak) << what << " at " << i;
}

// The library's series as the equations state them, in double precision.
double seriesCos(double x) {
    // Only arguments above 2 pi are brought down; negative ones go into the series as they are.
    // The series stops at x^12, and near 2 pi the first term left out, x^14/14!, is about 1.7. The
    // result is then far from the true cosine, so std::cos could not stand in for this reference.
    while (x > 6.2831855)
        x -= 6.2831855;
    const double x2 = x * x;
    return 1 - x2 / 2 + x2 * x2 / 24 - std::pow(x, 6) / 720 + std::pow(x, 8) / 40320 - std::pow(x, 10) / 3628800 +
           std::pow(x, 12) / 479001600;
}
// Same reduction as seriesCos, with the series cut after x^13. Near 2 pi the first missing term,
// x^15/15!, is still about 0.7, so std::sin would not give the same taps.
double seriesSin(double x) {
    while (x > 6.2831855)
        x -= 6.2831855;
    return x - std::pow(x, 3) / 6 + std::pow(x, 5) / 120 - std::pow(x, 7) / 5040 + std::pow(x, 9) / 362880 -
           std::pow(x, 11) / 39916800 + std::pow(x, 13) / 6227020800.0;
}
double seriesRoot(double x) {
    const double t2 = (x / 2) * (-x / 4), t3 = t2 * (-x / 2), t4 = t3 * (-0.625 * x), t5 = t4 * (-0.7 * x),
                 t6 = t5 * (-0.75 * x), t7 = t6 * (-0.7857 * x);
    return 1 + x / 2 + t2 + t3 + t4 + t5 + t6 + t7;
}

class AudioFilters : public AudioTest {
protected:
    // Sets up the library heap anew for each test, after the base class is ready. The echo tests
    // depend on it, since the delay line is taken from this heap and its size decides whether a
    // long delay fits.
    void SetUp() override {
        AudioTest::SetUp();
        SNDMEMI_init(s_heap, kHeapSize);
    }
};

// --- framework ------------------------------------------------------------------------------

TEST_F(AudioFilters, ChainIsSortedByKeyWhateverTheOrderOfAdding) {
    int order[3] = {240, 160, 40};
    // next_permutation stops after the highest order, so the walk has to begin at the lowest.
    // Starting from 240, 160, 40 the loop would run once instead of covering all six orders.
    std::sort(order, order + 3);
    do {
        AMPLFSTATE f[3];
        SFILTERHEADER* head = nullptr;
        for (int i = 0; i < 3; i++) {
            SFILTER_createAMPLF(&f[i]);
            f[i].key = static_cast<u16>(order[i]);
            SFILTER_add(&head, &f[i]);
        }
        std::vector<int> walk, back;
        SFILTERHEADER* last = nullptr;
        // `input1` leads from the lowest key to the highest, and the last filter reached is where
        // the backward walk over `output1` begins. Checking both directions catches an insertion
        // that updates only one of the two links.
        for (SFILTERHEADER* p = head; p; p = p->input1) {
            walk.push_back(p->key);
            last = p;
        }
        for (SFILTERHEADER* p = last; p; p = p->output1)
            back.push_back(p->key);
        EXPECT_EQ(walk, (std::vector<int>{40, 160, 240})) << order[0] << " " << order[1] << " " << order[2];
        EXPECT_EQ(back, (std::vector<int>{240, 160, 40}));
    } while (std::next_permutation(order, order + 3));
}

TEST_F(AudioFilters, EqualKeyGoesFirstAndRemoveRelinks) {
    AMPLFSTATE a, b, c, d;
    SFILTERHEADER* head = nullptr;
    for (AMPLFSTATE* f : {&a, &b, &c})
        SFILTER_createAMPLF(f);
    SFILTER_createAMPLF(&d);
    a.key = 40;
    b.key = 160;
    c.key = 160; // the same key as b, added later: goes in front of b
    d.key = 240;
    // d goes in before c, so c has to be inserted in the middle of a chain that already has
    // neighbours on both sides.
    for (AMPLFSTATE* f : {&a, &b, &d, &c})
        SFILTER_add(&head, f);
    EXPECT_EQ(head, &a);
    EXPECT_EQ(a.input1, &c);
    EXPECT_EQ(c.input1, &b);
    EXPECT_EQ(b.output1, &c);

    // Taking out a middle filter joins its neighbours in both directions and clears the removed
    // filter's own input link.
    SFILTER_remove(&head, &c);
    EXPECT_EQ(a.input1, &b);
    EXPECT_EQ(b.output1, &a);
    EXPECT_EQ(c.input1, nullptr);
    // Removing the first filter has to move the caller's head pointer, which is why SFILTER_remove
    // takes its address. The new head must not keep an output link to the old one.
    SFILTER_remove(&head, &a);
    EXPECT_EQ(head, &b);
    EXPECT_EQ(b.output1, nullptr);
    SFILTER_remove(&head, &a); // no longer in the chain: nothing changes
    EXPECT_EQ(head, &b);
    EXPECT_EQ(b.input1, &d);
}

TEST_F(AudioFilters, ConnectChecksPinsAndRefusesAnOccupiedInput) {
    AMPLFSTATE from, to, other;
    SFILTER_createAMPLF(&from);
    SFILTER_createAMPLF(&to);
    SFILTER_createAMPLF(&other);
    const struct {
        // Pins count from 1 and each side has two, so 0, 3 and -1 are refused on whichever side
        // they appear. The other pin of each pair is valid, so one bad pin is enough.
        int frompin, topin;
    } bad[] = {{0, 1}, {3, 1}, {1, 0}, {1, 3}, {-1, 2}};
    for (const auto& c : bad)
        EXPECT_EQ(SFILTER_connect(&from, &to, c.frompin, c.topin), -1) << c.frompin << "," << c.topin;
    EXPECT_EQ(to.input1, nullptr);
    EXPECT_EQ(to.input2, nullptr);

    EXPECT_EQ(SFILTER_connect(&from, &to, 2, 1), 0);
    EXPECT_EQ(to.input1, &from);
    EXPECT_EQ(from.output2, &to);
    // `pin` on the receiving filter holds the output pin of the source it was connected to, here
    // 2.
    EXPECT_EQ(to.pin, 2);

    // Input 1 is taken: refused, and neither filter changes.
    EXPECT_EQ(SFILTER_connect(&other, &to, 1, 1), -1);
    EXPECT_EQ(to.input1, &from);
    EXPECT_EQ(to.pin, 2);
    EXPECT_EQ(other.output1, nullptr);
    // Input 2 is still free, so the filter just refused is accepted there. `pin` is one field for
    // both inputs: this connection overwrites the 2 with 1.
    EXPECT_EQ(SFILTER_connect(&other, &to, 1, 2), 0);
    EXPECT_EQ(to.input2, &other);
    EXPECT_EQ(to.pin, 1);
}

// --- one-pole low-pass ----------------------------------------------------------------------------

TEST_F(AudioFilters, OnePoleLowPassFollowsItsEquation) {
    // A cut at half the rate, 16000 of 32000, makes x = 1: the feedback term vanishes and the
    // output is the input times the gain.
    const struct {
        double cut, rate, gain;
    } rows[] = {{1000, 32000, 1.0}, {8000, 32000, 0.5}, {250.5, 48000, 1.0},
                 {12000, 32000, 1.25}, {16000, 32000, 1.0}, {100, 22050, 0.75}};
    const std::vector<float> input = seededNoise(11, 480);
    for (const auto& row : rows) {
        SignalSource src;
        makeSignalSource(&src, input);
        LPFRCSTATE lp;
        SFILTER_createLPFRC(&lp);
        // Parameters are fixed point with 8 fraction bits: a cut of 250.5 Hz becomes 64128 and a
        // gain of 1.25 becomes 320.
        const s32 words[3] = {s32(row.cut * 256), s32(row.rate * 256), s32(row.gain * 256)};
        SFILTER_modifyLPFRC(&lp, words);
        // Setting the link by hand is enough, because data is pulled from the filter towards its
        // source and nothing here follows the output links.
        lp.input1 = &src;
        const std::vector<float> got = pullFrames(&lp, 480, 160);

        // The gain scales the feedback as well as the input. For 12000 Hz at 32000 with gain 1.25,
        // x is 0.75, a is 0.9375 and b is 0.3125, which differs from multiplying a unity-gain
        // filter's output by 1.25.
        const double x = 2 * row.cut / row.rate, a = x * row.gain, b = (1 - x) * row.gain;
        std::vector<double> want;
        // `y` runs through all 480 samples while the filter is pulled in three blocks, so a filter
        // that lost its state between calls would fail at sample 160.
        double y = 0;
        for (float in : input) {
            y = a * in + b * y;
            want.push_back(y);
        }
        expectClose(got, want, 1e-5, "low-pass");
    }
}

// --- FIR ------------------------------------------------------------------------------------------

// The windowed-sinc design from its equations, in double precision with the library's series.
void referenceDesign(int type, double f1, double f2, double (&c)[5]) {
    const double pi = 3.14159265358979;
    // The limit applies to the lower edge of the band-pass too; the low-pass does not use f1.
    if (type != SNDFIR_LOWPASS) f1 = std::min(f1, 0.8);
    // The centre tap is the limit of the sine quotients below as k goes to 0, where the formula
    // itself would divide by zero.
    c[4] = type == SNDFIR_LOWPASS ? f2 : type == SNDFIR_HIGHPASS ? f1 : f2 - f1;
    for (int k = 1; k <= 4; k++) {
        const double kpi = k * pi;
        if (type == SNDFIR_LOWPASS)
            c[4 - k] = seriesSin(kpi * f2) / kpi;
        else if (type == SNDFIR_HIGHPASS)
            c[4 - k] = seriesSin(kpi * f1) / kpi;
        else
            c[4 - k] = 2 * seriesSin((f2 - f1) * kpi / 2) * seriesCos((f2 + f1) * kpi / 2) / kpi;
    }
    double s = 0;
    for (int n = 0; n <= 4; n++) {
        // w is the window's cosine: about -1 at the centre, where the weight becomes 1, and 1 at
        // c[0], where it is 0.08.
        const double w = seriesCos(n * pi / 4);
        if (type == SNDFIR_HIGHPASS) {
            // The window is applied with its sign turned, which makes the low-pass taps negative.
            // Adding 1 to the centre tap afterwards leaves the signal minus its low part, a
            // high-pass.
            c[n] *= 0.46 * w - 0.54;
            // Alternating signs give the response at half the sample rate, where a high-pass has
            // its reference gain. Odd n are the taps at an odd distance from the centre.
            s += n % 2 == 0 ? c[n] : -c[n];
        } else {
            c[n] *= 0.54 - 0.46 * w;
            s += c[n];
        }
    }
    if (type == SNDFIR_HIGHPASS) {
        // Both need the 1: `s` already contains the old centre tap, so changing only c[4] would
        // make the normalisation below wrong.
        c[4] += 1;
        s += 1;
    }
    // `s` holds each tap once, but the outer four occur twice in the full filter. Doubling the sum
    // and taking off one centre tap gives the nine-tap total.
    const double g = std::fabs(2 * s - c[4]);
    for (double& v : c)
        v /= g;
}

// Gain of the full nine-tap filter from its five stored taps: `sign` 1 gives it at 0 Hz, -1 at
// half the sample rate, where taps at an odd distance from the centre change sign.
double tapSum(const float* c, int sign) {
    double s = c[4];
    for (int k = 1; k <= 4; k++)
        s += 2 * c[4 - k] * (k % 2 == 1 ? sign : 1);
    return s;
}

TEST_F(AudioFilters, FirDesignsMatchTheirEquationsAndGains) {
    const struct {
        int type;
        int low, high, rate; // Hz; low is the cut of the high-pass, high that of the low-pass
    } rows[] = {{SNDFIR_LOWPASS, 0, 8000, 32000},   {SNDFIR_LOWPASS, 0, 2000, 32000},
                {SNDFIR_LOWPASS, 0, 15000, 32000},  {SNDFIR_LOWPASS, 0, 5000, 44100},
                {SNDFIR_HIGHPASS, 500, 0, 32000},   {SNDFIR_HIGHPASS, 9000, 0, 32000},
                {SNDFIR_HIGHPASS, 14400, 0, 32000}, {SNDFIR_HIGHPASS, 15000, 0, 32000},
                {SNDFIR_BANDPASS, 1000, 4000, 32000}, {SNDFIR_BANDPASS, 300, 12000, 32000},
                {SNDFIR_BANDPASS, 6000, 7000, 48000}};
    for (const auto& row : rows) {
        LPFSTATE lp;
        HPFSTATE hp;
        BPFSTATE bp;
        SNDFIRSTATE* fir;
        if (row.type == SNDFIR_LOWPASS) {
            SFILTER_createLPFFIR8(&lp);
            // The low-pass and high-pass take a cut and a rate, the band-pass two edges and a
            // rate, all times 256.
            const s32 w[2] = {row.high * 256, row.rate * 256};
            SFILTER_modifyLPFFIR8(&lp, w);
            fir = &lp.fir;
        } else if (row.type == SNDFIR_HIGHPASS) {
            SFILTER_createHPFFIR8(&hp);
            const s32 w[2] = {row.low * 256, row.rate * 256};
            SFILTER_modifyHPFFIR8(&hp, w);
            fir = &hp.fir;
        } else {
            SFILTER_createBPFFIR8(&bp);
            const s32 w[3] = {row.low * 256, row.high * 256, row.rate * 256};
            SFILTER_modifyBPFFIR8(&bp, w);
            fir = &bp.fir;
        }
        double want[5];
        // Twice the frequency over the rate turns Hz into a fraction of half the rate: 8000 at
        // 32000 gives 0.5. The unused edge is 0 in the table.
        referenceDesign(row.type, 2.0 * row.low / row.rate, 2.0 * row.high / row.rate, want);
        for (int n = 0; n < 5; n++)
            EXPECT_NEAR(fir->c[n], want[n], 2e-5) << "type " << row.type << " at " << row.low << "-" << row.high
                                                  << " tap " << n;
        // Unity gain where each design is normalised: 0 Hz, or half the rate for the high-pass.
        EXPECT_NEAR(tapSum(fir->c, row.type == SNDFIR_HIGHPASS ? -1 : 1), 1.0, 1e-5) << row.type;
    }
}

TEST_F(AudioFilters, FirLowPassAtHalfBandAndHighPassLimit) {
    SNDFIRSTATE fir;
    SNDI_fir8init(&fir);
    // The edge is written straight into the state, so this checks calcFIRCoeffs without the
    // conversion done by the modify functions.
    fir.f2 = 0.5f;
    calcFIRCoeffs(&fir, SNDFIR_LOWPASS);
    EXPECT_NEAR(tapSum(fir.c, 1), 1.0, 1e-6);

    // 0.9 of half the rate is limited to 0.8: the same taps as a design at 0.8.
    HPFSTATE hp;
    SFILTER_createHPFFIR8(&hp);
    const s32 words[2] = {14400 * 256, 32000 * 256};
    SFILTER_modifyHPFFIR8(&hp, words);
    EXPECT_FLOAT_EQ(hp.fir.f1, 0.8f);
    SNDFIRSTATE limit;
    SNDI_fir8init(&limit);
    limit.f1 = 0.8f;
    calcFIRCoeffs(&limit, SNDFIR_HIGHPASS);
    // Exact equality is meant: once the limit has been applied, both designs should run the same
    // arithmetic on the same edge.
    for (int n = 0; n < 5; n++)
        EXPECT_EQ(hp.fir.c[n], limit.c[n]) << n;

    // A band of no width has no gain anywhere: silent taps instead of a division by zero.
    BPFSTATE bp;
    SFILTER_createBPFFIR8(&bp);
    // Both edges come to 0.1875 of half the rate, so the taps and the sum they would be divided by
    // are all zero.
    const s32 flat[3] = {3000 * 256, 3000 * 256, 32000 * 256};
    SFILTER_modifyBPFFIR8(&bp, flat);
    for (float c : bp.fir.c)
        EXPECT_EQ(c, 0.0f);
}

TEST_F(AudioFilters, FirKernelIsTheSymmetricConvolution) {
    const std::vector<float> input = seededNoise(5, 320);
    SignalSource src;
    makeSignalSource(&src, input);
    BPFSTATE bp;
    SFILTER_createBPFFIR8(&bp);
    const s32 words[3] = {500 * 256, 6000 * 256, 32000 * 256};
    SFILTER_modifyBPFFIR8(&bp, words);
    bp.input1 = &src;
    // Nine taps reach back 8 samples, so with blocks of 16 half of each block depends on input
    // delivered in the call before.
    const std::vector<float> got = pullFrames(&bp, 320, 16); // history carries between calls

    // Nine taps h[0..8] = c0 c1 c2 c3 c4 c3 c2 c1 c0 over the input, zeros before it.
    const float* c = bp.fir.c;
    const double taps[9] = {c[0], c[1], c[2], c[3], c[4], c[3], c[2], c[1], c[0]};
    std::vector<double> want;
    for (size_t n = 0; n < input.size(); n++) {
        double y = 0;
        for (int j = 0; j < 9; j++)
            if (n >= size_t(j)) y += taps[j] * input[n - j];
        want.push_back(y);
    }
    expectClose(got, want, 1e-5, "fir");
}

// --- resonator ------------------------------------------------------------------------------------

TEST_F(AudioFilters, ResonatorFollowsItsEquationOrPasses) {
    // Gain is listed as it is passed, with 256 meaning 1.0; the other three columns are in whole
    // units and are multiplied by 256 below.
    const struct {
        int centre, rate, bandwidth, gain;
        bool passes;
    } rows[] = {
        {1000, 32000, 100, 256, false}, {440, 32000, 50, 512, false}, {6000, 48000, 2000, 128, false},
        {15000, 32000, 300, 256, false},
        {0, 32000, 100, 256, true},      // centre 0
        {-5, 32000, 100, 256, true},     // below 0
        {16000, 32000, 100, 256, true},  // half the rate
        {1000, 32000, 20372, 256, true}, // bandwidth at 2 rate / pi
    };
    const std::vector<float> input = seededNoise(7, 320, 8000.0f);
    for (const auto& row : rows) {
        SignalSource src;
        makeSignalSource(&src, input);
        RESONSTATE rs;
        SFILTER_createRESON(&rs);
        const s32 words[4] = {row.centre * 256, row.rate * 256, row.bandwidth * 256, row.gain};
        SFILTER_modifyRESON(&rs, words);
        rs.input1 = &src;
        const std::vector<float> got = pullFrames(&rs, 320, 160);
        if (row.passes) {
            // Exact comparison: a resonator that passes must copy its input, without even rounding
            // through a gain of 1.
            EXPECT_EQ(got, input) << row.centre << " " << row.bandwidth;
            continue;
        }
        const double pi = 3.14159265358979;
        // r is the pole radius: 100 Hz of bandwidth at 32000 gives about 0.990. At a bandwidth of
        // 2 rate / pi it reaches -1 and the recursion would no longer decay, which is why that row
        // passes the signal instead.
        const double r = 1 - pi * row.bandwidth / row.rate;
        const double cospsi = 2 * r / (1 + r * r) * seriesCos(2 * pi * row.centre / row.rate);
        // seriesRoot(-cospsi^2) stands for the sine of the same angle. It has to be the shortened
        // series, since near cospsi = 1 that differs clearly from the exact root.
        const double g = (1 - r * r) * (row.gain / 256.0) * seriesRoot(-cospsi * cospsi);
        std::vector<double> want;
        double y1 = 0, y2 = 0;
        for (float x : input) {
            const double y = g * (x + 1e-20) + 2 * r * cospsi * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            want.push_back(y);
        }
        // A narrow resonance amplifies the rounding of its single-precision coefficients.
        expectClose(got, want, 1e-4, "resonator");
    }
}

// --- echo -----------------------------------------------------------------------------------------

TEST_F(AudioFilters, EchoIsAnAllPassOverAPrimeDelay) {
    const struct {
        // Lengths are 16 times a prime, rounded down from the delay: 50 ms at 32000 is 1600
        // samples or 100 units of 16, and the largest prime below 100 is 97, giving 1552. A delay
        // of 0 still gets 3 units, 48 samples.
        int feedback, rate, delayms, length;
    } rows[] = {{127, 32000, 50, 1552}, {101, 32000, 20, 16 * 37}, {-60, 48000, 100, 16 * 293}, {40, 32000, 0, 48}};
    const std::vector<float> input = seededNoise(3, 3200, 10000.0f);
    for (const auto& row : rows) {
        SignalSource src;
        makeSignalSource(&src, input);
        ECHOSTATE echo;
        SFILTER_createECHO(&echo);
        const s32 words[3] = {row.feedback, row.rate * 256, row.delayms * 256};
        SFILTER_modifyECHO(&echo, words);
        ASSERT_EQ(echo.length, row.length) << row.delayms;
        echo.input1 = &src;
        const std::vector<float> got = pullFrames(&echo, 3200, 160);

        // 127 becomes 63, not 63.5, so g is 63/127, about 0.496; 101 becomes 50. Dividing as
        // floating point would miss the filter's value.
        const double g = (row.feedback / 2) / 127.0; // halved as an integer first
        std::vector<double> line(row.length, 0.0), want;
        size_t pos = 0;
        for (float x : input) {
            // The old sample is read before its place is overwritten, so the delay is the full
            // length of the line. What is stored is `w`, the input plus feedback, and not the
            // output; that makes the filter an all-pass.
            const double d = line[pos];
            const double w = x + g * d + 1e-20;
            want.push_back(d - g * w);
            line[pos] = w;
            pos = (pos + 1) % line.size();
        }
        expectClose(got, want, 1e-5, "echo");
        // Every row shares the heap made in SetUp, so the delay line is released before the next
        // row asks for its own.
        echo.restore(&echo);
        EXPECT_EQ(echo.delay, nullptr);
    }
}

TEST_F(AudioFilters, EchoWithoutRoomForItsDelayPassesTheSignal) {
    // 32767 ms at 32 kHz wants about 4 MB: more than the library heap.
    const std::vector<float> input = seededNoise(4, 160);
    SignalSource src;
    makeSignalSource(&src, input);
    ECHOSTATE echo;
    SFILTER_createECHO(&echo);
    // The delay comes to 1,048,544 samples, 4,194,176 bytes as floats. The failed allocation must
    // leave `delay` null, and the filter then copies its input exactly.
    const s32 words[3] = {100, 32000 * 256, 32767 * 256};
    SFILTER_modifyECHO(&echo, words);
    EXPECT_EQ(echo.delay, nullptr);
    echo.input1 = &src;
    EXPECT_EQ(pullFrames(&echo, 160, 160), input);
}

// --- mixer and splitter ---------------------------------------------------------------------------

// source -> splitter -> {x2, x0.5} -> mixer: every pull of the mixer reads the splitter twice, the
// first computing and the second replaying, so the source moves one slice per pull.
TEST_F(AudioFilters, SplitterFeedsBothMixerInputsFromOnePull) {
    const std::vector<float> input = seededNoise(9, 480);
    SignalSource src;
    makeSignalSource(&src, input);
    SPLITSTATE split;
    SFILTER_createSPLIT(&split);
    AMPLFSTATE twice, half;
    SFILTER_createAMPLF(&twice);
    SFILTER_createAMPLF(&half);
    // 512 and 128 are gains of 2 and 0.5 with 8 fraction bits, so the mixer's sum is 2.5 times the
    // input.
    const s32 w2[1] = {512}, wh[1] = {128};
    SFILTER_modifyAMPLF(&twice, w2);
    SFILTER_modifyAMPLF(&half, wh);
    MIXERSTATE mix;
    SFILTER_createMIX(&mix);
    ASSERT_EQ(SFILTER_connect(&src, &split, 1, 1), 0);
    ASSERT_EQ(SFILTER_connect(&split, &twice, 1, 1), 0);
    // The second branch uses output pin 2, so the splitter's two readers are told apart by the pin
    // each of them holds.
    ASSERT_EQ(SFILTER_connect(&split, &half, 2, 1), 0);
    ASSERT_EQ(SFILTER_connect(&twice, &mix, 1, 1), 0);
    ASSERT_EQ(SFILTER_connect(&half, &mix, 1, 2), 0);

    const std::vector<float> got = pullFrames(&mix, 480, 160);
    // Three blocks were pulled from the mixer. Six pulls here would mean that the splitter passed
    // both reads on to the source, and each branch would then get different samples.
    EXPECT_EQ(src.pulls, 3);
    std::vector<double> want;
    for (float x : input)
        want.push_back(2.5 * x);
    expectClose(got, want, 1e-6, "mixer");

    SFILTER_mixerrestore(&mix);
    SFILTER_splitrestore(&split);
    EXPECT_EQ(mix.scratch, nullptr);
    EXPECT_EQ(split.scratch, nullptr);
}

TEST_F(AudioFilters, MixerPassesOnTheEndOfEitherInput) {
    SignalSource a, b;
    makeSignalSource(&a, seededNoise(1, 160));
    makeSignalSource(&b, {});
    b.ends = true;
    MIXERSTATE mix;
    SFILTER_createMIX(&mix);
    SFILTER_connect(&a, &mix, 1, 1);
    SFILTER_connect(&b, &mix, 1, 2);
    std::vector<float> bufA(160), bufB(160);
    // Called directly because pullFrames expects a positive count. Input 1 still has a full block,
    // so the -1 can only come from input 2.
    EXPECT_EQ(mix.process(&mix, 160, bufA.data(), bufB.data(), 0), -1);
    SFILTER_mixerrestore(&mix);
}

// --- resampler ------------------------------------------------------------------------------------

// Output k lies at k x step (16.16) in the input; the fraction is scaled by 1.5258e-5.
std::vector<double> referenceResample(const std::vector<float>& in, u32 step, int count) {
    std::vector<double> out;
    for (int k = 0; k < count; k++) {
        const u64 p = u64(k) * step;
        const size_t i = size_t(p >> 16);
        const double frac = double(p & 0xffff);
        // The constant is slightly below 1/65536, so the library's factor is used and not an exact
        // division. At step 0x18000, output 1 lies at input 1 with fraction 32768 and a weight of
        // about 0.49997.
        out.push_back(double(in[i]) + frac * double(1.5258e-5f) * (double(in[i + 1]) - double(in[i])));
    }
    return out;
}

TEST_F(AudioFilters, ResamplerInterpolatesAcrossCalls) {
    // Long enough for the fastest step: at 4 input frames per output, the last of 1600 outputs
    // reads samples 6396 and 6397.
    const std::vector<float> input = seededNoise(21, 8000);
    for (u32 step : {0x8000u, 0x10000u, 0x18000u, 0x20000u, 0x40000u, 0xC000u, 0x12345u, 0x100u}) {
        SignalSource src;
        makeSignalSource(&src, input);
        RSFSTATE rsf;
        SFILTER_rsfinit(&rsf, nullptr, 0);
        SFILTER_rsfsetpitch(&rsf, step);
        rsf.input1 = &src;
        const int frames = 1600;
        const std::vector<float> got = pullFrames(&rsf, frames, 160);
        expectClose(got, referenceResample(input, step, frames), 1e-6, "resampler");
        if (step == 0x10000) {
            // Unit step: a copy, four frames ahead of what it delivers.
            EXPECT_EQ(got, std::vector<float>(input.begin(), input.begin() + frames));
            EXPECT_EQ(src.framesAsked, frames + 4);
        }
        if (step == 0x8000) {
            // Half speed: n + 4 frames at the first call, then n / 2 per call.
            EXPECT_EQ(src.pulls, 10);
            EXPECT_EQ(src.framesAsked, 80 + 4 + 9 * 80);
        }
        if (step == 0x100) {
            // So slow that most slices need no new input: the source is not asked for 0 frames.
            EXPECT_LT(src.pulls, 10);
        }
    }
}

TEST_F(AudioFilters, ResamplerEndClearsTheCarriedSamples) {
    SignalSource src;
    makeSignalSource(&src, seededNoise(2, 200));
    src.ends = true;
    RSFSTATE rsf;
    SFILTER_rsfinit(&rsf, nullptr, 0);
    // Step 1.25: one block of 160 outputs uses 200 input frames, the whole signal, so the end
    // comes within a few calls.
    SFILTER_rsfsetpitch(&rsf, 0x14000);
    rsf.input1 = &src;
    std::vector<float> a(1024), b(1024);
    int result = 0;
    // The limit of 10 only keeps the test from hanging if the end is never reported; the check on
    // `result` below then fails.
    for (int i = 0; i < 10 && result >= 0; i++)
        result = rsf.process(&rsf, 160, a.data() + 4, b.data() + 4, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(rsf.primed, 1);
    for (float c : rsf.carried)
        EXPECT_EQ(c, 0.0f);
}

// --- converter ------------------------------------------------------------------------------------

TEST_F(AudioFilters, ConverterTruncatesAndClamps) {
    // The range is symmetric: -32768 is a valid 16-bit value but still becomes -32767. NaN also
    // lands on the lower limit. For 1e30 the clamp has to precede the conversion, since converting
    // a float that does not fit an integer is undefined in C++.
    const struct {
        float in;
        s32 out;
    } rows[] = {{40000.0f, 32767},  {-40000.0f, -32767}, {-1.5f, -1},          {1.9f, 1},
                {32767.9f, 32767},  {-32768.0f, -32767}, {0.0f, 0},            {1e30f, 32767},
                {-1e30f, -32767},   {std::nanf(""), -32767}};
    FT24_32STATE conv;
    SFILTER_ft24_32init(&conv);
    float in[std::size(rows)], out[std::size(rows)];
    for (size_t i = 0; i < std::size(rows); i++)
        in[i] = rows[i].in;
    EXPECT_EQ(conv.process(&conv, int(std::size(rows)), in, out, 0), int(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); i++) {
        s32 v;
        // The converter stores integers in the float buffer. Copying the bytes reads them back as
        // they are, where an ordinary assignment would convert the bit pattern as a float value.
        std::memcpy(&v, &out[i], sizeof v);
        EXPECT_EQ(v, rows[i].out) << rows[i].in;
    }
}

} // namespace filters_test
