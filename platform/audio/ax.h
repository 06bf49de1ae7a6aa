#pragma once
// The audio DSP's voices as the sound library's driver calls them: 64 voice records, output mode,
// the auxiliary-A callback, and the per-voice set-up (sample source, addresses, ADPCM state, sample
// rate, run state). Sample data lives in audio RAM (ar.h).
//
// Frames. Every 5 ms (160 samples at 32000 Hz) the audio frame runs at interrupt level on the CPU
// (platform/audio/audio_host.h): it takes the records' changes, renders every running voice onto
// nine buses, calls the auxiliary-A callback once, mixes and hands the frame to the output. Before
// AXInit (and after AXQuit) frames are silence.
//
// Callers are console threads. The AX calls never switch; the frame is an interrupt, so it sees a
// set-up either before or after a call, never half of one. Misuse (a record that is not one of
// the 64, a voice not acquired, a value the DSP does not take) is reported with host_error and
// ignored.
//
// The record. What the owner reads: `index`, `userData`, `state` (AX_VOICE_STOP from a one-shot's
// end until the voice is freed or started again) and `currentAddress` (advanced every frame). What
// the owner writes and the next frame takes: the input volume, the nine bus volumes and their
// deltas, and the mixer-control bits, each only when its change bit in `sync` is set
// (AX_SYNC_INPUT_VOLUME, AX_SYNC_MIX, AX_SYNC_MIXER_CTRL); the frame clears the bits it took. After
// each frame the volumes in the record are the ramped values the voice reached.
//
// Acquisition. AXAcquireVoice takes a free voice (the lowest index), or else steals the voice of the
// lowest priority below the request (the earliest acquired among equals); priority 31 is never
// stolen. The old owner's drop callback receives the stolen voice, already released, with
// interrupts disabled; it may not free voices (AXFreeVoice inside it is reported and ignored).
//
// Rendering (integer arithmetic; tests compute references from this description):
//  - Formats: AX_FORMAT_ADPCM addresses nibbles (byte address * 2) of dsp_adpcm.h frames: a sample
//    read at a frame's header nibbles (low four address bits 0 or 1) first reloads predictor and
//    scale from the header byte and moves to nibble 2. AX_FORMAT_PCM16 addresses big-endian s16
//    samples (byte address / 2). The gain word (0 for ADPCM, 0x800 for PCM16) is unity for both.
//    Samples outside audio RAM read as 0 (reported once per set-up).
//  - The end address is inclusive. After the end sample a looping voice continues at the loop
//    address (ADPCM takes the loop context: predictor/scale, y1, y2); a one-shot reads zeros past
//    its end. An end address on a frame header counts as reached after the sample before it.
//  - Sample-rate conversion: a 16.16 position; step = round(ratio * 65536), ratio clamped to
//    [0, 16]. The voice keeps the two newest input samples a (older) and b; at the first frame it
//    runs after AXSetVoiceAddr, a and b are the first two samples and the fraction is 0. For each of
//    the 160 output samples:
//        x = a + (((b - a) * frac) >> 16)
//        x = (x * input) >> 15;                       input += input delta
//        for each bus:  sum[bus] += (x * volume) >> 15    only with its control bit
//                       volume += delta                   only with its ramp bit
//        frac += step; while frac >= 65536: frac -= 65536; when b lies past a one-shot's end the
//            voice stops (state AX_VOICE_STOP, the rest of the frame silent); else a = b and b = the
//            next sample.
//    Products are 64-bit; ramped volumes stay within [0, 0xFFFF].
//  - Buses: main, auxiliary A and auxiliary B, each left, right and surround (AXBus). The callback
//    gets three buffers of 160 s32 auxiliary-A sums (left, right, surround), four in four-speaker
//    mode (left, right, surround-left, surround-right; both surround buffers carry the surround
//    sum), and may overwrite them with the auxiliary-A return. Without a callback there is no return.
//  - Mix: stereo = main left/right + the return's left/right (surround and auxiliary B are not
//    heard); four-speaker: front = main left/right + the return's left/right, rear = auxiliary-B
//    left/right + the return's surround-left/right. Each output sample is clamped to s16.

#include "platform/types.h"

extern "C++" {

constexpr u32 AX_MAX_VOICES = 64;
constexpr u32 AX_FRAME_SAMPLES = 160;
constexpr u32 AX_SAMPLE_RATE = 32000;

constexpr u32 AX_PRIORITY_LOWEST = 1;
constexpr u32 AX_PRIORITY_NODROP = 31; // never stolen

constexpr u32 AX_MODE_STEREO = 0;
constexpr u32 AX_MODE_FOUR_SPEAKER = 2; // rear pair from auxiliary B

constexpr u16 AX_VOICE_STOP = 0;
constexpr u16 AX_VOICE_RUN = 1;

constexpr u16 AX_FORMAT_ADPCM = 0;
constexpr u16 AX_FORMAT_PCM16 = 10;

constexpr u32 AX_SRC_LINEAR = 1;

// Change bits in `_AXVPB::sync`.
constexpr u32 AX_SYNC_MIXER_CTRL = 0x2;
constexpr u32 AX_SYNC_MIX = 0x10;
constexpr u32 AX_SYNC_INPUT_VOLUME = 0x200;

// Mixer-control bits: a bus adds to its sum only with its bit, and ramps only with its ramp bit.
constexpr u32 AX_MIX_MAIN_L = 0x1;
constexpr u32 AX_MIX_MAIN_R = 0x2;
constexpr u32 AX_MIX_MAIN_S = 0x4;
constexpr u32 AX_MIX_MAIN_RAMP = 0x8; // left, right and surround
constexpr u32 AX_MIX_AUXA_L = 0x10;
constexpr u32 AX_MIX_AUXA_R = 0x20;
constexpr u32 AX_MIX_AUXA_LR_RAMP = 0x40;
constexpr u32 AX_MIX_AUXA_S = 0x80;
constexpr u32 AX_MIX_AUXA_S_RAMP = 0x100;
constexpr u32 AX_MIX_AUXB_L = 0x200;
constexpr u32 AX_MIX_AUXB_R = 0x400;
constexpr u32 AX_MIX_AUXB_LR_RAMP = 0x800;
constexpr u32 AX_MIX_AUXB_S = 0x1000;
constexpr u32 AX_MIX_AUXB_S_RAMP = 0x2000;
constexpr u32 AX_MIX_FOUR_SPEAKER = 0x4000; // the driver's mark; the mode comes from AXSetMode

enum AXBus : u32 {
    AX_BUS_MAIN_L,
    AX_BUS_MAIN_R,
    AX_BUS_MAIN_S,
    AX_BUS_AUXA_L,
    AX_BUS_AUXA_R,
    AX_BUS_AUXA_S,
    AX_BUS_AUXB_L,
    AX_BUS_AUXB_R,
    AX_BUS_AUXB_S,
    AX_BUS_COUNT
};

struct AXVolume {
    u16 volume; // 32768 = 1.0
    s16 delta;  // added per output sample
};

struct _AXVPB {
    // Read by the owner.
    u32 index;          // 0-63
    u32 userData;       // the word given to AXAcquireVoice
    u32 state;          // AX_VOICE_RUN or AX_VOICE_STOP
    u32 currentAddress; // the next sample the voice reads
    // Written by the owner, taken by the next frame when their change bit is set.
    u32 sync;
    AXVolume input;
    AXVolume mix[AX_BUS_COUNT];
    u32 mixerCtrl;
};

struct AXVoiceAddress {
    u16 looping; // 1: continue at loopAddress after endAddress
    u16 format;  // AX_FORMAT_ADPCM or AX_FORMAT_PCM16
    u32 loopAddress;
    u32 endAddress; // inclusive
    u32 currentAddress;
};

struct AXVoiceAdpcm {
    s16 coefs[16]; // eight pairs, 2048 = 1.0
    u16 gain;      // 0 for ADPCM, 0x800 for PCM16: unity either way
    u16 predScale; // predictor and scale of the first frame
    s16 y1;
    s16 y2;
};

struct AXVoiceAdpcmLoop {
    u16 predScale;
    s16 y1;
    s16 y2;
};

typedef void (*AXVoiceCallback)(_AXVPB* voice);
// `data` points to three (four in four-speaker mode) pointers to 160 s32 auxiliary-A samples.
typedef void (*AXAuxCallback)(void* data, void* context);

void AXInit();
void AXQuit();
void AXSetCompressor(u32 on); // only 0 (no compressor)
void AXSetMode(u32 mode);     // AX_MODE_STEREO or AX_MODE_FOUR_SPEAKER
void AXRegisterAuxACallback(AXAuxCallback callback, void* context); // null unregisters

_AXVPB* AXAcquireVoice(u32 priority, AXVoiceCallback dropCallback, u32 userData); // null: none free
void AXFreeVoice(_AXVPB* voice);
void AXSetVoiceSrcType(_AXVPB* voice, u32 type); // AX_SRC_LINEAR
void AXSetVoiceSrcRatio(_AXVPB* voice, f32 ratio);
void AXSetVoiceAdpcm(_AXVPB* voice, const AXVoiceAdpcm* adpcm);
void AXSetVoiceAdpcmLoop(_AXVPB* voice, const AXVoiceAdpcmLoop* loop);
void AXSetVoiceAddr(_AXVPB* voice, const AXVoiceAddress* address);
void AXSetVoiceState(_AXVPB* voice, u16 state);

} // extern "C++"
