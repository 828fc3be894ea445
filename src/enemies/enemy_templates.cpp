/*
 * Builds each kind of enemy in code and registers the builders with the asset store under
 * addresses such as "Enemy/A". A builder loads its tuning, makes an inactive root, adds model,
 * body, behaviour and guns, then calls Finish, which copies the common tuning and wakes the
 * object. That order matters: the behaviours must find their fields and children in place when
 * they wake. The core group and the squad put an inactive parent above their members so that these
 * wake together.
 */
#include "enemies/enemy_templates.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/layers.h"
#include "enemies/enemy_core.h"
#include "enemies/enemy_fighters.h"
#include "enemies/enemy_ground.h"
#include "enemies/enemy_models.h"
#include "enemies/enemy_tuning.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/ui/animator.h"
#include "ui/u3d/damage_flash.h"
#include "ui/u3d/minimap_mark.h"
#include "ui/u3d/on_visible.h"
#include "weapons/shooter.h"

namespace Game {

namespace {

using EnemyModels::At;
using EnemyModels::Kit;
using EnemyModels::MeshPtr;
using Engine::Color;
using Engine::GameObject;
using Engine::Transform;
using Engine::Vector2;
using Engine::Vector3;
using Chip = App::U3D::MinimapMark::Type;

// ---- Shared look ------------------------------------------------------------------------------

const Color kGunmetal{0.30f, 0.31f, 0.36f};
// Hull colours are tints on parts, drawn with a white material so that the tint alone decides the
// base colour.
const Color kDark{0.14f, 0.14f, 0.17f};
const Color kSteel{0.55f, 0.57f, 0.62f};
const Color kRust{0.50f, 0.16f, 0.12f};
const Color kSand{0.62f, 0.52f, 0.40f};

const Color kGlowRed{1.0f, 0.18f, 0.12f};
const Color kGlowOrange{1.0f, 0.55f, 0.12f};
const Color kGlowMagenta{1.0f, 0.2f, 0.85f};
const Color kGlowYellow{1.0f, 0.9f, 0.2f};
const Color kGlowCyan{0.3f, 0.95f, 1.0f};
const Color kGlowGreen{0.35f, 1.0f, 0.35f};
const Color kGlowViolet{0.7f, 0.4f, 1.0f};
// Minimap colours: red for ordinary enemies, yellow for the target and the core.
const Color kEnemyChip{1.0f, 0.2f, 0.15f};
const Color kTargetChip{1.0f, 0.85f, 0.1f};

// Enemy bodies: simulated (so kinematic bullets report contacts with them) but frozen, heavy and
// never asleep; the behaviours place them every frame.
constexpr float kBodyMass = 10000.0f;
constexpr float kVisibleKeepFlyer = 1.5f;  // seconds an unseen flyer lives on
constexpr float kVisibleKeepGround = 3.0f;
// The number of bits that BuildCoreGroup places with the core.
constexpr int kBits = 4;

std::shared_ptr<Engine::Material> DamageMaterial() {
  // A function-local static is created on the first call and then shared, so all enemies flash
  // with one material.
  static const auto material = [] {
    auto m = Engine::Material::Unlit({1.0f, 0.95f, 0.85f});
    m->mName = "enemy_damage";
    return m;
  }();
  return material;
}

std::shared_ptr<Engine::Material> HullMaterial() {
  // Shared by the hulls that AddKit makes. Changing it at run time would recolour them all, so the
  // target's heart gets a material of its own.
  static const auto material = Engine::Material::Lit(Color::White());
  return material;
}

std::shared_ptr<Engine::Material> GlowMaterial() {
  static const auto material = Engine::Material::Unlit(Color::White());
  return material;
}

GameObject* Child(const std::string& name, Transform* parent) {
  auto* go = GameObject::Create(name, parent);
  // Puts the part on the same layer as the root from MakeRoot.
  go->SetLayer(Layer::kEnemy);
  return go;
}

Engine::MeshRenderer* AddRenderer(const std::string& name, Transform* parent, const MeshPtr& mesh,
                                  std::shared_ptr<Engine::Material> material) {
  // A null mesh, as an empty kit returns, makes no child at all. BuildD and BuildTarget use the
  // returned pointer unchecked, so they must pass a real mesh.
  if (!mesh) {
    return nullptr;
  }
  auto* renderer = Child(name, parent)->AddComponent<Engine::MeshRenderer>();
  renderer->mMesh = mesh;
  renderer->mMaterial = std::move(material);
  return renderer;
}

// The kit's hull and glow as two renderers under `parent`.
void AddKit(const Kit& kit, Transform* parent) {
  AddRenderer("Hull", parent, kit.HullMesh(), HullMaterial());
  if (kit.HasGlow()) {
    AddRenderer("Glow", parent, kit.GlowMesh(), GlowMaterial());
  }
}

// The root of one enemy, built inactive: its components wake once every part is in place.
GameObject* MakeRoot(const std::string& name, Transform* parent) {
  auto* go = GameObject::Create(name, parent);
  // Must come before components are added, or they would wake with their fields unset. Finish is
  // the counterpart that switches the root on.
  go->SetActive(false);
  go->SetLayer(Layer::kEnemy);
  return go;
}

Engine::Rigidbody* AddBody(GameObject* go) {
  // AddSphere and AddBox both call this, so a builder uses one of them, once, and the root gets a
  // single body.
  auto* body = go->AddComponent<Engine::Rigidbody>();
  body->SetUseGravity(false);
  body->SetMass(kBodyMass);
  body->SetConstraints(Engine::RigidbodyConstraints::FreezeAll);
  body->SetSleepThreshold(0.0f);
  return body;
}

void AddSphere(GameObject* go, float radius, Vector3 center = Vector3::Zero()) {
  AddBody(go);
  auto* sphere = go->AddComponent<Engine::SphereCollider>();
  // Set on the root, so the radius is not affected by the scale that ModelNode gives the visible
  // model.
  sphere->SetRadius(radius);
  sphere->SetCenter(center);
}

void AddBox(GameObject* go, Vector3 size, Vector3 center) {
  AddBody(go);
  auto* box = go->AddComponent<Engine::BoxCollider>();
  box->SetSize(size);
  box->SetCenter(center);
}

Shooter* AddGun(EnemyBase& enemy, Transform* parent, const std::string& name, const EnemyTuning& t,
                Vector3 pos, bool active = true) {
  // A gun that the tuning does not list is left out without an error and gives null, so the tuning
  // data decides whether an enemy is armed.
  const EnemyTuning::Gun* gun = t.FindGun(name);
  if (!gun) {
    return nullptr;
  }
  GameObject* go = Child("Gun_" + name, parent);
  go->GetTransform()->SetLocalPosition(pos);
  auto* shooter = go->AddComponent<Shooter>();
  shooter->mBase = &enemy;
  // The gun's own object is the muzzle, so bullets leave from pos and follow whatever parent turns
  // it.
  shooter->mShotPos = go->GetTransform();
  shooter->mBulletPrefab = gun->mBullet;
  shooter->mInterval = gun->mInterval;
  shooter->mShootTerm = gun->mShootTerm;
  shooter->mReloadTerm = gun->mReloadTerm;
  shooter->mFirstDelay = gun->mFirstDelay;
  shooter->mLimitDistance = gun->mLimitDistance;
  shooter->mIsShootOutside = gun->mIsShootOutside;
  shooter->mBulletAtk = gun->mBulletAtk;
  shooter->mBulletSpeed = gun->mBulletSpeed;
  shooter->mBulletRange = gun->mBulletRange;
  // Also recorded on the enemy, which gives its behaviour a list of its guns in the order they
  // were added.
  enemy.mShooters.emplace_back(shooter);
  // Under an inactive root this sets only the gun's own flag; with active false the gun stays off
  // even after the enemy wakes.
  go->SetActive(active);
  return shooter;
}

// What differs between enemies in markers and visibility. The defaults suit a flyer: a red circle
// of normal size and the shorter keep time. Both positions are local to the root.
struct Marks {
  Vector3 icon;    // HUD marker anchor
  Vector3 lockon;  // homing aim point
  Chip chip = Chip::Circle;
  float chip_scale = 1.0f;
  Color chip_color = kEnemyChip;
  float visible_keep = kVisibleKeepFlyer;
};

// Tunables, marker anchors, hit flash, visibility, minimap chip; then wakes the enemy.
GameObject* Finish(GameObject* go, EnemyBase& enemy, const EnemyTuning& t, const Marks& marks) {
  // Has to be the last step of a builder, because it ends by waking the enemy; fields set
  // afterwards would miss that moment.
  enemy.mHpMax = t.mHp;
  enemy.mScore = t.mScore;
  enemy.mSpeed = t.mSpeed;
  enemy.mTorque = t.mTorque;
  enemy.mExplosion = t.mExplosion;
  enemy.mExplosionScale = t.mExplosionScale;

  Transform* root = go->GetTransform();
  // The anchors are children of the root, so they move and turn with the enemy.
  GameObject* icon = Child("IconPos", root);
  icon->GetTransform()->SetLocalPosition(marks.icon);
  enemy.mIconPos = icon->GetTransform();
  GameObject* lockon = Child("LockonPos", root);
  lockon->GetTransform()->SetLocalPosition(marks.lockon);
  enemy.mLockonPos = lockon->GetTransform();

  auto* flash = go->AddComponent<App::U3D::DamageFlash>();
  flash->mDamageMaterial = DamageMaterial();
  // Gathers the renderers present at this moment, so a mesh added after Finish would not take part
  // in the hit flash.
  flash->CollectRenderers();
  go->AddComponent<App::U3D::OnVisible>()->SetKeepTime(marks.visible_keep);
  auto* chip = go->AddComponent<App::U3D::MinimapMark>();
  chip->mType = marks.chip;
  chip->mScale = marks.chip_scale;
  chip->mColor = marks.chip_color;

  // Wakes a lone enemy at once. Inside a group whose parent is still inactive, it stays asleep
  // until the parent is switched on.
  go->SetActive(true);
  return go;
}

// The model hangs on a node of its own so that scale changes only what is seen. Guns, colliders
// and marker anchors on the root keep plain units.
Transform* ModelNode(GameObject* go, float scale = 1.0f) {
  Transform* model = Child("Model", go->GetTransform())->GetTransform();
  model->SetLocalScale(Vector3::One() * scale);
  return model;
}

// ---- Flyers -----------------------------------------------------------------------------------

// A: a delta dart with red wing edges and a red eye.
Kit DartModel() {
  Kit kit;
  // This section ends at z 1.5 with the same 1.0 by 0.8 profile on which the nose begins, so the
  // two meet without a step.
  kit.Hull(Engine::Mesh::Frustum(-3.0f, 1.5f, {1.3f, 1.0f}, {1.0f, 0.8f}), At({}), kGunmetal);
  kit.Hull(Engine::Mesh::Frustum(1.5f, 3.6f, {1.0f, 0.8f}, {0.05f, 0.05f}), At({}), kGunmetal);
  kit.Hull(Engine::Mesh::Plate({{0.5f, 1.2f}, {4.0f, -2.6f}, {4.0f, -3.1f}, {0.5f, -2.9f}}, 0.18f),
           At({0.0f, -0.1f, 0.0f}), kDark, true);
  // Rolled 70 degrees, the flat plate stands up almost as a fin, and the mirrored copy leans the
  // other way to form a pair.
  kit.Hull(Engine::Mesh::Plate({{0.0f, -1.4f}, {1.5f, -2.7f}, {1.5f, -3.1f}, {0.0f, -3.0f}}, 0.12f),
           At({0.5f, 0.4f, 0.0f}, {0.0f, 0.0f, 70.0f}), kRust, true);
  // Lies along the wing's leading edge from (0.5, 1.2) to (4.0, -2.6). The midpoint is (2.25,
  // -0.7), the length about 5.17 and the heading 137.4 degrees, so changing the wing's outline
  // means recomputing all three.
  kit.Glow(Engine::Mesh::Box({0.16f, 0.12f, 5.2f}), At({2.25f, 0.0f, -0.7f}, {0.0f, 137.4f, 0.0f}),
           kGlowRed, true);
  kit.Glow(Engine::Mesh::Box({0.5f, 0.2f, 0.5f}), At({0.0f, 0.45f, 1.8f}), kGlowRed);
  // The disc spans z -3.175 to -3.025, just behind the hull's end at -3.0, so the tail does not
  // hide it.
  kit.Glow(EnemyModels::Tube(0.4f, 0.15f), At({0.0f, 0.0f, -3.1f}), kGlowOrange);
  return kit;
}

// B: a pod with two forward claws glowing magenta at the tips.
Kit ClawModel() {
  Kit kit;
  kit.Hull(EnemyModels::Ball(1.4f, 10, 6), At({}, {}, {1.0f, 0.8f, 1.4f}), kGunmetal);
  // The yaw of -12 degrees turns the right claw inwards, and the mirrored copy turns the other
  // way, so the pair closes towards the front.
  kit.Hull(Engine::Mesh::Frustum(-0.5f, 3.8f, {0.6f, 0.7f}, {0.08f, 0.2f}),
           At({1.5f, 0.0f, 0.0f}, {0.0f, -12.0f, 0.0f}), kDark, true);
  kit.Hull(Engine::Mesh::Plate({{0.0f, 0.6f}, {1.6f, 0.2f}, {1.6f, -0.4f}, {0.0f, -0.8f}}, 0.15f),
           At({}), kRust, true);
  kit.Hull(EnemyModels::Tube(0.7f, 1.2f), At({0.0f, 0.0f, -1.8f}), kDark);
  kit.Glow(Engine::Mesh::Box({0.3f, 0.35f, 0.6f}), At({1.2f, 0.0f, 3.6f}, {0.0f, -12.0f, 0.0f}),
           kGlowMagenta, true);
  // The pod reaches z 1.96 (1.4 times 1.4) and this ball reaches 2.3, so its front shows through
  // the nose.
  kit.Glow(EnemyModels::Ball(0.45f, 8, 5), At({0.0f, 0.0f, 1.85f}), kGlowMagenta);
  kit.Glow(EnemyModels::Tube(0.55f, 0.15f), At({0.0f, 0.0f, -2.45f}), kGlowOrange);
  return kit;
}

// C: a saucer with a yellow rim.
Kit SaucerModel() {
  Kit kit;
  kit.Hull(Engine::Mesh::Cylinder(3.2f, 0.6f, 14), At({}), kGunmetal);
  kit.Hull(Engine::Mesh::Cylinder(2.2f, 0.5f, 14), At({0.0f, -0.5f, 0.0f}), kDark);
  kit.Hull(EnemyModels::Ball(1.5f, 10, 6), At({0.0f, 0.35f, 0.0f}, {}, {1.0f, 0.6f, 1.0f}), kSteel);
  // At radius 3.35 and 0.3 thick, the ring starts at 3.2, exactly where the disc ends.
  kit.Glow(EnemyModels::Ring(3.35f, 0.3f, 18), At({}), kGlowYellow);
  // Marks the front of a body that otherwise looks the same from all sides.
  kit.Glow(Engine::Mesh::Box({0.8f, 0.25f, 0.4f}), At({0.0f, 0.1f, 3.3f}), kGlowYellow);
  return kit;
}

// D: a long runner with X fins and cyan stripes.
Kit RunnerModel() {
  Kit kit;
  kit.Hull(Engine::Mesh::Frustum(-4.0f, 2.5f, {0.9f, 0.9f}, {0.8f, 0.8f}), At({}), kSteel);
  kit.Hull(Engine::Mesh::Frustum(2.5f, 4.2f, {0.8f, 0.8f}, {0.3f, 0.3f}), At({}), kGunmetal);
  for (float roll : {45.0f, 135.0f}) {
    kit.Hull(
        Engine::Mesh::Plate({{0.3f, -1.2f}, {2.2f, -3.0f}, {2.2f, -3.6f}, {0.3f, -3.4f}}, 0.12f),
        At({}, {0.0f, 0.0f, roll}), kDark, true);
  }
  // One stripe on top and one below. Mirroring would not give the second, since it flips x and not
  // y.
  kit.Glow(Engine::Mesh::Box({0.15f, 0.15f, 5.5f}), At({0.0f, 0.5f, -0.6f}), kGlowCyan);
  kit.Glow(Engine::Mesh::Box({0.15f, 0.15f, 5.5f}), At({0.0f, -0.5f, -0.6f}), kGlowCyan);
  kit.Glow(EnemyModels::Tube(0.35f, 0.15f), At({0.0f, 0.0f, -4.1f}), kGlowCyan);
  return kit;
}

// The plainest builder, and the pattern for the rest: load, root, model, body, behaviour, gun,
// Finish. The behaviour must exist before AddGun, which takes it as the shooter's owner.
GameObject* BuildA(Transform* parent) {
  const EnemyTuning& t = EnemyTuning::Load("EnemyA");
  GameObject* go = MakeRoot("EnemyA", parent);
  AddKit(DartModel(), ModelNode(go, 1.2f));
  AddSphere(go, 3.2f);
  auto* e = go->AddComponent<EnemyA>();
  e->mTurnDot = t.ParamOf("turn_dot");
  e->mCruiseRange = t.Vec2("cruise_range");
  // The scaled nose ends at 3.6 times 1.2, or 4.32, so a muzzle at 4.5 clears both it and the
  // collider of radius 3.2.
  AddGun(*e, go->GetTransform(), "vulcan", t, {0.0f, 0.0f, 4.5f});
  return Finish(go, *e, t, {{0.0f, 3.0f, 0.0f}, {}});
}

GameObject* BuildB(Transform* parent) {
  const EnemyTuning& t = EnemyTuning::Load("EnemyB");
  GameObject* go = MakeRoot("EnemyB", parent);
  AddKit(ClawModel(), ModelNode(go, 1.3f));
  AddSphere(go, 3.0f);
  auto* e = go->AddComponent<EnemyB>();
  // The muzzle sits ahead of the front ball, which ends at 2.3 times 1.3, or 2.99, and outside the
  // collider of radius 3.
  AddGun(*e, go->GetTransform(), "vulcan", t, {0.0f, 0.0f, 4.0f});
  return Finish(go, *e, t, {{0.0f, 3.0f, 0.0f}, {}});
}

GameObject* BuildC(Transform* parent) {
  const EnemyTuning& t = EnemyTuning::Load("EnemyC");
  GameObject* go = MakeRoot("EnemyC", parent);
  AddKit(SaucerModel(), ModelNode(go, 1.3f));
  // Slightly inside the visible disc, whose scaled radius is 3.2 times 1.3, or 4.16.
  AddSphere(go, 4.0f);
  auto* e = go->AddComponent<EnemyC>();
  e->mEscapeTime = t.Value("escape_time");
  AddGun(*e, go->GetTransform(), "vulcan", t, {0.0f, 0.0f, 4.5f});
  return Finish(go, *e, t, {{0.0f, 3.0f, 0.0f}, {}});
}

GameObject* BuildD(Transform* parent) {
  const EnemyTuning& t = EnemyTuning::Load("EnemyD");
  GameObject* go = MakeRoot("EnemyD", parent);
  Transform* model = ModelNode(go, 1.2f);
  AddKit(RunnerModel(), model);
  // The muzzle orb swells on every shot.
  Engine::MeshRenderer* orb = AddRenderer("Muzzle", model, EnemyModels::Ball(0.5f, 8, 6),
                                          Engine::Material::Unlit(kGlowCyan));
  // Being under the scaled model, the orb ends up at z 5.28 in root units, just behind the muzzle
  // at 5.5.
  orb->GetTransform()->SetLocalPosition({0.0f, 0.0f, 4.4f});
  auto* anim = go->AddComponent<Engine::Animator>();
  // Runs on game time, so the pulse slows or stops together with the game.
  anim->mUseUnscaledTime = false;
  // The orb jumps to 2.5 times its size and eases back to 1. The tween lasts as long as the state,
  // so it finishes at rest size.
  anim->AddState("shot", 0.25f)
      .tweens.push_back(Engine::Tween::LocalScale(orb->GetTransform(), Vector3::One() * 2.5f,
                                                  Vector3::One(), 0.0f, 0.25f,
                                                  Engine::Ease::OutCubic));
  AddSphere(go, 3.0f);
  auto* e = go->AddComponent<EnemyD>();
  e->mAnimator = anim;
  e->mDistance = t.Value("distance");
  e->mSplineSpeed = t.Value("spline_speed");
  e->mOffset = t.Vec3("offset");
  // The tuning holds numbers, so a value above zero stands for true.
  e->mIsLookPlayer = t.Value("look_player") > 0.0f;
  AddGun(*e, go->GetTransform(), "vulcan", t, {0.0f, 0.0f, 5.5f});
  return Finish(go, *e, t, {{0.0f, 3.0f, 0.0f}, {}});
}

GameObject* BuildAsteroid(Transform* parent) {
  const EnemyTuning& t = EnemyTuning::Load("EnemyAsteroid");
  GameObject* go = MakeRoot("EnemyAsteroid", parent);
  // The three rocks are generated on the first call and shared by later asteroids, which saves
  // rebuilding meshes at each spawn.
  static const std::array<MeshPtr, 3> rocks = {
      EnemyModels::Rock(4.0f, 3), EnemyModels::Rock(4.0f, 11), EnemyModels::Rock(4.0f, 29)};
  const int pick = Engine::Random::Global().Range(0, static_cast<int>(rocks.size()));
  Kit kit;
  kit.Hull(rocks[pick], At({}), kSand);
  // Embers glowing in its cracks, one towards each corner.
  const MeshPtr ember = Engine::Mesh::Box({1.5f, 1.5f, 1.5f});
  for (int i = 0; i < 8; ++i) {
    // The three low bits of i choose the signs of x, y and z. For i = 5, binary 101, the corner is
    // (1, -1, 1).
    const Vector3 dir(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    // The embers sit 3.3 from the centre while the rock's surface varies from 2.88 to 4.68, so
    // some stick out further than others. The corner's signs also tilt each by 25 degrees about
    // every axis.
    kit.Glow(ember, At(dir.Normalized() * 3.3f, dir * 25.0f), kGlowOrange);
  }
  AddKit(kit, ModelNode(go));
  // A sphere that averages the lumps: the surface lies partly inside and partly outside it.
  AddSphere(go, 3.6f);
  auto* e = go->AddComponent<EnemyAsteroid>();
  e->mScaleRange = t.Vec2("scale_range");
  e->mSpeedParam = t.ParamOf("speed_param");
  return Finish(go, *e, t, {{0.0f, 5.0f, 0.0f}, {}});
}

// ---- Ground -----------------------------------------------------------------------------------

GameObject* BuildCanon(Transform* parent) {
  const EnemyTuning& t = EnemyTuning::Load("EnemyCanon");
  GameObject* go = MakeRoot("EnemyCanon", parent);
  Transform* model = ModelNode(go);
  Kit base;
  base.Hull(Engine::Mesh::Cylinder(4.5f, 1.6f, 8), At({0.0f, 0.8f, 0.0f}), kDark);
  // The flattened dome tops out at 2.6 plus 3.2 times 0.75, or 5.0, which is also the top of the
  // collision box.
  base.Hull(EnemyModels::Ball(3.2f, 12, 8), At({0.0f, 2.6f, 0.0f}, {}, {1.0f, 0.75f, 1.0f}),
            kGunmetal);
  base.Glow(EnemyModels::Ring(3.3f, 0.35f, 16), At({0.0f, 2.4f, 0.0f}), kGlowOrange);
  AddKit(base, model);

  // A child of the root beside the model and the object given to mCanon, so the barrels can turn
  // while the base stands still.
  GameObject* barrel = Child("Barrel", go->GetTransform());
  barrel->GetTransform()->SetLocalPosition({0.0f, 3.4f, 0.0f});
  Kit gun;
  // Mirroring makes the second barrel at x -0.5. At length 6 and centred on z 3, they run from the
  // pivot to z 6.
  gun.Hull(EnemyModels::Tube(0.55f, 6.0f), At({0.5f, 0.0f, 3.0f}), kSteel, true);
  gun.Hull(Engine::Mesh::Box({2.4f, 1.4f, 1.8f}), At({}), kGunmetal);
  gun.Glow(EnemyModels::Tube(0.4f, 0.2f), At({0.5f, 0.0f, 6.05f}), kGlowOrange, true);
  AddKit(gun, barrel->GetTransform());

  AddBox(go, {8.0f, 5.0f, 8.0f}, {0.0f, 2.5f, 0.0f});
  auto* e = go->AddComponent<EnemyCanon>();
  e->mCanon = barrel->GetTransform();
  // Parented to the barrel so that shots follow its aim, from 6.6, ahead of the glowing tips that
  // end at 6.15.
  AddGun(*e, barrel->GetTransform(), "vulcan", t, {0.0f, 0.0f, 6.6f});
  return Finish(
      go, *e, t,
      {{0.0f, 8.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, Chip::Square, 1.0f, kEnemyChip, kVisibleKeepGround});
}

GameObject* BuildLaser(Transform* parent) {
  const EnemyTuning& t = EnemyTuning::Load("EnemyLaser");
  GameObject* go = MakeRoot("EnemyLaser", parent);
  Kit tower;
  // Centred at half its height, so the foot stands on y 0, the ground level of the root.
  tower.Hull(Engine::Mesh::Cylinder(3.0f, 1.2f, 6), At({0.0f, 0.6f, 0.0f}), kDark);
  tower.Hull(Engine::Mesh::Frustum(-0.8f, 0.8f, {2.2f, 10.0f}, {1.2f, 10.0f}),
             At({0.0f, 6.0f, 0.0f}), kGunmetal);
  tower.Glow(Engine::Mesh::Box({0.25f, 8.0f, 0.25f}), At({0.9f, 6.0f, 0.85f}), kGlowGreen, true);
  AddKit(tower, ModelNode(go));

  // A separate node, as on the cannon: it becomes mCanon and carries both the emitter and the
  // laser gun.
  GameObject* head = Child("Head", go->GetTransform());
  head->GetTransform()->SetLocalPosition({0.0f, 11.5f, 0.0f});
  Kit emitter;
  emitter.Hull(Engine::Mesh::Box({3.2f, 2.6f, 4.0f}), At({}), kSteel);
  // Rolled upright and placed at x 1.6, the side of the 3.2 wide head, with a mirrored twin on the
  // far side.
  emitter.Hull(
      Engine::Mesh::Plate({{0.0f, 1.0f}, {1.4f, -0.6f}, {1.4f, -1.8f}, {0.0f, -1.8f}}, 0.2f),
      At({1.6f, 0.0f, 0.0f}, {0.0f, 0.0f, 90.0f}), kRust, true);
  emitter.Glow(EnemyModels::Tube(1.0f, 0.4f, 10), At({0.0f, 0.0f, 2.15f}), kGlowGreen);
  AddKit(emitter, head->GetTransform());

  // Covers y 0 to 14, which takes in the head as well, since that spans about 10.2 to 12.8.
  AddBox(go, {5.0f, 14.0f, 5.0f}, {0.0f, 7.0f, 0.0f});
  auto* e = go->AddComponent<EnemyLaser>();
  e->mCanon = head->GetTransform();
  e->mPitchRange = t.Vec2("pitch_range");
  // Just ahead of the emitter's disc, which ends at z 2.35.
  AddGun(*e, head->GetTransform(), "laser", t, {0.0f, 0.0f, 2.5f});
  return Finish(go, *e, t,
                {{0.0f, 15.0f, 0.0f},
                 {0.0f, 8.0f, 0.0f},
                 Chip::Square,
                 1.0f,
                 kEnemyChip,
                 kVisibleKeepGround});
}

GameObject* BuildShutter(Transform* parent) {
  const EnemyTuning& t = EnemyTuning::Load("EnemyShutter");
  // The panel's parts are sized from these tuning values, so a shutter can be resized without
  // touching the model code.
  const float width = t.Value("width");
  const float height = t.Value("height");
  const float raise = t.Value("raise");
  GameObject* go = MakeRoot("EnemyShutter", parent);

  // The whole panel hangs on this node with its foot at y 0, so the node's height alone sets how
  // far it is raised. It starts at raise.
  GameObject* slide = Child("Slide", go->GetTransform());
  slide->GetTransform()->SetLocalPosition({0.0f, raise, 0.0f});
  Kit panel;
  panel.Hull(Engine::Mesh::Box({width, height, 2.5f}), At({0.0f, height * 0.5f, 0.0f}), kGunmetal);
  panel.Hull(Engine::Mesh::Box({width + 2.0f, 2.0f, 3.5f}), At({0.0f, 1.0f, 0.0f}), kDark);
  panel.Hull(Engine::Mesh::Box({width + 2.0f, 2.0f, 3.5f}), At({0.0f, height - 1.0f, 0.0f}), kDark);
  for (int i = 0; i < 6; ++i) {
    // Centres six stripes in equal slots. With a width of 60 the slots are 10 wide and x runs from
    // -25 to 25.
    const float x = -width * 0.5f + width * (static_cast<float>(i) + 0.5f) / 6.0f;
    // The panel's face is at 1.25 and the stripe reaches 1.5, so it stands out. The loop adds one
    // on either side because the shutter can be seen from both.
    panel.Glow(Engine::Mesh::Box({2.0f, height * 0.7f, 0.3f}),
               At({x, height * 0.5f, -1.35f}, {0.0f, 0.0f, 30.0f}), kGlowOrange);
    panel.Glow(Engine::Mesh::Box({2.0f, height * 0.7f, 0.3f}),
               At({x, height * 0.5f, 1.35f}, {0.0f, 0.0f, 30.0f}), kGlowOrange);
  }
  // One beacon at each top corner, the second made by the mirror, resting just above the panel.
  panel.Glow(Engine::Mesh::Box({1.5f, 1.5f, 1.5f}), At({width * 0.5f, height + 0.8f, 0.0f}),
             kGlowRed, true);
  AddKit(panel, slide->GetTransform());

  AddBox(go, {width, height, 2.5f}, {0.0f, height * 0.5f, 0.0f});
  auto* e = go->AddComponent<EnemyShutter>();
  e->mSlideRoot = slide->GetTransform();
  e->mDistance = t.Value("distance");
  e->mSlideSpeed = t.ParamOf("slide_speed");
  return Finish(go, *e, t,
                {{0.0f, height + 4.0f, 0.0f},
                 {0.0f, height * 0.5f, 0.0f},
                 Chip::Square,
                 1.5f,
                 kEnemyChip,
                 kVisibleKeepGround});
}

GameObject* BuildTarget(Transform* parent) {
  const EnemyTuning& t = EnemyTuning::Load("EnemyTarget");
  GameObject* go = MakeRoot("EnemyTarget", parent);
  Transform* model = ModelNode(go);
  // A broad, low reactor: hexagonal platform, squat tower, four pylons with red beacons.
  Kit frame;
  // The platform fills y 0 to 3 and the tower stands on it from 3 to 11.
  frame.Hull(Engine::Mesh::Cylinder(20.0f, 3.0f, 6), At({0.0f, 1.5f, 0.0f}), kDark);
  frame.Hull(Engine::Mesh::Cylinder(6.5f, 8.0f, 8), At({0.0f, 7.0f, 0.0f}), kGunmetal);
  for (int i = 0; i < 4; ++i) {
    // The pylons stand at 45, 135, 225 and 315 degrees. The first is at about x 10.6, z 10.6,
    // which is 15 from the centre.
    const float deg = 45.0f + 90.0f * static_cast<float>(i);
    const Engine::Quaternion q = Engine::Quaternion::Euler(0.0f, deg, 0.0f);
    const Vector3 p = q * Vector3(0.0f, 0.0f, 15.0f);
    frame.Hull(Engine::Mesh::Box({2.6f, 14.0f, 2.6f}), At({p.x, 7.0f, p.z}, {0.0f, deg, 0.0f}),
               kSteel);
    // A beam centred at 0.62 of the pylon's distance, 9.3, and 9 long spans 4.8 to 13.8. It starts
    // inside the tower of radius 6.5 and ends at the pylon's inner face.
    frame.Hull(Engine::Mesh::Box({1.8f, 1.8f, 9.0f}),
               At(p * 0.62f + Vector3(0, 11.0f, 0), {0, deg, 0}), kRust);
    frame.Glow(Engine::Mesh::Box({3.2f, 1.8f, 3.2f}), At({p.x, 14.8f, p.z}, {0.0f, deg, 0.0f}),
               kGlowRed);
  }
  AddKit(frame, model);

  // The pulsing heart: lit dark red, its emission driven by the behaviour.
  Kit heart;
  // White tints leave the dark red of the pulse material unchanged.
  heart.Hull(EnemyModels::Ball(6.5f, 14, 10), At({0.0f, 14.0f, 0.0f}), Color::White());
  heart.Hull(EnemyModels::Ring(9.5f, 1.2f, 20), At({0.0f, 14.0f, 0.0f}), Color::White());
  heart.Hull(EnemyModels::Ring(9.5f, 1.2f, 20), At({0.0f, 14.0f, 0.0f}, {90.0f, 0.0f, 0.0f}),
             Color::White());
  // Made anew for each target, since the behaviour drives its emission; a shared material would
  // make all targets pulse as one. Fog is off so that distance does not dull it.
  auto pulse = Engine::Material::Lit({0.35f, 0.06f, 0.05f});
  pulse->mName = "target_glow";
  pulse->mFog = false;
  Engine::MeshRenderer* glow = AddRenderer("Heart", model, heart.HullMesh(), pulse);

  // The body is the tower and heart; aim points sit on the heart's top.
  AddBox(go, {20.0f, 20.0f, 20.0f}, {0.0f, 10.0f, 0.0f});
  auto* e = go->AddComponent<EnemyTarget>();
  // Set before Finish, so the enemy already has its type when it wakes.
  e->mType = EnemyBase::Type::Target;
  // The heart's renderer is handed over so that the behaviour can reach the pulse material.
  e->mRenderer = glow;
  return Finish(go, *e, t,
                {{0.0f, 30.0f, 0.0f},
                 {0.0f, 20.0f, 0.0f},
                 Chip::Star,
                 2.0f,
                 kTargetChip,
                 kVisibleKeepGround});
}

// ---- The core and its bits --------------------------------------------------------------------

GameObject* BuildCore(Transform* parent) {
  const EnemyTuning& t = EnemyTuning::Load("EnemyCore");
  // The sphere, shell, cage, collider, turret position and icon are all multiples of this radius,
  // so one tuning value resizes them together; the gun's own parts keep a fixed size.
  const float radius = t.Value("radius");
  GameObject* go = MakeRoot("EnemyCore", parent);
  Transform* model = ModelNode(go);
  Kit cage;
  for (const Vector3& euler : {Vector3(0, 0, 0), Vector3(90, 0, 0), Vector3(0, 0, 90),
                               Vector3(45, 0, 90), Vector3(-45, 0, 90)}) {
    cage.Hull(EnemyModels::Ring(radius * 1.35f, 1.1f, 24), At({}, euler), kGunmetal);
  }
  // The narrow end faces +z before the turn. Pitching by -90 points it up, and by 90 down, so both
  // spikes taper away from the core.
  cage.Hull(Engine::Mesh::Frustum(-3.0f, 3.0f, {3.0f, 3.0f}, {1.0f, 1.0f}),
            At({0.0f, radius * 1.45f, 0.0f}, {-90.0f, 0.0f, 0.0f}), kSteel);
  cage.Hull(Engine::Mesh::Frustum(-3.0f, 3.0f, {3.0f, 3.0f}, {1.0f, 1.0f}),
            At({0.0f, -radius * 1.45f, 0.0f}, {90.0f, 0.0f, 0.0f}), kSteel);
  AddKit(cage, model);
  auto core_glow = Engine::Material::Unlit({1.0f, 0.28f, 0.32f});
  core_glow->mFog = false;
  AddRenderer("Sphere", model, EnemyModels::Ball(radius, 20, 14), core_glow);
  // Despite the name, this shell is larger than the sphere, at 1.12 times its radius. Being
  // transparent and additive, it brightens what lies behind it and leaves a halo around the edge.
  AddRenderer(
      "Inner", model, EnemyModels::Ball(radius * 1.12f, 16, 10),
      Engine::Material::Transparent({1.0f, 0.5f, 0.4f, 0.35f}, Engine::BlendMode::Additive));

  GameObject* turret = Child("Vulcan", go->GetTransform());
  // At 0.9 of the radius the turret's base is partly sunk into the sphere, so no gap shows.
  turret->GetTransform()->SetLocalPosition({0.0f, 0.0f, radius * 0.9f});
  Kit gun;
  gun.Hull(Engine::Mesh::Box({4.0f, 3.0f, 3.0f}), At({}), kDark);
  gun.Hull(EnemyModels::Tube(0.6f, 5.0f), At({0.9f, 0.0f, 3.0f}), kSteel, true);
  gun.Glow(EnemyModels::Tube(0.45f, 0.2f), At({0.9f, 0.0f, 5.55f}), kGlowOrange, true);
  AddKit(gun, turret->GetTransform());

  // Slightly larger than the solid sphere, while the cage at 1.35 times the radius stays outside
  // the collider.
  AddSphere(go, radius * 1.1f);
  auto* e = go->AddComponent<EnemyCore>();
  e->mType = EnemyBase::Type::Core;
  e->amplitude = t.Value("amplitude");
  e->frequency = t.Vec2("frequency");
  // The behaviour gets the turret's transform, and the gun is its child, so turning the turret
  // aims the shots.
  e->mVulcan = turret->GetTransform();
  AddGun(*e, turret->GetTransform(), "vulcan", t, {0.0f, 0.0f, 6.0f});
  return Finish(
      go, *e, t,
      {{0.0f, radius * 1.6f, 0.0f}, {}, Chip::Star, 2.5f, kTargetChip, kVisibleKeepGround});
}

// The core is passed in, so it must be built first. The index distinguishes the bits in both their
// object name and their behaviour.
GameObject* BuildBit(Transform* parent, int index, EnemyBase* core) {
  const EnemyTuning& t = EnemyTuning::Load("EnemyBit");
  GameObject* go = MakeRoot("EnemyBit" + std::to_string(index), parent);
  Kit kit;
  kit.Hull(EnemyModels::Ring(3.4f, 0.5f, 14), At({}), kSteel);
  kit.Hull(EnemyModels::Ring(3.4f, 0.5f, 14), At({}, {90.0f, 0.0f, 0.0f}), kGunmetal);
  kit.Hull(EnemyModels::Tube(0.5f, 2.0f), At({0.0f, 0.0f, 3.0f}), kDark);
  kit.Glow(EnemyModels::Ball(2.4f, 12, 8), At({}), kGlowViolet);
  AddKit(kit, ModelNode(go));
  AddSphere(go, 3.2f);
  auto* e = go->AddComponent<EnemyBit>();
  e->mIndex = index;
  e->mCore = core;
  e->mDistanceFromCore = t.Value("distance_from_core");
  Transform* root = go->GetTransform();
  // The three guns share one muzzle and start switched off. Separate pointers let the behaviour
  // tell them apart, and each is null if the tuning lacks that gun.
  e->mShooterLaser = AddGun(*e, root, "laser", t, {0.0f, 0.0f, 4.2f}, false);
  e->mShooterVulcan = AddGun(*e, root, "vulcan", t, {0.0f, 0.0f, 4.2f}, false);
  e->mShooterHoming = AddGun(*e, root, "homing", t, {0.0f, 0.0f, 4.2f}, false);
  return Finish(go, *e, t,
                {{0.0f, 4.5f, 0.0f}, {}, Chip::Circle, 0.7f, kEnemyChip, kVisibleKeepGround});
}

// A group root, built inactive so that its members wake together, wired to each other.
GameObject* BuildCoreGroup(Transform* parent) {
  GameObject* group = GameObject::Create("EnemyCoreGroup", parent);
  group->SetActive(false);
  GameObject* core_go = BuildCore(group->GetTransform());
  // The bits need the behaviour itself, not its object, so it is fetched before the loop.
  auto* core = core_go->GetComponent<EnemyCore>();
  // Read from the same tuning entry as the bits' own mDistanceFromCore, so they start at the
  // distance their behaviour is given.
  const float distance = EnemyTuning::Load("EnemyBit").Value("distance_from_core");
  for (int i = 0; i < kBits; ++i) {
    GameObject* bit = BuildBit(group->GetTransform(), i, core);
    const float theta = static_cast<float>(i) * 0.25f * Engine::Mathf::PI;
    bit->GetTransform()->SetLocalPosition(Vector3(-std::sin(theta), 0.0f, -std::cos(theta)) *
                                          distance);
  }
  // The members are now placed and linked, so they can wake. The group root is returned, not the
  // core, so a caller must look among its children for the enemies.
  group->SetActive(true);
  return group;
}

GameObject* BuildSquadA(Transform* parent) {
  GameObject* group = GameObject::Create("EnemyASquad", parent);
  group->SetActive(false);
  // A wedge with the leader in front and two wingmen 14 to the side and 12 behind, +z being
  // forward.
  const std::array<Vector3, 3> slots = {Vector3(0, 0, 0), Vector3(-14, 0, -12),
                                        Vector3(14, 0, -12)};
  for (const Vector3& slot : slots) {
    // The slot is set after BuildA has finished, but the inactive group still keeps the enemy
    // asleep, so it wakes in formation.
    BuildA(group->GetTransform())->GetTransform()->SetLocalPosition(slot);
  }
  group->SetActive(true);
  return group;
}

}  // namespace

// Hands the store functions rather than finished objects, and has to run before these addresses
// are requested.
void RegisterEnemyTemplates() {
  auto& store = Engine::AssetStore::Instance();
  // The size must match the list. Too many entries do not compile, while too few would leave a
  // null address and an empty function for the loop to register. "Enemy/Core" gives the whole
  // group, bits included.
  const std::array<std::pair<const char*, std::function<GameObject*(Transform*)>>, 11> builders = {{
      {"Enemy/A", BuildA},
      {"Enemy/B", BuildB},
      {"Enemy/C", BuildC},
      {"Enemy/D", BuildD},
      {"Enemy/Asteroid", BuildAsteroid},
      {"Enemy/Canon", BuildCanon},
      {"Enemy/Laser", BuildLaser},
      {"Enemy/Shutter", BuildShutter},
      {"Enemy/Target", BuildTarget},
      {"Enemy/Core", BuildCoreGroup},
      {"Enemy/A_Squad", BuildSquadA},
  }};
  for (const auto& [address, build] : builders) {
    store.RegisterTemplate(address, build);
  }
}

}  // namespace Game
