// Delta-compressed value streams and the channel maps that own them.

#include "tools/anim/delta_stream_writer.h"

#include "lib/prismanim/fnanim.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tools::anim {

namespace {

// Quantises tracks of floats into rows of small deltas and writes them big-endian into an image,
// under a channel map or in a whole bank with one chosen field damaged. Encoding yields offsets,
// scales, starts and rows; the channel then gains its kind, outputs and key ticks, and the writers
// place the parts and link them by their offsets. Breaks that change values work on a copy before
// writing, while cuts and raw addresses are applied to the finished image. Whether a break applies
// must be asked first, because the bank writer indexes the arrays it damages without checking
// their sizes.
u32 Levels(u8 bits) {
    return bits == 16 ? 65535u : bits == 8 ? 255u : bits == 4 ? 15u : 0u;
}

bool IsKey(u16 kind) {
    return kind == PrismAnim::AnimTypeId::KeyLerpChan || kind == PrismAnim::AnimTypeId::KeyQuatChan;
}

u32 Stride(u16 kind) {
    return kind == PrismAnim::AnimTypeId::DeltaQuatChan || kind == PrismAnim::AnimTypeId::KeyQuatChan ? 4 : 1;
}

} // namespace

// Each value gets its own linear code: a delta is offset + scale * q, with q from 0 to the width's
// highest level. For a width without levels, offset and scale stay 0 and every decoded frame
// repeats the start values. With no frames, `decoded` still receives one empty entry.
EncodedDeltaStream EncodeDeltaStream(const std::vector<std::vector<float>>& values, u8 bits) {
    EncodedDeltaStream out;
    DeltaStreamData& d = out.data;
    d.bits = bits;
    const size_t frames = values.size();
    const size_t n = frames ? values[0].size() : 0;
    const u32 levels = Levels(bits);
    if (frames) d.start = values[0];
    d.offset.assign(n, 0.0f);
    d.scale.assign(n, 0.0f);
    for (size_t i = 0; i < n && levels && frames > 1; ++i) {
        // The range covers the steps between neighbouring frames, not the values themselves, so a
        // track far from zero costs no precision in its deltas.
        float lo = values[1][i] - values[0][i], hi = lo;
        for (size_t k = 1; k + 1 < frames; ++k) {
            const float step = values[k + 1][i] - values[k][i];
            lo = std::min(lo, step);
            hi = std::max(hi, step);
        }
        // Room to take back what quantisation left over.
        const float pad = (hi - lo) * 0.05f + 1e-4f;
        // Steps between 0 and 1 at 8 bits give pad 0.0501, offset -0.0501 and scale 1.1002 / 255,
        // about 0.00431. The constant part of the pad keeps the scale above zero for a track that
        // never moves, and the quantiser below divides by it.
        d.offset[i] = lo - pad;
        d.scale[i] = (hi - lo + 2.0f * pad) / float(levels);
    }
    out.decoded.push_back(d.start);
    std::vector<float> held = d.start;
    for (size_t k = 0; k + 1 < frames; ++k) {
        std::vector<u32> row(n, 0);
        for (size_t i = 0; i < n && levels; ++i) {
            const float want = (values[k + 1][i] - held[i] - d.offset[i]) / d.scale[i];
            // The test for a positive value comes before the unsigned conversion, so a step below
            // the range becomes 0 instead of wrapping, and one above it stops at the highest
            // level.
            const u32 q = want > 0.0f ? std::min<u32>(u32(std::lround(want)), levels) : 0u;
            row[i] = q;
            // The fused multiply-add rounds once before the sum is added to the held value.
            // Splitting it could change the last bit, and with it both `decoded` and the choice of
            // later rows.
            held[i] += std::fmaf(d.scale[i], float(q), d.offset[i]);
        }
        d.rows.push_back(std::move(row));
        out.decoded.push_back(held);
    }
    return out;
}

// Every random number comes from one generator, so adding, removing or reordering a draw changes
// all the tracks after it for the same seed.
std::vector<std::vector<float>> MakeValueTracks(u32 seed, int numValues, int frames, bool quaternions) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::vector<float>> tracks(size_t(frames), std::vector<float>(size_t(numValues), 0.0f));
    if (quaternions) {
        // Only whole groups of four are filled: with 6 values, the last two stay 0 in every frame.
        for (int g = 0; g + 3 < numValues; g += 4) {
            // The third component is at least 0.1, so the length divided by below cannot be zero.
            float axis[3] = {unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) + 0.1f};
            const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            const float start = unit(rng) * 6.0f, rate = 0.05f + 0.2f * unit(rng);
            for (int f = 0; f < frames; ++f) {
                // A quaternion holds the sine and cosine of half the turning angle, hence the 0.5.
                const float half = 0.5f * (start + rate * float(f));
                for (int c = 0; c < 3; ++c)
                    tracks[f][g + c] = axis[c] / len * std::sin(half);
                tracks[f][g + 3] = std::cos(half);
                if (f > 0) {
                    float dot = 0.0f;
                    for (int c = 0; c < 4; ++c)
                        dot += tracks[f][g + c] * tracks[f - 1][g + c];
                    // A quaternion and its negative are the same rotation. Keeping the nearer sign
                    // keeps the steps of each component small, and the encoder's scale depends on
                    // the widest step.
                    if (dot < 0.0f)
                        for (int c = 0; c < 4; ++c)
                            tracks[f][g + c] = -tracks[f][g + c];
                }
            }
        }
        return tracks;
    }
    for (int i = 0; i < numValues; ++i) {
        // Base lies within 3 of zero, swing between 0.2 and 2.2, and rate between 0.05 and 0.35,
        // so one frame moves a value by at most about 0.77.
        const float base = (unit(rng) * 2.0f - 1.0f) * 3.0f, swing = 0.2f + 2.0f * unit(rng);
        const float rate = 0.05f + 0.3f * unit(rng), phase = unit(rng) * 6.2831853f;
        for (int f = 0; f < frames; ++f)
            tracks[f][i] = base + swing * std::sin(rate * float(f) + phase);
    }
    return tracks;
}

// Layout: a 4-byte head, then 12 bytes per value, then the rows with no padding between them.
// `WriteDeltaChanBank` relies on these sizes when it cuts the records.
size_t WriteDeltaStream(ImageWriter& w, const DeltaStreamData& d) {
    ByteWriter& out = w.out();
    w.align(4);
    const size_t at = w.size();
    const u32 n = d.NumValues();
    out.put_be_u16(u16(n));
    out.put_u8(d.bits);
    // This byte fills the head to four, which keeps the floats after it 4-aligned.
    out.put_u8(0);
    for (u32 i = 0; i < n; ++i) {
        out.put_be_f32(d.offset[i]);
        out.put_be_f32(d.scale[i]);
        out.put_be_f32(d.start[i]);
    }
    for (const std::vector<u32>& row : d.rows) {
        switch (d.bits) {
        case 16:
            for (u32 q : row)
                out.put_be_u16(u16(q));
            break;
        case 8:
            for (u32 q : row)
                out.put_u8(u8(q));
            break;
        // Each row starts on a new byte, so an odd count leaves the last high nibble 0: the row 3,
        // 10, 7 is stored as 0xA3, 0x07.
        case 4:
            // Even values in the low nibble, odd ones in the high nibble of the same byte.
            for (u32 i = 0; i < n; i += 2)
                out.put_u8(u8((row[i] & 15) | (i + 1 < n ? (row[i + 1] & 15) << 4 : 0)));
            break;
        default:
            break; // a width that stores no rows
        }
    }
    return at;
}

DeltaChanData MakeDeltaChan(u16 kind, const std::vector<std::vector<float>>& tracks, u8 bits,
                            std::vector<u16> outputs, u32 seed, EncodedDeltaStream* encoded) {
    DeltaChanData d;
    d.kind = kind;
    d.count = u16(tracks.size());
    d.outputs = std::move(outputs);
    EncodedDeltaStream e = EncodeDeltaStream(tracks, bits);
    // The stream is copied here because `e` may be moved out to the caller on the next line.
    d.stream = e.data;
    if (encoded) *encoded = std::move(e);
    if (IsKey(kind)) {
        std::mt19937 rng(seed);
        u32 tick = 0;
        // The first key's tick 0 is implied and not stored, so the table has one entry fewer than
        // there are keys.
        for (size_t k = 1; k < tracks.size(); ++k) {
            // A gap is 1 plus a remainder of 0 to 3, so ticks rise strictly: remainders 2, 0, 3
            // give 3, 4, 8.
            tick += 1 + rng() % 4;
            d.keyTimes.push_back(u16(tick));
        }
    }
    return d;
}

// The stream and key-time table go before the map, so both offsets are known when its pointers are
// written.
size_t WriteDeltaChan(ImageWriter& w, const DeltaChanData& d) {
    ByteWriter& out = w.out();
    const size_t stream = WriteDeltaStream(w, d.stream);
    const bool key = IsKey(d.kind);
    // Zero can mean "no table" because the stream already takes up the start of the image.
    size_t keyTimes = 0;
    if (key && !d.keyTimes.empty()) {
        w.align(2);
        keyTimes = w.size();
        for (u16 tick : d.keyTimes)
            out.put_be_u16(tick);
    }
    w.align(4);
    const size_t map = w.size();
    out.put_be_u16(d.kind);
    out.put_be_u16(d.checksum);
    w.put_pointer(stream);
    if (key) {
        if (keyTimes)
            w.put_pointer(keyTimes);
        else
            w.put_null();
    }
    out.put_be_u16(d.count);
    for (u16 o : d.outputs)
        out.put_be_u16(o);
    return map;
}

// `None` is left out, so a loop over this array meets only damaged variants. The size is repeated
// in the header and must change with it.
const DeltaChanBreak kDeltaChanBreaks[10] = {
    DeltaChanBreak::NoFrames,      DeltaChanBreak::RowsPastStream,     DeltaChanBreak::RecordsCut,
    DeltaChanBreak::DataOutside,   DeltaChanBreak::QuatValues,         DeltaChanBreak::KeyTimesEqual,
    DeltaChanBreak::KeyTimesDecreasing, DeltaChanBreak::KeyTimesNull,  DeltaChanBreak::OutputPastPose,
    DeltaChanBreak::OutputsCut,
};

const char* DeltaChanBreakName(DeltaChanBreak broken) {
    switch (broken) {
    case DeltaChanBreak::None: return "none";
    case DeltaChanBreak::NoFrames: return "no frames";
    case DeltaChanBreak::RowsPastStream: return "rows past the stream";
    case DeltaChanBreak::RecordsCut: return "value records cut";
    case DeltaChanBreak::DataOutside: return "stream outside";
    case DeltaChanBreak::QuatValues: return "quaternion values not a multiple of 4";
    case DeltaChanBreak::KeyTimesEqual: return "equal key times";
    case DeltaChanBreak::KeyTimesDecreasing: return "decreasing key times";
    case DeltaChanBreak::KeyTimesNull: return "no key-time table";
    case DeltaChanBreak::OutputPastPose: return "output past a pose";
    case DeltaChanBreak::OutputsCut: return "output indices cut";
    }
    return "?";
}

bool DeltaChanBreakApplies(const DeltaChanData& d, DeltaChanBreak broken) {
    switch (broken) {
    case DeltaChanBreak::QuatValues: return Stride(d.kind) == 4;
    case DeltaChanBreak::KeyTimesEqual:
    // The decreasing break stores the second-to-last tick minus 1. For two ticks, a first tick of
    // 0 would wrap to 65535 and still rise.
    case DeltaChanBreak::KeyTimesDecreasing: return IsKey(d.kind) && d.keyTimes.size() >= 2 && d.keyTimes[0] >= 1;
    case DeltaChanBreak::KeyTimesNull: return IsKey(d.kind) && !d.keyTimes.empty();
    case DeltaChanBreak::RecordsCut:
    case DeltaChanBreak::OutputPastPose:
    case DeltaChanBreak::OutputsCut: return !d.outputs.empty();
    default: return true;
    }
}

DeltaChanBank WriteDeltaChanBank(const DeltaChanData& data, DeltaChanBreak broken) {
    DeltaChanData d = data;
    const u32 stride = Stride(d.kind);
    // Only the last float of the output falls outside: with stride 4 the index is POSE_FLOATS - 3,
    // whose fourth float is at POSE_FLOATS.
    if (broken == DeltaChanBreak::OutputPastPose) d.outputs[0] = u16(PrismAnim::POSE_FLOATS - stride + 1);
    if (broken == DeltaChanBreak::QuatValues) { // one more value: its record and its row entries
        d.stream.offset.push_back(0.0f);
        d.stream.scale.push_back(0.0f);
        d.stream.start.push_back(0.0f);
        for (std::vector<u32>& row : d.stream.rows)
            row.push_back(0);
    }
    if (broken == DeltaChanBreak::KeyTimesEqual) d.keyTimes[1] = d.keyTimes[0];
    // Ticks 3, 4, 8 become 3, 4, 3.
    if (broken == DeltaChanBreak::KeyTimesDecreasing) d.keyTimes.back() = u16(d.keyTimes[d.keyTimes.size() - 2] - 1);

    BankWriter bw;
    bw.add_animation(1, std::nullopt);
    DeltaChanBank b;
    b.bank = bw.finish();
    ImageWriter w(b.bank.image);
    ByteWriter& out = w.out();
    // The stream goes last, so that rows past it leave the image; the map goes last when its own
    // output indices are to be cut.
    const bool mapLast = broken == DeltaChanBreak::OutputsCut;
    if (mapLast) b.stream = WriteDeltaStream(w, d.stream);
    size_t keyTimes = 0;
    const bool key = IsKey(d.kind);
    if (key && !d.keyTimes.empty()) {
        w.align(2);
        keyTimes = w.size();
        for (u16 tick : d.keyTimes)
            out.put_be_u16(tick);
    }
    w.align(4);
    b.map = w.size();
    out.put_be_u16(d.kind);
    out.put_be_u16(d.checksum);
    // The stream may be written after the map, so its pointer is a null placeholder until the
    // offset is known.
    const size_t dataWord = w.size();
    w.put_null();
    if (key) {
        if (keyTimes && broken != DeltaChanBreak::KeyTimesNull)
            w.put_pointer(keyTimes);
        else
            w.put_null();
    }
    const u16 count = broken == DeltaChanBreak::NoFrames         ? u16(0)
                      : broken == DeltaChanBreak::RowsPastStream ? u16(d.count + 1)
                                                                 : d.count;
    out.put_be_u16(count);
    for (u16 o : d.outputs)
        out.put_be_u16(o);
    if (!mapLast) b.stream = WriteDeltaStream(w, d.stream);
    w.patch_pointer(dataWord, b.stream);
    w.patch_pointer(b.bank.maps, b.map);
    b.bank.image = w.take();
    Image& image = b.bank.image;
    // Shortening the image also drops each pointer entry whose four bytes no longer fit, so none
    // refers past the end.
    auto cut = [&image](size_t size) {
        image.bytes.resize(size);
        image.pointers.erase(std::remove_if(image.pointers.begin(), image.pointers.end(),
                                            [size](u32 at) { return at + 4 > size; }),
                             image.pointers.end());
    };
    if (broken == DeltaChanBreak::DataOutside) image.SetRawWord(dataWord, 0xFFFFFFF0u);
    // One byte short of the records' end: with 3 values, 4 + 36 - 1 = 39 bytes of the stream
    // remain, and the last start value is incomplete.
    if (broken == DeltaChanBreak::RecordsCut) cut(b.stream + 4 + 12 * size_t(d.stream.NumValues()) - 1);
    if (broken == DeltaChanBreak::OutputsCut) cut(image.bytes.size() - 1);
    return b;
}

} // namespace tools::anim
