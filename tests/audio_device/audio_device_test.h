#pragma once
// Helpers shared by the audio tests: a fixture that starts every test from a reset audio layer and
// captures what the frames output, audio RAM writers, and a voice set-up in one call.

#include "platform/audio/ar.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/ax.h"

#include <gtest/gtest.h>

#include <vector>

namespace audio_test {

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::audio_reset();
        platform::audio_set_capture(&AudioTest::capture, this);
    }
    void TearDown() override { platform::audio_reset(); }

    // Frames rendered now; returns the samples they output (interleaved).
    std::vector<s16> render(u32 frames) {
        m_out.clear();
        platform::audio_render_frames(frames);
        return m_out;
    }
    u32 channels() const { return m_channels; }

    std::vector<s16> m_out;
    u32 m_channels = 0;

private:
    static void capture(const s16* samples, u32 channels, void* self) {
        auto* t = static_cast<AudioTest*>(self);
        t->m_channels = channels;
        t->m_out.insert(t->m_out.end(), samples, samples + AX_FRAME_SAMPLES * channels);
    }
};

// Writes big-endian s16 samples to audio RAM at `byteAddress`.
inline void write_pcm16(u32 byteAddress, const std::vector<s16>& samples) {
    u8* aram = platform::aram_bytes();
    for (size_t i = 0; i < samples.size(); ++i) {
        aram[byteAddress + 2 * i] = u8(u16(samples[i]) >> 8);
        aram[byteAddress + 2 * i + 1] = u8(samples[i]);
    }
}

inline void write_bytes(u32 byteAddress, const std::vector<u8>& bytes) {
    u8* aram = platform::aram_bytes();
    for (size_t i = 0; i < bytes.size(); ++i)
        aram[byteAddress + i] = bytes[i];
}

// Volumes, control bits and deltas written into a record as the driver does, with their change bits.
struct Mix {
    u16 input = 0x8000;
    s16 inputDelta = 0;
    u16 volume[AX_BUS_COUNT] = {};
    s16 delta[AX_BUS_COUNT] = {};
    u32 ctrl = 0;
};

inline void set_mix(_AXVPB* v, const Mix& m) {
    v->input.volume = m.input;
    v->input.delta = m.inputDelta;
    for (u32 b = 0; b < AX_BUS_COUNT; ++b) {
        v->mix[b].volume = m.volume[b];
        v->mix[b].delta = m.delta[b];
    }
    v->mixerCtrl = m.ctrl;
    v->sync |= AX_SYNC_INPUT_VOLUME | AX_SYNC_MIX | AX_SYNC_MIXER_CTRL;
}

// A voice playing from audio RAM: addresses in the format's units.
inline _AXVPB* start_voice(u16 format, u32 current, u32 end, bool looping, u32 loop, f32 ratio, const Mix& mix,
                           const AXVoiceAdpcm* adpcm = nullptr, const AXVoiceAdpcmLoop* adpcmLoop = nullptr) {
    _AXVPB* v = AXAcquireVoice(15, nullptr, 0);
    if (!v) return nullptr;
    AXSetVoiceSrcType(v, AX_SRC_LINEAR);
    if (adpcm) AXSetVoiceAdpcm(v, adpcm);
    if (adpcmLoop) AXSetVoiceAdpcmLoop(v, adpcmLoop);
    AXVoiceAddress a{};
    a.looping = looping ? 1 : 0;
    a.format = format;
    a.loopAddress = loop;
    a.endAddress = end;
    a.currentAddress = current;
    AXSetVoiceAddr(v, &a);
    AXSetVoiceSrcRatio(v, ratio);
    set_mix(v, mix);
    AXSetVoiceState(v, AX_VOICE_RUN);
    return v;
}

} // namespace audio_test
