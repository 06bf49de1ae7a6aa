// Exit functions and the abort path.

#include "lib/system/real.h"

#include "lib/system/print.h"
#include "platform/os/os.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps a table of exit functions and ends the program through one replaceable stop function. A
// normal exit and the default abort handler both run the table first and then call the stop. An
// abort reaches its handler through a pointer that can be swapped.
REAL_EXITFUNC exitfunctions[REAL_EXIT_SLOTS] = {};

void defaultStop(int status, const char* message) {
    if (message != nullptr) {
        // The report output is quiet unless logging is on; an abort must always be seen.
        size_t length = std::strlen(message);
        std::fprintf(stderr, "ERROR: %s%s", message,
                     (length == 0 || message[length - 1] != '\n') ? "\n" : "");
        std::fflush(stderr);
    }
    std::exit(status);
}

REAL_STOPFUNC s_stop = defaultStop;

} // namespace

REAL_ABORTFUNC REAL_aborthandler = SYSTEM_abortmessage;
int debugexit = 0;

REAL_STOPFUNC REAL_setstop(REAL_STOPFUNC stop) {
    REAL_STOPFUNC previous = s_stop;
    s_stop = stop != nullptr ? stop : defaultStop;
    return previous;
}

REAL_EXITFUNC REAL_addexit(REAL_EXITFUNC f) {
    if (f == nullptr) return f;
    // The whole table is searched before a slot is taken, because removals leave gaps and f may
    // sit behind one.
    for (REAL_EXITFUNC slot : exitfunctions)
        if (slot == f) return f;
    for (REAL_EXITFUNC& slot : exitfunctions) {
        if (slot == nullptr) {
            // The lowest gap is used, so slot order can differ from registration order: with A, B
            // and C in slots 0 to 2, removing A and adding D puts D in slot 0, and it runs last.
            slot = f;
            return f;
        }
    }
    return f;
}

void REAL_removeexit(REAL_EXITFUNC f) {
    if (f == nullptr) return;
    for (REAL_EXITFUNC& slot : exitfunctions) {
        if (slot == f) {
            slot = nullptr;
            return;
        }
    }
}

void REAL_restore() {
    for (int i = REAL_EXIT_SLOTS - 1; i >= 0; i--) {
        REAL_EXITFUNC f = exitfunctions[i];
        // Cleared before the call: an exit function that aborts (and so restores again) must not
        // be called a second time from inside itself.
        exitfunctions[i] = nullptr;
        if (f != nullptr) f();
    }
}

void REAL_exit() {
    REAL_restore();
    s_stop(0, nullptr);
}

void SYSTEM_abortmessage(const char* format, ...) {
    char text[REAL_ABORT_BUFFER_SIZE] = "";
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    // Printed before the exit functions run, so the message is already out if one of them does not
    // return.
    PRINT_string(PRINT_CHANNEL_ALERT, "ERROR: %s", text);
    REAL_restore();
    s_stop(1, text);
}

void REAL_abortmessage(const char* format, ...) {
    char text[REAL_ABORT_BUFFER_SIZE] = "";
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    REAL_ABORTFUNC handler = REAL_aborthandler != nullptr ? REAL_aborthandler : SYSTEM_abortmessage;
    // The text is already formatted; passed as the format itself, a percent sign in it would be
    // expanded again.
    handler("%s", text);
}

void DEBUG_break() {
    if (debugexit) OSPanic(__FILE__, __LINE__, "DEBUG_break");
}
