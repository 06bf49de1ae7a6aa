#pragma once
// The profiler's end-of-frame step, as the render context's EndFrame calls it (placeholder until
// the profiler exists: there are no regions to fold, so it does nothing). Main thread.

namespace Prism {
class Profiler {
public:
    static void ProcessProfile() {}
};
} // namespace Prism
