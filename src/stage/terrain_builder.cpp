/*
 * Builds a course's ground and what stands beside its lane from the course data and the planned
 * layout. One height function defines the terrain: TerrainMesh samples it on a grid for the drawn
 * mesh and the collider, and BuildDressing asks it directly to stand pieces on the slopes. The
 * sampled heights come back as a TerrainGrid, which answers height queries later without the mesh.
 * Noise, tint and placement take their seeds from the terrain seed, so a course looks the same
 * when loaded again. The new objects are also listed in `outside`, so that they can be switched
 * together.
 */
#include "stage/terrain_builder.h"

#include <algorithm>
#include <cmath>

#include "core/layers.h"
#include "engine/core/game_object.h"
#include "engine/math/mathf.h"
#include "engine/math/noise.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "stage/course.h"
#include "stage/course_layout.h"
#include "stage/course_parts.h"

namespace Game::Stage {
namespace {

using Engine::Color;
using Engine::GameObject;
using Engine::Quaternion;
using Engine::Transform;
using Engine::Vector2;
using Engine::Vector3;
using Engine::Mathf::SmoothEdge;
using Engine::Noise::Fbm;

// Blends two noise layers, raises walls away from the corridor, then presses the lane down. With a
// lane width of 100 the walls grow between 60 and 300 units from the corridor and the lane's cap
// fades out between 50 and 140. The zones overlap, so the cap has to come last to win near the
// middle.
float GroundHeight(const CourseData& d, const Layout& l, float x, float z) {
  const CourseData::Terrain& t = d.terrain;
  const float scale = 1.0f / 420.0f;
  const float smooth = Fbm(x * scale, z * scale, t.seed, false);
  // The seed offsets give the noise layers patterns of their own. Roughness 0 drops the ridged
  // layer, 1 the smooth one.
  const float ridged = Fbm(x * scale * 1.3f, z * scale * 1.3f, t.seed + 7u, true);
  float h = t.base + t.height * (smooth * (1.0f - t.roughness) + ridged * t.roughness);

  float distance = 0;
  float ceiling = 0;
  l.corridor.Nearest(x, z, distance, ceiling);
  const float walls = SmoothEdge(t.lane_width * 0.6f, t.lane_width * 3.0f, distance);
  h += t.ridge * walls *
       (0.65f + 0.35f * Fbm(x * scale * 2.1f, z * scale * 2.1f, t.seed + 3u, false));

  // The lane itself: never above the ceiling, rippled a little.
  const float floor =
      ceiling - 8.0f * std::abs(Engine::Noise::Value(x * 0.02f, z * 0.02f, t.seed + 11u));
  const float lane = 1.0f - SmoothEdge(t.lane_width * 0.5f, t.lane_width * 1.4f, distance);
  // The lane is lowered to the floor but not filled up to it. With h 50, floor 20 and lane 0.5 the
  // result is 35; with h 10 it stays 10.
  return h + (std::min(h, floor) - h) * lane;
}

// Samples the ground into a mesh and copies its vertex heights into `grid`. grid.z_center must be
// set before the call: the sampler gets z measured from the mesh's middle and adds the centre to
// reach course coordinates.
std::shared_ptr<Engine::Mesh> TerrainMesh(const CourseData& d, const Layout& l, TerrainGrid& grid,
                                          float& min_h, float& max_h) {
  const Vector2 size(d.terrain.width, l.z_max - l.z_min);
  // One vertex more than cells: a width of 1000 with cells of 10 gives 101 columns. The lower
  // bound keeps at least one cell; where the upper one applies, the cells come out larger than
  // asked for.
  const int columns = std::clamp(static_cast<int>(size.x / d.terrain.cell) + 1, 2, 400);
  const int rows = std::clamp(static_cast<int>(size.y / d.terrain.cell) + 1, 2, 800);
  auto mesh = Engine::Mesh::HeightField(size, columns, rows, [&](float x, float z) {
    return GroundHeight(d, l, x, z + grid.z_center);
  });
  mesh->name = "Terrain";
  grid.columns = columns;
  grid.rows = rows;
  grid.size = size;
  grid.heights.clear();
  min_h = 1e30f;
  max_h = -1e30f;
  // The heights are stored in vertex order, which TerrainGrid::Height() reads as row-major with
  // rows along z.
  for (const Vector3& p : mesh->positions) {
    min_h = std::min(min_h, p.y);
    max_h = std::max(max_h, p.y);
    grid.heights.push_back(p.y);
  }
  const CourseData::Theme& th = d.theme;
  Engine::Random rng(d.terrain.seed * 31u + 5u);
  mesh->colors.clear();
  for (const Vector3& p : mesh->positions) {
    // The height within the course's own range picks the colour: 0 is low, 0.45 mid, 1 high. With
    // ground from 0 to 200, a vertex at 145 has t 0.725 and lies halfway between mid and high.
    // Flat ground takes the low colour instead of dividing by zero.
    const float t = max_h > min_h ? (p.y - min_h) / (max_h - min_h) : 0.0f;
    Color c = t < 0.45f ? Color::Lerp(th.low, th.mid, t / 0.45f)
                        : Color::Lerp(th.mid, th.high, (t - 0.45f) / 0.55f);
    // One factor for all three channels changes the brightness by up to 6 % and leaves the hue.
    const float jitter = 1.0f + rng.Range(-0.06f, 0.06f);
    c = Color(c.r * jitter, c.g * jitter, c.b * jitter, 1);
    mesh->colors.push_back(c.ToRGBA8());
  }
  return mesh;
}

// What stands beside the lane, by the theme's dressing kind: solid pieces
// (drawn lit, with a collider) and glowing ones (unlit, for looks only).
struct Dressing {
  std::vector<Engine::MeshPart> solid;
  std::vector<Engine::MeshPart> glow;
  Engine::Random extra{1};  // draws for pieces added to a kind's first one
};

// One piece standing at (x, z): `base` lies below the lowest ground under
// its rim, `ground` is the height at its centre.
struct Spot {
  float x = 0;
  float z = 0;
  float ground = 0;
  float base = 0;
  float height = 0;  // above the ground
  float radius = 0;
};

// A cone from the sunken base to 6 units below the spot's full height. With ground 20, height 100
// and base 5 the tip is at 114, the length 109 and the centre, where the mesh is placed, at 59.5.
void AddNeedle(const CourseData& d, Engine::Random& rng, const Spot& s, Dressing& out) {
  static const auto cone = Engine::Mesh::Cone(1.0f, 1.0f, 7, true);
  const float tip = s.ground + s.height - 6.0f;
  const float length = tip - s.base;
  const Quaternion tilt =
      Quaternion::Euler(rng.Range(-8.0f, 8.0f), rng.Range(0.0f, 360.0f), rng.Range(-8.0f, 8.0f));
  const Color tint = Color::Lerp(d.theme.mid, d.theme.high, rng.Range(0.3f, 1.0f));
  out.solid.push_back({cone,
                       Engine::Matrix4x4::TRS({s.x, s.base + length * 0.5f, s.z}, tilt,
                                              {s.radius, length, s.radius}),
                       tint});
}

// A needle, and a rock drifting high above the ground (the belt's debris).
void AddAsteroid(const CourseData& d, Engine::Random& rng, const Spot& s, Dressing& out) {
  static const auto rock = Engine::Mesh::Sphere(1.0f, 7, 5);
  AddNeedle(d, rng, s, out);
  // The rock draws from its own generator, so `rng` runs through the same sequence as on a course
  // with plain needles.
  Engine::Random& more = out.extra;
  const float size = more.Range(8.0f, 30.0f);
  const Vector3 at(s.x, s.ground + more.Range(140.0f, 360.0f), s.z);
  const Quaternion turn = Quaternion::Euler(more.Range(0.0f, 360.0f), more.Range(0.0f, 360.0f), 0);
  const Vector3 scale(size * more.Range(0.7f, 1.4f), size * more.Range(0.5f, 0.9f),
                      size * more.Range(0.7f, 1.3f));
  const Color tint = Color::Lerp(d.theme.low, d.theme.mid, more.Range(0.4f, 1.0f));
  out.solid.push_back({rock, Engine::Matrix4x4::TRS(at, turn, scale), tint});
}

// Two or three six-sided ice prisms leaning out of one foot.
void AddCrystal(const CourseData& d, Engine::Random& rng, const Spot& s, Dressing& out) {
  static const auto prism = Engine::Mesh::Cylinder(1.0f, 1.0f, 6, true);
  static const auto point = Engine::Mesh::Cone(1.0f, 1.0f, 6, false);
  // The upper bound is exclusive, which gives 2 or 3.
  const int count = rng.Range(2, 4);
  for (int k = 0; k < count; ++k) {
    const float radius = s.radius * rng.Range(0.45f, 0.8f);
    // The buried part is added in full, so the random share applies to the height above ground.
    const float length = s.height * rng.Range(0.5f, 0.9f) + s.ground - s.base;
    const Quaternion lean = Quaternion::Euler(rng.Range(-22.0f, 22.0f), rng.Range(0.0f, 360.0f),
                                              rng.Range(-22.0f, 22.0f));
    const Vector3 foot(s.x, s.base, s.z);
    const Vector3 up = lean * Vector3::Up();
    const Color tint = Color::Lerp(d.theme.mid, d.theme.high, rng.Range(0.5f, 1.0f));
    out.solid.push_back(
        {prism, Engine::Matrix4x4::TRS(foot + up * (length * 0.5f), lean, {radius, length, radius}),
         tint});
    // The point's centre lies half its height beyond the prism's end, so its foot meets that end:
    // radius 10 gives a height of 18 and an offset of 9.
    out.solid.push_back({point,
                         Engine::Matrix4x4::TRS(foot + up * (length + radius * 0.9f), lean,
                                                {radius, radius * 1.8f, radius}),
                         tint});
  }
}

// A furnace chimney: a tapering stack with a band, its mouth glowing.
void AddChimney(const CourseData& d, Engine::Random& rng, const Spot& s, Dressing& out) {
  static const auto stack = Engine::Mesh::Cone(1.0f, 1.0f, 10, true);
  static const auto band = Engine::Mesh::Cylinder(1.0f, 1.0f, 10, true);
  static const auto mouth = Engine::Mesh::Cylinder(1.0f, 1.0f, 10, true);
  const float height = s.ground - s.base + s.height * 0.8f + 20.0f;
  const float radius = s.radius * 1.1f;
  const Color iron = Color::Lerp(d.theme.low, d.theme.mid, rng.Range(0.6f, 1.0f));
  // A cone cut at 60 %: its base radius is 1 and it narrows to 0.4 at the top.
  const float full = height / 0.6f;
  out.solid.push_back({stack,
                       Engine::Matrix4x4::TRS({s.x, s.base + full * 0.5f, s.z},
                                              Quaternion::Identity(), {radius, full, radius}),
                       iron});
  const float top = s.base + height;
  // The cone's radius at `height` above its foot: with height 120 and full 200 it has shrunk by 60
  // %.
  const float top_radius = radius * 0.4f;
  // The band sits 0.33 of the way up the full cone (0.55 of 0.6), where the radius is down to
  // 0.67. Its own 0.75 makes it stand out from the stack.
  out.solid.push_back(
      {band,
       Engine::Matrix4x4::TRS({s.x, s.base + height * 0.55f, s.z}, Quaternion::Identity(),
                              {radius * 0.75f, 6.0f, radius * 0.75f}),
       Color::Lerp(iron, d.theme.high, 0.5f)});
  out.glow.push_back({mouth,
                      Engine::Matrix4x4::TRS({s.x, top - 2.0f, s.z}, Quaternion::Identity(),
                                             {top_radius * 1.15f, 5.0f, top_radius * 1.15f}),
                      d.theme.tube_glow});
}

// A defence tower: a square mast on a wide foot, a beacon on top.
void AddPylon(const CourseData& d, Engine::Random& rng, const Spot& s, Dressing& out) {
  static const auto box = Engine::Mesh::Box(Vector3::One());
  static const auto beacon = Engine::Mesh::Sphere(1.0f, 8, 6);
  // Mast and foot are both measured from the sunken base: the foot ends 12 above the ground, the
  // mast 60 plus 0.4 of the spot's height, so 80 to 140 for the heights BuildDressing draws.
  const float height = s.ground - s.base + 60.0f + s.height * 0.4f;
  const float width = s.radius * 0.5f;
  // A square mast looks the same after a quarter turn, so 0 to 90 degrees covers its headings.
  const Quaternion yaw = Quaternion::Euler(0, rng.Range(0.0f, 90.0f), 0);
  const Color steel = Color::Lerp(d.theme.mid, d.theme.high, rng.Range(0.2f, 0.5f));
  const float foot = s.ground - s.base + 12.0f;
  out.solid.push_back({box,
                       Engine::Matrix4x4::TRS({s.x, s.base + foot * 0.5f, s.z}, yaw,
                                              {width * 2.4f, foot, width * 2.4f}),
                       steel * 0.8f});
  out.solid.push_back(
      {box, Engine::Matrix4x4::TRS({s.x, s.base + height * 0.5f, s.z}, yaw, {width, height, width}),
       steel});
  out.glow.push_back({beacon,
                      Engine::Matrix4x4::TRS({s.x, s.base + height + 3.0f, s.z},
                                             Quaternion::Identity(), Vector3::One() * 4.0f),
                      d.theme.cap});
}

void BuildDressing(const CourseData& d, const Layout& l, Transform* root,
                   std::vector<Engine::Ref<GameObject>>& outside) {
  using Add = void (*)(const CourseData&, Engine::Random&, const Spot&, Dressing&);
  const std::string& kind = d.theme.dressing;
  // A kind that matches none of the names gets plain needles.
  const Add add = kind == "asteroids"  ? AddAsteroid
                  : kind == "crystals" ? AddCrystal
                  : kind == "forge"    ? AddChimney
                  : kind == "pylons"   ? AddPylon
                                       : AddNeedle;
  // Pylons stand in a line along each side of the lane; the rest anywhere
  // beside it.
  const bool lined = kind == "pylons";
  Engine::Random rng(d.terrain.seed * 17u + 3u);
  Dressing parts;
  parts.extra = Engine::Random(d.terrain.seed * 29u + 7u);
  // Draws spots until enough are accepted. The cap of 20 tries per wanted piece ends the loop when
  // lane and chamber leave little room, so a course may get fewer pieces than `spires`.
  for (int i = 0, tries = 0; i < d.terrain.spires && tries < d.terrain.spires * 20; ++tries) {
    Spot s;
    s.x = rng.Range(-d.terrain.width * 0.45f, d.terrain.width * 0.45f);
    s.z = rng.Range(l.z_min + 100.0f, l.z_max - 100.0f);
    float distance = 0;
    float ceiling = 0;
    l.corridor.Nearest(s.x, s.z, distance, ceiling);
    const float to_chamber = Vector2::Distance({s.x, s.z}, {l.chamber.x, l.chamber.z});
    const float lane = d.terrain.lane_width;
    // Keeps the lane and the surroundings of the chamber clear. With a lane width of 100, centres
    // stay at least 90 from the corridor, and pylons also within 160, which forms their rows.
    if (distance < lane * 0.9f || (lined && distance > lane * 1.6f) ||
        to_chamber < d.tube.chamber_radius + 40.0f) {
      continue;
    }
    s.height = rng.Range(50.0f, 200.0f);
    s.radius = rng.Range(9.0f, 26.0f);
    s.ground = GroundHeight(d, l, s.x, s.z);
    // The foot sinks below the lowest ground under its rim (and any lean), so
    // no opening is left between a piece and a slope.
    float lowest = s.ground;
    // Eight points on the rim, 45 degrees apart.
    for (int k = 0; k < 8; ++k) {
      const float a = static_cast<float>(k) * 0.785398f;
      lowest = std::min(
          lowest, GroundHeight(d, l, s.x + s.radius * std::cos(a), s.z + s.radius * std::sin(a)));
    }
    // With the lowest ground at 32 and a radius of 20 the base is 32 - 6 - 3 = 23.
    s.base = lowest - 6.0f - s.radius * 0.15f;
    add(d, rng, s, parts);
    ++i;
  }
  if (!parts.solid.empty()) {
    GameObject* solid = Child("Spires", root, Layer::kStage);
    // The pieces share one object and one mesh. The collider takes the merged mesh itself; the
    // flat-shaded one is for drawing.
    auto merged = Engine::Mesh::Merge(parts.solid);
    AddMesh(solid, Engine::Mesh::FlatShaded(*merged), Engine::Material::Lit(Color::White()));
    solid->AddComponent<Engine::MeshCollider>()->SetMesh(merged->positions, merged->indices);
    outside.push_back(solid);
  }
  if (!parts.glow.empty()) {
    GameObject* glow = Child("Lights", root, Layer::kStage);
    AddMesh(glow, Engine::Mesh::Merge(parts.glow), Engine::Material::Unlit(Color::White()));
    outside.push_back(glow);
  }
}

}  // namespace

float TerrainGrid::Height(float x, float z) const {
  if (columns < 2 || rows < 2) {
    return 0;
  }
  // Turns the position into grid units from 0 to columns - 1 and clamps it, so a point off the
  // terrain gets the height at the edge. With size 100 and 11 columns, x 13 gives 6.3: column 6,
  // fraction 0.3.
  const float u = std::clamp((x / size.x + 0.5f) * (columns - 1), 0.0f, columns - 1.0f);
  const float v = std::clamp(((z - z_center) / size.y + 0.5f) * (rows - 1), 0.0f, rows - 1.0f);
  // Stops one short of the last vertex so that the neighbour read below exists; at the far edge
  // the fraction becomes 1 instead.
  const int c = std::min(static_cast<int>(u), columns - 2);
  const int r = std::min(static_cast<int>(v), rows - 2);
  const float fu = u - c;
  const float fv = v - r;
  auto at = [&](int dc, int dr) { return heights[(r + dr) * columns + c + dc]; };
  // Each cell is split along its (c, r) - (c + 1, r + 1) diagonal.
  if (fv >= fu) {
    // This half has the corners (0, 0), (0, 1) and (1, 1). Heights of 10, 20 and 30 there, with fu
    // 0.25 and fv 0.5, give 10 + 5 + 2.5 = 17.5. On the diagonal both formulas agree, so the
    // surface has no step.
    return at(0, 0) + fv * (at(0, 1) - at(0, 0)) + fu * (at(1, 1) - at(0, 1));
  }
  return at(0, 0) + fu * (at(1, 0) - at(0, 0)) + fv * (at(1, 1) - at(1, 0));
}

TerrainGrid BuildTerrain(const CourseData& d, const Layout& l, Transform* root,
                         std::vector<Engine::Ref<GameObject>>& outside) {
  TerrainGrid heights;
  // Needed by the sampler in TerrainMesh(), so it is set first. The object moves to the same z,
  // and the mesh, built about its own origin, then covers z_min to z_max.
  heights.z_center = (l.z_min + l.z_max) * 0.5f;
  GameObject* go = Child("Terrain", root, Layer::kStage);
  go->GetTransform()->SetLocalPosition({0, 0, heights.z_center});
  float min_h = 0;
  float max_h = 0;
  auto grid = TerrainMesh(d, l, heights, min_h, max_h);
  // Pieces of 16 by 16 cells: most of the ground is behind the camera or off to a side.
  AddChunkedMesh(go, *Engine::Mesh::FlatShaded(*grid), Engine::Material::Lit(Color::White()),
                 d.terrain.cell * 16.0f);
  // The collider uses the same grid whose heights are returned, so physics and
  // TerrainGrid::Height() describe one surface.
  go->AddComponent<Engine::MeshCollider>()->SetMesh(grid->positions, grid->indices);
  outside.push_back(go);

  BuildDressing(d, l, root, outside);
  return heights;
}

}  // namespace Game::Stage
