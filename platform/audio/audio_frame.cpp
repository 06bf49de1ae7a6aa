// The 5 ms audio frame: a periodic alarm, the frames a late alarm owes, and the hand-over of each
// frame to the capture sink and the outputs.
#include "platform/audio/ai.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/audio_internal.h"

#include "platform/os/host.h"

namespace platform::audio_detail {
namespace {

constexpr u64 kMaxCatchUp = 400; // frames one late alarm renders at most (2 s); older ones are skipped

struct Frames {
    bool started = false;
    OSAlarm alarm{};
    OSTime start = 0; // the time of frame 0; frame n is due at start + (n + 1) * period
    u64 due = 0;      // frames the clock has asked for since start (rendered or skipped)
    u64 count = 0;    // frames rendered
    AudioSink capture = nullptr;
    void* captureContext = nullptr;
};

Frames& frames() {
    static Frames f;
    return f;
}

void run_frame() {
    Frames& f = frames();
    s16 out[kFrame * kMaxChannels];
    u32 channels = render_frame(out);
    ++f.count;
    if (f.capture) f.capture(out, channels, f.captureContext);
    output_frame(out, channels);
}

void on_alarm(OSAlarm*, OSContext*) {
    Frames& f = frames();
    u64 owed = u64((host_time() - f.start) / kAudioFrameTicks);
    if (owed <= f.due) owed = f.due + 1; // at least the frame this alarm stands for
    if (owed - f.due > kMaxCatchUp) {
        u64 skip = owed - f.due - kMaxCatchUp;
        OSReport("audio: the CPU was held for %llu ms; %llu frames are skipped\n",
                 static_cast<unsigned long long>((owed - f.due) * 5), static_cast<unsigned long long>(skip));
        f.due += skip;
    }
    while (f.due < owed) {
        ++f.due;
        run_frame();
    }
}

} // namespace
} // namespace platform::audio_detail

namespace platform {

using namespace audio_detail;

void audio_start() {
    Frames& f = frames();
    BOOL level = OSDisableInterrupts();
    bool start = !f.started;
    f.started = true;
    OSRestoreInterrupts(level);
    if (!start) return;
    aram();
    f.start = host_time();
    f.due = 0;
    OSCreateAlarm(&f.alarm);
    OSSetPeriodicAlarm(&f.alarm, f.start + kAudioFrameTicks, kAudioFrameTicks, on_alarm);
}

u64 audio_frame_count() {
    return frames().count;
}

void audio_render_frames(u32 count) {
    BOOL level = OSDisableInterrupts();
    for (u32 i = 0; i < count; ++i)
        run_frame();
    OSRestoreInterrupts(level);
}

void audio_reset() {
    Frames& f = frames();
    BOOL level = OSDisableInterrupts();
    if (f.started) OSCancelAlarm(&f.alarm);
    f = Frames{};
    ax_reset();
    arq_reset();
    aram_clear();
    OSRestoreInterrupts(level);
}

void audio_use_avx2(bool on) {
    set_avx2(on);
}

u32 audio_channels() {
    const Ax& s = ax();
    return s.initialized && s.mode == AX_MODE_FOUR_SPEAKER ? 4 : 2;
}

void audio_set_capture(AudioSink sink, void* context) {
    Frames& f = frames();
    BOOL level = OSDisableInterrupts();
    f.capture = sink;
    f.captureContext = context;
    OSRestoreInterrupts(level);
}

} // namespace platform

void AIInit(u8*) {}
