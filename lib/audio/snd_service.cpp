// The driver thread's 100 Hz service (modulation, ramps and envelopes of every playing voice) and
// the variable-rate timer service. Both run with the library lock held.
#include "lib/audio/sndplatform.h"
#include "lib/audio/sndsys.h"
#include "lib/audio/sndvoice.h"

namespace {

// Level arithmetic wraps like the 32-bit words it works on instead of overflowing.
s32 wrapAdd(s32 a, s32 b) {
    return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b));
}

void advanceModulation(u8& index, u8 length) {
    index = static_cast<u8>(index + 1);
    if (index >= length) index = 0;
}

// Moves the ramp one step; false when the sound was stopped.
bool serviceRamp(CHANPUB& c, bool& volChanged) {
    if (c.rampstep == 0) return true;
    c.ramplevel = wrapAdd(c.ramplevel, c.rampstep);
    volChanged = true;
    if ((c.rampstep >= 0 && c.ramplevel >= c.ramptarget) || (c.rampstep < 0 && c.ramplevel <= c.ramptarget)) {
        c.ramplevel = c.ramptarget;
        c.rampstep = 0;
    }
    // A ramp towards a negative target stops its sound as soon as the level drops below 0.
    if (c.ramplevel < 0) {
        SNDstop(c.handle);
        return false;
    }
    return true;
}

// Moves the envelope one step and on to its next point when due; false when the sound was stopped.
bool serviceEnvelope(CHANPUB& c, bool& volChanged) {
    c.envcountdown--;
    if (c.envstep != 0) {
        c.envlevel = wrapAdd(c.envlevel, c.envstep);
        volChanged = true;
    }
    if (c.envcountdown > 0) return true;
    c.envindex++;
    if (c.envindex >= c.envcount || c.envpoints == nullptr) {
        SNDstop(c.handle);
        return false;
    }
    const s32 duration = c.envpoints[c.envindex].duration.get();
    const s32 level = c.envpoints[c.envindex].level.get();
    // A point of duration 0 (patch data) would divide by zero: it lasts one tick.
    c.envcountdown = duration < 0 ? SND_ENVHOLD : (duration == 0 ? 1 : duration);
    const s64 target = static_cast<s64>(level) * 65536;
    c.envstep = static_cast<s32>((target - c.envlevel) / c.envcountdown);
    return true;
}

} // namespace

void SNDSYSI_100hzserver() {
    sndgs.tick100hz++;
    iSNDserve();
    for (int i = 0; i < sndgs.num100hzclients; i++)
        sndgs.clients100hz[i]();

    if (sndgs.chanpub == nullptr) return;
    for (int slot = 0; slot < sndgs.numvoices; slot++) {
        CHANPUB& c = sndgs.chanpub[slot];
        if (c.state != 1 || c.handle < 0) continue;
        bool volChanged = false;

        if (c.pitchmod) {
            advanceModulation(c.pitchmodindex, c.pitchmodlen);
            c.linearpitch = 0;
            iSNDcalcpitch(slot);
            SNDPLATFORM_setpitch(slot);
        }
        if (c.volmod) {
            advanceModulation(c.volmodindex, c.volmodlen);
            volChanged = true;
        }
        if (!serviceRamp(c, volChanged)) continue;
        if (!serviceEnvelope(c, volChanged)) continue;

        if (volChanged) {
            iSNDcalcvol(slot);
            if (c.handle >= 0) SNDPLATFORM_setvol(slot);
        }
    }
}

void SNDSYSI_variabletimerservice() {
    if (sndgs.timertick == sndgs.timerticklast) return;
    sndgs.timerticklast = sndgs.timertick;
    for (SNDTIMERCLIENT* t = sndgs.timerclients; t != nullptr; t = t->next)
        t->callback(t->userdata);
}
