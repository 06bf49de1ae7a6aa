#pragma once
// The interactive-music library: a composer's map (".mtd") cuts music into segments and describes
// a graph of nodes through which each track walks; events sent by the game redirect the tracks on
// musically sensible boundaries (segment end, beat, grid) of the master track, the track with the
// longest latency. The library does no audio itself: every sound operation goes through the glue
// (`TRWDGLUE`, by default the console glue of lib/audio/trwdx.h, which tests replace with a double).
//
// Map file (untrusted; big-endian; offsets from its start): "TWDx", a version whose upper half is
// 0x0302, a word the library does not read, then voice (byte 12), T tracks, S states, E events,
// A action words, k (the route-offset index of the track table) at bytes 13-17, N nodes (16 bits)
// at 18, and at 36 N signed 16-bit word offsets of the node records. Right after node N - 1: the
// event-state table (T x S x E bytes, padded to a word), A action words, the route-offset table
// (signed 32-bit word offsets), and at word offset route[k] the track table (T words) followed by
// the sample table (8 bytes per sample, from 1: start, length in ms). `TRWD_addmapfile` checks the
// whole map against its size once; everything after that reads it freely.
//
// Handles: bits 28-31 project instances, 24-27 voices, 0-23 tracks; -1 selects everything.
//
// Threads. The API and the task entry run on the main thread; the timer entry runs 100 times a
// second on the audio driver thread. They exclude each other through one busy marker taken with a
// compare-exchange: an API call made while a pass runs answers -18 (or does nothing), a pass is
// skipped while an API call runs. The library takes no lock of its own.

#include "lib/audio/sndpatch.h"
#include "platform/types.h"

#include <atomic>

constexpr int TRWD_MAXPROJECTS = 4;
constexpr int TRWD_MAXTRACKS = 24;
constexpr int TRWD_MAXEVENTS = 16;
constexpr int TRWD_TRACKBYTES = 220; // the track record; its request ring follows
constexpr int TRWD_MAPHEADER = 36;
constexpr u32 TRWD_VERSION = 0x0302;
constexpr int TRWD_MAXLENGTH = 0x7fffff; // ms: the longest segment length the engine uses

constexpr int TRWD_ERR_REFUSED = -1;
constexpr int TRWD_ERR_NOTRACK = -8;
constexpr int TRWD_ERR_TAKEN = -13;
constexpr int TRWD_ERR_BUSY = -18;

// Action word as the engine uses it (stored big-endian: volume, flags, target).
struct TRWDACTION {
    u8 volume; // 0-127, bit 7: keep the volume (and the default action)
    u8 flags;  // bits 0-1 transition, 2 restore-point target, 6 synchronised, 7 immediate
    s16 target;
};

// One queued event of a project; entry 0 is the one being carried out.
struct TRWDEVENT {
    s16 event; // 0 or more, or ~node for a jump
    s8 priority;
    u8 immediate;
    u8 sync;
    s32 setter;      // the track that set the deadline
    s32 deadline;    // absolute ms, 0 none
    s32 lateststart; // absolute ms
    u32 pending;     // bit clear: that track has still to respond; all ones carried out; 0 free
};

struct TRWDREQUEST {
    s32 node;
    s32 length; // ms
    s32 beat;
    s32 id; // -1 free
};

// A track record, laid out at the start of the caller's memory; its request ring follows it at
// TRWD_TRACKBYTES.
struct TRWDTRACK {
    u8 index;
    s8 control;
    u8 paused;
    s8 fadetarget; // -1 no fade running
    s8 volscale;   // percent
    s8 loopcount;
    s8 beat; // bank tracks count beats from 1; stream tracks hold -1
    u8 ringlen;
    u8 ringpos;
    u8 pad0;
    u16 latency;
    s16 loopnode;
    s16 event;  // the event being processed, -1
    s16 record; // the last progress marker or restore target entered, -1 none
    s8 volume;
    u8 flags; // bit 6: waiting for a synchronised project switch
    s16 node; // current node, -1
    u8 savedvolume;
    u8 savedmode;
    s16 savednode;
    s32 beatlength;
    s32 start;    // scheduled start, absolute ms, 0 none
    s32 holdtime; // hold release, absolute ms, 0 none
    s32 glue;
    s32 lastrequest;
    char file[128];
    char shortname[32];
};
static_assert(sizeof(TRWDTRACK) <= TRWD_TRACKBYTES);

struct TRWDPROJECT {
    s32 master;
    s32 masterlatency;
    s32 taskperiod;
    s32 timerperiod;
    s32 crossfade;
    s8 control;
    u32 key;
    const u8* map; // null: slot free
    u32 mapsize;
    // Byte offsets into the map, proven by TRWD_addmapfile.
    u32 eventstates, actions, routes, tracktable, samples;
    u32 samplecount, routecount; // routecount: route-offset entries inside the map
    u8 voice, tracks, states, events, actionwords;
    u16 nodes;
    TRWDEVENT queue[TRWD_MAXEVENTS];
    TRWDTRACK* track[TRWD_MAXTRACKS];
};

// The glue the engine drives (see lib/audio/trwdx.h for the console's).
struct TRWDGLUE {
    int (*milliseconds)();
    int (*overheadtrack)(int requests, int packets);
    int (*createtrack)(const char* file, const char* name, SNDPLAYOPTS* opts, int requests, int packets, void* memory,
                       int size, void* image);
    int (*destroytrack)(int slot);
    int (*queuefile)(int slot, int hold, const char* file, int offset, int volume, int patchBase, int purge);
    int (*modifyhold)(int slot, int hold);
    int (*readyfornewrequest)(int slot);
    int (*timeremaining)(int slot, int request);
    int (*status)(int slot, int* position, int* remaining);
    int (*getvolume)(int slot);
    int (*volume)(int slot, int volume);
    int (*fade)(int slot, int volume, int milliseconds);
    int (*pause)(int slot, int pause);
    int (*stop)(int slot);
    void (*initservice)(void (*service)(), void (*timer)(), void (*cleanup)());
    void (*endservice)();
};
// null restores the console glue.
void TRWD_setglue(const TRWDGLUE* glue);

struct TRWDSTATE {
    u8 initialised;
    u8 paused;
    u8 defaultscale; // percent
    u8 passmark;     // 'B' during a timer pass, ' ' otherwise
    s32 now;
    std::atomic<int> busy; // 0 idle, -1 an API call, else the key of the project being serviced
    TRWDPROJECT* current;
    void (*progress)(int busy, int node);
};
extern TRWDPROJECT trwdprojects[TRWD_MAXPROJECTS];
extern TRWDSTATE trwd;

// Registers a map of `size` bytes (kept by the caller while registered): its voice, -1 refused
// (wrong magic or version, no free slot, or a map whose contents do not fit its size), -18 busy.
int TRWD_addmapfile(const void* map, int size);
int TRWD_overheadtrack(int depth, int packets);
int TRWD_createtrack(int key, int index, const char* file, int latency, SNDPLAYOPTS* opts, int depth, int packets,
                     void* memory, int size);
// The track's handle, -13 index taken or no glue slot, -18 busy or no project with that key, or
// the glue's error.
int TRWD_createtrackfrombuf(int key, int index, const char* file, int latency, SNDPLAYOPTS* opts, int depth,
                            int packets, void* memory, int size, void* image);
// Destroys one track of the handle; its memory for the caller to free, or null.
void* TRWD_destroy(int handle);

int TRWD_event(int handle, int event, int flags);
void TRWD_clearallevents(int handle);
int TRWD_jump(int handle, int node, int immediate);
int TRWD_control(int handle, int value);
int TRWD_latency(int handle, int ms);
void TRWD_pause(int handle, int pause);
void TRWD_stop(int handle);
void TRWD_volume(int handle, int percent);
void TRWD_fade(int handle, int target, int ms);

// Internals, reachable for the glue and for tests.
void TRWDI_init();
void TRWDI_destroyall();
void TRWDI_servicetask();
void TRWDI_servicetimer();
int TRWDI_switchproject(int slot);
TRWDTRACK* TRWDI_gettrackptr(int handle);
int TRWDI_numtracks(u32 voiceMask);
void TRWDI_sortprojects();
void TRWDI_shortname(char* out, const char* file, u32 key);
int TRWDI_choosebeat(TRWDPROJECT* p, TRWDTRACK* t, int target, int* delay);
int TRWDI_enternode(TRWDPROJECT* p, TRWDTRACK* t, int from, int node);
TRWDREQUEST* TRWDI_ring(TRWDTRACK* t);
// Returns the library to its program-start state (tests and fuzzing).
void TRWDI_hostreset();

// Checked views of a registered map.
namespace trwdmap {
const u8* node(const TRWDPROJECT* p, int n); // null when n is not a node
int sample(const TRWDPROJECT* p, int n);      // the node's sample field, 0 for no node
int samplestart(const TRWDPROJECT* p, int n); // 0 for no playable node
int samplelength(const TRWDPROJECT* p, int n);
int beats(const TRWDPROJECT* p, int n); // bars x beats per bar, at least 1
TRWDACTION action(const TRWDPROJECT* p, int event, int track, int state);
} // namespace trwdmap
