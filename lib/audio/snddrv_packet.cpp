// Packet channels: a ring of two halves per channel in audio memory, filled from the packet player
// while the AX voices loop over it.
#include "lib/audio/snddrv.h"
#include "lib/audio/sndpktplay.h"

#include <algorithm>
#include <cstring>

// Streams packets through a ring in audio memory that DSP voices loop over, while software voices
// are handed to the software mixer and bypass the ring. The caller supplies a block of the size
// returned here; creation builds the channel's state in it, and destruction gives back the ring
// but leaves the block to the caller. Starting playback resets the state and queues silence for
// the first half. SNDDRV_fillbufwithpackets then stages one half at a time in main memory and
// posts it to the ring, carrying a partly used packet over to the next call.
int SNDPLATFORM_packetoverhead() {
    return static_cast<int>(sizeof(SNDDRVPKTCHAN));
}

int SNDPLATFORM_packetplaycreate(int pktchan, void* mem) {
    if (pktchan < 0 || pktchan >= SNDDRV_MAXPKTCHANNELS || mem == nullptr) return SND_ERR_NOVOICE;
    auto* pc = static_cast<SNDDRVPKTCHAN*>(mem);
    std::memset(static_cast<void*>(pc), 0, sizeof *pc);
    // If this fails the channel is not registered, so a later play on it is refused unless an
    // earlier creation left one in place.
    pc->ring = SNDPLATFORM_memalloc(2, SNDDRV_RINGAREABYTES);
    if (pc->ring == 0) return SND_ERR_NOVOICE;
    for (int k = 0; k < SND_MAXCHANNELS; k++) {
        pc->ringaddr[k] = pc->ring + static_cast<u32>(k) * SNDDRV_RINGBYTES;
        // Rounds up to a 32-byte boundary, which cache flushes and transfers to audio memory work
        // in: 0x1004 becomes 0x1020. The staging arrays need 31 spare bytes for this.
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(pc->staging[k]) + 31) & ~uintptr_t{31};
        pc->stagingptr[k] = reinterpret_cast<u8*>(aligned);
    }
    // The cleared block would say slot 0, which is a real slot; -1 stands for no owner.
    pc->owner = -1;
    snddrv.pktchan[pktchan] = pc;
    return 0;
}

int SNDPLATFORM_packetplaydestroy(int pktchan) {
    if (pktchan < 0 || pktchan >= SNDDRV_MAXPKTCHANNELS) return 0;
    SNDDRVPKTCHAN* pc = snddrv.pktchan[pktchan];
    if (pc != nullptr) {
        if (pc->ring != 0) SNDPLATFORM_memfree(2, pc->ring);
        pc->ring = 0;
        std::fill(std::begin(pc->ringaddr), std::end(pc->ringaddr), 0u);
        pc->owner = -1;
    }
    snddrv.pktchan[pktchan] = nullptr;
    return 0;
}

int SNDPLATFORM_packetplay(int pktchan, int slot, int timemult, int, int lowpass, int highpass,
                           SNDSAMPLEFORMAT* format, SNDSAMPLEATTR* attr) {
    CHANPUB& c = sndgs.chanpub[slot];
    c.samplecount = 0;
    c.samplerate = format->samplerate;
    c.numchannels = format->channels;
    const int channels = std::clamp<int>(format->channels, 1, SND_MAXCHANNELS);
    const int dsp = sndgs.opts.settings.numdspvoices;
    snddrv.chan[slot].pktchan = static_cast<s8>(pktchan);

    if (!SNDDRV_isdsp(slot)) {
        if (!snddrv.mixeractive || MIXplayinitfn == nullptr || MIXplayfn == nullptr) {
            snddrv.chan[slot].pktchan = -1;
            return SND_ERR_NOVOICE;
        }
        for (int k = 0; k < channels; k++) {
            if (MIXplayinitfn(c.chan[k] - dsp, c.codec, 0, nullptr, nullptr, attr->chanblock[k], channels, 0, -1, -1,
                              0, 0, static_cast<s8>(attr->streamflag), k,
                              attr->chanblock[k] ? attr->chanblocklen[k] : 0) < 0) {
                // If channel 2 cannot be set up, channels 1 and 0 are stopped again, so no
                // incomplete sound is left behind.
                for (int j = k - 1; j >= 0; j--)
                    if (MIXstopfn) MIXstopfn(c.chan[j] - dsp);
                snddrv.chan[slot].pktchan = -1;
                return SND_ERR_NOVOICE;
            }
        }
        SNDPLATFORM_setpitch(slot);
        SNDPLATFORM_set3dpos(slot);
        SNDPLATFORM_setvol(slot);
        SNDPLATFORM_setfxlevel(slot, 0);
        SNDPLATFORM_timemult(slot, timemult);
        SNDPLATFORM_lowpass(slot, lowpass);
        SNDPLATFORM_highpass(slot, highpass);
        // Starting comes last, once all channels are set up and have their pitch, placement and
        // volume.
        for (int k = 0; k < channels; k++)
            MIXplayfn(c.chan[k] - dsp);
        return 0;
    }

    SNDDRVPKTCHAN* pc = pktchan >= 0 && pktchan < SNDDRV_MAXPKTCHANNELS ? snddrv.pktchan[pktchan] : nullptr;
    if (pc == nullptr) {
        snddrv.chan[slot].pktchan = -1;
        return SND_ERR_NOVOICE;
    }
    pc->halfframes[0] = pc->halfframes[1] = 0;
    std::fill(std::begin(pc->packetdata), std::end(pc->packetdata), nullptr);
    pc->havepacket = false;
    pc->packetlength = 0;
    pc->packetposition = 0;
    pc->countdown = 2;
    // Silence is queued for half 0 below, so the first fill belongs in half 1.
    pc->currenthalf = 1;
    pc->channels = static_cast<u8>(channels);
    pc->owner = static_cast<s8>(slot);
    // The result is not tested: without AX voices the channel plays nothing and makes no AX calls.
    SNDDRV_allocateaxvoice(slot);
    for (int k = 0; k < channels; k++) {
        // The address, in 16-bit samples, of the last sample in the first half of channel 0's
        // ring. With 1536-byte halves the ring's last sample lies 3070 bytes in: a ring at 65536
        // runs from sample 32768 to 34303, and the midpoint is 33535.
        if (k == 0) pc->midpoint = ((pc->ringaddr[0] / 2) + ((pc->ringaddr[0] + 3070) / 2)) / 2;
        std::memset(pc->stagingptr[k], 0, SNDDRV_HALFBYTES);
        // The transfer reads main memory, not the cache, so the staged bytes must be flushed
        // before it is posted.
        DCFlushRange(pc->stagingptr[k], SNDDRV_HALFBYTES);
        SNDDRV_dmapost(ARQ_PRIORITY_HIGH, pc->stagingptr[k], pc->ringaddr[k], SNDDRV_HALFBYTES, -1);
        SNDDRVCHAN& d = snddrv.chan[c.chan[k]];
        if (d.voice == nullptr) continue;
        AXSetVoiceSrcType(d.voice, AX_SRC_LINEAR);
        d.started = 1;
    }
    return 0;
}

// Fills the half named by currenthalf, which it does not switch. A packet of 1000 frames is 2000
// bytes: 1536 go into this half and 464 wait for the next call, which then fetches another packet
// for the remaining 1072.
void SNDDRV_fillbufwithpackets(int pktchan, SNDDRVPKTCHAN* pc, CHANPUB*) {
    int remaining = SNDDRV_HALFBYTES;
    const int channels = std::clamp<int>(pc->channels, 1, SND_MAXCHANNELS);
    while (remaining > 0) {
        if (!pc->havepacket) {
            int frames = 0;
            for (int k = 0; k < channels; k++) {
                int f = 0, cont = 0;
                void* data = SNDPKTPLAYI_get(pktchan, k, &f, &cont);
                // Channel 0 sets the packet's length for the other channels, and its null means
                // that the queue has run dry.
                if (k == 0) frames = f;
                // A channel without data for this packet (-1) or without a packet plays silence.
                pc->packetdata[k] = data == SNDPKT_NODATA ? nullptr : static_cast<const u8*>(data);
                if (k == 0 && data == nullptr) {
                    pc->havepacket = false;
                    goto empty;
                }
            }
            pc->havepacket = true;
            pc->packetlength = frames * 2;
            pc->packetposition = 0;
        }
        {
            const int available = pc->packetlength - pc->packetposition;
            // A used-up packet, or one without frames, leads to the next one being fetched.
            if (available < 1) {
                pc->havepacket = false;
                continue;
            }
            const int n = std::min(available, remaining);
            // Added rather than set, because one half can hold pieces of several packets. Silence
            // from an empty queue is not counted.
            pc->halfframes[pc->currenthalf] = static_cast<u16>(pc->halfframes[pc->currenthalf] + n / 2);
            for (int k = 0; k < channels; k++) {
                u8* to = pc->stagingptr[k] + (SNDDRV_HALFBYTES - remaining);
                if (pc->packetdata[k] != nullptr)
                    std::memcpy(to, pc->packetdata[k] + pc->packetposition, static_cast<size_t>(n));
                else
                    std::memset(to, 0, static_cast<size_t>(n));
            }
            // The position is shared by the channels, so it moves on after the last of them has
            // been copied.
            pc->packetposition += n;
            remaining -= n;
        }
        continue;
    empty:
        // The queue is empty: silence for the rest of the half; the voice keeps playing. (Up to 1536
        // bytes: more than the 1280-byte zero buffer holds, so they are cleared, not copied from it.)
        for (int k = 0; k < channels; k++)
            std::memset(pc->stagingptr[k] + (SNDDRV_HALFBYTES - remaining), 0, static_cast<size_t>(remaining));
        break;
    }
    for (int k = 0; k < channels; k++) {
        DCFlushRange(pc->stagingptr[k], SNDDRV_HALFBYTES);
        SNDDRV_dmapost(ARQ_PRIORITY_HIGH, pc->stagingptr[k], pc->ringaddr[k] + pc->currenthalf * SNDDRV_HALFBYTES,
                       SNDDRV_HALFBYTES, -1);
    }
}
