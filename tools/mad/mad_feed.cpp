// Movie chunks from memory for an RCMP::DECODER.

#include "tools/mad/mad_feed.h"

#include "lib/system/mem.h"
#include "platform/bytes.h"
#include "source/shell/rcmp/mad_codec.h"

namespace tools::mad {

// Drives a decoder from a movie in memory through two callbacks, and lends the framework a heap of
// its own. The feed passes itself as the streamer pointer, which both callbacks cast back to reach
// the read position and the counters. GetChunk moves the position on and hands out a heap copy,
// and ReleaseChunk frees that copy and lowers the outstanding count.
MovieFeed::MovieFeed(std::vector<u8> movie, u32 frameCount) : m_movie(std::move(movie)) {
    RCMP::CODEC_IDATA idata;
    idata.m_pStreamer = reinterpret_cast<RCMP::STREAMER*>(this);
    idata.m_pGetChunk = GetChunk;
    idata.m_pReleaseChunk = ReleaseChunk;
    idata.m_uFrameCount = frameCount;
    m_pDecoder = new RCMP::DECODER(&idata);
}

MovieFeed::~MovieFeed() {
    // The members are still alive here, so chunks released during this delete can be counted.
    delete m_pDecoder;
}

void MovieFeed::GetChunk(RCMP::DECODER* decoder, RCMP::STREAMER* streamer, RCMP::CHUNK** slot) {
    MovieFeed* self = reinterpret_cast<MovieFeed*>(streamer);
    *slot = nullptr;
    ByteView file(self->m_movie);
    while (file.has(self->m_pos, 8)) {
        u32 size = RCMP::ChunkSizeFromHeader(file.data() + self->m_pos);
        // A size of 0 would otherwise leave the position where it is and loop forever.
        if (size < 8 || !file.has(self->m_pos, size)) break; // a damaged size ends the stream
        const u8* at = file.data() + self->m_pos;
        // Moves on before the codec test, so that continue steps over a foreign chunk.
        self->m_pos += size;
        if (!RCMP::MAD_CODEC_is_chunk_for_codec(load_be_u32(at))) continue;

        RCMP::CHUNK* chunk = new RCMP::CHUNK();
        if (chunk == nullptr) return;
        auto* copy = new std::vector<u8>(at, at + size);
        // Keeps the owning vector with the chunk, as ReleaseChunk needs it to free the bytes.
        chunk->m_pStreamEntry = copy;
        chunk->m_pData = copy->data();
        chunk->m_uSize = size;
        self->m_handed++;
        self->m_outstanding++;
        *slot = chunk;
        if (decoder->m_pCodec == nullptr && !RCMP::ChooseCodecForChunk(decoder, chunk)) *slot = nullptr;
        return;
    }
    // Parks the position at the end, so every later call also yields a null chunk.
    self->m_pos = self->m_movie.size();
}

void MovieFeed::ReleaseChunk(RCMP::DECODER*, RCMP::STREAMER* streamer, RCMP::CHUNK* chunk) {
    MovieFeed* self = reinterpret_cast<MovieFeed*>(streamer);
    delete static_cast<std::vector<u8>*>(chunk->m_pStreamEntry);
    delete chunk;
    self->m_outstanding--;
}

MovieHeap::MovieHeap(int bytes) {
    RCMP::rcmp_sys.SetREALDefaults();
    m_block = MEM_allocalign("movie heap", bytes, 64, 0, 0);
    const int number = MEMCLASS_getfree();
    // On failure m_class stays -1, so ok() is false and the destructor removes no class.
    if (m_block == nullptr || number <= 0 ||
        MEMCLASS_create(number, "RCMP", m_block, bytes, 64, 64, 0, false, false, true) == 0)
        return;
    m_class = number;
    RCMP::rcmp_sys.m_iMemoryClass = number;
}

MovieHeap::~MovieHeap() {
    // Order matters: the hooks leave the class first, then the class goes, and last the block it
    // lies over.
    RCMP::rcmp_sys.SetREALDefaults();
    if (m_class > 0) MEMCLASS_remove(m_class);
    MEM_free(m_block);
}

} // namespace tools::mad
