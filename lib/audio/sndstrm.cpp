// Stream channels: creation over caller memory, request queues, the service that takes chunks
// from the reader and turns them into sound formats and packets, the packet player's callbacks,
// status and the per-channel controls.
#include "lib/audio/sndstrm.h"

#include "platform/bytes.h"
#include "platform/os/os.h"

#include <algorithm>
#include <cstring>

// Turns the chunks of queued stream files into packets for a packet player. Each service round
// takes chunks from a channel's reader: a header fills the pending format of the next active
// request, and a data chunk becomes one packet in the current format. Submitted chunks are
// remembered until the player's release callback returns them, while its frames callback moves
// finished requests from the active list back to the free list. A header that changes the format
// parks the channel in state 2 until the player has drained, and only then are the pending
// settings adopted.
SNDSTRMSTATE sndstrms;

namespace {

// Bounds one round while no player is running; with a running player the free packet space is the
// bound instead.
constexpr int kStreamChunkBudget = 8;
// The largest count whose double plus one still fits 32 bits, as frames2 in streamData needs.
constexpr u32 kStreamMaxFrames = 0x7fffffff;

// Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32.
int streamAlign16(int n) {
    return (n + 15) & ~15;
}

int streamRecordBytes() {
    return streamAlign16(static_cast<int>(sizeof(SNDSTREAMCHANNEL)));
}

// The request nodes and the submitted entries share one block, in that order; streamCreate lays
// them out the same way.
int streamListBytes(int requests, int packets) {
    return streamAlign16(requests * static_cast<int>(sizeof(SNDSTRMREQUEST)) +
                         packets * static_cast<int>(sizeof(SNDSTRMSUBMITTED)));
}

SNDSTREAMCHANNEL* streamChannel(int stream) {
    if (stream < 0 || stream >= SNDSTRM_MAXSTREAMS) return nullptr;
    return sndstrms.channels[stream];
}

// The cast holds only while `link` is the first member of SNDSTRMREQUEST.
SNDSTRMREQUEST* streamRequest(SNDLINKNODE* node) {
    return reinterpret_cast<SNDSTRMREQUEST*>(node);
}

// The low 8 bits of an id pick the channel, so 0x103 is looked up on stream 3. `*channel` is set
// even when the request is not found, which lets SNDSTRM_requeststatus tell a finished request
// from an unknown stream.
SNDSTRMREQUEST* streamFind(int requestId, SNDSTREAMCHANNEL** channel) {
    *channel = streamChannel(requestId & 0xff);
    if (*channel == nullptr) return nullptr;
    for (SNDLINKNODE* n = (*channel)->active.head; n != nullptr; n = n->next)
        if (streamRequest(n)->id == requestId) return streamRequest(n);
    return nullptr;
}

void streamRestoreHook() {
    SNDSTRMI_destroyall();
}

void streamRelease(SNDSTREAMCHANNEL* c, void* chunk) {
    STREAM_release(c->reader, chunk);
}

void streamRefuse(SNDSTREAMCHANNEL* c, void* chunk, const char* why) {
    c->refused++;
    OSReport("SNDSTRMI_service: a stream chunk %s; released unused\n", why);
    streamRelease(c, chunk);
}

// The current format and attributes become the pending ones; the channel-block copies move with
// them (the packet player frees them when it stops).
void streamAdopt(SNDSTREAMCHANNEL* c) {
    c->format = c->pendingformat;
    c->attr = c->pendingattr;
    // The blocks now belong to `attr`. If the pending copies stayed, the next header or purge
    // would free blocks the player still uses.
    std::fill(std::begin(c->pendingattr.chanblock), std::end(c->pendingattr.chanblock), nullptr);
}

void streamStartPlayer(SNDSTREAMCHANNEL* c) {
    c->voice = SNDPKTPLAY_start(c->player, &c->format, &c->attr, &c->opts);
    c->state = 1;
}

// The packet player is done with a packet: its chunk goes back to the reader.
void streamReleaseCallback(void* data, void* user) {
    auto* c = static_cast<SNDSTREAMCHANNEL*>(user);
    for (int i = 0; i < c->capacity; i++) {
        SNDSTRMSUBMITTED& s = c->submitted[i];
        if (s.data != data || s.chunk == nullptr) continue;
        void* chunk = s.chunk;
        s = SNDSTRMSUBMITTED{};
        streamRelease(c, chunk);
        return;
    }
}

// Frames played on the high channel: they finish requests from the head of the active list.
void streamFramesCallback(int, int frames, void* user) {
    auto* c = static_cast<SNDSTREAMCHANNEL*>(user);
    s64 left = frames;
    for (int finished = 0; c->active.head != nullptr && finished < SNDSTRM_MAXFINISHED;) {
        SNDSTRMREQUEST* r = streamRequest(c->active.head);
        const s64 room = std::max<s64>(0, static_cast<s64>(r->totalframes) - r->framesplayed);
        const s64 move = std::min(left, room);
        r->framesplayed += static_cast<s32>(move);
        r->framessubmitted -= static_cast<s32>(move);
        left -= move;
        if (r->framesplayed < r->totalframes) break;
        SNDLINKI_remove(&c->active, &r->link);
        SNDLINKI_push(&c->free, &r->link);
        // The node is now on the free list, so streamHeader must not follow its link. With
        // `header` null it starts from the active head, which is the request after this one.
        if (c->header == r) c->header = nullptr;
        finished++;
        if (left <= 0) break;
    }
}

// The bytes `frames` frames of the format need at least in each channel of a data chunk.
u64 streamBytesNeeded(const SNDSAMPLEFORMAT& f, const SNDSAMPLEATTR& a, u32 frames) {
    // Unless the flags keep the sound on software voices, the player may take a DSP voice, whose
    // packet ring copies 2 bytes per frame whatever the codec.
    constexpr int kVoiceClassBits = 0x71C;
    const bool softwareOnly = (a.renderflags & kVoiceClassBits) == SND_RENDER_SOFTWARE;
    // The 64-bit product keeps a huge frame count from the file from wrapping to a small need.
    if (f.codec == 7 || !softwareOnly) return 2ull * frames;
    // Blocks of 15 bytes hold 28 frames, and a part block counts whole: 100 frames need 4 blocks,
    // 60 bytes, or 64 with the 4 extra bytes.
    if (f.codec == 10) return 15ull * ((frames + 27) / 28) + (a.streamflag <= 2 ? 4 : 0);
    // One byte is enough, because the decoder reads zero bits past the end of what it was fed.
    if (f.codec == 4 || f.codec == 22) return 1;
    return 0;
}

// A header chunk: the next request's sound description. Ends the round.
void streamHeader(SNDSTREAMCHANNEL* c, u8* chunk, u32 size) {
    // Headers arrive in queue order, so this one belongs to the request after the last parsed
    // header, or to the active head when there is none.
    SNDSTRMREQUEST* r =
        c->header != nullptr ? streamRequest(c->header->link.next) : streamRequest(c->active.head);
    if (r == nullptr) {
        streamRefuse(c, chunk, "header belongs to no queued request");
        return;
    }
    c->header = r;
    // Drops blocks left from an earlier header that were not adopted; adopted ones are already
    // null here.
    SNDI_freeattrblocks(&c->pendingattr);
    u8* patch = chunk + 8;
    // The patch must pass this check before SNDI_patchtohdr parses it, as its contents come from
    // the file.
    if (SNDI_checkpatch(patch, chunk + size, "stream header") != 0) {
        // The mark makes streamData refuse the chunks that follow, so they are not played in the
        // previous request's format.
        r->refused = 1;
        r->totalframes = 0;
        streamRefuse(c, chunk, "header is refused");
        return;
    }
    SNDSAMPLEDESC desc;
    unsigned char generic = 0;
    SNDI_patchtohdr(0, reinterpret_cast<TAGGEDPATCH*>(patch), &c->pendingformat, &c->pendingattr, &desc,
                    &generic);
    r->refused = 0;
    r->started = 0;
    r->generic = generic;
    r->totalframes = desc.samplecount;
    for (int i = 0; i < SND_MAXUSERDATA; i++) {
        if (c->pendingattr.userdata[i] != nullptr)
            SNDI_userdatacallback(3, c->pendingattr.userdata[i], c->pendingattr.userdatalen[i], r->id);
        // Cleared once reported, as these pointers would otherwise make the attribute comparison
        // below differ between requests of the same format.
        c->pendingattr.userdata[i] = nullptr;
        c->pendingattr.userdatalen[i] = 0;
    }
    streamRelease(c, chunk);
    r->datarate = SNDSTRMI_datarate(c->pendingformat);

    bool blocks = false;
    // New channel blocks force a switch even when the rest is equal, since they can only reach the
    // player through a fresh start.
    for (void* b : c->pendingattr.chanblock)
        blocks = blocks || b != nullptr;
    const bool differs = std::memcmp(&c->format, &c->pendingformat, sizeof c->format) != 0 ||
                         std::memcmp(&c->attr, &c->pendingattr, sizeof c->attr) != 0 || blocks;
    if (differs) {
        // A zero rate means nothing was adopted since the last purge, so there is nothing to drain
        // and the format can be taken at once.
        if (c->format.samplerate != 0) {
            c->state = 2; // the switch waits until the player has played what it holds
            return;
        }
        streamAdopt(c);
    }
    // With an unchanged format and a running player nothing is restarted, and the next packets
    // follow on the same voice without a gap.
    if (c->state != 1) streamStartPlayer(c);
}

// A data chunk: one packet for the current request.
void streamData(SNDSTREAMCHANNEL* c, u8* chunk, u32 size) {
    SNDSTRMREQUEST* r = c->header;
    // In state 2 the current format is still the old one, so data may not be submitted until the
    // switch is done.
    if (r == nullptr || r->refused || c->state != 1) {
        streamRefuse(c, chunk, "of data has no sound description");
        return;
    }
    const int channels = c->format.channels;
    if (channels < 1 || channels > SND_MAXCHANNELS) {
        streamRefuse(c, chunk, "names more than 6 channels");
        return;
    }
    // The data area starts after the 12 fixed bytes and one offset per channel: byte 20 for
    // stereo. Checking the size against this first keeps the subtractions below from wrapping.
    const u32 table = 12 + 4 * static_cast<u32>(channels);
    if (size < table) {
        streamRefuse(c, chunk, "is shorter than its channel offsets");
        return;
    }
    const u32 frames = load_be_u32(chunk + 8);
    // An empty chunk is legal: it goes back without counting as refused.
    if (frames == 0) {
        streamRelease(c, chunk);
        return;
    }
    SNDPACKET packet{};
    const u64 need = streamBytesNeeded(c->format, c->attr, frames);
    for (int i = 0; i < channels; i++) {
        const u32 offset = load_be_u32(chunk + 12 + 4 * i);
        // Offsets count from the end of the table, and one equal to the remaining size would leave
        // no data.
        if (frames > kStreamMaxFrames || offset >= size - table) {
            streamRefuse(c, chunk, "has a channel offset outside it");
            return;
        }
        // Each channel's bytes run to the end of the chunk, not to the next channel's offset. In a
        // stereo chunk of 1020 bytes an offset of 500 leaves 500 bytes: enough for 250 frames of
        // codec 7, while 251 need 502 and are refused.
        const u32 avail = size - table - offset;
        if (need > avail) {
            streamRefuse(c, chunk, "holds fewer bytes than its frames need");
            return;
        }
        packet.data[i] = chunk + table + offset;
        packet.bytes[i] = avail;
    }
    int entry = -1;
    for (int i = 0; i < c->capacity && entry < 0; i++)
        if (c->submitted[i].chunk == nullptr) entry = i;
    // The low bit is 0 only on the first packet of a request: 100 frames give 200 there and 201 in
    // later packets.
    packet.frames2 = frames * 2 + (r->started ? 1 : 0);
    // The entry is tested first, so no packet is submitted that the release callback could not
    // match to its chunk.
    if (entry < 0 || SNDPKTPLAY_submit(c->player, &packet) < 0) {
        streamRefuse(c, chunk, "finds the packet queue full");
        return;
    }
    // Recording after the submit is in time because the release callback runs under the same lock.
    c->submitted[entry] = SNDSTRMSUBMITTED{packet.data[0], chunk};
    std::memcpy(chunk, &r->id, sizeof r->id); // the chunk remembers its request
    r->framessubmitted += static_cast<s32>(frames);
    r->started = 1;
}

// One chunk from the reader: false when it was a header (the round ends, so that a new format
// settles before its data is submitted).
bool streamDispatch(SNDSTREAMCHANNEL* c, u8* chunk) {
    // Tag and size are little-endian, unlike the big-endian fields inside a data chunk.
    const u32 tag = load_le_u32(chunk);
    const u32 size = load_le_u32(chunk + 4);
    if (tag == SNDSTRM_DATATAG) {
        streamData(c, chunk, size);
    } else if (tag == SNDSTRM_HEADERTAG) {
        streamHeader(c, chunk, size);
        return false;
    } else {
        streamRelease(c, chunk);
    }
    return true;
}

// Keeps back the chunks after a header until the reader holds `hold` milliseconds of data. A
// request without a known data rate is not held, since its bytes cannot be turned into time.
bool streamHeld(SNDSTREAMCHANNEL* c) {
    SNDSTRMREQUEST* r = c->header;
    if (r == nullptr || r->datarate == 0 || r->hold == 0) return false;
    if (r->hold < 0) return true;
    // At 192000 bytes per second, 96000 waiting bytes are 500 ms.
    const s64 buffered = static_cast<s64>(std::min(STREAM_gettable(c->reader), 4000000)) * 1000 / r->datarate;
    const int state = STREAM_state(c->reader);
    // Waiting ends early when more data cannot be expected: the reader has stalled, or it is idle
    // and no request node is free for another file.
    if (buffered < r->hold && state != STREAM_STALLED && (c->free.count > 0 || state != STREAM_IDLE))
        return true;
    // The hold is spent, so a buffer that runs low later does not stop the stream again.
    r->hold = 0;
    return false;
}

void streamServiceChannel(SNDSTREAMCHANNEL* c) {
    // The old sound plays out first. The stop must come before the adoption, because it frees the
    // channel blocks of the format being replaced.
    if (c->state == 2) {
        if (SNDPKTPLAY_framesoutstanding(c->player) > 0) return;
        SNDPKTPLAY_stop(c->player);
        streamAdopt(c);
        streamStartPlayer(c);
    }
    if (streamHeld(c)) return;
    // Taking no more chunks than the player has room for leaves the rest in the reader instead of
    // refusing them.
    int budget = c->state == 1 ? SNDPKTPLAY_submitspace(c->player) : kStreamChunkBudget;
    for (; budget > 0; budget--) {
        auto* chunk = static_cast<u8*>(STREAM_get(c->reader));
        if (chunk == nullptr || !streamDispatch(c, chunk)) return;
    }
}

// Carves the caller's memory into the channel record, the request nodes with the submitted
// entries, the packet player and, without a tap, the reader. The order and sizes must match
// SNDSTRM_overheadtap and SNDSTRM_overhead. The memory must stay valid until SNDSTRM_destroy
// returns.
int streamCreate(STREAMHANDLE tapReader, SNDPLAYOPTS* opts, int requests, int packets, void* memory,
                 int size) {
    const bool tap = tapReader != nullptr;
    int stream = -1;
    const int slots = std::min<int>(SNDSTRM_MAXSTREAMS, sndgs.opts.settings.numpktchannels);
    for (int i = 0; i < slots && stream < 0; i++)
        if (sndstrms.channels[i] == nullptr) stream = i;
    const int needed = tap ? SNDSTRM_overheadtap(requests, packets) : SNDSTRM_overhead(requests, packets);
    if (stream < 0 || memory == nullptr || requests < 1 || requests > 254 || packets < 2 || size < needed)
        return SND_ERR_NOVOICE;

    // Rounding up skips at most 15 bytes, which the overhead includes.
    u8* at = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(memory) + 15) & ~uintptr_t{15});
    u8* end = static_cast<u8*>(memory) + size;
    auto* c = reinterpret_cast<SNDSTREAMCHANNEL*>(at);
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    at += streamRecordBytes();
    auto* nodes = reinterpret_cast<SNDSTRMREQUEST*>(at);
    c->submitted = reinterpret_cast<SNDSTRMSUBMITTED*>(nodes + requests);
    c->capacity = packets;
    std::memset(static_cast<void*>(at), 0, static_cast<size_t>(streamListBytes(requests, packets)));
    at += streamListBytes(requests, packets);
    SNDLINKI_init(&c->active);
    SNDLINKI_init(&c->free);
    for (int i = 0; i < requests; i++)
        SNDLINKI_pushtail(&c->free, &nodes[i].link);
    const int playerBytes = SNDPKTPLAY_overhead(packets);
    c->player = SNDPKTPLAY_create(streamReleaseCallback, streamFramesCallback, c, at, playerBytes);
    // Nothing is registered yet, so the player's own error can be returned without undoing
    // anything.
    if (c->player < 0) return c->player;
    at += playerBytes;
    c->tap = tap ? 1 : 0;
    // The arguments must match those of STREAM_overhead in SNDSTRM_overhead. The reader gets all
    // the memory that is left, so a larger block benefits it alone.
    c->reader = tap ? tapReader : STREAM_create(requests + 2, 1, 1, at, static_cast<int>(end - at));
    if (c->reader == nullptr) {
        SNDPKTPLAY_destroy(c->player);
        return SND_ERR_NOVOICE;
    }
    if (opts)
        c->opts = *opts;
    else
        SNDplaysetdef(&c->opts);
    c->voice = -1;
    // The channel is published only when complete, since the service walks the slots under this
    // lock. The first channel also registers the service and the restore hook.
    SNDSYS_entercritical();
    sndstrms.channels[stream] = c;
    if (sndstrms.count++ == 0) {
        iSNDserveraddclient(SNDSTRMI_service);
        sndgs.restorehooks[0] = streamRestoreHook;
    }
    SNDSYS_leavecritical();
    // A tapped reader belongs to someone else and keeps its own level.
    if (!tap) STREAM_setgreedylevel(c->reader, STREAM_buffersize(c->reader) / 3);
    SNDSTRM_purge(stream);
    return stream;
}

int streamQueue(int stream, int hold, const char* file, int offset, int readerRequest) {
    SNDSTREAMCHANNEL* c = streamChannel(stream);
    if (c == nullptr) return SND_ERR_BADHANDLE;
    // Tested before the reader is contacted, so that a full channel does not queue a file it has
    // no node for.
    if (c->free.count == 0) return SND_ERR_FULL;
    const int id = file != nullptr
                       ? STREAM_queuefile(c->reader, file, static_cast<u32>(offset), SNDSTRM_ENDTAG)
                       : readerRequest;
    if (id == 0) return SND_ERR_REFUSED;
    SNDSYS_entercritical();
    // The lock was not held while the reader was contacted, so the free list may have emptied
    // since the first test.
    SNDLINKNODE* node = SNDLINKI_pop(&c->free);
    if (node == nullptr) {
        SNDSYS_leavecritical();
        return SND_ERR_FULL;
    }
    SNDSTRMREQUEST* r = streamRequest(node);
    // Wipes what the node's previous request left, such as `refused` and the frame counts; it must
    // come before linking because it clears the link too.
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    SNDLINKI_pushtail(&c->active, &r->link);
    r->readerrequest = id;
    // Steps of 256 leave the low 8 bits for the stream index: the first request on stream 3 gets
    // 256 + 3 = 259. The serial restarts at 0 before it can overflow, so ids stay apart from the
    // negative error codes.
    c->serial = c->serial > 0x7fffffff - 256 ? 0 : c->serial + 256;
    r->id = c->serial | stream;
    r->hold = hold;
    SNDSYS_leavecritical();
    return r->id;
}

} // namespace

int SNDSTRMI_datarate(const SNDSAMPLEFORMAT& f) {
    // 64 bits keep the products below from overflowing. For 48000 Hz stereo this is 96000, which
    // gives 51000 bytes per second for codec 10.
    const s64 rc = static_cast<s64>(f.samplerate) * f.channels;
    switch (f.codec) {
    case 4:
        return static_cast<int>(rc * 51 / 256);
    case 7:
        return static_cast<int>(rc * 2);
    case 10:
        return static_cast<int>(rc * 136 / 256);
    case 22:
        return static_cast<int>(rc * 102 / 256);
    case 16:
    case 23:
        return 8 * f.channels;
    default:
        // An unknown rate switches off holding and the reader's share of the buffered time.
        return 0;
    }
}

int SNDSTRM_overheadtap(int requests, int packets) {
    // The 15 covers aligning the caller's memory to 16 bytes.
    return 15 + streamRecordBytes() + streamListBytes(requests, packets) + SNDPKTPLAY_overhead(packets);
}

int SNDSTRM_overhead(int requests, int packets) {
    return SNDSTRM_overheadtap(requests, packets) + STREAM_overhead(requests + 2, 1, 1);
}

int SNDSTRM_create(SNDPLAYOPTS* opts, int requests, int packets, void* memory, int size) {
    return streamCreate(nullptr, opts, requests, packets, memory, size);
}

int SNDSTRM_createtap(STREAMHANDLE reader, SNDPLAYOPTS* opts, int requests, int packets, void* memory,
                      int size) {
    // streamCreate would take a null reader as a request to make its own.
    if (reader == nullptr) return SND_ERR_NOVOICE;
    return streamCreate(reader, opts, requests, packets, memory, size);
}

int SNDSTRM_destroy(int stream) {
    SNDSTREAMCHANNEL* c = streamChannel(stream);
    if (c == nullptr) return SND_ERR_BADHANDLE;
    // The purge hands back the chunks in use while player and reader both still exist.
    SNDSTRM_purge(stream);
    SNDSYS_entercritical();
    if (--sndstrms.count == 0) {
        iSNDserverremoveclient(SNDSTRMI_service);
        sndgs.restorehooks[0] = nullptr;
    }
    SNDPKTPLAY_destroy(c->player);
    sndstrms.channels[stream] = nullptr;
    SNDSYS_leavecritical();
    // The record lies in the caller's memory, so it can still be read after its slot is cleared.
    if (!c->tap) STREAM_destroy(c->reader);
    return 0;
}

int SNDSTRMI_destroyall() {
    for (int i = 0; i < SNDSTRM_MAXSTREAMS; i++)
        if (sndstrms.channels[i]) SNDSTRM_destroy(i);
    return 0;
}

int SNDSTRM_queuefile(int stream, int hold, const char* file, int offset) {
    // streamQueue takes a null file to mean that the reader's request id is given instead.
    if (file == nullptr) return SND_ERR_REFUSED;
    return streamQueue(stream, hold, file, offset, 0);
}

int SNDSTRM_queuerequestid(int stream, int hold, int readerRequest) {
    return streamQueue(stream, hold, nullptr, 0, readerRequest);
}

int SNDSTRM_purge(int stream) {
    SNDSTREAMCHANNEL* c = streamChannel(stream);
    if (c == nullptr) return SND_ERR_BADHANDLE;
    SNDSYS_entercritical();
    // The player stops first, so that it no longer reads the chunks given back below.
    SNDPKTPLAY_stop(c->player);
    c->voice = -1;
    if (c->tap) {
        // Killing a tapped reader would end its owner's requests too, so only the chunks held here
        // are released. Entries the release callback has already emptied are skipped.
        for (int i = 0; i < c->capacity; i++)
            if (c->submitted[i].chunk) streamRelease(c, c->submitted[i].chunk);
    } else {
        STREAM_kill(c->reader);
    }
    for (int i = 0; i < c->capacity; i++)
        c->submitted[i] = SNDSTRMSUBMITTED{};
    // Must come before the attributes are zeroed, or the pointers to these blocks would be lost.
    SNDI_freeattrblocks(&c->pendingattr);
    while (SNDLINKNODE* n = SNDLINKI_pop(&c->active))
        SNDLINKI_push(&c->free, n);
    c->state = 0;
    c->header = nullptr;
    // The zero sample rate makes the next header start the player at once instead of waiting for a
    // drain.
    c->format = SNDSAMPLEFORMAT{};
    c->pendingformat = SNDSAMPLEFORMAT{};
    std::memset(static_cast<void*>(&c->attr), 0, sizeof c->attr);
    std::memset(static_cast<void*>(&c->pendingattr), 0, sizeof c->pendingattr);
    SNDSYS_leavecritical();
    return 0;
}

int SNDSTRM_modifyhold(int requestId, int hold) {
    SNDSYS_entercritical();
    SNDSTREAMCHANNEL* c;
    SNDSTRMREQUEST* r = streamFind(requestId, &c);
    // Setting 0 lets a request that was held for ever go on at the next service.
    if (r) r->hold = static_cast<s16>(hold & 0xffff);
    SNDSYS_leavecritical();
    return r ? 0 : SND_ERR_BADHANDLE;
}

int SNDSTRM_status(int stream, SNDSTRMSTATUS* status) {
    SNDSTREAMCHANNEL* c = streamChannel(stream);
    if (c == nullptr) return SND_ERR_BADHANDLE;
    SNDSYS_entercritical();
    *status = SNDSTRMSTATUS{};
    status->queued = c->active.count;
    if (c->active.count > 0) {
        const SNDSTRMREQUEST* head = streamRequest(c->active.head);
        status->first = head->id;
        // Time held by the player: 24000 outstanding frames at 48000 Hz are 500 ms. A negative
        // result from the player counts as 0.
        if (c->format.samplerate != 0)
            status->buffered =
                static_cast<s32>(static_cast<s64>(std::max(SNDPKTPLAY_framesoutstanding(c->player), 0)) *
                                 1000 / c->format.samplerate);
        // With nothing in the player, as during a hold, the estimate comes from the bytes waiting
        // in the reader.
        if (status->buffered == 0 && head->datarate > 0)
            status->buffered = static_cast<s32>(
                static_cast<s64>(std::min(STREAM_gettable(c->reader), 4000000)) * 1000 / head->datarate);
    }
    SNDSYS_leavecritical();
    return 0;
}

int SNDSTRM_requeststatus(int requestId, SNDSTRMREQUESTSTATUS* status) {
    SNDSYS_entercritical();
    SNDSTREAMCHANNEL* c;
    const SNDSTRMREQUEST* r = streamFind(requestId, &c);
    *status = SNDSTRMREQUESTSTATUS{};
    if (c == nullptr) {
        SNDSYS_leavecritical();
        return SND_ERR_BADHANDLE;
    }
    // The stream exists but the id is no longer active, so the request has finished or was purged;
    // this is not an error.
    if (r == nullptr) {
        status->state = 3;
        SNDSYS_leavecritical();
        return 0;
    }
    const bool head = c->active.head == &r->link;
    status->state = !r->started ? 0 : (head ? 2 : 1);
    // A request behind the head may already have its own format pending, so its times use that
    // rate. Without a rate the times stay 0.
    const s64 rate = head ? c->format.samplerate : c->pendingformat.samplerate;
    if (rate > 0) {
        status->position = static_cast<s32>(static_cast<s64>(r->framesplayed) * 1000 / rate);
        status->remaining =
            static_cast<s32>((static_cast<s64>(r->totalframes) - r->framesplayed) * 1000 / rate);
        status->submitted = static_cast<s32>(static_cast<s64>(r->framessubmitted) * 1000 / rate);
    }
    SNDSYS_leavecritical();
    return 0;
}

int SNDSTRM_vol(int stream, int volume) {
    SNDSTREAMCHANNEL* c = streamChannel(stream);
    if (c == nullptr) return SND_ERR_BADHANDLE;
    // Kept in the options as well, so that a player started later begins with this volume.
    c->opts.volume = static_cast<u8>(volume);
    if (c->voice >= 0) SNDvol(c->voice, volume);
    return 0;
}

int SNDSTRM_autovol(int stream, int milliseconds, int volume) {
    SNDSTREAMCHANNEL* c = streamChannel(stream);
    if (c == nullptr) return SND_ERR_BADHANDLE;
    c->opts.volume = static_cast<u8>(volume);
    if (c->voice >= 0) SNDautovol(c->voice, milliseconds / 10, volume);
    return 0;
}

int SNDSTRM_getprogvol(int stream) {
    SNDSTREAMCHANNEL* c = streamChannel(stream);
    if (c == nullptr) return SND_ERR_BADHANDLE;
    // Falls back to the stored volume when no sound is playing or its volume cannot be read.
    const int v = c->voice >= 0 ? SNDCTRL_getprogvol(c->voice) : -1;
    return v >= 0 ? v : c->opts.volume;
}

int SNDSTRM_pitchmult(int stream, int multiplier) {
    SNDSTREAMCHANNEL* c = streamChannel(stream);
    if (c == nullptr) return SND_ERR_BADHANDLE;
    // Limited before the cast, so that a large multiplier cannot wrap in 16 bits.
    const int m = std::min(multiplier, 0x4000);
    c->opts.pitchmult = static_cast<u16>(m);
    if (c->voice >= 0) SNDpitchmult(c->voice, m);
    return 0;
}

int SNDSTRM_setgreedylevel(int stream, int bytes) {
    SNDSTREAMCHANNEL* c = streamChannel(stream);
    if (c == nullptr) return SND_ERR_BADHANDLE;
    STREAM_setgreedylevel(c->reader, bytes);
    return 0;
}

int SNDSTRMI_dispatch(int stream, void* chunk) {
    SNDSTREAMCHANNEL* c = streamChannel(stream);
    if (c == nullptr || chunk == nullptr) return SND_ERR_BADHANDLE;
    SNDSYS_entercritical();
    const bool more = streamDispatch(c, static_cast<u8*>(chunk));
    SNDSYS_leavecritical();
    return more ? 1 : 0;
}

void SNDSTRMI_service() {
    SNDSYS_entercritical();
    // Channels without active requests are skipped, so their chunks stay in the reader.
    for (SNDSTREAMCHANNEL* c : sndstrms.channels)
        if (c != nullptr && c->active.count > 0) streamServiceChannel(c);
    SNDSYS_leavecritical();
}

void SNDSTRMI_hostreset() {
    // Only forgets the channels and the count: players, readers and the registered service are not
    // touched.
    sndstrms = SNDSTRMSTATE{};
}
