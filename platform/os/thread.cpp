// Console threads: creation on host threads with low stacks, suspend and resume, exit, cancel,
// join, priorities and thread queues; and the console main thread of run_console_main.

#include "platform/os/kernel.h"

#include <cstdint>
#include <cstdlib>
#include <climits>
#include <pthread.h>
#include <sched.h>

namespace platform {
namespace os_detail {
namespace {

constexpr size_t kGuardPage = 4096;

void link_all(OSThreadImpl* i) {
    i->allPrev = nullptr;
    i->allNext = g_k.all;
    if (g_k.all) g_k.all->allPrev = i;
    g_k.all = i;
}

void unlink_all(OSThreadImpl* i) {
    if (i->allPrev)
        i->allPrev->allNext = i->allNext;
    else if (g_k.all == i)
        g_k.all = i->allNext;
    if (i->allNext) i->allNext->allPrev = i->allPrev;
    i->allNext = i->allPrev = nullptr;
}

// Ends a thread's console life: its mutexes are released, a joiner is woken and the record no
// longer refers to host state. The host thread itself leaves later.
void terminate(OSThread* t) {
    OSThreadImpl* i = t->impl;
    release_all_mutexes(t);
    t->state = (t->attr & OS_THREAD_ATTR_DETACH) ? 0 : OS_THREAD_STATE_MORIBUND;
    t->impl = nullptr;
    unlink_all(i);
    wakeup_all(&t->queueJoin);
    if (i->isMain) {
        g_k.shutdown = true;
        g_k.mainResult = static_cast<int>(reinterpret_cast<intptr_t>(t->val));
    }
}

void finish(OSThreadImpl* self) {
    Guard g;
    tls_impl = nullptr;
    if (self->isMain) return; // run_console_main joins it
    self->link = g_k.zombies;
    g_k.zombies = self;
}

void* thread_entry(void* arg) {
    OSThreadImpl* const self = static_cast<OSThreadImpl*>(arg);
    tls_impl = self;
    keep_to_console_cpu();
    if (setjmp(self->exitJump) == 0) {
        self->go.wait(); // first time on the CPU, or cancelled before it ever ran
        bool run;
        {
            Guard g;
            run = !self->cancelled;
        }
        if (run) OSExitThread(self->func(self->param));
    }
    finish(self);
    return nullptr;
}

// Gives back the stack and the record of a thread whose host thread has left (or never started).
// Called with the kernel lock held.
void recycle(OSThreadImpl* i) {
    give_host_stack(i->hostStack, i->hostStackSize);
    i->magic = 0;
    i->link = g_k.freeImpls;
    g_k.freeImpls = i;
}

// Joins host threads that have finished and recycles their stacks and records.
void reap_zombies() {
    OSThreadImpl* list;
    {
        Guard g;
        list = g_k.zombies;
        g_k.zombies = nullptr;
    }
    while (list) {
        OSThreadImpl* z = list;
        list = z->link;
        pthread_join(z->pthread, nullptr);
        Guard g;
        recycle(z);
    }
}

bool start_host_thread(OSThreadImpl* i) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, i->hostStack + kGuardPage, i->hostStackSize - kGuardPage);
    int rc = pthread_create(&i->pthread, &attr, thread_entry, i);
    pthread_attr_destroy(&attr);
    i->started = rc == 0;
    return rc == 0;
}

OSThread* caller_record() {
    return context() == Ctx::Cpu ? tls_impl->thread : host_self();
}

void sleep_on(Guard& g, OSThreadQueue* queue) {
    OSThread* me = caller_record();
    me->state = OS_THREAD_STATE_WAITING;
    queue_insert(queue, me);
    block(g);
}

int (*s_mainFn)(int, char**) = nullptr;
int s_mainArgc = 0;
char** s_mainArgv = nullptr;
OSThread s_mainThread; // static storage: the record's address fits a 32-bit word
bool s_mainRan = false;

void* main_trampoline(void*) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(s_mainFn(s_mainArgc, s_mainArgv)));
}

} // namespace
} // namespace os_detail

using namespace os_detail;

int run_console_main(int (*fn)(int, char**), int argc, char** argv) {
    OSInit();
    OSThreadImpl* i;
    {
        Guard g;
        if (s_mainRan || !fn) {
            g.unlock();
            host_error("run_console_main: called twice or without a function");
            return 1;
        }
        s_mainRan = true;
        s_mainFn = fn;
        s_mainArgc = argc;
        s_mainArgv = argv;
        i = alloc_impl();
        i->isMain = true;
        i->hostStackSize = host_stack_bytes(true);
        i->hostStack = take_host_stack(i->hostStackSize);
        if (!i->hostStack) std::abort();
        i->func = main_trampoline;
        OSThread* t = &s_mainThread;
        *t = OSThread{};
        t->state = OS_THREAD_STATE_RUNNING;
        t->priority = t->base = OS_MAIN_THREAD_PRIORITY;
        t->impl = i;
        i->thread = t;
        link_all(i);
        g_k.cur = t;
        g_k.holder = i;
        g_k.consoleStarted = true;
        g_k.consoleCpu = choose_console_cpu(g_k.clock);
    }
    if (!start_host_thread(i)) {
        host_error("run_console_main: cannot start the console main thread");
        std::abort();
    }
    i->go.post();
    while (g_k.done.load(std::memory_order_acquire) == 0)
        futex_wait(&g_k.done, 0, -1);
    // The console main thread releases the CPU before its host thread has left (it still unwinds and
    // runs its thread-local destructors): join it, so that nothing of it is still running, or still
    // held only by the leaving thread, when the process ends.
    pthread_join(i->pthread, nullptr);
    reap_zombies();
    Guard g;
    recycle(i);
    return g_k.mainResult;
}

} // namespace platform

using namespace platform;
using namespace platform::os_detail;

BOOL OSCreateThread(OSThread* thread, void* (*func)(void*), void* param, void* stack, u32 stackSize,
                    OSPriority priority, u16 attr) {
    if (!thread || !func || priority < OS_PRIORITY_MAX || priority > OS_PRIORITY_MIN) {
        host_error("OSCreateThread: refused (thread %p, priority %d)", static_cast<void*>(thread), priority);
        return FALSE;
    }
    OSInit();
    reap_zombies();
    OSThreadImpl* i;
    {
        Guard g;
        if (is_live(thread)) {
            g.unlock();
            host_error("OSCreateThread: thread %p has not ended", static_cast<void*>(thread));
            return FALSE;
        }
        i = alloc_impl();
        i->hostStackSize = host_stack_bytes(false);
        i->hostStack = take_host_stack(i->hostStackSize);
        if (!i->hostStack) {
            recycle(i);
            return FALSE;
        }
        i->func = func;
        i->param = param;
        *thread = OSThread{};
        thread->state = OS_THREAD_STATE_READY;
        thread->attr = attr & OS_THREAD_ATTR_DETACH;
        thread->suspend = 1;
        thread->priority = thread->base = priority;
        thread->stackBase = static_cast<u8*>(stack);
        thread->stackEnd = stack ? static_cast<u8*>(stack) - stackSize : nullptr;
        thread->impl = i;
        i->thread = thread;
        link_all(i);
    }
    if (!start_host_thread(i)) {
        Guard g;
        unlink_all(i);
        thread->impl = nullptr;
        thread->state = 0;
        recycle(i);
        g.unlock();
        host_error("OSCreateThread: the host refused a thread");
        return FALSE;
    }
    return TRUE;
}

s32 OSResumeThread(OSThread* thread) {
    Guard g;
    s32 prev = thread->suspend;
    if (thread->impl && !thread->impl->host && prev > 0) {
        if (--thread->suspend == 0 && thread->state == OS_THREAD_STATE_READY) make_ready(thread);
    }
    switch_point(g);
    return prev;
}

s32 OSSuspendThread(OSThread* thread) {
    Guard g;
    s32 prev = thread->suspend;
    OSThreadImpl* i = thread->impl;
    if (!i || i->host) return prev;
    ++thread->suspend;
    if (prev == 0) {
        if (thread->state == OS_THREAD_STATE_READY) {
            dequeue_ready(i);
        } else if (thread->state == OS_THREAD_STATE_RUNNING) {
            // The thread on the CPU: it stops at once when it suspends itself, otherwise (from an
            // interrupt handler or a host thread) at its next switch point.
            thread->state = OS_THREAD_STATE_READY;
            if (context() == Ctx::Cpu && i == tls_impl) {
                block(g);
                return prev;
            }
        }
    }
    switch_point(g);
    return prev;
}

void OSYieldThread() {
    switch (context()) {
    case Ctx::Cpu: {
        Guard g;
        yield_cpu(g);
        break;
    }
    case Ctx::Host:
        sched_yield();
        break;
    case Ctx::Irq:
        break;
    }
}

void OSCancelThread(OSThread* thread) {
    Guard g;
    OSThreadImpl* i = thread->impl;
    if (!i || i->host) return;
    bool running = thread->state == OS_THREAD_STATE_RUNNING;
    switch (thread->state) {
    case OS_THREAD_STATE_READY:
        dequeue_ready(i);
        break;
    case OS_THREAD_STATE_WAITING: {
        OSMutex* m = thread->mutex;
        cancel_timed_sleep(i);
        if (thread->queue) queue_remove(thread->queue, thread);
        thread->mutex = nullptr;
        if (m && m->thread) update_priority(m->thread);
        break;
    }
    default:
        break;
    }
    terminate(thread);
    i->cancelled = true;
    if (running) {
        // Cancelling itself: the CPU moves on and the host thread leaves. A running thread
        // cancelled by an interrupt handler or a host thread leaves at its next switch point.
        if (context() == Ctx::Cpu && i == tls_impl) {
            leave_cpu(g);
            longjmp(i->exitJump, 1);
        }
    } else {
        i->go.post(); // the parked host thread leaves without running console code
    }
    switch_point(g);
}

void OSExitThread(void* val) {
    Ctx c = context();
    if (c != Ctx::Cpu) {
        host_error("OSExitThread: called %s", c == Ctx::Irq ? "in an interrupt handler" : "on a host thread");
        std::abort();
    }
    OSThreadImpl* self = tls_impl;
    Guard g;
    self->thread->val = val;
    terminate(self->thread);
    leave_cpu(g);
    longjmp(self->exitJump, 1);
}

BOOL OSIsThreadTerminated(OSThread* thread) {
    Guard g;
    return thread->state == OS_THREAD_STATE_MORIBUND || thread->state == 0;
}

BOOL OSIsThreadSuspended(OSThread* thread) {
    Guard g;
    return thread->suspend > 0;
}

BOOL OSJoinThread(OSThread* thread, void** val) {
    Ctx c = context();
    Guard g;
    if (c != Ctx::Irq && thread == caller_record()) {
        g.unlock();
        host_error("OSJoinThread: a thread cannot join itself");
        return FALSE;
    }
    if (c != Ctx::Irq && !(thread->attr & OS_THREAD_ATTR_DETACH) && thread->impl &&
        thread->state != OS_THREAD_STATE_MORIBUND && thread->queueJoin.head == nullptr) {
        sleep_on(g, &thread->queueJoin);
    }
    if (thread->state != OS_THREAD_STATE_MORIBUND) return FALSE;
    if (val) *val = thread->val;
    thread->state = 0;
    return TRUE;
}

void OSDetachThread(OSThread* thread) {
    Guard g;
    thread->attr |= OS_THREAD_ATTR_DETACH;
    if (thread->state == OS_THREAD_STATE_MORIBUND) thread->state = 0;
    wakeup_all(&thread->queueJoin);
    switch_point(g);
}

OSThread* OSGetCurrentThread() {
    switch (context()) {
    case Ctx::Cpu:
        return tls_impl->thread;
    case Ctx::Irq: {
        Guard g;
        return g_k.cur;
    }
    case Ctx::Host:
        break;
    }
    return nullptr;
}

BOOL OSSetThreadPriority(OSThread* thread, OSPriority priority) {
    if (priority < OS_PRIORITY_MAX || priority > OS_PRIORITY_MIN) return FALSE;
    Guard g;
    if (thread->impl && thread->impl->host) return FALSE;
    thread->base = priority;
    if (thread->impl)
        update_priority(thread);
    else
        thread->priority = priority;
    switch_point(g);
    return TRUE;
}

OSPriority OSGetThreadPriority(OSThread* thread) {
    Guard g;
    return thread->base;
}

void OSInitThreadQueue(OSThreadQueue* queue) {
    queue->head = queue->tail = nullptr;
}

void OSSleepThread(OSThreadQueue* queue) {
    if (context() == Ctx::Irq) {
        host_error("OSSleepThread: called in an interrupt handler; ignored");
        return;
    }
    Guard g;
    sleep_on(g, queue);
}

void OSWakeupThread(OSThreadQueue* queue) {
    Guard g;
    wakeup_all(queue);
    switch_point(g);
}

namespace platform::os_detail {
// Used by the synchronisation objects: the caller's record and sleeping on a queue.
OSThread* caller_thread() {
    return caller_record();
}
void sleep_on_queue(Guard& g, OSThreadQueue* queue) {
    sleep_on(g, queue);
}
} // namespace platform::os_detail
