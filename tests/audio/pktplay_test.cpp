// Packet players: capacity, fetches and releases across channels, frame reports, the callback
// queue, and starting a voice.

#include "audio_fixture.h"

#include "lib/audio/sndpktplay.h"

#include <cstring>

namespace {

// Drives packet players by hand, playing the part of the voices: packets are submitted, fetched
// per channel with SNDPKTPLAYI_get, and reported as played with SNDPKTPLAYI_freeframes. Releases
// and frame reports are queued as they happen and reach the two callbacks when the queue is
// flushed or overflows. The callbacks log into one static list, which SetUp clears, so a test can
// compare the exact order. Most tests start no voice and set the player's format directly.
class AudioPacketPlay : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        start();
        s_events.clear();
    }
    // A player with room for `packets` descriptors, its format set to `channels` channels.
    int make(int packets, int channels = 1) {
        const int size = SNDPKTPLAY_overhead(packets);
        // Growing the outer vector moves the inner ones without moving their bytes, so players
        // made earlier keep valid memory.
        m_memory.push_back(std::vector<u8>(size_t(size) + 16));
        // Rounds the address up to a multiple of 16: one ending in 8 moves up 8 bytes. The 16
        // spare bytes allocated above make room for the shift.
        void* at = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(m_memory.back().data()) + 15) & ~uintptr_t{15});
        const int player = SNDPKTPLAY_create(&released, &played, this, at, size);
        // Set here because no voice is started, and fetches depend on the channel count. A failed
        // create gives a negative number, which must not index the table.
        if (player >= 0) sndpps.players[player]->format.channels = u8(channels);
        return player;
    }
    // A packet of `frames` frames whose channel data pointers are `tag` + channel.
    static SNDPACKET packet(int frames, uintptr_t tag, bool continuation = true) {
        SNDPACKET p{};
        // The frame count sits above bit 0, which holds the continuation flag: 100 continued
        // frames are stored as 201.
        p.frames2 = u32(frames * 2 + (continuation ? 1 : 0));
        for (int c = 0; c < SND_MAXCHANNELS; c++)
            p.data[c] = reinterpret_cast<void*>(tag + uintptr_t(c));
        return p;
    }
    // The pointer is logged as a decimal number, so a packet's tag can be read straight from the
    // event.
    static void released(void* data, void*) { s_events.push_back("release " + std::to_string(uintptr_t(data))); }
    static void played(int player, int frames, void*) {
        s_events.push_back("frames " + std::to_string(player) + " " + std::to_string(frames));
    }
    static inline std::vector<std::string> s_events;
    std::vector<std::vector<u8>> m_memory;
};

TEST_F(AudioPacketPlay, CapacityCHoldsCMinusOnePackets) {
    const int p = make(4, 2);
    ASSERT_GE(p, 0);
    EXPECT_EQ(sndpps.players[p]->capacity, 4);
    EXPECT_EQ(sndpps.players[p]->handle, -1);
    EXPECT_EQ(SNDPKTPLAY_submitspace(p), 3);
    for (int i = 0; i < 3; i++) {
        const SNDPACKET pk = packet(100, 1000 * (i + 1));
        EXPECT_EQ(SNDPKTPLAY_submit(p, &pk), i);
    }
    EXPECT_EQ(SNDPKTPLAY_submitspace(p), 0);
    const SNDPACKET more = packet(100, 9000);
    EXPECT_EQ(SNDPKTPLAY_submit(p, &more), SND_ERR_FULL);
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(p), 300);
    // One channel fetching frees no room: the other still queues three.
    int frames = 0, cont = 0;
    EXPECT_EQ(SNDPKTPLAYI_get(p, 0, &frames, &cont), reinterpret_cast<void*>(1000));
    EXPECT_EQ(SNDPKTPLAY_submitspace(p), 0);
    EXPECT_EQ(SNDPKTPLAY_submit(p, &more), SND_ERR_FULL);
    EXPECT_EQ(SNDPKTPLAYI_get(p, 1, &frames, &cont), reinterpret_cast<void*>(1001));
    EXPECT_EQ(SNDPKTPLAY_submitspace(p), 1);
    // The result counts accepted packets: this fourth one gets 3, and the two refused attempts
    // used up no number.
    EXPECT_EQ(SNDPKTPLAY_submit(p, &more), 3);
    EXPECT_EQ(SNDPKTPLAY_purge(), SND_ERR_NOTSUPPORTED);
}

TEST_F(AudioPacketPlay, TwoChannelsReleaseAPacketOnlyAfterBothFetchedIt) {
    const int p = make(8, 2);
    for (int i = 1; i <= 4; i++) {
        // Frames of 10, 20, 30 and 40 make each packet recognisable in the counters, and only the
        // first is not a continuation.
        const SNDPACKET pk = packet(10 * i, 100 * i, i > 1);
        SNDPKTPLAY_submit(p, &pk);
    }
    int frames = -1, cont = -1;
    // Channel 0 runs ahead: nothing is released while channel 1 has fetched nothing.
    EXPECT_EQ(SNDPKTPLAYI_get(p, 0, &frames, &cont), reinterpret_cast<void*>(100));
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(cont, 0);
    EXPECT_EQ(SNDPKTPLAYI_get(p, 0, &frames, &cont), reinterpret_cast<void*>(200));
    EXPECT_EQ(cont, 1);
    EXPECT_EQ(SNDPKTPLAYI_get(p, 0, &frames, &cont), reinterpret_cast<void*>(300));
    SNDPKTPLAYI_flushcallbackdata();
    EXPECT_TRUE(s_events.empty());
    // Frames move to outstanding once every channel has begun a packet.
    EXPECT_EQ(sndpps.players[p]->framesoutstanding, 0);
    EXPECT_EQ(SNDPKTPLAYI_get(p, 1, &frames, &cont), reinterpret_cast<void*>(101));
    // Channel 1 has now begun packet 0 as well, so its 10 frames move over and 20 + 30 + 40 = 90
    // stay queued. Channel 0 being three packets in makes no difference.
    EXPECT_EQ(sndpps.players[p]->framesoutstanding, 10);
    EXPECT_EQ(sndpps.players[p]->framesqueued, 90);
    SNDPKTPLAYI_flushcallbackdata();
    EXPECT_TRUE(s_events.empty()) << "released one fetch late";
    // The next fetch releases packet 0 (its channel-0 pointer), and only that one.
    EXPECT_EQ(SNDPKTPLAYI_get(p, 1, &frames, &cont), reinterpret_cast<void*>(201));
    SNDPKTPLAYI_flushcallbackdata();
    EXPECT_EQ(s_events, std::vector<std::string>{"release 100"});
    // A fetch releases the packets that all channels had fetched before it. Channel 1 stood at one
    // packet, so only packet 0 goes, although this fetch brings it to two.
    EXPECT_EQ(sndpps.players[p]->released, 1);
    EXPECT_EQ(sndpps.players[p]->begun, 2);
}

TEST_F(AudioPacketPlay, EmptyQueuesAndMissingChannelData) {
    const int p = make(4, 1);
    int frames = 0, cont = 0;
    EXPECT_EQ(SNDPKTPLAYI_get(p, 0, &frames, &cont), nullptr);
    SNDPACKET pk = packet(5, 0);
    pk.data[0] = nullptr;
    SNDPKTPLAY_submit(p, &pk);
    // The marker differs from null, so a caller can tell a queued packet without data for its
    // channel from an empty queue.
    EXPECT_EQ(SNDPKTPLAYI_get(p, 0, &frames, &cont), SNDPKT_NODATA);
    EXPECT_EQ(SNDPKTPLAYI_get(p, 1, &frames, &cont), nullptr) << "a channel the format lacks";
    EXPECT_EQ(SNDPKTPLAYI_get(p + 1, 0, &frames, &cont), nullptr) << "a free player";
}

TEST_F(AudioPacketPlay, OnlyTheHighChannelsFramesCountAndCallbacksKeepTheirOrder) {
    const int p = make(8, 2);
    // Starting a two-channel voice would set this; here no voice is started, so the test picks the
    // channel whose reports count.
    sndpps.players[p]->highchan = 1;
    for (int i = 1; i <= 3; i++) {
        const SNDPACKET pk = packet(100, 10 * i);
        SNDPKTPLAY_submit(p, &pk);
    }
    int frames, cont;
    // In the second round channel 0's fetch finds packet 0 taken by both channels and releases it,
    // which puts release 10 first in the log.
    for (int i = 0; i < 2; i++) {
        SNDPKTPLAYI_get(p, 0, &frames, &cont);
        SNDPKTPLAYI_get(p, 1, &frames, &cont);
    }
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(p), 300);
    SNDPKTPLAYI_freeframes(p, 0, 50); // another channel's report changes nothing
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(p), 300);
    SNDPKTPLAYI_freeframes(p, 1, 60);
    SNDPKTPLAYI_get(p, 0, &frames, &cont); // releases packet 1
    SNDPKTPLAYI_freeframes(p, 1, 70);
    // 300 - 60 - 70 = 170; the 50 reported for channel 0 is not taken off.
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(p), 170);
    SNDPKTPLAYI_flushcallbackdata();
    const std::vector<std::string> order = {"release 10", "frames " + std::to_string(p) + " 60", "release 20",
                                            "frames " + std::to_string(p) + " 70"};
    // Releases and frame reports share one queue, so they arrive in the order they happened and
    // not grouped by kind.
    EXPECT_EQ(s_events, order);
    SNDPKTPLAYI_flushcallbackdata();
    EXPECT_EQ(s_events.size(), 4u) << "the queue was emptied";
}

TEST_F(AudioPacketPlay, AFullCallbackQueueIsDeliveredBeforeTheNextRecord) {
    const int p = make(4, 1);
    for (int i = 0; i < SND_PKTCALLBACKS + 10; i++)
        SNDPKTPLAYI_freeframes(p, 0, i);
    // The record that finds the queue full delivers what is waiting and then goes in itself, so
    // the last ten are still queued here.
    EXPECT_EQ(s_events.size(), size_t(SND_PKTCALLBACKS));
    SNDPKTPLAYI_flushcallbackdata();
    ASSERT_EQ(s_events.size(), size_t(SND_PKTCALLBACKS + 10));
    for (int i = 0; i < SND_PKTCALLBACKS + 10; i++)
        EXPECT_EQ(s_events[size_t(i)], "frames " + std::to_string(p) + " " + std::to_string(i));
}

TEST_F(AudioPacketPlay, PlayersRunOutAndThePlatformMayRefuse) {
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(make(4), i);
    EXPECT_EQ(make(4), SND_ERR_NOVOICE);
    const u16 blocks = sndaram.count;
    EXPECT_EQ(SNDPKTPLAY_destroy(3), 0);
    // The count of audio memory blocks shows that destroy gives back the player's ring as well as
    // its number.
    EXPECT_EQ(sndaram.count, blocks - 1) << "its ring area went back";
    // No audio memory for a ring: the platform refuses the channel.
    const u16 maxblocks = sndaram.maxblocks;
    // Setting the limit to the present count leaves no block for a new ring, although player 3 is
    // free.
    sndaram.maxblocks = sndaram.count;
    EXPECT_EQ(make(4), SND_ERR_NOMEMORY);
    // The refused create must leave the player free, and the next successful one takes the same
    // number 3.
    EXPECT_EQ(sndpps.players[3], nullptr);
    sndaram.maxblocks = maxblocks;
    EXPECT_EQ(make(4), 3);
    // 64 bytes are too few for a player, so the first create below has two reasons to fail and
    // shows which is tested first. After a destroy only the size is left.
    std::vector<u8> small(64);
    EXPECT_EQ(SNDPKTPLAY_create(nullptr, nullptr, nullptr, small.data(), 64), SND_ERR_NOVOICE)
        << "no player free comes first";
    SNDPKTPLAY_destroy(0);
    EXPECT_EQ(SNDPKTPLAY_create(nullptr, nullptr, nullptr, small.data(), 64), SND_ERR_NOMEMORY);
}

TEST_F(AudioPacketPlay, StartTakesUnstealableVoicesAndStopFreesTheBlocks) {
    const int p = make(8);
    SNDSAMPLEFORMAT f{32000, 2, 7};
    SNDSAMPLEATTR a;
    SND_attrsetdef(&a);
    a.word0 = 300;
    a.coarse = 2;
    a.send = 40;
    a.level = 100;
    a.chanazimuth[1] = 1234;
    // Allocated from the library's own heap, because the player takes the block over and stop
    // frees it.
    a.chanblock[0] = SNDMEMI_allocz(64);
    SNDPLAYOPTS o;
    SNDplaysetdef(&o);
    o.volume = 80;
    o.azoffset = -2000;
    const int h = SNDPKTPLAY_start(p, &f, &a, &o);
    ASSERT_GE(h, 0);
    // The low byte of a handle is the voice slot.
    const int s = h & 0xff;
    EXPECT_NE(snddrv.chan[s].voice, nullptr);
    EXPECT_EQ(snddrv.chan[s].pktchan, p);
    EXPECT_EQ(slot(s).priority, 101);
    EXPECT_EQ(slot(slot(s).chan[1]).priority, 101);
    EXPECT_EQ(slot(s).bank, -1);
    // word0 goes into the pitch unchanged as cents, while the bend range is coarse in semitones: 2
    // * 100 = 200.
    EXPECT_EQ(slot(s).pitchcents, 300);
    EXPECT_EQ(slot(s).bendrange, 200);
    EXPECT_EQ(slot(s).azimuth, u16(-2000));
    EXPECT_EQ(slot(s).ramplevel, 80 << 16);
    EXPECT_EQ(slot(s).velocity, 100);
    // There is no envelope to step through, so the hold countdown keeps the level where it is.
    EXPECT_EQ(slot(s).envpoints, nullptr);
    EXPECT_EQ(slot(s).envcountdown, SND_ENVHOLD);
    EXPECT_EQ(slot(s).loop, -1);
    EXPECT_EQ(slot(s).chanazimuth[1], 1234);
    // The last of two channels is 1; that is the channel whose frame reports are counted.
    EXPECT_EQ(sndpps.players[p]->highchan, 1);
    EXPECT_EQ(sndpps.players[p]->format.channels, 2);

    EXPECT_EQ(SNDPKTPLAY_stop(p), 0);
    EXPECT_EQ(sndpps.players[p]->handle, -1);
    EXPECT_EQ(sndpps.players[p]->chanblock[0], nullptr);
    // After stop the old handle no longer finds a voice, even though its slot number is still a
    // valid one.
    EXPECT_EQ(SNDVOICEI_get(h), SND_ERR_BADHANDLE);

    // Software voices for a codec the mixer has no unpacker for (16): the error is the handle.
    SND_attrsetdef(&a);
    a.renderflags = SND_RENDER_SOFTWARE;
    f.codec = 16;
    EXPECT_EQ(SNDPKTPLAY_start(p, &f, &a, &o), SND_ERR_NOVOICE);
    EXPECT_EQ(sndpps.players[p]->handle, SND_ERR_NOVOICE);
    // A failed start has to give back any slots it took, or they would stay busy with no handle to
    // stop them.
    for (int i = 0; i < sndgs.numvoices; i++)
        EXPECT_EQ(slot(i).state, 0);
}

} // namespace
