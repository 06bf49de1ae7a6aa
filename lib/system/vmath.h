#pragma once
// The engine's geometry types: CVector3, CVector2, CMatrix, CQuaternion, CPlane, CLine2, CLine3.
//
// Conventions every user relies on:
// - Vectors are row vectors multiplied on the left: v' = v x M. CMatrix::Multiply(A, B) is A x B,
//   the transform that applies A first, then B.
// - A matrix's rows are its local axes and its position: row 0 right (local x), row 1 front
//   (local y), row 2 up (local z), row 3 position. The world's up axis is z; the ground is x-y.
// - Angles are radians; positive rotations are right-handed. The rotation builders quantise their
//   angle to 2^24 units per turn before taking the sine and cosine (MathSinCos).
// - CQuaternion stores w, x, y, z in that order; GetMatrix of (cos(a/2), sin(a/2) axis) turns row
//   vectors by -a about the axis, the opposite sense to BuildRot(axis, a).
//
// Everything is single precision, callable from any thread; nothing here locks. The only shared
// state is CMatrix's identity (`_Mat_Unit`) and its scratch matrix (`s_TempMat`, used by Rotate):
// rotating matrices on two threads at once is not supported, as on the console.
// Singular or degenerate inputs never trap: Inverse leaves its destination as it was for a
// singular matrix, Orthonormalize keeps rows of length 0, CQuaternion::Normalize keeps a
// quaternion of length 0, a degenerate CLine3 projects to its start.

#include <cstdint>

class CMatrix;
class CLine3;

// One 16-byte vector: x, y, z, then w. Constructors set w to 1; copying and every operation read
// and write x, y and z only.
class CVector3 {
public:
    float x, y, z, w;

    CVector3() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    CVector3(float ax, float ay, float az) : x(ax), y(ay), z(az), w(1.0f) {}
    CVector3(const CVector3& o) : x(o.x), y(o.y), z(o.z), w(1.0f) {}
    CVector3& operator=(const CVector3& o) {
        x = o.x;
        y = o.y;
        z = o.z;
        return *this;
    }

    void Set(float ax, float ay, float az) {
        x = ax;
        y = ay;
        z = az;
    }

    float Dot(const CVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    CVector3 Cross(const CVector3& o) const {
        return CVector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const;
    // Scales to unit length and returns the old length; a vector of length 0 stays as it is.
    float Normalize();

    float Distance(const CVector3& o) const;
    float DistanceSquared(const CVector3& o) const;
    float DistanceXY(const CVector3& o) const;        // z ignored
    float DistanceSquaredXY(const CVector3& o) const; // z ignored

    void RotateAboutX(float angle); // exact angle (not quantised)
    void RotateAboutZ(float angle);

    // Keeps this unit direction inside the cone of half-angle acos(cosLimit) around the unit
    // direction `reference`. When it has to be moved, `reference` is left scaled by
    // sin(beta - alpha) / sin(beta) as a side effect.
    void Constrain(CVector3& reference, float cosLimit);

    CVector3 operator+(const CVector3& o) const { return CVector3(x + o.x, y + o.y, z + o.z); }
    CVector3 operator-(const CVector3& o) const { return CVector3(x - o.x, y - o.y, z - o.z); }
    CVector3 operator-() const { return CVector3(-x, -y, -z); }
    CVector3 operator*(float s) const { return CVector3(x * s, y * s, z * s); }
    CVector3 operator/(float s) const { return CVector3(x / s, y / s, z / s); }
    CVector3& operator+=(const CVector3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    CVector3& operator-=(const CVector3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    CVector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const CVector3& o) const { return x == o.x && y == o.y && z == o.z; }
};
static_assert(sizeof(CVector3) == 16);

inline CVector3 operator*(float s, const CVector3& v) {
    return v * s;
}

class CVector2 {
public:
    float x, y;

    CVector2() : x(0.0f), y(0.0f) {}
    CVector2(float ax, float ay) : x(ax), y(ay) {}

    float Dot(const CVector2& o) const { return x * o.x + y * o.y; }
    // The z of the 3-D cross product: x * o.y - y * o.x.
    float Cross(const CVector2& o) const { return x * o.y - y * o.x; }
    CVector2 operator+(const CVector2& o) const { return CVector2(x + o.x, y + o.y); }
    CVector2 operator-(const CVector2& o) const { return CVector2(x - o.x, y - o.y); }
    CVector2 operator*(float s) const { return CVector2(x * s, y * s); }
    bool operator==(const CVector2& o) const { return x == o.x && y == o.y; }
};
static_assert(sizeof(CVector2) == 8);

// 2^24 angle units per turn. Turns a radian angle into units (truncated towards zero, saturating).
int MathAngleToUnits(float radians);
// Sine and cosine of an angle in units, with the C library's single-precision functions.
void MathSinCos(int units, float* sine, float* cosine);
// Start-up hook of the angle functions; there is no table, so it does nothing.
void MathLLAngleInit();

// Sixteen floats m[0] .. m[15], row-major (m[0..3] is row 0). An ordinary transform has
// m[3] = m[7] = m[11] = 0 and m[15] = 1. Builders overwrite all sixteen elements unless their
// comment says otherwise.
class CMatrix {
public:
    float m[16];

    static const CMatrix _Mat_Data; // the identity as initialised data
    static CMatrix _Mat_Unit;       // the shared identity, copied from _Mat_Data by InitClass
    static bool s_ClassInit;        // set once InitClass has run
    static CMatrix s_TempMat;       // scratch matrix of Rotate

    static void InitClass();

    // n = 0 sets the identity; any other n leaves the matrix unchanged.
    CMatrix& GetSlot(unsigned n);

    void BuildScale(float s);
    void BuildScale(const CVector3& v);
    // Rotation about a unit axis; the angle is quantised (MathAngleToUnits).
    void BuildRot(const CVector3& axis, float angle);
    void BuildRotX(float angle);
    void BuildRotY(float angle);
    void BuildRotZ(float angle);
    void BuildTrans(const CVector3& v);

    // Write x, y, z of one row; the fourth column is not touched.
    void SetRight(const CVector3& v) { SetRow(0, v); }
    void SetFront(const CVector3& v) { SetRow(1, v); }
    void SetUp(const CVector3& v) { SetRow(2, v); }
    void SetPos(const CVector3& v) { SetRow(3, v); }
    CVector3 GetRight() const { return GetRow(0); }
    CVector3 GetFront() const { return GetRow(1); }
    CVector3 GetUp() const { return GetRow(2); }
    CVector3 GetPos() const { return GetRow(3); }

    // position += v.x right + v.y front + v.z up (a move in the matrix's own axes).
    void PreTranslate(const CVector3& v);
    // position += v (a move in world axes).
    void Translate(const CVector3& v);
    // this = this x BuildRot(axis, angle): a rotation about the world origin, position included.
    void Rotate(const CVector3& axis, float angle);

    // Projection mapping view-space z from near to far onto -1 .. 1 with w = z.
    void Perspective(float sx, float sy, float nearZ, float farZ);
    void Orthographic(float w, float h, float nearZ, float farZ);

    // Inverse of a rotation plus translation (the transposed 3 x 3 and the position rotated back).
    void FastInverse(const CMatrix& src);
    // General inverse of an affine matrix; a singular source leaves this matrix unchanged.
    void Inverse(const CMatrix& src);
    // Gram-Schmidt on rows 0, 1, 2 in that order; rows of length 0 are kept; position unchanged.
    void Orthonormalize();
    void ToEulerXYZ(float& a, float& b, float& c) const;
    // Turns a matrix from the exporting tool chain's axes into the engine's: negates row 0 and
    // swaps rows 1 and 2 (x, y, z of each); the position does not change.
    void WexToKVTFL();

    // this = a x b. Any of the three may be the same object.
    void Multiply(const CMatrix& a, const CMatrix& b);

    // p x M with the position (a point) and without it (a direction).
    CVector3 TransformPoint(const CVector3& p) const;
    CVector3 TransformVector(const CVector3& v) const;

private:
    void SetRow(int r, const CVector3& v) {
        m[4 * r] = v.x;
        m[4 * r + 1] = v.y;
        m[4 * r + 2] = v.z;
    }
    CVector3 GetRow(int r) const { return CVector3(m[4 * r], m[4 * r + 1], m[4 * r + 2]); }
};
static_assert(sizeof(CMatrix) == 64);

// Quaternion stored w, x, y, z.
class CQuaternion {
public:
    float w, x, y, z;

    void Set(float ax, float ay, float az, float aw) {
        w = aw;
        x = ax;
        y = ay;
        z = az;
    }
    // Divides by the length; a quaternion of length 0 stays as it is.
    void Normalize();
    void GetMatrix(CMatrix& out) const;
    void SetFromMatrix(const CMatrix& m);
    void SetFromEuler(float p, float q, float r);
    // Spherical blend along the short arc: b at t = 0, a (or -a) at t = 1; not normalised.
    void Slerp(CQuaternion a, CQuaternion b, float t);
    // this = this (x) q, the Hamilton product with this on the left.
    void Multiply(CQuaternion q);
    // out = v x GetMatrix() (x, y, z only). out may be v.
    void Rotate(CVector3& out, const CVector3& v) const;
    float Dot(const CQuaternion& o) const { return w * o.w + x * o.x + y * o.y + z * o.z; }
};
static_assert(sizeof(CQuaternion) == 16);

// The points p with normal . p = d.
class CPlane {
public:
    CVector3 normal;
    float d;

    CPlane() : d(0.0f) {}
    CPlane(const CVector3& n, float dist) : normal(n), d(dist) {}

    // Moves the plane by M; exact for rotations and translations.
    void Transform(const CMatrix& M);
    // Where `line` crosses the plane: t along the line; true when 0 <= t <= 1, and then the point
    // is written when `point` is not null. Fills the line's length cache.
    bool GetIntersection(const CLine3& line, float& t, CVector3* point) const;
};
static_assert(sizeof(CPlane) == 20);

class CLine2 {
public:
    float startX, startY, endX, endY;

    CLine2() : startX(0.0f), startY(0.0f), endX(0.0f), endY(0.0f) {}
    CLine2(const CVector2& s, const CVector2& e) : startX(s.x), startY(s.y), endX(e.x), endY(e.y) {}

    CVector2 Start() const { return CVector2(startX, startY); }
    CVector2 End() const { return CVector2(endX, endY); }
    // True when the segments cross; a positive tolerance rejects crossings near either segment's
    // ends, a negative one accepts crossings slightly beyond them. Parallel segments never cross.
    bool Intersect(const CLine2& other, float tolerance, CVector2* point) const;
    // Squared distance from p to the nearest point of the segment, written to `closest` if given.
    float GetClosestPointSquared(const CVector2& p, CVector2* closest) const;
    bool IsDegenerate() const { return endX == startX && endY == startY; }
};
static_assert(sizeof(CLine2) == 16);

// A segment with cached length and squared length; the caches are computed on first use (also by
// the const queries) and invalidated by Set.
class CLine3 {
public:
    CVector3 start;
    CVector3 end;
    CVector3 delta; // end - start

    CLine3() { Set(CVector3(), CVector3()); }
    CLine3(const CVector3& s, const CVector3& e) { Set(s, e); }

    void Set(const CVector3& s, const CVector3& e);
    float GetLength() const;
    float GetLengthSquared() const;
    // The squared length is below 1e-12.
    bool IsDegenerate() const;
    // Projection of p on the infinite line (t not clamped); a degenerate line gives its start and
    // t = 0.5.
    void GetProjection(const CVector3& p, CVector3& point, float& t) const;
    // Parameters s (this segment) and t (other), both in [0, 1], of a closest pair of points, and
    // the squared distance between them when `distanceSquared` is not null.
    void GetSquaredDistanceBetweenSegments(const CLine3& other, float& s, float& t,
                                           float* distanceSquared) const;

private:
    mutable float m_length;
    mutable float m_lengthSquared;
    mutable int m_lengthValid;
    mutable int m_lengthSquaredValid;
};
static_assert(sizeof(CLine3) == 64);
