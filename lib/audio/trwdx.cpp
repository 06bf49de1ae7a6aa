// The music library's console glue over streams and banks.
#include "lib/audio/trwdx.h"

#include "lib/audio/snd.h"
#include "lib/audio/sndbank.h"
#include "lib/audio/sndstrm.h"
#include "lib/audio/sndsys.h"
#include "lib/system/filesys.h"
#include "lib/system/mem.h"
#include "lib/system/real.h"
#include "lib/system/synctask.h"
#include "lib/system/timer.h"

#include <cstdio>
#include <cstring>

TRWDXINFO trwdxinfo[TRWDX_MAXTRACKS];
void (*TRWDX_abort)(const char* format, ...) = nullptr;
int (*TRWDX_print)(const char* format, ...) = nullptr;

namespace trwdx_detail {

constexpr int kNoBankImage = -39;

void (*s_service)() = nullptr;
void (*s_timer)() = nullptr;
void (*s_cleanup)() = nullptr;

// A handle of -1 marks the slot free, both for slotof and for the search in TRWDX_createtrack. The
// options are left alone, since creation sets them anew.
void clearslot(TRWDXINFO& x) {
    x.handle = -1;
    x.voice = -1;
    x.request = -1;
    x.patch = -1;
    x.requests = 0;
    x.fade = -1;
    x.pitch = 4096;
    x.bank = 0;
    x.paused = 0;
    x.name[0] = 0;
    x.image = nullptr;
}

TRWDXINFO* slotof(int slot) {
    if (slot < 0 || slot >= TRWDX_MAXTRACKS || trwdxinfo[slot].handle < 0) return nullptr;
    return &trwdxinfo[slot];
}

// Critical section for the duration of a scope.
struct Critical {
    Critical() { SNDSYS_entercritical(); }
    ~Critical() { SNDSYS_leavecritical(); }
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;
};

// The caller owns the returned image and frees it with MEM_free. A missing or empty file, lack of
// memory or a short read all give null, with nothing left allocated or open.
void* loadfile(const char* file) {
    const int size = FILE_size(file);
    if (size <= 0) return nullptr;
    void* image = MEM_allocz("TRWDXbnk", size, 0);
    if (!image) return nullptr;
    FILEHANDLE h{};
    bool ok = FILESYS_opensync(file, FILE_MODE_READ, 0, &h);
    if (ok) {
        ok = FILESYS_readsync(h, 0, image, size, 0) == size;
        FILESYS_closesync(h, 0);
    }
    if (!ok) {
        MEM_free(image);
        return nullptr;
    }
    return image;
}

} // namespace trwdx_detail

using namespace trwdx_detail;

int TRWDX_milliseconds() {
    // Computed in double so that the product with 1000 cannot overflow an integer: 250 ticks at
    // 100 Hz give 2500. A rate of zero or less is taken as 100.
    return int(double(TIMER_gettick()) / double(TIMERhz > 0 ? TIMERhz : 100) * 1000.0);
}

int TRWDX_overheadtrack(int requests, int packets) {
    // Without packets the track is a bank track, which takes no memory from the caller's block.
    return packets <= 0 ? 0 : SNDSTRM_overhead(requests, packets) + 0x20000;
}

// Indexes the slot directly because slotof still treats it as free: its handle is set only after
// this returns. The result is the bank handle or a negative error.
int TRWDX_iloadbank(int slot, const char* file, void* image) {
    TRWDXINFO& x = trwdxinfo[slot];
    const bool loaded = image == nullptr;
    x.image = image ? image : loadfile(file);
    if (!x.image) return kNoBankImage;
    int handle = -1;
    // The size of an image passed in is not known here, so the largest int stands for it.
    const int bytes = loaded ? MEM_size(x.image) : 0x7fffffff;
    const int added = SNDbankadd(&handle, static_cast<BANKVER5*>(x.image), unsigned(bytes));
    if (added < 0) {
        // Only an image loaded here is freed on failure; one passed in stays with its caller.
        if (loaded) MEM_free(x.image);
        x.image = nullptr;
        return added;
    }
    if (added == 7 && loaded) {
        // The sample data went to audio memory: only the header stays in main memory.
        const int size = SNDbankheadersize(handle);
        void* copy = size > 0 ? MEM_allocz("TRWDXbkh", size, 0) : nullptr;
        // If there is no memory for the copy, the full image is simply kept, which costs space but
        // works the same. The header is copied before the image is freed.
        if (copy) {
            SNDbankheadercopy(copy, handle);
            MEM_free(x.image);
            x.image = copy;
        }
    }
    return handle;
}

int TRWDX_createtrack(const char* file, const char* name, SNDPLAYOPTS* opts, int requests, int packets, void* memory,
                      int size, void* image) {
    int slot = 0;
    while (slot < TRWDX_MAXTRACKS && trwdxinfo[slot].handle >= 0)
        slot++;
    if (slot == TRWDX_MAXTRACKS) return SND_ERR_FULL;
    TRWDXINFO& x = trwdxinfo[slot];
    if (opts)
        x.opts = *opts;
    else
        SNDplaysetdef(&x.opts);
    std::snprintf(x.name, sizeof x.name, "%s", name ? name : "");
    x.pitch = x.opts.pitchmult;
    int handle;
    // The packet count alone chooses the kind of track: below 1 is a bank held in memory,
    // otherwise a stream working in the caller's block.
    if (packets < 1) {
        x.bank = 1;
        handle = TRWDX_iloadbank(slot, file, image);
    } else {
        x.bank = 0;
        handle = SNDSTRM_create(&x.opts, requests, packets, memory, size);
    }
    if (handle < 0) {
        clearslot(x); // a failed bank track leaves no bank flag behind
        return handle;
    }
    // Set last, as this is what makes the slot count as used.
    x.handle = handle;
    x.requests = requests;
    return slot;
}

int TRWDX_destroytrack(int slot) {
    TRWDXINFO* x = slotof(slot);
    if (!x) return SND_ERR_BADHANDLE;
    if (x->bank) {
        SNDbankremove(x->handle);
        if (x->image) MEM_free(x->image);
    } else {
        SNDSTRM_destroy(x->handle);
    }
    clearslot(*x);
    return 0;
}

int TRWDX_queuefile(int slot, int hold, const char* file, int offset, int volume, int patchBase, int purge) {
    TRWDXINFO* x = slotof(slot);
    if (!x) return SND_ERR_BADHANDLE;
    // A negative volume leaves the current one alone. The clamped value is kept in the options, so
    // the next bank sound starts with it even when no voice is playing now.
    if (volume >= 0) {
        x->opts.volume = u8(volume > 127 ? 127 : volume);
        TRWDX_volume(slot, volume);
    }
    if (x->bank) {
        // Offsets into a bank count from 1: offset 5 is patch 4, or patch 14 with a base of 10.
        x->patch = patchBase < 0 ? offset - 1 : offset + patchBase - 1;
        Critical lock;
        // A bank sound starts at once; the hold value applies to streams only.
        x->voice = SNDBANK_play(x->handle, x->patch, &x->opts);
        return x->voice;
    }
    // Purging comes first, or it would also remove the request queued next.
    if (purge) SNDSTRM_purge(x->handle);
    // Offsets are in units of 4 bytes: 300 becomes byte 1200.
    x->request = SNDSTRM_queuefile(x->handle, hold, file, offset * 4);
    return x->request;
}

int TRWDX_modifyhold(int slot, int hold) {
    TRWDXINFO* x = slotof(slot);
    if (!x) return SND_ERR_BADHANDLE;
    // Acts on the latest queued request only, as the slot remembers just that one.
    if (!x->bank) SNDSTRM_modifyhold(x->request, hold);
    return 0;
}

int TRWDX_readyfornewrequest(int slot) {
    TRWDXINFO* x = slotof(slot);
    if (!x) return 0;
    if (x->bank) return 1;
    SNDSTRMSTATUS st;
    // A failed query counts as ready. Only a full queue, or a first request that has not got far
    // enough, answers 0.
    if (SNDSTRM_status(x->handle, &st) < 0) return 1;
    if (st.queued >= x->requests) return 0;
    if (st.queued == 0) return 1;
    SNDSTRMREQUESTSTATUS rs;
    if (SNDSTRM_requeststatus(st.first, &rs) < 0) return 1;
    return rs.state == 3 || (rs.state == 2 && rs.submitted >= rs.remaining) ? 1 : 0;
}

int TRWDX_timeremaining(int slot, int request) {
    TRWDXINFO* x = slotof(slot);
    if (!x) return 0;
    if (x->bank) {
        Critical lock;
        const int left = SNDtimeremaining(x->voice);
        // Bank times come in hundredths of a second, so 25 becomes 250 ms. The largest int is
        // passed on as it is, since multiplying it would overflow.
        return left < 0 ? 0 : left == 0x7fffffff ? left : left * 10;
    }
    SNDSTRMREQUESTSTATUS rs;
    if (SNDSTRM_requeststatus(request, &rs) < 0) return 0;
    if (rs.remaining == 0 && rs.state != 3) return -1; // not yet known
    return rs.remaining;
}

int TRWDX_status(int slot, int* position, int* remaining) {
    *position = -1;
    *remaining = -1;
    TRWDXINFO* x = slotof(slot);
    if (!x) return SND_ERR_BADHANDLE;
    Critical lock;
    if (x->bank) {
        if (x->voice < 0 || x->patch < 0) return SND_ERR_BADHANDLE;
        SNDSAMPLEFORMAT format{};
        SNDSAMPLEATTR attr{};
        SNDSAMPLEDESC desc{};
        const int info = SNDBANK_patchinfo(x->handle, x->patch, &format, &attr, &desc);
        if (info < 0) return info;
        const int left = SNDtimeremaining(x->voice);
        if (left < 0) return left;
        *remaining = left * 10;
        // The position is the sample's full length less what remains: 88200 samples at 44100 Hz
        // last 2000 ms, so with 500 left it is 1500. The 64-bit product is needed from about 2.1
        // million samples on. Without a rate the position stays -1.
        if (format.samplerate)
            *position = int(s64(desc.samplecount) * 1000 / format.samplerate) - *remaining;
        return x->voice;
    }
    SNDSTRMSTATUS st;
    const int r = SNDSTRM_status(x->handle, &st);
    if (r < 0) return r;
    if (st.queued == 0) return SND_ERR_BADHANDLE;
    SNDSTRMREQUESTSTATUS rs;
    const int q = SNDSTRM_requeststatus(st.first, &rs);
    if (q < 0) return q;
    *position = rs.position;
    *remaining = rs.remaining;
    return st.first;
}

int TRWDX_getvolume(int slot) {
    TRWDXINFO* x = slotof(slot);
    if (!x) return SND_ERR_BADHANDLE;
    Critical lock;
    if (x->bank) {
        const int v = x->voice >= 0 ? SNDCTRL_getprogvol(x->voice) : -1;
        // With no voice to ask, the volume the next sound would start with is given.
        return v >= 0 ? v : x->opts.volume;
    }
    return SNDSTRM_getprogvol(x->handle);
}

int TRWDX_volume(int slot, int volume) {
    TRWDXINFO* x = slotof(slot);
    if (!x) return SND_ERR_BADHANDLE;
    const int current = TRWDX_getvolume(slot);
    // Fades are not reported when they finish; reaching the target volume is taken as the end, and
    // the fade is then forgotten below.
    if (x->fade >= 0 && current != x->fade) return SND_ERR_BADHANDLE; // a fade still runs
    x->fade = -1;
    if (volume != current && volume >= 0 && current >= 0) {
        Critical lock;
        if (x->bank) {
            if (x->voice >= 0) SNDvol(x->voice, volume);
        } else {
            SNDSTRM_vol(x->handle, volume);
        }
    }
    return 0;
}

int TRWDX_fade(int slot, int volume, int milliseconds) {
    TRWDXINFO* x = slotof(slot);
    if (!x) return SND_ERR_BADHANDLE;
    // Remembered so that TRWDX_volume, also when called from TRWDX_queuefile, does not cut into
    // the fade.
    x->fade = volume;
    Critical lock;
    if (x->bank) {
        // Bank fades are timed in hundredths of a second, stream fades in milliseconds: 250 ms is
        // passed as 25 here.
        if (x->voice >= 0) SNDautovol(x->voice, milliseconds / 10, volume);
    } else {
        SNDSTRM_autovol(x->handle, milliseconds, volume);
    }
    return 0;
}

// Pausing sets the pitch multiplier to 0, and resuming puts the saved one back, so the voice or
// stream itself is never stopped.
int TRWDX_pause(int slot, int pause) {
    TRWDXINFO* x = slotof(slot);
    if (!x) return SND_ERR_BADHANDLE;
    Critical lock;
    int multiplier = 0;
    if (pause) {
        // A pause already in force (the music paused, then all sound) keeps the pitch it saved:
        // saving again would save 0, and every later resume would restore silence.
        if (!x->paused) x->pitch = x->opts.pitchmult;
    } else {
        multiplier = x->pitch;
    }
    x->paused = pause ? 1 : 0;
    // Written to the options too, so a bank sound started during the pause also begins with
    // multiplier 0.
    x->opts.pitchmult = u16(multiplier);
    if (x->bank) {
        if (x->voice >= 0) SNDpitchmult(x->voice, multiplier);
    } else {
        SNDSTRM_pitchmult(x->handle, multiplier);
    }
    return 0;
}

int TRWDX_stop(int slot) {
    TRWDXINFO* x = slotof(slot);
    if (!x) return SND_ERR_BADHANDLE;
    Critical lock;
    if (x->bank) {
        if (x->voice >= 0) SNDstop(x->voice);
    } else {
        // Empties the stream but keeps it and the slot, so the track can be queued to again.
        SNDSTRM_purge(x->handle);
    }
    return 0;
}

int TRWDX_isynctask(int, int) {
    if (s_service) s_service();
    return 0;
}

void TRWDX_initservice(void (*service)(), void (*timer)(), void (*cleanup)()) {
    // Wipes every slot, so this must run before the first track is created; later it would lose
    // the handles of live tracks.
    for (TRWDXINFO& x : trwdxinfo)
        clearslot(x);
    s_service = service;
    s_timer = timer;
    s_cleanup = cleanup;
    if (timer) SNDSYS_add100hzclient(timer);
    SYNCTASK_add(TRWDX_isynctask, 5, 100);
    TRWDX_abort = REAL_abortmessage;
    TRWDX_print = std::printf;
}

void TRWDX_endservice() {
    if (!s_service) return;
    // The timer is unhooked while its pointer is still known.
    if (s_timer) SNDSYS_remove100hzclient(s_timer);
    SYNCTASK_del(TRWDX_isynctask);
    s_service = nullptr;
    void (*cleanup)() = s_cleanup;
    s_timer = nullptr;
    s_cleanup = nullptr;
    // Runs last, with the service already unhooked and the pointers cleared, so a nested call
    // returns at the first line.
    if (cleanup) cleanup();
}

// Resets the glue's own records only; no stream, bank or task is touched.
void TRWDX_hostreset() {
    for (TRWDXINFO& x : trwdxinfo)
        clearslot(x);
    s_service = s_timer = s_cleanup = nullptr;
    TRWDX_abort = nullptr;
    TRWDX_print = nullptr;
}

// Filled by position, so the order must follow the members of TRWDGLUE.
const TRWDGLUE TRWDX_glue = {TRWDX_milliseconds, TRWDX_overheadtrack, TRWDX_createtrack, TRWDX_destroytrack,
                             TRWDX_queuefile,    TRWDX_modifyhold,    TRWDX_readyfornewrequest,
                             TRWDX_timeremaining, TRWDX_status,       TRWDX_getvolume,
                             TRWDX_volume,       TRWDX_fade,          TRWDX_pause,
                             TRWDX_stop,         TRWDX_initservice,   TRWDX_endservice};
