// The AX calls: initialisation, mode, the auxiliary-A callback, acquiring and stealing voices, and
// the per-voice set-up.
#include "platform/audio/audio_internal.h"

#include "platform/os/host.h"

#include <cmath>

namespace platform::audio_detail {

// Built on the first call, so no start-up order between files matters; the calls here and
// render_frame share this one instance.
Ax& ax() {
    static Ax a;
    return a;
}

namespace {

// Clears voice and record together, so the slot is unacquired, stopped and without a drop
// callback. The index must survive because error messages and the renderer take the voice number
// from the record.
void release(Voice& v, _AXVPB& r) {
    u32 index = r.index, userData = r.userData;
    v = Voice{};
    r = _AXVPB{};
    r.index = index;
    r.userData = userData; // a drop callback reads whose voice it was
}

} // namespace

// No drop callbacks run here; records handed out earlier simply fail the acquired check in
// owned().
void ax_reset() {
    Ax& s = ax();
    s.initialized = false;
    s.mode = AX_MODE_STEREO;
    s.aux = nullptr;
    s.auxContext = nullptr;
    s.nextSerial = 1;
    s.dropDepth = 0;
    for (u32 i = 0; i < AX_MAX_VOICES; ++i) {
        s.voices[i] = Voice{};
        s.records[i] = _AXVPB{};
        s.records[i].index = i;
    }
}

} // namespace platform::audio_detail

using namespace platform;
using namespace platform::audio_detail;

namespace {

// The voice behind a record the caller holds, or null (reported) when it is not one.
Voice* owned(const _AXVPB* record, const char* call) {
    Ax& s = ax();
    if (!s.initialized) {
        host_error("%s: AX is not initialised", call);
        return nullptr;
    }
    // The test for an address below the array comes first, since the subtraction would wrap. A
    // record 3 * sizeof(_AXVPB) past the start gives voice 3; one byte further leaves a remainder
    // and is refused.
    uintptr_t at = reinterpret_cast<uintptr_t>(record), first = reinterpret_cast<uintptr_t>(s.records);
    if (!record || at < first || (at - first) % sizeof(_AXVPB) != 0 || (at - first) / sizeof(_AXVPB) >= AX_MAX_VOICES) {
        host_error("%s: %p is not a voice record", call, static_cast<const void*>(record));
        return nullptr;
    }
    Voice& v = s.voices[(at - first) / sizeof(_AXVPB)];
    // This tells an acquired slot from a free one, not one owner from the next: the record's
    // address stays the same when the slot changes hands.
    if (!v.acquired) {
        host_error("%s: voice %u is not acquired", call, record->index);
        return nullptr;
    }
    return &v;
}

// The same, for a call that also takes a set-up record.
Voice* owned(const _AXVPB* record, const void* setup, const char* call) {
    Voice* v = owned(record, call);
    if (v && !setup) {
        host_error("%s: no set-up record for voice %u", call, record->index);
        return nullptr;
    }
    return v;
}

} // namespace

void AXInit() {
    Ax& s = ax();
    // A repeated call leaves running voices alone. The flag is set after ax_reset, which clears
    // it.
    if (s.initialized) return;
    ax_reset();
    s.initialized = true;
}

void AXQuit() {
    ax_reset();
}

void AXSetCompressor(u32 on) {
    if (on) host_error("AXSetCompressor(%u): there is no compressor; ignored", on);
}

// Works before AXInit too, but ax_reset puts stereo back, so a mode set before AXInit or kept
// across AXQuit is lost. The auxiliary-A callback is cleared the same way.
void AXSetMode(u32 mode) {
    if (mode != AX_MODE_STEREO && mode != AX_MODE_FOUR_SPEAKER) {
        host_error("AXSetMode(%u): only stereo (0) and four-speaker (2) output; ignored", mode);
        return;
    }
    ax().mode = mode;
}

void AXRegisterAuxACallback(AXAuxCallback callback, void* context) {
    Ax& s = ax();
    s.aux = callback;
    s.auxContext = context;
}

_AXVPB* AXAcquireVoice(u32 priority, AXVoiceCallback dropCallback, u32 userData) {
    Ax& s = ax();
    if (!s.initialized) {
        host_error("AXAcquireVoice: AX is not initialised");
        return nullptr;
    }
    if (priority < AX_PRIORITY_LOWEST || priority > AX_PRIORITY_NODROP) {
        host_error("AXAcquireVoice: priority %u is outside 1-31; refused", priority);
        return nullptr;
    }
    int chosen = -1;
    // A slot whose drop callback is still running is already unacquired; `stealing` keeps an
    // AXAcquireVoice made inside that callback from taking it.
    for (u32 i = 0; i < AX_MAX_VOICES && chosen < 0; ++i)
        if (!s.voices[i].acquired && !s.voices[i].stealing) chosen = int(i);
    // Every way out restores the saved level instead of enabling interrupts, so a call nested in a
    // drop callback leaves them disabled for the outer one.
    BOOL level = OSDisableInterrupts();
    if (chosen < 0) {
        // Steal the lowest priority below the request; the earliest acquired among equals. A
        // request of 31 may take from 30 and below, never from 31.
        for (u32 i = 0; i < AX_MAX_VOICES; ++i) {
            const Voice& v = s.voices[i];
            // Equal priority is not enough. A request of 5 facing priorities 3 (serial 9), 3
            // (serial 4) and 5 skips the last and takes serial 4; a request of 1 can steal
            // nothing.
            if (!v.acquired || v.priority >= priority) continue;
            if (chosen < 0 || v.priority < s.voices[chosen].priority ||
                (v.priority == s.voices[chosen].priority && v.serial < s.voices[chosen].serial))
                chosen = int(i);
        }
        if (chosen < 0) {
            OSRestoreInterrupts(level);
            return nullptr;
        }
        Voice& v = s.voices[chosen];
        _AXVPB& r = s.records[chosen];
        // Copied first because release() wipes it.
        AXVoiceCallback drop = v.drop;
        release(v, r);
        if (drop) {
            // Set after release(), which would clear it.
            v.stealing = true;
            // A count, not a flag: a drop callback may acquire and steal in turn, and the inner
            // return must not lift the ban on AXFreeVoice for the outer callback.
            ++s.dropDepth;
            drop(&r);
            --s.dropDepth;
            v.stealing = false;
        }
    }
    Voice& v = s.voices[chosen];
    _AXVPB& r = s.records[chosen];
    // Wipes whatever the drop callback wrote into the record, so the new owner starts from a
    // stopped, zeroed one.
    release(v, r);
    v.acquired = true;
    v.priority = priority;
    v.serial = s.nextSerial++;
    v.drop = dropCallback;
    r.userData = userData;
    OSRestoreInterrupts(level);
    return &r;
}

void AXFreeVoice(_AXVPB* record) {
    Ax& s = ax();
    // Applies to every voice, not just the stolen one.
    if (s.dropDepth > 0) {
        host_error("AXFreeVoice: voices cannot be freed inside a drop callback; ignored");
        return;
    }
    Voice* v = owned(record, "AXFreeVoice");
    if (!v) return;
    release(*v, *record);
    // release() keeps this word for drop callbacks; a freed voice has no owner left to name.
    record->userData = 0;
}

void AXSetVoiceSrcType(_AXVPB* record, u32 type) {
    Voice* v = owned(record, "AXSetVoiceSrcType");
    if (v && type != AX_SRC_LINEAR)
        host_error("AXSetVoiceSrcType(%u): only linear interpolation (1); voice %u keeps it", type, record->index);
}

void AXSetVoiceSrcRatio(_AXVPB* record, f32 ratio) {
    Voice* v = owned(record, "AXSetVoiceSrcRatio");
    if (!v) return;
    // NaN and negative ratios hold the voice where it is.
    f32 r = ratio > 0.0f ? (ratio < 16.0f ? ratio : 16.0f) : 0.0f;
    // 1.5 gives 98304, so the voice moves on by one and two input samples in turn; the limit of 16
    // gives 1048576. With step 0 the position stands still and a one-shot does not end.
    v->step = static_cast<u32>(std::lround(f64(r) * 65536.0));
}

void AXSetVoiceAdpcm(_AXVPB* record, const AXVoiceAdpcm* adpcm) {
    Voice* v = owned(record, adpcm, "AXSetVoiceAdpcm");
    if (!v) return;
    for (int i = 0; i < 16; ++i)
        v->coefs[i] = adpcm->coefs[i];
    // Matters when playback starts inside a frame, such as at nibble 2; a start on nibble 0 or 1
    // reloads it from the header byte.
    v->predScale = static_cast<u8>(adpcm->predScale);
    // Decoding overwrites this history with each sample, so replaying from the start needs it set
    // again.
    v->y1 = adpcm->y1;
    v->y2 = adpcm->y2;
}

void AXSetVoiceAdpcmLoop(_AXVPB* record, const AXVoiceAdpcmLoop* loop) {
    Voice* v = owned(record, loop, "AXSetVoiceAdpcmLoop");
    if (!v) return;
    // Used by reach_end, and only for ADPCM; the current decoder state is untouched.
    v->loop = *loop;
}

void AXSetVoiceAddr(_AXVPB* record, const AXVoiceAddress* address) {
    Voice* v = owned(record, address, "AXSetVoiceAddr");
    if (!v) return;
    v->format = address->format;
    v->looping = address->looping != 0;
    v->loopAddress = address->loopAddress;
    v->endAddress = address->endAddress;
    v->address = address->currentAddress;
    v->ended = false;
    // Makes the next rendered frame fetch a new sample pair and zero the fraction; otherwise the
    // old pair would still be heard at the new address.
    v->primed = false;
    v->reportedRange = false;
    v->reportedFormat = false;
    record->currentAddress = address->currentAddress;
    // The set-up is kept all the same: fetch returns 0 without advancing, so such a voice stays in
    // the run state and does not reach its end.
    if (v->format != AX_FORMAT_ADPCM && v->format != AX_FORMAT_PCM16) {
        host_error("AXSetVoiceAddr: voice %u: format %u is not ADPCM (0) or PCM16 (10); it plays silence",
                   record->index, v->format);
        v->reportedFormat = true;
    }
}

void AXSetVoiceState(_AXVPB* record, u16 state) {
    Voice* v = owned(record, "AXSetVoiceState");
    if (!v) return;
    if (state != AX_VOICE_RUN && state != AX_VOICE_STOP) {
        host_error("AXSetVoiceState(%u): voice %u: not run (1) or stop (0); ignored", state, record->index);
        return;
    }
    // Stopping keeps position, sample pair and fraction, so running again resumes there. A
    // one-shot that has ended is not rewound: it needs AXSetVoiceAddr first, or it stops again
    // once the position advances.
    record->state = state;
}
