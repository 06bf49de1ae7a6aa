// The QUILL writer: header, frames, residual codes, version-1 markers and raw patches.
#include "tools/quill/quill_writer.h"

#include <cstdlib>

namespace tools::quill {
namespace {

// The variable-length codes in reading order, for values -6..6 in each context.
const char* const kQuillValueCodes[2][13] = {
    {"11111100", "1111100", "111100", "11100", "1100", "01", "00", "10", "1101", "11101", "111101", "1111101",
     "11111101"},
    {"1111100", "111100", "11100", "1100", "100", "010", "00", "011", "101", "1101", "11101", "111101", "1111101"},
};
// These two escapes take the last free patterns of each context: the value codes end at 11111101
// and 1111101, so no code is a prefix of another.
const char* const kQuillLargeCode[2] = {"11111110", "1111110"};
const char* const kQuillZeroRunCode[2] = {"11111111", "1111111"};

// Writes one subframe's codes. The context starts at 0 on each call and carries over from code to
// code within it, so codes can't be reordered or written in separate calls.
void writeQuillResidual(BitWriter& w, const std::vector<ResidualCode>& codes, bool variable) {
    int context = 0;
    for (const ResidualCode& c : codes) {
        if (!variable) {
            // ...0 is 0, ...01 is -2, ...11 is +2 (low bits first).
            if (c.value == 0)
                w.put(0, 1);
            else
                w.put(c.value > 0 ? 3 : 1, 2);
            continue;
        }
        switch (c.kind) {
        case ResidualCode::Value: {
            // The clamp keeps the table index v + 6 within 0 to 12; larger magnitudes need a Large
            // code to survive.
            const int v = c.value < -6 ? -6 : c.value > 6 ? 6 : c.value;
            w.put_code(kQuillValueCodes[context][v + 6]);
            context = (v >= -1 && v <= 1) ? 0 : 1;
            break;
        }
        case ResidualCode::ZeroRun:
            w.put_code(kQuillZeroRunCode[context]);
            // The value is the run length less 7, so six bits cover runs of 7 to 70 zeros.
            w.put(u32(c.value), 6);
            context = 0;
            break;
        case ResidualCode::Large: {
            w.put_code(kQuillLargeCode[context]);
            const int magnitude = std::abs(c.value);
            // The magnitude is unary above 7, closed by a 0 and followed by the sign. For example,
            // -9 gives the prefix, then 1, 1, 0 and a sign bit of 0.
            for (int i = 7; i < magnitude; i++)
                w.put(1, 1);
            w.put(0, 1);
            w.put(c.value > 0 ? 1 : 0, 1);
            context = 1;
            break;
        }
        }
    }
}

void writeQuillFrameBits(BitWriter& w, const Frame& f, const Header& h) {
    for (int j = 0; j < 12; j++)
        w.put(u32(f.index[j]), j < 4 ? 6 : 5);
    // The mask keeps the six bits of index 0 that were just written, so the choice rests on what
    // the stream holds. The residual codes must have been built for the same choice.
    const bool variable = (f.index[0] & 63) < h.threshold();
    for (const Subframe& s : f.sub) {
        w.put(u32(s.lag), 8);
        w.put(u32(s.gain), 4);
        w.put(u32(s.amplitude), 6);
        if (h.interpolated) {
            w.put(u32(s.phase), 1);
            w.put(u32(s.fill), 1);
        }
        writeQuillResidual(w, s.residual, variable);
    }
}

void writeQuillHeader(BitWriter& w, const Header& h) {
    w.put(u32(h.interpolated), 1);
    w.put(u32(h.t), 4);
    w.put(u32(h.b), 4);
    w.put(u32(h.s), 6);
}

// A small generator of our own so that the streams do not depend on the C library.
struct QuillRandom {
    u32 state;
    u32 next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Both ends are included, and hi must not be below lo: hi = lo - 1 would make the modulus
    // zero.
    int range(int lo, int hi) { return lo + int(next() % u32(hi - lo + 1)); }
};

} // namespace

// Numbers go in low bit first, filling each byte from bit 0 upwards. A new zero byte is added only
// when a bit needs it.
void BitWriter::put(u32 value, int bits) {
    for (int i = 0; i < bits; i++) {
        if (m_bit == 0) m_bytes.push_back(0);
        if ((value >> i) & 1) m_bytes.back() |= u8(1u << m_bit);
        m_bit = (m_bit + 1) & 7;
    }
}

// Code strings go in as they read, first character first, so "1100" on a byte boundary sets bits 0
// and 1 and gives 0x03.
void BitWriter::put_code(const char* bits) {
    for (; *bits; bits++)
        put(*bits == '1' ? 1 : 0, 1);
}

// The unused bits of the last byte are already zero, so resetting the position is enough; on a
// boundary this adds nothing.
void BitWriter::align() {
    m_bit = 0;
}

void BitWriter::put_byte(u8 b) {
    align();
    m_bytes.push_back(b);
}

std::vector<u8> write(const Stream& stream) {
    BitWriter w;
    for (size_t i = 0; i < stream.frames.size(); i++) {
        const Frame& f = stream.frames[i];
        // The marker comes before the header too, so in version 1 the header's bits start in the
        // second byte. Other versions run frames together without alignment.
        if (stream.version == 1) w.put_byte(f.patch ? 0xEE : f.marker);
        if (i == 0 && stream.withHeader) writeQuillHeader(w, stream.header);
        writeQuillFrameBits(w, f, stream.header);
        if (stream.version == 1) {
            w.align();
            if (f.patch) {
                // Patch fields are 16 bits with the high byte first, unlike the bit fields: -2
                // becomes FF FE. The count is written as given, so it must match the number of
                // samples.
                w.put_byte(u8(u16(f.patch->offset) >> 8));
                w.put_byte(u8(f.patch->offset));
                w.put_byte(u8(u16(f.patch->count) >> 8));
                w.put_byte(u8(f.patch->count));
                for (s16 s : f.patch->samples) {
                    w.put_byte(u8(u16(s) >> 8));
                    w.put_byte(u8(s));
                }
            }
        }
    }
    if (stream.frames.empty() && stream.withHeader) writeQuillHeader(w, stream.header);
    return w.bytes();
}

// Without variable coding only the sign survives, as -2, 0 or 2.
std::vector<ResidualCode> residual_codes(const std::vector<int>& values, bool variable) {
    std::vector<ResidualCode> codes;
    for (size_t i = 0; i < values.size();) {
        const int v = values[i];
        if (!variable) {
            codes.push_back({ResidualCode::Value, v > 0 ? 2 : v < 0 ? -2 : 0});
            i++;
            continue;
        }
        size_t zeros = 0;
        // The cap of 70 keeps the stored length within six bits: 75 zeros become a run of 70 and
        // five single zero values.
        while (i + zeros < values.size() && values[i + zeros] == 0 && zeros < 70)
            zeros++;
        if (zeros >= 7) {
            codes.push_back({ResidualCode::ZeroRun, int(zeros) - 7});
            i += zeros;
        } else if (v > 6 || v < -6) {
            codes.push_back({ResidualCode::Large, v});
            i++;
        } else {
            codes.push_back({ResidualCode::Value, v});
            i++;
        }
    }
    return codes;
}

Stream random_stream(u32 seed, int frames, int version, bool interpolated) {
    QuillRandom rng{seed * 2654435761u + 1};
    Stream stream;
    stream.version = version;
    // Braces evaluate their items left to right, which keeps the order of draws, and so the stream
    // for a seed, fixed.
    stream.header = {interpolated ? 1 : 0, rng.range(0, 15), rng.range(0, 7), rng.range(0, 40)};
    const int coded = interpolated ? 54 : 108;
    for (int n = 0; n < frames; n++) {
        Frame f;
        // Moderate coefficients keep the synthesis tame; the first index picks the coding.
        for (int j = 0; j < 12; j++)
            f.index[j] = j < 4 ? rng.range(20, 44) : rng.range(10, 22);
        // This must agree with the writer's test; index 0 is at most 44 here, so the writer's mask
        // changes nothing.
        const bool variable = f.index[0] < stream.header.threshold();
        for (Subframe& s : f.sub) {
            s.lag = rng.range(0, 216);
            s.gain = rng.range(0, 12);
            s.amplitude = rng.range(0, 30);
            s.phase = rng.range(0, 1);
            s.fill = rng.range(0, 1);
            std::vector<int> values(coded);
            for (int& v : values) {
                const int pick = rng.range(0, 99);
                // About 40% are forced zeros, 55% lie within 4 of zero and 5% reach out to 12,
                // which brings in the Large codes.
                v = pick < 40 ? 0 : pick < 95 ? rng.range(-4, 4) : rng.range(-12, 12);
            }
            s.residual = residual_codes(values, variable);
        }
        if (version == 1 && rng.range(0, 7) == 0) {
            Patch p;
            p.offset = s16(rng.range(0, 400));
            p.count = s16(rng.range(1, 32));
            for (int i = 0; i < p.count; i++)
                p.samples.push_back(s16(rng.range(-3000, 3000)));
            f.patch = p;
        }
        stream.frames.push_back(f);
    }
    return stream;
}

} // namespace tools::quill
