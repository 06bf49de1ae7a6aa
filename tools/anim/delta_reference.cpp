// The reference decoder: each frame from its key and rows, nothing cached.

#include "tools/anim/delta_reference.h"

#include "lib/prismanim/quaternion.h"
#include "platform/bytes.h"

#include <cmath>

namespace tools::anim {

using PrismAnim::COORD4;

namespace {

// Decodes a delta map from big-endian memory, summing the rows from the block's key on each call
// instead of keeping state. Map works out where the parts lie, DecodeElement sums one element, and
// ReferenceDeltaTime turns a time into a frame and a fraction. ReferenceDeltaEval joins them and
// writes the bones in the mask into the pose. The map must be complete and the frame within its
// count, as offsets and indices are followed as read.
constexpr int kDeltaQ = 17, kDeltaQFast = 18, kDeltaSingleQ = 19, kDeltaF3 = 20, kDeltaF1 = 21;

// The map's head and where its parts lie, worked out plainly.
struct Map {
    const u8* base;
    int kind;
    int numFrames, elements, constants, shift;
    const u8* keyTimes;
    const u8* indices;
    const u8* physical;
    int physicalBytes, keyBytes, rowBytes;
    int width = 0; // floats per channel of the float forms; 0 for the rotation forms
    const u8* data;
    size_t blockBytes;
    const u8* constIndices;
    const u8* constValues;

    explicit Map(const u8* map) : base(map) {
        kind = load_be_u16(map);
        if (kind == kDeltaF3 || kind == kDeltaF1) {
            const int w = kind == kDeltaF3 ? 3 : 1;
            width = w;
            numFrames = load_be_u16(map + 12);
            elements = load_be_u16(map + 14);
            shift = map[16] & 63;
            constants = map[17];
            // The words are 32-bit addresses; a zero key-time word means that a frame's number is
            // its tick.
            const u32 outputs = load_be_u32(map + 4), times = load_be_u32(map + 8);
            keyTimes = times ? ptr32<const u8>::from_word(times).get() : nullptr;
            indices = outputs ? ptr32<const u8>::from_word(outputs).get() : nullptr;
            physicalBytes = 12 * w;
            keyBytes = 2 * w;
            rowBytes = w;
            physical = map + 20;
        } else {
            numFrames = load_be_u16(map + 4);
            elements = map[6];
            const bool single = kind == kDeltaSingleQ;
            constants = single ? 0 : map[7];
            // For the one-axis kind byte 7 is the shift, so there is no constant count to read.
            shift = (single ? map[7] : map[16]) & 63;
            const u32 times = load_be_u32(map + 8), bones = load_be_u32(map + 12);
            keyTimes = times ? ptr32<const u8>::from_word(times).get() : nullptr;
            indices = bones ? ptr32<const u8>::from_word(bones).get() : nullptr;
            physicalBytes = kind == kDeltaQ ? 12 : kind == kDeltaQFast ? 16 : 14;
            keyBytes = single ? 2 : 6;
            rowBytes = single ? 1 : 3;
            physical = map + (single ? 16 : 18);
        }
        data = physical + size_t(elements) * physicalBytes;
        const size_t perBlock = size_t(1) << shift;
        // A block is one key and 2^shift - 1 rows per element, padded to an even size. Three
        // DeltaQ elements at shift 3 take 3 * (6 + 3 * 7) = 81 bytes, so 82.
        blockBytes = size_t(elements) * (keyBytes + rowBytes * (perBlock - 1));
        if (blockBytes % 2) ++blockBytes;
        const size_t full = size_t(numFrames) / perBlock, rest = size_t(numFrames) % perBlock;
        constIndices = data + full * blockBytes;
        // A last block cut short has only the rows it needs and adds no padding; without the test,
        // `rest - 1` would wrap round at 0. With 20 frames in the example above, the constants
        // start 2 * 82 + 3 * (6 + 3 * 3) = 209 bytes into the data.
        if (rest) constIndices += size_t(elements) * (keyBytes + rowBytes * (rest - 1));
        if (width) {
            // Pose indices at an even address, values at the next multiple of 4.
            if (reinterpret_cast<uintptr_t>(constIndices) % 2) ++constIndices;
            constValues = constIndices + 2 * size_t(constants);
            while (reinterpret_cast<uintptr_t>(constValues) % 4)
                ++constValues;
        } else {
            constValues = constIndices + constants;
            if (reinterpret_cast<uintptr_t>(constValues) % 2) ++constValues;
        }
    }

    // An element's bone number, or its pose index.
    int Index(int e) const { return width ? int(load_be_u16(indices + 2 * e)) : int(indices[e]); }
    int ConstIndex(int j) const { return width ? int(load_be_u16(constIndices + 2 * j)) : int(constIndices[j]); }

    // The table starts at frame 1, so frame f is entry f - 1; frame 0 is at tick 0.
    int Tick(int frame) const { return frame == 0 ? 0 : (keyTimes ? int(load_be_u16(keyTimes + 2 * (frame - 1))) : frame); }
    const u8* Key(int frame) const { return data + size_t(frame >> shift) * blockBytes; }
    // Row r of a block leads from its frame r to its frame r + 1, and `frame` may be any frame of
    // the block.
    const u8* Row(int frame, int row) const {
        return Key(frame) + size_t(elements) * keyBytes + size_t(row) * elements * rowBytes;
    }
};

float Signed(const u8* p) {
    return float(load_be_u16(p)) * (2.0f / 65535.0f) - 1.0f;
}
float Range(const u8* p) {
    return float(load_be_u16(p)) * (2.0f / 65535.0f);
}

void RebuildReferenceW(ReferenceValues& q, bool negative) {
    const float s = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
    if (s <= 1.0f) {
        q[3] = negative ? -std::sqrt(1.0f - s) : std::sqrt(1.0f - s);
    } else {
        const float r = std::sqrt(s);
        for (int c = 0; c < 3; ++c)
            q[c] = q[c] / r;
        q[3] = 0.0f;
    }
}

ReferenceValues QFastKey(const u8* p) {
    const u32 a = load_be_u16(p), b = load_be_u16(p + 2), c = load_be_u16(p + 4);
    const u32 w = (a & 15) * 256 + (b & 15) * 16 + (c & 15);
    const float k = 2.0f / 4095.0f;
    return {float(a >> 4) * k - 1.0f, float(b >> 4) * k - 1.0f, float(c >> 4) * k - 1.0f, float(w) * k - 1.0f};
}

ReferenceValues DeltaQKey(const u8* p) {
    ReferenceValues q{float(load_be_u16(p) >> 1) * (2.0f / 32767.0f) - 1.0f, Signed(p + 2), Signed(p + 4), 0.0f};
    RebuildReferenceW(q, load_be_u16(p) & 1);
    return q;
}

int Axis(const u8* physical) {
    const u32 a = load_be_u16(physical + 12);
    return a == 0 ? 0 : a == 1 ? 1 : 2;
}

ReferenceValues DecodeElement(const Map& m, int e, int frame) {
    // The number of rows past the key: frame 13 at shift 3 has v = 5, so it starts from the key of
    // frame 8 and adds rows 0 to 4. The loops group the float operations as the encoder does,
    // because another grouping could round differently.
    const int v = frame & ((1 << m.shift) - 1);
    const u8* ph = m.physical + size_t(e) * m.physicalBytes;
    ReferenceValues q{};
    switch (m.kind) {
    case kDeltaQFast:
        q = QFastKey(m.Key(frame) + 6 * e);
        for (int r = 0; r < v; ++r) {
            const u8* b = m.Row(frame, r) + 3 * e;
            const u32 codes[4] = {u32(b[0] >> 2), u32(b[1] >> 2), u32(b[2] >> 2),
                                  u32((b[0] & 3) * 16 + (b[1] & 3) * 4 + (b[2] & 3))};
            for (int c = 0; c < 4; ++c)
                q[c] = q[c] + (Signed(ph + 2 * c) + (Range(ph + 8 + 2 * c) * (1.0f / 63.0f)) * float(codes[c]));
        }
        break;
    case kDeltaQ:
        q = DeltaQKey(m.Key(frame) + 6 * e);
        for (int r = 0; r < v; ++r) {
            const u8* b = m.Row(frame, r) + 3 * e;
            q[0] = q[0] + (Signed(ph) + (Range(ph + 6) * (1.0f / 127.0f)) * float(b[0] >> 1));
            q[1] = q[1] + (Signed(ph + 2) + (Range(ph + 8) * (1.0f / 255.0f)) * float(b[1]));
            q[2] = q[2] + (Signed(ph + 4) + (Range(ph + 10) * (1.0f / 255.0f)) * float(b[2]));
        }
        // Only the last row's sign bit counts. w is rebuilt after the sum rather than per row,
        // since rescaling x, y, z midway would alter what later rows add to; with v = 0 the key's
        // own w stands.
        if (v > 0) RebuildReferenceW(q, m.Row(frame, v - 1)[3 * e] & 1);
        break;
    // Gives the bare turn, without the fixed rotations; Compose adds those. ReferenceDeltaFrame
    // therefore answers turns for this kind, while the encoder's `decoded` holds composed
    // rotations.
    case kDeltaSingleQ: {
        const u8* k = m.Key(frame) + 2 * e;
        float a = float(k[0]) * (2.0f / 255.0f) - 1.0f, w = float(k[1]) * (2.0f / 255.0f) - 1.0f;
        for (int r = 0; r < v; ++r) {
            const u8 b = m.Row(frame, r)[e];
            a = a + (Signed(ph + 4) + (Range(ph + 8) * (1.0f / 15.0f)) * float(b >> 4));
            w = w + (Signed(ph + 6) + (Range(ph + 10) * (1.0f / 15.0f)) * float(b & 15));
        }
        q[Axis(ph)] = a;
        q[3] = w;
        break;
    }
    case kDeltaF3:
    case kDeltaF1: {
        const int w = m.width;
        const u8* key = m.Key(frame) + 2 * w * e;
        for (int c = 0; c < w; ++c) {
            const float keyMin = load_be_f32(ph + 4 * c), keyRange = load_be_f32(ph + 4 * (w + c));
            const float rowMin = (float(load_be_u16(ph + 8 * w + 2 * c)) * (2.0f / 65535.0f) - 1.0f) * keyRange;
            const float rowStep = (float(load_be_u16(ph + 10 * w + 2 * c)) * (2.0f / 65535.0f) * keyRange) * (1.0f / 255.0f);
            q[c] = keyMin + float(load_be_u16(key + 2 * c)) * (keyRange * (1.0f / 65535.0f));
            for (int r = 0; r < v; ++r)
                q[c] = q[c] + (rowMin + float(m.Row(frame, r)[w * e + c]) * rowStep);
        }
        break;
    }
    default:
        break;
    }
    return q;
}

COORD4 C4(const ReferenceValues& v) {
    return {v[0], v[1], v[2], v[3]};
}

void Put(float* pose, int bone, const COORD4& q) {
    // Floats 4 to 7 of a bone's 12 are its rotation, so bone 2 is written from float 28.
    float* r = pose + 12 * bone + 4;
    r[0] = q.x;
    r[1] = q.y;
    r[2] = q.z;
    r[3] = q.w;
}

COORD4 Compose(const u8* ph, COORD4 q) {
    const float a = float(load_be_u16(ph)) * float(2.0 * 3.14159265358979323846 / 65535.0) - 3.14159265358979323846f;
    const float b = float(load_be_u16(ph + 2)) * float(2.0 * 3.14159265358979323846 / 65535.0) - 3.14159265358979323846f;
    COORD4 pre = PrismAnim::kQuatIdentity, post = PrismAnim::kQuatIdentity;
    // The turn's own axis is left at zero in the fixed quaternions; A and B fill the other two
    // Euler angles, on the same sides of the turn as in the encoder.
    if (Axis(ph) == 0) {
        post = PrismAnim::QuatEuler(0.0f, a, b);
    } else if (Axis(ph) == 1) {
        pre = PrismAnim::QuatEuler(a, 0.0f, 0.0f);
        post = PrismAnim::QuatEuler(0.0f, 0.0f, b);
    } else {
        pre = PrismAnim::QuatEuler(a, b, 0.0f);
    }
    return PrismAnim::QuatMul(PrismAnim::QuatMul(post, q), pre);
}

} // namespace

std::vector<ReferenceValues> ReferenceDeltaFrame(const u8* map, int frame) {
    const Map m(map);
    std::vector<ReferenceValues> out;
    for (int e = 0; e < m.elements; ++e)
        out.push_back(DecodeElement(m, e, frame));
    return out;
}

ReferenceTime ReferenceDeltaTime(const u8* map, float t) {
    const Map m(map);
    ReferenceTime at;
    // Negated so that NaN takes this way out too, along with negative times.
    if (!(t >= 0.0f)) return at;
    // Stops at the last frame whose tick is not after `t`, which needs ticks in ascending order. A
    // time past the end stays on the last frame.
    for (int f = 1; f < m.numFrames && float(m.Tick(f)) <= t; ++f)
        at.frame = f;
    // An exact hit on a tick, or the last frame, is not blended, so the decoded values pass
    // through unchanged.
    if (at.frame + 1 < m.numFrames && t != float(m.Tick(at.frame))) {
        at.interpolate = true;
        // With ticks 0, 2 and 5, t = 3 lies in frame 1 at (3 - 2) / (5 - 2) = 1/3.
        at.frac = m.keyTimes ? (t - float(m.Tick(at.frame))) / float(m.Tick(at.frame + 1) - m.Tick(at.frame))
                             : t - float(at.frame);
    }
    return at;
}

void ReferenceDeltaEval(const u8* map, float t, const PrismAnim::BoneMask* mask, float* pose) {
    const Map m(map);
    const ReferenceTime at = ReferenceDeltaTime(map, t);
    if (m.width) {
        for (int e = 0; e < m.elements; ++e) {
            const int index = m.Index(e);
            // A bone has twelve floats, so the quotient is its number; a channel outside the mask
            // leaves the pose as it was.
            if (!PrismAnim::InMask(mask, index / 12)) continue;
            const ReferenceValues a = DecodeElement(m, e, at.frame);
            const ReferenceValues b = at.interpolate ? DecodeElement(m, e, at.frame + 1) : a;
            for (int c = 0; c < m.width; ++c)
                pose[index + c] = at.interpolate ? a[c] + at.frac * (b[c] - a[c]) : a[c];
        }
        for (int j = 0; j < m.constants; ++j) {
            const int index = m.ConstIndex(j);
            if (!PrismAnim::InMask(mask, index / 12)) continue;
            for (int c = 0; c < m.width; ++c)
                pose[index + c] = load_be_f32(m.constValues + 4 * (m.width * j + c));
        }
        return;
    }
    for (int e = 0; e < m.elements; ++e) {
        const int bone = m.indices[e];
        if (!PrismAnim::InMask(mask, bone)) continue;
        COORD4 q = C4(DecodeElement(m, e, at.frame));
        if (at.interpolate) {
            q = PrismAnim::QuatLerp(q, C4(DecodeElement(m, e, at.frame + 1)), at.frac);
            // DeltaQFast blends stay as they come out of QuatLerp, without this rescaling.
            if (m.kind != kDeltaQFast) PrismAnim::QuatNormalise(q);
        }
        // Comes after blending, so that the two frames are blended as plain turns about one axis.
        if (m.kind == kDeltaSingleQ) q = Compose(m.physical + size_t(e) * m.physicalBytes, q);
        Put(pose, bone, q);
    }
    for (int j = 0; j < m.constants; ++j) {
        const int bone = m.constIndices[j];
        if (!PrismAnim::InMask(mask, bone)) continue;
        // Constant rotations have the same 6-byte form as block keys.
        const u8* key = m.constValues + 6 * j;
        Put(pose, bone, C4(m.kind == kDeltaQFast ? QFastKey(key) : DeltaQKey(key)));
    }
}

} // namespace tools::anim
