// The disc: lookup, reads, the transfer rules, priorities, drive states, cancel and disc change.
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_faults.h"
#include "platform/dvd/dvd_host.h"
#include "platform/dvd/dvd_paths.h"
#include "platform/os/host.h"
#include "tests/devices/device_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using device_test::TempDir;
using device_test::wait_until;

constexpr u32 kLevelSize = 100010; // not a multiple of 32: the last block reaches past the end

// The i >> 8 term keeps the bytes from repeating every 256, so a read from the wrong block shows
// up. With seed 1, byte 0 is 7 while byte 256 is 8.
std::vector<unsigned char> pattern(u32 size, u32 seed) {
    std::vector<unsigned char> v(size);
    for (u32 i = 0; i < size; ++i)
        v[i] = static_cast<unsigned char>((i * 131u + seed * 7u + (i >> 8)) & 0xFF);
    return v;
}

// Mounts a scratch directory as the disc for each test. The directory is a member, so it outlives
// TearDown and is removed only after the disc is unmounted.
class DiscTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_level = pattern(kLevelSize, 1);
        // The level and the readme below spell their directories differently. On a case-sensitive
        // host they land in two separate trees, and a lookup still has to find both.
        m_disc.write("Data/Level1/Comp.viv", m_level);
        m_disc.write_text("opening.bnr", "banner");
        m_disc.write_text("data/level1/readme.TXT", "x");
        std::string error;
        ASSERT_TRUE(platform::dvd_mount(m_disc.path(), "", &error)) << error;
    }
    void TearDown() override {
        // A forced fault belongs to the drive, not to the fixture, so it is cleared here to keep
        // it out of the next test.
        platform::dvd_force_fault(platform::DiscFault::None);
        platform::dvd_unmount();
    }

    bool open_level(DVDFileInfo* fi) { return DVDOpen("data/level1/comp.viv", fi) != FALSE; }

    TempDir m_disc;
    std::vector<unsigned char> m_level;
    // Aligned to 32 bytes as the transfer rules demand, and exactly as large as the longest read
    // in these tests, 8192 bytes.
    alignas(32) unsigned char m_buffer[8192]{};
};

// The entry found first is the reference: every accepted spelling must give the same number, and
// every refused one -1. A leading or doubled slash is accepted, while a directory, a shortened
// name, a ".." step and backslashes are not.
TEST_F(DiscTest, LooksNamesUpIgnoringCase) {
    s32 entry = DVDConvertPathToEntrynum("data/level1/comp.viv");
    ASSERT_GE(entry, 0);
    struct Case {
        const char* path;
        bool found;
    } cases[] = {
        {"/DATA/LEVEL1/COMP.VIV", true},
        {"Data//Level1/comp.VIV", true},
        {"data/level1/comp.vi", false},
        {"data/level1", false},
        {"data/../opening.bnr", false},
        {"", false},
        {"/", false},
        {"missing.bin", false},
        {"data\\level1\\comp.viv", false},
    };
    for (const Case& c : cases) {
        s32 e = DVDConvertPathToEntrynum(c.path);
        if (c.found)
            EXPECT_EQ(e, entry) << c.path;
        else
            EXPECT_EQ(e, -1) << c.path;
    }
    EXPECT_GE(DVDConvertPathToEntrynum("opening.bnr"), 0);
    EXPECT_NE(DVDConvertPathToEntrynum("opening.bnr"), entry);
    EXPECT_EQ(DVDConvertPathToEntrynum("/data/level1/comp.viv"), entry) << "entry numbers are stable";

    DVDFileInfo fi;
    // An entry number opens the file without a path, and the length reported is the true 100010,
    // not one rounded up to a block.
    ASSERT_TRUE(DVDFastOpen(entry, &fi));
    EXPECT_EQ(DVDGetLength(&fi), kLevelSize);
    EXPECT_FALSE(DVDFastOpen(9999, &fi));
    EXPECT_FALSE(DVDOpen("nothing/here", &fi));
}

// The last two cases cross the end of the file. At offset 100000 a read of 32 gets 10 file bytes
// and 22 zeros; at 100008 a read of 64 gets 2 file bytes and 62 zeros.
TEST_F(DiscTest, ReadsReturnTheFilesBytesAndZeroPastTheEnd) {
    DVDFileInfo fi;
    ASSERT_TRUE(open_level(&fi));
    struct Case {
        s32 offset, length;
    } cases[] = {{0, 32}, {4, 64}, {96, 4096}, {40000, 8192}, {kLevelSize - 10, 32}, {kLevelSize & ~3u, 64}};
    for (const Case& c : cases) {
        // Filling with 0xEE first means that a tail the read never wrote cannot pass for the zeros
        // expected past the end.
        memset(m_buffer, 0xEE, sizeof m_buffer);
        // The result is the length asked for, even when part of it lies past the end of the file.
        ASSERT_EQ(DVDReadPrio(&fi, m_buffer, c.length, c.offset, 2), c.length) << c.offset;
        for (s32 i = 0; i < c.length; ++i) {
            u32 at = u32(c.offset + i);
            unsigned char want = at < kLevelSize ? m_level[at] : 0;
            ASSERT_EQ(m_buffer[i], want) << "offset " << c.offset << " byte " << i;
        }
        EXPECT_EQ(DVDGetFileInfoStatus(&fi), DVD_STATE_END);
    }
    DVDClose(&fi);
}

// Each row breaks one rule and keeps the others, so a refusal can only come from the rule it
// names. The offset past the end is 100016, for example, which is still a multiple of 4.
TEST_F(DiscTest, RefusesRequestsThatBreakTheTransferRules) {
    DVDFileInfo fi;
    ASSERT_TRUE(open_level(&fi));
    // Both counters run on across tests, so only their change from here is compared.
    u32 errorsBefore = platform::host_error_count();
    unsigned transfersBefore = platform::dvd_transfers_done();
    struct Case {
        const char* why;
        void* addr;
        s32 length, offset, prio;
    } cases[] = {
        {"destination not 32-byte aligned", m_buffer + 4, 32, 0, 2},
        {"length not a multiple of 32", m_buffer, 33, 0, 2},
        {"offset not a multiple of 4", m_buffer, 32, 2, 2},
        {"priority above 3", m_buffer, 32, 0, 4},
        {"negative priority", m_buffer, 32, 0, -1},
        {"offset past the end", m_buffer, 32, s32(kLevelSize + 6), 2},
        {"no destination", nullptr, 32, 0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(DVDReadAsyncPrio(&fi, c.addr, c.length, c.offset, nullptr, c.prio)) << c.why;
        EXPECT_LT(DVDReadPrio(&fi, c.addr, c.length, c.offset, c.prio), 0) << c.why;
    }
    // Seven rows, each tried once asynchronously and once synchronously, make 14 reports. The
    // forged record comes after this check and is not part of the count.
    EXPECT_EQ(platform::host_error_count() - errorsBefore, 2 * (sizeof cases / sizeof cases[0]))
        << "every refusal is reported";
    EXPECT_EQ(platform::dvd_transfers_done(), transfersBefore);

    // This record was never filled in by an open, so its start address belongs to no file and the
    // read must be refused.
    DVDFileInfo forged{};
    forged.startAddr = 12345;
    EXPECT_FALSE(DVDReadAsyncPrio(&forged, m_buffer, 32, 0, nullptr, 2));
}

// Collects tags in the order the reads complete. It is shared by several tests, so each one clears
// it before it starts a read.
std::vector<int> g_order;
// Expects reads of exactly 32 bytes. The tag comes through the user data pointer, and a read
// without one is noted as -1.
void record_completion(s32 result, DVDFileInfo* fi) {
    EXPECT_EQ(result, 32);
    g_order.push_back(int(fi->cb.userData ? *static_cast<int*>(fi->cb.userData) : -1));
}

// A lower number is served sooner. Priority 0 gives tags 3 and 6, priority 1 gives 1 and 4,
// priority 2 gives 2, and priority 3 gives 0 and 5, with equals in the order they were queued.
TEST_F(DiscTest, ServesHigherPrioritiesFirstAndEqualsInOrder) {
    struct Request {
        int tag, prio;
    } requests[] = {{0, 3}, {1, 1}, {2, 2}, {3, 0}, {4, 1}, {5, 3}, {6, 0}};
    constexpr size_t n = sizeof requests / sizeof requests[0];
    DVDFileInfo files[n];
    int tags[n];
    alignas(32) static unsigned char buffers[n][32];
    g_order.clear();
    // The drive is held until all seven reads are queued; otherwise the first could be served
    // before a more urgent one had arrived.
    platform::dvd_hold(true);
    for (size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(open_level(&files[i]));
        tags[i] = requests[i].tag;
        // The tags sit in an array that outlives the reads, because the callback follows this
        // pointer only on completion.
        files[i].cb.userData = &tags[i];
        ASSERT_TRUE(DVDReadAsyncPrio(&files[i], buffers[i], 32, 0, record_completion, requests[i].prio));
    }
    EXPECT_EQ(DVDGetCommandBlockStatus(&files[0].cb), DVD_STATE_WAITING);
    // A held drive does not hold the clock: time goes on and nothing is served.
    console_test::sleep_ticks(OSMillisecondsToTicks(5));
    EXPECT_TRUE(g_order.empty());
    platform::dvd_hold(false);
    ASSERT_TRUE(wait_until([&] { return g_order.size() == n; }));
    EXPECT_EQ(g_order, (std::vector<int>{3, 6, 1, 4, 2, 0, 5}));
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
}

// On the virtual clock a read's completion waits for the clock to move (every console thread
// waiting), however soon the bytes arrive: switch points on the way never deliver it, so a run's
// frames do not depend on how fast the host reads.
TEST_F(DiscTest, OnTheVirtualClockAReadCompletesWhenTheClockNextMoves) {
    DVDFileInfo fi;
    ASSERT_TRUE(open_level(&fi));
    int tag = 7;
    fi.cb.userData = &tag;
    g_order.clear();
    const OSTime before = OSGetTime();
    ASSERT_TRUE(DVDReadAsyncPrio(&fi, m_buffer, 32, 64, record_completion, 2));
    // Yielding gives a completion many chances to slip through while the clock stands still, which
    // the unchanged time below confirms.
    for (int i = 0; i < 200; ++i)
        OSYieldThread();
    EXPECT_TRUE(g_order.empty()) << "delivered at a switch point";
    EXPECT_EQ(OSGetTime(), before);
    EXPECT_EQ(DVDGetCommandBlockStatus(&fi.cb), DVD_STATE_BUSY);
    // One tick is enough: what matters is that the clock moves, not how far.
    console_test::sleep_ticks(1);
    EXPECT_EQ(g_order, std::vector<int>{7});
    EXPECT_EQ(DVDGetCommandBlockStatus(&fi.cb), DVD_STATE_END);
    EXPECT_EQ(0, memcmp(m_buffer, m_level.data() + 64, 32));
    DVDClose(&fi);
}

// No read is outstanding here, so the drive status comes from the forced fault alone.
TEST_F(DiscTest, ReportsForcedDriveStates) {
    using platform::DiscFault;
    struct Case {
        DiscFault fault;
        s32 state;
    } cases[] = {
        {DiscFault::None, DVD_STATE_END},
        {DiscFault::CoverOpen, DVD_STATE_COVER_OPEN},
        {DiscFault::NoDisk, DVD_STATE_NO_DISK},
        {DiscFault::WrongDisk, DVD_STATE_WRONG_DISK},
        {DiscFault::Retry, DVD_STATE_RETRY},
        {DiscFault::Fatal, DVD_STATE_FATAL_ERROR},
        {DiscFault::MotorStopped, DVD_STATE_MOTOR_STOPPED},
    };
    for (const Case& c : cases) {
        platform::dvd_force_fault(c.fault);
        EXPECT_EQ(DVDGetDriveStatus(), c.state);
    }
}

// A separate flag is needed because a result of 0 could not be told from a read that has not
// completed.
struct Completion {
    bool done = false;
    s32 result = 0;
};
// Unlike record_completion, this one follows the user data without a null check, so every read
// that uses it must set the pointer first.
void note_completion(s32 result, DVDFileInfo* fi) {
    auto* c = static_cast<Completion*>(fi->cb.userData);
    c->done = true;
    c->result = result;
}

// The read is accepted while the cover is open and stays pending. Clearing the fault lets that
// same request finish; it is not issued again.
TEST_F(DiscTest, ReadDuringCoverOpenCompletesAfterTheCoverCloses) {
    DVDFileInfo fi;
    ASSERT_TRUE(open_level(&fi));
    Completion done;
    fi.cb.userData = &done;
    platform::dvd_force_fault(platform::DiscFault::CoverOpen);
    ASSERT_TRUE(DVDReadAsyncPrio(&fi, m_buffer, 64, 32, note_completion, 2));
    console_test::sleep_ticks(OSMillisecondsToTicks(200));
    EXPECT_FALSE(done.done);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_COVER_OPEN);
    // The waiting read shows the drive's condition as its own state, not merely that it is queued.
    EXPECT_EQ(DVDGetCommandBlockStatus(&fi.cb), DVD_STATE_COVER_OPEN);
    platform::dvd_force_fault(platform::DiscFault::None);
    ASSERT_TRUE(wait_until([&] { return done.done; }));
    EXPECT_EQ(done.result, 64);
    EXPECT_EQ(0, memcmp(m_buffer, m_level.data() + 32, 64));
}

TEST_F(DiscTest, FailedReadWaitsInRetryAndIsServedWhenCleared) {
    DVDFileInfo fi;
    ASSERT_TRUE(open_level(&fi));
    Completion done;
    fi.cb.userData = &done;
    // Only the next read fails, so the attempt made after the retry state is cleared can succeed.
    platform::dvd_fail_next_reads(1);
    ASSERT_TRUE(DVDReadAsyncPrio(&fi, m_buffer, 32, 0, note_completion, 2));
    ASSERT_TRUE(wait_until([] { return DVDGetDriveStatus() == DVD_STATE_RETRY; }));
    console_test::sleep_ticks(OSMillisecondsToTicks(50));
    EXPECT_FALSE(done.done);
    EXPECT_EQ(DVDGetCommandBlockStatus(&fi.cb), DVD_STATE_RETRY);
    // No fault was forced in this test; forcing None is also what releases a drive that entered
    // the retry state by itself.
    platform::dvd_force_fault(platform::DiscFault::None);
    ASSERT_TRUE(wait_until([&] { return done.done; }));
    EXPECT_EQ(done.result, 32);
    EXPECT_EQ(0, memcmp(m_buffer, m_level.data(), 32));
}

TEST_F(DiscTest, CancelledReadReportsCancelled) {
    DVDFileInfo fi;
    ASSERT_TRUE(open_level(&fi));
    Completion done;
    fi.cb.userData = &done;
    // The open cover keeps the read pending, so the cancel is sure to find it unfinished.
    platform::dvd_force_fault(platform::DiscFault::CoverOpen);
    ASSERT_TRUE(DVDReadAsyncPrio(&fi, m_buffer, 32, 0, note_completion, 2));
    EXPECT_EQ(DVDCancel(&fi.cb), 0);
    // The callback has already run when the cancel returns, with no sleep or yield in between.
    EXPECT_TRUE(done.done);
    EXPECT_EQ(done.result, DVD_RESULT_CANCELED);
    EXPECT_EQ(DVDGetCommandBlockStatus(&fi.cb), DVD_STATE_CANCELED);
    // With the cover closed and time passing, a request still in the queue would now be served and
    // overwrite the result.
    platform::dvd_force_fault(platform::DiscFault::None);
    console_test::sleep_ticks(OSMillisecondsToTicks(5));
    EXPECT_EQ(done.result, DVD_RESULT_CANCELED) << "a cancelled read is never served";
    // The record can be used again.
    EXPECT_EQ(DVDReadPrio(&fi, m_buffer, 32, 0, 0), 32);
}

// Disc numbers count from 0. Only the current disc's files can be found, so each lookup flips from
// found to -1, or back, when the disc changes.
TEST(Disc, IdentityAndDiscChange) {
    TempDir one, two;
    one.write_text("data/1/1_1/comp.viv", "first");
    two.write_text("data/2/2_1/comp.viv", "second");
    std::string error;
    ASSERT_TRUE(platform::dvd_mount(one.path(), two.path(), &error)) << error;
    DVDDiskID* id = DVDGetCurrentDiskID();
    // The codes are compared by fixed length, 4 and 2 bytes, not as terminated strings.
    EXPECT_EQ(0, memcmp(id->gameName, DVD_GAME_CODE, 4));
    EXPECT_EQ(0, memcmp(id->company, DVD_MAKER_CODE, 2));
    EXPECT_EQ(id->diskNumber, 0);
    EXPECT_EQ(DVDConvertPathToEntrynum("data/2/2_1/comp.viv"), -1);

    // A copy, so that asking for another number does not alter the drive's own identity record.
    DVDDiskID want = *id;
    want.diskNumber = 1;
    DVDCommandBlock block{};
    EXPECT_EQ(DVDChangeDisk(&block, &want), DVD_RESULT_GOOD);
    EXPECT_EQ(DVDGetCurrentDiskID()->diskNumber, 1);
    EXPECT_GE(DVDConvertPathToEntrynum("data/2/2_1/comp.viv"), 0);
    EXPECT_EQ(DVDConvertPathToEntrynum("data/1/1_1/comp.viv"), -1);

    // A disc that is not there: the drive asks for it until the request is cancelled.
    want.diskNumber = 7;
    // The asynchronous form is used because no such disc will turn up, and this test itself has to
    // cancel the request.
    ASSERT_TRUE(DVDChangeDiskAsync(&block, &want, nullptr));
    ASSERT_TRUE(wait_until([] { return DVDGetDriveStatus() == DVD_STATE_WRONG_DISK; }));
    EXPECT_EQ(DVDCancel(&block), 0);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    // The failed change leaves the second disc current.
    EXPECT_EQ(DVDGetCurrentDiskID()->diskNumber, 1);
    platform::dvd_unmount();
}

// The error has to name the directory, and a failed mount leaves an empty drive: lookups give -1
// and the status is no disc.
TEST(Disc, MountRefusesMissingDirectories) {
    std::string error;
    EXPECT_FALSE(platform::dvd_mount("/nonexistent/disc", "", &error));
    EXPECT_NE(error.find("/nonexistent/disc"), std::string::npos);
    EXPECT_EQ(DVDConvertPathToEntrynum("anything"), -1);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_NO_DISK);
}

// The form is a name, then optionally "@" with the first frame and "+" with the number of frames.
// Without them the window starts at 0 and lasts 180 frames. A read error sets its own flag and
// leaves the fault at None.
TEST(DiscFaultOption, ParsesWindows) {
    using platform::DiscFault;
    struct Case {
        const char* text;
        bool ok;
        DiscFault fault;
        bool readErrors;
        u64 from, frames;
    } cases[] = {
        {"cover-open", true, DiscFault::CoverOpen, false, 0, 180},
        {"no-disc@120", true, DiscFault::NoDisk, false, 120, 180},
        {"read-error@10+5", true, DiscFault::None, true, 10, 5},
        {"fatal@0+1", true, DiscFault::Fatal, false, 0, 1},
        {"cover-closed", false, DiscFault::None, false, 0, 0},
        {"retry@", false, DiscFault::None, false, 0, 0},
        {"retry@x", false, DiscFault::None, false, 0, 0},
        {"retry@5+0", false, DiscFault::None, false, 0, 0},
        {"retry@5+-3", false, DiscFault::None, false, 0, 0},
        {"", false, DiscFault::None, false, 0, 0},
    };
    for (const Case& c : cases) {
        platform::DiscFaultWindow w;
        std::string error;
        ASSERT_EQ(platform::parse_disc_fault(c.text, &w, &error), c.ok) << c.text;
        // A refused text must explain itself; the window is not looked at in that case.
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(w.fault, c.fault) << c.text;
        EXPECT_EQ(w.readErrors, c.readErrors) << c.text;
        EXPECT_EQ(w.from, c.from) << c.text;
        EXPECT_EQ(w.frames, c.frames) << c.text;
    }
}

// "cover-open@3+2" covers frames 3 and 4. The end is exclusive, so frame 5 is already clear, and
// the drive is left without a fault for later tests.
TEST(DiscFaultOption, WindowsForceAndClearTheDrive) {
    std::vector<platform::DiscFaultWindow> windows(1);
    ASSERT_TRUE(platform::parse_disc_fault("cover-open@3+2", &windows[0], nullptr));
    std::vector<platform::DiscFault> seen;
    for (u64 frame = 1; frame <= 6; ++frame) {
        platform::dvd_apply_fault_windows(windows, frame);
        seen.push_back(platform::dvd_forced_fault());
    }
    using platform::DiscFault;
    EXPECT_EQ(seen, (std::vector<DiscFault>{DiscFault::None, DiscFault::None, DiscFault::CoverOpen,
                                            DiscFault::CoverOpen, DiscFault::None, DiscFault::None}));
}

// A match gives the path as the host spells it, so "A/B.BIN" resolves to "a/b.bin". A "." step is
// refused although it would lead to the same file, as are a null path and a name of 2000
// characters.
TEST(DiscPaths, RefusesEscapesAndOverlongNames) {
    TempDir dir;
    dir.write_text("a/b.bin", "x");
    std::string host;
    EXPECT_TRUE(platform::resolve_disc_path(dir.path(), "A/B.BIN", &host));
    EXPECT_EQ(host, dir / "a/b.bin");
    EXPECT_FALSE(platform::resolve_disc_path(dir.path(), "a/./b.bin", &host));
    EXPECT_FALSE(platform::resolve_disc_path(dir.path(), nullptr, &host));
    std::string longName(2000, 'a');
    EXPECT_FALSE(platform::resolve_disc_path(dir.path(), longName.c_str(), &host));
}

} // namespace
