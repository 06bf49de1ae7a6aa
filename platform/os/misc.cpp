// Interrupt masking, caches, reset, sound mode, language and the report channels.

#include "platform/os/kernel.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Each setting here is an atomic of its own rather than a field under the kernel lock, so host
// threads can set or read them at any time and error reporting does not need that lock, which its
// caller may already hold.
constinit std::atomic<ReportSink> s_reportSink{nullptr};
constinit std::atomic<ReportSink> s_errorSink{nullptr};
constinit std::atomic<bool> s_logging{false};
constinit std::atomic<u32> s_errorCount{0};
constinit std::atomic<ResetHook> s_resetHook{nullptr};
constinit std::atomic<bool> s_resetButton{false};
constinit std::atomic<u32> s_resetCode{0};
constinit std::atomic<u32> s_soundMode{OS_SOUND_MODE_STEREO};
constinit std::atomic<u8> s_language{OS_LANG_ENGLISH};
constinit thread_local bool tls_hostIrqEnabled = true; // a host thread's own (meaningless) mask

// Formats into `buf`, or into a heap buffer when the text is longer; returns the text.
const char* format(char* buf, size_t size, char** heap, const char* fmt, va_list args) {
    // The first pass consumes a copy, because a long text needs `args` intact for the second
    // vsnprintf.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buf, size, fmt, copy);
    va_end(copy);
    *heap = nullptr;
    if (n < 0) return "(unformattable report)";
    // `n` leaves out the terminator: with a 1024-byte buffer a text of 1023 characters fits, while
    // one of 1024 goes to a heap block of 1025 bytes.
    if (static_cast<size_t>(n) < size) return buf;
    *heap = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    // Out of memory, the report is cut to what the first pass left in `buf`, still terminated.
    // `*heap` is null on this path, so the caller's free does nothing.
    if (!*heap) return buf;
    std::vsnprintf(*heap, static_cast<size_t>(n) + 1, fmt, args);
    return *heap;
}

} // namespace

void set_report_sink(ReportSink sink) {
    s_reportSink.store(sink);
}
void set_logging(bool on) {
    s_logging.store(on);
}
bool logging() {
    return s_logging.load();
}
void set_error_sink(ReportSink sink) {
    s_errorSink.store(sink);
}
u32 host_error_count() {
    return s_errorCount.load();
}
void set_reset_hook(ResetHook hook) {
    s_resetHook.store(hook);
}
void set_reset_button(bool pressed) {
    s_resetButton.store(pressed);
}
void set_console_language(u8 language) {
    s_language.store(language);
}

void set_reset_code(u32 code) {
    s_resetCode.store(code);
}

namespace os_detail {
// Set once by the program's entry point before any thread starts; read-only afterwards.
char s_errorPrefix[64] = "";

void vhost_error(const char* fmt, va_list args) {
    char buf[1024];
    char* heap;
    const char* text = format(buf, sizeof buf, &heap, fmt, args);
    size_t len = std::strlen(text);
    // Ends the line only when the text has not done so itself. The `len` test comes first so that
    // an empty text never reads text[-1].
    std::fprintf(stderr, "%s%s%s", s_errorPrefix, text, len && text[len - 1] == '\n' ? "" : "\n");
    std::fflush(stderr);
    s_errorCount.fetch_add(1);
    // The sink gets the bare text, without prefix or added newline. The pointer is good only
    // during the call: the text lives in this frame or in the heap block freed next.
    if (ReportSink sink = s_errorSink.load()) sink(text);
    std::free(heap);
}
} // namespace os_detail

void set_error_prefix(const char* prefix) {
    std::snprintf(os_detail::s_errorPrefix, sizeof os_detail::s_errorPrefix, "%s", prefix ? prefix : "");
}

void host_error(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    os_detail::vhost_error(fmt, args);
    va_end(args);
}

} // namespace platform

using namespace platform;
using namespace platform::os_detail;

// Masking only sets a flag of the calling thread. Callers hand the result back to
// OSRestoreInterrupts, which makes sections nest: an inner disable returns FALSE, so its restore
// leaves the outer section masked.
BOOL OSDisableInterrupts() {
    switch (context()) {
    case Ctx::Cpu: {
        BOOL prev = tls_impl->irqEnabled;
        tls_impl->irqEnabled = false;
        return prev;
    }
    case Ctx::Irq:
        return FALSE; // handlers run with interrupts disabled
    case Ctx::Host:
        break;
    }
    // For a host thread the flag only keeps the returned states consistent; it holds no handler
    // back.
    BOOL prev = tls_hostIrqEnabled;
    tls_hostIrqEnabled = false;
    return prev;
}

BOOL OSRestoreInterrupts(BOOL level) {
    switch (context()) {
    case Ctx::Cpu: {
        BOOL prev = tls_impl->irqEnabled;
        tls_impl->irqEnabled = level != FALSE;
        // Only the change from disabled to enabled is a switch point; restoring TRUE while already
        // enabled does nothing more. The flag is set before this, since switch_point runs handlers
        // only when the caller's state allows it.
        if (!prev && level) {
            // Interrupts held back while disabled run now, with the switches they cause.
            Guard g;
            switch_point(g);
        }
        return prev;
    }
    case Ctx::Irq:
        return FALSE;
    case Ctx::Host:
        break;
    }
    BOOL prev = tls_hostIrqEnabled;
    tls_hostIrqEnabled = level != FALSE;
    return prev;
}

BOOL OSEnableInterrupts() {
    return OSRestoreInterrupts(TRUE);
}

void DCFlushRange(void*, u32) {}
void DCFlushRangeNoSync(void*, u32) {}
void DCStoreRange(void*, u32) {}
void DCStoreRangeNoSync(void*, u32) {}
void DCInvalidateRange(void*, u32) {}
void ICInvalidateRange(void*, u32) {}
void PPCSync() {
    // Unlike the cache calls this keeps a real effect: host threads can run in parallel on other
    // processors, so memory order still matters.
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

u32 OSGetResetButtonState() {
    return s_resetButton.load() ? 1 : 0;
}
u32 OSGetResetCode() {
    return s_resetCode.load();
}

void OSResetSystem(int reset, u32 resetCode, BOOL forceMenu) {
    if (ResetHook hook = s_resetHook.load()) hook(reset, resetCode);
    // Without a restart layer (or when it comes back) the program ends as the console would stop.
    host_error("OSResetSystem(%d, 0x%08x, %d): no restart; the program exits", reset, resetCode, forceMenu);
    std::exit(0);
}

u32 OSGetSoundMode() {
    return s_soundMode.load();
}

void OSSetSoundMode(u32 mode) {
    // Any value but mono is stored as stereo (7 becomes 1), so OSGetSoundMode answers only 0 or 1.
    s_soundMode.store(mode == OS_SOUND_MODE_MONO ? OS_SOUND_MODE_MONO : OS_SOUND_MODE_STEREO);
}

u8 OSGetLanguage() {
    return s_language.load();
}


void OSReport(const char* fmt, ...) {
    // Loaded once, so that a sink removed by another thread after the test cannot turn the call
    // below into one through null.
    ReportSink sink = s_reportSink.load();
    // A report nobody wants returns before any formatting. An installed sink gets reports even
    // with logging off, and then takes the place of stderr.
    if (!sink && !s_logging.load()) return;
    va_list args;
    va_start(args, fmt);
    char buf[1024];
    char* heap;
    const char* text = format(buf, sizeof buf, &heap, fmt, args);
    va_end(args);
    if (sink) {
        sink(text);
    } else {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
    std::free(heap);
}

void OSPanic(const char* file, int line, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char buf[1024];
    char* heap;
    const char* text = format(buf, sizeof buf, &heap, fmt, args);
    va_end(args);
    // Going through host_error makes a panic visible whatever the logging setting, counts it and
    // passes it to the error sink before the abort.
    host_error("%s in \"%s\" on line %d.", text, file ? file : "?", line);
    std::abort();
}
