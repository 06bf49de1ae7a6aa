// Alarms, interrupts and the virtual clock.

#include "platform/os/host.h"
#include "tests/support/console_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using console_test::sleep_ticks;
using console_test::TestThread;

namespace {

// Checks alarms and interrupts against a virtual clock that stands still while a thread runs and
// jumps to the next due event once all threads block. Sleeping is therefore how a test moves time,
// and firing times can be compared exactly. Alarm handlers log the time through the alarm's
// userData, while interrupt handlers append to static or global logs because they are plain
// function pointers without captures. Several tests raise interrupts from real host threads and
// bracket that work so the clock waits for it.
struct Recorder {
    std::vector<OSTime> times;
    // Finds its recorder through userData alone, so a test has to set that field after
    // OSCreateAlarm and before the alarm can fire.
    static void handler(OSAlarm* alarm, OSContext*) {
        static_cast<Recorder*>(alarm->userData)->times.push_back(OSGetTime());
    }
};

TEST(VirtualClock, TimeStandsStillWhileAThreadRunsAndJumpsWhenAllBlock) {
    // Fatal, because the exact comparisons of times below make sense only on the virtual clock.
    ASSERT_EQ(platform::clock_mode(), platform::ClockMode::Virtual);
    OSTime t0 = OSGetTime();
    for (int k = 0; k < 1000; ++k)
        OSYieldThread();
    EXPECT_EQ(OSGetTime(), t0);
    sleep_ticks(OSSecondsToTicks(5));
    EXPECT_EQ(OSGetTime(), t0 + OSSecondsToTicks(5));
}

TEST(Alarm, PeriodicAlarmFiresOncePerPeriod) {
    constexpr OSTime period = OS_TIMER_CLOCK / 100; // 100 Hz
    Recorder rec;
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    alarm.userData = &rec;
    OSTime t0 = OSGetTime();
    OSSetPeriodicAlarm(&alarm, t0, period, Recorder::handler);
    // The start time is now, so the first firing comes one period later and the tenth falls on the
    // very tick at which this sleep ends. That one must still be counted, hence 10 and not 9.
    sleep_ticks(10 * period);
    OSCancelAlarm(&alarm);
    ASSERT_EQ(rec.times.size(), 10u);
    for (size_t k = 0; k < rec.times.size(); ++k)
        EXPECT_EQ(rec.times[k], t0 + OSTime(k + 1) * period);
    sleep_ticks(5 * period); // cancelled: no more firings
    EXPECT_EQ(rec.times.size(), 10u);
}

TEST(Alarm, PeriodicAlarmWithAFutureStartFiresFirstAtTheStart) {
    Recorder rec;
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    alarm.userData = &rec;
    OSTime t0 = OSGetTime();
    OSSetPeriodicAlarm(&alarm, t0 + 50, 100, Recorder::handler);
    // Firings fall at 50, 150 and 250 after t0; the next would be at 350, beyond the 260 slept.
    sleep_ticks(260);
    OSCancelAlarm(&alarm);
    EXPECT_EQ(rec.times, (std::vector<OSTime>{t0 + 50, t0 + 150, t0 + 250}));
}

TEST(Alarm, OneShotAbsoluteAndCancelled) {
    Recorder rec;
    OSAlarm once, absolute, cancelled;
    for (OSAlarm* a : {&once, &absolute, &cancelled}) {
        OSCreateAlarm(a);
        a->userData = &rec;
    }
    OSTime t0 = OSGetTime();
    // One alarm is relative and one absolute, set in the opposite order to their due times: 100
    // has to come before 300. The cancelled one would have shown up between them at 200.
    OSSetAlarm(&once, 300, Recorder::handler);
    OSSetAbsAlarm(&absolute, t0 + 100, Recorder::handler);
    OSSetAlarm(&cancelled, 200, Recorder::handler);
    OSCancelAlarm(&cancelled);
    sleep_ticks(1000);
    EXPECT_EQ(rec.times, (std::vector<OSTime>{t0 + 100, t0 + 300}));
    EXPECT_EQ(once.handler, nullptr); // a one-shot alarm is free again once it fired
}

TEST(Alarm, SettingAnArmedAlarmAgainMovesIt) {
    Recorder rec;
    OSAlarm a;
    OSCreateAlarm(&a);
    a.userData = &rec;
    OSTime t0 = OSGetTime();
    OSSetAlarm(&a, 100, Recorder::handler);
    // There is still just one entry for the alarm: the firing at 100 is dropped, not kept next to
    // the one at 400.
    OSSetAlarm(&a, 400, Recorder::handler);
    sleep_ticks(500);
    EXPECT_EQ(rec.times, (std::vector<OSTime>{t0 + 400}));
}

TEST(Alarm, ZeroPeriodIsRefused) {
    u32 before = platform::host_error_count();
    OSAlarm a;
    OSCreateAlarm(&a);
    // No userData is set, because the handler must never run. The refusal leaves the alarm without
    // a handler and adds one host error.
    OSSetPeriodicAlarm(&a, OSGetTime(), 0, Recorder::handler);
    EXPECT_EQ(a.handler, nullptr);
    EXPECT_EQ(platform::host_error_count(), before + 1);
}

std::string g_order;
void mark_a(void*) {
    g_order += "a";
}
void mark_b(void*) {
    g_order += "b";
}
void mark_c(void*) {
    g_order += "c";
}

TEST(Interrupts, DeferredWhileDisabledAndRunInRaiseOrderOnRestore) {
    g_order.clear();
    BOOL was = OSDisableInterrupts();
    EXPECT_TRUE(was);
    platform::raise_interrupt(mark_a, nullptr);
    platform::raise_interrupt(mark_b, nullptr);
    platform::raise_interrupt(mark_c, nullptr);
    // Yielding and reading the time are moments at which pending handlers could run; with
    // interrupts disabled neither may let them through.
    OSYieldThread();
    OSGetTime();
    EXPECT_EQ(g_order, "");
    EXPECT_FALSE(OSDisableInterrupts()); // nested: already disabled
    // Restoring FALSE returns to the state before the nested disable, which was already disabled,
    // so the handlers keep waiting. Only restoring the outer value runs them, before the call
    // returns. Both restores return FALSE, the state they found.
    EXPECT_FALSE(OSRestoreInterrupts(FALSE));
    EXPECT_EQ(g_order, "");
    EXPECT_FALSE(OSRestoreInterrupts(was));
    EXPECT_EQ(g_order, "abc");
}

TEST(Interrupts, SwitchCausedByAHandlerWaitsForTheRestore) {
    static OSThreadQueue queue;
    OSInitThreadQueue(&queue);
    std::string log;
    // This thread has to be asleep on the queue before the handler runs. A wake-up on an empty
    // queue is lost, and the join at the end would then wait forever.
    TestThread high(8, [&] {
        OSSleepThread(&queue);
        log += "H";
    });
    BOOL was = OSDisableInterrupts();
    platform::raise_interrupt([](void*) { OSWakeupThread(&queue); }, nullptr);
    // With interrupts disabled the yield does not run the handler, so the high thread stays asleep
    // and "m" is logged first.
    OSYieldThread();
    log += "m";
    OSRestoreInterrupts(was); // the handler readies the high thread, which runs before this returns
    log += "M";
    EXPECT_EQ(log, "mHM");
    high.join();
}

TEST(Interrupts, ThreadSleepingWithInterruptsDisabledIsWokenByAHandler) {
    static OSThreadQueue queue;
    static bool flag;
    OSInitThreadQueue(&queue);
    flag = false;
    OSAlarm a;
    OSCreateAlarm(&a);
    // Disabled before the alarm is set, so it cannot fire between the test of the flag and the
    // sleep. The sleep gives up the CPU, and the alarm still gets through although this thread has
    // interrupts disabled.
    BOOL was = OSDisableInterrupts();
    OSSetAlarm(&a, 1000, [](OSAlarm*, OSContext*) {
        flag = true;
        OSWakeupThread(&queue);
    });
    while (!flag)
        OSSleepThread(&queue);
    OSRestoreInterrupts(was);
    EXPECT_TRUE(flag);
}

TEST(Interrupts, RaisedFromAHostThreadRunOnTheCpuInOrder) {
    struct Shared {
        std::vector<int> order;
        std::vector<OSThread*> current;
        std::vector<std::thread::id> hostThread;
        OSThreadQueue queue;
    };
    // Static so that the handler can reach it without a capture and convert to a plain function
    // pointer.
    static Shared s;
    s = Shared{};
    OSInitThreadQueue(&s.queue);
    auto note = [](void* p) {
        s.order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(p)));
        s.current.push_back(OSGetCurrentThread());
        s.hostThread.push_back(std::this_thread::get_id());
        // The waiting thread is woken on the third call only, when all three numbers are in.
        if (s.order.size() == 3) OSWakeupThread(&s.queue);
    };
    // Announced before the host thread starts. Otherwise the main thread could block with no alarm
    // and no host work pending, which the clock reports as a deadlock.
    platform::host_work_begin();
    std::thread::id raiser;
    std::thread host([&] {
        raiser = std::this_thread::get_id();
        for (intptr_t k = 1; k <= 3; ++k)
            platform::raise_interrupt(note, reinterpret_cast<void*>(k));
        platform::host_work_end();
    });
    while (s.order.size() < 3)
        OSSleepThread(&s.queue); // the CPU idles: handlers run with no thread
    host.join();
    EXPECT_EQ(s.order, (std::vector<int>{1, 2, 3}));
    for (size_t k = 0; k < s.hostThread.size(); ++k) {
        EXPECT_NE(s.hostThread[k], raiser);
        EXPECT_EQ(s.current[k], nullptr); // the CPU was idle
    }

    // Raised while the main thread keeps the CPU: they interrupt it at its next switch point.
    s = Shared{};
    // The assignment above also replaced the queue, so it has to be initialised again.
    OSInitThreadQueue(&s.queue);
    std::atomic<bool> raised{false};
    std::thread host2([&] {
        for (intptr_t k = 4; k <= 6; ++k)
            platform::raise_interrupt(note, reinterpret_cast<void*>(k));
        raised = true;
    });
    // Spins on the host's yield, which is no switch point of the console, so the handlers stay
    // pending until OSYieldThread. As the main thread never blocks here, no host work has to be
    // announced.
    while (!raised)
        std::this_thread::yield();
    host2.join();
    EXPECT_TRUE(s.order.empty());
    OSYieldThread();
    EXPECT_EQ(s.order, (std::vector<int>{4, 5, 6}));
    // Unlike in the first half, the handlers interrupt a running thread, so the current thread is
    // the main one and not null.
    for (OSThread* t : s.current)
        EXPECT_EQ(t, OSGetCurrentThread());
}

TEST(Interrupts, HostWorkHoldsTheVirtualClock) {
    static OSThreadQueue queue;
    static std::string log;
    OSInitThreadQueue(&queue);
    log.clear();
    OSAlarm a;
    OSCreateAlarm(&a);
    OSTime t0 = OSGetTime();
    OSSetAlarm(&a, OSSecondsToTicks(1), [](OSAlarm*, OSContext*) { log += "alarm "; });
    platform::host_work_begin();
    std::thread host([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        platform::raise_interrupt(
            [](void*) {
                log += "done ";
                OSWakeupThread(&queue);
            },
            nullptr);
        // Ended after the interrupt is raised. The other way round, the clock could jump to the
        // alarm in between and "alarm " would be logged first.
        platform::host_work_end();
    });
    OSSleepThread(&queue); // the alarm is due in 1 s of console time, but host work is in flight
    EXPECT_EQ(log, "done ");
    EXPECT_EQ(OSGetTime(), t0);
    host.join();
    sleep_ticks(OSSecondsToTicks(2));
    EXPECT_EQ(log, "done alarm ");
}

// The idle CPU's sleep while host work is in flight can end early with nothing changed (a signal,
// or a wake-up meant for an earlier event that lands late): that is no event, and certainly not the
// ten seconds' wait the clock reports as stuck host work. The sleep goes on until the work ends.
TEST(Interrupts, AnEarlyEndOfTheIdleSleepIsNotReportedAsStuckHostWork) {
    static OSThreadQueue queue;
    static bool done;
    OSInitThreadQueue(&queue);
    done = false;
    struct sigaction action{}, old{};
    // An empty handler, not an ignored signal: an ignored signal would not interrupt the sleep,
    // and the default action of SIGUSR1 ends the process.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the interrupted sleep returns at once
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
    const pthread_t cpu = pthread_self(); // the host thread that idles for the blocked main thread
    const u32 errors = platform::host_error_count();
    platform::host_work_begin();
    std::thread host([cpu] {
        // Twenty signals 2 ms apart, so the idle sleep is disturbed over at least 40 ms before the
        // work is done.
        for (int k = 0; k < 20; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pthread_kill(cpu, SIGUSR1);
        }
        platform::raise_interrupt(
            [](void*) {
                done = true;
                OSWakeupThread(&queue);
            },
            nullptr);
        platform::host_work_end();
    });
    while (!done)
        OSSleepThread(&queue);
    // Joined before the old action comes back, so that no signal can still be sent once the empty
    // handler is gone.
    host.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(platform::host_error_count(), errors);
}

TEST(VirtualClockDeathTest, DeadlockIsReportedInsteadOfHanging) {
    // No alarm, no other thread and no host work can wake this sleeper. EXPECT_DEATH runs the
    // block in a child process, so the abort does not touch this one.
    EXPECT_DEATH(
        {
            OSThreadQueue q;
            OSInitThreadQueue(&q);
            OSSleepThread(&q);
        },
        "deadlock");
}

} // namespace
