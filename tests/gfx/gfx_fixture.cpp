/*
 * Builds the state the drawing tests share and takes it down in reverse. SetUp routes debug text
 * into one static string and makes a screen before the sprite and font classes that use it, then
 * attaches the journal. Tests draw, then call Draws or ReportLines, and both empty what they read.
 * MountDisc is optional, and TearDown undoes it only when it ran to its end.
 */
#include "tests/gfx/gfx_fixture.h"

#include "lib/system/filesys.h"
#include "lib/system/thread.h"
#include "platform/dvd/dvd_host.h"
#include "platform/gx/gx.h"
#include "platform/os/host.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "tests/support/test_paths.h"
#include "source/screen.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "tools/level/level_writer.h"

#include <cstring>
#include <random>

namespace gfx_test {

namespace {

std::string& GfxReportText() {
    static std::string text;
    return text;
}

} // namespace

void GfxTest::SetUp() {
    GfxReportText().clear();
    platform::set_report_sink([](const char* text) { GfxReportText() += text; });
    m_logging = platform::logging();
    platform::set_logging(true);
    m_screen = std::make_unique<shooter_test::ModelScreen>();
    CSprite::InitClass(&g_screen);
    CFont::InitClass(&g_screen);
    platform::gx_set_journal(&journal);
    // Drops whatever the set-up itself reported, so a test starts with empty text.
    GfxReportText().clear();
}

void GfxTest::TearDown() {
    platform::gx_set_journal(nullptr);
    CFont::ShutdownClass();
    CSprite::ShutdownClass();
    m_screen.reset();
    if (m_discMounted) {
        TLT_Reset();
        FILESYS_restore();
        platform::dvd_unmount();
        std::error_code ec;
        std::filesystem::remove_all(m_discDir, ec);
    }
    platform::set_logging(m_logging);
    platform::set_report_sink(nullptr);
}

std::vector<SentDraw> GfxTest::Draws() {
    GXDrawDone();
    std::vector<SentDraw> out;
    // The low three bits of a GX draw command select the vertex format, so 0x9A is stored as 0x98.
    // Vertices are copied because the journal is cleared below.
    for (const GxJournalEntry* e : journal.select(GXJ_DRAW))
        if (!e->vertices.empty()) out.push_back(SentDraw{e->a & 0xF8u, e->vertices});
    journal.clear();
    return out;
}

std::string& GfxTest::Reports() {
    return GfxReportText();
}

// Clears all the text, not just the matching lines, so a second call with another fragment sees
// only newer reports.
int GfxTest::ReportLines(const std::string& fragment) {
    int n = 0;
    const std::string& text = GfxReportText();
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.substr(start, end - start).find(fragment) != std::string::npos) ++n;
        start = end + 1;
    }
    GfxReportText().clear();
    return n;
}

void GfxTest::MountDisc(const std::vector<std::pair<std::string, std::vector<u8>>>& files) {
    // The random number separates concurrent runs, the serial separates discs within one run.
    static const unsigned run = std::random_device{}();
    static int serial = 0;
    m_discDir = std::filesystem::path(shooter_test::BinaryDir()) / "test-gfx" /
                ("disc" + std::to_string(run) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(m_discDir);
    std::filesystem::create_directories(m_discDir);
    for (const auto& [name, bytes] : files) tools::level::put_file(m_discDir, name, bytes);
    std::string error;
    ASSERT_TRUE(platform::dvd_mount(m_discDir.string(), "", &error)) << error;
    FILESYS_setmemcallbacks(Pvx_alloc, Pvx_free);
    ASSERT_EQ(FILESYS_init(0, 1200, 0), 1);
    TLT_Reset();
    m_discMounted = true;
}

} // namespace gfx_test
