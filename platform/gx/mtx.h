#pragma once
// Matrix helpers of the graphics interface: plain single-precision maths on the host. `Mtx` is a 3x4
// matrix in the graphics processor's column-vector form (row r gives output r, column 3 is the
// translation); `Mtx44` a 4x4 projection. Any thread; no state. Every function accepts the same
// matrix as input and output unless noted.

#include "platform/types.h"

extern "C++" {

typedef f32 Mtx[3][4];
typedef f32 Mtx44[4][4];
typedef f32 Mtx33[3][3];
typedef f32 (*MtxPtr)[4];

struct Vec {
    f32 x, y, z;
};

// Projections. Orthographic maps (l..r, t..b) to -1..1 and depth n..f to -1..0 (hardware clip
// space); perspective takes the vertical field of view in degrees.
void C_MTXOrtho(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f);
void C_MTXPerspective(Mtx44 m, f32 fovY, f32 aspect, f32 n, f32 f);
void C_MTXFrustum(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f);

void PSMTXIdentity(Mtx m);
void PSMTXCopy(const Mtx src, Mtx dst);
void PSMTXTrans(Mtx m, f32 x, f32 y, f32 z);
void PSMTXScale(Mtx m, f32 x, f32 y, f32 z);
void PSMTXConcat(const Mtx a, const Mtx b, Mtx ab); // ab = a x b (b applied first)
// Inverse of the affine matrix; returns 0 and leaves `inv` unchanged when it is singular.
u32 PSMTXInverse(const Mtx src, Mtx inv);
void PSMTXMultVec(const Mtx m, const Vec* src, Vec* dst); // dst = m x (src, 1)

} // extern "C++"
