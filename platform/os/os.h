#pragma once
// The console operating system as the game calls it: threads, thread queues, mutexes, condition
// variables, message queues, alarms, interrupts, the time base, the arena, caches and reset.
//
// One CPU. Console threads are host threads, but only one of them runs at a time: the running
// thread keeps the CPU until a console call blocks, yields, sleeps, suspends or readies a thread of
// higher priority. The CPU then goes to the highest-priority ready thread (0 highest, 31 lowest;
// equals in arrival order; a thread that yields or is preempted goes behind its equals). Every
// console call that can switch is a switch point: pending interrupts run there first. A thread
// that owns a mutex runs at least at the priority of the best thread waiting for it.
//
// Interrupts (alarms here; retrace, disc, audio and graphics completions from the devices) are
// raised by the clock or by host threads and their handlers run on the CPU at the next switch
// point, or at once when the CPU is idle, never in parallel with game code. Handlers must not
// block (a blocking send or receive in a handler is reported and done without blocking; sleeping,
// locking and exiting are refused). OSGetCurrentThread in a handler is the interrupted thread, or
// null when the CPU was idle. `OSDisableInterrupts` defers handlers (and the switches they cause)
// until restored; the state belongs to the thread, so a thread that sleeps with interrupts
// disabled still lets handlers run while it sleeps. Explicit calls still switch while disabled.
//
// Host threads may call the console functions: they lock mutexes, wait on condition variables,
// message queues and thread queues (the host thread waits; the CPU does not), raise interrupts and
// read the time. They never hold the CPU: OSGetCurrentThread is null there, interrupt masking
// excludes nothing, and a console thread they ready runs at the CPU's next switch point rather
// than preempting code that is running. A host thread that owns a console mutex counts as host
// work (see host.h), so the virtual clock waits for it.
//
// Ending a thread (return, OSExitThread, OSCancelThread) does not unwind its stack, as on the
// console: destructors of its stack objects do not run. Its mutexes are released and a joiner is
// woken.
//
// Clocks. `OSGetTime` counts at the console's timer rate (bus clock / 4). On the real clock time
// starts at the host's local date and runs with the host's monotonic time; on the virtual clock
// (tests) it starts at 2004-01-01 00:00, stands still while any console thread can run or a host
// device has work in flight, and jumps to the next alarm when every console thread is blocked.
// OSGetTime is a switch point, but a thread that polls it in a loop on the virtual clock waits
// for ever: wait on an alarm instead. With nothing left to wait for, the virtual clock reports a
// deadlock (the blocked threads) and aborts.
//
// Memory. The arena is one region below 4 GiB, mapped before anything else runs (the engine
// allocator's first call boots this layer, possibly from a static constructor). Both ends refuse
// (null and a report) a piece that would cross the other end.
//
// Records (`OSThread`, `OSMutex`, ...) are owned by the caller, as on the console; the layer keeps
// its host-side state behind the `impl` words. Misuse that the console would turn into corrupted
// lists (unlocking a mutex the caller does not own, a message queue without slots, recreating a
// live thread, a periodic alarm with no period) is reported with host_error and ignored.

#include "platform/types.h"

extern "C++" {

typedef s64 OSTime;
typedef u32 OSTick;
typedef s32 OSPriority;
typedef void* OSMessage;
struct OSContext; // never dereferenced: handlers receive null

constexpr u32 OS_BUS_CLOCK = 162000000u;
constexpr u32 OS_CORE_CLOCK = 486000000u;
constexpr u32 OS_TIMER_CLOCK = OS_BUS_CLOCK / 4;

constexpr OSTime OSSecondsToTicks(s64 s) { return s * OS_TIMER_CLOCK; }
constexpr OSTime OSMillisecondsToTicks(s64 ms) { return ms * (OS_TIMER_CLOCK / 1000); }
constexpr OSTime OSMicrosecondsToTicks(s64 us) { return us * (OS_TIMER_CLOCK / 125000) / 8; }
constexpr OSTime OSNanosecondsToTicks(s64 ns) { return ns * (OS_TIMER_CLOCK / 125000) / 8000; }
constexpr s64 OSTicksToSeconds(OSTime t) { return t / OS_TIMER_CLOCK; }
constexpr s64 OSTicksToMilliseconds(OSTime t) { return t / (OS_TIMER_CLOCK / 1000); }
constexpr s64 OSTicksToMicroseconds(OSTime t) { return t * 8 / (OS_TIMER_CLOCK / 125000); }
constexpr s64 OSTicksToNanoseconds(OSTime t) { return t * 8000 / (OS_TIMER_CLOCK / 125000); }

constexpr OSPriority OS_PRIORITY_MIN = 31; // lowest
constexpr OSPriority OS_PRIORITY_MAX = 0;  // highest
constexpr OSPriority OS_PRIORITY_IDLE = 31;
constexpr OSPriority OS_MAIN_THREAD_PRIORITY = 16;

constexpr u16 OS_THREAD_ATTR_DETACH = 0x0001;

constexpr u16 OS_THREAD_STATE_READY = 1;
constexpr u16 OS_THREAD_STATE_RUNNING = 2;
constexpr u16 OS_THREAD_STATE_WAITING = 4;
constexpr u16 OS_THREAD_STATE_MORIBUND = 8;

struct OSThread;
struct OSThreadImpl;
struct OSMutex;

struct OSThreadQueue {
    OSThread* head;
    OSThread* tail;
};

struct OSMutexQueue { // the mutexes a thread owns
    OSMutex* head;
    OSMutex* tail;
};

struct OSThread {
    u16 state;
    u16 attr;
    s32 suspend;          // > 0 while suspended
    OSPriority priority;  // effective priority (raised while a higher thread waits for its mutex)
    OSPriority base;      // priority set by the owner
    void* val;            // exit value
    u8* stackBase;        // the caller-supplied stack: [stackEnd, stackBase)
    u8* stackEnd;
    OSThreadQueue* queue; // queue the thread sleeps on, if any
    OSThread* next;       // links on that queue
    OSThread* prev;
    OSThreadQueue queueJoin;  // the thread waiting in OSJoinThread
    OSMutex* mutex;           // mutex the thread waits for, if any
    OSMutexQueue queueMutex;  // mutexes it owns; released when it ends
    OSThreadImpl* impl;   // host side; null once the thread has ended
};

struct OSMutex {
    OSThreadQueue queue;
    OSThread* thread; // owner, null when free
    s32 count;        // recursion depth
    OSMutex* next;    // links on the owner's queueMutex
    OSMutex* prev;
};

struct OSCond {
    OSThreadQueue queue;
};

struct OSMessageQueue {
    OSThreadQueue queueSend;
    OSThreadQueue queueReceive;
    OSMessage* msgArray;
    s32 msgCount;
    s32 firstIndex;
    s32 usedCount;
};

constexpr s32 OS_MESSAGE_NOBLOCK = 0;
constexpr s32 OS_MESSAGE_BLOCK = 1;

struct OSAlarm;
typedef void (*OSAlarmHandler)(OSAlarm* alarm, OSContext* context);

struct OSAlarm {
    OSAlarmHandler handler;
    u32 tag;
    OSTime fire;   // absolute time of the next firing
    OSAlarm* prev;
    OSAlarm* next;
    OSTime period; // 0 for a one-shot alarm
    OSTime start;
    void* userData; // free for the owner (the console keeps such a word beside the alarm)
};

struct OSCalendarTime {
    int sec;  // 0-59
    int min;  // 0-59
    int hour; // 0-23
    int mday; // 1-31
    int mon;  // 0-11
    int year; // e.g. 2002
    int wday; // 0-6, Sunday 0
    int yday; // 0-365
    int msec; // 0-999
    int usec; // 0-999
};

// --- start-up ---------------------------------------------------------------------------------
void OSInit(); // idempotent; boots the layer if nothing has yet

// --- threads ----------------------------------------------------------------------------------
// `stack` is the top of the caller's stack (stacks grow down), as on the console. Host threads run
// on host stacks of their own (host code needs more room); the caller's stack stays the
// console-visible stack record and is not written by the layer.
BOOL OSCreateThread(OSThread* thread, void* (*func)(void*), void* param, void* stack, u32 stackSize,
                    OSPriority priority, u16 attr);
s32 OSResumeThread(OSThread* thread);  // returns the previous suspend count
s32 OSSuspendThread(OSThread* thread); // returns the previous suspend count
void OSYieldThread();
void OSCancelThread(OSThread* thread);
[[noreturn]] void OSExitThread(void* val);
BOOL OSIsThreadTerminated(OSThread* thread);
BOOL OSIsThreadSuspended(OSThread* thread);
BOOL OSJoinThread(OSThread* thread, void** val);
void OSDetachThread(OSThread* thread);
OSThread* OSGetCurrentThread(); // null on a host thread
BOOL OSSetThreadPriority(OSThread* thread, OSPriority priority);
OSPriority OSGetThreadPriority(OSThread* thread);

void OSInitThreadQueue(OSThreadQueue* queue);
void OSSleepThread(OSThreadQueue* queue);  // blocks the caller on the queue
void OSWakeupThread(OSThreadQueue* queue); // readies every thread on the queue

// --- mutexes and condition variables ----------------------------------------------------------
void OSInitMutex(OSMutex* mutex);
void OSLockMutex(OSMutex* mutex); // recursive for the owner
void OSUnlockMutex(OSMutex* mutex);
BOOL OSTryLockMutex(OSMutex* mutex);
void OSInitCond(OSCond* cond);
void OSWaitCond(OSCond* cond, OSMutex* mutex); // releases the mutex fully, reacquires its depth
void OSSignalCond(OSCond* cond);               // wakes every waiter

// --- message queues ---------------------------------------------------------------------------
void OSInitMessageQueue(OSMessageQueue* mq, OSMessage* msgArray, s32 msgCount);
BOOL OSSendMessage(OSMessageQueue* mq, OSMessage msg, s32 flags);    // FALSE when full and NOBLOCK
BOOL OSJamMessage(OSMessageQueue* mq, OSMessage msg, s32 flags);     // to the front
BOOL OSReceiveMessage(OSMessageQueue* mq, OSMessage* msg, s32 flags); // FALSE when empty and NOBLOCK

// --- alarms -----------------------------------------------------------------------------------
void OSInitAlarm();
void OSCreateAlarm(OSAlarm* alarm);
void OSSetAlarm(OSAlarm* alarm, OSTime tick, OSAlarmHandler handler); // fires once, tick from now
void OSSetAbsAlarm(OSAlarm* alarm, OSTime time, OSAlarmHandler handler);
void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler);
void OSCancelAlarm(OSAlarm* alarm);

// --- interrupts -------------------------------------------------------------------------------
BOOL OSDisableInterrupts();           // returns the previous state
BOOL OSEnableInterrupts();            // returns the previous state
BOOL OSRestoreInterrupts(BOOL level); // returns the previous state

// --- time -------------------------------------------------------------------------------------
OSTime OSGetTime();
OSTick OSGetTick();
OSTime OSGetSystemTime();
void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* td); // ticks since 2000-01-01 00:00
OSTime OSCalendarTimeToTicks(const OSCalendarTime* td);

// --- arena ------------------------------------------------------------------------------------
void* OSGetArenaLo();
void* OSGetArenaHi();
void OSSetArenaLo(void* addr);
void OSSetArenaHi(void* addr);
void* OSAllocFromArenaLo(u32 size, u32 align);
void* OSAllocFromArenaHi(u32 size, u32 align);

// --- caches (no operation on the host) ----------------------------------------------------------
void DCFlushRange(void* addr, u32 nBytes);
void DCFlushRangeNoSync(void* addr, u32 nBytes);
void DCStoreRange(void* addr, u32 nBytes);
void DCStoreRangeNoSync(void* addr, u32 nBytes);
void DCInvalidateRange(void* addr, u32 nBytes);
void ICInvalidateRange(void* addr, u32 nBytes);
void PPCSync();

// --- reset, language, sound mode, reports -----------------------------------------------------
constexpr int OS_RESET_RESTART = 0;
constexpr int OS_RESET_HOTRESET = 1;
constexpr int OS_RESET_SHUTDOWN = 2;
u32 OSGetResetButtonState(); // 1 while the host's reset key is held
u32 OSGetResetCode();
// Resets the console: the host's reset hook (the restart layer) restarts the program; without a
// hook the process exits.
[[noreturn]] void OSResetSystem(int reset, u32 resetCode, BOOL forceMenu);

constexpr u32 OS_SOUND_MODE_MONO = 0;
constexpr u32 OS_SOUND_MODE_STEREO = 1;
u32 OSGetSoundMode();
void OSSetSoundMode(u32 mode);
// The console's language (`--console-language`, English by default).
constexpr u8 OS_LANG_ENGLISH = 0;
constexpr u8 OS_LANG_GERMAN = 1;
constexpr u8 OS_LANG_FRENCH = 2;
constexpr u8 OS_LANG_SPANISH = 3;
constexpr u8 OS_LANG_ITALIAN = 4;
constexpr u8 OS_LANG_DUTCH = 5;
u8 OSGetLanguage();

// --- ROM font ------------------------------------------------------------------------------------
// The console's built-in font. The host has none of its own: it carries a glyph source made for the
// game's disc messages (every printable ASCII character and the double-byte Shift-JIS characters of
// the first message table), drawn from a freely licensed font into 24 x 24 cells of 4-bit intensity
// (I4) sheets, tile-aligned, ten cells a row, with a width per character (24 for double-byte ones).
//
// `OSInitFont` copies the glyph source into a caller's work buffer of OS_FONT_SIZE_SJIS bytes
// (32-byte aligned): the header first, the sheets from `sheetOffset`. From then on
// `OSGetFontTexture` answers for the character at `string` (one byte, or two for a Shift-JIS
// first byte 0x81-0x9F or 0xE0-0xFC followed by a byte other than 0) its sheet inside that buffer,
// the texel position of its cell and its width, and returns the text after the character. A
// character the source lacks (and every character before `OSInitFont`) gives a null sheet and a
// width of 0. The buffer must stay alive while its sheets are read. Main thread.
constexpr u32 OS_FONT_SIZE_SJIS = 1183488;
struct OSFontHeader {
    u16 cellWidth;   // 24
    u16 cellHeight;  // 24
    u16 sheetWidth;  // texels
    u16 sheetHeight; // texels
    u16 sheetFormat; // 0: the graphics processor's I4
    u16 sheetCount;
    u32 sheetSize;   // bytes of one sheet
    u32 sheetOffset; // of the first sheet, from the header's start
    u32 glyphCount;
};
BOOL OSInitFont(OSFontHeader* fontData);
const char* OSGetFontTexture(const char* string, void** image, s32* x, s32* y, s32* width);

void OSReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void OSPanic(const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

} // extern "C++"
