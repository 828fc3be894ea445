/*
 * Checks matrices against the same result worked out through quaternions, vectors or hand-picked
 * numbers. The parameterised tests share a fixture that rebuilds its matrix from the current case,
 * so each property is tried on the same four transforms. The other tests build their own matrices
 * and pin the conventions callers depend on: storage order, default value, clip range and fallback
 * results.
 */
#include <gtest/gtest.h>

#include "engine/math/matrix4x4.h"
#include "math_expect.h"

namespace {

using namespace Engine;
using MathTest::Near;
using MathTest::SameRotation;

::testing::AssertionResult NearMatrix(const Matrix4x4& actual, const Matrix4x4& expected,
                                      float tolerance = 1e-4f) {
  for (int i = 0; i < 16; ++i) {
    // The tolerance is absolute, so large elements get no extra slack. The first mismatch ends the
    // check, and its index is in storage order.
    if (std::fabs(actual.m[i] - expected.m[i]) > tolerance) {
      return ::testing::AssertionFailure()
             << "element " << i << ": " << actual.m[i] << " vs " << expected.m[i];
    }
  }
  return ::testing::AssertionSuccess();
}

struct TrsCase {
  Vector3 position;
  Vector3 euler;
  Vector3 scale;
};

class TrsTest : public ::testing::TestWithParam<TrsCase> {
 protected:
  Matrix4x4 Trs() const {
    const TrsCase& c = GetParam();
    return Matrix4x4::TRS(c.position, Quaternion::Euler(c.euler), c.scale);
  }
};

TEST_P(TrsTest, TransformsLikeScaleThenQuaternionThenOffset) {
  const TrsCase& c = GetParam();
  Quaternion rotation = Quaternion::Euler(c.euler);
  Matrix4x4 m = Trs();
  for (Vector3 v : {Vector3(1, 0, 0), Vector3(0.5f, -2, 3), Vector3(-1, 1, -1)}) {
    // Order matters: scale, then rotate, then offset. With position (1, 2, 3), yaw 90 and unit
    // scale, v = (1, 0, 0) turns to (0, 0, -1) and ends at (1, 2, 2).
    Vector3 expected = c.position + rotation * Vector3::Scale(c.scale, v);
    EXPECT_TRUE(Near(m.MultiplyPoint3x4(v), expected));
    EXPECT_TRUE(Near(m.MultiplyPoint(v), expected));
    // A direction has no place in space, so the position is left out of this expectation.
    EXPECT_TRUE(Near(m.MultiplyVector(v), rotation * Vector3::Scale(c.scale, v)));
  }
}

TEST_P(TrsTest, EqualsTranslateRotateScaleProduct) {
  const TrsCase& c = GetParam();
  Matrix4x4 product = Matrix4x4::Translate(c.position) *
                      Matrix4x4::Rotate(Quaternion::Euler(c.euler)) * Matrix4x4::Scale(c.scale);
  EXPECT_TRUE(NearMatrix(Trs(), product));
}

TEST_P(TrsTest, InverseTimesMatrixIsIdentity) {
  Matrix4x4 m = Trs();
  EXPECT_TRUE(NearMatrix(m.Inverse() * m, Matrix4x4::Identity()));
  EXPECT_TRUE(NearMatrix(m * m.Inverse(), Matrix4x4::Identity()));
}

TEST_P(TrsTest, DecomposesIntoPositionRotationScale) {
  const TrsCase& c = GetParam();
  Matrix4x4 m = Trs();
  EXPECT_TRUE(Near(m.GetPosition(), c.position));
  // This works because the cases use positive scales: negating two axes equals a half turn, so
  // such signs could not be told apart from rotation.
  EXPECT_TRUE(Near(m.LossyScale(), c.scale));
  EXPECT_TRUE(SameRotation(m.Rotation(), Quaternion::Euler(c.euler)));
}

INSTANTIATE_TEST_SUITE_P(Cases, TrsTest,
                         ::testing::Values(TrsCase{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
                                           TrsCase{{1, 2, 3}, {0, 90, 0}, {1, 1, 1}},
                                           TrsCase{{-4, 0, 10}, {30, -45, 60}, {2, 0.5f, 3}},
                                           TrsCase{
                                               {0.1f, -7, 2}, {-80, 170, 5}, {0.2f, 0.2f, 0.2f}}));

TEST(Matrix4x4Test, ColumnMajorLayout) {
  Matrix4x4 m = Matrix4x4::Translate({1, 2, 3});
  // Row r, column c is stored at r + 4 * c, so the translation column starts at 0 + 4 * 3 = 12.
  EXPECT_EQ(m.data()[12], 1);
  EXPECT_EQ(m.data()[13], 2);
  EXPECT_EQ(m.data()[14], 3);
  EXPECT_EQ(m(0, 3), 1);
  EXPECT_TRUE(m.GetColumn(3) == Vector4(1, 2, 3, 1));
  EXPECT_TRUE(m.GetRow(0) == Vector4(1, 0, 0, 1));
  EXPECT_TRUE(Matrix4x4() == Matrix4x4::Identity());
}

TEST(Matrix4x4Test, TransposeOfRotationIsItsInverse) {
  Matrix4x4 r = Matrix4x4::Rotate(Quaternion::Euler(20, 40, -70));
  EXPECT_TRUE(NearMatrix(r.Transpose(), r.Inverse()));
  EXPECT_NEAR(r.Determinant(), 1.0f, 1e-5f);
}

TEST(Matrix4x4Test, SingularInverseIsZero) {
  // A zero scale on y makes the determinant 0, so there is no inverse and the zero matrix is
  // returned instead.
  Matrix4x4 flat = Matrix4x4::Scale({1, 0, 1});
  EXPECT_TRUE(flat.Inverse() == Matrix4x4::Zero());
}

TEST(Matrix4x4Test, PerspectiveMapsNearAndFarToClipRange) {
  float fov = 60, aspect = 16.0f / 9.0f, z_near = 0.5f, z_far = 200;
  Matrix4x4 p = Matrix4x4::Perspective(fov, aspect, z_near, z_far);
  EXPECT_NEAR(p.MultiplyPoint({0, 0, -z_near}).z, -1.0f, 1e-5f);
  EXPECT_NEAR(p.MultiplyPoint({0, 0, -z_far}).z, 1.0f, 1e-4f);

  // A point on the top edge of the field of view lands on y = 1, the right edge on x = 1.
  float distance = 10;
  // The field of view is vertical: half of 60 degrees at distance 10 gives 10 * tan(30) = 5.77
  // upwards, and the aspect ratio widens that to 10.26 sideways.
  float half_height = distance * std::tan(fov * 0.5f * Mathf::Deg2Rad);
  Vector3 corner = p.MultiplyPoint({half_height * aspect, half_height, -distance});
  EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
  EXPECT_NEAR(corner.y, 1.0f, 1e-5f);

  EXPECT_TRUE(NearMatrix(p.Inverse() * p, Matrix4x4::Identity()));
}

TEST(Matrix4x4Test, InvalidProjectionsFallBackToIdentity) {
  EXPECT_TRUE(Matrix4x4::Perspective(0, 1, 0.1f, 10) == Matrix4x4::Identity());
  EXPECT_TRUE(Matrix4x4::Perspective(60, 0, 0.1f, 10) == Matrix4x4::Identity());
  EXPECT_TRUE(Matrix4x4::Perspective(60, 1, 5, 5) == Matrix4x4::Identity());
  EXPECT_TRUE(Matrix4x4::Ortho(1, 1, 0, 1, 0, 1) == Matrix4x4::Identity());
}

TEST(Matrix4x4Test, OrthoMapsBoxToClipCube) {
  Matrix4x4 o = Matrix4x4::Ortho(-4, 4, -2, 2, 1, 11);
  // Near and far are distances along negative z, so 1 and 11 become z = -1 and z = -11, with the
  // centre at -6.
  EXPECT_TRUE(Near(o.MultiplyPoint({-4, -2, -1}), {-1, -1, -1}));
  EXPECT_TRUE(Near(o.MultiplyPoint({4, 2, -11}), {1, 1, 1}));
  EXPECT_TRUE(Near(o.MultiplyPoint({0, 0, -6}), {0, 0, 0}));
}

TEST(Matrix4x4Test, LookAtPlacesObjectFacingTarget) {
  Vector3 from(1, 2, 3), to(4, 2, -1);
  Matrix4x4 m = Matrix4x4::LookAt(from, to, Vector3::Up());
  EXPECT_TRUE(Near(m.GetPosition(), from));
  EXPECT_TRUE(Near(m.MultiplyVector(Vector3::Forward()), (to - from).Normalized()));
  // Forward is (3, 0, -4) / 5, and Up cross Forward gives (-4, 0, -3) / 5.
  EXPECT_TRUE(Near(m.MultiplyVector(Vector3::Right()), Vector3(-4, 0, -3) / 5.0f));
}

TEST(Matrix4x4Test, MultiplyPointDividesByW) {
  Matrix4x4 m;
  // The default matrix is the identity, so this one change makes w = 2 for any point.
  m(3, 3) = 2;
  EXPECT_TRUE(Near(m.MultiplyPoint({2, 4, 6}), {1, 2, 3}));
  EXPECT_TRUE(Near(m.MultiplyPoint3x4({2, 4, 6}), {2, 4, 6}));
}

}  // namespace
