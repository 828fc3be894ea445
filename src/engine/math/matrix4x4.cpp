/*
 * Builds and applies 4x4 transforms for column vectors: the matrix stands left of the vector,
 * columns 0 to 2 hold the axes and column 3 the translation. TRS builds on Rotate, LookAt on TRS,
 * and the matrix product on the matrix-vector product, while glm computes the inverse and
 * determinant. Translate, Scale and Ortho set only some entries and rely on the default
 * constructor giving the identity.
 */
#include "engine/math/matrix4x4.h"

#include <cstring>

#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

namespace Engine {

namespace {

// A raw copy that relies on both types holding sixteen contiguous floats. FromGlm copies back in
// the same order, so Inverse keeps the element layout.
glm::mat4 ToGlm(const Matrix4x4& matrix) {
  glm::mat4 result;
  std::memcpy(&result[0][0], matrix.m, sizeof(matrix.m));
  return result;
}

Matrix4x4 FromGlm(const glm::mat4& matrix) {
  Matrix4x4 result;
  std::memcpy(result.m, &matrix[0][0], sizeof(result.m));
  return result;
}

}  // namespace

Matrix4x4 Matrix4x4::Zero() {
  Matrix4x4 result;
  for (float& value : result.m)
    value = 0.0f;
  return result;
}

Vector4 Matrix4x4::GetColumn(int column) const {
  return {(*this)(0, column), (*this)(1, column), (*this)(2, column), (*this)(3, column)};
}

Vector4 Matrix4x4::GetRow(int row) const {
  return {(*this)(row, 0), (*this)(row, 1), (*this)(row, 2), (*this)(row, 3)};
}

void Matrix4x4::SetColumn(int column, Vector4 v) {
  for (int row = 0; row < 4; ++row)
    (*this)(row, column) = v[row];
}

void Matrix4x4::SetRow(int row, Vector4 v) {
  for (int column = 0; column < 4; ++column)
    (*this)(row, column) = v[column];
}

// Rebuilt from the forward and up columns alone; column 0 is not read, so mirroring along x does
// not show in the result.
Quaternion Matrix4x4::Rotation() const {
  return Quaternion::LookRotation(GetColumn(2).ToVector3(), GetColumn(1).ToVector3());
}

// Column lengths are never negative, so a scale of -2 reads back as 2.
Vector3 Matrix4x4::LossyScale() const {
  return {GetColumn(0).ToVector3().Magnitude(), GetColumn(1).ToVector3().Magnitude(),
          GetColumn(2).ToVector3().Magnitude()};
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale) {
  Matrix4x4 result = Rotate(rotation);
  // Scaling the columns, not the rows, makes scale act before rotation, with translation last.
  // Without rotation, scale 2 and position x 10 take a point at x 1 to 12.
  for (int row = 0; row < 3; ++row) {
    result(row, 0) *= scale.x;
    result(row, 1) *= scale.y;
    result(row, 2) *= scale.z;
  }
  result.SetColumn(3, Vector4(position, 1.0f));
  return result;
}

Matrix4x4 Matrix4x4::Translate(Vector3 offset) {
  Matrix4x4 result;
  result.SetColumn(3, Vector4(offset, 1.0f));
  return result;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion rotation) {
  // Normalising keeps a quaternion of other than unit length from adding scale to the axes.
  Quaternion q = rotation.Normalized();
  Matrix4x4 result;
  result.SetColumn(0, Vector4(q * Vector3::Right(), 0.0f));
  result.SetColumn(1, Vector4(q * Vector3::Up(), 0.0f));
  result.SetColumn(2, Vector4(q * Vector3::Forward(), 0.0f));
  return result;
}

Matrix4x4 Matrix4x4::Scale(Vector3 scale) {
  Matrix4x4 result;
  result(0, 0) = scale.x;
  result(1, 1) = scale.y;
  result(2, 2) = scale.z;
  return result;
}

Matrix4x4 Matrix4x4::Perspective(float fov_degrees, float aspect, float z_near, float z_far) {
  // The negated comparisons also reject NaN, which a plain range check would let through.
  if (!(fov_degrees > 0.0f && fov_degrees < 180.0f) || !(aspect > 0.0f) || z_near == z_far) {
    return Identity();
  }
  float focal = 1.0f / std::tan(fov_degrees * Mathf::Deg2Rad * 0.5f);
  // Visible points have negative z, and depth maps to -1 at the near plane and 1 at the far one.
  // With near 1 and far 3 the two entries are -2 and -3, so z -3 gives 3, divided by w 3 to make
  // 1.
  float depth = z_near - z_far;
  Matrix4x4 result = Zero();
  result(0, 0) = focal / aspect;
  result(1, 1) = focal;
  result(2, 2) = (z_far + z_near) / depth;
  result(2, 3) = 2.0f * z_far * z_near / depth;
  // Puts -z into w, so the later divide by w shrinks distant things.
  result(3, 2) = -1.0f;
  return result;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float z_near,
                           float z_far) {
  // Only empty ranges are refused; swapped limits flip the axis. For left 0 and right 10, scale
  // 0.2 and offset -1 take x 0 to -1 and x 10 to 1.
  if (left == right || bottom == top || z_near == z_far)
    return Identity();
  Matrix4x4 result;
  result(0, 0) = 2.0f / (right - left);
  result(1, 1) = 2.0f / (top - bottom);
  result(2, 2) = -2.0f / (z_far - z_near);
  result(0, 3) = -(right + left) / (right - left);
  result(1, 3) = -(top + bottom) / (top - bottom);
  result(2, 3) = -(z_far + z_near) / (z_far - z_near);
  return result;
}

Matrix4x4 Matrix4x4::LookAt(Vector3 from, Vector3 to, Vector3 up) {
  // This is the pose of an object at from facing to, not a view matrix, which would be its
  // inverse.
  return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::One());
}

Matrix4x4 Matrix4x4::Inverse() const {
  float determinant = Determinant();
  // A singular matrix gives all zeros, which callers can test for. The check is for exactly zero,
  // so nearly singular matrices are still inverted.
  if (determinant == 0.0f || !std::isfinite(determinant))
    return Zero();
  return FromGlm(glm::inverse(ToGlm(*this)));
}

Matrix4x4 Matrix4x4::Transpose() const {
  Matrix4x4 result;
  for (int row = 0; row < 4; ++row)
    result.SetColumn(row, GetRow(row));
  return result;
}

float Matrix4x4::Determinant() const {
  return glm::determinant(ToGlm(*this));
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 point) const {
  Vector4 result = *this * Vector4(point, 1.0f);
  // With w 0 there is no finite point, so the undivided coordinates are returned.
  if (result.w == 0.0f)
    return result.ToVector3();
  return result.ToVector3() / result.w;
}

// Skips the divide by w, so it matches MultiplyPoint only while the bottom row is 0, 0, 0, 1; use
// that one for projections.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 point) const {
  return MultiplyVector(point) + GetPosition();
}

// Leaves out column 3, so directions are rotated and scaled but not moved.
Vector3 Matrix4x4::MultiplyVector(Vector3 vector) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * vector.x + a(0, 1) * vector.y + a(0, 2) * vector.z,
          a(1, 0) * vector.x + a(1, 1) * vector.y + a(1, 2) * vector.z,
          a(2, 0) * vector.x + a(2, 1) * vector.y + a(2, 2) * vector.z};
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 result;
  // Each column of b is transformed by a, so in a * b the transform b acts first.
  for (int column = 0; column < 4; ++column)
    result.SetColumn(column, a * b.GetColumn(column));
  return result;
}

Vector4 operator*(const Matrix4x4& a, Vector4 v) {
  return {Vector4::Dot(a.GetRow(0), v), Vector4::Dot(a.GetRow(1), v), Vector4::Dot(a.GetRow(2), v),
          Vector4::Dot(a.GetRow(3), v)};
}

// Exact comparison without tolerance: a matrix holding NaN is not equal even to itself.
bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
  for (int i = 0; i < 16; ++i) {
    if (a.m[i] != b.m[i])
      return false;
  }
  return true;
}

}  // namespace Engine
