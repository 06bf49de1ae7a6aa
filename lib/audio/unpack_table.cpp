// The mixer's unpacker table and what the unpackers share: the packet source of a packet-fed
// voice, the release of consumed frames, the loop-point check.
#include "lib/audio/sndpktplay.h"
#include "lib/audio/unpack.h"

#include "platform/os/os.h"

namespace {

// Pairs a set-up function with the size of the state it works on. The two must match: each set-up
// function casts the mixer's memory to its own state type and writes all of it.
template <typename State> SNDUNPACKENTRY unpackEntry(SNDUNPACKSETUPFN setup) {
    return SNDUNPACKENTRY{setup, static_cast<s32>(sizeof(State))};
}

} // namespace

void MIXI_initunpack16() {
    // The column is the source kind, in the same order for each codec: 0 one-shot, 1 looped, 2
    // packets.
    SNDUNPACKENTRY* row = sndmix.unpack[SNDMIXI_codecrow(7)];
    row[0] = unpackEntry<UNPACKFSTATE>(SFILTER_unpackfinit);
    row[1] = unpackEntry<UNPACKLFSTATE>(SFILTER_unpacklfinit);
    row[2] = unpackEntry<UNPACKPFSTATE>(SFILTER_unpackpfinit);
}

void MIXI_initunpackxa() {
    SNDUNPACKENTRY* row = sndmix.unpack[SNDMIXI_codecrow(10)];
    row[0] = unpackEntry<UNPACKXAFSTATE>(SFILTER_unpackxafinit);
    row[1] = unpackEntry<UNPACKXALFSTATE>(SFILTER_unpackxalfinit);
    row[2] = unpackEntry<UNPACKXAPFSTATE>(SFILTER_unpackxapfinit);
}

void MIXI_initunpackql() {
    // Both codecs share the same three unpackers; the revision, not the codec number, tells them
    // apart where it matters.
    for (int codec : {4, 22}) {
        SNDUNPACKENTRY* row = sndmix.unpack[SNDMIXI_codecrow(codec)];
        row[0] = unpackEntry<UNPACKQLFSTATE>(SFILTER_unpackqlfinit);
        row[1] = unpackEntry<UNPACKQLLFSTATE>(SFILTER_unpackqllfinit);
        row[2] = unpackEntry<UNPACKQLPFSTATE>(SFILTER_unpackqlpfinit);
    }
}

bool SNDUNPACKI_packetsource(UNPACKPACKETSOURCE* source, int voice, const char* who) {
    // The packet player is looked up through the master voice, the channel through the voice
    // itself.
    source->pktchan = SNDPKTPLAYI_voicetopackethandle(SNDDRV_getmastervoice(voice));
    source->channel = SNDDRV_getsamplechan(voice);
    source->consumed = 0;
    if (source->pktchan < 0) {
        OSReport("%s: software voice %d is fed by no packet player; refused\n", who, voice);
        return false;
    }
    return true;
}

void SNDUNPACKI_release(UNPACKPACKETSOURCE* source) {
    if (source->consumed > 0) SNDPKTPLAYI_freeframes(source->pktchan, source->channel, source->consumed);
    // Clearing the count keeps the same frames from being freed twice.
    source->consumed = 0;
}

bool SNDUNPACKI_checkloop(const UNPACKINITPARAMS* p, const char* who) {
    // The end is inclusive, so it must be below the frame count: with 100 frames, 0 to 99 and 50
    // to 50 pass, 0 to 100 is refused. A sample of 0 frames can never loop.
    if (p->loopstart >= 0 && p->loopstart <= p->loopend && p->loopend < p->frames) return true;
    OSReport("%s: software voice %d: loop %d-%d does not fit %d frames; refused\n", who, p->voice,
             p->loopstart, p->loopend, p->frames);
    return false;
}
