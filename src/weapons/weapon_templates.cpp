/*
 * Builds the looks and the numbers of the player's and the enemies' bullets and registers them
 * under their addresses. Straight bullets become ProjectileKind values, plain data with mesh parts
 * that Projectiles draws; homing missiles and the laser become object trees with a bullet
 * component on the root. The small helpers share one convention: +z is the way of flight, the root
 * gets its layer first, and child nodes copy it from their parent. RegisterWeaponTemplates has to
 * run before guns can fire these addresses.
 */
#include "weapons/weapon_templates.h"

#include <cmath>
#include <memory>
#include <string>

#include "core/layers.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/trail_renderer.h"
#include "ui/u3d/on_visible.h"
#include "weapons/bullet.h"
#include "weapons/projectiles.h"

namespace Game {

namespace {

using Engine::Color;
using Engine::GameObject;
using Engine::Transform;
using Engine::Vector3;

// Swells and shrinks a model node so an orb reads as alive.
class PulseScale : public Engine::Behaviour {
 public:
  // At 12 radians per second one swell and shrink takes 2π / 12, about 0.52 seconds.
  float mRate = 12.0f;  // radians per second
  float mAmount = 0.25f;

 protected:
  void Update() override {
    // The sine runs from -1 to 1, so with an amount of 0.25 the scale moves between 0.75 and 1.25.
    // It is computed from the clock and not accumulated, so it cannot drift.
    const float s = 1.0f + mAmount * std::sin(Engine::Time::time() * mRate);
    // Overwrites the node's local scale each frame, so any other scale has to be set on a parent
    // or a child of this node.
    GetTransform()->SetLocalScale(Vector3::One() * s);
  }
};

// Makes a new material on each call, so changing one part's colour leaves the others alone. Fog is
// turned off so that distance does not dim the glow.
std::shared_ptr<Engine::Material> Additive(Color color, const char* name) {
  auto m = Engine::Material::Transparent(color, Engine::BlendMode::Additive);
  m->mName = name;
  m->mFog = false;
  return m;
}

GameObject* Child(const std::string& name, Transform* parent) {
  auto* go = GameObject::Create(name, parent);
  // The layer is copied once, at creation. A parent must have its final layer before children are
  // added; a later change on the parent is not passed on here.
  go->SetLayer(parent->GetGameObject()->Layer());
  return go;
}

Engine::MeshRenderer* AddMesh(const std::string& name, Transform* parent,
                              std::shared_ptr<Engine::Mesh> mesh,
                              std::shared_ptr<Engine::Material> material,
                              Vector3 pos = Vector3::Zero(), Vector3 euler = Vector3::Zero()) {
  auto* go = Child(name, parent);
  go->GetTransform()->SetLocalPosition(pos);
  go->GetTransform()->SetLocalEulerAngles(euler);
  auto* renderer = go->AddComponent<Engine::MeshRenderer>();
  renderer->mMesh = std::move(mesh);
  renderer->mMaterial = std::move(material);
  return renderer;
}

// A part of a straight bullet's look at `pos` on it.
ProjectileKind::Part Part(std::shared_ptr<Engine::Mesh> mesh,
                          std::shared_ptr<Engine::Material> material,
                          Vector3 pos = Vector3::Zero()) {
  return {std::move(mesh), std::move(material), pos};
}

// A bullet carries no body: it finds what it hits by sweeping its path (BulletBase::Sweep).
GameObject* Root(const char* name, Transform* parent, int layer) {
  auto* go = GameObject::Create(name, parent);
  // Set before any child is made, since Child reads the layer from its parent.
  go->SetLayer(layer);
  return go;
}

Engine::TrailRenderer* AddTrail(GameObject* go, float width, float time, Color head) {
  auto* trail = go->AddComponent<Engine::TrailRenderer>();
  trail->mStartWidth = width;
  trail->mEndWidth = 0.0f;
  trail->mTime = time;
  trail->mMinVertexDistance = 0.5f;
  // The tail keeps the head's colour and loses only its alpha, so the trail fades out without
  // shifting its hue while its width narrows to zero.
  Color tail = head;
  tail.a = 0.0f;
  trail->mColorGradient = Engine::ColorGradient::Linear(head, tail);
  // The material stays white because the trail's colour is given by the gradient.
  trail->mMaterial = Additive(Color::White(), "bullet_trail");
  return trail;
}

// A thin bright tracer: a white-hot core in a yellow glow, trailing behind the head.
ProjectileKind PlayerVulcan() {
  // The values follow the field order of ProjectileKind: name, layer, hit radius, damage, speed,
  // range, parts. Each box is moved back by half its length, 2.5 for 5 and 3 for 6, so both end at
  // the bullet's position and stretch out behind it. At a speed of 600 the range of 600 lasts one
  // second of flight.
  return {Bullets::kPlayerVulcan,
          Layer::kPlayerBullet,
          0.6f,
          Param::MakeLinear(1.0f, 2.0f),
          Param::MakeLinear(600.0f, 700.0f),
          Param::MakeLinear(600.0f, 600.0f),
          {Part(Engine::Mesh::Box({0.22f, 0.22f, 5.0f}),
                Additive({1.0f, 1.0f, 0.9f}, "vulcan_core"), {0.0f, 0.0f, -2.5f}),
           Part(Engine::Mesh::Box({0.6f, 0.6f, 6.0f}),
                Additive({1.0f, 0.75f, 0.2f, 0.55f}, "vulcan_glow"), {0.0f, 0.0f, -3.0f})}};
}

// A small pale missile with a glowing exhaust under "Model" and a cyan trail.
GameObject* PlayerHoming(Transform* parent) {
  auto* go = Root(Bullets::kPlayerHoming, parent, Layer::kPlayerBullet);
  // The visible parts hang under their own node, while the trail sits on the root. The bullet gets
  // the two separately and can treat them apart.
  auto* model = Child("Model", go->GetTransform());
  Transform* m = model->GetTransform();
  auto hull = Engine::Material::Lit({0.85f, 0.88f, 0.92f});
  // The quarter turn about x lays the cylinder along z, the way of flight. It is 2.2 long and so
  // reaches from -1.1 to 1.1.
  AddMesh("Body", m, Engine::Mesh::Cylinder(0.3f, 2.2f, 12), hull, Vector3::Zero(),
          {90.0f, 0.0f, 0.0f});
  // The cone is 0.7 long, so its centre at 1.45 puts its base at 1.45 - 0.35 = 1.1, flush with the
  // front of the body.
  AddMesh("Nose", m, Engine::Mesh::Cone(0.3f, 0.7f, 12), Engine::Material::Lit({1.0f, 0.3f, 0.2f}),
          {0.0f, 0.0f, 1.45f}, {90.0f, 0.0f, 0.0f});
  AddMesh("Fins", m, Engine::Mesh::Box({1.2f, 0.08f, 0.5f}), hull, {0.0f, 0.0f, -0.9f});
  AddMesh("Flame", m, Engine::Mesh::Sphere(0.45f, 12, 8),
          Additive({0.5f, 0.9f, 1.0f}, "homing_flame"), {0.0f, 0.0f, -1.3f});
  AddTrail(go, 0.9f, 0.7f, {0.55f, 0.9f, 1.0f, 0.9f});
  auto* bullet = go->AddComponent<BulletHoming>();
  bullet->mHitRadius = 1.0f;
  bullet->mModelActive = model;
  // Finds the trail AddTrail has just put on the root, so that call must come first.
  bullet->mTrail = go->GetComponent<Engine::TrailRenderer>();
  bullet->mAtk = Param::MakeLinear(5.0f, 10.0f);
  bullet->mSpeed = Param::MakeLinear(250.0f, 350.0f);
  bullet->mRange = Param::MakeLinear(1000.0f, 1000.0f);
  return go;
}

// A glowing orange orb with a yellow-white heart.
ProjectileKind EnemyVulcan() {
  // Both spheres keep the default zero offset and share one centre. The hit radius of 1.0 lies
  // just inside the glow's 1.1, so a bullet that barely brushes past with its rim does not hit.
  return {
      Bullets::kEnemyVulcan,
      Layer::kEnemyBullet,
      1.0f,
      Param::MakeLinear(1.0f, 1.0f),
      Param::MakeLinear(150.0f, 250.0f),
      Param::MakeLinear(500.0f, 500.0f),
      {Part(Engine::Mesh::Sphere(1.1f, 16, 10),
            Additive({1.0f, 0.35f, 0.1f, 0.8f}, "enemy_orb_glow")),
       Part(Engine::Mesh::Sphere(0.5f, 12, 8), Additive({1.0f, 0.9f, 0.6f}, "enemy_orb_core"))}};
}

// A beam from the muzzle along +z, one unit long at scale 1; the bullet stretches its z scale.
GameObject* EnemyLaser(Transform* parent) {
  auto* go = Root(Bullets::kEnemyLaser, parent, Layer::kEnemyBullet);
  // The offset of 0.5 makes the unit box span z from 0 to 1. A z scale of 300 then reaches from 0
  // to 300; a box centred on the root would grow backwards through the muzzle as well.
  AddMesh("Glow", go->GetTransform(), Engine::Mesh::Box({1.6f, 1.6f, 1.0f}),
          Additive({1.0f, 0.2f, 0.35f, 0.6f}, "laser_glow"), {0.0f, 0.0f, 0.5f});
  AddMesh("Core", go->GetTransform(), Engine::Mesh::Box({0.5f, 0.5f, 1.0f}),
          Additive({1.0f, 0.85f, 0.9f}, "laser_core"), {0.0f, 0.0f, 0.5f});
  auto* bullet = go->AddComponent<BulletLaser>();
  bullet->mHitRadius = 0.6f;
  bullet->mTime = 3.0f;
  bullet->mAtk = Param::MakeLinear(1.0f, 1.0f);
  bullet->mSpeed = Param::MakeLinear(300.0f, 400.0f);
  bullet->mRange = Param::MakeLinear(300.0f, 300.0f);
  return go;
}

// A pulsing magenta orb with a fading trail; visible on screen through its tracker.
GameObject* EnemyHoming(Transform* parent) {
  auto* go = Root(Bullets::kEnemyHoming, parent, Layer::kEnemyBullet);
  auto* model = Child("Model", go->GetTransform());
  // The pulse acts on this node alone: the glow's radius swings between about 0.98 and 1.63, while
  // the hit radius stays 1.2 and the trail on the root keeps its width.
  model->AddComponent<PulseScale>();
  AddMesh("Glow", model->GetTransform(), Engine::Mesh::Sphere(1.3f, 16, 10),
          Additive({1.0f, 0.2f, 0.9f, 0.75f}, "enemy_homing_glow"));
  AddMesh("Core", model->GetTransform(), Engine::Mesh::Sphere(0.6f, 12, 8),
          Additive({1.0f, 0.8f, 1.0f}, "enemy_homing_core"));
  auto* trail = AddTrail(go, 1.4f, 0.5f, {1.0f, 0.3f, 0.9f, 0.8f});
  // The tracker and the trail are made before the bullet component because it is handed pointers
  // to both.
  auto* visible = go->AddComponent<App::U3D::OnVisible>();
  visible->SetKeepTime(0.2f);
  auto* bullet = go->AddComponent<BulletHomingEnemy>();
  bullet->mHitRadius = 1.2f;
  bullet->mTail = 3.6f;
  bullet->mTrail = trail;
  bullet->mOnVisible = visible;
  bullet->mAtk = Param::MakeLinear(1.0f, 1.0f);
  bullet->mSpeed = Param::MakeLinear(60.0f, 100.0f);
  bullet->mRange = Param::MakeLinear(500.0f, 500.0f);
  bullet->mTorque = Param::MakeLinear(60.0f, 120.0f);
  return go;
}

}  // namespace

// The two vulcans are built here at once and stored as kinds, while the other three are passed as
// functions that build the object when called with a parent. An address belongs to one group only:
// Shooter::OnShot asks Projectiles::IsKind first and would never reach a template of the same
// name.
void RegisterWeaponTemplates() {
  auto& store = Engine::AssetStore::Instance();
  Projectiles::RegisterKind(PlayerVulcan());
  Projectiles::RegisterKind(EnemyVulcan());
  store.RegisterTemplate(Bullets::kPlayerHoming, PlayerHoming);
  store.RegisterTemplate(Bullets::kEnemyLaser, EnemyLaser);
  store.RegisterTemplate(Bullets::kEnemyHoming, EnemyHoming);
}

}  // namespace Game
