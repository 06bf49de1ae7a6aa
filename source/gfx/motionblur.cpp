// The motion blur's ramps and the strength handed to the render context each frame.
#include "source/gfx/motionblur.h"

#include "lib/prism/device.h"
#include "lib/prism/rendercontext.h"

float MotionBlur::gPrevAmount = 0.0f;
float MotionBlur::gCurrentAmount = 0.0f;
float MotionBlur::gTransitionTimer = 0.0f;
float MotionBlur::gDeltaAmount = 0.0f;
float MotionBlur::gAmount = 0.0f;
float MotionBlur::gRampIn = 0.0f;
float MotionBlur::gRampOut = 0.0f;
float MotionBlur::gDuration = 0.0f;
int MotionBlur::gState = MotionBlur::IDLE;
int MotionBlur::gPaused = 0;

namespace motion_blur {
namespace {

// The strongest blur applied: a full-strength blend would freeze the first picture.
constexpr float kMostApplied = 0.95f;

void apply(float strength) {
    if (Prism::RenderContext* context = PrismInternal::gpCurrentRenderContext)
        context->EnableMotionBlur(strength, true);
}

} // namespace
} // namespace motion_blur

void MotionBlur::SetFrameBlur(float amount, float rampIn, float rampOut, float duration) {
    gAmount = amount;
    gRampIn = rampIn;
    gRampOut = rampOut;
    gDuration = duration;
    gState = RAMP_IN;
    gCurrentAmount = 0.0f;
    gTransitionTimer = rampIn;
    // Without a ramp-in the whole amount is reached at the first update (no division by zero).
    gDeltaAmount = rampIn != 0.0f ? amount / rampIn : amount;
    if (duration == 0.0f && rampOut == 0.0f && amount == gCurrentAmount) {
        // A blur that stays on at strength 0 is no blur.
        gState = IDLE;
        gDeltaAmount = 0.0f;
        gTransitionTimer = 0.0f;
    }
}

void MotionBlur::StopFrameBlur() {
    gState = IDLE;
    gCurrentAmount = 0.0f;
}

void MotionBlur::Update(float dt) {
    gPaused = 0;
    if (gCurrentAmount > motion_blur::kMostApplied) gCurrentAmount = motion_blur::kMostApplied;
    if (gCurrentAmount < 0.0f) gCurrentAmount = 0.0f;
    gPrevAmount = gCurrentAmount;
    // The frame shows the strength before this frame's step.
    motion_blur::apply(gCurrentAmount);
    switch (gState) {
    case RAMP_IN:
        // Without a ramp-in the amount is reached at this first update, however short the step.
        gCurrentAmount = gRampIn > 0.0f ? gCurrentAmount + gDeltaAmount * dt : gAmount;
        if (!(gCurrentAmount < gAmount)) {
            gCurrentAmount = gAmount;
            gState = HOLD;
            gTransitionTimer = gDuration;
            gDeltaAmount = 0.0f;
            // With no hold and no ramp-out the blur stays at its amount until changed.
            if (gDuration == 0.0f && gRampOut == 0.0f) gState = IDLE;
        }
        break;
    case HOLD:
        gTransitionTimer -= dt;
        if (gTransitionTimer <= 0.0f) {
            gState = RAMP_OUT;
            gTransitionTimer = gRampOut;
            gDeltaAmount = gRampOut != 0.0f ? -gAmount / gRampOut : -gAmount;
        }
        break;
    case RAMP_OUT:
        gCurrentAmount += gDeltaAmount * dt;
        // The negative value is clamped to 0 by the next update.
        if (gCurrentAmount < 0.0f) gState = IDLE;
        break;
    default:
        break;
    }
}

void MotionBlur::Pause() {
    gPaused = 1;
    motion_blur::apply(0.0f);
}
