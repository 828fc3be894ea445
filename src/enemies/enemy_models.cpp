/*
 * Builds the simple meshes that enemy models are made of and gathers them into a merged hull and a
 * merged glow mesh. The shape functions return meshes around the origin, and At makes the matrix
 * that places one. A Kit stores mesh, matrix and tint for each part without merging anything until
 * HullMesh or GlowMesh is called.
 */
#include "enemies/enemy_models.h"

#include <cmath>
#include <cstdint>

#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"

namespace Game::EnemyModels {

namespace {

using Engine::Matrix4x4;
using Engine::Mesh;
using Engine::Quaternion;
using Engine::Vector2;
using Engine::Vector3;

MeshPtr AlongZ(const Mesh& upright) {
  auto turned = std::make_shared<Mesh>();
  // A quarter turn about x carries the upright y axis onto +z.
  turned->Append(upright, Matrix4x4::Rotate(Quaternion::Euler(90.0f, 0.0f, 0.0f)));
  return turned;
}

// A smooth, repeatable bump field over directions (integer hashing only).
float Bump(Vector3 dir, unsigned seed) {
  // Signed cell numbers wrap to unsigned, so negative cells hash predictably. The low 16 bits
  // divided by 65535 give a value from 0 to 1.
  auto hash = [seed](int x, int y, int z) {
    uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h ^= static_cast<uint32_t>(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
  };
  // A unit direction scaled by 2.2 falls in cells -3 to 2 on each axis, and directions in one cell
  // share a value. Direction (0, 0, 1) lands in cell (0, 0, 2).
  const Vector3 p = dir * 2.2f;
  return hash(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)),
              static_cast<int>(std::floor(p.z)));
}

}  // namespace

MeshPtr Tube(float radius, float length, int segments) {
  return AlongZ(*Mesh::Cylinder(radius, length, segments));
}

MeshPtr Ring(float radius, float thickness, int segments) {
  auto mesh = std::make_shared<Mesh>();
  // The chord is the straight side of a regular polygon. Radius 3.3 with 16 segments gives about
  // 1.29, and the extra 8 percent, about 1.39, overlaps neighbours to close the outer corners.
  const float chord = 2.0f * radius * std::sin(Engine::Mathf::PI / static_cast<float>(segments));
  const MeshPtr block = Mesh::Box({chord * 1.08f, thickness, thickness});
  for (int i = 0; i < segments; ++i) {
    const float deg = 360.0f * static_cast<float>(i) / static_cast<float>(segments);
    const Quaternion q = Quaternion::Euler(0.0f, deg, 0.0f);
    mesh->Append(*block, Matrix4x4::TRS(q * Vector3(0.0f, 0.0f, radius), q, Vector3::One()));
  }
  mesh->RecalculateBounds();
  return mesh;
}

MeshPtr Rock(float radius, unsigned seed) {
  MeshPtr mesh = Mesh::Sphere(radius, 9, 7);
  for (Vector3& p : mesh->positions) {
    const Vector3 dir = p.Normalized();
    // The factor runs from 0.72 to 1.17, so a radius of 4 puts vertices between 2.88 and 4.68 from
    // the centre.
    p = dir * (radius * (0.72f + 0.45f * Bump(dir, seed)));
  }
  mesh->RecalculateBounds();
  return mesh;
}

MeshPtr Ball(float radius, int segments, int rings) {
  return Mesh::Sphere(radius, segments, rings);
}

Matrix4x4 At(Vector3 pos, Vector3 euler, Vector3 scale) {
  return Matrix4x4::TRS(pos, Quaternion::Euler(euler), scale);
}

void Kit::Hull(const MeshPtr& mesh, const Matrix4x4& m, Engine::Color tint, bool mirror) {
  Add(mHull, mesh, m, tint, mirror);
}

void Kit::Glow(const MeshPtr& mesh, const Matrix4x4& m, Engine::Color tint, bool mirror) {
  Add(mGlow, mesh, m, tint, mirror);
}

MeshPtr Kit::HullMesh() const {
  // An empty hull gives null, which AddRenderer accepts by making no object.
  return mHull.empty() ? nullptr : Mesh::FlatShaded(*Mesh::Merge(mHull));
}

MeshPtr Kit::GlowMesh() const {
  return mGlow.empty() ? nullptr : Mesh::Merge(mGlow);
}

void Kit::Add(std::vector<Engine::MeshPart>& parts, const MeshPtr& mesh, const Matrix4x4& m,
              Engine::Color tint, bool mirror) {
  parts.push_back({mesh, m, tint});
  if (mirror) {
    // The flip is applied after the placement, so it reflects the placed part across x = 0: one at
    // x 2.25 gets a twin at -2.25.
    parts.push_back({mesh, Matrix4x4::Scale({-1.0f, 1.0f, 1.0f}) * m, tint});
  }
}

}  // namespace Game::EnemyModels
