// The music glue over the real audio library: its slot table, stream tracks (segments at word
// offsets of the music file), bank tracks (a patch per beat, times in hundredths), volume during a
// fade, and pause keeping the pitch.

#include "bank_fixture.h"

#include "lib/audio/sndstrm.h"
#include "lib/audio/trwdx.h"
#include "lib/system/real.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/soundbank/soundbank_writer.h"
#include "tools/soundstream/soundstream_writer.h"

#include <cstdio>
#include <memory>

namespace {

// Runs the music glue on the real audio library, with music files put on the fixture's disc and
// mounted before a track is created. Stream tracks and bank tracks share one slot table, and the
// tests compare a slot's fields and return codes with what the stream channel or voice underneath
// reports. Sound advances only as run() services the library, renders and yields, so waiting is
// counted in those steps. Teardown destroys the tracks before the streams, and resets the table
// before the disc fixture goes.
class MusicGlue : public AudioDiscTest {
protected:
    void SetUp() override {
        AudioDiscTest::SetUp();
        TRWDX_hostreset();
    }
    void TearDown() override {
        // Free slots have a negative handle and are skipped. So are slots marked bank 2, which a
        // test fills with made-up handles that belong to no real track.
        for (int s = 0; s < TRWDX_MAXTRACKS; s++)
            if (trwdxinfo[s].handle >= 0 && trwdxinfo[s].bank < 2) TRWDX_destroytrack(s);
        SNDSTRMI_destroyall();
        TRWDX_hostreset();
        AudioDiscTest::TearDown();
    }
    int stream() {
        // The track works in memory the caller supplies, so the block is kept in the fixture until
        // after the tracks have been destroyed.
        m_memory.push_back(std::make_unique<std::vector<u8>>(size_t(TRWDX_overheadtrack(2, 40))));
        return TRWDX_createtrack("m.mus", "1m", nullptr, 2, 40, m_memory.back()->data(), int(m_memory.back()->size()),
                                 nullptr);
    }
    // Each step services the library, renders one frame and then yields, giving other threads a
    // turn between frames.
    void run(int frames) {
        for (int i = 0; i < frames; i++) {
            SNDSYS_service();
            platform::audio_render_frames(1);
            THREAD_yield(1);
        }
    }
    std::vector<std::unique_ptr<std::vector<u8>>> m_memory;
};

TEST_F(MusicGlue, TheServiceStartHandsTheLibraryItsAbortAndPrint) {
    EXPECT_EQ(TRWDX_abort, nullptr);
    EXPECT_EQ(TRWDX_print, nullptr);
    // SetUp's reset left both pointers null, and starting the service fills them in. The callback
    // does nothing because only the pointers are checked.
    TRWDX_initservice([] {}, nullptr, nullptr);
    EXPECT_EQ(TRWDX_abort, &REAL_abortmessage);
    EXPECT_EQ(TRWDX_print, &std::printf);
    TRWDX_endservice();
}

TEST_F(MusicGlue, TheTwentyFifthTrackFindsNoSlot) {
    for (int s = 0; s < TRWDX_MAXTRACKS; s++) {
        trwdxinfo[s].handle = 100 + s; // taken
        trwdxinfo[s].bank = 2;         // not destroyed by the fixture
    }
    // With every slot taken the call ends with -13, and the null memory and zero size passed here
    // are never the reason for the refusal.
    EXPECT_EQ(TRWDX_createtrack("m.mus", "x", nullptr, 2, 40, nullptr, 0, nullptr), -13);
}

TEST_F(MusicGlue, StreamSegmentsStartAtTheirWordOffset) {
    // Twenty bytes are five 4-byte words, the offset given to TRWDX_queuefile below. The filler is
    // no stream data, so reading from the start of the file would not play the tone.
    std::vector<u8> file(20, 0xEE); // five words of something else first
    const std::vector<u8> tone = tools::soundstream::stream_file(
        tools::soundstream::pcm_request({tools::pcm::sine(3200, 440, 32000, 0.5)}, 32000, 1600, 0x004));
    file.insert(file.end(), tone.begin(), tone.end());
    put("m.mus", file);
    mount();
    const int slot = stream();
    ASSERT_GE(slot, 0);
    const int id = TRWDX_queuefile(slot, 0, "m.mus", 5, 100, -1, 0);
    ASSERT_GT(id, 0);
    SNDSTRMREQUESTSTATUS st{};
    int playedMs = -1;
    // The loop stops at the first step where the request is current and has moved past 0. The
    // limit of 200 steps turns a stream that never starts into a failure instead of a hang.
    for (int i = 0; i < 200 && playedMs < 0; i++) {
        run(1);
        int position = -1, remaining = -1;
        if (TRWDX_status(slot, &position, &remaining) == id && position > 0) playedMs = position;
    }
    EXPECT_GT(playedMs, 0) << "the request plays from byte 20";
    ASSERT_EQ(SNDSTRM_requeststatus(id, &st), 0);
    EXPECT_EQ(sndstrms.channels[trwdxinfo[slot].handle]->refused, 0);
    EXPECT_GT(TRWDX_timeremaining(slot, id), 0);
    // The tone is 3200 samples at 32000 Hz, or 100 ms, so no more than that can remain once it
    // plays.
    EXPECT_LE(TRWDX_timeremaining(slot, id), 100);
}

TEST_F(MusicGlue, VolumeWaitsForAFadeAndPauseKeepsThePitch) {
    put("m.mus", tools::soundstream::stream_file(
                     tools::soundstream::pcm_request({tools::pcm::sine(32000, 440, 32000, 0.5)}, 32000, 1600, 0x004)));
    mount();
    const int slot = stream();
    ASSERT_GE(slot, 0);
    ASSERT_GT(TRWDX_queuefile(slot, 0, "m.mus", 0, 120, -1, 0), 0);
    run(20);
    ASSERT_GE(sndstrms.channels[trwdxinfo[slot].handle]->voice, 0) << "playing";
    ASSERT_EQ(TRWDX_fade(slot, 20, 500), 0);
    run(5);
    // While the fade is under way a new volume is refused with -8 and the fade carries on. That
    // the level then settles at 20 shows that the refused 90 was not kept for later.
    EXPECT_EQ(TRWDX_volume(slot, 90), -8) << "the fade is short of its target";
    run(200);
    EXPECT_EQ(TRWDX_getvolume(slot), 20);
    EXPECT_EQ(TRWDX_volume(slot, 90), 0);
    EXPECT_EQ(TRWDX_getvolume(slot), 90);

    SNDSTREAMCHANNEL* c = sndstrms.channels[trwdxinfo[slot].handle];
    // This call goes straight to the stream and bypasses the glue, so the slot's own copy of the
    // pitch is set to match on the next line; the glue would otherwise not know the value to bring
    // back.
    SNDSTRM_pitchmult(trwdxinfo[slot].handle, 3000);
    trwdxinfo[slot].opts.pitchmult = 3000;
    EXPECT_EQ(TRWDX_pause(slot, 1), 0);
    EXPECT_EQ(c->opts.pitchmult, 0);
    EXPECT_EQ(TRWDX_pause(slot, 0), 0);
    EXPECT_EQ(c->opts.pitchmult, 3000) << "the pitch from before the pause";

    // The music paused, then all sound paused (a card save): both resumes give the pitch back.
    EXPECT_EQ(TRWDX_pause(slot, 1), 0);
    // The pitch is already 0 here. If this second pause saved it again, it would overwrite the
    // 3000, and the resume would leave the music standing still.
    EXPECT_EQ(TRWDX_pause(slot, 1), 0);
    EXPECT_EQ(c->opts.pitchmult, 0);
    EXPECT_EQ(TRWDX_pause(slot, 0), 0);
    EXPECT_EQ(c->opts.pitchmult, 3000) << "a second pause keeps the pitch the first saved";
    // One resume has already undone both pauses, so this extra one must change nothing.
    EXPECT_EQ(TRWDX_pause(slot, 0), 0);
    EXPECT_EQ(c->opts.pitchmult, 3000);
}

TEST_F(MusicGlue, ABankTrackPlaysPatchStartPlusBeatMinusOne) {
    put("b.abk", tools::soundbank::sample_bank("b"));
    mount();
    const int slot = TRWDX_createtrack("b.abk", "1b", nullptr, 2, 0, nullptr, 0, nullptr);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(trwdxinfo[slot].bank, 1);
    EXPECT_TRUE(TRWDX_readyfornewrequest(slot));
    // Start patch 2 and beat 3 give patch 2 + 3 - 1 = 4. For a bank track the result is the voice
    // number, so 0 is valid and only negative values are errors.
    const int voice = TRWDX_queuefile(slot, 100, "b.abk", 2, 100, 3, 0);
    ASSERT_GE(voice, 0);
    EXPECT_EQ(trwdxinfo[slot].patch, 4);
    // The library counts in hundredths of a second and the glue in milliseconds, hence the factor
    // of 10: 25 from the library is 250 here.
    EXPECT_EQ(TRWDX_timeremaining(slot, 0), SNDtimeremaining(voice) * 10) << "milliseconds";
    int position = -1, remaining = -1;
    EXPECT_EQ(TRWDX_status(slot, &position, &remaining), voice);
    EXPECT_EQ(remaining, SNDtimeremaining(voice) * 10);
    EXPECT_EQ(TRWDX_queuefile(slot, 100, "b.abk", 2, -1, -1, 0) >= 0, true);
    EXPECT_EQ(trwdxinfo[slot].patch, 1) << "no beat: the start's own patch";

    // A bank that cannot be loaded: -39, and the slot keeps no bank flag.
    const int missing = TRWDX_createtrack("none.abk", "1n", nullptr, 2, 0, nullptr, 0, nullptr);
    EXPECT_EQ(missing, -39);
    // The bank track created first still holds its slot, so only free slots are looked at; the one
    // the failed call tried must be among them with its flag cleared.
    for (int s = 0; s < TRWDX_MAXTRACKS; s++)
        if (trwdxinfo[s].handle < 0) {
            EXPECT_EQ(trwdxinfo[s].bank, 0) << s;
        }
}

} // namespace
