// Material animations: the key position by mode, the interpolated key and its texture matrix.
#include "source/gfx/materialanim.h"

#include <algorithm>
#include <cmath>

namespace {

// A key index the record holds: 0..K-1 whatever the position was.
u32 MaterialAnimIndex(float whole, u32 keys) {
    // The negated test also catches a NaN, which fails every comparison, so it gives key 0 as
    // negative positions do.
    if (!(whole > 0.0f)) return 0;
    const float last = static_cast<float>(keys - 1);
    // The range is tested in float before the cast, because converting a float too large for u32
    // is undefined. It needs at least one key: with 0, keys - 1 would wrap.
    return whole >= last ? keys - 1 : static_cast<u32>(whole);
}

float MaterialAnimLerp(float a, float b, float f) {
    return a + (b - a) * f;
}

} // namespace

MaterialAnimKey MaterialAnim::GetKey(u32 i) const {
    // Nothing checks i here, so a caller must pass an index below the key count.
    const u8* key = m_pRecord + HEADER_SIZE + KEY_SIZE * i;
    MaterialAnimKey k;
    // The pointers stand in the order of the floats in the record, so this list and the key layout
    // must change together.
    float* values[kKeyFloats] = {&k.uOffset, &k.vOffset, &k.uScale, &k.vScale, &k.a, &k.b, &k.c};
    for (u32 v = 0; v < kKeyFloats; ++v)
        *values[v] = load_be_f32(key + 4 * v);
    return k;
}

CMatrix MaterialAnim::BuildMatrix(const MaterialAnimKey& k) {
    // R = RotZ(c), then turned by -b about y and by -a about x, each in front of what is built.
    CMatrix r, turn;
    r.BuildRotZ(k.c);
    turn.BuildRot(CVector3(0.0f, 1.0f, 0.0f), -k.b);
    r.Multiply(turn, r);
    turn.BuildRot(CVector3(1.0f, 0.0f, 0.0f), -k.a);
    r.Multiply(turn, r);
    r.SetPos(CVector3(0.0f, 0.0f, 0.0f));

    CMatrix s, t, c1, c2;
    s.BuildScale(CVector3(k.uScale, k.vScale, 1.0f));
    t.BuildTrans(CVector3(k.uOffset, k.vOffset, 0.0f));
    c1.BuildTrans(CVector3(-0.5f, -0.5f, -0.5f));
    c2.BuildTrans(CVector3(0.5f, 0.5f, 0.5f));
    CMatrix m;
    // With row vectors the factors apply from left to right: offset, centre to the origin, scale,
    // turn, centre back. With uScale 2 and no offset or turn, u 0.75 becomes 0.25, then 0.5, then
    // 1.0.
    m.Multiply(t, c1);
    m.Multiply(m, s);
    m.Multiply(m, r);
    m.Multiply(m, c2);
    return m;
}

void MaterialAnim::Update(float ticks) {
    const u32 keys = m_keyCount;
    if (!m_pRecord || keys == 0) return;
    MaterialAnimRecord& record = *Record();
    // A speed of 0.5 over one tick moves the position by a quarter of a key.
    const float step = ticks * record.speed.get() * 0.5f;
    const float last = static_cast<float>(keys - 1);
    float position = record.position.get();
    if (!std::isfinite(position)) position = 0.0f;
    u32 direction = record.direction.get();

    u32 i = 0, j = 0;
    float f = 0.0f;
    auto forwardKeys = [&] {
        const float whole = std::floor(position);
        i = MaterialAnimIndex(whole, keys);
        f = position - whole;
        // Position 2.25 of five keys gives i 2, j 3 and f 0.25. A whole position needs no second
        // key, so j equals i and the blend is skipped.
        j = f != 0.0f ? std::min(i + 1, keys - 1) : i;
    };
    switch (record.mode.get()) {
    case MODE_LOOP:
        position += step;
        if (!std::isfinite(position) || position > last) position = 0.0f; // the excess is dropped
        forwardKeys();
        break;
    case MODE_PINGPONG:
        if (direction == 0) {
            position += step;
            if (!std::isfinite(position)) position = 0.0f;
            if (position > last) {
                // The overshoot is not reflected: this update shows exactly the last key, and the
                // next one starts back from it.
                position = last;
                direction = 1;
                i = j = keys - 1;
            } else {
                forwardKeys();
            }
        } else {
            position -= step;
            if (!std::isfinite(position)) position = 0.0f;
            if (position < 0.0f) {
                position = 0.0f;
                direction = 0;
                i = j = 0;
            } else {
                const float whole = std::floor(position);
                // Going backwards, the blend starts from the upper key. Position 2.25 gives i 3, j
                // 2 and f 0.75, the same mix as forwards.
                if (position != whole) {
                    j = MaterialAnimIndex(whole, keys);
                    i = std::min(j + 1, keys - 1);
                    f = static_cast<float>(i) - position;
                } else {
                    i = j = MaterialAnimIndex(whole, keys);
                }
            }
        }
        break;
    default:
        break; // key 0
    }
    // Written back before the target test, so an animation without targets still keeps its time.
    record.position = position;
    record.direction = direction;

    if (m_targets.empty()) return;
    MaterialAnimKey k = GetKey(i);
    if (i != j) {
        const MaterialAnimKey to = GetKey(j);
        k.uOffset = MaterialAnimLerp(k.uOffset, to.uOffset, f);
        k.vOffset = MaterialAnimLerp(k.vOffset, to.vOffset, f);
        k.uScale = MaterialAnimLerp(k.uScale, to.uScale, f);
        k.vScale = MaterialAnimLerp(k.vScale, to.vScale, f);
        k.a = MaterialAnimLerp(k.a, to.a, f);
        k.b = MaterialAnimLerp(k.b, to.b, f);
        k.c = MaterialAnimLerp(k.c, to.c, f);
    }
    const CMatrix m = BuildMatrix(k);
    for (void* target : m_targets)
        if (u8* out = static_cast<u8*>(target))
            for (int e = 0; e < 16; ++e)
                store_be_f32(out + 4 * e, m.m[e]);
}
