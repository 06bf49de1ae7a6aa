// Thread queues, mutexes, condition variables and message queues.

#include "platform/os/kernel.h"

namespace platform::os_detail {

// Walks back from the tail past larger priority numbers, so the queue runs from the most urgent
// (lowest number) to the least, and equal priorities keep arrival order. With 8, 16, 20 queued,
// another 16 goes between the 16 and the 20.
void queue_insert(OSThreadQueue* q, OSThread* t) {
    OSThread* after = q->tail;
    while (after && after->priority > t->priority)
        after = after->prev;
    t->prev = after;
    t->next = after ? after->next : q->head;
    if (after)
        after->next = t;
    else
        q->head = t;
    if (t->next)
        t->next->prev = t;
    else
        q->tail = t;
    t->queue = q;
}

// The comparisons with head and tail matter when a link is null: a thread with null links that is
// not in q leaves q unchanged.
void queue_remove(OSThreadQueue* q, OSThread* t) {
    if (t->prev)
        t->prev->next = t->next;
    else if (q->head == t)
        q->head = t->next;
    if (t->next)
        t->next->prev = t->prev;
    else if (q->tail == t)
        q->tail = t->prev;
    t->next = t->prev = nullptr;
    // OSCancelThread() tests this field to decide whether a waiting thread still has to be
    // unlinked.
    t->queue = nullptr;
}

// Waking grants nothing by itself. Waiters for a mutex or a message slot test their condition
// again in a loop once they run.
void wakeup_all(OSThreadQueue* q) {
    while (OSThread* t = q->head) {
        queue_remove(q, t);
        make_ready(t);
    }
}

namespace {

bool is_host_record(const OSThread* t) {
    return t->impl && t->impl->host;
}

// The mutex must be free. Its next and prev links belong to the owner's list of held mutexes,
// which release_all_mutexes() empties when a thread ends; waiting threads are in m->queue instead.
void acquire(OSMutex* m, OSThread* owner) {
    m->thread = owner;
    m->count = 1;
    m->next = nullptr;
    m->prev = owner->queueMutex.tail;
    if (m->prev)
        m->prev->next = m;
    else
        owner->queueMutex.head = m;
    owner->queueMutex.tail = m;
    // A host thread holding a console mutex is host work: a console thread may wait for it.
    if (is_host_record(owner)) ++g_k.hostWork;
}

// Frees the mutex whatever its count, so a caller that needs the lock depth later must save it
// first.
void release(OSMutex* m) {
    OSThread* owner = m->thread;
    if (m->prev)
        m->prev->next = m->next;
    else
        owner->queueMutex.head = m->next;
    if (m->next)
        m->next->prev = m->prev;
    else
        owner->queueMutex.tail = m->prev;
    m->next = m->prev = nullptr;
    m->thread = nullptr;
    m->count = 0;
    // Balances the increment in acquire(); is_host_record() must give the same answer for the
    // owner at both times.
    if (is_host_record(owner) && --g_k.hostWork == 0) kick_idle();
    // The mutex is left free, not handed to a chosen waiter: whichever thread gets to lock_for()
    // first takes it and the rest queue again.
    wakeup_all(&m->queue);
    // Comes last, once the mutex is off the owner's list and its waiters are gone, so the priority
    // is worked out from the new state.
    update_priority(owner);
}

void lock_for(Guard& g, OSMutex* m, OSThread* me) {
    for (;;) {
        if (!m->thread) {
            acquire(m, me);
            return;
        }
        if (m->thread == me) {
            ++m->count;
            return;
        }
        // Lets OSCancelThread() find the mutex, and through it the owner whose priority needs
        // updating when this waiter disappears.
        me->mutex = m;
        me->state = OS_THREAD_STATE_WAITING;
        queue_insert(&m->queue, me);
        // Must follow the insertion, so that the owner's priority is updated with this waiter
        // already in the queue.
        update_priority(m->thread);
        block(g);
        me->mutex = nullptr;
    }
}

bool refuse_in_irq(const char* who) {
    if (context() != Ctx::Irq) return false;
    host_error("%s: called in an interrupt handler; ignored", who);
    return true;
}

// A zero msgCount must be refused here, because the callers use it as a divisor for ring indexes.
bool valid_queue(const OSMessageQueue* mq, const char* who) {
    if (mq->msgArray && mq->msgCount > 0 && mq->firstIndex >= 0 && mq->firstIndex < mq->msgCount &&
        mq->usedCount >= 0 && mq->usedCount <= mq->msgCount)
        return true;
    host_error("%s: message queue %p has no valid slots", who, static_cast<const void*>(mq));
    return false;
}

BOOL put_message(OSMessageQueue* mq, OSMessage msg, s32 flags, bool jam, const char* who) {
    if ((flags & OS_MESSAGE_BLOCK) && context() == Ctx::Irq) {
        host_error("%s: blocking send in an interrupt handler; sent without blocking", who);
        // With the flag gone, a full queue makes the send return FALSE instead of putting the
        // interrupt handler to sleep.
        flags = OS_MESSAGE_NOBLOCK;
    }
    Guard g;
    if (!valid_queue(mq, who)) return FALSE;
    // A loop, because a receive wakes all the senders while it frees one slot: another sender may
    // have filled it first.
    while (mq->usedCount >= mq->msgCount) {
        if (!(flags & OS_MESSAGE_BLOCK)) return FALSE;
        sleep_on_queue(g, &mq->queueSend);
    }
    if (jam) {
        // Steps back one slot, so the jammed message is the next one received. Adding msgCount
        // keeps the value from going negative: with 4 slots, index 0 becomes 3.
        mq->firstIndex = (mq->firstIndex + mq->msgCount - 1) % mq->msgCount;
        mq->msgArray[mq->firstIndex] = msg;
    } else {
        // The first free slot follows the used ones and wraps: with 4 slots, firstIndex 3 and
        // usedCount 2, it is slot 1.
        mq->msgArray[(mq->firstIndex + mq->usedCount) % mq->msgCount] = msg;
    }
    ++mq->usedCount;
    wakeup_all(&mq->queueReceive);
    switch_point(g);
    return TRUE;
}

} // namespace

// Ends because release() unlinks the head each time; nested locks are dropped in one go.
void release_all_mutexes(OSThread* t) {
    while (OSMutex* m = t->queueMutex.head)
        release(m);
}

} // namespace platform::os_detail

using namespace platform;
using namespace platform::os_detail;

void OSInitMutex(OSMutex* mutex) {
    OSInitThreadQueue(&mutex->queue);
    mutex->thread = nullptr;
    mutex->count = 0;
    mutex->next = mutex->prev = nullptr;
}

void OSLockMutex(OSMutex* mutex) {
    if (refuse_in_irq("OSLockMutex")) return;
    Guard g;
    lock_for(g, mutex, caller_thread());
    switch_point(g);
}

void OSUnlockMutex(OSMutex* mutex) {
    if (refuse_in_irq("OSUnlockMutex")) return;
    Guard g;
    OSThread* me = caller_thread();
    if (mutex->thread != me) {
        g.unlock();
        host_error("OSUnlockMutex: mutex %p is not owned by the caller; ignored", static_cast<void*>(mutex));
        return;
    }
    // Only the outermost unlock frees the mutex: after two locks, the first unlock leaves count at
    // 1.
    if (--mutex->count <= 0) release(mutex);
    switch_point(g);
}

BOOL OSTryLockMutex(OSMutex* mutex) {
    if (refuse_in_irq("OSTryLockMutex")) return FALSE;
    Guard g;
    OSThread* me = caller_thread();
    BOOL got = FALSE;
    if (!mutex->thread) {
        acquire(mutex, me);
        got = TRUE;
    } else if (mutex->thread == me) {
        ++mutex->count;
        got = TRUE;
    }
    switch_point(g);
    return got;
}

void OSInitCond(OSCond* cond) {
    OSInitThreadQueue(&cond->queue);
}

void OSWaitCond(OSCond* cond, OSMutex* mutex) {
    if (refuse_in_irq("OSWaitCond")) return;
    Guard g;
    OSThread* me = caller_thread();
    if (mutex->thread != me) {
        g.unlock();
        host_error("OSWaitCond: mutex %p is not owned by the caller; not waiting", static_cast<void*>(mutex));
        return;
    }
    // release() clears the count and acquire() sets it to 1, so the depth is kept here and put
    // back after relocking.
    s32 depth = mutex->count;
    release(mutex);
    me->state = OS_THREAD_STATE_WAITING;
    // The guard is held from the release up to the block, so a signal cannot fall between them and
    // be missed.
    queue_insert(&cond->queue, me);
    block(g);
    lock_for(g, mutex, me);
    mutex->count = depth;
    switch_point(g);
}

// Wakes every waiter, not just one, so a waiter has to check its own condition again after
// OSWaitCond() returns.
void OSSignalCond(OSCond* cond) {
    OSWakeupThread(&cond->queue);
}

void OSInitMessageQueue(OSMessageQueue* mq, OSMessage* msgArray, s32 msgCount) {
    OSInitThreadQueue(&mq->queueSend);
    OSInitThreadQueue(&mq->queueReceive);
    if (msgCount < 0 || (msgCount > 0 && !msgArray)) {
        host_error("OSInitMessageQueue: %d slots at %p refused", msgCount, static_cast<void*>(msgArray));
        // Refused arguments leave a queue with no slots, which later sends and receives report and
        // turn down.
        msgCount = 0;
        msgArray = nullptr;
    }
    mq->msgArray = msgArray;
    mq->msgCount = msgCount;
    mq->firstIndex = 0;
    mq->usedCount = 0;
}

BOOL OSSendMessage(OSMessageQueue* mq, OSMessage msg, s32 flags) {
    return put_message(mq, msg, flags, false, "OSSendMessage");
}

BOOL OSJamMessage(OSMessageQueue* mq, OSMessage msg, s32 flags) {
    return put_message(mq, msg, flags, true, "OSJamMessage");
}

BOOL OSReceiveMessage(OSMessageQueue* mq, OSMessage* msg, s32 flags) {
    if ((flags & OS_MESSAGE_BLOCK) && context() == Ctx::Irq) {
        host_error("OSReceiveMessage: blocking receive in an interrupt handler; not blocking");
        flags = OS_MESSAGE_NOBLOCK;
    }
    Guard g;
    if (!valid_queue(mq, "OSReceiveMessage")) return FALSE;
    while (mq->usedCount == 0) {
        if (!(flags & OS_MESSAGE_BLOCK)) return FALSE;
        sleep_on_queue(g, &mq->queueReceive);
    }
    // A null msg still consumes the message; its value is dropped.
    if (msg) *msg = mq->msgArray[mq->firstIndex];
    mq->firstIndex = (mq->firstIndex + 1) % mq->msgCount;
    --mq->usedCount;
    wakeup_all(&mq->queueSend);
    switch_point(g);
    return TRUE;
}
