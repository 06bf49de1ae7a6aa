#pragma once
// The host side of the audio: the 5 ms frames, the outputs (none, a WAV file, SDL audio), and what
// tests need to drive and inspect the voices and audio RAM.
//
// Frames come from a periodic OS alarm (202500 ticks, 200 a second on either clock) that
// `audio_start` sets; the host front end starts it with the video, before the game's main, so a
// capture covers the whole run and lines up with the dumped pictures. On the real clock a frame
// that comes late renders the frames it owes (up to 2 s of them at once), so the output keeps time. Each
// frame renders the voices (ax.h) and hands 160 samples to the outputs and the capture sink.
//
// Outputs, opened by the host front end before the game runs and closed when the program ends or
// restarts: a WAV file (32000 Hz, 16-bit stereo; a four-speaker mix is folded with the rear pair at
// half level; the header is brought up to date every second and when closed; `append` continues a
// file this program wrote in the run before a restart; a write that fails is reported, nothing more
// is written and `audio_output_failed` says so, upon which the front end stops the run) or SDL
// audio (32000 Hz s16 stereo, fed through a ring of a few frames: when the device finds the ring
// short it plays silence, when a frame finds it full the oldest samples go; both are counted and
// logged when the output closes).
// SDL's callback runs on SDL's thread and touches only the ring.
//
// Console-thread calls: audio_start, audio_render_frames, audio_reset, audio_set_capture and the
// audio RAM controls. Outputs: from the host's main thread or whichever thread ends the program.

#include "platform/os/os.h"

#include <string>

namespace platform {

constexpr OSTime kAudioFrameTicks = 202500; // 160 samples at 32000 Hz

// --- frames -----------------------------------------------------------------------------------
void audio_start(); // idempotent
u64 audio_frame_count();
// Renders `count` frames now, as the interrupt would, without the clock (tests, fuzzing, benchmarks).
void audio_render_frames(u32 count);
// Stops the frames and forgets everything: voices (as AXQuit), audio RAM (zero), transfers and
// held completions, counters, the capture sink. Tests, on a console thread.
void audio_reset();
// Channels of the frames now rendered: 2, or 4 in four-speaker mode (front L, front R, rear L, rear R).
u32 audio_channels();

// The mix uses AVX2 where the processor has it; false forces the SSE2 code (same results).
void audio_use_avx2(bool on);

// A sink that sees every frame: 160 interleaved samples of `channels` channels. At interrupt level.
using AudioSink = void (*)(const s16* samples, u32 channels, void* context);
void audio_set_capture(AudioSink sink, void* context);

// --- outputs ----------------------------------------------------------------------------------
// `choice` is "none", "sdl" or "wav:FILE". False (with `error`) when the output cannot be had.
bool audio_output_open(const std::string& choice, bool append, std::string* error);
void audio_output_close(); // idempotent; fixes a WAV header, closes the SDL device
struct AudioOutputStats {
    u64 frames = 0;    // frames handed to the output
    u64 underruns = 0; // SDL: times the device found the ring short
    u64 overruns = 0;  // SDL: frames that found the ring full
};
AudioOutputStats audio_output_stats();
std::string audio_output_driver(); // the SDL driver's name while SDL audio is open
// True once the WAV file could not be written (reported; nothing more is written to it).
bool audio_output_failed();

// --- audio RAM --------------------------------------------------------------------------------
u8* aram_bytes(); // ARAM_SIZE bytes
struct ArqCounts {
    u64 posted = 0;
    u64 copied = 0;
    u64 refused = 0; // reported, not copied
    u64 completed = 0;
    u64 removed = 0;
};
ArqCounts arq_counts();
// Holds the completions of the next `count` requests posted: for `ticks` of OS time after posting,
// or (ticks <= 0) until they are removed.
void arq_hold_completions(u32 count, OSTime ticks);

} // namespace platform
