#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math/bounds.h"
#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Engine {

struct Mesh;

// One part of a merged mesh: a source mesh placed by `transform`, its vertex
// colours multiplied by `tint`.
struct MeshPart {
  std::shared_ptr<const Mesh> mesh;
  Matrix4x4 transform;
  Color tint = Color::White();
};

// A point of a sweep path: where the cross-section sits, which way is up
// for it (need not be exactly perpendicular to the path) and its scale.
struct SplinePoint {
  Vector3 position;
  Vector3 up = Vector3::Up();
  float scale = 1.0f;
};

// Triangle mesh in object space. Triangles are front-facing when their
// corners run clockwise seen from the front, which makes the face normal
// Cross(b - a, c - a). Normals, uvs and colours are optional (empty, or one
// per position). The renderer uploads the mesh on first use and again after
// `Touch()`.
struct Mesh {
  std::string name;
  std::vector<Vector3> positions;
  std::vector<Vector3> normals;
  std::vector<Vector2> uvs;
  std::vector<Color32> colors;
  std::vector<uint32_t> indices;
  Bounds bounds;
  uint32_t revision = 1;

  void Touch() { revision++; }
  size_t VertexCount() const { return positions.size(); }
  size_t TriangleCount() const { return indices.size() / 3; }
  // Attribute sizes agree, indices are whole triangles and in range.
  bool IsValid() const;
  void RecalculateBounds();
  // Smooth normals: area-weighted face normals summed per vertex.
  void RecalculateNormals();
  // Appends `other` placed by `transform`; a mirroring transform keeps the
  // triangles front-facing. Missing attributes get defaults (up normal, zero
  // uv, white) when the two meshes differ.
  void Append(const Mesh& other, const Matrix4x4& transform, Color tint = Color::White());
  // Keeps every triangle's front on the side `outward` says, seen from `center`.
  void OrientFaces(Vector3 center, bool outward);
  // Turns every triangle around: reversed index order, negated normals.
  void Flip();

  // Procedural meshes, centred on the origin unless stated otherwise.
  static std::shared_ptr<Mesh> Box(Vector3 size = Vector3::One());
  static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
  // Upright along y, height centred on the origin.
  static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24,
                                        bool caps = true);
  // Base at y = -height / 2, apex at +height / 2.
  static std::shared_ptr<Mesh> Cone(float radius = 0.5f, float height = 1.0f, int segments = 24,
                                    bool cap = true);
  // Total height includes the two hemispheres (clamped to at least 2 * radius).
  static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 24,
                                       int rings = 8);
  // A convex solid from its corners and faces (corner index loops in any winding); every
  // face is turned to point away from the centroid. Flat-shaded.
  static std::shared_ptr<Mesh> Convex(const std::vector<Vector3>& points,
                                      const std::vector<std::vector<int>>& faces);
  // A box tapering along z from a back section (width, height) at z0 to a front section at z1;
  // y0 and y1 lift the sections' centres. A zero front size makes a point.
  static std::shared_ptr<Mesh> Frustum(float z0, float z1, Vector2 back, Vector2 front,
                                       float y0 = 0.0f, float y1 = 0.0f);
  // A flat plate from a convex outline in the xz plane (x, z pairs), `thickness` thick in y.
  static std::shared_ptr<Mesh> Plate(std::initializer_list<Vector2> outline, float thickness);
  // A sphere around +z with a round opening of `hole_radius` at the -z pole; `inward` puts the
  // fronts and normals inside. Vertex colours alternate between `a` and `b` in blocks of two
  // rings by two segments.
  static std::shared_ptr<Mesh> OpenSphere(float radius, float hole_radius, bool inward, Color a,
                                          Color b, int segments = 28, int rings = 18);
  // A flat ring in the xz plane facing +y, seen from both sides.
  static std::shared_ptr<Mesh> Annulus(float inner, float outer, int segments);
  // In the xz plane facing +y.
  static std::shared_ptr<Mesh> Plane(Vector2 size = {10.0f, 10.0f}, int subdivisions = 1);
  // In the xy plane facing -z (towards a camera looking along +z).
  static std::shared_ptr<Mesh> Quad(Vector2 size = {1.0f, 1.0f});
  // Sweeps a closed 2D cross-section (x along the path's right, y along its
  // up) along `path`. `inward` makes the inside the front (tunnels). u runs
  // around the section, v along the path in units of `uv_length`.
  static std::shared_ptr<Mesh> ExtrudeAlongSpline(std::span<const Vector2> cross_section,
                                                  std::span<const SplinePoint> path,
                                                  bool inward = false, float uv_length = 1.0f);
  // A grid in the xz plane of `columns` x `rows` vertices covering `size`,
  // centred on the origin; height(x, z) takes local coordinates.
  static std::shared_ptr<Mesh> HeightField(Vector2 size, int columns, int rows,
                                           const std::function<float(float x, float z)>& height);
  // Heights row by row (row = z index); a wrong count gives a flat field.
  static std::shared_ptr<Mesh> HeightField(Vector2 size, int columns, int rows,
                                           std::span<const float> heights);
  static std::shared_ptr<Mesh> Merge(std::span<const MeshPart> parts);
  // Every triangle gets its own corners and its face normal (low-poly look).
  static std::shared_ptr<Mesh> FlatShaded(const Mesh& source);
  // `source` cut into pieces by a grid of `cell` x `cell` squares in the xz plane: each
  // triangle goes to the square holding its centre, with the vertices it uses, so that a
  // renderer per piece lets what is out of view be skipped. Empty squares give no piece.
  static std::vector<std::shared_ptr<Mesh>> SplitXZ(const Mesh& source, float cell);
};

// Catmull-Rom curve through `controls`, `subdivisions` points per span
// (positions, up vectors and scales interpolated).
std::vector<SplinePoint> CatmullRomPath(std::span<const SplinePoint> controls, int subdivisions);

}  // namespace Engine
