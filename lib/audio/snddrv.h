#pragma once
// Inside the audio library: the platform driver under the core. It owns the DSP voices (one AX
// voice per channel of every DSP voice slot, sample data in audio memory), the route to the
// software mixer, packet channels (double-buffered rings in audio memory fed from packet players),
// the transfers into audio memory, the DSP voice mixer (input and bus volumes written into the AX
// records with 10 ms ramps), speaker placement, the effects buses, and the driver thread.
//
// Three contexts. The game's main thread calls the SNDPLATFORM_ operations with the library lock
// held. The driver thread (priority 1) is woken by the auxiliary-A callback once per 5 ms audio
// frame and holds the lock for each whole slice: the software-mixer slice and, every second
// frame, the library's 100 Hz service (which runs iSNDserve here: packet channels, ended voices,
// deferred frees, the DSP mixer update) and the timer service. The callbacks (auxiliary A, AX
// drop, transfer completion) run at interrupt level and take no lock; the transfer table is
// touched only with interrupts disabled.
//
// Voice slots 0 .. DSP voices - 1 play on AX voices, the following slots on the software mixer
// (software voice n is slot n + DSP voices). AX addresses: 16-bit PCM in samples (byte address /
// 2), DSP ADPCM in nibbles (byte address * 2), end addresses inclusive.

#include "lib/audio/sndpatch.h"
#include "lib/audio/sndplatform.h"

#include "platform/audio/ar.h"
#include "platform/audio/ax.h"
#include "platform/os/os.h"

constexpr int SNDDRV_OUTPUTRATE = 32000;
constexpr int SNDDRV_FRAMESAMPLES = 160;
constexpr int SNDDRV_MAXDSPVOICES = 48;
constexpr int SNDDRV_MAXSWVOICES = 32;
constexpr int SNDDRV_MAXSLOTS = SNDDRV_MAXDSPVOICES + SNDDRV_MAXSWVOICES;
constexpr int SNDDRV_MAXPKTCHANNELS = 32;
constexpr int SNDDRV_DMASLOTS = 64;
constexpr int SNDDRV_ZEROBYTES = 1280;
constexpr int SNDDRV_RINGBYTES = 3072;       // one channel's ring of 16-bit PCM
constexpr int SNDDRV_HALFBYTES = 1536;       // one half of it
constexpr int SNDDRV_RINGAREABYTES = 18432;  // six channels' rings
constexpr int SNDDRV_MIXCHANNELS = 64;       // one per AX voice index
constexpr int SNDDRV_MIXOUTPUTS = 4;

// One per voice slot: its speaker gains and, for DSP slots, its AX voice.
struct SNDDRVCHAN {
    float gains[6];  // 2 speakers: 0 right, 1 left; 4: front right, rear right, rear left, front left
    s32 base;        // sample base in the AX address unit of the codec; -1 none
    s8 pktchan;      // packet channel, -1 none
    u8 droppending;  // the AX voice was dropped with others: freed by the next 100 Hz pass
    u8 started;
    u8 isfree;       // 1: no AX voice held
    _AXVPB* voice;
};

// A packet channel; the caller supplies its memory (SNDPLATFORM_packetoverhead bytes).
struct SNDDRVPKTCHAN {
    u8 staging[SND_MAXCHANNELS][1600]; // each used from its first 32-aligned byte for 1536 bytes
    u8* stagingptr[SND_MAXCHANNELS];
    s8 owner;        // voice slot, -1 idle
    u8 currenthalf;  // the half filled next
    s8 countdown;    // the AX voices start when it turns negative
    u8 channels;
    u32 ring;        // the ring area's audio-memory address (0 none)
    u32 ringaddr[SND_MAXCHANNELS];
    u32 midpoint;    // channel 0's ring midpoint in 16-bit samples
    u16 halfframes[2];
    const u8* packetdata[SND_MAXCHANNELS]; // the current packet, or null
    s32 packetlength;                      // bytes
    s32 packetposition;                    // bytes
    bool havepacket;
};

struct SNDDRVDMASLOT {
    s32 key; // -1 free
    ARQRequest request;
    u32 priority;
    const void* source;
    u32 destination;
    u32 length;
    u32 posted; // the 100 Hz tick of posting
};

struct SNDDRVSTATE {
    SNDDRVCHAN chan[SNDDRV_MAXSLOTS];
    float timerinc; // 10 / timer period in ms
    u32 zeroblock;  // audio memory cleared from the zero buffer
    void (*fxrestore)(int);
    SNDDRVPKTCHAN* pktchan[SNDDRV_MAXPKTCHANNELS];
    OSThread thread;
    OSThreadQueue queue;
    bool threadcreated;
    SNDDRVDMASLOT dma[SNDDRV_DMASLOTS];
    s32 nextkey;
    s32 lastcompleted;
    u8 mixeractive;
    u8 droppendingcount;
    s32* mixoutput[SNDDRV_MIXOUTPUTS]; // 160 samples each, 32-aligned inside mixalloc
    void* mixalloc[SNDDRV_MIXOUTPUTS];
    s16 downmix[7][SND_MAXCHANNELS][2]; // {azimuth offset, gain} per channel
};
extern SNDDRVSTATE snddrv;
extern u32 everyother; // audio frames since start-up
extern float curTick;
extern bool araminited;

// The zero buffer: silence for packet channels and the source that clears audio memory.
extern u8 snddrvzero[SNDDRV_ZEROBYTES];

// Driver internals.
void* SNDDRV_thread(void*);
void SNDDRV_audiocallback(void* buffers, void* context);
int SNDDRV_initmixer();
void SNDDRV_restoremixer();
void SNDDRV_mixvoicefree(int voice);
int SNDDRV_axpriority(int slotPriority); // 101 (packets): 31, never stolen; else / 3 within 1-30
int SNDDRV_allocateaxvoice(int slot);
void SNDDRV_callbackdropvoice(_AXVPB* voice);
void SNDDRV_freeaxvoice(int ch, int mode);
void SNDDRV_freenextframe();
int SNDDRV_getmastervoice(int softwareVoice);
void SNDDRV_fillbufwithpackets(int pktchan, SNDDRVPKTCHAN* pc, CHANPUB* slot);
int SNDDRV_dmapost(int priority, const void* src, u32 dst, int len, int slot);
void SNDDRV_dmcallback(ARQRequest* request);
void SNDDRV_restoredma(int key);
void SNDDRV_setfx(int);
int SNDDRV_channels(const CHANPUB& master); // valid entries of its channel list
bool SNDDRV_isdsp(int slot);
bool SNDDRV_issoftware(int slot);
int SNDDRV_speakers();
// Resets the driver to its program-start state: thread ended, AX shut down, tables cleared.
void SNDDRV_hostreset();

// --- DSP voice mixer ----------------------------------------------------------------------------
constexpr u32 SNDDRVMIX_MIXSETTLE = 1u << 31;
constexpr u32 SNDDRVMIX_MIXCHANGE = 1u << 30;
constexpr u32 SNDDRVMIX_INPUTSETTLE = 1u << 29;
constexpr u32 SNDDRVMIX_INPUTCHANGE = 1u << 28;
constexpr u32 SNDDRVMIX_MUTE = 1u << 2;

struct SNDDRVMIXCHANNEL {
    _AXVPB* voice; // null: free
    u32 mode;
    u32 input; // low 16 bits: the DSP input volume
    u16 inputcurrent, inputtarget;
    u16 current[AX_BUS_COUNT];
    u16 target[AX_BUS_COUNT];
    u16 settle[AX_BUS_COUNT]; // the targets of the ramp last written: where it lands
};
extern SNDDRVMIXCHANNEL __MIXChannel[SNDDRV_MIXCHANNELS];
extern int numoutputchannels;
// Four-speaker gains by azimuth / 256: front left, front right, rear left, rear right (32768 = 1).
extern u16 SNDDRV_dolbypl2balances[256][4];

void SNDDRV_DSPMixerInit(int speakers);
void SNDDRV_DSPMixerResetChannel(SNDDRVMIXCHANNEL* channel);
void SNDDRV_DSPMixerInitChannel(_AXVPB* voice, unsigned mode, int input, unsigned short auxA, unsigned short spare,
                                float* gains, unsigned short azimuth, int lfe);
void SNDDRV_DSPMixerReleaseChannel(_AXVPB* voice);
void SNDDRV_DSPMixerSetVol(_AXVPB* voice, int input);
void SNDDRV_DSPMixerSetPan(_AXVPB* voice, float* gains, unsigned short azimuth, int lfe);
void SNDDRV_DSPMixerSetAuxBus(_AXVPB* voice, unsigned short level, int bus);
void SNDDRV_DSPMixerUpdate();
SNDDRVMIXCHANNEL* SNDDRV_DSPMixerChannel(const _AXVPB* voice);

// --- placement and effects ------------------------------------------------------------------------
void SNDDOWNMIX_inittables();
int SNDfxmasterlevel(int flags, int level);
int SNDfxlevel(int handle, int bus, int level);
int SNDCTRLI_fxbustoplayloc(int flags);
int SNDPLATFORM_fxinit(int index, int location);
