// Script timers: when a timer fires, the replace methods, cancelling and destruction, order within a
// tick, frames of several ticks, and what the wheel and the event pools refuse.
#include "tests/script/object_fixture.h"

namespace {

using namespace scripttest;

class ScriptTimer : public ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        ASSERT_TRUE(host->load_simple_recorder("Clock", {200, 201, 202, 203}));
    }
    BSObject* clock() { return host->start("Clock"); }

    // Advances the clock one tick at a time and delivers what fell due at once; answers the ticks
    // (1-based, counted from the call) at which each recorded event arrived, in order. Each case
    // starts on a whole tick and leaves no timer pending.
    std::vector<int> run(int ticks) {
        std::vector<int> when;
        for (int t = 1; t <= ticks; t++) {
            BSUpdateTimer(1.0f);
            BSEventProcessEvents(BS_EVENT_BUDGET);
            for (size_t k = 0; k < host->deliveries.size(); k++)
                when.push_back(t);
            host->deliveries.clear();
        }
        return when;
    }
};

TEST_F(ScriptTimer, ADelayFiresWhenTheClockPassesItsTick) {
    const struct {
        int delay;
        int fires; // tick of the update that fires it
    } cases[] = {{1, 1}, {2, 2}, {119, 119}, {0, 120}, {120, 120}, {250, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        BSRegisterTimerEvent(c.delay, 200, clock(), nullptr, TIMER_REPLACE_ALL);
        EXPECT_EQ(run(260), std::vector<int>{c.fires});
        EXPECT_EQ(BSTimerPending(), 0);
    }
    // From a clock between ticks, the due tick is the whole part of clock + delay.
    BSUpdateTimer(0.5f);
    BSRegisterTimerEvent(1, 200, clock(), nullptr, TIMER_REPLACE_ALL);
    EXPECT_EQ(run(3), std::vector<int>{1});
}

TEST_F(ScriptTimer, ReplaceMethods) {
    struct Registration {
        int delay;
        int method;
    };
    const struct {
        const char* what;
        std::vector<Registration> registrations; // same object and event
        std::vector<int> fires;
    } cases[] = {
        {"method 0 twice: one timer, the second delay", {{10, 0}, {20, 0}}, {20}},
        {"method 0 after later ones of method 2", {{5, 2}, {30, 2}, {20, 0}}, {20}},
        {"method 1 with an earlier one: the new one is dropped", {{10, 1}, {20, 1}}, {10}},
        {"method 1 with an equal one: the new one is dropped", {{10, 2}, {10, 1}}, {10}},
        {"method 1 with a later one: replaced", {{20, 1}, {10, 1}}, {10}},
        {"method 1 keeps the earlier and removes the later", {{5, 2}, {30, 2}, {20, 1}}, {5}},
        {"method 2 adds", {{10, 2}, {10, 2}, {4, 7}}, {4, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BSObject* o = clock();
        for (const Registration& r : c.registrations)
            BSRegisterTimerEvent(r.delay, 201, o, nullptr, static_cast<ETimerReplaceMethod>(r.method));
        EXPECT_EQ(run(40), c.fires);
    }
}

// Method 1 leaves the earlier timer where it was: a timer added to its slot afterwards still fires,
// whether the earlier one is alone in its slot or the last of it.
TEST_F(ScriptTimer, KeepEarliestLeavesTheSlotIntact) {
    for (bool alone : {true, false}) {
        SCOPED_TRACE(alone ? "alone in its slot" : "last in its slot");
        BSObject* a = clock();
        BSObject* b = clock();
        if (!alone) BSRegisterTimerEvent(130, 202, b, nullptr, TIMER_ADD_ANOTHER); // same slot, next lap
        BSRegisterTimerEvent(10, 201, a, nullptr, TIMER_ADD_ANOTHER);
        BSRegisterTimerEvent(10, 201, a, nullptr, TIMER_KEEP_EARLIEST); // dropped
        BSRegisterTimerEvent(10, 203, b, nullptr, TIMER_ADD_ANOTHER);   // after it in the slot
        std::vector<int> expected = {10, 10};
        if (!alone) expected.push_back(130);
        EXPECT_EQ(run(140), expected);
    }
}

TEST_F(ScriptTimer, CancelRemovesOneEventAndDestructionAllOfTheObjects) {
    BSObject* a = clock();
    BSObject* b = clock();
    for (BSObject* o : {a, b})
        for (unsigned short e : {200, 201})
            BSRegisterTimerEvent(5, e, o, nullptr, TIMER_ADD_ANOTHER);
    BSCancelTimerEvent(200, a);
    BSCancelTimerEvent(202, a); // none pending: nothing happens
    EXPECT_EQ(BSTimerPending(), 3);
    host->destroy(b); // the end of the slot: its tail moves back to a's timer
    EXPECT_EQ(BSTimerPending(), 1);
    BSRegisterTimerEvent(5, 202, a, nullptr, TIMER_ADD_ANOTHER);
    BSUpdateTimer(6.0f);
    host->tick(0.0f);
    EXPECT_EQ(take(), (std::vector<uint16_t>{201, 202}));
    BSRegisterTimerEvent(5, 201, a, nullptr, TIMER_ADD_ANOTHER);
    BSCancelTimerEvent(201, a);
    EXPECT_EQ(BSTimerPending(), 0);
}

TEST_F(ScriptTimer, TimersOfOneTickFireInRegistrationOrderAndFramesCoverEveryTickPassed) {
    BSObject* a = clock();
    BSObject* b = clock();
    BSRegisterTimerEvent(3, 203, b, nullptr, TIMER_ADD_ANOTHER);
    BSRegisterTimerEvent(2, 202, a, nullptr, TIMER_ADD_ANOTHER);
    BSRegisterTimerEvent(3, 200, a, nullptr, TIMER_ADD_ANOTHER);
    BSRegisterTimerEvent(3, 201, b, nullptr, TIMER_ADD_ANOTHER);
    BSRegisterTimerEvent(5, 200, b, nullptr, TIMER_ADD_ANOTHER);
    // One frame of 3.5 ticks fires ticks 1, 2 and 3 in order; the events run on the next update.
    BSUpdateTimer(3.5f);
    EXPECT_EQ(g_LastHashIndex, 3);
    host->tick(0.0f);
    EXPECT_EQ(take(), (std::vector<uint16_t>{202, 203, 200, 201}));
    // The script update advances the timers by at most 6 ticks a frame.
    BSRegisterTimerEvent(8, 201, a, nullptr, TIMER_ADD_ANOTHER); // due at 11
    host->tick(10.0f);                                           // clock 9.5
    EXPECT_FLOAT_EQ(BSTimerCurrentTime(), 9.5f);
    host->tick(0.0f);
    EXPECT_EQ(take(), std::vector<uint16_t>{200});
    host->tick(2.0f);
    host->tick(0.0f);
    EXPECT_EQ(take(), std::vector<uint16_t>{201});
}

// The pools refuse past their ends, give back the block reference and leave the lists working.
TEST_F(ScriptTimer, PoolsRefuseTheirExtraRecord) {
    BSObject* o = clock();
    // The 257th timer, and a due tick below 0.
    for (int i = 0; i < BS_TIMER_RECORDS; i++)
        BSRegisterTimerEvent(1 + i % 3, 200, o, nullptr, TIMER_ADD_ANOTHER);
    for (int delay : {1, -5}) {
        if (delay < 0) run(3); // the wheel is empty again
        void* block = BSEventGetEventMemoryBlock(32);
        BSRegisterTimerEvent(delay, 201, o, block, TIMER_ADD_ANOTHER);
        EXPECT_EQ(BSEventBlocksInUse(), 0) << delay;
    }
    EXPECT_NE(reports().find("all 256 timers are pending"), std::string::npos) << reports();
    EXPECT_NE(reports().find("delay -5 gives due tick -2"), std::string::npos) << reports();
    EXPECT_EQ(BSTimerPending(), 0);
    BSRegisterTimerEvent(2, 202, o, nullptr, TIMER_ADD_ANOTHER);
    EXPECT_EQ(run(2), std::vector<int>{2});
    host->deliveries.clear();

    // The 257th event record: refused, its block reference given back, the 256 delivered.
    void* block = BSEventGetEventMemoryBlock(32);
    for (int i = 0; i < BS_EVENT_RECORDS; i++)
        EXPECT_TRUE(BSObjectTriggerEvent(o, 200, nullptr, nullptr, false));
    EXPECT_FALSE(BSObjectTriggerEvent(o, 201, block, nullptr, false));
    EXPECT_EQ(BSEventBlocksInUse(), 0);
    EXPECT_NE(reports().find("all 256 event records are in use"), std::string::npos) << reports();
    host->tick(0.0f);
    EXPECT_EQ(host->deliveries.size(), static_cast<size_t>(BS_EVENT_RECORDS));
    host->deliveries.clear();
    BSObjectTriggerEvent(o, 201, nullptr, nullptr, false);
    host->tick(0.0f);
    EXPECT_EQ(take(), std::vector<uint16_t>{201});

    // The 129th block, and a block of more than 32 bytes.
    std::vector<void*> blocks;
    for (int i = 0; i < BS_EVENT_BLOCKS; i++)
        blocks.push_back(BSEventGetEventMemoryBlock(32));
    EXPECT_EQ(BSEventBlocksInUse(), BS_EVENT_BLOCKS);
    EXPECT_EQ(BSEventGetEventMemoryBlock(4), nullptr);
    EXPECT_NE(reports().find("all 128 blocks are in use"), std::string::npos) << reports();
    for (void* b : blocks)
        BSEventCheckMemBlockReferenceCount(b);
    EXPECT_EQ(BSEventGetEventMemoryBlock(33), nullptr);
    EXPECT_NE(reports().find("block of 33 bytes"), std::string::npos) << reports();
    EXPECT_EQ(BSEventBlocksInUse(), 0);
    // A block is never freed twice.
    void* b = BSEventGetEventMemoryBlock(32);
    BSEventDecrimentReferenceCount(b);
    BSEventDecrimentReferenceCount(b);
    BSEventIncrimentReferenceCount(b);
    EXPECT_EQ(BSEventBlockReferenceCount(b), BS_EVENT_BLOCK_FREED);
    EXPECT_EQ(BSEventBlocksInUse(), 0);
}

// A timer's block lives until the timer is gone; method 1's dropped registration gives back one
// reference, so a fresh block is freed.
TEST_F(ScriptTimer, TimersHoldTheirBlocks) {
    BSObject* o = clock();
    void* block = BSEventGetEventMemoryBlock(32);
    BSRegisterTimerEvent(3, 200, o, block, TIMER_KEEP_EARLIEST);
    EXPECT_EQ(BSEventBlockReferenceCount(block), 1);
    void* second = BSEventGetEventMemoryBlock(32);
    BSRegisterTimerEvent(4, 200, o, second, TIMER_KEEP_EARLIEST);
    EXPECT_EQ(BSEventBlocksInUse(), 1) << "the dropped registration's fresh block is freed";
    run(3);
    EXPECT_EQ(BSEventBlocksInUse(), 0) << "fired, delivered, released";
    block = BSEventGetEventMemoryBlock(32);
    BSRegisterTimerEvent(3, 200, o, block, TIMER_ADD_ANOTHER);
    BSCancelTimerEvent(200, o);
    EXPECT_EQ(BSEventBlocksInUse(), 0) << "cancelled, released";
}

} // namespace
