#pragma once
// The audio library started as the game starts it, over a disc in a temporary directory with the
// file system running: for banks held in memory, banks loaded from files, and streams.

#include "audio_fixture.h"

#include "lib/audio/sndbank.h"
#include "lib/system/filesys.h"
#include "lib/system/thread.h"
#include "platform/dvd/dvd_faults.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/host.h"
#include "source/system/pvx_alloc.h"
#include "tests/support/test_paths.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

class AudioDiscTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        static const unsigned run = std::random_device{}();
        static int serial = 0;
        m_dir = std::filesystem::path(shooter_test::BinaryDir()) / "test-audio" /
                ("disc" + std::to_string(run) + "_" + std::to_string(serial++));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        THREAD_init();
        Snd::System::SetMaxBanks(8);
        start();
    }
    void TearDown() override {
        if (m_mounted) {
            platform::dvd_hold(false);
            platform::dvd_force_fault(platform::DiscFault::None);
            FILESYS_restore();
            platform::dvd_unmount();
        }
        AudioTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    void put(const std::string& name, const std::vector<u8>& bytes) {
        std::ofstream f(m_dir / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Mounts the disc and starts the file system (after the files are in place).
    void mount() {
        std::string error;
        ASSERT_TRUE(platform::dvd_mount(m_dir.string(), "", &error)) << error;
        FILESYS_setmemcallbacks(Pvx_alloc, Pvx_free);
        ASSERT_EQ(FILESYS_init(0, 1200, 0), 1);
        m_mounted = true;
    }
    // One pass of what runs the loader and the streams: the per-frame service on this thread, the
    // driver's 100 Hz service (as its thread runs it, under the lock), a switch point.
    static void tick() {
        SNDSYS_service();
        SNDSYS_entercritical();
        SNDSYSI_100hzserver();
        SNDSYS_leavecritical();
        THREAD_yield(1);
    }
    // Ticks until the bank load ends; its result.
    static int finishLoad(int limit = 5000) {
        for (int i = 0; i < limit && SNDBANK_asyncdone() == 0; i++)
            tick();
        return SNDBANK_asyncdone();
    }

    std::filesystem::path m_dir;
    bool m_mounted = false;
};
