#pragma once
// Inside the audio library: the one state record `sndgs`, its option block, start-up and
// shut-down, and the client lists through which the rest of the library gets called.
//
// The option block has a capability part that the platform fills on the first SNDSYS_getopts and
// a settable part; SNDSYS_setopts copies the settable part in and lets the platform apply it.
// Once the library is started the platform puts the applied copy back, so options no longer
// change. Client tables have fixed capacities (6 100 Hz, 5 server, 4 user-data clients): an add
// beyond them is refused with a message. The library's own code and its tests include this
// header; the game uses snd.h.

#include "lib/audio/snd.h"

struct CHANPUB;
struct SNDBANKSLOT;

constexpr int SND_MAXRENDERMODES = 4;
constexpr int SND_MAXSPEAKERS = 4;
constexpr int SND_MAXCHANAZ = 6;  // rows and columns of the default channel-azimuth table
constexpr int SND_MAX100HZCLIENTS = 6;
constexpr int SND_MAXSERVERCLIENTS = 5;
constexpr int SND_MAXUSERDATACLIENTS = 4;
constexpr int SND_RESTOREHOOKS = 5;

// Audio-memory hooks of the option block: when both are set the platform uses them instead of the
// library's audio-memory allocator.
typedef unsigned (*SNDMEMALLOCFN)(int device, int size);
typedef void (*SNDMEMFREEFN)(int device, unsigned address);
typedef void (*SNDABORTMSGFN)(char* message);

// What the platform offers; filled once by SNDPLATFORM_outputcaps.
struct SNDOUTPUTCAPS {
    u16 outputrates[2];
    u8 minspeakers;
    u8 maxspeakers; // maximum output channel count
    u8 maxswvoices;
    u8 maxdspvoices;
    u8 numhwvoices;
    u8 numpktchannels;
    u8 numrendermodes;
    u16 rendermodes[SND_MAXRENDERMODES];
    s16 speakerangles[SND_MAXSPEAKERS][SND_MAXSPEAKERS]; // per speaker count; 65536 = full turn
    u32 memstart; // the audio-memory window
    u32 memsize;
};

// The settable part of the option block.
struct SNDSYSSETTINGS {
    u16 outputrate;
    u16 maxbanks;
    u8 numswvoices;  // software (main-processor) voices
    u8 numdspvoices; // DSP voices
    u8 numpktchannels;
    u8 numspeakers;  // 1, 2 or 4
    u8 eqpriosteal;  // the voice allocator may steal a voice of equal priority
    u8 usearam;
    u8 numrendermodes;
    u16 rendermodes[SND_MAXRENDERMODES];
    u32 seed;          // seeds the library's random generator at start-up
    float timerperiod; // the driver's timer period in ms; -1 = its default
    u32 aramstart;     // heap of device 2 (audio memory)
    s32 aramsize;
    SNDMEMALLOCFN memalloc;
    SNDMEMFREEFN memfree;
    SNDABORTMSGFN abortmsg;
    void* spare[2]; // copied through unchanged
};

struct SNDSYSOPTS {
    SNDOUTPUTCAPS caps;
    SNDSYSSETTINGS settings;
};

// Told about user-data blocks found in patches and stream headers.
struct SNDUSERDATACBINFO {
    s32 kind; // 0 bank patch resolved, 1 patch starts playing, 2 bank removed, 3 stream header
    void* block;
    s32 length;
    s32 requestid; // kind 3: the stream request; else 0
};

typedef void (*SND100HZFN)();
typedef void (*SNDSERVERFN)();
typedef void (*SNDUSERDATAFN)(SNDUSERDATACBINFO* info);

struct SNDTIMERCLIENT {
    SNDTIMERCLIENT* next;
    s32 unused;
    void (*callback)(void* userdata);
    void* userdata;
};

// An effects bus: the effect on it and its master send level.
struct SNDFXBUS {
    s16 type; // 0 none, 1 effects graph
    s8 masterlevel;
    s32 param;
    void* data;
};
constexpr int SND_FXLOC_A = 0x004; // bus A: software-voice play location
constexpr int SND_FXLOC_B = 0x200; // bus B: DSP-voice play location

struct SNDGLOBALS {
    SNDSYSOPTS opts;
    SNDSYSSETTINGS applied; // the settable part as the platform last applied it
    u8 optsread;            // the first SNDSYS_getopts has run

    u8 inited;
    u8 mastervol;
    u8 critdepth; // only counts; never tested
    u8 num100hzclients;
    u8 numserverclients;
    u8 numuserdataclients;
    u16 numvoices;
    u32 tick100hz; // +1 per 100 Hz service; voice slots are stamped with it

    SND100HZFN clients100hz[SND_MAX100HZCLIENTS];
    SNDSERVERFN serverclients[SND_MAXSERVERCLIENTS];
    SNDTIMERCLIENT* timerclients;
    s32 timertick;     // written by the driver thread
    s32 timerticklast; // the value the timer service saw last
    SNDUSERDATAFN userdataclients[SND_MAXUSERDATACLIENTS];

    void (*restorehooks[SND_RESTOREHOOKS])(); // called in order by SNDSYS_restore
    void (*restorehookarg)(int);              // called with -1 after the voices are stopped

    CHANPUB* chanpub;    // numvoices slots
    SNDBANKSLOT* banks;  // opts.settings.maxbanks slots

    s16 chanazimuth[SND_MAXCHANAZ][SND_MAXCHANAZ]; // default azimuth by channel count, then channel

    void (*drvprehook)(); // around each driver slice; nothing sets them
    void (*drvposthook)();

    SNDFXBUS fxbus[2]; // bus A, bus B
};

extern SNDGLOBALS sndgs;

int SNDSYS_getopts(SNDSYSOPTS* opts);
int SNDSYS_setopts(const SNDSYSOPTS* opts);
int SNDSYSI_init(void* heap, int size);

// Client lists. Adds return 0, or -13 when the table is full (refused with a message).
int iSNDserveraddclient(SNDSERVERFN fn);
void iSNDserverremoveclient(SNDSERVERFN fn);
int SNDSYS_adduserdataclient(SNDUSERDATAFN fn); // nothing before start-up
void SNDSYS_removeuserdataclient(SNDUSERDATAFN fn);
int SNDSYS_add100hzclient(SND100HZFN fn);       // nothing before start-up
void SNDSYS_remove100hzclient(SND100HZFN fn);   // nothing before start-up

// Driver thread, lock held.
void SNDSYSI_100hzserver();
void SNDSYSI_variabletimerservice();

// The library's recursive mutex (created on first use).
void SNDI_mutexalloc();
void SNDI_mutexlock();
void SNDI_mutexunlock();
void SNDI_mutexfree();

// Host glue.
int SNDREAL_systemtask(int argument, int lateness); // SNDSYS_service; 0
void SNDREAL_abortmsg(char* message);               // nothing
void SNDREAL_exithandler();                         // Snd::System::Restore

// Returns the library to its state at program start (every table, option, hook, counter and the
// random generator). Tests only; the library must not be running on the driver thread.
void SNDSYSI_hostreset();
