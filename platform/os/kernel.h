#pragma once
// Private to platform/os: the state of the one-CPU scheduler and the helpers the files of this
// library share. Nothing outside platform/os includes it.
//
// One lock (`g_k.lock`) guards every field below and every console record (threads, queues,
// mutexes, message queues, alarms) while the layer works on it. The CPU is a baton: `g_k.holder`
// names the host thread that may run console code; every other console thread is parked on its
// own event. The holder gives the baton away by posting the next thread's event and then waits on
// its own. When no console thread is ready, the holder stays on the CPU as the idle loop: it runs
// interrupt handlers and waits for the next alarm or a raised interrupt.
//
// Host threads (the drive, the presenter, tests' helpers) may call the console functions too; they
// act through a record of their own (`host` set) that can own mutexes and sleep on thread queues
// but is never scheduled: waking it posts its event.

#include "platform/os/host.h"

#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <pthread.h>
#include <sched.h>

namespace platform::os_detail {

// --- low-level waiting ------------------------------------------------------------------------
void futex_wait(std::atomic<u32>* word, u32 expected, s64 timeoutNs); // timeoutNs < 0: none
void futex_wake(std::atomic<u32>* word, int count);

// A lock built on a futex word with a short spin: held only for a few hundred instructions.
class KernelLock {
public:
    constexpr KernelLock() = default;
    void lock();
    void unlock();

private:
    std::atomic<u32> m_state{0}; // 0 free, 1 held, 2 held with sleepers
};

// A one-slot wake-up: post() makes the next (or a pending) wait() return. A waiter spins for a few
// microseconds first (about what a sleep and a wake-up cost, so a quick switch back stays cheap),
// then sleeps on a futex: a parked thread costs no processor time.
class Event {
public:
    constexpr Event() = default;
    void post();
    void wait();

private:
    std::atomic<u32> m_state{0}; // 0 idle, 1 posted, 2 a waiter sleeps
};

// --- host side of a thread --------------------------------------------------------------------
constexpr u32 IMPL_MAGIC = 0x4F535448u;

} // namespace platform::os_detail

struct OSThreadImpl {
    u32 magic = 0;
    OSThread* thread = nullptr;
    platform::os_detail::Event go;
    bool host = false;               // a host thread's record: never scheduled
    bool irqEnabled = true;          // the thread's own interrupt state (kept across switches)
    bool cancelled = false;          // ended by OSCancelThread while parked: leave without running code
    bool isMain = false;             // the console main thread of run_console_main
    bool started = false;            // the host thread exists
    OSThreadImpl* runNext = nullptr; // ready queue links
    OSThreadImpl* runPrev = nullptr;
    bool onRunQueue = false;
    OSThreadImpl* allNext = nullptr; // every live console thread (diagnostics, record checks)
    OSThreadImpl* allPrev = nullptr;
    OSThreadImpl* link = nullptr; // zombie or free list
    // A timed sleep (sleep_ticks): its alarm, the interrupt count when it began, whether it is a
    // short poll, and whether it waits behind lower priorities (on the `behind` list).
    OSAlarm sleepAlarm{};
    u64 sleepEvents = 0;
    bool sleepShort = false;
    bool sleepBehind = false;
    OSThreadImpl* behindNext = nullptr;
    pthread_t pthread{};
    u8* hostStack = nullptr;
    size_t hostStackSize = 0;
    jmp_buf exitJump;
    void* (*func)(void*) = nullptr;
    void* param = nullptr;
    OSThread record{}; // the thread record of a host thread (host set)
};

namespace platform::os_detail {

struct PendingInterrupt {
    void (*handler)(void*);
    void* context;
};

struct Kernel {
    KernelLock lock;

    // start-up
    std::atomic<bool> booted{false};
    ClockMode clock = ClockMode::Real;
    bool consoleStarted = false; // a console thread has run: the clock mode is fixed
    // The host processor every console thread keeps to on the real clock (see keep_to_console_cpu),
    // or -1: fixed before the first console thread starts.
    int consoleCpu = -1;
    cpu_set_t processCpus{}; // the processors the process may run on, when consoleCpu is set

    // arena
    u8* arenaBase = nullptr;
    u64 arenaSize = 0;
    u8* arenaLo = nullptr;
    u8* arenaHi = nullptr;

    // clocks
    s64 realBaseTicks = 0;     // console time at bootMonoNs on the real clock
    s64 bootMonoNs = 0;        // host monotonic time at boot
    std::atomic<s64> vtime{0}; // console time on the virtual clock

    // the CPU
    OSThreadImpl* holder = nullptr; // host thread allowed to run console code
    OSThread* cur = nullptr;        // console thread on the CPU; null while idle
    OSThreadImpl* readyHead[32] = {};
    OSThreadImpl* readyTail[32] = {};
    u32 readyMask = 0; // bit p set: a thread of priority p is ready
    OSThreadImpl* all = nullptr;
    OSThreadImpl* zombies = nullptr; // host threads that finished; join before reuse
    OSThreadImpl* freeImpls = nullptr;

    // interrupts and alarms
    PendingInterrupt* irq = nullptr; // ring buffer, grown with realloc
    u32 irqCap = 0;
    u32 irqHead = 0;
    u32 irqCount = 0;
    std::atomic<u32> kick{0}; // bumped on every event the idle CPU waits for
    std::atomic<u32> kickSleepers{0}; // the idle CPU sleeps on `kick` (a bump must wake it)
    s32 hostWork = 0;
    OSAlarm* alarms = nullptr; // sorted by fire time, equal times in arrival order
    // Interrupt handlers run (timed sleeps' own alarms aside), and the short sleepers that came
    // due while other threads were ready and wait behind them for the next interrupt or an idle CPU.
    u64 events = 0;
    OSThreadImpl* behind = nullptr;

    // end of the console main thread
    bool shutdown = false;
    std::atomic<u32> done{0};
    int mainResult = 0;
};

extern constinit Kernel g_k;
extern constinit thread_local OSThreadImpl* tls_impl; // this host thread's console thread, if any
extern constinit thread_local bool tls_irq;           // running interrupt handlers
// A bump of `kick` made while this thread held the lock whose sleeper is still to be woken: the
// wake-up waits until the lock is let go, so that the idle CPU does not wake only to find it held.
extern constinit thread_local bool tls_kickPending;
void wake_kicked(); // wakes the idle CPU for the pending bump (lock not held)
// This host thread keeps to the console threads' one host processor: waiting for the CPU, it has no
// partner to spin for (the thread that holds the CPU runs on the same processor).
extern constinit thread_local bool tls_onConsoleCpu;
// The processor console threads keep to: on the real clock, when the process may run on more than
// one, the one the caller runs on; else -1 (the kernel places them).
int choose_console_cpu(ClockMode clock);
// Moves the calling console thread's host thread onto g_k.consoleCpu, if one was chosen.
void keep_to_console_cpu();

// Scoped hold of the kernel lock, released early with unlock() where a call must wait.
class Guard {
public:
    Guard() { g_k.lock.lock(); }
    ~Guard() {
        if (m_held) release();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    void unlock() {
        m_held = false;
        release();
    }
    void relock() {
        g_k.lock.lock();
        m_held = true;
    }

private:
    static void release() {
        g_k.lock.unlock();
        if (tls_kickPending) wake_kicked();
    }
    bool m_held = true;
};

// Who is calling: the console thread on the CPU, an interrupt handler, or a host thread.
enum class Ctx { Cpu, Irq, Host };
inline Ctx context() {
    if (tls_irq) return Ctx::Irq;
    if (tls_impl && !tls_impl->host) return Ctx::Cpu;
    return Ctx::Host;
}

// The record through which the calling host thread owns mutexes and sleeps (created on first use).
OSThread* host_self();
// The calling console thread's record, or the calling host thread's.
OSThread* caller_thread();
// Puts the caller to sleep on `queue` until a wake-up (lock held on return).
void sleep_on_queue(Guard& g, OSThreadQueue* queue);
OSThreadImpl* alloc_impl();

// --- scheduler (sched.cpp); all with the lock held --------------------------------------------
void enqueue_ready(OSThreadImpl* impl);
void dequeue_ready(OSThreadImpl* impl);
// Makes a sleeping or newly runnable thread ready (or wakes a host thread's record); wakes the
// idle CPU when the caller is not on it.
void make_ready(OSThread* thread);
// Runs pending interrupts when the caller may, then gives the CPU to a ready thread of higher
// priority if there is one. Only for the Cpu context; others return at once.
void switch_point(Guard& g);
// The caller's thread has stopped being runnable (state set by the caller): runs others or idles
// until it is chosen again. For a host thread's record: waits for its event.
void block(Guard& g);
// The caller's console thread has ended: hands the CPU on and returns without waiting.
void leave_cpu(Guard& g);
void yield_cpu(Guard& g);
// Wakes the CPU if it idles (the wake-up itself comes when the caller lets go of the lock).
void kick_idle();
void run_interrupts(Guard& g);
void set_effective_priority(OSThread* thread, OSPriority priority);
void update_priority(OSThread* thread);
void report_threads(const char* why);
// True when `thread` is a live console thread created by this layer.
bool is_live(const OSThread* thread);
[[noreturn]] void park_forever();

// --- thread queues (sync.cpp) -----------------------------------------------------------------
void queue_insert(OSThreadQueue* queue, OSThread* thread); // by priority, equals in arrival order
void queue_remove(OSThreadQueue* queue, OSThread* thread);
void wakeup_all(OSThreadQueue* queue);
void release_all_mutexes(OSThread* thread);

// --- alarms and time (alarm.cpp, time.cpp) ----------------------------------------------------
// Sleeps shorter than this (a few microseconds: less than a host thread switch costs) are polls.
constexpr OSTime SHORT_SLEEP_TICKS = 256;
// The alarm that ends a timed sleep came due (popped from the alarm list): wakes the sleeper, or
// lets a short one wait behind the threads that are ready. True when `alarm` was such an alarm.
bool sleep_alarm_due(OSAlarm* alarm, OSAlarmHandler handler);
// An interrupt handler is about to run: counts it and wakes the short sleepers waiting behind.
void note_event();
// The CPU is about to idle: the short sleepers waiting behind are ready now. True if any was.
bool wake_behind();
// A thread ended while in a timed sleep: its alarm and place behind go.
void cancel_timed_sleep(OSThreadImpl* impl);
OSTime now_locked();
OSTime real_now();
bool alarm_due(OSTime now);
OSAlarm* pop_due_alarm(OSTime now, OSAlarmHandler* handler);
void init_clock(ClockMode mode);

// --- host stacks (boot.cpp) -------------------------------------------------------------------
void* map_low(size_t bytes, bool reportFailure);
size_t host_stack_bytes(bool mainThread);
u8* take_host_stack(size_t bytes);
void give_host_stack(u8* stack, size_t bytes);

// --- reports (misc.cpp) -----------------------------------------------------------------------
void vhost_error(const char* fmt, va_list args);

} // namespace platform::os_detail
