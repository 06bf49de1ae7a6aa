#pragma once
// Packet play: audio that arrives in pieces. The caller (the stream layer) submits packets (a frame
// count and one data pointer per channel) to a packet player; the platform driver fetches them
// channel by channel as it plays and reports the frames it played; the library calls the caller
// back when a packet's memory may be reused (release) and when frames have been played.
//
// Memory. The caller gives each player one block, 16-byte aligned, of SNDPKTPLAY_overhead(n)
// bytes for n packet descriptors: the platform's packet-channel record first, then the player
// record and its ring of descriptors. A player of capacity c holds at most c - 1 packets per
// channel.
//
// Callbacks are queued (96 records) while the driver works and delivered in queue order after each
// driver slice (SNDPKTPLAYI_flushcallbackdata) or at once by SNDPKTPLAY_stop; a full queue is
// delivered before the next record goes in. They run with the library lock held, on the driver
// thread (or the caller's for stop). A packet is released one fetch late: once every channel has
// fetched it, at the next fetch of any channel.
//
// Locking: SNDPKTPLAY_create takes the library lock; every other call here expects the caller to
// hold it (the stream layer does; the driver calls the SNDPKTPLAYI_ functions inside its slice).

#include "lib/audio/sndpatch.h"

constexpr int SND_MAXPKTPLAYERS = 32; // the platform's packet-channel count is at most this
constexpr int SND_PKTCALLBACKS = 96;

// A packet as the caller submits it: its second word is frames x 2 + continuation bit (0 marks the
// first packet of a new sound), its channel data pointers follow the third; the first and third
// words are not read. `bytes` gives each channel's data size: the software voices' unpackers never
// read past it (0: frames x 2, the size of 16-bit PCM; a compressed channel without a size plays
// silence).
struct SNDPACKET {
    s32 word0;
    u32 frames2;
    s32 word2;
    void* data[SND_MAXCHANNELS];
    u32 bytes[SND_MAXCHANNELS];
};

// What a fetch returns for a packet that has no data for the channel: the driver plays silence.
inline void* const SNDPKT_NODATA = reinterpret_cast<void*>(~uintptr_t{0});

typedef void (*SNDPKTRELEASEFN)(void* data, void* user);       // the packet's channel-0 data
typedef void (*SNDPKTFRAMESFN)(int player, int frames, void* user);

struct SNDPKTDESC {
    s32 seq;
    u32 frames2;
    void* data[SND_MAXCHANNELS];
    u32 bytes[SND_MAXCHANNELS];
};

struct SNDPKTPLAYER {
    s32 handle;   // the voice of the current sound; -1 none, or the error of a failed start
    s32 nextseq;
    s32 released; // packets every channel has moved past
    s32 begun;    // packets every channel has started to fetch
    s32 fetched[SND_MAXCHANNELS];
    u16 readpos[SND_MAXCHANNELS];
    u16 queued[SND_MAXCHANNELS];
    u16 capacity;
    u16 highchan; // the channel whose played frames count
    u16 releasepos;
    u16 writepos;
    s32 framesqueued;      // submitted, not yet begun on every channel
    s32 framesoutstanding; // begun, not yet reported played
    void* memory;
    SNDPKTRELEASEFN release;
    SNDPKTFRAMESFN frames;
    void* user;
    SNDSAMPLEFORMAT format;
    void* chanblock[SND_MAXCHANNELS]; // from the attributes at start; freed at stop
    SNDPKTDESC* ring;
};

struct SNDPKTCALLBACK {
    u16 kind; // 0 frames played, 1 packet released
    u16 player;
    uintptr_t value;
};

struct SNDPPS {
    s32 count;
    SNDPKTCALLBACK queue[SND_PKTCALLBACKS];
    SNDPKTPLAYER* players[SND_MAXPKTPLAYERS]; // null = free
};
extern SNDPPS sndpps;

int SNDPKTPLAY_overhead(int packets); // bytes of caller memory for that many descriptors
// A player in `memory`: its index; -9 when every player is in use; -6 when the platform refuses
// the memory or it is too small for one descriptor.
int SNDPKTPLAY_create(SNDPKTRELEASEFN release, SNDPKTFRAMESFN frames, void* user, void* memory, int size);
// Resets the player and starts a voice for the format: its handle, or the error (also kept as the
// handle). A voice the player still has is stopped first, so that one player never feeds two.
int SNDPKTPLAY_start(int player, SNDSAMPLEFORMAT* format, SNDSAMPLEATTR* attr, SNDPLAYOPTS* opts);
int SNDPKTPLAY_submit(int player, const SNDPACKET* packet); // sequence number, -13 when full, -8
int SNDPKTPLAY_submitspace(int player);
int SNDPKTPLAY_framesoutstanding(int player);
int SNDPKTPLAY_purge(); // -15: not supported on this platform
int SNDPKTPLAY_stop(int player);    // 0
int SNDPKTPLAY_destroy(int player); // 0

// Driver side (lock held). The next packet data of a channel (null when none is queued;
// SNDPKT_NODATA when the packet has none for it) with its frames, continuation bit and the size
// the caller gave its data (0 when none was given).
void* SNDPKTPLAYI_get(int player, int channel, int* frames, int* continuation, u32* bytes = nullptr);
void SNDPKTPLAYI_freeframes(int player, int channel, int frames); // counts for the high channel only
void SNDPKTPLAYI_flushcallbackdata();
SNDPKTPLAYER* SNDPKTPLAYI_player(int player); // null when the index is free or out of range
// The packet player whose current sound's handle resolves to voice slot `voice`, or -1.
int SNDPKTPLAYI_voicetopackethandle(int voice);
