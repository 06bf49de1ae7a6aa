// Animated textures: frame stepping by play mode, work images, rebinding, the global list and the
// scripts' access by name key.
#include "tests/gfx/gfx_fixture.h"

#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "source/ai_script/bifuncs.h"
#include "source/gfx/animshape.h"
#include "tools/shape/animated_shape.h"

#include <cmath>
#include <limits>
#include <memory>

namespace gfx_test {
namespace {

// An animated texture file in console memory, checked.
struct AnimFile {
    explicit AnimFile(const tools::shape::AnimationDef& def) : placed(tools::shape::animation(def)) {
        checked = SHAPE_checkfile(placed.data(), placed.size(), "anim") == 1;
    }
    ShapeFile& file() { return *reinterpret_cast<ShapeFile*>(placed.data()); }
    const SHAPE* frame(int i) { return SHAPE_entry(placed.data(), i); }
    PlacedFile placed;
    bool checked = false;
};

tools::shape::AnimationDef Frames(int frames, const char* name = "anm0") {
    tools::shape::AnimationDef def;
    def.name = name;
    def.frames = frames;
    return def;
}

using AnimShapeTest = GfxTest;

TEST_F(AnimShapeTest, NamesAndIds) {
    char name[5];
    AnimShape::encodeName(0, name);
    EXPECT_STREQ(name, "0000");
    AnimShape::encodeName(0x123456, name);
    EXPECT_STREQ(name, "mhz4");
    EXPECT_EQ(HexStrToInt("1a2B"), 0x1A2Bu);
    EXPECT_EQ(HexStrToInt("zz10"), 0x10u);

    AnimFile file(Frames(3, "1a2B"));
    ASSERT_TRUE(file.checked);
    AnimShape shape(file.file());
    EXPECT_STREQ(shape.GetName(), "1a2B");
    EXPECT_EQ(shape.GetId(), 0x1A2Bu);
    EXPECT_EQ(shape.GetNumFrames(), 3);
    EXPECT_EQ(shape.GetState(), AnimShape::STATE_LOOP) << "no script parameters: a loop";
    EXPECT_EQ(shape.GetFrameRate(), 30.0f);
    EXPECT_EQ(shape.GetPosition(), -1.0f);
    EXPECT_EQ(shape.GetLastUpdateFrame(), -1);
}

TEST_F(AnimShapeTest, StepsByPlayMode) {
    AnimFile file(Frames(10));
    ASSERT_TRUE(file.checked);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        AnimShape::EState state;
        float from, step;
        float to;
        AnimShape::EState after;
    };
    const Case cases[] = {
        {AnimShape::STATE_LOOP, 9.5f, 1.0f, 0.5f, AnimShape::STATE_LOOP},
        {AnimShape::STATE_LOOP_BACKWARDS, 0.5f, 1.0f, 9.5f, AnimShape::STATE_LOOP_BACKWARDS},
        {AnimShape::STATE_ONCE, 9.5f, 1.0f, 9.0f, AnimShape::STATE_STOPPED},
        {AnimShape::STATE_ONCE_BACKWARDS, 0.5f, 1.0f, 0.0f, AnimShape::STATE_STOPPED},
        {AnimShape::STATE_PINGPONG, 9.5f, 1.0f, 8.5f, AnimShape::STATE_PINGPONG_BACKWARDS},
        {AnimShape::STATE_PINGPONG_BACKWARDS, 0.5f, 1.0f, 0.5f, AnimShape::STATE_PINGPONG},
        {AnimShape::STATE_STOPPED, 4.0f, 1.0f, 4.0f, AnimShape::STATE_STOPPED},
        {AnimShape::STATE_LOOP, 0.0f, -3.0f, 0.0f, AnimShape::STATE_LOOP},  // forwards never below 0
        {AnimShape::STATE_LOOP, 3.0f, 1.0e9f, 3.0f, AnimShape::STATE_LOOP}, // whole cycles dropped
        {AnimShape::STATE_PINGPONG, 3.0f, 19.0f * 1.0e6f, 3.0f, AnimShape::STATE_PINGPONG},
        {AnimShape::STATE_LOOP_BACKWARDS, 3.0f, 1.0e9f + 64.0f, 9.0f, AnimShape::STATE_LOOP_BACKWARDS},
        {AnimShape::STATE_LOOP, 3.0f, nan, 3.0f, AnimShape::STATE_LOOP},
        {AnimShape::STATE_LOOP, 3.0f, std::numeric_limits<float>::infinity(), 3.0f, AnimShape::STATE_LOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.state)) + " from " + std::to_string(c.from) + " by " +
                     std::to_string(c.step));
        AnimShape shape(file.file());
        shape.SetFrame(0.0f); // then forwards to the start (SetFrame stops at the last whole frame)
        shape.AdvanceFrames(c.from);
        shape.SetState(c.state);
        shape.AdvanceFrames(c.step);
        EXPECT_FLOAT_EQ(shape.GetPosition(), c.to);
        EXPECT_EQ(shape.GetState(), c.after);
    }

    // The step is added before the position is brought back into range: two frames, from -1 (the
    // position before the first update) by 2.002 is 1.002, frame 1; and a long run of small steps
    // lands where the same sums and subtractions of a whole cycle land.
    AnimFile two(Frames(2));
    ASSERT_TRUE(two.checked);
    AnimShape first(two.file());
    ASSERT_EQ(first.GetPosition(), -1.0f);
    first.SetState(AnimShape::STATE_LOOP);
    first.AdvanceFrames(2.002f);
    EXPECT_EQ(first.GetPosition(), -1.0f + 2.002f);
    AnimShape run(two.file());
    run.SetFrame(0.0f);
    run.SetState(AnimShape::STATE_LOOP);
    float expected = 0.0f;
    for (int i = 0; i < 1000; i++) {
        run.AdvanceFrames(2.3f);
        expected += 2.3f;
        while (expected >= 2.0f)
            expected -= 2.0f;
    }
    EXPECT_EQ(run.GetPosition(), expected);

    // 10 frames at 30 a second, two ticks: 2 x 30 x 1/59.94 frames.
    AnimShape timed(file.file());
    timed.SetFrame(0.0f);
    timed.Update(2.0f);
    EXPECT_NEAR(timed.GetPosition(), 1.001f, 1e-5f);
}

TEST_F(AnimShapeTest, FramesAreShownAfterTheRebind) {
    AnimFile file(Frames(4));
    ASSERT_TRUE(file.checked);
    AnimShape shape(file.file());
    std::unique_ptr<Prism::TAR> a(new Prism::TAR(file.frame(0))), b(new Prism::TAR(file.frame(0))),
        stranger(new Prism::TAR(file.frame(0)));
    shape.RegisterTAR(*a);
    shape.RegisterTAR(*b);
    shape.UnRegisterTAR(*stranger); // never registered: ignored
    EXPECT_EQ(shape.GetNumTARs(), 2);

    shape.SetFrame(4.0f); // past the last frame
    EXPECT_EQ(shape.GetPosition(), 3.0f);
    EXPECT_EQ(a->GetShape(), file.frame(0)) << "nothing shows before the rebind";
    shape.RebindTARs();
    EXPECT_EQ(a->GetShape(), file.frame(3));
    EXPECT_EQ(b->GetShape(), file.frame(3));

    shape.UnRegisterTAR(*a);
    shape.StepToNextFrame(); // loops to 0
    shape.RebindTARs();
    EXPECT_EQ(b->GetShape(), file.frame(0));
    EXPECT_EQ(a->GetShape(), file.frame(3)) << "unregistered";

    // Once to the end, then a loop plays on; a stopped shape that is reset shows frame 0.
    shape.SetState(AnimShape::STATE_ONCE);
    shape.AdvanceFrames(10.0f);
    EXPECT_EQ(shape.GetState(), AnimShape::STATE_STOPPED);
    EXPECT_EQ(shape.GetPosition(), 3.0f);
    shape.AdvanceFrames(1.0f);
    EXPECT_EQ(shape.GetPosition(), 3.0f);
    shape.SetState(AnimShape::STATE_LOOP);
    shape.AdvanceFrames(1.0f);
    EXPECT_EQ(shape.GetPosition(), 0.0f);
    shape.SetState(AnimShape::STATE_STOPPED);
    shape.SetFrame(2.0f);
    shape.RebindTARs();
    shape.Rewind();
    shape.Update(1.0f);
    shape.RebindTARs();
    EXPECT_EQ(shape.GetPosition(), 0.0f);
    EXPECT_EQ(b->GetShape(), file.frame(0));
}

TEST_F(AnimShapeTest, WorkImagesAndFilesWithoutFrames) {
    tools::shape::AnimationDef def = Frames(3);
    def.workImages = true;
    AnimFile work(def);
    ASSERT_TRUE(work.checked);
    AnimShape shape(work.file());
    EXPECT_TRUE(shape.HasWorkImages());
    EXPECT_EQ(shape.GetNumFrames(), 3);
    EXPECT_EQ(shape.GetFrontShape(), work.frame(3));
    EXPECT_EQ(shape.GetBackShape(), work.frame(4));
    shape.SetFrame(1.0f);
    EXPECT_EQ(shape.GetBackShape(), work.frame(1)) << "the frame itself: it is not decompressed";
    EXPECT_TRUE(shape.IsSwapPending());

    AnimFile empty(Frames(0));
    ASSERT_TRUE(empty.checked);
    AnimShape none(empty.file());
    EXPECT_EQ(none.GetNumFrames(), 0);
    none.Update(1.0e6f);
    none.AdvanceFrames(5.0f);
    none.SetFrame(2.0f);
    EXPECT_EQ(none.GetPosition(), -1.0f);
    EXPECT_FALSE(none.IsSwapPending());
}

TEST_F(AnimShapeTest, ScriptsReachShapesByKeyAndCopiesStayListed) {
    constexpr int kKey = 0x123456; // "mhz4"
    // Parameters given before the shape exists are applied when it is made.
    AnimShape::InitByCRC(kKey, AnimShape::STATE_PINGPONG, 15.0f);
    AnimFile file(Frames(5, "mhz4"));
    ASSERT_TRUE(file.checked);
    std::vector<AnimShape> shapes;
    shapes.push_back(AnimShape(file.file()));
    shapes.reserve(4); // the copies move: each stays listed, the originals leave
    AnimShape& shape = shapes[0];
    EXPECT_EQ(AnimShape::FindFromCRC(kKey), &shape);
    EXPECT_EQ(shape.GetState(), AnimShape::STATE_PINGPONG);
    EXPECT_EQ(shape.GetFrameRate(), 15.0f);
    EXPECT_EQ(AnimShape::FindFromCRC(kKey + 1), nullptr);

    BindAnimTextureHooks();
    g_BSAnimTextureHooks.setFrame(kKey, 2.0f);
    EXPECT_EQ(shape.GetPosition(), 2.0f);
    g_BSAnimTextureHooks.advance(kKey);
    EXPECT_EQ(shape.GetPosition(), 3.0f);
    g_BSAnimTextureHooks.setState(kKey, 'O');
    g_BSAnimTextureHooks.setFrameRate(kKey, 60.0f);
    EXPECT_EQ(shape.GetState(), AnimShape::STATE_ONCE);
    EXPECT_EQ(shape.GetFrameRate(), 60.0f);
    shape.SetLastUpdateFrame(7);
    g_BSAnimTextureHooks.reset(kKey); // the reset compares the name read as hexadecimal: "mhz4" is 4
    EXPECT_EQ(shape.GetPosition(), 3.0f);
    g_BSAnimTextureHooks.reset(4);
    EXPECT_EQ(shape.GetPosition(), -1.0f);
    EXPECT_EQ(shape.GetLastUpdateFrame(), -1);
    shape.SetFrame(2.0f);
    g_BSAnimTextureHooks.init(kKey, 'l', 10.0f);
    EXPECT_EQ(shape.GetState(), AnimShape::STATE_LOOP_BACKWARDS);
    EXPECT_EQ(shape.GetPosition(), -1.0f) << "rewound";

    // A copy takes the front and back shapes; the copy is listed.
    shape.SetFrame(1.0f);
    AnimShape copy(shape);
    EXPECT_EQ(copy.GetBackShape(), file.frame(1));
    EXPECT_EQ(shape.GetBackShape(), nullptr);
    shapes.clear();
    EXPECT_EQ(AnimShape::FindFromCRC(kKey), &copy);
    g_BSAnimTextureHooks = SBSAnimTextureHooks();
}

} // namespace
} // namespace gfx_test
