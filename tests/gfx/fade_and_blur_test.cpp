// Object fades (opacity, shadow scale, half-way point, the end of a fade-in) and the motion blur's
// ramps as the render context receives them.
#include "lib/prism/device.h"
#include "lib/prism/rendercontext.h"
#include "source/gfx/motionblur.h"
#include "source/staticmesh/objectfade.h"
#include "tests/gfx/gfx_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace fade_and_blur_test {
namespace {

// --- fades ---------------------------------------------------------------------------------------

struct FadeCheck {
    float time;              // total time stepped to
    float opacity;           // FadeValue
    bool fading;             // AreFading
    bool halfDone;           // HalfDone
    float shadow = -1.0f;    // GetShadowAlphaScale (checked when not negative)
    int mode = -1;           // the mode (checked when not negative)
};
struct FadeCase {
    const char* name;
    bool out;
    float duration, share;
    std::vector<FadeCheck> checks;
};

TEST(ObjectFade, OpacityShadowAndHalfWayAcrossAFade) {
    const FadeCase cases[] = {
        {"out, duration 4, share 0.5",
         true,
         4.0f,
         0.5f,
         {{1.0f, 1.0f, false, false},
          {2.0f, 1.0f, false, false},
          {3.0f, 0.5f, true, false, 0.5f},
          {3.5f, 0.25f, true, true},
          {4.0f, 0.0f, true, true, 0.0f},
          {9.0f, 0.0f, true, true, 0.0f, CObjectFadeManager::FADING_OUT}}},
        {"in, duration 2, share 0",
         false,
         2.0f,
         0.0f,
         {{0.5f, 0.25f, true, false}, {1.5f, 0.75f, true, true}, {2.5f, 1.0f, false, true, -1.0f, 0}}},
        // Empty visible parts and delays: complete once the delay is over, no division by zero.
        {"out, duration 0", true, 0.0f, 0.5f, {{0.5f, 0.0f, true, true, 0.0f}}},
        {"out, negative duration", true, -3.0f, 0.0f, {{0.5f, 0.0f, true, true, 0.0f}}},
        {"out, share 1", true, 2.0f, 1.0f, {{1.0f, 1.0f, false, false}, {2.5f, 0.0f, true, true, 0.75f}}},
        {"out, share 0", true, 2.0f, 0.0f, {{1.0f, 0.5f, true, false, 0.0f}}},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CObjectFadeManager fade;
        EXPECT_EQ(fade.FadeValue(), 1.0f);
        EXPECT_FALSE(fade.AreFading());
        c.out ? fade.StartFadeOut(c.duration, c.share) : fade.StartFadeIn(c.duration, c.share);
        float time = 0.0f;
        for (const FadeCheck& k : c.checks) {
            fade.Update(k.time - time);
            time = k.time;
            SCOPED_TRACE(time);
            EXPECT_FLOAT_EQ(fade.FadeValue(), k.opacity);
            EXPECT_EQ(fade.AreFading(), k.fading);
            EXPECT_EQ(fade.HalfDone(), k.halfDone);
            if (k.shadow >= 0.0f) {
                EXPECT_FLOAT_EQ(fade.GetShadowAlphaScale(), k.shadow);
            }
            if (k.mode >= 0) {
                EXPECT_EQ(fade.Mode(), k.mode);
            }
        }
    }
}

// --- motion blur ---------------------------------------------------------------------------------

class Blur : public gfx_test::GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        ASSERT_NE(PrismInternal::gpCurrentRenderContext, nullptr);
        MotionBlur::StopFrameBlur();
    }
    void TearDown() override {
        MotionBlur::StopFrameBlur();
        MotionBlur::Update(1.0f);
        GfxTest::TearDown();
    }
    // The strength the render context was given by each of `frames` updates of `dt`.
    static std::vector<float> Applied(int frames, float dt = 1.0f) {
        std::vector<float> out;
        for (int i = 0; i < frames; ++i) {
            MotionBlur::Update(dt);
            out.push_back(PrismInternal::gpCurrentRenderContext->mMotionBlurAmount);
        }
        return out;
    }
};

void ExpectStrengths(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << "frame " << i;
}

TEST_F(Blur, ABlurThatStaysOnRampsToItsAmountAndIdlesThere) {
    MotionBlur::SetFrameBlur(0.5f, 10.0f, 0.0f, 0.0f);
    ExpectStrengths(Applied(13), {0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(MotionBlur::gState, MotionBlur::IDLE);

    // Without a ramp-in the amount is there at the first update (clamped when applied).
    MotionBlur::SetFrameBlur(1.0f, 0.0f, 0.0f, 0.0f);
    ExpectStrengths(Applied(3, 0.5f), {0.0f, 0.95f, 0.95f});

    // An amount of 0 that stays on is no blur.
    MotionBlur::SetFrameBlur(0.0f, 5.0f, 0.0f, 0.0f);
    EXPECT_EQ(MotionBlur::gState, MotionBlur::IDLE);
    ExpectStrengths(Applied(2), {0.0f, 0.0f});
}

TEST_F(Blur, RampInHoldRampOutThenIdleAndAPauseKeepsTheHold) {
    MotionBlur::SetFrameBlur(0.6f, 2.0f, 4.0f, 10.0f);
    std::vector<float> want = {0.0f, 0.3f};              // 2 units up
    for (int i = 0; i < 10; ++i) want.push_back(0.6f);   // 10 held
    for (float v : {0.6f, 0.45f, 0.3f, 0.15f}) want.push_back(v); // 4 down
    ExpectStrengths(Applied(int(want.size())), want);
    // The last step takes it to 0 (or just below), after which it idles.
    const std::vector<float> tail = Applied(3);
    for (float v : tail) EXPECT_NEAR(v, 0.0f, 1e-5f);
    EXPECT_EQ(MotionBlur::gState, MotionBlur::IDLE);

    MotionBlur::SetFrameBlur(0.6f, 2.0f, 4.0f, 10.0f);
    Applied(5); // up, and three units into the hold
    ASSERT_EQ(MotionBlur::gState, MotionBlur::HOLD);
    const float timer = MotionBlur::gTransitionTimer;
    MotionBlur::Pause();
    EXPECT_EQ(PrismInternal::gpCurrentRenderContext->mMotionBlurAmount, 0.0f) << "no blur while paused";
    EXPECT_EQ(MotionBlur::gPaused, 1);
    EXPECT_EQ(MotionBlur::gTransitionTimer, timer);
    EXPECT_EQ(MotionBlur::gState, MotionBlur::HOLD);
    ExpectStrengths(Applied(1), {0.6f});
    EXPECT_EQ(MotionBlur::gPaused, 0);

    // A new blur starts from 0 in any state; a stop is immediate.
    MotionBlur::SetFrameBlur(0.2f, 1.0f, 1.0f, 1.0f);
    ExpectStrengths(Applied(2), {0.0f, 0.2f});
    MotionBlur::StopFrameBlur();
    ExpectStrengths(Applied(1), {0.0f});
}

} // namespace
} // namespace fade_and_blur_test
