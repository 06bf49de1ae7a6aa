#pragma once
// The engine's matrix and the graphics library's hold the same sixteen floats in the same order
// (row-major, row vectors, translation in row 3); these copy one into the other.

#include "lib/prism/prism_types.h"
#include "lib/system/vmath.h"

inline MATRIX4 ToMatrix4(const CMatrix& m) {
    MATRIX4 out;
    for (int i = 0; i < 16; ++i)
        out.m[i / 4][i % 4] = m.m[i];
    return out;
}

inline CMatrix FromMatrix4(const MATRIX4& m) {
    CMatrix out;
    for (int i = 0; i < 16; ++i)
        out.m[i] = m.m[i / 4][i % 4];
    return out;
}
