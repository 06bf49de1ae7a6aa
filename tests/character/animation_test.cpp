// Animation handles over banks (the id map, durations, evaluation, root transforms), the level
// bank's fix-up, and the animation memory (pool blocks, overflow and compaction).

#include "tests/character/character_fixture.h"

#include "lib/prism/message.h"
#include "lib/prismanim/animbank.h"
#include "lib/prismanim/animprint.h"
#include "lib/prismanim/fnanim.h"
#include "source/Character/animation_allocator.h"
#include "source/Character/animation_fixup.h"
#include "source/Character/posebuffer.h"
#include "source/Character/state.h"
#include "tools/anim/anim_objects.h"
#include "tools/anim/channel_writer.h"
#include "tools/anim/sample_character.h"
#include "tools/level/sample_disc.h"
#include "tools/modelobject/object_writer.h"

#include <cmath>
#include <cstring>

namespace {

using character_test::CharacterTest;
using Norv::Character::Animation;
using Norv::Character::AnimationPool;
using Norv::Character::AnimID;
using AnimPtr = Norv::Resource::Pointer<Animation>;
using tools::anim::BankWriter;

// A compound of no children and `frames` frames.
size_t Clip(BankWriter& w, u16 frames) {
    // Only the length is filled in, so a clip carries timing and no motion. The returned value is
    // what add_animation takes as an animation's map, and several animations may share one.
    tools::anim::CompoundData c;
    c.length = frames;
    return tools::anim::WriteCompound(w, c);
}

class Animations : public CharacterTest {
protected:
    // Links a bank object as the level bank; the bytes live as long as the test.
    bool LoadLevelBank(const std::vector<u8>& object) {
        // Linking needs writable bytes, so the test hands over its own copy and never the caller's
        // const vector. When m_objects grows, the inner vectors are moved and their heap buffers
        // stay where they are, so pointers into banks loaded earlier remain valid.
        m_objects.push_back(object);
        std::vector<u8>& bytes = m_objects.back();
        return Animation::LoadLevelBank(bytes.data(), int(bytes.size()));
    }
    // Wraps a bare bank image in an object file first. Tests that damage an image patch its bytes
    // before this step, so the object around it stays well formed.
    bool LoadLevelBank(const tools::anim::Image& bank) { return LoadLevelBank(tools::anim::WriteBankObject(bank)); }

    // Starts the loader and loads level 1_1 from the disc written into `dir`.
    void LoadLevelOneOne() {
        // The disc files must be in place before this runs, because start() comes first. The state
        // for level 1_1 is chosen before TLT_Init asks for that level, and run_load() then carries
        // the load through. The bank is not indexed here: callers run
        // Gameloop_LoadLevel_Fixup_Animation themselves.
        start();
        TLT_Async_StartSystem();
        TLT_Async_LoadSystem();
        use_state(state_for(1, 1));
        TLT_Init(1, 1);
        run_load();
    }

    // One entry per bank given to LoadLevelBank; earlier banks stay when a new one replaces them.
    // The fixture's TearDown shuts the animations down before this member is destroyed.
    std::vector<std::vector<u8>> m_objects;
};

TEST_F(Animations, TheIdMapSortsUnsignedKeepsBankOrderAndSkipsNamesWithoutIds) {
    BankWriter w;
    // The first and third ids lie on either side of the sign bit: compared as signed numbers,
    // 0x80000000 would come before 42. The two 42s, at indices 1 and 3, show the order of equal
    // ids, and the 7 at index 4 is the one whose name gets spoiled below.
    const u32 ids[] = {0x80000000u, 42, 0x7FFFFFFFu, 42, 7};
    for (u32 id : ids)
        w.add_animation(id, Clip(w, 31));
    tools::anim::BankImage bank = w.finish();
    // Four bytes are overwritten without a terminator, so the rest of the name survives and only
    // its prefix stops matching. The animation itself stays in the bank at index 4.
    std::memcpy(bank.image.bytes.data() + bank.nameText[4], "T_0x", 4); // no id in the last name
    ASSERT_TRUE(LoadLevelBank(bank.image));
    EXPECT_EQ(Said("indexed 4 animations"), 1u);
    EXPECT_EQ(Said("holds no id; skipped"), 1u);

    const std::vector<AnimID>& map = Animation::GetIdMap();
    ASSERT_EQ(map.size(), 4u);
    // Sorted by id, with the bank position as second member: the bank's first animation ends up
    // last, and the two 42s keep 1 before 3.
    const AnimID expected[] = {{42, 1}, {42, 3}, {0x7FFFFFFFu, 2}, {0x80000000u, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(map[i].id, expected[i].id) << i;
        EXPECT_EQ(map[i].index, expected[i].index) << i;
    }
    // As signed integers `high` would be the smaller of the two and the first two results would
    // change places.
    const AnimID high{0x80000000u, 0}, low{0x7FFFFFFFu, 0};
    EXPECT_EQ(AnimID::Compare(&high, &low), 1);
    EXPECT_EQ(AnimID::Compare(&low, &high), -1);
    EXPECT_EQ(AnimID::Compare(&low, &low), 0);

    // With a null bank, Alloc looks the id up in the level bank's map. An id the map lacks gives a
    // null pointer, as 7 and 43 show further down.
    AnimPtr a = Animation::Alloc(42, nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetIndex(), 1u) << "equal ids: the first in bank order";
    EXPECT_EQ(a->GetBank(), Animation::GetLevelBank());
    AnimPtr b = Animation::Alloc(42, nullptr);
    EXPECT_NE(a.Get(), b.Get()) << "every Alloc makes a new handle";
    EXPECT_NE(a->GetFnAnim(), b->GetFnAnim());
    EXPECT_EQ(Animation::Alloc(0x80000000u, nullptr)->GetIndex(), 0u);
    EXPECT_FALSE(Animation::Alloc(7, nullptr)) << "its name held no id";
    EXPECT_FALSE(Animation::Alloc(43, nullptr));

    // With a bank, the id is an index into it.
    AnimPtr direct = Animation::Alloc(2, Animation::GetLevelBank());
    // No animation has the id 2, so this handle can only have come from position 2 of the bank,
    // the animation whose id is 0x7FFFFFFF.
    EXPECT_EQ(direct->GetIndex(), 2u);
    ASSERT_NE(direct->GetFnAnim(), nullptr);
    // A state follows the same rule as Alloc: built over a bank, Cache takes an index (3 gives 3);
    // built without one, it takes an id from the level bank's map (0x7FFFFFFF gives index 2).
    Norv::Character::State state(Animation::GetLevelBank());
    EXPECT_EQ(state.Cache(3)->GetIndex(), 3u);
    Norv::Character::State levelState;
    EXPECT_EQ(levelState.Cache(0x7FFFFFFFu)->GetIndex(), 2u);
}

TEST_F(Animations, TheIdMapIsAsLargeAsTheBank) {
    BankWriter w;
    const size_t clip = Clip(w, 2);
    // Animation i gets the id 5000 - i, so the last one, at index 1499, has 3501. Sorting has to
    // reverse the whole bank: 3501 moves to the front of the map and still answers with index
    // 1499.
    for (u32 i = 0; i < 1500; ++i)
        w.add_animation(5000 - i, clip); // descending ids, one map shared
    ASSERT_TRUE(LoadLevelBank(w.finish().image));
    ASSERT_EQ(Animation::GetIdMap().size(), 1500u);
    EXPECT_EQ(Animation::GetIdMap().front().id, 3501u);
    EXPECT_EQ(Animation::Alloc(3501, nullptr)->GetIndex(), 1499u);
    EXPECT_EQ(Animation::Alloc(5000, nullptr)->GetIndex(), 0u);
}

TEST_F(Animations, NamesMustBeAHexIdAndNothingElse) {
    // A name counts when "S_0x" is followed by hex digits up to the end of the string and the
    // value fits 32 bits. Digits may be of either case and leading zeros are allowed. The refused
    // names have no digits, nine significant digits, a sign (which strtoul would accept), a
    // trailing space, a lower-case prefix, or nothing in them at all.
    const struct {
        const char* name;
        bool indexed;
        u32 id;
    } cases[] = {{"S_0x0000002a", true, 42}, {"S_0x2A", true, 42},        {"S_0xFFFFFFFF", true, 0xFFFFFFFFu},
                 {"S_0x", false, 0},         {"S_0x123456789", false, 0}, {"S_0x-5", false, 0},
                 {"S_0x12 ", false, 0},      {"s_0x12", false, 0},        {"", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BankWriter w;
        w.add_animation(1, Clip(w, 2));
        tools::anim::BankImage bank = w.finish();
        // Replace the only name (the image's last bytes) by the case's.
        bank.image.bytes.resize(bank.nameText[0]);
        // The image was cut at the name's offset, so a name of any length can be appended without
        // moving other data. The + 1 copies the terminator too, which is all that the empty name
        // adds.
        bank.image.bytes.insert(bank.image.bytes.end(), c.name, c.name + std::strlen(c.name) + 1);
        // A name without an id does not make the bank fail: it loads, and its animation is just
        // absent from the map.
        ASSERT_TRUE(LoadLevelBank(bank.image));
        ASSERT_EQ(Animation::GetIdMap().size(), c.indexed ? 1u : 0u);
        if (c.indexed) {
            EXPECT_EQ(Animation::GetIdMap()[0].id, c.id);
        }
    }
}

TEST_F(Animations, DurationsAndEvaluationAreInSecondsAtThirtyFrames) {
    tools::anim::BankImage bank = tools::anim::SampleBank();
    ASSERT_TRUE(LoadLevelBank(bank.image));
    AnimPtr walk = Animation::Alloc(tools::anim::kSampleAnimationId, nullptr);
    ASSERT_TRUE(walk);
    // The last frame is 30, and 30 / 30 gives one second.
    EXPECT_FLOAT_EQ(walk->GetDuration(), 1.0f);

    // The skeleton file is written to the disc before start(), and SkeletonData::Alloc can find it
    // only after that.
    Norv::Character::Skeleton skeleton;
    std::vector<u8> object = tools::anim::SampleSkeletonObject();
    PutFile("sample.skl", object);
    start();
    skeleton.Bind(Norv::Character::SkeletonData::Alloc("sample.skl"));
    ASSERT_EQ(skeleton.GetJointCount(), 4u);

    // A pose holds twelve floats per bone, with the rotation at 4 to 7 and the translation at 8 to
    // 10. So pose[9] below is the root's y translation, and pose[24 + 4] is the x part of bone 2's
    // rotation, the sine of half the arm's angle.
    float pose[Norv::Character::PoseBuffer::kFloats] = {};
    // Time times thirty gives the frame: 0.5 s is frame 15 and a third of a second is frame 10.
    // Five seconds would be frame 150 and is held at the last frame, 30.
    const struct {
        float time, frame;
    } times[] = {{0.5f, 15}, {5.0f, 30}, {1.0f / 3.0f, 10}};
    for (const auto& t : times) {
        SCOPED_TRACE(t.time);
        walk->EvalSQT(&skeleton, t.time, pose, nullptr);
        EXPECT_NEAR(pose[9], tools::anim::SampleRootForward(t.frame), 1e-5f);
        EXPECT_NEAR(pose[24 + 4], std::sin(0.5f * tools::anim::SampleArmAngle(t.frame)), 1e-5f);
    }

    // Root transforms over the still pose: the root's forward travel, at most the last frame.
    COORD3 t;
    COORD4 q;
    // The overload with a time belongs to a handle and samples the animation; the one without a
    // time, used further down, is static and reads the pose alone. The travel is 1 after one
    // second and 0.5 after half a second, and the second call manages without a skeleton.
    walk->GetRootTransform(pose, &skeleton, 1.0f, t, q);
    EXPECT_NEAR(t.y, 1.0f, 1e-5f);
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
    walk->GetRootTransform(pose, nullptr, 0.5f, t, q);
    EXPECT_NEAR(t.y, 0.5f, 1e-5f);
    // Writing the root and reading it back needs no animation. The values differ from what the
    // walk produces, so the read must come from the pose.
    Animation::SetRootTransform(pose, &skeleton, COORD3{1, 2, 3}, COORD4{0, 0, 1, 0});
    Animation::GetRootTransform(pose, &skeleton, t, q);
    EXPECT_EQ(t.z, 3.0f);
    EXPECT_EQ(q.z, 1.0f);

    // A one-frame animation lasts half a frame.
    BankWriter w;
    // Counting up to the last frame would give (1 - 1) / 30, a length of zero. The expected value
    // is half a frame instead, 0.5 / 30 = 1 / 60.
    w.add_animation(1, Clip(w, 1));
    w.add_animation(2, std::nullopt); // refused: no map
    ASSERT_TRUE(LoadLevelBank(w.finish().image));
    // Loading a bank leaves existing handles alive but takes away their animation, so a handle
    // kept across a load must have GetFnAnim checked before use.
    EXPECT_EQ(walk->GetFnAnim(), nullptr) << "the old level's handles lost their animations";
    EXPECT_FLOAT_EQ(Animation::Alloc(1, nullptr)->GetDuration(), 1.0f / 60.0f);
    // An id that is in the map yields a handle even when its animation is refused. A non-null
    // pointer therefore does not mean there is something to play; such a handle reports a duration
    // of 0.
    AnimPtr refused = Animation::Alloc(2, nullptr);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->GetFnAnim(), nullptr);
    EXPECT_EQ(refused->GetDuration(), 0.0f);
    // A marker value: evaluating a handle without an animation must leave the pose as it was.
    pose[9] = 123.0f;
    refused->EvalSQT(&skeleton, 0.5f, pose, nullptr);
    EXPECT_EQ(pose[9], 123.0f);
}

TEST_F(Animations, ABankThatDoesNotLinkLeavesTheLevelWithoutAnimations) {
    // A good bank is loaded first so that a failing load has something to clear: the level bank,
    // the id map and the animation of the handle held here.
    ASSERT_TRUE(LoadLevelBank(tools::anim::SampleBank().image));
    AnimPtr held = Animation::Alloc(tools::anim::kSampleAnimationId, nullptr);
    ASSERT_TRUE(held);

    tools::modelobject::ObjectWriter noBank;
    // This object links properly but defines only a symbol called "thing", so the search for the
    // bank symbol is what fails.
    noBank.Define("Thing", "thing", noBank.AddSection(".data", std::vector<u8>(16)), 0, 4);
    tools::anim::BankImage badRecord = BankWriter().finish();
    // The count is stored big-endian inside an otherwise empty bank. The object around it still
    // links and names its bank, so the refusal comes from checking the bank's contents.
    store_be_u32(badRecord.image.bytes.data() + BankWriter::kCount, 1000); // arrays past the image
    // Each case gets one stage further than the one before: linking, finding the symbol, checking
    // the bank. The message tells which stage stopped it.
    const struct {
        const char* what;
        std::vector<u8> object;
        const char* said;
    } cases[] = {
        {"not an object", std::vector<u8>(96, 0xAB), "does not link"},
        {"no bank symbol", noBank.Write(), "holds no \"AnimationBank\""},
        {"a refused bank", tools::anim::WriteBankObject(badRecord.image), "was refused"},
    };
    Prism::gPrintVerboseness = -1; // the loader's own report of the object it refuses
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the messages of earlier cases, so that the count of 1 below belongs to this case
        // alone.
        TakeMessages();
        EXPECT_FALSE(LoadLevelBank(c.object));
        EXPECT_EQ(Said(c.said), 1u) << loadertest::reports();
        EXPECT_EQ(Animation::GetLevelBank(), nullptr);
        EXPECT_TRUE(Animation::GetIdMap().empty());
        EXPECT_FALSE(Animation::Alloc(tools::anim::kSampleAnimationId, nullptr));
        EXPECT_EQ(held->GetFnAnim(), nullptr);
    }
    EXPECT_FALSE(Animation::LoadLevelBank(nullptr, 0));
    // The level is a global, so it is put back for whatever runs next.
    Prism::gPrintVerboseness = 2;
}

TEST_F(Animations, TheFixupIndexesLevelOneOnesBankOnTheSampleDisc) {
    tools::level::write_sample_disc(dir);
    LoadLevelOneOne();
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    // Clears what the load itself printed; the count below then covers the fix-up alone.
    TakeMessages();
    Gameloop_LoadLevel_Fixup_Animation();
    EXPECT_EQ(Said("Animation: the level bank indexed 3 animations\n"), 1u) << loadertest::reports();
    AnimPtr walk = Animation::Alloc(tools::anim::kSampleAnimationId, nullptr);
    ASSERT_TRUE(walk);
    EXPECT_FLOAT_EQ(walk->GetDuration(), 1.0f);

    // The sample skeleton comes out of the level archive.
    auto data = Norv::Character::SkeletonData::Alloc(tools::anim::kSampleSkeletonFile);
    EXPECT_EQ(data->GetBoneCount(), 4);
    EXPECT_EQ(data->FindJoint("JO_gun"), 3);
    // The handle is let go before the level is reset, so it does not outlive the level its bank
    // came from.
    walk.Reset();
    TLT_Reset();
}

TEST_F(Animations, TheFixupEndsTheLoadOnADamagedBankNamingIt) {
    // The callback sees each file's name and bytes as the disc is written. Halving only anim.bnk
    // leaves the rest of the level loadable, and the failure can be pinned on the bank.
    tools::level::write_sample_disc(dir, [](const std::string& name, std::vector<uint8_t>& bytes) {
        if (name == "anim.bnk") bytes.resize(bytes.size() / 2);
    });
    LoadLevelOneOne();
    ASSERT_FALSE(TLT_Async_Failed()) << "the loader only places the bank: " << TLT_Async_FailureReason();
    Prism::gPrintVerboseness = -1; // the object loader's own report of the object it refuses
    // The load has succeeded up to here. The fix-up is the first to look inside the bank, and it
    // turns its refusal into a failed load whose reason names the file.
    Gameloop_LoadLevel_Fixup_Animation();
    Prism::gPrintVerboseness = 2;
    EXPECT_TRUE(TLT_Async_Failed());
    EXPECT_NE(std::string(TLT_Async_FailureReason()).find("ERROR: level file data\\1\\1_1\\anim.bnk refused"),
              std::string::npos)
        << TLT_Async_FailureReason();
    EXPECT_EQ(Animation::GetLevelBank(), nullptr);
    TLT_Reset();
}

// --- the pools -----------------------------------------------------------------------------------

TEST_F(Animations, PoolBlocksAreCutFromTheTopAndRestsBelow32AreHandedOutWhole) {
    // In a block map a negative size is a block in use and a positive one is free, listed from the
    // lowest address up. The payload starts 16 bytes into its block, which keeps it aligned to 16.
    AnimationPool big(4096);
    void* p = big.Alloc(20);
    EXPECT_EQ(big.BlockMap(), (std::vector<int>{4096 - 48, -48})) << "20 + 20 rounded up to 48, from the top";
    EXPECT_EQ(static_cast<u8*>(p), big.Start() + 4096 - 48 + 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);

    // The request needs 48 of the 64 bytes. The remaining 16 are below the limit of 32, so the
    // block takes all 64 and starts at the bottom of the pool. Nothing is left, and the next
    // request returns null even for one byte.
    AnimationPool whole(64);
    EXPECT_EQ(whole.Alloc(20), whole.Start() + 16);
    EXPECT_EQ(whole.BlockMap(), std::vector<int>{-64}) << "a rest of 16 goes with the block";
    EXPECT_TRUE(whole.FreeBlockSizes().empty());
    EXPECT_EQ(whole.Alloc(1), nullptr);
    whole.Free(whole.Start() + 16);
    EXPECT_EQ(whole.FreeBlockSizes(), std::vector<u32>{64});

    // Here the rest is 80 - 48 = 32, just enough to stay a block of its own. A request of 0 still
    // needs its 20 extra bytes, rounded up to 32, and so fits it exactly.
    AnimationPool split(80);
    split.Alloc(20);
    EXPECT_EQ(split.BlockMap(), (std::vector<int>{32, -48}));
    EXPECT_EQ(split.Alloc(0), split.Start() + 16) << "the rest of 32 serves a request of 0 whole";
    EXPECT_EQ(split.GetResetCount(), 0u);
}

TEST_F(Animations, FreedBlocksMergeWithTheFreeBlocksTheyTouch) {
    AnimationPool pool(256);
    u8* a = static_cast<u8*>(pool.Alloc(20)); // 208..255
    u8* b = static_cast<u8*>(pool.Alloc(20)); // 160..207
    u8* c = static_cast<u8*>(pool.Alloc(20)); // 112..159
    EXPECT_EQ(pool.BlockMap(), (std::vector<int>{112, -48, -48, -48}));
    pool.Free(c); // just above the free block
    EXPECT_EQ(pool.BlockMap(), (std::vector<int>{160, -48, -48}));
    // This block does not touch the free one at the bottom, because b lies between them; the pool
    // now has two free blocks.
    pool.Free(a);
    EXPECT_EQ(pool.FreeBlockSizes(), (std::vector<u32>{160, 48})) << "in address order";
    // Three bad frees inside the pool follow. Each is reported once and changes nothing, which the
    // merge afterwards relies on.
    TakeMessages();
    pool.Free(a);          // twice
    pool.Free(b + 4);      // not a payload
    pool.Free(pool.Start() + 16); // the free block's payload
    EXPECT_EQ(Said("is no block in use"), 3u);
    // The free block below ends at 160 and the one above starts at 208, so 160 + 48 + 48 makes the
    // pool whole again.
    pool.Free(b); // between two free blocks: all three merge
    EXPECT_EQ(pool.BlockMap(), std::vector<int>{256});
    EXPECT_EQ(pool.FreeBlockSizes(), std::vector<u32>{256});
    u8 outside[16];
    pool.Free(outside + 8); // outside: ignored without a word
    EXPECT_EQ(pool.BytesInUse(), 0u);
}

TEST_F(Animations, AFrameThatOverflowsIsCompactedByTheNextUpdate) {
    Animation::Allocator* allocator = Animation::GetAllocator();
    ASSERT_NE(allocator, nullptr);
    // The animation library takes its memory from this same allocator, which is why a handle's
    // animation can be looked for in the pools below.
    ASSERT_EQ(PrismAnim::MemoryPoolManager::gMemoryManager, allocator);
    // No handle may be alive when the allocator is reset, since its animation would lie in memory
    // that has just been given up.
    ASSERT_EQ(Animation::m_pHead, nullptr);
    allocator->Reset();
    ASSERT_TRUE(LoadLevelBank(tools::anim::SampleBank().image));

    std::vector<AnimPtr> handles;
    for (int i = 0; i < 8; ++i)
        handles.push_back(Animation::Alloc(tools::anim::kSampleAnimationId, nullptr));
    // Fill the main pool with blocks nobody gives back, then make more handles.
    while (!allocator->m_bOverflow)
        allocator->NewBlockAux(16);
    for (int i = 0; i < 8; ++i)
        handles.push_back(Animation::Alloc(tools::anim::kSampleAnimationId, nullptr));
    // Once the main pool has run out, new animations go to the overflow pool.
    EXPECT_TRUE(allocator->Overflow()->Contains(handles.back()->GetFnAnim()));
    // A request as large as the whole overflow pool cannot fit beside a block's own overhead, so
    // it falls through to the heap. It is given back through the same allocator.
    void* heap = allocator->NewBlockAux(Animation::Allocator::kOverflowPoolBytes);
    ASSERT_NE(heap, nullptr);
    EXPECT_FALSE(allocator->Main()->Contains(heap) || allocator->Overflow()->Contains(heap));
    allocator->DeleteBlockAux(heap);

    // The reset above may already have been counted, so the test compares against the count taken
    // here.
    const u32 resets = allocator->Main()->GetResetCount();
    // Compaction resets the main pool once and puts the handles' animations back into it. The
    // filler blocks vanish with the reset, which makes room for all sixteen. Animations may have
    // moved, so pointers from GetFnAnim must be fetched again afterwards.
    Animation::Update();
    EXPECT_FALSE(allocator->m_bOverflow);
    EXPECT_FALSE(allocator->m_bCompacting);
    EXPECT_EQ(allocator->Main()->GetResetCount(), resets + 1);
    EXPECT_EQ(allocator->Overflow()->BytesInUse(), 0u);
    for (const AnimPtr& h : handles) {
        ASSERT_NE(h->GetFnAnim(), nullptr);
        EXPECT_TRUE(allocator->Main()->Contains(h->GetFnAnim()));
        EXPECT_FLOAT_EQ(h->GetDuration(), 1.0f);
    }
    // Packed from the top down: every block in use lies above the one free block.
    const std::vector<int> map = allocator->Main()->BlockMap();
    // A single entry would mean a pool wholly free or wholly used, and the loop below would check
    // nothing.
    ASSERT_GT(map.size(), 1u);
    EXPECT_GT(map[0], 0);
    for (size_t i = 1; i < map.size(); ++i)
        EXPECT_LT(map[i], 0) << i;

    Animation::Update(); // nothing spilled: nothing happens
    EXPECT_EQ(allocator->Main()->GetResetCount(), resets + 1);
    // Dropping the handles returns their blocks. Reaching zero also shows that none of the filler
    // blocks survived the compaction.
    handles.clear();
    EXPECT_EQ(allocator->Main()->BytesInUse(), 0u);
}

} // namespace
