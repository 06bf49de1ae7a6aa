// The QUILL decoder: bit reader, residuals, excitation, coefficient conversion, synthesis and the
// run interface with version-1 markers and raw patches.
#include "lib/audio/sndql.h"
#include "lib/audio/sndutil.h"
#include "platform/os/os.h"

#include <cstring>

namespace Snd {

namespace {

// Decodes a run of packed bits into float samples, one frame at a time, on request. Feed attaches
// a run and reads the stream header when a reset is pending. Decode then alternates between
// decodeqlt, which fills the frame buffer, and deliver, which copies out as much as the caller
// asked for. Within a frame, residuals plus scaled earlier excitation form the new excitation, and
// an all-pole filter turns that into sound. The bit reader, excitation, filter outputs and
// coefficients live in QUILLSTATE_CODA and carry over between frames, so frames must be decoded in
// order.
u8 qlByte(const QUILLSTATE_CODA* s, u32 pos) {
    return pos < s->size ? s->data[pos] : 0;
}

s16 qlBigEndian16(const QUILLSTATE_CODA* s, u32 pos) {
    return static_cast<s16>((qlByte(s, pos) << 8) | qlByte(s, pos + 1));
}

// Bits consumed from the start of the run.
u64 qlBitsConsumed(const QUILLSTATE_CODA* s) {
    // The reader holds count loaded but unused bits, so they are taken off the loaded total: pos
    // 10 with count 11 means 69 bits used.
    return static_cast<u64>(s->pos) * 8 - static_cast<u64>(s->count);
}

void qlClearHistories(QUILLSTATE_CODA* s) {
    std::memset(s->k, 0, sizeof s->k);
    std::memset(s->synthesis, 0, sizeof s->synthesis);
    std::memset(s->excitation, 0, sizeof s->excitation);
}

// Unary escape for magnitudes of 7 and up, followed by a sign bit where 1 is positive: the bits 1,
// 1, 0, 1 give +9.
float qlLargeValue(QUILLSTATE_CODA* s) {
    // Bytes past the end read as zero bits, so the run always ends; one that ends there is damage.
    int ones = 0;
    while (getbits(s, 1))
        ones++;
    if (qlBitsConsumed(s) > static_cast<u64>(s->size) * 8) s->overrun = 1;
    const float magnitude = static_cast<float>(7 + ones);
    return getbits(s, 1) ? magnitude : -magnitude;
}

} // namespace

// --- bit reader ---------------------------------------------------------------------------------

void startbits(QUILLSTATE_CODA* s, u32 pos) {
    s->buffer = qlByte(s, pos);
    s->count = 8;
    s->pos = pos + 1;
}

// Refills at most one byte per call, so n may not exceed 8. Afterwards count is 8 to 15, which
// guarantees the full 8-bit look-ahead that readsamples indexes with.
void discardbits(QUILLSTATE_CODA* s, int n) {
    s->buffer >>= n;
    s->count -= n;
    if (s->count <= 7) {
        s->buffer |= static_cast<u32>(qlByte(s, s->pos)) << s->count;
        s->count += 8;
        s->pos++;
    }
}

u32 getbits(QUILLSTATE_CODA* s, int n) {
    const u32 v = s->buffer & bitmask[n];
    discardbits(s, n);
    return v;
}

// --- residuals ----------------------------------------------------------------------------------

void readsamples(QUILLSTATE_CODA* s, int variable, float* out, int step) {
    // With step 2 only every other sample is coded; the caller offsets out by the phase and the
    // slots between are left alone.
    const int count = QL_SUBFRAMESAMPLES / step;
    if (!variable) {
        // Ternary: ...0 is 0, ...01 is -2, ...11 is +2 (low bits first).
        for (int i = 0; i < count; i++) {
            float v = 0.0f;
            if (getbits(s, 1)) v = getbits(s, 1) ? 2.0f : -2.0f;
            out[i * step] = v;
        }
        return;
    }
    // Each subframe starts in context 0. Values of 2 or more in magnitude lead to context 1,
    // smaller ones and zero runs back to context 0.
    int context = 0;
    for (int i = 0; i < count;) {
        const QLDECODEENTRY& code = decode_table[index_table[context][s->buffer & 0xff]];
        discardbits(s, code.length);
        context = code.next;
        if (code.value == QL_ZERORUN) {
            // Cut at the end of the subframe.
            for (int zeros = static_cast<int>(getbits(s, 6)) + 7; zeros > 0 && i < count; zeros--)
                out[step * i++] = 0.0f;
            continue;
        }
        out[step * i++] = code.value == QL_LARGEVALUE ? qlLargeValue(s) : static_cast<float>(code.value);
    }
}

// Fills the samples of the opposite phase in place. It reads only odd distances, which are all
// coded samples, so results never feed each other. Neighbours outside the subframe count as 0;
// away from the edges a constant 1.0 interpolates to about 1.0017.
void interpolate(float* r, int phase) {
    auto at = [r](int i) { return i >= 0 && i < QL_SUBFRAMESAMPLES ? r[i] : 0.0f; };
    for (int i = 1 - phase; i < QL_SUBFRAMESAMPLES; i += 2)
        r[i] = 0.018032679f * (at(i - 5) + at(i + 5)) + 0.59738594f * (at(i - 1) + at(i + 1)) -
               0.11459156f * (at(i - 3) + at(i + 3));
}

// --- synthesis ----------------------------------------------------------------------------------

void reftolpc(const float* k, float* a) {
    float t[QL_POLES];
    float u[QL_POLES];
    t[0] = 1.0f;
    for (int j = 1; j < QL_POLES; j++)
        t[j] = k[j - 1];
    for (int m = 0; m < QL_POLES; m++) {
        float x = -k[11] * t[11];
        // Must run downwards: t[j + 1] is overwritten from t[j] once its old value has been used.
        for (int j = 10; j >= 0; j--) {
            x -= k[j] * t[j];
            t[j + 1] = t[j] + k[j] * x;
        }
        t[0] = x;
        u[m] = x;
        for (int i = 0; i < m; i++)
            x -= a[i] * u[m - 1 - i];
        a[m] = x;
    }
}

// Works in place on x. The products are added, matching the sign that reftolpc gives its
// coefficients.
void filter(QUILLSTATE_CODA* s, const float* a, float* x, int n) {
    // y holds the kept outputs (oldest first) followed by this run's.
    float y[QL_POLES + QL_FRAMESAMPLES];
    std::memcpy(y, s->synthesis, sizeof s->synthesis);
    for (int i = 0; i < n; i++) {
        float acc = x[i];
        for (int p = 0; p < QL_POLES; p++)
            acc += a[p] * y[QL_POLES + i - 1 - p];
        y[QL_POLES + i] = acc;
        x[i] = acc;
    }
    // Starting at y + n keeps the newest QL_POLES outputs, even when n is smaller than QL_POLES
    // and some come from the old history.
    std::memcpy(s->synthesis, y + n, sizeof s->synthesis);
}

bool decodeqlt(QUILLSTATE_CODA* s) {
    int index[QL_POLES];
    for (int j = 0; j < QL_POLES; j++)
        index[j] = static_cast<int>(getbits(s, j < 4 ? 6 : 5));
    float delta[QL_POLES];
    for (int j = 0; j < QL_POLES; j++) {
        // The 5-bit indices use the middle of the table, entries 16 to 47, so the later
        // coefficients stay within about 0.75 of zero.
        const float k = coeff_table[j < 4 ? index[j] : 16 + index[j]];
        delta[j] = (k - s->k[j]) * 0.25f;
    }
    // A low first index, meaning a strongly negative first coefficient, selects the
    // variable-length code for the whole frame; otherwise it is ternary.
    const int variable = index[0] < s->threshold;

    s->overrun = 0;
    bool corrupt = false;
    float* e = s->excitation + QL_HISTORYSAMPLES;
    for (int sub = 0; sub < 4; sub++) {
        const int lag = static_cast<int>(getbits(s, 8));
        const float pitchgain = static_cast<float>(getbits(s, 4)) / 15.0f;
        float amplitude = s->gain[getbits(s, 6)];
        float r[QL_SUBFRAMESAMPLES] = {};
        if (s->interpolated) {
            const int phase = static_cast<int>(getbits(s, 1));
            const int fill = static_cast<int>(getbits(s, 1));
            readsamples(s, variable, r + phase, 2);
            if (!fill) {
                interpolate(r, phase);
                amplitude *= 0.5f;
            }
        } else {
            readsamples(s, variable, r, 1);
        }
        // The first subframe can reach back only as far as the kept history. The rest of the
        // frame is still read so that the next one starts in the right place.
        if (sub == 0 && lag > QL_MAXFIRSTLAG) corrupt = true;
        if (corrupt) continue;
        // The source lies at least one whole subframe back, so it never overlaps the samples being
        // written, even at lag 0.
        const float* past = e + sub * QL_SUBFRAMESAMPLES - (QL_SUBFRAMESAMPLES + lag);
        float* now = e + sub * QL_SUBFRAMESAMPLES;
        for (int j = 0; j < QL_SUBFRAMESAMPLES; j++)
            now[j] = pitchgain * past[j] + amplitude * r[j];
    }
    if (corrupt || s->overrun) {
        // The coefficients are cleared too, so the next frame glides up from zero and predicts
        // from silence.
        qlClearHistories(s);
        std::memset(s->frame, 0, sizeof s->frame);
        return false;
    }

    // Filtering is done on this copy. The history must keep the unfiltered excitation, because
    // that is what later frames predict from.
    std::memcpy(s->frame, e, sizeof s->frame);
    std::memmove(s->excitation, s->excitation + QL_FRAMESAMPLES, sizeof(float) * QL_HISTORYSAMPLES);

    // The coefficients glide in quarters: samples 0-11, 12-23, 24-35, then the new set.
    static constexpr int kQlSteps[5] = {0, 12, 24, 36, QL_FRAMESAMPLES};
    float a[QL_POLES];
    for (int q = 0; q < 4; q++) {
        for (int j = 0; j < QL_POLES; j++)
            s->k[j] += delta[j];
        reftolpc(s->k, a);
        filter(s, a, s->frame + kQlSteps[q], kQlSteps[q + 1] - kQlSteps[q]);
    }
    return true;
}

// --- decoder ------------------------------------------------------------------------------------

void* CQLBLKDecf::operator new(size_t size) noexcept {
    return CODANew ? CODANew(static_cast<unsigned>(size)) : nullptr;
}

void CQLBLKDecf::operator delete(void* p) noexcept {
    if (p && CODADelete) CODADelete(p);
}

CQLBLKDecf::CQLBLKDecf()
    : m_state{}, m_undelivered(0), m_framestart(0), m_patchoffset(0), m_patchcount(0), m_remaining(0), m_bytes(0),
      m_reset(0), m_patchpending(0), m_version(1), m_reported(0), m_corrupt(0) {}

void CQLBLKDecf::SetCodecVersion(int version) {
    m_version = version ? 1 : 0;
}

void CQLBLKDecf::GetState(QLFSTATE* state) const {
    state->bitbuffer = m_state.buffer;
    state->undelivered = m_undelivered;
    state->reset = m_reset;
}

void CQLBLKDecf::SetState(const QLFSTATE* state, int) {
    m_state.buffer = state->bitbuffer;
    // Clamped because deliver uses the count to compute an offset into the frame buffer.
    m_undelivered = state->undelivered < 0 ? 0 : state->undelivered > QL_FRAMESAMPLES ? QL_FRAMESAMPLES
                                                                                        : state->undelivered;
    m_reset = state->reset ? 1 : 0;
}

// Needs startbits first, and leaves the reader at the first frame's bits. The threshold comes out
// as 17 to 32 and the base gain as 8 to 128; each further gain grows by a fixed ratio, so zero
// gain fields give 8, 8.32, 8.65 and so on.
void CQLBLKDecf::initqlt() {
    QUILLSTATE_CODA* s = &m_state;
    s->interpolated = static_cast<s32>(getbits(s, 1));
    s->threshold = 32 - static_cast<s32>(getbits(s, 4));
    s->gain[0] = static_cast<float>((getbits(s, 4) + 1) * 8);
    const float ratio = 1.04f + 0.001f * static_cast<float>(getbits(s, 6));
    for (int i = 1; i < 64; i++)
        s->gain[i] = s->gain[i - 1] * ratio;
    qlClearHistories(s);
}

// Refuses null data, or a new run while samples of the last one are still owed. The data is not
// copied, so it must stay valid until the run is decoded. Without a reset, gains and histories
// continue from the previous run.
int CQLBLKDecf::Feed(void* data, int bytes, int samples) {
    if (!data || m_remaining > 0) return -1;
    m_state.data = static_cast<const u8*>(data);
    m_state.size = bytes > 0 ? static_cast<u32>(bytes) : 0;
    m_bytes = bytes;
    m_remaining = samples;
    m_undelivered = 0;
    m_framestart = 0;
    m_patchpending = 0;
    u32 start = 0;
    if (m_version == 1) {
        m_patchpending = qlByte(&m_state, 0) == QL_PATCHMARKER;
        start = 1;
    }
    startbits(&m_state, start);
    if (m_reset) {
        initqlt();
        m_reset = 0;
    }
    return 0;
}

// Version 1, after a frame: the reader has loaded the byte after the frame's bits (the raw patch
// when one is pending, else the next marker).
void CQLBLKDecf::nextFrameStart() {
    QUILLSTATE_CODA* s = &m_state;
    // With 8 to 15 bits loaded, pos - 1 is the first whole byte after the frame: 69 bits used
    // gives byte 9, skipping 3 padding bits.
    u32 start = s->pos - 1;
    if (m_patchpending) {
        m_patchoffset = qlBigEndian16(s, start);
        m_patchcount = qlBigEndian16(s, start + 2);
        const int count = m_patchcount > 0 ? m_patchcount : 0;
        // Out-of-range parts are cut while the values keep their places: offset -2 with count 5
        // writes samples 0 to 2 from the third value on. Only the output frame changes, so
        // prediction in later frames is unaffected.
        const int from = m_patchoffset > 0 ? m_patchoffset : 0;
        const int to = m_patchoffset + count < QL_FRAMESAMPLES ? m_patchoffset + count : QL_FRAMESAMPLES;
        for (int i = from; i < to; i++)
            s->frame[i] = static_cast<float>(qlBigEndian16(s, start + 4 + 2 * static_cast<u32>(i - m_patchoffset)));
        // Skips the full count, including values that were cut, and stops at the end of the run,
        // where the marker reads as 0.
        const u64 after = static_cast<u64>(start) + 4 + 2 * static_cast<u64>(count);
        start = after < s->size ? static_cast<u32>(after) : s->size;
    }
    m_framestart = start;
    m_patchpending = qlByte(s, start) == QL_PATCHMARKER;
    startbits(s, start + 1);
}

void CQLBLKDecf::deliver(float** dst, int* left) {
    const int k = *left < m_undelivered ? *left : m_undelivered;
    if (k <= 0) return;
    // The undelivered samples are the tail of the frame, so the offset is counted back from its
    // end.
    std::memcpy(*dst, m_state.frame + (QL_FRAMESAMPLES - m_undelivered), sizeof(float) * k);
    *dst += k;
    *left -= k;
    m_undelivered -= k;
}

// Returns the number of samples written, at most what the run still owes, and does not advance
// *out. Leftover frame samples wait for the next call.
int CQLBLKDecf::Decode(float** out, int n) {
    if (m_remaining <= 0 || n <= 0) return 0;
    const int m = n < m_remaining ? n : m_remaining;
    int left = m;
    float* dst = *out;
    deliver(&dst, &left);
    while (left > 0) {
        if (!decodeqlt(&m_state)) m_corrupt++;
        m_undelivered = QL_FRAMESAMPLES;
        // Must precede deliver, since a raw patch overwrites samples of the frame just decoded.
        if (m_version == 1) nextFrameStart();
        deliver(&dst, &left);
    }
    m_remaining -= m;
    if (m_corrupt > 0 && !m_reported) {
        m_reported = 1;
        OSReport("CQLBLKDecf: a frame of the %d-byte run is damaged (lag before the history, or a value running "
                 "past the end); decoded as silence\n",
                 m_bytes);
    }
    return m;
}

} // namespace Snd
