#pragma once
// Private to platform/audio: the voices' state behind the records, the renderer, the frame, audio
// RAM reads and the outputs' frame entry. Everything here runs on the CPU (console threads and
// interrupt handlers), except the outputs, which lock for themselves.

#include "platform/audio/ar.h"
#include "platform/audio/ax.h"
#include "platform/audio/dsp_adpcm.h"

namespace platform::audio_detail {

constexpr u32 kFrame = AX_FRAME_SAMPLES;
constexpr u32 kMaxChannels = 4;

// What a voice renders from: the record's taken changes, the source position and the decoder.
struct Voice {
    bool acquired = false;
    bool stealing = false; // its drop callback runs: neither free nor owned
    u32 priority = 0;
    u64 serial = 0; // acquisition order, for stealing the earliest among equals
    AXVoiceCallback drop = nullptr;

    // source
    u16 format = AX_FORMAT_ADPCM;
    bool looping = false;
    u32 loopAddress = 0;
    u32 endAddress = 0;
    u32 address = 0;     // the next sample to read
    bool ended = false;  // a one-shot has read its end sample
    bool primed = false; // a and b hold the first two samples of the current set-up
    bool reportedRange = false;
    bool reportedFormat = false;

    // ADPCM decoder
    s16 coefs[16] = {};
    u8 predScale = 0;
    s16 y1 = 0, y2 = 0;
    AXVoiceAdpcmLoop loop{};

    // sample-rate conversion
    u32 step = 0x10000;
    u32 frac = 0;
    s32 a = 0, b = 0;
    bool bPast = false; // b lies past a one-shot's end

    // mix, as taken from the record and ramped
    u32 input = 0;
    s32 inputDelta = 0;
    u32 volume[AX_BUS_COUNT] = {};
    s32 delta[AX_BUS_COUNT] = {};
    u32 ctrl = 0;
};

struct Ax {
    bool initialized = false;
    u32 mode = AX_MODE_STEREO;
    AXAuxCallback aux = nullptr;
    void* auxContext = nullptr;
    _AXVPB records[AX_MAX_VOICES] = {};
    Voice voices[AX_MAX_VOICES];
    u64 nextSerial = 1;
    int dropDepth = 0; // drop callbacks running
};
Ax& ax();
void ax_reset(); // forgets every voice (AXQuit and tests)

// Audio RAM: ARAM_SIZE bytes followed by an inaccessible page.
u8* aram();
void aram_clear();
void arq_reset();

// Renders one running voice: adds its 160 samples to the bus sums it is routed to, ramps, and
// stops it at a one-shot's end.
void render_voice(Voice& v, _AXVPB& record, s32 (*sums)[kFrame]);
void set_avx2(bool on);
// One frame: takes the records' changes, renders, calls the auxiliary-A callback, mixes into `out`
// (160 interleaved samples). Returns the channel count (2 or 4).
u32 render_frame(s16* out);

// The outputs' side of a frame (audio_output.cpp). Any context on the CPU.
void output_frame(const s16* samples, u32 channels);

} // namespace platform::audio_detail
