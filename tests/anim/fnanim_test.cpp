// Bone masks, animated-bone reports, attribute blocks and the FnAnim defaults.

#include "tests/anim/anim_fixture.h"

using namespace anim_test;

namespace {

// Checks bone masks as sets of 256 bits, the bone report an animation writes into one, what a bare
// FnAnim answers, and attribute lookup in a written block. Masks are compared whole, so a stray
// bit in either direction fails a test. The bone report runs the full path: a writer builds a
// bank, the bank makes the animation, and the memory manager takes it back.
TEST(BoneMask, ComplementAndEqualityCoverAllBits) {
    BoneMask none(false);
    BoneMask all(true);
    EXPECT_TRUE(~none == all);
    EXPECT_TRUE(~all == none);
    for (int bone : {0, 31, 32, 84, 255})
        EXPECT_TRUE(all.Test(bone)) << bone;

    BoneMask a(false), b(false);
    a.SetBone(3, true);
    b.SetBone(3, true);
    b.SetBone(255, true); // differs only in the last bit
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(~a == ~b);
    b.SetBone(255, false);
    EXPECT_TRUE(a == b);

    BoneMask copy(a);
    copy.SetAll(true);
    EXPECT_TRUE(copy == all);
    EXPECT_TRUE(a.Test(3));
    EXPECT_FALSE(a.Test(4));
}

TEST(BoneMask, BonesOutsideTheMaskRangeAreNeverIn) {
    BoneMask m(false);
    // Writes outside 0..255 are dropped. If 256 wrapped round to bone 0, the comparison with an
    // empty mask below would fail.
    m.SetBone(256, true);
    m.SetBone(-1, true);
    EXPECT_TRUE(m == BoneMask(false));
    EXPECT_FALSE(BoneMask(true).Test(256));
    EXPECT_FALSE(BoneMask(true).Test(-1));
    // A null mask means no filter, so bone 200 is in; an empty mask is a filter that lets nothing
    // through.
    EXPECT_TRUE(InMask(nullptr, 200));
    EXPECT_FALSE(InMask(&m, 0));
}

class FnAnimTest : public AnimTest {};

TEST_F(FnAnimTest, AnimatedBonesAreCountedOnceWithTheirRange) {
    KindSwap kind(15, TestChannelOps(15));
    tools::anim::BankWriter w;
    // Bone 3 is listed twice, so a count of 2 shows that bones are counted and not channel
    // entries.
    w.add_animation(1, WriteTestChannel(w, 15, {3, 7, 3}));
    LoadedBank bank(w.finish().image);
    FnAnim* anim = bank->NewFnAnim(0);
    ASSERT_NE(anim, nullptr);

    BoneMask mask(true); // cleared first
    // The starting values are junk on purpose: this call starts over, while the Aux form further
    // down builds on what it is given.
    int count = 99, lowest = -1, highest = -1;
    EXPECT_TRUE(anim->GetAnimatedBones(&mask, count, lowest, highest));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(lowest, 3);
    EXPECT_EQ(highest, 7);
    BoneMask expected(false);
    expected.SetBone(3, true);
    expected.SetBone(7, true);
    EXPECT_TRUE(mask == expected);

    // Aux adds to what is there: bone 7 is known already, bone 3 lowers the range.
    BoneMask more(false);
    more.SetBone(7, true);
    // Count and range must already describe the mask passed in, here one bone spanning 7..7,
    // because Aux only adjusts them for bones it newly sets.
    count = 1;
    lowest = highest = 7;
    EXPECT_TRUE(anim->GetAnimatedBonesAux(&more, count, lowest, highest));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(lowest, 3);
    EXPECT_EQ(highest, 7);
    MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);
}

TEST_F(FnAnimTest, TheBaseProducesNothing) {
    struct Plain : FnAnim {
        Plain() : FnAnim(AnimTypeId::Graft) {}
    } plain;
    float f = 5.0f;
    BoneMask mask(true);
    int count = 4, lowest = 1, highest = 2;
    EXPECT_FALSE(plain.GetLength(f));
    EXPECT_EQ(f, 5.0f);
    // One float is enough as a pose buffer only because the base writes nothing.
    EXPECT_FALSE(plain.EvalSQT(0.0f, &f, nullptr));
    EXPECT_FALSE(plain.GetAnimatedBones(&mask, count, lowest, highest));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(plain.GetAttributes(), nullptr);
    EXPECT_EQ(plain.GetPhaseChan(), nullptr);
    EXPECT_EQ(plain.GetTargetCheckSum(), 0);
    EXPECT_EQ(plain.GetType(), AnimTypeId::Graft);
    EXPECT_EQ(FnAnim::gReverseDeltaSumEnabled, 1);
}

TEST_F(FnAnimTest, AttributesAreFoundByBinarySearch) {
    tools::anim::BankWriter w;
    // Ids go in ascending order, as the binary search needs. The value under id 1 also carries the
    // frame rate in its top byte: 0x1E is the 30 expected below.
    const size_t block = w.add_attributes({{1, 0x1E000000u}, {4, 44}, {9, 99}, {300, 7}});
    const size_t empty = w.add_attributes({});
    tools::anim::PlacedImage image(w.finish().image);
    const auto* attributes = reinterpret_cast<const AttributeBlock*>(image.data() + block);
    EXPECT_EQ(attributes->GetCount(), 4u);
    u32 value = 12345;
    for (auto [id, expected] : {std::pair<u16, u32>{1, 0x1E000000u}, {4, 44}, {9, 99}, {300, 7}}) {
        EXPECT_TRUE(attributes->GetAttribute(id, value)) << id;
        EXPECT_EQ(value, expected);
    }
    value = 12345;
    // These ids fall before the first entry, between neighbours and past the last; a failed lookup
    // must leave the value alone.
    for (u16 id : {0, 2, 5, 10, 301, 0xFFFF})
        EXPECT_FALSE(attributes->GetAttribute(id, value)) << id;
    EXPECT_EQ(value, 12345u);
    EXPECT_EQ(AttributeBlock::GetFrameRate(attributes), 30);
    const auto* none = reinterpret_cast<const AttributeBlock*>(image.data() + empty);
    EXPECT_FALSE(none->GetAttribute(1, value));
    EXPECT_EQ(AttributeBlock::GetFrameRate(none), 0);
    EXPECT_EQ(AttributeBlock::GetFrameRate(nullptr), 0);
}

} // namespace
