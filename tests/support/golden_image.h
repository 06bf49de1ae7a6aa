#pragma once
// Golden pictures: an RGB picture compared with a checked-in PNG under tests/data/<folder>/, pixel by
// pixel. On a mismatch the comparison writes, into <build>/<folder>-golden-diff/, the picture it got
// (<name>.actual.png), a map of the differing pixels (<name>.diff.png) and the smallest box holding
// them, the golden's beside the picture's (<name>.region.png), and fails with the box in its message.
// With SHOOTER_UPDATE_GOLDENS=1 in the environment it (re)writes the golden instead and passes.

#include "platform/types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shooter_test {

struct GoldenTolerance {
    int channel = 0;       // a pixel differs when a channel differs by more than this
    u32 pixels = 0;        // differing pixels allowed before the comparison fails
};

// True when SHOOTER_UPDATE_GOLDENS=1: goldens are written, not compared.
bool UpdatingGoldens();

::testing::AssertionResult MatchesGoldenRgb(const std::string& folder, const std::string& name, u32 width, u32 height,
                                            const std::vector<u8>& rgb, GoldenTolerance tolerance = {});

} // namespace shooter_test
