#include "stage/sky.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/math/mathf.h"
#include "engine/math/random.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "stage/course.h"
#include "stage/course_parts.h"
#include "stage/tube.h"

namespace Game::Stage {
namespace {

using Engine::Color;
using Engine::GameObject;
using Engine::Quaternion;
using Engine::Transform;
using Engine::Vector3;

constexpr float kDegToRad = 0.0174532925f;

// Heading from +z (right positive) and elevation, in degrees.
Vector3 Direction(Engine::Vector2 heading_elevation) {
  const float h = heading_elevation.x * kDegToRad;
  const float e = heading_elevation.y * kDegToRad;
  return {std::sin(h) * std::cos(e), std::sin(e), std::cos(h) * std::cos(e)};
}

// The radius that shows `degrees` of angular radius at `distance`.
float Radius(float degrees, float distance) {
  return distance * std::tan(degrees * kDegToRad);
}

std::shared_ptr<Engine::Material> SkyMaterial(Engine::BlendMode blend, bool transparent) {
  auto m = transparent ? Engine::Material::Transparent(Color::White(), blend)
                       : Engine::Material::Unlit(Color::White());
  m->mFog = false;
  m->mDoubleSided = transparent;
  return m;
}

// A disc facing the sky's centre from `dir`, bright at its middle and fading
// to nothing at its rim (drawn additively: a glow).
void AddGlow(Transform* sky, const char* name, Vector3 dir, float distance, float radius,
             Color color) {
  auto disc = Engine::Mesh::Annulus(radius * 0.02f, radius, 40);
  disc->colors.clear();
  for (const Engine::Vector2& uv : disc->uvs) {
    const float k = 1.0f - uv.y;
    disc->colors.push_back(Color(color.r, color.g, color.b, color.a * k).ToRGBA8());
  }
  GameObject* go = Child(name, sky);
  go->GetTransform()->SetLocalPosition(dir * distance);
  // The annulus faces +y; turn +y towards the centre.
  go->GetTransform()->SetLocalRotation(Quaternion::FromToRotation(Vector3::Up(), -dir));
  AddMesh(go, disc, SkyMaterial(Engine::BlendMode::Additive, true));
}

void AddSun(const CourseData::SkyObjects& s, Transform* sky, Vector3 to_sun) {
  if (s.sun.a <= 0) {
    return;
  }
  const float r = Radius(s.sun_size, kSkyDistance);
  AddGlow(sky, "SunHalo", to_sun, kSkyDistance, r * 7.0f, Color(s.sun.r, s.sun.g, s.sun.b, 0.35f));
  auto disc = Engine::Mesh::Sphere(r, 20, 12);
  disc->colors.assign(disc->positions.size(), s.sun.ToRGBA8());
  GameObject* go = Child("SunDisc", sky);
  go->GetTransform()->SetLocalPosition(to_sun * (kSkyDistance - 5.0f));
  AddMesh(go, disc, SkyMaterial(Engine::BlendMode::Alpha, false));
}

// A planet shaded by the sun's direction, banded by latitude, with its ring.
void AddBody(const CourseData::SkyBody& b, Transform* sky, Vector3 to_sun, int index) {
  const Vector3 dir = Direction(b.direction);
  const float distance = kSkyDistance - 20.0f - 10.0f * static_cast<float>(index);
  const float r = Radius(b.size, distance);
  GameObject* planet = Child("Planet", sky);
  planet->GetTransform()->SetLocalPosition(dir * distance);
  auto ball = Engine::Mesh::Sphere(r, 32, 20);
  for (const Vector3& p : ball->positions) {
    const Vector3 n = p.Normalized();
    const float lit =
        b.glow ? 1.0f : std::clamp(0.12f + 0.88f * Vector3::Dot(n, to_sun), 0.06f, 1.0f);
    const float band = b.bands > 0 ? 0.85f + 0.15f * std::sin(n.y * b.bands) : 1.0f;
    ball->colors.push_back((b.color * (lit * band)).ToRGBA8());
  }
  AddMesh(planet, ball, SkyMaterial(Engine::BlendMode::Alpha, false));
  if (b.ring.a > 0) {
    GameObject* ring = Child("Ring", planet->GetTransform());
    ring->GetTransform()->SetLocalRotation(Quaternion::Euler(b.ring_euler));
    auto mat = SkyMaterial(Engine::BlendMode::Alpha, true);
    mat->mColor = b.ring;
    AddMesh(ring, Engine::Mesh::Annulus(r * 1.3f, r * 1.95f, 64), mat);
  }
  // A thin glow of atmosphere around a planet, a wide halo around a star.
  AddGlow(planet->GetTransform(), "Atmosphere", dir, r * 0.3f, r * (b.glow ? 3.0f : 1.25f),
          Color(b.color.r, b.color.g, b.color.b, b.glow ? 0.45f : 0.25f));
}

// A faint band around the sky (the galaxy's plane, a belt's dust).
void AddHaze(const CourseData::SkyObjects& s, Transform* sky) {
  if (s.haze.a <= 0) {
    return;
  }
  const float half = kSkyDistance * 0.12f;
  auto strip = Engine::Mesh::Cylinder(kSkyDistance - 40.0f, half, 64, false);
  const Engine::MeshPart halves[] = {
      {strip, Engine::Matrix4x4::Translate({0, half * 0.5f, 0}), Color::White()},
      {strip, Engine::Matrix4x4::Translate({0, -half * 0.5f, 0}), Color::White()}};
  auto band = Engine::Mesh::Merge(halves);
  band->colors.clear();
  for (const Vector3& p : band->positions) {
    // Strongest along the band's middle line, gone at its edges.
    const float k = 1.0f - std::min(std::abs(p.y) / half, 1.0f);
    band->colors.push_back(Color(s.haze.r, s.haze.g, s.haze.b, s.haze.a * k).ToRGBA8());
  }
  GameObject* go = Child("Haze", sky);
  go->GetTransform()->SetLocalRotation(Quaternion::Euler(s.haze_euler));
  AddMesh(go, band, SkyMaterial(Engine::BlendMode::Additive, true));
}

// Stars spread evenly over the sky above the horizon (and a little below,
// seen past the course's edge), denser along the haze band.
void AddStars(const CourseData::SkyObjects& s, uint32_t seed, Transform* sky) {
  if (s.stars <= 0) {
    return;
  }
  Engine::Random rng(seed * 13u + 1u);
  std::vector<Engine::MeshPart> parts;
  auto quad = Engine::Mesh::Quad({1, 1});
  const float distance = kSkyDistance + 40.0f;
  for (int i = 0; i < s.stars; ++i) {
    const float y = rng.Range(-0.25f, 1.0f);
    const float a = rng.Range(0.0f, 6.2831853f);
    const float flat = std::sqrt(std::max(1.0f - y * y, 0.0f));
    const Vector3 dir(flat * std::cos(a), y, flat * std::sin(a));
    const float size = rng.Range(1.0f, 2.6f) * (rng.Value() < 0.06f ? 1.8f : 1.0f);
    const float tone = rng.Range(0.5f, 1.0f);
    const float tint = rng.Range(-0.12f, 0.12f);
    // The quad faces -z; turned so that it faces the centre.
    parts.push_back(
        {quad,
         Engine::Matrix4x4::TRS(dir * distance, Quaternion::LookRotation(dir), {size, size, 1}),
         Color(std::clamp(tone + tint, 0.0f, 1.0f), tone,
               std::clamp(tone - tint + 0.08f, 0.0f, 1.0f))});
  }
  AddMesh(Child("Stars", sky), Engine::Mesh::Merge(parts),
          SkyMaterial(Engine::BlendMode::Alpha, false));
}

}  // namespace

void SkyAnchor::Follow() {
  if (mCamera) {
    GetTransform()->SetPosition(mCamera->Position());
  }
}

void BuildSkyObjects(const CourseData::SkyObjects& sky, uint32_t seed, Transform* parent,
                     Vector3 to_sun) {
  AddStars(sky, seed, parent);
  AddHaze(sky, parent);
  AddSun(sky, parent, to_sun);
  for (size_t i = 0; i < sky.bodies.size(); ++i) {
    AddBody(sky.bodies[i], parent, to_sun, static_cast<int>(i));
  }
}

void BuildSky(const CourseData& d, Transform* root, Transform* camera, Vector3 to_sun, Tube* tube) {
  GameObject* go = Child("Sky", root);
  go->AddComponent<SkyAnchor>()->mCamera = camera;
  tube->mInactives.push_back(go);
  // Directions are the course's own: the sky turns with the course root.
  BuildSkyObjects(d.theme.sky_objects, d.terrain.seed, go->GetTransform(),
                  root->InverseTransformDirection(to_sun).Normalized());
}

}  // namespace Game::Stage
