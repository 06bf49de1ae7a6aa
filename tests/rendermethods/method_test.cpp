/*
 * Runs a primitive through a device whose calls are journalled and compares the resulting text
 * with stored files. SetUp clears the shared draw state and counters and routes reports into the
 * fixture's string, and TearDown undoes the routing. DrawOne builds a primitive, empties the
 * journal, forces a change of method, then draws, so its result holds that draw alone.
 */
#include "tests/rendermethods/method_test.h"

#include "platform/os/host.h"
#include "source/rendermethods/blocks.h"
#include "source/rendermethods/fielddata.h"
#include "source/rendermethods/lightblock.h"
#include "tests/support/test_paths.h"

#include <fstream>
#include <sstream>

namespace rendermethods_test {

namespace {
// The sink is a lambda without captures, so it reaches the running test's string through this
// pointer; null means no test is listening.
std::string* gReports = nullptr;
}

void MethodTest::SetUp() {
    DeviceTest::SetUp();
    NewModel();
    RenderMethods::gSkippedLightNumbers = 0;
    RenderMethods::gForeignLightBlocks = 0;
    RenderMethods::gForeignTextures = 0;
    RenderMethods::gUnreadableFields = 0;
    gReports = &reports;
    platform::set_report_sink([](const char* text) {
        if (gReports) *gReports += text;
    });
    // Kept before logging is forced on, so that TearDown can put back the earlier setting.
    m_logging = platform::logging();
    platform::set_logging(true);
}

void MethodTest::TearDown() {
    platform::set_logging(m_logging);
    platform::set_report_sink(nullptr);
    gReports = nullptr;
    DeviceTest::TearDown();
}

void MethodTest::NewModel() {
    Prism::GeoPrim::gLastIdentifier = nullptr;
    Prism::GeoPrim::gLastCompBlockIdx = -1;
}

std::unique_ptr<rm::MemoryPrimitive> MethodTest::Make(const rm::Fixture& fixture) {
    auto prim = std::make_unique<rm::MemoryPrimitive>(fixture);
    // A failed expectation does not stop the test, so callers still have to check Prim() before
    // drawing.
    EXPECT_NE(prim->Prim(), nullptr) << fixture.method << " is not registered";
    for (const rm::MemoryPrimitive::Region& r : prim->Regions())
        journal.name_region(r.at, r.size, r.name);
    return prim;
}

std::string MethodTest::DrawOne(const rm::Fixture& fixture) {
    auto prim = Make(fixture);
    if (!prim->Prim()) return std::string();
    Journal();
    NewModel();
    prim->Draw();
    return Journal();
}

::testing::AssertionResult MatchesGolden(const std::string& name, const std::string& text) {
    const std::string path = std::string(shooter_test::SourceDir()) + "/tests/data/rendermethods/" + name + ".txt";
    const char* update = std::getenv("SHOOTER_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        std::ofstream out(path, std::ios::binary);
        out << text;
        if (!out) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure()
               << "no golden " << path << " (SHOOTER_UPDATE_GOLDENS=1 writes it)";
    std::stringstream expected;
    expected << in.rdbuf();
    if (expected.str() == text) return ::testing::AssertionSuccess();
    // The first line that differs.
    std::istringstream a(expected.str()), b(text);
    std::string la, lb;
    int line = 1;
    while (true) {
        const bool ga = bool(std::getline(a, la)), gb = bool(std::getline(b, lb));
        if (!ga && !gb) break;
        if (!ga || !gb || la != lb)
            return ::testing::AssertionFailure()
                   << name << ": line " << line << " differs:\n  golden: " << (ga ? la : "<end>")
                   << "\n  drawn:  " << (gb ? lb : "<end>");
        ++line;
    }
    // Reached when the lines agree but the bytes do not, as with "a\n" against "a".
    return ::testing::AssertionFailure() << name << " differs";
}

std::string LinesWith(const std::string& text, const std::string& fragment) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.find(fragment) != std::string::npos) out += line + "\n";
    return out;
}

} // namespace rendermethods_test
