#include <algorithm>
#include <cmath>
#include <cstdio>

#include "enemies/enemy_base.h"
#include "enemies/enemy_gen_air.h"
#include "enemies/enemy_manager.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "scene/scene_manager.h"
#include "stage/course.h"
#include "stage/layers.h"
#include "stage/stage.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"
#include "ui/u3d/mesh_reverse.h"
#include "ui/u3d/spline.h"

namespace Game::Stage {
namespace {

using Engine::Color;
using Engine::GameObject;
using Engine::Quaternion;
using Engine::Transform;
using Engine::Vector2;
using Engine::Vector3;

constexpr float kPi = 3.14159265f;
constexpr int kMissions = 4;
constexpr int kLevels = 10;
constexpr float kLaneClearance = 12.0f;  // terrain stays this far below the tunnel
constexpr float kRingSpacing = 90.0f;
constexpr float kEntryDepth = 20.0f;  // tunnel trigger this far inside the mouth

float SmoothStep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// ---- noise ------------------------------------------------------------------

float Hash(int x, int z, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(z) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xffffffu) / static_cast<float>(0xffffff) * 2.0f - 1.0f;
}

float ValueNoise(float x, float z, uint32_t seed) {
  const float fx = std::floor(x);
  const float fz = std::floor(z);
  const int ix = static_cast<int>(fx);
  const int iz = static_cast<int>(fz);
  const float tx = SmoothStep(0, 1, x - fx);
  const float tz = SmoothStep(0, 1, z - fz);
  const float a = Hash(ix, iz, seed);
  const float b = Hash(ix + 1, iz, seed);
  const float c = Hash(ix, iz + 1, seed);
  const float d = Hash(ix + 1, iz + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

// Fractal sum in about [-1, 1]; ridged = sharp crests.
float Fbm(float x, float z, uint32_t seed, bool ridged) {
  float sum = 0;
  float amp = 0.5f;
  float freq = 1.0f;
  for (int o = 0; o < 5; ++o) {
    float n = ValueNoise(x * freq, z * freq, seed + static_cast<uint32_t>(o) * 101u);
    if (ridged) {
      n = 1.0f - 2.0f * std::abs(n);
    }
    sum += n * amp;
    freq *= 2.03f;
    amp *= 0.5f;
  }
  return sum;
}

// ---- the flight corridor ----------------------------------------------------

// A polyline in xz with the highest allowed ground at each point.
struct Corridor {
  std::vector<Vector3> points;  // y = ground ceiling there

  // Distance in xz to the corridor and the ceiling at the nearest point.
  void Nearest(float x, float z, float& distance, float& ceiling) const {
    float best = 1e30f;
    ceiling = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const Vector2 a(points[i].x, points[i].z);
      const Vector2 b(points[i + 1].x, points[i + 1].z);
      const Vector2 ab = b - a;
      const float len2 = Vector2::Dot(ab, ab);
      const float t =
          len2 > 0 ? std::clamp(Vector2::Dot(Vector2(x, z) - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
      const Vector2 q = a + ab * t;
      const float d2 = (Vector2(x, z) - q).SqrMagnitude();
      if (d2 < best) {
        best = d2;
        ceiling = points[i].y + (points[i + 1].y - points[i].y) * t;
      }
    }
    distance = std::sqrt(best);
  }
};

struct Layout {
  Vector3 mouth;
  Vector3 mouth_dir;
  Vector3 chamber;
  Vector3 end_dir;
  Corridor corridor;
  float z_min = 0;
  float z_max = 0;
};

// The terrain mesh's vertex heights, sampled the way its triangles run, so
// that what stands on the ground stands on the drawn surface.
struct TerrainGrid {
  std::vector<float> heights;  // row-major, rows along z
  int columns = 0;
  int rows = 0;
  Vector2 size;
  float z_center = 0;

  float Height(float x, float z) const {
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
};

// ---- meshes -----------------------------------------------------------------

Engine::Color32 ToColor32(Color c) {
  return c.ToRGBA8();
}

// Keeps every triangle's front on the side `outward` says (from `center`).
void OrientTriangles(Engine::Mesh& mesh, Vector3 center, bool outward) {
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const Vector3 a = mesh.positions[mesh.indices[i]];
    const Vector3 b = mesh.positions[mesh.indices[i + 1]];
    const Vector3 c = mesh.positions[mesh.indices[i + 2]];
    const Vector3 n = Vector3::Cross(b - a, c - a);
    const bool faces_out = Vector3::Dot(n, (a + b + c) * (1.0f / 3.0f) - center) > 0;
    if (faces_out != outward) {
      std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
    }
  }
}

// A sphere around local +z with an opening of `hole_radius` at the -z pole.
std::shared_ptr<Engine::Mesh> ChamberMesh(float radius, float hole_radius, bool inward, Color a,
                                          Color b) {
  constexpr int kSegments = 28;
  constexpr int kRings = 18;
  auto mesh = std::make_shared<Engine::Mesh>();
  mesh->name = inward ? "ChamberInside" : "ChamberOutside";
  const float phi_max = kPi - std::asin(std::clamp(hole_radius / radius, 0.0f, 0.95f));
  for (int r = 0; r <= kRings; ++r) {
    const float phi = phi_max * static_cast<float>(r) / kRings;
    for (int s = 0; s <= kSegments; ++s) {
      const float theta = 2.0f * kPi * static_cast<float>(s) / kSegments;
      const Vector3 n(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta),
                      std::cos(phi));
      mesh->positions.push_back(n * radius);
      mesh->normals.push_back(inward ? -n : n);
      mesh->uvs.push_back({static_cast<float>(s) / kSegments, static_cast<float>(r) / kRings});
      const bool band = ((r / 2) + (s / 2)) % 2 == 0;
      mesh->colors.push_back(ToColor32(band ? a : b));
    }
  }
  const uint32_t row = kSegments + 1;
  for (uint32_t r = 0; r < kRings; ++r) {
    for (uint32_t s = 0; s < kSegments; ++s) {
      const uint32_t i0 = r * row + s;
      const uint32_t i1 = i0 + 1;
      const uint32_t i2 = i0 + row;
      const uint32_t i3 = i2 + 1;
      mesh->indices.insert(mesh->indices.end(), {i0, i2, i1, i1, i2, i3});
    }
  }
  OrientTriangles(*mesh, Vector3::Zero(), !inward);
  mesh->RecalculateBounds();
  return mesh;
}

// A flat ring in the xz plane, seen from both sides.
std::shared_ptr<Engine::Mesh> AnnulusMesh(float inner, float outer, int segments) {
  auto mesh = std::make_shared<Engine::Mesh>();
  mesh->name = "Annulus";
  for (int i = 0; i <= segments; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / segments;
    const Vector3 dir(std::cos(a), 0, std::sin(a));
    for (float r : {inner, outer}) {
      mesh->positions.push_back(dir * r);
      mesh->normals.push_back(Vector3::Up());
      mesh->uvs.push_back({static_cast<float>(i) / segments, r == inner ? 0.0f : 1.0f});
    }
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
    const uint32_t a = 2 * i;
    mesh->indices.insert(mesh->indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
  }
  mesh->RecalculateBounds();
  return mesh;
}

void Flip(Engine::Mesh& mesh) {
  std::reverse(mesh.indices.begin(), mesh.indices.end());
  for (Vector3& n : mesh.normals) {
    n = -n;
  }
}

// ---- objects ----------------------------------------------------------------

GameObject* Child(const char* name, Transform* parent, int layer = Layer::kDefault) {
  GameObject* go = GameObject::Create(name, parent);
  go->SetLayer(layer);
  return go;
}

Engine::MeshRenderer* AddMesh(GameObject* go, std::shared_ptr<Engine::Mesh> mesh,
                              std::shared_ptr<Engine::Material> material) {
  auto* renderer = go->AddComponent<Engine::MeshRenderer>();
  renderer->mMesh = std::move(mesh);
  renderer->mMaterial = std::move(material);
  return renderer;
}

std::shared_ptr<Engine::Material> Glow(Color c, bool fog) {
  auto m = Engine::Material::Unlit(c);
  m->mFog = fog;
  return m;
}

// ---- layout -----------------------------------------------------------------

Layout PlanLayout(const CourseData& d, const App::U3D::Spline& spline) {
  Layout l;
  const float r = d.tube.radius;
  const float big_r = d.tube.chamber_radius;
  l.mouth = spline.Evaluate(0);
  l.mouth_dir = spline.Tangent(0).Normalized();
  l.end_dir = spline.Tangent(1).Normalized();
  l.chamber = spline.Evaluate(1) + l.end_dir * std::sqrt(big_r * big_r - r * r);

  // Start -> a run-up in front of the mouth -> along the tunnel.
  const float start_ceiling = d.start_center.y - d.start_size.y * 0.5f - 35.0f;
  const Vector3 run_up = l.mouth - l.mouth_dir * 250.0f;
  auto& pts = l.corridor.points;
  pts.push_back({d.start_center.x, start_ceiling, d.start_center.z - d.terrain.margin});
  pts.push_back({d.start_center.x, start_ceiling, d.start_center.z});
  pts.push_back({run_up.x, l.mouth.y - r - kLaneClearance, run_up.z});
  constexpr int kSamples = 48;
  for (int i = 0; i <= kSamples; ++i) {
    const Vector3 p = spline.Evaluate(static_cast<float>(i) / kSamples);
    pts.push_back({p.x, p.y - r - kLaneClearance, p.z});
  }
  l.z_min = l.z_max = d.start_center.z;
  for (const Vector3& p : pts) {
    l.z_min = std::min(l.z_min, p.z);
    l.z_max = std::max(l.z_max, p.z);
  }
  l.z_min = std::min(l.z_min, d.start_center.z - d.terrain.margin);
  l.z_max = std::max(l.z_max, l.chamber.z + big_r) + d.terrain.margin;
  return l;
}

float GroundHeight(const CourseData& d, const Layout& l, float x, float z) {
  const CourseData::Terrain& t = d.terrain;
  const float scale = 1.0f / 420.0f;
  const float smooth = Fbm(x * scale, z * scale, t.seed, false);
  const float ridged = Fbm(x * scale * 1.3f, z * scale * 1.3f, t.seed + 7u, true);
  float h = t.base + t.height * (smooth * (1.0f - t.roughness) + ridged * t.roughness);

  float distance = 0;
  float ceiling = 0;
  l.corridor.Nearest(x, z, distance, ceiling);
  const float walls = SmoothStep(t.lane_width * 0.6f, t.lane_width * 3.0f, distance);
  h += t.ridge * walls *
       (0.65f + 0.35f * Fbm(x * scale * 2.1f, z * scale * 2.1f, t.seed + 3u, false));

  // The lane itself: never above the ceiling, rippled a little.
  const float floor = ceiling - 8.0f * std::abs(ValueNoise(x * 0.02f, z * 0.02f, t.seed + 11u));
  const float lane = 1.0f - SmoothStep(t.lane_width * 0.5f, t.lane_width * 1.4f, distance);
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
    mesh->colors.push_back(ToColor32(c));
  }
  return mesh;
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

// Glowing bands around the tunnel, outside (`inward` false) or inside.
std::shared_ptr<Engine::Mesh> RingsMesh(const App::U3D::Spline& spline, float radius, bool inward,
                                        Color color) {
  const float length = spline.Length();
  const int count = std::max(1, static_cast<int>(length / kRingSpacing));
  auto band = Engine::Mesh::Cylinder(radius, 4.0f, 20, false);
  std::vector<Engine::MeshPart> parts;
  for (int i = 1; i <= count; ++i) {
    const float t = std::min(static_cast<float>(i) / (count + 1), 1.0f);
    const Vector3 dir = spline.Tangent(t).Normalized();
    parts.push_back(
        {band,
         Engine::Matrix4x4::TRS(spline.Evaluate(t), Quaternion::FromToRotation(Vector3::Up(), dir),
                                Vector3::One()),
         color});
  }
  auto mesh = Engine::Mesh::Merge(parts);
  if (inward) {
    Flip(*mesh);
  }
  return mesh;
}

GameObject* BuildTrigger(const char* name, Transform* parent, Vector3 pos, Vector3 dir,
                         Vector3 size) {
  GameObject* go = Child(name, parent, Layer::kTrigger);
  go->GetTransform()->SetPositionAndRotation(pos, Quaternion::LookRotation(dir));
  auto* box = go->AddComponent<Engine::BoxCollider>();
  box->SetSize(size);
  box->SetIsTrigger(true);
  return go;
}

void BuildGate(const CourseData& d, const Layout& l, Transform* tube_root, Tube* tube) {
  const float r = d.tube.radius;
  const CourseData::Theme& th = d.theme;
  GameObject* gate = Child("Gate", tube_root);
  gate->GetTransform()->SetPositionAndRotation(l.mouth, Quaternion::LookRotation(l.mouth_dir));
  tube->mInactives.push_back(gate);

  // A square glowing frame round the mouth, drawn without fog so that it
  // reads from the start of the course.
  const float half = std::max(d.tube.gate_size, 2.2f * r) * 0.5f;
  const float bar = 6.0f;
  GameObject* frame = Child("Frame", gate->GetTransform(), Layer::kStage);
  std::vector<Engine::MeshPart> bars;
  auto bar_mesh = Engine::Mesh::Box(Vector3::One());
  for (int i = 0; i < 4; ++i) {
    const bool vertical = i < 2;
    const float sign = i % 2 == 0 ? -1.0f : 1.0f;
    const Vector3 pos = vertical ? Vector3(sign * (half + bar * 0.5f), 0, -4)
                                 : Vector3(0, sign * (half + bar * 0.5f), -4);
    const Vector3 size =
        vertical ? Vector3(bar, 2 * half + 2 * bar, bar) : Vector3(2 * half + 2 * bar, bar, bar);
    bars.push_back(
        {bar_mesh, Engine::Matrix4x4::TRS(pos, Quaternion::Identity(), size), Color::White()});
  }
  AddMesh(frame, Engine::Mesh::Merge(bars), Glow(th.tube_glow, false));

  // A beam over the gate marks it from afar.
  GameObject* beacon = Child("Beacon", gate->GetTransform());
  beacon->GetTransform()->SetLocalPosition({0, half + 220.0f, -4});
  auto beam = Engine::Material::Transparent(
      Color(th.tube_glow.r, th.tube_glow.g, th.tube_glow.b, 0.5f), Engine::BlendMode::Additive);
  beam->mFog = false;
  AddMesh(beacon, Engine::Mesh::Cylinder(3.0f, 440.0f, 12, false), beam);

  GameObject* cap = Child("CapActive", gate->GetTransform(), Layer::kStage);
  cap->GetTransform()->SetLocalRotation(Quaternion::Euler(90, 0, 0));
  AddMesh(cap, Engine::Mesh::Cylinder(r + 1.0f, 2.0f, 24, true), Glow(th.cap, false));
  tube->mCapActive = cap;

  // Door leaves under a node scaled by the gate size: a move of 1 along a
  // leaf's own z slides it a whole gate size aside.
  GameObject* doors = Child("Doors", gate->GetTransform());
  const float s = std::max(d.tube.gate_size, 2.2f * r);
  doors->GetTransform()->SetLocalPosition({0, 0, -4.0f});
  doors->GetTransform()->SetLocalScale({s, s, s});
  auto leaf = Engine::Mesh::Box({0.03f, 1.0f, 0.5f});
  auto metal = Engine::Material::Lit(Color(0.32f, 0.33f, 0.40f));
  metal->mEmissionColor = th.cap * 0.3f;
  metal->mFog = false;
  for (int i = 0; i < 2; ++i) {
    GameObject* door = Child(i == 0 ? "Door0" : "Door1", doors->GetTransform(), Layer::kStage);
    door->GetTransform()->SetLocalPosition({i == 0 ? -0.255f : 0.255f, 0, 0});
    // Leaf z points to the gate's -x: door 0 slides left (+z), door 1 right (-z).
    door->GetTransform()->SetLocalRotation(Quaternion::Euler(0, -90, 0));
    AddMesh(door, leaf, metal);
    tube->mDoors.push_back(door->GetTransform());
  }

  GameObject* trigger =
      BuildTrigger("GateCollider", gate->GetTransform(), l.mouth - l.mouth_dir * 20, l.mouth_dir,
                   {2.6f * r, 2.6f * r, 30.0f});
  trigger->AddComponent<GateCollider>()->mTube = tube;
  trigger->SetActive(false);
  tube->mGateColliderActive = trigger;
}

void BuildChamber(const CourseData& d, const Layout& l, Transform* tube_root, Tube* tube) {
  const CourseData::Theme& th = d.theme;
  const float big_r = d.tube.chamber_radius;
  const Quaternion facing = Quaternion::LookRotation(l.end_dir);

  GameObject* outer = Child("ChamberOutside", tube_root, Layer::kStage);
  outer->GetTransform()->SetPositionAndRotation(l.chamber, facing);
  auto outer_mesh =
      ChamberMesh(big_r, d.tube.radius, false, th.tube, Color::Lerp(th.tube, th.tube_glow, 0.35f));
  AddMesh(outer, Engine::Mesh::FlatShaded(*outer_mesh), Engine::Material::Lit(Color::White()));
  tube->mInactives.push_back(outer);

  GameObject* inner = Child("ChamberInside", tube_root, Layer::kStage);
  inner->GetTransform()->SetPositionAndRotation(l.chamber, facing);
  AddMesh(inner,
          ChamberMesh(big_r, d.tube.radius, true, Color::Lerp(th.tube, Color::Black(), 0.4f),
                      Color::Lerp(th.core, Color::Black(), 0.5f)),
          Engine::Material::Lit(Color::White()));
  inner->SetActive(false);
  tube->mActives.push_back(inner);

  GameObject* core = Child("CoreRoot", tube_root);
  core->GetTransform()->SetPositionAndRotation(l.chamber, facing);
  tube->mCoreRoot = core->GetTransform();
}

Tube* BuildTube(const CourseData& d, Transform* root, Layout& layout) {
  const CourseData::Theme& th = d.theme;
  GameObject* go = Child("Tube", root);
  auto* tube = go->AddComponent<Tube>();
  tube->mCoreRadius = d.tube.core_radius;
  tube->mDispRange = d.tube.disp_range;
  auto* shake = go->AddComponent<App::Scene::Shake>();
  shake->mShakeOnStart = false;
  tube->mSkahe = shake;

  GameObject* tunnel = Child("Tunnel", go->GetTransform(), Layer::kStage);
  auto* spline = tunnel->AddComponent<App::U3D::Spline>();
  spline->SetPoints(d.tube.points);
  auto tunnel_mat = Engine::Material::Lit(th.tube);
  tunnel_mat->mEmissionColor = th.tube * 0.3f;  // reads inside, where the light runs along it
  auto* renderer = AddMesh(tunnel, nullptr, tunnel_mat);
  auto* extrude = tunnel->AddComponent<App::U3D::SplineExtrude>();
  extrude->mSpline = spline;
  extrude->mRenderer = renderer;
  extrude->mRadius = d.tube.radius;
  extrude->Rebuild();
  auto* reverse = tunnel->AddComponent<App::U3D::MeshReverse>();
  reverse->mMeshFilter = renderer;
  reverse->mInvokeOnStart = false;
  tube->mSpline = spline;
  tube->mSplineExtrude = extrude;
  tube->mMeshReverse = reverse;

  layout = PlanLayout(d, *spline);

  GameObject* rings_out = Child("RingsOutside", go->GetTransform(), Layer::kStage);
  AddMesh(rings_out, RingsMesh(*spline, d.tube.radius + 1.5f, false, Color::White()),
          Glow(th.tube_glow, true));
  tube->mInactives.push_back(rings_out);
  GameObject* rings_in = Child("RingsInside", go->GetTransform(), Layer::kStage);
  AddMesh(rings_in, RingsMesh(*spline, d.tube.radius - 1.5f, true, Color::White()),
          Glow(th.tube_glow, true));
  rings_in->SetActive(false);
  tube->mActives.push_back(rings_in);

  BuildGate(d, layout, go->GetTransform(), tube);
  BuildChamber(d, layout, go->GetTransform(), tube);

  const float length = std::max(spline->Length(), 1.0f);
  const float r = d.tube.radius;
  const float entry_t = std::min(kEntryDepth / length, 0.5f);
  BuildTrigger("TubeEntry", go->GetTransform(), spline->Evaluate(entry_t), spline->Tangent(entry_t),
               {2.0f * r, 2.0f * r, 6.0f})
      ->AddComponent<TubeCollider>()
      ->mTube = tube;
  BuildTrigger("CoreEntry", go->GetTransform(), spline->Evaluate(1), layout.end_dir,
               {2.0f * r, 2.0f * r, 6.0f})
      ->AddComponent<TubeCollider>()
      ->mTube = tube;
  return tube;
}

Engine::Light* BuildLight(const CourseData& d, Transform* root) {
  GameObject* go = Child("Sun", root);
  go->GetTransform()->SetLocalEulerAngles(d.light.euler);
  auto* light = go->AddComponent<Engine::Light>();
  light->mColor = d.light.color;
  light->mIntensity = d.light.intensity;
  light->mAmbientColor = d.light.ambient;
  return light;
}

// A ringed planet and stars carried by the camera just inside its far
// plane: a sky that never comes closer.
void BuildSky(const CourseData& d, Transform* camera, Tube* tube) {
  const CourseData::Theme& th = d.theme;
  GameObject* sky = Child("Sky", camera);
  tube->mInactives.push_back(sky);

  GameObject* planet = Child("Planet", sky->GetTransform());
  planet->GetTransform()->SetLocalPosition({-110, 330, 900});
  auto surface = Engine::Material::Unlit(Color::White());
  surface->mFog = false;
  auto ball = Engine::Mesh::Sphere(70.0f, 32, 20);
  for (size_t i = 0; i < ball->positions.size(); ++i) {
    // Lit from the upper right, bands by latitude.
    const Vector3 n = ball->positions[i].Normalized();
    const float light = std::clamp(
        0.25f + 0.75f * Vector3::Dot(n, Vector3(0.6f, 0.5f, -0.6f).Normalized()), 0.08f, 1.0f);
    const float band = 0.85f + 0.15f * std::sin(n.y * 14.0f);
    const Color base = Color::Lerp(th.high, th.cap, 0.25f);
    ball->colors.push_back(ToColor32(base * (light * band)));
  }
  AddMesh(planet, ball, surface);
  GameObject* ring = Child("Ring", planet->GetTransform());
  ring->GetTransform()->SetLocalRotation(Quaternion::Euler(-70, 0, 20));
  auto ring_mesh = AnnulusMesh(92.0f, 135.0f, 64);
  auto ring_mat = Engine::Material::Transparent(Color(th.high.r, th.high.g, th.high.b, 0.35f),
                                                Engine::BlendMode::Alpha);
  ring_mat->mFog = false;
  ring_mat->mDoubleSided = true;
  AddMesh(ring, ring_mesh, ring_mat);

  Engine::Random rng(d.terrain.seed * 13u + 1u);
  std::vector<Engine::MeshPart> stars;
  auto quad = Engine::Mesh::Quad({1, 1});
  for (int i = 0; i < 160; ++i) {
    const float size = rng.Range(1.2f, 3.2f);
    const Vector3 pos(rng.Range(-420.0f, 420.0f), rng.Range(120.0f, 560.0f), 950.0f);
    const float tone = rng.Range(0.55f, 1.0f);
    stars.push_back({quad, Engine::Matrix4x4::TRS(pos, Quaternion::Identity(), {size, size, 1}),
                     Color(tone, tone, std::min(tone + 0.1f, 1.0f))});
  }
  auto star_mat = Engine::Material::Unlit(Color::White());
  star_mat->mFog = false;
  AddMesh(Child("Stars", sky->GetTransform()), Engine::Mesh::Merge(stars), star_mat);
}

Camera* BuildCamera(const CourseData& d, Transform* root, Transform* light, Tube* tube) {
  const CourseData::CameraValues& v = d.camera;
  GameObject* go = Child("StageCamera", root);
  go->SetTag("MainCamera");
  go->GetTransform()->SetLocalPosition(d.start_center -
                                       Vector3(0, -v.pos_offset.y, v.pos_offset.x));
  auto* cam = go->AddComponent<Engine::Camera>();
  cam->mFieldOfView = v.fovy;
  cam->mNearClipPlane = 0.5f;
  cam->mFarClipPlane = Camera::kMinFarClip;
  cam->mBackgroundColor = d.theme.sky;
  cam->mClearFlags = Engine::CameraClearFlags::SolidColor;
  auto* body = go->AddComponent<Engine::Rigidbody>();
  body->SetUseGravity(false);
  body->SetDrag(v.cam_drag);
  body->SetConstraints(Engine::RigidbodyConstraints::FreezeRotation);

  auto* rig = go->AddComponent<Camera>();
  rig->mCamera = cam;
  rig->mRigidbody = body;
  rig->mLookOffset = v.look_offset;
  rig->mPosOffset = v.pos_offset;
  rig->mPosOffsetCore = v.pos_offset_core;
  rig->mFovy = v.fovy;
  rig->mCamPer = v.cam_per;
  rig->mCamPerCore = v.cam_per_core;
  rig->mCamForce = v.cam_force;
  rig->mResultPlayerGoal = v.result_player_goal;
  rig->mResultLookY = v.result_look_y;
  rig->mResultRotate = v.result_rotate;
  rig->mResultPosOffset = v.result_pos_offset;
  rig->mLight = light;
  rig->mResultLightDir = v.result_light_dir;
  rig->mResultExplosionRate = v.result_explosion_rate;
  rig->mResultExplosionScale = v.result_explosion_scale;
  rig->mTube = tube;
  BuildSky(d, go->GetTransform(), tube);
  return rig;
}

App::Scene::Shake* BuildShake(const char* name, Transform* root) {
  auto* shake = Child(name, root)->AddComponent<App::Scene::Shake>();
  shake->mShakeOnStart = false;
  return shake;
}

// ---- enemies ----------------------------------------------------------------

static_assert(static_cast<int>(CourseData::Role::Target) ==
                  static_cast<int>(Game::EnemyBase::Type::Target) &&
              static_cast<int>(CourseData::Role::Core) ==
                  static_cast<int>(Game::EnemyBase::Type::Core));

// Creates `prefab` under `root` at a world placement and returns the enemies it made (one, or
// the members of a group); none, with a log line, for an unknown template.
std::vector<Game::EnemyBase*> SpawnEnemy(const CourseData& d, const std::string& prefab,
                                         Transform* root, Vector3 pos, Quaternion rot) {
  if (!Engine::AssetStore::Instance().HasTemplate(prefab)) {
    Engine::Log::Warning("course " + d.name + ": unknown enemy template \"" + prefab +
                         "\", left out");
    return {};
  }
  std::vector<Game::EnemyBase*> made;
  Game::EnemyBase::Create(prefab, root, pos, rot, &made);
  if (made.empty()) {
    Engine::Log::Warning("course " + d.name + ": template \"" + prefab + "\" made no enemy");
  }
  return made;
}

void BuildEnemies(const CourseData& d, const TerrainGrid& ground, Transform* root) {
  Transform* enemies = Child("Enemies", root)->GetTransform();
  for (const CourseData::Enemy& e : d.enemies) {
    Vector3 local = e.pos;
    if (e.ground) {
      local.y = ground.Height(local.x, local.z) + *e.ground;
    }
    const Quaternion rot = root->Rotation() * Quaternion::Euler(e.euler);
    for (Game::EnemyBase* enemy :
         SpawnEnemy(d, e.prefab, enemies, root->TransformPoint(local), rot)) {
      // Before the first frame, so the enemy registers in this role.
      if (e.role != CourseData::Role::Default) {
        enemy->mType = static_cast<Game::EnemyBase::Type>(e.role);
      }
    }
  }
}

void BuildGenerators(const CourseData& d, Transform* root) {
  Transform* gens = Child("Generators", root)->GetTransform();
  for (const CourseData::Generator& g : d.generators) {
    GameObject* go = Child(g.name.c_str(), gens, Layer::kTrigger);
    go->GetTransform()->SetLocalPosition(g.center);
    go->GetTransform()->SetLocalRotation(Quaternion::Euler(0, g.yaw, 0));
    auto* box = go->AddComponent<Engine::BoxCollider>();
    box->SetSize(g.size);
    box->SetIsTrigger(true);
    auto* gen = go->AddComponent<Game::EnemyGenAir>();
    for (const CourseData::Lot& lot : g.lots) {
      gen->mEnemyLots.push_back({lot.rate, lot.prefab});
    }
    gen->mEnemyPrefab = g.prefab;
    gen->mInterval = g.interval;
    gen->mRangeX = g.range_x;
    gen->mRangeY = g.range_y;
    gen->mRangeZ = g.range_z;
    gen->mRotYRange = g.rot_y_range;
    gen->mIsPlayerDirection = g.player_direction;
    gen->mIsReverse = g.reverse;
  }
}

// The core group under an inside-only node at the chamber's centre: it first
// becomes active, and so first counts as a target, once the ship is in the tube.
void BuildCore(const CourseData& d, Tube* tube) {
  Transform* core_root = tube->CoreRoot();
  GameObject* set = Child("CoreSet", core_root);
  set->SetActive(false);
  tube->mActives.push_back(set);
  if (d.core.prefab.empty()) {
    return;
  }
  const std::vector<Game::EnemyBase*> made = SpawnEnemy(
      d, d.core.prefab, set->GetTransform(), core_root->Position(), core_root->Rotation());
  for (Game::EnemyBase* e : made) {
    if (e->mType == Game::EnemyBase::Type::Core) {
      tube->mEnemyCore = e;
      return;
    }
  }
  if (!made.empty()) {
    Engine::Log::Warning("course " + d.name + ": \"" + d.core.prefab +
                         "\" has no enemy in the core role; its first enemy is the core");
    made.front()->mType = Game::EnemyBase::Type::Core;
    tube->mEnemyCore = made.front();
  }
}

CourseData FallbackCourse(const std::string& name) {
  CourseData d;
  d.name = name;
  d.tube.points = {{0, 30, 900}, {0, 30, 1100}, {0, 30, 1300}};
  return d;
}

}  // namespace

void Atmosphere::OnEnable() {
  Engine::RenderSettings& rs = Engine::RenderSettings::Current();
  if (!mSaved) {
    mOldMode = rs.mFogMode;
    mOldColor = rs.mFogColor;
    mOldStart = rs.mFogStart;
    mOldEnd = rs.mFogEnd;
    mSaved = true;
  }
  Apply();
}

void Atmosphere::Apply() const {
  Engine::RenderSettings& rs = Engine::RenderSettings::Current();
  rs.mFogMode = Engine::FogMode::Linear;
  rs.mFogColor = mFogColor;
  rs.mFogStart = mFogStart;
  rs.mFogEnd = mFogEnd;
}

void Atmosphere::OnDisable() {
  if (!mSaved) {
    return;
  }
  Engine::RenderSettings& rs = Engine::RenderSettings::Current();
  rs.mFogMode = mOldMode;
  rs.mFogColor = mOldColor;
  rs.mFogStart = mOldStart;
  rs.mFogEnd = mOldEnd;
  mSaved = false;
}

GameObject* BuildCourse(const CourseData& d, Transform* parent) {
  GameObject* go = GameObject::Create(d.name.empty() ? "Stage" : d.name, parent);
  Transform* root = go->GetTransform();
  auto* stage = go->AddComponent<Stage>();
  stage->mCourseName = d.name;
  auto* atmosphere = go->AddComponent<Atmosphere>();
  atmosphere->mFogColor = d.theme.fog;
  atmosphere->mFogStart = d.fog.start;
  atmosphere->mFogEnd = d.fog.end;
  atmosphere->Apply();

  stage->mEnemyManager = go->AddComponent<Game::EnemyManager>();

  Layout layout;
  Tube* tube = BuildTube(d, root, layout);
  const TerrainGrid ground = BuildTerrain(d, layout, root, tube->mInactives);

  GameObject* start = Child("PlayerStart", root, Layer::kTrigger);
  start->GetTransform()->SetLocalPosition(d.start_center);
  start->GetTransform()->SetLocalRotation(Quaternion::Euler(0, d.start_yaw, 0));
  auto* box = start->AddComponent<Engine::BoxCollider>();
  box->SetSize(d.start_size);
  box->SetIsTrigger(true);

  Engine::Light* light = BuildLight(d, root);
  tube->mLight = light->GetTransform();
  stage->mCamera = BuildCamera(d, root, light->GetTransform(), tube);
  stage->mShakeUI = BuildShake("ShakeUI", root);
  stage->mShakeTarget = BuildShake("ShakeTarget", root);
  stage->mPlayerStart = start->GetTransform();
  stage->mTube = tube;

  BuildEnemies(d, ground, root);
  BuildGenerators(d, root);
  BuildCore(d, tube);
  return go;
}

void RegisterCourseTemplates() {
  auto& store = Engine::AssetStore::Instance();
  for (int mission = 1; mission <= kMissions; ++mission) {
    for (int level = 1; level <= kLevels; ++level) {
      const std::string address = Manager::CourseAddress(mission, level);
      store.RegisterTemplate(address, [address](Transform* parent) {
        std::string error;
        std::optional<CourseData> data = LoadCourseData(address, &error);
        if (!data) {
          Engine::Log::Error("course " + address + ": " + error + "; building a plain course");
          data = FallbackCourse(address);
        }
        return BuildCourse(*data, parent);
      });
    }
  }
}

}  // namespace Game::Stage
