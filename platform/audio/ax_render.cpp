// The voice renderer and the frame's mix (the arithmetic is described in ax.h).
#include "platform/audio/audio_internal.h"

#include "platform/os/host.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

namespace platform::audio_detail {
namespace {

// Which mixer-control bit adds a bus, and which ramps it.
constexpr u32 kAddBit[AX_BUS_COUNT] = {AX_MIX_MAIN_L, AX_MIX_MAIN_R, AX_MIX_MAIN_S,
                                       AX_MIX_AUXA_L, AX_MIX_AUXA_R, AX_MIX_AUXA_S,
                                       AX_MIX_AUXB_L, AX_MIX_AUXB_R, AX_MIX_AUXB_S};
constexpr u32 kRampBit[AX_BUS_COUNT] = {AX_MIX_MAIN_RAMP,    AX_MIX_MAIN_RAMP,    AX_MIX_MAIN_RAMP,
                                        AX_MIX_AUXA_LR_RAMP, AX_MIX_AUXA_LR_RAMP, AX_MIX_AUXA_S_RAMP,
                                        AX_MIX_AUXB_LR_RAMP, AX_MIX_AUXB_LR_RAMP, AX_MIX_AUXB_S_RAMP};

inline u32 ramp(u32 volume, s32 delta) {
    s32 v = s32(volume) + delta;
    return u32(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v);
}

void report_range(Voice& v, u32 index, u32 address) {
    if (v.reportedRange) return;
    v.reportedRange = true;
    host_error("AX: voice %u reads outside audio RAM (address 0x%08x); it reads zeros there", index, address);
}

inline u8 aram_byte(const u8* mem, Voice& v, u32 index, u32 byteAddress, u32 address) {
    if (byteAddress < ARAM_SIZE) return mem[byteAddress];
    report_range(v, index, address);
    return 0;
}

// After the end sample: a loop goes on at the loop address (ADPCM with the loop context), a
// one-shot reads zeros from now on.
inline void reach_end(Voice& v) {
    if (!v.looping) {
        v.ended = true;
        return;
    }
    v.address = v.loopAddress;
    if (v.format == AX_FORMAT_ADPCM) {
        v.predScale = static_cast<u8>(v.loop.predScale);
        v.y1 = v.loop.y1;
        v.y2 = v.loop.y2;
    }
}

// The next input sample; `past` is set when it lies past a one-shot's end.
__attribute__((always_inline)) inline s32 fetch(const u8* mem, Voice& v, u32 index, bool& past) {
    if (v.ended) {
        past = true;
        return 0;
    }
    past = false;
    u32 a = v.address;
    if (v.format == AX_FORMAT_PCM16) {
        u32 byteAddress = a * 2;
        s32 s = 0;
        if (a < ARAM_SIZE / 2) {
            const u8* p = mem + byteAddress;
            s = s16((p[0] << 8) | p[1]);
        } else {
            report_range(v, index, a);
        }
        if (a == v.endAddress)
            reach_end(v);
        else
            v.address = a + 1;
        return s;
    }
    if (v.format != AX_FORMAT_ADPCM) return 0;
    if ((a & 15) < 2) {
        a &= ~15u;
        v.predScale = aram_byte(mem, v, index, a >> 1, a);
        a += 2;
    }
    s32 nibble = dsp_adpcm::nibble_of(aram_byte(mem, v, index, a >> 1, a), a & 1);
    u32 predictor = dsp_adpcm::predictor_of(v.predScale);
    s16 s = dsp_adpcm::decode_sample(nibble, dsp_adpcm::scale_of(v.predScale), v.coefs[2 * predictor],
                                     v.coefs[2 * predictor + 1], v.y1, v.y2);
    v.y2 = v.y1;
    v.y1 = s;
    u32 next = a + 1;
    // An end address on the next frame's header counts as reached now.
    if (a == v.endAddress || ((next & 15) == 0 && (v.endAddress == next || v.endAddress == next + 1)))
        reach_end(v);
    else
        v.address = next;
    return s;
}

// 32-bit products on SSE2: the low halves of two 32 x 32 -> 64 multiplies.
inline __m128i mullo32(__m128i a, __m128i b) {
    __m128i even = _mm_mul_epu32(a, b);
    __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// sum[k] += (x[k] * (start + k * delta)) >> 15 for the whole frame, for a ramp that stays within
// [0, 0xFFFF] where x is not zero and an x within [-32768, 32768]: every product fits 32 bits, so
// this equals the 64-bit arithmetic.
void add_bus_fast(s32* __restrict sum, const s32* __restrict x, s32 start, s32 delta) {
    __m128i volume = _mm_setr_epi32(start, start + delta, start + 2 * delta, start + 3 * delta);
    const __m128i step = _mm_set1_epi32(4 * delta);
    for (u32 k = 0; k < kFrame; k += 4) {
        __m128i p = mullo32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k)), volume);
        __m128i* at = reinterpret_cast<__m128i*>(sum + k);
        _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), _mm_srai_epi32(p, 15)));
        volume = _mm_add_epi32(volume, step);
    }
}

// The same eight at a time where the processor has AVX2.
__attribute__((target("avx2"))) void add_bus_avx2(s32* __restrict sum, const s32* __restrict x, s32 start,
                                                  s32 delta) {
    __m256i volume = _mm256_add_epi32(_mm256_set1_epi32(start),
                                      _mm256_mullo_epi32(_mm256_set1_epi32(delta), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256i step = _mm256_set1_epi32(8 * delta);
    for (u32 k = 0; k < kFrame; k += 8) {
        __m256i p = _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k)), volume);
        __m256i* at = reinterpret_cast<__m256i*>(sum + k);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), _mm256_srai_epi32(p, 15)));
        volume = _mm256_add_epi32(volume, step);
    }
}

bool g_avx2 = __builtin_cpu_supports("avx2");

// The plain form: any input, ramps held within [0, 0xFFFF].
void add_bus_plain(s32* sum, const s32* x, u32 count, s32 start, s32 delta) {
    for (u32 k = 0; k < count; ++k) {
        s32 volume = std::clamp(start + s32(k) * delta, 0, 0xFFFF);
        sum[k] += s32((s64(x[k]) * volume) >> 15);
    }
}

} // namespace

void render_voice(Voice& v, _AXVPB& record, s32 (*sums)[kFrame]) {
    const u32 index = record.index;
    const u8* mem = aram();
    if (!v.primed) {
        bool past;
        v.a = fetch(mem, v, index, past);
        v.b = fetch(mem, v, index, v.bPast);
        v.frac = 0;
        v.primed = true;
    }

    // The input stage: interpolated, scaled by the input volume. The state lives in locals for the
    // loop (the compiler cannot keep the voice's fields in registers across the stores to x).
    alignas(16) s32 x[kFrame];
    u32 produced = kFrame;
    s32 a = v.a, b = v.b;
    bool bPast = v.bPast;
    u32 frac = v.frac, input = v.input;
    const u32 step = v.step;
    const s32 inputDelta = v.inputDelta;
    const u32 inputStart = input;
    for (u32 k = 0; k < kFrame; ++k) {
        s32 s = a + s32((s64(b - a) * frac) >> 16);
        x[k] = s32((s64(s) * input) >> 15);
        if (inputDelta) input = ramp(input, inputDelta);
        frac += step;
        bool stopped = false;
        while (frac >= 0x10000) {
            frac -= 0x10000;
            if (bPast) {
                stopped = true;
                break;
            }
            a = b;
            b = fetch(mem, v, index, bPast);
        }
        if (stopped) {
            produced = k + 1;
            record.state = AX_VOICE_STOP;
            break;
        }
    }
    v.a = a;
    v.b = b;
    v.bPast = bPast;
    v.frac = frac;
    v.input = input;
    const u32 inputPeak = std::max(inputStart, input);
    for (u32 k = produced; k < kFrame; ++k)
        x[k] = 0;

    // The buses: volume k of a ramp is the start volume plus k deltas, held within [0, 0xFFFF].
    const bool narrow = inputPeak <= 0x8000; // |x| <= 32768
    for (u32 bus = 0; bus < AX_BUS_COUNT; ++bus) {
        const bool add = (v.ctrl & kAddBit[bus]) != 0;
        const bool ramps = (v.ctrl & kRampBit[bus]) != 0 && v.delta[bus] != 0;
        const s32 start = s32(v.volume[bus]), delta = ramps ? v.delta[bus] : 0;
        const s32 last = start + s32(produced - 1) * delta;
        if (add) {
            if (narrow && last >= 0 && last <= 0xFFFF)
                (g_avx2 ? add_bus_avx2 : add_bus_fast)(sums[bus], x, start, delta);
            else
                add_bus_plain(sums[bus], x, produced, start, delta);
        }
        if (ramps) v.volume[bus] = u32(std::clamp(start + s32(produced) * delta, 0, 0xFFFF));
    }
    record.currentAddress = v.address;
}

void set_avx2(bool on) {
    g_avx2 = on && __builtin_cpu_supports("avx2");
}

u32 render_frame(s16* out) {
    Ax& s = ax();
    if (!s.initialized) {
        memset(out, 0, kFrame * 2 * sizeof(s16));
        return 2;
    }
    s32 sums[AX_BUS_COUNT][kFrame];
    memset(sums, 0, sizeof sums);
    for (u32 i = 0; i < AX_MAX_VOICES; ++i) {
        Voice& v = s.voices[i];
        _AXVPB& r = s.records[i];
        if (!v.acquired) continue;
        // The owner's changes, each with its change bit.
        if (r.sync & AX_SYNC_INPUT_VOLUME) {
            v.input = r.input.volume;
            v.inputDelta = r.input.delta;
        }
        if (r.sync & AX_SYNC_MIX) {
            for (u32 bus = 0; bus < AX_BUS_COUNT; ++bus) {
                v.volume[bus] = r.mix[bus].volume;
                v.delta[bus] = r.mix[bus].delta;
            }
        }
        if (r.sync & AX_SYNC_MIXER_CTRL) v.ctrl = r.mixerCtrl;
        r.sync &= ~(AX_SYNC_INPUT_VOLUME | AX_SYNC_MIX | AX_SYNC_MIXER_CTRL);
        if (r.state == AX_VOICE_RUN) render_voice(v, r, sums);
        r.input.volume = u16(v.input);
        for (u32 bus = 0; bus < AX_BUS_COUNT; ++bus)
            r.mix[bus].volume = u16(v.volume[bus]);
    }

    const bool four = s.mode == AX_MODE_FOUR_SPEAKER;
    s32 surroundRight[kFrame];
    memcpy(surroundRight, sums[AX_BUS_AUXA_S], sizeof surroundRight);
    s32* aux[4] = {sums[AX_BUS_AUXA_L], sums[AX_BUS_AUXA_R], sums[AX_BUS_AUXA_S], surroundRight};
    if (s.aux) {
        s.aux(aux, s.auxContext);
    } else {
        for (s32* buffer : aux)
            memset(buffer, 0, kFrame * sizeof(s32));
    }

    auto clamp16 = [](s64 v) { return dsp_adpcm::clamp16(v); };
    if (!four) {
        for (u32 k = 0; k < kFrame; ++k) {
            out[2 * k] = clamp16(s64(sums[AX_BUS_MAIN_L][k]) + aux[0][k]);
            out[2 * k + 1] = clamp16(s64(sums[AX_BUS_MAIN_R][k]) + aux[1][k]);
        }
        return 2;
    }
    for (u32 k = 0; k < kFrame; ++k) {
        out[4 * k] = clamp16(s64(sums[AX_BUS_MAIN_L][k]) + aux[0][k]);
        out[4 * k + 1] = clamp16(s64(sums[AX_BUS_MAIN_R][k]) + aux[1][k]);
        out[4 * k + 2] = clamp16(s64(sums[AX_BUS_AUXB_L][k]) + aux[2][k]);
        out[4 * k + 3] = clamp16(s64(sums[AX_BUS_AUXB_R][k]) + aux[3][k]);
    }
    return 4;
}

} // namespace platform::audio_detail
