// CMatrix: builders, products, inverses and conversions.

#include "lib/system/vmath.h"

#include <cmath>

// Constant-initialised, so both identities are valid even before dynamic initialisation runs.
const CMatrix CMatrix::_Mat_Data = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
// Unlike _Mat_Data this identity is writable; InitClass sets it again from the constant.
CMatrix CMatrix::_Mat_Unit = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
bool CMatrix::s_ClassInit = false;
// Scratch matrix shared by every Rotate call, so two threads must not run Rotate at the same time.
CMatrix CMatrix::s_TempMat = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

namespace {
struct MatrixClassInit {
    MatrixClassInit() {
        // Rotate makes the same check, because a static constructor in another source may call it
        // before this object is constructed.
        if (!CMatrix::s_ClassInit) CMatrix::InitClass();
    }
} s_matrixClassInit;
} // namespace

void CMatrix::InitClass() {
    _Mat_Unit = _Mat_Data;
    s_ClassInit = true;
}

CMatrix& CMatrix::GetSlot(unsigned n) {
    // Slot 0 is reset to the identity on each call, which discards whatever was stored through an
    // earlier reference. Other numbers return the matrix as it stands.
    if (n == 0) *this = _Mat_Data;
    return *this;
}

void CMatrix::BuildScale(float s) {
    *this = _Mat_Data;
    m[0] = m[5] = m[10] = s;
}

void CMatrix::BuildScale(const CVector3& v) {
    *this = _Mat_Data;
    m[0] = v.x;
    m[5] = v.y;
    m[10] = v.z;
}

// Axis-angle rotation with t = 1 - cos. The axis must have unit length, as it is not normalised
// here; another length would add scale and shear. With axis (0, 0, 1) and a quarter turn, m[1] = 1
// and m[4] = -1, so +x turns to +y, the same as BuildRotZ.
void CMatrix::BuildRot(const CVector3& axis, float angle) {
    float s, co;
    // The angle passes through whole units of 2^24 per turn, so it is slightly quantised before
    // the sine and cosine are taken.
    MathSinCos(MathAngleToUnits(angle), &s, &co);
    const float a = axis.x, b = axis.y, c = axis.z;
    const float t = 1.0f - co;
    m[0] = t * a * a + co;
    m[1] = t * a * b + s * c;
    m[2] = t * a * c - s * b;
    m[3] = 0.0f;
    m[4] = t * a * b - s * c;
    m[5] = t * b * b + co;
    m[6] = t * b * c + s * a;
    m[7] = 0.0f;
    m[8] = t * a * c + s * b;
    m[9] = t * b * c - s * a;
    m[10] = t * c * c + co;
    m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

void CMatrix::BuildRotX(float angle) {
    float s, c;
    MathSinCos(MathAngleToUnits(angle), &s, &c);
    *this = _Mat_Data;
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
}

void CMatrix::BuildRotY(float angle) {
    float s, c;
    MathSinCos(MathAngleToUnits(angle), &s, &c);
    *this = _Mat_Data;
    m[0] = c;
    m[2] = -s;
    m[8] = s;
    m[10] = c;
}

void CMatrix::BuildRotZ(float angle) {
    float s, c;
    MathSinCos(MathAngleToUnits(angle), &s, &c);
    *this = _Mat_Data;
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
}

// Points are row vectors multiplied from the left, so the translation lives in the fourth row,
// m[12] to m[14].
void CMatrix::BuildTrans(const CVector3& v) {
    *this = _Mat_Data;
    m[12] = v.x;
    m[13] = v.y;
    m[14] = v.z;
}

// Moves by v before the existing transform: v is first turned and scaled by the upper 3x3 part.
// With a scale of 2, v.x = 1 shifts m[12] by 2, whereas Translate would shift it by 1.
void CMatrix::PreTranslate(const CVector3& v) {
    m[12] += v.x * m[0] + v.y * m[4] + v.z * m[8];
    m[13] += v.x * m[1] + v.y * m[5] + v.z * m[9];
    m[14] += v.x * m[2] + v.y * m[6] + v.z * m[10];
}

void CMatrix::Translate(const CVector3& v) {
    m[12] += v.x;
    m[13] += v.y;
    m[14] += v.z;
}

void CMatrix::Rotate(const CVector3& axis, float angle) {
    if (!s_ClassInit) InitClass();
    const CMatrix self = *this;
    s_TempMat.BuildRot(axis, angle);
    // The new rotation is the right-hand factor, so it acts after the existing transform and also
    // turns the translation row about the origin.
    Multiply(self, s_TempMat);
}

// Depth maps to -1 at nearZ and +1 at farZ after division by w = z / nearZ. For nearZ = 1 and farZ
// = 3, m[10] = 2 and m[14] = -3: z = 1 gives -1 / 1 and z = 3 gives 3 / 3. sx and sy are the half
// extents of the view per unit of depth. They and nearZ must be non-zero, and farZ must differ
// from nearZ.
void CMatrix::Perspective(float sx, float sy, float nearZ, float farZ) {
    *this = _Mat_Data;
    const float k = 1.0f / (nearZ * (farZ - nearZ));
    m[0] = 1.0f / (sx * nearZ);
    m[5] = 1.0f / (sy * nearZ);
    m[10] = (farZ + nearZ) * k;
    m[11] = 1.0f / nearZ;
    m[14] = nearZ * (-2.0f * farZ) * k;
    m[15] = 0.0f;
}

void CMatrix::Orthographic(float w, float h, float nearZ, float farZ) {
    *this = _Mat_Data;
    const float k = 1.0f / (farZ - nearZ);
    m[0] = 1.0f / w;
    m[5] = 1.0f / h;
    m[10] = 2.0f * k;
    m[14] = (farZ + nearZ) * k;
    m[15] = 0.0f;
}

// Valid for a rotation plus translation only: the transpose of the upper 3x3 part equals its
// inverse when its rows are orthonormal. Scaled or sheared matrices need Inverse. The result is
// built in a local, so src may be this matrix.
void CMatrix::FastInverse(const CMatrix& src) {
    const float* a = src.m;
    CMatrix r;
    r.m[0] = a[0];
    r.m[1] = a[4];
    r.m[2] = a[8];
    r.m[3] = 0.0f;
    r.m[4] = a[1];
    r.m[5] = a[5];
    r.m[6] = a[9];
    r.m[7] = 0.0f;
    r.m[8] = a[2];
    r.m[9] = a[6];
    r.m[10] = a[10];
    r.m[11] = 0.0f;
    const float px = a[12], py = a[13], pz = a[14];
    // The inverse translation is the old one negated and carried through the transposed rotation.
    r.m[12] = -(px * a[0] + py * a[1] + pz * a[2]);
    r.m[13] = -(px * a[4] + py * a[5] + pz * a[6]);
    r.m[14] = -(px * a[8] + py * a[9] + pz * a[10]);
    r.m[15] = 1.0f;
    *this = r;
}

// Divides the cofactors by the determinant, so scale and shear are handled as well. The fourth
// column of src is taken to be (0, 0, 0, 1) and is not read. A caller gets no sign that a singular
// matrix was refused.
void CMatrix::Inverse(const CMatrix& src) {
    const float* a = src.m;
    // The determinant's six products, split by sign so that the relative size of the result can be
    // judged against the magnitude of its terms.
    const float products[6] = {a[0] * a[5] * a[10], a[1] * a[6] * a[8],   a[2] * a[4] * a[9],
                               -a[2] * a[5] * a[8], -a[1] * a[4] * a[10], -a[0] * a[6] * a[9]};
    float pos = 0.0f, neg = 0.0f;
    for (float p : products) {
        if (p >= 0.0f)
            pos += p;
        else
            neg += p;
    }
    const float det = pos + neg;
    // pos - neg is the sum of the terms' magnitudes, which makes the test independent of scale: a
    // uniform scale of 0.001 has a determinant near 1e-9 but a ratio of 1, and is inverted.
    // Testing det == 0 first also avoids 0 / 0 when all products are zero.
    if (det == 0.0f || std::fabs(det / (pos - neg)) < 1e-15f) return; // singular: leave this as it was

    CMatrix r;
    r.m[0] = (a[5] * a[10] - a[6] * a[9]) / det;
    r.m[1] = (a[2] * a[9] - a[1] * a[10]) / det;
    r.m[2] = (a[1] * a[6] - a[2] * a[5]) / det;
    r.m[3] = 0.0f;
    r.m[4] = (a[6] * a[8] - a[4] * a[10]) / det;
    r.m[5] = (a[0] * a[10] - a[2] * a[8]) / det;
    r.m[6] = (a[2] * a[4] - a[0] * a[6]) / det;
    r.m[7] = 0.0f;
    r.m[8] = (a[4] * a[9] - a[5] * a[8]) / det;
    r.m[9] = (a[1] * a[8] - a[0] * a[9]) / det;
    r.m[10] = (a[0] * a[5] - a[1] * a[4]) / det;
    r.m[11] = 0.0f;
    const float px = a[12], py = a[13], pz = a[14];
    r.m[12] = -(px * r.m[0] + py * r.m[4] + pz * r.m[8]);
    r.m[13] = -(px * r.m[1] + py * r.m[5] + pz * r.m[9]);
    r.m[14] = -(px * r.m[2] + py * r.m[6] + pz * r.m[10]);
    r.m[15] = 1.0f;
    *this = r;
}

namespace {
// Divides the row by its length unless the length is 0.
void NormalizeRow(float* row) {
    const float len = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    if (len != 0.0f) {
        row[0] /= len;
        row[1] /= len;
        row[2] /= len;
    }
}
float DotRows(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

// Gram-Schmidt in row order: row 0 keeps its direction, row 1 loses its part along row 0, and row
// 2 loses its parts along both. Each row must be normalised before the next uses it, because the
// projections assume unit length. The fourth column and the translation stay as they are.
void CMatrix::Orthonormalize() {
    float* r0 = &m[0];
    float* r1 = &m[4];
    float* r2 = &m[8];
    NormalizeRow(r0);

    const float d10 = DotRows(r1, r0);
    for (int i = 0; i < 3; ++i)
        r1[i] -= r0[i] * d10;
    NormalizeRow(r1);

    const float d20 = DotRows(r2, r0);
    const float d21 = DotRows(r2, r1);
    for (int i = 0; i < 3; ++i)
        r2[i] = r2[i] - r0[i] * d20 - r1[i] * d21;
    NormalizeRow(r2);
}

void CMatrix::ToEulerXYZ(float& a, float& b, float& c) const {
    if (m[2] >= 1.0f) {
        a = 1.5707964f;
        b = std::atan2(m[4], m[5]);
        c = 0.0f;
    } else if (m[2] <= -1.0f) {
        a = -1.5707964f;
        b = -std::atan2(m[4], m[5]);
        c = 0.0f;
    } else {
        a = std::asin(-m[6]);
        b = std::atan2(-m[2], m[10]);
        c = std::atan2(m[1], m[0]);
    }
}

// Negates the first row and swaps the second and third, in the first three columns. Each step
// flips the handedness, so together they preserve it. The translation row is not converted.
void CMatrix::WexToKVTFL() {
    m[0] = -m[0];
    m[1] = -m[1];
    m[2] = -m[2];
    for (int i = 0; i < 3; ++i) {
        const float t = m[4 + i];
        m[4 + i] = m[8 + i];
        m[8 + i] = t;
    }
}

// With row vectors the product applies a first, then b. Building it in a local lets either
// argument be this matrix.
void CMatrix::Multiply(const CMatrix& a, const CMatrix& b) {
    CMatrix r;
    for (int i = 0; i < 4; ++i) {
        const float* ar = &a.m[4 * i];
        for (int j = 0; j < 4; ++j)
            r.m[4 * i + j] = ar[0] * b.m[j] + ar[1] * b.m[4 + j] + ar[2] * b.m[8 + j] + ar[3] * b.m[12 + j];
    }
    *this = r;
}

// The fourth column is ignored: no w is computed and no division takes place, so a Perspective
// matrix does not give projected coordinates here.
CVector3 CMatrix::TransformPoint(const CVector3& p) const {
    return CVector3(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                    p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                    p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

// Leaves out the translation row, as suits directions and offsets.
CVector3 CMatrix::TransformVector(const CVector3& v) const {
    return CVector3(v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                    v.x * m[2] + v.y * m[6] + v.z * m[10]);
}
