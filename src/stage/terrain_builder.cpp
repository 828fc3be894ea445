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

float GroundHeight(const CourseData& d, const Layout& l, float x, float z) {
  const CourseData::Terrain& t = d.terrain;
  const float scale = 1.0f / 420.0f;
  const float smooth = Fbm(x * scale, z * scale, t.seed, false);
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
  return h + (std::min(h, floor) - h) * lane;
}

std::shared_ptr<Engine::Mesh> TerrainMesh(const CourseData& d, const Layout& l, TerrainGrid& grid,
                                          float& min_h, float& max_h) {
  const Vector2 size(d.terrain.width, l.z_max - l.z_min);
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
  for (const Vector3& p : mesh->positions) {
    min_h = std::min(min_h, p.y);
    max_h = std::max(max_h, p.y);
    grid.heights.push_back(p.y);
  }
  const CourseData::Theme& th = d.theme;
  Engine::Random rng(d.terrain.seed * 31u + 5u);
  mesh->colors.clear();
  for (const Vector3& p : mesh->positions) {
    const float t = max_h > min_h ? (p.y - min_h) / (max_h - min_h) : 0.0f;
    Color c = t < 0.45f ? Color::Lerp(th.low, th.mid, t / 0.45f)
                        : Color::Lerp(th.mid, th.high, (t - 0.45f) / 0.55f);
    const float jitter = 1.0f + rng.Range(-0.06f, 0.06f);
    c = Color(c.r * jitter, c.g * jitter, c.b * jitter, 1);
    mesh->colors.push_back(c.ToRGBA8());
  }
  return mesh;
}

}  // namespace

float TerrainGrid::Height(float x, float z) const {
  if (columns < 2 || rows < 2) {
    return 0;
  }
  const float u = std::clamp((x / size.x + 0.5f) * (columns - 1), 0.0f, columns - 1.0f);
  const float v = std::clamp(((z - z_center) / size.y + 0.5f) * (rows - 1), 0.0f, rows - 1.0f);
  const int c = std::min(static_cast<int>(u), columns - 2);
  const int r = std::min(static_cast<int>(v), rows - 2);
  const float fu = u - c;
  const float fv = v - r;
  auto at = [&](int dc, int dr) { return heights[(r + dr) * columns + c + dc]; };
  // Each cell is split along its (c, r) - (c + 1, r + 1) diagonal.
  if (fv >= fu) {
    return at(0, 0) + fv * (at(0, 1) - at(0, 0)) + fu * (at(1, 1) - at(0, 1));
  }
  return at(0, 0) + fu * (at(1, 0) - at(0, 0)) + fv * (at(1, 1) - at(1, 0));
}

TerrainGrid BuildTerrain(const CourseData& d, const Layout& l, Transform* root,
                         std::vector<Engine::Ref<GameObject>>& outside) {
  TerrainGrid heights;
  heights.z_center = (l.z_min + l.z_max) * 0.5f;
  GameObject* go = Child("Terrain", root, Layer::kStage);
  go->GetTransform()->SetLocalPosition({0, 0, heights.z_center});
  float min_h = 0;
  float max_h = 0;
  auto grid = TerrainMesh(d, l, heights, min_h, max_h);
  AddMesh(go, Engine::Mesh::FlatShaded(*grid), Engine::Material::Lit(Color::White()));
  go->AddComponent<Engine::MeshCollider>()->SetMesh(grid->positions, grid->indices);
  outside.push_back(go);

  // Rock needles beside the lane.
  Engine::Random rng(d.terrain.seed * 17u + 3u);
  std::vector<Engine::MeshPart> parts;
  auto cone = Engine::Mesh::Cone(1.0f, 1.0f, 7, true);
  for (int i = 0, tries = 0; i < d.terrain.spires && tries < d.terrain.spires * 20; ++tries) {
    const float x = rng.Range(-d.terrain.width * 0.45f, d.terrain.width * 0.45f);
    const float z = rng.Range(l.z_min + 100.0f, l.z_max - 100.0f);
    float distance = 0;
    float ceiling = 0;
    l.corridor.Nearest(x, z, distance, ceiling);
    const float to_chamber = Vector2::Distance({x, z}, {l.chamber.x, l.chamber.z});
    if (distance < d.terrain.lane_width * 0.9f || to_chamber < d.tube.chamber_radius + 40.0f) {
      continue;
    }
    const float height = rng.Range(50.0f, 200.0f);
    const float radius = rng.Range(9.0f, 26.0f);
    const float ground = GroundHeight(d, l, x, z);
    const Quaternion tilt =
        Quaternion::Euler(rng.Range(-8.0f, 8.0f), rng.Range(0.0f, 360.0f), rng.Range(-8.0f, 8.0f));
    const Color tint = Color::Lerp(d.theme.mid, d.theme.high, rng.Range(0.3f, 1.0f));
    // The base sinks below the lowest ground under its rim (and the lean), so no opening is
    // left between a needle and a slope.
    float lowest = ground;
    for (int k = 0; k < 8; ++k) {
      const float a = static_cast<float>(k) * 0.785398f;
      lowest =
          std::min(lowest, GroundHeight(d, l, x + radius * std::cos(a), z + radius * std::sin(a)));
    }
    const float tip = ground + height - 6.0f;
    const float base = lowest - 6.0f - radius * 0.15f;
    const float length = tip - base;
    parts.push_back(
        {cone, Engine::Matrix4x4::TRS({x, base + length * 0.5f, z}, tilt, {radius, length, radius}),
         tint});
    ++i;
  }
  if (!parts.empty()) {
    GameObject* spires = Child("Spires", root, Layer::kStage);
    auto merged = Engine::Mesh::Merge(parts);
    AddMesh(spires, Engine::Mesh::FlatShaded(*merged), Engine::Material::Lit(Color::White()));
    spires->AddComponent<Engine::MeshCollider>()->SetMesh(merged->positions, merged->indices);
    outside.push_back(spires);
  }
  return heights;
}

}  // namespace Game::Stage
