// Task pools (block arithmetic, exhaustion, refused frees), pose buffers and the task base (parent
// links, notifications, dumps).

#include "tests/character/character_fixture.h"

#include "source/Character/choreographer.h"
#include "source/Character/posebuffer.h"
#include "source/Character/task.h"
#include "source/Character/taskpool.h"

#include <memory>

namespace {

using character_test::CharacterTest;
using Norv::Character::Opcode;
using Norv::Character::PoolAllocator;
using Norv::Character::PoseBuffer;
using Norv::Character::Task;
using TaskPtr = Norv::Resource::Pointer<Task>;

// Checks the allocator under the tasks first, then the scratch poses, then the notifications and
// lifetime of tasks themselves. The pool tests build small local pools whose sizes make the block
// arithmetic easy to follow, and read the result through the used count, the peak and the list of
// free block sizes. Reports are checked through the captured messages, which a test empties just
// before the step it is interested in. The task tests link Probe objects into a chain; a Probe
// writes what reaches it to a log and then passes it to the base class.
class Pools : public CharacterTest {};

TEST_F(Pools, SizesRoundUpToTwelveAndRequestsToFour) {
    // Sizes go up to the next multiple of 12: 100 becomes 9 * 12 = 108, 37120 becomes 3094 * 12 =
    // 37128, and 9216 is 768 * 12 already.
    const struct {
        unsigned requested, size;
    } sizes[] = {{100, 108}, {37120, 37128}, {9216, 9216}};
    for (const auto& s : sizes) {
        PoolAllocator pool("Test Pool", s.requested);
        EXPECT_EQ(pool.GetSize(), s.size) << s.requested;
    }

    // A block takes the request rounded up to four, plus four more bytes, and at least 12 in
    // total. So 5 gives 8 + 4 = 12, 232 gives 236, and 0 would give 4 but is raised to 12.
    const struct {
        unsigned n, taken;
    } requests[] = {{5, 12}, {8, 12}, {232, 236}, {0, 12}, {4, 12}}; // 12 holds a free block's links
    for (const auto& r : requests) {
        // 600 is a multiple of 12, so the pool has exactly that size and the rest after a block of
        // 236 is one free block of 364.
        PoolAllocator pool("Test Pool", 600);
        void* p = pool.Alloc(r.n);
        ASSERT_TRUE(pool.Contains(p));
        EXPECT_EQ(pool.GetUsed(), r.taken) << r.n;
        ASSERT_EQ(pool.FreeBlockSizes().size(), 1u);
        EXPECT_EQ(pool.FreeBlockSizes()[0], 600 - r.taken);
        pool.Free(p);
        EXPECT_EQ(pool.GetUsed(), 0u);
        // The peak keeps the high-water mark: freeing brings the used count to 0 but leaves this
        // value.
        EXPECT_EQ(pool.GetPeak(), r.taken);
    }
}

TEST_F(Pools, ARestBelowTwelveIsHandedOutWholeAndComesBackWhole) {
    PoolAllocator pool("Test Pool", 24);
    void* a = pool.Alloc(12); // needs 16: the rest of 8 goes with it
    EXPECT_EQ(pool.GetUsed(), 24u);
    EXPECT_TRUE(pool.FreeBlockSizes().empty());
    pool.Free(a);
    // The block remembers that it took all 24 bytes, not the 16 it needed; otherwise 8 bytes would
    // be lost with every such free.
    EXPECT_EQ(pool.FreeBlockSizes(), std::vector<unsigned>{24});
    EXPECT_EQ(pool.GetUsed(), 0u);

    PoolAllocator twice("Test Pool", 36);
    void* b = twice.Alloc(20); // needs 24: the rest of 12 stays free
    EXPECT_EQ(twice.FreeBlockSizes(), std::vector<unsigned>{12});
    // Needs 8 + 4 = 12, exactly the rest, so the pool is now full with b in front of c.
    void* c = twice.Alloc(8);
    // The order of the frees decides the list: b's 24 goes in first, then c's 12 is put ahead of
    // it. The two are neighbours in memory, yet stay separate blocks.
    twice.Free(b);
    twice.Free(c);
    EXPECT_EQ(twice.FreeBlockSizes(), (std::vector<unsigned>{12, 24})) << "freed to the head, never merged";
    EXPECT_EQ(twice.Alloc(8), c) << "the head is reused first";
}

TEST_F(Pools, ExhaustionReportsAndFallsBackToTheHeap) {
    PoolAllocator pool("Tiny Pool", 24);
    void* a = pool.Alloc(16); // 20 of 24: the rest of 4 goes with it
    EXPECT_EQ(pool.GetUsed(), 24u);
    // Empties the captured messages, so the text taken below belongs to the failing allocation
    // alone.
    TakeMessages();
    // The pool has no free block left, so this request must be met from elsewhere and still return
    // usable memory.
    void* heap = pool.Alloc(16);
    ASSERT_NE(heap, nullptr);
    EXPECT_FALSE(pool.Contains(heap));
    const std::string said = TakeMessages();
    for (const char* line : {"!!!! ALLOCATION FAILURE !!!!", "The animation system failed to allocate from a pool.",
                             "Please contact your friendly neighborhood engineer",
                             "and have them increase the proper memory pool.", "Pool Information:",
                             "\t              Tiny Pool:  U:    24 (   24) /    24.  F:     0 (    0).\n"})
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    // Free accepts a block from the heap fallback too, so callers need not know where their memory
    // came from.
    pool.Free(heap);
    EXPECT_EQ(pool.GetUsed(), 24u) << "the heap block did not enter the pool";
    EXPECT_TRUE(pool.FreeBlockSizes().empty());
    pool.Free(a);
}

TEST_F(Pools, FreeingAnythingButABlockInUseIsIgnored) {
    PoolAllocator pool("Test Pool", 120);
    // The two blocks take 12 bytes each, which leaves one free rest of 120 - 24 = 96.
    u8* a = static_cast<u8*>(pool.Alloc(8));
    u8* b = static_cast<u8*>(pool.Alloc(8));
    TakeMessages();
    pool.Free(a + 4);  // inside a block
    pool.Free(b + 12); // the free rest's middle
    pool.Free(a);
    pool.Free(a); // twice
    // One report each for the pointer inside a, the one in the free rest, and the second free of
    // a; the first free of a is valid and silent.
    EXPECT_EQ(Said("is no block in use"), 3u);
    // Only b is still counted. Had the second free of a been accepted, this would be 0 and the
    // list would hold a's block twice.
    EXPECT_EQ(pool.GetUsed(), 12u);
    EXPECT_EQ(pool.FreeBlockSizes(), (std::vector<unsigned>{12, 96}));
    pool.Free(b);
}

TEST_F(Pools, ObjectsAreEightByteAlignedAndTheTenPoolsHoldTheConsolesCounts) {
    // BytesFor gives the pool size for a number of objects, with the cost of their alignment
    // included; the Contains check in the loop shows that all five fit without the heap fallback.
    PoolAllocator pool("Test Pool", PoolAllocator::BytesFor(5, 40));
    std::vector<void*> objects;
    for (int i = 0; i < 5; ++i) {
        void* p = pool.AllocObject(40);
        EXPECT_TRUE(pool.Contains(p));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        objects.push_back(p);
    }
    pool.Free(objects[1]);
    // The freed place is handed out again at the same address, so objects[1] is valid once more
    // and the loop below frees each object exactly once.
    EXPECT_EQ(pool.AllocObject(40), objects[1]);
    for (void* p : objects)
        pool.Free(p);

    const struct {
        const char* name;
        unsigned count;
    } pools[] = {{"Task Pool (Playback)", 160},   {"Task Pool (Sequence)", 112},  {"Task Pool (Transition)", 128},
                 {"Task Pool (Jump)", 96},        {"Task Pool (Turn)", 76},       {"Task Pool (Message)", 72},
                 {"Task Pool (LinearBlend)", 32}, {"StateIterator Pool", 64},     {"Task Pool (MatrixBlend)", 16},
                 {"Task Pool (Sentinel)", 16}};
    for (const auto& expected : pools) {
        // Pools are matched by name, so the order of the two lists does not matter, and a renamed
        // pool shows up as not found.
        const PoolAllocator* found = nullptr;
        for (PoolAllocator* p : {&Norv::Character::g_PlaybackPool, &Norv::Character::g_SequencePool,
                                 &Norv::Character::g_TransitionPool, &Norv::Character::g_JumpPool,
                                 &Norv::Character::g_TurnPool, &Norv::Character::g_MessagePool,
                                 &Norv::Character::g_LinearBlendPool, &Norv::Character::g_StateIteratorPool,
                                 &Norv::Character::g_MatrixBlendPool, &Norv::Character::g_SentinelPool})
            if (std::string(p->GetName()) == expected.name) found = p;
        // This has to stop the test, since the next line reads through the pointer.
        ASSERT_NE(found, nullptr) << expected.name;
        // A lower bound only: the count is measured in base Task objects, and a pool may be
        // larger.
        EXPECT_GE(found->GetSize(), PoolAllocator::BytesFor(expected.count, sizeof(Task))) << expected.name;
    }
}

// --- pose buffers --------------------------------------------------------------------------------

TEST_F(Pools, AFourthScratchPoseIsRefusedLoudly) {
    {
        PoseBuffer a, b, c;
        EXPECT_NE(a.Get(), nullptr);
        EXPECT_NE(b.Get(), a.Get());
        EXPECT_NE(c.Get(), nullptr);
        EXPECT_EQ(PoseBuffer::InUse(), 3);
        TakeMessages();
        // All three scratch poses are taken, so this one gets null. Code that uses a scratch pose
        // has to check for that.
        PoseBuffer d;
        EXPECT_EQ(d.Get(), nullptr);
        EXPECT_EQ(Said("scratch poses are in use"), 1u);
        // The output pose is storage apart from the scratch poses, so taking it does not use one
        // up.
        EXPECT_NE(PoseBuffer::Output(), a.Get());
    }
    // Four objects were destroyed but only three held a pose; the refused one must not be counted
    // down, or this would be -1.
    EXPECT_EQ(PoseBuffer::InUse(), 0);
    PoseBuffer again;
    EXPECT_NE(again.Get(), nullptr);
}

// --- the task base -------------------------------------------------------------------------------

// A task that records what reaches it.
class Probe : public Task {
public:
    // Without a log the probe is silent but still passes everything on, which lets a test record
    // at one chosen task of a chain.
    explicit Probe(Task* parent = nullptr, std::vector<std::string>* log = nullptr)
        : Task(nullptr, 0, parent), m_log(log) {}
    ~Probe() override {
        if (m_log) m_log->push_back("destroyed");
    }
    void Dump(unsigned int depth) override { DumpPrefix(depth); }
    void HandleOpcode(Opcode& op) override {
        if (m_log) m_log->push_back("opcode " + std::to_string(op.code));
        // The base handler carries the notification on to the parent; without this call the climb
        // would end here.
        Task::HandleOpcode(op);
    }
    void HandleRotation(float angle) override {
        if (m_log) m_log->push_back("rotation " + std::to_string(int(angle)));
        Task::HandleRotation(angle);
    }
    void HandleCycleEnd() override {
        if (m_log) m_log->push_back("cycle end");
        Task::HandleCycleEnd();
    }
    void HandleAnimDuration(float d) override {
        if (m_log) m_log->push_back("duration " + std::to_string(int(d)));
        Task::HandleAnimDuration(d);
    }
    void HandleMessage() override {
        if (m_log) m_log->push_back("message");
        Task::HandleMessage();
    }
    void EvalPose(float, float*) override {
        // Drops the last outside reference to itself while it evaluates.
        if (m_self) m_self->Reset();
    }
    // The pointer to reset during evaluation; while it is null, evaluating does nothing.
    TaskPtr* m_self = nullptr;

private:
    // Not owned. The destructor still writes to it, so the vector must outlive the probe; the
    // tests declare the log before their task pointers for that reason.
    std::vector<std::string>* m_log;
};

TEST_F(Pools, NotificationsClimbToTheRootAndPosesMarkEveryTaskOnTheWay) {
    std::vector<std::string> log;
    // Only the root has the log, so each entry proves that the notification climbed through both
    // silent tasks below it.
    TaskPtr root(new Probe(nullptr, &log));
    TaskPtr middle(new Probe(root.Get()));
    TaskPtr leaf(new Probe(middle.Get()));
    EXPECT_EQ(leaf->GetCorePose(), Task::kNoCorePose);
    EXPECT_EQ(leaf->GetParent(), middle.Get());
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(leaf->ParentIterator(), nullptr);
    EXPECT_EQ(root->ParentIterator(), nullptr);

    leaf->HandlePose(3);
    for (const TaskPtr* t : {&leaf, &middle, &root})
        EXPECT_EQ((*t)->GetCorePose(), 3u);
    Opcode op{};
    op.code = 7;
    leaf->HandleOpcode(op);
    leaf->HandleRotation(2.0f);
    leaf->HandleCycleEnd();
    leaf->HandleAnimDuration(4.0f);
    leaf->HandleMessage();
    EXPECT_EQ(log, (std::vector<std::string>{"opcode 7", "rotation 2", "cycle end", "duration 4", "message"}));

    // Destroying a parent clears its children's links at once.
    log.clear();
    // The root goes at once although middle still names it as parent: a parent link does not keep
    // the parent alive.
    root.Reset();
    EXPECT_EQ(log, std::vector<std::string>{"destroyed"});
    EXPECT_EQ(middle->GetParent(), nullptr);
    EXPECT_EQ(leaf->GetParent(), middle.Get());
    leaf->HandleCycleEnd(); // dropped at the parentless middle
    // Middle has no parent by now, so this also covers detaching a task that is already detached.
    middle->Reparent(nullptr);
    leaf->Reparent(nullptr);
    EXPECT_EQ(leaf->GetParent(), nullptr);
}

TEST_F(Pools, ATaskThatDropsItselfWhileEvaluatingGoesAfterwards) {
    std::vector<std::string> log;
    auto* probe = new Probe(nullptr, &log);
    TaskPtr held(probe);
    probe->m_self = &held;
    // Called through the raw pointer because held, the only counted reference, is emptied during
    // the call. The probe must not be touched after this line.
    probe->Evaluate(0.1f, nullptr);
    EXPECT_FALSE(held);
    EXPECT_EQ(log, std::vector<std::string>{"destroyed"});
}

TEST_F(Pools, DumpPrefixesIndentFourBlanksPerLevelWithinOneLine) {
    TakeMessages();
    Task::DumpPrefix(0);
    EXPECT_EQ(TakeMessages(), "<!> ");
    // One blank ends the marker and each level adds four, so depth 2 gives 1 + 2 * 4 = 9 blanks.
    Task::DumpPrefix(2);
    EXPECT_EQ(TakeMessages(), "<!>         ");
    // At four blanks a level this would need 400000 characters; the prefix is cut short to stay
    // within one line.
    Task::DumpPrefix(100000);
    const std::string deep = TakeMessages();
    EXPECT_LT(deep.size(), 512u);
    EXPECT_EQ(deep.substr(0, 5), "<!>  ");
}

} // namespace
