#pragma once
// Bit packing and dequantisation of the rotation forms' keys, rows and physical records, for the
// rotation channels (fndeltaq.h). Unchecked reads of an accepted map; single precision, in the
// order the expressions are written (the build does not contract them).

#include "lib/prismanim/bonemask.h"
#include "lib/prismanim/deltadata.h"
#include "lib/prismanim/quaternion.h"

#include <cmath>
#include <cstring>

namespace PrismAnim {

// The rotation slot of `bone` in a pose.
inline void PutRotation(float* pose, u32 bone, const COORD4& q) {
    std::memcpy(pose + SQT_FLOATS * bone + 4, &q, sizeof q); // one store of the four floats
}

inline float SignedUnit(u32 u) {
    return float(u) * kUnit16 - 1.0f;
}
inline float UnitRange(u32 u) {
    return float(u) * kUnit16;
}

// --- DeltaQFast: 12-bit keys, 6-bit rows, all four components -------------------------------

// The 16-byte physical record dequantised: minimum x, y, z, w, then range x, y, z, w.
struct QFastPhysical {
    float minimum[4];
    float range[4];
};
static_assert(sizeof(QFastPhysical) == 32);

inline QFastPhysical DecodeQFastPhysical(const u8* p) {
    QFastPhysical out;
    for (int c = 0; c < 4; ++c) {
        out.minimum[c] = SignedUnit(load_be_u16(p + 2 * c));
        out.range[c] = UnitRange(load_be_u16(p + 8 + 2 * c));
    }
    return out;
}

inline COORD4 DecodeQFastKey(const u8* p) {
    const u32 w0 = load_be_u16(p), w1 = load_be_u16(p + 2), w2 = load_be_u16(p + 4);
    const u32 qw = ((w0 & 15) << 8) | ((w1 & 15) << 4) | (w2 & 15);
    return {float(w0 >> 4) * kUnit12 - 1.0f, float(w1 >> 4) * kUnit12 - 1.0f, float(w2 >> 4) * kUnit12 - 1.0f,
            float(qw) * kUnit12 - 1.0f};
}

inline COORD4 DecodeQFastRow(const u8* p, const QFastPhysical& ph) {
    const u32 b0 = p[0], b1 = p[1], b2 = p[2];
    const u32 qw = ((b0 & 3) << 4) | ((b1 & 3) << 2) | (b2 & 3);
    return {ph.minimum[0] + (ph.range[0] * kStep6) * float(b0 >> 2),
            ph.minimum[1] + (ph.range[1] * kStep6) * float(b1 >> 2),
            ph.minimum[2] + (ph.range[2] * kStep6) * float(b2 >> 2),
            ph.minimum[3] + (ph.range[3] * kStep6) * float(qw)};
}

inline void AddQuat(COORD4& q, const COORD4& d) {
    q.x += d.x;
    q.y += d.y;
    q.z += d.z;
    q.w += d.w;
}

inline void SubQuat(COORD4& q, const COORD4& d) {
    q.x -= d.x;
    q.y -= d.y;
    q.z -= d.z;
    q.w -= d.w;
}

// The block walk over a channel's current rotations (one per element), for the bones a mask
// selects (all without one). `Decode` gives element i's rotation from a key (`Key(key, i)`) and its
// change from a row (`Row(row, i)`); rows are summed component by component in their stored order.
// Loop bounds and buffers are held here, read once: stores through them could otherwise make the
// compiler reload them for every bone.
template <typename M, typename Decode> struct RotationWalk {
    const DeltaMapView& view;
    COORD4* cur;
    const BoneMask* mask;
    Decode decode;

    void Key(int block) {
        const u8* key = view.blocks.Key(block);
        const u8* bones = view.indices;
        const u32 n = view.numElements;
        for (u32 i = 0; i < n; ++i)
            if (Selected(M{}, mask, bones[i])) cur[i] = decode.Key(key, i);
    }
    template <bool Add> void Rows(int block, int first, int end) {
        const u8* bones = view.indices;
        const u32 n = view.numElements;
        for (int k = first; k != end;) {
            const u8* row = view.blocks.Row(block, Add ? k++ : --k);
            for (u32 i = 0; i < n; ++i) {
                if (!Selected(M{}, mask, bones[i])) continue;
                const COORD4 d = decode.Row(row, i);
                if constexpr (Add)
                    AddQuat(cur[i], d);
                else
                    SubQuat(cur[i], d);
            }
        }
    }
    void AddRows(int block, int first, int end) { Rows<true>(block, first, end); }
    void SubRows(int block, int first, int end) { Rows<false>(block, first, end); }
};

template <typename M, typename Decode>
RotationWalk<M, Decode> MakeRotationWalk(M, const DeltaMapView& view, COORD4* cur, const BoneMask* mask,
                                         Decode decode) {
    return {view, cur, mask, decode};
}

// --- DeltaQ: x, y, z stored, w rebuilt from a sign bit -----------------------------------------

// The key's x, y, z into q (w untouched); answers whether w is negative.
inline bool DecodeDeltaQKey(const u8* p, COORD4& q) {
    const u32 w0 = load_be_u16(p);
    q.x = float(w0 >> 1) * kUnit15 - 1.0f;
    q.y = float(load_be_u16(p + 2)) * kUnit16 - 1.0f;
    q.z = float(load_be_u16(p + 4)) * kUnit16 - 1.0f;
    return (w0 & 1) != 0;
}

// A row's deltas of x, y, z (w of the result is 0: summing it leaves w, which is then rebuilt),
// from the 12-byte physical record `ph`.
inline COORD4 DecodeDeltaQRow(const u8* p, const u8* ph) {
    return {SignedUnit(load_be_u16(ph)) + (UnitRange(load_be_u16(ph + 6)) * kStep7) * float(p[0] >> 1),
            SignedUnit(load_be_u16(ph + 2)) + (UnitRange(load_be_u16(ph + 8)) * kStep8) * float(p[1]),
            SignedUnit(load_be_u16(ph + 4)) + (UnitRange(load_be_u16(ph + 10)) * kStep8) * float(p[2]), 0.0f};
}

// The sign of w of the frame a row produces.
inline bool DeltaQRowSign(const u8* p) {
    return (p[0] & 1) != 0;
}

// w = ±√(1 − x² − y² − z²); past unit length, x, y, z are scaled to it and w = 0.
inline void RebuildW(COORD4& q, bool negative) {
    const float s = q.x * q.x + q.y * q.y + q.z * q.z;
    if (s <= 1.0f) {
        const float w = std::sqrt(1.0f - s);
        q.w = negative ? -w : w;
        return;
    }
    const float r = std::sqrt(s);
    q.x = q.x / r;
    q.y = q.y / r;
    q.z = q.z / r;
    q.w = 0.0f;
}

// --- DeltaSingleQ: one axis component and w ----------------------------------------------------

// Physical record fields (14 bytes).
constexpr size_t kSingleAngleA = 0, kSingleAngleB = 2, kSingleMinAxis = 4, kSingleMinW = 6, kSingleRangeAxis = 8,
                 kSingleRangeW = 10, kSingleAxis = 12;

// The quaternion component a bone turns in: 0 x, 1 y, anything else z.
inline int SingleQAxis(const u8* ph) {
    const u32 axis = load_be_u16(ph + kSingleAxis);
    return axis < 2 ? int(axis) : 2;
}

inline float& AxisComponent(COORD4& q, int axis) {
    return axis == 0 ? q.x : axis == 1 ? q.y : q.z;
}

// The key: the axis component and w; the other two components are 0.
inline COORD4 DecodeSingleQKey(const u8* p, int axis) {
    COORD4 q{0.0f, 0.0f, 0.0f, float(p[1]) * kUnit8 - 1.0f};
    AxisComponent(q, axis) = float(p[0]) * kUnit8 - 1.0f;
    return q;
}

// A row's deltas: the axis component's in the high nibble, w's in the low one.
struct SingleQDelta {
    float axis, w;
};
inline SingleQDelta DecodeSingleQRow(u8 b, const u8* ph) {
    return {SignedUnit(load_be_u16(ph + kSingleMinAxis)) +
                (UnitRange(load_be_u16(ph + kSingleRangeAxis)) * kStep4) * float(b >> 4),
            SignedUnit(load_be_u16(ph + kSingleMinW)) + (UnitRange(load_be_u16(ph + kSingleRangeW)) * kStep4) * float(b & 15)};
}

inline float SingleQAngle(u32 u) {
    return float(u) * kAngle16 - kPi;
}

// The fixed rotations on either side of a bone's turn: its rotation is post ⊗ q ⊗ pre.
inline void SingleQFixedRotations(const u8* ph, COORD4& pre, COORD4& post) {
    const float a = SingleQAngle(load_be_u16(ph + kSingleAngleA));
    const float b = SingleQAngle(load_be_u16(ph + kSingleAngleB));
    switch (SingleQAxis(ph)) {
    case 0:
        pre = kQuatIdentity;
        post = QuatEuler(0.0f, a, b);
        break;
    case 1:
        pre = QuatEuler(a, 0.0f, 0.0f);
        post = QuatEuler(0.0f, 0.0f, b);
        break;
    default:
        pre = QuatEuler(a, b, 0.0f);
        post = kQuatIdentity;
        break;
    }
}

} // namespace PrismAnim
