// The video interface: retraces from an OS alarm, latched register changes, callbacks, and the
// hand-over of each retrace's picture to the presenter.
#include "platform/vi/vi.h"

#include "platform/os/host.h"
#include "platform/vi/presenter.h"
#include "platform/vi/xfb.h"
#include "platform/vi/vi_host.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// 640 wide, interlaced, double-field: the frame buffer centred on the 720-pixel line, one sample per
// pixel and the deflicker filter of interlaced output.
constexpr GXRenderModeObj interlaced_double_field(VITVMode tv, u16 height, u16 yOrigin) {
    GXRenderModeObj m{};
    m.viTVmode = tv;
    m.fbWidth = 640;
    m.efbHeight = height;
    m.xfbHeight = height;
    m.viXOrigin = (VI_MAX_WIDTH - 640) / 2;
    m.viYOrigin = yOrigin;
    m.viWidth = 640;
    m.viHeight = height;
    m.xFBmode = VI_XFBMODE_DF;
    for (auto& sample : m.sample_pattern)
        sample[0] = sample[1] = 6;
    const u8 deflicker[7] = {8, 8, 10, 12, 10, 8, 8};
    for (int i = 0; i < 7; ++i)
        m.vfilter[i] = deflicker[i];
    return m;
}

} // namespace

GXRenderModeObj GXNtsc480IntDf = interlaced_double_field(VI_TVMODE_NTSC_INT, 480, 0);
GXRenderModeObj GXPal528IntDf = interlaced_double_field(VI_TVMODE_PAL_INT, 528, 23);
GXRenderModeObj GXMpal480IntDf = interlaced_double_field(VI_TVMODE_MPAL_INT, 480, 0);

namespace platform {
namespace {

// What the video scans out; `VIFlush` copies the shadow to the latch, the retrace the latch to the
// current set.
struct Registers {
    GXRenderModeObj mode;
    // False until `VIConfigure` accepts a mode and a flush and a retrace carry it to the current
    // set; until then no picture goes to the presenter.
    bool haveMode;
    void* frameBuffer;
    bool black;
};

// Shared by the VI calls and `retrace`, which runs from the alarm. Setters therefore touch the
// register sets with interrupts disabled, so a retrace sees no half-written set.
struct Video {
    bool initialized = false;
    u32 tvFormat = VI_NTSC;
    OSAlarm alarm{};
    volatile u32 retraceCount = 0;
    VIRetraceCallback pre = nullptr;
    VIRetraceCallback post = nullptr;
    OSThreadQueue waiters{nullptr, nullptr};
    Registers shadow{{}, false, nullptr, true}; // the screen is black until the game shows a picture
    Registers latched{{}, false, nullptr, true};
    Registers current{{}, false, nullptr, true};
    // Set by `VIFlush`, cleared by the retrace that takes the latch. Of several flushes between
    // two retraces, the last one counts.
    bool flushed = false;
};

Video& video() {
    static Video v;
    return v;
}

// The host's per-retrace work. Never destroyed: a retrace may still come while the program exits.
constexpr size_t kMaxHooks = 16;
// The first `count` entries of `hook` and `context` are in use and pair up by index.
struct Hooks {
    std::mutex mutex;
    size_t count = 0;
    RetraceHook hook[kMaxHooks];
    void* context[kMaxHooks];
};
Hooks& hooks() {
    static Hooks* h = new Hooks;
    return *h;
}

// The order matters: the count goes up before anything can read it, and the pre callback runs
// ahead of the latch, so a `VIFlush` made in it takes effect at this same retrace. One made in the
// post callback waits for the next.
void retrace(OSAlarm*, OSContext*) {
    Video& v = video();
    u32 count = v.retraceCount + 1;
    v.retraceCount = count;
    if (v.pre) v.pre(count);
    if (v.flushed) {
        v.current = v.latched;
        v.flushed = false;
    }
    if (v.current.haveMode && presenter_running()) {
        const GXRenderModeObj& m = v.current.mode;
        const u8* picture = v.current.black ? nullptr : static_cast<const u8*>(v.current.frameBuffer);
        // Must come before the submit, which copies the pixels at once: whatever reaches the
        // buffer later misses this frame.
        xfb_realise(picture);
        presenter_submit(picture, m.fbWidth, m.xfbHeight, m.viWidth, m.viHeight);
    }
    Hooks& h = hooks();
    // The list is copied so the hooks run without the mutex; a hook that adds or clears hooks
    // would otherwise deadlock on it. Such a change counts from the next retrace.
    RetraceHook run[kMaxHooks];
    void* context[kMaxHooks];
    size_t n;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        n = h.count;
        std::copy(h.hook, h.hook + n, run);
        std::copy(h.context, h.context + n, context);
    }
    for (size_t i = 0; i < n; ++i)
        run[i](count, context[i]);
    if (v.post) v.post(count);
    // Woken last, so waiting threads find the new count, with the picture already handed over and
    // the hooks run.
    OSWakeupThread(&v.waiters);
}

bool valid_mode(const GXRenderModeObj* rm) {
    if (!rm) {
        host_error("VIConfigure: no render mode");
        return false;
    }
    // The limit applies to the width rounded up to 16 pixels, the same rounding `presenter_submit`
    // uses for its stride: 650 counts as 656, 720 stays 720, and 721 becomes 736 and is refused.
    u32 paddedWidth = (u32(rm->fbWidth) + 15) & ~15u;
    if (rm->fbWidth == 0 || paddedWidth > VI_MAX_WIDTH || rm->xfbHeight == 0 ||
        rm->xfbHeight > VI_MAX_HEIGHT || rm->efbHeight == 0 || rm->efbHeight > VI_MAX_HEIGHT ||
        rm->viWidth == 0 || rm->viWidth > VI_MAX_WIDTH || rm->viHeight == 0 || rm->viHeight > VI_MAX_HEIGHT) {
        host_error("VIConfigure: the video cannot show a %ux%u frame buffer (picture %ux%u)", rm->fbWidth,
                   rm->xfbHeight, rm->viWidth, rm->viHeight);
        return false;
    }
    return true;
}

} // namespace

// Call before `VIInit`, which derives the alarm period from the format just once; a later change
// leaves a running alarm at its old rate.
bool vi_set_tv_format(u32 format) {
    if (format > VI_MPAL) return false;
    video().tvFormat = format;
    return true;
}

OSTime vi_retrace_period(u32 format) {
    // 60000/1001 fields a second divide the timer clock exactly: 675675 ticks.
    return format == VI_PAL ? OSTime(OS_TIMER_CLOCK) / 50 : OSTime(OS_TIMER_CLOCK) * 1001 / 60000;
}

// Hooks run in the order added and survive `vi_reset`; `vi_clear_retrace_hooks` is what removes
// them.
void vi_add_retrace_hook(RetraceHook hook, void* context) {
    Hooks& h = hooks();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!hook || h.count == kMaxHooks) {
        host_error("vi_add_retrace_hook: no room for another retrace hook");
        return;
    }
    h.hook[h.count] = hook;
    h.context[h.count] = context;
    ++h.count;
}

void vi_clear_retrace_hooks() {
    Hooks& h = hooks();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.count = 0;
}

// Answers for the set on screen, so `VISetBlack` shows here after a flush and the next retrace.
bool vi_showing_black() {
    const Video& v = video();
    return v.current.black || v.current.frameBuffer == nullptr;
}

void vi_reset() {
    Video& v = video();
    BOOL level = OSDisableInterrupts();
    // The alarm lives inside `v`, so it is cancelled before the assignment below overwrites it.
    if (v.initialized) OSCancelAlarm(&v.alarm);
    u32 format = v.tvFormat;
    OSThreadQueue waiters = v.waiters;
    v = Video{};
    v.tvFormat = format;
    v.waiters = waiters; // threads still asleep in VIWaitForRetrace wake at the next retrace
    OSRestoreInterrupts(level);
}

} // namespace platform

using namespace platform;

void VIInit() {
    Video& v = video();
    BOOL level = OSDisableInterrupts();
    if (!v.initialized) {
        v.initialized = true;
        OSTime period = vi_retrace_period(v.tvFormat);
        OSCreateAlarm(&v.alarm);
        OSSetPeriodicAlarm(&v.alarm, OSGetTime() + period, period, retrace);
    }
    OSRestoreInterrupts(level);
}

void VIConfigure(const GXRenderModeObj* rm) {
    if (!valid_mode(rm)) return;
    Video& v = video();
    // The bits above the low two of a TV mode are its format: mode 5 belongs to format 1. A
    // mismatch is reported but the mode is still taken.
    if (rm->viTVmode >> 2 != v.tvFormat)
        host_error("VIConfigure: TV mode %u does not match the console's format %u", u32(rm->viTVmode),
                   v.tvFormat);
    BOOL level = OSDisableInterrupts();
    v.shadow.mode = *rm;
    v.shadow.haveMode = true;
    OSRestoreInterrupts(level);
}

void VIFlush() {
    Video& v = video();
    BOOL level = OSDisableInterrupts();
    v.latched = v.shadow;
    v.flushed = true;
    OSRestoreInterrupts(level);
}

void VISetBlack(BOOL black) {
    Video& v = video();
    BOOL level = OSDisableInterrupts();
    v.shadow.black = black != 0;
    OSRestoreInterrupts(level);
}

void VISetNextFrameBuffer(void* fb) {
    Video& v = video();
    // Null is accepted and shows black. A misaligned address, such as one ending in 0x10, leaves
    // the previous buffer in place.
    if (fb && (reinterpret_cast<uintptr_t>(fb) & 31) != 0) {
        host_error("VISetNextFrameBuffer: frame buffer %p is not 32-byte aligned", fb);
        return;
    }
    BOOL level = OSDisableInterrupts();
    v.shadow.frameBuffer = fb;
    OSRestoreInterrupts(level);
}

void* VIGetNextFrameBuffer() {
    return video().shadow.frameBuffer;
}
void* VIGetCurrentFrameBuffer() {
    return video().current.frameBuffer;
}

void VIWaitForRetrace() {
    Video& v = video();
    if (!v.initialized) VIInit();
    // Interrupts stay off from reading the count to joining the queue; a retrace in between would
    // wake nobody and cost the caller another period.
    BOOL level = OSDisableInterrupts();
    u32 start = v.retraceCount;
    do {
        OSSleepThread(&v.waiters);
    } while (start == v.retraceCount);
    OSRestoreInterrupts(level);
}

u32 VIGetRetraceCount() {
    return video().retraceCount;
}

namespace {
// Swaps a callback with the retrace interrupt held off, so a retrace sees the old one or the new one.
VIRetraceCallback exchange_callback(VIRetraceCallback& slot, VIRetraceCallback callback) {
    BOOL level = OSDisableInterrupts();
    VIRetraceCallback old = slot;
    slot = callback;
    OSRestoreInterrupts(level);
    return old;
}
} // namespace

VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback) {
    return exchange_callback(video().pre, callback);
}

VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback) {
    return exchange_callback(video().post, callback);
}

u32 VIGetNextField() {
    // The parity of the coming retrace picks the field: at count 0 the next is 1, odd, so below;
    // at count 1 it is above.
    return ((video().retraceCount + 1) & 1) ? VI_FIELD_BELOW : VI_FIELD_ABOVE;
}

u32 VIGetTvFormat() {
    return video().tvFormat;
}

u32 VIGetDTVStatus() {
    return 0;
}
