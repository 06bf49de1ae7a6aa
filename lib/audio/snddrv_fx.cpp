// Speaker placement (per-channel speaker gains from the slot's azimuth, its channel layout and the
// speaker count, with downmix rows for 4-, 5- and 6-channel sources) and the effects buses.
#include "lib/audio/snddrv.h"

#include <algorithm>

namespace {

// {azimuth offset, gain (32767 = 1.0)} per source channel.
constexpr s16 kDownmixRows[7][SND_MAXCHANNELS][2] = {
    {{0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}},        // default
    {{0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 0}},            // 5.1 to 5.0
    {{0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 0}},            // 5.1 to 4.0
    {{-0x2000, 32767}, {0, 32767}, {0x2000, 32767}, {0x2000, 32767}, {-0x2000, 32767}, {0, 0}}, // 5.1 to 2.0
    {{0x2000, 32767}, {0, 32767}, {-0x2000, 32767}, {0x6000, 32767}, {-0x6000, 32767}, {0, 0}}, // 5.1 to 1.0
    {{-0x2000, 32767}, {0x2000, 32767}, {0x2000, 32767}, {-0x2000, 32767}, {0, 0}, {0, 0}},     // 4.0 to 2.0
    {{0x2000, 32767}, {-0x2000, 32767}, {0x6000, 32767}, {-0x6000, 32767}, {0, 0}, {0, 0}},     // 4.0 to 1.0
};

// Brings the 16-bit scale to fractions: 32767 becomes 1.0, and a table value of 23170 becomes
// about 0.707.
constexpr float kOneOver32767 = 1.0f / 32767.0f;

// Four-speaker gains of a software voice from the balance entry: front right, rear right, rear
// left, front left.
void snddrvBalanceGains(int azimuth, float* gains) {
    // The high byte of the azimuth picks the entry. The mask wraps negative angles, so -0x4000
    // becomes 0xC000 and reads entry 192. The table stores front left first, hence the reordering
    // below.
    const u16* b = SNDDRV_dolbypl2balances[(azimuth & 0xFFFF) >> 8];
    gains[0] = b[1] * kOneOver32767;
    gains[1] = b[3] * kOneOver32767;
    gains[2] = b[2] * kOneOver32767;
    gains[3] = b[0] * kOneOver32767;
}

} // namespace

// SNDPLATFORM_set3dpos reads the copy held in snddrv, so this has to run before a sound is placed,
// and again after snddrv is replaced.
void SNDDOWNMIX_inittables() {
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < SND_MAXCHANNELS; c++)
            for (int k = 0; k < 2; k++)
                snddrv.downmix[r][c][k] = kDownmixRows[r][c][k];
}

// Works out speaker gains for the slot's channels, scales them by the downmix row, then passes
// them on: software slots through SNDPLATFORM_setvol, DSP slots through SNDDRV_DSPMixerSetPan. The
// gains live in the channel's own SNDDRVCHAN, found through c.chan, so the channels of a sound
// need not sit in neighbouring slots.
void SNDPLATFORM_set3dpos(int slot) {
    CHANPUB& c = sndgs.chanpub[slot];
    const int S = SNDDRV_speakers();
    const int C = std::min(std::clamp<int>(c.numchannels, 1, SND_MAXCHANNELS), SNDDRV_channels(c));
    if (C == 0) return;
    const bool dsp = SNDDRV_isdsp(slot);
    auto chan = [&](int i) -> SNDDRVCHAN& { return snddrv.chan[c.chan[i]]; };

    if (S == 1) {
        for (int i = 0; i < C; i++) {
            float* g = chan(i).gains;
            // One speaker is served by two equal outputs at 0.7071, whose powers add up to 0.5 +
            // 0.5 = 1. The sixth channel of a 6-channel source is silenced.
            const float v = C == 6 && i == 5 ? 0.0f : 0.7071068f;
            g[0] = g[1] = v;
            if (dsp && chan(i).voice) SNDDRV_DSPMixerSetPan(chan(i).voice, g, c.azimuth, i > 4);
        }
        if (!dsp) SNDPLATFORM_setvol(slot);
        return;
    }

    int row = 0;
    if (C == 5 || C == 6) row = S == 4 ? 1 : (S == 2 ? 3 : 0);
    else if (C == 4 && S == 2) row = 5;

    u16 az[SND_MAXCHANNELS] = {};
    if (C == 1) {
        if (S == 2) SNDI_aztospkrvol(c.azimuth, chan(0).gains);
        else if (S == 4 && !dsp) snddrvBalanceGains(c.azimuth, chan(0).gains);
    } else {
        for (int i = 0; i < C; i++) {
            // The cast wraps the sum within a full turn: 0x1000 with an offset of -0x2000 becomes
            // 0xF000.
            az[i] = static_cast<u16>(c.chanazimuth[i] + snddrv.downmix[row][i][0]);
            // A DSP voice on four speakers gets no gains here, because SNDDRV_DSPMixerSetPan looks
            // its volumes up from the azimuth.
            if (S == 2) SNDI_aztospkrvol(az[i], chan(i).gains);
            else if (S == 4 && !dsp) snddrvBalanceGains(az[i], chan(i).gains);
        }
    }

    for (int i = 0; i < C; i++)
        for (int j = 0; j < S && j < 6; j++)
            chan(i).gains[j] *= kOneOver32767 * snddrv.downmix[row][i][1];

    if (!dsp) {
        SNDPLATFORM_setvol(slot);
        return;
    }
    for (int i = 0; i < C; i++) {
        if (chan(i).voice == nullptr) continue;
        // az stays 0 for a one-channel sound, which therefore has to pan by the slot's own
        // azimuth.
        const u16 pan = S == 4 && C > 1 && i <= 4 ? az[i] : c.azimuth;
        SNDDRV_DSPMixerSetPan(chan(i).voice, chan(i).gains, pan, i > 4);
    }
}

// DSP channels take the level as a whole number on the auxiliary A send; software channels take it
// as a fraction of 32767 on the given bus. The sixth channel sends nothing.
int SNDPLATFORM_setfxlevel(int slot, int bus) {
    const CHANPUB& c = sndgs.chanpub[slot];
    const bool dsp = SNDDRV_isdsp(slot);
    if (!dsp && !SNDDRV_issoftware(slot)) return SND_ERR_NOTSUPPORTED;
    const float level = c.volscale * static_cast<float>(c.fxlevel);
    const int C = SNDDRV_channels(c);
    for (int i = 0; i < C; i++) {
        const float l = i >= 5 ? 0.0f : level;
        if (dsp) {
            if (snddrv.chan[c.chan[i]].voice)
                SNDDRV_DSPMixerSetAuxBus(snddrv.chan[c.chan[i]].voice, static_cast<u16>(static_cast<int>(l)), 1);
        } else if (snddrv.mixeractive) {
            // Mixer voices are numbered from 0 behind the DSP slots: with 40 DSP voices, slot 43
            // is mixer voice 3.
            SNDMIX_setwetgain(c.chan[i] - sndgs.opts.settings.numdspvoices, bus, l * kOneOver32767);
        }
    }
    return 0;
}

// --- effects buses ------------------------------------------------------------------------------

int SNDCTRLI_fxbustoplayloc(int flags) {
    int location = 0;
    if (flags & 0x10) location |= SND_FXLOC_A;
    if (flags & 0x08) location |= SND_FXLOC_B;
    return location;
}

int SNDfxinitbus(int flags, int level, int type, int param, void* data) {
    // With neither bus named, both are set up. The low three bits survive: flags 2 become 0x1fa,
    // still index 2.
    if ((flags & 0x18) == 0) flags |= 0x1f8;
    const int index = flags & 7;
    if (flags & 0x10) {
        sndgs.fxbus[0].type = static_cast<s16>(type);
        sndgs.fxbus[0].param = param;
        sndgs.fxbus[0].data = data;
        // The bus fields must be filled before this call, since it leads to SNDDRV_setfx, which
        // reads them.
        SNDPLATFORM_fxinit(index, SND_FXLOC_A);
    }
    if (flags & 0x08) {
        sndgs.fxbus[1].type = static_cast<s16>(type);
        sndgs.fxbus[1].param = param;
        sndgs.fxbus[1].data = data;
        SNDPLATFORM_fxinit(index, SND_FXLOC_B);
    }
    SNDfxmasterlevel(flags, type == 0 ? 0 : level);
    return 0;
}

int SNDfxmasterlevel(int flags, int level) {
    if ((flags & 0x18) == 0) flags |= 0x18;
    const int index = flags & 7;
    if (flags & 0x10) sndgs.fxbus[0].masterlevel = static_cast<s8>(level);
    if (flags & 0x08) sndgs.fxbus[1].masterlevel = static_cast<s8>(level);
    SNDSYS_entercritical();
    // Sends the stored request of the slots through SNDfxlevel again, so their effects levels are
    // recalculated after the master level has changed. SNDfxlevel enters the critical section a
    // second time, so the sections must nest.
    if (sndgs.chanpub != nullptr)
        for (int s = 0; s < sndgs.numvoices; s++)
            SNDfxlevel(sndgs.chanpub[s].handle, index, sndgs.chanpub[s].fxrequest);
    SNDSYS_leavecritical();
    return 0;
}

int SNDfxlevel(int handle, int bus, int level) {
    SNDSYS_entercritical();
    const int slot = SNDVOICEI_get(handle);
    if (slot >= 0) {
        int it = -1;
        for (int s; (s = iSNDpatchkey(slot, &it)) >= 0;) {
            sndgs.chanpub[s].fxrequest = static_cast<s8>(level);
            SNDI_calcfxlevel(bus, s);
            SNDPLATFORM_setfxlevel(s, bus);
        }
    }
    SNDSYS_leavecritical();
    return slot;
}

// The reverb belongs to the software mixer, so the mixer is started here even when no software
// voice needs it. SNDPLATFORM_restore calls the stored hook at shut-down.
int SNDPLATFORM_fxinit(int index, int) {
    snddrv.fxrestore = SNDDRV_setfx;
    if (!snddrv.mixeractive) SNDDRV_initmixer();
    SNDDRV_setfx(index);
    return 0;
}

void SNDDRV_setfx(int) {
    SNDSYS_entercritical();
    if (sndgs.fxbus[0].type == 1)
        MIX_initreverb(SNDDRV_OUTPUTRATE, sndgs.fxbus[0].data, sndgs.fxbus[0].param);
    else
        MIX_restorereverb();
    SNDSYS_leavecritical();
}
