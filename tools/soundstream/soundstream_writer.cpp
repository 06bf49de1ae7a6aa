// The stream-file writer and its hostile variants.
#include "tools/soundstream/soundstream_writer.h"

#include "tools/patch/patch_writer.h"
#include "tools/pcm/pcm_generator.h"

#include <algorithm>

namespace tools::soundstream {
namespace {

// Builds stream files as a list of chunks and serialises them last. pcm_request makes the header
// chunk from a Format and cuts the samples into data chunks; stream_file then writes the list and
// closes it with the end tag. The hostile variants edit the chunk list before it is written, so
// the damage sits in chunk bodies or in their order.
void streamPut32(std::vector<u8>& out, u32 v) {
    out.push_back(u8(v >> 24));
    out.push_back(u8(v >> 16));
    out.push_back(u8(v >> 8));
    out.push_back(u8(v));
}

} // namespace

std::vector<u8> header_patch(const Format& f) {
    patch::Patch p;
    patch::Timbre& t = p.timbre();
    t.value(160, f.codec).value(132, f.rate, 2).value(133, f.frames, 4).value(130, f.channels);
    t.value(140, f.renderFlags, 2).value(128, f.streamFlag);
    // A table is needed because the channels' tags are not consecutive: 155 is followed by 164.
    // Blocks after the sixth are ignored, and an empty one writes no tag.
    static const u8 blockTags[6] = {152, 153, 154, 155, 164, 165};
    for (size_t i = 0; i < f.channelBlocks.size() && i < 6; i++)
        if (!f.channelBlocks[i].empty()) t.data(blockTags[i], f.channelBlocks[i]);
    return p.bytes();
}

chunk::Chunk header_chunk(const Format& format) {
    return chunk::Chunk(kHeaderTag, header_patch(format));
}

chunk::Chunk data_chunk(u32 frames, const std::vector<std::vector<u8>>& channels) {
    std::vector<u8> body;
    streamPut32(body, frames);
    // Offsets count from the first channel's data. Two channels of 800 bytes get 0 and 800, and
    // their data begins at byte 12 of the body, after the frame count and two offsets.
    u32 offset = 0;
    for (const std::vector<u8>& c : channels) {
        streamPut32(body, offset);
        offset += u32(c.size());
    }
    for (const std::vector<u8>& c : channels)
        body.insert(body.end(), c.begin(), c.end());
    return chunk::Chunk(kDataTag, body);
}

std::vector<u8> stream_file(const std::vector<chunk::Chunk>& chunks) {
    return chunk::write(chunks, kEndTag);
}

std::vector<chunk::Chunk> pcm_request(const std::vector<std::vector<s16>>& channels, u16 rate,
                                      int framesPerChunk, u16 renderFlags) {
    Format f;
    f.codec = 7;
    f.rate = rate;
    f.channels = int(channels.size());
    // The first channel sets the length. The others must be at least as long, since the same range
    // is cut from each of them below.
    f.frames = s32(channels.empty() ? 0 : channels[0].size());
    f.renderFlags = renderFlags;
    std::vector<chunk::Chunk> out = {header_chunk(f)};
    // framesPerChunk must be positive for the loop to advance. The last chunk takes what remains:
    // 1000 frames by 400 give 400, 400 and 200. Without channels only the header chunk is
    // returned.
    for (s32 at = 0; at < f.frames; at += framesPerChunk) {
        const s32 n = std::min(framesPerChunk, f.frames - at);
        std::vector<std::vector<u8>> data;
        for (const std::vector<s16>& c : channels)
            data.push_back(pcm::big_endian(std::vector<s16>(c.begin() + at, c.begin() + at + n)));
        out.push_back(data_chunk(u32(n), data));
    }
    return out;
}

std::vector<Hostile> hostile_streams() {
    std::vector<Hostile> out;
    const std::vector<s16> tone = pcm::sine(1200, 440, 32000, 0.5);
    // Gives c[0] as the header and c[1] to c[3] as data chunks of 400 frames, which the edits
    // below index directly.
    const std::vector<chunk::Chunk> good = pcm_request({tone, tone}, 32000, 400, 0x004);
    out.push_back({"good", stream_file(good), ""});
    auto with = [&](const char* name, const char* why, auto change) {
        std::vector<chunk::Chunk> c = good;
        change(c);
        out.push_back({name, stream_file(c), why});
    };
    // Byte 8 is the top byte of the second channel's offset, so 800 becomes 0x7F000320.
    with("offset-outside", "a channel offset past its chunk",
         [](std::vector<chunk::Chunk>& c) { c[1].body[8] = 0x7F; });
    // Byte 1 belongs to the frame count, raising 400 (0x190) to 0x100190, or 1048976.
    with("frames-beyond-data", "more frames than the chunk's bytes hold",
         [](std::vector<chunk::Chunk>& c) { c[2].body[1] = 0x10; });
    // Six bytes hold the frame count and only half of the first offset.
    with("short-data-chunk", "a data chunk shorter than its offsets",
         [](std::vector<chunk::Chunk>& c) { c[1].body.resize(6); });
    with("zero-frames", "a data chunk of no frames (released, not played)",
         [](std::vector<chunk::Chunk>& c) { c[1].body[0] = c[1].body[1] = c[1].body[2] = c[1].body[3] = 0; });
    with("bad-header", "a header patch that runs past its chunk",
         [](std::vector<chunk::Chunk>& c) { c[0].body.resize(c[0].body.size() - 3); });
    with("data-before-header", "data with no sound description",
         [](std::vector<chunk::Chunk>& c) { std::swap(c[0], c[1]); });
    with("foreign-chunk", "a chunk of another kind (released unread)", [](std::vector<chunk::Chunk>& c) {
        c.insert(c.begin() + 1, chunk::Chunk(chunk::tag("JUNK"), std::vector<u8>(40, 0xAA)));
    });
    {
        // Qz-XA data sized for a software voice, but render flags that leave the voice class open:
        // a DSP voice would copy 2 bytes a frame from the packet.
        Format f;
        // At 2 bytes a frame, 280 frames would take 560 bytes, and the chunk holds 160. The flags
        // are set to 0 explicitly because Format defaults to 0x200.
        f.codec = 10;
        f.frames = 280;
        f.renderFlags = 0;
        out.push_back({"open-class-short-data",
                       stream_file({header_chunk(f), data_chunk(280, {std::vector<u8>(160, 0)})}),
                       "compressed data too short for the DSP voice its flags allow"});
    }
    return out;
}

} // namespace tools::soundstream
