#pragma once
// Inside the audio library: the unpackers, the sources at the far end of every software voice's
// chain. Each turns one channel of encoded sample data into floats at 16-bit scale on demand: one
// per codec (16-bit PCM, Qz-XA, QUILL) and source kind (a one-shot sample in memory `f`, a looped
// sample in memory `lf`, a stream fed by packet play `pf`). The mixer picks one from its table
// (MIXI_initunpack16/xa/ql), allocates its state and calls its set-up function.
//
// Sample data is untrusted: it lies in a bank image or a packet of a stream read from disc. Set-up
// checks the frame count and loop points against the data and refuses (a message, a negative
// result) what does not fit; after that no unpacker reads outside the bytes it was given (the
// bank image from the channel's data on, or each packet's own size), and the decoders give
// silence for what the data does not hold. Packet data is big-endian like bank data.
//
// Process results: > 0 when n frames were delivered (1, or the frame count), 0 when nothing could
// be delivered now (a packet-fed source with an empty queue: the voice waits), -1 at the end of a
// one-shot. Packet-fed unpackers release the frames they consumed one call late, when the next
// request arrives, and zero-fill a request only once something was consumed in it. The compressed
// unpackers write two history floats just in front of their output.

#include "lib/audio/sfilter.h"
#include "lib/audio/sndmix.h"
#include "lib/audio/sndql.h"
#include "lib/audio/sndxa.h"

struct UNPACKINITPARAMS {
    void* data;     // the channel's encoded data
    void* loopdata; // the channel's separately encoded loop section
    s32 channels;
    s32 frames;
    s32 loopstart;
    s32 loopend; // inclusive
    s32 decode;  // 1
    s32 voice;   // software voice
    s32 zero;
    s32 revision;                // signed: from the patch header or the packet attributes
    SNDFRAMEQUERYFN* framequery; // receives the unpacker's frame query
    u32 databytes;               // readable bytes from data on (0 for packet-fed sources)
    u32 loopbytes;               // readable bytes from loopdata on
};

// --- 16-bit PCM ---------------------------------------------------------------------------------
struct UNPACKFSTATE : SFILTERHEADER {
    s32 position;
    s32 frames;
    const u8* data;
};
struct UNPACKLFSTATE : SFILTERHEADER {
    s32 position;
    s32 frames;
    s32 loopstart;
    s32 loopend;
    const u8* data;
};
// What every packet-fed unpacker keeps of the packet player.
struct UNPACKPACKETSOURCE {
    s32 pktchan;  // the packet player feeding the voice
    s32 channel;  // the voice's channel within each packet
    s32 consumed; // frames taken since the last release
};
struct UNPACKPFSTATE : SFILTERHEADER {
    UNPACKPACKETSOURCE source;
    const u8* packet; // null: none current
    s32 packetframes; // frames of the current packet
    s32 packetread;   // frames of it taken
    s32 packetdata;   // frames of it its data holds (the rest is silence)
};

int SFILTER_unpackfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p);
int SFILTER_unpackf(SFILTERHEADER* f, int n, float* a, float* b, int pin);
int SFILTER_unpackfgetframe(SFILTERHEADER* f);
int SFILTER_unpacklfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p);
int SFILTER_unpacklf(SFILTERHEADER* f, int n, float* a, float* b, int pin);
int SFILTER_unpacklfgetframe(SFILTERHEADER* f);
int SFILTER_unpackpfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p);
int SFILTER_unpackpf(SFILTERHEADER* f, int n, float* a, float* b, int pin);

// --- Qz-XA ----------------------------------------------------------------------------------------
struct UNPACKXAFSTATE : SFILTERHEADER {
    s32 position;
    s32 frames;
    Snd::CQzXABLKDecf* decoder;
};
struct UNPACKXALFSTATE : SFILTERHEADER {
    s32 position;
    s32 frames;
    s32 loopstart;
    s32 loopend;
    s32 revision;
    const u8* data;
    const u8* loopdata;
    u32 databytes;
    u32 loopbytes;
    Snd::CQzXABLKDecf* decoder;
    Snd::XAFSTATE saved;                     // revision 2 or below: the history at the loop-start block
    u8 passes;                               // loop restarts so far (0, 1, or more)
    float scratch[2 + Snd::XA_BLOCKSAMPLES]; // the discarded samples before the loop start
};
struct UNPACKXAPFSTATE : SFILTERHEADER {
    UNPACKPACKETSOURCE source;
    s32 revision;
    s32 silent; // frames of a packet without data for this channel still to give as silence
    Snd::CQzXABLKDecf* decoder;
};

int SFILTER_unpackxafinit(SFILTERHEADER* state, UNPACKINITPARAMS* p);
int SFILTER_unpackxaf(SFILTERHEADER* f, int n, float* a, float* b, int pin);
int SFILTER_unpackgetframexaf(SFILTERHEADER* f);
void SFILTER_unpackxafrestore(SFILTERHEADER* f);
int SFILTER_unpackxalfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p);
int SFILTER_unpackxalf(SFILTERHEADER* f, int n, float* a, float* b, int pin);
int SFILTER_unpackgetframexalf(SFILTERHEADER* f);
void SFILTER_unpackxalfrestore(SFILTERHEADER* f);
int SFILTER_unpackxapfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p);
int SFILTER_unpackxapf(SFILTERHEADER* f, int n, float* a, float* b, int pin);
void SFILTER_unpackxapfrestore(SFILTERHEADER* f);

// --- QUILL ----------------------------------------------------------------------------------------
struct UNPACKQLFSTATE : SFILTERHEADER {
    s32 position;
    s32 frames;
    Snd::CQLBLKDecf* decoder;
};
struct UNPACKQLLFSTATE : SFILTERHEADER {
    s32 position;
    s32 frames;
    s32 loopstart;
    s32 loopend;
    const u8* loopdata;
    u32 loopbytes;
    Snd::CQLBLKDecf* decoder;
};
struct UNPACKQLPFSTATE : SFILTERHEADER {
    UNPACKPACKETSOURCE source;
    s32 revision;
    s32 silent;
    Snd::CQLBLKDecf* decoder;
};

int SFILTER_unpackqlfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p);
int SFILTER_unpackqlf(SFILTERHEADER* f, int n, float* a, float* b, int pin);
int SFILTER_unpackgetframeqlf(SFILTERHEADER* f);
void SFILTER_unpackqlfrestore(SFILTERHEADER* f);
int SFILTER_unpackqllfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p);
int SFILTER_unpackqllf(SFILTERHEADER* f, int n, float* a, float* b, int pin);
int SFILTER_unpackgetframeqllf(SFILTERHEADER* f);
void SFILTER_unpackqllfrestore(SFILTERHEADER* f);
int SFILTER_unpackqlpfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p);
int SFILTER_unpackqlpf(SFILTERHEADER* f, int n, float* a, float* b, int pin);
void SFILTER_unpackqlpfrestore(SFILTERHEADER* f);

// --- the mixer's table ----------------------------------------------------------------------------
void MIXI_initunpack16(); // row of codec 7
void MIXI_initunpackxa(); // row of codec 10
void MIXI_initunpackql(); // rows of codecs 4 and 22

// Shared by the unpackers: the packet player and channel of a packet-fed voice (false, with a
// message, when the voice has none); the release of the frames consumed in the last call.
bool SNDUNPACKI_packetsource(UNPACKPACKETSOURCE* source, int voice, const char* who);
void SNDUNPACKI_release(UNPACKPACKETSOURCE* source);
// Loop points inside the frame count (0 <= start <= end < frames); false with a message.
bool SNDUNPACKI_checkloop(const UNPACKINITPARAMS* p, const char* who);
