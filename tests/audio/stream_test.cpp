// Stream channels over stream files on a disc: requests of one format heard back to back on one
// voice, a channel-count change that waits for the player to drain, holds, request status, the
// per-channel controls, and chunks the service releases unused.

#include "bank_fixture.h"

#include "lib/audio/sndmix.h"
#include "lib/audio/sndstrm.h"
#include "lib/system/mathfun.h"
#include "tools/chunk/chunk_writer.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/soundstream/soundstream_writer.h"
#include "tools/stretch/stretch_writer.h"
#include "tools/xa/xa_encoder.h"

#include <memory>

namespace {

namespace ss = tools::soundstream;

class AudioStream : public AudioDiscTest {
protected:
    void SetUp() override {
        AudioDiscTest::SetUp();
        platform::audio_set_capture(&AudioStream::capture, this);
    }
    void TearDown() override {
        SNDSTRMI_destroyall();
        platform::audio_set_capture(nullptr, nullptr);
        AudioDiscTest::TearDown();
    }
    int create(int requests = 10, int packets = 40, int ring = 48 * 1024) {
        m_memory.assign(size_t(SNDSTRM_overhead(requests, packets) + ring), 0);
        return SNDSTRM_create(nullptr, requests, packets, m_memory.data(), int(m_memory.size()));
    }
    // Audio frames with the game's per-frame service before each.
    void run(int frames) {
        for (int i = 0; i < frames; i++) {
            SNDSYS_service();
            platform::audio_render_frames(1);
            THREAD_yield(1);
        }
    }
    static std::vector<s16> tone(int n, double hz, double phase) {
        return tools::pcm::sine(u32(n), hz, 32000, 0.6, phase);
    }
    static void capture(const s16* samples, u32 channels, void* self) {
        auto* t = static_cast<AudioStream*>(self);
        for (u32 i = 0; i < AX_FRAME_SAMPLES; i++)
            t->m_left.push_back(samples[i * channels]);
    }
    std::vector<u8> m_memory;
    std::vector<s16> m_left;
};

TEST_F(AudioStream, RequestsOfOneFormatPlayBackToBackOnOneVoice) {
    const std::vector<s16> a = tone(5000, 440, 0.3), b = tone(4000, 660, 1.1);
    put("a.str", ss::stream_file(ss::pcm_request({a}, 32000, 1000, 0x004)));
    put("b.str", ss::stream_file(ss::pcm_request({b}, 32000, 1000, 0x004)));
    mount();
    const int s = create();
    ASSERT_GE(s, 0);
    const int first = SNDSTRM_queuefile(s, 0, "a.str", 0);
    const int second = SNDSTRM_queuefile(s, 0, "b.str", 0);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    run(20);
    const int voice = sndstrms.channels[s]->voice;
    ASSERT_GE(voice, 0);
    run(60);
    EXPECT_EQ(sndstrms.channels[s]->voice, voice) << "the second request continued on the same voice";
    SNDSTRMREQUESTSTATUS st;
    EXPECT_EQ(SNDSTRM_requeststatus(first, &st), 0);
    EXPECT_EQ(st.state, 3) << "finished";
    EXPECT_EQ(st.position, 0);
    EXPECT_EQ(st.remaining, 0);

    // What was heard: both sounds one after the other, x the voice's gain, without a gap.
    std::vector<s16> both = a;
    both.insert(both.end(), b.begin(), b.end());
    const float gain = sndmix.voices[(voice & 0xff) - sndgs.opts.settings.numdspvoices].drytarget[1];
    ASSERT_GT(gain, 0.0f);
    size_t start = 0;
    while (start < m_left.size() && m_left[start] == 0)
        start++;
    ASSERT_LT(start + both.size(), m_left.size());
    int bad = 0;
    for (size_t k = 0; k < both.size() && bad < 5; k++) {
        const s32 expected = MathFunTruncToInt(float(both[k]) * gain);
        if (m_left[start + k] != expected) {
            ADD_FAILURE() << "sample " << k << ": " << m_left[start + k] << ", expected " << expected;
            bad++;
        }
    }
}

TEST_F(AudioStream, AChannelCountChangeWaitsUntilThePlayerDrains) {
    const std::vector<s16> a = tone(3000, 440, 0.3), b = tone(3000, 550, 0.7);
    put("mono.str", ss::stream_file(ss::pcm_request({a}, 32000, 1000, 0x004)));
    put("stereo.str", ss::stream_file(ss::pcm_request({b, b}, 32000, 1000, 0x004)));
    mount();
    const int s = create();
    SNDSTRM_queuefile(s, 0, "mono.str", 0);
    const int second = SNDSTRM_queuefile(s, 0, "stereo.str", 0);
    SNDSTREAMCHANNEL* c = sndstrms.channels[s];
    bool waited = false;
    for (int i = 0; i < 100 && c->format.channels != 2; i++) {
        const bool waiting = c->state == 2;
        const int outstanding = SNDPKTPLAY_framesoutstanding(c->player);
        waited = waited || (waiting && outstanding > 0);
        run(1);
        if (c->format.channels == 2) {
            EXPECT_TRUE(waiting);
            EXPECT_EQ(outstanding, 0) << "the switch came once the mono sound had played out";
        }
    }
    EXPECT_TRUE(waited) << "the stereo header waited while mono frames were left";
    EXPECT_EQ(c->format.channels, 2);
    EXPECT_EQ(c->state, 1);
    EXPECT_GE(c->voice, 0);
    run(30);
    SNDSTRMREQUESTSTATUS st;
    SNDSTRM_requeststatus(second, &st);
    EXPECT_EQ(st.state, 3);
}

TEST_F(AudioStream, ANegativeHoldKeepsTheRequestUntilItChanges) {
    put("a.str", ss::stream_file(ss::pcm_request({tone(4000, 440, 0.3)}, 32000, 1000, 0x004)));
    mount();
    const int s = create();
    const int id = SNDSTRM_queuefile(s, -1, "a.str", 0);
    run(30);
    SNDSTRMREQUESTSTATUS st;
    ASSERT_EQ(SNDSTRM_requeststatus(id, &st), 0);
    EXPECT_EQ(st.state, 0) << "its header read, no data submitted";
    EXPECT_EQ(SNDSTRM_modifyhold(id, 0), 0);
    run(10);
    SNDSTRM_requeststatus(id, &st);
    EXPECT_EQ(st.state, 2);
    EXPECT_GT(st.submitted, 0);
    SNDSTRMSTATUS cs;
    ASSERT_EQ(SNDSTRM_status(s, &cs), 0);
    EXPECT_EQ(cs.queued, 1);
    EXPECT_EQ(cs.first, id);
    EXPECT_GT(cs.buffered, 0);
    EXPECT_EQ(SNDSTRM_modifyhold(id + 256, 0), SND_ERR_BADHANDLE);
}

TEST_F(AudioStream, ControlsAndUnknownHandles) {
    put("a.str", ss::stream_file(ss::pcm_request({tone(8000, 440, 0.3)}, 32000, 1000)));
    mount();
    const int s = create();
    SNDSTRM_queuefile(s, 0, "a.str", 0);
    run(10);
    SNDSTREAMCHANNEL* c = sndstrms.channels[s];
    ASSERT_GE(c->voice, 0);
    EXPECT_EQ(SNDSTRM_pitchmult(s, 0x5000), 0);
    EXPECT_EQ(c->opts.pitchmult, 0x4000);
    EXPECT_EQ(slot(c->voice & 0xff).pitchmult, 0x4000);
    EXPECT_EQ(SNDSTRM_vol(s, 90), 0);
    EXPECT_EQ(SNDSTRM_getprogvol(s), 90);
    for (int bad : {-1, 7, 8})
        EXPECT_EQ(SNDSTRM_vol(bad, 1), SND_ERR_BADHANDLE) << bad;
    EXPECT_EQ(SNDSTRM_queuefile(5, 0, "a.str", 0), SND_ERR_BADHANDLE);
    EXPECT_EQ(SNDSTRM_purge(s), 0);
    SNDSTRMSTATUS cs;
    SNDSTRM_status(s, &cs);
    EXPECT_EQ(cs.queued, 0);
    EXPECT_EQ(c->voice, -1);
    EXPECT_EQ(SNDSTRM_destroy(s), 0);
    EXPECT_EQ(SNDSTRM_destroy(s), SND_ERR_BADHANDLE);
    EXPECT_EQ(sndgs.numserverclients, 0);
}

TEST_F(AudioStream, MalformedChunksAreReleasedUnusedAndCounted) {
    const std::vector<ss::Hostile> hostile = ss::hostile_streams();
    for (size_t i = 0; i < hostile.size(); i++)
        put("h" + std::to_string(i) + ".str", hostile[i].bytes);
    mount();
    const int s = create(20);
    for (size_t i = 0; i < hostile.size(); i++) {
        SNDSTRM_purge(s);
        sndstrms.channels[s]->refused = 0;
        const std::string name = "h" + std::to_string(i) + ".str";
        const int id = SNDSTRM_queuefile(s, 0, name.c_str(), 0);
        run(40);
        const ss::Hostile& h = hostile[i];
        const bool counted = h.name != "good" && h.name != "zero-frames" && h.name != "foreign-chunk";
        EXPECT_EQ(sndstrms.channels[s]->refused > 0, counted) << h.name << ": " << h.why;
        SNDSTRMREQUESTSTATUS st;
        SNDSTRM_requeststatus(id, &st);
        if (h.name == "good") {
            EXPECT_EQ(st.state, 3) << "played to its end";
        }
    }
}

// Chunks handed to a tap channel one by one, as the fuzz target and the movie player do, each in
// its own buffer; the mixer pulls the software voices between them. No voice may outlive the
// channel's hold on it, or it goes on decoding chunks after they are freed:
// - a header that brings back the playing format while a format change waits restarts the player,
//   and the voice it had must stop with it;
// - a stereo sound whose first channel ends early (its stretch table covers fewer frames than the
//   stream brings) ends whole: its second channel must not play on without its master.
// Destroying the channel in the middle of the mix then leaves no voice, and the buffers can go.
TEST_F(AudioStream, AChannelDestroyedInTheMiddleOfAMixLeavesNoVoiceReadingItsChunks) {
    const tools::xa::Encoded xa = tools::xa::encode(tone(28 * 40, 300, 0.0));
    ss::Format a;
    a.codec = 10;
    a.frames = 28 * 400;
    a.renderFlags = 0x004;
    ss::Format b = a;
    b.rate = 22050;
    const std::vector<u8> pcm = tools::pcm::big_endian(tone(800, 440, 0.0));
    ss::Format stereo;
    stereo.channels = 2;
    stereo.frames = 8000;
    stereo.renderFlags = 0x004;
    stereo.channelBlocks = {tools::stretch::bytes({100, 320, {0, 0}})};
    struct Row {
        const char* what;
        std::vector<tools::chunk::Chunk> chunks;
        int playing; // software voices playing once every chunk is in
    } rows[] = {
        {"a format change taken back",
         {ss::header_chunk(a), ss::data_chunk(28 * 40, {xa.data}), ss::header_chunk(b), ss::header_chunk(a),
          ss::data_chunk(28 * 40, {xa.data})},
         1},
        {"a stereo sound whose first channel ends early",
         {ss::header_chunk(stereo), ss::data_chunk(800, {pcm, pcm}), ss::data_chunk(800, {pcm, pcm})},
         0},
    };
    for (const Row& row : rows) {
        u32 reader[16] = {}; // a tap reader nobody reads: releases go nowhere, the test frees the chunks
        std::vector<u8> memory(size_t(SNDSTRM_overheadtap(8, 24)) + 64);
        const int s = SNDSTRM_createtap(reinterpret_cast<STREAMHANDLE>(reader), nullptr, 8, 24, memory.data(),
                                        int(memory.size()));
        ASSERT_GE(s, 0);
        for (int i = 0; i < 8; i++)
            SNDSTRM_queuerequestid(s, 0, i + 1);
        std::vector<std::unique_ptr<u8[]>> chunks;
        int outs[2][SNDMIX_SLICEFRAMES];
        int* outputs[2] = {outs[0], outs[1]};
        auto slice = [&] {
            MIX_audioslice(outputs, SNDMIX_SLICEFRAMES);
            SNDPKTPLAYI_flushcallbackdata();
        };
        for (const tools::chunk::Chunk& c : row.chunks) {
            const std::vector<u8> bytes = tools::chunk::write({c});
            chunks.emplace_back(new u8[bytes.size()]);
            std::memcpy(chunks.back().get(), bytes.data(), bytes.size());
            SNDSTRMI_dispatch(s, chunks.back().get());
            slice();
        }
        for (int i = 0; i < 4; i++)
            slice();
        int playing = 0;
        for (int v = 0; v < sndmix.numvoices; v++)
            playing += sndmix.voices[v].state != 0;
        EXPECT_EQ(playing, row.playing) << row.what;

        ASSERT_EQ(SNDSTRM_destroy(s), 0);
        for (int v = 0; v < sndmix.numvoices; v++)
            EXPECT_EQ(sndmix.voices[v].state, 0)
                << row.what << ": software voice " << v << " still pulls its chain";
        for (int i = 0; i < sndgs.numvoices; i++)
            EXPECT_EQ(slot(i).state, 0) << row.what << ": voice slot " << i << " still held";
        chunks.clear();
        for (int i = 0; i < 4; i++)
            slice();
        EXPECT_EQ(outs[0][SNDMIX_SLICEFRAMES - 1], 0) << row.what << ": silence once the declick is over";
    }
}

} // namespace
