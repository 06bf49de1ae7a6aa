// The background worker: job order, slots, stopping, and the game singleton's thread.

#include "source/system/game.h"

#include "lib/system/thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs jobs on the background worker and checks, from the test's own thread, what they did. Most
// tests give the worker jobs with a Log or a static as their shared state, yield until the queue
// is empty, and then look at the result. A Log is a local of its test, so the queue has to be
// drained before the test returns, and its worker field has to be set before the first job runs.
// The last test takes the worker that the game singleton starts instead of the fixture's.
struct Log {
    std::vector<std::string> entries;
    std::vector<bool> onWorker;
    THREAD* worker = nullptr;
};

// Casts m_pData without a check, so a job using Pre, Main or Post must be added with a Log. Both
// vectors grow by one on each call; a main callback at priority -1 adds "main:-1".
void Note(ThreadJob& job, const char* what) {
    Log* log = static_cast<Log*>(job.m_pData);
    log->entries.push_back(std::string(what) + ":" + std::to_string(job.m_priority));
    log->onWorker.push_back(THREAD_iscurrent(log->worker));
}
void Pre(ThreadJob& job) {
    Note(job, "pre");
}
void Main(ThreadJob& job) {
    Note(job, "main");
}
void Post(ThreadJob& job) {
    Note(job, "post");
}

// Lets the worker (priority -3) run until it has nothing left to do.
void Drain(Thread& thread) {
    // The limit of 100 yields keeps a job that never ends from hanging the test: HasJobs stays
    // true and the caller's next check fails.
    for (int i = 0; i < 100 && thread.HasJobs(); ++i)
        THREAD_yield(1);
}

class BackgroundThread : public ::testing::Test {
protected:
    void SetUp() override { THREAD_init(); }
    // The result is ignored, because DeInit returns false when a test has already stopped the
    // thread.
    void TearDown() override { thread.DeInit(); }
    Thread thread;
};

TEST_F(BackgroundThread, RunsJobsInOrderWithPreMainPostEachOnlyWhenSet) {
    ASSERT_TRUE(thread.Init(3, 0x4000));
    Log log;
    log.worker = thread.Worker();
    EXPECT_EQ(thread.Add(Main, &log, -1, Pre, Post), 0);
    EXPECT_EQ(thread.Add(Main, &log, -2, nullptr, Post), 0);
    EXPECT_EQ(thread.Add(nullptr, &log, -3, Pre, nullptr), 0);
    EXPECT_TRUE(thread.HasJobs());
    Drain(thread);
    EXPECT_FALSE(thread.HasJobs());
    // Three callbacks, then two, then one: six entries, and a callback given as null leaves no
    // trace.
    const std::vector<std::string> expected = {"pre:-1",  "main:-1", "post:-1",
                                               "main:-2", "post:-2", "pre:-3"};
    EXPECT_EQ(log.entries, expected);
    for (bool on : log.onWorker)
        EXPECT_TRUE(on) << "jobs run on the worker";
}

TEST_F(BackgroundThread, RunsEachJobAtItsPriorityAndReturnsToTheLowest) {
    ASSERT_TRUE(thread.Init(3, 0x4000));
    // Static, because a lambda has to be without captures to become a plain function pointer.
    static int seen;
    // Set on every run, since the static outlives the test; 99 would remain if the job never ran.
    seen = 99;
    thread.Add([](ThreadJob&) { seen = THREAD_getpriority(THREAD_CURRENT); }, nullptr, -1, nullptr, nullptr);
    Drain(thread);
    EXPECT_EQ(seen, -1);
    EXPECT_EQ(THREAD_getpriority(thread.Worker()), Thread::WORKER_PRIORITY);
}

TEST_F(BackgroundThread, AFourthJobWithThreeSlotsIsRefused) {
    ASSERT_TRUE(thread.Init(3, 0x4000));
    Log log;
    log.worker = thread.Worker();
    // There is no yield between the adds, so the three slots are still taken when the fourth job
    // comes.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(thread.Add(Main, &log, -3, nullptr, nullptr), 0);
    EXPECT_EQ(thread.Add(Main, &log, -3, nullptr, nullptr), -1);
    Drain(thread);
    EXPECT_EQ(log.entries.size(), 3u) << "the refused job is not queued";
    EXPECT_EQ(thread.Add(Main, &log, -3, nullptr, nullptr), 0) << "slots come back after their jobs";
    Drain(thread);
    EXPECT_EQ(log.entries.size(), 4u);
}

TEST_F(BackgroundThread, RefusesSecondInitAndDeInitOfUninitialised) {
    Thread idle;
    EXPECT_FALSE(idle.DeInit());
    EXPECT_EQ(idle.Add(Main, nullptr, -3, nullptr, nullptr), -1) << "no slots before Init";
    ASSERT_TRUE(thread.Init(3, 0x4000));
    EXPECT_FALSE(thread.Init(2, 0x2000));
    // The refused Init leaves the first one's 3 slots and 0x4000 stack as they were, not 2 and
    // 0x2000.
    EXPECT_EQ(thread.NumJobs(), 3);
    EXPECT_EQ(thread.StackSize(), 0x4000);
}

TEST_F(BackgroundThread, DeInitWaitsForTheRunningJobAndTheWorkersEnd) {
    ASSERT_TRUE(thread.Init(3, 0x4000));
    struct Busy {
        bool started = false;
        bool finished = false;
        bool sawAbort = false;
    };
    static Busy busy;
    busy = {};
    thread.Add(
        [](ThreadJob& job) {
            busy.started = true;
            // These 50 yields of 2 outlast the 50 ms checked below, so a DeInit that returned
            // early would fail that check.
            for (int i = 0; i < 50; ++i)
                THREAD_yield(2); // ignores m_bAbort on purpose
            busy.sawAbort = job.m_bAbort != 0;
            busy.finished = true;
        },
        nullptr, -3, nullptr, nullptr);
    // Without this wait DeInit could come before the job has started, and nothing would be running
    // for it to wait for.
    while (!busy.started)
        THREAD_yield(1);
    OSTime before = OSGetTime();
    EXPECT_TRUE(thread.DeInit());
    EXPECT_TRUE(busy.finished);
    EXPECT_TRUE(busy.sawAbort) << "DeInit aborts every job first";
    EXPECT_GT(OSGetTime() - before, OSMillisecondsToTicks(50));
    EXPECT_TRUE(THREAD_testexit(thread.Worker()));
    EXPECT_FALSE(thread.IsInitialised());
    EXPECT_EQ(thread.CurrentJob(), nullptr);
}

TEST_F(BackgroundThread, AJobCanWatchForAbort) {
    ASSERT_TRUE(thread.Init(3, 0x4000));
    static int passes;
    passes = 0;
    thread.Add(
        [](ThreadJob& job) {
            while (!job.m_bAbort) {
                ++passes;
                THREAD_yield(1);
            }
        },
        nullptr, -3, nullptr, nullptr);
    // Gives the job time for at least one pass; the loop has no other end than the abort that
    // follows.
    THREAD_yield(10);
    thread.AbortAll();
    Drain(thread);
    EXPECT_FALSE(thread.HasJobs());
    EXPECT_GT(passes, 0);
}

TEST_F(BackgroundThread, AReinitialisedThreadRunsJobsAgain) {
    ASSERT_TRUE(thread.Init(3, 0x4000));
    ASSERT_TRUE(thread.DeInit());
    ASSERT_TRUE(thread.Init(3, 0x4000));
    Log log;
    // Read after the second Init, so that the log compares with the worker now running.
    log.worker = thread.Worker();
    thread.Add(Main, &log, -3, nullptr, nullptr);
    Drain(thread);
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST(GameSingleton, StartsTheBackgroundWorker) {
    THREAD_init();
    Game* game = Game::GetSingleton();
    ASSERT_EQ(game, &g_KvtGame);
    ASSERT_TRUE(game->Init());
    Thread* thread = game->GetBackgroundThread();
    EXPECT_FALSE(game->Init()) << "already initialised";
    EXPECT_STREQ(thread->GetName(), "Background");
    EXPECT_EQ(thread->NumJobs(), 3);
    EXPECT_EQ(thread->StackSize(), 0x18000);
    EXPECT_EQ(THREAD_getpriority(thread->Worker()), -3);
    // The host runs the worker on a stack of its own, so the whole console stack block keeps its fill.
    const u32* words = reinterpret_cast<const u32*>(thread->StackBase());
    int filled = 0;
    // Adds one for each untouched word: 0x18000 / 4 is 24576, and a single changed word makes the
    // sum fall short.
    for (int i = 0; i < 0x18000 / 4; ++i)
        filled += words[i] == 0xBAD4C0DEu;
    EXPECT_EQ(filled, 0x18000 / 4);
    EXPECT_TRUE(game->DeInit());
    EXPECT_FALSE(game->DeInit());
}

} // namespace
