// Voice slots: allocation and stealing, handles, group iteration and the per-handle controls.
#include "lib/audio/sndplatform.h"
#include "lib/audio/sndvoice.h"

#include "platform/os/os.h"

#include <algorithm>

// Hands out slots of sndgs.chanpub to sounds and lets callers act on them through handles. A
// handle is this counter, which moves in steps of 256, with the master slot in its low byte;
// SNDVOICEI_get can thus index the slot directly and refuse the handle once the slot is free or
// has a new owner. The controls resolve the handle, walk the slots of its patch with iSNDpatchkey
// and pass each one to the platform layer. sndvoicereserved holds the slots picked by the latest
// allocation and is shared by the functions below.
s32 sndvoicecounter = 0;
s16 sndvoicereserved[SND_MAXCHANNELS];

namespace {

bool reserved(int slot, int n) {
    for (int i = 0; i < n; i++)
        if (sndvoicereserved[i] == slot) return true;
    return false;
}

// Acts on every slot of the patch that `handle` plays; the master slot, or -8. The slots are
// gathered first: stopping one frees it and clears its group key, which would end the walk.
template <typename F> int forEachSlotOf(int handle, F f) {
    const int slot = SNDVOICEI_get(handle);
    if (slot < 0) return slot;
    // 256 entries are enough for every slot a handle can name, as the slot number is the low byte
    // of the handle.
    s16 slots[256];
    int n = 0;
    int it = -1;
    for (int s; n < 256 && (s = iSNDpatchkey(slot, &it)) >= 0;)
        slots[n++] = static_cast<s16>(s);
    for (int i = 0; i < n; i++)
        f(slots[i]);
    return slot;
}

} // namespace

// Picks `count` slots in [first, end), free ones before stolen ones, and returns the master slot,
// with the handle stored through `handle` if that is not null. It is all or nothing: no voice is
// stopped until the full set has been found.
int SNDVOICEI_alloc(int count, int priority, int* handle, int first, int end) {
    if (count < 1 || count > SND_MAXCHANNELS) {
        OSReport("SNDVOICEI_alloc: %d channels asked for, %d at most; refused\n", count, SND_MAXCHANNELS);
        return SND_ERR_NOVOICE;
    }
    if (sndgs.chanpub == nullptr) return SND_ERR_NOVOICE;
    first = std::max(first, 0);
    end = std::min(end, static_cast<int>(sndgs.numvoices));

    std::fill_n(sndvoicereserved, count, static_cast<s16>(-1));
    // The step of 256 leaves the low byte clear for the slot: counter 0x200 with master 5 gives
    // handle 0x205. Restarting at 0 keeps handles from going negative, which SNDVOICEI_get would
    // refuse.
    const u32 next = static_cast<u32>(sndvoicecounter) + 256;
    sndvoicecounter = next > 0x7fffffffu ? 0 : static_cast<s32>(next);
    int found = 0;

    // Free slots first, the longest free (smallest stamp, unsigned) first.
    for (; found < count; found++) {
        int best = -1;
        for (int s = first; s < end; s++) {
            const CHANPUB& c = sndgs.chanpub[s];
            if (c.state != 0 || reserved(s, found)) continue;
            if (best < 0 || c.timestamp < sndgs.chanpub[best].timestamp) best = s;
        }
        if (best < 0) break;
        sndvoicereserved[found] = static_cast<s16>(best);
    }

    // Then steal the lowest priority at or below the threshold, the oldest among equals.
    const int threshold = sndgs.opts.settings.eqpriosteal ? priority : priority - 1;
    for (; found < count; found++) {
        int best = -1;
        for (int s = first; s < end; s++) {
            const CHANPUB& c = sndgs.chanpub[s];
            // The state needs no test here: this pass runs only when the first one ran out, so
            // every free slot in the range is already reserved.
            if (reserved(s, found) || c.priority > SND_MAXPRIORITY_STEALABLE || c.priority > threshold) continue;
            if (best < 0) {
                best = s;
                continue;
            }
            const CHANPUB& b = sndgs.chanpub[best];
            if (c.priority < b.priority || (c.priority == b.priority && c.timestamp < b.timestamp)) best = s;
        }
        if (best < 0) break;
        sndvoicereserved[found] = static_cast<s16>(best);
    }
    if (found < count) return SND_ERR_NOVOICE;

    // Sorting makes the lowest slot the master, and the channel list stored in it ascending.
    std::sort(sndvoicereserved, sndvoicereserved + count);
    const int master = sndvoicereserved[0];
    const s32 h = sndvoicecounter | master;

    for (int i = 0; i < count; i++) {
        const int s = sndvoicereserved[i];
        CHANPUB& c = sndgs.chanpub[s];
        if (c.state != 0) {
            // A channel slot carries handle -1, so a stolen one has to be stopped through the
            // handle of its master.
            const bool channelSlot = c.master >= 0 && c.master < sndgs.numvoices;
            SNDstop(channelSlot ? sndgs.chanpub[c.master].handle : c.handle);
        }
        c.state = 1;
        c.priority = static_cast<u8>(priority);
        c.timestamp = sndgs.tick100hz;
    }
    // This is a separate pass because the stops above look up the old handle and master fields,
    // which must stay intact until the last stop is done.
    for (int i = 0; i < count; i++) {
        CHANPUB& c = sndgs.chanpub[sndvoicereserved[i]];
        if (i == 0) {
            c.handle = h;
            c.master = -1;
            // Entries past `count` are set to -1, so none are left over from an earlier sound.
            for (int k = 0; k < SND_MAXCHANNELS; k++)
                c.chan[k] = k < count ? sndvoicereserved[k] : -1;
        } else {
            c.handle = -1;
            c.master = static_cast<s16>(master);
        }
    }
    if (handle) *handle = h;
    return master;
}

// The handle stays in the slot; state 0 is what makes SNDVOICEI_get refuse it. The timestamp
// records when the slot became free, which SNDVOICEI_alloc uses to pick the longest free one.
void SNDVOICEI_free(int slot) {
    if (sndgs.chanpub == nullptr || slot < 0 || slot >= sndgs.numvoices) return;
    CHANPUB& c = sndgs.chanpub[slot];
    c.state = 0;
    c.groupkey = 0;
    c.lastofgroup = 0;
    c.timestamp = sndgs.tick100hz;
}

int SNDVOICEI_get(int handle) {
    if (handle < 0 || sndgs.chanpub == nullptr) return SND_ERR_BADHANDLE;
    const int slot = handle & 0xff;
    if (slot >= sndgs.numvoices) return SND_ERR_BADHANDLE;
    const CHANPUB& c = sndgs.chanpub[slot];
    // The whole handle is compared, not just the slot: after the slot is reused, 0x205 no longer
    // matches the 0x305 stored there.
    if (c.state == 0 || c.handle != handle) return SND_ERR_BADHANDLE;
    return slot;
}

int SNDVOICEI_isreserved(int slot, int n) {
    return reserved(slot, std::min(n, SND_MAXCHANNELS)) ? 1 : 0;
}

// Gives one slot per call. The iterator must start at -1; a result of -1 ends the walk. A slot
// without a group key is a walk of one.
int iSNDpatchkey(int slot, int* iterator) {
    const CHANPUB& c = sndgs.chanpub[slot];
    if (c.groupkey == 0) {
        if (*iterator != -1) return -1;
        *iterator = slot;
        return slot;
    }
    for (int s = *iterator + 1; s < sndgs.numvoices; s++) {
        const CHANPUB& o = sndgs.chanpub[s];
        // Channel slots hold handle -1 and are passed over, so the walk yields master slots only.
        if (o.groupkey == c.groupkey && o.state == 1 && o.handle >= 0) {
            *iterator = s;
            return s;
        }
    }
    *iterator = sndgs.numvoices;
    return -1;
}

// --- per-handle controls ----------------------------------------------------------------------

int SNDstop(int handle) {
    SNDSYS_entercritical();
    const int slot = forEachSlotOf(handle, [](int s) { SNDPLATFORM_stop(s); });
    SNDSYS_leavecritical();
    return slot;
}

int SNDstopall() {
    SNDSYS_entercritical();
    // SNDstop enters the critical section again inside this one, so the section has to nest. Free
    // slots and channel slots need no test, as SNDVOICEI_get refuses their handles.
    if (sndgs.chanpub != nullptr)
        for (int s = 0; s < sndgs.numvoices; s++)
            SNDstop(sndgs.chanpub[s].handle);
    SNDSYS_leavecritical();
    return 0;
}

int SNDover(int handle) {
    return SNDVOICEI_get(handle) < 0 ? 1 : 0;
}

int SND3dpos(int handle, int azimuth, int elevation) {
    const s16 el = static_cast<s16>(std::clamp(elevation, -0x4000, 0x3fff));
    return forEachSlotOf(handle, [&](int s) {
        CHANPUB& c = sndgs.chanpub[s];
        c.elevation = el;
        // The angle is added to each slot's own panazimuth, so the slots keep their spacing, and
        // it wraps at 16 bits: 0xf000 + 0x2000 becomes 0x1000.
        c.azimuth = static_cast<u16>(c.panazimuth + azimuth);
        SNDPLATFORM_set3dpos(s);
    });
}

int SNDautovol(int handle, int ticks, int volume) {
    // Zero or negative ticks become one step, which also keeps the division below from dividing by
    // zero.
    if (ticks <= 0) ticks = 1;
    const s64 target = static_cast<s64>(volume) * 65536;
    return forEachSlotOf(handle, [&](int s) {
        CHANPUB& c = sndgs.chanpub[s];
        c.ramptarget = static_cast<s32>(target);
        // Levels carry 16 fraction bits. Going from 127 to 0 in 100 ticks is -8323072 / 100, cut
        // to -83230 per tick, so the steps alone end 72 units short of the target.
        c.rampstep = static_cast<s32>((static_cast<s64>(c.ramptarget) - c.ramplevel) / ticks);
    });
}

int SNDCTRL_getprogvol(int handle) {
    const int slot = SNDVOICEI_get(handle);
    if (slot < 0) return slot;
    // This is the level the ramp has reached so far, not its target.
    return sndgs.chanpub[slot].ramplevel >> 16;
}

int SNDCTRL_filteradd(int handle, SNDFILTERDEF* def) {
    return forEachSlotOf(handle, [&](int s) { SNDPLATFORM_filteradd(s, def); });
}

int SNDmastervol(int level) {
    SNDSYS_entercritical();
    sndgs.mastervol = static_cast<u8>(level);
    if (sndgs.chanpub != nullptr) {
        for (int s = 0; s < sndgs.numvoices; s++) {
            const CHANPUB& c = sndgs.chanpub[s];
            if (c.state != 1 || c.handle < 0) continue;
            // The new volscale has to be stored before the platform call that follows.
            iSNDcalcvol(s);
            SNDPLATFORM_setvol(s);
        }
    }
    SNDSYS_leavecritical();
    return 0;
}
