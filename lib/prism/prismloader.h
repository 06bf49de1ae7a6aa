#pragma once
// The model loader cache's shutdown, as the level shutdown calls it (placeholder until the model
// loader exists: nothing is cached, so there is nothing to release). Main thread.

namespace Norv {
class PrismLoader {
public:
    // Releases every cached loader.
    static void Shutdown() { ++s_shutdownCount; }
    static int s_shutdownCount;
};
} // namespace Norv
