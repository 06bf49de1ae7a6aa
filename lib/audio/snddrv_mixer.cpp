// The DSP voice mixer: per AX voice the wanted input volume and nine bus volumes, written into the
// voice record with 10 ms ramps from the 100 Hz service; and the four-speaker balance table.
#include "lib/audio/snddrv.h"

#include <cmath>

// Keeps a wanted, a current and a settling volume per bus for the AX voices and moves the voice
// records from one to the other in short ramps. The setters just store targets and raise change
// bits in the mode; SNDDRV_DSPMixerUpdate, run periodically, turns those bits into writes and
// settles the ramp on its next pass. A starting voice is the exception: SNDDRV_DSPMixerInitChannel
// writes its record at once. SNDDRV_DSPMixerInit has to come first, because numoutputchannels
// decides whether panning uses the balance table or the caller's gains. The table itself is built
// during static initialisation.
SNDDRVMIXCHANNEL __MIXChannel[SNDDRV_MIXCHANNELS];
int numoutputchannels = 0;
// Indexed by the high byte of an azimuth; the columns are front left, front right, rear left, rear
// right. Both the software gains and the DSP panning read it, so a change here moves both kinds of
// voice.
u16 SNDDRV_dolbypl2balances[256][4];

namespace {

// This table and kRampBit are indexed by AXBus, so their order must follow that enumeration.
constexpr u32 kAddBit[AX_BUS_COUNT] = {AX_MIX_MAIN_L, AX_MIX_MAIN_R, AX_MIX_MAIN_S,
                                       AX_MIX_AUXA_L, AX_MIX_AUXA_R, AX_MIX_AUXA_S,
                                       AX_MIX_AUXB_L, AX_MIX_AUXB_R, AX_MIX_AUXB_S};
// Buses that share a ramp bit start ramping together; one that should hold still relies on its
// delta being 0.
constexpr u32 kRampBit[AX_BUS_COUNT] = {AX_MIX_MAIN_RAMP,    AX_MIX_MAIN_RAMP,    AX_MIX_MAIN_RAMP,
                                        AX_MIX_AUXA_LR_RAMP, AX_MIX_AUXA_LR_RAMP, AX_MIX_AUXA_S_RAMP,
                                        AX_MIX_AUXB_LR_RAMP, AX_MIX_AUXB_LR_RAMP, AX_MIX_AUXB_S_RAMP};

// The equal-power fade S(u), u = 0..64: S(u)^2 + S(64 - u)^2 = 32768^2 to within rounding.
constexpr u16 kFade[65] = {
    0,     1232,  2408,  3529,  4599,  5623,  6603,  7542,  8443,  9308,  10141, 10942, 11714,
    12459, 13179, 13875, 14549, 15202, 15835, 16450, 17047, 17628, 18194, 18745, 19283, 19807,
    20320, 20820, 21310, 21789, 22259, 22719, 23170, 23612, 24047, 24473, 24891, 25302, 25706,
    26103, 26493, 26876, 27252, 27621, 27984, 28339, 28687, 29028, 29360, 29685, 30000, 30306,
    30602, 30886, 31159, 31417, 31661, 31888, 32095, 32281, 32443, 32577, 32679, 32744, 32767};

// s x num / |(16061, 28561)|: the rear pair's share of a fade.
u16 snddrvScale(int s, int num) {
    // For example, s = 23170 with num = 16061 gives 11357, and with num = 28561 gives 20196;
    // together they carry the same power as 23170 alone.
    return static_cast<u16>(std::lround(static_cast<double>(s) * num / std::hypot(16061.0, 28561.0)));
}

// Entry e: front arc 224-255 and 0-31, right 32-95, rear 96-159, left 160-223.
const bool s_balancesBuilt = [] {
    const double psi0 = std::atan2(16061.0, 28561.0);
    const double radius = std::hypot(16061.0, 28561.0); // the rear pair's full gain
    const double quarter = std::acos(0.0);
    for (int e = 0; e < 256; e++) {
        u16* g = SNDDRV_dolbypl2balances[e]; // front left, front right, rear left, rear right
        g[0] = g[1] = g[2] = g[3] = 0;
        if (e >= 224 || e < 32) {
            // Counts from the left end of the arc across the wrap at 256: entry 224 gives u = 0,
            // fully left, and entry 0 gives u = 32, with 23170 on both front speakers.
            const int u = (e - 224 + 256) % 256;
            g[0] = e == 224 ? 32768 : kFade[64 - u];
            g[1] = kFade[u];
        } else if (e < 96) {
            const int u = e - 32;
            g[1] = kFade[64 - u];
            g[2] = snddrvScale(kFade[u], 16061);
            g[3] = snddrvScale(kFade[u], 28561);
        } else if (e < 160) {
            const int u = e - 96;
            const double phi = std::atan2(static_cast<double>(kFade[u]), static_cast<double>(kFade[64 - u]));
            // Turns the rear pair from the split where the right arc ends to its mirror image
            // where the left arc begins, so there is no jump between arcs. Entry 96 gives rear
            // left 16061 and rear right 28561, and entry 128 gives 23170 on both.
            const double psi = psi0 + phi * (quarter - 2 * psi0) / quarter;
            g[2] = static_cast<u16>(std::lround(radius * std::sin(psi)));
            g[3] = static_cast<u16>(std::lround(radius * std::cos(psi)));
        } else {
            const int u = e - 160;
            g[0] = kFade[u];
            g[2] = snddrvScale(kFade[64 - u], 28561);
            g[3] = snddrvScale(kFade[64 - u], 16061);
        }
    }
    return true;
}();

u16 snddrvGain(float g) {
    // Cuts the fraction off and clamps to 16 bits: 0.7071068 becomes 23169, and a gain above 1.0
    // passes until it reaches 0xFFFF.
    const int v = static_cast<int>(g * 32767.0f);
    return static_cast<u16>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

} // namespace

// The voice's index picks its record in the static array. A null voice or an index beyond the
// array gives null, on which the functions below return without doing anything.
SNDDRVMIXCHANNEL* SNDDRV_DSPMixerChannel(const _AXVPB* voice) {
    if (voice == nullptr || voice->index >= SNDDRV_MIXCHANNELS) return nullptr;
    return &__MIXChannel[voice->index];
}

void SNDDRV_DSPMixerResetChannel(SNDDRVMIXCHANNEL* m) {
    m->mode = SNDDRVMIX_MIXCHANGE | SNDDRVMIX_INPUTCHANGE;
    m->input = 0;
    m->inputcurrent = 0;
    for (u16& v : m->current)
        v = 0;
}

void SNDDRV_DSPMixerInit(int speakers) {
    (void)s_balancesBuilt;
    for (SNDDRVMIXCHANNEL& m : __MIXChannel) {
        m.voice = nullptr;
        SNDDRV_DSPMixerResetChannel(&m);
    }
    // SNDPLATFORM_init sets this again later, because a request for three speakers ends up as
    // four.
    numoutputchannels = speakers;
}

// Starts a voice at its wanted volumes instead of fading it in: the usual setters fill the
// targets, which are copied to current and written with deltas of 0. The mode is overwritten
// before the setters run, because they add the change bit that makes the next update write the mix
// again.
void SNDDRV_DSPMixerInitChannel(_AXVPB* voice, unsigned mode, int input, unsigned short auxA, unsigned short,
                                float* gains, unsigned short azimuth, int lfe) {
    SNDDRVMIXCHANNEL* m = SNDDRV_DSPMixerChannel(voice);
    if (m == nullptr) return;
    m->voice = voice;
    m->mode = mode & SNDDRVMIX_MUTE;
    m->input = static_cast<u32>(input);
    SNDDRV_DSPMixerSetAuxBus(voice, auxA, 1);
    m->current[AX_BUS_AUXA_L] = m->target[AX_BUS_AUXA_L];
    m->current[AX_BUS_AUXA_R] = m->target[AX_BUS_AUXA_R];
    m->current[AX_BUS_AUXA_S] = m->target[AX_BUS_AUXA_S];
    SNDDRV_DSPMixerSetPan(voice, gains, azimuth, lfe);
    for (AXBus b : {AX_BUS_MAIN_L, AX_BUS_MAIN_R, AX_BUS_AUXB_L, AX_BUS_AUXB_R, AX_BUS_AUXB_S})
        m->current[b] = m->target[b];
    for (u32 b = 0; b < AX_BUS_COUNT; b++)
        m->settle[b] = m->target[b];
    // A muted voice starts at 0 while m->input still remembers the wanted volume.
    m->inputcurrent = (m->mode & SNDDRVMIX_MUTE) ? 0 : static_cast<u16>(m->input);
    m->inputtarget = m->inputcurrent;

    // All at once, so the DSP never takes half a set of volumes.
    const BOOL level = OSDisableInterrupts();
    voice->input.volume = m->inputcurrent;
    voice->input.delta = 0;
    u32 ctrl = numoutputchannels == 4 ? AX_MIX_FOUR_SPEAKER : 0;
    for (u32 b = 0; b < AX_BUS_COUNT; b++) {
        voice->mix[b].volume = m->current[b];
        voice->mix[b].delta = 0;
        if (m->current[b] != 0) ctrl |= kAddBit[b];
    }
    voice->mixerCtrl = ctrl;
    // The sync bits tell AX which parts of the voice record have changed and must be taken over.
    voice->sync |= AX_SYNC_INPUT_VOLUME | AX_SYNC_MIX | AX_SYNC_MIXER_CTRL;
    OSRestoreInterrupts(level);
}

void SNDDRV_DSPMixerReleaseChannel(_AXVPB* voice) {
    SNDDRVMIXCHANNEL* m = SNDDRV_DSPMixerChannel(voice);
    // Stops SNDDRV_DSPMixerUpdate from writing to a voice that has been given up.
    if (m) m->voice = nullptr;
}

void SNDDRV_DSPMixerSetVol(_AXVPB* voice, int input) {
    SNDDRVMIXCHANNEL* m = SNDDRV_DSPMixerChannel(voice);
    if (m == nullptr) return;
    m->input = static_cast<u32>(input);
    m->mode |= SNDDRVMIX_INPUTCHANGE;
}

// With four speakers the gains are ignored and the azimuth decides: 0x4000 reads entry 64, giving
// main right 23170, rear left 11357 and rear right 20196, with auxiliary B carrying the rear pair.
// Otherwise the azimuth is ignored and gains[0] is right, gains[1] left.
void SNDDRV_DSPMixerSetPan(_AXVPB* voice, float* gains, unsigned short azimuth, int lfe) {
    SNDDRVMIXCHANNEL* m = SNDDRV_DSPMixerChannel(voice);
    if (m == nullptr) return;
    if (numoutputchannels == 4) {
        if (lfe) {
            m->target[AX_BUS_MAIN_L] = m->target[AX_BUS_MAIN_R] = 0;
            m->target[AX_BUS_AUXB_L] = m->target[AX_BUS_AUXB_R] = 0;
        } else {
            const u16* g = SNDDRV_dolbypl2balances[azimuth >> 8];
            m->target[AX_BUS_MAIN_L] = g[0];
            m->target[AX_BUS_MAIN_R] = g[1];
            m->target[AX_BUS_AUXB_L] = g[2];
            m->target[AX_BUS_AUXB_R] = g[3];
        }
    } else {
        m->target[AX_BUS_MAIN_R] = snddrvGain(gains[0]);
        m->target[AX_BUS_MAIN_L] = snddrvGain(gains[1]);
    }
    m->mode |= SNDDRVMIX_MIXCHANGE;
}

void SNDDRV_DSPMixerSetAuxBus(_AXVPB* voice, unsigned short level, int bus) {
    SNDDRVMIXCHANNEL* m = SNDDRV_DSPMixerChannel(voice);
    if (m == nullptr) return;
    if (bus == 1) {
        m->target[AX_BUS_AUXA_L] = m->target[AX_BUS_AUXA_R] = level;
        // With four speakers the surround buses take the effects level too, while auxiliary B left
        // and right are left to the rear pair.
        if (numoutputchannels == 4) m->target[AX_BUS_AUXA_S] = m->target[AX_BUS_AUXB_S] = level;
    } else if (bus == 2) {
        m->target[AX_BUS_AUXB_L] = m->target[AX_BUS_AUXB_R] = level;
        if (numoutputchannels == 3) m->target[AX_BUS_AUXB_S] = level;
    }
    m->mode |= SNDDRVMIX_MIXCHANGE;
}

void SNDDRV_DSPMixerUpdate() {
    for (SNDDRVMIXCHANNEL& m : __MIXChannel) {
        if (m.voice == nullptr) continue;
        bool writeInput = false, writeMix = false;
        // Settling is handled before new changes, because a change raises the settle bit for the
        // pass after it; in the other order that bit would be used up in the same pass.
        if (m.mode & SNDDRVMIX_INPUTSETTLE) {
            m.mode &= ~SNDDRVMIX_INPUTSETTLE;
            m.inputcurrent = m.inputtarget;
            writeInput = true;
        }
        if (m.mode & SNDDRVMIX_INPUTCHANGE) {
            m.inputtarget = (m.mode & SNDDRVMIX_MUTE) ? 0 : static_cast<u16>(m.input & 0xFFFF);
            m.mode = (m.mode & ~SNDDRVMIX_INPUTCHANGE) | SNDDRVMIX_INPUTSETTLE;
            writeInput = true;
        }
        if (m.mode & SNDDRVMIX_MIXSETTLE) {
            // Where the last ramp went: a change since then ramps on from there.
            for (u32 b = 0; b < AX_BUS_COUNT; b++)
                m.current[b] = m.settle[b];
            m.mode &= ~SNDDRVMIX_MIXSETTLE;
            writeMix = true;
        }
        if (m.mode & SNDDRVMIX_MIXCHANGE) {
            m.mode = (m.mode & ~SNDDRVMIX_MIXCHANGE) | SNDDRVMIX_MIXSETTLE;
            writeMix = true;
        }
        _AXVPB* v = m.voice;
        if (writeInput) {
            // The input never ramps.
            v->input.volume = m.inputtarget;
            v->input.delta = 0;
            v->sync |= AX_SYNC_INPUT_VOLUME;
        }
        if (writeMix) {
            u32 ctrl = numoutputchannels == 4 ? AX_MIX_FOUR_SPEAKER : 0;
            for (u32 b = 0; b < AX_BUS_COUNT; b++) {
                // One 10 ms service period at 32 kHz: 320 samples.
                const int delta = (static_cast<int>(m.target[b]) - static_cast<int>(m.current[b])) / 320;
                v->mix[b].volume = m.current[b];
                // From 0 to 32767 the step is 102, which reaches 32640 after 320 samples. The
                // settle pass then writes the exact 32767 with a delta of 0; without it the ramp
                // would run on. A difference below 320 gives no ramp and jumps at the settle pass.
                v->mix[b].delta = static_cast<s16>(delta);
                // If the target drops from 16000 to 8000 during a ramp, the next pass starts at
                // 16000 with a step of -25.
                m.settle[b] = m.target[b];
                if (m.current[b] != 0) ctrl |= kAddBit[b];
                if (delta != 0) ctrl |= kRampBit[b];
            }
            v->mixerCtrl = ctrl;
            v->sync |= AX_SYNC_MIX | AX_SYNC_MIXER_CTRL;
        }
    }
}
