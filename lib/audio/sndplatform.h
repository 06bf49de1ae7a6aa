#pragma once
// The platform layer under the audio library core: the calls the core makes (the driver in
// snddrv*.cpp, see snddrv.h), and the software mixer it reaches through hooks and a few direct
// calls. Called with the library lock held unless a function says otherwise.

#include "lib/audio/sndsys.h"

struct SNDFILTERDEF;
struct SNDIPATCHHEADER;
struct SNDSAMPLEFORMAT;
struct SNDSAMPLEATTR;

int SNDPLATFORM_outputcaps(); // fills sndgs.opts.caps and the option defaults; 0
int SNDPLATFORM_outputset();  // applies sndgs.opts.settings; 0
int SNDPLATFORM_init();
int SNDPLATFORM_restore();
void SNDPLATFORM_getvoicerange(int flags, int* first, int* end);
int SNDPLATFORM_outputlatency(); // -15: not supported on this platform
int SNDPLATFORM_setvol(int slot);
int SNDPLATFORM_setpitch(int slot); // 0, or -8 when a channel has no AX voice
void SNDPLATFORM_set3dpos(int slot);
int SNDPLATFORM_stop(int slot);     // 0, or -8 when a channel had no AX voice
int SNDPLATFORM_filteradd(int slot, SNDFILTERDEF* def); // -7 on DSP voices
int SNDPLATFORM_timemult(int slot, int mult);         // software voices only
void SNDPLATFORM_lowpass(int slot, int hz);           // software voices only
void SNDPLATFORM_highpass(int slot, int value);       // software voices only
// Audio memory (the allocation hooks of the options when both are set, else the library's).
unsigned SNDPLATFORM_memalloc(int device, int size); // address, or 0
int SNDPLATFORM_memfree(int device, unsigned address);
// Copies main memory to audio memory: a transfer key, complete when SNDPLATFORM_downloadcomplete
// says 1. A transfer not done 200 ticks (2 s) after posting is posted again when polled.
int SNDPLATFORM_download(int device, const void* src, unsigned dst, int len);
int SNDPLATFORM_downloadcomplete(int key);
void iSNDserve(); // the platform's own 100 Hz service

// Timbres and packet channels.
// Places a bank timbre's data: the first-offset word takes the header's first data offset when it
// is 0; tag 138's word becomes bankbase + data offset - first-offset word. 0.
int SNDPLATFORM_asyncresolvetimbre(SNDIPATCHHEADER* header, char* bankbase, int* firstoffset);
// Whether a DSP timbre's data, placed as asyncresolvetimbre would place it, lies inside the bank's
// audio-memory block of `blockbytes` bytes: 0, or -1 with a message. The bank reader calls it for
// every DSP timbre before it resolves the bank.
int SNDPLATFORM_checktimbre(const SNDIPATCHHEADER* header, int firstoffset, unsigned blockbytes);
// Starts a timbre on the slot's voices: 0, or -9 (the caller frees the slots). `spare` is not read.
int SNDPLATFORM_playtimbre(SNDIPATCHHEADER* header, void* data, int slot, int timemult, int spare, int lowpass,
                           int highpass);
int SNDPLATFORM_getcurframe(int slot); // the frame the voice plays, or -8
int SNDPLATFORM_packetoverhead();      // bytes of caller memory per packet channel
int SNDPLATFORM_packetplaycreate(int pktchan, void* mem); // 0, or -9
int SNDPLATFORM_packetplay(int pktchan, int slot, int timemult, int spare, int lowpass, int highpass,
                           SNDSAMPLEFORMAT* format, SNDSAMPLEATTR* attr); // 0, or negative
int SNDPLATFORM_packetplaydestroy(int pktchan);
int SNDPLATFORM_setfxlevel(int slot, int bus);

// Effects buses: flags 0x10 bus A, 0x08 bus B (none: both); type 0 none (level 0), 1 the effects
// graph on bus A, whose definition is `data` and its size in bytes `param`. Takes the lock for the
// voices' sends. 0.
int SNDfxinitbus(int flags, int level, int type, int param, void* data);

// Software-mixer hooks, filled by SNDSYS_linkmaincpumixer; while they are null the mixer does not
// start and software voices do not play.
struct MIXCREATEPARAMS {
    s32 outputrate;
    u8 numvoices;
    u8 numoutputs;
    u8 flag;
    void (*voicefree)(int voice);
};
extern int (*MIXinitfn)(MIXCREATEPARAMS* params);
extern void (*MIXrestorefn)();
extern void (*MIXaudioslicefn)(int* outputs[], int frames);
// 0, or negative when the voice cannot play that source. `databytes` and `loopbytes` are the bytes
// of the sample's buffer (the bank image) from `data` and from `loopdata` on, `stretchbytes` the
// size of the time-stretch table; packet-fed voices (kind 0) pass 0 for the first two.
extern int (*MIXplayinitfn)(int v, int codec, int kind, void* data, void* loopdata, void* stretchtable,
                            int channels, int frames, int loopstart, int loopend, int databytes, int loopbytes,
                            int revision, int channel, int stretchbytes);
extern void (*MIXplayfn)(int v);
extern void (*MIXstopfn)(int v);
extern void (*MIXsetpitchfn)(int v, int step);
// Whether the next slice can differ from the silence the last one left (a voice prepared, playing or
// fading, a reverb running); read at interrupt level without the lock. Null: always.
extern bool (*MIXbusyfn)();
void SNDSYS_linkmaincpumixer();

// The software mixer's direct calls (v: software voice).
float* MIX_getwetbuffer(); // 160 floats of wet input
void SNDMIX_setdrygain(int v, int out, float gain);
void SNDMIX_setwetgain(int v, int bus, float gain);
void MIX_settimemult(int v, int mult);
void MIX_setlowpass(int v, float fraction);
void MIX_sethighpass(int v, int hz);
int MIX_getframe(int v);
int MIX_filteradd(int v, int channel, SNDFILTERDEF* def);
// Builds the effects graph of bus A from a definition of `bytes` bytes (checked first; a refused one
// leaves the bus dry). The definition must stay in memory while the graph exists.
void MIX_initreverb(int rate, void* definition, int bytes);
void MIX_restorereverb();

// The driver's view of a software voice (unpackers, time stretch): its master slot, and its
// channel's index within the sound (and so within each packet).
int SNDDRV_getmastervoice(int softwareVoice);
int SNDDRV_getsamplechan(int softwareVoice);
