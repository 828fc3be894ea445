/*
 * Tests the mesh builders and mesh operations by measuring the geometry they return. FaceNormal
 * turns the winding of a triangle into a direction, and the helpers built on it compare that
 * direction with vertex normals, a solid's centre or the origin. The primitives run through shared
 * parameterized checks, while extrusion, height fields, merging, splitting and the open sphere
 * have tests with hand-computed sizes and counts. The helpers index the arrays unchecked, so a
 * mesh needs whole triangles and in-range indices before it reaches them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/math/mathf.h"
#include "engine/render/mesh.h"

namespace Testing {
namespace {

using Engine::Mesh;
using Engine::Vector2;
using Engine::Vector3;

// Takes the offset of the triangle's first index, not the triangle's number. The result is not
// normalized: its length is twice the triangle's area, and it points to the side from which the
// corners run clockwise. Corners (0,0,0), (0,1,0), (1,0,0) give (0,0,-1).
Vector3 FaceNormal(const Mesh& mesh, size_t t) {
  const Vector3 a = mesh.positions[mesh.indices[t]];
  const Vector3 b = mesh.positions[mesh.indices[t + 1]];
  const Vector3 c = mesh.positions[mesh.indices[t + 2]];
  return Vector3::Cross(b - a, c - a);
}

// Every triangle's front (clockwise winding) agrees with its vertex normals.
::testing::AssertionResult WindingMatchesNormals(const Mesh& mesh) {
  for (size_t t = 0; t < mesh.indices.size(); t += 3) {
    const Vector3 face = FaceNormal(mesh, t);
    // The squared length is four times the squared area, so this catches areas below about 5e-7.
    // Such a face has no usable direction, and the dot test below would misreport it as facing
    // away.
    if (face.SqrMagnitude() < 1e-12f) {
      return ::testing::AssertionFailure() << "degenerate triangle " << t / 3;
    }
    for (size_t k = 0; k < 3; ++k) {
      if (Vector3::Dot(face, mesh.normals[mesh.indices[t + k]]) <= 0.0f) {
        return ::testing::AssertionFailure()
               << "triangle " << t / 3 << " faces away from corner " << k << "'s normal";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// For a convex solid around `center`: every face points outwards.
::testing::AssertionResult FacesPointOutwards(const Mesh& mesh, Vector3 center) {
  for (size_t t = 0; t < mesh.indices.size(); t += 3) {
    // In a convex solid with the center inside, the way from the center to a face's centroid
    // always has a positive part along the outward normal. A zero product fails too, so degenerate
    // triangles are rejected.
    const Vector3 centroid =
        (mesh.positions[mesh.indices[t]] + mesh.positions[mesh.indices[t + 1]] +
         mesh.positions[mesh.indices[t + 2]]) /
        3.0f;
    if (Vector3::Dot(FaceNormal(mesh, t), centroid - center) <= 0.0f) {
      return ::testing::AssertionFailure() << "triangle " << t / 3 << " faces inwards";
    }
  }
  return ::testing::AssertionSuccess();
}

// size is the full extent along each axis, not half of it, and is zero along the axis in which a
// sheet is flat.
struct PrimitiveCase {
  const char* name;
  std::function<std::shared_ptr<Mesh>()> make;
  Vector3 size;
};

class PrimitiveTest : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(PrimitiveTest, IsValidWithUnitNormalsAndAllAttributes) {
  auto mesh = GetParam().make();
  ASSERT_TRUE(mesh->IsValid());
  EXPECT_GT(mesh->TriangleCount(), 0u);
  EXPECT_EQ(mesh->normals.size(), mesh->positions.size());
  EXPECT_EQ(mesh->uvs.size(), mesh->positions.size());
  for (const Vector3& n : mesh->normals) {
    EXPECT_NEAR(n.Magnitude(), 1.0f, 1e-4f);
  }
  for (const Vector2& uv : mesh->uvs) {
    EXPECT_GE(uv.x, -1e-5f);
    EXPECT_LE(uv.x, 1 + 1e-5f);
  }
}

TEST_P(PrimitiveTest, TrianglesFaceTheirNormals) {
  EXPECT_TRUE(WindingMatchesNormals(*GetParam().make()));
}

// A suite of its own lets the outward test run on solids alone. A sheet through the origin would
// fail it: its centroids lie in its own plane, so the dot product with the normal is zero.
class ConvexPrimitiveTest : public PrimitiveTest {};

TEST_P(ConvexPrimitiveTest, FacesPointOutwards) {
  EXPECT_TRUE(FacesPointOutwards(*GetParam().make(), Vector3::Zero()));
}

TEST_P(PrimitiveTest, BoundsHaveTheRequestedSizeAroundOrigin) {
  auto mesh = GetParam().make();
  const Vector3 size = mesh->bounds.Size();
  EXPECT_NEAR(size.x, GetParam().size.x, 1e-3f);
  EXPECT_NEAR(size.y, GetParam().size.y, 1e-3f);
  EXPECT_NEAR(size.z, GetParam().size.z, 1e-3f);
  EXPECT_NEAR(mesh->bounds.center.Magnitude(), 0.0f, 1e-3f);
}

// The sizes follow from the arguments: a sphere of radius 1.5 is 3 wide, and the capsule's height
// of 3 includes its caps. The segment counts 12 and 16 are multiples of four, so a ring that
// starts on an axis reaches the full diameter along both x and z.
const PrimitiveCase kSolids[] = {
    {"Box",
     [] {
       return Mesh::Box({1, 2, 3});
     },
     {1, 2, 3}},
    {"Sphere", [] { return Mesh::Sphere(1.5f, 16, 12); }, {3, 3, 3}},
    {"Cylinder", [] { return Mesh::Cylinder(0.5f, 2, 12); }, {1, 2, 1}},
    {"Cone", [] { return Mesh::Cone(1, 2, 16); }, {2, 2, 2}},
    {"Capsule", [] { return Mesh::Capsule(0.5f, 3, 12, 6); }, {1, 3, 1}},
};
const PrimitiveCase kSheets[] = {
    {"Plane",
     [] {
       return Mesh::Plane({4, 6}, 3);
     },
     {4, 0, 6}},
    {"Quad",
     [] {
       return Mesh::Quad({2, 1});
     },
     {2, 1, 0}},
};

std::string CaseName(const ::testing::TestParamInfo<PrimitiveCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Solids, PrimitiveTest, ::testing::ValuesIn(kSolids), CaseName);
INSTANTIATE_TEST_SUITE_P(Sheets, PrimitiveTest, ::testing::ValuesIn(kSheets), CaseName);
INSTANTIATE_TEST_SUITE_P(Solids, ConvexPrimitiveTest, ::testing::ValuesIn(kSolids), CaseName);

// Fixes which side of each one-sided sheet is the front. A camera looking along +z therefore sees
// an unrotated quad.
TEST(MeshTest, PlaneFacesUpAndQuadFacesMinusZ) {
  auto plane = Mesh::Plane({1, 1}, 2);
  for (size_t t = 0; t < plane->indices.size(); t += 3) {
    EXPECT_GT(FaceNormal(*plane, t).y, 0.0f);
  }
  auto quad = Mesh::Quad();
  for (size_t t = 0; t < quad->indices.size(); t += 3) {
    EXPECT_LT(FaceNormal(*quad, t).z, 0.0f);
  }
}

TEST(MeshTest, DegenerateArgumentsAreClamped) {
  // Zero and negative subdivision counts must be raised to something that still encloses a volume,
  // not produce an empty mesh.
  auto sphere = Mesh::Sphere(1, 0, -3);
  EXPECT_TRUE(sphere->IsValid());
  EXPECT_GT(sphere->TriangleCount(), 0u);
  auto capsule = Mesh::Capsule(1, 0.5f);  // shorter than its two caps
  // A height of 0.5 cannot hold two caps of radius 1, so it is raised to 2 * 1 = 2.
  EXPECT_NEAR(capsule->bounds.Size().y, 2.0f, 1e-3f);
}

TEST(MeshTest, IsValidRejectsBrokenMeshes) {
  Mesh mesh;
  mesh.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  mesh.indices = {0, 1, 2};
  // Absent normals are allowed; the attribute is optional.
  EXPECT_TRUE(mesh.IsValid());
  // With three vertices the largest usable index is 2.
  mesh.indices = {0, 1, 3};
  EXPECT_FALSE(mesh.IsValid());
  // Two indices do not make a whole triangle.
  mesh.indices = {0, 1};
  EXPECT_FALSE(mesh.IsValid());
  mesh.indices = {0, 1, 2};
  // One normal for three vertices: an attribute array that is present must match the positions in
  // length.
  mesh.normals = {{0, 0, -1}};
  EXPECT_FALSE(mesh.IsValid());
}

TEST(MeshTest, RecalculateNormalsFollowsWinding) {
  Mesh mesh;
  mesh.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};  // clockwise seen from -z
  mesh.indices = {0, 1, 2};
  mesh.RecalculateNormals();
  for (const Vector3& n : mesh.normals) {
    EXPECT_EQ(n, Vector3(0, 0, -1));
  }
}

// Points run counterclockwise from (radius, 0), or clockwise with the angle negated. The first
// point is not repeated at the end, so the consumer has to close the loop. With 8 sides and radius
// 2, point 2 is near (0, 2), or (0, -2) when clockwise.
std::vector<Vector2> Circle(int sides, float radius, bool clockwise = false) {
  std::vector<Vector2> points;
  for (int i = 0; i < sides; ++i) {
    const float a = (clockwise ? -1.0f : 1.0f) * i * 2.0f * Engine::Mathf::PI / sides;
    points.push_back({std::cos(a) * radius, std::sin(a) * radius});
  }
  return points;
}

struct ExtrudeCase {
  const char* name;
  bool inward;
  // The order of the section's points must not affect which side the tube faces; only inward
  // decides that, so the test derives its expected sign from inward alone.
  bool clockwise_section;
};

class ExtrudeTest : public ::testing::TestWithParam<ExtrudeCase> {};

TEST_P(ExtrudeTest, TubeAlongZFacesAwayFromOrTowardsTheAxis) {
  const std::vector<Engine::SplinePoint> path = {{{0, 0, 0}}, {{0, 0, 5}}, {{0, 0, 10}}};
  auto tube = Mesh::ExtrudeAlongSpline(Circle(8, 2, GetParam().clockwise_section), path,
                                       GetParam().inward, 5.0f);
  ASSERT_TRUE(tube->IsValid());
  // Two triangles per quad, 8 sides around and 2 spans between the 3 path points: 32.
  EXPECT_EQ(tube->TriangleCount(), 2u * 8 * 2);
  EXPECT_TRUE(WindingMatchesNormals(*tube));
  const float sign = GetParam().inward ? -1.0f : 1.0f;
  for (size_t i = 0; i < tube->positions.size(); ++i) {
    const Vector3 p = tube->positions[i];
    const Vector3 radial = Vector3(p.x, p.y, 0).Normalized();
    EXPECT_NEAR(Vector2(p.x, p.y).Magnitude(), 2.0f, 1e-4f);
    // An octagon's flat face normal is 22.5 degrees off the radial direction at its corners, and
    // cos 22.5 is about 0.924. The limit of 0.9 thus accepts smooth as well as flat normals but no
    // sideways one.
    EXPECT_GT(Vector3::Dot(tube->normals[i], radial) * sign, 0.9f);
    // The last argument, 5, is the path length per unit of v, so v runs from 0 to 2 over the 10
    // units.
    EXPECT_NEAR(tube->uvs[i].y, p.z / 5.0f, 1e-4f);
  }
  EXPECT_NEAR(tube->bounds.Size().z, 10.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtrudeTest,
                         ::testing::Values(ExtrudeCase{"Outward", false, false},
                                           ExtrudeCase{"Inward", true, false},
                                           ExtrudeCase{"OutwardClockwiseSection", false, true},
                                           ExtrudeCase{"InwardClockwiseSection", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeshTest, ExtrusionFollowsUpVectorsAndScales) {
  // A flat strip-like section (wide in x) swept along +x with up = +z: the
  // section's x lies along the path's right, which is Cross(up, forward).
  const std::vector<Vector2> section = {{-1, -0.1f}, {1, -0.1f}, {1, 0.1f}, {-1, 0.1f}};
  const std::vector<Engine::SplinePoint> path = {{{0, 0, 0}, {0, 0, 1}, 1.0f},
                                                 {{10, 0, 0}, {0, 0, 1}, 2.0f}};
  auto strip = Mesh::ExtrudeAlongSpline(section, path);
  const Vector3 right = Vector3::Cross({0, 0, 1}, {1, 0, 0});
  EXPECT_EQ(right, Vector3(0, 1, 0));
  float start_reach = 0;
  float end_reach = 0;
  for (const Vector3& p : strip->positions) {
    // The two path points lie at x = 0 and x = 10, so the midpoint tells which end a vertex
    // belongs to.
    float& reach = p.x < 5 ? start_reach : end_reach;
    reach = std::max(reach, std::fabs(p.y));
    // The section's half height of 0.1 grows with the scale too, to at most 0.1 * 2 = 0.2 at the
    // far end.
    EXPECT_LE(std::fabs(p.z), 0.2f + 1e-4f);
  }
  EXPECT_NEAR(start_reach, 1.0f, 1e-4f);
  EXPECT_NEAR(end_reach, 2.0f, 1e-4f);
}

TEST(MeshTest, ExtrusionOfTooFewPointsIsEmpty) {
  // One path point spans no length, and the two-point section below encloses no area. Either gives
  // an empty mesh, not a null one.
  const std::vector<Engine::SplinePoint> one = {{{0, 0, 0}}};
  EXPECT_EQ(Mesh::ExtrudeAlongSpline(Circle(6, 1), one)->VertexCount(), 0u);
  const std::vector<Vector2> line = {{0, 0}, {1, 0}};
  const std::vector<Engine::SplinePoint> two = {{{0, 0, 0}}, {{0, 0, 1}}};
  EXPECT_EQ(Mesh::ExtrudeAlongSpline(line, two)->VertexCount(), 0u);
}

TEST(MeshTest, CatmullRomPassesThroughControlPoints) {
  const std::vector<Engine::SplinePoint> controls = {
      {{0, 0, 0}}, {{1, 2, 5}, {0, 1, 0}, 2.0f}, {{-1, 0, 10}}, {{0, 0, 15}}};
  auto path = Engine::CatmullRomPath(controls, 4);
  // Three spans of 4 steps, plus the closing point, make 13. Control point i therefore sits at
  // index i * 4.
  ASSERT_EQ(path.size(), 3u * 4 + 1);
  for (size_t i = 0; i < controls.size(); ++i) {
    EXPECT_EQ(path[i * 4].position, controls[i].position);
  }
  EXPECT_FLOAT_EQ(path[4].scale, 2.0f);
  // Index 2 is halfway through the first span, where the scale goes from the default 1 to 2. The
  // result 1.5 shows a straight blend for the scale.
  EXPECT_FLOAT_EQ(path[2].scale, 1.5f);
}

TEST(MeshTest, HeightFieldSamplesFunctionWithSlopeNormals) {
  auto field =
      Mesh::HeightField({10, 20}, 11, 21, [](float x, float z) { return 0.5f * x + 0 * z; });
  ASSERT_TRUE(field->IsValid());
  // The counts given are grid points, not cells: 11 x 21 points enclose 10 x 20 cells of two
  // triangles each.
  EXPECT_EQ(field->VertexCount(), 11u * 21u);
  EXPECT_EQ(field->TriangleCount(), 2u * 10 * 20);
  // The normal of a height function is (-dh/dx, 1, -dh/dz) before normalizing, and this field
  // rises by 0.5 per unit of x and not at all along z.
  const Vector3 expected = Vector3(-0.5f, 1, 0).Normalized();
  for (size_t i = 0; i < field->positions.size(); ++i) {
    const Vector3 p = field->positions[i];
    EXPECT_NEAR(p.y, 0.5f * p.x, 1e-4f);
    EXPECT_EQ(field->normals[i], expected);
  }
  EXPECT_NEAR(field->bounds.Size().x, 10, 1e-4f);
  EXPECT_NEAR(field->bounds.Size().z, 20, 1e-4f);
  EXPECT_NEAR(field->bounds.Size().y, 5, 1e-4f);
  EXPECT_TRUE(WindingMatchesNormals(*field));
}

TEST(MeshTest, HeightFieldFromArrayUsesRowsAlongZ) {
  // 2 x 3 grid: heights grow along z only.
  const std::vector<float> heights = {0, 0, 1, 1, 2, 2};
  auto field = Mesh::HeightField({1, 2}, 2, 3, heights);
  for (const Vector3& p : field->positions) {
    // The rows lie at z = -1, 0 and 1 with heights 0, 1 and 2, so y = z + 1. Reading the array
    // with columns along z would break this.
    EXPECT_NEAR(p.y, p.z + 1.0f, 1e-5f);
  }
  // Three heights cannot fill six grid points. The result keeps the full grid but stays flat, so
  // callers still get a usable mesh.
  const std::vector<float> wrong = {1, 2, 3};
  auto flat = Mesh::HeightField({1, 2}, 2, 3, wrong);
  EXPECT_EQ(flat->VertexCount(), 6u);
  EXPECT_NEAR(flat->bounds.Size().y, 0.0f, 1e-6f);
}

TEST(MeshTest, MergePlacesPartsAndTintsThem) {
  const auto box = Mesh::Box();
  // The second part gives no colour and has to come out white, as the last vertex colour shows
  // below.
  const std::vector<Engine::MeshPart> parts = {
      {box, Engine::Matrix4x4::Translate({-2, 0, 0}), Engine::Color::Red()},
      {box, Engine::Matrix4x4::TRS({2, 0, 0}, Engine::Quaternion::Euler(0, 45, 0), {1, 3, 1})}};
  auto merged = Mesh::Merge(parts);
  ASSERT_TRUE(merged->IsValid());
  EXPECT_EQ(merged->VertexCount(), 2 * box->VertexCount());
  EXPECT_EQ(merged->TriangleCount(), 2 * box->TriangleCount());
  EXPECT_NEAR(merged->bounds.Min().x, -2.5f, 1e-4f);
  // Turned by 45 degrees, the unit box reaches half its diagonal, sqrt(0.5) or about 0.707, along
  // x. The unrotated box on the other side reaches only 0.5.
  EXPECT_NEAR(merged->bounds.Max().x, 2 + std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(merged->bounds.Size().y, 3, 1e-4f);
  // Parts are appended in list order, so the first vertex belongs to the red part and the last to
  // the untinted one.
  EXPECT_EQ(merged->colors.front(), (Engine::Color32{255, 0, 0, 255}));
  EXPECT_EQ(merged->colors.back(), (Engine::Color32{255, 255, 255, 255}));
  EXPECT_TRUE(WindingMatchesNormals(*merged));
}

TEST(MeshTest, MergeWithMirroringKeepsFrontFacesOutside) {
  // One negative scale factor mirrors a mesh and reverses the winding of its triangles. Unless the
  // corner order is swapped back, the faces would point against the transformed normals and be
  // culled from outside.
  const std::vector<Engine::MeshPart> parts = {
      {Mesh::Box(), Engine::Matrix4x4::Scale({-1, 1, 1})},
      {Mesh::Sphere(1, 8, 6), Engine::Matrix4x4::Scale({1, -2, 1})}};
  auto merged = Mesh::Merge(parts);
  EXPECT_TRUE(WindingMatchesNormals(*merged));
  Mesh box_only;
  box_only.Append(*Mesh::Box(), Engine::Matrix4x4::Scale({-1, 1, 1}));
  EXPECT_TRUE(FacesPointOutwards(box_only, Vector3::Zero()));
}

TEST(MeshTest, AppendSkipsInvalidMesh) {
  Mesh target;
  Mesh broken;
  broken.positions = {{0, 0, 0}};
  // Index 5 does not exist in a mesh of one vertex. The whole mesh is skipped, so not even its
  // valid position reaches the target.
  broken.indices = {0, 0, 5};
  target.Append(broken, Engine::Matrix4x4());
  EXPECT_EQ(target.VertexCount(), 0u);
}

TEST(MeshTest, FlatShadedGivesEachTriangleItsFaceNormal) {
  auto sphere = Mesh::Sphere(1, 8, 6);
  auto flat = Mesh::FlatShaded(*sphere);
  ASSERT_TRUE(flat->IsValid());
  // No vertex is shared between triangles, since a shared one could carry only a single normal.
  EXPECT_EQ(flat->VertexCount(), 3 * sphere->TriangleCount());
  for (size_t t = 0; t < flat->indices.size(); t += 3) {
    const Vector3 face = FaceNormal(*flat, t).Normalized();
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(flat->normals[flat->indices[t + k]], face);
    }
  }
  EXPECT_EQ(flat->bounds.Size(), sphere->bounds.Size());
}

// Every triangle of the source is in exactly one piece, with its corners' attributes, and each
// piece holds the triangles centred in one square and only the vertices they use.
TEST(MeshTest, SplitXZCutsAlongSquaresKeepingEveryTriangleOnce) {
  // Nine points over 40 units are 5 apart, giving 8 x 8 cells. Squares of 10 then hold 2 x 2
  // cells, which makes 4 x 4 = 16 pieces of 8 triangles.
  auto field = Mesh::HeightField({40, 40}, 9, 9, [](float x, float z) { return x * 0.1f + z; });
  for (size_t i = 0; i < field->positions.size(); ++i) {
    // The vertex number fits in the red byte because there are only 81 vertices. It marks each
    // corner, so mixed-up attributes cannot go unnoticed.
    field->colors.push_back({static_cast<uint8_t>(i), 0, 0, 255});
  }
  using Corner = std::tuple<float, float, float, uint8_t, float, float>;
  const auto corner = [](const Mesh& m, uint32_t i) {
    return Corner{m.positions[i].x, m.positions[i].y, m.positions[i].z,
                  m.colors[i].r,    m.normals[i].y,   m.uvs[i].x};
  };
  // A multiset also counts repeats, so a triangle that is lost or emitted twice makes the
  // comparison fail. Corners are compared in order, so a piece must keep each triangle's first
  // corner as well as its winding.
  std::multiset<std::array<Corner, 3>> expected;
  for (size_t t = 0; t < field->indices.size(); t += 3) {
    expected.insert({corner(*field, field->indices[t]), corner(*field, field->indices[t + 1]),
                     corner(*field, field->indices[t + 2])});
  }
  const auto pieces = Mesh::SplitXZ(*field, 10.0f);
  ASSERT_EQ(pieces.size(), 16u);
  std::multiset<std::array<Corner, 3>> found;
  for (const auto& piece : pieces) {
    ASSERT_TRUE(piece->IsValid());
    EXPECT_EQ(piece->TriangleCount(), field->TriangleCount() / 16);
    EXPECT_EQ(piece->VertexCount(), 9u);  // a 3 x 3 corner block of the 9 x 9 grid
    std::set<std::pair<int, int>> squares;
    for (size_t t = 0; t < piece->indices.size(); t += 3) {
      Vector3 centre;
      std::array<Corner, 3> triangle;
      for (size_t k = 0; k < 3; ++k) {
        centre += piece->positions[piece->indices[t + k]] * (1.0f / 3.0f);
        triangle[k] = corner(*piece, piece->indices[t + k]);
        EXPECT_TRUE(piece->bounds.Contains(piece->positions[piece->indices[t + k]]));
      }
      found.insert(triangle);
      // Adding 20 moves the field from -20..20 to 0..40, so the squares number 0 to 3 each way. A
      // triangle's centre lies a third or two thirds into its cell, never on a border between
      // squares.
      squares.insert({static_cast<int>(std::floor((centre.x + 20) / 10)),
                      static_cast<int>(std::floor((centre.z + 20) / 10))});
    }
    EXPECT_EQ(squares.size(), 1u);
  }
  EXPECT_EQ(found, expected);
  // A square size of zero and a mesh without triangles both yield no pieces.
  EXPECT_TRUE(Mesh::SplitXZ(*field, 0.0f).empty());
  EXPECT_TRUE(Mesh::SplitXZ(Mesh(), 10.0f).empty());
}

// Every non-degenerate triangle faces away from the origin (`outward`) or towards it.
::testing::AssertionResult FacesSide(const Mesh& mesh, bool outward) {
  for (size_t t = 0; t < mesh.indices.size(); t += 3) {
    const Vector3 face = FaceNormal(mesh, t);
    // Slivers, such as those that can occur where rings shrink to a pole, have no direction to
    // test and are passed over here, whereas WindingMatchesNormals fails on them.
    if (face.SqrMagnitude() < 1e-12f) {
      continue;
    }
    const Vector3 center = (mesh.positions[mesh.indices[t]] + mesh.positions[mesh.indices[t + 1]] +
                            mesh.positions[mesh.indices[t + 2]]) *
                           (1.0f / 3.0f);
    if ((Vector3::Dot(face, center) > 0) != outward) {
      return ::testing::AssertionFailure() << "triangle " << t / 3 << " faces the wrong side";
    }
  }
  return ::testing::AssertionSuccess();
}

// The parameter is inward: true means the sphere is to be seen from inside.
class OpenSphereTest : public ::testing::TestWithParam<bool> {};

TEST_P(OpenSphereTest, FacesItsSideAndLeavesTheHoleOpen) {
  const bool inward = GetParam();
  const Engine::Color a(1, 0, 0);
  const Engine::Color b(0, 0, 1);
  auto mesh = Mesh::OpenSphere(10.0f, 6.0f, inward, a, b, 12, 8);
  ASSERT_TRUE(mesh->IsValid());
  EXPECT_TRUE(FacesSide(*mesh, !inward));
  float min_z = 1e9f;
  for (size_t i = 0; i < mesh->VertexCount(); ++i) {
    EXPECT_NEAR(mesh->positions[i].Magnitude(), 10.0f, 1e-3f);
    // Normals must turn with the faces: against the position vector for an inward sphere, along it
    // otherwise.
    EXPECT_GT(Vector3::Dot(mesh->normals[i], mesh->positions[i]) * (inward ? -1.0f : 1.0f), 0.0f);
    min_z = std::min(min_z, mesh->positions[i].z);
  }
  // The rim of the opening lies where the sphere is 6 wide: z = -8.
  EXPECT_NEAR(min_z, -8.0f, 1e-3f);
  EXPECT_EQ(mesh->colors.front(), a.ToRGBA8());
  // Colours change every two segments, so vertices 0 and 1 have the first colour and vertex 2
  // starts the second.
  EXPECT_EQ(mesh->colors[2], b.ToRGBA8());  // the next block of two segments
}

INSTANTIATE_TEST_SUITE_P(Sides, OpenSphereTest, ::testing::Bool());

TEST(MeshTest, AnnulusSpansInnerToOuterRadius) {
  auto mesh = Mesh::Annulus(2.0f, 5.0f, 16);
  ASSERT_TRUE(mesh->IsValid());
  // Each of the 16 segments is one quad of two triangles.
  EXPECT_EQ(mesh->TriangleCount(), 32u);
  for (const Vector3& p : mesh->positions) {
    const float r = p.Magnitude();
    // There are no vertices between the rims; each one lies on the inner or the outer circle.
    EXPECT_TRUE(std::abs(r - 2.0f) < 1e-4f || std::abs(r - 5.0f) < 1e-4f) << r;
    EXPECT_EQ(p.y, 0.0f);
  }
}

TEST(MeshTest, FlipAndOrientFacesTurnTrianglesAround) {
  auto mesh = Mesh::Sphere(1, 8, 6);
  ASSERT_TRUE(FacesSide(*mesh, true));
  // Flip has to reverse both the winding and the normals; the two checks that follow cover one
  // each.
  mesh->Flip();
  EXPECT_TRUE(FacesSide(*mesh, false));
  EXPECT_LT(Vector3::Dot(mesh->normals.front(), mesh->positions.front()), 0.0f);
  // OrientFaces judges each triangle by its position relative to the given point, so it restores
  // the outward sides after the flip.
  mesh->OrientFaces(Vector3::Zero(), true);
  EXPECT_TRUE(FacesSide(*mesh, true));
}

}  // namespace
}  // namespace Testing
