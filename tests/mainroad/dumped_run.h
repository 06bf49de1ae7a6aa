#pragma once
// A test with a scratch folder of its own for one program run (its frames and cards), removed
// afterwards, and the frames that run dumped.

#include "platform/image/png_io.h"
#include "platform/types.h"
#include "tests/mainroad/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

namespace mainroad_test {

class DumpedRunTest : public ScratchDirTest<> {
protected:
    // The frame written as number `n` under `<dir>/frames`, as RGB rows; empty when there is none.
    std::vector<u8> Frame(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06d.png", n);
        std::vector<u8> rgb;
        u32 width = 0, height = 0;
        std::string error;
        if (!platform::read_png_rgb(m_dir + "/frames" + name, &rgb, &width, &height, &error)) return {};
        return rgb;
    }
};

} // namespace mainroad_test
