// The file system over a disc in a temporary directory: reads through the device, the queue's
// order, cancelling, operation handles, slot and handle exhaustion, and disc faults.

#include "tests/files/fs_fixture.h"

#include "lib/system/thread.h"

#include <cstring>
#include <random>

namespace {

using fstest::Disc;
using fstest::pattern;
using fstest::text;

// Drives the asynchronous file calls over a real temporary disc and checks both their results and
// the moment they end. A test puts its files, calls start(), then issues operations; a handle that
// an operation returns is waited on where needed and then given up with FILESYS_completeop, which
// yields the result. Queue and cancel tests issue from inside FILESYS_atomic, whose level keeps
// operations from running until the section returns, so their order doesn't depend on thread
// timing. Callbacks report through the user pointer, into g_order or a Seen. Fault tests hold or
// break the device between issue and wait.
constexpr int kHold = 0; // an atomic level that holds every operation of priority above 0

TEST_F(Disc, ReadsAnyRangeIntoAnyBufferThroughTheDevice) {
    std::vector<uint8_t> content = pattern(150000, 1);
    put("data/1/Level.bin", content);
    start();
    FILEHANDLE h = nullptr;
    // Backslashes become slashes; the disc ignores letter case.
    ASSERT_TRUE(FILESYS_opensync("data\\1\\LEVEL.BIN", FILE_MODE_READ, 50, &h));
    EXPECT_EQ(FILESYS_sizesync(h, 50), 150000);
    EXPECT_EQ(read_all(h), content);

    // The fixed seed makes the sequence of ranges the same on each run, so a failure can be
    // repeated.
    std::mt19937 rng(99);
    // The extra 64 bytes leave room for the shifted start: at worst 31 + 69999 = 70030 of the
    // 70064 bytes are used.
    std::vector<uint8_t> buffer(70000 + 64);
    for (int i = 0; i < 60; i++) {
        // About a third of the reads are shorter than 40 bytes and the rest go up to 69999, so
        // tiny and large transfers are mixed.
        u32 length = rng() % 3 == 0 ? rng() % 40 : rng() % 70000;
        // The remainder keeps offset + length below the file size, so none of these reads is
        // clipped and the full length can be expected back.
        u32 offset = rng() % static_cast<u32>(content.size() - length);
        // Shifts the destination by 0 to 31 bytes, so the reads have to work into buffers without
        // 32-byte alignment.
        u8* dst = buffer.data() + rng() % 32;
        ASSERT_EQ(FILESYS_readsync(h, offset, dst, static_cast<int>(length), 50), static_cast<int>(length));
        ASSERT_EQ(0, std::memcmp(dst, content.data() + offset, length)) << offset << "+" << length;
    }
    EXPECT_TRUE(FILESYS_closesync(h, 50));
}

TEST_F(Disc, ReadsAreClippedAtTheEndOfTheFile) {
    put("ten.bin", pattern(10, 2));
    start();
    FILEHANDLE h = nullptr;
    ASSERT_TRUE(FILESYS_opensync("ten.bin", FILE_MODE_READ, 50, &h));
    u8 buf[64];
    // A read that starts exactly at the end is no failure: it ends done, with 0 bytes.
    FILEOP at_end = FILESYS_read(h, 10, buf, 20, 50, nullptr);
    EXPECT_EQ(FILESYS_waitop(at_end), FILESYS_STATUS_DONE);
    EXPECT_EQ(FILESYS_completeop(at_end), 0);
    // Only bytes 7, 8 and 9 remain of the ten, so 3 come back of the 20 asked for.
    FILEOP past = FILESYS_read(h, 7, buf, 20, 50, nullptr);
    EXPECT_EQ(FILESYS_waitop(past), FILESYS_STATUS_DONE);
    EXPECT_EQ(FILESYS_completeop(past), 3);
    EXPECT_EQ(FILESYS_readsync(h, 5, buf, 64, 50), 5);
    EXPECT_TRUE(FILESYS_closesync(h, 50));
}

// --- queue order ----------------------------------------------------------------------------

std::vector<int>* g_order;
// The number is carried in the pointer value itself and nothing is dereferenced. g_order must
// already point at the running test's vector, since a callback can come as soon as it is attached.
void record_order(FILEOP, int, void* user) {
    g_order->push_back(static_cast<int>(reinterpret_cast<intptr_t>(user)));
}
void* tag(int n) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(n));
}

// Issues numbered operations and keeps their handles, because the test can only complete them
// after the section that issued them has returned.
struct Issued {
    std::vector<FILEOP> ops;
    FILEOP issue(int priority, int n) {
        FILEOP op = FILESYS_exists("here.txt", priority, tag(n));
        FILESYS_callbackop(op, record_order);
        ops.push_back(op);
        return op;
    }
};

TEST_F(Disc, QueueRunsByPriorityAndIssueOrder) {
    put("here.txt", text("x"));
    start();
    std::vector<int> order;
    g_order = &order;
    Issued issued;
    // The lambda has to be captureless to convert to a plain function pointer, so it reaches the
    // test's state through the data pointer and g_order.
    FILESYS_atomic(
        [](int, void* data) {
            Issued* is = static_cast<Issued*>(data);
            is->issue(50, 1);
            is->issue(50, 2);
            is->issue(10, 3); // later but more urgent: overtakes both
            FILEOP moved = is->issue(70, 4);
            is->issue(60, 5);
            FILESYS_priorityop(moved, 40); // re-sorted ahead of the 50s
            EXPECT_TRUE(g_order->empty()); // everything is held
            return 0;
        },
        0, kHold, &issued);
    // The priorities end up as 50, 50, 10, 40 and 60 for numbers 1 to 5. Lowest first gives 3 and
    // 4, then 1 before 2 by issue order, then 5. There is no wait before this check, so the held
    // operations must have run by the time the section returns.
    EXPECT_EQ(order, (std::vector<int>{3, 4, 1, 2, 5}));
    for (FILEOP op : issued.ops)
        EXPECT_EQ(FILESYS_completeop(op), 1);
}

TEST_F(Disc, AtomicSectionLetsItsOwnLevelThrough) {
    put("here.txt", text("x"));
    start();
    std::vector<int> order;
    g_order = &order;
    Issued issued;
    int r = FILESYS_atomic(
        [](int level, void* data) {
            Issued* is = static_cast<Issued*>(data);
            is->issue(150, 1); // background work waits
            // A synchronous call at the section's own level has to finish inside it. If that level
            // were held, the call would wait for a section that cannot end before the call
            // returns.
            EXPECT_TRUE(FILESYS_existssync("here.txt", level));
            is->issue(level, 2);
            // Number 2 has already run although it was issued last, while number 1 is still held
            // at 150.
            EXPECT_EQ(*g_order, std::vector<int>{2});
            return 7;
        },
        0, sync_priority, &issued);
    // The callback's return value comes back through FILESYS_atomic.
    EXPECT_EQ(r, 7);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    for (FILEOP op : issued.ops)
        FILESYS_completeop(op);
}

// --- cancelling ---------------------------------------------------------------------------------

struct Seen {
    int status = 99;
    // Counted rather than flagged, so that a second callback for the same operation shows up.
    int calls = 0;
};
void note(FILEOP, int status, void* user) {
    Seen* s = static_cast<Seen*>(user);
    s->status = status;
    s->calls++;
}

TEST_F(Disc, CancellingAQueuedReadCallsBackAtOnce) {
    put("f.bin", pattern(4096, 3));
    start();
    FILEHANDLE h = nullptr;
    ASSERT_TRUE(FILESYS_opensync("f.bin", FILE_MODE_READ, 50, &h));
    // Bundles what the captureless lambda needs behind one pointer; the buffer lives here so that
    // it outlasts the read.
    struct Ctx {
        FILEHANDLE h;
        Seen seen;
        u8 buf[4096];
    } ctx{h, {}, {}};
    FILESYS_atomic(
        [](int, void* data) {
            Ctx* c = static_cast<Ctx*>(data);
            FILEOP r = FILESYS_read(c->h, 0, c->buf, 4096, 50, &c->seen);
            FILESYS_callbackop(r, note);
            // The section keeps the read queued, so the cancel can end it on the spot: the
            // callback has run before this call returns.
            FILESYS_cancelop(r);
            EXPECT_EQ(c->seen.calls, 1);
            EXPECT_EQ(c->seen.status, FILESYS_STATUS_CANCELLED);
            EXPECT_EQ(FILESYS_opstatus(r), FILESYS_STATUS_CANCELLED);
            EXPECT_EQ(FILESYS_completeop(r), 0);
            return 0;
        },
        0, kHold, &ctx);
    // Checked again after the queue is released: the cancelled read must not call back a second
    // time.
    EXPECT_EQ(ctx.seen.calls, 1);
    EXPECT_TRUE(FILESYS_closesync(h, 50));
}

TEST_F(Disc, CancellingTheActiveReadEndsItCancelledWhenTheDeviceReports) {
    put("f.bin", pattern(65536, 4));
    start();
    FILEHANDLE h = nullptr;
    ASSERT_TRUE(FILESYS_opensync("f.bin", FILE_MODE_READ, 50, &h));
    std::vector<u8> buf(65536);
    // Must come before the read is issued, or the device could finish it before the cancel.
    platform::dvd_hold(true);
    Seen seen;
    FILEOP r = FILESYS_read(h, 0, buf.data(), 65536, 50, &seen);
    FILESYS_callbackop(r, note);
    // Gives the queue time to hand the read to the device. Without it the cancel might find the
    // read still queued, which is the case of the test before.
    THREAD_yield(50);
    FILESYS_cancelop(r);
    // The device still has the buffer, so the operation stays pending and silent until the device
    // reports.
    EXPECT_EQ(FILESYS_opstatus(r), FILESYS_STATUS_PENDING);
    EXPECT_EQ(seen.calls, 0);
    // Has to precede the wait, which could not end while the device is held.
    platform::dvd_hold(false);
    EXPECT_EQ(FILESYS_waitop(r), FILESYS_STATUS_CANCELLED);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.status, FILESYS_STATUS_CANCELLED);
    EXPECT_EQ(FILESYS_completeop(r), 0);
    EXPECT_TRUE(FILESYS_closesync(h, 50));
}

TEST_F(Disc, CancellingAnEndedOperationOnlyChangesItsStatus) {
    put("f.bin", pattern(100, 5));
    start();
    Seen seen;
    FILEOP open = FILESYS_open("f.bin", FILE_MODE_READ, 50, &seen);
    FILESYS_callbackop(open, note);
    EXPECT_EQ(seen.calls, 1); // ended already: called at once
    // The callback has had its one call with the old status, so only the status changes, and
    // completing then yields 0 instead of a handle.
    FILESYS_cancelop(open);
    EXPECT_EQ(FILESYS_opstatus(open), FILESYS_STATUS_CANCELLED);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(FILESYS_completeop(open), 0); // and the handle (with its disc file) is given back

    FILEHANDLE h = nullptr;
    ASSERT_TRUE(FILESYS_opensync("f.bin", FILE_MODE_READ, 50, &h));
    FILEOP close = FILESYS_close(h, 50, nullptr);
    FILESYS_cancelop(close); // refused for close
    // The close runs to its end despite the cancel, so the handle really is given back.
    EXPECT_EQ(FILESYS_waitop(close), FILESYS_STATUS_DONE);
    EXPECT_EQ(FILESYS_completeop(close), 1);
}

// --- operation handles --------------------------------------------------------------------------

TEST_F(Disc, SerialsWrapToOneAndStaleHandlesAreRefused) {
    start();
    // Asking the size of a null handle still takes a slot and fails without any disc file, which
    // makes it a cheap way to use up serials.
    FILEOP first = FILESYS_size(nullptr, 50, nullptr);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(FILESYS_waitop(first), FILESYS_STATUS_FAILED);
    EXPECT_EQ(FILESYS_completeop(first), 0);
    // The slot is free again: the stale handle is invalid, and a new one has a new serial.
    EXPECT_EQ(FILESYS_opstatus(first), FILESYS_STATUS_INVALID);
    FILEOP second = FILESYS_size(nullptr, 50, nullptr);
    // The low byte names the slot, the next byte the command and the upper 16 bits the serial.
    // Serial 2, command 6 and slot value 1 would read 0x00020601. The same slot is reused here, so
    // only the serial tells the two handles apart.
    EXPECT_EQ(second & 0xFF, first & 0xFF);
    EXPECT_NE(second, first);
    EXPECT_EQ(FILESYS_opstatus(first), FILESYS_STATUS_INVALID);
    EXPECT_EQ(FILESYS_completeop(first), 0);
    EXPECT_EQ(FILESYS_opstatus(second), FILESYS_STATUS_FAILED); // untouched by the stale handle
    FILESYS_completeop(second);

    u32 serial = second >> 16;
    // Reaching 0xFFFF takes fewer than 65536 steps, so the guard of 70000 only stops a counter
    // that skips the value; the assertion below then reports it.
    for (u32 guard = 0; serial != 0xFFFF && guard < 70000; guard++) {
        FILEOP op = FILESYS_size(nullptr, 50, nullptr);
        serial = op >> 16;
        FILESYS_completeop(op);
    }
    ASSERT_EQ(serial, 0xFFFFu);
    FILEOP wrapped = FILESYS_size(nullptr, 50, nullptr);
    EXPECT_EQ(wrapped >> 16, 1u);
    EXPECT_EQ((wrapped >> 8) & 0xFF, 6u); // the size command
    FILESYS_completeop(wrapped);
    // Zero is what a call returns when no slot is free, so it must never pass for an operation.
    EXPECT_EQ(FILESYS_opstatus(0), FILESYS_STATUS_INVALID);
    EXPECT_EQ(FILESYS_waitop(0), FILESYS_STATUS_INVALID);
}

TEST_F(Disc, RunningOutOfSlotsOrHandlesFailsClearly) {
    put("a.txt", text("a"));
    put("b.txt", text("b"));
    start(/*handles*/ 1, /*operations*/ 2);
    // Holding the queue keeps both operations in their slots; otherwise one could end and blur the
    // count.
    FILESYS_atomic(
        [](int, void*) {
            FILEOP a = FILESYS_exists("a.txt", 50, nullptr);
            FILEOP b = FILESYS_size(nullptr, 50, nullptr);
            EXPECT_NE(a, 0u);
            EXPECT_NE(b, 0u);
            EXPECT_EQ(FILESYS_open("b.txt", FILE_MODE_READ, 50, nullptr), 0u); // no slot left
            // Held operations would not end by themselves here, so they are cancelled first and
            // then completed to free both slots.
            FILESYS_cancelop(a);
            FILESYS_cancelop(b);
            FILESYS_completeop(a);
            FILESYS_completeop(b);
            return 0;
        },
        0, kHold, nullptr);

    FILEHANDLE a = nullptr, b = nullptr;
    ASSERT_TRUE(FILESYS_opensync("a.txt", FILE_MODE_READ, 50, &a));
    EXPECT_FALSE(FILESYS_opensync("b.txt", FILE_MODE_READ, 50, &b)); // no handle left
    EXPECT_EQ(b, nullptr);
    // b.txt is on the disc, yet the answer is false: the lookup needs a file handle too, and the
    // only one is taken by a.
    EXPECT_FALSE(FILESYS_existssync("b.txt", 50));
    EXPECT_TRUE(FILESYS_closesync(a, 50));
    // A failed open gives its handle back.
    EXPECT_FALSE(FILESYS_opensync("missing.txt", FILE_MODE_READ, 50, &b));
    ASSERT_TRUE(FILESYS_opensync("b.txt", FILE_MODE_READ, 50, &b));
    EXPECT_TRUE(FILESYS_closesync(b, 50));
}

TEST_F(Disc, BadHandlesAndNamesFail) {
    start();
    std::string longName(300, 'n');
    EXPECT_FALSE(FILESYS_opensync(longName.c_str(), FILE_MODE_READ, 50, nullptr));
    EXPECT_FALSE(FILESYS_existssync(longName.c_str(), 50));
    EXPECT_FALSE(FILESYS_opensync(nullptr, FILE_MODE_READ, 50, nullptr));
    // Points at readable memory that was never given out as a handle, so it has to be refused by
    // checking and not by a crash.
    HANDLE_def* bogus = reinterpret_cast<HANDLE_def*>(&longName);
    u8 buf[16];
    EXPECT_EQ(FILESYS_readsync(bogus, 0, buf, 16, 50), 0);
    EXPECT_EQ(FILESYS_sizesync(bogus, 50), 0);
    EXPECT_FALSE(FILESYS_closesync(bogus, 50));
    EXPECT_FALSE(FILESYS_closesync(nullptr, 50));
}

TEST_F(Disc, HostPrefixNamesNeverReachTheDisc) {
    put("data/x.bin", text("on the disc"));
    start();
    // The file exists under the name without the prefix, so an open would succeed if the prefix
    // were just stripped. The spellings vary letter case, slash direction and whether a slash
    // follows.
    for (const char* name : {"HD:\\data\\x.bin", "hd:/data/x.bin", "hD:data/x.bin"}) {
        FILEHANDLE h = nullptr;
        EXPECT_FALSE(FILESYS_opensync(name, FILE_MODE_READ, 50, &h)) << name;
    }
    // Without bit 0 of the mode the name is a development-host file.
    EXPECT_FALSE(FILESYS_opensync("data\\x.bin", FILE_MODE_READWRITE_CREATE, 50, nullptr));
    // The same name is found on the disc, so it was the mode that made the open fail.
    EXPECT_TRUE(FILE_exists("data\\x.bin"));
}

// --- disc faults --------------------------------------------------------------------------------

TEST_F(Disc, AFailedDiscReadFailsTheOperation) {
    put("gone.bin", pattern(5000, 6));
    start();
    FILEHANDLE h = nullptr;
    ASSERT_TRUE(FILESYS_opensync("gone.bin", FILE_MODE_READ, 50, &h));
    // Removed only after the open, so the handle is valid and the failure arises in the read
    // itself.
    std::filesystem::remove(dir / "gone.bin");
    std::vector<u8> buf(5000, 0xAB);
    FILEOP r = FILESYS_read(h, 3, buf.data(), 4000, 50, nullptr);
    EXPECT_EQ(FILESYS_waitop(r), FILESYS_STATUS_FAILED);
    EXPECT_EQ(FILESYS_completeop(r), 0);
    // A whole read from offset 0 has to fail like the partial one from offset 3, with 0 and no
    // partial count.
    EXPECT_EQ(FILESYS_readsync(h, 0, buf.data(), 5000, 50), 0);
    EXPECT_TRUE(FILESYS_closesync(h, 50));
}

TEST_F(Disc, AReadWaitsWhileTheCoverIsOpen) {
    std::vector<uint8_t> content = pattern(3000, 7);
    put("f.bin", content);
    start();
    FILEHANDLE h = nullptr;
    ASSERT_TRUE(FILESYS_opensync("f.bin", FILE_MODE_READ, 50, &h));
    platform::dvd_force_fault(platform::DiscFault::CoverOpen);
    std::vector<u8> buf(3000);
    FILEOP r = FILESYS_read(h, 0, buf.data(), 3000, 50, nullptr);
    // Leaves time for a wrong failure to show before the status is checked.
    THREAD_yield(500);
    EXPECT_EQ(FILESYS_opstatus(r), FILESYS_STATUS_PENDING);
    // Clearing the fault lets the same operation finish; it is not issued again.
    platform::dvd_force_fault(platform::DiscFault::None);
    EXPECT_EQ(FILESYS_waitop(r), FILESYS_STATUS_DONE);
    EXPECT_EQ(FILESYS_completeop(r), 3000);
    EXPECT_EQ(buf, content);
    EXPECT_TRUE(FILESYS_closesync(h, 50));
}

TEST_F(Disc, ARetriedReadCompletesWithTheRightBytes) {
    std::vector<uint8_t> content = pattern(40000, 8);
    put("f.bin", content);
    start();
    FILEHANDLE h = nullptr;
    ASSERT_TRUE(FILESYS_opensync("f.bin", FILE_MODE_READ, 50, &h));
    platform::dvd_fail_next_reads(1);
    std::vector<u8> buf(40000);
    FILEOP r = FILESYS_read(h, 0, buf.data(), 40000, 50, nullptr);
    THREAD_yield(300);
    EXPECT_EQ(FILESYS_opstatus(r), FILESYS_STATUS_PENDING); // the drive asks for a retry
    platform::dvd_force_fault(platform::DiscFault::None);   // the player dealt with it
    EXPECT_EQ(FILESYS_waitop(r), FILESYS_STATUS_DONE);
    EXPECT_EQ(FILESYS_completeop(r), 40000);
    // Comparing the bytes as well as the count catches a retry that resumes at the wrong place.
    EXPECT_EQ(buf, content);
    EXPECT_TRUE(FILESYS_closesync(h, 50));
}

// --- options ------------------------------------------------------------------------------------

TEST_F(Disc, GetOptsCopiesAsManyBytesAsAnnounced) {
    start();
    FILESYSOPTS small{};
    // Announces fewer bytes than it takes to reach allocate. start() has set an allocator, so a
    // copy that ran too far would overwrite the null.
    small.size = 4;
    small.allocate = nullptr;
    EXPECT_EQ(FILESYS_getopts(&small), 1);
    EXPECT_EQ(small.allocate, nullptr);
    struct Big {
        FILESYSOPTS opts;
        u8 more[16];
    } big;
    // The filler makes sure that zeros found after the known options were written by the call.
    std::memset(&big, 0x55, sizeof big);
    big.opts.size = sizeof big;
    EXPECT_EQ(FILESYS_getopts(&big.opts), 1);
    EXPECT_EQ(big.opts.allocate, &fstest::track_alloc);
    EXPECT_EQ(big.opts.mfree, &fstest::track_free);
    EXPECT_NE(big.opts.readThreadStack, nullptr);
    EXPECT_EQ(big.opts.readThreadStackSize, 8192);
    for (u8 b : big.more)
        EXPECT_EQ(b, 0);
}

} // namespace
