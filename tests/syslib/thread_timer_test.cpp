// Threads, mutexes, signals, the 100 Hz timer and synchronous tasks, on the virtual clock.

#include "lib/system/mutex.h"
#include "lib/system/signal.h"
#include "lib/system/synctask.h"
#include "lib/system/thread.h"
#include "lib/system/timer.h"
#include "lib/system/timer_private.h"
#include "lib/system/timestamp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// OSTime counts OS_TIMER_CLOCK units a second. These are much finer than the 10 ms ticks that
// TIMER_gettick counts.
constexpr OSTime kMillisecond = OS_TIMER_CLOCK / 1000;

// Leaves the caller 5 ms after a tick, so that sleeps in whole ticks never end on a tick.
void toMiddleOfTick() {
    // Steps 1 ms at a time until the count changes, then goes half a tick further. A sleep of 1000
    // ms from there crosses exactly 100 ticks. The timer must be running, or the loop never ends.
    int tick = TIMER_gettick();
    while (TIMER_gettick() == tick)
        THREAD_yield(1);
    THREAD_yield(5);
}

class SyslibTimer : public ::testing::Test {
protected:
    // The order matters: toMiddleOfTick waits for the count to move, so threads and timer have to
    // be up before it. SYNCTASK_init empties the task table left by the previous test.
    void SetUp() override {
        THREAD_init();
        TIMER_init(100);
        SYNCTASK_init();
        toMiddleOfTick();
    }
};

TEST_F(SyslibTimer, CountsHundredTicksASecond) {
    int before = TIMER_gettick();
    OSTime start = OSGetTime();
    THREAD_yield(1000);
    // The virtual clock moves by exactly the time slept, so the tests compare for equality and
    // need no tolerance.
    EXPECT_EQ(OSGetTime() - start, 1000 * kMillisecond);
    EXPECT_EQ(TIMER_gettick() - before, 100);
    EXPECT_EQ(TIMER_getfrequency(), 100);
    EXPECT_EQ(TIMERhz, 100);

    // This call only discards the ticks gathered so far. The 70 ms after it are 7 ticks, and
    // asking again at once gives 0 because each call counts from the one before.
    TIMER_elapsedticks();
    THREAD_yield(70);
    EXPECT_EQ(TIMER_elapsedticks(), 7);
    EXPECT_EQ(TIMER_elapsedticks(), 0);
}

TEST_F(SyslibTimer, FirstRateStaysAndRestartCountsOn) {
    TIMER_restore();
    int stopped = TIMER_gettick();
    THREAD_yield(100);
    EXPECT_EQ(TIMER_gettick(), stopped) << "a stopped timer must not count";
    EXPECT_TRUE(OSIsThreadTerminated(&systimer::TimerThread));

    // Neither 0 nor 50 replaces the first rate; both calls return 100. The 500 ms below confirm it
    // with 50 ticks, where 50 Hz would give 25.
    EXPECT_EQ(TIMER_init(0), 100);
    EXPECT_EQ(TIMER_init(50), 100);
    EXPECT_EQ(systimer::TimesInited, 1);
    toMiddleOfTick();
    int before = TIMER_gettick();
    THREAD_yield(500);
    EXPECT_EQ(TIMER_gettick() - before, 50);
}

TEST_F(SyslibTimer, FullQueueDropsTicks) {
    int before = TIMER_gettick();
    // Hold the timer thread: the alarm keeps posting, the 32-entry queue fills, the rest is lost.
    OSSuspendThread(&systimer::TimerThread);
    // One second posts 100 ticks to a queue of 32 that nobody empties, so 68 are lost for good.
    THREAD_yield(1000);
    EXPECT_EQ(TIMER_gettick(), before);
    // The timer thread empties its queue before the next line runs, without the main thread
    // yielding. After that, 100 ms add the usual 10 ticks.
    OSResumeThread(&systimer::TimerThread);
    EXPECT_EQ(TIMER_gettick() - before, systimer::TIMER_QUEUE_LENGTH);
    THREAD_yield(100);
    EXPECT_EQ(TIMER_gettick() - before, systimer::TIMER_QUEUE_LENGTH + 10);
}

TEST_F(SyslibTimer, SleepsLastTheAskedTime) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this pointer type, which lets one table drive three
        // sleep functions with different parameters.
        void (*sleep)(long long);
        // In the unit of the function called: milliseconds for THREAD_yield, clock units for the
        // other two. The expected time is always in clock units.
        long long amount;
        OSTime expected;
    };
    const Case cases[] = {
        {"yield 0 ms", [](long long n) { THREAD_yield(static_cast<int>(n)); }, 0, 0},
        {"yield 1 ms", [](long long n) { THREAD_yield(static_cast<int>(n)); }, 1, kMillisecond},
        {"yield 250 ms", [](long long n) { THREAD_yield(static_cast<int>(n)); }, 250, 250 * kMillisecond},
        {"yieldticks 0", [](long long n) { THREAD_yieldticks(static_cast<int>(n)); }, 0, 0},
        {"yieldticks 12345", [](long long n) { THREAD_yieldticks(static_cast<int>(n)); }, 12345, 12345},
        {"yield64 3 s", [](long long n) { THREAD_yield64(n); }, 3ll * OS_TIMER_CLOCK, 3ll * OS_TIMER_CLOCK},
        {"yield64 negative", [](long long n) { THREAD_yield64(n); }, -5, 0},
    };
    for (const Case& c : cases) {
        OSTime start = OSGetTime();
        c.sleep(c.amount);
        EXPECT_EQ(OSGetTime() - start, c.expected) << c.what;
    }
}

// --- threads ----------------------------------------------------------------------------------

alignas(32) u8 g_stack[2][8192];
// Both tests and threads share these two slots and their stacks, so a slot is created anew only
// after its former thread has ended.
OSThread g_thread[2];
int g_counter = 0;

// Adds the int behind `param`, or 1 for null. The int must stay alive until the thread has read
// it.
void* countOnce(void* param) {
    g_counter += param != nullptr ? *static_cast<int*>(param) : 1;
    return nullptr;
}

// Never returns, so only THREAD_destroy can end it.
void* sleepForever(void*) {
    for (;;)
        THREAD_yield(10);
}

TEST_F(SyslibTimer, PrioritiesMapBothWays) {
    // Library priorities run from 3, the highest, to -3, while OS priorities run from 0, the
    // highest, to 31. Values outside that range, here 4 and -4, get 16, the same as library 0.
    const int set[][2] = {{3, 0}, {2, 5}, {1, 10}, {0, 16}, {-1, 20}, {-2, 25}, {-3, 31}, {4, 16}, {-4, 16}};
    for (auto [lib, os] : set)
        EXPECT_EQ(THREAD_ospriority(lib), os) << lib;
    // Reading back works in bands, sampled here at their ends: 1 to 5 read as 2, 6 to 10 as 1, 11
    // to 16 as 0, 17 to 20 as -1. Any OS value gets an answer, also one the library never sets.
    const int read[][2] = {{-1, 2},  {0, 3},   {1, 2},   {5, 2},   {6, 1},   {10, 1},  {11, 0}, {16, 0},
                           {17, -1}, {18, -1}, {20, -1}, {21, -2}, {25, -2}, {26, -3}, {31, -3}};
    for (auto [os, lib] : read)
        EXPECT_EQ(THREAD_libpriority(os), lib) << os;

    g_counter = 0;
    ASSERT_EQ(THREAD_create(&g_thread[0], sleepForever, g_stack[0], sizeof g_stack[0], -1), 1);
    EXPECT_EQ(THREAD_getpriority(&g_thread[0]), -1);
    EXPECT_EQ(THREAD_setpriority(&g_thread[0], 1), 1);
    EXPECT_EQ(THREAD_getpriority(&g_thread[0]), 1);
    // 18 lies between the values for 0 (16) and -1 (20), and reads as the lower priority.
    OSSetThreadPriority(&g_thread[0], 18);
    EXPECT_EQ(THREAD_getpriority(&g_thread[0]), -1);
    // Both special handles mean the same thread here, because the tests run on the main thread.
    EXPECT_EQ(THREAD_getpriority(THREAD_MAIN), 0);
    EXPECT_EQ(THREAD_getpriority(THREAD_CURRENT), 0);

    EXPECT_FALSE(THREAD_testexit(&g_thread[0]));
    THREAD_destroy(&g_thread[0]);
    EXPECT_TRUE(THREAD_testexit(&g_thread[0]));
}

TEST_F(SyslibTimer, ThreadsRunByPriorityAndAreWaitedFor) {
    // Higher than the main thread: runs before THREAD_createparam returns.
    int add = 5;
    g_counter = 0;
    ASSERT_EQ(THREAD_createparam(&g_thread[0], countOnce, &add, g_stack[0], sizeof g_stack[0], 3), 1);
    EXPECT_EQ(g_counter, 5);
    EXPECT_TRUE(THREAD_testexit(&g_thread[0]));

    // Same priority as the main thread: runs only when the main thread yields.
    ASSERT_EQ(THREAD_create(&g_thread[1], countOnce, g_stack[1], sizeof g_stack[1], 0), 1);
    EXPECT_EQ(g_counter, 5);
    OSTime start = OSGetTime();
    // A yield of 0 ms lets threads of equal priority run but does not move the clock.
    THREAD_yield(0);
    EXPECT_EQ(g_counter, 6);
    EXPECT_EQ(OSGetTime(), start);
    EXPECT_EQ(THREAD_waitexit(&g_thread[1]), 1);

    // A lower thread is waited for in 10 ms polls.
    g_counter = 0;
    ASSERT_EQ(THREAD_create(&g_thread[0], countOnce, g_stack[0], sizeof g_stack[0], -3), 1);
    start = OSGetTime();
    // The first check finds the thread still alive. The main thread then sleeps 10 ms, which lets
    // the lower thread run and end, and the second check succeeds.
    EXPECT_EQ(THREAD_waitexit(&g_thread[0]), 1);
    EXPECT_EQ(g_counter, 1);
    EXPECT_EQ(OSGetTime() - start, 10 * kMillisecond);

    EXPECT_TRUE(THREAD_iscurrent(THREAD_CURRENT));
    EXPECT_TRUE(THREAD_iscurrent(THREAD_MAIN));
    EXPECT_FALSE(THREAD_iscurrent(&g_thread[0]));
    THREAD_destroy(THREAD_MAIN);  // never cancels the main thread
    THREAD_destroy(&g_thread[0]); // already ended: nothing
    // A missing thread object or a missing stack makes creation return 0.
    EXPECT_EQ(THREAD_create(nullptr, countOnce, g_stack[0], sizeof g_stack[0], 0), 0);
    EXPECT_EQ(THREAD_create(&g_thread[0], countOnce, nullptr, 0, 0), 0);
}

MUTEX g_mutex;
SIGNAL g_signal;
int g_step = 0;

// Has priority 3 in the test, above the main thread, so g_step changes the moment the mutex
// becomes free.
void* lockAndStep(void*) {
    MUTEX_lock(&g_mutex);
    g_step++;
    MUTEX_unlock(&g_mutex);
    return nullptr;
}

void* waitAndStep(void*) {
    SIGNAL_wait(&g_signal);
    g_step++;
    return nullptr;
}

TEST_F(SyslibTimer, MutexAndSignalBlockUntilReleased) {
    g_step = 0;
    ASSERT_EQ(MUTEX_create(&g_mutex), 1);
    MUTEX_lock(&g_mutex);
    MUTEX_lock(&g_mutex); // recursive for its owner
    // The new thread runs at once and blocks on the mutex. The main thread locked it twice, so the
    // first unlock changes nothing; the second frees it, and the thread steps before MUTEX_unlock
    // returns.
    ASSERT_EQ(THREAD_create(&g_thread[0], lockAndStep, g_stack[0], sizeof g_stack[0], 3), 1);
    EXPECT_EQ(g_step, 0);
    MUTEX_unlock(&g_mutex);
    EXPECT_EQ(g_step, 0);
    MUTEX_unlock(&g_mutex);
    EXPECT_EQ(g_step, 1);
    MUTEX_destroy(&g_mutex);
    EXPECT_EQ(g_mutex.marker, MUTEX_DESTROYED);

    ASSERT_EQ(SIGNAL_create(&g_signal), 1);
    ASSERT_EQ(THREAD_create(&g_thread[1], waitAndStep, g_stack[1], sizeof g_stack[1], 3), 1);
    EXPECT_EQ(g_step, 1);
    // The waiting thread also has the higher priority, so it wakes and steps before SIGNAL_set
    // returns.
    SIGNAL_set(&g_signal);
    EXPECT_EQ(g_step, 2);

    // A second set before a wait is dropped: one wait clears the signal.
    SIGNAL_set(&g_signal);
    SIGNAL_set(&g_signal);
    SIGNAL_wait(&g_signal);
    OSMessage message;
    // Looks into the signal's queue without blocking. A second SIGNAL_wait would hang the test, as
    // no one is left to set the signal.
    EXPECT_FALSE(OSReceiveMessage(&g_signal.queue, &message, OS_MESSAGE_NOBLOCK));
}

// --- synchronous tasks ------------------------------------------------------------------------

std::vector<int> g_calls;
std::vector<int> g_lateness;

// Shifting the argument by N gives each task its own bit, so the combined result shows which tasks
// ran. g_lateness grows in step with g_calls.
template <int N> int recordTask(int argument, int lateness) {
    g_calls.push_back(N);
    g_lateness.push_back(lateness);
    return argument << N;
}

void clearCalls() {
    g_calls.clear();
    g_lateness.clear();
}

TEST_F(SyslibTimer, TasksRunInTableOrderAndReturnTheOrOfResults) {
    clearCalls();
    SYNCTASK_add(recordTask<1>, -1, 0);
    SYNCTASK_add(recordTask<2>, -1, 0);
    SYNCTASK_add(recordTask<3>, -1, 0);
    EXPECT_EQ(SYNCTASK_run(1), (1 << 1) | (1 << 2) | (1 << 3));
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2, 3}));

    // A deleted task frees its entry; the next add takes it. Adding again updates, never doubles.
    SYNCTASK_del(recordTask<2>);
    SYNCTASK_del(recordTask<9>); // not registered: nothing
    // Task 4 takes the middle entry freed by 2. Task 1 is already there and keeps its place, so
    // the order becomes 1, 4, 3.
    SYNCTASK_add(recordTask<4>, -1, 0);
    SYNCTASK_add(recordTask<1>, -1, 0);
    clearCalls();
    SYNCTASK_run(0);
    EXPECT_EQ(g_calls, (std::vector<int>{1, 4, 3}));
}

TEST_F(SyslibTimer, PeriodsCountTicks) {
    clearCalls();
    SYNCTASK_add(recordTask<0>, -1, 0); // every poll
    SYNCTASK_add(recordTask<1>, 0, 0);  // at most once per tick
    for (int i = 0; i < 3; i++)
        SYNCTASK_run(0);
    // The first poll runs both tasks. The other two fall in the same tick, so only the task with
    // period -1 runs again.
    EXPECT_EQ(g_calls, (std::vector<int>{0, 1, 0, 0}));

    THREAD_yield(10);
    clearCalls();
    SYNCTASK_run(0);
    SYNCTASK_run(0);
    EXPECT_EQ(g_calls, (std::vector<int>{0, 1, 0}));

    // Due 100 ticks from now, then every 5; each call is passed how late it is.
    SYNCTASK_init();
    clearCalls();
    SYNCTASK_add(recordTask<2>, 5, 100);
    SYNCTASK_run(0);
    // 99 ticks have passed, one short of the first due time.
    THREAD_yield(990);
    SYNCTASK_run(0);
    EXPECT_TRUE(g_calls.empty());
    // Now at tick 102, so the task runs 2 late. The next due time counts from this run, not from
    // the planned tick 100: tick 106 is too early, and tick 107 is on time with lateness 0.
    THREAD_yield(30);
    SYNCTASK_run(0);
    THREAD_yield(40);
    SYNCTASK_run(0);
    THREAD_yield(10);
    SYNCTASK_run(0);
    EXPECT_EQ(g_calls, (std::vector<int>{2, 2}));
    EXPECT_EQ(g_lateness, (std::vector<int>{2, 0}));
}

int g_depth = 0;
// g_depth is 1 while the inner poll runs, so depthTask records 201 inside it and 200 outside. If
// the inner poll called this task again, it would recurse without end.
int pollingTask(int, int) {
    g_calls.push_back(100);
    g_depth++;
    SYNCTASK_run(0); // as a blocking file wait does
    g_depth--;
    return 0;
}
int depthTask(int, int) {
    g_calls.push_back(200 + g_depth);
    return 0;
}

TEST_F(SyslibTimer, PollingTaskIsNotReentered) {
    clearCalls();
    SYNCTASK_add(pollingTask, -1, 0);
    SYNCTASK_add(depthTask, -1, 0);
    SYNCTASK_run(0);
    // The poller once; the other task inside it, then again from the outer pass.
    EXPECT_EQ(g_calls, (std::vector<int>{100, 201, 200}));
}

TEST_F(SyslibTimer, FullTableIgnoresAdds) {
    clearCalls();
    [&]<int... N>(std::integer_sequence<int, N...>) {
        (SYNCTASK_add(recordTask<N>, -1, 0), ...);
    }
    (std::make_integer_sequence<int, SYNCTASK_MAX + 1>{});
    SYNCTASK_run(0);
    ASSERT_EQ(g_calls.size(), static_cast<size_t>(SYNCTASK_MAX));
    // Tasks run in table order, so the last call shows that the final add, the one beyond
    // SYNCTASK_MAX, was dropped.
    EXPECT_EQ(g_calls.back(), SYNCTASK_MAX - 1);
}

void* addFromOtherThread(void*) {
    SYNCTASK_add(recordTask<7>, -1, 0);
    SYNCTASK_del(recordTask<6>);
    return nullptr;
}

TEST_F(SyslibTimer, OnlyThePollingThreadChangesTheTable) {
    clearCalls();
    SYNCTASK_add(recordTask<6>, -1, 0);
    // At priority 3 the thread finishes inside this call. Its add of 7 and its removal of 6 are
    // both ignored, so the poll still runs only task 6.
    ASSERT_EQ(THREAD_create(&g_thread[0], addFromOtherThread, g_stack[0], sizeof g_stack[0], 3), 1);
    ASSERT_TRUE(THREAD_testexit(&g_thread[0]));
    SYNCTASK_run(0);
    EXPECT_EQ(g_calls, (std::vector<int>{6}));
}

// --- time stamps ------------------------------------------------------------------------------

TEST(SyslibTimestamp, PacksTheCalendar) {
    OSCalendarTime time = {};
    time.year = 2003;
    // Calendar months count from 0, so 11 is December and the stamp stores 12.
    time.mon = 11;
    time.mday = 31;
    time.hour = 23;
    time.min = 59;
    time.sec = 59;
    Timestamp stamp = Timestamp::FromCalendar(time);
    EXPECT_EQ(stamp.Year(), 2003);
    EXPECT_EQ(stamp.Month(), 12);
    EXPECT_EQ(stamp.Day(), 31);
    EXPECT_EQ(stamp.Hour(), 23);
    EXPECT_EQ(stamp.Minute(), 59);
    EXPECT_EQ(stamp.Second(), 59);
    // The first word holds the year from bit 16, month from 12, day from 6 and hour from 1; the
    // second holds minutes from bit 26 and seconds from 20. Bit 0 and the low 20 bits of the
    // second word stay clear.
    EXPECT_EQ(stamp.words[0], (2003u << 16) | (12u << 12) | (31u << 6) | (23u << 1));
    EXPECT_EQ(stamp.words[1], (59u << 26) | (59u << 20));

    // Bits the stamp does not set (read from a card) are ignored by the readers.
    stamp.words[0] |= 1;
    stamp.words[1] |= 0xFFFFF;
    EXPECT_EQ(stamp.Hour(), 23);
    EXPECT_EQ(stamp.Second(), 59);

    // Now() agrees with the console clock's calendar.
    OSCalendarTime now;
    // Only the date is compared, with the same shift of one for the month.
    OSTicksToCalendarTime(OSGetTime(), &now);
    Timestamp current = Timestamp::Now();
    EXPECT_EQ(current.Year(), now.year);
    EXPECT_EQ(current.Month(), now.mon + 1);
    EXPECT_EQ(current.Day(), now.mday);
}

} // namespace
