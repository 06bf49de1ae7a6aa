#pragma once
// Writes MAD movies: the test encoder every movie fixture comes from, and field-level writers for
// hand-made and broken streams.
//
// Layers, lowest first:
//   BitWriter           bits, most significant first, packed into 16-bit little-endian words
//   put_*               one field of the macroblock stream each, with any value (broken streams):
//                       DC byte, coefficient codes (table code and sign, or the escape), end of
//                       block, delta codes, the three predicted macroblock headers
//   make_chunk          a "MADk" / "MADm" / "MADe" chunk: header fields and the bits
//   Encoder             pictures into chunks: intra blocks through a forward DCT and quantiser
//                       matched to the decoder's scaling; predicted macroblocks (coded, all copied
//                       with a vector, or a flagged mix) chosen against the reference
//   encode_movie        the moving test picture through an Encoder in a chunk-kind pattern
//   interleave_sound    a sound request (tools/soundstream) woven between the video chunks, as
//                       the movie player's stream reads it; insert_foreign adds chunks of other ids
//
// The encoder's reconstruction is what the decoder makes of its chunks (it decodes each chunk it
// writes with the game's decoder), so a movie decodes frame by frame to `Movie::shown`.

#include "platform/types.h"
#include "source/shell/rcmp/mad_codes.h"
#include "source/shell/rcmp/mad_decode.h"
#include "tools/chunk/chunk_writer.h"

#include <optional>
#include <string>
#include <vector>

namespace tools::mad {

class BitWriter {
public:
    // The low `count` bits of `bits` (count 0 to 32), most significant first.
    void put(u32 bits, int count);
    void put(MAD_CODEBITS code) { put(code.code, code.length); }
    size_t bit_count() const { return m_bits; }
    // The stream: zero bits up to a whole 16-bit word, each word little-endian.
    std::vector<u8> bytes() const;

private:
    std::vector<u8> m_bytes; // whole bytes, most significant first
    u32 m_acc = 0;
    int m_accBits = 0;
    size_t m_bits = 0;
};

// --- fields ---------------------------------------------------------------------------------------

void put_dc(BitWriter& w, int dc); // the low 8 bits
// The table's code with its sign bit when (run, |level|) has one, otherwise the escape.
void put_coefficient(BitWriter& w, int run, int level);
// The escape: 000001, the low 10 bits of level, the low 6 bits of run.
void put_escape(BitWriter& w, int run, int level);
void put_end_of_block(BitWriter& w);
// 0; 10 and 4 bits for 1 to 16; 11 and 4 bits for -16 to -1 (other values: their low 4 bits).
void put_delta(BitWriter& w, int delta);
// Predicted macroblock headers: 00 (coded, no vector); 1 and a vector (all blocks copied); 01, the
// flags of blocks 5 to 0 and a vector (a set flag: the block is copied).
void put_coded_header(BitWriter& w);
void put_copied_header(BitWriter& w, int dx, int dy);
void put_flagged_header(BitWriter& w, int flags, int dx, int dy);

struct Coefficient {
    int run;
    int level;
};
// DC, the coefficients, end of block.
void put_block(BitWriter& w, int dc, const std::vector<Coefficient>& coefficients);

// The table code of (run, |level|), if there is one.
std::optional<MAD_CODEBITS> table_code(int run, int level);

// --- chunks ---------------------------------------------------------------------------------------

enum class Kind : char { Key = 'k', Kept = 'm', Dropped = 'e' };

// 33.333 ms: 30 frames a second.
constexpr s32 kFrameTime30 = 0x00215555;

struct ChunkHeader {
    Kind kind = Kind::Key;
    s32 frameTime = kFrameTime30;
    u16 width = 0;
    u16 height = 0;
    s8 quantiser = 4;
};

// The chunk tag of a kind for tools/chunk ("MADk" ...).
u32 chunk_tag(Kind kind);
// A video chunk: id, size, 0, frame time, width, height, 0, quantiser, 0, 0, then `bits`.
tools::chunk::Chunk make_chunk(const ChunkHeader& header, const std::vector<u8>& bits);
// Frame time field for a rate in frames per second.
s32 frame_time_for(double framesPerSecond);

// --- pictures and the encoder ---------------------------------------------------------------------

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<u8> y, u, v;

    Picture() = default;
    Picture(int w, int h, u8 fill = 128);
    MAD_PICTURE view();
    MAD_PICTURE view() const;
    bool operator==(const Picture&) const = default;
};

// The moving test picture: gradients and a texture that scroll, a bright square and a dark bar
// that travel, colours that drift. Any size that is a multiple of 16.
Picture test_picture(int width, int height, int frame);
// Every sample random (seeded): the densest picture to code.
Picture noise_picture(int width, int height, u32 seed);
// Peak signal-to-noise ratio over all three planes, in dB (99 for equal pictures).
double psnr(const Picture& a, const Picture& b);

struct Settings {
    int quantiser = 4;      // 1 to 127
    int searchRange = 4;    // motion search, pixels each way (at most 16)
    int copyThreshold = 3;  // copy a predicted block when its mean error is at most this; -1 never
    s32 frameTime = kFrameTime30;
};

class Encoder {
public:
    Encoder(int width, int height, Settings settings = {});

    // Codes `source` as a chunk of `kind`. A predicted kind without a reference predicts from
    // mid-grey, as the decoder does.
    tools::chunk::Chunk encode(const Picture& source, Kind kind);
    // The picture the decoder shows for the last chunk.
    const Picture& reconstruction() const { return m_shown; }

private:
    void intra_block(BitWriter& w, const u8* src, int stride);
    void macroblock(BitWriter& w, const Picture& source, int x, int y, bool predicted);

    int m_width;
    int m_height;
    Settings m_settings;
    Picture m_reference;
    bool m_hasReference = false;
    Picture m_shown;
};

struct Movie {
    std::vector<tools::chunk::Chunk> chunks;
    std::vector<Picture> sources; // the test picture of each frame
    std::vector<Picture> shown;   // what the decoder shows for each chunk
};

// `frames` frames of the moving test picture; chunk kinds from `pattern` ('k', 'm', 'e'),
// repeated.
Movie encode_movie(int width, int height, int frames, const std::string& pattern, Settings settings = {});

// --- sound and other chunks --------------------------------------------------------------------------

// A mono sine tone of 16-bit PCM as one sound request: its header, data chunks of `framesPerChunk`
// frames, and the end chunk.
std::vector<tools::chunk::Chunk> tone_request(double seconds, double hz, u16 rate = 32000, int framesPerChunk = 1600);

// The video chunks with a sound request woven in, in the order the movie's one stream wants them:
// the request's header first; before each video chunk the request's chunks that start before the end
// of that frame's time plus `leadSeconds`; the rest after the last video chunk. A data chunk's length
// in time is its frame count at `rate`; other chunks of the request (its end) follow the one before.
std::vector<tools::chunk::Chunk> interleave_sound(const std::vector<tools::chunk::Chunk>& video,
                                                  double framesPerSecond,
                                                  const std::vector<tools::chunk::Chunk>& request, u16 rate,
                                                  double leadSeconds = 0.1);

// A chunk of `tag` (a few bytes of filler) after every `every` chunks, and one before the first.
std::vector<tools::chunk::Chunk> insert_foreign(const std::vector<tools::chunk::Chunk>& chunks, u32 tag, int every);

// The chunks as a .MAD file image, and written to disc.
std::vector<u8> write_movie(const std::vector<tools::chunk::Chunk>& chunks);
bool write_movie_file(const std::string& path, const std::vector<tools::chunk::Chunk>& chunks);

} // namespace tools::mad
