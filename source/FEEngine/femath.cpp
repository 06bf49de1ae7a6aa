// Colour packing, quaternion matrices and matrix products of the front end.
#include "source/FEEngine/femath.h"

#include <algorithm>

namespace {
u32 clamp_channel(s32 v) {
    return static_cast<u32>(std::clamp<s32>(v, 0, 255));
}
} // namespace

FEColor::operator u32() const {
    // Clamping comes before the shifts, so a channel outside 0-255 cannot spill into its
    // neighbours: a 300, r -5, g 16, b 1 packs to 0xFF001001.
    return clamp_channel(a) << 24 | clamp_channel(r) << 16 | clamp_channel(g) << 8 | clamp_channel(b);
}

void FEMatrix4::Identify() {
    // The diagonal of a 4x4 array sits at 0, 5, 10 and 15, the multiples of 5 below 16.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void FEQuaternion::GetMatrix(FEMatrix4* out) const {
    float* m = out->m;
    // The signs suit row vectors. A quarter turn about z (z = w = 0.7071) gives m[0] = 0 and m[1]
    // = 1, so (1, 0, 0) turns into (0, 1, 0).
    m[0] = 1 - 2 * y * y - 2 * z * z;
    m[1] = 2 * x * y + 2 * w * z;
    m[2] = 2 * x * z - 2 * w * y;
    m[3] = 0;
    m[4] = 2 * x * y - 2 * w * z;
    m[5] = 1 - 2 * x * x - 2 * z * z;
    m[6] = 2 * y * z + 2 * w * x;
    m[7] = 0;
    m[8] = 2 * x * z + 2 * w * y;
    m[9] = 2 * y * z - 2 * w * x;
    m[10] = 1 - 2 * x * x - 2 * y * y;
    m[11] = 0;
    m[12] = m[13] = m[14] = 0;
    m[15] = 1;
}

void FEMultMatrix(FEMatrix4* out, const FEMatrix4* a, const FEMatrix4* b) {
    // Built in a local because out may be a or b, whose elements are still needed until the last
    // sum.
    FEMatrix4 product;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += b->m[row * 4 + k] * a->m[k * 4 + col];
            product.m[row * 4 + col] = sum;
        }
    *out = product;
}

void FEMultMatrix(FEVector3* out, const FEMatrix4* m, const FEVector3* v) {
    const float* e = m->m;
    // Copied first, since out may be v and writing out->x would spoil the y and z sums.
    const FEVector3 in = *v;
    out->x = in.x * e[0] + in.y * e[4] + in.z * e[8] + e[12];
    out->y = in.x * e[1] + in.y * e[5] + in.z * e[9] + e[13];
    out->z = in.x * e[2] + in.y * e[6] + in.z * e[10] + e[14];
}
