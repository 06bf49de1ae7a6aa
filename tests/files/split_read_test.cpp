// The disc device's split read against a fake drive that logs every transfer: the examples of the
// read rules, a sweep of offsets, lengths and buffer alignments against a plain copy, and failed or
// refused transfers.

#include "lib/system/disc_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

struct Transfer {
    bool bounce; // into the bounce buffer (else the caller's buffer)
    u32 length;
    u32 offset;
};

// A file in memory served 32 bytes at a time, as the drive does; bytes past its end read as zero.
struct FakeDrive {
    std::vector<u8> file;
    std::vector<Transfer> log;
    u8* bounce = nullptr;
    u8* pendingDst = nullptr;
    u32 pendingLength = 0, pendingOffset = 0;
    int failAt = -1;   // the transfer with this index arrives failed
    int refuseAt = -1; // the transfer with this index is refused

    static bool transfer(void* context, void* destination, u32 length, u32 offset) {
        FakeDrive* d = static_cast<FakeDrive*>(context);
        // The drive's own rules: aligned destination, multiple-of-32 length and offset.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(destination) % 32, 0u);
        EXPECT_EQ(length % 32, 0u);
        EXPECT_EQ(offset % 32, 0u);
        EXPECT_GT(length, 0u);
        EXPECT_LT(offset, d->file.size());
        if (static_cast<int>(d->log.size()) == d->refuseAt) return false;
        d->log.push_back({destination == d->bounce, length, offset});
        if (d->log.back().bounce) {
            EXPECT_LE(length, FILE_BOUNCE_CHUNK);
        }
        d->pendingDst = static_cast<u8*>(destination);
        d->pendingLength = length;
        d->pendingOffset = offset;
        return true;
    }

    // Delivers the transfer in flight and lets the read go on until it has finished.
    void run(FILEREAD_def* r) {
        while (r->state != FILE_READ_FINISHED) {
            for (u32 i = 0; i < pendingLength; i++) {
                u32 at = pendingOffset + i;
                pendingDst[i] = at < file.size() ? file[at] : 0;
            }
            bool ok = static_cast<int>(log.size()) - 1 != failAt;
            FILE_splitcontinue(r, ok);
        }
    }
};

struct Buffers {
    alignas(32) u8 bounce[FILE_BOUNCE_SIZE];
    alignas(32) u8 dest[200 * 1024];
};

class SplitRead : public ::testing::Test {
protected:
    void SetUp() override {
        buffers = std::make_unique<Buffers>();
        drive.file.resize(160 * 1024);
        for (size_t i = 0; i < drive.file.size(); i++)
            drive.file[i] = static_cast<u8>(i * 7 + (i >> 8));
        drive.bounce = buffers->bounce;
    }

    // Reads into the destination `misalign` bytes past a multiple of 32 and checks the bytes and
    // that nothing around them was touched.
    void read(u32 offset, u32 length, u32 misalign) {
        std::memset(buffers->dest, 0xEE, sizeof buffers->dest);
        u8* d = buffers->dest + 64 + misalign;
        std::memset(&r, 0, sizeof r);
        FILE_splitstart(&r, buffers->bounce, d, offset, length, FakeDrive::transfer, &drive);
        drive.run(&r);
        ASSERT_FALSE(r.failed);
        ASSERT_EQ(0, std::memcmp(d, drive.file.data() + offset, length))
            << offset << " " << length << " " << misalign;
        EXPECT_EQ(d[-1], 0xEE);
        EXPECT_EQ(d[length], 0xEE);
    }

    std::unique_ptr<Buffers> buffers;
    FakeDrive drive;
    FILEREAD_def r;
};

TEST_F(SplitRead, ZeroBytesMakeNoTransfer) {
    read(100, 0, 0);
    EXPECT_TRUE(drive.log.empty());
}

TEST_F(SplitRead, FiveBytesAtSevenIsOneTransferFromZero) {
    for (u32 misalign : {0u, 3u, 31u}) {
        drive.log.clear();
        read(7, 5, misalign);
        ASSERT_EQ(drive.log.size(), 1u);
        EXPECT_TRUE(drive.log[0].bounce);
        EXPECT_EQ(drive.log[0].offset, 0u);
        EXPECT_EQ(drive.log[0].length, 32u);
    }
}

TEST_F(SplitRead, SmallReadAcrossABoundaryTakesTwoBlocks) {
    read(30, 5, 1);
    ASSERT_EQ(drive.log.size(), 1u);
    EXPECT_EQ(drive.log[0].offset, 0u);
    EXPECT_EQ(drive.log[0].length, 64u);
}

TEST_F(SplitRead, MatchingAlignmentGoesDirectWithABounceTail) {
    read(64, 100010, 0);
    ASSERT_EQ(drive.log.size(), 2u);
    EXPECT_FALSE(drive.log[0].bounce);
    EXPECT_EQ(drive.log[0].offset, 64u);
    EXPECT_EQ(drive.log[0].length, 100000u);
    EXPECT_TRUE(drive.log[1].bounce);
    EXPECT_EQ(drive.log[1].offset, 100064u);
    EXPECT_EQ(drive.log[1].length, 32u);
}

TEST_F(SplitRead, DifferentAlignmentGoesThroughTheBounceBuffer) {
    read(64, 100010, 4);
    ASSERT_EQ(drive.log.size(), 7u);
    for (int i = 0; i < 6; i++) {
        EXPECT_TRUE(drive.log[i].bounce);
        EXPECT_EQ(drive.log[i].length, 16384u);
        EXPECT_EQ(drive.log[i].offset, 64u + 16384u * i);
    }
    EXPECT_EQ(drive.log[6].length, 1728u);
    EXPECT_EQ(drive.log[6].offset, 64u + 16384u * 6);
}

TEST_F(SplitRead, MisalignedHeadThenDirectThenTail) {
    read(40, 100, 8);
    ASSERT_EQ(drive.log.size(), 3u);
    EXPECT_TRUE(drive.log[0].bounce);
    EXPECT_EQ(drive.log[0].offset, 32u);
    EXPECT_EQ(drive.log[0].length, 32u);
    EXPECT_FALSE(drive.log[1].bounce);
    EXPECT_EQ(drive.log[1].offset, 64u);
    EXPECT_EQ(drive.log[1].length, 64u);
    EXPECT_TRUE(drive.log[2].bounce);
    EXPECT_EQ(drive.log[2].offset, 128u);
    EXPECT_EQ(drive.log[2].length, 32u);
}

TEST_F(SplitRead, SeededSweepMatchesAPlainCopy) {
    std::mt19937 rng(1234);
    for (int i = 0; i < 2000; i++) {
        u32 length = rng() % 4 == 0 ? rng() % 64 : rng() % 70000;
        u32 offset = rng() % (static_cast<u32>(drive.file.size()) - length);
        u32 misalign = rng() % 32;
        read(offset, length, misalign);
        if (HasFatalFailure()) return;
    }
}

TEST_F(SplitRead, FailedOrRefusedTransferFinishesAsFailed) {
    u8* d = buffers->dest + 8;
    for (int at = 0; at < 3; at++) {
        for (bool refuse : {false, true}) {
            SCOPED_TRACE(at);
            drive.log.clear();
            drive.failAt = refuse ? -1 : at;
            drive.refuseAt = refuse ? at : -1;
            std::memset(&r, 0, sizeof r);
            FILE_splitstart(&r, buffers->bounce, d, 40, 100, FakeDrive::transfer, &drive);
            drive.run(&r);
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(r.state, FILE_READ_FINISHED);
            EXPECT_EQ(drive.log.size(), static_cast<size_t>(refuse ? at : at + 1));
        }
    }
}

} // namespace
