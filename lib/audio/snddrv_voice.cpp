// DSP and software voices: AX voice acquisition and release, timbre start, stop, volume and pitch,
// the play position, placing a bank's timbres, and the platform's 100 Hz service.
#include "lib/audio/snddrv.h"
#include "lib/audio/sndpktplay.h"
#include "lib/audio/sndutil.h"

#include <algorithm>
#include <cstring>

namespace {

// Plays sounds on two kinds of voice: slots that SNDDRV_isdsp accepts get AX voices, and the rest
// go to the software mixer, whose voice number is the slot minus numdspvoices. A sound is steered
// through its master slot, whose chan list names the slot of each channel. Starting a DSP sound
// records its base address, acquires the AX voices, sets gains and pitch, then fills in addresses
// and sets the voices running. Releases go through SNDDRV_freeaxvoice, which can postpone the AX
// free. iSNDserve, run periodically, feeds packet rings, ends finished one-shots and then carries
// out the postponed frees.
constexpr u32 kAdpcmFrameNibbles = 16;
constexpr u32 kAdpcmFrameSamples = 14;

int snddrvChannels(const CHANPUB& c) {
    return SNDDRV_channels(c);
}

// The nibble of sample `s` counted from the start of ADPCM data (frame headers skipped).
u32 snddrvAdpcmNibble(u32 s) {
    // Each 16-nibble frame opens with 2 header nibbles. Sample 13 is nibble 0 + 2 + 13 = 15, the
    // last of frame 0, and sample 14 is 16 + 2 + 0 = 18, just past the next header.
    return s / kAdpcmFrameSamples * kAdpcmFrameNibbles + 2 + s % kAdpcmFrameSamples;
}

// The sample at nibble `n` from the start of ADPCM data; header nibbles count as the frame's first.
u32 snddrvAdpcmSample(u32 n) {
    const u32 within = n % kAdpcmFrameNibbles;
    // Nibble 18 gives 14 + (2 - 2) = sample 14. Header nibbles 16 and 17 give 14 as well, because
    // without the test the unsigned subtraction would wrap.
    return n / kAdpcmFrameNibbles * kAdpcmFrameSamples + (within < 2 ? 0 : within - 2);
}

// Bytes of a channel's data for `count` samples of the codec.
u64 snddrvChannelBytes(int codec, s32 count) {
    if (count <= 0) return 0;
    // A partly filled frame still takes its whole 8 bytes: 15 samples give 28 / 14 = 2 frames, so
    // 16 bytes.
    if (codec == SND_CODEC_DSPADPCM) return (static_cast<u64>(count) + 13) / 14 * 8;
    return static_cast<u64>(count) * 2;
}

void snddrvReleaseSlot(int slot) {
    // The bounds come first so that an unused entry of -1 never indexes chanpub. A slot whose
    // state is already 0 is passed over.
    if (slot >= 0 && slot < sndgs.numvoices && sndgs.chanpub[slot].state != 0) SNDVOICEI_free(slot);
}

// The bytes of main memory a software timbre may read from `data` on: the image of the bank the
// slot plays from (its header, where software sample data lies); 0 when the data is not a held
// bank's image.
u32 snddrvImageBytes(const CHANPUB& c, const void* data) {
    if (sndgs.banks == nullptr || c.bank < 0 || c.bank >= sndgs.opts.settings.maxbanks) return 0;
    const SNDBANKSLOT& b = sndgs.banks[c.bank];
    // Only the exact start of the image matches. A pointer into its middle gives 0, which
    // SNDPLATFORM_playtimbre turns into a refusal.
    return b.image == data ? b.bytes : 0;
}

// A pointer `offset` bytes into an image of `bytes` bytes and what is left after it; the image's
// start and 0 bytes when the offset lies outside.
u8* snddrvInside(u8* image, u32 bytes, s64 offset, int* left) {
    // An offset equal to the size is accepted and gives a one-past-the-end pointer with 0 bytes
    // left, so the caller must go by the count and not by the pointer.
    if (offset < 0 || offset > static_cast<s64>(bytes)) {
        *left = 0;
        return image;
    }
    *left = static_cast<int>(std::min<s64>(static_cast<s64>(bytes) - offset, 0x7fffffff));
    return image + offset;
}

} // namespace

// The channels of a master slot: its channel list up to the first unused entry.
int SNDDRV_channels(const CHANPUB& c) {
    int n = 0;
    // The first entry outside 0 to numvoices - 1 ends the list, so the used entries must be packed
    // at the front.
    while (n < SND_MAXCHANNELS && c.chan[n] >= 0 && c.chan[n] < sndgs.numvoices)
        n++;
    return n;
}

// --- AX voices ----------------------------------------------------------------------------------

int SNDDRV_axpriority(int slotPriority) {
    // Slot priority 60 becomes 20, and 101 is mapped straight to 31. Priorities 0 to 2 divide to 0
    // and are raised to 1, AX's lowest priority for a voice in use.
    int priority = slotPriority == 101 ? 31 : slotPriority / 3;
    if (priority == 0) priority = 1;
    if (priority > 31) priority = 30;
    return priority;
}

// All or nothing: it returns 1 with a voice on every channel, or 0 after giving back the voices it
// got and releasing the slots of all the sound's channels.
int SNDDRV_allocateaxvoice(int slot) {
    CHANPUB& c = sndgs.chanpub[slot];
    // The volume is cut to a whole number from 0 to 127 when volscale lies in 0 to 1. Full scale
    // then reaches the mixer as 127 * 258 = 32766, just inside a signed 16-bit value.
    const int vol = static_cast<int>(c.volscale * 127.0f);
    const int fx = static_cast<int>(c.volscale * static_cast<float>(c.fxlevel));
    const int channels = snddrvChannels(c);
    const int priority = SNDDRV_axpriority(c.priority);
    for (int i = 0; i < channels; i++) {
        const int ch = c.chan[i];
        SNDDRVCHAN& d = snddrv.chan[ch];
        if (d.droppending) {
            // Its old voice waits for the next 100 Hz pass; free it now so it is not lost.
            AXFreeVoice(d.voice);
            // The flag and the count change together. SNDDRV_freenextframe stops as soon as the
            // count is 0, so a wrong count would leave voices unfreed.
            d.droppending = 0;
            snddrv.droppendingcount--;
            d.voice = nullptr;
        }
        // The channel number travels as the voice's user data, which is how
        // SNDDRV_callbackdropvoice finds the channel when AX takes the voice away.
        d.voice = AXAcquireVoice(static_cast<u32>(priority), SNDDRV_callbackdropvoice, static_cast<u32>(ch));
        if (d.voice == nullptr) {
            d.isfree = 1;
            // Starts at the failing channel itself: it has no voice to free, but its slot must be
            // released like the earlier ones.
            for (int k = i; k >= 0; k--) {
                SNDDRVCHAN& e = snddrv.chan[c.chan[k]];
                if (e.voice) {
                    AXFreeVoice(e.voice);
                    e.isfree = 1;
                    e.voice = nullptr;
                }
                snddrvReleaseSlot(c.chan[k]);
            }
            // The later channels' slots go too: a packet voice whose acquisition failed is never
            // stopped through its (now dead) handle, and would keep them for ever.
            for (int k = i + 1; k < channels; k++)
                snddrvReleaseSlot(c.chan[k]);
            return 0;
        }
        d.isfree = 0;
        SNDI_aztospkrvol(c.azimuth, d.gains);
        // The sixth channel onwards gets no effects send, whatever the slot's fxlevel.
        const int send = i >= 5 ? 0 : fx;
        SNDDRV_DSPMixerInitChannel(d.voice, 0, static_cast<int>(vol * 258.0), static_cast<u16>(send), 0, d.gains,
                                   c.azimuth, i > 4);
    }
    return 1;
}

// When AX takes one voice, the whole sound ends. The taken voice is only forgotten (mode 1), while
// its sister channels still hold theirs and are marked for a later free (mode 2).
void SNDDRV_callbackdropvoice(_AXVPB* voice) {
    const int ch = static_cast<int>(voice->userData);
    if (ch < 0 || ch >= sndgs.numvoices || sndgs.chanpub == nullptr) return;
    // A master of -1 means the slot is its own master, so the channel list is read from the slot
    // itself.
    const int master = sndgs.chanpub[ch].master == -1 ? ch : sndgs.chanpub[ch].master;
    const CHANPUB& m = sndgs.chanpub[master];
    for (int k = 0; k < snddrvChannels(m); k++) {
        const int c = m.chan[k];
        if (c < 0 || snddrv.chan[c].voice == nullptr) continue;
        SNDDRV_freeaxvoice(c, snddrv.chan[c].voice == voice ? 1 : 2);
        snddrv.chan[c].started = 0;
    }
}

// Mode 0 frees the AX voice at once, mode 2 leaves it for SNDDRV_freenextframe, and any other mode
// just forgets the pointer because AX has already taken the voice. In each mode the voice leaves
// the DSP mixer first, while its pointer is still held, and the slot is released.
void SNDDRV_freeaxvoice(int ch, int mode) {
    SNDDRVCHAN& d = snddrv.chan[ch];
    if (d.voice) SNDDRV_DSPMixerReleaseChannel(d.voice);
    // In mode 2 the voice pointer outlives this call. The -1 makes SNDPLATFORM_getcurframe answer
    // 0 and keeps iSNDserve from treating the voice as a finished sample.
    d.base = -1;
    snddrvReleaseSlot(ch);
    if (mode == 0) {
        if (d.voice) AXFreeVoice(d.voice);
        d.voice = nullptr;
    } else if (mode == 2) {
        // isfree is set at the end of every call, so a second mode 2 call on the same channel
        // cannot raise the count twice.
        if (!d.isfree && d.voice && !d.droppending) {
            d.droppending = 1;
            snddrv.droppendingcount++;
        }
    } else {
        // AX can take a voice that is still waiting for its postponed free. It must then leave the
        // count, and its pointer is cleared so that the later pass does not free it.
        if (d.droppending) {
            d.droppending = 0;
            snddrv.droppendingcount--;
        }
        d.voice = nullptr;
    }
    d.isfree = 1;
}

// Carries out the frees that mode 2 postponed. The pending count ends the scan early, so a pass
// with nothing waiting looks at no channel.
void SNDDRV_freenextframe() {
    for (int i = 0; i < SNDDRV_MAXDSPVOICES && snddrv.droppendingcount != 0; i++) {
        SNDDRVCHAN& d = snddrv.chan[i];
        if (!d.droppending) continue;
        AXFreeVoice(d.voice);
        d.droppending = 0;
        snddrv.droppendingcount--;
        d.voice = nullptr;
    }
}

// --- bank timbres -------------------------------------------------------------------------------

int SNDPLATFORM_asyncresolvetimbre(SNDIPATCHHEADER* h, char* bankbase, int* firstoffset) {
    // The first timbre placed sets the origin for the rest of the bank, so the caller must pass
    // the same firstoffset variable for each of them and start it at 0.
    if (*firstoffset == 0) *firstoffset = h->chanoffset[0];
    if (h->relocation != nullptr) {
        // The address is the bank's base plus the distance from the first timbre: with a first
        // offset of 0x400, a timbre at 0xC00 lands at base + 0x800. It is stored big-endian, as
        // SNDPLATFORM_playtimbre reads it back.
        const u32 address = static_cast<u32>(reinterpret_cast<uintptr_t>(bankbase)) +
                            static_cast<u32>(h->chanoffset[0]) - static_cast<u32>(*firstoffset);
        store_be_u32(h->relocation, address);
    }
    return 0;
}

// Uses the same origin rule as SNDPLATFORM_asyncresolvetimbre but writes nothing back, so it tests
// the very range that function will address.
int SNDPLATFORM_checktimbre(const SNDIPATCHHEADER* h, int firstoffset, unsigned blockbytes) {
    const int first = firstoffset == 0 ? h->chanoffset[0] : firstoffset;
    const s64 start = static_cast<s64>(h->chanoffset[0]) - first;
    const u64 channel = snddrvChannelBytes(h->codec, h->samplecount);
    // Channels follow channel 0 at a stride of one channel's data.
    const u64 stride = h->codec == SND_CODEC_DSPADPCM ? channel : static_cast<u64>(h->samplecount) * 2;
    // Two ADPCM channels of 28 samples take 16 + 16 = 32 bytes. A channel count of 0 is taken as
    // 1, since otherwise the cast would turn -1 into a huge factor.
    const u64 bytes = stride * static_cast<u64>(std::max<int>(h->channels, 1) - 1) + channel;
    // A timbre with no relocation field is refused because playback reads its audio-memory address
    // from there. The sign of start is tested before the cast to unsigned.
    if (h->relocation == nullptr || start < 0 || static_cast<u64>(start) + bytes > blockbytes ||
        (h->codec != SND_CODEC_DSPADPCM && h->codec != SND_CODEC_PCM16)) {
        OSReport("SNDPLATFORM_checktimbre: a DSP timbre (codec %d, %d samples, %d channels at offset %lld) does not "
                 "fit its bank's %u bytes of audio memory; refused\n",
                 h->codec, h->samplecount, h->channels, static_cast<long long>(start), blockbytes);
        return SND_ERR_REFUSED;
    }
    return 0;
}

// --- play ---------------------------------------------------------------------------------------

int SNDPLATFORM_playtimbre(SNDIPATCHHEADER* h, void* data, int slot, int timemult, int, int lowpass, int highpass) {
    CHANPUB& c = sndgs.chanpub[slot];
    // These must be in the slot before SNDPLATFORM_setpitch runs further down, since it works out
    // the ratio from c.samplerate.
    c.samplerate = h->samplerate;
    c.samplecount = h->samplecount;
    c.numchannels = static_cast<u8>(h->channels);
    const int channels = snddrvChannels(c);
    const int dsp = sndgs.opts.settings.numdspvoices;

    if (!SNDDRV_isdsp(slot)) {
        if (!snddrv.mixeractive || MIXplayinitfn == nullptr || MIXplayfn == nullptr) return SND_ERR_NOVOICE;
        u8* base = static_cast<u8*>(data);
        const u32 imageBytes = snddrvImageBytes(c, data);
        if (imageBytes == 0) {
            OSReport("SNDPLATFORM_playtimbre: slot %d: a software timbre reads its data from its bank's image, and "
                     "bank %d holds no image there\n",
                     slot, c.bank);
            return SND_ERR_NOVOICE;
        }
        for (int k = 0; k < channels; k++) {
            int dataBytes = 0, loopBytes = 0;
            // Offsets count from the start of the image, and every channel's loop section is
            // relative to channel 0's data. An offset outside the image reaches the mixer as 0
            // readable bytes.
            u8* at = snddrvInside(base, imageBytes, h->chanoffset[k], &dataBytes);
            u8* loopAt = snddrvInside(base, imageBytes, static_cast<s64>(h->chanoffset[0]) + h->loopsection[k],
                                      &loopBytes);
            const int r = MIXplayinitfn(c.chan[k] - dsp, h->codec, 1, at, loopAt, const_cast<u8*>(h->chanblock[k]),
                                        channels, h->samplecount, h->loopstart, h->loopend, dataBytes, loopBytes,
                                        static_cast<s8>(h->revision), k, h->chanblocklen[k]);
            if (r < 0) {
                // The channels set up before the failing one are stopped again, so no part of the
                // sound stays behind in the mixer.
                for (int j = k - 1; j >= 0; j--)
                    if (MIXstopfn) MIXstopfn(c.chan[j] - dsp);
                return SND_ERR_NOVOICE;
            }
        }
        SNDPLATFORM_setpitch(slot);
        SNDPLATFORM_set3dpos(slot);
        SNDPLATFORM_setfxlevel(slot, 0);
        SNDPLATFORM_timemult(slot, timemult);
        SNDPLATFORM_lowpass(slot, lowpass);
        SNDPLATFORM_highpass(slot, highpass);
        // Starting is a separate loop, run once every channel is set up and all controls are
        // applied, so a failure on a later channel cannot leave an earlier one sounding.
        for (int k = 0; k < channels; k++)
            MIXplayfn(c.chan[k] - dsp);
        return 0;
    }

    const bool adpcm = h->codec == SND_CODEC_DSPADPCM;
    // A count of 0 or less has to go here: count - 1 below would wrap to a huge end sample.
    if (h->relocation == nullptr || (!adpcm && h->codec != SND_CODEC_PCM16) || h->samplecount <= 0) {
        OSReport("SNDPLATFORM_playtimbre: slot %d: a DSP timbre needs codec 0x12 or 7, samples and an audio-memory "
                 "address\n",
                 slot);
        return SND_ERR_NOVOICE;
    }
    const bool looped = h->loopend > 0;
    const u32 address = load_be_u32(h->relocation);
    const u32 count = static_cast<u32>(h->samplecount);
    // Both ends are inclusive. A one-shot of 28 samples ends at sample 27, which is nibble 16 + 2
    // + 13 = 31, the last of its second frame.
    const u32 endSample = looped ? static_cast<u32>(h->loopend) : count - 1;
    const u32 loopSample = looped ? static_cast<u32>(std::max(h->loopstart, 0)) : 0;
    // AX addresses count nibbles for ADPCM and 16-bit samples for PCM, so stride and base use
    // those units. Fifteen ADPCM samples fill 2 frames, a stride of 32, and byte address 0x1000
    // becomes 0x2000, or 0x800 for PCM.
    const u32 stride = adpcm ? (count + 13) / 14 * kAdpcmFrameNibbles : count;
    const u32 base = adpcm ? address * 2 : address / 2;

    // Only the master slot's base is written. The play position and the end-of-sound test in
    // iSNDserve both work from it.
    snddrv.chan[slot].base = static_cast<s32>(base);
    if (!SNDDRV_allocateaxvoice(slot)) {
        snddrv.chan[slot].base = -1;
        return SND_ERR_NOVOICE;
    }
    // These come after the allocation because they act on the AX voices; SNDPLATFORM_setpitch, for
    // one, reports an error for a channel without a voice.
    SNDPLATFORM_set3dpos(slot);
    SNDPLATFORM_setvol(slot);
    SNDPLATFORM_setpitch(slot);
    SNDPLATFORM_setfxlevel(slot, 0);

    for (int k = 0; k < channels; k++) {
        SNDDRVCHAN& d = snddrv.chan[c.chan[k]];
        if (d.voice == nullptr) continue;
        const u32 chanBase = base + static_cast<u32>(k) * stride;
        AXVoiceAddress a{};
        a.looping = looped ? 1 : 0;
        a.format = adpcm ? AX_FORMAT_ADPCM : AX_FORMAT_PCM16;
        // Exact inclusive addresses: the end is the last sample itself, inside its frame, and the
        // loop starts at its first sample. An end short of it would drop the sound's last samples
        // and shorten every pass of a loop (whose end the patch gives inclusive, as software voices
        // play it), putting a seam into every loop made to join without one.
        a.currentAddress = adpcm ? chanBase + snddrvAdpcmNibble(0) : chanBase;
        a.endAddress = adpcm ? chanBase + snddrvAdpcmNibble(endSample) : chanBase + endSample;
        a.loopAddress = adpcm ? chanBase + snddrvAdpcmNibble(loopSample) : chanBase + loopSample;
        AXVoiceAdpcm coefs{};
        coefs.gain = adpcm ? 0 : 0x800;
        if (adpcm && h->chandataA[k] != nullptr) {
            // The block holds 16 big-endian coefficients in bytes 0 to 31, with the first frame's
            // predictor and scale right behind them at byte 32.
            for (int i = 0; i < 16; i++)
                coefs.coefs[i] = static_cast<s16>(load_be_u16(h->chandataA[k] + 2 * i));
            coefs.predScale = load_be_u16(h->chandataA[k] + 32);
        }
        AXVoiceAdpcmLoop loop{};
        // ADPCM decodes each sample from the two before it, so a jump back needs the predictor,
        // scale and two history samples that belong to the loop start.
        if (adpcm && looped && h->chandataB[k] != nullptr) {
            loop.predScale = load_be_u16(h->chandataB[k]);
            loop.y1 = static_cast<s16>(load_be_u16(h->chandataB[k] + 2));
            loop.y2 = static_cast<s16>(load_be_u16(h->chandataB[k] + 4));
        }
        AXSetVoiceSrcType(d.voice, AX_SRC_LINEAR);
        AXSetVoiceAdpcm(d.voice, &coefs);
        AXSetVoiceAdpcmLoop(d.voice, &loop);
        AXSetVoiceAddr(d.voice, &a);
        // The voice is set running last, when its format, coefficients and addresses are in place.
        // Running earlier, it could fetch from whatever address it held before.
        AXSetVoiceState(d.voice, AX_VOICE_RUN);
        d.started = 1;
    }
    return 0;
}

// Releases every channel of the sound. A missing AX voice makes the result SND_ERR_BADHANDLE but
// does not end the loop, so the other channels are still freed.
int SNDPLATFORM_stop(int slot) {
    CHANPUB& c = sndgs.chanpub[slot];
    const int channels = snddrvChannels(c);
    const int dsp = sndgs.opts.settings.numdspvoices;
    if (SNDDRV_issoftware(slot) && !SNDDRV_isdsp(slot)) {
        for (int k = 0; k < channels; k++) {
            if (MIXstopfn && snddrv.mixeractive) MIXstopfn(c.chan[k] - dsp);
            snddrvReleaseSlot(c.chan[k]);
        }
        return 0;
    }
    SNDDRVCHAN& master = snddrv.chan[slot];
    // A packet voice lets go of its ring first: an owner of -1 makes iSNDserve pass over the
    // packet channel from then on.
    if (master.pktchan >= 0) {
        if (master.pktchan < SNDDRV_MAXPKTCHANNELS && snddrv.pktchan[master.pktchan])
            snddrv.pktchan[master.pktchan]->owner = -1;
        master.pktchan = -1;
    }
    int result = 0;
    for (int k = 0; k < channels; k++) {
        const int ch = c.chan[k];
        SNDDRVCHAN& d = snddrv.chan[ch];
        if (d.voice == nullptr) {
            // No AX voice (dropped, or never had one): the slot is freed all the same.
            snddrvReleaseSlot(ch);
            result = SND_ERR_BADHANDLE;
            continue;
        }
        AXSetVoiceState(d.voice, AX_VOICE_STOP);
        if (d.started) {
            SNDDRV_freeaxvoice(ch, 0);
            d.started = 0;
        } else {
            SNDDRV_freeaxvoice(ch, 0);
        }
    }
    return result;
}

// --- volume, pitch and software-only controls ---------------------------------------------------

int SNDPLATFORM_setvol(int slot) {
    const CHANPUB& c = sndgs.chanpub[slot];
    const int channels = snddrvChannels(c);
    if (SNDDRV_isdsp(slot)) {
        // The slot's volume scale already holds velocity, ramp, envelope and master level.
        const int input = static_cast<int>(c.volscale * 127.0f * 258.0f);
        for (int k = 0; k < channels; k++) {
            _AXVPB* v = snddrv.chan[c.chan[k]].voice;
            if (v) SNDDRV_DSPMixerSetVol(v, input);
        }
        return 0;
    }
    if (!SNDDRV_issoftware(slot) || !snddrv.mixeractive) return 0;
    const int dsp = sndgs.opts.settings.numdspvoices;
    // A speaker count of 1 still sets two output gains.
    const int outputs = SNDDRV_speakers() == 1 ? 2 : SNDDRV_speakers();
    for (int k = 0; k < channels; k++) {
        const SNDDRVCHAN& d = snddrv.chan[c.chan[k]];
        // The two factors of 127 cancel, leaving volume times speaker gain: 0.5 with a gain of 0.8
        // gives 0.4.
        for (int j = 0; j < outputs && j < 6; j++)
            SNDMIX_setdrygain(c.chan[k] - dsp, j, c.volscale * 127.0f * (1.0f / 127.0f) * d.gains[j]);
    }
    return 0;
}

int SNDPLATFORM_setpitch(int slot) {
    const CHANPUB& c = sndgs.chanpub[slot];
    const int channels = snddrvChannels(c);
    if (SNDDRV_isdsp(slot)) {
        // 4096 stands for 1.0 in both factors. A sample at half the output rate gives 2048, and
        // pitchsent 8192 doubles that to 4096, a ratio of 1.0. The 64-bit type keeps the products
        // from overflowing.
        const s64 r = (static_cast<s64>(c.samplerate) * 4096 / SNDDRV_OUTPUTRATE) * c.pitchsent / 4096;
        int result = 0;
        for (int k = 0; k < channels; k++) {
            _AXVPB* v = snddrv.chan[c.chan[k]].voice;
            if (v == nullptr) {
                result = SND_ERR_BADHANDLE;
                continue;
            }
            AXSetVoiceSrcRatio(v, static_cast<f32>(r) / 4096.0f);
        }
        return result;
    }
    if (SNDDRV_issoftware(slot) && snddrv.mixeractive && MIXsetpitchfn) {
        // The mixer takes a finer scale: at the output rate with pitchsent 4096 this is 32768 *
        // 4096 / 2048 = 65536.
        const s64 p = (static_cast<s64>(c.samplerate) * 32768 / SNDDRV_OUTPUTRATE) * c.pitchsent / 2048;
        for (int k = 0; k < channels; k++)
            MIXsetpitchfn(c.chan[k] - sndgs.opts.settings.numdspvoices, static_cast<int>(p));
    }
    return 0;
}

// Applies to software voices only. A DSP slot or an inactive mixer also returns 0, so the result
// does not tell whether anything changed.
int SNDPLATFORM_timemult(int slot, int mult) {
    if (!SNDDRV_issoftware(slot) || SNDDRV_isdsp(slot) || !snddrv.mixeractive) return 0;
    const CHANPUB& c = sndgs.chanpub[slot];
    for (int k = 0; k < snddrvChannels(c); k++)
        MIX_settimemult(c.chan[k] - sndgs.opts.settings.numdspvoices, mult);
    return 0;
}

void SNDPLATFORM_lowpass(int slot, int hz) {
    if (!SNDDRV_issoftware(slot) || SNDDRV_isdsp(slot) || !snddrv.mixeractive) return;
    const CHANPUB& c = sndgs.chanpub[slot];
    // The mixer wants a fraction of 16000 Hz: 4000 becomes 0.25.
    for (int k = 0; k < snddrvChannels(c); k++)
        MIX_setlowpass(c.chan[k] - sndgs.opts.settings.numdspvoices, static_cast<float>(hz) / 16000.0f);
}

// Unlike the low-pass setting, the value goes to the mixer unscaled.
void SNDPLATFORM_highpass(int slot, int value) {
    if (!SNDDRV_issoftware(slot) || SNDDRV_isdsp(slot) || !snddrv.mixeractive) return;
    const CHANPUB& c = sndgs.chanpub[slot];
    for (int k = 0; k < snddrvChannels(c); k++)
        MIX_sethighpass(c.chan[k] - sndgs.opts.settings.numdspvoices, value);
}

// A DSP slot is answered with an error because the filter can only run in the software mixer. An
// inactive mixer is not an error.
int SNDPLATFORM_filteradd(int slot, SNDFILTERDEF* def) {
    if (!SNDDRV_issoftware(slot) || SNDDRV_isdsp(slot)) return SND_ERR_NOTIME;
    if (!snddrv.mixeractive) return 0;
    const CHANPUB& c = sndgs.chanpub[slot];
    for (int k = 0; k < snddrvChannels(c); k++)
        MIX_filteradd(c.chan[k] - sndgs.opts.settings.numdspvoices, k, def);
    return 0;
}

int SNDPLATFORM_getcurframe(int slot) {
    if (!SNDDRV_isdsp(slot)) {
        if (!snddrv.mixeractive) return SND_ERR_BADHANDLE;
        return MIX_getframe(slot - sndgs.opts.settings.numdspvoices);
    }
    const SNDDRVCHAN& d = snddrv.chan[slot];
    if (d.voice == nullptr) return SND_ERR_BADHANDLE;
    if (d.base < 0) return 0; // packet voices play a ring, not a sample
    // Position and base are in the same unit, nibbles or samples, so only ADPCM needs converting:
    // offset 18 is sample 14. A looped sound's position falls back with each pass.
    const u32 offset = d.voice->currentAddress - static_cast<u32>(d.base);
    return static_cast<int>(sndgs.chanpub[slot].codec == SND_CODEC_DSPADPCM ? snddrvAdpcmSample(offset) : offset);
}

// --- the platform's 100 Hz service ----------------------------------------------------------------

void iSNDserve() {
    for (int p = 0; p < SNDDRV_MAXPKTCHANNELS; p++) {
        SNDDRVPKTCHAN* pc = snddrv.pktchan[p];
        if (pc == nullptr || pc->owner < 0) continue;
        CHANPUB& owner = sndgs.chanpub[pc->owner];
        if (pc->countdown >= 0) {
            pc->countdown--;
            // A countdown of 0 starts the voices in this pass and 1 in the next. It then rests at
            // -1, so the start is done once.
            if (pc->countdown < 0) {
                SNDPLATFORM_setpitch(pc->owner);
                SNDPLATFORM_set3dpos(pc->owner);
                SNDPLATFORM_setvol(pc->owner);
                for (int k = 0; k < pc->channels; k++) {
                    SNDDRVCHAN& d = snddrv.chan[owner.chan[k]];
                    if (d.voice == nullptr) continue;
                    AXVoiceAdpcm coefs{};
                    coefs.gain = 0x800;
                    AXVoiceAdpcmLoop loop{};
                    AXVoiceAddress a{};
                    a.format = AX_FORMAT_PCM16;
                    a.looping = 1;
                    a.loopAddress = a.currentAddress = pc->ringaddr[k] / 2;
                    // The end is the last sample itself: 3070 / 2 = 1535 samples past the start,
                    // so the ring holds 1536 samples, or 3072 bytes, per channel.
                    a.endAddress = (pc->ringaddr[k] + 3070) / 2;
                    AXSetVoiceAdpcm(d.voice, &coefs);
                    AXSetVoiceAdpcmLoop(d.voice, &loop);
                    AXSetVoiceAddr(d.voice, &a);
                    AXSetVoiceState(d.voice, AX_VOICE_RUN);
                    d.started = 1;
                }
            }
        }
        const _AXVPB* first = snddrv.chan[owner.chan[0]].voice;
        if (first == nullptr) continue; // no AX voice: nothing plays the ring
        // The first channel's position speaks for all channels. Work is due only when it has
        // crossed into the other half since the last pass.
        const u8 second = first->currentAddress > pc->midpoint ? 1 : 0;
        if (second == pc->currenthalf) continue;
        // currenthalf still names the half just left, whose packets have been played. Their frames
        // are given back and the count cleared, so they are not released a second time.
        const u16 frames = pc->halfframes[pc->currenthalf];
        if (frames != 0) {
            for (int k = 0; k < pc->channels; k++)
                SNDPKTPLAYI_freeframes(p, k, frames);
            pc->halfframes[pc->currenthalf] = 0;
        }
        SNDDRV_fillbufwithpackets(p, pc, &owner);
        // Switched only after the refill, so SNDDRV_fillbufwithpackets runs while currenthalf is
        // still the half playback has left.
        pc->currenthalf = second;
    }
    SNDPKTPLAYI_flushcallbackdata();

    for (int s = 0; s < sndgs.opts.settings.numdspvoices && s < sndgs.numvoices; s++) {
        SNDDRVCHAN& d = snddrv.chan[s];
        // AX stops a one-shot by itself at its end address. A base below 0 marks a packet voice or
        // a released channel, neither of which ends this way.
        if (d.voice == nullptr || d.started != 1 || d.base < 0 || d.voice->state != AX_VOICE_STOP) continue;
        // The DSP stopped at the end of a one-shot: release every started channel of the sound.
        const CHANPUB& c = sndgs.chanpub[s];
        const int channels = snddrvChannels(c);
        s16 chans[SND_MAXCHANNELS];
        // The list is copied because releasing a channel frees its slot while the loop is still
        // walking the list.
        std::copy(c.chan, c.chan + SND_MAXCHANNELS, chans);
        for (int k = 0; k < channels; k++) {
            if (chans[k] < 0 || !snddrv.chan[chans[k]].started) continue;
            SNDDRV_freeaxvoice(chans[k], 0);
            snddrv.chan[chans[k]].started = 0;
        }
    }
    // Hands back the voices that drop callbacks left waiting, before the DSP mixer is updated for
    // this pass.
    SNDDRV_freenextframe();
    SNDDRV_DSPMixerUpdate();
}
