// Mutexes, condition variables, message queues and thread queues, from console threads and from
// host threads.

#include "platform/os/host.h"
#include "tests/support/console_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using console_test::TestThread;

namespace {

// Exercises the blocking primitives by logging the order in which threads get past them. The test
// body is a console thread at priority 16, and a lower number is a higher priority: a TestThread
// at 10 runs as soon as it is readied, while one at 20 waits until the body blocks. The expected
// strings and counters follow from that rule, so changing a priority changes the result. The last
// tests use plain host threads, which need explicit handshakes or real sleeps instead.
OSMessage msg(intptr_t v) {
    return reinterpret_cast<OSMessage>(v);
}
intptr_t val(OSMessage m) {
    return reinterpret_cast<intptr_t>(m);
}

TEST(MessageQueue, NonBlockingCallsRefuseWhenFullOrEmpty) {
    OSMessageQueue mq;
    OSMessage slots[2];
    OSInitMessageQueue(&mq, slots, 2);
    OSMessage m = nullptr;
    EXPECT_FALSE(OSReceiveMessage(&mq, &m, OS_MESSAGE_NOBLOCK));
    EXPECT_TRUE(OSSendMessage(&mq, msg(1), OS_MESSAGE_NOBLOCK));
    EXPECT_TRUE(OSSendMessage(&mq, msg(2), OS_MESSAGE_NOBLOCK));
    EXPECT_FALSE(OSSendMessage(&mq, msg(3), OS_MESSAGE_NOBLOCK));
    EXPECT_FALSE(OSJamMessage(&mq, msg(3), OS_MESSAGE_NOBLOCK));
    EXPECT_TRUE(OSReceiveMessage(&mq, &m, OS_MESSAGE_NOBLOCK));
    EXPECT_EQ(val(m), 1);
    // A null destination still consumes the message, which is why the used count falls to 0.
    EXPECT_TRUE(OSReceiveMessage(&mq, nullptr, OS_MESSAGE_NOBLOCK)); // message dropped
    EXPECT_EQ(mq.usedCount, 0);
}

// Jam puts 9 ahead of 1 and 2, while the later send still goes to the tail. Four slots hold all
// four messages, so no unchecked call is refused.
TEST(MessageQueue, JamPutsAMessageInFront) {
    OSMessageQueue mq;
    OSMessage slots[4];
    OSInitMessageQueue(&mq, slots, 4);
    OSSendMessage(&mq, msg(1), OS_MESSAGE_NOBLOCK);
    OSSendMessage(&mq, msg(2), OS_MESSAGE_NOBLOCK);
    OSJamMessage(&mq, msg(9), OS_MESSAGE_NOBLOCK);
    OSSendMessage(&mq, msg(3), OS_MESSAGE_NOBLOCK);
    std::string order;
    OSMessage m;
    while (OSReceiveMessage(&mq, &m, OS_MESSAGE_NOBLOCK))
        order += std::to_string(val(m));
    EXPECT_EQ(order, "9123");
}

// The first receive takes 1 and frees the slot; the producer at priority 10 then stores 2, logs s2
// and blocks on 3 before the receive returns, so s2 comes before r1. By the third receive the
// producer has nothing left to send, and r3 follows r2 directly.
TEST(MessageQueue, BlockingSendWaitsForASlotAndReceiveForAMessage) {
    OSMessageQueue mq;
    OSMessage slots[1];
    OSInitMessageQueue(&mq, slots, 1);
    std::string log;
    TestThread producer(10, [&] {
        for (int k = 1; k <= 3; ++k) {
            OSSendMessage(&mq, msg(k), OS_MESSAGE_BLOCK);
            log += "s" + std::to_string(k);
        }
    });
    // The producer filled the slot and blocks on the second send.
    EXPECT_EQ(log, "s1");
    OSMessage m;
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(OSReceiveMessage(&mq, &m, OS_MESSAGE_BLOCK));
        EXPECT_EQ(val(m), k);
        log += "r" + std::to_string(k);
    }
    // Each receive freed the slot and the higher producer refilled it at once.
    EXPECT_EQ(log, "s1s2r1s3r2r3");
    producer.join();
}

// The blocking flag matters here: a queue with no storage could never be served, so waiting on it
// would hang the test. The three calls together must report at least three errors.
TEST(MessageQueue, QueueWithoutSlotsIsRefusedNotBlocking) {
    u32 before = platform::host_error_count();
    OSMessageQueue mq;
    OSInitMessageQueue(&mq, nullptr, 4);
    EXPECT_FALSE(OSSendMessage(&mq, msg(1), OS_MESSAGE_BLOCK));
    EXPECT_FALSE(OSReceiveMessage(&mq, nullptr, OS_MESSAGE_BLOCK));
    EXPECT_GE(platform::host_error_count(), before + 3);
}

TEST(Mutex, RecursiveForItsOwnerAndExclusiveForOthers) {
    OSMutex m;
    OSInitMutex(&m);
    OSLockMutex(&m);
    OSLockMutex(&m);
    EXPECT_TRUE(OSTryLockMutex(&m));
    EXPECT_EQ(m.count, 3);
    EXPECT_EQ(m.thread, OSGetCurrentThread());
    // Starts as TRUE so that the FALSE checked below has to come from the other thread's failed
    // attempt.
    BOOL other = TRUE;
    TestThread t(10, [&] { other = OSTryLockMutex(&m); });
    t.join();
    EXPECT_FALSE(other);
    OSUnlockMutex(&m);
    OSUnlockMutex(&m);
    // Two locks and one successful try make a depth of 3, so after two unlocks the mutex is still
    // owned.
    EXPECT_EQ(m.thread, OSGetCurrentThread());
    OSUnlockMutex(&m);
    EXPECT_EQ(m.thread, nullptr);
}

TEST(Mutex, UnlockByANonOwnerIsReportedAndIgnored) {
    OSMutex m;
    OSInitMutex(&m);
    OSLockMutex(&m);
    u32 before = platform::host_error_count();
    TestThread t(10, [&] { OSUnlockMutex(&m); });
    t.join();
    EXPECT_EQ(platform::host_error_count(), before + 1);
    EXPECT_EQ(m.thread, OSGetCurrentThread());
    EXPECT_EQ(m.count, 1);
    // The owner's own unlock is valid and adds no report; only the next one raises the total to
    // two.
    OSUnlockMutex(&m);
    OSUnlockMutex(&m); // a free mutex: reported too
    EXPECT_EQ(platform::host_error_count(), before + 2);
}

TEST(Mutex, WaiterGetsTheMutexWhenReleased) {
    OSMutex m;
    OSInitMutex(&m);
    std::string log;
    OSLockMutex(&m);
    TestThread t(10, [&] {
        OSLockMutex(&m);
        log += "t";
        OSUnlockMutex(&m);
    });
    log += "m";
    OSUnlockMutex(&m); // the higher waiter takes it and runs
    log += "M";
    EXPECT_EQ(log, "mtM");
    t.join();
}

// The helper at 20 cannot run until OSWaitCond blocks the body. The body holds the mutex three
// deep, so a wait that gave up only one level would leave the helper stuck in OSLockMutex and the
// condition never signalled. On return the depth must be 3 again, or the three unlocks would not
// balance.
TEST(Cond, WaitReleasesTheMutexFullyAndRestoresItsDepth) {
    OSMutex m;
    OSCond c;
    OSInitMutex(&m);
    OSInitCond(&c);
    bool ready = false;
    bool lockedByOther = false;
    TestThread t(20, [&] {
        OSLockMutex(&m);
        lockedByOther = true;
        ready = true;
        OSSignalCond(&c);
        OSUnlockMutex(&m);
    });
    OSLockMutex(&m);
    OSLockMutex(&m);
    OSLockMutex(&m);
    while (!ready)
        OSWaitCond(&c, &m);
    EXPECT_TRUE(lockedByOther);
    EXPECT_EQ(m.thread, OSGetCurrentThread());
    EXPECT_EQ(m.count, 3);
    for (int k = 0; k < 3; ++k)
        OSUnlockMutex(&m);
    EXPECT_EQ(m.thread, nullptr);
    t.join();
}

TEST(Cond, SignalWakesEveryWaiter) {
    OSMutex m;
    OSCond c;
    OSInitMutex(&m);
    OSInitCond(&c);
    int woken = 0;
    // Waiting gives up the mutex, which lets the second waiter lock it and reach its own wait.
    // Each must take it back before counting, so neither can count while the body holds it after
    // the signal.
    auto waiter = [&] {
        OSLockMutex(&m);
        OSWaitCond(&c, &m);
        ++woken;
        OSUnlockMutex(&m);
    };
    TestThread a(10, waiter);
    TestThread b(11, waiter);
    EXPECT_EQ(woken, 0);
    OSLockMutex(&m);
    OSSignalCond(&c);
    OSUnlockMutex(&m); // both higher waiters run here
    EXPECT_EQ(woken, 2);
    a.join();
    b.join();
}

TEST(ThreadQueue, WakeupReadiesSleepersInPriorityOrder) {
    OSThreadQueue q;
    OSInitThreadQueue(&q);
    std::string log;
    auto sleeper = [&](char id) {
        // The id is copied because the parameter is gone once sleeper returns, while the returned
        // lambda runs later.
        return [&, id] {
            OSSleepThread(&q);
            log += id;
        };
    };
    TestThread low(22, sleeper('l'), TestThread::Start::Later);
    TestThread high(21, sleeper('h'), TestThread::Start::Later);
    low.start();
    high.start();
    console_test::sleep_ticks(1); // both go to sleep on the queue
    OSWakeupThread(&q);
    // Both sleepers are ready but below the body's priority, so nothing is logged until the first
    // join blocks. Then 21 runs before 22, although low was started first.
    EXPECT_EQ(log, "");
    low.join();
    high.join();
    EXPECT_EQ(log, "hl");
}

TEST(HostThreads, HostThreadSharesAConsoleMutexAndCountsAsHostWork) {
    OSMutex m;
    OSInitMutex(&m);
    // Step 1 says the host holds the mutex, step 2 that the body has read the clock. Without the
    // second step the host might unlock before the time was sampled.
    std::atomic<int> step{0};
    std::thread host([&] {
        OSLockMutex(&m);
        step = 1;
        while (step != 2)
            std::this_thread::yield();
        // Real time for the body to reach OSLockMutex and block while the mutex is still held.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        OSUnlockMutex(&m);
    });
    while (step != 1)
        std::this_thread::yield();
    OSTime before = OSGetTime();
    step = 2;
    OSLockMutex(&m); // waits for the host thread; the virtual clock does not call it a deadlock
    EXPECT_EQ(m.thread, OSGetCurrentThread());
    EXPECT_EQ(OSGetTime(), before);
    OSUnlockMutex(&m);
    host.join();
}

TEST(HostThreads, HostThreadBlocksOnAMessageQueueUntilTheConsoleSends) {
    OSMessageQueue mq;
    OSMessage slots[1];
    OSInitMessageQueue(&mq, slots, 1);
    OSMessage got = nullptr;
    std::thread host([&] { OSReceiveMessage(&mq, &got, OS_MESSAGE_BLOCK); });
    // Gives the host thread time to block in its receive. If it is late, the message waits in the
    // slot and the result is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    OSSendMessage(&mq, msg(5), OS_MESSAGE_BLOCK);
    host.join();
    EXPECT_EQ(val(got), 5);
}

} // namespace
