#pragma once
// A disc in a temporary directory, mounted as the console's disc, and a file system started over
// it with a tracking allocator (ids, flags, and what is still held at the end).

#include "lib/system/filesys.h"
#include "lib/system/thread.h"
#include "platform/dvd/dvd_faults.h"
#include "platform/dvd/dvd_host.h"
#include "tests/support/test_paths.h"
#include "tools/big/big_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fstest {

struct Allocation {
    std::string id;
    int size;
    int flags;
};

// Every block the file system allocates, by address, and a log of the requests in order.
struct Tracker {
    std::map<void*, Allocation> live;
    std::vector<Allocation> log;
    int failAfter = -1; // allocations left before they start failing (-1 never)
};
inline Tracker& tracker() {
    static Tracker t;
    return t;
}

inline void* track_alloc(const char* id, int size, int flags) {
    Tracker& t = tracker();
    t.log.push_back({id ? id : "", size, flags});
    if (t.failAfter == 0) return nullptr;
    if (t.failAfter > 0) t.failAfter--;
    // 32-byte aligned like the engine's blocks, so that reads can go straight into them.
    size_t bytes = (static_cast<size_t>(size > 0 ? size : 1) + 31) & ~size_t(31);
    void* p = std::aligned_alloc(32, bytes);
    std::memset(p, 0, bytes);
    t.live[p] = {id ? id : "", size, flags};
    return p;
}

inline int track_free(void* p) {
    Tracker& t = tracker();
    auto it = t.live.find(p);
    EXPECT_NE(it, t.live.end()) << "free of a block the file system did not allocate";
    if (it == t.live.end()) return 0;
    t.live.erase(it);
    std::free(p);
    return 1;
}

inline std::vector<uint8_t> pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<uint8_t>((i * 131 + seed * 17 + (i >> 9)) & 0xFF);
    return v;
}

inline std::vector<uint8_t> text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

class Disc : public ::testing::Test {
protected:
    void SetUp() override {
        static const unsigned run = std::random_device{}();
        static int serial = 0;
        dir = std::filesystem::path(shooter_test::BinaryDir()) / "test-files" /
              ("disc" + std::to_string(run) + "_" + std::to_string(serial++));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        tracker() = Tracker{};
        THREAD_init();
    }

    // Mounts the disc and starts the file system (after the files are in place).
    void start(int handles = 0, int operations = 0) {
        std::string error;
        ASSERT_TRUE(platform::dvd_mount(dir.string(), "", &error)) << error;
        FILESYS_setmemcallbacks(track_alloc, track_free);
        ASSERT_EQ(FILESYS_init(handles, 1200, operations), 1);
        started = true;
    }

    void TearDown() override {
        if (started) {
            platform::dvd_force_fault(platform::DiscFault::None);
            platform::dvd_hold(false);
            FILESYS_restore();
            EXPECT_TRUE(tracker().live.empty())
                << tracker().live.size() << " blocks still held, first "
                << (tracker().live.empty() ? "" : tracker().live.begin()->second.id);
            platform::dvd_unmount();
        }
        for (auto& [p, a] : tracker().live)
            std::free(p);
        tracker() = Tracker{};
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void put(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::filesystem::path p = dir / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    void put_big(const std::string& name, const std::vector<tools::big::Entry>& entries,
                 const tools::big::Options& options = {}) {
        put(name, tools::big::write(entries, options));
    }

    // Reads the whole of an open handle.
    std::vector<uint8_t> read_all(FILEHANDLE h) {
        std::vector<uint8_t> out(static_cast<size_t>(FILESYS_sizesync(h, 50)));
        int n = FILESYS_readsync(h, 0, out.data(), static_cast<int>(out.size()), 50);
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    }

    // Opens `name`, reads it whole and closes it; empty when it cannot be opened.
    std::vector<uint8_t> load(const std::string& name, bool* opened = nullptr) {
        FILEHANDLE h = nullptr;
        bool ok = FILESYS_opensync(name.c_str(), FILE_MODE_READ, 50, &h);
        if (opened) *opened = ok;
        if (!ok) return {};
        std::vector<uint8_t> out = read_all(h);
        EXPECT_TRUE(FILESYS_closesync(h, 50));
        return out;
    }

    std::filesystem::path dir;
    bool started = false;
};

} // namespace fstest
