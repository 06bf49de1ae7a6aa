// Starting patches and timbres on voice slots, render-mode choice, group keys, and the per-handle
// controls that act on every timbre of one play.
#include "lib/audio/sndpatch.h"
#include "lib/audio/sndplatform.h"
#include "lib/audio/sndutil.h"

#include "platform/os/os.h"

#include <algorithm>
#include <cstring>

// A patch is played by parsing its timbres one by one, starting those whose key and velocity zones
// match, and tying the survivors together with a group key. Each timbre walks the allowed render
// modes until a voice and the platform both accept it. The handle controls resolve a handle to a
// slot and then step through the related slots with iSNDpatchkey, so one handle steers the whole
// play. Starting and controlling run inside the critical section, because they change the shared
// channel records.
u8 sndgroupkey = 0;

namespace {

// The two masks share no bits, so a mode can be split into class and output parts, filtered
// separately and joined again.
constexpr int kClassBits = 0x71C;
constexpr int kOutputBits = 0xE0;

int sndplayClamp127(int v) {
    return v < 0 ? 0 : (v > 127 ? 127 : v);
}

// A random offset in [-spread, +spread); no draw for a spread of 0.
int sndplaySpread(int spread) {
    return spread != 0 ? randrange(spread) : 0;
}

// Copies what the platform reads per channel from the master to its other channel slots.
void sndplayShareChannels(const CHANPUB& master) {
    for (int k = 1; k < master.numchannels && k < SND_MAXCHANNELS; k++) {
        const int s = master.chan[k];
        if (s < 0 || s >= sndgs.numvoices) continue;
        CHANPUB& c = sndgs.chanpub[s];
        c.bank = master.bank;
        c.patch = master.patch;
        c.samplecount = master.samplecount;
        c.loop = master.loop;
        c.samplerate = master.samplerate;
        c.codec = master.codec;
        c.numchannels = master.numchannels;
        c.rendermode = master.rendermode;
        // A slot may still carry the key of an earlier play, which would make findfreekey see that
        // key as taken.
        c.groupkey = 0;
        c.lastofgroup = 0;
    }
}

void sndplayFreeChannels(int master) {
    const CHANPUB& c = sndgs.chanpub[master];
    // Needs chan and numchannels filled in. The clamp keeps the walk inside the array and frees at
    // least the first entry.
    const int n = std::clamp<int>(c.numchannels, 1, SND_MAXCHANNELS);
    for (int k = n - 1; k >= 0; k--)
        if (c.chan[k] >= 0) SNDVOICEI_free(c.chan[k]);
}

} // namespace

int SNDplaysetdef(SNDPLAYOPTS* opts) {
    std::memset(static_cast<void*>(opts), 0, sizeof *opts);
    opts->volume = 127;
    opts->pan = 64;
    opts->note = 60;
    opts->velocity = 127;
    opts->send1 = 127;
    opts->send2 = 127;
    // 4096 is a factor of one; SNDtimeremaining scales by 4096 / timemult.
    opts->pitchmult = 4096;
    opts->timemult = 4096;
    opts->unread = 4096;
    opts->spare = 0;
    opts->lowpass = -1;
    opts->highpass = 0;
    return 0;
}

// --- render modes -----------------------------------------------------------------------------

int SNDI_validrendermodeflags(int* cursor, int flags, int channels) {
    const SNDSYSSETTINGS& s = sndgs.opts.settings;
    const int count = std::min<int>(s.numrendermodes, SND_MAXRENDERMODES);
    while (*cursor >= 0 && *cursor < count) {
        // The cursor moves on before the tests, so the next call resumes after the mode returned
        // here. That is how callers fall back to another mode.
        const int m = s.rendermodes[(*cursor)++];
        int cls = m & kClassBits;
        // Flags without a bit in a group accept that whole group. With a table of 0x220 and 0x024,
        // flags 0x004 reject the first, as 0x200 & 0x004 is 0, and return 0x024 for the second.
        if ((flags & kClassBits) != 0) {
            cls &= flags;
            if (cls == 0) continue;
        }
        int out = m & kOutputBits;
        if ((flags & kOutputBits) != 0) {
            out &= flags;
            if (out == 0) continue;
        }
        const int result = cls | out;
        // Modes with bit 0x80 take one channel only.
        if ((result & 0x80) != 0 && channels > 1) continue;
        if (result != 0) return result;
    }
    return 0;
}

int SNDI_validrendermode(int* cursor, const SNDIPATCHHEADER* header) {
    return SNDI_validrendermodeflags(cursor, header->renderflags, header->channels);
}

// Zeroing first yields an empty range for a class the platform does not know, since it then leaves
// the outputs alone.
void SNDI_voicerange(int mode, int* first, int* end) {
    *first = 0;
    *end = 0;
    SNDPLATFORM_getvoicerange(mode & kClassBits, first, end);
}

// --- group keys -------------------------------------------------------------------------------

int SNDBANKI_findfreekey() {
    // Keys run from 1 to 255, as 0 marks a timbre without a group. 255 tries test each key once;
    // if all are held, the last one tested is returned although it is in use.
    for (int tries = 0; tries < 255; tries++) {
        sndgroupkey = static_cast<u8>(sndgroupkey + 1);
        if (sndgroupkey == 0) sndgroupkey = 1;
        bool held = false;
        for (int s = 0; s < sndgs.numvoices && !held; s++)
            held = sndgs.chanpub[s].state != 0 && sndgs.chanpub[s].groupkey == sndgroupkey;
        if (!held) break;
    }
    return sndgroupkey;
}

// --- play -------------------------------------------------------------------------------------

int SNDBANKI_playtimbre(int bank, int patchIndex, void* base, SNDPLAYOPTS* opts, SNDIPATCHHEADER* h, int note,
                        int velocity, int patchPitchOffset) {
    int cursor = 0;
    int result = SND_ERR_NOVOICE;
    // A mode without a free voice, or one the platform refuses, leads to the next mode. The random
    // offsets are drawn again for each attempt.
    for (int mode; (mode = SNDI_validrendermode(&cursor, h)) != 0;) {
        int first, end;
        SNDI_voicerange(mode, &first, &end);
        int handle = -1;
        const int slot = SNDVOICEI_alloc(h->channels, h->priority, &handle, first, end);
        if (slot < 0) continue;
        CHANPUB& c = sndgs.chanpub[slot];

        // The clamp matters because the sum indexes the azimuth table below.
        const int pan = sndplayClamp127(h->pan + sndplaySpread(h->panspread));
        // 100 cents per note: note 64 on root 60 with finepitch 10 gives 10 + 400 = 410, before
        // the patch offset and the spread.
        const int cents = h->finepitch - (h->rootnote - note) * 100 + patchPitchOffset + sndplaySpread(h->pitchspread);
        // The spread is clamped before velocity scales it: level 100 at velocity 64 gives 6400 /
        // 127 = 50.
        const int level = sndplayClamp127(h->level + sndplaySpread(h->levelspread)) * velocity / 127;

        const s32 duration = h->envelope[0].duration.get();
        // A negative duration holds the first envelope stage. Zero becomes 1, which also keeps the
        // division below from dividing by zero.
        const s32 countdown = duration < 0 ? SND_ENVHOLD : (duration == 0 ? 1 : duration);
        // The step per tick in 16.16 form: from 0 to 127 over 100 ticks is 8323072 / 100 = 83230.
        const s64 envStep = (static_cast<s64>(h->envelope[0].level.get()) * 65536 -
                             static_cast<s64>(h->initenvlevel) * 65536) / countdown;

        // Start indices: the volume table's is kept inside the table.
        int volIndex = h->volmodrandom != 0 ? static_cast<int>(iSNDrandom() % h->volmodrandom) : 0;
        // The remainder is taken only for a table that has entries, so an empty one gives index 0
        // and no division by zero.
        volIndex = h->volmodlen != 0 ? volIndex % h->volmodlen : 0;
        const int pitchIndex =
            h->pitchmodrandom != 0 && h->pitchmodlen != 0 ? static_cast<int>(iSNDrandom() % h->pitchmodlen) : 0;

        c.bank = static_cast<s16>(bank);
        c.patch = static_cast<s16>(patchIndex);
        c.samplecount = h->samplecount;
        c.loop = h->loopend;
        c.samplerate = h->samplerate;
        c.codec = h->codec;
        c.numchannels = static_cast<u8>(h->channels);
        c.rendermode = static_cast<u16>(mode);
        c.panazimuth = sndpantoazimuthtab[pan];
        c.azimuth = static_cast<u16>(c.panazimuth + opts->azoffset);
        c.elevation = opts->elevation;
        c.pitchcents = static_cast<s16>(cents);
        c.pitchmult = opts->pitchmult;
        c.passthrough = static_cast<s16>(opts->timemult);
        c.linearpitch = 0;
        c.bendrange = static_cast<s16>(h->coarse * 100);
        c.ramplevel = opts->volume << 16;
        c.ramptarget = c.ramplevel;
        c.rampstep = 0;
        c.velocity = static_cast<u8>(level);
        c.bend = opts->pan;
        c.envpoints = h->envelope;
        c.envindex = 0;
        c.envlevel = h->initenvlevel << 16;
        c.envcount = h->envcount;
        c.envbyte = h->envbyte;
        c.envcountdown = countdown;
        c.envstep = static_cast<s32>(envStep);
        c.volmod = h->volmod;
        c.volmodlen = h->volmodlen;
        c.volmodindex = static_cast<u8>(volIndex);
        c.pitchmod = h->pitchmod;
        c.pitchmodlen = h->pitchmodlen;
        c.pitchmodindex = static_cast<u8>(pitchIndex);
        c.moddepth = h->moddepth;
        c.refa = h->refa;
        c.refb = h->refb;
        c.optsend = opts->send1;
        c.fxrequest = static_cast<s8>(opts->send2);
        c.patchsend = h->send;
        for (int i = 0; i < SND_MAXCHANNELS; i++)
            c.chanazimuth[i] = static_cast<u16>(h->chanazimuth[i]);
        c.groupkey = 0;
        c.lastofgroup = 0;
        // Must follow the master's fields, which it copies, and precede the platform call, which
        // reads the records of all channels.
        sndplayShareChannels(c);

        SNDI_calcfxlevel(0, slot);
        iSNDcalcpitch(slot);
        iSNDcalcvol(slot);
        const int r = SNDPLATFORM_playtimbre(h, base, slot, opts->timemult, opts->spare, opts->lowpass, opts->highpass);
        if (r < 0) {
            // The slots taken for this mode go back before the next one is tried, or each refusal
            // would lose voices.
            sndplayFreeChannels(slot);
            result = SND_ERR_NOVOICE;
            continue;
        }
        return handle;
    }
    return result;
}

int SNDBANKI_playpatch(void* image, TAGGEDPATCH* patch, int bank, int patchIndex, SNDPLAYOPTS* opts) {
    if (patch == nullptr) return SND_ERR_BADHANDLE;
    SNDSYS_entercritical();
    const int key = SNDBANKI_findfreekey();
    void* cursor = SNDI_firsttimbre(patch);
    int handles[SND_MAXHANDLESPERPLAY];
    int held = 0;
    int result = SND_ERR_NOVOICE;
    int patchPitchOffset = 0;
    bool first = true;
    bool tooMany = false;
    for (int more = 1; more;) {
        SNDIPATCHHEADER h;
        // The return value tells whether another timbre follows, not whether this one is usable,
        // so the last timbre is still handled after more becomes 0.
        more = SNDI_parsetimbre(&cursor, &h);
        if (first) {
            // Drawn once, from the first timbre even if that one is not played, so that all
            // timbres shift together and keep their tuning to each other.
            patchPitchOffset = sndplaySpread(h.patchpitchspread);
            first = false;
        }
        // Both zones include their limits.
        if (opts->velocity < h.vello || opts->velocity > h.velhi || opts->note < h.keylo || opts->note > h.keyhi)
            continue;
        if (held == SND_MAXHANDLESPERPLAY) {
            tooMany = true; // one play keeps 12 handles; later timbres are not started
            continue;
        }
        const int r = SNDBANKI_playtimbre(bank, patchIndex, image ? image : patch, opts, &h, opts->note,
                                          opts->velocity, patchPitchOffset);
        // A play is all or nothing here: one matching timbre that cannot start stops those already
        // started, and its error is returned.
        if (r < 0) {
            for (int i = 0; i < held; i++)
                SNDstop(handles[i]);
            SNDSYS_leavecritical();
            return r;
        }
        handles[held++] = r;
        result = r;
        // Runs from the last entry to the first, after the voice has started; the leading 1 sets
        // these calls apart from the 0 used when resolving.
        for (int i = std::min<int>(h.userdatacount, SND_MAXUSERDATA) - 1; i >= 0; i--)
            SNDI_userdatacallback(1, h.userdata[i], h.userdatalen[i], 0);
    }
    if (tooMany) OSReport("SNDBANKI_playpatch: patch %d plays more than %d timbres; the rest are not started\n",
                          patchIndex, SND_MAXHANDLESPERPLAY);

    // Group the timbres still playing.
    int alive[SND_MAXHANDLESPERPLAY];
    int n = 0;
    // Handles are resolved again because a voice may have ended or been taken since it started.
    // Those that no longer resolve stay out of the group.
    for (int i = 0; i < held; i++)
        if (SNDVOICEI_get(handles[i]) >= 0) alive[n++] = handles[i];
    for (int i = 0; i < n; i++) {
        CHANPUB& c = sndgs.chanpub[SNDVOICEI_get(alive[i])];
        // A lone timbre needs no group and gets key 0. Three timbres share one key, and only the
        // third is marked as last.
        c.groupkey = n == 1 ? 0 : static_cast<u8>(key);
        c.lastofgroup = n > 1 && i == n - 1 ? 1 : 0;
    }
    SNDSYS_leavecritical();
    // The handle of the last timbre started, or SND_ERR_NOVOICE when no zone matched.
    return result;
}

int SNDBANKI_asyncresolvepatch(int mask, TAGGEDPATCH* patch, char* dest, int* firstoffset) {
    void* cursor = SNDI_firsttimbre(patch);
    for (int more = 1; more;) {
        SNDIPATCHHEADER h;
        more = SNDI_parsetimbre(&cursor, &h);
        // Timbres that share no flag with the mask are passed over, along with their user data
        // callbacks.
        if ((h.renderflags & mask) == 0) continue;
        SNDPLATFORM_asyncresolvetimbre(&h, dest, firstoffset);
        for (int i = 0; i < h.userdatacount; i++)
            SNDI_userdatacallback(0, h.userdata[i], h.userdatalen[i], 0);
    }
    return 0;
}

// --- per-handle controls ----------------------------------------------------------------------

int SNDvol(int handle, int volume) {
    SNDSYS_entercritical();
    int result = SNDVOICEI_get(handle);
    if (result >= 0) {
        const s32 level = volume << 16;
        int it = -1;
        for (int s; (s = iSNDpatchkey(result, &it)) >= 0;) {
            CHANPUB& c = sndgs.chanpub[s];
            // Cancels a running ramp, which would otherwise move the level away again.
            c.rampstep = 0;
            // One timbre already at the level ends the walk, which relies on the group having been
            // set together. The remaining timbres are not visited.
            if (c.ramplevel == level) {
                result = 0;
                break;
            }
            c.ramplevel = level;
            iSNDcalcvol(s);
            SNDPLATFORM_setvol(s);
            if (c.fxlevel > 0) SNDPLATFORM_setfxlevel(s, 0);
        }
    }
    SNDSYS_leavecritical();
    return result;
}

int SNDpitchmult(int handle, int mult) {
    SNDSYS_entercritical();
    int result = SNDVOICEI_get(handle);
    if (result >= 0) {
        int it = -1;
        for (int s; (s = iSNDpatchkey(result, &it)) >= 0;) {
            CHANPUB& c = sndgs.chanpub[s];
            // Compared as 16 bits, the width stored; as with volume, the first match ends the
            // walk.
            if (c.pitchmult == static_cast<u16>(mult)) {
                result = 0;
                break;
            }
            c.pitchmult = static_cast<u16>(mult);
            iSNDcalcpitch(s);
            SNDPLATFORM_setpitch(s);
        }
    }
    SNDSYS_leavecritical();
    return result;
}

// Gives the longest remaining time among the play's timbres, in hundredths of a second, or
// SND_ERR_NOTIME when none can be measured.
int SNDtimeremaining(int handle) {
    SNDSYS_entercritical();
    int best = SND_ERR_NOTIME;
    const int slot = SNDVOICEI_get(handle);
    int it = -1;
    for (int s; slot >= 0 && (s = iSNDpatchkey(slot, &it)) >= 0;) {
        const CHANPUB& c = sndgs.chanpub[s];
        // A looped timbre has no end to count towards.
        if (c.loop > 0) continue;
        const int frame = SNDPLATFORM_getcurframe(s);
        if (frame < 0) continue;
        // Stays at the maximum when the speed is too low or zero, where the divisions below would
        // be meaningless or fail.
        s64 remaining = 0x7fffffff;
        const u16 timemult = static_cast<u16>(c.passthrough);
        if (c.pitchsent > 16 && c.samplerate != 0 && timemult != 0) {
            // 64 bits are needed: times 100, more than 21474836 samples would overflow 32. For
            // 48000 samples left at 48000 a second this gives 100, and a pitchsent of 8192 halves
            // it to 50 when timemult is 4096.
            remaining = static_cast<s64>(c.samplecount - frame) * 100 / c.samplerate;
            remaining = remaining * 4096 / c.pitchsent * 4096 / timemult;
            remaining = std::clamp<s64>(remaining, -0x7fffffff, 0x7fffffff);
        }
        best = std::max(best, static_cast<int>(remaining));
    }
    SNDSYS_leavecritical();
    return best;
}
