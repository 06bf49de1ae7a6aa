// The job worker (`Thread`) and its job slots.
#include "source/system/job_worker.h"

#include "platform/os/os.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"

#include <new>

// Runs queued jobs on one worker thread, with slots that circulate between two lists under one
// mutex. Add takes a slot from m_free, fills it and puts it on m_pending; the loop in
// ThreadCallback pops it, and RunJob calls its functions and returns it to m_free. The slot array
// is allocated once by Init, so its size caps how many jobs can be queued or running together.
// m_wake ends the worker's idle wait and m_bStop ends its loop. DeInit frees the array only after
// the worker has exited, because both lists hold pointers into it.
void ThreadJob::Init(ThreadJobFunc main, ThreadJobFunc pre, ThreadJobFunc post, Thread* thread, void* data,
                     int priority) {
    m_fnMain = main;
    m_fnPre = pre;
    m_fnPost = post;
    m_pThread = thread;
    m_pData = data;
    m_priority = priority;
    m_id = 0;
    m_bAbort = 0;
}

void ThreadJob::Reset() {
    m_fnMain = nullptr;
    m_fnPre = nullptr;
    m_fnPost = nullptr;
    m_pThread = nullptr;
    m_pData = nullptr;
    m_bAbort = 0;
}

bool Thread::Init(int numJobs, int stackSize) {
    if (m_bInitialised) return false;
    if (numJobs <= 0 || numJobs > 1024 || stackSize <= 0) {
        DebugMsg("Thread::Init: refused %d job slots with a stack of %d bytes\n", numJobs, stackSize);
        return false;
    }
    m_numJobs = numJobs;
    m_stackSize = stackSize;
    m_pJobs = static_cast<ThreadJob*>(PVX_ALLOC(numJobs * static_cast<int>(sizeof(ThreadJob))));
    m_pStackBase = static_cast<u8*>(PVX_ALLOC(stackSize));
    if (!m_pJobs || !m_pStackBase) {
        Pvx_free(m_pJobs);
        Pvx_free(m_pStackBase);
        Reset();
        return false;
    }
    m_pStackEnd = m_pStackBase + stackSize;
    Pvx_intfill(m_pStackBase, static_cast<unsigned>(stackSize), static_cast<int>(STACK_FILL));

    for (int i = 0; i < numJobs; ++i) {
        ThreadJob* job = new (&m_pJobs[i]) ThreadJob();
        job->Reset();
        job->m_id = i;
        m_free.push_back(job);
    }

    // The worker takes its first job from the queues under the mutex, so the mutex exists before
    // the worker can run.
    MUTEX_create(&m_mutex);
    SIGNAL_create(&m_wake);
    // Reset leaves this flag alone, so after an earlier DeInit it is still true and a new worker
    // would leave its loop at once.
    m_bStop = false;
    m_bInitialised = true;
    if (!THREAD_createparam(&m_thread, ThreadCallback, this, m_pStackBase, stackSize, WORKER_PRIORITY)) {
        MUTEX_destroy(&m_mutex);
        // The list points into the array freed next; stale entries would be handed out after a
        // later Init.
        m_free.clear();
        Pvx_free(m_pJobs);
        Pvx_free(m_pStackBase);
        Reset();
        return false;
    }
    return true;
}

bool Thread::DeInit() {
    if (!m_bInitialised) return false;
    // Raised before the wait below, so a running job that polls its flag can return early.
    AbortAll();
    m_bStop = true;
    SIGNAL_set(&m_wake);
    // The worker runs on m_pStackBase and may still be using a slot, so nothing is freed until it
    // has exited.
    THREAD_waitexit(&m_thread);
    THREAD_destroy(&m_thread);
    MUTEX_destroy(&m_mutex);

    m_pending.clear();
    m_free.clear();
    Pvx_free(m_pJobs);
    Pvx_free(m_pStackBase);
    Reset();
    return true;
}

void Thread::Reset() {
    m_bInitialised = false;
    m_pStackBase = nullptr;
    m_pStackEnd = nullptr;
    m_pJobs = nullptr;
    m_pCurrentJob = nullptr;
    m_numJobs = 0;
    m_stackSize = 0;
}

int Thread::Add(ThreadJobFunc main, void* data, int priority, ThreadJobFunc pre, ThreadJobFunc post) {
    if (!m_bInitialised) return -1;
    ThreadJob* job = PopFree();
    if (!job) return -1;
    // The slot is on neither list here, so the worker cannot see it half filled.
    job->Init(main, pre, post, this, data, priority);
    PushPending(job);
    SIGNAL_set(&m_wake);
    return job->m_id;
}

void Thread::AbortAll() {
    // Marking free slots does no harm: ThreadJob::Init clears the flag when Add reuses one.
    for (int i = 0; i < m_numJobs; ++i)
        m_pJobs[i].m_bAbort = 1;
}

bool Thread::HasJobs() const {
    return !m_pending.empty() || m_pCurrentJob != nullptr;
}

// The pending and free lists are shared with the threads that queue jobs: each take or put holds
// the job mutex.
ThreadJob* Thread::PopLocked(std::deque<ThreadJob*>& list) {
    MUTEX_lock(&m_mutex);
    ThreadJob* job = nullptr;
    if (!list.empty()) {
        job = list.front();
        list.pop_front();
    }
    MUTEX_unlock(&m_mutex);
    return job;
}

void Thread::PushLocked(std::deque<ThreadJob*>& list, ThreadJob* job) {
    MUTEX_lock(&m_mutex);
    list.push_back(job);
    MUTEX_unlock(&m_mutex);
}

ThreadJob* Thread::PopPending() {
    return PopLocked(m_pending);
}

ThreadJob* Thread::PopFree() {
    return PopLocked(m_free);
}

void Thread::PushPending(ThreadJob* job) {
    PushLocked(m_pending, job);
}

void Thread::PushFree(ThreadJob* job) {
    PushLocked(m_free, job);
}

void Thread::RunJob(ThreadJob* job) {
    const int previous = THREAD_getpriority(THREAD_CURRENT);
    m_pCurrentJob = job;
    THREAD_setpriority(THREAD_CURRENT, job->m_priority);
    // All three functions get the same slot, so pre can change m_pData for main, and post still
    // sees the result at the job's priority.
    if (job->m_fnPre) job->m_fnPre(*job);
    if (job->m_fnMain) job->m_fnMain(*job);
    if (job->m_fnPost) job->m_fnPost(*job);
    THREAD_setpriority(THREAD_CURRENT, previous);
    // Last, because from here Add may take the slot and overwrite its fields.
    PushFree(job);
}

void* Thread::ThreadCallback(void* param) {
    Thread* self = static_cast<Thread*>(param);
    // Tested between jobs, never during one: a stop lets the running job finish and leaves the
    // pending ones unrun.
    while (!self->m_bStop) {
        self->m_pCurrentJob = nullptr;
        if (self->HasJobs()) {
            if (ThreadJob* job = self->PopPending()) self->RunJob(job);
        }
        // Cleared before the HasJobs test below, which would otherwise count the finished job and
        // skip the wait.
        self->m_pCurrentJob = nullptr;
        THREAD_setpriority(THREAD_CURRENT, WORKER_PRIORITY);
        THREAD_yieldticks(10);
        // With nothing queued every further pass would find nothing until `Add` or `DeInit`: the
        // worker waits for them instead of waking every 10 ticks. No other thread can tell the
        // difference, and an idle worker costs nothing.
        if (!self->HasJobs() && !self->m_bStop) SIGNAL_wait(&self->m_wake);
    }
    THREAD_exit();
}
