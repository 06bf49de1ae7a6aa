#pragma once
// What an AI object's perception measures with (the operations are `CAIObject`'s, in
// aiperception.cpp): the probe directions and styles, the sight-line heights of the two postures,
// and the default vision distance of a search set up without one. Main thread only.

// The eight probe directions around an AI object: forward, then clockwise seen from above.
enum ECollisionTestDirection : int {
    AI_PROBE_FORWARD = 0,
    AI_PROBE_FORWARD_RIGHT = 1,
    AI_PROBE_RIGHT = 2,
    AI_PROBE_BACK_RIGHT = 3,
    AI_PROBE_BACK = 4,
    AI_PROBE_BACK_LEFT = 5,
    AI_PROBE_LEFT = 6,
    AI_PROBE_FORWARD_LEFT = 7,
};

// What a probe tests: 0 at chest height (1.2), 1 at knee height (0.4), 2 both, 3 both and then the
// floor under its end.
enum ECollisionTestStyle : int {
    AI_PROBE_CHEST = 0,
    AI_PROBE_KNEES = 1,
    AI_PROBE_BODY = 2,
    AI_PROBE_BODY_AND_FLOOR = 3,
};

namespace ai_perception {
// The heights above the aim point that the two sight lines go to, standing and crouching.
constexpr float kStandingHeights[2] = {0.8f, 1.2f};
constexpr float kCrouchingHeights[2] = {0.8f, 0.1f};
constexpr float kAimHeight = 0.8f;        // the aim point above a position
constexpr float kCrouchVisibility = 0.75f; // vision distance factor toward a crouching target
constexpr float kDefaultDistance = 50.0f;  // a search distance given as (about) zero
constexpr float kDegreesToRadians = 0.017453294f;
} // namespace ai_perception
