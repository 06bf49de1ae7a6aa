// Skeleton records and the pose mathematics: products, SQT to local and global, skinning,
// mirroring, masks, and broken skeletons.

#include "lib/prismanim/animprint.h"
#include "lib/prismanim/skeleton.h"
#include "tests/support/text_count.h"
#include "tools/anim/skeleton_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <vector>

using namespace PrismAnim;
using tools::anim::BonePlan;
using tools::anim::SkeletonPlan;

namespace {

// The print sink is a plain function, so the text it receives has to land in a global. Text
// accumulates from call to call, and whoever looks for a message clears it first.
std::string gPrinted;
void Capture(const char* text) {
    gPrinted += text;
}

// Takes the values row by row and does not count them, so a caller must supply all sixteen. A
// translation belongs in the fourth row, like the 3, 4, 5 of kShear.
Prism::Transform Make(std::initializer_list<float> values) {
    Prism::Transform t;
    auto it = values.begin();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = *it++;
    return t;
}

// MultMatrix takes its result last and the factors in written order, whereas the MatrixMultiply
// hook takes its result first and multiplies the other way round. Expected values go through this
// helper so that they read as a x b.
Prism::Transform Product(const Prism::Transform& a, const Prism::Transform& b) { // a x b
    Prism::Transform r;
    MultMatrix(&a, &b, &r);
    return r;
}

void ExpectNear(const Prism::Transform& a, const Prism::Transform& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "element " << r << "," << c;
}

// Exact comparison, unlike ExpectNear: it suits floats that are copied or negated, since neither
// operation rounds.
void ExpectEqualFloats(const float* a, const float* b, int count) {
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(a[i], b[i]) << "float " << i;
}

// Two factors that do not commute: a turn about z and a shear with a translation.
const Prism::Transform kTurn = Make({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
const Prism::Transform kShear = Make({1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1});

// Bones: 0 root (centre), 1 left and 2 right (children of 0, each other's mirror), 3 centre child
// of 1, 4 left child of 3 mirrored by 5, 5 right child of 2.
SkeletonPlan MakePlan() {
    SkeletonPlan plan;
    // Each parent index is lower than its child's, and -1 marks the root. Loading depends on this:
    // a bone naming itself or a later bone is refused.
    const s32 parents[6] = {-1, 0, 0, 1, 3, 2};
    // The table is its own inverse (1 to 2 and back, 4 to 5 and back, 0 and 3 to themselves),
    // which is what lets a second mirroring restore the pose.
    const s32 mirrors[6] = {0, 2, 1, 3, 5, 4};
    for (int i = 0; i < 6; ++i) {
        BonePlan b;
        b.parent = parents[i];
        b.mirror = mirrors[i];
        for (int k = 0; k < 3; ++k) {
            b.scale[k] = 1.0f + 0.1f * float(i + k);
            b.translation[k] = float(i) - 0.5f * float(k);
        }
        const float q[4] = {0.1f * float(i), 0.2f, -0.3f, 0.9f};
        for (int k = 0; k < 4; ++k)
            b.rotation[k] = q[k];
        // Elements 0, 5, 10 and 15 are the diagonal. The others make the matrix asymmetric, for
        // bone 2 element 3 is 0.05 and element 12 is 0.14, so a skipped transpose would show in
        // the skinning result.
        for (int k = 0; k < 16; ++k)
            b.inverseBind[k] = (k % 5 == 0) ? 1.0f : 0.01f * float(i + k);
        plan.bones.push_back(b);
    }
    plan.factors = {1.0f, -1.0f, 1.0f, 0.5f, 1.0f, 1.0f};
    return plan;
}

// An SQT pose whose every float differs.
std::vector<float> MakePose(int bones) {
    // Floats per bone: 0-2 scale, 3 the first-column factor, 4-7 the rotation with w last, 8-10
    // translation, and 11 a float that the still pose sets to 1.
    std::vector<float> pose(size_t(bones) * SQT_FLOATS);
    for (size_t i = 0; i < pose.size(); ++i)
        pose[i] = 0.25f + 0.125f * float(i % 29) - 0.0625f * float(i / 29);
    // A neutral factor keeps the generated numbers from scaling the x column; a test that wants
    // the effect sets float 3 itself.
    for (int b = 0; b < bones; ++b)
        pose[size_t(b) * SQT_FLOATS + 3] = 1.0f;
    return pose;
}

// Gives each test a freshly loaded six-bone skeleton and captured printing. Members are destroyed
// in reverse order, so the skeleton goes before the image whose view it was loaded from.
class PoseTest : public ::testing::Test {
protected:
    void SetUp() override {
        gPrinted.clear();
        SetPrintSink(Capture);
        image = std::make_unique<tools::anim::PlacedImage>(tools::anim::write_skeleton(MakePlan()));
        // A fatal failure in SetUp keeps the test body from running, so no test works on an
        // unloaded skeleton.
        ASSERT_TRUE(skeleton.Load(image->view(), 0, "test"));
    }
    void TearDown() override {
        SetPrintSink(nullptr);
        // The hook is global and one test replaces it. Resetting it here also covers a test that
        // an assertion ended early, so the replacement cannot leak into the next one.
        MatrixMultiply = MtxMult;
    }

    std::unique_ptr<tools::anim::PlacedImage> image;
    Skeleton skeleton;
};

TEST_F(PoseTest, TheMatrixHookMultipliesSecondByFirstAndMayAlias) {
    const Prism::Transform one = Product(kTurn, kShear), other = Product(kShear, kTurn);
    // Guards the checks below: if both orders gave the same matrix they would prove nothing. The
    // fourth rows already differ, being 3, 4, 5 for turn x shear and -4, 3, 5 for shear x turn.
    ASSERT_NE(std::memcmp(&one, &other, sizeof(MATRIX4)), 0);
    Prism::Transform r;
    MatrixMultiply(&r, &kTurn, &kShear);
    ExpectNear(r, Product(kShear, kTurn));

    Prism::Transform a = kTurn, b = kShear;
    MatrixMultiply(&a, &a, &b); // result is the first factor
    ExpectNear(a, Product(kShear, kTurn));
    a = kTurn;
    MatrixMultiply(&b, &a, &b); // result is the second factor
    ExpectNear(b, Product(kShear, kTurn));
}

TEST_F(PoseTest, StillPoseCopiesTheRecordAndOnlyItWritesTheTwelfthFloat) {
    // The -7 fill is a value the still pose never holds, so a float that was not written stands
    // out.
    std::vector<float> pose(6 * SQT_FLOATS, -7.0f);
    skeleton.GetStillPose(pose.data(), nullptr);
    const SkeletonPlan plan = MakePlan();
    for (int i = 0; i < 6; ++i) {
        const float* s = &pose[size_t(i) * SQT_FLOATS];
        EXPECT_EQ(s[0], plan.bones[i].scale[0]);
        EXPECT_EQ(s[2], plan.bones[i].scale[2]);
        EXPECT_EQ(s[3], plan.factors[i]);
        EXPECT_EQ(s[7], plan.bones[i].rotation[3]);
        EXPECT_EQ(s[10], plan.bones[i].translation[2]);
        EXPECT_EQ(s[11], 1.0f);
    }

    // Without factors every bone's factor is 1.0.
    SkeletonPlan plain = MakePlan();
    plain.factors.clear();
    tools::anim::PlacedImage plainImage(tools::anim::write_skeleton(plain));
    Skeleton noFactors;
    ASSERT_TRUE(noFactors.Load(plainImage.view(), 0, "plain"));
    BoneMask mask(false);
    // Bone 1 has factor -1 in the full plan, so the 1.0 expected for it can only be the default
    // for a record without factors.
    mask.SetBone(1, true);
    std::vector<float> masked(6 * SQT_FLOATS, -7.0f);
    noFactors.GetStillPose(masked.data(), &mask);
    EXPECT_EQ(masked[SQT_FLOATS + 3], 1.0f);
    // Dividing the float index by SQT_FLOATS gives its bone, so this passes over bone 1 and checks
    // that the mask kept all other floats as filled.
    for (int i = 0; i < 6 * SQT_FLOATS; ++i)
        if (i / SQT_FLOATS != 1) {
            EXPECT_EQ(masked[size_t(i)], -7.0f) << i;
        }
}

TEST_F(PoseTest, TheFirstColumnFactorNegatesOnlyTheXColumn) {
    std::vector<float> pose = MakePose(6);
    Prism::Transform plain[6], negated[6];
    skeleton.PoseSQTToLocal(pose.data(), plain, nullptr);
    pose[SQT_FLOATS * 2 + 3] = -1.0f;
    skeleton.PoseSQTToLocal(pose.data(), negated, nullptr);
    // Only rows 0 to 2 of column 0 change sign. Row 3 holds the translation, whose x must stay, or
    // the bone would move as well as flip.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(negated[2].m[r][c], (c == 0 && r < 3) ? -plain[2].m[r][c] : plain[2].m[r][c]);
    // The local transform is the SQT's.
    Prism::Transform built;
    // Bone 1's factor is -1 in the skeleton record but 1 in this pose. Agreement with BuildSQT,
    // which is given no factor, shows that the conversion reads the pose's float and not the
    // record's.
    const float* s = &pose[SQT_FLOATS * 1];
    built.BuildSQT(s[0], s[1], s[2], s[4], s[5], s[6], s[7], s[8], s[9], s[10]);
    ExpectNear(plain[1], built);
}

TEST_F(PoseTest, LocalToGlobalMultipliesLocalByParentInPlaceOrApart) {
    Prism::Transform local[6];
    const Prism::Transform factors[6] = {kShear, kTurn, kShear, kTurn, kShear, kTurn};
    for (int i = 0; i < 6; ++i)
        local[i] = factors[i];
    Prism::Transform global[6];
    skeleton.PoseLocalToGlobal(local, global, nullptr);
    ExpectNear(global[0], kShear);
    ExpectNear(global[1], Product(kTurn, kShear));
    ExpectNear(global[3], Product(kTurn, Product(kTurn, kShear)));
    // Bone 5 hangs from 2, which hangs from 0, so its global is local 5 (turn) times global 2,
    // itself local 2 (shear) times the root's shear.
    ExpectNear(global[5], Product(kTurn, Product(kShear, kShear)));

    Prism::Transform inPlace[6];
    for (int i = 0; i < 6; ++i)
        inPlace[i] = local[i];
    // In place works because parents come first: when a child is reached, its parent's slot
    // already holds a global transform, while its own still holds the local one.
    skeleton.PoseLocalToGlobal(inPlace, inPlace, nullptr);
    for (int i = 0; i < 6; ++i)
        ExpectNear(inPlace[i], global[i]);
}

TEST_F(PoseTest, SQTToGlobalIsBothStepsAndSkinningIsTheTransposedProduct) {
    const std::vector<float> pose = MakePose(6);
    Prism::Transform local[6], twoSteps[6], oneStep[6];
    skeleton.PoseSQTToLocal(pose.data(), local, nullptr);
    skeleton.PoseLocalToGlobal(local, twoSteps, nullptr);
    skeleton.PoseSQTToGlobal(pose.data(), oneStep, nullptr);
    for (int i = 0; i < 6; ++i)
        ExpectNear(oneStep[i], twoSteps[i]);

    Prism::Transform skin[6];
    skeleton.PoseGlobalToSkin(oneStep, skin, nullptr);
    for (int i = 0; i < 6; ++i) {
        // The bind inverse is the left factor, applied before the bone's global transform.
        // Transposing then moves the translation from the fourth row to the fourth column.
        Prism::Transform expected = Product(skeleton.GetBone(i).inverseBind, oneStep[i]);
        expected.Transpose();
        ExpectNear(skin[i], expected);
    }
    // In place as well.
    skeleton.PoseGlobalToSkin(oneStep, oneStep, nullptr);
    for (int i = 0; i < 6; ++i)
        ExpectNear(oneStep[i], skin[i]);
}

int gProducts = 0;
// Has the hook's signature and forwards to the default product, so results stay the same while the
// calls are counted.
void CountingProduct(Prism::Transform* r, const Prism::Transform* a, const Prism::Transform* b) {
    ++gProducts;
    MtxMult(r, a, b);
}

TEST_F(PoseTest, MaskedOperationsLeaveOtherBonesUntouchedAndUseTheHook) {
    BoneMask mask(false);
    mask.SetBone(1, true);
    mask.SetBone(3, true);
    const std::vector<float> pose = MakePose(6);
    Prism::Transform sentinel = Make({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    Prism::Transform local[6], global[6], skin[6], full[6];
    for (int i = 0; i < 6; ++i)
        local[i] = global[i] = skin[i] = sentinel;
    // The unmasked reference is computed before the counting hook goes in, so its products do not
    // enter the count.
    skeleton.PoseSQTToGlobal(pose.data(), full, nullptr);
    global[0] = full[0]; // the masked bones' parents, as an earlier pass left them
    MatrixMultiply = CountingProduct;
    gProducts = 0;
    skeleton.PoseSQTToLocal(pose.data(), local, &mask);
    skeleton.PoseSQTToGlobal(pose.data(), global, &mask);
    skeleton.PoseGlobalToSkin(global, skin, &mask);
    // Two masked bones take two products each, one with the parent's global and one with the
    // inverse bind. Building locals from SQT adds none.
    EXPECT_EQ(gProducts, 4);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        if (i == 1 || i == 3) {
            ExpectNear(global[i], full[i]);
        } else {
            ExpectNear(local[i], sentinel, 0.0f);
            ExpectNear(skin[i], sentinel, 0.0f);
            // Slot 0 was seeded with the root's global above, so it no longer holds the sentinel.
            if (i != 0) ExpectNear(global[i], sentinel, 0.0f);
        }
    }
    // The masked local-to-global pass in place.
    Prism::Transform inPlace[6];
    skeleton.PoseSQTToLocal(pose.data(), inPlace, nullptr);
    // The mask leaves out the root, so slot 0 must already be global. Bone 1 multiplies by it, and
    // bone 3 then uses the fresh result in slot 1.
    inPlace[0] = full[0];
    skeleton.PoseLocalToGlobal(inPlace, inPlace, &mask);
    ExpectNear(inPlace[1], full[1]);
    ExpectNear(inPlace[3], full[3]);
}

// The mirrored rotation and translation of one bone's SQT floats.
void Mirrored(const float* s, float* q, float* t) {
    // A reflection that flips z: the translation's z changes sign, and in the quaternion x and y
    // do, while z and w stay.
    q[0] = -s[4];
    q[1] = -s[5];
    q[2] = s[6];
    q[3] = s[7];
    t[0] = s[8];
    t[1] = s[9];
    t[2] = -s[10];
}

TEST_F(PoseTest, MirroringInPlaceExchangesSidesAndTwiceRestores) {
    const std::vector<float> original = MakePose(6);
    std::vector<float> pose = original;
    // Passing true keeps the root from turning, so bone 0 follows the same rule as the others
    // here; false adds the half turn tested below.
    skeleton.MirrorPose(pose.data(), pose.data(), true, nullptr);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const int j = skeleton.GetBone(i).mirror;
        float q[4], t[3];
        // The expected values come from the mirror bone in the untouched copy, because in the pose
        // itself both sides of a pair have been overwritten.
        Mirrored(&original[size_t(j) * SQT_FLOATS], q, t);
        const float* d = &pose[size_t(i) * SQT_FLOATS];
        ExpectEqualFloats(d + 4, q, 4);
        ExpectEqualFloats(d + 8, t, 3);
        ExpectEqualFloats(d, &original[size_t(i) * SQT_FLOATS], 4); // scales and factor stay
        EXPECT_EQ(d[11], original[size_t(i) * SQT_FLOATS + 11]);
    }
    skeleton.MirrorPose(pose.data(), pose.data(), true, nullptr);
    ExpectEqualFloats(pose.data(), original.data(), 6 * SQT_FLOATS);
}

TEST_F(PoseTest, TheRootTurnsHalfATurnOncePerCall) {
    const std::vector<float> original = MakePose(6);
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace);
        std::vector<float> pose = original;
        std::vector<float> apart(original.size(), 0.0f);
        float* out = inPlace ? pose.data() : apart.data();
        skeleton.MirrorPose(pose.data(), out, false, nullptr);
        float q[4], t[3];
        Mirrored(original.data(), q, t);
        // The mirrored rotation multiplied by a half turn about y, the quaternion (0, 1, 0, 0):
        // (x, y, z, w) becomes (z, w, -x, -y).
        const float turnedQ[4] = {q[2], q[3], -q[0], -q[1]};
        // The root's translation (1.25, 1.375, 1.5) is mirrored to (1.25, 1.375, -1.5) and turned
        // to (-1.25, 1.375, 1.5). A second turn would undo the signs, so this also catches turning
        // twice.
        const float turnedT[3] = {-t[0], t[1], -t[2]};
        ExpectEqualFloats(out + 4, turnedQ, 4);
        ExpectEqualFloats(out + 8, turnedT, 3);
        // Other bones are not turned.
        Mirrored(&original[2 * SQT_FLOATS], q, t);
        ExpectEqualFloats(out + SQT_FLOATS + 4, q, 4);
    }
}

TEST_F(PoseTest, MaskedMirroringWritesOnlyWhatItMust) {
    const std::vector<float> original = MakePose(6);
    BoneMask mask(false);
    mask.SetBone(1, true);

    // Apart: bone 1's mirror (2) is written although it is outside the mask; its factor and
    // twelfth float, every other bone, and the root (not written: no turn) stay.
    std::vector<float> dst(original.size(), -3.0f);
    skeleton.MirrorPose(original.data(), dst.data(), false, &mask);
    float q[4], t[3];
    Mirrored(&original[SQT_FLOATS], q, t);
    const float* d2 = &dst[2 * SQT_FLOATS];
    // Written apart, the scales travel with the source bone, whereas in place each bone keeps its
    // own.
    ExpectEqualFloats(d2, &original[SQT_FLOATS], 3);
    ExpectEqualFloats(d2 + 4, q, 4);
    ExpectEqualFloats(d2 + 8, t, 3);
    EXPECT_EQ(d2[3], -3.0f);
    EXPECT_EQ(d2[11], -3.0f);
    for (size_t i = 0; i < dst.size(); ++i)
        if (i / SQT_FLOATS != 2) {
            EXPECT_EQ(dst[i], -3.0f) << i;
        }

    // In place: bone 1 is the lower of its pair, so bones 1 and 2 exchange; the rest stay.
    std::vector<float> pose = original;
    // Although false asks for the root's turn, the root is outside the mask, so bone 0 must come
    // through unchanged below.
    skeleton.MirrorPose(pose.data(), pose.data(), false, &mask);
    Mirrored(&original[2 * SQT_FLOATS], q, t);
    ExpectEqualFloats(&pose[SQT_FLOATS + 4], q, 4);
    ExpectEqualFloats(&pose[SQT_FLOATS + 8], t, 3);
    for (int b : {0, 3, 4, 5})
        ExpectEqualFloats(&pose[size_t(b) * SQT_FLOATS], &original[size_t(b) * SQT_FLOATS], SQT_FLOATS);

    // A mask holding only the higher bone of a pair changes nothing in place.
    BoneMask higher(false);
    // An exchange handles both bones of a pair, so it is done from the lower one only; repeating
    // it from the higher would undo it.
    higher.SetBone(2, true);
    pose = original;
    skeleton.MirrorPose(pose.data(), pose.data(), true, &higher);
    ExpectEqualFloats(pose.data(), original.data(), 6 * SQT_FLOATS);
}

TEST(Skeleton, BrokenRecordsAreRefused) {
    gPrinted.clear();
    SetPrintSink(Capture);
    struct Case {
        const char* name;
        // Either step may be empty. Faults the plan can express are edited in before writing; the
        // rest are made by damaging the written image.
        std::function<void(SkeletonPlan&)> edit;        // before writing
        std::function<void(tools::anim::Image&)> spoil; // after
        const char* message;
    };
    // The count is the word at byte 8 and the factors' pointer the word at 12. For the factors cut
    // short, the pointer leaves 8 bytes, room for two floats where six bones need 24.
    const Case cases[] = {
        {"no bones",
         [](SkeletonPlan& s) {
             s.bones.clear();
             s.factors.clear();
         },
         nullptr, "bone count outside 1-85"},
        {"86 bones",
         [](SkeletonPlan& s) {
             // One more than the accepted maximum of 85, so the upper limit is tested right at its
             // edge.
             s.bones.resize(86);
             s.factors.clear();
         },
         nullptr, "bone count outside 1-85"},
        {"negative count", nullptr,
         [](tools::anim::Image& i) { store_be_u32(i.bytes.data() + 8, 0xFFFFFFFFu); },
         "bone count outside 1-85"},
        {"count past the image", nullptr, [](tools::anim::Image& i) { store_be_u32(i.bytes.data() + 8, 7); },
         "bones run past the image"},
        {"own parent", [](SkeletonPlan& s) { s.bones[3].parent = 3; }, nullptr, "bone 3 names parent 3"},
        {"later parent", [](SkeletonPlan& s) { s.bones[1].parent = 4; }, nullptr, "bone 1 names parent 4"},
        {"mirror past the bones", [](SkeletonPlan& s) { s.bones[2].mirror = 6; }, nullptr,
         "mirror bone 6 of 6"},
        {"negative mirror", [](SkeletonPlan& s) { s.bones[0].mirror = -1; }, nullptr, "mirror bone -1 of 6"},
        {"factors outside", nullptr, [](tools::anim::Image& i) { i.SetRawWord(12, 0xFFFFFF00u); },
         "first-column factors outside the image"},
        {"factors cut short", nullptr,
         [](tools::anim::Image& i) { i.SetPointer(12, u32(i.bytes.size() - 8)); },
         "first-column factors outside the image"},
        {"record cut short", nullptr,
         [](tools::anim::Image& i) {
             // Twelve bytes still hold the count but end before the factors' pointer. The pointer
             // list is emptied too, since an entry for word 12 would lie past the cut.
             i.bytes.resize(12);
             i.pointers.clear();
         },
         "record outside the image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkeletonPlan plan = MakePlan();
        if (c.edit) c.edit(plan);
        tools::anim::Image written = tools::anim::write_skeleton(plan);
        if (c.spoil) c.spoil(written);
        tools::anim::PlacedImage image(written);
        // Cleared for each case because several share a message; text left from an earlier one
        // would otherwise satisfy the search.
        gPrinted.clear();
        EXPECT_FALSE(Skeleton::Validate(image.view(), 0, "broken"));
        EXPECT_NE(gPrinted.find(c.message), std::string::npos) << gPrinted;
        Skeleton kept;
        EXPECT_FALSE(kept.Load(image.view(), 0, "broken"));
        EXPECT_EQ(kept.GetNumBones(), 0);
    }
    // A skeleton that was loaded stays as it was when a later load is refused.
    tools::anim::PlacedImage good(tools::anim::write_skeleton(MakePlan()));
    Skeleton skeleton;
    ASSERT_TRUE(skeleton.Load(good.view(), 0, "good"));
    // An image with no bytes at all, so the load is refused before any record can be read.
    tools::anim::PlacedImage bad(tools::anim::Image{});
    EXPECT_FALSE(skeleton.Load(bad.view(), 0, "bad"));
    EXPECT_EQ(skeleton.GetNumBones(), 6);
    // This test does not use the fixture, so it has to remove its sink itself.
    SetPrintSink(nullptr);
}

} // namespace
