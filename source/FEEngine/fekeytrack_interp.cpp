// The track evaluators and the interpolation of each parameter type.
#include "source/FEEngine/fekeytrack.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace fe_interp {

// Wrapping integer addition: key values come from disc and may be anything.
s32 add_wrap(s32 x, s32 y) {
    // Signed overflow is undefined in C++, so the sum is made in unsigned arithmetic: INT32_MAX +
    // 1 becomes INT32_MIN.
    return static_cast<s32>(static_cast<u32>(x) + static_cast<u32>(y));
}

// Toward zero, saturated at the 32-bit range (NaN gives 0).
s32 trunc_to_s32(float x) {
    if (!(x == x)) return 0;
    // The limit is 2 to the power 31 because a float cannot hold INT32_MAX exactly. Casting a
    // float outside the range of s32 would be undefined, so both ends are cut off before the cast.
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<s32>(x);
}

// The rounding of integer and colour interpolation.
s32 lerp_int(s32 a, s32 b, float f, s32 base) {
    // The difference of two 32-bit values can need 33 bits, so it is taken in 64.
    const float diff = static_cast<float>(static_cast<long long>(b) - a);
    // Adding 0.5 before cutting toward zero treats the signs differently: at f = 0.25 a difference
    // of 10 gives 2.5 + 0.5 = 3, while -10 gives -2.5 + 0.5 = -2.
    return add_wrap(add_wrap(base, a), trunc_to_s32(diff * f + 0.5f));
}

// Callers pass differences already made in 64 bits and must make sure that den is not 0.
float fraction(long long num, long long den) {
    return static_cast<float>(num) / static_cast<float>(den);
}

template <class T> T load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// Copying bytes lets out point into a raw data block, whatever its alignment or declared type.
template <class T> void store(void* p, const T& v) {
    std::memcpy(p, &v, sizeof v);
}

// A delta value combined with the base value, written to out.
void combine(const FEKeyTrack& track, const FEKeyNode& key, void* out) {
    const FEKeyNode& base = track.baseKey;
    // The parameter type, not paramSize, decides how many bytes are written here and in lerp.
    // GetValueSize takes the larger of the two sizes for this reason.
    switch (track.paramType) {
    case FE_PARAM_INTEGER:
        store(out, add_wrap(base.Get<s32>(), key.Get<s32>()));
        break;
    case FE_PARAM_FLOAT:
        store(out, base.Get<float>() + key.Get<float>());
        break;
    case FE_PARAM_VECTOR2: {
        const auto b = base.Get<FEVector2>(), k = key.Get<FEVector2>();
        store(out, FEVector2{b.x + k.x, b.y + k.y});
        break;
    }
    case FE_PARAM_VECTOR3: {
        const auto b = base.Get<FEVector3>(), k = key.Get<FEVector3>();
        store(out, FEVector3{b.x + k.x, b.y + k.y, b.z + k.z});
        break;
    }
    case FE_PARAM_QUATERNION:
        // The order matters: the base rotation comes first and the key's rotation is applied after
        // it.
        store(out, FEQuatMultiply(key.Get<FEQuaternion>(), base.Get<FEQuaternion>()));
        break;
    case FE_PARAM_COLOR: {
        const auto b = base.Get<FEColor>(), k = key.Get<FEColor>();
        store(out, FEColor(add_wrap(b.b, k.b), add_wrap(b.g, k.g), add_wrap(b.r, k.r), add_wrap(b.a, k.a)));
        break;
    }
    default:
        break; // no value of that type
    }
}

// Between the delta values of p and n at fraction f, combined with the base value.
void lerp(const FEKeyTrack& track, const FEKeyNode& p, const FEKeyNode& n, float f, void* out) {
    const FEKeyNode& base = track.baseKey;
    switch (track.paramType) {
    case FE_PARAM_INTEGER: {
        const auto a = p.Get<s32>(), b = n.Get<s32>(), c = base.Get<s32>();
        s32 r;
        FELerpInteger(&a, &b, f, &c, &r);
        store(out, r);
        break;
    }
    case FE_PARAM_FLOAT: {
        const auto a = p.Get<float>(), b = n.Get<float>(), c = base.Get<float>();
        float r;
        FELerpFloat(&a, &b, f, &c, &r);
        store(out, r);
        break;
    }
    case FE_PARAM_VECTOR2: {
        const auto a = p.Get<FEVector2>(), b = n.Get<FEVector2>(), c = base.Get<FEVector2>();
        FEVector2 r;
        FELerpVector2(&a, &b, f, &c, &r);
        store(out, r);
        break;
    }
    case FE_PARAM_VECTOR3: {
        const auto a = p.Get<FEVector3>(), b = n.Get<FEVector3>(), c = base.Get<FEVector3>();
        FEVector3 r;
        FELerpVector3(&a, &b, f, &c, &r);
        store(out, r);
        break;
    }
    case FE_PARAM_QUATERNION: {
        const auto a = p.Get<FEQuaternion>(), b = n.Get<FEQuaternion>(), c = base.Get<FEQuaternion>();
        FEQuaternion r;
        FELerpQuaternion(&a, &b, f, &c, &r);
        store(out, r);
        break;
    }
    case FE_PARAM_COLOR: {
        const auto a = p.Get<FEColor>(), b = n.Get<FEColor>(), c = base.Get<FEColor>();
        FEColor r;
        FELerpColor(&a, &b, f, &c, &r);
        store(out, r);
        break;
    }
    default:
        break;
    }
}

// P, N and the fraction for a time, by the track's end mode; false when the end mode is unknown.
struct Span {
    // p stays null when the time lies before the first key under the hold mode; n is set by both
    // span functions.
    FEKeyNode* p = nullptr;
    FEKeyNode* n = nullptr;
    // Fraction 0 means P's value and 1 means N's, so a span left at its default gives N alone.
    float f = 1.0f;
};

Span hold_span(const FEKeyTrack& track, long t) {
    Span s;
    // The track must have a delta key, which FEInterpLinear checks first, because n is used at
    // once. With keys at 10 and 30, t = 15 gives 5/20 = 0.25; t = 5 has no P and t = 40 is past N,
    // so both keep fraction 1 and take the nearest end key.
    s.n = track.GetDeltaKeyAt(t);
    s.p = s.n->Prev();
    // P lies before t and N at or after it, so the span is positive.
    if (s.p && t < s.n->time) s.f = fraction(static_cast<long long>(t) - s.p->time, static_cast<long long>(s.n->time) - s.p->time);
    return s;
}

Span loop_span(FEKeyTrack& track, long t) {
    // A 64-bit length keeps the sums below from overflowing where long has 32 bits.
    const long long L = track.length;
    Span s;
    s.n = track.GetDeltaKeyAt(t);
    // On an exact hit P's value is used unblended, and the cases below can rely on t differing
    // from N's time.
    if (s.n->time == t) {
        s.p = s.n;
        s.f = 0.0f;
        return s;
    }
    long long num, den;
    if (s.n->time > t) {
        if (FEKeyNode* prev = s.n->Prev()) {
            s.p = prev;
            s.f = fraction(static_cast<long long>(t) - prev->time, static_cast<long long>(s.n->time) - prev->time);
            return s;
        }
        // Before the first key: from the key at the end of the previous cycle.
        s.p = track.GetKeyAt(static_cast<long>(L));
        // With length 100 and keys at 20 and 80, t = 10 lies between 80 of the previous cycle and
        // 20: num is 10 + 100 - 80 = 30, den is 20 + 100 - 80 = 40, and the fraction is 0.75.
        num = t + L - s.p->time;
        den = s.n->time + L - s.p->time;
    } else {
        // After the last key: on toward the first key of the next cycle.
        s.p = s.n;
        s.n = track.GetFirstDeltaKey();
        // With the same keys, t = 90 gives 10/40 = 0.25. At the seam, t = 100 here and t = 0 in
        // the branch above both give 20/40, so the motion runs on without a jump. t is not wrapped
        // here and is expected to lie within one cycle.
        num = t - static_cast<long long>(s.p->time);
        den = s.n->time + L - s.p->time;
    }
    // A track of length 0, or keys at the wrap point, leave no span: N's value.
    s.f = den > 0 ? fraction(num, den) : 1.0f;
    return s;
}

} // namespace fe_interp

// --- quaternions -------------------------------------------------------------------------------

FEQuaternion FEQuatMultiply(const FEQuaternion& k, const FEQuaternion& b) {
    // Nothing is normalised: the result is a unit quaternion only when both inputs are.
    return {k.x * b.w + k.w * b.x + k.y * b.z - k.z * b.y, k.y * b.w + k.w * b.y + k.z * b.x - k.x * b.z,
            k.z * b.w + k.w * b.z + k.x * b.y - k.y * b.x, k.w * b.w - k.x * b.x - k.y * b.y - k.z * b.z};
}

// The counterpart of FEQuatMultiply: multiplying the result by b gives c again. This holds for a
// unit b only, since the conjugate stands in for the inverse.
FEQuaternion FEQuatDifference(const FEQuaternion& c, const FEQuaternion& b) {
    return {b.w * c.x - b.x * c.w + b.y * c.z - b.z * c.y, b.w * c.y - b.y * c.w + b.z * c.x - b.x * c.z,
            b.w * c.z - b.z * c.w + b.x * c.y - b.y * c.x, b.w * c.w + b.x * c.x + b.y * c.y + b.z * c.z};
}

// --- interpolation by type ---------------------------------------------------------------------

void FELerpInteger(const s32* a, const s32* b, float f, const s32* base, s32* out) {
    *out = fe_interp::lerp_int(*a, *b, f, *base);
}

void FELerpColor(const FEColor* a, const FEColor* b, float f, const FEColor* base, FEColor* out) {
    using fe_interp::lerp_int;
    *out = FEColor(lerp_int(a->b, b->b, f, base->b), lerp_int(a->g, b->g, f, base->g),
                   lerp_int(a->r, b->r, f, base->r), lerp_int(a->a, b->a, f, base->a));
}

// f is not limited to 0..1. At f = 1 float rounding can miss b slightly, which FEInterpLinear
// avoids by passing fractions of exactly 0 and 1 to combine.
void FELerpFloat(const float* a, const float* b, float f, const float* base, float* out) {
    *out = *base + *a + (*b - *a) * f;
}

void FELerpVector2(const FEVector2* a, const FEVector2* b, float f, const FEVector2* base, FEVector2* out) {
    FELerpFloat(&a->x, &b->x, f, &base->x, &out->x);
    FELerpFloat(&a->y, &b->y, f, &base->y, &out->y);
}

void FELerpVector3(const FEVector3* a, const FEVector3* b, float f, const FEVector3* base, FEVector3* out) {
    FELerpFloat(&a->x, &b->x, f, &base->x, &out->x);
    FELerpFloat(&a->y, &b->y, f, &base->y, &out->y);
    FELerpFloat(&a->z, &b->z, f, &base->z, &out->z);
}

void FELerpQuaternion(const FEQuaternion* a, const FEQuaternion* b, float f, const FEQuaternion* base,
                      FEQuaternion* out) {
    FEQuaternion to = *b;
    float d = a->x * to.x + a->y * to.y + a->z * to.z + a->w * to.w;
    // A quaternion and its negative are the same rotation, so a negative dot product only means
    // that the blend would take the long way round.
    if (d < 0.0f) {
        to = {-to.x, -to.y, -to.z, -to.w};
        d = -d;
    }
    FEQuaternion s;
    // This branch also keeps the other one in range: near d = 1 the division by sinTheta breaks
    // down, and a dot product rounded to just above 1 would make acos return NaN.
    if (d >= 0.999f) {
        // Nearly the same rotation: a normalised linear blend.
        s = {a->x + (to.x - a->x) * f, a->y + (to.y - a->y) * f, a->z + (to.z - a->z) * f,
             a->w + (to.w - a->w) * f};
        const float inv = 1.0f / std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z + s.w * s.w);
        // Reached when the blended length is 100000 or more; the default quaternion then replaces
        // the blend.
        if (inv <= 0.00001f)
            s = FEQuaternion{};
        else
            s = {s.x * inv, s.y * inv, s.z * inv, s.w * inv};
    } else {
        const float theta = std::acos(d);
        const float sinTheta = std::sin(theta);
        // The weights end exactly on the keys: f = 0 gives wa = sinTheta and wb = 0, and f = 1 the
        // reverse. Halfway through an angle of 60 degrees each is 0.5, or about 0.577 after the
        // division.
        const float wa = std::sin((1.0f - f) * theta), wb = std::sin(f * theta);
        s = {(a->x * wa + to.x * wb) / sinTheta, (a->y * wa + to.y * wb) / sinTheta,
             (a->z * wa + to.z * wb) / sinTheta, (a->w * wa + to.w * wb) / sinTheta};
    }
    *out = FEQuatMultiply(s, *base);
}

// --- track evaluators --------------------------------------------------------------------------

void FEInterpNone(FEKeyTrack* track, long t, void* out) {
    // A key holds 16 bytes, so copying a larger paramSize would read past its value.
    if (track->paramSize > FE_KEY_VALUE_SIZE) return;
    // Beyond the track length this still gives the latest key at or before t: the end holds.
    const FEKeyNode* key = track->GetKeyAt(t);
    // GetKeyAt gives the first key not before t, so one step back finds the key in force. With
    // keys at 10 and 30, t = 20 finds 30 and goes back to 10, while t = 5 stays on 10, which has
    // no predecessor. The base key is in no list, so its Prev is null too.
    if (const FEKeyNode* prev = key->Prev(); prev && key->time > t) key = prev;
    std::memcpy(out, key->value, track->paramSize);
}

void FEInterpLinear(FEKeyTrack* track, long t, void* out) {
    using namespace fe_interp;
    if (track->paramSize > FE_KEY_VALUE_SIZE) return;
    // The span functions need at least one delta key; without any, the base value is the whole
    // result.
    if (!track->HasDeltaKeys()) {
        std::memcpy(out, track->baseKey.value, track->paramSize);
        return;
    }
    Span s;
    switch (track->GetEndMode()) {
    case FE_TRACK_HOLD:
        s = hold_span(*track, t);
        break;
    case FE_TRACK_LOOP:
        s = loop_span(*track, t);
        break;
    case FE_TRACK_PINGPONG: {
        const long L = track->length;
        // Past the length the time runs backwards: with length 100, t = 130 reads the keys at 70.
        // Beyond 200 the mirrored time is negative, and hold_span then stays on the first key.
        s = hold_span(*track, t > L ? 2 * L - t : t);
        break;
    }
    default:
        std::memcpy(out, track->baseKey.value, track->paramSize);
        return;
    }
    // lerp needs both keys, so a span without P must go to combine with N. An exact 0 or 1 needs
    // no blend either and gives the key's value without interpolation rounding.
    if (s.f == 0.0f && s.p)
        combine(*track, *s.p, out);
    else if (s.f == 1.0f || !s.p)
        combine(*track, *s.n, out);
    else
        lerp(*track, *s.p, *s.n, s.f, out);
}

void FEKeyInterp(FEKeyTrack* track, long t, void* out) {
    switch (track->interpType) {
    case FE_INTERP_STEP:
        FEInterpNone(track, t, out);
        break;
    case FE_INTERP_LINEAR:
    case FE_INTERP_MOVE_TO:
        FEInterpLinear(track, t, out);
        break;
    default:
        break; // left untouched
    }
}

void FEKeyInterpFast(FEKeyTrack* track, long t, void* out) {
    if (track->IsDone()) return;
    FEKeyInterp(track, t, out);
    // Without delta keys the result is the same at every t, so one write is enough. The bit is set
    // only after the evaluation, or the value would not be written even once.
    if (!track->HasDeltaKeys()) track->SetDone();
}
