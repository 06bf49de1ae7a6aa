// The run and turn blenders over locomotion cycles from tools/anim, with the test as their owner.

#include "lib/prismanim/animprint.h"
#include "lib/prismanim/containers.h"
#include "lib/prismanim/locomotion.h"
#include "tests/anim/channel_fixture.h"
#include "tools/anim/locomotion_writer.h"
#include "tools/anim/skeleton_writer.h"

#include <gmock/gmock.h>

#include <cmath>
#include <map>

namespace anim_test {
namespace {

using namespace tools::anim;
using ::testing::HasSubstr;
using ::testing::Not;
using PrismAnim::COORD4;

// Drives the run blender, which mixes two neighbouring cycles of a series, and the turn blender,
// which mixes two run blenders, through weight changes, poses, velocities and refusals. Plans
// describes the cycles, Series writes them into the bank and keeps their maps, and after Load the
// maps can be resolved and handed to MakeRun; MakeTurn then joins finished run blenders. Both
// makers acquire the scratch buffer that evaluation needs. Blenders are recorded in a shared list,
// so a test that deletes one by hand also takes it off that list.
constexpr int kBones = 2;
constexpr float kDegrees = 180.0f / 3.14159265f;

// A manager over the default one that counts the animations made from maps, by kind, and the
// deletions.
class MapCountingManager : public MemoryPoolManager {
public:
    using MemoryPoolManager::NewFnAnimAux;
    // Only creation from a map is counted. The blenders themselves are made by kind, so these
    // numbers show just the animations a blender creates for its cycles.
    FnAnim* NewFnAnimAux(const AnimMemoryMap* map) override {
        ++made[map->GetType()];
        return MemoryPoolManager::NewFnAnimAux(map);
    }
    void DeleteFnAnimAux(FnAnim* anim) override {
        // The type is read before the base call, since the animation is destroyed by it. Null is
        // passed on but not counted.
        if (anim) ++deleted[anim->GetType()];
        MemoryPoolManager::DeleteFnAnimAux(anim);
    }
    std::map<int, int> made, deleted;
};

// A pose of two bone records laid end to end. Within a record the rotation sits at floats 4..7 and
// the translation starts at 8, so Bone1X is the second bone's x translation.
struct Pose2 {
    float f[kBones * SQT_FLOATS] = {};
    const float* Root() const { return f; }
    float Bone1X() const { return f[SQT_FLOATS + 8]; }
};

// The yaw of a rotation about the vertical, in degrees.
float YawOf(const COORD4& q) {
    // A turn by an angle about y has y = sin(half) and w = cos(half), so the arctangent gives half
    // the angle. For 30° it finds 15°, which is doubled.
    return 2.0f * std::atan2(q.y, q.w) * kDegrees;
}

// The ground direction of a pose's root as an angle from +z toward +x, in degrees.
float FacingDegrees(const float* sqt) {
    float facing[2];
    FnLocomotionBlender::FacingOf({sqt[4], sqt[5], sqt[6], sqt[7]}, facing);
    // The facing is stored as (x, z). Passing x first makes +z the zero angle and +x 90°.
    return std::atan2(facing[0], facing[1]) * kDegrees;
}

class LocomotionTest : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        SkeletonPlan plan;
        plan.bones.resize(kBones);
        plan.bones[1].parent = 0;
        plan.bones[1].mirror = 1;
        image = std::make_unique<PlacedImage>(write_skeleton(plan));
        ASSERT_TRUE(skeleton.Load(image->view(), 0, "walker"));
    }
    void TearDown() override {
        // The counting manager is a member of this fixture, so the global pointer must leave it
        // before the fixture is destroyed.
        if (MemoryPoolManager::gMemoryManager == &counting)
            MemoryPoolManager::gMemoryManager = MemoryPoolManager::gDefaultMemoryManager;
        SetDebugPrint(false);
        ChannelTest::TearDown();
    }

    // Cycles with halves 4, 6, 8 (ids 0, 1, 2), turning and moving as asked.
    static std::vector<LocomotionCyclePlan> Plans(float turn = 0.0f, bool velocity = false) {
        std::vector<LocomotionCyclePlan> plans;
        for (u16 i = 0; i < 3; ++i) {
            LocomotionCyclePlan p;
            p.id = i;
            // Half cycles of different length make each pair's frequency distinct: index 2 gives 4
            // + 2 * 2 = 8 frames, a full cycle of 16.
            p.halfCycle = u16(4 + 2 * i);
            p.turnDegrees = turn;
            if (velocity) p.velocity = std::array<float, 2>{float(i), 1.0f};
            plans.push_back(p);
        }
        return plans;
    }

    // Writes the cycles into the bank (call before Load).
    void Series(const std::vector<LocomotionCyclePlan>& plans) {
        for (const LocomotionCyclePlan& plan : plans) {
            const LocomotionCycleMaps m = WriteLocomotionCycle(w, plan);
            // Cycle and velocity become animations of their own in the bank. The maps are kept in
            // series order, so an index into them is also the cycle's index in a blender.
            Add(m.cycle);
            if (m.velocity) Add(*m.velocity);
            maps.push_back(m);
        }
    }

    // An array of the maps `pick` chooses, from the pool.
    template <typename Pick> FnRunBlender::MapArray* MapArray(s32 count, Pick pick) {
        // The block is sized at four bytes an entry. The element type has to stay that wide, or
        // the loop would write past the end.
        auto* array = static_cast<FnRunBlender::MapArray*>(MemoryPoolManager::gMemoryManager->NewBlockAux(4 * u32(count)));
        for (s32 i = 0; i < count; ++i)
            array[i] = pick(maps[size_t(i)]);
        return array;
    }

    // A run blender over the first `count` cycles of the series, its owner's scratch buffer
    // acquired (unless asked not to).
    FnRunBlender* MakeRun(s32 count = -1, bool velocities = true, bool acquire = true) {
        // A negative count takes the whole series, while 0 is kept as it is and gives a blender
        // without cycles.
        if (count < 0) count = s32(maps.size());
        auto* run = static_cast<FnRunBlender*>(MemoryPoolManager::gMemoryManager->NewFnAnimAux(AnimTypeId::RunBlender));
        if (!run) return nullptr;
        made.push_back(run);
        // The first cycle decides for the whole series, so a test must give velocities to all its
        // cycles or to none.
        const bool haveVelocity = velocities && !maps.empty() && maps[0].velocity;
        run->SetCycles(MapArray(count, [&](const LocomotionCycleMaps& m) { return MapAt(m.cycle); }),
                       MapArray(count, [&](const LocomotionCycleMaps& m) { return MapAt(m.phase); }),
                       haveVelocity ? MapArray(count, [&](const LocomotionCycleMaps& m) { return MapAt(*m.velocity); })
                                    : nullptr,
                       count);
        run->SetSkeleton(&skeleton);
        // Acquired on the blender's behalf, with room for one whole pose. The blender releases one
        // user of the buffer when it is deleted, so each acquire here has its counterpart.
        if (acquire && count > 0) ScratchBuffer::GetScratchBuffer(0)->AcquireBuffer(kBones * SQT_FLOATS * 4);
        return run;
    }

    FnTurnBlender* MakeTurn(const std::vector<FnRunBlender*>& runs) {
        auto* turn = static_cast<FnTurnBlender*>(MemoryPoolManager::gMemoryManager->NewFnAnimAux(AnimTypeId::TurnBlender));
        if (!turn) return nullptr;
        made.push_back(turn);
        const s32 count = s32(runs.size());
        auto* array = static_cast<FnTurnBlender::BlenderArray*>(MemoryPoolManager::gMemoryManager->NewBlockAux(4 * u32(count)));
        for (s32 i = 0; i < count; ++i)
            array[i] = runs[size_t(i)];
        turn->SetRunBlenders(array, count);
        turn->SetSkeleton(&skeleton);
        // Turn blenders use buffer 1 and run blenders buffer 0, so a turn blender evaluating its
        // sources does not share their working space.
        if (count > 0) ScratchBuffer::GetScratchBuffer(1)->AcquireBuffer(kBones * SQT_FLOATS * 4);
        return turn;
    }

    // The cast holds for the sources of a run blender, which are compound channels; do not pass a
    // turn blender's sources. Null comes back as null, as for the second source of a single cycle.
    const AnimMemoryMap* MapOf(FnAnim* anim) {
        return anim ? static_cast<FnCompoundChannel*>(anim)->GetAnimMemoryMap() : nullptr;
    }

    // Declared before the skeleton, and so destroyed after it, because the skeleton is loaded from
    // this image's view.
    std::unique_ptr<PlacedImage> image;
    Skeleton skeleton;
    std::vector<LocomotionCycleMaps> maps;
    MapCountingManager counting;
};

// F x (last time + time offset): the phase every weight change keeps.
float PhaseClock(const FnLocomotionBlender& b) {
    return b.GetFrequency() * (b.GetLastTime() + b.GetTimeOffset());
}

TEST(LocomotionCycle, CyclesWrapAndCountAndAPeriodOfNoLengthClamps) {
    struct Case {
        float t, b, e;
        float time;
        int index;
    };
    // The time wraps into the range and the index counts whole cycles by magnitude: 17 in 0..8 is
    // 1 in cycle 2, and -11 is 5 with index 1. An empty range 2..2 pins the time to 2 with index
    // 0. The huge time is a multiple of 8, so it wraps to 0, and its index is capped at 1 << 30.
    for (const Case& c : {Case{3, 0, 8, 3, 0}, Case{8, 0, 8, 0, 1}, Case{10, 0, 8, 2, 1}, Case{17, 0, 8, 1, 2},
                          Case{-3, 0, 8, 5, 0}, Case{-11, 0, 8, 5, 1}, Case{5, 2, 2, 2, 0}, Case{-1, 2, 2, 2, 0},
                          Case{1e30f, 0, 8, 0, 1 << 30}}) {
        EXPECT_FLOAT_EQ(FnLocomotionBlender::CycleTime(c.t, c.b, c.e), c.time) << c.t << " in " << c.b << ".." << c.e;
        EXPECT_EQ(FnLocomotionBlender::ComputeCycleIdx(c.t, c.b, c.e), c.index) << c.t << " in " << c.b << ".." << c.e;
    }
}

TEST_F(LocomotionTest, AWeightPicksThePairAndAnUnclampedMix) {
    Series(Plans());
    ASSERT_NE(Load(), nullptr);
    FnRunBlender* run = MakeRun();
    ASSERT_NE(run, nullptr);
    // Before the first weight no pair is chosen, and -100 marks that state.
    EXPECT_EQ(run->GetCurrentPair(), -100);
    EXPECT_EQ(run->GetFrequency(), 1.0f);
    struct Case {
        float w;
        s32 pair;
        float mix;
    };
    // Three cycles give the pairs 0 and 1. The pair is clamped to these but the mix is not: weight
    // 7 stays on pair 1 with mix 7 - 1 = 6, and weight -2 on pair 0 with mix -2. A whole weight of
    // 1 begins the upper pair with mix 0.
    for (const Case& c : {Case{1.5f, 1, 0.5f}, Case{7.0f, 1, 6.0f}, Case{0.25f, 0, 0.25f}, Case{-2.0f, 0, -2.0f},
                          Case{1.0f, 1, 0.0f}}) {
        run->SetWeight(c.w);
        EXPECT_EQ(run->GetCurrentPair(), c.pair) << c.w;
        EXPECT_FLOAT_EQ(run->GetMix(), c.mix) << c.w;
        EXPECT_EQ(MapOf(run->GetSourceA()), MapAt(maps[size_t(c.pair)].cycle)) << c.w;
        EXPECT_EQ(MapOf(run->GetSourceB()), MapAt(maps[size_t(c.pair) + 1].cycle)) << c.w;
        const float halfA = float(4 + 2 * c.pair), halfB = halfA + 2.0f;
        EXPECT_EQ(run->GetHalfCycleA(), halfA);
        // Frequencies are mixed, not lengths: weight 1.5 gives 0.5/8 + 0.5/6, about 0.146. With an
        // extrapolated mix the result can turn negative, as weight 7 gives 6/8 - 5/6, about
        // -0.083.
        EXPECT_FLOAT_EQ(run->GetFrequency(), c.mix / halfB + (1.0f - c.mix) / halfA) << c.w;
    }
}

TEST_F(LocomotionTest, APairMovedByOneKeepsTheSharedCycleAndMakesOneAnimation) {
    Series(Plans(0.0f, true));
    ASSERT_NE(Load(), nullptr);
    MemoryPoolManager::gMemoryManager = &counting;
    FnRunBlender* run = MakeRun();
    ASSERT_NE(run, nullptr);
    const int compound = AnimTypeId::CompoundChannel, velocity = AnimTypeId::DeltaF1;

    run->SetWeight(0.5f);
    EXPECT_EQ(counting.made[compound], 2);
    EXPECT_EQ(counting.made[velocity], 2);
    FnAnim* second = run->GetSourceB();

    // Going from pair 0 to pair 1 moves cycle 1 from the second place to the first. Only cycle 2
    // is made and only cycle 0 deleted, each with its velocity.
    run->SetWeight(1.5f);
    EXPECT_EQ(counting.made[compound], 3);
    EXPECT_EQ(counting.made[velocity], 3);
    EXPECT_EQ(counting.deleted[compound], 1);
    EXPECT_EQ(counting.deleted[velocity], 1);
    EXPECT_EQ(run->GetSourceA(), second);
    EXPECT_EQ(MapOf(run->GetSourceB()), MapAt(maps[2].cycle));

    // The same in the other direction: cycle 1 moves back to second place, cycle 0 is made again
    // and cycle 2 goes.
    run->SetWeight(0.2f);
    EXPECT_EQ(counting.made[compound], 4);
    EXPECT_EQ(run->GetSourceB(), second);
    EXPECT_EQ(MapOf(run->GetSourceA()), MapAt(maps[0].cycle));
    EXPECT_EQ(counting.deleted[compound], 2);

    run->SetWeight(0.7f); // the same pair
    EXPECT_EQ(counting.made[compound], 4);

    // Deleting the blender deletes its four animations.
    counting.deleted.clear();
    // The list must forget the blender, as it is deleted by hand on the next line.
    made.clear();
    counting.DeleteFnAnimAux(run);
    EXPECT_EQ(counting.deleted[compound], 2);
    EXPECT_EQ(counting.deleted[velocity], 2);
}

TEST_F(LocomotionTest, WeightChangesKeepThePhaseContinuous) {
    Series(Plans());
    ASSERT_NE(Load(), nullptr);
    const std::vector<std::vector<float>> sequences = {
        {0.0f, 0.5f, 1.5f, 0.25f}, {1.9f, 0.1f, 7.0f, -3.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 2.0f}};
    for (const auto& weights : sequences) {
        FnRunBlender* run = MakeRun();
        ASSERT_NE(run, nullptr);
        float t = 0.3f;
        Pose2 pose;
        run->SetWeight(weights[0]);
        for (size_t i = 1; i < weights.size(); ++i) {
            // Evaluation records the last time, which is the moment the next weight change has to
            // hold the phase at.
            ASSERT_TRUE(run->EvalSQT(t, pose.f, nullptr));
            const float before = PhaseClock(*run);
            // The new frequency is made up for by the time offset. Starting at time 0.3 with
            // offset 0 and frequency 1/4 the clock reads 0.075; weight 0.5 changes the frequency
            // to 0.2083, so the offset must become 0.06 to read the same.
            run->SetWeight(weights[i]);
            EXPECT_NEAR(PhaseClock(*run), before, 1e-4f * std::fabs(before)) << "weight " << weights[i];
            t += 2.7f;
        }
    }
}

TEST_F(LocomotionTest, TheYawOfACurvedCycleIsCarriedPerCycleStep) {
    // Half cycle 4 at weight 0: the phase is the time, one cycle is 8 frames.
    struct Step {
        float t;
        float alignment;
    };
    // Times 10 and 17 lie one and two cycles on, so 30° and 60° are carried. The last two steps
    // run backwards and must take the yaw off again.
    const std::vector<Step> steps = {{1, 0}, {3, 0}, {10, 30}, {17, 60}, {12, 30}, {5, 0}};
    for (float turn : {0.0f, 30.0f}) {
        // Each pass writes a new bank, and maps kept from the previous one would not belong to it.
        maps.clear();
        w = BankWriter();
        Series(Plans(turn));
        ASSERT_NE(Load(), nullptr);
        FnRunBlender* run = MakeRun();
        ASSERT_NE(run, nullptr);
        run->SetWeight(0.0f);
        for (const Step& s : steps) {
            Pose2 pose;
            ASSERT_TRUE(run->EvalSQT(s.t, pose.f, nullptr));
            const float expected = turn == 0.0f ? 0.0f : s.alignment;
            EXPECT_NEAR(YawOf(run->GetAlignment()), expected, 1e-3f) << turn << " at " << s.t;
            const float within = FnLocomotionBlender::CycleTime(s.t, 0.0f, 8.0f);
            // The facing is the carried yaw plus the part of the turn done inside the cycle: at
            // time 10 that is 30 + 30 * 2/8 = 37.5°.
            EXPECT_NEAR(FacingDegrees(pose.Root()), expected + turn * within / 8.0f, 1e-3f) << turn << " at " << s.t;
            EXPECT_FLOAT_EQ(pose.Bone1X(), within); // cycle 0 alone
        }
        // The blender goes before the bank, since its animations were made from the bank's maps.
        MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(run);
        made.clear();
        loaded.reset();
    }
}

TEST_F(LocomotionTest, ARootWithoutAFacingCarriesNoYaw) {
    std::vector<LocomotionCyclePlan> plans = Plans(30.0f);
    for (LocomotionCyclePlan& p : plans)
        p.upright = true; // its y axis is vertical: begin and end facings have no length
    Series(plans);
    ASSERT_NE(Load(), nullptr);
    FnRunBlender* run = MakeRun();
    ASSERT_NE(run, nullptr);
    for (float t : {1.0f, 10.0f, 17.0f}) {
        Pose2 pose;
        ASSERT_TRUE(run->EvalSQT(t, pose.f, nullptr));
        const COORD4& q = run->GetAlignment();
        // Without a facing there is no angle to measure, so the alignment stays exactly the
        // identity even at 10 and 17, where cycles have been crossed.
        EXPECT_EQ(q.y, 0.0f) << t;
        EXPECT_EQ(q.w, 1.0f) << t;
        EXPECT_TRUE(std::isfinite(pose.Root()[7])) << t;
    }
}

TEST_F(LocomotionTest, VelocitiesMixTheirDirectionAndInterpolateTheirSpeed) {
    std::vector<LocomotionCyclePlan> plans = Plans(0.0f, true);
    plans[0].velocity = {1.0f, 0.0f};
    plans[1].velocity = {0.0f, 2.0f};
    plans[2].velocity = {0.0f, -2.0f};
    Series(plans);
    ASSERT_NE(Load(), nullptr);
    FnRunBlender* run = MakeRun();
    ASSERT_NE(run, nullptr);
    struct Case {
        float w;
        float x, z;
    };
    const float k = 1.5f / std::sqrt(1.25f); // (0.5, 1) rescaled to the mean speed 1.5
    // The direction comes from the mixed vectors and the length from the mixed speeds. Weight 1.25
    // mixes (0, 2) and (0, -2) to (0, 1), which is stretched to the mean speed 2. At weight 1.5
    // the two cancel, no direction is left, and the result is zero although the mean speed is
    // still 2.
    for (const Case& c : {Case{0.0f, 1.0f, 0.0f}, Case{0.5f, 0.5f * k, k}, Case{1.25f, 0.0f, 2.0f},
                          Case{1.5f, 0.0f, 0.0f}}) {
        run->SetWeight(c.w);
        float vel[2] = {9, 9};
        ASSERT_TRUE(run->EvalVel2D(2.0f, vel)) << c.w;
        EXPECT_NEAR(vel[0], c.x, 1e-5f) << c.w;
        EXPECT_NEAR(vel[1], c.z, 1e-5f) << c.w;
    }

    FnRunBlender* still = MakeRun(-1, false);
    float vel[2];
    EXPECT_FALSE(still->EvalVel2D(2.0f, vel));
}

TEST_F(LocomotionTest, VelocitiesTurnWithTheCarriedYaw) {
    std::vector<LocomotionCyclePlan> plans = Plans(30.0f, true);
    plans[0].velocity = {1.0f, 0.0f};
    Series(plans);
    ASSERT_NE(Load(), nullptr);
    FnRunBlender* run = MakeRun();
    ASSERT_NE(run, nullptr);
    float vel[2];
    // No weight has been set, yet evaluation works: it plays cycle 0 alone, whose velocity is (1,
    // 0).
    ASSERT_TRUE(run->EvalVel2D(1.0f, vel));
    EXPECT_NEAR(vel[0], 1.0f, 1e-5f);
    ASSERT_TRUE(run->EvalVel2D(10.0f, vel)); // one cycle on: turned 30° about the vertical
    EXPECT_NEAR(vel[0], std::cos(30.0f / kDegrees), 1e-5f);
    EXPECT_NEAR(vel[1], -std::sin(30.0f / kDegrees), 1e-5f);
}

TEST_F(LocomotionTest, OneCyclePlaysAloneAndNoneOrNoSkeletonOrScratchGivesNothing) {
    Series(Plans(0.0f, true));
    ASSERT_NE(Load(), nullptr);
    FnRunBlender* single = MakeRun(1);
    ASSERT_NE(single, nullptr);
    // With a single cycle there is no pair to mix, so the weight is ignored: mix 0, no second
    // source, and the frequency 1/4 of its half cycle.
    single->SetWeight(1.5f);
    EXPECT_EQ(single->GetCurrentPair(), 0);
    EXPECT_EQ(single->GetMix(), 0.0f);
    EXPECT_EQ(single->GetSourceB(), nullptr);
    EXPECT_EQ(single->GetFrequency(), 0.25f);
    Pose2 pose;
    ASSERT_TRUE(single->EvalSQT(3.0f, pose.f, nullptr));
    EXPECT_FLOAT_EQ(pose.Bone1X(), 3.0f);
    float vel[2];
    EXPECT_TRUE(single->EvalVel2D(3.0f, vel));

    FnRunBlender* none = MakeRun(0);
    ASSERT_NE(none, nullptr);
    none->SetWeight(0.5f);
    EXPECT_FALSE(none->EvalSQT(3.0f, pose.f, nullptr));
    EXPECT_FALSE(none->EvalVel2D(3.0f, vel));

    // This one has cycles and scratch space; the missing skeleton alone makes each evaluation
    // fail.
    FnRunBlender* headless = MakeRun();
    headless->SetSkeleton(nullptr);
    EXPECT_FALSE(headless->EvalSQT(3.0f, pose.f, nullptr));
    EXPECT_FALSE(headless->EvalVel2D(3.0f, vel));
    COORD4 q;
    EXPECT_FALSE(headless->ComputeBeginRootQ(q));
}

TEST_F(LocomotionTest, AScratchBufferTooSmallForThePoseGivesNothing) {
    Series(Plans());
    ASSERT_NE(Load(), nullptr);
    FnRunBlender* run = MakeRun(-1, true, false);
    ASSERT_NE(run, nullptr);
    Pose2 pose;
    EXPECT_FALSE(run->EvalSQT(3.0f, pose.f, nullptr));
    ScratchBuffer* scratch = ScratchBuffer::GetScratchBuffer(0);
    ASSERT_NE(scratch->AcquireBuffer(SQT_FLOATS * 4), nullptr); // one bone of two
    EXPECT_FALSE(run->EvalSQT(3.0f, pose.f, nullptr));
    // This acquire enlarges the buffer and also adds a user, so two releases are due in the end.
    ASSERT_NE(scratch->AcquireBuffer(kBones * SQT_FLOATS * 4), nullptr);
    EXPECT_TRUE(run->EvalSQT(3.0f, pose.f, nullptr));
    scratch->FreeBuffer(); // the blender releases the other user
}

TEST_F(LocomotionTest, ACycleWithoutALengthOrPhaseKeepsTheFrequency) {
    std::vector<LocomotionCyclePlan> plans = Plans();
    plans[2].head = std::vector<u8>{0, 0};
    Series(plans);
    ASSERT_NE(Load(), nullptr);
    FnRunBlender* run = MakeRun();
    ASSERT_NE(run, nullptr);
    Pose2 pose;
    run->SetWeight(0.5f);
    ASSERT_TRUE(run->EvalSQT(5.0f, pose.f, nullptr));
    const float frequency = run->GetFrequency(), offset = run->GetTimeOffset();
    EXPECT_FLOAT_EQ(frequency, 0.5f / 6.0f + 0.5f / 4.0f);
    // Weight 1.5 would divide 0.5 by a half cycle of 0, and weight 1.0 would give 0/0. The pair
    // still moves on, but frequency and offset keep their last finite values, so playback
    // continues.
    for (float weight : {1.5f, 1.0f, 7.0f}) {
        run->SetWeight(weight); // the pair's second half cycle is 0: F' would not be finite
        EXPECT_EQ(run->GetCurrentPair(), 1);
        EXPECT_EQ(run->GetFrequency(), frequency) << weight;
        EXPECT_EQ(run->GetTimeOffset(), offset) << weight;
        EXPECT_TRUE(run->EvalSQT(6.0f, pose.f, nullptr)) << weight;
        EXPECT_TRUE(std::isfinite(pose.Bone1X())) << weight;
    }

    // A cycle whose phase map is missing is timed as 0, with a message.
    FnRunBlender* blind = MakeRun();
    blind->SetCycles(MapArray(3, [&](const LocomotionCycleMaps& m) { return MapAt(m.cycle); }),
                     MapArray(3, [&](const LocomotionCycleMaps&) -> const AnimMemoryMap* { return nullptr; }), nullptr, 3);
    // With both half cycles timed as 0 no finite frequency can be formed, and the initial value of
    // 1 stays.
    blind->SetWeight(0.5f);
    EXPECT_EQ(blind->GetFrequency(), 1.0f);
    EXPECT_THAT(TakePrinted(), HasSubstr("has no phase map"));
    EXPECT_TRUE(blind->EvalSQT(2.0f, pose.f, nullptr));
}

TEST_F(LocomotionTest, MatchingAPhaseFindsTheFirstFrameWhenThereIsNoPhase) {
    Series(Plans());
    ASSERT_NE(Load(), nullptr);
    FnRunBlender* run = MakeRun();
    ASSERT_NE(run, nullptr);
    run->SetWeight(0.5f);
    PhaseValue phase{5.0f};
    EXPECT_FALSE(run->EvalPhase(1.0f, phase));
    struct Case {
        MatchPhaseInput input;
        float time;
    };
    // The search succeeds although the phase evaluation above refuses. The first and last inputs
    // differ only in their other two fields and find the same time.
    for (const Case& c : {Case{{0.0f, 1.0f, 0.0f}, 0.5f}, Case{{45.0f, 1.0f, 0.0f}, 0.0f}, Case{{0.0f, -1.0f, 3.0f}, 0.5f}}) {
        float time = -1.0f;
        EXPECT_TRUE(run->FindMatchTime(c.input, time)) << c.input.phase;
        EXPECT_EQ(time, c.time) << c.input.phase;
    }
}

TEST_F(LocomotionTest, ATurnBlenderMixesRunBlendersWithTheirPeriods) {
    Series(Plans(0.0f, true));
    ASSERT_NE(Load(), nullptr);
    MemoryPoolManager::gMemoryManager = &counting;
    FnRunBlender* straight = MakeRun();
    FnRunBlender* curved = MakeRun();
    ASSERT_TRUE(straight && curved);
    // The run weights come first because the turn blender takes its periods from them: frequencies
    // 1/4 and 1/6 become periods 4 and 6.
    straight->SetWeight(0.0f); // frequency 1/4
    curved->SetWeight(1.0f);   // frequency 1/6
    FnTurnBlender* turn = MakeTurn({straight, curved});
    ASSERT_NE(turn, nullptr);

    turn->SetWeight(0.25f);
    EXPECT_EQ(turn->GetCurrentPair(), 0);
    EXPECT_EQ(turn->GetSourceA(), straight);
    EXPECT_EQ(turn->GetSourceB(), curved);
    EXPECT_FLOAT_EQ(turn->GetPeriodA(), 4.0f);
    EXPECT_FLOAT_EQ(turn->GetPeriodB(), 6.0f);
    EXPECT_EQ(turn->GetPhaseOffsetB(), curved->GetTimeOffset());
    EXPECT_FLOAT_EQ(turn->GetFrequency(), 0.25f / 6.0f + 0.75f / 4.0f);
    // Two run blenders make a single pair, so a large weight raises only the mix.
    turn->SetWeight(5.0f);
    EXPECT_EQ(turn->GetCurrentPair(), 0);
    EXPECT_FLOAT_EQ(turn->GetMix(), 5.0f);

    float t = 0.5f;
    Pose2 pose;
    for (float weight : {0.5f, 0.0f, 1.0f, 0.75f}) {
        ASSERT_TRUE(turn->EvalSQT(t, pose.f, nullptr));
        float vel[2];
        ASSERT_TRUE(turn->EvalVel2D(t, vel));
        const float before = PhaseClock(*turn);
        turn->SetWeight(weight);
        EXPECT_NEAR(PhaseClock(*turn), before, 1e-4f * std::fabs(before)) << weight;
        t += 3.1f;
    }

    // The turn blender goes without its run blenders.
    counting.deleted.clear();
    // Taken off the list before the deletion; the run blenders stay on it, still owned by the
    // test.
    std::erase(made, turn);
    counting.DeleteFnAnimAux(turn);
    EXPECT_EQ(counting.deleted.size(), 1u);
    EXPECT_EQ(counting.deleted[AnimTypeId::TurnBlender], 1);
    EXPECT_TRUE(straight->EvalSQT(1.0f, pose.f, nullptr));

    FnTurnBlender* empty = MakeTurn({});
    EXPECT_FALSE(empty->EvalSQT(1.0f, pose.f, nullptr));
    EXPECT_FALSE(empty->EvalVel2D(1.0f, pose.f));
}

TEST_F(LocomotionTest, ATurnBlenderCarriesItsYawAndTracesOnlyWhenAsked) {
    Series(Plans(30.0f, true));
    ASSERT_NE(Load(), nullptr);
    FnRunBlender* a = MakeRun();
    FnRunBlender* b = MakeRun();
    ASSERT_TRUE(a && b);
    a->SetWeight(0.0f);
    b->SetWeight(0.0f);
    FnTurnBlender* turn = MakeTurn({a, b});
    ASSERT_NE(turn, nullptr);
    turn->SetWeight(0.5f); // frequency 1/4: a cycle of the turn blender is 8 frames

    Pose2 pose;
    float vel[2];
    TakePrinted();
    ASSERT_TRUE(turn->EvalSQT(1.0f, pose.f, nullptr));
    // Pose and velocity evaluation advance the same alignment: the pose at 1 starts it in cycle 0,
    // and this velocity at 10 carries it one cycle on.
    ASSERT_TRUE(turn->EvalVel2D(10.0f, vel));
    EXPECT_NEAR(YawOf(turn->GetAlignment()), 30.0f, 1e-3f);
    EXPECT_EQ(TakePrinted(), "");

    SetDebugPrint(true);
    ASSERT_TRUE(turn->EvalVel2D(17.0f, vel));
    ASSERT_TRUE(turn->EvalSQT(25.0f, pose.f, nullptr));
    // Time 25 is in cycle 3, so three turns of 30° have been carried.
    EXPECT_NEAR(YawOf(turn->GetAlignment()), 90.0f, 1e-3f);
    const std::string said = TakePrinted();
    // The search position only moves forward, so the lines must come in this order, and the two
    // facing entries need two separate lines.
    size_t at = 0;
    for (const char* line : {"currTime: 17  offset: 0   cycle: 4\n", "offset0: 0  offset1: 0\n", "cycle0: 4  cycle1: 4\n",
                             "before offset t0: 17  t1: 17\n", "Facing: ", "Facing: ", "turn align["}) {
        const size_t found = said.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << said;
        at = found + 1;
    }
    int first = -1, second = -1;
    const size_t one = said.find("turn align[");
    const size_t two = said.find("turn align[", one + 1);
    ASSERT_NE(two, std::string::npos) << said;
    ASSERT_EQ(std::sscanf(said.c_str() + one, "turn align[%d]", &first), 1);
    ASSERT_EQ(std::sscanf(said.c_str() + two, "turn align[%d]", &second), 1);
    // Each evaluation writes one numbered alignment line. Only the step between them is checked,
    // so the test does not depend on where the numbering starts.
    EXPECT_EQ(second, first + 1);
    EXPECT_THAT(said, Not(HasSubstr("nan")));
}

} // namespace
} // namespace anim_test
