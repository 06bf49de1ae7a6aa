// The software mixer's life and its voices: creation and destruction, preparing, starting and
// stopping voices, the set operations that add or tune a voice's filters, and the link that puts
// the mixer under the platform driver's hooks.
#include "lib/audio/sndfxgraph.h"
#include "lib/audio/sndmix.h"
#include "lib/audio/sndutil.h"
#include "lib/audio/timestretch.h"
#include "lib/audio/unpack.h"

#include "platform/os/os.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

// Keeps all mixer state in this one object, and a zeroed object means no mixer: created is 0 and
// the pointers are null. MIX_create must succeed before MIX_playinit can prepare a voice. Gains,
// pitch and filters are accepted only after that, and MIX_play then moves the voice from state 1
// to 2. Each control call goes through sndmixVoice, so a call on a free voice falls through
// harmlessly. MIX_stop hands the voice's last output to the declick sums before it frees the
// chain.
SNDMIXSTATE sndmix;
alignas(64) float sndfx[SNDMIX_SLICEFRAMES];

// The hooks are null until SNDSYS_linkmaincpumixer fills them. MIX_destroy leaves them set, so the
// driver can create the mixer again, while MIX_hostreset clears them.
int (*MIXinitfn)(MIXCREATEPARAMS* params) = nullptr;
void (*MIXrestorefn)() = nullptr;
void (*MIXaudioslicefn)(int* outputs[], int frames) = nullptr;
int (*MIXplayinitfn)(int v, int codec, int kind, void* data, void* loopdata, void* stretchtable, int channels,
                     int frames, int loopstart, int loopend, int databytes, int loopbytes, int revision,
                     int channel, int stretchbytes) = nullptr;
void (*MIXplayfn)(int v) = nullptr;
void (*MIXstopfn)(int v) = nullptr;
void (*MIXsetpitchfn)(int v, int step) = nullptr;
bool (*MIXbusyfn)() = nullptr;

namespace {

// The extra 8 bytes keep two floats of room before the aligned start, and the 64 cover the
// alignment loss. The aligned start lies 8 to 71 bytes into the block, so SFILTER_WORKFLOATS
// floats still fit behind it.
constexpr int kMixWorkBytes = SFILTER_WORKFLOATS * 4 + 8 + 64; // from the first 64-aligned byte 8 in
constexpr int kMixBufferBytes = SNDMIX_SLICEFRAMES * 4 + 64;   // from the first 64-aligned byte

// Skips the given bytes, then rounds up to the next multiple of 64. The result is not the
// allocated address, so the raw pointer must be kept for freeing (workalloc and mixalloc do that).
float* sndmixAligned(void* raw, uintptr_t skip) {
    const uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + skip + 63) & ~uintptr_t{63};
    return reinterpret_cast<float*>(at);
}

// The voice v when it is prepared or playing, else null.
SNDMIXVOICE* sndmixVoice(int v) {
    if (!sndmix.created || sndmix.voices == nullptr || v < 0 || v >= sndmix.numvoices) return nullptr;
    SNDMIXVOICE* voice = &sndmix.voices[v];
    return voice->state != 0 ? voice : nullptr;
}

// Frees every filter of the voice's chain (restore functions first) and clears its links.
void sndmixFreeChain(SNDMIXVOICE* voice) {
    // The next link is read before the filter is deleted, since it lives inside the block being
    // freed. The named pointers such as resampler and lowpass only alias members of this chain, so
    // they are cleared and not freed separately.
    for (SFILTERHEADER* f = voice->chain; f != nullptr;) {
        SFILTERHEADER* next = f->input1;
        if (f->restore) f->restore(f);
        SNDI_Delete(f);
        f = next;
    }
    voice->chain = nullptr;
    voice->framequery = nullptr;
    voice->unpacker = voice->stretcher = voice->resampler = voice->lowpass = voice->highpass = nullptr;
}

// A zeroed filter state of `bytes` bytes with its key, or null with a message.
SFILTERHEADER* sndmixNewFilter(int bytes, u16 key, const char* who, int v) {
    auto* f = static_cast<SFILTERHEADER*>(SNDI_New(static_cast<unsigned>(bytes)));
    if (f == nullptr) {
        OSReport("%s: software voice %d: no room for a %d-byte filter in the audio heap\n", who, v, bytes);
        return nullptr;
    }
    f->key = key;
    f->pin = 0;
    return f;
}

// Takes the slot by address so that the voice's named pointer becomes null with the filter. The
// filter leaves the chain before its restore function and its release, so the chain does not point
// at freed memory. A later set call finds the null slot and creates a fresh filter.
void sndmixDropFilter(SNDMIXVOICE* voice, SFILTERHEADER** slot) {
    if (*slot == nullptr) return;
    SFILTER_remove(&voice->chain, *slot);
    if ((*slot)->restore) (*slot)->restore(*slot);
    SNDI_Delete(*slot);
    *slot = nullptr;
}

} // namespace

// Filter set-up relies on the zeroing: sndmixNewFilter writes only the key and the pin. A failed
// allocation comes back as null and must be checked by the caller.
void* SNDI_New(unsigned size) {
    void* p = SNDMEMI_allocz(static_cast<int>(size));
    if (p) std::memset(p, 0, size);
    return p;
}

void SNDI_Delete(void* p) {
    SNDMEMI_free(p);
}

// The result is the first index of sndmix.unpack, so -1 must be tested before indexing, as
// MIX_playinit does.
int SNDMIXI_codecrow(int codec) {
    switch (codec) {
    case 7:
        return 0;
    case 10:
        return 1;
    case 4:
        return 2;
    case 22:
        return 3;
    case 16:
        return 4;
    case 23:
        return 5;
    default:
        return -1;
    }
}

void SNDSYS_linkmaincpumixer() {
    MIXinitfn = MIX_create;
    MIXrestorefn = MIX_destroy;
    MIXaudioslicefn = MIX_audioslice;
    MIXplayinitfn = MIX_playinit;
    MIXplayfn = MIX_play;
    MIXstopfn = MIX_stop;
    MIXsetpitchfn = MIX_setpitch;
    MIXbusyfn = MIX_busy;
}

// --- life -----------------------------------------------------------------------------------------

int MIX_create(MIXCREATEPARAMS* params) {
    // A second create first tears down the running mixer, which would otherwise lose its only
    // pointers to its blocks.
    if (sndmix.created) MIX_destroy();
    Snd::CODASetNew(SNDI_New);
    Snd::CODASetDelete(SNDI_Delete);
    sndmix.wetenabled = 0;
    sndmix.fxstage = nullptr;
    sndmix.outputrate = params->outputrate;
    sndmix.numvoices = params->numvoices;
    sndmix.numoutputs = static_cast<u8>(std::clamp<int>(params->numoutputs, 1, SNDMIX_MAXOUTPUTS));
    sndmix.voicefree = params->voicefree;

    SNDSYS_entercritical();
    // Allocation carries on after a failure and only collects the result in ok, so one clean-up
    // path below can release whatever was obtained.
    bool ok = true;
    for (int i = 0; i < 2; i++) {
        sndmix.workalloc[i] = SNDMEMI_allocz(kMixWorkBytes);
        ok = ok && sndmix.workalloc[i] != nullptr;
        sndmix.work[i] = sndmix.workalloc[i] ? sndmixAligned(sndmix.workalloc[i], 8) : nullptr;
    }
    for (int c = 0; c < sndmix.numoutputs; c++) {
        sndmix.mixalloc[c] = SNDMEMI_allocz(kMixBufferBytes);
        ok = ok && sndmix.mixalloc[c] != nullptr;
        sndmix.mix[c] = sndmix.mixalloc[c] ? sndmixAligned(sndmix.mixalloc[c], 0) : nullptr;
    }
    const int voiceBytes = static_cast<int>(sizeof(SNDMIXVOICE)) * sndmix.numvoices;
    sndmix.voices =
        voiceBytes > 0 ? static_cast<SNDMIXVOICE*>(SNDI_New(static_cast<unsigned>(voiceBytes))) : nullptr;
    // Zero voices is a valid set-up: voices stays null and MIX_playinit refuses each number.
    ok = ok && (voiceBytes == 0 || sndmix.voices != nullptr);
    if (!ok) {
        OSReport("MIX_create: no room for the software mixer's buffers in the audio heap\n");
        for (int i = 0; i < 2; i++)
            SNDMEMI_free(sndmix.workalloc[i]);
        for (int c = 0; c < SNDMIX_MAXOUTPUTS; c++)
            SNDMEMI_free(sndmix.mixalloc[c]);
        SNDMEMI_free(sndmix.voices);
        SNDSYS_leavecritical();
        sndmix = SNDMIXSTATE{};
        return SND_ERR_NOMEMORY;
    }
    SNDSYS_leavecritical();

    // Emptied before the three init calls, so a codec and mode they leave out keeps a null setup,
    // which MIX_playinit reports as having no unpacker.
    for (auto& row : sndmix.unpack)
        for (SNDUNPACKENTRY& e : row)
            e = SNDUNPACKENTRY{};
    MIXI_initunpack16();
    MIXI_initunpackxa();
    MIXI_initunpackql();
    MIX_reset();
    for (int c = 0; c < sndmix.numoutputs; c++) {
        SFILTER_ft24_32init(&sndmix.converter[c]);
        sndmix.outputstage[c] = nullptr;
        SFILTER_add(&sndmix.outputstage[c], &sndmix.converter[c]);
        sndmix.declick[c] = 0.0f;
        std::memset(sndmix.mix[c], 0, sizeof(float) * SNDMIX_SLICEFRAMES);
    }
    sndmix.wetdeclick = 0.0f;
    // Set last, because sndmixVoice and MIX_playinit take it as proof that the buffers and tables
    // above are ready.
    sndmix.created = 1;
    return 0;
}

// Does nothing without a mixer, so it may be called twice. The effects graph and the voices'
// filters go before the buffers, and clearing the whole state at the end leaves no stale pointer
// behind.
void MIX_destroy() {
    if (!sndmix.created) return;
    SNDSYS_entercritical();
    SNDMIXI_restorefx2();
    sndmix.fxstage = nullptr;
    sndmix.wetenabled = 0;
    // Voices still playing lose their filters with the mixer (without the voice-free callback).
    for (int v = 0; v < sndmix.numvoices; v++)
        sndmixFreeChain(&sndmix.voices[v]);
    SNDMEMI_free(sndmix.voices);
    for (int i = 0; i < 2; i++)
        SNDMEMI_free(sndmix.workalloc[i]);
    for (int c = 0; c < SNDMIX_MAXOUTPUTS; c++)
        SNDMEMI_free(sndmix.mixalloc[c]);
    sndmix = SNDMIXSTATE{};
    SNDSYS_leavecritical();
}

void MIX_reset() {
    sndmix.mixc = mixc;
    sndmix.decode16 = decode16x87;
}

// Drops the pointers without freeing the blocks behind them, unlike MIX_destroy.
void MIX_hostreset() {
    sndmix = SNDMIXSTATE{};
    SNDMIXI_hostresetfx();
    std::memset(sndfx, 0, sizeof sndfx);
    MIXinitfn = nullptr;
    MIXrestorefn = nullptr;
    MIXaudioslicefn = nullptr;
    MIXplayinitfn = nullptr;
    MIXplayfn = nullptr;
    MIXstopfn = nullptr;
    MIXsetpitchfn = nullptr;
    MIXbusyfn = nullptr;
}

// --- voices ---------------------------------------------------------------------------------------

int MIX_playinit(int v, int codec, int kind, void* data, void* loopdata, void* stretchtable, int channels,
                 int frames, int loopstart, int loopend, int databytes, int loopbytes, int revision,
                 int channel, int stretchbytes) {
    if (!sndmix.created || sndmix.voices == nullptr || v < 0 || v >= sndmix.numvoices) return SND_ERR_NOVOICE;
    SNDMIXVOICE* voice = &sndmix.voices[v];
    // Whatever the slot held is discarded at once, with no declick and no voice-free callback. The
    // reset also zeroes the gains, so they must be set after this call. The state stays 0 until
    // the end, so a refused voice remains free.
    sndmixFreeChain(voice);
    *voice = SNDMIXVOICE{};

    // Kind 0 gives mode 2; kind 1 gives mode 1 with a positive loop end, else mode 0; other kinds
    // give -1. For example, codec 10 with kind 1 and loopend 0 selects unpack[1][0]. An unknown
    // codec or kind yields an empty entry and so takes the same refusal as a missing unpacker.
    const int mode = kind == 0 ? 2 : (kind == 1 ? (loopend > 0 ? 1 : 0) : -1);
    const int row = SNDMIXI_codecrow(codec);
    const SNDUNPACKENTRY entry = row >= 0 && mode >= 0 ? sndmix.unpack[row][mode] : SNDUNPACKENTRY{};
    if (entry.setup == nullptr) {
        OSReport("MIX_playinit: software voice %d: no unpacker for codec %d (source kind %d); refused\n", v,
                 codec, kind);
        return SND_ERR_NOVOICE;
    }
    SFILTERHEADER* unpacker = sndmixNewFilter(entry.size, SNDMIX_KEY_UNPACK, "MIX_playinit", v);
    if (unpacker == nullptr) return SND_ERR_NOMEMORY;
    UNPACKINITPARAMS p{};
    p.data = data;
    p.loopdata = loopdata;
    p.channels = channels;
    p.frames = frames;
    p.loopstart = loopstart;
    p.loopend = loopend;
    p.decode = 1;
    p.voice = v;
    p.zero = 0;
    p.revision = revision;
    p.framequery = &voice->framequery;
    // Byte counts are passed on only for kind 1. A negative count becomes 0, where a plain cast to
    // unsigned would turn it into a huge size.
    p.databytes = kind == 1 && databytes > 0 ? static_cast<u32>(databytes) : 0;
    p.loopbytes = kind == 1 && loopbytes > 0 ? static_cast<u32>(loopbytes) : 0;
    const int r = entry.setup(unpacker, &p);
    // The restore function is not called for a failed setup, so setup has to release its own
    // allocations before it returns a negative value. The frame query is cleared because setup was
    // given its address and may have filled it.
    if (r < 0) {
        SNDI_Delete(unpacker);
        voice->framequery = nullptr;
        return r == SND_ERR_NOMEMORY ? r : SND_ERR_NOVOICE;
    }
    // Written again after setup, so the place in the chain does not depend on what setup left in
    // the header. The largest key puts the unpacker at the tail, where it feeds all the others.
    unpacker->key = SNDMIX_KEY_UNPACK;
    unpacker->pin = 0;
    SFILTER_add(&voice->chain, unpacker);
    voice->unpacker = unpacker;

    // Stretching is optional: if the state cannot be allocated or the table is refused, the voice
    // still plays. The stretcher slot then stays null and MIX_settimemult ignores the voice.
    if (stretchtable != nullptr) {
        auto* s = static_cast<TIMESTRETCHSTATE*>(sndmixNewFilter(static_cast<int>(sizeof(TIMESTRETCHSTATE)),
                                                                 SNDMIX_KEY_STRETCH, "MIX_playinit", v));
        if (s != nullptr && SFILTER_timestretchinit(s, static_cast<const u8*>(stretchtable), stretchbytes,
                                                    kind == 0 ? v : -1) == 0) {
            s->key = SNDMIX_KEY_STRETCH;
            s->pin = 0;
            SFILTER_add(&voice->chain, s);
            voice->stretcher = s;
        } else if (s != nullptr) {
            OSReport("MIX_playinit: software voice %d (channel %d) plays unstretched\n", v, channel);
            SNDI_Delete(s);
        }
    }
    voice->state = 1;
    return 0;
}

// Accepts only a prepared voice, so a second call does not restart a playing one. Copying the
// targets into the current gains makes the voice start at its set level instead of ramping up from
// zero.
void MIX_play(int v) {
    SNDMIXVOICE* voice = sndmixVoice(v);
    if (voice == nullptr || voice->state != 1) return;
    voice->lastsample = 0.0f;
    voice->gainschanged = 0;
    voice->wetcurrent = voice->wettarget;
    std::copy(std::begin(voice->drytarget), std::end(voice->drytarget), voice->drycurrent);
    voice->state = 2;
}

void MIX_stop(int v) {
    SNDMIXVOICE* voice = sndmixVoice(v);
    if (voice == nullptr) return;
    if (voice->chain != nullptr) {
        // The declick: every output the voice fed fades from its last value over the next slice.
        sndmix.wetdeclick += voice->lastsample * voice->wetcurrent;
        // Added rather than assigned, since several voices may stop before the next slice. The
        // current gains are used because they, not the targets, shaped the last output. With a
        // last sample of 0.5 and a gain of 0.25, the output's sum grows by 0.125. A voice that was
        // prepared but never played has a last sample of 0 and adds nothing.
        for (int j = 0; j < sndmix.numoutputs; j++)
            sndmix.declick[j] += voice->lastsample * voice->drycurrent[j];
        sndmixFreeChain(voice);
    }
    voice->state = 0;
}

// The callback runs even when MIX_stop found nothing to stop.
void MIXI_stop(int v) {
    MIX_stop(v);
    if (sndmix.voicefree) sndmix.voicefree(v);
}

// Changes the target only and flags it, so a playing voice can move there gradually. Gains for
// outputs the mixer does not have are stored too, up to SNDMIX_GAINS.
void SNDMIX_setdrygain(int v, int out, float gain) {
    SNDMIXVOICE* voice = sndmixVoice(v);
    if (voice == nullptr || out < 0 || out >= SNDMIX_GAINS) return;
    voice->drytarget[out] = gain;
    voice->gainschanged = 1;
}

void SNDMIX_setwetgain(int v, int, float gain) {
    SNDMIXVOICE* voice = sndmixVoice(v);
    if (voice == nullptr) return;
    voice->wettarget = gain;
    voice->gainschanged = 1;
}

// The resampler is created at the first call and then stays for the voice's life, even at a step
// of 1.0 (0x10000). Its key places it in the chain, so the order of the set calls does not matter.
// Steps are clamped: 0x50000 becomes 0x40000, and a negative one becomes 0.
void MIX_setpitch(int v, int step) {
    SNDMIXVOICE* voice = sndmixVoice(v);
    if (voice == nullptr) return;
    if (voice->resampler == nullptr) {
        auto* r = static_cast<RSFSTATE*>(
            sndmixNewFilter(static_cast<int>(sizeof(RSFSTATE)), SNDMIX_KEY_RESAMPLE, "MIX_setpitch", v));
        if (r == nullptr) return;
        SFILTER_rsfinit(r, nullptr, 0);
        r->key = SNDMIX_KEY_RESAMPLE;
        SFILTER_add(&voice->chain, r);
        voice->resampler = r;
    }
    SFILTER_rsfsetpitch(static_cast<RSFSTATE*>(voice->resampler),
                        static_cast<u32>(std::clamp<s32>(step, 0, SNDMIX_MAXPITCH)));
}

void MIX_settimemult(int v, int mult) {
    SNDMIXVOICE* voice = sndmixVoice(v);
    if (voice == nullptr || voice->stretcher == nullptr) return;
    SFILTER_timestretchsetratio(static_cast<TIMESTRETCHSTATE*>(voice->stretcher), mult);
}

// A cut-off at or above half the rate means no low-pass, and so does one at or below 0 (the play
// options' "none", -1 Hz, arrives as a small negative fraction).
void MIX_setlowpass(int v, float fraction) {
    SNDMIXVOICE* voice = sndmixVoice(v);
    if (voice == nullptr) return;
    // Written as a negated range so that a NaN, which fails both comparisons, also removes the
    // filter.
    if (!(fraction > 0.0f && fraction < 1.0f)) {
        sndmixDropFilter(voice, &voice->lowpass);
        return;
    }
    if (voice->lowpass == nullptr) {
        auto* lp = static_cast<LPFRCSTATE*>(
            sndmixNewFilter(static_cast<int>(sizeof(LPFRCSTATE)), SNDMIX_KEY_LOWPASS, "MIX_setlowpass", v));
        if (lp == nullptr) return;
        SFILTER_createLPFRC(lp);
        lp->key = SNDMIX_KEY_LOWPASS;
        SFILTER_add(&voice->chain, lp);
        voice->lowpass = lp;
    }
    const s32 rate = sndmix.outputrate;
    // The fraction is relative to half the output rate, and the frequencies carry 8 fractional
    // bits, so multiplying by 128 halves and scales in one step. At 32000 Hz a fraction of 0.5
    // gives 16000 * 128 = 2048000, which is 8000 Hz times 256.
    const s32 words[3] = {static_cast<s32>(std::lround(fraction * static_cast<float>(rate))) * 128,
                          rate * 256, 256};
    SFILTER_modifyLPFRC(static_cast<LPFRCSTATE*>(voice->lowpass), words);
}

void MIX_sethighpass(int v, int hz) {
    SNDMIXVOICE* voice = sndmixVoice(v);
    if (voice == nullptr) return;
    if (hz <= 0) {
        sndmixDropFilter(voice, &voice->highpass);
        return;
    }
    if (voice->highpass == nullptr) {
        auto* hp = static_cast<HPFSTATE*>(
            sndmixNewFilter(static_cast<int>(sizeof(HPFSTATE)), SNDMIX_KEY_HIGHPASS, "MIX_sethighpass", v));
        if (hp == nullptr) return;
        SFILTER_createHPFFIR8(hp);
        hp->key = SNDMIX_KEY_HIGHPASS;
        SFILTER_add(&voice->chain, hp);
        voice->highpass = hp;
    }
    // The cap keeps the product inside 32 bits: 0x7fffff * 256 is 2147483392, while one more would
    // reach 2^31 and overflow.
    const s32 words[2] = {std::min(hz, 0x7fffff) * 256, sndmix.outputrate * 256};
    SFILTER_modifyHPFFIR8(static_cast<HPFSTATE*>(voice->highpass), words);
}

void SNDMIX_setmasterlowpass(int, float) {}

// Adds a new filter at each call and keeps no named pointer to it, so the filter lives until the
// voice's chain is freed.
int MIX_filteradd(int v, int channel, SNDFILTERDEF* def) {
    SNDMIXVOICE* voice = sndmixVoice(v);
    if (voice == nullptr) return SND_ERR_BADHANDLE;
    // The state must at least hold the header, because the key, pin and links are written there.
    if (def == nullptr || def->size < static_cast<s32>(sizeof(SFILTERHEADER)) || def->process == nullptr) {
        OSReport(
            "MIX_filteradd: software voice %d: a filter definition without a state or a process; refused\n",
            v);
        return SND_ERR_REFUSED;
    }
    SFILTERHEADER* f = sndmixNewFilter(def->size, def->key, "MIX_filteradd", v);
    if (f == nullptr) return SND_ERR_NOMEMORY;
    // The caller's create function sees a zeroed state. The header is reset and its key and pin
    // set afterwards, so the definition's values win over anything create wrote there.
    if (def->create) def->create(f, def->user, channel);
    SFILTERI_reset(f, def->process, def->restore);
    f->key = def->key;
    f->pin = 0;
    SFILTER_add(&voice->chain, f);
    return 0;
}

// Also answers for a prepared voice that has not started. It returns -1 for a free voice, or when
// the unpacker's setup supplied no frame query.
int MIX_getframe(int v) {
    SNDMIXVOICE* voice = sndmixVoice(v);
    if (voice == nullptr || voice->framequery == nullptr || voice->unpacker == nullptr) return -1;
    return voice->framequery(voice->unpacker);
}
