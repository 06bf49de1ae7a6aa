#pragma once
// Stream channels: long sounds played while they are read from disc. A channel owns a chunk
// reader (lib/system/stream.h; or taps someone else's), a packet player and a queue of requests;
// a request is one stream file that plays from its header to its end. Requests of the same format
// follow each other on the same voice without a gap.
//
// Stream file (untrusted): chunks of a 4-byte tag and a little-endian size (counting its 8-byte
// header). "SCHl": a tagged patch describing what follows (rate, channels, codec, frames, render
// flags, azimuths, user data, channel blocks); "SCDl": the chunk's frame count (big-endian), one
// big-endian offset per channel, each channel's data at chunk + 12 + 4 x channels + offset; "SCEl":
// the end of the request; anything else is released unread. Headers pass SNDI_checkpatch; data
// chunks whose offsets lie outside the chunk, that name more than 6 channels, or whose frame counts
// need more bytes than the chunk holds are released unused and counted (`refused`).
//
// Threads. The service runs from the library's per-frame service on the game's main thread under
// the library lock; the packet player's callbacks (chunk release, frames played) run on the driver
// thread under the same lock. The queue calls take the lock only around their list change, so a
// caller may queue outside the lock while the reader is contacted. Everything else takes the lock.

#include "lib/audio/sndpktplay.h"
#include "lib/audio/sndutil.h"
#include "lib/system/stream.h"

constexpr int SNDSTRM_MAXSTREAMS = 8;
constexpr u32 SNDSTRM_HEADERTAG = 0x6C484353; // "SCHl" as a little-endian word
constexpr u32 SNDSTRM_DATATAG = 0x6C444353;   // "SCDl"
constexpr u32 SNDSTRM_ENDTAG = 0x6C454353;    // "SCEl"
constexpr int SNDSTRM_MAXFINISHED = 200;      // requests one frames report may finish

struct SNDSTRMREQUEST {
    SNDLINKNODE link;
    s32 readerrequest;
    s32 id;          // stream index in the low 8 bits, the serial above
    s32 datarate;    // bytes per second, 0 unknown
    s32 framesplayed;
    s32 totalframes;
    s32 framessubmitted; // submitted, not yet played
    s32 hold;            // milliseconds; negative holds for ever
    u8 started;          // a data chunk after the header was submitted
    u8 generic;
    u8 refused;          // its header was refused: its data is not played
};

// A data chunk handed to the packet player, found again by its first channel's data.
struct SNDSTRMSUBMITTED {
    const void* data;
    void* chunk;
};

struct SNDSTREAMCHANNEL {
    STREAMHANDLE reader;
    s32 voice; // the playing sound's handle, or the start's error, -1 none
    s32 player;
    s32 serial;
    u8 state; // 0 idle, 1 playing, 2 a format change waits for the player to drain
    u8 tap;
    SNDSAMPLEFORMAT format;
    SNDSAMPLEFORMAT pendingformat;
    SNDSAMPLEATTR attr;
    SNDSAMPLEATTR pendingattr;
    SNDPLAYOPTS opts;
    SNDLINKLIST active;
    SNDLINKLIST free;
    SNDSTRMREQUEST* header; // the request whose header was parsed last
    SNDSTRMSUBMITTED* submitted; // `capacity` entries after the request nodes
    s32 capacity;
    s32 refused; // chunks released unused
};

struct SNDSTRMSTATE {
    SNDSTREAMCHANNEL* channels[SNDSTRM_MAXSTREAMS];
    s32 count;
};
extern SNDSTRMSTATE sndstrms;

struct SNDSTRMSTATUS {
    s32 queued;
    s32 first;
    s32 buffered; // milliseconds
};
struct SNDSTRMREQUESTSTATUS {
    s32 state; // 0 waiting for its data, 1 queued, 2 playing, 3 finished or purged
    s32 position;
    s32 remaining;
    s32 submitted;
};

int SNDSTRM_overhead(int requests, int packets);
int SNDSTRM_overheadtap(int requests, int packets);
// A channel with its own reader: the stream index, -9 (no slot, or the reader cannot be made), or
// the packet player's error.
int SNDSTRM_create(SNDPLAYOPTS* opts, int requests, int packets, void* memory, int size);
int SNDSTRM_createtap(STREAMHANDLE reader, SNDPLAYOPTS* opts, int requests, int packets, void* memory, int size);
int SNDSTRM_destroy(int stream);
// The request id, -8 unknown stream, -13 no free request node, -1 the reader refused.
int SNDSTRM_queuefile(int stream, int hold, const char* file, int offset);
int SNDSTRM_queuerequestid(int stream, int hold, int readerRequest);
int SNDSTRM_purge(int stream);
int SNDSTRM_modifyhold(int requestId, int hold);
int SNDSTRM_status(int stream, SNDSTRMSTATUS* status);
int SNDSTRM_requeststatus(int requestId, SNDSTRMREQUESTSTATUS* status);
int SNDSTRM_vol(int stream, int volume);
int SNDSTRM_autovol(int stream, int milliseconds, int volume);
int SNDSTRM_getprogvol(int stream);
int SNDSTRM_pitchmult(int stream, int multiplier); // at most 0x4000
int SNDSTRM_setgreedylevel(int stream, int bytes);
int SNDSTRMI_destroyall();
void SNDSTRMI_service();
// One chunk as the service hands it on (a chunk the reader delivered: its 8-byte header, its size
// at least 8 and wholly readable): 1 to go on, 0 after a header, -8 for an unknown stream.
int SNDSTRMI_dispatch(int stream, void* chunk);
// Bytes per second of a format (0 unknown).
int SNDSTRMI_datarate(const SNDSAMPLEFORMAT& format);
void SNDSTRMI_hostreset();
