// Background whole-file loads over a disc in a temporary directory.

#include "tests/files/fs_fixture.h"

#include "lib/system/asyncfile.h"

#include <cstring>

namespace {

using fstest::Disc;
using fstest::pattern;

// A test puts its files on the disc first and then calls begin, which starts the disc before the
// loader that reads from it. TearDown goes the other way round and stops the loader only if the
// start was reached.
class AsyncFile : public Disc {
protected:
    void begin(int requests = 6) {
        start();
        ASYNCFILE_init(requests, 0);
    }
    void TearDown() override {
        if (started) ASYNCFILE_restore();
        Disc::TearDown();
    }
    static void wait_done(int id) {
        // Status 0 means still loading; 1 (done) and -1 (unknown) both end the wait. The limit of
        // 1000 turns a load that never ends into a failed check instead of a hang.
        for (int i = 0; i < 1000 && ASYNCFILE_getstatus(id) == 0; i++)
            THREAD_yield(1);
    }
};

TEST_F(AsyncFile, LoadsAWholeFileInBlocks) {
    // The size is an exact multiple of the block, two times 32768. This is the edge case where no
    // short block marks the end and one more, empty read is needed.
    std::vector<uint8_t> content = pattern(65536, 1);
    put("data/whole.bin", content);
    put("data/ten.bin", pattern(10, 2));
    begin();
    // The counter runs on for the whole process, so only the difference from here says anything
    // about this load.
    unsigned transfers = platform::dvd_transfers_done();
    int id = ASYNCFILE_load("data\\whole.bin", 0x400);
    ASSERT_NE(id, 0);
    EXPECT_GE(id, 256);
    wait_done(id);
    EXPECT_EQ(ASYNCFILE_getstatus(id), 1);
    // Two full blocks straight into the buffer; the third read (0 bytes) moves nothing.
    EXPECT_EQ(platform::dvd_transfers_done() - transfers, 2u);
    void* buffer = nullptr;
    int size = 0;
    EXPECT_EQ(ASYNCFILE_release(id, &buffer, &size), 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 65536);
    EXPECT_EQ(0, std::memcmp(buffer, content.data(), content.size()));
    // Release hands the buffer to the caller, who frees it through gFileSysOpts.mfree. The 0x400
    // given to the load must reach the allocator unchanged.
    const fstest::Allocation& al = fstest::tracker().live.at(buffer);
    EXPECT_EQ(al.id, "ASYNCFILEBUF");
    EXPECT_EQ(al.flags, 0x400);
    gFileSysOpts.mfree(buffer);
    // The released id is unknown now.
    EXPECT_EQ(ASYNCFILE_getstatus(id), -1);
    EXPECT_EQ(ASYNCFILE_release(id, &buffer, &size), -1);
    EXPECT_EQ(ASYNCFILE_cancel(id), -1);

    // Releasing a load still under way waits for it.
    id = ASYNCFILE_load("data\\ten.bin", 0);
    EXPECT_EQ(ASYNCFILE_release(id, &buffer, &size), 1);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(0, std::memcmp(buffer, pattern(10, 2).data(), 10));
    gFileSysOpts.mfree(buffer);
}

TEST_F(AsyncFile, AMissingFileEndsWithNothing) {
    begin();
    int id = ASYNCFILE_load("missing.bin", 0);
    ASSERT_NE(id, 0);
    wait_done(id);
    // Both values start as something else, so the checks prove that release writes them. It
    // returns 1 even though nothing was loaded: a caller has to test the buffer, not the result.
    void* buffer = reinterpret_cast<void*>(1);
    int size = 7;
    EXPECT_EQ(ASYNCFILE_release(id, &buffer, &size), 1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(AsyncFile, NoBufferEndsTheLoadWithNothing) {
    put("f.bin", pattern(5000, 3));
    begin();
    // Set only after begin, so that start-up can still allocate. It has to stay until the load has
    // ended, because the buffer is allocated in the background.
    fstest::tracker().failAfter = 0;
    int id = ASYNCFILE_load("f.bin", 0);
    ASSERT_NE(id, 0);
    wait_done(id);
    fstest::tracker().failAfter = -1;
    void* buffer = nullptr;
    int size = 1;
    EXPECT_EQ(ASYNCFILE_release(id, &buffer, &size), 1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(AsyncFile, AFailedReadEndsTheLoadWithNothing) {
    put("gone.bin", pattern(100000, 4));
    begin();
    FILEHANDLE keep = nullptr;
    ASSERT_TRUE(FILESYS_opensync("gone.bin", FILE_MODE_READ, 50, &keep)); // keeps it on the disc's list
    // The hold lets the load open the file and queue its first read without finishing it. The file
    // is then removed and the hold lifted, so it is the read that fails and not the open.
    platform::dvd_hold(true);
    int id = ASYNCFILE_load("gone.bin", 0);
    THREAD_yield(20);
    std::filesystem::remove(dir / "gone.bin");
    platform::dvd_hold(false);
    void* buffer = nullptr;
    int size = 1;
    EXPECT_EQ(ASYNCFILE_release(id, &buffer, &size), 1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(FILESYS_closesync(keep, 50));
}

TEST_F(AsyncFile, CancellingDuringTheReadsFreesTheBuffer) {
    put("big.bin", pattern(300000, 5));
    begin();
    platform::dvd_hold(true);
    int id = ASYNCFILE_load("big.bin", 0);
    THREAD_yield(20); // open, size, buffer, first read in flight
    bool buffered = false;
    for (auto& [p, a] : fstest::tracker().live)
        buffered |= a.id == "ASYNCFILEBUF";
    // Without a buffer at this point, the check at the end that none is left would prove nothing.
    EXPECT_TRUE(buffered);
    EXPECT_EQ(ASYNCFILE_cancel(id), 1);
    EXPECT_EQ(ASYNCFILE_cancel(id), -1); // already cancelled
    platform::dvd_hold(false);
    // Release is refused as soon as the load is cancelled, even if its last read is still ending.
    // The loop below waits until the id is unknown, and only then must the buffer be gone.
    EXPECT_EQ(ASYNCFILE_release(id, nullptr, nullptr), -1);
    for (int i = 0; i < 100 && ASYNCFILE_getstatus(id) != -1; i++)
        THREAD_yield(1);
    EXPECT_EQ(ASYNCFILE_getstatus(id), -1);
    for (auto& [p, a] : fstest::tracker().live)
        EXPECT_NE(a.id, "ASYNCFILEBUF");
}

TEST_F(AsyncFile, OnlySixLoadsAtOnce) {
    for (int i = 0; i < 7; i++)
        put("f" + std::to_string(i) + ".bin", pattern(100, i));
    begin();
    std::vector<int> ids;
    for (int i = 0; i < 6; i++)
        ids.push_back(ASYNCFILE_load(("f" + std::to_string(i) + ".bin").c_str(), 0));
    for (int id : ids)
        EXPECT_NE(id, 0);
    // A full loader answers with 0 at once; it doesn't wait for a free place. Each release below
    // gives one back, so the same file loads on the second try.
    EXPECT_EQ(ASYNCFILE_load("f6.bin", 0), 0);
    for (int id : ids) {
        void* buffer = nullptr;
        // The size may be left out with a null pointer when the caller doesn't need it.
        EXPECT_EQ(ASYNCFILE_release(id, &buffer, nullptr), 1);
        gFileSysOpts.mfree(buffer);
    }
    int id = ASYNCFILE_load("f6.bin", 0);
    EXPECT_NE(id, 0);
    void* buffer = nullptr;
    int size = 0;
    EXPECT_EQ(ASYNCFILE_release(id, &buffer, &size), 1);
    EXPECT_EQ(size, 100);
    gFileSysOpts.mfree(buffer);
}

} // namespace
