// The movie stream player over movies in memory: pictures through the stream with sound and other
// chunks skipped, a first chunk the codec refuses, a codec whose Init refuses, the speed cap, the
// clock driven by a test's sound position (a drift that stays small never moves it, a jump does by
// an eighth), and, with the audio library running, the movie's sound heard and a stream that fills
// with sound which never plays.

#include "tests/mad/movie_fixture.h"

#include "lib/audio/snd.h"
#include "lib/audio/sndstrm.h"
#include "lib/audio/sndsys.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/ax.h"
#include "source/shell/rcmp/avplayer.h"
#include "tests/support/console_test.h"
#include "tools/soundstream/soundstream_writer.h"

namespace {

using namespace mad_test;
using RCMP::AV_PLAYER;
using RCMP::FRAME;

constexpr int kStreamBuffer = 0x80000;

class AvPlayerTest : public MovieTest {
protected:
    // A player over the movie image in memory.
    AV_PLAYER* Open(const std::vector<u8>& image, AV_PLAYER::SOUND_ENUM sound, int buffer = kStreamBuffer) {
        m_image = image;
        auto* player = new AV_PLAYER();
        player->Init(m_image.data(), static_cast<u32>(m_image.size()), buffer, nullptr, 0, 0, AV_PLAYER::LOAD_MEMORY,
                     sound);
        return player;
    }

    std::vector<u8> m_image;
};

// Every picture of the movie, in order, by frame number; the frame shown before is given back when
// the next comes, as the display does.
std::vector<Picture> playAll(AV_PLAYER* player, FRAME* first) {
    std::vector<Picture> pictures;
    FRAME* shown = first;
    for (unsigned n = 1; shown != nullptr; n++) {
        pictures.push_back(pictureOf(shown));
        FRAME* next = player->GetFrame(static_cast<float>(n));
        player->m_pDecoder->ReleaseFrame(shown);
        shown = next;
    }
    return pictures;
}

TEST_F(AvPlayerTest, PicturesComeThroughAndOtherChunksAreSkipped) {
    const tools::mad::Movie m = testMovie(32, 32, 12);
    std::vector<tools::chunk::Chunk> chunks =
        tools::mad::interleave_sound(m.chunks, 25.0, tools::mad::tone_request(0.48, 440.0), 32000);
    chunks = tools::mad::insert_foreign(chunks, tools::chunk::tag("JUNK"), 3);
    chunks = tools::mad::insert_foreign(chunks, tools::chunk::tag("MOVx"), 4); // an "M" id that is no video
    for (AV_PLAYER::SOUND_ENUM sound : {AV_PLAYER::SOUND_ON, AV_PLAYER::SOUND_OFF}) {
        SCOPED_TRACE(sound);
        // No sound system runs here: the sound chunks are dropped in either mode.
        AV_PLAYER* player = Open(tools::mad::write_movie(chunks), sound);
        EXPECT_EQ(player->m_eSoundMode, AV_PLAYER::SOUND_OFF);
        EXPECT_EQ(player->m_pDecoder, nullptr);
        EXPECT_FALSE(player->IsTimeForDecode()) << "no frame rate before the first frame";
        FRAME* first = player->GetFirstFrame(1, 33);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(player->m_bAudioPresent, 0);
        EXPECT_EQ(playAll(player, first), m.shown);
        EXPECT_EQ(STREAM_errors(player->m_hVideoStream), 0);
        delete player;
    }
}

TEST_F(AvPlayerTest, AMovieWhoseFirstChunkIsRefusedHasNoFrame) {
    tools::mad::ChunkHeader header;
    header.width = 24; // not a multiple of 16
    header.height = 16;
    AV_PLAYER* player = Open(tools::mad::write_movie({tools::mad::make_chunk(header, {}),
                                                      testMovie(32, 32, 1).chunks[0]}),
                             AV_PLAYER::SOUND_OFF);
    EXPECT_EQ(player->GetFirstFrame(1, 33), nullptr);
    EXPECT_NE(Reports().find("MAD movie refused"), std::string::npos);
    delete player;
}

// A codec that refuses the decoder: the chunk it was offered goes back to the stream and the next
// fetch offers the next video chunk to a new codec.
TEST_F(AvPlayerTest, ACodecThatRefusesLetsTheNextVideoChunkThrough) {
    struct Refusing : RCMP::CODEC {
        int Init(RCMP::DECODER*, RCMP::CHUNK*) override { return 0; }
        FRAME* GetFrame(unsigned int) override { return nullptr; }
        int GetCurrentFrameNumber() override { return 0; }
        float GetFrameRate() override { return 0.0f; }
        void ReleaseFrame(FRAME*) override {}
    };
    // The movie's chunks handed out one by one; the first is offered to a codec that refuses.
    static std::vector<std::vector<u8>> images;
    static size_t next;
    static int outstanding, released;
    const tools::mad::Movie m = testMovie(32, 32, 3, 25.0, "kkk");
    images.clear();
    for (const tools::chunk::Chunk& c : m.chunks)
        images.push_back(tools::mad::write_movie({c}));
    next = 0;
    outstanding = released = 0;
    RCMP::CODEC_IDATA idata;
    idata.m_uFrameCount = 1;
    idata.m_pGetChunk = [](RCMP::DECODER* decoder, RCMP::STREAMER*, RCMP::CHUNK** slot) {
        *slot = nullptr;
        if (next == images.size()) return;
        RCMP::CHUNK* chunk = new RCMP::CHUNK();
        chunk->m_pData = images[next].data();
        chunk->m_uSize = static_cast<u32>(images[next].size());
        outstanding++;
        *slot = chunk;
        if (decoder->m_pCodec == nullptr &&
            !RCMP::ChooseCodecForChunk(decoder, chunk, next == 0 ? new Refusing() : nullptr))
            *slot = nullptr;
        next++;
    };
    idata.m_pReleaseChunk = [](RCMP::DECODER*, RCMP::STREAMER*, RCMP::CHUNK* chunk) {
        outstanding--;
        released++;
        delete chunk;
    };
    RCMP::DECODER* decoder = new RCMP::DECODER(&idata);
    EXPECT_EQ(decoder->GetFrame(0), nullptr) << "refused: no codec yet";
    EXPECT_EQ(decoder->m_pCodec, nullptr);
    EXPECT_EQ(decoder->m_pPendingChunk, nullptr) << "nothing left pending";
    EXPECT_EQ(released, 1) << "the refused chunk went back";
    FRAME* frame = decoder->GetFrame(0);
    ASSERT_NE(frame, nullptr) << "the next fetch chose a codec with the next video chunk";
    EXPECT_EQ(pictureOf(frame), m.shown[1]);
    decoder->ReleaseFrame(frame);
    delete decoder;
    EXPECT_EQ(outstanding, 0);
}

TEST_F(AvPlayerTest, WithoutMemoryHooksNothingOpens) {
    RCMP::rcmp_sys.m_pAlloc = nullptr;
    RCMP::rcmp_sys.m_pFree = nullptr;
    const std::vector<u8> image = tools::mad::write_movie(testMovie(32, 32, 2).chunks);
    AV_PLAYER player; // on the stack: `new` goes through the hooks too
    player.Init(image.data(), static_cast<u32>(image.size()), kStreamBuffer, nullptr, 0, 0, AV_PLAYER::LOAD_MEMORY,
                AV_PLAYER::SOUND_OFF);
    EXPECT_EQ(player.m_hVideoStream, nullptr);
    EXPECT_EQ(player.m_pVideoStreamBuffer, nullptr);
    EXPECT_EQ(countOf(Reports(), "memory hooks are not set"), 1);
    EXPECT_EQ(player.GetFirstFrame(1, 33), nullptr);
    EXPECT_FALSE(player.IsTimeForDecode());
}

// A clock pulled back below the movie's start asks for its first frame, not for one past its end.
TEST_F(AvPlayerTest, ATimeBeforeTheStartIsTheStart) {
    AV_PLAYER* player = Open(tools::mad::write_movie(testMovie(32, 32, 4).chunks), AV_PLAYER::SOUND_OFF);
    FRAME* first = player->GetFirstFrame(1, 33);
    ASSERT_NE(first, nullptr);
    player->m_iTimeBase += 100000;
    EXPECT_FALSE(player->IsTimeForDecode());
    EXPECT_EQ(player->m_fTargetPosition, 0.0f);
    player->m_pDecoder->ReleaseFrame(first);
    delete player;
}

TEST_F(AvPlayerTest, SpeedIsCappedAtFourTimesNormal) {
    AV_PLAYER* player = Open(tools::mad::write_movie(testMovie(32, 32, 2).chunks), AV_PLAYER::SOUND_OFF);
    FRAME* first = player->GetFirstFrame(1, 33);
    ASSERT_NE(first, nullptr);
    player->SetSpeed(20000);
    EXPECT_EQ(player->m_pTimer->m_uSpeed, 16384u);
    const s32 before = player->SyncedAudioTime();
    console_test::sleep_ticks(OSMillisecondsToTicks(100));
    EXPECT_EQ(player->SyncedAudioTime() - before, 400);
    player->Pause();
    const s32 paused = player->SyncedAudioTime();
    console_test::sleep_ticks(OSMillisecondsToTicks(100));
    EXPECT_EQ(player->SyncedAudioTime(), paused);
    player->UnPause();
    console_test::sleep_ticks(OSMillisecondsToTicks(100));
    EXPECT_EQ(player->SyncedAudioTime(), paused + 100);
    player->m_pDecoder->ReleaseFrame(first);
    delete player;
}

// The sound's position, as far ahead of (or behind) the movie clock as the test says.
int g_soundAhead = 0;
bool testSoundPosition(AV_PLAYER* player, int* milliseconds) {
    *milliseconds = static_cast<int>(player->m_pTimer->Milliseconds() - player->m_iTimeBase) + g_soundAhead;
    return true;
}

TEST_F(AvPlayerTest, TheClockMovesOnlyWhenTheDriftPassesItsLimit) {
    struct Case {
        int ahead;
        int steps;
        s32 baseMoved; // ms the clock is moved on by
    };
    // 30 ms ahead (or behind) for ever: the drift settles below 248 and never moves the clock; 400
    // ahead at once moves it on by an eighth; a sound 400 behind (heard once its position rises above
    // 0, at 410 ms) holds it back by an eighth.
    const Case cases[] = {{30, 500, 0}, {-30, 500, 0}, {400, 1, 50}, {-400, 41, -50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ahead);
        AV_PLAYER* player = Open(tools::mad::write_movie(testMovie(32, 32, 2).chunks), AV_PLAYER::SOUND_OFF);
        FRAME* first = player->GetFirstFrame(1, 33);
        ASSERT_NE(first, nullptr);
        player->m_bAudioPresent = 1;
        player->m_pSoundPosition = testSoundPosition;
        g_soundAhead = c.ahead;
        const s32 base = player->m_iTimeBase;
        s32 t = 0;
        for (int i = 0; i < c.steps; i++) {
            console_test::sleep_ticks(OSMillisecondsToTicks(10));
            t = player->SyncedAudioTime();
        }
        const s32 clock = static_cast<s32>(player->m_pTimer->Milliseconds()) - base;
        EXPECT_EQ(base - player->m_iTimeBase, c.baseMoved);
        EXPECT_EQ(t, clock + c.baseMoved) << "the time answered is on the new base";
        if (c.baseMoved != 0) {
            EXPECT_EQ(player->m_iDrift, 0);
        } else {
            EXPECT_LT(std::abs(player->m_iDrift), 248);
        }
        // A position that does not rise changes nothing.
        const s32 drift = player->m_iDrift;
        g_soundAhead -= 1000;
        player->SyncedAudioTime();
        EXPECT_EQ(player->m_iDrift, drift);
        player->m_pDecoder->ReleaseFrame(first);
        delete player;
    }
}

// --- with the audio library -------------------------------------------------------------------------

class AvPlayerSoundTest : public AvPlayerTest {
protected:
    static constexpr int kHeapSize = 0x28c00;

    void SetUp() override {
        AvPlayerTest::SetUp();
        SNDSYSI_hostreset();
        Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
        ASSERT_EQ(Snd::System::SetOutputMode(Snd::OUTPUT_STEREO), 0);
        Snd::Memory::SetHeap(Snd::DEVICE_MAIN, s_heap, kHeapSize);
        Snd::System::Init(0x80307);
        ASSERT_TRUE(SNDSYS_inited());
        platform::audio_set_capture(
            [](const s16* samples, u32 channels, void* self) {
                auto* test = static_cast<AvPlayerSoundTest*>(self);
                for (u32 i = 0; i < AX_FRAME_SAMPLES; i++)
                    test->m_loudest = std::max(test->m_loudest, std::abs(static_cast<int>(samples[i * channels])));
            },
            this);
    }
    void TearDown() override {
        platform::audio_set_capture(nullptr, nullptr);
        SNDSTRMI_destroyall();
        SNDSYSI_hostreset();
        AvPlayerTest::TearDown();
    }
    // One audio frame (5 ms) with the sound library's per-frame service before it.
    static void AudioFrame() {
        SNDSYS_service();
        platform::audio_render_frames(1);
        THREAD_yield(1);
    }

    int m_loudest = 0;
    alignas(16) static inline u8 s_heap[kHeapSize];
};

TEST_F(AvPlayerSoundTest, TheSoundPlaysAndTheClockFollowsIt) {
    const tools::mad::Movie m = testMovie(32, 32, 25);
    AV_PLAYER* player = Open(tools::mad::write_movie(tools::mad::interleave_sound(
                                 m.chunks, 25.0, tools::mad::tone_request(1.0, 440.0), 32000)),
                             AV_PLAYER::SOUND_ON);
    EXPECT_EQ(player->m_eSoundMode, AV_PLAYER::SOUND_ON);
    FRAME* shown = player->GetFirstFrame(1, 33);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(player->m_bAudioPresent, 1);
    player->SetVol(127);
    int pictures = 1;
    for (int frame = 0; frame < 400 && shown != nullptr; frame++) {
        AudioFrame();
        if (!player->IsTimeForDecode()) continue;
        FRAME* next = player->GetFrame(player->m_fTargetPosition);
        player->m_pDecoder->ReleaseFrame(shown);
        shown = next;
        pictures += shown != nullptr;
    }
    EXPECT_EQ(shown, nullptr) << "the movie ended";
    EXPECT_GT(pictures, 20);
    EXPECT_GT(m_loudest, 1000) << "the tone was heard";
    EXPECT_GT(player->m_iAudioHighMark, 500) << "the clock read the sound's position";
    EXPECT_EQ(STREAM_errors(player->m_hVideoStream), 0);
    delete player;
}

// The sound that comes before the first picture cannot play until the movie starts: a movie whose
// ring fills with it ends, instead of waiting for ever.
TEST_F(AvPlayerSoundTest, AStreamFullOfSoundThatDoesNotPlayEndsTheMovie) {
    std::vector<tools::chunk::Chunk> chunks = tools::mad::tone_request(3.0, 440.0);
    chunks.pop_back(); // no end: the request goes on into the video
    const tools::mad::Movie m = testMovie(32, 32, 2);
    chunks.insert(chunks.end(), m.chunks.begin(), m.chunks.end());
    AV_PLAYER* player = Open(tools::mad::write_movie(chunks), AV_PLAYER::SOUND_ON, 64 * 1024);
    EXPECT_EQ(player->GetFirstFrame(1, 33), nullptr);
    EXPECT_NE(Reports().find("full of sound that does not play"), std::string::npos);
    delete player;
}

} // namespace
