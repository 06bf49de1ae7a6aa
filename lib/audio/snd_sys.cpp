// The library state, options, start-up and shut-down, the lock, the client lists and the
// per-frame service.
#include "lib/audio/sndplatform.h"
#include "lib/audio/sndsys.h"
#include "lib/audio/sndutil.h"
#include "lib/audio/sndvoice.h"

#include "platform/os/os.h"

#include <cstring>

// Holds the library's shared state and drives its life cycle. SNDSYSI_init settles the options,
// allocates the voice and bank tables from the given heap, starts the platform and then derives
// the azimuth and speaker tables; SNDSYS_restore undoes this in an order that keeps the tables
// until the platform has stopped. In between, SNDSYS_service runs the registered server clients,
// while other client lists are kept here for use elsewhere. Changes to shared tables are bracketed
// by the critical-section pair, which goes through replaceable lock functions.
SNDGLOBALS sndgs;

namespace {

// Removes the first entry equal to fn and closes the gap; an absent fn changes nothing.
template <typename Fn> void removeClient(Fn* table, u8& count, Fn fn) {
    for (int i = 0; i < count; i++) {
        if (table[i] != fn) continue;
        for (int j = i; j + 1 < count; j++)
            table[j] = table[j + 1];
        table[--count] = nullptr;
        return;
    }
}

// Duplicates are not checked: a function added twice takes two places and is called twice per
// pass.
template <typename Fn> int addClient(Fn* table, u8& count, int capacity, Fn fn, const char* who) {
    if (count >= capacity) {
        OSReport("%s: all %d client places are taken; refused\n", who, capacity);
        return SND_ERR_FULL;
    }
    table[count++] = fn;
    return 0;
}

// Default azimuths of a source's channels by channel count (65536 = full turn, 0 ahead).
void fillChannelAzimuths() {
    // The first index is the channel count minus one, the second the channel. An entry of -8192 is
    // an eighth of a turn to one side, 16384 a quarter turn to the other.
    s16 (&az)[SND_MAXCHANAZ][SND_MAXCHANAZ] = sndgs.chanazimuth;
    const SNDOUTPUTCAPS& caps = sndgs.opts.caps;
    std::memset(az, 0, sizeof az);
    const bool twoSpeakers = sndgs.opts.settings.numspeakers == 2;
    az[1][0] = twoSpeakers ? -16384 : -8192;
    az[1][1] = twoSpeakers ? 16384 : 8192;
    // Three channels: left, right and surround from the three-speaker angle set.
    az[2][0] = caps.speakerangles[2][2];
    az[2][1] = caps.speakerangles[2][0];
    az[2][2] = caps.speakerangles[2][1];
    const s16 four[] = {-8192, 8192, -24576, 24576};
    const s16 five[] = {-8192, 0, 8192, -24576, 24576};
    const s16 six[] = {-8192, 0, 8192, -24576, 24576, 0};
    std::memcpy(az[3], four, sizeof four);
    std::memcpy(az[4], five, sizeof five);
    std::memcpy(az[5], six, sizeof six);
}

} // namespace

// --- options ----------------------------------------------------------------------------------

int SNDSYS_getopts(SNDSYSOPTS* opts) {
    int result = 0;
    if (!sndgs.optsread) {
        result = SNDPLATFORM_outputcaps();
        sndgs.opts.settings.maxbanks = 16;
        sndgs.opts.settings.eqpriosteal = 1;
        sndgs.opts.settings.timerperiod = -1.0f;
        sndgs.applied = sndgs.opts.settings;
        sndgs.optsread = 1;
    }
    // The library passes its own options here during start-up, in which case there is nothing to
    // copy.
    if (opts != &sndgs.opts) *opts = sndgs.opts;
    return result;
}

// Takes only the settings from the caller; the capabilities stay as the platform reported them.
int SNDSYS_setopts(const SNDSYSOPTS* opts) {
    if (opts != &sndgs.opts) sndgs.opts.settings = opts->settings;
    SNDPLATFORM_outputset();
    // Copied after the platform call, so any adjustment it makes to the settings is recorded as
    // well.
    sndgs.applied = sndgs.opts.settings;
    return 0;
}

// --- start-up and shut-down -------------------------------------------------------------------

int SNDSYSI_init(void* heap, int size) {
    if (sndgs.inited) return 0;

    if (heap != nullptr && size > 0) std::memset(heap, 0, static_cast<size_t>(size));
    SNDMEMI_init(heap, size);

    // A voice count of 0 means no options have been applied yet, so the defaults are applied here.
    // The count sizes the voice table below.
    if (sndgs.numvoices == 0) {
        int result = SNDSYS_getopts(&sndgs.opts);
        if (result < 0) return result;
        SNDSYS_setopts(&sndgs.opts);
    }

    SNDI_randomseed(sndgs.opts.settings.seed);
    // Has to come before the first critical section, which takes the lock.
    SNDI_mutexalloc();
    sndgs.inited = 1;

    SNDSYS_entercritical();
    const int slotBytes = static_cast<int>(sizeof(CHANPUB)) * sndgs.numvoices;
    const int bankBytes = static_cast<int>(sizeof(SNDBANKSLOT)) * sndgs.opts.settings.maxbanks;
    sndgs.chanpub = static_cast<CHANPUB*>(SNDMEMI_allocz(slotBytes));
    sndgs.banks = static_cast<SNDBANKSLOT*>(SNDMEMI_allocz(bankBytes));
    // A bank table of zero bytes is allowed, so a null result counts as failure only if banks were
    // requested.
    const bool tablesOk = sndgs.chanpub != nullptr && (bankBytes == 0 || sndgs.banks != nullptr);
    if (tablesOk) {
        std::memset(static_cast<void*>(sndgs.chanpub), 0, static_cast<size_t>(slotBytes));
        if (sndgs.banks) std::memset(static_cast<void*>(sndgs.banks), 0, static_cast<size_t>(bankBytes));
    } else {
        // One of the two may have succeeded, so both are released and nulled; the 100 Hz pass
        // treats a null voice table as nothing to do.
        SNDMEMI_free(sndgs.banks);
        SNDMEMI_free(sndgs.chanpub);
        sndgs.banks = nullptr;
        sndgs.chanpub = nullptr;
    }
    SNDSYS_leavecritical();
    if (!tablesOk) {
        // Without its voice table the library cannot run: refuse instead of starting half-built.
        OSReport("SNDSYSI_init: the heap (%d bytes) cannot hold %d voice slots and %d banks\n", size,
                 sndgs.numvoices, sndgs.opts.settings.maxbanks);
        sndgs.inited = 0;
        return SND_ERR_NOMEMORY;
    }

    sndgs.tick100hz = 0;
    sndgs.mastervol = 127;
    // Reset before the platform starts, so clients it registers are kept, while server clients
    // added before start-up are dropped.
    sndgs.num100hzclients = 0;
    sndgs.numserverclients = 0;
    sndgs.numuserdataclients = 0;

    int result = SNDPLATFORM_init();
    if (result < 0) {
        SNDPLATFORM_restore();
        sndgs.inited = 0;
        return result;
    }

    fillChannelAzimuths();
    // A failed speaker table does not fail start-up: the lookup then returns only the column
    // index.
    SNDI_precalcaztospkrvol();
    return 0;
}

// Returns the value SNDMEMI_restore reports, or an error if the library is not running.
int SNDSYS_restore() {
    if (!sndgs.inited) return SND_ERR_NOTINITED;
    SNDfxinitbus(0, 0, 0, -1, reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
    for (auto hook : sndgs.restorehooks)
        if (hook) hook();
    SNDI_freespkrtable();
    // Voices are stopped while the platform and the voice table still exist.
    SNDstopall();
    if (sndgs.restorehookarg) sndgs.restorehookarg(-1);

    SNDPLATFORM_restore();
    // The 100 Hz pass runs with the lock held, so it sees either the whole voice table or null,
    // never a freed one.
    SNDSYS_entercritical();
    SNDMEMI_free(sndgs.chanpub);
    SNDMEMI_free(sndgs.banks);
    sndgs.chanpub = nullptr;
    sndgs.banks = nullptr;
    SNDSYS_leavecritical();
    const int highwater = SNDMEMI_restore();
    sndgs.inited = 0;
    // Last, because the steps above still take the lock.
    SNDI_mutexfree();
    return highwater;
}

int SNDSYS_inited() {
    return sndgs.inited;
}

// --- lock -------------------------------------------------------------------------------------

void SNDSYS_entercritical() {
    Snd::gMutexLockFn();
    // The depth is changed only while the lock is held, hence after locking here and before
    // unlocking in the counterpart.
    sndgs.critdepth++;
}

void SNDSYS_leavecritical() {
    sndgs.critdepth--;
    Snd::gMutexUnlockFn();
}

// --- clients ----------------------------------------------------------------------------------

int iSNDserveraddclient(SNDSERVERFN fn) {
    return addClient(sndgs.serverclients, sndgs.numserverclients, SND_MAXSERVERCLIENTS, fn,
                     "iSNDserveraddclient");
}

void iSNDserverremoveclient(SNDSERVERFN fn) {
    removeClient(sndgs.serverclients, sndgs.numserverclients, fn);
}

int SNDSYS_adduserdataclient(SNDUSERDATAFN fn) {
    // When the library is not running nothing is stored, yet the result is 0, the same as for
    // success.
    if (!sndgs.inited) return 0;
    return addClient(sndgs.userdataclients, sndgs.numuserdataclients, SND_MAXUSERDATACLIENTS, fn,
                     "SNDSYS_adduserdataclient");
}

void SNDSYS_removeuserdataclient(SNDUSERDATAFN fn) {
    SNDSYS_entercritical();
    removeClient(sndgs.userdataclients, sndgs.numuserdataclients, fn);
    SNDSYS_leavecritical();
}

int SNDSYS_add100hzclient(SND100HZFN fn) {
    if (!sndgs.inited) return 0;
    return addClient(sndgs.clients100hz, sndgs.num100hzclients, SND_MAX100HZCLIENTS, fn,
                     "SNDSYS_add100hzclient");
}

void SNDSYS_remove100hzclient(SND100HZFN fn) {
    if (!sndgs.inited) return;
    // Closing the gap moves entries, so the lock keeps the 100 Hz pass from walking the list
    // meanwhile.
    SNDSYS_entercritical();
    removeClient(sndgs.clients100hz, sndgs.num100hzclients, fn);
    SNDSYS_leavecritical();
}

// Reached once per run of the system task, outside the driver thread's service. Clients run in the
// order they were added.
void SNDSYS_service() {
    if (!sndgs.inited) return;
    for (int i = 0; i < sndgs.numserverclients; i++)
        sndgs.serverclients[i]();
}

void SNDSYS_summary(SNDSYSSUMMARY* summary) {
    summary->started = sndgs.inited;
    summary->speakers = sndgs.opts.settings.numspeakers;
    summary->dspvoices = sndgs.opts.settings.numdspvoices;
    summary->swvoices = sndgs.opts.settings.numswvoices;
    summary->passes100hz = sndgs.tick100hz;
}

// --- profile ----------------------------------------------------------------------------------

int SNDPROFILE_outputlatency() {
    return sndgs.inited ? SNDPLATFORM_outputlatency() : 0;
}

float SNDPROFILE_iopcpu() {
    return 0.0f;
}
