// The handheld link on the host: nothing answers without a peer, a peer answers through the link
// calls and the probe, and the fake handheld's map program, faults included.
#include "platform/link/link.h"
#include "platform/link/link_host.h"
#include "platform/link/link_peer.h"
#include "platform/pad/pad.h"
#include "platform/pad/pad_host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::FakeHandheld;

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::pad_reset_host();
        platform::link_reset_host();
    }
    void TearDown() override {
        platform::link_reset_host();
        platform::pad_reset_host();
    }

    // One transfer each; the status of the last one is in `status`.
    s32 Write(u32 word) {
        u8 bytes[4] = {u8(word >> 24), u8(word >> 16), u8(word >> 8), u8(word)};
        return GBAWrite(1, bytes, &status);
    }
    s32 Read(u32& word) {
        u8 bytes[4] = {};
        const s32 result = GBARead(1, bytes, &status);
        word = u32(bytes[0]) << 24 | u32(bytes[1]) << 16 | u32(bytes[2]) << 8 | bytes[3];
        return result;
    }
    // Resets the handheld on port 1 and takes it through the version exchange.
    void Greet() {
        ASSERT_EQ(GBAReset(1, &status), GBA_READY);
        u32 code = 0;
        ASSERT_EQ(Read(code), GBA_READY);
        ASSERT_EQ(Write(FakeHandheld::kVersionWord), GBA_READY);
        ASSERT_EQ(status, 0x30);
    }

    u8 status = 0xEE;
};

TEST_F(LinkTest, NothingAnswersWithoutAPeerOrBeforeTheLibraryStarts) {
    FakeHandheld peer;
    platform::link_attach(1, &peer);
    u8 percent = 0;
    EXPECT_EQ(GBAGetProcessStatus(1, &percent), GBA_NOT_READY);
    EXPECT_EQ(GBAGetStatus(1, &status), GBA_NOT_READY); // not started
    GBAInit();
    EXPECT_EQ(GBAGetProcessStatus(1, &percent), GBA_READY);
    EXPECT_EQ(percent, 100);
    for (s32 chan : {0, 2, 3, -1, 4}) {
        u8 word[4] = {};
        EXPECT_EQ(GBAGetStatus(chan, &status), GBA_NOT_READY) << chan;
        EXPECT_EQ(GBAReset(chan, &status), GBA_NOT_READY) << chan;
        EXPECT_EQ(GBARead(chan, word, &status), GBA_NOT_READY) << chan;
        EXPECT_EQ(GBAWrite(chan, word, &status), GBA_NOT_READY) << chan;
        EXPECT_EQ(GBAJoyBoot(chan, 0, 0, word, 4, &status), GBA_NOT_READY) << chan;
    }
    EXPECT_EQ(status, 0xEE) << "a transfer nobody answered leaves the status alone";
    EXPECT_EQ(GBAJoyBoot(1, 0, 0, nullptr, 0, &status), GBA_BOOT_REFUSED);
    EXPECT_EQ(GBARead(1, nullptr, &status), GBA_NOT_READY);
}

TEST_F(LinkTest, AnAttachedPeerIsWhatTheProbeAndTheTransfersReach) {
    GBAInit();
    EXPECT_EQ(SIProbe(1), SI_ERROR_NO_RESPONSE);
    FakeHandheld peer;
    platform::link_attach(1, &peer);
    EXPECT_EQ(SIProbe(1), SI_GBA);
    EXPECT_EQ(SIProbe(0), SI_GC_CONTROLLER);
    ASSERT_EQ(GBAReset(1, &status), GBA_READY);
    EXPECT_EQ(status, 0x28); // the initial code is out
    u8 bytes[4] = {};
    ASSERT_EQ(GBARead(1, bytes, &status), GBA_READY);
    EXPECT_EQ(std::memcmp(bytes, "ITVK", 4), 0) << "the version word travels as the console stores it";
    EXPECT_EQ(status, 0x20);
    EXPECT_EQ(peer.resets, 1);

    platform::link_detach(1);
    EXPECT_EQ(SIProbe(1), SI_ERROR_NO_RESPONSE);
    EXPECT_EQ(GBAGetStatus(1, &status), GBA_NOT_READY);
    EXPECT_EQ(platform::pad_probe_count(1), 3u);
}

TEST_F(LinkTest, TheFakeHandheldRunsTheMapHandshake) {
    GBAInit();
    FakeHandheld peer;
    platform::link_attach(1, &peer);
    Greet();
    // No context of its own yet: nothing comes out.
    ASSERT_EQ(Write(FakeHandheld::kReadContextCommand), GBA_READY);
    EXPECT_EQ(status, 0x30);
    // It takes a context and puts it out again.
    ASSERT_EQ(Write(FakeHandheld::kWriteContextCommand), GBA_READY);
    for (u32 i = 0; i < 8; ++i)
        ASSERT_EQ(Write(0x100 + i), GBA_READY);
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(status, 0x38) << i;
        u32 word = 0;
        ASSERT_EQ(Read(word), GBA_READY);
        EXPECT_EQ(word, 0x100 + i);
    }
    EXPECT_EQ(status, 0x30);
    // It keeps it through a reset.
    Greet();
    ASSERT_EQ(Write(FakeHandheld::kReadContextCommand), GBA_READY);
    EXPECT_EQ(status, 0x38);
    u32 word = 0;
    ASSERT_EQ(Read(word), GBA_READY);
    EXPECT_EQ(word, 0x100u);
    Greet(); // a reset drops what was still out
    // An echo, then a packet after the reply 0x20.
    ASSERT_EQ(Write(FakeHandheld::kEchoCommand), GBA_READY);
    ASSERT_EQ(Write(0xCAFE), GBA_READY);
    ASSERT_EQ(Read(word), GBA_READY);
    EXPECT_EQ(word, 0xCAFEu);
    ASSERT_EQ(Write(FakeHandheld::kPacketCommand), GBA_READY);
    ASSERT_EQ(Read(word), GBA_READY);
    EXPECT_EQ(word, FakeHandheld::kPacketReply);
    for (u32 i = 0; i < 128; ++i)
        ASSERT_EQ(Write(i * 3), GBA_READY);
    ASSERT_EQ(peer.packets.size(), 1u);
    EXPECT_EQ(peer.packets[0][127], 381u);
    // An empty port register reads its last word again.
    ASSERT_EQ(Read(word), GBA_READY);
    EXPECT_EQ(word, FakeHandheld::kPacketReply);
}

TEST_F(LinkTest, TheFakeHandheldMisbehavesOnRequest) {
    GBAInit();
    FakeHandheld peer;
    platform::link_attach(1, &peer);

    peer.initialCode = 0x12345678;
    ASSERT_EQ(GBAReset(1, &status), GBA_READY);
    u32 word = 0;
    ASSERT_EQ(Read(word), GBA_READY);
    EXPECT_EQ(word, 0x12345678u);

    peer.initialCode = FakeHandheld::kVersionWord;
    peer.fault = FakeHandheld::Fault::ContextNeverMatches;
    Greet();
    ASSERT_EQ(Write(FakeHandheld::kWriteContextCommand), GBA_READY);
    for (u32 i = 0; i < 8; ++i)
        ASSERT_EQ(Write(i), GBA_READY);
    for (u32 i = 0; i < 8; ++i) {
        ASSERT_EQ(Read(word), GBA_READY);
        if (i == 2)
            EXPECT_NE(word, i) << "the session word comes back changed";
        else
            EXPECT_EQ(word, i);
    }

    peer.fault = FakeHandheld::Fault::SilentAfterPackets;
    peer.silentAfterPackets = 0;
    EXPECT_EQ(GBAGetStatus(1, &status), GBA_NOT_READY);
    peer.fault = FakeHandheld::Fault::Silent;
    EXPECT_EQ(GBAReset(1, &status), GBA_NOT_READY);
    EXPECT_EQ(SIProbe(1), SI_GBA) << "a silent handheld is still on the port";
}

} // namespace
