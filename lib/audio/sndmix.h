#pragma once
// Inside the audio library: the software mixer. Software voices (the voice slots after the DSP
// voices) are chains of filters (sfilter.h) pulled from their head once per 5 ms slice on the
// driver thread; each chain ends in an unpacker (unpack.h) and may hold a time stretcher
// (timestretch.h), a resampler, a high-pass, a low-pass and filters the caller added. The mixer
// sums them into up to four float output channels and the wet buffer, runs the effects graph of
// bus A (sndfxgraph.h) over the wet buffer, and converts each channel to clamped 16-bit values in
// 32-bit words for the driver, whose auxiliary-A callback hands them to the DSP a frame later.
//
// The driver reaches the mixer through the hooks SNDSYS_linkmaincpumixer fills (sndplatform.h)
// and a few direct calls. Everything runs with the library lock held: the slice on the driver
// thread, set-up and control on the main thread. Voice numbers are software voices (slot - DSP
// voices); calls on a number outside the table, or on a voice that is not prepared or playing, do
// nothing. Allocation happens only when a voice is prepared and when a set operation creates a
// filter, never in the slice itself (beyond a graph filter's first growth of its scratch buffer).

#include "lib/audio/sfilter.h"
#include "lib/audio/sndplatform.h"

constexpr int SNDMIX_MAXOUTPUTS = 4;
constexpr int SNDMIX_GAINS = 6;         // dry gains kept per voice (one per possible output)
constexpr int SNDMIX_SLICEFRAMES = 160; // one 5 ms slice at 32000 Hz
constexpr int SNDMIX_RAMPFRAMES = 16;   // gain changes and declicks run over this many frames
constexpr int SNDMIX_CODECROWS = 6;
constexpr int SNDMIX_MODES = 3; // 0 one-shot in memory, 1 looped in memory, 2 packet-fed

// Filter keys: the order of a voice's chain, smallest at the head.
constexpr u16 SNDMIX_KEY_UNPACK = 240;
constexpr u16 SNDMIX_KEY_STRETCH = 200;
constexpr u16 SNDMIX_KEY_RESAMPLE = 160;
constexpr u16 SNDMIX_KEY_HIGHPASS = 80;
constexpr u16 SNDMIX_KEY_LOWPASS = 40;

constexpr s32 SNDMIX_MAXPITCH = 0x40000; // 4.0 in 16.16

// The unpacker's current frame.
typedef int (*SNDFRAMEQUERYFN)(SFILTERHEADER* unpacker);

struct UNPACKINITPARAMS;
typedef int (*SNDUNPACKSETUPFN)(SFILTERHEADER* state, UNPACKINITPARAMS* params); // 0, or negative

struct SNDUNPACKENTRY {
    SNDUNPACKSETUPFN setup; // null: no unpacker for this codec and mode
    s32 size;               // bytes of its state
};

struct SNDMIXVOICE {
    u8 state; // 0 free, 1 prepared, 2 playing
    u8 gainschanged;
    float drycurrent[SNDMIX_GAINS];
    float drytarget[SNDMIX_GAINS];
    float wetcurrent;
    float wettarget;
    float lastsample; // the last value the chain produced (the declick starts from it)
    SFILTERHEADER* chain;
    SNDFRAMEQUERYFN framequery;
    SFILTERHEADER* unpacker;
    SFILTERHEADER* stretcher;
    SFILTERHEADER* resampler;
    SFILTERHEADER* lowpass;
    SFILTERHEADER* highpass;
};

struct SNDMIXSTATE {
    u8 created;
    s32 outputrate;
    u8 numvoices;
    u8 numoutputs; // 2 or 4
    void (*voicefree)(int voice);
    u8 wetenabled;
    void (*fxstage)(int frames, int);
    SNDUNPACKENTRY unpack[SNDMIX_CODECROWS][SNDMIX_MODES];
    void* workalloc[2];
    float* work[2]; // SFILTER_WORKFLOATS each, with at least two floats of room before them
    void* mixalloc[SNDMIX_MAXOUTPUTS];
    float* mix[SNDMIX_MAXOUTPUTS]; // 160 floats each, 64-aligned
    float declick[SNDMIX_MAXOUTPUTS];
    float wetdeclick;
    FT24_32STATE converter[SNDMIX_MAXOUTPUTS];
    SFILTERHEADER* outputstage[SNDMIX_MAXOUTPUTS]; // a chain holding the converter
    SNDMIXVOICE* voices;
    u8 sounded; // the last slice added something (a voice, a declick, the effects stage)
    int (*mixc)(int n, const float* in, float* out, float gain);
    int (*decode16)(int n, const u8* in, float* out);
};
extern SNDMIXSTATE sndmix;
// The wet buffer: the auxiliary-A send the audio callback writes, plus every wet send of a slice.
extern float sndfx[SNDMIX_SLICEFRAMES];

// The codec row of the unpacker table (7 16-bit PCM, 10 Qz-XA, 4 and 22 QUILL, 16 and 23 none
// here), or -1 for a codec the table has no row for.
int SNDMIXI_codecrow(int codec);

int MIX_create(MIXCREATEPARAMS* params); // 0, or -6 when its buffers do not fit the library heap
void MIX_destroy();
void MIX_reset();
// Prepares software voice v: 0, or -9 when no unpacker exists for the codec and source kind or the
// unpacker refuses the source, -6 when the library heap is full.
int MIX_playinit(int v, int codec, int kind, void* data, void* loopdata, void* stretchtable, int channels,
                 int frames, int loopstart, int loopend, int databytes, int loopbytes, int revision,
                 int channel, int stretchbytes);
void MIX_play(int v);
void MIX_stop(int v);  // fades from the voice's last sample over the next slice's first 16 frames
void MIXI_stop(int v); // MIX_stop, then the voice-free callback
void MIX_setpitch(int v, int step);                  // 16.16, at most 4.0
void SNDMIX_setmasterlowpass(int v, float fraction); // nothing on this platform
void MIX_audioslice(int* outputs[], int frames);
int SNDMIXI_volramp(SNDMIXVOICE* voice);
// Whether the next slice can produce anything but silence, or the last one produced sound.
bool MIX_busy();

// The accumulate and decode steps MIX_reset installs, and the ramps.
int mixc(int n, const float* in, float* out, float gain); // out += in x gain; n
int decode16x87(int n, const u8* in, float* out);         // big-endian 16-bit to float; n
// out[i] += in[i] x (from + (i + 1) x (to - from) / 17) for i below n.
void MIXI_interpolatemix(int n, const float* in, float* out, float from, float to);
// out[i] += value x (16 - i) / 17 for the first 16 frames.
void MIXI_interpolateto0(float* out, float value);

// The codecs' allocator: zeroed blocks of the library heap.
void* SNDI_New(unsigned size);
void SNDI_Delete(void* p);

// Back to the program-start state (tests; the library's host reset).
void MIX_hostreset();
