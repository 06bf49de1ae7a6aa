// Matrix helpers: single-precision arithmetic, as the console computes them.

#include "platform/gx/mtx.h"

#include <cmath>
#include <cstring>

// The reciprocals are taken unchecked, so r and l, t and b, and f and n must differ.
void C_MTXOrtho(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f) {
    std::memset(m, 0, sizeof(Mtx44));
    f32 w = 1.0f / (r - l), h = 1.0f / (t - b), d = 1.0f / (f - n);
    m[0][0] = 2.0f * w;
    m[0][3] = -(r + l) * w;
    m[1][1] = 2.0f * h;
    m[1][3] = -(t + b) * h;
    // View space looks down negative z: with n = 1 and f = 11, d is 0.1, so z = -1 gives 0.1 - 1.1
    // = -1 and z = -11 gives 1.1 - 1.1 = 0.
    m[2][2] = -1.0f * d;
    m[2][3] = -f * d;
    m[3][3] = 1.0f;
}

void C_MTXFrustum(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f) {
    std::memset(m, 0, sizeof(Mtx44));
    f32 w = 1.0f / (r - l), h = 1.0f / (t - b), d = 1.0f / (f - n);
    m[0][0] = 2.0f * n * w;
    m[0][2] = (r + l) * w;
    m[1][1] = 2.0f * n * h;
    m[1][2] = (t + b) * h;
    m[2][2] = -n * d;
    m[2][3] = -(f * n) * d;
    // Makes clip w equal to -z, so the later division by w shrinks distant points; at z = -n, clip
    // z is -n and w is n, giving depth -1.
    m[3][2] = -1.0f;
}

void C_MTXPerspective(Mtx44 m, f32 fovY, f32 aspect, f32 n, f32 f) {
    std::memset(m, 0, sizeof(Mtx44));
    // Half the field of view, in radians: 90 degrees gives 45, a cotangent of 1, and with aspect 2
    // an x scale of 0.5.
    f32 angle = fovY * 0.5f * 0.017453292f;
    f32 cot = 1.0f / std::tan(angle);
    f32 d = 1.0f / (f - n);
    m[0][0] = cot / aspect;
    m[1][1] = cot;
    m[2][2] = -n * d;
    m[2][3] = -(f * n) * d;
    m[3][2] = -1.0f;
}

void PSMTXIdentity(Mtx m) {
    std::memset(m, 0, sizeof(Mtx));
    m[0][0] = m[1][1] = m[2][2] = 1.0f;
}

void PSMTXCopy(const Mtx src, Mtx dst) {
    // memmove also tolerates matrices that partly overlap.
    if (src != dst) std::memmove(dst, src, sizeof(Mtx));
}

void PSMTXTrans(Mtx m, f32 x, f32 y, f32 z) {
    PSMTXIdentity(m);
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
}

void PSMTXScale(Mtx m, f32 x, f32 y, f32 z) {
    std::memset(m, 0, sizeof(Mtx));
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
}

void PSMTXConcat(const Mtx a, const Mtx b, Mtx ab) {
    // Built aside because `ab` may be `a` or `b`, whose elements later rows still read.
    Mtx t;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            f32 v = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
            // The unstored fourth row of `b` counts as 0 0 0 1, so a's translation enters column 3
            // alone: moving by 5 after scaling by 2 keeps 5, while the reverse order gives 10.
            if (c == 3) v += a[r][3];
            t[r][c] = v;
        }
    }
    std::memcpy(ab, t, sizeof(Mtx));
}

u32 PSMTXInverse(const Mtx src, Mtx inv) {
    const f32(*m)[4] = src;
    f32 det = m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1] -
              m[2][0] * m[1][1] * m[0][2] - m[1][0] * m[0][1] * m[2][2] - m[0][0] * m[2][1] * m[1][2];
    // Only an exact zero is refused; a nearly singular matrix still yields very large elements.
    if (det == 0.0f) return 0;
    f32 d = 1.0f / det;
    Mtx t;
    // Cofactors of the 3x3 part, already transposed, over the determinant.
    t[0][0] = (m[1][1] * m[2][2] - m[2][1] * m[1][2]) * d;
    t[0][1] = -(m[0][1] * m[2][2] - m[2][1] * m[0][2]) * d;
    t[0][2] = (m[0][1] * m[1][2] - m[1][1] * m[0][2]) * d;
    t[1][0] = -(m[1][0] * m[2][2] - m[2][0] * m[1][2]) * d;
    t[1][1] = (m[0][0] * m[2][2] - m[2][0] * m[0][2]) * d;
    t[1][2] = -(m[0][0] * m[1][2] - m[1][0] * m[0][2]) * d;
    t[2][0] = (m[1][0] * m[2][1] - m[2][0] * m[1][1]) * d;
    t[2][1] = -(m[0][0] * m[2][1] - m[2][0] * m[0][1]) * d;
    t[2][2] = (m[0][0] * m[1][1] - m[1][0] * m[0][1]) * d;
    // Needs the finished 3x3 inverse, since the new translation is minus that inverse times the
    // old one: scale 2 with offset 6 becomes scale 0.5 with offset -3.
    for (int r = 0; r < 3; ++r)
        t[r][3] = -(t[r][0] * m[0][3] + t[r][1] * m[1][3] + t[r][2] * m[2][3]);
    std::memcpy(inv, t, sizeof(Mtx));
    return 1;
}

void PSMTXMultVec(const Mtx m, const Vec* src, Vec* dst) {
    // Copied first so that `dst` may be `src`; otherwise the new x would feed into y and z.
    Vec v = *src;
    dst->x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3];
    dst->y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3];
    dst->z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3];
}
