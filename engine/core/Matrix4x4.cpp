/*
 * Builds, combines and inverts 4x4 transforms and applies them to vectors. The factories write
 * either through r(row, col) or straight into the column-major array, where m[12] to m[14] hold
 * the translation. In a product A * B, B acts first, so chains read from right to left.
 * determinant and inverse share Adjugate, which works in double and is narrowed to float only at
 * the end. The member functions return new values and leave their operands alone.
 */
#include "engine/core/Matrix4x4.h"

#include <cmath>

namespace engine {

Matrix4x4 Matrix4x4::Translate(const Vector3& v) {
    Matrix4x4 r = identity();
    r.m[12] = v.x;
    r.m[13] = v.y;
    r.m[14] = v.z;
    return r;
}

// q must have unit length, since it is not normalised here and any other length gives a matrix
// that is not a pure rotation. A quarter turn about y, (0, 0.7071, 0, 0.7071), gives r(0, 2) = 1,
// r(2, 0) = -1 and r(0, 0) = r(2, 2) = 0, so +z lands on +x.
Matrix4x4 Matrix4x4::Rotate(const Quaternion& q) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix4x4 r = identity();
    r(0, 0) = 1 - 2 * (y * y + z * z);
    r(0, 1) = 2 * (x * y - w * z);
    r(0, 2) = 2 * (x * z + w * y);
    r(1, 0) = 2 * (x * y + w * z);
    r(1, 1) = 1 - 2 * (x * x + z * z);
    r(1, 2) = 2 * (y * z - w * x);
    r(2, 0) = 2 * (x * z - w * y);
    r(2, 1) = 2 * (y * z + w * x);
    r(2, 2) = 1 - 2 * (x * x + y * y);
    return r;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& s) {
    Matrix4x4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    // r starts as all zeros here, not as identity, so without this the w of every transformed
    // point would be 0.
    r.m[15] = 1;
    return r;
}

Matrix4x4 Matrix4x4::TRS(const Vector3& pos, const Quaternion& q, const Vector3& s) {
    Matrix4x4 r = Rotate(q);
    // Multiplying column c by its scale factor equals rotation * scale without a full matrix
    // product. Scaling rows instead would apply the scale after the rotation.
    for (int row = 0; row < 3; ++row) {
        r(row, 0) *= s.x;
        r(row, 1) *= s.y;
        r(row, 2) *= s.z;
    }
    r.m[12] = pos.x;
    r.m[13] = pos.y;
    r.m[14] = pos.z;
    return r;
}

// The -1 in the bottom row makes clip w equal to -z, so points in front of the camera get a
// positive w. With zNear 1 and zFar 3, r(2, 2) is -2 and r(2, 3) is -3: z = -1 gives -1 / 1 = -1,
// and z = -3 gives 3 / 3 = 1. aspect must not be 0 and the two planes must differ, as both end up
// in divisors.
Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
    Matrix4x4 r;
    float f = 1.0f / std::tan(fovDeg * 0.017453292519943295f * 0.5f);
    float depth = zNear - zFar;
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    r(2, 2) = (zFar + zNear) / depth;
    r(2, 3) = 2.0f * zFar * zNear / depth;
    r(3, 2) = -1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 r = identity();
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    // The minus sign turns view depth along -z into increasing clip depth. With planes at 1 and 3,
    // z = -1 maps to 1 - 2 = -1 and z = -3 to 3 - 2 = 1.
    r(2, 2) = -2.0f / (zFar - zNear);
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

Matrix4x4 Matrix4x4::WorldToCamera(const Vector3& position, const Quaternion& rotation) {
    // The inverse pose brings world points into camera space with +z ahead, and the flip on the
    // left then acts last. For an unrotated camera at (0, 0, -10), the world origin goes to z = 10
    // and then to -10.
    return Scale({1, 1, -1}) * TRS(position, rotation, Vector3::one()).inverse();
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += (*this)(row, k) * o(k, c);
            r(row, c) = s;
        }
    return r;
}

Vector4 Matrix4x4::operator*(const Vector4& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    Vector4 r = *this * Vector4(p, 1.0f);
    // a point on the camera plane has no projection; keep it finite
    float w = r.w != 0 ? 1.0f / r.w : 0.0f;
    return {r.x * w, r.y * w, r.z * w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

namespace {
// Cofactor expansion in double: TRS chains of a scene stay well-conditioned, and double keeps
// the singularity test meaningful for small scales.
void Adjugate(const float* a, double* inv, double& det) {
    // The s values are 2x2 minors of columns 0 and 1, the c values those of columns 2 and 3. Index
    // 0 to 5 stands for the row pairs 01, 02, 03, 12, 13, 23, so s0 and c5 use complementary rows,
    // as do s1 and c4, and so on. One cast per product is enough to do the multiplication in
    // double.
    double s0 = double(a[0]) * a[5] - double(a[4]) * a[1];
    double s1 = double(a[0]) * a[6] - double(a[4]) * a[2];
    double s2 = double(a[0]) * a[7] - double(a[4]) * a[3];
    double s3 = double(a[1]) * a[6] - double(a[5]) * a[2];
    double s4 = double(a[1]) * a[7] - double(a[5]) * a[3];
    double s5 = double(a[2]) * a[7] - double(a[6]) * a[3];
    double c5 = double(a[10]) * a[15] - double(a[14]) * a[11];
    double c4 = double(a[9]) * a[15] - double(a[13]) * a[11];
    double c3 = double(a[9]) * a[14] - double(a[13]) * a[10];
    double c2 = double(a[8]) * a[15] - double(a[12]) * a[11];
    double c1 = double(a[8]) * a[14] - double(a[12]) * a[10];
    double c0 = double(a[8]) * a[13] - double(a[12]) * a[9];
    det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // These cofactors are already transposed, so dividing them by det gives the inverse in the
    // same column-major layout.
    inv[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
    inv[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
    inv[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
    inv[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
    inv[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
    inv[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
    inv[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
    inv[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;
    inv[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
    inv[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
    inv[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
    inv[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
    inv[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
    inv[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
    inv[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
    inv[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;
}
} // namespace

float Matrix4x4::determinant() const {
    double inv[16], det;
    Adjugate(m, inv, det);
    return static_cast<float>(det);
}

Matrix4x4 Matrix4x4::inverse() const {
    double inv[16], det;
    Adjugate(m, inv, det);
    // Only a determinant of exactly 0 counts as singular, so a uniform scale of 1e-5, with a
    // determinant near 1e-15, is still inverted. The isfinite test catches infinities and NaN
    // coming from the input.
    if (det == 0 || !std::isfinite(det)) return zero();
    Matrix4x4 r;
    double k = 1.0 / det;
    for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] * k);
    return r;
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) r(c, row) = (*this)(row, c);
    return r;
}

// Only the directions of the y and z columns are used, and LookRotation rebuilds x from them. A
// mirrored x axis therefore leaves no mark: scales (-1, 1, 1) and (1, 1, 1) give the same
// rotation.
Quaternion Matrix4x4::rotation() const {
    Vector3 up(m[4], m[5], m[6]);
    Vector3 fwd(m[8], m[9], m[10]);
    return Quaternion::LookRotation(fwd, up);
}

// Lengths carry no sign, so a negative scale comes back positive.
Vector3 Matrix4x4::lossyScale() const {
    return {Vector3(m[0], m[1], m[2]).magnitude(), Vector3(m[4], m[5], m[6]).magnitude(),
            Vector3(m[8], m[9], m[10]).magnitude()};
}

} // namespace engine
