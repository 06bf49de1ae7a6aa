#pragma once
// Inside the audio library: the time stretcher, a filter (key 200) that changes how long a
// software voice's sound lasts without changing its pitch, by splicing whole pitch periods out of
// or into the signal with short crossfades. Each stretchable sample channel carries a table with
// one precomputed splice lag per segment; the stretcher only decides, segment by segment, whether
// to pass the segment or splice it, keeping the running duration error smallest.
//
// Table (big-endian, supplied with the sample; untrusted): byte 0 not read; byte 1 = half the
// segment length (L = 2 x byte, 2 to 510 frames); bytes 2-5 = the source frames it covers; then one
// lag byte d per segment, the splice lag being k = d + L / 2 (at most L). SFILTER_timestretchinit
// checks it (L, every k, a lag byte for every whole segment of the frames it covers) and refuses a
// table that does not hold, which leaves the voice unstretched.
//
// Once the frames the table covers are used up the stretcher ends its voice (-1), whether or not
// its source has more. Runs with the library lock held, like every filter.

#include "lib/audio/sfilter.h"

constexpr int TIMESTRETCH_MAXSEGMENT = 510;
constexpr int TIMESTRETCH_TABLEHEADER = 6;

struct TIMESTRETCHSTATE : SFILTERHEADER {
    const u8* lags; // the lag bytes (table + 6)
    s32 lagcount;
    s32 cursor;     // the next lag byte
    s32 pktchan;    // the packet player feeding the voice, or -1 for a source in memory
    float ratio;    // output duration / input duration, within [0.5, 2.0]
    float error;    // output frames produced - ratio x input frames consumed
    s32 length;     // L
    s32 sourceleft; // frames of the table's source not yet consumed by decisions
    s32 held;       // frames in `heldbuf` (0 or L)
    s32 staged;     // frames in `staging` not yet delivered
    s32 stagedpos;  // the next of them
    float heldbuf[TIMESTRETCH_MAXSEGMENT];
    float staging[2 * TIMESTRETCH_MAXSEGMENT];
};

// Checks the table of `bytes` bytes and sets the stretcher up: 0, or -1 with a message. voice >= 0
// is the software voice of a packet-fed source (its packet player is looked up), < 0 a source in
// memory.
int SFILTER_timestretchinit(TIMESTRETCHSTATE* s, const u8* table, int bytes, int voice);
void SFILTER_timestretchsetratio(TIMESTRETCHSTATE* s, int mult); // mult / 4096, kept within [0.5, 2.0]
int SFILTER_timestretch(SFILTERHEADER* f, int n, float* a, float* b, int pin);

// The pieces, for tests. The splice amount for the segment at *cursor: 0 pass, +k lengthen, -k
// shorten; moves the cursor and the error.
int determineaction(int length, const u8* lags, int lagcount, s32* cursor, float* error, float ratio);
// Splices the segment(s) at *in (after the held segment, when one is held) into the staging
// buffer and moves *in past what it consumed.
void applyaction(TIMESTRETCHSTATE* s, const float** in, int action);
// out[j] = y x[j + |a|] + (1 - y) x[j] for j below L, x = seg1 then seg2; y falls from 1 by 1/L for
// a > 0 and rises from 0 by 1/L otherwise.
void crossfade(const float* seg1, const float* seg2, float* out, int length, int action);
int transferframes(TIMESTRETCHSTATE* s, float* out, int n);
// Delivers up to n frames from the staging buffer and the input `in`; the count delivered.
int stretch(TIMESTRETCHSTATE* s, int n, const float* in, float* out);
// Input frames `stretch` will consume to deliver n frames.
int stretchframesneeded(const TIMESTRETCHSTATE* s, int n);
