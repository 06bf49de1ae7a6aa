#pragma once
// The audio library as the game calls it: configuration and start-up (`Snd::System`,
// `Snd::Memory`), the library lock, the per-frame service, the per-handle voice controls and the
// profile figures.
//
// Threads. The game's main thread makes every call here; the audio driver thread runs the 100 Hz
// service with the lock held. Calls that change voices take the lock themselves or expect the
// caller to hold it (the game's sound layer brackets its frame work with
// `SNDSYS_entercritical`/`SNDSYS_leavecritical`). The lock is one recursive operating-system mutex
// that works from its first use, before start-up too; `Snd::gMutexLockFn`/`gMutexUnlockFn` may be
// replaced by a host.
//
// Results: 0 or more for success (a voice slot index for the per-handle controls), negative codes
// below for failures. Nothing here throws or stops the program.

#include "platform/types.h"

constexpr int SND_ERR_REFUSED = -1;        // a reader refused its input
constexpr int SND_ERR_UNSUPPORTED = -5;    // not supported on this platform
constexpr int SND_ERR_NOMEMORY = -6;       // out of memory
constexpr int SND_ERR_NOTIME = -7;         // no time figure, or needs a software voice
constexpr int SND_ERR_BADHANDLE = -8;      // unknown handle, stream or request
constexpr int SND_ERR_NOVOICE = -9;        // no free voice, slot or channel
constexpr int SND_ERR_DISABLED = -11;      // sound disabled
constexpr int SND_ERR_FULL = -13;          // queue full or no free slot
constexpr int SND_ERR_NOTINITED = -14;     // library not started
constexpr int SND_ERR_NOTSUPPORTED = -15;  // not supported

namespace Snd {

enum Device : int {
    DEVICE_MAIN = 0,  // main memory; software (main-processor) voices
    DEVICE_AUDIO = 2, // the audio processor and its auxiliary memory; DSP voices
};

enum OutputMode : int {
    OUTPUT_MONO = 0,
    OUTPUT_STEREO = 1,
    OUTPUT_SURROUND = 8, // four speakers
};

typedef void (*MutexFn)();
// The library lock's functions; by default they lock and unlock the library's recursive mutex.
extern MutexFn gMutexLockFn;
extern MutexFn gMutexUnlockFn;
void DefaultMutexLockFn();
void DefaultMutexUnlockFn();

// Main-memory heap for the library (set with Memory::SetHeap(DEVICE_MAIN, ...)).
extern void* pheap;
extern int heapsize;
// Output mode chosen with System::SetOutputMode; applied by System::Init.
extern OutputMode outputmode;

namespace System {
int SetMaxBanks(int banks);                       // 0
int SetVoices(Device device, int voices);         // 0; -5 for a device other than 0 and 2
int CapOutputMode(OutputMode mode, bool* capable); // 0; *capable: mono and surround always, stereo
                                                   // only on a platform with more than one output
int SetOutputMode(OutputMode mode);               // 0; -5 when not capable (mode kept)
int SetSndLoadsIopModules(bool load);             // -5: nothing to load on this platform
// Speaker count from the output mode, the options, then start-up with the main-memory heap.
// Returns 0 whatever start-up gave (callers check SNDSYS_inited()); the argument is not used.
int Init(int flags);
int Restore();      // shut-down, then forgets the heap; 0
int VectorToReal(); // ties the library to the per-frame tasks and the exit functions; 0
} // namespace System

namespace Memory {
int SetHeap(Device device, void* heap, int size); // 0; -5 for a device other than 0 and 2
int SetHeapFastRam(void* heap, int size);         // -5: no such memory on this platform
} // namespace Memory

} // namespace Snd

int SNDSYS_inited();
void SNDSYS_entercritical();
void SNDSYS_leavecritical();
// Calls every server client in order when the library is started. Main thread, from the per-frame
// task runner; takes no lock itself (each client does).
void SNDSYS_service();
int SNDSYS_restore(); // -14 before start-up, else the heap's high water in percent
int SNDSYS_vectortoreal();

// What the running library uses (zeros before start-up, except the options).
struct SNDSYSSUMMARY {
    int started;
    int speakers;
    int dspvoices;
    int swvoices;
    unsigned passes100hz; // 100 Hz services since start-up
};
void SNDSYS_summary(SNDSYSSUMMARY* summary);

int SNDPROFILE_outputlatency(); // the platform's output latency once started, else 0
float SNDPROFILE_iopcpu();      // the audio processor's load: 0.0 on this platform

// Per-handle controls: the master slot index, or -8 for a handle that no longer plays.
int SNDstop(int handle);
int SNDstopall(); // 0
int SND3dpos(int handle, int azimuth, int elevation);
int SNDautovol(int handle, int ticks, int volume);
int SNDmastervol(int level); // 0
int SNDover(int handle);     // 1 when the handle no longer plays, else 0
int SNDCTRL_getprogvol(int handle);
struct SNDFILTERDEF;
int SNDCTRL_filteradd(int handle, SNDFILTERDEF* def);
