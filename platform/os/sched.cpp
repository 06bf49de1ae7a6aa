// The one-CPU scheduler: the ready queue, the hand-off of the CPU between console threads, the
// idle loop, interrupts and the virtual clock's jumps.

#include "platform/os/kernel.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace os_detail {

static_assert(sizeof(std::atomic<u32>) == sizeof(u32));

namespace {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

s64 monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return s64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// How long a waiting thread spins before it sleeps: about what a sleep and a wake-up cost the
// host, so that spinning never costs more than twice what sleeping at once would have.
constexpr s64 EVENT_SPIN_NS = 5000;

// Whether waiting threads spin at all: only when the process may run on more than one processor.
// On one, the partner a spinning thread waits for cannot run until it gives the processor up, so
// every spin is lost time (a process pinned with taskset, a one-processor machine).
bool spinning_pays() {
    static const bool pays = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) > 1;
    }();
    return pays;
}

u32* word(std::atomic<u32>* a) {
    return reinterpret_cast<u32*>(a);
}

} // namespace

constinit thread_local bool tls_kickPending = false;
constinit thread_local bool tls_onConsoleCpu = false;

int choose_console_cpu(ClockMode clock) {
    if (clock != ClockMode::Real || !spinning_pays()) return -1;
    if (sched_getaffinity(0, sizeof g_k.processCpus, &g_k.processCpus) != 0) return -1;
    const int cpu = sched_getcpu();
    return cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &g_k.processCpus) ? cpu : -1;
}

void keep_to_console_cpu() {
    const int cpu = g_k.consoleCpu;
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // Refused (the processor left the process's set meanwhile): the thread stays where the kernel
    // puts it, and spins as any other.
    tls_onConsoleCpu = pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

void futex_wait(std::atomic<u32>* w, u32 expected, s64 timeoutNs) {
    timespec ts{};
    timespec* tp = nullptr;
    if (timeoutNs >= 0) {
        ts.tv_sec = static_cast<time_t>(timeoutNs / 1000000000);
        ts.tv_nsec = static_cast<long>(timeoutNs % 1000000000);
        tp = &ts;
    }
    syscall(SYS_futex, word(w), FUTEX_WAIT_PRIVATE, expected, tp, nullptr, 0);
}

void futex_wake(std::atomic<u32>* w, int count) {
    syscall(SYS_futex, word(w), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

void KernelLock::lock() {
    u32 c = 0;
    if (m_state.compare_exchange_strong(c, 1, std::memory_order_acquire)) return;
    for (int i = 0, spins = spinning_pays() ? 200 : 0; i < spins; ++i) {
        cpu_relax();
        c = 0;
        if (m_state.load(std::memory_order_relaxed) == 0 &&
            m_state.compare_exchange_weak(c, 1, std::memory_order_acquire))
            return;
    }
    c = m_state.exchange(2, std::memory_order_acquire);
    while (c != 0) {
        futex_wait(&m_state, 2, -1);
        c = m_state.exchange(2, std::memory_order_acquire);
    }
}

void KernelLock::unlock() {
    if (m_state.exchange(0, std::memory_order_release) == 2) futex_wake(&m_state, 1);
}

void Event::post() {
    if (m_state.exchange(1, std::memory_order_acq_rel) == 2) futex_wake(&m_state, 1);
}

void Event::wait() {
    // A partner thread that hands the CPU straight back (a short switch and return) usually does so
    // within what a sleep and a wake-up would cost: spin about that long, then sleep. The spin is
    // bounded by time, not by a count of pauses (a pause costs from ten to over a hundred cycles
    // depending on the processor), so a thread parked while the others run a whole frame sleeps
    // after a few microseconds instead of burning a processor for tens of them.
    if (spinning_pays() && !tls_onConsoleCpu) {
        const s64 until = monotonic_ns() + EVENT_SPIN_NS;
        do {
            for (int i = 0; i < 16; ++i) {
                if (m_state.load(std::memory_order_acquire) == 1) {
                    m_state.store(0, std::memory_order_relaxed);
                    return;
                }
                cpu_relax();
            }
        } while (monotonic_ns() < until);
    }
    u32 s = 0;
    if (!m_state.compare_exchange_strong(s, 2, std::memory_order_acq_rel)) { // s == 1: posted
        m_state.store(0, std::memory_order_relaxed);
        return;
    }
    for (;;) {
        futex_wait(&m_state, 2, -1);
        if (m_state.load(std::memory_order_acquire) == 1) {
            m_state.store(0, std::memory_order_relaxed);
            return;
        }
    }
}

[[noreturn]] void park_forever() {
    static constinit std::atomic<u32> never{0};
    for (;;)
        futex_wait(&never, 0, -1);
}

// --- ready queue ------------------------------------------------------------------------------

void enqueue_ready(OSThreadImpl* i) {
    if (i->onRunQueue) return;
    int p = i->thread->priority;
    i->runNext = nullptr;
    i->runPrev = g_k.readyTail[p];
    if (i->runPrev)
        i->runPrev->runNext = i;
    else
        g_k.readyHead[p] = i;
    g_k.readyTail[p] = i;
    g_k.readyMask |= 1u << p;
    i->onRunQueue = true;
}

void dequeue_ready(OSThreadImpl* i) {
    if (!i->onRunQueue) return;
    int p = i->thread->priority;
    if (i->runPrev)
        i->runPrev->runNext = i->runNext;
    else
        g_k.readyHead[p] = i->runNext;
    if (i->runNext)
        i->runNext->runPrev = i->runPrev;
    else
        g_k.readyTail[p] = i->runPrev;
    if (!g_k.readyHead[p]) g_k.readyMask &= ~(1u << p);
    i->runNext = i->runPrev = nullptr;
    i->onRunQueue = false;
}

namespace {

OSThreadImpl* highest_ready() {
    if (!g_k.readyMask) return nullptr;
    return g_k.readyHead[__builtin_ctz(g_k.readyMask)];
}

// The CPU is released for good (the console main thread ended): run_console_main may return.
void release_for_shutdown() {
    g_k.holder = nullptr;
    g_k.cur = nullptr;
    g_k.done.store(1, std::memory_order_release);
    futex_wake(&g_k.done, INT_MAX);
}

// Gives the CPU to `next`. With `wait`, the caller then sleeps until the CPU comes back to it
// (or its thread is cancelled, which ends the host thread without running more console code).
void hand_off(Guard& g, OSThreadImpl* next, bool wait) {
    dequeue_ready(next);
    next->thread->state = OS_THREAD_STATE_RUNNING;
    g_k.cur = next->thread;
    g_k.holder = next;
    OSThreadImpl* self = tls_impl;
    g.unlock();
    next->go.post();
    if (!wait) return;
    self->go.wait();
    g.relock();
    if (self->cancelled) {
        g.unlock();
        longjmp(self->exitJump, 1);
    }
}

s64 ticks_to_ns(OSTime t) {
    return static_cast<s64>(static_cast<__int128>(t) * 2000 / 81);
}

[[noreturn]] void deadlock() {
    report_threads("OS: deadlock: every console thread is blocked, no alarm is set and no host work "
                   "is in flight");
    std::abort();
}

// The idle CPU sleeps (lock not held) until `kick` moves on from `seq`, or `timeoutNs` passes
// (negative: no limit). It is counted in `kickSleepers` meanwhile, so that a kick makes the
// system call that wakes it only then.
//
// The futex can return while `kick` still equals `seq`: a signal, or a wake-up that comes late.
// A kick's wake-up is made after the kicker lets go of the kernel lock (Guard), so the CPU may
// already have woken for that kick (its futex saw the new value), run, and come back to sleep on
// the newer value before the kicker's system call lands. Such a return is no event: the sleep goes
// on for the rest of the time, so that a caller that finds `kick` unmoved knows the time passed.
void wait_kick(u32 seq, s64 timeoutNs) {
    const s64 deadline = timeoutNs >= 0 ? monotonic_ns() + timeoutNs : 0;
    g_k.kickSleepers.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        futex_wait(&g_k.kick, seq, timeoutNs);
        if (g_k.kick.load(std::memory_order_acquire) != seq) break;
        if (timeoutNs >= 0 && (timeoutNs = deadline - monotonic_ns()) <= 0) break;
    }
    g_k.kickSleepers.fetch_sub(1, std::memory_order_seq_cst);
}

// One round of the idle CPU: returns when something may have become runnable.
void idle(Guard& g) {
    u32 seq = g_k.kick.load(std::memory_order_acquire);
    if (g_k.irqCount || highest_ready() || g_k.shutdown) return;
    OSTime now = now_locked();
    OSAlarm* first = g_k.alarms;
    if (first && first->fire <= now) return;
    if (g_k.clock == ClockMode::Virtual) {
        if (g_k.hostWork > 0) {
            g.unlock();
            wait_kick(seq, 10ll * 1000000000);
            g.relock();
            if (g_k.kick.load(std::memory_order_acquire) == seq && g_k.hostWork > 0)
                host_error("OS: the virtual clock has waited 10 s for %d piece(s) of host work",
                           g_k.hostWork);
            return;
        }
        if (first) {
            g_k.vtime.store(first->fire, std::memory_order_release);
            return;
        }
        deadlock();
    }
    s64 timeout = first ? ticks_to_ns(first->fire - now) : -1;
    g.unlock();
    wait_kick(seq, timeout);
    g.relock();
}

// The caller holds the CPU but its own thread cannot run (blocked, suspended or ended): runs
// interrupts, then gives the CPU to the highest ready thread, idling until there is one. Returns
// with the lock held once the caller's thread runs again; with `exiting`, returns with the lock
// released as soon as the CPU has left.
void run_others(Guard& g, OSThreadImpl* self, bool exiting) {
    g_k.cur = nullptr;
    for (;;) {
        if (g_k.shutdown) {
            release_for_shutdown();
            g.unlock();
            if (exiting) return;
            park_forever();
        }
        run_interrupts(g);
        OSThreadImpl* next = highest_ready();
        if (next == self && !exiting) {
            dequeue_ready(self);
            self->thread->state = OS_THREAD_STATE_RUNNING;
            g_k.cur = self->thread;
            return;
        }
        if (next) {
            hand_off(g, next, !exiting);
            return;
        }
        if (wake_behind()) continue;
        idle(g);
    }
}

// The caller's thread was cancelled by a handler or a host thread while it ran: whatever it took
// since (a mutex, a place on a queue) is given back, then the CPU moves on and the host thread leaves.
[[noreturn]] void leave_cancelled(Guard& g) {
    OSThread* t = tls_impl->thread;
    if (t->queue) queue_remove(t->queue, t);
    t->mutex = nullptr;
    release_all_mutexes(t);
    if (t->state != OS_THREAD_STATE_MORIBUND && t->state != 0) {
        t->state = (t->attr & OS_THREAD_ATTR_DETACH) ? 0 : OS_THREAD_STATE_MORIBUND;
        wakeup_all(&t->queueJoin);
    }
    leave_cpu(g);
    longjmp(tls_impl->exitJump, 1);
}

} // namespace

void kick_idle() {
    // The bump and the sleeper count are read in the opposite order by wait_kick: either it sees
    // the bump before it sleeps, or this sees it counted (both sequentially consistent).
    g_k.kick.fetch_add(1, std::memory_order_seq_cst);
    if (g_k.kickSleepers.load(std::memory_order_seq_cst)) tls_kickPending = true;
}

void wake_kicked() {
    tls_kickPending = false;
    // The sleeper seen at the bump may have left since (woken by another kick): then it re-checks
    // everything under the lock before it sleeps again, and reads a `kick` that includes this
    // bump, so it needs no wake-up. It is uncounted only after its futex call returned.
    if (g_k.kickSleepers.load(std::memory_order_seq_cst)) futex_wake(&g_k.kick, 1);
}

void make_ready(OSThread* t) {
    t->state = OS_THREAD_STATE_READY;
    OSThreadImpl* i = t->impl;
    if (!i) return;
    if (i->host) {
        i->go.post();
        return;
    }
    if (t->suspend > 0) return;
    enqueue_ready(i);
    if (context() == Ctx::Host) kick_idle();
}

void switch_point(Guard& g) {
    if (context() != Ctx::Cpu) return;
    OSThreadImpl* self = tls_impl;
    for (;;) {
        if (g_k.shutdown) {
            if (g_k.holder == self) release_for_shutdown();
            g.unlock();
            park_forever();
        }
        if (self->irqEnabled) run_interrupts(g);
        if (self->cancelled) leave_cancelled(g);
        if (self->thread->state != OS_THREAD_STATE_RUNNING) {
            // Suspended by an interrupt handler or a host thread while it ran.
            run_others(g, self, false);
            continue;
        }
        OSThreadImpl* next = highest_ready();
        if (!next || next->thread->priority >= self->thread->priority) return;
        self->thread->state = OS_THREAD_STATE_READY;
        enqueue_ready(self);
        hand_off(g, next, true);
    }
}

void block(Guard& g) {
    if (context() == Ctx::Host) {
        OSThread* me = host_self();
        g.unlock();
        me->impl->go.wait();
        g.relock();
        me->state = OS_THREAD_STATE_RUNNING;
        return;
    }
    if (tls_impl->cancelled) leave_cancelled(g);
    run_others(g, tls_impl, false);
    switch_point(g);
}

void leave_cpu(Guard& g) {
    run_others(g, tls_impl, true);
}

void yield_cpu(Guard& g) {
    OSThreadImpl* self = tls_impl;
    if (self->irqEnabled) run_interrupts(g);
    OSThreadImpl* next = highest_ready();
    if (next && next->thread->priority <= self->thread->priority &&
        self->thread->state == OS_THREAD_STATE_RUNNING) {
        self->thread->state = OS_THREAD_STATE_READY;
        enqueue_ready(self);
        hand_off(g, next, true);
    }
    switch_point(g);
}

void run_interrupts(Guard& g) {
    if (tls_irq) return;
    for (;;) {
        void (*fn)(void*) = nullptr;
        void* arg = nullptr;
        OSAlarm* alarm = nullptr;
        OSAlarmHandler alarmHandler = nullptr;
        if (g_k.irqCount) {
            PendingInterrupt& p = g_k.irq[g_k.irqHead];
            fn = p.handler;
            arg = p.context;
            g_k.irqHead = (g_k.irqHead + 1) % g_k.irqCap;
            --g_k.irqCount;
        } else if (!(alarm = pop_due_alarm(now_locked(), &alarmHandler))) {
            return;
        } else if (sleep_alarm_due(alarm, alarmHandler)) {
            continue;
        }
        note_event();
        tls_irq = true;
        g.unlock();
        if (fn)
            fn(arg);
        else if (alarmHandler)
            alarmHandler(alarm, nullptr);
        g.relock();
        tls_irq = false;
    }
}

void set_effective_priority(OSThread* t, OSPriority p) {
    if (t->priority == p) return;
    OSThreadImpl* i = t->impl;
    bool queued = i && i->onRunQueue;
    if (queued) dequeue_ready(i);
    t->priority = p;
    if (queued) enqueue_ready(i);
    if (t->state == OS_THREAD_STATE_WAITING && t->queue) {
        OSThreadQueue* q = t->queue;
        queue_remove(q, t);
        queue_insert(q, t);
    }
}

void update_priority(OSThread* t) {
    // A thread runs at least at the priority of the best thread waiting for a mutex it owns; the
    // boost passes on along a chain of owners that wait for mutexes themselves.
    for (int depth = 0; t && depth < 64; ++depth) {
        OSPriority p = t->base;
        for (OSMutex* m = t->queueMutex.head; m; m = m->next)
            if (m->queue.head && m->queue.head->priority < p) p = m->queue.head->priority;
        if (p == t->priority) return;
        set_effective_priority(t, p);
        if (t->state != OS_THREAD_STATE_WAITING || !t->mutex) return;
        t = t->mutex->thread;
    }
}

bool is_live(const OSThread* t) {
    for (OSThreadImpl* i = g_k.all; i; i = i->allNext)
        if (i->thread == t) return true;
    return false;
}

void report_threads(const char* why) {
    host_error("%s", why);
    for (OSThreadImpl* i = g_k.all; i; i = i->allNext) {
        OSThread* t = i->thread;
        const char* state = t->state == OS_THREAD_STATE_READY     ? "ready"
                            : t->state == OS_THREAD_STATE_RUNNING ? "running"
                            : t->state == OS_THREAD_STATE_WAITING ? "waiting"
                                                                  : "ended";
        if (t->mutex)
            host_error("  thread %p%s priority %d (base %d): %s, suspend %d, for mutex %p owned by %p",
                       static_cast<void*>(t), i->isMain ? " (main)" : "", t->priority, t->base, state,
                       t->suspend, static_cast<void*>(t->mutex), static_cast<void*>(t->mutex->thread));
        else
            host_error("  thread %p%s priority %d (base %d): %s, suspend %d, on queue %p",
                       static_cast<void*>(t), i->isMain ? " (main)" : "", t->priority, t->base, state,
                       t->suspend, static_cast<void*>(t->queue));
    }
}

// --- host threads' records --------------------------------------------------------------------

namespace {

pthread_once_t s_hostKeyOnce = PTHREAD_ONCE_INIT;
pthread_key_t s_hostKey;

void host_thread_ended(void* p) {
    auto* impl = static_cast<OSThreadImpl*>(p);
    Guard g;
    if (impl->record.queueMutex.head) {
        host_error("OS: a host thread ended while owning console mutexes; they are released");
        release_all_mutexes(&impl->record);
    }
    impl->magic = 0;
    impl->link = g_k.freeImpls;
    g_k.freeImpls = impl;
}

void make_host_key() {
    pthread_key_create(&s_hostKey, host_thread_ended);
}

} // namespace

OSThreadImpl* alloc_impl() {
    OSThreadImpl* i = g_k.freeImpls;
    if (i) {
        g_k.freeImpls = i->link;
        i->~OSThreadImpl();
    } else {
        i = static_cast<OSThreadImpl*>(std::malloc(sizeof(OSThreadImpl)));
        if (!i) {
            host_error("OS: out of host memory for a thread record");
            std::abort();
        }
    }
    new (i) OSThreadImpl();
    i->magic = IMPL_MAGIC;
    return i;
}

OSThread* host_self() {
    if (tls_impl) return tls_impl->host ? &tls_impl->record : tls_impl->thread;
    pthread_once(&s_hostKeyOnce, make_host_key);
    OSThreadImpl* i = alloc_impl();
    i->host = true;
    i->thread = &i->record;
    OSThread& r = i->record;
    r.state = OS_THREAD_STATE_RUNNING;
    r.priority = r.base = OS_PRIORITY_MIN;
    r.impl = i;
    tls_impl = i;
    pthread_setspecific(s_hostKey, i);
    return &r;
}

} // namespace os_detail

using namespace os_detail;

void raise_interrupt(void (*handler)(void*), void* context) {
    if (!handler) return;
    Guard g;
    if (g_k.irqCount == g_k.irqCap) {
        u32 cap = g_k.irqCap ? g_k.irqCap * 2 : 64;
        auto* ring = static_cast<PendingInterrupt*>(std::malloc(sizeof(PendingInterrupt) * cap));
        if (!ring) {
            host_error("OS: out of host memory for pending interrupts");
            std::abort();
        }
        for (u32 k = 0; k < g_k.irqCount; ++k)
            ring[k] = g_k.irq[(g_k.irqHead + k) % g_k.irqCap];
        std::free(g_k.irq);
        g_k.irq = ring;
        g_k.irqCap = cap;
        g_k.irqHead = 0;
    }
    g_k.irq[(g_k.irqHead + g_k.irqCount) % g_k.irqCap] = {handler, context};
    ++g_k.irqCount;
    kick_idle();
}

void leave_console_cpu() {
    if (g_k.consoleCpu < 0) return;
    tls_onConsoleCpu = false;
    pthread_setaffinity_np(pthread_self(), sizeof g_k.processCpus, &g_k.processCpus);
}

void host_work_begin() {
    Guard g;
    ++g_k.hostWork;
}

void host_work_end() {
    Guard g;
    if (g_k.hostWork <= 0) {
        g.unlock();
        host_error("OS: host_work_end without host_work_begin");
        return;
    }
    if (--g_k.hostWork == 0) kick_idle();
}

} // namespace platform
