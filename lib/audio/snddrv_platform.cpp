// The platform driver's life: capabilities and options, start-up and shut-down, the driver thread
// and the auxiliary-A callback that wakes it, the software mixer's start, audio memory and the
// transfers into it.
#include "lib/audio/sndplatform_host.h"
#include "lib/audio/snddrv.h"
#include "lib/audio/sndpktplay.h"
#include "lib/audio/sndutil.h"

#include "lib/system/thread.h"
#include "platform/audio/ai.h"
#include "platform/audio/audio_host.h"
#include "platform/os/console_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Runs the sound driver around one shared state record: start-up prepares audio memory, AX, the
// optional software mixer and a driver thread, and shut-down takes them apart. On an audio frame
// the auxiliary A callback hands the effects sends to the mixer, puts out what the thread mixed
// earlier, and wakes the thread when there is work. The thread then mixes ahead and, on odd
// frames, runs the 100 Hz services under the sound mutex. Transfers to audio memory go through a
// fixed set of slots whose keys callers can poll. Settings must be in place before
// SNDPLATFORM_init, which derives the rest from them.
SNDDRVSTATE snddrv;
// Counts audio frames; its lowest bit tells the thread whether the 100 Hz services are due.
u32 everyother = 0;
float curTick = 0.1f;
// Stays set across SNDPLATFORM_restore, so a second start does not initialise audio memory again;
// SNDDRV_hostreset clears it.
bool araminited = false;
// Source of the zeros copied into audio memory, aligned because transfers work in 32-byte units.
alignas(32) u8 snddrvzero[SNDDRV_ZEROBYTES];

namespace {

constexpr int kThreadPriority = 1;
constexpr u32 kStackBytes = 32 * 1024;
alignas(32) u8 s_threadStack[kStackBytes]; // the console-visible stack record

// Settings the host can change before start-up: the speaker limit reported in the capabilities,
// and a result that makes SNDPLATFORM_init fail when it is negative.
struct SndDrvHostSwitches {
    int maxSpeakers = 4;
    int initResult = 0;
};
SndDrvHostSwitches s_switches;

u32 snddrvAddressOf(const void* p) {
    return platform::console_memory::address_of(p);
}

} // namespace

namespace sndplatform_host {

void set_max_speakers(int speakers) {
    s_switches.maxSpeakers = speakers;
}

void set_init_result(int result) {
    s_switches.initResult = result;
}

void reset() {
    s_switches = SndDrvHostSwitches{};
}

} // namespace sndplatform_host

bool SNDDRV_isdsp(int slot) {
    return (sndgs.chanpub[slot].rendermode & SND_RENDER_DSP) != 0;
}

bool SNDDRV_issoftware(int slot) {
    return (sndgs.chanpub[slot].rendermode & SND_RENDER_SOFTWARE) != 0;
}

int SNDDRV_speakers() {
    return sndgs.opts.settings.numspeakers;
}

// --- capabilities and options -------------------------------------------------------------------

int SNDPLATFORM_outputcaps() {
    // Fills in the capabilities and then overwrites the settings with defaults based on them, so a
    // caller's own settings must be made after this call.
    SNDOUTPUTCAPS& caps = sndgs.opts.caps;
    caps = SNDOUTPUTCAPS{};
    caps.outputrates[0] = SNDDRV_OUTPUTRATE;
    caps.outputrates[1] = SNDDRV_OUTPUTRATE;
    caps.minspeakers = 1;
    caps.maxspeakers = static_cast<u8>(s_switches.maxSpeakers);
    caps.maxswvoices = SNDDRV_MAXSWVOICES;
    caps.maxdspvoices = SNDDRV_MAXDSPVOICES;
    caps.numhwvoices = SNDDRV_MAXDSPVOICES;
    caps.numpktchannels = 8;
    caps.numrendermodes = 2;
    caps.rendermodes[0] = 0x220;
    caps.rendermodes[1] = 0x024;
    // Row n - 1 holds the angles for n speakers, with 16384 as a quarter turn to the right. The
    // four-speaker row runs front right, rear right, rear left, front left, the order used for the
    // software gains.
    const s16 angles[SND_MAXSPEAKERS][SND_MAXSPEAKERS] = {
        {0, 0, 0, 0},
        {16384, -16384, 0, 0},
        {16384, -32768, -16384, 0},
        {8192, 24576, -24576, -8192},
    };
    std::copy(&angles[0][0], &angles[0][0] + 16, &caps.speakerangles[0][0]);
    // The first 256 bytes are kept out of the pool because SNDPLATFORM_init fills them with zeros.
    // A base of 0x4000 gives a start of 0x4100 and a size of 0x7FBF00.
    caps.memstart = ARGetBaseAddress() + 256;
    caps.memsize = 0x800000 - caps.memstart;

    SNDSYSSETTINGS& s = sndgs.opts.settings;
    s.outputrate = SNDDRV_OUTPUTRATE;
    s.numswvoices = 8;
    s.numdspvoices = SNDDRV_MAXDSPVOICES;
    s.numpktchannels = 8;
    s.numspeakers = 2;
    s.usearam = 1;
    s.numrendermodes = caps.numrendermodes;
    std::copy(std::begin(caps.rendermodes), std::end(caps.rendermodes), s.rendermodes);
    s.aramstart = caps.memstart;
    s.aramsize = static_cast<s32>(caps.memsize);
    return 0;
}

int SNDPLATFORM_outputset() {
    // Settings changed while the driver runs are put back to the applied ones; the limits below
    // take effect just before start-up.
    if (sndgs.inited) sndgs.opts.settings = sndgs.applied;
    SNDSYSSETTINGS copy = sndgs.opts.settings;
    const SNDOUTPUTCAPS& caps = sndgs.opts.caps;
    copy.outputrate = SNDDRV_OUTPUTRATE;
    copy.numspeakers = std::clamp(copy.numspeakers, caps.minspeakers, caps.maxspeakers);
    copy.numswvoices = std::min<u8>(copy.numswvoices, SNDDRV_MAXSWVOICES);
    copy.numdspvoices = std::min<u8>(copy.numdspvoices, SNDDRV_MAXDSPVOICES);
    copy.numpktchannels = std::min<u8>(copy.numpktchannels, SNDDRV_MAXPKTCHANNELS);
    if (!sndgs.inited) {
        // DSP voices take the low slots and software voices follow, so the slot count is the sum
        // of both.
        sndgs.numvoices = static_cast<u16>(copy.numswvoices + copy.numdspvoices);
        sndgs.opts.settings = copy;
    }
    return 0;
}

// Gives a half-open range: the end is one past the last slot. Other flag values leave both results
// untouched, so the caller has to preset them.
void SNDPLATFORM_getvoicerange(int flags, int* first, int* end) {
    if (flags == SND_RENDER_DSP) {
        *first = 0;
        *end = sndgs.opts.settings.numdspvoices;
    } else if (flags == SND_RENDER_SOFTWARE) {
        *first = sndgs.opts.settings.numdspvoices;
        *end = sndgs.numvoices;
    }
}

int SNDPLATFORM_outputlatency() {
    return SND_ERR_NOTSUPPORTED;
}

// --- start-up and shut-down ---------------------------------------------------------------------

int SNDPLATFORM_init() {
    if (s_switches.initResult < 0) return s_switches.initResult;
    SNDSYSSETTINGS& s = sndgs.opts.settings;
    SNDDRV_DSPMixerInit(s.numspeakers);

    float period = s.timerperiod == -1.0f ? 20.0f : s.timerperiod;
    // A period of -1 means 20 ms; others are held between 10 and 100. Writing the test as a
    // negated comparison also sends a NaN to 10.
    period = !(period >= 10.0f) ? 10.0f : (period > 100.0f ? 100.0f : period);
    s.timerperiod = period;
    sndgs.applied.timerperiod = period;
    // How far the variable timer moves in one 10 ms service: 0.5 for a 20 ms period, so a tick
    // lasts two services.
    snddrv.timerinc = 10.0f / period;

    if (s.usearam && !araminited) {
        ARInit(nullptr, 0);
        ARQInit();
        araminited = true;
    }

    {
        // SNDDRV_dmapost takes slots whose key is -1, so they have to be marked free before the
        // first transfer below. Interrupts are off because a completion also changes the keys.
        const BOOL level = OSDisableInterrupts();
        for (SNDDRVDMASLOT& d : snddrv.dma)
            d.key = -1;
        OSRestoreInterrupts(level);
    }

    if (s.memalloc == nullptr || s.memfree == nullptr) {
        // Leaves room for the sample banks, one ring per usable packet channel and two more
        // blocks, one of which is the zero block below. 10 banks with 8 packet channels and 40 DSP
        // voices make 20.
        SNDARAM_init(s.maxbanks + std::min<int>(s.numpktchannels, s.numdspvoices) + 2);
        SNDARAM_setpool(s.aramstart, s.aramsize);
    }

    snddrv.zeroblock = SNDPLATFORM_memalloc(2, SNDDRV_ZEROBYTES);
    // Without room for the zero block the post is skipped, and start-up goes on.
    if (snddrv.zeroblock != 0)
        SNDDRV_dmapost(ARQ_PRIORITY_HIGH, snddrvzero, snddrv.zeroblock, SNDDRV_ZEROBYTES, -1);
    SNDDRV_dmapost(ARQ_PRIORITY_HIGH, snddrvzero, ARGetBaseAddress(), 256, -1);

    AIInit(nullptr);
    AXInit();
    AXSetCompressor(0);
    if (s.numspeakers <= 2) {
        AXSetMode(AX_MODE_STEREO);
    } else {
        AXSetMode(AX_MODE_FOUR_SPEAKER);
        // Three speakers are run as four, and both copies of the settings are corrected to match
        // the AX mode.
        s.numspeakers = 4;
        sndgs.applied.numspeakers = 4;
    }
    numoutputchannels = s.numspeakers;

    for (SNDDRVCHAN& c : snddrv.chan) {
        c = SNDDRVCHAN{};
        // 0 would be a real packet channel, so -1 marks the fields that refer to nothing yet.
        c.base = -1;
        c.pktchan = -1;
        c.isfree = 1;
    }

    bool software = false;
    for (int i = 0; i < std::min<int>(s.numrendermodes, SND_MAXRENDERMODES); i++)
        software = software || (s.rendermodes[i] & SND_RENDER_SOFTWARE) != 0;
    // The mixer may be running already, since setting up an effects bus starts it too.
    if (software && !snddrv.mixeractive) SNDDRV_initmixer();

    SNDDOWNMIX_inittables();
    snddrv.droppendingcount = 0;
    everyother = 0;
    curTick = 0.1f;

    // A thread cancelled by the last shut-down may still be on its way out: its record is reused.
    while (snddrv.threadcreated && !OSIsThreadTerminated(&snddrv.thread))
        THREAD_yield(1);
    // The queue has to be ready before the thread exists, because the thread sleeps on it after
    // its first pass.
    OSInitThreadQueue(&snddrv.queue);
    // The stack is passed by its upper end, as it grows downwards. The thread is created suspended
    // and starts with the resume below.
    snddrv.threadcreated = OSCreateThread(&snddrv.thread, SNDDRV_thread, nullptr, s_threadStack + kStackBytes,
                                          kStackBytes, kThreadPriority, OS_THREAD_ATTR_DETACH) != 0;
    if (snddrv.threadcreated) OSResumeThread(&snddrv.thread);
    else OSReport("SNDPLATFORM_init: the driver thread could not be created\n");
    // Registered after the queue and the mixer are ready, because the callback uses both.
    AXRegisterAuxACallback(SNDDRV_audiocallback, nullptr);
    return 0;
}

// The callback is removed before the mixer goes, because it copies from the mixer's output
// buffers. Open critical sections are then unwound, so the next start begins at depth 0. The
// thread is cancelled without waiting; the next SNDPLATFORM_init does the waiting.
int SNDPLATFORM_restore() {
    if (snddrv.fxrestore) snddrv.fxrestore(4);
    AXRegisterAuxACallback(nullptr, nullptr);
    if (snddrv.mixeractive) SNDDRV_restoremixer();
    SNDARAM_restore();
    while (sndgs.critdepth > 0)
        SNDSYS_leavecritical();
    if (snddrv.threadcreated && !OSIsThreadTerminated(&snddrv.thread)) OSCancelThread(&snddrv.thread);
    AXQuit();
    for (SNDDRVCHAN& c : snddrv.chan) {
        c.voice = nullptr;
        c.isfree = 1;
        c.started = 0;
        c.base = -1;
    }
    return 0;
}

void SNDDRV_hostreset() {
    if (snddrv.threadcreated && !OSIsThreadTerminated(&snddrv.thread)) OSCancelThread(&snddrv.thread);
    // The thread's record and queue are part of snddrv, so the thread must have ended before
    // snddrv is replaced below.
    while (snddrv.threadcreated && !OSIsThreadTerminated(&snddrv.thread))
        THREAD_yield(1);
    AXRegisterAuxACallback(nullptr, nullptr);
    AXQuit();
    platform::audio_reset();
    snddrv = SNDDRVSTATE{};
    everyother = 0;
    curTick = 0.1f;
    araminited = false;
    numoutputchannels = 0;
    for (SNDDRVMIXCHANNEL& m : __MIXChannel)
        m = SNDDRVMIXCHANNEL{};
    s_switches = SndDrvHostSwitches{};
}

// --- the software mixer -------------------------------------------------------------------------

int SNDDRV_initmixer() {
    // Linking sets the MIX function pointers; if they are still null, the driver goes on without
    // software voices and this returns 0.
    SNDSYS_linkmaincpumixer();
    if (MIXinitfn == nullptr || MIXaudioslicefn == nullptr) return 0; // no software mixer linked
    MIXCREATEPARAMS params{};
    params.outputrate = SNDDRV_OUTPUTRATE;
    params.numvoices = sndgs.opts.settings.numswvoices;
    const int speakers = SNDDRV_speakers();
    // One speaker still gets two mixer outputs, matching the two equal gains that
    // SNDPLATFORM_set3dpos sets for it.
    params.numoutputs = static_cast<u8>(speakers == 1 ? 2 : speakers);
    params.flag = 0;
    params.voicefree = SNDDRV_mixvoicefree;
    if (MIXinitfn(&params) < 0) {
        OSReport("SNDDRV_initmixer: the software mixer could not be set up; software voices will not play\n");
        return 0;
    }
    SNDSYS_entercritical();
    for (int i = 0; i < params.numoutputs && i < SNDDRV_MIXOUTPUTS; i++) {
        // A frame of 160 samples of 4 bytes is 640; the other 32 bytes let the start be moved up
        // to a 32-byte boundary. If the allocation fails the output stays null, and the callback
        // puts out silence for it.
        snddrv.mixalloc[i] = SNDMEMI_allocz(672);
        if (snddrv.mixalloc[i] == nullptr) continue;
        std::memset(snddrv.mixalloc[i], 0, 672);
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(snddrv.mixalloc[i]) + 31) & ~uintptr_t{31};
        snddrv.mixoutput[i] = reinterpret_cast<s32*>(aligned);
    }
    SNDSYS_leavecritical();
    // Set last, because the callback and the thread take this flag to mean that the mixer is
    // ready.
    snddrv.mixeractive = 1;
    return 1;
}

void SNDDRV_restoremixer() {
    // Cleared first, so that the callback and the thread leave the mixer alone while its buffers
    // go.
    snddrv.mixeractive = 0;
    SNDSYS_entercritical();
    for (int i = 0; i < SNDDRV_MIXOUTPUTS; i++) {
        // The pointer that was allocated is freed, not the aligned one made from it.
        SNDMEMI_free(snddrv.mixalloc[i]);
        snddrv.mixalloc[i] = nullptr;
        snddrv.mixoutput[i] = nullptr;
    }
    SNDSYS_leavecritical();
    if (MIXrestorefn) MIXrestorefn();
}

// The mixer ended software voice `voice` (its source ran out). A sound ends with any of its
// channels, as a DSP sound does: its other channels stop too. Left playing, they would outlive the
// master slot that holds the sound's handle, so nothing could stop them any more, and a stream's
// channels would go on reading packets whose memory their owner takes back.
void SNDDRV_mixvoicefree(int voice) {
    const int dsp = sndgs.opts.settings.numdspvoices;
    const int slot = voice + dsp;
    if (slot < dsp || slot >= sndgs.numvoices) return;
    const int master = SNDDRV_getmastervoice(voice);
    if (master >= dsp && master < sndgs.numvoices && sndgs.chanpub[master].state != 0) {
        const CHANPUB& m = sndgs.chanpub[master];
        const int channels = SNDDRV_channels(m);
        // A master that does not list this slot among its channels belongs to another sound, whose
        // channels must not be stopped.
        if (std::find(m.chan, m.chan + channels, slot) != m.chan + channels) {
            for (int k = 0; k < channels; k++) {
                const int ch = m.chan[k];
                // The ending slot is skipped here because it is freed at the end in any case.
                if (ch == slot || ch < dsp || sndgs.chanpub[ch].state == 0) continue;
                if (MIXstopfn) MIXstopfn(ch - dsp);
                SNDVOICEI_free(ch);
            }
        }
    }
    SNDVOICEI_free(slot);
}

// Takes a mixer voice number but returns a slot. With 40 DSP voices, voice 3 is slot 43; a master
// of -1 means the slot leads its own sound, so 43 comes back.
int SNDDRV_getmastervoice(int softwareVoice) {
    const int slot = softwareVoice + sndgs.opts.settings.numdspvoices;
    const s16 master = sndgs.chanpub[slot].master;
    return master == -1 ? slot : master;
}

int SNDDRV_getsamplechan(int softwareVoice) {
    const int slot = softwareVoice + sndgs.opts.settings.numdspvoices;
    const CHANPUB& master = sndgs.chanpub[SNDDRV_getmastervoice(softwareVoice)];
    for (int k = 0; k < SND_MAXCHANNELS; k++)
        if (master.chan[k] == slot) return k;
    // A slot missing from its master's list counts as the first channel.
    return 0;
}

// --- the audio frame and the driver thread --------------------------------------------------------

void SNDDRV_audiocallback(void* buffers, void*) {
    s32** aux = static_cast<s32**>(buffers);
    if (snddrv.mixeractive) {
        // The auxiliary A sends of the DSP voices become input for the mixer's effects. They must
        // be read before the copies below overwrite the same buffer.
        float* wet = MIX_getwetbuffer();
        for (int k = 0; k < SNDDRV_FRAMESAMPLES; k++)
            wet[k] = static_cast<float>(aux[0][k]);
        // Replaces an auxiliary buffer with a mixer output, or with silence if that output has no
        // memory.
        auto copy = [&](int buffer, int output) {
            if (snddrv.mixoutput[output])
                std::memcpy(aux[buffer], snddrv.mixoutput[output], SNDDRV_FRAMESAMPLES * sizeof(s32));
            else
                std::memset(aux[buffer], 0, SNDDRV_FRAMESAMPLES * sizeof(s32));
        };
        // Output 0 is the right speaker and buffer 0 the left, so the two are crossed. With four
        // speakers the outputs run front right, rear right, rear left, front left and go to
        // buffers 1, 3, 2 and 0.
        if (SNDDRV_speakers() <= 3) {
            copy(1, 0);
            copy(0, 1);
        } else {
            copy(1, 0);
            copy(2, 2);
            copy(0, 3);
            copy(3, 1);
        }
    }
    // The frame count moves before the wake: on the console the thread runs after the callback.
    // The thread has work on odd frames (the 100 Hz service) and, on even frames, only when the
    // software mixer has something to mix or the driver hooks are set: an idle mixer's slice is the
    // silence its outputs already hold, so those wakes are spared (thread switches are what the
    // driver costs on the host).
    everyother++;
    // A mixer without a busy test counts as busy, so its slices keep being mixed.
    const bool mixing = snddrv.mixeractive && (MIXbusyfn == nullptr || MIXbusyfn());
    if ((everyother & 1) != 0 || mixing || sndgs.drvprehook || sndgs.drvposthook) OSWakeupThread(&snddrv.queue);
}

void* SNDDRV_thread(void*) {
    for (;;) {
        // The mutex is held for the whole pass and released before sleeping, so other threads can
        // get in between passes.
        Snd::gMutexLockFn();
        if (sndgs.drvprehook) sndgs.drvprehook();
        if (snddrv.mixeractive) {
            MIXaudioslicefn(reinterpret_cast<int**>(snddrv.mixoutput), SNDDRV_FRAMESAMPLES);
            // Runs after the slice, when the mixer has finished reading packets for this pass.
            SNDPKTPLAYI_flushcallbackdata();
        }
        if (everyother & 1) {
            SNDSYSI_100hzserver();
            curTick += snddrv.timerinc;
            // With a step of 0.5, curTick goes 0.6, 1.1, 1.6 and the tick 1, 1, 2. At about 30.1
            // the tick is 30, then curTick falls back to 0.1 and counting starts over at 1.
            sndgs.timertick = static_cast<s32>(std::lround(curTick));
            if (curTick > 30.0f) curTick -= 30.0f;
            SNDSYSI_variabletimerservice();
        }
        if (sndgs.drvposthook) sndgs.drvposthook();
        Snd::gMutexUnlockFn();
        OSSleepThread(&snddrv.queue);
    }
    return nullptr;
}

// --- audio memory and transfers -------------------------------------------------------------------

unsigned SNDPLATFORM_memalloc(int device, int size) {
    // Rounds up to whole 32-byte units, so 33 bytes become 64; a custom allocator receives the
    // rounded size.
    const int rounded = (size + 31) & ~31;
    const SNDSYSSETTINGS& s = sndgs.opts.settings;
    if (s.memalloc) return s.memalloc(device, rounded);
    return SNDARAM_alloc(rounded);
}

int SNDPLATFORM_memfree(int device, unsigned address) {
    const SNDSYSSETTINGS& s = sndgs.opts.settings;
    // The block must go back to the allocator it came from, so memalloc and memfree have to be set
    // as a pair.
    if (s.memfree)
        s.memfree(device, address);
    else
        SNDARAM_free(address);
    return 0;
}

// With a negative slot this claims a free entry and stores the request under a new key; with a
// slot number it posts that entry again from its stored fields and ignores the other arguments. It
// returns the key, and waits as long as no entry is free. The length is rounded up to 32 bytes, so
// the source must be readable that far.
int SNDDRV_dmapost(int priority, const void* src, u32 dst, int len, int slot) {
    const u32 length = static_cast<u32>((len + 31) & ~31);
    for (;;) {
        const BOOL level = OSDisableInterrupts();
        int at = slot;
        if (at < 0) {
            for (int i = 0; i < SNDDRV_DMASLOTS && at < 0; i++)
                if (snddrv.dma[i].key == -1) at = i;
            if (at >= 0) {
                SNDDRVDMASLOT& d = snddrv.dma[at];
                d.key = snddrv.nextkey;
                d.priority = static_cast<u32>(priority);
                d.source = src;
                d.destination = dst;
                d.length = length;
                d.posted = sndgs.tick100hz;
            }
        }
        if (at >= 0) {
            SNDDRVDMASLOT& d = snddrv.dma[at];
            const s32 key = d.key;
            // AX-side memory is not involved yet: the request record is part of the slot, so the
            // slot must stay taken until the completion callback has run.
            ARQPostRequest(&d.request, static_cast<u32>(key), ARQ_TYPE_MRAM_TO_ARAM, d.priority,
                           snddrvAddressOf(d.source), d.destination, d.length, SNDDRV_dmcallback);
            // A repeated post keeps its key. New keys restart at 0 after 0x7fffffff and so stay
            // clear of -1, the mark of a free slot.
            if (slot < 0) snddrv.nextkey = snddrv.nextkey == 0x7fffffff ? 0 : snddrv.nextkey + 1;
            OSRestoreInterrupts(level);
            return key;
        }
        // All 64 slots are outstanding: wait for a completion to free one.
        OSRestoreInterrupts(level);
        THREAD_yield(1);
    }
}

void SNDDRV_dmcallback(ARQRequest* request) {
    for (SNDDRVDMASLOT& d : snddrv.dma) {
        // The request's address identifies the slot, as the record lies inside it. Setting the key
        // to -1 frees the slot and tells a poller that the transfer is done.
        if (&d.request != request) continue;
        snddrv.lastcompleted = d.key;
        d.key = -1;
        return;
    }
}

void SNDDRV_restoredma(int key) {
    // Interrupts stay off so that a completion cannot free the slot between taking the request out
    // and posting it again. The key is kept, so a caller polling it notices nothing.
    const BOOL level = OSDisableInterrupts();
    for (int i = 0; i < SNDDRV_DMASLOTS; i++) {
        if (snddrv.dma[i].key != key) continue;
        ARQRemoveRequest(&snddrv.dma[i].request);
        SNDDRV_dmapost(static_cast<int>(snddrv.dma[i].priority), snddrv.dma[i].source, snddrv.dma[i].destination,
                       static_cast<int>(snddrv.dma[i].length), i);
    }
    OSRestoreInterrupts(level);
}

int SNDPLATFORM_download(int, const void* src, unsigned dst, int len) {
    // Flushes the source so that the transfer sees the latest data. The source must then stay
    // unchanged until SNDPLATFORM_downloadcomplete returns 1 for the returned key.
    DCFlushRange(const_cast<void*>(src), static_cast<u32>(len));
    return SNDDRV_dmapost(ARQ_PRIORITY_LOW, src, dst, len, -1);
}

int SNDPLATFORM_downloadcomplete(int key) {
    const BOOL level = OSDisableInterrupts();
    const SNDDRVDMASLOT* held = nullptr;
    // A key that no slot holds counts as complete, which covers finished transfers and keys that
    // were never given out.
    for (const SNDDRVDMASLOT& d : snddrv.dma)
        if (d.key == key) held = &d;
    int result = 1;
    if (held != nullptr) {
        result = 0;
        // A transfer that is overdue by its posting tick is queued again: one posted at tick 1000
        // is repeated by a poll at 1201 or later, and still reported as unfinished.
        if (sndgs.tick100hz - held->posted > 200) SNDDRV_restoredma(key);
    }
    OSRestoreInterrupts(level);
    return result;
}
