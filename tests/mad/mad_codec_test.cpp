// The MAD codec through the decoder interface: chunk kinds and the reference, skipping and the
// frame counter, the frame rate, the frame pool under the display's release patterns, refused
// movies, predicted first chunks, damaged chunks, and the encoder's movies decoded frame by frame.

#include "tests/mad/mad_fixture.h"

#include "platform/bytes.h"
#include "tests/support/test_paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

using namespace mad_test;
using namespace tools::mad;
using RCMP::FRAME;
using RCMP::MAD_CODEC_INTERNAL;
using RCMP::MAD_FRAME;

class MadCodecTest : public MadTest {
protected:
    // A movie of the moving test picture, 32 x 32, chunk kinds as written.
    static Movie movie(const std::string& kinds, Settings settings = {}) {
        return encode_movie(32, 32, static_cast<int>(kinds.size()), kinds, settings);
    }
    static MAD_CODEC_INTERNAL* codecOf(MovieFeed& feed) {
        return static_cast<MAD_CODEC_INTERNAL*>(feed.decoder()->m_pCodec);
    }
};

TEST_F(MadCodecTest, ChunkTypesAndIds) {
    EXPECT_EQ(RCMP::GetChunkType(nullptr), RCMP::MAD_CHUNK_k);
    EXPECT_EQ(RCMP::MAD_CHUNK_k, load_be_u32("MADk"));
    EXPECT_EQ(RCMP::MAD_CHUNK_m, load_be_u32("MADm"));
    EXPECT_EQ(RCMP::MAD_CHUNK_e, load_be_u32("MADe"));
    for (const char* id : {"MADk", "MADm", "MADe"})
        EXPECT_TRUE(RCMP::MAD_CODEC_is_chunk_for_codec(load_be_u32(id))) << id;
    for (const char* id : {"MADx", "MADK", "SCHl", "kDAM"})
        EXPECT_FALSE(RCMP::MAD_CODEC_is_chunk_for_codec(load_be_u32(id))) << id;
    const u8 bytes[] = {'M', 'A', 'D', 'e', 8, 0, 0, 0};
    RCMP::CHUNK chunk;
    chunk.m_pData = bytes;
    chunk.m_uSize = sizeof bytes;
    EXPECT_EQ(RCMP::GetChunkType(&chunk), RCMP::MAD_CHUNK_e);
}

TEST_F(MadCodecTest, FrameRateScalesTheFrameTimeByOneOver65535) {
    struct Case {
        s32 frameTime;
        float rate;
    };
    const Case cases[] = {{0x00280000, 24.999619f}, {0x00215555, 29.999548f}};
    for (const Case& c : cases) {
        Settings settings;
        settings.frameTime = c.frameTime;
        MovieFeed feed(write_movie(movie("k", settings).chunks));
        EXPECT_EQ(feed.decoder()->GetFrameRate(), 0.0f); // no codec before the first fetch
        FRAME* frame = feed.decoder()->GetFrame(0);
        ASSERT_NE(frame, nullptr);
        EXPECT_NEAR(feed.decoder()->GetFrameRate(), c.rate, 2e-6f);
        EXPECT_NE(feed.decoder()->GetFrameRate(), 1000.0f / (c.frameTime / 65536.0f));
        feed.decoder()->ReleaseFrame(frame);
    }
}

TEST_F(MadCodecTest, DecoderWithoutVideoChunksHasNoCodecAndNoFrames) {
    std::vector<tools::chunk::Chunk> chunks = {{tools::chunk::tag("SCHl"), std::vector<u8>(40, 1)},
                                               {tools::chunk::tag("MOVx"), std::vector<u8>(16, 2)}};
    MovieFeed feed(write_movie(chunks));
    EXPECT_EQ(feed.decoder()->GetFrame(0), nullptr);
    EXPECT_EQ(feed.decoder()->m_pCodec, nullptr);
    EXPECT_EQ(feed.decoder()->GetFrameRate(), 0.0f);
    EXPECT_EQ(feed.decoder()->GetCurrentFrameNumber(), 0);
}

// The encoder's movies decode frame by frame to its reconstruction; chunks of other ids between
// them never reach the codec; the picture is a shape of kind 108 with its size big-endian.
TEST_F(MadCodecTest, EncoderMoviesDecodeToTheReconstruction) {
    for (const char* kinds : {"kkkkk", "keemeemkeemeem", "kmmmmmmm", "keeeeeee"}) {
        Movie m = movie(kinds);
        std::vector<tools::chunk::Chunk> chunks;
        for (const tools::chunk::Chunk& c : m.chunks) {
            chunks.push_back(c);
            chunks.push_back({tools::chunk::tag("SCDl"), std::vector<u8>(24, 0x5A)});
        }
        MovieFeed feed(write_movie(chunks));
        FRAME* shown = nullptr;
        for (size_t i = 0; i < m.shown.size(); i++) {
            FRAME* frame = feed.decoder()->GetFrame(static_cast<unsigned>(i));
            ASSERT_NE(frame, nullptr) << kinds << " frame " << i;
            EXPECT_EQ(pictureOf(frame), m.shown[i]) << kinds << " frame " << i;
            EXPECT_GT(psnr(m.shown[i], m.sources[i]), 30.0) << kinds << " frame " << i;
            EXPECT_EQ(feed.decoder()->GetCurrentFrameNumber(), int(i) + 1);
            const u8* shape = static_cast<MAD_FRAME*>(frame)->m_Shape;
            EXPECT_EQ(shape[0], 108);
            EXPECT_EQ(load_be_u16(shape + 4), 32);
            EXPECT_EQ(load_be_u16(shape + 6), 32);
            EXPECT_EQ(load_be_u32(shape + 12), 0u);
            if (shown) feed.decoder()->ReleaseFrame(shown);
            shown = frame;
        }
        feed.decoder()->ReleaseFrame(shown);
        EXPECT_EQ(feed.decoder()->GetFrame(static_cast<unsigned>(m.shown.size())), nullptr);
        EXPECT_EQ(codecOf(feed)->m_pReference, nullptr);
        EXPECT_EQ(feed.chunks_outstanding(), 0);
        EXPECT_EQ(Reports(), "");
    }
}

TEST_F(MadCodecTest, KeyAndKeptFramesBecomeTheReferenceDroppedOnesDoNot) {
    Movie m = movie("kmeekk");
    MovieFeed feed(write_movie(m.chunks));
    FRAME* expectedReference[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    FRAME* frames[6];
    for (int i = 0; i < 6; i++) {
        frames[i] = feed.decoder()->GetFrame(static_cast<unsigned>(i));
        ASSERT_NE(frames[i], nullptr);
        char kind = "kmeekk"[i];
        expectedReference[i] = kind == 'e' ? expectedReference[i - 1] : frames[i];
        EXPECT_EQ(codecOf(feed)->m_pReference, expectedReference[i]) << i;
        feed.decoder()->ReleaseFrame(frames[i]);
    }
    // Only the latest key frame is kept: the others went back to the pool.
    EXPECT_EQ(codecOf(feed)->m_UsedFrames.Count(), 1);
    EXPECT_EQ(codecOf(feed)->m_FreeFrames.Count(), 2);
}

// Late targets: more than two frames late skips to the next key frame (or the end); one or two
// late skips only dropped frames; the counter counts every chunk fetched.
TEST_F(MadCodecTest, SkippingFollowsHowLateTheCallerIs) {
    Movie m = movie("keemekemeem");
    MovieFeed feed(write_movie(m.chunks));
    RCMP::DECODER* d = feed.decoder();
    struct Step {
        unsigned target;
        int chunk;  // the chunk decoded, -1 for the end
        int number; // GetCurrentFrameNumber after it
    };
    const Step steps[] = {
        {0, 0, 1},   // the first chunk is never skipped
        {3, 2, 3},   // one late: the "e" at 1 is skipped
        {6, 3, 4},   // two late, but an "m" is never skipped
        {9, 5, 6},   // five late: on to the key frame at 5
        {8, 7, 8},   // one late: the "e" at 6 is skipped, then the "m"
        {10, 9, 10}, // one late: the "e" at 8 is skipped, the next "e" is decoded
        {30, -1, 12} // late with no key frame ahead: the end
    };
    FRAME* held = nullptr;
    for (const Step& s : steps) {
        FRAME* frame = d->GetFrame(s.target);
        EXPECT_EQ(d->GetCurrentFrameNumber(), s.number) << "target " << s.target;
        if (s.chunk < 0) {
            EXPECT_EQ(frame, nullptr);
        } else {
            ASSERT_NE(frame, nullptr) << "target " << s.target;
            EXPECT_EQ(pictureOf(frame), m.shown[s.chunk]) << "target " << s.target;
        }
        if (held) d->ReleaseFrame(held);
        held = frame;
    }
    EXPECT_EQ(codecOf(feed)->m_pReference, nullptr);
    EXPECT_EQ(feed.chunks_outstanding(), 0);
}

TEST_F(MadCodecTest, TwoLateSkipsTwoDroppedFrames) {
    Movie m = movie("keem");
    MovieFeed feed(write_movie(m.chunks));
    FRAME* first = feed.decoder()->GetFrame(0);
    feed.decoder()->ReleaseFrame(first);
    FRAME* frame = feed.decoder()->GetFrame(4);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pictureOf(frame), m.shown[3]);
    EXPECT_EQ(feed.decoder()->GetCurrentFrameNumber(), 4);
}

TEST_F(MadCodecTest, LaterChunksHeaderFieldsAreIgnored) {
    Movie m = movie("kmem");
    // Chunk bodies start 8 bytes into the chunk: frame time at 4, width at 8, height at 10.
    for (size_t i = 1; i < m.chunks.size(); i++) {
        std::vector<u8>& body = m.chunks[i].body;
        store_le_u32(body.data() + 4, 0x00010000);
        store_le_u16(body.data() + 8, 48);
        store_le_u16(body.data() + 10, 0);
    }
    MovieFeed feed(write_movie(m.chunks));
    for (size_t i = 0; i < m.shown.size(); i++) {
        FRAME* frame = feed.decoder()->GetFrame(static_cast<unsigned>(i));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(pictureOf(frame), m.shown[i]) << i;
        EXPECT_NEAR(feed.decoder()->GetFrameRate(), 29.999548f, 2e-6f);
        feed.decoder()->ReleaseFrame(frame);
    }
}

// The display either releases a frame only when it changes, or (as the console's did) the frame
// it held before on every pass, even when it is the same. Neither lets the pool hand out the
// reference or run dry on a well-formed movie; with the first, a decode also never writes into
// the frame on screen.
TEST_F(MadCodecTest, ThePoolNeverHandsOutTheReferenceNorRunsDry) {
    for (const char* kinds : {"keemeem", "keeeeeeeeeem", "kmkmkeke", "meeemeee", "kekekeee"}) {
        for (bool releaseEveryPass : {false, true}) {
            for (int passes : {1, 3}) {
                Movie m = movie(kinds);
                MovieFeed feed(write_movie(m.chunks));
                RCMP::DECODER* d = feed.decoder();
                FRAME* onScreen = nullptr;
                for (size_t i = 0; i < m.shown.size(); i++) {
                    MAD_CODEC_INTERNAL* codec = codecOf(feed);
                    FRAME* reference = codec ? codec->m_pReference : nullptr;
                    FRAME* frame = d->GetFrame(static_cast<unsigned>(i));
                    ASSERT_NE(frame, nullptr) << kinds << " frame " << i;
                    EXPECT_NE(frame, reference) << kinds << " frame " << i;
                    if (!releaseEveryPass) {
                        EXPECT_NE(frame, onScreen) << kinds << " frame " << i;
                    }
                    EXPECT_EQ(pictureOf(frame), m.shown[i]) << kinds << " frame " << i;
                    for (int pass = 0; pass < passes; pass++) {
                        if (onScreen && (releaseEveryPass || onScreen != frame)) d->ReleaseFrame(onScreen);
                        onScreen = frame;
                    }
                }
                EXPECT_EQ(Aborts(), "");
            }
        }
    }
}

TEST_F(MadCodecTest, AnEmptyPoolGivesTheMessageAndNoFrame) {
    struct Case {
        const char* kinds;
        const char* message;
    };
    const Case cases[] = {
        {"kkkk", "MAD_CODEC_INTERNAL::CreateIorP() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame )\n"},
        {"keee", "MAD_CODEC_INTERNAL::CreateB() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame )\n"},
    };
    for (const Case& c : cases) {
        Aborts().clear();
        MovieFeed feed(write_movie(movie(c.kinds).chunks));
        // The caller keeps every frame: the pool holds three.
        for (int i = 0; i < 3; i++)
            ASSERT_NE(feed.decoder()->GetFrame(static_cast<unsigned>(i)), nullptr);
        EXPECT_EQ(feed.decoder()->GetFrame(3), nullptr);
        EXPECT_EQ(Aborts(), c.message);
        EXPECT_EQ(feed.chunks_outstanding(), 0);
    }
}

TEST_F(MadCodecTest, UnusableSizesAndFrameTimesRefuseTheMovie) {
    struct Case {
        int width, height;
        s32 frameTime;
    };
    const Case cases[] = {{0, 32, 0x10000}, {24, 32, 0x10000},  {32, 40, 0x10000},
                          {32, 32, 0},      {32, 32, -0x10000}, {32, 0, 0x10000}};
    for (const Case& c : cases) {
        Reports().clear();
        Movie m = movie("kk");
        for (tools::chunk::Chunk& chunk : m.chunks) {
            store_le_u32(chunk.body.data() + 4, static_cast<u32>(c.frameTime));
            store_le_u16(chunk.body.data() + 8, static_cast<u16>(c.width));
            store_le_u16(chunk.body.data() + 10, static_cast<u16>(c.height));
        }
        MovieFeed feed(write_movie(m.chunks));
        EXPECT_EQ(feed.decoder()->GetFrame(0), nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(feed.decoder()->GetFrame(1), nullptr);
        EXPECT_EQ(feed.decoder()->GetFrameRate(), 0.0f);
        EXPECT_EQ(countOf(Reports(), "MAD movie refused"), 1) << Reports();
        EXPECT_EQ(feed.chunks_outstanding(), 0);
    }
    // A first chunk too short for its header.
    Reports().clear();
    std::vector<tools::chunk::Chunk> shortChunk = {{tools::chunk::tag("MADk"), std::vector<u8>(10, 0)}};
    MovieFeed feed(write_movie(shortChunk));
    EXPECT_EQ(feed.decoder()->GetFrame(0), nullptr);
    EXPECT_EQ(countOf(Reports(), "MAD movie refused"), 1);
}

// Any multiple of 16 plays when the movie's memory holds its pool of three pictures; a pool it
// does not hold refuses the movie with the size and the bytes it would need.
TEST_F(MadCodecTest, PicturesOfAnySizeWhosePoolFitsTheMoviesMemoryPlay) {
    const int wide[] = {1040, 1280};
    for (bool lentHeap : {false, true}) {
        for (int width : wide) {
            SCOPED_TRACE(std::to_string(width) + (lentHeap ? " in a lent heap" : " on the system heap"));
            std::unique_ptr<MovieHeap> heap;
            if (lentHeap) {
                heap = std::make_unique<MovieHeap>(1 << 20);
                ASSERT_TRUE(heap->ok());
            }
            Movie m = encode_movie(width, 32, 4, "kmek");
            MovieFeed feed(write_movie(m.chunks));
            for (size_t i = 0; i < m.shown.size(); i++) {
                FRAME* frame = feed.decoder()->GetFrame(static_cast<unsigned>(i));
                ASSERT_NE(frame, nullptr) << Reports();
                EXPECT_EQ(pictureOf(frame), m.shown[i]) << "frame " << i;
                EXPECT_EQ(load_be_u16(static_cast<MAD_FRAME*>(frame)->m_Shape + 4), width);
                feed.decoder()->ReleaseFrame(frame);
            }
            EXPECT_EQ(Reports(), "");
        }
    }

    struct Refused {
        int width, height, heapBytes; // 0: the system heap
        const char* message;
    };
    const Refused refused[] = {
        {1280, 1024, 1 << 20, "pictures of 1280 x 1024 need 5898288 bytes for a pool of 3 (1966096 each)"},
        {65520, 65520, 0, "pictures of 65520 x 65520 need 19317916848 bytes for a pool of 3 (6439305616 each)"},
    };
    for (const Refused& r : refused) {
        Reports().clear();
        std::unique_ptr<MovieHeap> heap;
        if (r.heapBytes) heap = std::make_unique<MovieHeap>(r.heapBytes);
        Movie m = movie("kk");
        for (tools::chunk::Chunk& chunk : m.chunks) {
            store_le_u16(chunk.body.data() + 8, static_cast<u16>(r.width));
            store_le_u16(chunk.body.data() + 10, static_cast<u16>(r.height));
        }
        MovieFeed feed(write_movie(m.chunks));
        EXPECT_EQ(feed.decoder()->GetFrame(0), nullptr);
        EXPECT_EQ(feed.decoder()->GetFrame(1), nullptr);
        EXPECT_EQ(countOf(Reports(), "MAD movie refused"), 1) << Reports();
        EXPECT_NE(Reports().find(r.message), std::string::npos) << Reports();
        EXPECT_EQ(feed.chunks_outstanding(), 0);
    }
}

TEST_F(MadCodecTest, APredictedFirstChunkPredictsFromMidGrey) {
    for (const char* kinds : {"mek", "eek"}) {
        Movie m = movie(kinds);
        MovieFeed feed(write_movie(m.chunks));
        for (size_t i = 0; i < m.shown.size(); i++) {
            FRAME* frame = feed.decoder()->GetFrame(static_cast<unsigned>(i));
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(pictureOf(frame), m.shown[i]) << kinds << " " << i;
            feed.decoder()->ReleaseFrame(frame);
        }
    }
    // All blocks copied without a reference: grey plus their deltas.
    BitWriter w;
    for (int mb = 0; mb < 4; mb++) {
        put_copied_header(w, 0, 0);
        for (int b = 0; b < 6; b++)
            put_delta(w, 0);
    }
    tools::chunk::Chunk chunk = make_chunk({Kind::Kept, kFrameTime30, 32, 32, 4}, w.bytes());
    MovieFeed feed(write_movie({chunk}));
    FRAME* frame = feed.decoder()->GetFrame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pictureOf(frame), Picture(32, 32, 128));
}

// A chunk cut short or garbled is finished from the reference, reported once per movie; the
// movie goes on.
TEST_F(MadCodecTest, DamagedChunksAreFinishedFromTheReferenceAndReportedOnce) {
    Movie m = movie("kmmk");
    std::vector<u8>& cut = m.chunks[1].body;
    cut.resize(16 + (cut.size() - 16) / 3); // a third of the bits
    std::vector<u8>& garbled = m.chunks[2].body;
    std::fill(garbled.begin() + 16, garbled.end(), 0);
    MovieFeed feed(write_movie(m.chunks));
    RCMP::DECODER* d = feed.decoder();

    FRAME* key = d->GetFrame(0);
    Picture keyPicture = pictureOf(key);
    FRAME* damaged = d->GetFrame(1);
    ASSERT_NE(damaged, nullptr);
    Picture damagedPicture = pictureOf(damaged);
    EXPECT_EQ(macroblockOf(damagedPicture, 16, 16), macroblockOf(keyPicture, 16, 16));
    EXPECT_EQ(countOf(Reports(), "damaged"), 1);
    d->ReleaseFrame(key);
    FRAME* zeros = d->GetFrame(2);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(pictureOf(zeros), damagedPicture); // nothing decodable: all copied from the reference
    EXPECT_EQ(countOf(Reports(), "damaged"), 1);
    d->ReleaseFrame(damaged);
    FRAME* next = d->GetFrame(3);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pictureOf(next), m.shown[3]);
    d->ReleaseFrame(zeros);
    d->ReleaseFrame(next);
}

// The stream reader keeps the top byte of a chunk's size field for itself: only the low 24 bits
// say how much of the chunk may be read.
TEST_F(MadCodecTest, OnlyTheLow24BitsOfTheSizeCount) {
    Movie m = movie("k");
    static std::vector<u8> bytes;
    bytes = write_movie(m.chunks);
    bytes[7] = 0x80;
    static bool handed;
    handed = false;
    RCMP::CODEC_IDATA idata;
    idata.m_pGetChunk = [](RCMP::DECODER* decoder, RCMP::STREAMER*, RCMP::CHUNK** slot) {
        *slot = nullptr;
        if (handed) return;
        handed = true;
        RCMP::CHUNK* chunk = new RCMP::CHUNK();
        chunk->m_pData = bytes.data();
        chunk->m_uSize = load_le_u32(bytes.data() + 4);
        *slot = chunk;
        RCMP::ChooseCodecForChunk(decoder, chunk);
    };
    idata.m_pReleaseChunk = [](RCMP::DECODER*, RCMP::STREAMER*, RCMP::CHUNK* chunk) { delete chunk; };
    idata.m_uFrameCount = 1;
    RCMP::DECODER* decoder = new RCMP::DECODER(&idata);
    ASSERT_NE(decoder, nullptr);
    FRAME* frame = decoder->GetFrame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pictureOf(frame), m.shown[0]);
    EXPECT_EQ(decoder->GetFrame(1), nullptr);
    delete decoder;
}

// The `mad` command writes a movie that decodes to the same pictures as the encoder's.
TEST_F(MadCodecTest, TheCommandWritesAMovie) {
    std::string path = std::string(shooter_test::BinaryDir()) + "/test_mad_command.MAD";
    std::string command = std::string(shooter_test::BinaryDir()) + "/mad " + path +
                          " --frames 6 --size 48x32 --pattern kem --quantiser 6 --fps 25";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(path, std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());

    Settings settings;
    settings.quantiser = 6;
    settings.frameTime = frame_time_for(25.0);
    Movie m = encode_movie(48, 32, 6, "kem", settings);
    EXPECT_EQ(bytes, write_movie(m.chunks));
    MovieFeed feed(bytes);
    for (size_t i = 0; i < m.shown.size(); i++) {
        FRAME* frame = feed.decoder()->GetFrame(static_cast<unsigned>(i));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(pictureOf(frame), m.shown[i]);
        feed.decoder()->ReleaseFrame(frame);
    }
    EXPECT_NEAR(feed.decoder()->GetFrameRate(), 25.0f, 1e-3f);
}

} // namespace
