// MAD movie writer and test encoder.

#include "tools/mad/mad_writer.h"

#include "platform/bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

namespace tools::mad {

// --- bits -----------------------------------------------------------------------------------------

void BitWriter::put(u32 bits, int count) {
    // Shifts one bit at a time into the accumulator, so a field may straddle bytes. Bits of the
    // value above count are ignored, and a count of 0 writes nothing.
    for (int i = count - 1; i >= 0; i--) {
        m_acc = (m_acc << 1) | ((bits >> i) & 1u);
        if (++m_accBits == 8) {
            m_bytes.push_back(static_cast<u8>(m_acc));
            m_acc = 0;
            m_accBits = 0;
        }
    }
    // Counts the bits asked for, without the padding that bytes() adds.
    m_bits += static_cast<size_t>(count);
}

std::vector<u8> BitWriter::bytes() const {
    // Works on a copy, so the writer can go on taking bits afterwards.
    std::vector<u8> msb = m_bytes;
    // Moves a partial byte's bits to the top: 101 alone becomes 0xA0, then gets a zero byte and is
    // swapped to 00 A0.
    if (m_accBits) msb.push_back(static_cast<u8>(m_acc << (8 - m_accBits)));
    // The swap below works on pairs, so the length must be even.
    if (msb.size() % 2) msb.push_back(0);
    // Each 16-bit word is stored little-endian: its second byte of bits comes first.
    for (size_t i = 0; i < msb.size(); i += 2)
        std::swap(msb[i], msb[i + 1]);
    return msb;
}

// --- fields ---------------------------------------------------------------------------------------

namespace {

// (run, level magnitude) -> index in madcodes, -1 when the table has no such pair.
struct CodeIndex {
    // Runs 0 to 31 and magnitudes 0 to 40. The constructor indexes without a check, so every
    // madcodes entry must fit these bounds.
    static constexpr int kRuns = 32, kLevels = 41;
    int index[kRuns][kLevels];
    CodeIndex() {
        // Marks every pair as missing first, since the loop over madcodes fills only those it
        // lists.
        for (auto& row : index)
            std::fill(std::begin(row), std::end(row), -1);
        for (int i = 0; i < MAD_CODE_COUNT; i++)
            index[madcodes[i].run][madcodes[i].level] = i;
    }
};
const CodeIndex& codeIndex() {
    static const CodeIndex table;
    return table;
}

} // namespace

std::optional<MAD_CODEBITS> table_code(int run, int level) {
    // The table is keyed by magnitude; put_coefficient writes the sign as a separate bit.
    int magnitude = std::abs(level);
    // Level 0 has no code of its own: zeros are expressed through the run of the next coefficient.
    if (run < 0 || run >= CodeIndex::kRuns || magnitude < 1 || magnitude >= CodeIndex::kLevels) return std::nullopt;
    int i = codeIndex().index[run][magnitude];
    if (i < 0) return std::nullopt;
    return madcodebits(madcodes[i].bits);
}

void put_dc(BitWriter& w, int dc) {
    // Negative values go out in two's complement: -1 is written as 0xFF.
    w.put(static_cast<u32>(dc) & 0xFF, 8);
}

void put_coefficient(BitWriter& w, int run, int level) {
    if (std::optional<MAD_CODEBITS> code = table_code(run, level)) {
        w.put(*code);
        // The sign follows the table code directly, 1 for negative.
        w.put(level < 0 ? 1 : 0, 1);
    } else {
        // Reached for pairs without a table code, such as any run above 31 or level beyond 40.
        put_escape(w, run, level);
    }
}

void put_escape(BitWriter& w, int run, int level) {
    w.put(MAD_ESCAPE);
    // Masking keeps the two's complement form: level -3 becomes 1021. Only -512 to 511 survive
    // this field unchanged.
    w.put(static_cast<u32>(level) & 1023, 10);
    w.put(static_cast<u32>(run) & 63, 6);
}

void put_end_of_block(BitWriter& w) {
    w.put(MAD_END_OF_BLOCK);
}

void put_delta(BitWriter& w, int delta) {
    if (delta == 0) {
        w.put(0, 1);
    } else if (delta > 0) {
        w.put(0b10, 2);
        // Stored less one, as zero has its own code: 5 is written as 4, and 16 as 15, the largest
        // that fits.
        w.put(static_cast<u32>(delta - 1) & 15, 4);
    } else {
        w.put(0b11, 2);
        // Stored plus sixteen: -16 is written as 0 and -1 as 15.
        w.put(static_cast<u32>(delta + 16) & 15, 4);
    }
}

void put_coded_header(BitWriter& w) {
    w.put(0b00, 2);
}

void put_copied_header(BitWriter& w, int dx, int dy) {
    w.put(1, 1);
    // The vector goes out horizontal part first, here and in the flagged header.
    put_delta(w, dx);
    put_delta(w, dy);
}

void put_flagged_header(BitWriter& w, int flags, int dx, int dy) {
    w.put(0b01, 2);
    // The flags byte holds blocks 5 to 0 after the two header bits.
    w.put(static_cast<u32>(flags) & 63, 6);
    put_delta(w, dx);
    put_delta(w, dy);
}

void put_block(BitWriter& w, int dc, const std::vector<Coefficient>& coefficients) {
    put_dc(w, dc);
    // The coefficients must come in scan order, each run counting the zeros since the one before.
    // Zeros after the last need no code, because the end of block covers them.
    for (const Coefficient& c : coefficients)
        put_coefficient(w, c.run, c.level);
    put_end_of_block(w);
}

// --- chunks ---------------------------------------------------------------------------------------

u32 chunk_tag(Kind kind) {
    switch (kind) {
    case Kind::Key: return tools::chunk::tag("MADk");
    case Kind::Kept: return tools::chunk::tag("MADm");
    case Kind::Dropped: return tools::chunk::tag("MADe");
    }
    // Reached only by a Kind value that is none of the enumerators.
    return 0;
}

tools::chunk::Chunk make_chunk(const ChunkHeader& header, const std::vector<u8>& bits) {
    // The fields below take 16 bytes, and the macroblock bits follow straight after them.
    ByteWriter body;
    body.put_le_u32(0);
    body.put_le_s32(header.frameTime);
    body.put_le_u16(header.width);
    body.put_le_u16(header.height);
    body.put_u8(0);
    body.put_s8(header.quantiser);
    body.put_le_u16(0);
    body.put_bytes(bits.data(), bits.size());
    return tools::chunk::Chunk(chunk_tag(header.kind), body.take());
}

s32 frame_time_for(double framesPerSecond) {
    // Milliseconds in 16.16 fixed point: 30 frames a second gives 65536000 / 30, rounded to
    // 2184533, which is kFrameTime30. The rate must be above zero.
    return static_cast<s32>(std::lround(65536.0 * 1000.0 / framesPerSecond));
}

std::vector<u8> write_movie(const std::vector<tools::chunk::Chunk>& chunks) {
    return tools::chunk::write(chunks);
}

bool write_movie_file(const std::string& path, const std::vector<tools::chunk::Chunk>& chunks) {
    return tools::chunk::write_file(path, chunks);
}

// --- pictures -------------------------------------------------------------------------------------

Picture::Picture(int w, int h, u8 fill)
    : width(w), height(h), y(static_cast<size_t>(w) * h, fill), u(static_cast<size_t>(w) * h / 4, fill),
      v(static_cast<size_t>(w) * h / 4, fill) {}

MAD_PICTURE Picture::view() {
    // The view points into the vectors, so it is valid only while this picture lives and its
    // planes are not resized or replaced.
    return MAD_PICTURE{y.data(), u.data(), v.data(), width, height};
}

MAD_PICTURE Picture::view() const {
    // The view's pointers are writable even though the picture is const, so whoever takes it must
    // only read through them.
    return const_cast<Picture*>(this)->view();
}

namespace {
u8 clamp8(double v) {
    // Rounds before clamping, so 254.6 becomes 255 and -3 becomes 0.
    return static_cast<u8>(std::clamp(std::lround(v), 0L, 255L));
}
} // namespace

Picture test_picture(int width, int height, int frame) {
    Picture p(width, height);
    // A quarter of the shorter side, but at least 8 pixels.
    int sq = std::max(8, std::min(width, height) / 4);
    // The square moves 3 pixels right and 2 down a frame and wraps before it would cross the edge.
    // The max keeps the divisor above zero when the square is as wide as the picture.
    int sqx = (4 + 3 * frame) % std::max(1, width - sq);
    int sqy = (height / 3 + 2 * frame) % std::max(1, height - sq);
    // The bar's right edge moves 5 pixels left a frame and wraps: at width 64 it stands at 63 in
    // frame 0, 3 in frame 12 and 62 in frame 13.
    int bar = (width - 1) - (5 * frame) % width;
    for (int yy = 0; yy < height; yy++) {
        for (int xx = 0; xx < width; xx++) {
            double v = 40 + 100.0 * xx / width + 60.0 * yy / height +
                       20 * std::sin((xx + 2 * frame) / 5.0) * std::cos(yy / 7.0);
            if (xx >= sqx && xx < sqx + sq && yy >= sqy && yy < sqy + sq) v = 220;
            // Tested after the square, so the bar passes in front of it.
            if (xx >= bar - 3 && xx <= bar) v = 16;
            p.y[static_cast<size_t>(yy) * width + xx] = clamp8(v);
        }
    }
    // The colour planes have half the width and height, so their rows are width / 2 apart.
    for (int yy = 0; yy < height / 2; yy++) {
        for (int xx = 0; xx < width / 2; xx++) {
            size_t i = static_cast<size_t>(yy) * (width / 2) + xx;
            p.u[i] = clamp8(128 + 50 * std::sin((xx + frame) / 11.0));
            p.v[i] = clamp8(128 + 50 * std::cos((yy - frame) / 13.0));
        }
    }
    return p;
}

Picture noise_picture(int width, int height, u32 seed) {
    Picture p(width, height);
    // A zero state would stay zero under the shifts below, so seed 0 gives the same picture as
    // seed 1.
    u32 state = seed ? seed : 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<u8>(state >> 24);
    };
    // The three planes draw on one sequence, so changing their order changes the picture a seed
    // gives.
    for (u8& s : p.y)
        s = next();
    for (u8& s : p.u)
        s = next();
    for (u8& s : p.v)
        s = next();
    return p;
}

double psnr(const Picture& a, const Picture& b) {
    double sum = 0;
    size_t n = 0;
    auto add = [&](const std::vector<u8>& x, const std::vector<u8>& y) {
        for (size_t i = 0; i < x.size() && i < y.size(); i++) {
            double d = double(x[i]) - double(y[i]);
            sum += d * d;
        }
        n += x.size();
    };
    add(a.y, b.y);
    add(a.u, b.u);
    add(a.v, b.v);
    // Without error the ratio below would divide by zero; two empty pictures end here too.
    if (sum == 0 || n == 0) return 99.0;
    // A mean squared error of 1 gives about 48.1 dB.
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// --- encoder --------------------------------------------------------------------------------------

namespace {

// cos((2x + 1) u pi / 16) * C(u) / 2, C(0) = 1/sqrt(2): the orthonormal DCT basis.
struct Basis {
    double b[8][8]; // [u][x]
    Basis() {
        for (int u = 0; u < 8; u++)
            for (int x = 0; x < 8; x++)
                b[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2.0 * std::cos((2 * x + 1) * u * std::numbers::pi / 16.0);
    }
};
const Basis& basis() {
    // The cosines are worked out once, on first use, and shared by every transform.
    static const Basis table;
    return table;
}

// G[v][u] of (sample - 128), vertical frequency v, horizontal u.
void forward_dct(const u8* src, int stride, double g[8][8]) {
    // The transform is separable: rows first, then columns over the row results, which takes far
    // fewer multiplications than a direct double sum.
    const Basis& B = basis();
    double rows[8][8]; // [y][u]
    for (int yy = 0; yy < 8; yy++)
        for (int u = 0; u < 8; u++) {
            double s = 0;
            for (int xx = 0; xx < 8; xx++)
                s += (src[yy * stride + xx] - 128.0) * B.b[u][xx];
            rows[yy][u] = s;
        }
    // With this scaling g[0][0] is eight times the mean of the shifted samples: a flat block of
    // 130 gives 16, from which intra_block makes a DC of 2.
    for (int v = 0; v < 8; v++)
        for (int u = 0; u < 8; u++) {
            double s = 0;
            for (int yy = 0; yy < 8; yy++)
                s += rows[yy][u] * B.b[v][yy];
            g[v][u] = s;
        }
}

// Mean absolute error of copying the 8 x 8 block at `ref` with the best brightness delta; the
// delta in *delta.
int copy_error(const u8* src, int srcStride, const u8* ref, int refStride, int* delta) {
    int diff = 0;
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++)
            diff += src[i * srcStride + j] - ref[i * refStride + j];
    double mean = diff / 64.0;
    // A delta step is worth 2 brightness levels: a mean difference of 7 rounds to delta 4, which
    // adds 8. The clamp is the range put_delta can write.
    int d = std::clamp(static_cast<int>(std::lround(mean / 2.0)), -16, 16);
    // The error is taken after the delta and the clamp to 0 to 255, so it includes what the coarse
    // step and saturation lose.
    int err = 0;
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++)
            err += std::abs(src[i * srcStride + j] - std::clamp(ref[i * refStride + j] + 2 * d, 0, 255));
    *delta = d;
    // Rounds to the nearest whole level: a sum of 95 gives 1, and 96 gives 2.
    return (err + 32) / 64;
}

} // namespace

Encoder::Encoder(int width, int height, Settings settings)
    : m_width(width), m_height(height), m_settings(settings), m_reference(width, height), m_shown(width, height) {
    // encode() steps by 16 and macroblock() reads whole 16 x 16 areas, so other sizes would read
    // past the planes.
    if (width <= 0 || height <= 0 || width % 16 || height % 16)
        throw std::invalid_argument("mad encoder: width and height must be positive multiples of 16");
    // intra_block divides by the quantiser, so it can't be 0, and 127 is the most the signed
    // header byte holds.
    m_settings.quantiser = std::clamp(m_settings.quantiser, 1, 127);
    // Vectors are written with put_delta, which reaches no further than 16 either way.
    m_settings.searchRange = std::clamp(m_settings.searchRange, 0, 16);
}

void Encoder::intra_block(BitWriter& w, const u8* src, int stride) {
    double g[8][8];
    forward_dct(src, stride, g);
    // The decoder's DC code is the block's mean minus 128; an AC level dequantises to
    // level * q * quanttbl / 8 in these units.
    int dc = std::clamp(static_cast<int>(std::lround(g[0][0] / 8.0)), -128, 127);
    std::vector<Coefficient> coefficients;
    int run = 0;
    // Starts at 1 because entry 0 is the DC, which put_block writes on its own.
    for (int n = 1; n < 64; n++) {
        int k = zigzag[n];
        // The scan position has the horizontal frequency in its upper three bits: k = 8 means u =
        // 1, v = 0.
        int u = k >> 3, v = k & 7;
        // With a quantiser of 4 and a table entry of 16, a value of 20 scales to 160 / 64 = 2.5,
        // and so to level 3.
        double scaled = g[v][u] * 8.0 / (m_settings.quantiser * quanttbl[k]);
        // Limited to what the escape's 10-bit level field can carry.
        int level = std::clamp(static_cast<int>(std::lround(scaled)), -512, 511);
        // Levels 5, 0, 0, -1 become the pairs (0, 5) and (2, -1).
        if (level == 0) {
            run++;
            continue;
        }
        coefficients.push_back({run, level});
        run = 0;
    }
    put_block(w, dc, coefficients);
}

void Encoder::macroblock(BitWriter& w, const Picture& source, int x, int y, bool predicted) {
    const int cw = m_width / 2;
    const u8* srcY = source.y.data() + y * m_width + x;
    const u8* srcU = source.u.data() + (y / 2) * cw + x / 2;
    const u8* srcV = source.v.data() + (y / 2) * cw + x / 2;
    // Four brightness blocks, left to right and top to bottom, then one block of each colour
    // plane.
    auto codeAll = [&] {
        for (int b = 0; b < 4; b++)
            intra_block(w, srcY + (b >> 1) * 8 * m_width + (b & 1) * 8, m_width);
        intra_block(w, srcU, cw);
        intra_block(w, srcV, cw);
    };
    // Macroblocks of a key picture have no header, so their blocks start at once.
    if (!predicted) {
        codeAll();
        return;
    }

    // Predicting from mid-grey when there is no reference, as the decoder does.
    const Picture& ref = m_reference;
    int bestDx = 0, bestDy = 0;
    long bestSad = -1;
    // Without a reference every candidate would be the same flat grey, so only the zero vector is
    // tried.
    int range = m_hasReference ? m_settings.searchRange : 0;
    for (int dy = -range; dy <= range; dy++) {
        for (int dx = -range; dx <= range; dx++) {
            // Keeps the whole 16 x 16 area inside the reference. The zero vector passes this test,
            // so there is always a candidate.
            if (x + dx < 0 || y + dy < 0 || x + dx > m_width - 16 || y + dy > m_height - 16) continue;
            long sad = 0;
            const u8* r = ref.y.data() + (y + dy) * m_width + x + dx;
            for (int i = 0; i < 16; i++)
                for (int j = 0; j < 16; j++)
                    sad += std::abs(srcY[i * m_width + j] - r[i * m_width + j]);
            // On a tie the earlier candidate stays, which is the higher one, then the one further
            // left, and not necessarily the zero vector.
            if (bestSad < 0 || sad < bestSad) {
                bestSad = sad;
                bestDx = dx;
                bestDy = dy;
            }
        }
    }

    int deltas[6];
    int flags = 0;
    const u8* refY = ref.y.data() + (y + bestDy) * m_width + x + bestDx;
    // Colour planes move by half the vector, rounded down by the shift: 3 becomes 1 and -3 becomes
    // -2.
    int c = (y / 2 + (bestDy >> 1)) * cw + x / 2 + (bestDx >> 1);
    for (int b = 0; b < 6; b++) {
        int err;
        if (b < 4) {
            int off = (b >> 1) * 8 * m_width + (b & 1) * 8;
            err = copy_error(srcY + off, m_width, refY + off, m_width, &deltas[b]);
        } else {
            err = copy_error(b == 4 ? srcU : srcV, cw, (b == 4 ? ref.u.data() : ref.v.data()) + c, cw, &deltas[b]);
        }
        // Each block decides for itself; bit b set means block b is copied.
        if (m_settings.copyThreshold >= 0 && err <= m_settings.copyThreshold) flags |= 1 << b;
    }

    // With nothing to copy the vector would be wasted, so the two-bit header is used and all six
    // blocks are coded.
    if (flags == 0) {
        put_coded_header(w);
        codeAll();
        return;
    }
    // All six copied: the one-bit header replaces two bits and six flags.
    if (flags == 63)
        put_copied_header(w, bestDx, bestDy);
    else
        put_flagged_header(w, flags, bestDx, bestDy);
    // Block data goes from 0 to 5, a delta for a copied block and coefficients for a coded one,
    // although the flags are written from 5 down to 0.
    for (int b = 0; b < 6; b++) {
        if (flags & (1 << b)) {
            put_delta(w, deltas[b]);
        } else if (b < 4) {
            intra_block(w, srcY + (b >> 1) * 8 * m_width + (b & 1) * 8, m_width);
        } else {
            intra_block(w, b == 4 ? srcU : srcV, cw);
        }
    }
}

tools::chunk::Chunk Encoder::encode(const Picture& source, Kind kind) {
    if (source.width != m_width || source.height != m_height)
        throw std::invalid_argument("mad encoder: picture size differs from the encoder's");
    bool predicted = kind != Kind::Key;
    if (!predicted) m_hasReference = false; // a key picture starts a new chain, as in the decoder
    // Gives the search and the copy test the same mid-grey to measure against as the decoder
    // assumes when it gets no reference.
    if (predicted && !m_hasReference) m_reference = Picture(m_width, m_height, 128);

    BitWriter w;
    for (int y = 0; y < m_height; y += 16)
        for (int x = 0; x < m_width; x += 16)
            macroblock(w, source, x, y, predicted);
    // Pads the stream to a whole 16-bit word, so the next chunk starts afresh.
    std::vector<u8> bits = w.bytes();

    ChunkHeader header;
    header.kind = kind;
    header.frameTime = m_settings.frameTime;
    header.width = static_cast<u16>(m_width);
    header.height = static_cast<u16>(m_height);
    header.quantiser = static_cast<s8>(m_settings.quantiser);

    // What the decoder shows: the game's decoder run over the bits just written.
    MAD_PICTURE refView = m_reference.view();
    // Here a negative result is success. The output goes to m_shown, apart from m_reference, so
    // decoding can't overwrite what it predicts from.
    if (MAD_decodepicture(m_hasReference ? &refView : nullptr, m_shown.view(), bits.data(),
                          static_cast<int>(bits.size()), predicted ? 1 : 0, m_settings.quantiser) >= 0)
        throw std::logic_error("mad encoder: the decoder refused the encoder's own stream");
    // A dropped picture is shown but never predicted from: in the pattern kem, the m predicts from
    // the k.
    if (kind != Kind::Dropped) {
        m_reference = m_shown;
        m_hasReference = true;
    }
    return make_chunk(header, bits);
}

Movie encode_movie(int width, int height, int frames, const std::string& pattern, Settings settings) {
    // An empty pattern would make the modulo below divide by zero.
    if (pattern.empty()) throw std::invalid_argument("mad encoder: empty chunk pattern");
    Movie movie;
    Encoder encoder(width, height, settings);
    for (int f = 0; f < frames; f++) {
        // With the pattern kmme, frame 5 takes letter 1, an m.
        char k = pattern[static_cast<size_t>(f) % pattern.size()];
        if (k != 'k' && k != 'm' && k != 'e') throw std::invalid_argument("mad encoder: pattern letters are k, m, e");
        Picture source = test_picture(width, height, f);
        // The cast works because the Kind enumerators have these letters as their values.
        movie.chunks.push_back(encoder.encode(source, static_cast<Kind>(k)));
        // Copied now, because the next encode() overwrites the encoder's picture.
        movie.shown.push_back(encoder.reconstruction());
        // Moved last, once the encoder has finished reading it.
        movie.sources.push_back(std::move(source));
    }
    return movie;
}

} // namespace tools::mad
