// One slice of the software mixer: declicks, the gain ramp, every playing voice pulled and summed,
// the effects stage, and the conversion of each output channel.
#include "lib/audio/sndmix.h"

#include <algorithm>
#include <iterator>
#include <cstring>

int mixc(int n, const float* in, float* out, float gain) {
    for (int i = 0; i < n; i++)
        out[i] += in[i] * gain;
    return n;
}

// Joins two big-endian bytes and sign-extends through s16, without scaling: 0xFF, 0x38 becomes
// 0xFF38, which is -200.0.
int decode16x87(int n, const u8* in, float* out) {
    for (int i = 0; i < n; i++)
        out[i] = static_cast<float>(static_cast<s16>(static_cast<u16>(in[2 * i] << 8 | in[2 * i + 1])));
    return n;
}

// The first frame is already one step away from the old gain: from 0 to 1, frames 0 and 1 get 1/17
// and 2/17.
void MIXI_interpolatemix(int n, const float* in, float* out, float from, float to) {
    for (int i = 0; i < n; i++)
        out[i] += in[i] * (from + static_cast<float>(i + 1) * (to - from) / 17.0f);
}

// Adds a falling tail whose last frame is still value / 17, so the step to zero afterwards is
// small.
void MIXI_interpolateto0(float* out, float value) {
    for (int i = 0; i < SNDMIX_RAMPFRAMES; i++)
        out[i] += value * static_cast<float>(SNDMIX_RAMPFRAMES - i) / 17.0f;
}

int SNDMIXI_volramp(SNDMIXVOICE* voice) {
    SFILTERHEADER* head = voice->chain;
    const int r =
        head ? head->process(head, SNDMIX_RAMPFRAMES, sndmix.work[0], sndmix.work[1], head->pin) : -1;
    // With nothing to ramp over, the gains jump to their targets, and returning 0 makes the caller
    // pull the whole slice.
    if (r <= 0) {
        voice->wetcurrent = voice->wettarget;
        std::copy(std::begin(voice->drytarget), std::end(voice->drytarget), voice->drycurrent);
        return 0;
    }
    const float* in = sndmix.work[1];
    voice->lastsample = in[SNDMIX_RAMPFRAMES - 1];
    // A gain resting at zero adds nothing; one already at its nonzero target is mixed flat.
    auto ramp = [&](float* current, float target, float* out) {
        if (*current != target) {
            MIXI_interpolatemix(SNDMIX_RAMPFRAMES, in, out, *current, target);
            *current = target;
        } else if (target != 0.0f) {
            sndmix.mixc(SNDMIX_RAMPFRAMES, in, out, target);
        }
    };
    if (sndmix.wetenabled)
        ramp(&voice->wetcurrent, voice->wettarget, sndfx);
    else
        voice->wetcurrent = voice->wettarget;
    for (int j = 0; j < SNDMIX_GAINS; j++) {
        // Gains without an active output still follow their targets, so no stale ramp is left
        // pending.
        if (j < sndmix.numoutputs)
            ramp(&voice->drycurrent[j], voice->drytarget[j], sndmix.mix[j]);
        else
            voice->drycurrent[j] = voice->drytarget[j];
    }
    return SNDMIX_RAMPFRAMES;
}

bool MIX_busy() {
    if (!sndmix.created) return false;
    // The sounded flag keeps this true after the last audible slice, so another can replace it
    // with silence.
    if (sndmix.sounded || sndmix.fxstage != nullptr || sndmix.wetdeclick != 0.0f) return true;
    for (int c = 0; c < sndmix.numoutputs; c++)
        if (sndmix.declick[c] != 0.0f) return true;
    for (int v = 0; v < sndmix.numvoices; v++)
        if (sndmix.voices[v].state != 0) return true;
    return false;
}

void MIX_audioslice(int* outputs[], int frames) {
    if (!sndmix.created) {
        // A negative count must become 0 before the cast, or it would turn into a huge size.
        for (int c = 0; c < SNDMIX_MAXOUTPUTS; c++)
            if (outputs[c])
                std::memset(outputs[c], 0, sizeof(int) * static_cast<size_t>(std::max(frames, 0)));
        return;
    }
    // The lower bound keeps frames - done from going negative after a ramp.
    frames = std::clamp(frames, SNDMIX_RAMPFRAMES, SNDMIX_SLICEFRAMES);

    bool sounded = false;
    if (sndmix.wetenabled && sndmix.wetdeclick != 0.0f) MIXI_interpolateto0(sndfx, sndmix.wetdeclick);
    // Cleared even with the wet path off, or MIX_busy would stay true.
    sndmix.wetdeclick = 0.0f;
    for (int c = 0; c < sndmix.numoutputs; c++) {
        std::memset(sndmix.mix[c], 0, sizeof(float) * static_cast<size_t>(frames));
        if (sndmix.declick[c] != 0.0f) {
            MIXI_interpolateto0(sndmix.mix[c], sndmix.declick[c]);
            sounded = true;
        }
        sndmix.declick[c] = 0.0f;
    }

    for (int v = 0; v < sndmix.numvoices; v++) {
        SNDMIXVOICE* voice = &sndmix.voices[v];
        if (voice->state != 2) continue;
        sounded = true;
        int done = 0;
        if (voice->gainschanged) {
            done = SNDMIXI_volramp(voice);
            voice->gainschanged = 0;
        }
        const int n = frames - done;
        SFILTERHEADER* head = voice->chain;
        // This continues the source after any ramp frames, hence the + done offsets below. A voice
        // without a chain is treated as ended.
        const int r = head ? head->process(head, n, sndmix.work[0], sndmix.work[1], head->pin) : -1;
        if (r < 0) {
            MIXI_stop(v); // the source has ended
            continue;
        }
        if (r == 0) continue; // nothing this slice (a stream waiting for data)
        const float* in = sndmix.work[1];
        voice->lastsample = in[n - 1];
        for (int j = 0; j < sndmix.numoutputs; j++)
            if (voice->drytarget[j] != 0.0f) sndmix.mixc(n, in, sndmix.mix[j] + done, voice->drytarget[j]);
        if (sndmix.wetenabled && voice->wettarget != 0.0f) sndmix.mixc(n, in, sndfx + done, voice->wettarget);
    }

    // Runs after every voice has added its wet share and before the mixes are converted.
    if (sndmix.fxstage) {
        sndmix.fxstage(frames, 0);
        sounded = true;
    }
    sndmix.sounded = sounded ? 1 : 0;

    for (int c = 0; c < sndmix.numoutputs; c++) {
        if (outputs[c] == nullptr) continue;
        SFILTERHEADER* stage = sndmix.outputstage[c];
        stage->process(stage, frames, sndmix.mix[c], reinterpret_cast<float*>(outputs[c]), 0);
    }
}
