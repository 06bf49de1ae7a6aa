// Fuzz target: voices set up from untrusted bytes over audio RAM filled from the same bytes, then
// frames rendered. Addresses, ends, loops, formats, rates, volumes and ADPCM states are anything the
// input says: no read may leave audio RAM (a guard page follows it) and no set-up may hang a frame.
//
// Input: a 9-byte header {flags (bit 0 four-speaker, bit 1 an auxiliary-A callback that scribbles),
// frames, voices, the audio RAM destination (u32), the data length (u16)}, then 40 bytes per voice
// (see `Setup`), then the data, copied to audio RAM through the transfer queue.

#include "fuzz/fuzz_support.h"
#include "platform/audio/ar.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/ax.h"
#include "tools/adpcm/adpcm_encoder.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace fuzz_audio_voices {

// Reads little-endian fields; zeros past the end.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t u8v() { return at < size ? data[at++] : (at++, 0u); }
    uint32_t u16v() { return u8v() | (u8v() << 8); }
    uint32_t u32v() { return u16v() | (u16v() << 16); }
};

constexpr size_t kVoiceBytes = 40;

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void scribble(void* data, void*) {
    s32** b = static_cast<s32**>(data);
    for (u32 k = 0; k < AX_FRAME_SAMPLES; ++k) {
        b[0][k] = s32(u32(b[0][k]) * 2654435761u); // anything, up to the extremes
        b[1][k] = k % 2 ? INT32_MIN : INT32_MAX;
    }
}

alignas(32) uint8_t g_data[1 << 16];

// One voice: format (0 ADPCM, 1 PCM16, other values as given), looping, addressing mode (bit 0:
// addresses relative to the data, in the format's unit), current, end, loop, ratio (u16 / 4096),
// control bits, input volume and delta, one volume and delta for every bus, predictor/scale, the
// loop context.
struct Setup {
    u16 format;
    bool looping, relative;
    u32 current, end, loop;
    f32 ratio;
    u32 ctrl;
    u16 input;
    s16 inputDelta;
    u16 volume;
    s16 delta;
    u16 predScale;
    AXVoiceAdpcmLoop loopContext;
};

Setup read_setup(Reader& r) {
    const size_t start = r.at;
    Setup s{};
    u32 f = r.u8v();
    s.format = f == 0 ? AX_FORMAT_ADPCM : f == 1 ? AX_FORMAT_PCM16 : u16(f);
    s.looping = r.u8v() & 1;
    s.relative = r.u8v() & 1;
    s.current = r.u32v();
    s.end = r.u32v();
    s.loop = r.u32v();
    s.ratio = f32(r.u16v()) / 4096.0f;
    s.ctrl = r.u16v();
    s.input = u16(r.u16v());
    s.inputDelta = s16(r.u16v());
    s.volume = u16(r.u16v());
    s.delta = s16(r.u16v());
    s.predScale = u16(r.u16v());
    s.loopContext.predScale = u16(r.u16v());
    s.loopContext.y1 = s16(r.u16v());
    s.loopContext.y2 = s16(r.u16v());
    r.at = start + kVoiceBytes;
    return s;
}

void write_setup(std::vector<uint8_t>& b, u32 format, bool looping, u32 current, u32 end, u32 loop, u32 ratio,
                 u32 ctrl, const tools::adpcm::Encoded& e) {
    size_t start = b.size();
    b.push_back(uint8_t(format));
    b.push_back(looping);
    b.push_back(1); // relative
    put32(b, current);
    put32(b, end);
    put32(b, loop);
    put16(b, ratio);
    put16(b, ctrl);
    put16(b, 0x7000);
    put16(b, 0);
    put16(b, 0x6000);
    put16(b, u32(-3) & 0xFFFF);
    put16(b, e.initialPredScale);
    put16(b, e.loop.predScale);
    put16(b, u16(e.loop.y1));
    put16(b, u16(e.loop.y2));
    while (b.size() < start + kVoiceBytes)
        b.push_back(0);
}

} // namespace fuzz_audio_voices

SHOOTER_FUZZ_TARGET(audio_voices, data, size) {
    if (size > sizeof g_data + 512) return;
    platform::audio_reset();
    Reader r{data, size};
    const u32 flags = r.u8v();
    const u32 frames = 1 + r.u8v() % 6;
    const u32 voices = 1 + r.u8v() % 6;
    const u32 destination = r.u32v() % (ARAM_SIZE + 0x10000);
    const u32 length = r.u16v();
    const size_t payload = r.at + voices * kVoiceBytes;
    const size_t have = payload < size ? size - payload : 0;
    const u32 copy = u32(std::min<size_t>(std::min<size_t>(have, length), sizeof g_data));
    if (copy) memcpy(g_data, data + payload, copy);

    ARInit(nullptr, 0);
    ARQInit();
    ARQRequest request{};
    ARQPostRequest(&request, 1, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH, u32(reinterpret_cast<uintptr_t>(g_data)),
                   destination, copy, nullptr);

    AXInit();
    AXSetMode(flags & 1 ? AX_MODE_FOUR_SPEAKER : AX_MODE_STEREO);
    if (flags & 2) AXRegisterAuxACallback(scribble, nullptr);
    for (u32 i = 0; i < voices; ++i) {
        Setup s = read_setup(r);
        _AXVPB* v = AXAcquireVoice(1 + i, nullptr, i);
        if (!v) continue;
        const u32 unit = s.format == AX_FORMAT_ADPCM ? destination * 2 : destination / 2;
        const u32 base = s.relative ? unit : 0;
        AXVoiceAdpcm adpcm{};
        memcpy(adpcm.coefs, tools::adpcm::default_coefs(), sizeof adpcm.coefs);
        adpcm.predScale = s.predScale;
        AXSetVoiceAdpcm(v, &adpcm);
        AXSetVoiceAdpcmLoop(v, &s.loopContext);
        AXVoiceAddress a{u16(s.looping), s.format, base + s.loop, base + s.end, base + s.current};
        AXSetVoiceAddr(v, &a);
        AXSetVoiceSrcRatio(v, s.ratio);
        v->input = {s.input, s.inputDelta};
        for (AXVolume& m : v->mix)
            m = {s.volume, s.delta};
        v->mixerCtrl = s.ctrl;
        v->sync = AX_SYNC_INPUT_VOLUME | AX_SYNC_MIX | AX_SYNC_MIXER_CTRL;
        AXSetVoiceState(v, AX_VOICE_RUN);
    }
    platform::audio_render_frames(frames);
    AXQuit();
}

SHOOTER_FUZZ_SEEDS(audio_voices, seeds) {
    std::vector<s16> tone(600);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = s16(std::lround(14000 * std::sin(0.07 * double(i))));
    for (long loopStart : {-1L, 0L, 250L}) {
        tools::adpcm::Encoded e = tools::adpcm::encode(tone, loopStart);
        const bool looping = loopStart >= 0;
        const u32 loop = looping ? u32(loopStart) : 0;
        std::vector<uint8_t> b;
        b.push_back(loopStart == 250 ? 3 : 0);
        b.push_back(5);
        b.push_back(1); // two voices
        put32(b, 0x10000);
        std::vector<uint8_t> payload = e.data;
        const u32 pcmOffset = u32(payload.size() + 31) / 32 * 32;
        payload.resize(pcmOffset);
        for (s16 s : tone) {
            payload.push_back(uint8_t(u16(s) >> 8));
            payload.push_back(uint8_t(s));
        }
        put16(b, u32(payload.size()));
        write_setup(b, 0, looping, dsp_adpcm::nibble_of_sample(0), dsp_adpcm::nibble_of_sample(599),
                    dsp_adpcm::nibble_of_sample(loop), 4096 * 3 / 2,
                    AX_MIX_MAIN_L | AX_MIX_MAIN_R | AX_MIX_MAIN_RAMP | AX_MIX_AUXA_L | AX_MIX_AUXB_L, e);
        write_setup(b, 1, looping, pcmOffset / 2, pcmOffset / 2 + 599, pcmOffset / 2 + loop, 4096 / 2,
                    AX_MIX_MAIN_L | AX_MIX_MAIN_R | AX_MIX_AUXB_R, e);
        b.insert(b.end(), payload.begin(), payload.end());
        seeds.add("tone_loop" + std::to_string(loopStart), b);
    }
}
