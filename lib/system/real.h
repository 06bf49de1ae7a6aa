#pragma once
// How the system library stops the program, and the functions that must run before it does.
//
// Exit functions: 64 slots. `REAL_restore` runs them, the last registered first, and empties the
// table; the shut-down calls it, and so does every stop through `REAL_exit` or an abort. The timer,
// the font library and the audio library register theirs.
//
// Abort: `REAL_abortmessage` formats its message and hands it to the abort handler
// (`REAL_aborthandler`, by default `SYSTEM_abortmessage`), which prints "ERROR: " and the message on
// the "alert" channel, runs the exit functions and stops the program with status 1 (the message also
// goes to the host's error output). May be called from any thread. Messages are cut at 511
// characters.
//
// The stop itself is the C library's exit; a test installs its own stop with `REAL_setstop`. Such a
// stop may return (or throw), and then the stopping call returns to its caller.

typedef void (*REAL_EXITFUNC)();
typedef void (*REAL_ABORTFUNC)(const char* format, ...);
// status: 0 for REAL_exit, 1 for an abort; message: the abort's text, or null.
typedef void (*REAL_STOPFUNC)(int status, const char* message);

constexpr int REAL_EXIT_SLOTS = 64;
constexpr int REAL_ABORT_BUFFER_SIZE = 512;

extern REAL_ABORTFUNC REAL_aborthandler;
extern int debugexit;

void REAL_abortmessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SYSTEM_abortmessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Registers f unless it is registered already; with every slot taken the request is dropped.
REAL_EXITFUNC REAL_addexit(REAL_EXITFUNC f);
void REAL_removeexit(REAL_EXITFUNC f);
void REAL_restore();
void REAL_exit(); // REAL_restore, then stop with status 0

// Installs the stop (null restores the default) and returns the previous one.
REAL_STOPFUNC REAL_setstop(REAL_STOPFUNC stop);

// Stops through the operating system's panic only when `debugexit` is set; nothing sets it.
void DEBUG_break();
