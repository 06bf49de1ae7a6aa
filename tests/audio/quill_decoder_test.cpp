// The QUILL decoder against a reference written here from the frame equations (in double
// precision, from the writer's fields rather than from bits), and its run interface, version-1
// patches and damaged streams.

#include "audio_fixture.h"
#include "lib/audio/sndql.h"
#include "tools/quill/quill_writer.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace quill_decoder_test {

namespace qw = tools::quill;

// The standard step-up recursion: A_m(z) = A_{m-1}(z) + k_m z^-m A_{m-1}(1/z); the synthesis
// 1 / A(z) runs y[n] = e[n] - sum b[i] y[n - 1 - i], so the decoder's coefficients are -b.
std::vector<double> stepUp(const double* k) {
    std::vector<double> b;
    for (int m = 0; m < 12; m++) {
        std::vector<double> next(m + 1);
        for (int i = 0; i < m; i++)
            next[i] = b[i] + k[m] * b[m - 1 - i];
        next[m] = k[m];
        b = next;
    }
    for (double& v : b)
        v = -v;
    return b;
}

// The coded values of a subframe, as the codes expand (zero runs cut at the subframe's end).
std::vector<double> codedValues(const qw::Subframe& s, int count) {
    std::vector<double> v;
    for (const qw::ResidualCode& c : s.residual) {
        if (c.kind == qw::ResidualCode::ZeroRun)
            v.insert(v.end(), size_t(c.value + 7), 0.0);
        else
            v.push_back(c.value);
    }
    v.resize(size_t(count), 0.0);
    return v;
}

// Decodes a written stream's frames from their fields.
class QuillReference {
public:
    explicit QuillReference(const qw::Header& h) : m_header(h) {
        m_gain[0] = (h.b + 1) * 8.0;
        for (int i = 1; i < 64; i++)
            m_gain[i] = m_gain[i - 1] * (1.04 + 0.001 * h.s);
    }

    std::vector<double> frame(const qw::Frame& f) {
        double target[12], delta[12];
        for (int j = 0; j < 12; j++) {
            target[j] = Snd::coeff_table[j < 4 ? f.index[j] : 16 + f.index[j]];
            delta[j] = (target[j] - m_k[j]) / 4;
        }
        std::vector<double> e(m_excitation);
        for (const qw::Subframe& s : f.sub) {
            double r[108] = {};
            double amplitude = m_gain[s.amplitude];
            const std::vector<double> coded = codedValues(s, m_header.interpolated ? 54 : 108);
            if (m_header.interpolated) {
                for (int i = 0; i < 54; i++)
                    r[s.phase + 2 * i] = coded[i];
                if (!s.fill) {
                    auto at = [&r](int i) { return i >= 0 && i < 108 ? r[i] : 0.0; };
                    for (int i = 1 - s.phase; i < 108; i += 2)
                        r[i] = 0.018032679 * (at(i - 5) + at(i + 5)) + 0.59738594 * (at(i - 1) + at(i + 1)) -
                               0.11459156 * (at(i - 3) + at(i + 3));
                    amplitude /= 2;
                }
            } else {
                std::copy(coded.begin(), coded.end(), r);
            }
            const size_t base = e.size();
            for (int j = 0; j < 108; j++)
                e.push_back(s.gain / 15.0 * e[base + j - (108 + s.lag)] + amplitude * r[j]);
        }
        m_excitation.assign(e.end() - 324, e.end());

        std::vector<double> out(e.end() - 432, e.end());
        const int steps[5] = {0, 12, 24, 36, 432};
        for (int q = 0; q < 4; q++) {
            for (int j = 0; j < 12; j++)
                m_k[j] += delta[j];
            const std::vector<double> a = stepUp(m_k);
            for (int n = steps[q]; n < steps[q + 1]; n++) {
                double y = out[n];
                for (int i = 0; i < 12; i++)
                    y += a[i] * m_synthesis[11 - i];
                std::rotate(m_synthesis.begin(), m_synthesis.begin() + 1, m_synthesis.end());
                m_synthesis[11] = y;
                out[n] = y;
            }
        }
        if (f.patch) {
            for (int i = 0; i < f.patch->count; i++)
                if (f.patch->offset + i >= 0 && f.patch->offset + i < 432)
                    out[f.patch->offset + i] = f.patch->samples[i];
        }
        return out;
    }

    std::vector<double> stream(const qw::Stream& s) {
        std::vector<double> all;
        for (const qw::Frame& f : s.frames) {
            const std::vector<double> out = frame(f);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }

private:
    qw::Header m_header;
    double m_gain[64];
    double m_k[12] = {};
    std::vector<double> m_synthesis = std::vector<double>(12, 0.0); // oldest first
    std::vector<double> m_excitation = std::vector<double>(324, 0.0);
};

// A decoder that reads a stream header at its first Feed, as the unpackers set it up.
struct QuillDecoder {
    explicit QuillDecoder(int version) {
        d.SetCodecVersion(version);
        const Snd::QLFSTATE reset = {0, 0, 1};
        d.SetState(&reset, 0);
    }
    std::vector<float> decode(const std::vector<u8>& run, int samples, unsigned chunkSeed = 0) {
        EXPECT_EQ(d.Feed(const_cast<u8*>(run.data()), int(run.size()), samples), 0);
        std::vector<float> out(size_t(samples) + 1, -777.0f);
        std::mt19937 rng(chunkSeed);
        float* p = out.data();
        for (int got; (got = d.Decode(&p, chunkSeed ? 1 + int(rng() % 500) : samples)) > 0;)
            p += got;
        EXPECT_EQ(p, out.data() + samples);
        EXPECT_EQ(out.back(), -777.0f); // nothing written past the samples asked for
        out.pop_back();
        return out;
    }
    Snd::CQLBLKDecf d;
};

void expectMatchesReference(const std::vector<float>& got, const std::vector<double>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    double peak = 1.0;
    for (double w : want)
        peak = std::max(peak, std::fabs(w));
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_NEAR(got[i], want[i], 2e-5 * peak) << what << " at " << i;
}

qw::Subframe quillSubframe(int lag, int gain, int amplitude, std::vector<qw::ResidualCode> residual) {
    qw::Subframe s;
    s.lag = lag;
    s.gain = gain;
    s.amplitude = amplitude;
    s.residual = std::move(residual);
    return s;
}

TEST(AudioQuill, ReflectionToDirectFormIsTheStepUpRecursion) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-0.99f, 0.99f);
    for (int set = 0; set < 50; set++) {
        float k[12];
        double kd[12];
        for (int j = 0; j < 12; j++)
            kd[j] = k[j] = set == 0 ? 0.0f : dist(rng);
        float a[12];
        Snd::reftolpc(k, a);
        const std::vector<double> want = stepUp(kd);
        for (int i = 0; i < 12; i++)
            ASSERT_NEAR(a[i], want[i], 1e-3 * std::max(1.0, std::fabs(want[i]))) << "set " << set << " a" << i;
    }
}

// Whole streams against the reference: zero coefficients (the synthesis is the identity and the
// output is the excitation itself), random coefficients, interpolated residuals, lags reaching
// back into earlier frames, large values, zero runs and version-1 patches; decoded in random steps.
TEST(AudioQuill, FramesFollowTheirEquations) {
    qw::Stream identity;
    identity.header = {0, 0, 3, 20};
    for (int n = 0; n < 3; n++) {
        qw::Frame f;
        f.index[0] = 0; // coefficient 0 and below the threshold: variable-length residuals
        for (int s = 0; s < 4; s++) {
            std::vector<int> values(108, 0);
            for (int j = 0; j < 108; j += 3)
                values[j] = (j * 7 + n * 5 + s) % 13 - 6;
            values[50] = 40; // a large value
            values[51] = -9;
            f.sub[s] = quillSubframe(s == 0 ? 216 : 255 - 40 * s, 6 + s, 10 + n, qw::residual_codes(values, true));
        }
        identity.frames.push_back(f);
    }
    qw::Stream ternary = identity;
    ternary.header.t = 0; // threshold 32: index 32 codes ternary
    for (qw::Frame& f : ternary.frames) {
        f.index[0] = qw::kZeroIndex6;
        for (qw::Subframe& s : f.sub) {
            std::vector<int> values(108);
            for (int j = 0; j < 108; j++)
                values[j] = (j % 5) - 2;
            s.residual = qw::residual_codes(values, false);
        }
    }

    const struct {
        const char* name;
        qw::Stream stream;
    } rows[] = {
        {"identity", identity},
        {"ternary", ternary},
        {"random v1", qw::random_stream(1, 12, 1, false)},
        {"random v0", qw::random_stream(2, 12, 0, false)},
        {"interpolated v1", qw::random_stream(3, 12, 1, true)},
        {"interpolated v0", qw::random_stream(4, 12, 0, true)},
    };
    for (const auto& row : rows) {
        const std::vector<u8> bytes = qw::write(row.stream);
        QuillDecoder dec(row.stream.version);
        const int samples = int(row.stream.frames.size()) * 432;
        const std::vector<float> got = dec.decode(bytes, samples, 17);
        QuillReference ref(row.stream.header);
        expectMatchesReference(got, ref.stream(row.stream), row.name);
        EXPECT_EQ(dec.d.CorruptFrames(), 0) << row.name;
    }
}

TEST(AudioQuill, SecondZeroRunIsCutAtTheSubframeEnd) {
    qw::Stream st;
    st.header = {0, 0, 0, 0}; // gain[0] = 8
    qw::Frame f;
    f.index[0] = 0;
    const qw::ResidualCode run63 = {qw::ResidualCode::ZeroRun, 63};
    f.sub[0] = quillSubframe(0, 0, 0, {run63, run63}); // 70 + 38 zeros
    std::vector<int> values(108, 0);
    values[0] = 5;
    values[107] = -3;
    for (int s = 1; s < 4; s++)
        f.sub[s] = quillSubframe(0, 0, 0, qw::residual_codes(values, true));
    st.frames = {f};
    QuillDecoder dec(1);
    const std::vector<float> out = dec.decode(qw::write(st), 432);
    for (int j = 0; j < 108; j++)
        EXPECT_EQ(out[j], 0.0f) << j;
    for (int s = 1; s < 4; s++) {
        EXPECT_EQ(out[108 * s], 40.0f) << s; // read from right after the cut run
        EXPECT_EQ(out[108 * s + 107], -24.0f) << s;
    }
}

TEST(AudioQuill, FillLeavesTheOtherHalfZeroAndTheAmplitudeWhole) {
    qw::Stream st;
    st.header = {1, 0, 1, 0}; // interpolated; gain[0] = 16
    qw::Frame f;
    f.index[0] = 0;
    std::vector<int> values(54);
    for (int i = 0; i < 54; i++)
        values[i] = i % 7 - 3;
    for (int s = 0; s < 4; s++) {
        f.sub[s] = quillSubframe(0, 0, 0, qw::residual_codes(values, true));
        f.sub[s].phase = s % 2;
        f.sub[s].fill = 1;
    }
    st.frames = {f};
    QuillDecoder dec(1);
    const std::vector<float> out = dec.decode(qw::write(st), 432);
    for (int s = 0; s < 4; s++) {
        for (int i = 0; i < 54; i++) {
            EXPECT_EQ(out[108 * s + s % 2 + 2 * i], 16.0f * float(values[i])) << s << " " << i;
            EXPECT_EQ(out[108 * s + (1 - s % 2) + 2 * i], 0.0f) << s << " " << i;
        }
    }
}

// A version-1 patch replaces the frame's output from its offset on, clipped to the frame; the
// next frame is read from right after the patch's samples.
TEST(AudioQuill, RawPatchLandsAtItsOffset) {
    const qw::Stream plain = qw::random_stream(8, 2, 1, false);
    ASSERT_FALSE(plain.frames[0].patch || plain.frames[1].patch);
    QuillDecoder plainDec(1);
    const std::vector<float> base = plainDec.decode(qw::write(plain), 864);
    const struct {
        s16 offset, count;
        int samples;
    } rows[] = {{100, 5, 5}, {0, 0, 0}, {430, 5, 5}, {-3, 5, 5}, {10, -4, 0}, {200, 300, 300}};
    for (const auto& row : rows) {
        qw::Stream st = plain;
        qw::Patch p;
        p.offset = row.offset;
        p.count = row.count;
        for (int i = 0; i < row.samples; i++)
            p.samples.push_back(s16(-1000 - i));
        st.frames[0].patch = p;
        QuillDecoder dec(1);
        const std::vector<float> out = dec.decode(qw::write(st), 864);
        std::vector<float> want = base;
        for (int i = 0; i < row.samples; i++)
            if (row.offset + i >= 0 && row.offset + i < 432) want[row.offset + i] = float(-1000 - i);
        EXPECT_EQ(out, want) << row.offset << " " << row.count;
    }
}

TEST(AudioQuill, DeliversAnyCountAcrossFrames) {
    const qw::Stream st = qw::random_stream(9, 3, 1, false);
    const std::vector<u8> bytes = qw::write(st);
    QuillDecoder whole(1);
    const std::vector<float> all = whole.decode(bytes, 1296);

    QuillDecoder dec(1);
    ASSERT_EQ(dec.d.Feed(const_cast<u8*>(bytes.data()), int(bytes.size()), 1296), 0);
    EXPECT_EQ(dec.d.Feed(const_cast<u8*>(bytes.data()), int(bytes.size()), 1296), -1); // run not finished
    EXPECT_EQ(dec.d.Feed(nullptr, 0, 0), -1);
    std::vector<float> out(500);
    float* p = out.data();
    ASSERT_EQ(dec.d.Decode(&p, 100), 100);
    Snd::QLFSTATE state;
    dec.d.GetState(&state);
    EXPECT_EQ(state.undelivered, 332);
    p += 100;
    ASSERT_EQ(dec.d.Decode(&p, 400), 400); // the buffered 332, then 68 of the next frame
    dec.d.GetState(&state);
    EXPECT_EQ(state.undelivered, 364);
    EXPECT_EQ(out, std::vector<float>(all.begin(), all.begin() + 500));
}

// A run fed without the reset flag carries on with the coefficients and histories of the one
// before it, and version 0 streams decode as their version 1 twins.
TEST(AudioQuill, RunsJoinAndVersionsAgree) {
    qw::Stream v1 = qw::random_stream(10, 4, 1, false);
    for (qw::Frame& f : v1.frames)
        f.patch.reset();
    QuillDecoder whole(1);
    const std::vector<float> all = whole.decode(qw::write(v1), 4 * 432);

    qw::Stream first = v1, second = v1;
    first.frames.resize(2);
    second.frames.erase(second.frames.begin(), second.frames.begin() + 2);
    second.withHeader = false;
    QuillDecoder split(1);
    std::vector<float> joined = split.decode(qw::write(first), 864);
    const std::vector<float> rest = split.decode(qw::write(second), 864);
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(joined, all);

    qw::Stream v0 = v1;
    v0.version = 0;
    QuillDecoder zero(0);
    EXPECT_EQ(zero.decode(qw::write(v0), 4 * 432), all);
}

// A first-subframe lag before the kept history, or a large value whose run of 1 bits outlasts the
// bytes fed: the frame is silent and the next starts from cleared histories, as after a reset.
TEST(AudioQuill, DamagedFramesDecodeAsSilence) {
    const qw::Stream good = qw::random_stream(12, 2, 1, false);
    qw::Stream bad = good;
    bad.frames[0].sub[0].lag = 217;
    bad.frames[0].sub[1].lag = 255; // allowed after the first subframe
    QuillDecoder dec(1);
    const std::vector<float> out = dec.decode(qw::write(bad), 864);
    EXPECT_EQ(dec.d.CorruptFrames(), 1);
    for (int i = 0; i < 432; i++)
        ASSERT_EQ(out[i], 0.0f) << i;
    qw::Stream fresh = good;
    fresh.frames.erase(fresh.frames.begin());
    QuillDecoder freshDec(1);
    EXPECT_EQ(std::vector<float>(out.begin() + 432, out.end()), freshDec.decode(qw::write(fresh), 432));

    // A large value of 7 + 600 ones, cut in the middle of its run; the run is held in a buffer of
    // exactly its size.
    qw::Stream runaway;
    runaway.header = {0, 0, 2, 0};
    qw::Frame f;
    f.index[0] = 0;
    f.sub[0] = quillSubframe(0, 0, 5, {{qw::ResidualCode::Value, 3}, {qw::ResidualCode::Large, 607}});
    runaway.frames = {f};
    std::vector<u8> bytes = qw::write(runaway);
    bytes.resize(40);
    QuillDecoder cut(1);
    for (float v : cut.decode(bytes, 432))
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(cut.d.CorruptFrames(), 1);
}

TEST(AudioQuill, CoefficientTableIsOddAboutItsMiddle) {
    EXPECT_EQ(Snd::coeff_table[0], 0.0f);
    EXPECT_EQ(Snd::coeff_table[32], 0.0f); // 6-bit index 32
    EXPECT_EQ(Snd::coeff_table[16 + qw::kZeroIndex5], 0.0f);
    EXPECT_EQ(Snd::coeff_table[33], 0.051587f);
    EXPECT_EQ(Snd::coeff_table[63], 0.996776f);
    for (int i = 1; i < 32; i++)
        EXPECT_EQ(Snd::coeff_table[32 - i], -Snd::coeff_table[32 + i]) << i;
}

} // namespace quill_decoder_test
