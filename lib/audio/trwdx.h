#pragma once
// The music library's console glue: 24 track slots, each a stream channel (segments queued as
// whole stream files at byte offset = word offset x 4 of the track's file) or a bank whose patches
// play one at a time (patch = start + beat - 1). Its clock is the system timer, so the virtual
// clock drives music and streams alike. The service runs as a 100 Hz client of the audio library
// (driver thread) and as a synchronous task of the game (main thread, every 5 ticks). Everything
// that touches voices or streams runs inside the audio library's critical section.
//
// Only the music library calls this; it calls only the audio and system libraries.

#include "lib/audio/sndpatch.h"
#include "lib/audio/trwd.h"

constexpr int TRWDX_MAXTRACKS = 24;

struct TRWDXINFO {
    s32 handle;   // stream channel or bank handle, -1 free
    s32 voice;    // the patch playing (bank track), -1
    s32 request;  // the last queued request (stream track), -1
    s32 patch;    // the patch index playing (bank track), -1
    s32 requests; // the request limit of the stream
    s32 fade;     // fade target, -1 none
    u16 pitch;    // the pitch multiplier kept while paused
    u8 bank;      // 1: a bank track
    u8 paused;    // 1: paused (a second pause keeps the pitch saved by the first)
    char name[9];
    void* image; // the bank's file image or its header copy
    SNDPLAYOPTS opts;
};
extern TRWDXINFO trwdxinfo[TRWDX_MAXTRACKS];
extern const TRWDGLUE TRWDX_glue;
// The hooks handed to the music library when its service starts: its abort (the program's
// abort-message routine) and its print (printf). Null before the first start.
extern void (*TRWDX_abort)(const char* format, ...);
extern int (*TRWDX_print)(const char* format, ...);

int TRWDX_milliseconds();
int TRWDX_overheadtrack(int requests, int packets);
int TRWDX_createtrack(const char* file, const char* name, SNDPLAYOPTS* opts, int requests, int packets, void* memory,
                      int size, void* image);
int TRWDX_destroytrack(int slot);
int TRWDX_queuefile(int slot, int hold, const char* file, int offset, int volume, int patchBase, int purge);
int TRWDX_modifyhold(int slot, int hold);
int TRWDX_readyfornewrequest(int slot);
int TRWDX_timeremaining(int slot, int request);
int TRWDX_status(int slot, int* position, int* remaining);
int TRWDX_getvolume(int slot);
int TRWDX_volume(int slot, int volume);
int TRWDX_fade(int slot, int volume, int milliseconds);
int TRWDX_pause(int slot, int pause);
int TRWDX_stop(int slot);
void TRWDX_initservice(void (*service)(), void (*timer)(), void (*cleanup)());
void TRWDX_endservice();
int TRWDX_isynctask(int argument, int lateness);
// The bank of a bank track: `image`, or the whole file loaded; its handle, or -39 without an image.
int TRWDX_iloadbank(int slot, const char* file, void* image);
// Program-start state (tests).
void TRWDX_hostreset();
