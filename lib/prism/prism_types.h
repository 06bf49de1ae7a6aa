#pragma once
// Plain value types of the graphics library, shared by every Prism header: points, quaternions and
// the raw 4 x 4 matrix. No constructors, no virtual operations: they are laid out exactly as their
// fields and may sit inside records and arrays.
//
// MATRIX4 is row-major (element [r][c] at float index 4r + c) for row vectors multiplied from the
// left (p' = p x M); the translation is row 3. A quaternion is a COORD4 (x, y, z, w).

struct COORD2 {
    float x, y;
};
static_assert(sizeof(COORD2) == 8);

struct COORD3 {
    float x, y, z;
};
static_assert(sizeof(COORD3) == 12);

struct COORD4 {
    float x, y, z, w;
};
static_assert(sizeof(COORD4) == 16);

struct MATRIX4 {
    float m[4][4];
};
static_assert(sizeof(MATRIX4) == 64);

namespace Prism {
// A colour as the graphics library hands it to the hardware: one word, red in the top byte, then
// green, blue and alpha.
typedef unsigned int Colour;
} // namespace Prism
