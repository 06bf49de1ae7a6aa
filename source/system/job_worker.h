#pragma once
// The job worker: `Thread` runs queued jobs one at a time on a console thread of its own, and
// `ThreadJob` is one of its job slots. (The console threads themselves are `THREAD`, created through
// lib/system/thread.h; a `Thread` owns one of them as its worker.)
//
// The worker has a fixed number of slots, taken from a free list by `Add` and returned after each
// job; jobs run in the order they were added, each at its own thread priority, with its pre, main
// and post functions in that order (each only when set). Between jobs the worker runs at the
// library's priority -3 and sleeps 10 time-base ticks per pass, so it only gets the processor
// when every more urgent thread is blocked; with nothing queued it sleeps until `Add` or `DeInit`
// wakes it.
//
// Threads. `Add`, `AbortAll` and `HasJobs` may be called from any console thread; `Init` and
// `DeInit` from the thread that owns the object (the main thread). Both queues are touched only
// under the object's mutex. `HasJobs` reads them without it: there is one consumer, so a job it
// sees is still there when the worker takes it.
//
// Refused: `Init` on an initialised object and `DeInit` on one that is not (false, nothing
// changes); `Add` with every slot in use (-1, nothing queued). A job that never returns keeps the
// worker busy and `DeInit` waits for it: a long job should poll its `m_bAbort`, which `AbortAll`
// (and so `DeInit`) sets. Jobs still pending when `DeInit` stops the worker are dropped. A
// de-initialised object may be initialised again: `Init` starts a new worker.

#include "lib/system/mutex.h"
#include "lib/system/signal.h"
#include "lib/system/thread.h"

#include <deque>

class Thread;
class ThreadJob;

typedef void (*ThreadJobFunc)(ThreadJob& job);

class ThreadJob {
public:
    // Fills the slot: the three functions, the thread, the data and the priority; clears m_id and
    // m_bAbort.
    void Init(ThreadJobFunc main, ThreadJobFunc pre, ThreadJobFunc post, Thread* thread, void* data,
              int priority);
    // Clears the three functions, the thread, the data and m_bAbort.
    void Reset();

    ThreadJobFunc m_fnMain = nullptr;
    ThreadJobFunc m_fnPre = nullptr;
    ThreadJobFunc m_fnPost = nullptr;
    Thread* m_pThread = nullptr;
    void* m_pData = nullptr;
    int m_id = 0;       // the slot's number from Thread::Init; cleared when the slot is filled
    int m_priority = 0; // library priority the job runs at
    volatile int m_bAbort = 0;
};

class Thread {
public:
    static constexpr int WORKER_PRIORITY = -3;
    static constexpr u32 STACK_FILL = 0xBAD4C0DEu;

    Thread() = default;
    // The owner calls DeInit first: stopping a worker needs a console thread, and static
    // destruction at process exit runs on none.
    ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Allocates `numJobs` slots and a stack of `stackSize` bytes (filled with STACK_FILL so that
    // its used depth can be seen), creates the mutex and then starts the worker at priority -3.
    bool Init(int numJobs, int stackSize);
    // Aborts every job, stops the worker and waits until it has ended (after the job it is
    // running), then frees the slots and the stack.
    bool DeInit();

    // Queues a job; -1 when no slot is free, else the slot's id word (0: filling cleared it).
    int Add(ThreadJobFunc main, void* data, int priority, ThreadJobFunc pre, ThreadJobFunc post);
    // Sets m_bAbort in every slot: queued, running or free.
    void AbortAll();
    // A job is pending or running.
    bool HasJobs() const;

    ThreadJob* PopPending();
    ThreadJob* PopFree();
    void PushPending(ThreadJob* job);
    void PushFree(ThreadJob* job);
    ThreadJob* PopLocked(std::deque<ThreadJob*>& list);
    void PushLocked(std::deque<ThreadJob*>& list, ThreadJob* job);

    // The worker's body; `param` is the Thread.
    static void* ThreadCallback(void* param);

    void SetName(const char* name) { m_name = name; }
    const char* GetName() const { return m_name; }
    bool IsInitialised() const { return m_bInitialised; }
    ThreadJob* CurrentJob() const { return m_pCurrentJob; }
    const u8* StackBase() const { return m_pStackBase; }
    const u8* StackEnd() const { return m_pStackEnd; }
    int NumJobs() const { return m_numJobs; }
    int StackSize() const { return m_stackSize; }
    THREAD* Worker() { return &m_thread; }

private:
    // Not initialised, no stack, no slots, no current job, counts 0 (m_bStop is left alone).
    void Reset();
    void RunJob(ThreadJob* job);

    MUTEX m_mutex{};
    SIGNAL m_wake{}; // set by Add and DeInit: the idle worker waits on it
    THREAD m_thread{};
    const char* m_name = nullptr;
    u8* m_pStackBase = nullptr;
    u8* m_pStackEnd = nullptr;
    ThreadJob* m_pJobs = nullptr;
    ThreadJob* volatile m_pCurrentJob = nullptr;
    std::deque<ThreadJob*> m_pending;
    std::deque<ThreadJob*> m_free;
    int m_numJobs = 0;
    int m_stackSize = 0;
    bool m_bInitialised = false;
    volatile bool m_bStop = false;
};
