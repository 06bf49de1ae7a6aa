// Packet players: their rings of packet descriptors, voice start, the driver's fetches and frame
// reports, and the callback queue.
#include "lib/audio/sndpktplay.h"
#include "lib/audio/sndplatform.h"
#include "lib/audio/sndutil.h"

#include "platform/os/os.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// A player is laid out in memory the caller supplies, gets a voice at start, and then passes
// packets from the submitting side to the driver. Submit writes one descriptor for all channels at
// writepos; the driver fetches it once per channel, each with its own readpos, and later reports
// frames as played. Releases and frame reports are not called back at once but collected in this
// shared record until a flush. The order is create, start, submit, then stop before destroy, since
// start resets the ring.
SNDPPS sndpps;

namespace {

constexpr int kPacketPriority = 101; // never stolen

int sndpktPlayerCount() {
    return std::min<int>(sndgs.opts.settings.numpktchannels, SND_MAXPKTPLAYERS);
}

// The platform's record rounded up so that the player record after it is aligned.
int sndpktPlatformBytes() {
    // Rounds up to a multiple of 16: an overhead of 9700 becomes 9712. The player record is
    // aligned only if the caller's memory is.
    return (SNDPLATFORM_packetoverhead() + 15) & ~15;
}

// Channels whose queues a player keeps: the format's, one before a start.
int sndpktChannels(const SNDPKTPLAYER& p) {
    return std::clamp<int>(p.format.channels, 1, SND_MAXCHANNELS);
}

// Kind 1 carries a packet's data pointer to release, kind 0 a frame count. A full queue is
// delivered on the spot to make room, so callbacks can run inside a driver fetch or frame report.
void sndpktQueue(u16 kind, int player, uintptr_t value) {
    if (sndpps.count >= SND_PKTCALLBACKS) SNDPKTPLAYI_flushcallbackdata();
    sndpps.queue[sndpps.count++] = SNDPKTCALLBACK{kind, static_cast<u16>(player), value};
}

// With count packets already dealt with, true means that every channel has also fetched the next
// one. The slowest channel decides: fetched counts of 3 and 2 pass for a count of 1 but not for 2.
bool sndpktAllAbove(const SNDPKTPLAYER& p, s32 count) {
    for (int c = 0; c < sndpktChannels(p); c++)
        if (p.fetched[c] <= count) return false;
    return true;
}

} // namespace

SNDPKTPLAYER* SNDPKTPLAYI_player(int player) {
    if (player < 0 || player >= SND_MAXPKTPLAYERS) return nullptr;
    return sndpps.players[player];
}

// Finds the player by the slot its handle resolves to, so a voice whose handle has ended matches
// nothing.
int SNDPKTPLAYI_voicetopackethandle(int voice) {
    for (int i = 0; i < SND_MAXPKTPLAYERS; i++) {
        const SNDPKTPLAYER* p = sndpps.players[i];
        if (p != nullptr && p->handle >= 0 && SNDVOICEI_get(p->handle) == voice) return i;
    }
    return -1;
}

int SNDPKTPLAY_overhead(int packets) {
    return packets * static_cast<int>(sizeof(SNDPKTDESC)) + static_cast<int>(sizeof(SNDPKTPLAYER)) +
           sndpktPlatformBytes();
}

// The memory holds the platform's record, then the player, then as many descriptors as fit. It
// stays the caller's and must last until destroy. The player is entered in sndpps only after the
// platform has accepted it, so a failed create leaves the slot free.
int SNDPKTPLAY_create(SNDPKTRELEASEFN release, SNDPKTFRAMESFN frames, void* user, void* memory, int size) {
    SNDSYS_entercritical();
    int player = -1;
    for (int i = 0; i < sndpktPlayerCount() && player < 0; i++)
        if (sndpps.players[i] == nullptr) player = i;
    if (player < 0) {
        SNDSYS_leavecritical();
        return SND_ERR_NOVOICE;
    }
    // The size test comes before the platform call, so the platform is not given a block too small
    // for its own record and the player's.
    if (memory == nullptr || size < SNDPKTPLAY_overhead(1) || SNDPLATFORM_packetplaycreate(player, memory) < 0) {
        SNDSYS_leavecritical();
        return SND_ERR_NOMEMORY;
    }
    u8* at = static_cast<u8*>(memory) + sndpktPlatformBytes();
    auto* p = reinterpret_cast<SNDPKTPLAYER*>(at);
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    p->ring = reinterpret_cast<SNDPKTDESC*>(at + sizeof(SNDPKTPLAYER));
    const int capacity = (size - sndpktPlatformBytes() - static_cast<int>(sizeof(SNDPKTPLAYER))) /
                         static_cast<int>(sizeof(SNDPKTDESC));
    p->capacity = static_cast<u16>(std::min(capacity, 0xFFFF));
    p->handle = -1;
    p->memory = memory;
    p->release = release;
    p->frames = frames;
    p->user = user;
    sndpps.players[player] = p;
    SNDSYS_leavecritical();
    return player;
}

// Returns the voice handle, or a negative error that is also kept in p->handle, where the other
// methods read any negative value as no voice.
int SNDPKTPLAY_start(int player, SNDSAMPLEFORMAT* format, SNDSAMPLEATTR* attr, SNDPLAYOPTS* opts) {
    SNDPKTPLAYER* p = SNDPKTPLAYI_player(player);
    if (p == nullptr) return SND_ERR_BADHANDLE;
    // A player has one voice. A start while one plays (a stream whose waiting format change was
    // taken back by a header of the playing format) stops it first: once its handle is replaced
    // nothing could stop it, and it would go on decoding packets whose memory its owner takes back.
    if (p->handle >= 0) {
        SNDstop(p->handle);
        SNDPKTPLAYI_flushcallbackdata();
    }
    // The player owns the channel blocks passed in attr and frees them at stop or here. A block
    // handed in again must be kept, as it is about to be stored as the new one.
    for (int c = 0; c < SND_MAXCHANNELS; c++)
        if (p->chanblock[c] != nullptr && std::find(std::begin(attr->chanblock), std::end(attr->chanblock),
                                                    p->chanblock[c]) == std::end(attr->chanblock))
            SNDMEMI_free(p->chanblock[c]);
    // Sets the ring back to empty. Packets submitted before this point are forgotten, so
    // submitting belongs after start.
    p->nextseq = 0;
    p->released = 0;
    p->begun = 0;
    p->releasepos = 0;
    p->writepos = 0;
    p->framesqueued = 0;
    p->framesoutstanding = 0;
    p->format = *format;
    for (int c = 0; c < SND_MAXCHANNELS; c++) {
        p->fetched[c] = 0;
        p->readpos[c] = 0;
        p->queued[c] = 0;
        p->chanblock[c] = attr->chanblock[c];
    }
    const int channels = format->channels;
    p->handle = SND_ERR_NOVOICE;
    if (channels < 1 || channels > SND_MAXCHANNELS) {
        OSReport("SNDPKTPLAY_start: player %d: %d channels, 1 to 6 allowed\n", player, channels);
        return p->handle;
    }

    int cursor = 0;
    // Tries the render modes in table order until one has both a free voice and the platform's
    // consent. Each failure overwrites p->handle, so when none works the caller sees the error of
    // the last mode tried.
    for (int mode; (mode = SNDI_validrendermodeflags(&cursor, attr->renderflags, channels)) != 0;) {
        int first, end;
        SNDI_voicerange(mode, &first, &end);
        int handle = -1;
        const int slot = SNDVOICEI_alloc(channels, kPacketPriority, &handle, first, end);
        if (slot < 0) {
            p->handle = SND_ERR_NOVOICE;
            continue;
        }
        p->handle = handle;
        CHANPUB& c = sndgs.chanpub[slot];
        // Picks the channel with the highest voice slot, for example index 1 for slots 4 and 9.
        // Frame reports count from this channel alone, so stereo does not count its frames twice.
        p->highchan = 0;
        for (int k = 1; k < channels; k++)
            if (c.chan[k] > c.chan[p->highchan]) p->highchan = static_cast<u16>(k);

        c.panazimuth = 0;
        c.azimuth = static_cast<u16>(opts->azoffset);
        c.elevation = opts->elevation;
        c.bank = -1;
        c.patch = 0;
        c.pitchcents = static_cast<s16>(attr->word0);
        c.pitchmult = opts->pitchmult;
        c.passthrough = static_cast<s16>(opts->timemult);
        c.linearpitch = 0;
        c.ramplevel = opts->volume << 16;
        c.ramptarget = c.ramplevel;
        c.rampstep = 0;
        // No envelope table is followed: the level stands at full 127, in 16.16 form, with a step
        // of 0 and a countdown that holds.
        c.envpoints = nullptr;
        c.envlevel = 127 << 16;
        c.envstep = 0;
        c.envcountdown = SND_ENVHOLD;
        c.envcount = 1;
        c.envindex = 0;
        c.velocity = attr->level;
        c.bend = opts->pan;
        c.patchsend = attr->send;
        c.optsend = opts->send1;
        c.fxrequest = static_cast<s8>(opts->send2);
        c.groupkey = 0;
        c.lastofgroup = 0;
        c.bendrange = static_cast<s16>(attr->coarse * 100);
        c.volmod = nullptr;
        c.pitchmod = nullptr;
        c.volmodlen = 0;
        c.pitchmodlen = 0;
        c.refa = nullptr;
        c.refb = nullptr;
        for (int k = 0; k < SND_MAXCHANNELS; k++)
            c.chanazimuth[k] = static_cast<u16>(attr->chanazimuth[k]);
        c.samplecount = 0;
        c.loop = -1;
        c.samplerate = format->samplerate;
        c.codec = format->codec;
        c.numchannels = static_cast<u8>(channels);
        c.rendermode = static_cast<u16>(mode);
        // The master's record holds the play's controls; the other channels get just the fields
        // that describe the sample and the mode.
        for (int k = 1; k < channels; k++) {
            CHANPUB& other = sndgs.chanpub[c.chan[k]];
            other.bank = -1;
            other.samplerate = c.samplerate;
            other.codec = c.codec;
            other.numchannels = c.numchannels;
            other.rendermode = c.rendermode;
            other.loop = -1;
        }

        // These work from the channel record, so they must follow the assignments above and come
        // before the platform starts the voice.
        iSNDcalcpitch(slot);
        iSNDcalcvol(slot);
        SNDI_calcfxlevel(0, slot);
        const int r = SNDPLATFORM_packetplay(player, slot, opts->timemult, opts->spare, opts->lowpass, opts->highpass,
                                             format, attr);
        if (r < 0) {
            // The channels were already allocated for this mode. They must go back before the next
            // mode allocates its own.
            for (int k = channels - 1; k >= 0; k--)
                SNDVOICEI_free(c.chan[k]);
            p->handle = r;
            continue;
        }
        break;
    }
    return p->handle;
}

int SNDPKTPLAY_submit(int player, const SNDPACKET* packet) {
    SNDPKTPLAYER* p = SNDPKTPLAYI_player(player);
    if (p == nullptr || packet == nullptr) return SND_ERR_BADHANDLE;
    const int channels = sndpktChannels(*p);
    // One descriptor stays spare, because a packet fetched by all channels is still read at its
    // release, one fetch later. A ring of 8 therefore takes 7 waiting packets; an eighth would
    // overwrite that descriptor.
    for (int c = 0; c < channels; c++)
        if (p->queued[c] + 1 >= p->capacity) return SND_ERR_FULL;
    SNDPKTDESC& d = p->ring[p->writepos];
    d.seq = p->nextseq;
    d.frames2 = packet->frames2;
    for (int c = 0; c < SND_MAXCHANNELS; c++) {
        d.data[c] = packet->data[c];
        d.bytes[c] = packet->bytes[c];
    }
    for (int c = 0; c < channels; c++)
        p->queued[c]++;
    // The low bit of frames2 is the continuation flag and the rest is the frame count: 961 means
    // 480 frames with the flag set.
    p->framesqueued += static_cast<s32>(packet->frames2 >> 1);
    p->writepos = static_cast<u16>((p->writepos + 1) % p->capacity);
    return p->nextseq++;
}

int SNDPKTPLAY_submitspace(int player) {
    const SNDPKTPLAYER* p = SNDPKTPLAYI_player(player);
    if (p == nullptr) return SND_ERR_BADHANDLE;
    int most = 0;
    for (int c = 0; c < sndpktChannels(*p); c++)
        most = std::max<int>(most, p->queued[c]);
    // The fullest channel queue sets the limit, as in submit: with capacity 8 and queues of 3 and
    // 5, 2 more packets fit.
    return p->capacity - most - 1;
}

int SNDPKTPLAY_framesoutstanding(int player) {
    const SNDPKTPLAYER* p = SNDPKTPLAYI_player(player);
    if (p == nullptr) return SND_ERR_BADHANDLE;
    // Adds the frames of packets some channel has yet to fetch to those fetched by all but not yet
    // reported played.
    return p->framesqueued + p->framesoutstanding;
}

int SNDPKTPLAY_purge() {
    return SND_ERR_NOTSUPPORTED;
}

int SNDPKTPLAY_stop(int player) {
    SNDPKTPLAYER* p = SNDPKTPLAYI_player(player);
    if (p == nullptr) return SND_ERR_BADHANDLE;
    if (p->handle >= 0) SNDstop(p->handle);
    // Delivers the callbacks still waiting, those of other players included, before the handle and
    // blocks are given up.
    SNDPKTPLAYI_flushcallbackdata();
    p->handle = -1;
    for (void*& block : p->chanblock) {
        SNDMEMI_free(block);
        // Cleared so that a later start or stop does not free the block again.
        block = nullptr;
    }
    return 0;
}

// Does not stop the voice or free the caller's memory. Callbacks still queued for this player are
// dropped at the next flush, since its entry is gone.
int SNDPKTPLAY_destroy(int player) {
    if (SNDPKTPLAYI_player(player) == nullptr) return SND_ERR_BADHANDLE;
    SNDPLATFORM_packetplaydestroy(player);
    sndpps.players[player] = nullptr;
    return 0;
}

// --- driver side ------------------------------------------------------------------------------

void* SNDPKTPLAYI_get(int player, int channel, int* frames, int* continuation, u32* bytes) {
    SNDPKTPLAYER* p = SNDPKTPLAYI_player(player);
    if (p == nullptr || channel < 0 || channel >= sndpktChannels(*p) || p->capacity == 0) return nullptr;
    // A packet is released on the first fetch after every channel has taken it, not when it is
    // handed out. The check precedes the empty-queue test so that the last packet is released even
    // when nothing follows it.
    if (sndpktAllAbove(*p, p->released)) {
        if (p->release)
            sndpktQueue(1, player, reinterpret_cast<uintptr_t>(p->ring[p->releasepos].data[0]));
        p->releasepos = static_cast<u16>((p->releasepos + 1) % p->capacity);
        p->released++;
    }
    if (p->queued[channel] == 0) return nullptr;
    const SNDPKTDESC& d = p->ring[p->readpos[channel]];
    const int n = static_cast<int>(d.frames2 >> 1);
    if (frames) *frames = n;
    if (continuation) *continuation = static_cast<int>(d.frames2 & 1);
    if (bytes) *bytes = d.bytes[channel];
    p->readpos[channel] = static_cast<u16>((p->readpos[channel] + 1) % p->capacity);
    p->fetched[channel]++;
    p->queued[channel]--;
    // True just when the slowest channel takes the packet, so n is that packet's count and its
    // frames move from queued to outstanding once, whatever the number of channels.
    if (sndpktAllAbove(*p, p->begun)) {
        p->begun++;
        p->framesqueued -= n;
        p->framesoutstanding += n;
    }
    // A packet without data for this channel gives SNDPKT_NODATA, because a null return already
    // means that no packet is waiting.
    return d.data[channel] != nullptr ? d.data[channel] : SNDPKT_NODATA;
}

void SNDPKTPLAYI_freeframes(int player, int channel, int frames) {
    SNDPKTPLAYER* p = SNDPKTPLAYI_player(player);
    if (p == nullptr || channel != p->highchan) return;
    p->framesoutstanding -= frames;
    if (p->frames) sndpktQueue(0, player, static_cast<uintptr_t>(static_cast<u32>(frames)));
}

void SNDPKTPLAYI_flushcallbackdata() {
    // Taken out first: a callback may stop a player, which delivers the queue again.
    SNDPKTCALLBACK records[SND_PKTCALLBACKS];
    const int n = sndpps.count;
    std::copy(sndpps.queue, sndpps.queue + n, records);
    sndpps.count = 0;
    for (int i = 0; i < n; i++) {
        const SNDPKTCALLBACK& r = records[i];
        // Looked up again for each record, as an earlier callback may have destroyed the player.
        const SNDPKTPLAYER* p = SNDPKTPLAYI_player(r.player);
        if (p == nullptr) continue;
        if (r.kind == 1 && p->release)
            p->release(reinterpret_cast<void*>(r.value), p->user);
        else if (r.kind == 0 && p->frames)
            p->frames(r.player, static_cast<int>(static_cast<u32>(r.value)), p->user);
    }
}
