#pragma once
// Shared frame of the movie stream, display and player tests: the MAD fixture with the system
// library's threads and tasks, a disc directory of the test's own (mounted with the file system on
// demand), the program's screen (graphics device, render context, a frame begun) on demand with the
// graphics processor's journal, and movies from tools/mad.

#include "tests/mad/mad_fixture.h"

#include "lib/system/filesys.h"
#include "lib/system/mem.h"
#include "lib/system/synctask.h"
#include "lib/system/thread.h"
#include "platform/dvd/dvd_host.h"
#include "platform/gx/gx_host.h"
#include "platform/vi/vi.h"
#include "source/screen.h"
#include "source/system/pvx_alloc.h"
#include "tests/support/test_paths.h"
#include "tools/level/level_writer.h"

#include <filesystem>
#include <random>

namespace mad_test {

// `pictures` pictures of the moving test picture at `fps`, chunk kinds from `pattern`.
inline tools::mad::Movie testMovie(int width, int height, int pictures, double fps = 25.0,
                                   const std::string& pattern = "keem") {
    tools::mad::Settings settings;
    settings.frameTime = tools::mad::frame_time_for(fps);
    return tools::mad::encode_movie(width, height, pictures, pattern, settings);
}

class MovieTest : public MadTest {
protected:
    void SetUp() override {
        MadTest::SetUp();
        THREAD_init();
        SYNCTASK_init();
        static const unsigned run = std::random_device{}();
        static int serial = 0;
        m_dir = std::filesystem::path(shooter_test::BinaryDir()) / "test-movie" /
                ("disc" + std::to_string(run) + "_" + std::to_string(serial++));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_badFrees = MEM_badfreecount();
    }
    void TearDown() override {
        if (m_journal) platform::gx_set_journal(nullptr);
        if (m_screen) g_screen.Shutdown();
        if (m_mounted) {
            FILESYS_restore();
            platform::dvd_unmount();
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        RCMP::rcmp_sys.SetREALDefaults();
        // Nothing freed into a heap that was gone (a movie heap removed under something still in it).
        EXPECT_EQ(MEM_badfreecount(), m_badFrees);
        MadTest::TearDown();
    }

    void Put(const std::string& name, const std::vector<u8>& bytes) { tools::level::put_file(m_dir, name, bytes); }
    // Mounts the disc and starts the file system (after the files are in place).
    void Mount() {
        std::string error;
        ASSERT_TRUE(platform::dvd_mount(m_dir.string(), "", &error)) << error;
        FILESYS_setmemcallbacks(Pvx_alloc, Pvx_free);
        ASSERT_EQ(FILESYS_init(0, 1200, 0), 1);
        m_mounted = true;
    }
    // The program's screen made current (a frame begun, the processor past the last frame's break
    // point, so what is drawn now executes at the next flush), with the journal recording.
    void Screen() {
        g_screen.SetCurrent();
        m_screen = true;
        while (platform::gx_held_at_break())
            VIWaitForRetrace();
        platform::gx_set_journal(&journal);
        m_journal = true;
    }

    GxJournal journal;

private:
    std::filesystem::path m_dir;
    bool m_mounted = false;
    bool m_screen = false;
    bool m_journal = false;
    int m_badFrees = 0;
};

} // namespace mad_test
