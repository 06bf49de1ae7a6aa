// Sound and other chunks woven between a movie's video chunks.

#include "tools/mad/mad_writer.h"

#include "platform/bytes.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/soundstream/soundstream_writer.h"

#include <cmath>

namespace tools::mad {

// Builds a sine tone as a sound request and weaves such requests, or filler chunks, between a
// movie's video chunks. Interleaving keeps a clock in seconds that each data chunk advances by its
// own frame count, and compares it with the time of the next picture. Chunks keep their relative
// order throughout; the functions only decide where the two lists meet.
std::vector<tools::chunk::Chunk> tone_request(double seconds, double hz, u16 rate, int framesPerChunk) {
    const u32 frames = static_cast<u32>(std::lround(seconds * rate));
    std::vector<tools::chunk::Chunk> request =
        tools::soundstream::pcm_request({tools::pcm::sine(frames, hz, rate, 0.5)}, rate, framesPerChunk);
    request.emplace_back(tools::soundstream::kEndTag, std::vector<u8>{});
    return request;
}

std::vector<tools::chunk::Chunk> interleave_sound(const std::vector<tools::chunk::Chunk>& video,
                                                  double framesPerSecond,
                                                  const std::vector<tools::chunk::Chunk>& request, u16 rate,
                                                  double leadSeconds) {
    std::vector<tools::chunk::Chunk> out;
    size_t next = 0;
    double soundAt = 0.0; // where the next data chunk starts, in seconds
    auto take = [&](double until) {
        while (next < request.size()) {
            const tools::chunk::Chunk& c = request[next];
            const bool data = c.tag == tools::soundstream::kDataTag;
            // A data chunk that starts exactly at the limit waits, so take(0.0) stops at the first
            // data chunk after the header.
            if (data && next > 0 && soundAt >= until) return;
            out.push_back(c);
            // A data body opens with its big-endian frame count: 1600 frames at a rate of 32000
            // advance the clock by 0.05 s.
            if (data && c.body.size() >= 4) soundAt += static_cast<double>(load_be_u32(c.body.data())) / rate;
            next++;
        }
    };
    take(0.0); // the header, ahead of any picture
    for (size_t i = 0; i < video.size(); i++) {
        // At 25 frames a second with a lead of 0.1 the first limit is 0.14 s, so data starting at
        // 0, 0.05 and 0.1 goes out and 0.15 waits.
        take((static_cast<double>(i) + 1.0) / framesPerSecond + leadSeconds);
        out.push_back(video[i]);
    }
    // No start time reaches infinity, so this empties the request.
    take(INFINITY);
    return out;
}

std::vector<tools::chunk::Chunk> insert_foreign(const std::vector<tools::chunk::Chunk>& chunks, u32 tag, int every) {
    std::vector<tools::chunk::Chunk> out;
    const tools::chunk::Chunk foreign(tag, std::vector<u8>(12, 0x5A));
    for (size_t i = 0; i < chunks.size(); i++) {
        // Testing every first avoids a modulo by zero; zero or less inserts nothing.
        if (every > 0 && i % static_cast<size_t>(every) == 0) out.push_back(foreign);
        out.push_back(chunks[i]);
    }
    return out;
}

} // namespace tools::mad
