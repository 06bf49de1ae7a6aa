#pragma once
// The platform layer under the audio library core (placeholder until the platform driver, the
// DSP voice mixer and the software mixer are built): the calls the core makes, with their real
// signatures. Capabilities, option defaults and clamps, the voice ranges and the output latency
// are the platform's real ones; start-up and shut-down succeed; stopping a slot frees its
// channels; every other call is recorded for the tests (sndplatform_host.h) and does nothing.
// Called with the library lock held.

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
int SNDPLATFORM_setpitch(int slot);
void SNDPLATFORM_set3dpos(int slot);
int SNDPLATFORM_stop(int slot);
int SNDPLATFORM_filteradd(int slot, SNDFILTERDEF* def);
void iSNDserve(); // the platform's own 100 Hz service

// Timbres and packet channels.
// Places a bank timbre's data: the first-offset word takes the header's first data offset when it
// is 0; tag 138's word becomes bankbase + data offset - first-offset word. 0.
int SNDPLATFORM_asyncresolvetimbre(SNDIPATCHHEADER* header, char* bankbase, int* firstoffset);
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

// Effects buses: records the request; the effect itself comes with the DSP voice mixer.
int SNDfxinitbus(int flags, int level, int type, int param, void* data);

// Software-mixer hooks, filled by SNDSYS_linkmaincpumixer when the software mixer exists; null
// until then.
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
extern void (*MIXplayinitfn)(int v, int codec, int kind, void* data, void* loopdata, void* stretchtable,
                             int channels, int frames, int loopstart, int loopend, int, int, int revision,
                             int channel);
extern void (*MIXplayfn)(int v);
extern void (*MIXstopfn)(int v);
extern void (*MIXsetpitchfn)(int v, int step);
