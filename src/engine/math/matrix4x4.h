#pragma once

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace Engine {

// 4x4 float matrix, column-major: element (row, column) is m[column * 4 + row], so data() can be
// uploaded to GL with transpose = false. Vectors are columns: M * v, and A * B applies B first.
// A default-constructed matrix is the identity.
struct Matrix4x4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static constexpr Matrix4x4 Identity() { return {}; }
  static Matrix4x4 Zero();

  // Row and column indices are taken modulo 4.
  constexpr float operator()(int row, int column) const { return m[Index(row, column)]; }
  constexpr float& operator()(int row, int column) { return m[Index(row, column)]; }
  const float* data() const { return m; }
  float* data() { return m; }

  Vector4 GetColumn(int column) const;
  Vector4 GetRow(int row) const;
  void SetColumn(int column, Vector4 v);
  void SetRow(int row, Vector4 v);
  // Translation part (last column).
  Vector3 GetPosition() const { return GetColumn(3).ToVector3(); }
  // Rotation of a TRS matrix (from its forward and up columns).
  Quaternion Rotation() const;
  // Lengths of the first three columns: the scale of a TRS matrix without shear.
  Vector3 LossyScale() const;

  // Translation * Rotation * Scale.
  static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
  static Matrix4x4 Translate(Vector3 offset);
  static Matrix4x4 Rotate(Quaternion rotation);
  static Matrix4x4 Scale(Vector3 scale);
  // OpenGL-style projection: expects a view space looking down -z (right-handed) and maps
  // z = -near to -1 and z = -far to +1 in clip space (w = -z). An engine camera looks down +z, so
  // its world-to-view matrix must be followed by a z flip (Scale(1, 1, -1)) before this
  // projection. fov_degrees is vertical. Invalid arguments (fov outside (0, 180), aspect <= 0,
  // near == far) give the identity.
  static Matrix4x4 Perspective(float fov_degrees, float aspect, float z_near, float z_far);
  // OpenGL-style orthographic projection (same view convention as Perspective). A degenerate box
  // gives the identity.
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float z_near,
                         float z_far);
  // Object-to-world matrix of an object at from looking at to (not a view matrix): equal to
  // TRS(from, Quaternion::LookRotation(to - from, up), One).
  static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up);

  // Zero matrix for a singular input.
  Matrix4x4 Inverse() const;
  Matrix4x4 Transpose() const;
  float Determinant() const;

  // Full transform with perspective divide (w of 0 leaves the result undivided).
  Vector3 MultiplyPoint(Vector3 point) const;
  // Affine transform, ignores the last row.
  Vector3 MultiplyPoint3x4(Vector3 point) const;
  // Upper 3x3 only: directions, no translation.
  Vector3 MultiplyVector(Vector3 vector) const;

 private:
  static constexpr int Index(int row, int column) { return (column & 3) * 4 + (row & 3); }
};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
Vector4 operator*(const Matrix4x4& a, Vector4 v);
// Exact element-wise comparison.
bool operator==(const Matrix4x4& a, const Matrix4x4& b);

}  // namespace Engine
