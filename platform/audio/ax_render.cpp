// The voice renderer and the frame's mix (the arithmetic is described in ax.h).
#include "platform/audio/audio_internal.h"

#include "platform/os/host.h"

#include <algorithm>
#include <cstring>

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

inline u8 aram_byte(Voice& v, u32 index, u32 byteAddress, u32 address) {
    if (byteAddress < ARAM_SIZE) return aram()[byteAddress];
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
inline s32 fetch(Voice& v, u32 index, bool& past) {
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
            const u8* p = aram() + byteAddress;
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
        v.predScale = aram_byte(v, index, a >> 1, a);
        a += 2;
    }
    s32 nibble = dsp_adpcm::nibble_of(aram_byte(v, index, a >> 1, a), a & 1);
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

} // namespace

void render_voice(Voice& v, _AXVPB& record, s32 (*sums)[kFrame]) {
    const u32 index = record.index;
    if (!v.primed) {
        bool past;
        v.a = fetch(v, index, past);
        v.b = fetch(v, index, v.bPast);
        v.frac = 0;
        v.primed = true;
    }

    // The input stage: interpolated, scaled by the input volume.
    s32 x[kFrame];
    u32 produced = kFrame;
    for (u32 k = 0; k < kFrame; ++k) {
        s32 s = v.a + s32((s64(v.b - v.a) * v.frac) >> 16);
        x[k] = s32((s64(s) * v.input) >> 15);
        v.input = ramp(v.input, v.inputDelta);
        v.frac += v.step;
        bool stopped = false;
        while (v.frac >= 0x10000) {
            v.frac -= 0x10000;
            if (v.bPast) {
                stopped = true;
                break;
            }
            v.a = v.b;
            v.b = fetch(v, index, v.bPast);
        }
        if (stopped) {
            produced = k + 1;
            record.state = AX_VOICE_STOP;
            break;
        }
    }

    // The buses: volume k of a ramp is the start volume plus k deltas, held within [0, 0xFFFF].
    for (u32 bus = 0; bus < AX_BUS_COUNT; ++bus) {
        const bool add = (v.ctrl & kAddBit[bus]) != 0;
        const bool ramps = (v.ctrl & kRampBit[bus]) != 0 && v.delta[bus] != 0;
        const s32 start = s32(v.volume[bus]), delta = ramps ? v.delta[bus] : 0;
        if (add) {
            s32* sum = sums[bus];
            if (!ramps) {
                for (u32 k = 0; k < produced; ++k)
                    sum[k] += s32((s64(x[k]) * start) >> 15);
            } else {
                for (u32 k = 0; k < produced; ++k) {
                    s32 vol = std::clamp(start + s32(k) * delta, 0, 0xFFFF);
                    sum[k] += s32((s64(x[k]) * vol) >> 15);
                }
            }
        }
        if (ramps) v.volume[bus] = u32(std::clamp(start + s32(produced) * delta, 0, 0xFFFF));
    }
    record.currentAddress = v.address;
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
