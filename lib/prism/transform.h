#pragma once
// Prism::Transform, the graphics library's 4 x 4 matrix: builders from scale, quaternion and
// translation, products in both orders, transposition, the inverse of a rigid transform, point
// transformation and the extraction of a quaternion and translation.
//
// A Transform is a MATRIX4 (16 floats, row-major, row vectors, translation in row 3) and nothing
// more: it converts to `const MATRIX4*` freely and may be copied byte for byte. It is not
// initialised on construction; call a Build... function first. Quaternions are used as given
// (never normalised here). Any thread; no shared state.

#include "lib/prism/prism_types.h"

// out = a x b. out may be a or b (the product is formed in a temporary).
void MultMatrix(const MATRIX4* a, const MATRIX4* b, MATRIX4* out);

namespace Prism {

class Transform : public MATRIX4 {
public:
    void BuildIdentity();
    void BuildMatrix(const MATRIX4* src);
    // Diagonal (sx, sy, sz, sw), 0 elsewhere.
    void BuildScale(float sx, float sy, float sz, float sw);
    // Rotation of q in rows 0 to 2 (column 3 zero); row 3 = all four components of t.
    void BuildQuatTrans(const COORD4* q, const COORD4* t);
    // Rotation of q; row 3 = (tx, ty, tz, 1).
    void BuildQT(float qx, float qy, float qz, float qw, float tx, float ty, float tz);
    // Rotation of q with rows 0, 1, 2 scaled by sx, sy, sz; row 3 = (tx, ty, tz, 1).
    void BuildSQT(float sx, float sy, float sz, float qx, float qy, float qz, float qw, float tx, float ty,
                  float tz);

    void PostMult(const Transform& t);    // this = this x t
    void PreMult(const Transform& t);     // this = t x this
    void AppendMatrix(const MATRIX4* m);  // this = this x m
    void PrependMatrix(const MATRIX4* m); // this = m x this
    // this = this x T, T the identity with row 3 = (x, y, z, 1).
    void AppendTranslate(float x, float y, float z);
    // this = BuildQuatTrans(q, t) x this.
    void PrependQuatTrans(const COORD4* q, const COORD4* t);

    void Transpose();
    // dst = transpose of src; src and dst may be the same object.
    static void Transpose(const Transform& src, Transform& dst);
    // Inverse of a rigid transform in place: the upper 3 x 3 transposed, the translation rotated
    // back and negated; column 3 unchanged.
    void OrthoInverse();

    // out = (in.x, in.y, in.z, 1) x this, x, y and z only (no division by w). in may be out.
    void TransformPoint(const COORD3& in, COORD3& out) const;
    // out = in x this, all four components. in may be out.
    void TransformPoint(const COORD4& in, COORD4& out) const;

    // Quaternion of the rotation in rows 0 to 2, and t = row 3 (all four components).
    void ExtractQuatTrans(COORD4* q, COORD4* t) const;
};
static_assert(sizeof(Transform) == 64);

} // namespace Prism
