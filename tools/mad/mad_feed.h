#pragma once
// Feeds a movie held in memory to an RCMP::DECODER the way the stream framework does: walks the
// chunks by their size (low 24 bits of the little-endian field; a size below 8 or past the end of
// the image ends the stream), hands on only the MAD video chunks, and gives the decoder a MAD codec
// at the first one. Each chunk handed out is a copy of exactly its size in an allocation of its
// own, so that a read past a chunk's end is caught by the sanitizers.
//
// The framework's memory hooks must be set (RCMP::rcmp_sys). Tests, fuzz targets and benchmarks.

#include "platform/types.h"
#include "source/shell/rcmp/rcmp.h"

#include <vector>

namespace tools::mad {

class MovieFeed {
public:
    // `frameCount`: the frames the caller holds at a time (the movie player's is 1).
    explicit MovieFeed(std::vector<u8> movie, u32 frameCount = 1);
    ~MovieFeed(); // destroys the decoder, its codec and its frames
    MovieFeed(const MovieFeed&) = delete;
    MovieFeed& operator=(const MovieFeed&) = delete;

    RCMP::DECODER* decoder() const { return m_pDecoder; }
    int chunks_handed() const { return m_handed; }
    int chunks_outstanding() const { return m_outstanding; }

private:
    static void GetChunk(RCMP::DECODER* decoder, RCMP::STREAMER* streamer, RCMP::CHUNK** slot);
    static void ReleaseChunk(RCMP::DECODER* decoder, RCMP::STREAMER* streamer, RCMP::CHUNK* chunk);

    std::vector<u8> m_movie;
    size_t m_pos = 0;
    int m_handed = 0;
    int m_outstanding = 0;
    RCMP::DECODER* m_pDecoder = nullptr;
};

// A block lent to the framework as a movie's heap, the way the movie player lends one: a memory
// class over `bytes` bytes taken from the system heap, which the framework's allocations then come
// from (its hooks on the heap library, its memory class this one). The destructor puts the hooks
// back on the system heap and returns the block; everything allocated from it must be freed first.
class MovieHeap {
public:
    explicit MovieHeap(int bytes);
    ~MovieHeap();
    MovieHeap(const MovieHeap&) = delete;
    MovieHeap& operator=(const MovieHeap&) = delete;

    bool ok() const { return m_class > 0; }

private:
    void* m_block = nullptr;
    int m_class = -1;
};

} // namespace tools::mad
