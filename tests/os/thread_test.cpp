// Scheduling on the one CPU: who runs when a console call readies, blocks, yields, suspends or
// changes priorities; thread lifetimes (exit, cancel, join, detach).

#include "platform/os/host.h"
#include "tests/devices/device_test.h"
#include "tests/support/console_test.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <string>
#include <thread>

using console_test::TestThread;

namespace {

struct OneSlot {
    OSMessageQueue mq;
    OSMessage slot[1];
    OneSlot() { OSInitMessageQueue(&mq, slot, 1); }
    void send() { OSSendMessage(&mq, nullptr, OS_MESSAGE_BLOCK); }
    void receive() { OSReceiveMessage(&mq, nullptr, OS_MESSAGE_BLOCK); }
};

TEST(Scheduler, MainThreadRunsAtPriority16) {
    OSThread* self = OSGetCurrentThread();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(OSGetThreadPriority(self), OS_MAIN_THREAD_PRIORITY);
    EXPECT_EQ(self->state, OS_THREAD_STATE_RUNNING);
}

TEST(Scheduler, HigherPriorityThreadReadiedByACallRunsAtOnce) {
    std::string log;
    OneSlot wake;
    TestThread high(10, [&] {
        log += "h1 ";
        wake.receive();
        log += "h2 ";
    });
    // Resuming it ran it up to its receive before OSResumeThread returned.
    EXPECT_EQ(log, "h1 ");
    log += "m ";
    wake.send(); // readies the higher thread: it runs before the send returns
    log += "m2";
    EXPECT_EQ(log, "h1 m h2 m2");
    EXPECT_TRUE(high.join());
}

TEST(Scheduler, LowerPriorityThreadsWaitUntilTheCallerBlocksAndRunInArrivalOrder) {
    std::string log;
    TestThread c(
        20, [&] { log += "c"; }, TestThread::Start::Later);
    TestThread a(
        20, [&] { log += "a"; }, TestThread::Start::Later);
    TestThread b(
        20, [&] { log += "b"; }, TestThread::Start::Later);
    c.start();
    a.start();
    b.start();
    EXPECT_EQ(log, "");
    EXPECT_TRUE(b.join()); // main blocks: the ready threads run in the order they were readied
    EXPECT_EQ(log, "cab");
    a.join();
    c.join();
}

TEST(Scheduler, YieldPassesTheCpuAmongEquals) {
    std::string log;
    auto body = [&](char id) {
        return [&log, id] {
            for (int k = 0; k < 3; ++k) {
                log += id;
                OSYieldThread();
            }
        };
    };
    TestThread one(20, body('1'));
    TestThread two(20, body('2'));
    one.join();
    two.join();
    EXPECT_EQ(log, "121212");
}

TEST(Scheduler, YieldDoesNotPassTheCpuToALowerThread) {
    std::string log;
    TestThread low(20, [&] { log += "low"; });
    OSYieldThread();
    EXPECT_EQ(log, "");
    low.join();
    EXPECT_EQ(log, "low");
}

TEST(Scheduler, BlockedHighThreadLetsALowerOneRunAndPreemptsItWhenWoken) {
    std::string log;
    OneSlot wake;
    TestThread high(10, [&] {
        wake.receive();
        log += "H";
    });
    TestThread low(20, [&] {
        log += "l1";
        wake.send(); // the high thread runs inside this call
        log += "l2";
    });
    low.join();
    EXPECT_EQ(log, "l1Hl2");
    high.join();
}

TEST(Scheduler, SuspendAndResumeCount) {
    std::string log;
    TestThread t(
        10, [&] { log += "ran"; }, TestThread::Start::Later);
    EXPECT_TRUE(OSIsThreadSuspended(t.os()));
    EXPECT_EQ(OSSuspendThread(t.os()), 1);
    EXPECT_EQ(OSSuspendThread(t.os()), 2);
    EXPECT_EQ(OSResumeThread(t.os()), 3);
    EXPECT_EQ(OSResumeThread(t.os()), 2);
    EXPECT_EQ(log, "");
    EXPECT_EQ(OSResumeThread(t.os()), 1); // count reaches 0: the higher thread runs at once
    EXPECT_EQ(log, "ran");
    EXPECT_EQ(OSResumeThread(t.os()), 0);
    t.join();
}

TEST(Scheduler, AThreadSuspendingItselfStopsUntilResumed) {
    std::string log;
    TestThread t(10, [&] {
        log += "a";
        OSSuspendThread(OSGetCurrentThread());
        log += "b";
    });
    EXPECT_EQ(log, "a");
    EXPECT_TRUE(OSIsThreadSuspended(t.os()));
    EXPECT_EQ(OSResumeThread(t.os()), 1);
    EXPECT_EQ(log, "ab");
    t.join();
}

TEST(Scheduler, SuspendedThreadWokenWhileSuspendedWaitsForResume) {
    std::string log;
    OneSlot wake;
    TestThread t(10, [&] {
        wake.receive();
        log += "woke";
    });
    OSSuspendThread(t.os());
    wake.send();
    EXPECT_EQ(log, "");
    OSResumeThread(t.os());
    EXPECT_EQ(log, "woke");
    t.join();
}

TEST(Scheduler, SetPriorityReschedules) {
    std::string log;
    TestThread t(20, [&] { log += "t"; });
    EXPECT_EQ(log, "");
    EXPECT_TRUE(OSSetThreadPriority(t.os(), 5)); // now above the caller: runs at once
    EXPECT_EQ(log, "t");
    t.join();

    TestThread u(18, [&] { log += "u"; });
    OSThread* self = OSGetCurrentThread();
    EXPECT_TRUE(OSSetThreadPriority(self, 25)); // the caller drops below a ready thread
    EXPECT_EQ(log, "tu");
    EXPECT_TRUE(OSSetThreadPriority(self, OS_MAIN_THREAD_PRIORITY));
    EXPECT_FALSE(OSSetThreadPriority(self, 32));
    EXPECT_FALSE(OSSetThreadPriority(self, -1));
    EXPECT_EQ(OSGetThreadPriority(self), OS_MAIN_THREAD_PRIORITY);
    u.join();
}

TEST(Scheduler, CreateRefusesBadPriorities) {
    OSThread t{};
    auto body = [](void*) -> void* { return nullptr; };
    EXPECT_FALSE(OSCreateThread(&t, body, nullptr, nullptr, 0, 32, 0));
    EXPECT_FALSE(OSCreateThread(&t, body, nullptr, nullptr, 0, -1, 0));
}

TEST(Threads, JoinReturnsTheExitValue) {
    static OSThread returns, exits;
    static bool afterExit = false;
    ASSERT_TRUE(OSCreateThread(
        &returns, [](void* p) -> void* { return p; }, reinterpret_cast<void*>(42), nullptr, 0, 20, 0));
    ASSERT_TRUE(OSCreateThread(
        &exits,
        [](void*) -> void* {
            OSExitThread(reinterpret_cast<void*>(7));
            afterExit = true; // never reached
            return nullptr;
        },
        nullptr, nullptr, 0, 20, 0));
    OSResumeThread(&returns);
    OSResumeThread(&exits);
    void* val = nullptr;
    EXPECT_TRUE(OSJoinThread(&returns, &val));
    EXPECT_EQ(val, reinterpret_cast<void*>(42));
    EXPECT_TRUE(OSJoinThread(&exits, &val));
    EXPECT_EQ(val, reinterpret_cast<void*>(7));
    EXPECT_FALSE(afterExit);
    EXPECT_TRUE(OSIsThreadTerminated(&returns));
    EXPECT_FALSE(OSJoinThread(&returns, &val)); // already joined
    EXPECT_FALSE(OSJoinThread(OSGetCurrentThread(), &val));
}

TEST(Threads, DetachedThreadsCannotBeJoined) {
    static OSThread t;
    static bool ran = false;
    ASSERT_TRUE(OSCreateThread(
        &t,
        [](void*) -> void* {
            ran = true;
            return nullptr;
        },
        nullptr, nullptr, 0, 10, OS_THREAD_ATTR_DETACH));
    OSResumeThread(&t);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(OSIsThreadTerminated(&t));
    EXPECT_FALSE(OSJoinThread(&t, nullptr));
}

TEST(Threads, DetachWakesAJoiner) {
    OneSlot wake;
    BOOL joined = TRUE;
    TestThread target(20, [&] { wake.receive(); });
    TestThread joiner(10, [&] { joined = OSJoinThread(target.os(), nullptr); });
    OSDetachThread(target.os()); // the joiner gives up
    EXPECT_FALSE(joined);
    joiner.join();
    wake.send();
}

TEST(Threads, CancelEndsAWaitingThreadAndReleasesItsMutexes) {
    OSMutex m;
    OSInitMutex(&m);
    OneSlot never;
    std::string log;
    TestThread t(10, [&] {
        OSLockMutex(&m);
        log += "locked";
        never.receive();
        log += "never";
    });
    EXPECT_EQ(m.thread, t.os());
    OSCancelThread(t.os());
    EXPECT_TRUE(OSIsThreadTerminated(t.os()));
    EXPECT_EQ(m.thread, nullptr);
    EXPECT_TRUE(OSTryLockMutex(&m));
    OSUnlockMutex(&m);
    EXPECT_TRUE(t.join());
    EXPECT_EQ(log, "locked");
}

TEST(Threads, CancelOfAThreadThatNeverRan) {
    std::string log;
    TestThread t(
        10, [&] { log += "ran"; }, TestThread::Start::Later);
    OSCancelThread(t.os());
    EXPECT_TRUE(OSIsThreadTerminated(t.os()));
    t.join();
    EXPECT_EQ(log, "");
}

TEST(Threads, ThreadCancellingItselfStopsThere) {
    std::string log;
    TestThread t(10, [&] {
        log += "a";
        OSCancelThread(OSGetCurrentThread());
        log += "b";
    });
    EXPECT_EQ(log, "a");
    EXPECT_TRUE(t.join());
}

TEST(Threads, ThreadCancelledByAnInterruptWhileRunningGivesBackWhatItHeld) {
    static OSMutex held, takenLater;
    OSInitMutex(&held);
    OSInitMutex(&takenLater);
    std::string log;
    TestThread t(10, [&] {
        OSLockMutex(&held);
        log += "a";
        BOOL was = OSDisableInterrupts();
        platform::raise_interrupt([](void*) { OSCancelThread(OSGetCurrentThread()); }, nullptr);
        OSRestoreInterrupts(was); // the handler cancels this thread: it stops here
        log += "b";
        OSLockMutex(&takenLater);
    });
    EXPECT_EQ(log, "a");
    EXPECT_TRUE(OSIsThreadTerminated(t.os()));
    EXPECT_EQ(held.thread, nullptr);
    EXPECT_EQ(takenLater.thread, nullptr);
    EXPECT_TRUE(t.join());
}

TEST(Threads, CurrentThreadIsTheRecordOnConsoleThreadsAndNullOnHostThreads) {
    OSThread* seen = nullptr;
    TestThread t(10, [&] { seen = OSGetCurrentThread(); });
    EXPECT_EQ(seen, t.os());
    t.join();
    OSThread* onHost = reinterpret_cast<OSThread*>(1);
    std::thread([&] { onHost = OSGetCurrentThread(); }).join();
    EXPECT_EQ(onHost, nullptr);
}

TEST(Threads, ConsoleThreadStacksLieBelow4GiB) {
    const void* local = nullptr;
    TestThread t(10, [&] {
        int x = 0;
        local = &x;
    });
    t.join();
    EXPECT_TRUE(ptr32<const void>::fits(local));
    int y = 0;
    EXPECT_TRUE(ptr32<int>::fits(&y));
}

TEST(Threads, ManyThreadsComeAndGo) {
    int sum = 0;
    for (int round = 0; round < 50; ++round) {
        TestThread t(round % 2 ? 10 : 20, [&] { ++sum; });
        t.join();
    }
    EXPECT_EQ(sum, 50);
}

TEST(PriorityInheritance, OwnerRunsAtTheWaitersPriorityUntilItUnlocks) {
    OSMutex m;
    OSInitMutex(&m);
    OneSlot locked;
    std::string log;
    OSPriority boosted = -1, after = -1;
    TestThread low(24, [&] {
        OSLockMutex(&m);
        locked.send(); // the main thread takes the CPU back here
        boosted = OSGetCurrentThread()->priority;
        log += "L";
        OSUnlockMutex(&m); // the waiting high thread takes over at once
        after = OSGetCurrentThread()->priority;
        log += "l";
    });
    locked.receive(); // low runs until it holds the mutex
    TestThread mid(20, [&] { log += "M"; });
    TestThread high(8, [&] {
        OSLockMutex(&m);
        log += "H";
        OSUnlockMutex(&m);
    });
    // high blocked on the mutex: low inherited priority 8 and ran ahead of main and mid.
    EXPECT_EQ(log, "LH");
    EXPECT_EQ(boosted, 8);
    EXPECT_EQ(low.os()->base, 24);
    high.join();
    low.join();
    mid.join();
    EXPECT_EQ(after, 24);
    EXPECT_EQ(log, "LHMl");
}

// The processors a host thread may run on.
cpu_set_t own_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
}

// On the real clock the console threads keep to one host processor, so that handing the CPU between
// them never wakes a thread on another; the graphics processor's thread, started from a console
// thread, leaves it and runs beside the CPU. The child runs on the real clock.
TEST(Processors, ConsoleThreadsKeepToOneOnTheRealClock) {
    const cpu_set_t all = own_processors();
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor: nothing to keep to";
    EXPECT_EQ(device_test::run_self("ProcessorsChild.RealClock", {"SHOOTER_TEST_CLOCK=real"}), 0);
    // On the virtual clock (this process) nothing is pinned.
    const cpu_set_t here = own_processors();
    EXPECT_TRUE(CPU_EQUAL(&here, &all));
}

TEST(ProcessorsChild, RealClock) {
    if (platform::clock_mode() != platform::ClockMode::Real) GTEST_SKIP() << "run by Processors.*";
    const cpu_set_t main = own_processors();
    ASSERT_EQ(CPU_COUNT(&main), 1);
    cpu_set_t other;
    CPU_ZERO(&other);
    TestThread console(20, [&] { other = own_processors(); });
    console.join();
    EXPECT_TRUE(CPU_EQUAL(&other, &main));
    // A host thread started here inherits the processor until it leaves it.
    int before = 0, after = 0;
    std::thread host([&] {
        cpu_set_t set = own_processors();
        before = CPU_COUNT(&set);
        platform::leave_console_cpu();
        set = own_processors();
        after = CPU_COUNT(&set);
    });
    host.join();
    EXPECT_EQ(before, 1);
    EXPECT_GT(after, 1);
}

} // namespace
