// Chunk streams: creation limits, filters, memory blocks and files through a small ring (wrap
// marker, stall and restart, end-tag padding), cancelling, killing, and corrupt chunks.

#include "tests/files/fs_fixture.h"

#include "lib/system/stream.h"
#include "platform/bytes.h"
#include "tools/chunk/chunk_writer.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

using fstest::Disc;
using tools::chunk::Chunk;

// The end tag is not built into the stream: every queue call is given the one to look for. Tags
// are compared as whole 32-bit values.
constexpr u32 kEnd = tools::chunk::tag("END!");
constexpr u32 kData = tools::chunk::tag("DATA");
constexpr u32 kAudio = tools::chunk::tag("AUDI");
constexpr u32 kVideo = tools::chunk::tag("VIDE");

// Caller memory for a stream, 32-byte aligned.
struct Memory {
    // The memory is filled with 0xCD so that a stream that counts on zeroed memory shows up. The
    // stream only borrows it, so a test destroys the stream before this goes out of scope.
    explicit Memory(size_t n) : size(n), bytes(new (std::align_val_t(32)) u8[n]) {
        std::memset(bytes, 0xCD, n);
    }
    ~Memory() { operator delete[](bytes, std::align_val_t(32)); }
    size_t size;
    u8* bytes;
};

u32 tag_of(const void* chunk) {
    return load_le_u32(chunk);
}
u32 size_of(const void* chunk) {
    // The size field counts the 8-byte header too: a body of 300 bytes reads as 308.
    return load_le_u32(static_cast<const u8*>(chunk) + 4);
}

// A body whose bytes tell which chunk they belong to.
std::vector<uint8_t> body(int n, size_t length) {
    // Byte i of chunk n is n x 31 + i, cut to 8 bits, so chunk 2 starts with 62. Swapped chunks
    // and bytes shifted by a wrap both break the pattern.
    std::vector<uint8_t> b(length);
    for (size_t i = 0; i < length; i++)
        b[i] = static_cast<uint8_t>(n * 31 + i);
    return b;
}
bool body_ok(const void* chunk, int n, size_t length) {
    const u8* p = static_cast<const u8*>(chunk) + 8;
    for (size_t i = 0; i < length; i++)
        if (p[i] != static_cast<uint8_t>(n * 31 + i)) return false;
    return true;
}

// What a consumer saw: the tags and body lengths of the chunks it took, in order.
struct Seen {
    std::vector<u32> tags;
    // These are the size fields as they stand, with the header: a chunk with a 40-byte body is
    // kept as 48.
    std::vector<u32> sizes;
    // Stays true when drain gets no lengths, since no body is compared then.
    bool bodies = true;
};

// Takes and releases every chunk of `tap` until the stream ends, checking the bodies of chunks
// whose first body byte names them (tests write chunk n with body(n, ...)).
Seen drain(STREAMHANDLE tap, const std::vector<size_t>& lengths = {}, int limit = 100000) {
    Seen seen;
    // Each chunk taken uses up a round just like an empty try. When the limit is reached, drain
    // returns what it has, and the comparison of tags fails instead of the test hanging.
    for (int spin = 0; spin < limit; spin++) {
        void* c = STREAM_get(tap);
        if (c) {
            seen.tags.push_back(tag_of(c));
            seen.sizes.push_back(size_of(c));
            // The chunk's number is its position among all chunks taken, so the body check only
            // works when the test numbered its bodies from 0 in the order they arrive.
            size_t n = seen.tags.size() - 1;
            if (n < lengths.size() && tag_of(c) != kEnd && !body_ok(c, static_cast<int>(n), lengths[n]))
                seen.bodies = false;
            STREAM_release(tap, c);
            continue;
        }
        // An empty tap may just mean that the reader has not caught up, so the end is asked for
        // only after a get gives nothing.
        if (STREAM_isendofstream(tap)) break;
        THREAD_yield(1);
    }
    return seen;
}

TEST(StreamCreate, RingOfAtLeast6144Bytes) {
    int overhead = STREAM_overhead(4, 2, 2);
    // The caller's memory has to hold the stream's own tables as well as the ring. With exactly
    // 6144 bytes left for the ring creation works; one byte less is refused below.
    Memory exact(static_cast<size_t>(overhead) + 6144);
    STREAMHANDLE s = STREAM_create(4, 2, 2, exact.bytes, overhead + 6144);
    ASSERT_NE(s, nullptr);
    EXPECT_GE(STREAM_buffersize(s), 6144);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(STREAM_get(s)), 0u);
    EXPECT_EQ(STREAM_state(s), STREAM_IDLE);
    // A stream with nothing queued already counts as ended, so draining one returns at once.
    EXPECT_EQ(STREAM_isendofstream(s), 1);
    STREAM_destroy(s);
    EXPECT_EQ(STREAM_create(4, 2, 2, exact.bytes, overhead + 6143), nullptr);
    EXPECT_EQ(STREAM_create(1, 2, 2, exact.bytes, overhead + 6144), nullptr);  // too few requests
    EXPECT_EQ(STREAM_create(4, 17, 2, exact.bytes, overhead + 6144), nullptr); // too many filters
    EXPECT_EQ(STREAM_create(4, 2, 3, exact.bytes, overhead + 6144), nullptr);  // more taps than filters
    // An invalid handle is refused everywhere.
    EXPECT_EQ(STREAM_setfilter(nullptr, 1, 0, 0, 1), 1);
    EXPECT_EQ(STREAM_gettable(nullptr), 0);
    EXPECT_EQ(STREAM_queuemem(nullptr, exact.bytes, 8, kEnd), 0);
}

TEST(StreamMemory, FiltersRouteChunksToTaps) {
    Memory m(64 * 1024);
    STREAMHANDLE s = STREAM_create(4, 3, 2, m.bytes, static_cast<int>(m.size));
    ASSERT_NE(s, nullptr);
    STREAMHANDLE audio = STREAM_taphandle(s, 1), video = STREAM_taphandle(s, 2);
    EXPECT_EQ(STREAM_taphandle(s, 3), nullptr);
    EXPECT_EQ(STREAM_setfilter(s, 3, 0xFF, 0x41, 2), 0); // the last filter must catch all: ignored
    // A filter matches when the tag under the mask equals the value, so a full mask picks out a
    // single tag. Audio and the end tag match neither of these two and fall through to the last
    // filter, which leads to tap 1.
    EXPECT_EQ(STREAM_setfilter(s, 1, 0xFFFFFFFF, kVideo, 2), 0);
    EXPECT_EQ(STREAM_setfilter(s, 2, 0xFFFFFFFF, kData, -1), 0); // dropped
    std::vector<uint8_t> block = tools::chunk::write(
        {{kAudio, body(0, 100)}, {kVideo, body(1, 300)}, {kData, body(2, 10)}, {kAudio, body(3, 5)}}, kEnd);
    int id = STREAM_queuemem(s, block.data(), 0, kEnd);
    EXPECT_NE(id, 0);
    // Memory blocks are in the ring as soon as they are queued, so there is no waiting here. The
    // count is in bytes with the header: 300 + 8.
    EXPECT_EQ(STREAM_gettable(video), 308);
    void* v = STREAM_get(video);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(tag_of(v), kVideo);
    EXPECT_TRUE(body_ok(v, 1, 300));
    std::vector<u32> audioTags;
    // The video chunk is still held while the audio tap is emptied: a consumer that keeps a chunk
    // doesn't block the other taps.
    while (void* c = STREAM_get(audio)) {
        audioTags.push_back(tag_of(c));
        STREAM_release(audio, c);
    }
    // The end chunk goes to tap 1 by the catch-all and is padded to a multiple of 32 in the ring.
    EXPECT_EQ(audioTags, (std::vector<u32>{kAudio, kAudio, kEnd}));
    STREAM_release(video, v);
    EXPECT_EQ(STREAM_isendofstream(audio), 1);
    STREAM_destroy(s);
}

TEST(StreamMemory, SizeZeroTakesTheChunksUpToTheEndTag) {
    Memory m(32 * 1024);
    STREAMHANDLE s = STREAM_create(4, 1, 1, m.bytes, static_cast<int>(m.size));
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> block =
        tools::chunk::write({{kData, body(0, 40)}, {kData, body(1, 60)}, {kEnd, {}}, {kData, body(3, 9)}});
    // With size 0 the stream finds the length itself: it walks over 48 and 68 bytes to the end
    // chunk and stops there, so the fourth chunk is never queued.
    ASSERT_NE(STREAM_queuemem(s, block.data(), 0, kEnd), 0);
    Seen seen = drain(s, {40, 60});
    EXPECT_EQ(seen.tags, (std::vector<u32>{kData, kData, kEnd}));
    EXPECT_TRUE(seen.bodies);
    // The end chunk has no body, but its padding may make it larger than the bare 8-byte header.
    EXPECT_GE(seen.sizes[2], 8u);
    // A block whose walk meets a size that is no chunk is refused.
    std::vector<uint8_t> bad = tools::chunk::write({{kData, body(0, 4)}, {kData, {}, 0}});
    // The third value of a chunk replaces its true size. A walk that added this 0 would stay on
    // the same chunk for good, so the whole block is refused before anything is queued.
    EXPECT_EQ(STREAM_queuemem(s, bad.data(), 0, kEnd), 0);
    STREAM_destroy(s);
}

TEST(StreamMemory, EndTagPaddingAlignsTheNextRequest) {
    Memory m(32 * 1024);
    STREAMHANDLE s = STREAM_create(4, 1, 1, m.bytes, static_cast<int>(m.size));
    std::vector<uint8_t> a = tools::chunk::write({{kData, body(0, 13)}}, kEnd); // 21 + 8 bytes
    std::vector<uint8_t> b = tools::chunk::write({{kData, body(1, 7)}}, kEnd);
    STREAM_queuemem(s, a.data(), static_cast<u32>(a.size()), kEnd);
    STREAM_queuemem(s, b.data(), static_cast<u32>(b.size()), kEnd);
    // Three chunks are taken before one is given back. A tap may have several out at a time, and
    // the next get moves on without waiting for a release.
    void* first = STREAM_get(s);
    void* end = STREAM_get(s);
    void* second = STREAM_get(s);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(tag_of(end), kEnd);
    // From an aligned start the 21 bytes of data put the end chunk at offset 21. Stretched from 8
    // to 11 bytes it ends at 32, where the next request begins.
    EXPECT_EQ((reinterpret_cast<uintptr_t>(end) + size_of(end)) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 32, 0u);
    EXPECT_TRUE(body_ok(second, 1, 7));
    for (void* c : {first, end, second})
        STREAM_release(s, c);
    drain(s);
    STREAM_destroy(s);
}

TEST(StreamMemory, CancellingFreesOnlyThatRequestsChunks) {
    Memory m(32 * 1024);
    STREAMHANDLE s = STREAM_create(4, 1, 1, m.bytes, static_cast<int>(m.size));
    std::vector<uint8_t> a = tools::chunk::write({{kAudio, body(0, 10)}, {kAudio, body(1, 10)}}, kEnd);
    std::vector<uint8_t> b = tools::chunk::write({{kVideo, body(0, 50)}, {kVideo, body(1, 50)}}, kEnd);
    STREAM_queuemem(s, a.data(), 0, kEnd);
    int idB = STREAM_queuemem(s, b.data(), 0, kEnd);
    int before = STREAM_gettable(s);
    STREAM_cancelrequest(s, idB); // the tap's first chunk is A's: B's are freed in place
    int after = STREAM_gettable(s);
    EXPECT_LT(after, before);
    Seen seen = drain(s);
    EXPECT_EQ(seen.tags, (std::vector<u32>{kAudio, kAudio, kEnd}));
    // The bytes taken must add up to exactly what the tap reported after the cancel, so none of
    // the cancelled chunks is still counted.
    u32 taken = 0;
    for (u32 n : seen.sizes)
        taken += n;
    EXPECT_EQ(taken, static_cast<u32>(after));

    int idA = STREAM_queuemem(s, a.data(), 0, kEnd);
    STREAM_queuemem(s, b.data(), 0, kEnd);
    STREAM_cancelrequest(s, idA); // the oldest: its chunks are taken off the front
    STREAM_cancelrequest(s, idA); // a second cancel changes nothing
    seen = drain(s);
    EXPECT_EQ(seen.tags, (std::vector<u32>{kVideo, kVideo, kEnd}));
    STREAM_destroy(s);
}

TEST(StreamMemory, CorruptChunksEndTheirRequest) {
    Memory m(32 * 1024);
    STREAMHANDLE s = STREAM_create(4, 1, 1, m.bytes, static_cast<int>(m.size));
    // The third value overwrites the size field: 0, then 7, which is less than a header, then 1
    // MB, which is more than the whole ring. Each bad chunk follows a good one, to show that what
    // came before is still delivered.
    std::vector<Chunk> zero = {{kData, body(0, 20)}, {kData, body(1, 20), 0}, {kData, body(2, 20)}};
    std::vector<Chunk> small = {{kData, body(0, 20)}, {kData, body(1, 20), 7}};
    std::vector<Chunk> huge = {{kData, body(0, 20)}, {kData, body(1, 20), 1u << 20}};
    std::vector<Chunk> fine = {{kAudio, body(0, 3)}};
    for (const auto* chunks : {&zero, &small, &huge}) {
        std::vector<uint8_t> bad = tools::chunk::write(*chunks, kEnd);
        std::vector<uint8_t> good = tools::chunk::write(fine, kEnd);
        int errors = STREAM_errors(s);
        // The real size is passed on purpose: with 0 the stream would walk the block first and
        // refuse it, and the corrupt chunk would never reach the reader.
        STREAM_queuemem(s, bad.data(), static_cast<u32>(bad.size()), kEnd);
        STREAM_queuemem(s, good.data(), static_cast<u32>(good.size()), kEnd);
        Seen seen = drain(s);
        // The good chunk, the request's end at the corrupt chunk, then the next request whole.
        EXPECT_EQ(seen.tags, (std::vector<u32>{kData, kEnd, kAudio, kEnd}));
        EXPECT_EQ(STREAM_errors(s), errors + 1);
    }
    STREAM_destroy(s);
}

// --- files through a small ring ---------------------------------------------------------------

class StreamFiles : public Disc {
protected:
    void SetUp() override {
        Disc::SetUp();
        // The ring has the smallest size allowed, so files of a few kilobytes already make it wrap
        // and stall.
        memory = std::make_unique<Memory>(static_cast<size_t>(STREAM_overhead(8, 1, 1)) + 6144);
    }
    void TearDown() override {
        // The stream is destroyed before the disc it may still be reading from. The memory is a
        // member and outlives both.
        if (s) STREAM_destroy(s);
        Disc::TearDown();
    }
    STREAMHANDLE make() {
        s = STREAM_create(8, 1, 1, memory->bytes, static_cast<int>(memory->size));
        return s;
    }
    std::unique_ptr<Memory> memory;
    STREAMHANDLE s = nullptr;
};

TEST_F(StreamFiles, AFileLargerThanTheRingStallsWrapsAndRestarts) {
    std::vector<Chunk> chunks;
    std::vector<size_t> lengths;
    for (int i = 0; i < 60; i++) {
        // The body lengths jump between 100 and 1599 bytes (100, 497, 894, 1291, 188 and so on),
        // so the chunks reach the ring's end at changing offsets. Each fits the ring, but together
        // they are many times its size.
        size_t n = 100 + (i * 397) % 1500;
        chunks.push_back({kData, body(i, n)});
        lengths.push_back(n);
    }
    put("movie.str", tools::chunk::write(chunks, kEnd));
    start();
    ASSERT_NE(make(), nullptr);
    ASSERT_NE(STREAM_queuefile(s, "movie.str", 0, kEnd), 0);
    // Let the stream fill the ring without taking anything: it stalls.
    for (int i = 0; i < 200 && STREAM_state(s) != STREAM_STALLED; i++)
        THREAD_yield(1);
    // A full ring stops the reading and loses nothing. The releases inside drain make room, and
    // that alone has to start it again.
    EXPECT_EQ(STREAM_state(s), STREAM_STALLED);
    Seen seen = drain(s, lengths);
    ASSERT_EQ(seen.tags.size(), 61u);
    EXPECT_TRUE(seen.bodies);
    EXPECT_EQ(seen.tags.back(), kEnd);
    EXPECT_EQ(STREAM_errors(s), 0);
}

TEST_F(StreamFiles, AFileEndingWithoutItsEndTagCompletesAtItsEnd) {
    std::vector<uint8_t> first = tools::chunk::write({{kAudio, body(0, 30)}, {kAudio, body(1, 40)}});
    std::vector<uint8_t> partial = tools::chunk::write({{kAudio, body(2, 500)}});
    // The header of the last chunk claims 508 bytes but only 100 are there. It is not delivered,
    // and no end chunk is made up for it, so b.str follows straight after the two whole chunks.
    first.insert(first.end(), partial.begin(), partial.begin() + 100); // a cut chunk at the end
    put("a.str", first);
    put("b.str", tools::chunk::write({{kVideo, body(0, 20)}}, kEnd));
    start();
    ASSERT_NE(make(), nullptr);
    STREAM_queuefile(s, "a.str", 0, kEnd);
    STREAM_queuefile(s, "b.str", 0, kEnd);
    Seen seen = drain(s);
    EXPECT_EQ(seen.tags, (std::vector<u32>{kAudio, kAudio, kVideo, kEnd}));
}

TEST_F(StreamFiles, AMissingFileIsSkipped) {
    put("b.str", tools::chunk::write({{kVideo, body(0, 20)}}, kEnd));
    start();
    ASSERT_NE(make(), nullptr);
    STREAM_queuefile(s, "missing.str", 0, kEnd);
    STREAM_queuefile(s, "b.str", 0, kEnd);
    Seen seen = drain(s);
    EXPECT_EQ(seen.tags, (std::vector<u32>{kVideo, kEnd}));
    // The error count is the only sign of the missing file: it leaves no chunk in the tap, not
    // even an end.
    EXPECT_EQ(STREAM_errors(s), 1);
}

TEST_F(StreamFiles, AChunkTooLargeForTheRingFailsItsRequest) {
    // The middle chunk has 5008 bytes with its header. That is less than the 6144 of the ring and
    // is still refused, so fitting the ring's size is not enough. As with a corrupt chunk, an end
    // chunk closes the request in its place.
    put("big.str",
        tools::chunk::write({{kData, body(0, 10)}, {kData, body(1, 5000)}, {kData, body(2, 10)}}, kEnd));
    put("b.str", tools::chunk::write({{kVideo, body(0, 20)}}, kEnd));
    start();
    ASSERT_NE(make(), nullptr);
    STREAM_queuefile(s, "big.str", 0, kEnd);
    STREAM_queuefile(s, "b.str", 0, kEnd);
    Seen seen = drain(s);
    EXPECT_EQ(seen.tags, (std::vector<u32>{kData, kEnd, kVideo, kEnd}));
    EXPECT_EQ(STREAM_errors(s), 1);
}

TEST_F(StreamFiles, KillEmptiesEveryTap) {
    std::vector<Chunk> chunks;
    // Forty chunks of 708 bytes are over 28 KB, far more than the ring, so the stream must stall
    // with most of the file unread. Both kill and cancel are tested in that kind of state.
    for (int i = 0; i < 40; i++)
        chunks.push_back({kData, body(i, 700)});
    put("long.str", tools::chunk::write(chunks, kEnd));
    put("b.str", tools::chunk::write({{kVideo, body(0, 20)}}, kEnd));
    start();
    ASSERT_NE(make(), nullptr);
    STREAM_queuefile(s, "long.str", 0, kEnd);
    STREAM_queuefile(s, "long.str", 0, kEnd);
    void* held = nullptr;
    // The file is read in the background, so the first chunk may take a few tries. It stays held
    // across the kill on purpose.
    for (int i = 0; i < 200 && !(held = STREAM_get(s)); i++)
        THREAD_yield(1);
    ASSERT_NE(held, nullptr);
    for (int i = 0; i < 200 && STREAM_state(s) != STREAM_STALLED; i++)
        THREAD_yield(1);
    EXPECT_EQ(STREAM_state(s), STREAM_STALLED);
    STREAM_kill(s);
    // The taps are empty as soon as the kill returns, but the stream may need some time to reach
    // its end, so that is polled for.
    EXPECT_EQ(STREAM_gettable(s), 0);
    for (int i = 0; i < 200 && !STREAM_isendofstream(s); i++)
        THREAD_yield(1);
    EXPECT_EQ(STREAM_isendofstream(s), 1);
    STREAM_release(s, held); // a chunk taken before the kill may still be given back
    // The stream is usable again.
    STREAM_queuefile(s, "b.str", 0, kEnd);
    Seen seen = drain(s);
    EXPECT_EQ(seen.tags, (std::vector<u32>{kVideo, kEnd}));
}

TEST_F(StreamFiles, CancellingTheReadingRequestGoesOnWithTheNext) {
    std::vector<Chunk> chunks;
    for (int i = 0; i < 40; i++)
        chunks.push_back({kData, body(i, 700)});
    put("long.str", tools::chunk::write(chunks, kEnd));
    put("b.str", tools::chunk::write({{kVideo, body(0, 20)}}, kEnd));
    start();
    ASSERT_NE(make(), nullptr);
    int id = STREAM_queuefile(s, "long.str", 0, kEnd);
    STREAM_queuefile(s, "b.str", 0, kEnd);
    void* c = nullptr;
    for (int i = 0; i < 200 && !(c = STREAM_get(s)); i++)
        THREAD_yield(1);
    ASSERT_NE(c, nullptr);
    // The chunk goes back before the cancel, so no consumer holds part of the request when it is
    // dropped.
    STREAM_release(s, c);
    STREAM_cancelrequest(s, id);
    Seen seen = drain(s);
    // Nothing more of the cancelled file arrives, neither the chunks already in the ring nor an
    // end chunk. A consumer that waits for one end per request must not count a cancelled one.
    EXPECT_EQ(seen.tags, (std::vector<u32>{kVideo, kEnd}));
}

} // namespace
