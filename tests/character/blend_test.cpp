// Linear and matrix blends over the character's named values.

#include "tests/character/task_fixture.h"

#include "source/Character/blend.h"
#include "source/Character/quatmath.h"

#include <cmath>

namespace {

using character_test::PoseTask;
using character_test::StatePtr;
using character_test::TaskTest;
using Norv::Character::Task;
using Norv::Character::LinearBlend;
using Norv::Character::MatrixBlend;
using Norv::Character::MatrixBlendRegionList;
using Norv::Character::PoseBuffer;
using PosePtr = Norv::Resource::Pointer<PoseTask>;
using Region = Norv::Character::MatrixBlendRegions::Region;

class Blends : public TaskTest {
protected:
    // Sub-task i writes translation x = 10 (i + 1) and a rotation about z of 0.3 i.
    PosePtr Sub(int i) {
        // No sub-task writes x = 0, so a still pose, whose x is 0, cannot be mistaken for sub-task
        // 0, which writes 10. The extra reference in `subs` lets a test inspect a sub-task while
        // the blend uses it.
        subs.push_back(PosePtr(new PoseTask(root.Get(), 10.0f * float(i + 1), character_test::RotationZ(0.3f * float(i)).data())));
        return subs.back();
    }
    Norv::Resource::Pointer<LinearBlend> Linear(const std::vector<std::pair<float, float>>& ranges) {
        // Sub() appends to `subs`, so subs[i] is this blend's sub-task i only if the list was
        // empty before. Tests that build several blends clear it in between.
        std::vector<LinearBlend::SubTaskInfo> infos;
        for (size_t i = 0; i < ranges.size(); ++i)
            infos.push_back({ranges[i].first, ranges[i].second, Sub(int(i))});
        return LinearBlend::Create(none, 0, root.Get(), "speed", int(infos.size()), infos.data());
    }
    Norv::Resource::Pointer<MatrixBlend> Matrix(const std::vector<std::pair<float, float>>& points,
                                                const MatrixBlendRegionList& regions) {
        std::vector<MatrixBlend::SubTaskInfo> infos;
        for (size_t i = 0; i < points.size(); ++i)
            infos.push_back({points[i].first, points[i].second, Sub(int(i))});
        // The regions go in by address and the blend goes on using them, so the caller must keep
        // the list in a variable that outlives the blend.
        return MatrixBlend::Create(none, 0, root.Get(), "x", "y", &regions, int(infos.size()), infos.data());
    }
    const float* EvaluateAt(Task& blend, float x, float y = 0.0f) {
        // All three values are set on each call, which lets one helper drive both kinds of blend.
        // Each call also moves time on by 0.1 s.
        client.values["speed"] = x;
        client.values["x"] = x;
        client.values["y"] = y;
        return Evaluate(blend, 0.1f);
    }
    StatePtr none;
    std::vector<PosePtr> subs;
};

TEST_F(Blends, LinearRangesPlayAloneBlendGapsByTheValueAndFallToTheStillPose) {
    // Inside a range its sub-task plays alone, and below the first range the first one does. Above
    // the last range the still pose is used. In a gap the value itself is the weight: 0.25 gives
    // 10 + 0.25 * 10 = 12.5, and 1.5 between the ranges 0 to 1 and 2 to 3 gives 25, beyond the 20
    // of the upper sub-task.
    const struct {
        std::vector<std::pair<float, float>> ranges;
        float v;
        int lower, upper; // -1 -1: sub-task `alone` played alone
        int alone;        // -1: the still pose
        float translation;
    } cases[] = {
        {{{0, 0}, {1, 1}}, 0.25f, 0, 1, -1, 10.0f + 0.25f * 10.0f},
        {{{0, 0}, {1, 1}}, 1.0f, -1, -1, 1, 20.0f},
        {{{0, 0}, {1, 1}}, -2.0f, -1, -1, 0, 10.0f},
        {{{0, 0}, {1, 1}}, 1.5f, -1, -1, -1, 0.0f},
        {{{0, 1}, {2, 3}}, 1.5f, 0, 1, -1, 10.0f + 1.5f * 10.0f}, // not rescaled to the gap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " over " << c.ranges.size() << " ranges from " << c.ranges[1].first);
        subs.clear();
        auto blend = Linear(c.ranges);
        const float* pose = EvaluateAt(*blend, c.v);
        EXPECT_EQ(blend->GetLower(), c.lower);
        EXPECT_EQ(blend->GetUpper(), c.upper);
        for (int bone = 0; bone < 3; ++bone)
            EXPECT_NEAR(pose[12 * bone + 8], c.translation, 1e-4f) << bone;
        if (c.lower >= 0) {
            // Rotations take the same raw weight as translations. The expected value starts from a
            // copy of sub-task 0's rotation, since BlendRotationToward changes its first argument
            // in place.
            float expected[4];
            for (int k = 0; k < 4; ++k)
                expected[k] = subs[0]->sqt[4 + k];
            Norv::Character::BlendRotationToward(expected, subs[1]->sqt + 4, c.v);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(pose[4 + k], expected[k], 1e-6f);
        }
        // Both sub-tasks of a blend are evaluated with a pose, a single play evaluates one, and
        // the still pose evaluates none: there `alone` is -1, which matches no index.
        for (size_t i = 0; i < subs.size(); ++i)
            EXPECT_EQ(subs[i]->withPose, c.lower >= 0 || int(i) == c.alone ? 1 : 0) << i;
    }
}

TEST_F(Blends, SubTasksNotInUseAdvanceWithoutAPoseOnlyWhileBlending) {
    auto blend = Linear({{0, 0}, {1, 1}, {2, 2}});
    // Sub-task 2 takes no part, yet it is evaluated with a null pose so that its time keeps up.
    EvaluateAt(*blend, 0.5f); // a blend of 0 and 1
    EXPECT_EQ(subs[2]->withoutPose, 1);
    EXPECT_FLOAT_EQ(subs[2]->time, 0.1f);
    // Playing alone leaves the other sub-tasks behind: sub-task 0 stays at 0.1 while sub-task 2
    // reaches 0.2.
    EvaluateAt(*blend, 2.0f); // 2 alone
    EXPECT_EQ(subs[0]->withoutPose, 0);
    EXPECT_FLOAT_EQ(subs[0]->time, 0.1f);
    blend->Evaluate(0.1f, nullptr);
    EXPECT_FLOAT_EQ(subs[2]->time, 0.2f) << "a null pose advances nothing";
}

TEST_F(Blends, BusyUntilTheFirstBlendThenAsSubTaskZero) {
    auto blend = Linear({{0, 0}, {1, 1}});
    // Sub-task 0 is already done, so a blend that still says it is busy cannot have asked it.
    subs[0]->busy = false;
    EvaluateAt(*blend, 0.0f);
    EvaluateAt(*blend, 1.0f);
    EXPECT_TRUE(blend->Busy()) << "only single plays so far";
    // The value 0.5 lies in the gap and makes the first real blend. From here on Busy follows
    // sub-task 0 in both directions.
    EvaluateAt(*blend, 0.5f);
    EXPECT_FALSE(blend->Busy());
    subs[0]->busy = true;
    EXPECT_TRUE(blend->Busy());

    const MatrixBlendRegionList regions({{0, 1, 2}}); // the blend keeps the operator's regions
    subs.clear();
    auto matrix = Matrix({{0, 0}, {1, 0}, {0, 1}}, regions);
    subs[0]->busy = false;
    EXPECT_TRUE(matrix->Busy());
    // A point inside the triangle counts as the first blend of a matrix, just as a gap does for a
    // linear one.
    EvaluateAt(*matrix, 0.25f, 0.25f);
    EXPECT_FALSE(matrix->Busy());
}

TEST_F(Blends, MatrixRegionsBlendRotationsByBarycentricWeights) {
    // The expected result of weights wa, wb, wc over corners 0, 1, 2: toward 1 by wb / (wa + wb),
    // then toward 2 by wc.
    auto expected = [&](int a, int b, int c, float wa, float wb, float wc) {
        std::vector<float> q(subs[size_t(a)]->sqt + 4, subs[size_t(a)]->sqt + 8);
        // At corner c both wa and wb are 0, and the test avoids dividing by zero by using 0. The
        // last step then has weight 1 and goes all the way to c. For the weights 0.5, 0.25, 0.25
        // the first step is 0.25 / 0.75, a third, and the second 0.25.
        Norv::Character::BlendRotationToward(q.data(), subs[size_t(b)]->sqt + 4, wa + wb != 0 ? wb / (wa + wb) : 0);
        Norv::Character::BlendRotationToward(q.data(), subs[size_t(c)]->sqt + 4, wc);
        return q;
    };
    // The weights rebuild the point from the corners: in region {3, 1, 2}, 0.2 * (1, 1) + 0.4 *
    // (1, 0) + 0.4 * (0, 1) = (0.6, 0.6). Of the bad regions, {0, 1, 7} names a point that does
    // not exist, and {0, 1, 3} has its three corners on one line and so no area; the search goes
    // on to the next region.
    const struct {
        const char* what;
        std::vector<std::pair<float, float>> points;
        std::vector<Region> regions;
        float x, y;
        int a, b, c;
        float wa, wb, wc;
    } cases[] = {
        {"inside", {{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}}, 0.25f, 0.25f, 0, 1, 2, 0.5f, 0.25f, 0.25f},
        {"opposite winding", {{0, 0}, {1, 0}, {0, 1}}, {{0, 2, 1}}, 0.25f, 0.25f, 0, 2, 1, 0.5f, 0.25f, 0.25f},
        {"overlapping: the first stored",
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {{3, 1, 2}, {0, 1, 2}},
         0.6f,
         0.6f,
         3,
         1,
         2,
         0.2f,
         0.4f,
         0.4f},
        {"bad regions skipped", {{0, 0}, {1, 0}, {0, 1}, {2, 0}}, {{0, 1, 7}, {0, 1, 3}, {0, 1, 2}}, 0.25f, 0.25f, 0, 1, 2,
         0.5f, 0.25f, 0.25f},
        {"at corner c", {{0, 0}, {1, 0}, {0, 1}}, {{0, 2, 1}}, 1.0f, 0.0f, 0, 2, 1, 0.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        subs.clear();
        MatrixBlendRegionList regions(c.regions);
        auto blend = Matrix(c.points, regions);
        const float* pose = EvaluateAt(*blend, c.x, c.y);
        EXPECT_EQ(blend->GetA(), c.a);
        EXPECT_EQ(blend->GetB(), c.b);
        EXPECT_EQ(blend->GetC(), c.c);
        const std::vector<float> q = expected(c.a, c.b, c.c, c.wa, c.wb, c.wc);
        for (int bone = 0; bone < 3; ++bone) {
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(pose[12 * bone + 4 + k], q[size_t(k)], 1e-5f) << bone;
            // Only rotations are blended. With corner a as sub-task 0 the x stays 10, and with
            // sub-task 3 it is 40.
            EXPECT_EQ(pose[12 * bone + 8], subs[size_t(c.a)]->sqt[8]) << "translations stay corner a's";
        }
    }
    // At corner c the result is corner c's rotation (sub-task 1: 0.3 rad).
    subs.clear();
    // The region lists its corners as 0, 2, 1, so the point (1, 0) is its third corner and the
    // whole weight falls on sub-task 1.
    MatrixBlendRegionList one({{0, 2, 1}});
    auto corner = Matrix({{0, 0}, {1, 0}, {0, 1}}, one);
    const float* pose = EvaluateAt(*corner, 1.0f, 0.0f);
    EXPECT_NEAR(character_test::AngleZ(pose + 4), 0.3f, 1e-5f);
}

TEST_F(Blends, APointInNoRegionLocksTheStillPoseAndSaysSo) {
    MatrixBlendRegionList regions({{0, 1, 2}});
    auto blend = Matrix({{0, 0}, {1, 0}, {0, 1}}, regions);
    TakeMessages();
    // The triangle ends at x + y = 1, and this point has 2.
    const float* pose = EvaluateAt(*blend, 1.0f, 1.0f);
    EXPECT_EQ(TakeMessages(),
              "MATRIX BLEND: Did not find a valid region! (coords: 1.0000, 1.0000. Locking still pose!)\n");
    EXPECT_EQ(pose[8], 0.0f);
    // Bone 1's z translation is 1 in the still pose, so this tells a real still pose from a buffer
    // of zeros.
    EXPECT_EQ(pose[12 + 10], 1.0f);
    for (const PosePtr& s : subs)
        EXPECT_EQ(s->withPose + s->withoutPose, 0);
    EXPECT_TRUE(blend->Busy());
    TakeMessages();
    blend->Dump(0);
    EXPECT_EQ(TakeMessages(), "<!> MatrixBlend\n");
}

TEST_F(Blends, InfosBeyondTheSlotsAreRefusedAndNoScratchPoseWritesOneSubTask) {
    std::vector<LinearBlend::SubTaskInfo> linear;
    for (int i = 0; i < 6; ++i)
        linear.push_back({float(i), float(i), Sub(i)});
    auto blend = LinearBlend::Create(none, 0, root.Get(), "speed", 6, linear.data());
    EXPECT_EQ(blend->GetCount(), 4u);
    EXPECT_EQ(Said("6 sub-tasks given, 4 kept"), 1u);
    // Had the blend kept this sub-task the count would be 3. The infos beyond the limit are
    // dropped without taking a reference.
    EXPECT_EQ(subs[5]->GetRefCount(), 2) << "the test's and its info's, not the blend's";

    std::vector<MatrixBlend::SubTaskInfo> matrix;
    for (int i = 0; i < 9; ++i)
        matrix.push_back({float(i), 0.0f, Sub(i)});
    // An empty region list is enough to create the blend, since the regions matter only when it is
    // evaluated.
    MatrixBlendRegionList regions;
    auto many = MatrixBlend::Create(none, 0, root.Get(), "x", "y", &regions, 9, matrix.data());
    EXPECT_EQ(Said("9 sub-tasks given, 7 kept"), 1u);

    {
        // These three hold the scratch poses for the length of the block, leaving none for the
        // blend. At 0.5 it would otherwise give 15; without a second buffer it writes the lower
        // sub-task's 10.
        PoseBuffer a, b, c;
        const float* pose = EvaluateAt(*blend, 0.5f);
        EXPECT_EQ(pose[8], 10.0f) << "the lower sub-task alone";
    }
    TakeMessages();
    // The depth sets the indent: four more spaces here than for the dump at depth 0.
    blend->Dump(1);
    EXPECT_EQ(TakeMessages(), "<!>     LinearBlend\n");
}

} // namespace
