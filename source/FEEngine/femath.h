#pragma once
// The values front-end tracks animate and the maths that places objects.
//
// Parameter types (the type of a field and of a key track) and their sizes, `FEKeyTypeSize`:
//   0 unused (4), 1 s32 (4), 2 float (4), 3 FEVector2 (8), 4 FEVector3 (12), 5 FEQuaternion (16),
//   6 FEColor (16).
// Colours hold blue, green, red and alpha as full 32-bit integers, so animation may leave 0-255 in
// between; only packing to 0xAARRGGBB clamps. Matrices are 16 floats, row-major, used with row
// vectors (a point is (x, y, z, 1) times the matrix), translation in elements 12-14.
// Plain values; any thread.

#include "platform/types.h"

enum FEParamType : s32 {
    FE_PARAM_UNUSED = 0,
    FE_PARAM_INTEGER = 1,
    FE_PARAM_FLOAT = 2,
    FE_PARAM_VECTOR2 = 3,
    FE_PARAM_VECTOR3 = 4,
    FE_PARAM_QUATERNION = 5,
    FE_PARAM_COLOR = 6,
};
constexpr int FE_NUM_PARAM_TYPES = 7;
inline constexpr s32 FEKeyTypeSize[FE_NUM_PARAM_TYPES] = {4, 4, 4, 8, 12, 16, 16};

// The fields a track can drive, by their position in an object kind's field list.
enum FEKeyTrack_Indices : s32 {
    FE_TRACK_COLOR = 0,
    FE_TRACK_PIVOT = 1,
    FE_TRACK_POSITION = 2,
    FE_TRACK_ROTATION = 3,
    FE_TRACK_SIZE = 4,
    FE_TRACK_UPPER_LEFT = 5,
    FE_TRACK_LOWER_RIGHT = 6,
    FE_TRACK_TOP_LEFT = 7, // "Frame Number" in an animated image
    FE_TRACK_FRAME_NUMBER = 7,
    FE_TRACK_TOP_RIGHT = 8,
    FE_TRACK_BOTTOM_RIGHT = 9,
    FE_TRACK_BOTTOM_LEFT = 10,
};
constexpr int FE_NUM_TRACK_INDICES = 11;
// Word offset in the data block of the field each track index drives.
inline constexpr s32 FETrackOffsets[FE_NUM_TRACK_INDICES] = {0, 4, 7, 10, 14, 17, 19, 21, 25, 29, 33};

struct FEColor {
    s32 b = 0, g = 0, r = 0, a = 0;

    FEColor() = default;
    constexpr FEColor(s32 blue, s32 green, s32 red, s32 alpha) : b(blue), g(green), r(red), a(alpha) {}
    // From 0xAARRGGBB.
    constexpr explicit FEColor(u32 packed)
        : b(packed & 0xFF), g((packed >> 8) & 0xFF), r((packed >> 16) & 0xFF), a(packed >> 24) {}
    // 0xAARRGGBB, each channel clamped to 0-255.
    operator u32() const;
    // Channel-wise difference, not clamped (wrapping at 32 bits).
    FEColor operator-(const FEColor& other) const {
        return {sub(b, other.b), sub(g, other.g), sub(r, other.r), sub(a, other.a)};
    }
    bool operator==(const FEColor&) const = default;

private:
    static constexpr s32 sub(s32 x, s32 y) { return static_cast<s32>(static_cast<u32>(x) - static_cast<u32>(y)); }
};

struct FEVector2 {
    float x = 0, y = 0;
    bool operator==(const FEVector2&) const = default;
};

struct FEVector3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const FEVector3&) const = default;
};

struct FEMatrix4 {
    float m[16] = {};

    void Identify();
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
};

struct FEQuaternion {
    float x = 0, y = 0, z = 0, w = 1;

    // The rotation matrix of the quaternion as stored (not normalised first), zero translation.
    void GetMatrix(FEMatrix4* out) const;
    bool operator==(const FEQuaternion&) const = default;
};

static_assert(sizeof(FEColor) == 16 && sizeof(FEVector2) == 8 && sizeof(FEVector3) == 12 &&
              sizeof(FEQuaternion) == 16 && sizeof(FEMatrix4) == 64);

// out = b x a: a row vector is transformed by b first, then by a. out may be a or b.
void FEMultMatrix(FEMatrix4* out, const FEMatrix4* a, const FEMatrix4* b);
// out = (v, 1) x m. out may be v.
void FEMultMatrix(FEVector3* out, const FEMatrix4* m, const FEVector3* v);
