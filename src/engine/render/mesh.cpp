/*
 * Builds triangle meshes for primitives, extrusions and height fields, and reworks existing meshes
 * by merging, reshading or splitting them. Vertices live in parallel arrays, where entry i of
 * positions, normals, uvs and colours belongs to vertex i, and indices join them in threes. A
 * triangle (a, b, c) faces along Cross(b - a, c - a), and the grid, ring and cap helpers order
 * their corners by that rule. Winding and stored normals are separate data, so code that turns a
 * surface around has to change both. Bounds are computed after the vertices are in place.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "engine/core/log.h"
#include "engine/math/mathf.h"

namespace Engine {
namespace {

constexpr Color32 kWhite32{255, 255, 255, 255};

uint32_t Index(size_t i) {
  return static_cast<uint32_t>(i);
}

// Quads of a vertex grid stored row by row from `base`. The front of a cell
// faces Cross(row step, column step); `flip` turns every cell around.
void AddGridIndices(Mesh& mesh, uint32_t base, int rows, int columns, bool flip) {
  // The last row and column start no cell, so fewer than two rows or columns add nothing. With
  // base 0 and 3 columns, the first cell has a = 0, b = 3, d = 1 and cc = 4, giving triangles 0,
  // 3, 4 and 0, 4, 1.
  for (int r = 0; r + 1 < rows; ++r) {
    for (int c = 0; c + 1 < columns; ++c) {
      const uint32_t a = base + Index(r * columns + c);
      const uint32_t b = base + Index((r + 1) * columns + c);
      const uint32_t d = base + Index(r * columns + c + 1);
      const uint32_t cc = b + 1;
      if (flip) {
        mesh.indices.insert(mesh.indices.end(), {a, cc, b, a, d, cc});
      } else {
        mesh.indices.insert(mesh.indices.end(), {a, b, cc, a, cc, d});
      }
    }
  }
}

void AddVertex(Mesh& mesh, Vector3 position, Vector3 normal, Vector2 uv) {
  mesh.positions.push_back(position);
  mesh.normals.push_back(normal);
  mesh.uvs.push_back(uv);
}

// Drops triangles with two corners at the same place (grid poles).
void RemoveDegenerateTriangles(Mesh& mesh) {
  std::vector<uint32_t> kept;
  kept.reserve(mesh.indices.size());
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const Vector3 a = mesh.positions[mesh.indices[t]];
    const Vector3 b = mesh.positions[mesh.indices[t + 1]];
    const Vector3 c = mesh.positions[mesh.indices[t + 2]];
    // The cross product is twice the triangle's area long, so this drops areas up to about 5e-8,
    // slivers with three corners in line included. A limit is used instead of zero because
    // rounding can leave a pole ring with a tiny radius. Vertices stay in place, so the remaining
    // indices keep their meaning.
    if (Vector3::Cross(b - a, c - a).SqrMagnitude() > 1e-14f) {
      kept.insert(kept.end(), {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]});
    }
  }
  mesh.indices = std::move(kept);
}

// Last step of most builders: the bounds are taken from the positions as they are now, so vertices
// added later would not be covered.
std::shared_ptr<Mesh> Finish(std::shared_ptr<Mesh> mesh, const char* name) {
  mesh->name = name;
  mesh->RecalculateBounds();
  return mesh;
}

// Ring of a solid of revolution at height y: x = cos, z = sin so that rows
// going up face outwards.
void AddRing(Mesh& mesh, int segments, float y, float radius, float v,
             const std::function<Vector3(float cos_a, float sin_a)>& normal) {
  // Adds segments + 1 vertices: the first and last share a place but have u = 0 and u = 1, so the
  // texture does not run backwards across the seam. Grids over rings must therefore use segments +
  // 1 columns.
  for (int s = 0; s <= segments; ++s) {
    const float u = static_cast<float>(s) / segments;
    const float angle = u * 2.0f * Mathf::PI;
    const float ca = std::cos(angle);
    const float sa = std::sin(angle);
    AddVertex(mesh, {ca * radius, y, sa * radius}, normal(ca, sa), {u, v});
  }
}

// Adds a disc as a fan around its own centre vertex. The rim gets new vertices instead of reusing
// the side's, because the cap needs a vertical normal and a hard edge. No seam vertex is needed
// here, so the last triangle wraps to the first rim vertex by the modulo.
void AddCap(Mesh& mesh, int segments, float y, float radius, bool facing_up) {
  const uint32_t center = Index(mesh.positions.size());
  const Vector3 normal = facing_up ? Vector3::Up() : Vector3::Down();
  AddVertex(mesh, {0, y, 0}, normal, {0.5f, 0.5f});
  for (int s = 0; s < segments; ++s) {
    const float angle = static_cast<float>(s) / segments * 2.0f * Mathf::PI;
    const float ca = std::cos(angle);
    const float sa = std::sin(angle);
    AddVertex(mesh, {ca * radius, y, sa * radius}, normal, {0.5f + 0.5f * ca, 0.5f + 0.5f * sa});
  }
  for (int s = 0; s < segments; ++s) {
    const uint32_t a = center + 1 + Index(s);
    const uint32_t b = center + 1 + Index((s + 1) % segments);
    // Angles run from +x towards +z, and Cross(+z, +x) is up, so the later rim vertex comes first
    // for a cap facing up.
    if (facing_up) {
      mesh.indices.insert(mesh.indices.end(), {center, b, a});
    } else {
      mesh.indices.insert(mesh.indices.end(), {center, a, b});
    }
  }
}

// Shoelace sum, positive for a counter-clockwise polygon and negative for a clockwise one. The
// unit square (0,0), (1,0), (1,1), (0,1) gives 2 * 0.5 = 1.
float SignedArea(std::span<const Vector2> polygon) {
  float area = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Vector2 a = polygon[i];
    const Vector2 b = polygon[(i + 1) % polygon.size()];
    area += a.x * b.y - b.x * a.y;
  }
  return area * 0.5f;
}

// Outward vertex normals of a counter-clockwise polygon.
std::vector<Vector2> PolygonNormals(std::span<const Vector2> polygon) {
  const size_t n = polygon.size();
  std::vector<Vector2> edge_normals(n);
  for (size_t i = 0; i < n; ++i) {
    const Vector2 d = polygon[(i + 1) % n] - polygon[i];
    // Turning an edge clockwise by a quarter points it outwards on a counter-clockwise polygon:
    // the bottom edge (1, 0) gives (0, -1). A clockwise polygon would get inward normals, so
    // callers fix the order first.
    edge_normals[i] = Vector2(d.y, -d.x).Normalized();
  }
  std::vector<Vector2> normals(n);
  for (size_t i = 0; i < n; ++i) {
    // Edge i starts at vertex i and edge i - 1 ends there. Adding n before subtracting keeps the
    // unsigned index from wrapping below zero at vertex 0.
    normals[i] = (edge_normals[i] + edge_normals[(i + n - 1) % n]).Normalized();
  }
  return normals;
}

// Local axes at one path point; a cross-section's x runs along right and its y along up.
struct Frame {
  Vector3 right;
  Vector3 up;
  Vector3 forward;
};

// Orthonormal frames along a path: forward follows the path, up follows the
// points' up vectors as closely as the path allows.
std::vector<Frame> PathFrames(std::span<const SplinePoint> path) {
  const size_t n = path.size();
  std::vector<Frame> frames(n);
  Vector3 last_forward = Vector3::Forward();
  Vector3 last_up = Vector3::Up();
  for (size_t i = 0; i < n; ++i) {
    // The direction spans both neighbours, which smooths bends; at the ends the missing neighbour
    // is replaced by the point itself.
    const Vector3 next = path[std::min(i + 1, n - 1)].position;
    const Vector3 prev = path[i == 0 ? 0 : i - 1].position;
    Vector3 forward = (next - prev).Normalized();
    // Neighbours at the same place give no direction, so the previous one is kept, or world
    // forward at the start.
    if (forward.SqrMagnitude() == 0.0f) {
      forward = last_forward;
    }
    // Removing the part along forward makes up perpendicular to it. Nothing is left when the two
    // are parallel, as on a vertical climb with a vertical up vector; then the previous frame's up
    // is tried, and after that the world's right.
    Vector3 up = Vector3::ProjectOnPlane(path[i].up, forward).Normalized();
    if (up.SqrMagnitude() == 0.0f) {
      up = Vector3::ProjectOnPlane(last_up, forward).Normalized();
    }
    if (up.SqrMagnitude() == 0.0f) {
      up = Vector3::ProjectOnPlane(Vector3::Right(), forward).Normalized();
    }
    frames[i] = {Vector3::Cross(up, forward).Normalized(), up, forward};
    last_forward = forward;
    last_up = up;
  }
  return frames;
}

// Not normalised: the length is twice the triangle's area, so legs of 2 and 3 at a right angle
// give length 6. RecalculateNormals uses that as a weight. Here t is the position of the first
// corner in indices, not a triangle number.
Vector3 FaceNormal(const Mesh& mesh, size_t t) {
  const Vector3 a = mesh.positions[mesh.indices[t]];
  const Vector3 b = mesh.positions[mesh.indices[t + 1]];
  const Vector3 c = mesh.positions[mesh.indices[t + 2]];
  return Vector3::Cross(b - a, c - a);
}

// Fills missing attributes so that the mesh carries all of them.
void CompleteAttributes(Mesh& mesh) {
  // Append pushes one entry to each array per vertex, so they must be equally long beforehand or
  // later entries would belong to the wrong vertex.
  if (mesh.normals.size() != mesh.positions.size()) {
    mesh.RecalculateNormals();
  }
  mesh.uvs.resize(mesh.positions.size());
  mesh.colors.resize(mesh.positions.size(), kWhite32);
}

// Multiplies in floating point and converts back to 8 bits per channel.
Color32 Tint(Color32 color, Color tint) {
  return (Color::FromRGBA8(color) * tint).ToRGBA8();
}

}  // namespace

// Normals, uvs and colours may each be absent, but when present must match the positions one to
// one. An empty mesh passes. Append, FlatShaded and SplitXZ check this before they index the
// arrays.
bool Mesh::IsValid() const {
  const size_t n = positions.size();
  if ((!normals.empty() && normals.size() != n) || (!uvs.empty() && uvs.size() != n) ||
      (!colors.empty() && colors.size() != n) || indices.size() % 3 != 0) {
    return false;
  }
  return std::all_of(indices.begin(), indices.end(), [n](uint32_t i) { return i < n; });
}

void Mesh::RecalculateBounds() {
  if (positions.empty()) {
    bounds = Bounds();
    return;
  }
  // Starting from a real vertex instead of zero keeps the origin out of the box when the mesh lies
  // away from it.
  Vector3 lo = positions[0];
  Vector3 hi = positions[0];
  for (const Vector3& p : positions) {
    lo = Vector3::Min(lo, p);
    hi = Vector3::Max(hi, p);
  }
  bounds.SetMinMax(lo, hi);
}

// Adds up the unnormalised face normals at each vertex, so larger triangles pull harder, then
// normalises. Smoothing follows shared indices only: two vertices at the same place stay separate
// and keep a hard edge. Triangles with an index out of range are skipped, and vertices whose sum
// is zero, such as unused ones, get up.
void Mesh::RecalculateNormals() {
  normals.assign(positions.size(), Vector3::Zero());
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    if (indices[t] >= positions.size() || indices[t + 1] >= positions.size() ||
        indices[t + 2] >= positions.size()) {
      continue;
    }
    const Vector3 face = FaceNormal(*this, t);
    for (size_t k = 0; k < 3; ++k) {
      normals[indices[t + k]] += face;
    }
  }
  for (Vector3& n : normals) {
    n = n.Normalized();
    if (n.SqrMagnitude() == 0.0f) {
      n = Vector3::Up();
    }
  }
}

void Mesh::Append(const Mesh& other, const Matrix4x4& transform, Color tint) {
  if (!other.IsValid()) {
    Log::Warning("Mesh::Append skipped an invalid mesh '" + other.name + "'");
    return;
  }
  CompleteAttributes(*this);
  // Read in place, but from a copy when appending to itself or computing missing normals;
  // missing uvs and colours read as their defaults.
  std::optional<Mesh> copy;
  // Appending to itself in place would read arrays that grow with each push, so the loop would not
  // reach its end. The other case needs a copy because other is const and cannot receive the
  // computed normals.
  if (&other == this || other.normals.size() != other.positions.size()) {
    copy.emplace(other);
    if (copy->normals.size() != copy->positions.size()) {
      copy->RecalculateNormals();
    }
  }
  const Mesh& source = copy ? *copy : other;

  // The inverse transpose keeps normals perpendicular under uneven scale. Scaling x by 2 turns the
  // direction (1, 1, 0) into (0.5, 1, 0) before normalising, whereas the plain matrix would tilt
  // it the wrong way.
  const Matrix4x4 normal_matrix = transform.Inverse().Transpose();
  // A negative determinant means the transform mirrors, which reverses the apparent winding;
  // swapping two corners below restores the front side.
  const bool mirrored = transform.Determinant() < 0.0f;
  // Must be taken before the pushes. With 4 vertices already present, source index 2 becomes 6.
  const uint32_t base = Index(positions.size());
  for (size_t i = 0; i < source.positions.size(); ++i) {
    positions.push_back(transform.MultiplyPoint3x4(source.positions[i]));
    Vector3 n = normal_matrix.MultiplyVector(source.normals[i]).Normalized();
    normals.push_back(n.SqrMagnitude() > 0.0f ? n : Vector3::Up());
    uvs.push_back(source.uvs.empty() ? Vector2() : source.uvs[i]);
    colors.push_back(Tint(source.colors.empty() ? kWhite32 : source.colors[i], tint));
  }
  for (size_t t = 0; t + 2 < source.indices.size(); t += 3) {
    const uint32_t a = base + source.indices[t];
    const uint32_t b = base + source.indices[t + 1];
    const uint32_t c = base + source.indices[t + 2];
    if (mirrored) {
      indices.insert(indices.end(), {a, c, b});
    } else {
      indices.insert(indices.end(), {a, b, c});
    }
  }
  RecalculateBounds();
  Touch();
}

// Builds a flat-shaded solid from corner points and faces given as lists of point indices. The
// points' average serves as an inside point for turning triangles outwards, so faces may be listed
// in either direction, but their corners must follow the outline. Points and faces must not be
// empty, since their sizes divide, and the indices are not checked. The result has no uvs, colours
// or name.
std::shared_ptr<Mesh> Mesh::Convex(const std::vector<Vector3>& points,
                                   const std::vector<std::vector<int>>& faces) {
  Vector3 centroid;
  for (const Vector3& p : points) {
    centroid += p;
  }
  centroid /= static_cast<float>(points.size());

  auto mesh = std::make_shared<Mesh>();
  for (const auto& face : faces) {
    Vector3 face_center;
    for (int i : face) {
      face_center += points[i];
    }
    face_center /= static_cast<float>(face.size());
    // Fans the face from its first corner: four corners give triangles 0, 1, 2 and 0, 2, 3. This
    // needs a convex face.
    for (size_t k = 1; k + 1 < face.size(); ++k) {
      Vector3 a = points[face[0]];
      Vector3 b = points[face[k]];
      Vector3 c = points[face[k + 1]];
      Vector3 n = Vector3::Cross(b - a, c - a);
      // A normal pointing back towards the centroid means the corners run the wrong way. The
      // normal is negated with the swap so that it still matches the winding.
      if (Vector3::Dot(n, face_center - centroid) < 0.0f) {
        std::swap(b, c);
        n = -n;
      }
      const Vector3 unit = n.Normalized();
      // Corners are not shared between triangles, so each keeps its own face normal and edges stay
      // hard.
      for (const Vector3& p : {a, b, c}) {
        mesh->indices.push_back(static_cast<uint32_t>(mesh->positions.size()));
        mesh->positions.push_back(p);
        mesh->normals.push_back(unit == Vector3::Zero() ? Vector3::Up() : unit);
      }
    }
  }
  mesh->RecalculateBounds();
  return mesh;
}

// Joins a rectangle at z0 to one at z1, each centred on x = 0 and on its own height y0 or y1.
// Sizes are full widths and heights, hence the halves. Points 0 to 3 are the back and 4 to 7 the
// front, so corner i faces corner i + 4.
std::shared_ptr<Mesh> Mesh::Frustum(float z0, float z1, Vector2 back, Vector2 front, float y0,
                                    float y1) {
  const float bw = back.x * 0.5f;
  const float bh = back.y * 0.5f;
  const float fw = front.x * 0.5f;
  const float fh = front.y * 0.5f;
  const std::vector<Vector3> points = {
      {-bw, y0 - bh, z0}, {bw, y0 - bh, z0}, {bw, y0 + bh, z0}, {-bw, y0 + bh, z0},
      {-fw, y1 - fh, z1}, {fw, y1 - fh, z1}, {fw, y1 + fh, z1}, {-fw, y1 + fh, z1},
  };
  return Convex(
      points, {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
}

// Gives an outline in the xz plane a thickness centred on y = 0. The outline must be convex, as
// Convex needs, but may run either way round. Top points come first and bottom ones n later, so
// with 4 points the last side is 3, 0, 4, 7.
std::shared_ptr<Mesh> Mesh::Plate(std::initializer_list<Vector2> outline, float thickness) {
  std::vector<Vector3> points;
  const float h = thickness * 0.5f;
  for (const Vector2& p : outline) {
    points.push_back({p.x, h, p.y});
  }
  for (const Vector2& p : outline) {
    points.push_back({p.x, -h, p.y});
  }
  const int n = static_cast<int>(outline.size());
  std::vector<std::vector<int>> faces(2);
  for (int i = 0; i < n; ++i) {
    faces[0].push_back(i);
    faces[1].push_back(n + i);
    const int j = (i + 1) % n;
    faces.push_back({i, j, n + j, n + i});
  }
  return Convex(points, faces);
}

// Compares each triangle's normal with the direction from center to the triangle's middle and
// swaps two corners if they disagree with outward. Only the winding changes; stored normals do
// not. The test suits shapes whose surface is seen from center without folds. A triangle edge-on
// to center counts as facing inwards.
void Mesh::OrientFaces(Vector3 center, bool outward) {
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const Vector3 a = positions[indices[i]];
    const Vector3 b = positions[indices[i + 1]];
    const Vector3 c = positions[indices[i + 2]];
    const Vector3 n = Vector3::Cross(b - a, c - a);
    const bool faces_out = Vector3::Dot(n, (a + b + c) * (1.0f / 3.0f) - center) > 0;
    if (faces_out != outward) {
      std::swap(indices[i + 1], indices[i + 2]);
    }
  }
}

void Mesh::Flip() {
  // Reversing the whole list turns each triangle around as long as the count is a multiple of
  // three: 0, 1, 2, 3, 4, 5 becomes 5, 4, 3, 2, 1, 0. The order of the triangles is reversed too.
  std::reverse(indices.begin(), indices.end());
  for (Vector3& n : normals) {
    n = -n;
  }
}

// Builds a sphere around the z axis with a round hole at its -z end. Rings start at the +z pole
// and stop where the ring's radius equals the hole's: radius 2 and hole 1 give asin(0.5) = 30
// degrees, so they stop at 150. The ratio is capped at 0.95, which limits wider holes. Radius,
// segments and rings divide, so they must be positive.
std::shared_ptr<Mesh> Mesh::OpenSphere(float radius, float hole_radius, bool inward, Color a,
                                       Color b, int segments, int rings) {
  auto mesh = std::make_shared<Mesh>();
  const float phi_max = Mathf::PI - std::asin(std::clamp(hole_radius / radius, 0.0f, 0.95f));
  for (int r = 0; r <= rings; ++r) {
    const float phi = phi_max * static_cast<float>(r) / rings;
    for (int s = 0; s <= segments; ++s) {
      const float theta = 2.0f * Mathf::PI * static_cast<float>(s) / segments;
      const Vector3 n(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta),
                      std::cos(phi));
      mesh->positions.push_back(n * radius);
      mesh->normals.push_back(inward ? -n : n);
      mesh->uvs.push_back({static_cast<float>(s) / segments, static_cast<float>(r) / rings});
      // Integer halves group the vertices two by two, giving a checker pattern: with r = 0,
      // columns 0 and 1 take a, columns 2 and 3 take b.
      const bool band = ((r / 2) + (s / 2)) % 2 == 0;
      mesh->colors.push_back((band ? a : b).ToRGBA8());
    }
  }
  const uint32_t row = Index(segments + 1);
  for (uint32_t r = 0; r < Index(rings); ++r) {
    for (uint32_t s = 0; s < Index(segments); ++s) {
      const uint32_t i0 = r * row + s;
      const uint32_t i1 = i0 + 1;
      const uint32_t i2 = i0 + row;
      const uint32_t i3 = i2 + 1;
      mesh->indices.insert(mesh->indices.end(), {i0, i2, i1, i1, i2, i3});
    }
  }
  // The winding is settled here, so the corner order used above does not matter; the normals were
  // already chosen to match inward.
  mesh->OrientFaces(Vector3::Zero(), !inward);
  return Finish(mesh, "OpenSphere");
}

// Makes a flat ring in the xz plane facing up. Vertices alternate between inner and outer, so step
// i owns 2i and 2i + 1, and the first segment uses 0, 2, 1 and 1, 2, 3. The last pair repeats the
// first place with u = 1 for the texture seam.
std::shared_ptr<Mesh> Mesh::Annulus(float inner, float outer, int segments) {
  auto mesh = std::make_shared<Mesh>();
  for (int i = 0; i <= segments; ++i) {
    const float a = 2.0f * Mathf::PI * static_cast<float>(i) / segments;
    const Vector3 dir(std::cos(a), 0, std::sin(a));
    for (float r : {inner, outer}) {
      mesh->positions.push_back(dir * r);
      mesh->normals.push_back(Vector3::Up());
      mesh->uvs.push_back({static_cast<float>(i) / segments, r == inner ? 0.0f : 1.0f});
    }
  }
  for (uint32_t i = 0; i < Index(segments); ++i) {
    const uint32_t a = 2 * i;
    mesh->indices.insert(mesh->indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
  }
  return Finish(mesh, "Annulus");
}

std::shared_ptr<Mesh> Mesh::Box(Vector3 size) {
  auto mesh = std::make_shared<Mesh>();
  const Vector3 half = size * 0.5f;
  // Each face: normal n and an in-face axis v; u = Cross(n, v) so that the
  // corners c - u - v, c - u + v, c + u + v, c + u - v run clockwise.
  const std::pair<Vector3, Vector3> faces[] = {
      {Vector3::Right(), Vector3::Up()},   {Vector3::Left(), Vector3::Up()},
      {Vector3::Up(), Vector3::Forward()}, {Vector3::Down(), Vector3::Forward()},
      {Vector3::Forward(), Vector3::Up()}, {Vector3::Back(), Vector3::Up()},
  };
  for (const auto& [n, v] : faces) {
    const Vector3 u = Vector3::Cross(n, v);
    // The axes are unit vectors, so scaling by half picks out that side's extent with its sign.
    // For size (2, 4, 6) the right face has c = (1, 0, 0), hu = (0, 0, 3) and hv = (0, 2, 0), and
    // its first corner is (1, -2, -3).
    const Vector3 c = Vector3::Scale(n, half);
    const Vector3 hu = Vector3::Scale(u, half);
    const Vector3 hv = Vector3::Scale(v, half);
    const uint32_t base = Index(mesh->positions.size());
    AddVertex(*mesh, c - hu - hv, n, {0, 0});
    AddVertex(*mesh, c - hu + hv, n, {0, 1});
    AddVertex(*mesh, c + hu + hv, n, {1, 1});
    AddVertex(*mesh, c + hu - hv, n, {1, 0});
    mesh->indices.insert(mesh->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  return Finish(mesh, "Box");
}

// Stacks rings from the south pole to the north one. Each pole is a whole ring squeezed to a
// point, so one triangle of each cell there collapses and is removed. With 4 segments and 2 rings,
// 15 vertices and 16 triangles are made and 8 triangles remain.
std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  auto mesh = std::make_shared<Mesh>();
  for (int r = 0; r <= rings; ++r) {
    const float v = static_cast<float>(r) / rings;
    const float polar = v * Mathf::PI;  // 0 at the south pole
    const float y = -std::cos(polar);
    const float ring = std::sin(polar);
    AddRing(*mesh, segments, y * radius, ring * radius, v,
            [&](float ca, float sa) { return Vector3(ca * ring, y, sa * ring); });
  }
  AddGridIndices(*mesh, 0, rings + 1, segments + 1, false);
  RemoveDegenerateTriangles(*mesh);
  return Finish(mesh, "Sphere");
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments, bool caps) {
  segments = std::max(segments, 3);
  auto mesh = std::make_shared<Mesh>();
  const float half = height * 0.5f;
  auto radial = [](float ca, float sa) { return Vector3(ca, 0, sa); };
  // The side rings must come first, because the grid below counts its vertices from 0; caps append
  // their own vertices and indices afterwards.
  AddRing(*mesh, segments, -half, radius, 0, radial);
  AddRing(*mesh, segments, half, radius, 1, radial);
  AddGridIndices(*mesh, 0, 2, segments + 1, false);
  if (caps) {
    AddCap(*mesh, segments, half, radius, true);
    AddCap(*mesh, segments, -half, radius, false);
  }
  return Finish(mesh, "Cylinder");
}

// Builds the side as separate triangles, each with its own tip vertex, because one shared tip
// could not hold a normal that suits the whole way round. The tip takes the normal halfway between
// its two base corners, which have the exact normals for their angles.
std::shared_ptr<Mesh> Mesh::Cone(float radius, float height, int segments, bool cap) {
  segments = std::max(segments, 3);
  auto mesh = std::make_shared<Mesh>();
  const float half = height * 0.5f;
  const float slope = std::sqrt(radius * radius + height * height);
  auto side_normal = [&](float angle) {
    if (slope <= 0.0f) {
      return Vector3::Up();
    }
    // Perpendicular to the sloping side and of unit length: radius 3 and height 4 give slope 5
    // and, at angle 0, the normal (0.8, 0.6, 0).
    return Vector3(std::cos(angle) * height, radius, std::sin(angle) * height) / slope;
  };
  for (int s = 0; s < segments; ++s) {
    const float a0 = static_cast<float>(s) / segments * 2.0f * Mathf::PI;
    const float a1 = static_cast<float>(s + 1) / segments * 2.0f * Mathf::PI;
    const float mid = (a0 + a1) * 0.5f;
    const float u0 = static_cast<float>(s) / segments;
    const float u1 = static_cast<float>(s + 1) / segments;
    const uint32_t base = Index(mesh->positions.size());
    AddVertex(*mesh, {std::cos(a0) * radius, -half, std::sin(a0) * radius}, side_normal(a0),
              {u0, 0});
    AddVertex(*mesh, {0, half, 0}, side_normal(mid), {(u0 + u1) * 0.5f, 1});
    AddVertex(*mesh, {std::cos(a1) * radius, -half, std::sin(a1) * radius}, side_normal(a1),
              {u1, 0});
    mesh->indices.insert(mesh->indices.end(), {base, base + 1, base + 2});
  }
  if (cap) {
    AddCap(*mesh, segments, -half, radius, false);
  }
  return Finish(mesh, "Cone");
}

// Splits a sphere at its equator and moves the halves apart by offset. The height includes both
// round ends and is raised to at least twice the radius, where the shape becomes a sphere. The
// doubled equator ring forms the straight wall; at offset 0 that wall has no height and its
// triangles are removed.
std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 1);
  height = std::max(height, 2.0f * radius);
  auto mesh = std::make_shared<Mesh>();
  const float offset = height * 0.5f - radius;
  const int rows = 2 * (rings + 1);
  for (int r = 0; r < rows; ++r) {
    const bool top = r > rings;
    const int k = top ? r - 1 : r;  // the equator ring appears twice
    const float polar = static_cast<float>(k) / (2 * rings) * Mathf::PI;
    const float y = -std::cos(polar);
    const float ring = std::sin(polar);
    const float center = top ? offset : -offset;
    // v follows the height instead of the ring number, so the texture is not squeezed on the wall.
    // With radius 1 and height 4 the equator rings get 0.25 and 0.75.
    const float v = height > 0 ? (y * radius + center) / height + 0.5f : 0.5f;
    AddRing(*mesh, segments, center + y * radius, ring * radius, v,
            [&](float ca, float sa) { return Vector3(ca * ring, y, sa * ring); });
  }
  AddGridIndices(*mesh, 0, rows, segments + 1, false);
  RemoveDegenerateTriangles(*mesh);
  return Finish(mesh, "Capsule");
}

std::shared_ptr<Mesh> Mesh::Plane(Vector2 size, int subdivisions) {
  subdivisions = std::max(subdivisions, 1);
  auto mesh = std::make_shared<Mesh>();
  // A side with n cells needs n + 1 vertices. The size's y is the depth along z.
  const int n = subdivisions + 1;
  for (int r = 0; r < n; ++r) {
    const float v = static_cast<float>(r) / subdivisions;
    for (int c = 0; c < n; ++c) {
      const float u = static_cast<float>(c) / subdivisions;
      AddVertex(*mesh, {(u - 0.5f) * size.x, 0, (v - 0.5f) * size.y}, Vector3::Up(), {u, v});
    }
  }
  // Rows along +z, columns along +x: Cross(Forward, Right) = Up.
  AddGridIndices(*mesh, 0, n, n, false);
  return Finish(mesh, "Plane");
}

std::shared_ptr<Mesh> Mesh::Quad(Vector2 size) {
  auto mesh = std::make_shared<Mesh>();
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const float u = static_cast<float>(c);
      const float v = static_cast<float>(r);
      AddVertex(*mesh, {(u - 0.5f) * size.x, (v - 0.5f) * size.y, 0}, Vector3::Back(), {u, v});
    }
  }
  // Rows along +y, columns along +x: Cross(Up, Right) = Back.
  AddGridIndices(*mesh, 0, 2, 2, false);
  return Finish(mesh, "Quad");
}

// Sweeps a closed cross-section along the path, one ring of vertices per path point, leaving both
// ends open. Section corners are shaded smoothly, since neighbouring sides share a normal. With
// too few points it logs a warning and returns an empty mesh, not null.
std::shared_ptr<Mesh> Mesh::ExtrudeAlongSpline(std::span<const Vector2> cross_section,
                                               std::span<const SplinePoint> path, bool inward,
                                               float uv_length) {
  auto mesh = std::make_shared<Mesh>();
  if (cross_section.size() < 3 || path.size() < 2) {
    Log::Warning("ExtrudeAlongSpline needs at least 3 section points and 2 path points");
    return Finish(mesh, "Extrusion");
  }
  std::vector<Vector2> section(cross_section.begin(), cross_section.end());
  // PolygonNormals and the winding at the end both expect counter-clockwise order, so a clockwise
  // section is reversed in the copy.
  if (SignedArea(section) < 0.0f) {
    std::reverse(section.begin(), section.end());
  }
  const std::vector<Vector2> section_normals = PolygonNormals(section);
  // Running length around the section, with one extra entry for the full turn. The extra column
  // reuses point 0 but takes u = 1. Lengths ignore the path's scale, so u stays the same along the
  // path.
  std::vector<float> perimeter(section.size() + 1, 0.0f);
  for (size_t i = 0; i < section.size(); ++i) {
    perimeter[i + 1] =
        perimeter[i] + Vector2::Distance(section[i], section[(i + 1) % section.size()]);
  }
  // Written as a negated test so that NaN is replaced as well as zero and negative values.
  if (!(uv_length > 0.0f)) {
    uv_length = 1.0f;
  }

  const std::vector<Frame> frames = PathFrames(path);
  float travelled = 0.0f;
  const int columns = static_cast<int>(section.size()) + 1;
  for (size_t p = 0; p < path.size(); ++p) {
    if (p > 0) {
      // v grows with the straight distance between path points, so the texture repeats every
      // uv_length units: after 5 units with a length of 2, v is 2.5.
      travelled += Vector3::Distance(path[p].position, path[p - 1].position);
    }
    const Frame& f = frames[p];
    for (int c = 0; c < columns; ++c) {
      const size_t s = static_cast<size_t>(c) % section.size();
      const Vector2 q = section[s] * path[p].scale;
      const Vector2 n2 = section_normals[s];
      Vector3 normal = (f.right * n2.x + f.up * n2.y).Normalized();
      if (inward) {
        normal = -normal;
      }
      const float u = perimeter.back() > 0 ? perimeter[c] / perimeter.back() : 0.0f;
      AddVertex(*mesh, path[p].position + f.right * q.x + f.up * q.y, normal,
                {u, travelled / uv_length});
    }
  }
  // Rows along the path, columns counter-clockwise around it: the grid's
  // front faces the axis, which is what a tunnel wants.
  AddGridIndices(*mesh, 0, static_cast<int>(path.size()), columns, !inward);
  return Finish(mesh, "Extrusion");
}

// Samples the function into a row-by-row array and passes it to the overload below. The clamps
// come first because the array size and the divisions use them. Samples are centred on the origin:
// width 10 with 3 columns gives x = -5, 0 and 5. An empty function gives a flat field.
std::shared_ptr<Mesh> Mesh::HeightField(Vector2 size, int columns, int rows,
                                        const std::function<float(float x, float z)>& height) {
  columns = std::max(columns, 2);
  rows = std::max(rows, 2);
  std::vector<float> heights(static_cast<size_t>(columns) * rows, 0.0f);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const float x = (static_cast<float>(c) / (columns - 1) - 0.5f) * size.x;
      const float z = (static_cast<float>(r) / (rows - 1) - 0.5f) * size.y;
      heights[static_cast<size_t>(r) * columns + c] = height ? height(x, z) : 0.0f;
    }
  }
  return HeightField(size, columns, rows, heights);
}

// Expects one height per vertex, row by row along x, counted after columns and rows are raised to
// at least 2. Any other count logs a warning and gives a flat mesh of the requested size.
std::shared_ptr<Mesh> Mesh::HeightField(Vector2 size, int columns, int rows,
                                        std::span<const float> heights) {
  columns = std::max(columns, 2);
  rows = std::max(rows, 2);
  const size_t count = static_cast<size_t>(columns) * rows;
  const bool usable = heights.size() == count;
  if (!usable) {
    Log::Warning("HeightField: expected " + std::to_string(count) + " heights, got " +
                 std::to_string(heights.size()) + "; the field is flat");
  }
  // Clamping lets the slope code ask for neighbours beyond the border and get the edge height.
  auto at = [&](int c, int r) {
    c = std::clamp(c, 0, columns - 1);
    r = std::clamp(r, 0, rows - 1);
    return usable ? heights[static_cast<size_t>(r) * columns + c] : 0.0f;
  };
  const float dx = size.x / (columns - 1);
  const float dz = size.y / (rows - 1);
  auto mesh = std::make_shared<Mesh>();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const float u = static_cast<float>(c) / (columns - 1);
      const float v = static_cast<float>(r) / (rows - 1);
      // Central differences (one-sided at the border) of y = h(x, z).
      const float span_x = static_cast<float>(std::min(c + 1, columns - 1) - std::max(c - 1, 0));
      const float span_z = static_cast<float>(std::min(r + 1, rows - 1) - std::max(r - 1, 0));
      // span_x is 2 inside and 1 at a border. Heights 1 and 3 on either side with dx = 0.5 give (3
      // - 1) / (2 * 0.5) = 2. A field of zero width counts as level instead of dividing by zero.
      const float slope_x = dx != 0 ? (at(c + 1, r) - at(c - 1, r)) / (span_x * dx) : 0.0f;
      const float slope_z = dz != 0 ? (at(c, r + 1) - at(c, r - 1)) / (span_z * dz) : 0.0f;
      AddVertex(*mesh, {(u - 0.5f) * size.x, at(c, r), (v - 0.5f) * size.y},
                Vector3(-slope_x, 1.0f, -slope_z).Normalized(), {u, v});
    }
  }
  AddGridIndices(*mesh, 0, rows, columns, false);
  return Finish(mesh, "HeightField");
}

// Appends the parts in order into one mesh that carries normals, uvs and colours even if a part
// lacks them. Null parts are skipped here and invalid ones by Append. The first pass only sizes
// the arrays, so that they need not grow repeatedly.
std::shared_ptr<Mesh> Mesh::Merge(std::span<const MeshPart> parts) {
  auto mesh = std::make_shared<Mesh>();
  size_t vertices = 0;
  size_t indices = 0;
  for (const MeshPart& part : parts) {
    if (part.mesh) {
      vertices += part.mesh->positions.size();
      indices += part.mesh->indices.size();
    }
  }
  mesh->positions.reserve(vertices);
  mesh->normals.reserve(vertices);
  mesh->uvs.reserve(vertices);
  mesh->colors.reserve(vertices);
  mesh->indices.reserve(indices);
  for (const MeshPart& part : parts) {
    if (part.mesh) {
      mesh->Append(*part.mesh, part.transform, part.tint);
    }
  }
  return Finish(mesh, "Merged");
}

// Gives each triangle three vertices of its own with the face normal, so nothing is smoothed
// across edges: a cube of 12 triangles gets 36 vertices. Missing uvs become zero, while missing
// colours stay missing. The source's name is kept, except for an invalid source, which gives an
// empty mesh.
std::shared_ptr<Mesh> Mesh::FlatShaded(const Mesh& source) {
  auto mesh = std::make_shared<Mesh>();
  if (!source.IsValid()) {
    Log::Warning("Mesh::FlatShaded got an invalid mesh '" + source.name + "'");
    return Finish(mesh, "Flat");
  }
  const bool has_uvs = !source.uvs.empty();
  const bool has_colors = !source.colors.empty();
  const size_t corners = source.indices.size();
  mesh->indices.reserve(corners);
  mesh->positions.reserve(corners);
  mesh->normals.reserve(corners);
  mesh->uvs.reserve(corners);
  mesh->colors.reserve(has_colors ? corners : 0);
  for (size_t t = 0; t + 2 < source.indices.size(); t += 3) {
    Vector3 n = FaceNormal(source, t).Normalized();
    if (n.SqrMagnitude() == 0.0f) {
      n = Vector3::Up();
    }
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t i = source.indices[t + k];
      mesh->indices.push_back(Index(mesh->positions.size()));
      AddVertex(*mesh, source.positions[i], n, has_uvs ? source.uvs[i] : Vector2::Zero());
      if (has_colors) {
        mesh->colors.push_back(source.colors[i]);
      }
    }
  }
  mesh->name = source.name;
  mesh->RecalculateBounds();
  return mesh;
}

// Cuts a mesh into pieces by square cells in x and z, ignoring height. A triangle goes whole to
// the square holding its middle, so pieces can reach past their cell. The result is empty for an
// invalid mesh, one without triangles, or a cell that is not positive.
std::vector<std::shared_ptr<Mesh>> Mesh::SplitXZ(const Mesh& source, float cell) {
  std::vector<std::shared_ptr<Mesh>> pieces;
  if (!source.IsValid() || source.indices.empty() || !(cell > 0.0f)) {
    if (!source.IsValid()) {
      Log::Warning("Mesh::SplitXZ got an invalid mesh '" + source.name + "'");
    }
    return pieces;
  }
  const Vector3 origin = source.bounds.Min();
  // Floor keeps squares equal in size on both sides of the origin: with cell 10 and origin -5, x =
  // 12 falls in floor(1.7) = 1.
  const auto square = [&](float v, float from) {
    return static_cast<int64_t>(std::floor((v - from) / cell));
  };
  // Triangles by square, in their source order within each.
  std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> squares;
  for (size_t t = 0; t + 2 < source.indices.size(); t += 3) {
    Vector3 centre;
    for (size_t k = 0; k < 3; ++k) {
      centre += source.positions[source.indices[t + k]];
    }
    centre = centre / 3.0f;
    squares[{square(centre.x, origin.x), square(centre.z, origin.z)}].push_back(t);
  }
  std::vector<uint32_t> remap(source.positions.size());
  // stamp[i] names the last piece that took vertex i, and remap[i] is its index there. Comparing
  // numbers saves clearing both arrays for each piece. Numbering starts at 1 because 0 means not
  // taken yet.
  std::vector<uint32_t> stamp(source.positions.size(), 0);
  uint32_t piece_number = 0;
  for (const auto& [key, triangles] : squares) {
    ++piece_number;
    auto piece = std::make_shared<Mesh>();
    piece->name = source.name;
    for (size_t t : triangles) {
      for (size_t k = 0; k < 3; ++k) {
        const uint32_t i = source.indices[t + k];
        if (stamp[i] != piece_number) {
          stamp[i] = piece_number;
          remap[i] = Index(piece->positions.size());
          piece->positions.push_back(source.positions[i]);
          // Copying the source normals keeps shading continuous across a cut, where both pieces
          // hold their own copy of the vertex.
          if (!source.normals.empty()) {
            piece->normals.push_back(source.normals[i]);
          }
          if (!source.uvs.empty()) {
            piece->uvs.push_back(source.uvs[i]);
          }
          if (!source.colors.empty()) {
            piece->colors.push_back(source.colors[i]);
          }
        }
        piece->indices.push_back(remap[i]);
      }
    }
    piece->RecalculateBounds();
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// Samples a smooth curve that passes through the control points. Each span gives its start and the
// steps after it but not its end, which the next span supplies, so 4 controls with 10 subdivisions
// give 31 points. Fewer than two controls are returned unchanged.
std::vector<SplinePoint> CatmullRomPath(std::span<const SplinePoint> controls, int subdivisions) {
  std::vector<SplinePoint> out;
  if (controls.size() < 2) {
    out.assign(controls.begin(), controls.end());
    return out;
  }
  subdivisions = std::max(subdivisions, 1);
  const size_t n = controls.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    // The end controls stand in for the missing neighbours, so the first and last spans need no
    // special case.
    const Vector3 p0 = controls[i == 0 ? 0 : i - 1].position;
    const Vector3 p1 = controls[i].position;
    const Vector3 p2 = controls[i + 1].position;
    const Vector3 p3 = controls[std::min(i + 2, n - 1)].position;
    for (int k = 0; k < subdivisions; ++k) {
      const float t = static_cast<float>(k) / subdivisions;
      const float t2 = t * t;
      const float t3 = t2 * t;
      // At t = 0 this is exactly p1; at t = 0.5 it is (9 * (p1 + p2) - p0 - p3) / 16, so values 0,
      // 1, 2, 3 give 1.5. Up and scale are blended linearly, and up is not normalised here.
      const Vector3 position =
          0.5f * ((2.0f * p1) + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                  (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
      out.push_back({position, Vector3::Lerp(controls[i].up, controls[i + 1].up, t),
                     Mathf::Lerp(controls[i].scale, controls[i + 1].scale, t)});
    }
  }
  // The loops stop short of t = 1, so the final control is added by itself.
  out.push_back(controls.back());
  return out;
}

}  // namespace Engine
