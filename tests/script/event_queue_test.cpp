// The script event queue: the order events run in, which handler a delivery finds, immediate
// events inside handlers, event memory blocks and the game loop's restart and shutdown states.
#include "tests/script/object_fixture.h"

#include <functional>

namespace {

using namespace scripttest;

class EventQueue : public ObjectTest {};

// Each case builds its objects, raises its events and answers what was recorded, in order.
struct QueueCase {
    // Shown through SCOPED_TRACE when the case fails, so it states the rule being tested.
    const char* what;
    std::function<std::vector<uint16_t>(EventQueue&)> run;
    // Mostly event numbers, but some cases mix in markers of their own, such as a 0 between frames
    // or the object's started flag.
    std::vector<uint16_t> expected;
};

// The cases share one fixture and one host, one after another. Each therefore loads a class under
// its own name and has to leave the queue empty and the loop state running for the next.
TEST_F(EventQueue, EdgeCases) {
    const QueueCase cases[] = {
        {"priority 0 before priority 3, equal priorities in queue order",
         [](EventQueue& t) {
             // Events 52 and 53 use the default priority, which lies between 0 and 3: 52 is queued
             // before 51 and still runs after it. The queue order 50, 52, 51, 53 thus becomes 51,
             // then 52 and 53 as queued, then 50.
             BSObject* o =
                 t.started("Priorities", {{BS_NO_STATE, 0, {on(50, 3), on(51, 0), on(52), on(53)}, {}}});
             for (unsigned short e : {50, 52, 51, 53})
                 BSObjectTriggerEvent(o, e, nullptr, nullptr, false);
             t.host->tick();
             return t.take();
         },
         {51, 52, 53, 50}},
        {"the thread moved to a sibling state that does not handle the event: consumed, not run",
         [](EventQueue& t) {
             BSObject* o = t.started("Sibling",
                                     {{BS_NO_STATE, 0, {}, {}},
                                      {0, 1, {on(60), on(61, 1, 1, [](CodeBuilder& b) { go(b, 2); })}, {}},
                                      {0, 1, {}, {}}},
                                     1);
             // State 1 handles 60 at this moment, so the event is accepted into the queue. The
             // handler is looked up again on delivery, when the thread is already in state 2.
             BSObjectTriggerEvent(o, 60, nullptr, nullptr, false);
             BSObjectTriggerEvent(o, 61, nullptr, nullptr, true); // moves to state 2 at once
             t.host->tick();
             // A second frame shows that the event was dropped, not kept until some state handles
             // it.
             t.host->tick();
             return t.take();
         },
         {61}},
        {"an entry with flag bit 2 in the current state blocks the parent's handler",
         [](EventQueue& t) {
             // State 0 is the parent and handles 70; the thread starts in its child, state 1,
             // whose entry has flags 4, meaning bit 2 set and bit 0 clear. Queued and immediate
             // delivery are both tried, and neither may reach the parent.
             BSObject* o =
                 t.started("Blocked", {{BS_NO_STATE, 0, {on(70)}, {}}, {0, 1, {on(70, 1, 4)}, {}}}, 1);
             BSObjectTriggerEvent(o, 70, nullptr, nullptr, false);
             BSObjectTriggerEvent(o, 70, nullptr, nullptr, true);
             t.host->tick();
             return t.take();
         },
         {}},
        {"a flag-bit-2 entry of a smaller id ends the search as well",
         [](EventQueue& t) {
             // The blocking entry is for 69, yet it stops the search for 70 before the parent's
             // handler is found. Adding such an entry to a state therefore affects larger event
             // numbers too.
             BSObject* o =
                 t.started("BlockedBelow", {{BS_NO_STATE, 0, {on(70)}, {}}, {0, 1, {on(69, 1, 4)}, {}}}, 1);
             BSObjectTriggerEvent(o, 70, nullptr, nullptr, false);
             t.host->tick();
             return t.take();
         },
         {}},
        {"an entry with the id but without bit 0 hides the parent's handler",
         [](EventQueue& t) {
             // With flags 0 the entry neither handles the event nor has the blocking bit. The
             // matching id alone ends the search.
             BSObject* o =
                 t.started("Unhandled", {{BS_NO_STATE, 0, {on(70)}, {}}, {0, 1, {on(70, 1, 0)}, {}}}, 1);
             BSObjectTriggerEvent(o, 70, nullptr, nullptr, false);
             t.host->tick();
             return t.take();
         },
         {}},
        {"an immediate event raised in a queued handler runs after it, one raised in an immediate handler "
         "in the same walk, both before the next queued event",
         [](EventQueue& t) {
             // After raising 91 the handler records 990: 91 must come after it.
             auto then90 = [](CodeBuilder& b) {
                 raise(b, 91, true).push_int(990).lw(0).lw(1).push_int(0).builtin("Record", 4, 4);
             };
             // Event 93 is raised while 91 is itself running as an immediate event, so it joins
             // the walk already under way.
             auto then91 = [](CodeBuilder& b) { raise(b, 93, true); };
             // Traced: 90 runs and raises 91, which waits until the handler has recorded 990; then
             // 91 runs and raises 93, which follows at once; only then comes 92, though it was
             // queued before the frame began.
             BSObject* o = t.started(
                 "Nested",
                 {{BS_NO_STATE, 0, {on(90, 1, 1, then90), on(91, 1, 1, then91), on(92), on(93)}, {}}});
             BSObjectTriggerEvent(o, 90, nullptr, nullptr, false);
             BSObjectTriggerEvent(o, 92, nullptr, nullptr, false);
             t.host->tick();
             return t.take();
         },
         {90, 990, 91, 93, 92}},
        {"an event queued during processing waits for the next frame",
         [](EventQueue& t) {
             BSObject* o = t.started(
                 "Later",
                 {{BS_NO_STATE, 0, {on(94, 1, 1, [](CodeBuilder& b) { raise(b, 95, false); }), on(95)}, {}}});
             BSObjectTriggerEvent(o, 94, nullptr, nullptr, false);
             t.host->tick();
             std::vector<uint16_t> first = t.take();
             t.host->tick();
             // The 0 marks the frame boundary. Had 95 run in the first frame, the result would be
             // 94, 95, 0.
             first.push_back(0);
             for (uint16_t e : t.take())
                 first.push_back(e);
             return first;
         },
         {94, 0, 95}},
        {"event 41 marks the object started though no state handles it",
         [](EventQueue& t) {
             t.host->load_simple_recorder("NoStart", {96});
             // Created without being started, because the case needs to see the started flag at 0
             // first.
             BSObject* o = t.host->create("NoStart");
             std::vector<uint16_t> seen;
             BSObjectTriggerEvent(o, 96, nullptr, nullptr, true); // not started: ignored
             seen.push_back(static_cast<uint16_t>(o->m_iStarted));
             // The call answers false because nothing handles the start event, but the flag still
             // changes from 0 to 1, and 96 is accepted afterwards.
             EXPECT_FALSE(BSObjectTriggerEvent(o, BS_EVENT_START, nullptr, nullptr, true));
             seen.push_back(static_cast<uint16_t>(o->m_iStarted));
             BSObjectTriggerEvent(o, 96, nullptr, nullptr, true);
             for (uint16_t e : t.take())
                 seen.push_back(e);
             return seen;
         },
         {0, 1, 96}},
        {"a queued event 41 marks the object started when it is delivered, handled or not",
         [](EventQueue& t) {
             // The entry for 41 has flags 0, so no handler can run. It is still enough for the
             // queued call to answer true, unlike the class without an entry in the case before.
             t.host->load_recorder("QueuedStart",
                                   {RecorderMachine{0, 0, {{BS_NO_STATE, 0, {on(41, 1, 0)}, {}}}}});
             BSObject* o = t.host->create("QueuedStart");
             EXPECT_TRUE(BSObjectTriggerEvent(o, BS_EVENT_START, nullptr, nullptr, false));
             // Read before the tick: queueing alone must leave the flag at 0.
             std::vector<uint16_t> seen{static_cast<uint16_t>(o->m_iStarted)};
             t.host->tick();
             seen.push_back(static_cast<uint16_t>(o->m_iStarted));
             return seen;
         },
         {0, 1}},
        {"queued events are consumed unrun while the game loop restarts (4) or shuts down (5)",
         [](EventQueue& t) {
             BSObject* o = t.started("Restarting", {{BS_NO_STATE, 0, {on(97)}, {}}});
             for (s32 state : {GLS_RESTARTING, GLS_SHUTDOWN}) {
                 BSObjectTriggerEvent(o, 97, nullptr, nullptr, false);
                 g_LoopState = state;
                 t.host->tick();
                 // Back to running before the second tick, which would deliver the event if it had
                 // only been held back. It also keeps the stopped state from leaking into the next
                 // case.
                 g_LoopState = GLS_RUNNING;
                 t.host->tick();
             }
             // Of the three events raised, this is the only one that runs. It shows that the
             // object still answers after both stopped states.
             BSObjectTriggerEvent(o, 97, nullptr, nullptr, false);
             t.host->tick();
             return t.take();
         },
         {97}},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.what);
        host->deliveries.clear();
        EXPECT_EQ(c.run(*this), c.expected);
        // Whatever a case did with nested or dropped events, processing must have returned to
        // idle.
        EXPECT_EQ(BSEventProcessingState(), BS_EVENTS_IDLE);
    }
    // The reports are checked once for all cases together, so a script error in any of them shows
    // up here.
    EXPECT_EQ(reports().find("ERROR"), std::string::npos) << reports();
}

// Event memory blocks: every queued record holds a reference; the last release frees the block.
TEST_F(EventQueue, ABlockIsFreedWhenItsLastHolderIsDone) {
    // Two machines that both handle 100 and report the count they see; a class that handles nothing.
    RecorderState counting{BS_NO_STATE, 0, {on(100, 1, 1, [](CodeBuilder& b) { block_count(b); })}, {}};
    // Two machines in one class give the object two threads, so one event queues two records for
    // the same block.
    ASSERT_TRUE(host->load_recorder("TwoThreads",
                                    {RecorderMachine{0, 0, {counting}}, RecorderMachine{0, 0, {counting}}}));
    ASSERT_TRUE(host->load_simple_recorder("Deaf", {}));
    BSObject* two = host->start("TwoThreads");
    BSObject* deaf = host->start("Deaf");

    void* block = BSEventGetEventMemoryBlock(32);
    ASSERT_NE(block, nullptr);
    // A new block starts at 0: the code that asked for it does not count as a holder.
    EXPECT_EQ(BSEventBlockReferenceCount(block), 0);
    EXPECT_FALSE(BSObjectTriggerEvent(deaf, 100, block, nullptr, false));
    EXPECT_EQ(BSEventBlocksInUse(), 0) << "nobody took it: freed at once";

    // A new block is needed, since the old pointer is dead once the refused event has freed its
    // block.
    block = BSEventGetEventMemoryBlock(32);
    EXPECT_TRUE(BSObjectTriggerEvent(two, 100, block, nullptr, false));
    EXPECT_EQ(BSEventBlockReferenceCount(block), 2);
    host->tick();
    // The first handler sees both references. Its own is released after it has run, so the second
    // handler sees 1, and releasing that one frees the block.
    EXPECT_EQ(probes(), (std::vector<s32>{2, 1})) << "freed only after the second thread's handler";
    EXPECT_EQ(BSEventBlocksInUse(), 0);

    // An event for an object destroyed before delivery does not run, and its block is released.
    block = BSEventGetEventMemoryBlock(32);
    EXPECT_TRUE(BSObjectTriggerEvent(two, 100, block, nullptr, false));
    // Destroyed while its two records are still queued, so the tick has to drop them and give back
    // their references.
    host->destroy(two);
    host->deliveries.clear();
    host->tick();
    EXPECT_TRUE(host->deliveries.empty());
    EXPECT_EQ(BSEventBlocksInUse(), 0);
}

// Scripts reach the 32 payload bytes of a block, never its count.
TEST_F(EventQueue, ScriptsReachABlocksPayloadOnly) {
    // Local 0 holds the block's address. The script reads word 0, stores 77 in word 7 and reads it
    // back, then tries word 8. The payload is 32 bytes, or 8 words of 4, so 7 is the last valid
    // index and 8 is the first one past it.
    auto load_words = [](CodeBuilder& b) {
        b.lw(0).lm(0).builtin("Probe", 1, 1);
        b.push_int(77).lw(0).sm(7);
        b.lw(0).lm(7).builtin("Probe", 1, 1);
        b.lw(0).lm(8).builtin("Probe", 1, 1); // the count: a script error ends the run here
    };
    BSObject* o = started("Payload", {{BS_NO_STATE, 0, {on(101, 1, 1, load_words)}, {}}});
    auto* block = static_cast<s32*>(BSEventGetEventMemoryBlock(32));
    block[0] = 5;
    BSObjectTriggerEvent(o, 101, block, nullptr, false);
    host->tick();
    // Two values and no third: the failed load ended the run before the last Probe.
    EXPECT_EQ(probes(), (std::vector<s32>{5, 77}));
    EXPECT_EQ(console_test::CountOf(reports(), "LM of word 8"), 1) << reports();
}

} // namespace
