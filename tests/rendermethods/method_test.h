#pragma once
// Drawing single primitives of the compartment and mesh render methods over a device with its
// journal, and text goldens of what a draw sent (tests/data/rendermethods/<name>.txt; with
// SHOOTER_UPDATE_GOLDENS=1 a golden is written instead of compared).

#include "lib/prism/geoprim.h"
#include "source/compartment/lightcache.h"
#include "source/display/light.h"
#include "tests/prism/prism_fixture.h"
#include "tools/rendermethods/method_fixture.h"

#include <memory>
#include <string>

namespace rendermethods_test {

namespace rm = tools::rendermethods;

class MethodTest : public prism_test::DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // As a model's draw begins: the next primitive sees a change of method.
    static void NewModel();
    // A primitive of the fixture, its shape file and display list named in the journal.
    std::unique_ptr<rm::MemoryPrimitive> Make(const rm::Fixture& fixture);
    // Makes and draws one primitive after NewModel; the journal's text of the draw.
    std::string DrawOne(const rm::Fixture& fixture);
    std::string Journal() { return Take(GXJ_ALL & ~GXJ_WGPIPE); }
    // Reports written while the test ran (debug messages on).
    std::string reports;

private:
    bool m_logging = false;
};

::testing::AssertionResult MatchesGolden(const std::string& name, const std::string& text);

// The lines of `text` that contain `fragment`.
std::string LinesWith(const std::string& text, const std::string& fragment);

} // namespace rendermethods_test
