#pragma once
// The character animation's class start, per-frame cache maintenance and shutdown, and the
// skeleton data's shutdown, as the start-up, the frame loop and the level shutdown call them
// (placeholder of the character layer: no animation is cached yet; the calls are counted for
// tests). Main thread.
//
// The skinning palette the skin render methods read: `SkeletonData::s_animationBuffer`, 69 matrices
// of 64 bytes (sixteen big-endian floats each, the graphics processor's column-vector layout: row r
// is output coordinate r, the fourth column the translation), registered with the graphics
// library's loader as "PrismAnimationBuffer" by `Animation::Init` (start-up) and unregistered by
// `SkeletonData::Shutdown`. The placeholder fills it with identity matrices.

namespace Norv {
namespace Character {

class Animation {
public:
    static void Init();
    // Maintains the animation cache (once per frame).
    static void Update() { ++s_updates; }
    static void Shutdown() { ++s_shutdowns; }

    static int s_inits;
    static int s_updates;
    static int s_shutdowns;
};

class SkeletonData {
public:
    static constexpr int kAnimationMatrices = 69;
    static constexpr int kMatrixBytes = 64;

    static void Shutdown();
    static int s_shutdowns;
    alignas(32) static unsigned char s_animationBuffer[kAnimationMatrices * kMatrixBytes];
};

} // namespace Character
} // namespace Norv
