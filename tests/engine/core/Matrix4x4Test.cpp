/*
 * Checks Matrix4x4 construction, composition, inversion and the camera projections by sending
 * known points through the matrices. Points are columns on the right of the matrix, so in a
 * product the right factor acts first. View space looks along -z, and the projections map near to
 * -1 and far to 1.
 */
#include <gtest/gtest.h>

#include "VectorExpect.h"
#include "engine/core/Matrix4x4.h"

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

namespace {

// The index in a failure message counts down the columns, so element 13 is row 1, column 3.
void ExpectMatNear(const Matrix4x4& got, const Matrix4x4& want, float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tol) << "element " << i;
}

TEST(Matrix4x4, TrsAppliesScaleThenRotationThenTranslation) {
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    // (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0, -2) and moved by (1, 2, 3) to (1, 2, 1).
    // MultiplyVector below leaves the move out.
    ExpectVecNear(m.MultiplyPoint({1, 0, 0}), {1, 2, 1});
    ExpectVecNear(m.MultiplyPoint3x4({0, 0, 1}), {3, 2, 3});
    ExpectVecNear(m.MultiplyVector({1, 0, 0}), {0, 0, -2});
    EXPECT_EQ(m.GetPosition(), Vector3(1, 2, 3));
    ExpectVecNear(m.lossyScale(), {2, 2, 2});
    EXPECT_LT(Quaternion::Angle(m.rotation(), Quaternion::Euler(0, 90, 0)), 0.01f);
    // column-major storage: translation sits in elements 12..14
    EXPECT_FLOAT_EQ(m.m[12], 1);
    EXPECT_FLOAT_EQ(m(1, 3), 2);
}

TEST(Matrix4x4, MultiplyComposesRightToLeft) {
    Matrix4x4 t = Matrix4x4::Translate({5, 0, 0});
    Matrix4x4 r = Matrix4x4::Rotate(Quaternion::Euler(0, 0, 90));
    // t * r turns the point to (0, 1, 0) and then moves it; r * t moves it to (6, 0, 0) first and
    // then turns it to (0, 6, 0).
    ExpectVecNear((t * r).MultiplyPoint({1, 0, 0}), {5, 1, 0});
    ExpectVecNear((r * t).MultiplyPoint({1, 0, 0}), {0, 6, 0});
    ExpectMatNear(Matrix4x4::identity() * t, t);
    Matrix4x4 a = Matrix4x4::FromColumns({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
    Matrix4x4 ab = a * a.transpose();
    // (A Aᵀ)(0,0) = 1² + 5² + 9² + 13²
    EXPECT_FLOAT_EQ(ab(0, 0), 276);
    EXPECT_FLOAT_EQ(ab(1, 0), 1 * 2 + 5 * 6 + 9 * 10 + 13 * 14);
}

TEST(Matrix4x4, InverseAndDeterminant) {
    ExpectMatNear(Matrix4x4::Translate({1, 2, 3}).inverse(), Matrix4x4::Translate({-1, -2, -3}));
    ExpectMatNear(Matrix4x4::Scale({2, 4, 8}).inverse(), Matrix4x4::Scale({0.5f, 0.25f, 0.125f}));
    EXPECT_FLOAT_EQ(Matrix4x4::Scale({2, 3, 4}).determinant(), 24);
    Matrix4x4 m = Matrix4x4::TRS({3, -1, 7}, Quaternion::Euler(30, 60, 10), {1, 2, 0.5f});
    ExpectMatNear(m.inverse() * m, Matrix4x4::identity(), 1e-5f);
    ExpectMatNear(m * m.inverse(), Matrix4x4::identity(), 1e-5f);
    Matrix4x4 p = Matrix4x4::Perspective(60, 1.5f, 0.3f, 100);
    ExpectMatNear(p.inverse() * p, Matrix4x4::identity(), 1e-4f);
    // A matrix without an inverse yields the zero matrix instead of infinities or NaN, so callers
    // can test for it.
    EXPECT_EQ(Matrix4x4::Scale({1, 0, 1}).inverse(), Matrix4x4::zero());
    EXPECT_EQ(Matrix4x4::zero().inverse(), Matrix4x4::zero());
}

TEST(Matrix4x4, PerspectiveMapsDepthRangeToClipSpace) {
    // fov 90 gives a focal length of 1; aspect 2 halves x.
    Matrix4x4 p = Matrix4x4::Perspective(90, 2, 1, 3);
    EXPECT_NEAR(p(0, 0), 0.5f, 1e-6f);
    EXPECT_NEAR(p(1, 1), 1, 1e-6f);
    // With near 1 and far 3 these are -(3 + 1) / (3 - 1) = -2 and -2 * 3 * 1 / (3 - 1) = -3. At z
    // = -3 the clip depth is 6 - 3 = 3 and w is 3, so the divide in MultiplyPoint gives 1.
    EXPECT_NEAR(p(2, 2), -2, 1e-6f);
    EXPECT_NEAR(p(2, 3), -3, 1e-6f);
    EXPECT_FLOAT_EQ(p(3, 2), -1);
    ExpectVecNear(p.MultiplyPoint({0, 0, -1}), {0, 0, -1});
    ExpectVecNear(p.MultiplyPoint({0, 0, -3}), {0, 0, 1});
    ExpectVecNear(p.MultiplyPoint({2, 1, -2}), {0.5f, 0.5f, 0.5f});
}

TEST(Matrix4x4, CameraViewAndOrtho) {
    // A camera ten units behind the origin looking along +z sees it ten units ahead (-z in view space).
    Matrix4x4 view = Matrix4x4::WorldToCamera({0, 0, -10}, Quaternion::identity());
    ExpectVecNear(view.MultiplyPoint({0, 0, 0}), {0, 0, -10});
    ExpectVecNear(view.MultiplyPoint({1, 2, 0}), {1, 2, -10});
    // Turned to look along +x, a point to its right (world -z) is at view +x.
    Matrix4x4 turned = Matrix4x4::WorldToCamera({0, 0, 0}, Quaternion::Euler(0, 90, 0));
    ExpectVecNear(turned.MultiplyPoint({0, 0, -4}), {4, 0, 0});
    ExpectVecNear(turned.MultiplyPoint({4, 0, 0}), {0, 0, -4});

    Matrix4x4 o = Matrix4x4::Ortho(0, 100, 0, 50, -1, 1);
    ExpectVecNear(o.MultiplyPoint({100, 50, 0}), {1, 1, 0});
    ExpectVecNear(o.MultiplyPoint({0, 0, 0}), {-1, -1, 0});
    // Depth is flipped here as well: z = -1 lies one unit ahead, on the far plane, and maps to 1.
    ExpectVecNear(o.MultiplyPoint({50, 25, -1}), {0, 0, 1});
}

} // namespace
