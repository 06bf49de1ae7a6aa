// Delta-compressed maps: layouts, frame lookup, lengths, quaternion rules and the bank's check of
// all five forms.

#include "lib/prismanim/quaternion.h"
#include "tests/anim/delta_fixture.h"

#include <cmath>

using namespace anim_test;
using namespace tools::anim;

namespace {

class DeltaDataTest : public AnimTest {};

DeltaHead Head(u32 frames, u32 elements, u32 constants, u32 keyShift) {
    DeltaHead h;
    h.numFrames = frames;
    h.numElements = elements;
    h.numConst = constants;
    h.keyShift = keyShift;
    h.shift = keyShift & 63;
    return h;
}

TEST(DeltaLayout, BlocksPartialBlockAndConstantsLieWhereTheFormPlacesThem) {
    const DeltaFormat& qfast = *GetDeltaFormat(AnimTypeId::DeltaQFast);
    DeltaLayout l;
    // Three bones, four frames per block, ten frames: blocks of 45 bytes padded to 46, two of them
    // and a partial block of two frames (27 bytes); the constants follow at once.
    ASSERT_TRUE(ComputeDeltaLayout(qfast, Head(10, 3, 2, 2), 0, l));
    EXPECT_EQ(l.dataStart, 18u + 16u * 3);
    EXPECT_EQ(l.blockBytes, 46u);
    EXPECT_EQ(l.fullBlocks, 2u);
    EXPECT_EQ(l.partialFrames, 2u);
    EXPECT_EQ(l.constIndices - l.dataStart, 119u);
    EXPECT_EQ(l.constValues - l.dataStart, 122u); // two bone numbers, then the next even address
    EXPECT_EQ(l.end - l.constValues, 12u);

    // Shift 0: every frame a key, blocks of E x K rounded up to even.
    const DeltaFormat& single = *GetDeltaFormat(AnimTypeId::DeltaSingleQ);
    ASSERT_TRUE(ComputeDeltaLayout(single, Head(5, 3, 0, 0), 0, l));
    EXPECT_EQ(l.blockBytes, 6u);
    ASSERT_TRUE(ComputeDeltaLayout(qfast, Head(5, 3, 1, 0x40), 0, l)); // only the low 6 bits count
    EXPECT_EQ(l.blockBytes, 18u);
    EXPECT_EQ(l.constIndices - l.dataStart, 90u);

    // A frame count that is a multiple of the block: no partial block; an odd block's padding
    // comes before the constants.
    ASSERT_TRUE(ComputeDeltaLayout(single, Head(8, 3, 0, 2), 0, l));
    EXPECT_EQ(l.blockBytes, 16u); // 3 x (2 + 3) = 15, padded
    EXPECT_EQ(l.partialFrames, 0u);
    EXPECT_EQ(l.dataEnd - l.dataStart, 32u);

    // Float forms: indices at an even address, values at a multiple of 4, counted from the map's
    // address.
    const DeltaFormat& f1 = *GetDeltaFormat(AnimTypeId::DeltaF1);
    ASSERT_TRUE(ComputeDeltaLayout(f1, Head(2, 1, 3, 2), 0, l)); // a partial block of 3 bytes
    EXPECT_EQ(l.dataStart, 32u);
    EXPECT_EQ(l.dataEnd, 35u);
    EXPECT_EQ(l.constIndices, 36u);
    EXPECT_EQ(l.constValues, 44u);
    ASSERT_TRUE(ComputeDeltaLayout(f1, Head(2, 1, 3, 2), 1, l)); // the map at an odd address
    EXPECT_EQ(l.constIndices, 35u);
    EXPECT_EQ(l.constValues, 43u);

    EXPECT_FALSE(ComputeDeltaLayout(qfast, Head(10, 3, 0, 17), 0, l));
}

TEST(DeltaLayout, TheWriterPlacesWhatTheLayoutSays) {
    const DeltaMapData d = ZeroDeltaData(AnimTypeId::DeltaQFast, 3, 10, 2, 2, false);
    ImageWriter w;
    w.out().put_fill(3); // the tables before the map start at an odd offset
    const DeltaMapOffsets o = WriteDeltaMap(w, d);
    EXPECT_EQ(o.map % 4, 0u);
    EXPECT_EQ(o.dataStart - o.map, 66u);
    EXPECT_EQ(o.constIndices - o.dataStart, 119u);
    EXPECT_EQ(o.constValues - o.dataStart, 122u);
    EXPECT_EQ(o.end, w.size());
}

// Big-endian tick tables.
std::vector<u8> Ticks(std::initializer_list<u16> ticks) {
    std::vector<u8> out;
    for (u16 t : ticks) {
        out.push_back(u8(t >> 8));
        out.push_back(u8(t));
    }
    return out;
}

TEST(DeltaFrameLookup, FramesFractionsAndHolds) {
    struct Case {
        float t;
        int frame;
        float frac;
        bool interpolate;
    };
    // Without a table: frame = the time truncated; past the last frame it holds.
    const Case plain[] = {{0.0f, 0, 0.0f, false},  {2.0f, 2, 0.0f, false}, {2.25f, 2, 0.25f, true},
                          {8.5f, 8, 0.5f, true},   {9.0f, 9, 0.0f, false}, {9.5f, 9, 0.0f, false},
                          {1e30f, 9, 0.0f, false}, {INFINITY, 9, 0.0f, false}};
    for (const Case& c : plain) {
        const DeltaTime at = FindDeltaFrame(c.t, 10, nullptr, -1);
        EXPECT_EQ(at.frame, c.frame) << c.t;
        EXPECT_EQ(at.interpolate, c.interpolate) << c.t;
        if (c.interpolate) {
            EXPECT_FLOAT_EQ(at.frac, c.frac) << c.t;
        }
    }

    // With a table (frames at ticks 0, 5, 8, 20): before the first key time frame 0 and t / 5; on a
    // key time no interpolation; past the last one the last frame.
    const std::vector<u8> table = Ticks({5, 8, 20});
    const Case keyed[] = {{3.0f, 0, 0.6f, true},    {5.0f, 1, 0.0f, false},   {6.5f, 1, 0.5f, true},
                          {8.0f, 2, 0.0f, false},   {14.0f, 2, 0.5f, true},   {20.0f, 3, 0.0f, false},
                          {25.0f, 3, 0.0f, false},  {70000.0f, 3, 0.0f, false}, {4.999f, 0, 0.9998f, true}};
    for (int cached : {-1, 0, 1, 2, 3}) {
        for (const Case& c : keyed) {
            const DeltaTime at = FindDeltaFrame(c.t, 4, table.data(), cached);
            EXPECT_EQ(at.frame, c.frame) << c.t << " from " << cached;
            EXPECT_EQ(at.interpolate, c.interpolate) << c.t << " from " << cached;
            if (c.interpolate) {
                EXPECT_NEAR(at.frac, c.frac, 1e-5f) << c.t;
            }
        }
    }

    // Negative times and NaN give frame 0 exactly, with or without a table; one frame is always it.
    for (float t : {-0.5f, -3.0f, -INFINITY, NAN}) {
        for (const u8* ticks : {static_cast<const u8*>(nullptr), table.data()}) {
            const DeltaTime at = FindDeltaFrame(t, 4, ticks, 2);
            EXPECT_EQ(at.frame, 0);
            EXPECT_FALSE(at.interpolate);
        }
    }
    EXPECT_EQ(FindDeltaFrame(7.5f, 1, table.data(), -1).frame, 0);
    EXPECT_FALSE(FindDeltaFrame(0.5f, 1, nullptr, -1).interpolate);
}

TEST(DeltaFrameLookup, LengthsCountTheLastKeyTime) {
    const DeltaFormat& q = *GetDeltaFormat(AnimTypeId::DeltaQ);
    const DeltaFormat& f3 = *GetDeltaFormat(AnimTypeId::DeltaF3);
    const std::vector<u8> table = Ticks({5, 8, 20});
    EXPECT_EQ(GetDeltaLength(q, 10, nullptr), 10.0f);
    EXPECT_EQ(GetDeltaLength(q, 4, table.data()), 21.0f);
    const std::vector<u8> last = Ticks({1, 65535});
    EXPECT_EQ(GetDeltaLength(q, 3, last.data()), 65536.0f);
    EXPECT_EQ(GetDeltaLength(f3, 3, last.data()), 0.0f); // the float forms sum in 16 bits
    // One frame: the table has no entry to read.
    EXPECT_EQ(GetDeltaLength(q, 1, table.data()), 1.0f);
}

TEST(Quaternions, EulerComposesItsAxisRotationsInOrderWithTheHamiltonProduct) {
    const float ex = 0.7f, ey = -1.1f, ez = 2.3f;
    const COORD4 qx = QuatEuler(ex, 0, 0), qy = QuatEuler(0, ey, 0), qz = QuatEuler(0, 0, ez);
    EXPECT_NEAR(qx.x, std::sin(ex / 2), 1e-6f);
    EXPECT_NEAR(qx.w, std::cos(ex / 2), 1e-6f);
    EXPECT_NEAR(qz.z, std::sin(ez / 2), 1e-6f);
    // About x first, then y, then z: qz ⊗ qy ⊗ qx.
    const COORD4 composed = QuatMul(qz, QuatMul(qy, qx));
    const COORD4 euler = QuatEuler(ex, ey, ez);
    EXPECT_NEAR(composed.x, euler.x, 1e-6f);
    EXPECT_NEAR(composed.y, euler.y, 1e-6f);
    EXPECT_NEAR(composed.z, euler.z, 1e-6f);
    EXPECT_NEAR(composed.w, euler.w, 1e-6f);
    // i ⊗ j = k.
    const COORD4 k = QuatMul({1, 0, 0, 0}, {0, 1, 0, 0});
    EXPECT_EQ(k.z, 1.0f);
    EXPECT_EQ(k.w, 0.0f);
    COORD4 n{3, 0, 4, 0};
    QuatNormalise(n);
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
}

// --- the bank's check --------------------------------------------------------------------------

constexpr u16 kAllForms[] = {AnimTypeId::DeltaQ, AnimTypeId::DeltaQFast, AnimTypeId::DeltaSingleQ, AnimTypeId::DeltaF3,
                             AnimTypeId::DeltaF1};

TEST_F(DeltaDataTest, WellFormedMapsOfEveryFormAreAccepted) {
    for (u16 kind : kAllForms) {
        for (u8 shift : {0, 2, 16}) {
            for (bool keyTimes : {false, true}) {
                for (int elements : {0, 3}) {
                    SCOPED_TRACE(testing::Message() << "kind " << kind << " shift " << int(shift) << " times "
                                                    << keyTimes << " elements " << elements);
                    DeltaMapInBank m(ZeroDeltaData(kind, elements, 10, shift, 2, keyTimes));
                    ASSERT_NE(m.m_bank->bank(), nullptr);
                    EXPECT_NE(m.map(), nullptr);
                    EXPECT_EQ(TakePrinted(), "");
                }
            }
        }
        DeltaMapInBank one(ZeroDeltaData(kind, 2, 1, 3, 1, true)); // one frame, an empty table
        EXPECT_NE(one.map(), nullptr);
    }
}

TEST_F(DeltaDataTest, RotationMapsFindTheirConstantBones) {
    // Three bones, four frames per block, ten frames: the bone numbers 119 bytes after the data
    // start, the keys at the next even address.
    DeltaMapInBank fast(ZeroDeltaData(AnimTypeId::DeltaQFast, 3, 10, 2, 3, false));
    const DeltaQFast* qfast = DeltaQFast::From(fast.map());
    ASSERT_NE(qfast, nullptr);
    EXPECT_EQ(qfast->GetConstBoneIdx() - fast.bytes(), 18 + 16 * 3 + 119);
    EXPECT_EQ(qfast->GetConstPhysical() - fast.bytes(), 18 + 16 * 3 + 122);
    EXPECT_EQ(DeltaQ::From(fast.map()), nullptr);

    DeltaMapInBank plain(ZeroDeltaData(AnimTypeId::DeltaQ, 3, 8, 2, 1, true)); // two full blocks
    const DeltaQ* q = DeltaQ::From(plain.map());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetConstBoneIdx() - plain.bytes(), 18 + 12 * 3 + 2 * 46);
    EXPECT_EQ(q->GetConstPhysical() - plain.bytes(), 18 + 12 * 3 + 2 * 46 + 2);
    EXPECT_EQ(DeltaQFast::From(plain.map()), nullptr);
    EXPECT_EQ(DeltaQ::From(nullptr), nullptr);
}

TEST_F(DeltaDataTest, EveryBrokenFieldIsRefusedWithItsName) {
    int refused = 0;
    for (u16 kind : kAllForms) {
        const DeltaMapData data = ZeroDeltaData(kind, 3, 11, 2, 2, true);
        for (DeltaBreak broken : kDeltaBreaks) {
            if (!DeltaBreakApplies(data, broken)) { // constants, which DeltaSingleQ has none of
                EXPECT_EQ(kind, AnimTypeId::DeltaSingleQ) << DeltaBreakName(broken);
                continue;
            }
            SCOPED_TRACE(testing::Message() << "kind " << kind << ": " << DeltaBreakName(broken));
            DeltaMapInBank m(data, broken);
            ASSERT_NE(m.m_bank->bank(), nullptr); // the bank stands, the entry is refused
            EXPECT_EQ(m.map(), nullptr);
            EXPECT_EQ(MemoryPoolManager::gMemoryManager->NewFnAnimAux(
                          reinterpret_cast<const AnimMemoryMap*>(m.m_bank.get()->image().data() + m.written.map.map)),
                      nullptr);
            const std::string printed = TakePrinted();
            EXPECT_NE(printed.find(DeltaBreakField(data, broken)), std::string::npos) << printed;
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}

TEST_F(DeltaDataTest, EncodedMapsBrokenAnyWayAreRefused) {
    RotationTrackPlan plan;
    plan.frames = 13;
    const RotationTracks tracks = MakeRotationTracks(plan);
    for (u16 kind : {AnimTypeId::DeltaQ, AnimTypeId::DeltaQFast, AnimTypeId::DeltaSingleQ}) {
        const EncodedDeltaMap encoded = EncodeRotationMap(kind, tracks, {2, true, 5});
        DeltaMapInBank good(encoded.data);
        EXPECT_NE(good.map(), nullptr);
        for (DeltaBreak broken : kDeltaBreaks) {
            if (!DeltaBreakApplies(encoded.data, broken)) continue;
            DeltaMapInBank m(encoded.data, broken);
            EXPECT_EQ(m.map(), nullptr) << kind << ": " << DeltaBreakName(broken);
        }
    }
    for (u16 kind : {AnimTypeId::DeltaF3, AnimTypeId::DeltaF1}) {
        FloatTrackPlan floats;
        floats.width = kind == AnimTypeId::DeltaF3 ? 3 : 1;
        floats.frames = 13;
        const EncodedDeltaMap encoded = EncodeFloatMap(kind, MakeFloatTracks(floats), {2, true, 5});
        DeltaMapInBank good(encoded.data);
        EXPECT_NE(good.map(), nullptr);
        for (DeltaBreak broken : kDeltaBreaks) {
            DeltaMapInBank m(encoded.data, broken);
            EXPECT_EQ(m.map(), nullptr) << kind << ": " << DeltaBreakName(broken);
        }
    }
    TakePrinted();
}

TEST_F(DeltaDataTest, SizesOfHugeCountsDoNotWrap) {
    // 255 bones of 65535 frames in blocks of 2^16 frames: about 50 MB of blocks, checked in 64 bits.
    DeltaMapData d = ZeroDeltaData(AnimTypeId::DeltaQFast, 1, 1, 16, 0, false);
    d.indices.assign(255, 1);
    d.physical.assign(255 * 16, 0);
    d.frames = {std::vector<u8>(255 * 6, 0)};
    DeltaMapInBank m(d, DeltaBreak::None);
    ASSERT_NE(m.map(), nullptr);
    // Now claim every frame: the blocks run far past the image.
    DeltaBank big = WriteDeltaBank(d);
    store_be_u16(big.bank.image.bytes.data() + big.map.map + 4, 65535);
    LoadedBank bank(big.bank.image);
    ASSERT_NE(bank.bank(), nullptr);
    EXPECT_EQ(bank->GetMap(0), nullptr);
    EXPECT_NE(TakePrinted().find("blocks"), std::string::npos);
}

} // namespace
