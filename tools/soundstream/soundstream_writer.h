#pragma once
// Writes stream files (format in lib/audio/sndstrm.h) over tools/chunk, for tests, fuzz seeds and
// the sample disc: a header chunk "SCHl" (a tagged patch describing the sound), data chunks "SCDl"
// (frame count, one offset per channel, the channels' data) and the end chunk "SCEl".
// `hostile_streams` derives the malformed variants the stream service must release unused.

#include "tools/chunk/chunk_writer.h"
#include "platform/types.h"

#include <string>
#include <vector>

namespace tools::soundstream {

constexpr uint32_t kHeaderTag = tools::chunk::tag("SCHl");
constexpr uint32_t kDataTag = tools::chunk::tag("SCDl");
constexpr uint32_t kEndTag = tools::chunk::tag("SCEl");

struct Format {
    u8 codec = 7;
    u16 rate = 32000;
    int channels = 1;
    s32 frames = 0;         // of the whole request
    u16 renderFlags = 0x200; // 0x004: software voices
    u8 streamFlag = 3;      // the revision software voices read
    std::vector<std::vector<u8>> channelBlocks; // per channel (a stretch table), empty for none
};

// The header patch of a sound of `format`.
std::vector<u8> header_patch(const Format& format);
chunk::Chunk header_chunk(const Format& format);
// A data chunk of `frames` frames, the channels' data one after the other (offsets from the end of
// the offset table).
chunk::Chunk data_chunk(u32 frames, const std::vector<std::vector<u8>>& channels);
// The chunks and the end chunk.
std::vector<u8> stream_file(const std::vector<chunk::Chunk>& chunks);

// A 16-bit PCM request: its header, then data chunks of at most `framesPerChunk` frames.
std::vector<chunk::Chunk> pcm_request(const std::vector<std::vector<s16>>& channels, u16 rate, int framesPerChunk,
                                      u16 renderFlags = 0x200);

struct Hostile {
    std::string name;
    std::vector<u8> bytes;
    std::string why;
};
// A good stream file first ("good"), then every malformed variant.
std::vector<Hostile> hostile_streams();

} // namespace tools::soundstream
