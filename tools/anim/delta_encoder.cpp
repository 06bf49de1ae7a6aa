// Quantisation of rotation tracks into the delta-compressed rotation maps.

#include "tools/anim/delta_encoder.h"

#include "lib/prismanim/deltadata.h"
#include "lib/prismanim/quaternion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <random>

namespace tools::anim {

using namespace PrismAnim;

namespace {

// Makes seeded test tracks and quantises them into delta maps, keeping beside the stored bytes the
// values a decoder would hold. Tracks go through EncodeRotationMap or EncodeFloatMap, which fill
// the head with PutHead, size `decoded`, then hand over to the encoder of the form. An encoder
// fits intervals to the changes inside blocks and writes the physical records, then walks the
// frames in order: a key at a block's start, and after it rows that encode the gap between the
// source and the held value. The held value's arithmetic must follow the decoder's operation for
// operation.
constexpr float kTwoPi = 6.28318530717958647692f;

// --- tracks -----------------------------------------------------------------------------------

struct Vec3 {
    float x, y, z;
};

Vec3 Normalised(Vec3 v) {
    const float k = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * k, v.y * k, v.z * k};
}

Vec3 RandomAxis(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // Draws from a cube but keeps only points inside the unit ball, so that directions are not
    // denser toward the corners. Points near the centre are dropped because their length is a
    // divisor.
    for (;;) {
        const Vec3 v{u(rng), u(rng), u(rng)};
        const float s = v.x * v.x + v.y * v.y + v.z * v.z;
        if (s > 0.01f && s <= 1.0f) return Normalised(v);
    }
}

Quat AxisAngle(Vec3 axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

// --- quantisation ------------------------------------------------------------------------------

// A quantised code: round to nearest, clamped to 0 .. top.
u32 Code(float x, u32 top) {
    // Written as a negated test so that NaN gives 0, as negatives do.
    if (!(x > 0.0f)) return 0;
    const float r = std::round(x);
    // Compares before converting, because converting a float too large for u32 is undefined. With
    // top 63, both 62.6 and 70 give 63.
    return r >= float(top) ? top : u32(r);
}

float SignedUnit(u32 u) {
    return float(u) * kUnit16 - 1.0f;
}
float UnitRange(u32 u) {
    return float(u) * kUnit16;
}

// A physical interval [minimum, minimum + range] holding [lo, hi], as a signed unit and a unit range.
struct Interval {
    u16 minU = 32768;
    u16 rangeU = 0;
    float minimum() const { return SignedUnit(minU); }
    float range() const { return UnitRange(rangeU); }
};

// Rounding must not shut out either end. The minimum is stepped down until it is at or below `lo`,
// and the range is then measured from that stored minimum, not from `lo`. With steps of 2/65535,
// Fit(-0.1, 0.1) rounds to 29491, steps down to 29490 (about -0.100023), then rounds the range to
// 6554 and steps up to 6555. Ends beyond what the codes can express are clamped: the minimum is
// never below -1.
Interval Fit(float lo, float hi) {
    Interval i;
    u32 m = Code((lo + 1.0f) / kUnit16, 65535);
    while (m > 0 && SignedUnit(m) > lo)
        --m;
    i.minU = u16(m);
    u32 r = Code((hi - i.minimum()) / kUnit16, 65535);
    while (r < 65535 && i.minimum() + UnitRange(r) < hi)
        ++r;
    i.rangeU = u16(r);
    return i;
}

// The lowest and highest change of one component from frame to frame inside blocks, widened by
// `margin` and `share` of its spread, so that rows have room to take back quantisation error.
template <typename Get>
Interval FitChanges(int frames, u32 shift, Get value, float margin, float share) {
    float lo = 0.0f, hi = 0.0f;
    // Lets the first change set both ends, so that a track that only rises is not given an
    // interval stretched down to zero.
    bool any = false;
    for (int f = 1; f < frames; ++f) {
        // The change into a block's first frame is never stored as a row, because a key is written
        // there; counting it could only widen the interval and coarsen the steps.
        if ((f & ((1 << shift) - 1)) == 0) continue;
        const float d = value(f) - value(f - 1);
        lo = any ? std::min(lo, d) : d;
        hi = any ? std::max(hi, d) : d;
        any = true;
    }
    const float pad = margin + (hi - lo) * share;
    return Fit(lo - pad, hi + pad);
}

// A row code for `target` in the interval's `levels` steps, and the change it decodes to (as the
// decoder computes it).
u32 RowCode(float target, const Interval& i, float stepScale, u32 levels, float& change) {
    const float step = i.range() * stepScale;
    // A zero step would mean dividing by zero; code 0 then stands for the minimum alone. A target
    // beyond the interval is clamped, and the shortfall returns in the next row's target because
    // callers subtract the held value.
    const u32 code = step > 0.0f ? Code((target - i.minimum()) / step, levels) : 0;
    change = i.minimum() + step * float(code);
    return code;
}

void PutBE16(std::vector<u8>& out, u32 v) {
    out.push_back(u8(v >> 8));
    out.push_back(u8(v));
}

void PutInterval(std::vector<u8>& out, const Interval* intervals, int count) {
    for (int c = 0; c < count; ++c)
        PutBE16(out, intervals[c].minU);
    for (int c = 0; c < count; ++c)
        PutBE16(out, intervals[c].rangeU);
}

// With shift 3 the mask is 7, so frames 0, 8 and 16 start blocks. Shift 0 makes every frame a key.
bool BlockStart(int frame, u32 shift) {
    return (frame & ((1 << shift) - 1)) == 0;
}

// w = ±√(1 − x² − y² − z²), or x, y, z scaled to unit length and w = 0.
void Rebuild(Quat& q, bool negative) {
    const float s = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
    if (s <= 1.0f) {
        const float w = std::sqrt(1.0f - s);
        q[3] = negative ? -w : w;
        return;
    }
    const float r = std::sqrt(s);
    q[0] = q[0] / r;
    q[1] = q[1] / r;
    q[2] = q[2] / r;
    q[3] = 0.0f;
}

// --- DeltaQFast ---------------------------------------------------------------------------------

void PutQFastKey(std::vector<u8>& out, const Quat& q, Quat& decoded) {
    u32 c[4];
    for (int i = 0; i < 4; ++i) {
        c[i] = Code((q[i] + 1.0f) / kUnit12, 4095);
        decoded[i] = float(c[i]) * kUnit12 - 1.0f;
    }
    // Three 12-bit codes fill the upper bits of the words and w's 12 bits are split over the low
    // nibbles, highest first: w code 0xABC leaves A, B and C.
    PutBE16(out, c[0] << 4 | (c[3] >> 8 & 15));
    PutBE16(out, c[1] << 4 | (c[3] >> 4 & 15));
    PutBE16(out, c[2] << 4 | (c[3] & 15));
}

void EncodeQFast(const RotationTracks& t, u32 shift, int frames, EncodedDeltaMap& out) {
    DeltaMapData& d = out.data;
    const size_t n = t.bones.size();
    std::vector<std::array<Interval, 4>> iv(n);
    for (size_t e = 0; e < n; ++e) {
        for (int c = 0; c < 4; ++c)
            iv[e][c] = FitChanges(frames, shift, [&](int f) { return t.rotations[e][f][c]; }, kUnit12, 0.05f);
        PutInterval(d.physical, iv[e].data(), 4);
    }
    // What the decoder holds for each element after the frame last written. It carries over from
    // frame to frame, so frames must be encoded in ascending order.
    std::vector<Quat> held(n);
    for (int f = 0; f < frames; ++f) {
        std::vector<u8> bytes;
        for (size_t e = 0; e < n; ++e) {
            const Quat& q = t.rotations[e][f];
            if (BlockStart(f, shift)) {
                PutQFastKey(bytes, q, held[e]);
            } else {
                u32 code[4];
                for (int c = 0; c < 4; ++c) {
                    float change = 0.0f;
                    code[c] = RowCode(q[c] - held[e][c], iv[e][c], kStep6, 63, change);
                    held[e][c] = held[e][c] + change;
                }
                // The three 6-bit codes sit above two bits each of w's code, highest pair first:
                // 45 is 101101 in binary and leaves 2, 3 and 1.
                bytes.push_back(u8(code[0] << 2 | code[3] >> 4));
                bytes.push_back(u8(code[1] << 2 | (code[3] >> 2 & 3)));
                bytes.push_back(u8(code[2] << 2 | (code[3] & 3)));
            }
            out.decoded[e][f] = held[e];
        }
        d.frames.push_back(std::move(bytes));
    }
    for (const Quat& q : t.constRotations) {
        Quat decoded;
        PutQFastKey(d.constValues, q, decoded);
        out.constDecoded.push_back(decoded);
    }
}

// --- DeltaQ -------------------------------------------------------------------------------------

float LengthSquared(const Quat& q) {
    return q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
}

// Codes of x, y, z, moved one step at a time toward zero on the largest component while their
// values lie past unit length: the decoder would scale them back to it, and a scaled frame no
// longer sums with its rows to the frames beside it.
template <typename Decode> void KeepWithinUnitLength(u32* code, const u32* top, Decode decode) {
    // Moving the largest component by d cuts the sum of squares by about 2 * |x| * d, more than
    // the same move on another component would. The cap of 64 bounds the loop, which also ends
    // when the chosen code is already at the limit it would have to move past.
    for (int tries = 0; tries < 64; ++tries) {
        const Quat q = decode(code);
        if (LengthSquared(q) <= 1.0f) return;
        int k = 0;
        for (int c = 1; c < 3; ++c)
            if (std::fabs(q[c]) > std::fabs(q[k])) k = c;
        // A negative component moves toward zero by raising its code, which is why the top codes
        // are passed in.
        if (q[k] > 0.0f && code[k] > 0)
            --code[k];
        else if (q[k] < 0.0f && code[k] < top[k])
            ++code[k];
        else
            return;
    }
}

// The key's x, y, z (and w's sign); `held` gets the key's x, y, z with w rebuilt.
void PutDeltaQKey(std::vector<u8>& out, const Quat& q, Quat& held) {
    // x gives up one bit so that w's sign fits in the same word: 32767 shifted up by one, plus the
    // sign, still fits in 16 bits.
    u32 code[3] = {Code((q[0] + 1.0f) / kUnit15, 32767), Code((q[1] + 1.0f) / kUnit16, 65535),
                   Code((q[2] + 1.0f) / kUnit16, 65535)};
    const u32 top[3] = {32767, 65535, 65535};
    auto decode = [](const u32* c) {
        return Quat{float(c[0]) * kUnit15 - 1.0f, float(c[1]) * kUnit16 - 1.0f, float(c[2]) * kUnit16 - 1.0f, 0.0f};
    };
    KeepWithinUnitLength(code, top, decode);
    PutBE16(out, code[0] << 1 | (q[3] < 0.0f ? 1u : 0u));
    PutBE16(out, code[1]);
    PutBE16(out, code[2]);
    held = decode(code);
    Rebuild(held, q[3] < 0.0f);
}

void EncodeDeltaQ(const RotationTracks& t, u32 shift, int frames, EncodedDeltaMap& out) {
    DeltaMapData& d = out.data;
    const size_t n = t.bones.size();
    std::vector<std::array<Interval, 3>> iv(n);
    for (size_t e = 0; e < n; ++e) {
        for (int c = 0; c < 3; ++c)
            iv[e][c] = FitChanges(frames, shift, [&](int f) { return t.rotations[e][f][c]; }, kUnit15, 0.02f);
        PutInterval(d.physical, iv[e].data(), 3);
    }
    // x, y, z summed from the key as the decoder sums them; w rebuilt for each frame's pose.
    std::vector<Quat> sum(n);
    for (int f = 0; f < frames; ++f) {
        std::vector<u8> bytes;
        for (size_t e = 0; e < n; ++e) {
            const Quat& q = t.rotations[e][f];
            // The root that rebuilds w loses its sign, and the sign can change inside a block, so
            // rows carry it as keys do.
            const bool negative = q[3] < 0.0f;
            if (BlockStart(f, shift)) {
                PutDeltaQKey(bytes, q, sum[e]);
            } else {
                u32 code[3];
                const float scale[3] = {kStep7, kStep8, kStep8};
                const u32 levels[3] = {127, 255, 255};
                float change = 0.0f;
                // The change RowCode reports is not used here, because the codes may still be
                // moved below; the sum is taken from the final codes.
                for (int c = 0; c < 3; ++c)
                    code[c] = RowCode(q[c] - sum[e][c], iv[e][c], scale[c], levels[c], change);
                auto decode = [&](const u32* c) {
                    Quat next = sum[e];
                    for (int k = 0; k < 3; ++k)
                        next[k] = next[k] + (iv[e][k].minimum() + (iv[e][k].range() * scale[k]) * float(c[k]));
                    return next;
                };
                KeepWithinUnitLength(code, levels, decode);
                sum[e] = decode(code);
                bytes.push_back(u8(code[0] << 1 | (negative ? 1u : 0u)));
                bytes.push_back(u8(code[1]));
                bytes.push_back(u8(code[2]));
            }
            // A copy, because Rebuild may rescale x, y, z, and the decoder's running sum is not
            // rescaled between rows.
            Quat pose = sum[e];
            Rebuild(pose, negative);
            out.decoded[e][f] = pose;
        }
        d.frames.push_back(std::move(bytes));
    }
    for (const Quat& q : t.constRotations) {
        Quat decoded;
        PutDeltaQKey(d.constValues, q, decoded);
        out.constDecoded.push_back(decoded);
    }
}

// --- DeltaSingleQ -------------------------------------------------------------------------------

float Angle(u16 u) {
    return float(u) * kAngle16 - kPi;
}

void EncodeSingleQ(const RotationTracks& t, u32 shift, int frames, EncodedDeltaMap& out) {
    DeltaMapData& d = out.data;
    const size_t n = t.bones.size();
    std::vector<std::array<Interval, 2>> iv(n);
    std::vector<COORD4> pre(n), post(n);
    for (size_t e = 0; e < n; ++e) {
        // A turn about one axis has only two parts that can differ from zero, the sine and cosine
        // of its half angle, so only these are encoded.
        auto a = [&](int f) { return std::sin(t.turns[e][f] * 0.5f); };
        auto w = [&](int f) { return std::cos(t.turns[e][f] * 0.5f); };
        iv[e][0] = FitChanges(frames, shift, a, kUnit8, 0.08f);
        iv[e][1] = FitChanges(frames, shift, w, kUnit8, 0.08f);
        // The record is seven words, 14 bytes: two angles, two minima, two ranges and the axis
        // field as given. The field is not reduced to 0..2, so a decoder has to treat 200 as z
        // itself.
        PutBE16(d.physical, t.angleA[e]);
        PutBE16(d.physical, t.angleB[e]);
        PutBE16(d.physical, iv[e][0].minU);
        PutBE16(d.physical, iv[e][1].minU);
        PutBE16(d.physical, iv[e][0].rangeU);
        PutBE16(d.physical, iv[e][1].rangeU);
        PutBE16(d.physical, t.axis[e]);
        const float ea = Angle(t.angleA[e]), eb = Angle(t.angleB[e]);
        // The turn takes the place of one Euler angle, and A and B are the other two in x, y, z
        // order. An angle that comes before the turn's axis goes into `pre` and one that comes
        // after into `post`: for axis y, A fills `pre` and B fills `post`.
        switch (t.axis[e] < 2 ? t.axis[e] : 2) {
        case 0:
            pre[e] = kQuatIdentity;
            post[e] = QuatEuler(0.0f, ea, eb);
            break;
        case 1:
            pre[e] = QuatEuler(ea, 0.0f, 0.0f);
            post[e] = QuatEuler(0.0f, 0.0f, eb);
            break;
        default:
            pre[e] = QuatEuler(ea, eb, 0.0f);
            post[e] = kQuatIdentity;
            break;
        }
    }
    std::vector<std::array<float, 2>> held(n);
    for (int f = 0; f < frames; ++f) {
        std::vector<u8> bytes;
        for (size_t e = 0; e < n; ++e) {
            const float a = std::sin(t.turns[e][f] * 0.5f), w = std::cos(t.turns[e][f] * 0.5f);
            if (BlockStart(f, shift)) {
                const u32 ca = Code((a + 1.0f) / kUnit8, 255), cw = Code((w + 1.0f) / kUnit8, 255);
                bytes.push_back(u8(ca));
                bytes.push_back(u8(cw));
                held[e] = {float(ca) * kUnit8 - 1.0f, float(cw) * kUnit8 - 1.0f};
            } else {
                float da = 0.0f, dw = 0.0f;
                const u32 ca = RowCode(a - held[e][0], iv[e][0], kStep4, 15, da);
                const u32 cw = RowCode(w - held[e][1], iv[e][1], kStep4, 15, dw);
                held[e][0] = held[e][0] + da;
                held[e][1] = held[e][1] + dw;
                // Two 4-bit codes share the byte, sine in the high half: codes 9 and 4 give 0x94.
                bytes.push_back(u8(ca << 4 | cw));
            }
            COORD4 q{0.0f, 0.0f, 0.0f, held[e][1]};
            (t.axis[e] == 0 ? q.x : t.axis[e] == 1 ? q.y : q.z) = held[e][0];
            const COORD4 r = QuatMul(QuatMul(post[e], q), pre[e]);
            out.decoded[e][f] = {r.x, r.y, r.z, r.w};
        }
        d.frames.push_back(std::move(bytes));
    }
}

// Every bone number of a pose, in a seeded order: tracks take distinct bones from the front.
std::vector<u8> ShuffledBones(std::mt19937& rng) {
    std::vector<u8> numbers(MAX_POSE_BONES);
    std::iota(numbers.begin(), numbers.end(), u8(0));
    std::shuffle(numbers.begin(), numbers.end(), rng);
    return numbers;
}

} // namespace

RotationTracks MakeRotationTracks(const RotationTrackPlan& plan) {
    std::mt19937 rng(plan.seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    RotationTracks t;
    t.frames = plan.frames;
    const std::vector<u8> numbers = ShuffledBones(rng);
    // Constant bones get only the numbers left over, which keeps the two groups distinct: out of
    // 85, 80 animated bones leave 5 constant ones even if 10 are asked for.
    const int bones = std::min(plan.bones, MAX_POSE_BONES);
    const int constBones = std::min(plan.constBones, MAX_POSE_BONES - bones);
    t.bones.assign(numbers.begin(), numbers.begin() + bones);
    t.constBones.assign(numbers.begin() + bones, numbers.begin() + bones + constBones);
    const u16 axes[] = {0, 1, 2, 3, 200};
    for (int b = 0; b < bones; ++b) {
        const Vec3 a0 = RandomAxis(rng), a1 = RandomAxis(rng);
        const float rate = plan.speed * (0.5f + unit(rng));
        const float start = (unit(rng) * 2.0f - 1.0f) * kPi;
        const float phase = unit(rng) * kTwoPi, phase2 = unit(rng) * kTwoPi;
        std::vector<Quat> track(plan.frames);
        for (int f = 0; f < plan.frames; ++f) {
            const float s = std::sin(0.05f * float(f) + phase);
            // The added part is at most 0.4 long against a unit `a0`, so the sum is at least about
            // 0.6 long and can be normalised.
            const Vec3 axis = Normalised({a0.x + 0.4f * s * a1.x, a0.y + 0.4f * s * a1.y, a0.z + 0.4f * s * a1.z});
            const float angle = start + rate * float(f) + 0.3f * std::sin(0.11f * float(f) + phase2);
            Quat q = AxisAngle(axis, angle);
            // q and -q are the same rotation, but a flip between frames would look like a change
            // of up to 2 in a component and stretch the fitted interval. The previous frame has
            // already been flipped where needed, so the track stays continuous from its first
            // frame on.
            if (f > 0) {
                const Quat& p = track[f - 1];
                if (q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3] * p[3] < 0.0f)
                    for (float& c : q)
                        c = -c;
            }
            track[f] = q;
        }
        t.rotations.push_back(std::move(track));

        t.axis.push_back(axes[rng() % 5]);
        t.angleA.push_back(u16(rng()));
        t.angleB.push_back(u16(rng()));
        const float swing = 0.4f + 0.6f * unit(rng), rate1 = plan.speed * (1.0f + unit(rng));
        std::vector<float> turn(plan.frames);
        for (int f = 0; f < plan.frames; ++f)
            turn[f] = swing * std::sin(rate1 * float(f) + phase);
        t.turns.push_back(std::move(turn));
    }
    for (int c = 0; c < constBones; ++c)
        t.constRotations.push_back(AxisAngle(RandomAxis(rng), (unit(rng) * 2.0f - 1.0f) * kPi));
    return t;
}

namespace {

// What every form's head takes from the options: the frame count, the shift and a key-time table
// with gaps of 1 to 3 ticks. Answers the shift blocks count from (the stored one's low bits; an
// over-long shift only ever gets a broken map).
u32 PutHead(DeltaMapData& d, u16 kind, int frames, const DeltaEncodeOptions& options) {
    d.kind = kind;
    d.numFrames = u16(frames);
    d.keyShift = options.keyShift;
    // The table leaves out frame 0, which is at tick 0, and so has frames - 1 entries. Ticks are
    // stored in 16 bits: at gaps of 3, 21845 gaps reach 65535.
    if (options.keyTimes) {
        std::mt19937 rng(options.seed);
        d.hasKeyTimes = true;
        u32 tick = 0;
        for (int f = 1; f < frames; ++f) {
            tick += 1 + rng() % 3;
            d.keyTimes.push_back(u16(tick));
        }
    }
    // A stored 67 counts as 3, since 67 & 63 is 3. The cap bounds the shift in the encoders' `1 <<
    // shift`.
    return std::min<u32>(options.keyShift & 63, kMaxDeltaShift);
}

void PutBE32F(std::vector<u8>& out, float v) {
    const u32 bits = std::bit_cast<u32>(v);
    PutBE16(out, bits >> 16);
    PutBE16(out, bits & 0xFFFF);
}

// One component of a float channel, quantised as the decoder reads it back.
struct FloatComponent {
    // Keys are fractions of `keyRange` above `keyMinimum`, and row changes are fractions of
    // `keyRange` too, which lets unit-sized codes serve values far beyond ±1.
    float keyMinimum = 0.0f, keyRange = 0.0f;
    Interval row;
    float KeyStep() const { return keyRange * kStep16; }
    float RowMinimum() const { return (float(row.minU) * kUnit16 - 1.0f) * keyRange; }
    float RowStep() const { return (float(row.rangeU) * kUnit16 * keyRange) * kStep8; }
};

void EncodeFloats(const FloatTracks& t, u32 shift, int frames, EncodedDeltaMap& out) {
    DeltaMapData& d = out.data;
    const int w = t.width;
    const size_t n = t.outputs.size();
    std::vector<std::array<FloatComponent, 3>> comp(n);
    for (size_t e = 0; e < n; ++e) {
        for (int c = 0; c < w; ++c) {
            FloatComponent& k = comp[e][c];
            // Reads frame 0 outright, so a track with channels must have at least one frame.
            float lo = t.values[e][0][c], hi = lo;
            for (int f = 1; f < frames; ++f) {
                lo = std::min(lo, t.values[e][f][c]);
                hi = std::max(hi, t.values[e][f][c]);
            }
            k.keyMinimum = lo;
            // A component that stays put has range 0 and keeps the default row interval; scaled by
            // 0, its row minimum and step are both 0, and decoding returns `keyMinimum`
            // throughout. Otherwise no change exceeds the range, so as a fraction it lies in
            // -1..1: with values from 2 to 6, a change of 1 becomes 0.25.
            k.keyRange = hi - lo;
            // Row changes in units of the key range.
            if (k.keyRange > 0.0f)
                k.row = FitChanges(frames, shift, [&](int f) { return t.values[e][f][c] / k.keyRange; }, kUnit8, 0.05f);
        }
        for (int c = 0; c < w; ++c)
            PutBE32F(d.physical, comp[e][c].keyMinimum);
        for (int c = 0; c < w; ++c)
            PutBE32F(d.physical, comp[e][c].keyRange);
        for (int c = 0; c < w; ++c)
            PutBE16(d.physical, comp[e][c].row.minU);
        for (int c = 0; c < w; ++c)
            PutBE16(d.physical, comp[e][c].row.rangeU);
    }
    std::vector<Quat> held(n, Quat{});
    for (int f = 0; f < frames; ++f) {
        std::vector<u8> bytes;
        for (size_t e = 0; e < n; ++e) {
            for (int c = 0; c < w; ++c) {
                const FloatComponent& k = comp[e][c];
                const float v = t.values[e][f][c];
                if (BlockStart(f, shift)) {
                    const float step = k.KeyStep();
                    const u32 code = step > 0.0f ? Code((v - k.keyMinimum) / step, 65535) : 0;
                    PutBE16(bytes, code);
                    held[e][c] = k.keyMinimum + float(code) * step;
                } else {
                    const float step = k.RowStep(), minimum = k.RowMinimum();
                    // The held value and the row minimum both come off before dividing, as the
                    // code counts steps above the minimum.
                    const u32 code = step > 0.0f ? Code((v - held[e][c] - minimum) / step, 255) : 0;
                    bytes.push_back(u8(code));
                    held[e][c] = held[e][c] + (minimum + float(code) * step);
                }
            }
            out.decoded[e][f] = held[e];
        }
        d.frames.push_back(std::move(bytes));
    }
    for (const Quat& v : t.constValues) {
        for (int c = 0; c < w; ++c)
            PutBE32F(d.constValues, v[c]);
        out.constDecoded.push_back(v);
    }
}

} // namespace

FloatTracks MakeFloatTracks(const FloatTrackPlan& plan) {
    std::mt19937 rng(plan.seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    FloatTracks t;
    t.width = plan.width;
    t.frames = plan.frames;
    const std::vector<u8> numbers = ShuffledBones(rng);
    const int channels = std::min(plan.channels, MAX_POSE_BONES);
    const int constChannels = std::min(plan.constChannels, MAX_POSE_BONES - channels);
    auto output = [&](u8 bone) {
        // Slots 0 and 8 let a three-float channel avoid the rotation at floats 4 to 7 of its bone.
        // A one-float channel may land there too.
        const u32 slot = plan.width == 3 ? (rng() % 2 ? 8 : 0) : rng() % SQT_FLOATS;
        return u16(SQT_FLOATS * bone + slot);
    };
    for (int e = 0; e < channels; ++e) {
        t.outputs.push_back(output(numbers[e]));
        std::vector<Quat> track(plan.frames, Quat{});
        for (int c = 0; c < plan.width; ++c) {
            const float base = (unit(rng) * 2.0f - 1.0f) * 4.0f, swing = 0.5f + 2.0f * unit(rng);
            const float rate = 0.05f + 0.2f * unit(rng), phase = unit(rng) * kTwoPi;
            // The flat component has a key range of 0, which takes the encoder through its
            // zero-step branches.
            for (int f = 0; f < plan.frames; ++f)
                track[f][c] = (e == 0 && c == 0) ? base : base + swing * std::sin(rate * float(f) + phase);
        }
        t.values.push_back(std::move(track));
    }
    for (int j = 0; j < constChannels; ++j) {
        t.constOutputs.push_back(output(numbers[channels + j]));
        Quat v{};
        for (int c = 0; c < plan.width; ++c)
            v[c] = (unit(rng) * 2.0f - 1.0f) * 3.0f;
        t.constValues.push_back(v);
    }
    return t;
}

EncodedDeltaMap EncodeFloatMap(u16 kind, const FloatTracks& tracks, const DeltaEncodeOptions& options) {
    EncodedDeltaMap out;
    DeltaMapData& d = out.data;
    // The kind is stored but does not choose the layout; the tracks' width does, so the two must
    // agree.
    const u32 shift = PutHead(d, kind, tracks.frames, options);
    d.indices = tracks.outputs;
    d.constIndices = tracks.constOutputs;
    out.decoded.assign(tracks.outputs.size(), std::vector<Quat>(tracks.frames));
    EncodeFloats(tracks, shift, tracks.frames, out);
    return out;
}

EncodedDeltaMap EncodeRotationMap(u16 kind, const RotationTracks& tracks, const DeltaEncodeOptions& options) {
    EncodedDeltaMap out;
    DeltaMapData& d = out.data;
    const int frames = tracks.frames;
    const u32 shift = PutHead(d, kind, frames, options);
    d.indices.assign(tracks.bones.begin(), tracks.bones.end());
    out.decoded.assign(tracks.bones.size(), std::vector<Quat>(frames));
    switch (kind) {
    case AnimTypeId::DeltaQFast:
        d.constIndices.assign(tracks.constBones.begin(), tracks.constBones.end());
        EncodeQFast(tracks, shift, frames, out);
        break;
    case AnimTypeId::DeltaQ:
        d.constIndices.assign(tracks.constBones.begin(), tracks.constBones.end());
        EncodeDeltaQ(tracks, shift, frames, out);
        break;
    // No constant bones are listed: for this kind the reference decoder reads byte 7 as the shift,
    // where the other rotation kinds keep the constant count.
    case AnimTypeId::DeltaSingleQ:
        EncodeSingleQ(tracks, shift, frames, out);
        break;
    // Another kind gets a head and indices but no physical records or frames.
    default:
        break;
    }
    return out;
}

} // namespace tools::anim
