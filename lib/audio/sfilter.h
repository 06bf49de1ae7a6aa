#pragma once
// Inside the audio library: the signal-processing units of software voices and of the software
// reverb. Every unit is a filter: a state record that begins with `SFILTERHEADER`, pulled through
// its process function.
//
// Pull contract. process(filter, n, A, B, pin) asks for n frames in B. A filter with an input first
// pulls n frames from input 1 with the buffers swapped (the upstream writes its result into A and
// may use B as scratch), then writes its own n results into B; a filter without an input
// processes whatever A holds. The result is > 0 when frames were produced (a source may return a
// positive value that is not the frame count; the resampler in front of it reports frame counts),
// 0 when nothing could be produced now and < 0 when the source has ended; a non-positive result
// from upstream is passed on unchanged. Buffers hold 32-bit floats at 16-bit sample scale and
// must hold at least n floats (the resampler's input side needs room for what it pulls plus four,
// and a Qz-XA source writes two floats in front of its output). Block sizes are multiples of 4
// (callers use 160 and 16).
//
// Parameter words carry frequencies and rates with 8 fractional bits (value x 256). Filters that
// keep buffers (echo, mixer, splitter) take them from the library heap and give them back in
// their restore function; everything runs with the library lock held (the driver thread during a
// slice, the main thread when voices and the reverb are set up).
//
// Chains: a software voice is a chain sorted by ascending key; the head (smallest key) is what the
// mixer pulls, input 1 links towards the source, output 1 back towards the head. Graphs (the
// reverb) are wired with `SFILTER_connect`.
//
// Buffer room. The software mixer pulls its chains with two work buffers of SFILTER_WORKFLOATS
// floats, each with two writable floats in front. That covers the largest pull a chain makes: the
// time stretcher below a resampler at the highest pitch (644 frames) asks its source for at most
// 2 x 644 + 3 x 510 frames.

#include "platform/types.h"

constexpr float SFILTER_PI = 3.14159265f;
constexpr int SFILTER_WORKFLOATS = 2880;

struct SFILTERHEADER;
typedef int (*SFILTERPROCESSFN)(SFILTERHEADER* filter, int n, float* a, float* b, int pin);
typedef void (*SFILTERRESTOREFN)(SFILTERHEADER* filter);

struct SFILTERHEADER {
    SFILTERPROCESSFN process;
    SFILTERRESTOREFN restore; // frees the filter's own buffers before the filter is freed; or none
    SFILTERHEADER* input1;    // in a chain: the next filter towards the source
    SFILTERHEADER* input2;
    SFILTERHEADER* output1; // in a chain: the previous filter (towards the head)
    SFILTERHEADER* output2;
    u16 key; // order within a chain
    u8 pin;  // the upstream's output number this filter reads, passed on every pull
    u8 flag;
};

// Pulls n frames from f's input 1 into A (B serving the upstream as scratch) and returns its
// result; without an input, returns n and A is processed as it stands.
int SFILTERI_pullinput(SFILTERHEADER* f, int n, float* a, float* b);
// What every create function does first: no links, the flag cleared, process and restore set.
void SFILTERI_reset(SFILTERHEADER* f, SFILTERPROCESSFN process, SFILTERRESTOREFN restore);

// --- framework ----------------------------------------------------------------------------------
// Inserts after every filter with a smaller key (so before those with an equal or larger key).
void SFILTER_add(SFILTERHEADER** list, SFILTERHEADER* filter);
// Unlinks a filter of the chain; one that is not in it is left alone.
void SFILTER_remove(SFILTERHEADER** list, SFILTERHEADER* filter);
// Wires `from`'s output frompin (1 or 2) to `to`'s input topin (1 or 2) and sets to's pin to
// frompin. -1, changing nothing, for another pin value or an occupied input.
int SFILTER_connect(SFILTERHEADER* from, SFILTERHEADER* to, int frompin, int topin);

// A filter a caller adds to a software voice (`SNDCTRL_filteradd`): the mixer allocates `size`
// zeroed bytes for its state (at least the header), calls `create` and inserts it by `key`.
struct SNDFILTERDEF {
    s32 size;
    void (*create)(SFILTERHEADER* state, void* user, int channel);
    void* user;
    u16 key;
    SFILTERPROCESSFN process;
    SFILTERRESTOREFN restore; // or none
};

// --- source: n floats from a read pointer that advances ------------------------------------------
// With a count the source reads at most that many floats from the buffer and gives zeros after
// them (a graph that pulls its source twice in a slice never reads past the wet buffer).
struct SRCSTATE : SFILTERHEADER {
    const float* read;
    const float* end; // null: unbounded
};
void SFILTER_createSOURCE(SRCSTATE* s);
void SFILTER_initSOURCE(SRCSTATE* s, const float* buffer, int count = 0);
int SFILTER_src(SFILTERHEADER* f, int n, float* a, float* b, int pin);

// --- one-pole low-pass {cut x 256, rate x 256, gain x 256}: y = a in + b y ------------------------
struct LPFRCSTATE : SFILTERHEADER {
    float y;
    float b; // feedback: (1 - x) gain
    float a; // input: x gain, with x = 2 cut / rate
};
void SFILTER_createLPFRC(LPFRCSTATE* s);
void SFILTER_modifyLPFRC(LPFRCSTATE* s, const s32* words);
int SFILTER_lpfRC(SFILTERHEADER* f, int n, float* a, float* b, int pin);

// --- 9-tap symmetric FIR ------------------------------------------------------------------------
struct SNDFIRSTATE {
    float h[8]; // the last eight inputs, h[0] the newest
    float c[5]; // c[4] the centre tap, c[4 - k] k taps from it
    float f1;   // design frequencies as fractions of half the rate
    float f2;
};
enum SNDFIRTYPE : int {
    SNDFIR_LOWPASS = 2,  // pass below f2
    SNDFIR_HIGHPASS = 3, // pass above f1 (at most 0.8)
    SNDFIR_BANDPASS = 4, // pass between f1 (at most 0.8) and f2
};
void SNDI_fir8init(SNDFIRSTATE* s);
void SNDI_fir8(SNDFIRSTATE* s, int n, const float* in, float* out);
// Windowed-sinc design of the five taps, normalised to unity gain at 0 Hz (low- and band-pass)
// or at half the rate (high-pass). A design with no gain anywhere gets zero taps.
void calcFIRCoeffs(SNDFIRSTATE* s, int type);

struct LPFSTATE : SFILTERHEADER {
    SNDFIRSTATE fir;
};
struct HPFSTATE : SFILTERHEADER {
    SNDFIRSTATE fir;
};
struct BPFSTATE : SFILTERHEADER {
    SNDFIRSTATE fir;
};
void SFILTER_createLPFFIR8(LPFSTATE* s);
void SFILTER_modifyLPFFIR8(LPFSTATE* s, const s32* words); // {cut x 256, rate x 256}
int SFILTER_lpfFIR8(SFILTERHEADER* f, int n, float* a, float* b, int pin);
void SFILTER_createHPFFIR8(HPFSTATE* s);
void SFILTER_modifyHPFFIR8(HPFSTATE* s, const s32* words); // {cut x 256, rate x 256}
int SFILTER_hpfFIR8(SFILTERHEADER* f, int n, float* a, float* b, int pin);
void SFILTER_createBPFFIR8(BPFSTATE* s);
void SFILTER_modifyBPFFIR8(BPFSTATE* s, const s32* words); // {low x 256, high x 256, rate x 256}
int SFILTER_bpfFIR8(SFILTERHEADER* f, int n, float* a, float* b, int pin);

// --- two-pole resonator {centre x 256, rate x 256, bandwidth x 256, gain (256 = 1)} -------------
// Passes the signal unchanged when the bandwidth is at least 2 rate / pi, the centre at most 0 or
// at least half the rate.
struct RESONSTATE : SFILTERHEADER {
    s32 rate; // Hz
    s32 centre;
    s32 bandwidth;
    float r;
    float cospsi;
    float gain;
    float y1;
    float y2;
};
void SFILTER_createRESON(RESONSTATE* s);
void SFILTER_modifyRESON(RESONSTATE* s, const s32* words);
int SFILTER_reson(SFILTERHEADER* f, int n, float* a, float* b, int pin);

// --- amplifier {gain x 256} -----------------------------------------------------------------------
struct AMPLFSTATE : SFILTERHEADER {
    float gain;
};
void SFILTER_createAMPLF(AMPLFSTATE* s);
void SFILTER_modifyAMPLF(AMPLFSTATE* s, const s32* words);
int SFILTER_amplf(SFILTERHEADER* f, int n, float* a, float* b, int pin);

// --- echo: a Schroeder all-pass {feedback 0..127, rate x 256, delay ms x 256} --------------------
// The delay is a prime number of 16-sample blocks. Without a delay buffer (none fits in the heap)
// the signal passes unchanged.
struct ECHOSTATE : SFILTERHEADER {
    float* delay;    // 16-aligned, inside `raw`
    void* raw;       // the heap block
    s32 position;
    s32 length;      // L samples, a multiple of 16
    float g;
    float minusg;
};
void SFILTER_createECHO(ECHOSTATE* s);
void SFILTER_modifyECHO(ECHOSTATE* s, const s32* words);
int SFILTER_echo(SFILTERHEADER* f, int n, float* a, float* b, int pin);
void SFILTER_echorestore(SFILTERHEADER* f);

// --- mixer: B = input 1 + input 2 -----------------------------------------------------------------
struct MIXERSTATE : SFILTERHEADER {
    float* scratch;
    s32 size; // floats
};
void SFILTER_createMIX(MIXERSTATE* s);
int SFILTER_mixer(SFILTERHEADER* f, int n, float* a, float* b, int pin);
void SFILTER_mixerrestore(SFILTERHEADER* f);

// --- splitter: of two consecutive pulls, the first computes and the second replays ----------------
struct SPLITSTATE : SFILTERHEADER {
    float* scratch;
    s32 size;      // floats
    s32 kept;      // frames in the scratch buffer
    s32 result;    // what the computing pull returned
    u16 phase[2];  // {0, 1} at creation
};
void SFILTER_createSPLIT(SPLITSTATE* s);
int SFILTER_splitter(SFILTERHEADER* f, int n, float* a, float* b, int pin);
void SFILTER_splitrestore(SFILTERHEADER* f);

// --- resampler: linear interpolation at a 16.16 step -----------------------------------------------
// Pulls (n step + fraction) >> 16 new frames per call behind four samples carried over from the
// previous call (n + 4 at the first call), so the input side needs that many floats of room.
typedef void (*SFILTERRSFKERNEL)(int n, const float* in, float* out, s32* ipos, u32* fpos, s32 stepint,
                                 s32 stepfrac);
struct RSFSTATE : SFILTERHEADER {
    u32 step;    // 16.16
    u16 fpos;    // fraction of the next output position
    SFILTERRSFKERNEL kernel;
    u16 primed;  // the carried samples are valid
    u16 lead;    // 0
    float carried[4];
};
void SFILTER_rsfinit(RSFSTATE* s, void* spare, int flag);
void SFILTER_rsfsetpitch(RSFSTATE* s, u32 step);
int SFILTER_rsf(SFILTERHEADER* f, int n, float* a, float* b, int pin);
// The linear kernel: out = in[i] + frac x 1.5258e-5 x (in[i+1] - in[i]). *fpos holds the fraction
// in its upper 16 bits.
void rsflc(int n, const float* in, float* out, s32* ipos, u32* fpos, s32 stepint, s32 stepfrac);

// --- converter: floats to 32-bit integers, truncated and clamped to +-32767 ------------------------
// Writes the integers into B's memory (the platform's output buffer).
struct FT24_32STATE : SFILTERHEADER {};
void SFILTER_ft24_32init(FT24_32STATE* s);
int SFILTER_ft24_32(SFILTERHEADER* f, int n, float* a, float* b, int pin);
s32 SFILTER_ft24_32sample(float x);
