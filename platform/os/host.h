#pragma once
// The host side of the operating-system layer: booting it, running a console main thread, and the
// seams through which host-only threads (the drive, the presenter, the graphics processor) and
// device code raise interrupts and hold the virtual clock. Only `platform/`, test support and the
// system library's sleep use this header; game code calls the console interface in os.h.

#include "platform/os/os.h"

#include <cstdarg>

namespace platform {

enum class ClockMode { Real, Virtual };

struct OsConfig {
    u64 arenaBytes = 512ull << 20; // host structures are larger than the console's
    ClockMode clock = ClockMode::Real;
};

// Maps the arena and starts the clock. Safe to call more than once and before `main` (the engine
// allocator's first call boots the layer from a static constructor); later calls only apply a
// clock mode that differs while no console thread has run yet.
void os_boot(const OsConfig& config);
bool os_booted();
ClockMode clock_mode();

// Runs `fn(argc, argv)` as the console's main thread (priority 16, on a host stack below 4 GiB)
// and returns its result once it returns or calls `OSExitThread` (the exit value as an int).
// Called on the host's main thread, once per process. When it returns the CPU is given to nobody:
// other console threads stay parked and never run game code again, so the process can exit.
int run_console_main(int (*fn)(int, char**), int argc, char** argv);

// Raises an interrupt from any thread: `handler(context)` runs on the CPU at the next switch point
// (or at once when the CPU is idle). Interrupts run in the order they were raised, before alarms
// that are due at the same switch point.
void raise_interrupt(void (*handler)(void*), void* context);

// On the real clock console threads keep to one host processor (the console has one CPU): a hand-off
// between them is then a switch on that processor, never a wake-up sent to another. A host-only
// thread started from a console thread inherits that processor; it calls this first to run wherever
// the process may, in parallel with the CPU. So does the restart before the program starts itself
// again (a new image would inherit the processor too). Nothing to do on the virtual clock or when
// the process has one processor anyway.
void leave_console_cpu();

// Host work in flight that will raise an interrupt when it completes (a disc read, a copy being
// executed). While any is pending the virtual clock does not jump: the idle CPU waits for the
// interrupt instead. Raise the completion interrupt before calling host_work_end.
void host_work_begin();
void host_work_end();

// Puts the calling console thread to sleep for `ticks` of console time (`ticks` <= 0 yields), as an
// alarm and a wait would. A short sleep (below about six microseconds, less than a host thread
// switch costs) is a poll: if it comes due while other threads are ready and no interrupt has come
// since it began, it waits behind them until an interrupt comes or the CPU would go idle. On the
// console the poller's wake-up would cost the others less than a switch; here it would take the
// CPU from them before they ran at all. On the virtual clock a sleep only comes due once every
// thread is blocked, so nothing changes there. Only for console threads.
void sleep_ticks(OSTime ticks);

// Time in console ticks without being a switch point (for host threads).
OSTime host_time();

// Reset hook installed by the restart layer; OSResetSystem calls it.
using ResetHook = void (*)(int reset, u32 resetCode);
void set_reset_hook(ResetHook hook);
void set_reset_button(bool pressed); // from the window's reset key or a test

// Report sink: OSReport writes here. By default reports are printed to stderr only when logging is
// on (`--log`); tests can capture them.
using ReportSink = void (*)(const char* text);
void set_report_sink(ReportSink sink);
void set_logging(bool on);
bool logging();
// Always-visible host diagnostics (misuse of a device, refused requests): stderr, one line each.
void host_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Printed before every host_error line on stderr (the program's name, "shooter: "); not passed to
// the sink. Set by the entry point before any other thread runs.
void set_error_prefix(const char* prefix);
// A copy of every host_error line also goes to this sink (tests check that misuse is reported).
// The sink may be called with the layer's lock held: it must not call console functions.
void set_error_sink(ReportSink sink);
u32 host_error_count(); // host_error lines since the start

// The language OSGetLanguage answers (OS_LANG_ENGLISH .. OS_LANG_DUTCH; the host's
// `--console-language`, and tests).
void set_console_language(u8 language);

// The code OSGetResetCode answers (the restart layer passes it across a restart).
void set_reset_code(u32 code);

} // namespace platform
