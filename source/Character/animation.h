#pragma once
// The character animation's class start, per-frame cache maintenance and shutdown, and the
// skeleton data's shutdown, as the start-up, the frame loop and the level shutdown call them
// (placeholder of the character layer: no animation is cached yet; the calls are counted for
// tests). Main thread.

namespace Norv {
namespace Character {

class Animation {
public:
    static void Init() { ++s_inits; }
    // Maintains the animation cache (once per frame).
    static void Update() { ++s_updates; }
    static void Shutdown() { ++s_shutdowns; }

    static int s_inits;
    static int s_updates;
    static int s_shutdowns;
};

class SkeletonData {
public:
    static void Shutdown() { ++s_shutdowns; }
    static int s_shutdowns;
};

} // namespace Character
} // namespace Norv
