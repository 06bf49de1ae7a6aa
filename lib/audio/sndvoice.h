#pragma once
// Inside the audio library: voice slots and their allocator, the per-voice pitch, volume and
// effects-send computations, the azimuth-to-speaker gain table and the effects-bus records.
//
// A sound plays on one voice slot per channel; the first (lowest) slot is its master and carries
// the handle: an allocation counter (+256 per allocation, back to 0 before it turns negative) with
// the master slot index in the low byte. A handle is alive while its master slot plays and still
// carries it. Slots of one patch play share a group key; the per-handle controls act on every
// slot of the group (iSNDpatchkey).
//
// Everything here runs with the library lock held, unless a function says it takes it.

#include "lib/audio/sndsys.h"
#include "platform/bytes.h"

constexpr int SND_MAXCHANNELS = 6;
constexpr int SND_MAXPRIORITY_STEALABLE = 100; // a voice above this priority is never stolen
constexpr int SND_RENDER_DSP = 0x200;
constexpr int SND_RENDER_SOFTWARE = 0x004;
constexpr s32 SND_ENVHOLD = 0x7fffffff;

// An envelope point as patches store it (big-endian, read in place).
struct SNDENVPOINT {
    BigEndian<s32> duration; // 100 Hz ticks; negative: hold for ever
    BigEndian<s32> level;    // 0..127
};
static_assert(sizeof(SNDENVPOINT) == 8);
inline SNDENVPOINT SNDENVPOINT_make(s32 duration, s32 level) {
    SNDENVPOINT p;
    p.duration = duration;
    p.level = level;
    return p;
}

// One voice slot. Levels are 16.16 fixed point (upper 16 bits 0..127).
struct CHANPUB {
    s32 handle;               // on the master; -1 on a channel slot
    s16 chan[SND_MAXCHANNELS]; // the sound's slots, the master first; -1 past the last
    s16 patch;
    s16 bank; // -1 for a packet voice
    s32 samplecount;
    s32 loop;
    u16 azimuth;  // pan azimuth + position azimuth; 65536 = full turn
    s16 elevation; // -0x4000..0x3fff
    u16 samplerate;
    u8 codec;
    u8 numchannels;
    u16 rendermode; // SND_RENDER_DSP or SND_RENDER_SOFTWARE
    u8 groupkey;    // 0: none
    u8 lastofgroup;
    s16 master; // master slot index; -1 on the master
    u8 priority;
    u8 velocity; // 0..127
    u32 timestamp; // the 100 Hz tick when the slot was last taken or freed
    s32 rampstep;
    s32 ramptarget;
    s32 ramplevel; // upper 16 bits: the current volume
    s32 envstep;
    s32 envlevel;
    s32 envcountdown; // ticks; SND_ENVHOLD = hold
    float volscale;   // sent to the platform
    u16 panazimuth;
    u16 chanazimuth[SND_MAXCHANNELS];
    u8 envcount;
    u8 envindex;
    u8 envbyte;
    u8 optsend;   // first send byte of the play options
    u8 patchsend; // send byte of the patch
    s8 fxrequest; // requested effects send
    s16 fxlevel;  // computed effects send (bus 0)
    u8 bend;      // 64 = centre
    u8 volmodlen;
    u8 pitchmodlen;
    u8 volmodindex;
    u8 pitchmodindex;
    u8 state; // 0 free, 1 playing
    s16 passthrough;
    const SNDENVPOINT* envpoints;
    const s8* refa;      // volume curve, 128 signed bytes
    const u8* refb;      // bend curve, indexed by the bend byte
    const u8* volmod;    // volume-modulation table (0..127)
    const u8* pitchmod;  // pitch-modulation table (64 = centre)
    s16 moddepth;
    s16 bendrange;   // coarse pitch x 100, in cents
    s16 pitchcents;
    u16 linearpitch; // cache; 0 = to be recomputed
    u16 pitchmult;   // from the play options; 4096 = x1.0
    u16 pitchsent;   // sent to the platform
};

// A bank slot of the library's bank table.
struct SNDBANKSLOT {
    void* image;   // the bank's header in main memory; null = free
    u32 aramaddr;  // audio-memory address of its sample data; 0 = none
    u8 busy;
    u32 bytes;     // bytes of the image (the bank's header H): software timbres read their data there
};

// Sample attributes for streams and packet play.
struct SNDSAMPLEATTR {
    u16 word0;
    u8 priority;
    u8 level;    // 127
    u8 pan;      // 64
    u8 send;
    s8 coarse;
    u8 streamflag; // 2
    u16 renderflags; // 0x200
    s16 chanazimuth[SND_MAXCHANNELS];
    void* chanblock[SND_MAXCHANNELS];
    s32 chanblocklen[SND_MAXCHANNELS];
    void* userdata[4];
    s32 userdatalen[4];
};

extern s32 sndvoicecounter;                     // the handle counter
extern s16 sndvoicereserved[SND_MAXCHANNELS];   // slots of the last allocation
extern const u8 sndcents[256];

// Takes `count` (1..6) slots in [first, end) at `priority`: free slots first (the longest free),
// then the lowest priority at or below the threshold (the priority, or one below it when equal
// priorities may not be stolen), never a slot above priority 100, the oldest among equals. Busy
// slots taken are stopped first. Returns the master slot and stores the handle, or -9.
int SNDVOICEI_alloc(int count, int priority, int* handle, int first, int end);
void SNDVOICEI_free(int slot);
int SNDVOICEI_get(int handle); // master slot, or -8
int SNDVOICEI_isreserved(int slot, int n);
// Walks the slots of a playing patch: a slot without a group key yields itself once, otherwise
// every playing master slot with the same key, in slot order. Start with *iterator = -1; returns
// the next slot, or -1 when done.
int iSNDpatchkey(int slot, int* iterator);

int iSNDcalcpitch(int slot); // the pitch multiplier sent (4096 = x1.0)
int iSNDdetunetolinear(int cents);
float iSNDcalcvol(int slot); // the volume scale
int SNDI_calcfxlevel(int bus, int slot);
int SND_attrsetdef(SNDSAMPLEATTR* attr);

SNDFXBUS* SNDCTRLI_getfxbus(int index, int location);

// Azimuth-to-speaker gains: one byte per speaker and azimuth / 256.
struct SNDGAINPAIR {
    float a; // gain of the speaker at angle a
    float b; // gain of the speaker at angle b
};
void SNDI_precalcaztospkrvol();
int SNDI_aztospkrvol(int azimuth, float* gains); // gains[speaker]; returns azimuth / 256
void SNDI_freespkrtable();
void SNDI_equalpower(SNDGAINPAIR* out, int a, int b, int x);
extern u8* sndspkrtable;
