/*
 * Assembles complete ships from tunables and a model, and registers one factory per ship and side
 * with the asset store. BuildShip is the centre: it loads the tunables, hangs model, body, lock-on
 * box, guns and launcher on one root, and only then adds the Player or Ally component and hands it
 * those parts. A factory calls BuildShip for each instance, so the tunables are loaded again at
 * each spawn. Both sides go through the same steps and differ in such things as materials, layer,
 * kinematic body and flight values.
 */
#include "ships/ship_templates.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/layers.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "ships/ally.h"
#include "ships/player.h"
#include "ships/ship_models.h"
#include "ships/ship_tuning.h"
#include "ui/u3d/damage_flash.h"
#include "ui/u3d/effect_templates.h"
#include "ui/u3d/minimap_mark.h"
#include "ui/u3d/on_visible.h"
#include "weapons/shooter.h"

namespace Game {

namespace {

// Entry i belongs to the templates "Player<i>" and "Ally<i>" and picks their tunables, so
// "Player2" loads "Ships/Bastion". Reordering the names moves the tunables to other ships while
// the models stay with their index. One name too few would still compile and leave a null pointer
// at the end.
constexpr std::array<const char*, kShipCount> kShipNames = {
    "Kestrel", "Lancer", "Bastion", "Hornet", "Courier", "Wraith", "Titan", "Paragon"};

constexpr float kVisibleKeepSec = 0.5f;  // grace time of the visibility tracker
// How far the scraping smoke's sphere reaches past the body sphere: the hull skimming the
// ground this close already smokes.
constexpr float kScrapeMargin = 0.5f;

// One material per mesh of the model. Each renderer keeps its own shared reference, so the set
// itself may go out of scope once BuildShipModel returns.
struct Materials {
  std::shared_ptr<Engine::Material> hull;
  std::shared_ptr<Engine::Material> glass;
  std::shared_ptr<Engine::Material> glow;
  std::shared_ptr<Engine::Material> lights;
};

// Hull and lights are plain white for each ship; only the glass and the glow take their colours
// from the model.
Materials SolidMaterials(const ShipModels::Model& model) {
  Materials m;
  m.hull = Engine::Material::Lit(Engine::Color::White());
  m.glass = Engine::Material::Lit(model.mGlassColor);
  m.glass->mEmissionColor = model.mGlassEmission;
  m.glow = Engine::Material::Unlit(model.mGlowColor);
  m.lights = Engine::Material::Unlit(Engine::Color::White());
  return m;
}

// The ally ghosts: see-through, lit, with the engines and lights glowing additively.
Materials GhostMaterials(const ShipModels::Model& model) {
  Materials m;
  // The fourth value is the alpha: the hull at 0.38 lets more of the background through than the
  // glass at 0.5.
  m.hull = Engine::Material::Transparent({0.6f, 0.85f, 1.0f, 0.38f});
  m.hull->mLit = true;
  m.glass = Engine::Material::Transparent({0.5f, 0.8f, 1.0f, 0.5f});
  m.glass->mLit = true;
  m.glass->mEmissionColor = model.mGlassEmission;
  m.glow = Engine::Material::Transparent(model.mGlowColor, Engine::BlendMode::Additive);
  m.lights = Engine::Material::Transparent(Engine::Color::White(), Engine::BlendMode::Additive);
  return m;
}

std::shared_ptr<Engine::Material> DamageMaterial() {
  // Built on the first call and then shared by all ships, so a change to this material shows on
  // each of them.
  static const auto material = [] {
    auto m = Engine::Material::Unlit({1.0f, 0.3f, 0.22f});
    m->mName = "ship_damage";
    return m;
  }();
  return material;
}

// The layer is an argument and not taken from the parent, which lets the lock-on box sit on the
// trigger layer below a ship on another one.
Engine::GameObject* Child(const std::string& name, Engine::Transform* parent, int layer) {
  auto* go = Engine::GameObject::Create(name, parent);
  go->SetLayer(layer);
  return go;
}

void AddRenderer(const std::string& name, Engine::Transform* parent, int layer,
                 const std::shared_ptr<const Engine::Mesh>& mesh,
                 std::shared_ptr<Engine::Material> material) {
  // Tested before the child is made, so a model without lights gets no "Lights" node at all. Code
  // that looks a part up by name must expect it to be absent.
  if (!mesh || mesh->positions.empty()) {
    return;
  }
  auto* renderer = Child(name, parent, layer)->AddComponent<Engine::MeshRenderer>();
  // The cast drops const without copying. The renderer points at the model's own mesh, so writing
  // through mMesh would change it for each ship that shares it.
  renderer->mMesh = std::const_pointer_cast<Engine::Mesh>(mesh);
  renderer->mMaterial = std::move(material);
}

void AddBody(Engine::GameObject* go, const ShipTuning& t, bool is_ally) {
  auto* body = go->AddComponent<Engine::Rigidbody>();
  body->SetUseGravity(false);
  body->SetMass(t.mMass);
  body->SetDrag(t.mDrag);
  body->SetAngularDrag(t.mAngularDrag);
  body->SetMaxAngularVelocity(t.mMaxAngularVelocity);
  // Ghosts are placed from their trace every step; they only carry their colliders along.
  body->SetIsKinematic(is_ally);

  auto* sphere = go->AddComponent<Engine::SphereCollider>();
  sphere->SetRadius(t.mBodyRadius);
  auto* capsule = go->AddComponent<Engine::CapsuleCollider>();
  // Direction 2 is the z axis, along which the height is measured. With the default radius of 1
  // and height of 5, the straight part between the caps is 5 - 2 * 1 = 3 long.
  capsule->SetDirection(2);
  capsule->SetRadius(t.mCapsuleRadius);
  capsule->SetHeight(t.mCapsuleHeight);
}

Engine::Transform* AddLockon(Engine::Transform* root, const ShipTuning& t) {
  auto* go = Child("Lockon", root, Layer::kTrigger);
  auto* box = go->AddComponent<Engine::BoxCollider>();
  box->SetIsTrigger(true);
  // With the default centre z of 70 and depth of 130, the box spans z from 70 - 65 = 5 to 70 + 65
  // = 135 in the ship's space.
  box->SetCenter(t.mLockonCenter);
  box->SetSize(t.mLockonSize);
  // Starts inactive, so the box reports nothing until the holder of mHomingCollider switches the
  // object on.
  go->SetActive(false);
  return go->GetTransform();
}

// Empty optionals are copied too: a table the ship does not set stays unset on the gun, which
// leaves the bullet template's own table in force.
void SetBulletTables(Shooter& gun, const std::optional<Param>& atk,
                     const std::optional<Param>& speed, const std::optional<Param>& range) {
  gun.mBulletAtk = atk;
  gun.mBulletSpeed = speed;
  gun.mBulletRange = range;
}

// One vulcan per muzzle point. The even-numbered ones keep the first gun's own schedule; the
// odd-numbered ones follow it, mFollowDelay behind (at least two frames, so the first gun has
// always fired before a follower is due).
std::vector<Engine::Ref<Shooter>> AddGuns(Engine::Transform* root, const ShipTuning& t, int layer) {
  // The guns hang from the ship's root and not from the roll node, so turning the roll node alone
  // does not move the muzzles.
  Engine::Transform* guns = Child("Guns", root, layer)->GetTransform();
  std::vector<Engine::Ref<Shooter>> shooters;
  const GunTuning& g = t.mVulcan;
  for (size_t i = 0; i < t.mGuns.size(); ++i) {
    auto* go = Child("Gun" + std::to_string(i), guns, layer);
    go->GetTransform()->SetLocalPosition(t.mGuns[i]);
    auto* gun = go->AddComponent<Shooter>();
    gun->mBulletPrefab = g.mBullet;
    gun->mInterval = g.mInterval;
    gun->mShootTerm = g.mShootTerm;
    gun->mReloadTerm = g.mReloadTerm;
    gun->mFirstDelay = g.mFirstDelay;
    gun->mIsShootOutside = g.mShootOutside;
    SetBulletTables(*gun, g.mAtk, g.mSpeed, g.mRange);
    // With four guns, 0 and 2 run on their own schedule while 1 and 3 both follow gun 0. front()
    // is valid here because an odd index means gun 0 is already in the list.
    if (i % 2 == 1) {
      gun->mParent = shooters.front();
      gun->mFirstDelay = g.mFollowDelay;
    }
    shooters.emplace_back(gun);
  }
  return shooters;
}

ShooterHoming* AddLauncher(Engine::Transform* root, const ShipTuning& t, int layer) {
  auto* go = Child("Homing", root, layer);
  go->GetTransform()->SetLocalPosition(t.mHoming.mPos);
  auto* launcher = go->AddComponent<ShooterHoming>();
  launcher->mBulletPrefab = t.mHoming.mBullet;
  // Fixed here, unlike the guns' flag, which comes from the tunables. The launcher gets no timings
  // from them either.
  launcher->mIsShootOutside = true;
  SetBulletTables(*launcher, t.mHoming.mAtk, t.mHoming.mSpeed, t.mHoming.mRange);
  return launcher;
}

void ApplyWeapons(PlayerBase& ship, std::vector<Engine::Ref<Shooter>> guns,
                  ShooterHoming* launcher) {
  // The guns were made before the ship component existed, so their back pointer is filled in now.
  // This has to precede the move below, which empties the list.
  for (const auto& gun : guns) {
    gun->mBase = &ship;
  }
  ship.mShooters = std::move(guns);
  launcher->mBase = &ship;
  ship.mHomingShooter = launcher;
}

// Runs after AddComponent has returned. Code that runs while the component is being added still
// sees these fields at their own defaults, so work that depends on the tunables has to come later.
void ApplyBase(PlayerBase& ship, const ShipTuning& t, Engine::Transform* roll,
               Engine::Transform* lockon) {
  ship.mRollingRoot = roll;
  ship.mHomingCollider = lockon;
  ship.mHpMax = t.mHpMax;
  ship.mPitchRadius = t.mPitchRadius;
  ship.mPitchBack = t.mPitchBack;
  ship.mExplosion = t.mExplosion;
  ship.mExplosionScale = t.mExplosionScale;
  ship.mShakeScale = t.mShakeScale;
  ship.mScore = t.mScore;
}

// Takes a Player and not the base class, since an ally is placed from its trace and needs no
// thrust. With the default speed of 240 and drag of 3, the top speed is 240 / 3 = 80.
void ApplyFlight(Player& ship, const ShipTuning& t) {
  ship.mSpeed = t.mSpeed;
  ship.mTorque = t.mTorque;
  ship.mAdjustTorqueTube = t.mAdjustTorqueTube;
  ship.mAdjustTorqueBoss = t.mAdjustTorqueBoss;
  ship.mCoreSpeed = t.mCoreSpeed;
  ship.mForwardRate = t.mForwardRate;
}

}  // namespace

// The range check sits in BuildShip, so a direct caller must pass an index that ShipModels::Get
// accepts. All visible parts go below the returned node, which lets the model roll while the
// colliders on the root stay put.
Engine::Transform* BuildShipModel(int index, bool is_ally, Engine::Transform* root, int layer) {
  const ShipModels::Model& model = ShipModels::Get(index);
  const Materials m = is_ally ? GhostMaterials(model) : SolidMaterials(model);
  Engine::Transform* roll = Child("Roll", root, layer)->GetTransform();
  AddRenderer("Hull", roll, layer, model.mHull, m.hull);
  AddRenderer("Glass", roll, layer, model.mGlass, m.glass);
  AddRenderer("Glow", roll, layer, model.mGlow, m.glow);
  AddRenderer("Lights", roll, layer, model.mLights, m.lights);
  return roll;
}

// Index 7 gives "Paragon", 8 and -1 give the empty string. The pointer refers to a string literal,
// so it stays valid for the whole run.
const char* ShipName(int index) {
  return index >= 0 && index < kShipCount ? kShipNames[index] : "";
}

Engine::GameObject* BuildShip(int index, bool is_ally) {
  if (index < 0 || index >= kShipCount) {
    return nullptr;
  }
  // A missing or malformed asset does not stop the build, as Load falls back to the defaults.
  // Those hold no muzzle points, so such a ship has its launcher but no guns.
  const ShipTuning t = ShipTuning::Load(kShipNames[index]);
  const int layer = is_ally ? Layer::kAlly : Layer::kPlayer;

  // The parts first: the ship's components find them when they wake.
  auto* go = Engine::GameObject::Create((is_ally ? "Ally" : "Player") + std::to_string(index));
  go->SetLayer(layer);
  Engine::Transform* root = go->GetTransform();
  Engine::Transform* roll = BuildShipModel(index, is_ally, root, layer);
  AddBody(go, t, is_ally);
  Engine::Transform* lockon = AddLockon(root, t);
  auto guns = AddGuns(root, t, layer);
  ShooterHoming* launcher = AddLauncher(root, t, layer);

  auto* flash = go->AddComponent<App::U3D::DamageFlash>();
  flash->mDamageMaterial = DamageMaterial();
  // Must come after BuildShipModel, because the hull's renderers have to exist before they can be
  // collected.
  flash->CollectRenderers();
  go->AddComponent<App::U3D::OnVisible>()->SetKeepTime(kVisibleKeepSec);
  // After the flash and the visibility tracker: the smoke is neither hull nor sighting.
  App::U3D::AddScrapeSmoke(root, t.mBodyRadius + kScrapeMargin);
  // An arrow on the minimap; the user's ship is the map's centre and turns it. On a child
  // that wakes once the generator is filled in.
  auto* chip_go = Engine::GameObject::Create("MinimapChip", root);
  chip_go->SetActive(false);
  auto* chip = chip_go->AddComponent<App::U3D::MinimapMark>();
  chip->mType = App::U3D::MinimapMark::Type::Arrow;
  chip->mScale = 1.4f;
  chip->mColor =
      is_ally ? Engine::Color{0.45f, 0.75f, 1.0f, 1} : Engine::Color{0.3f, 1.0f, 0.6f, 1};
  chip->mIsRotateStandard = !is_ally;
  chip_go->SetActive(true);

  // Both branches end in this base pointer, so the shared setup below is written once. The flight
  // values are applied inside the branch, where the type is still Player.
  PlayerBase* ship = nullptr;
  if (is_ally) {
    ship = go->AddComponent<Ally>();
  } else {
    auto* player = go->AddComponent<Player>();
    ApplyFlight(*player, t);
    ship = player;
  }
  ApplyBase(*ship, t, roll, lockon);
  ApplyWeapons(*ship, std::move(guns), launcher);
  return go;
}

void RegisterShipTemplates() {
  auto& store = Engine::AssetStore::Instance();
  for (int i = 0; i < kShipCount; ++i) {
    for (bool is_ally : {false, true}) {
      const std::string address = (is_ally ? "Ally" : "Player") + std::to_string(i);
      // The captures are by value because the lambda outlives the loop variables. Registering
      // builds no ship yet; it only stores 8 * 2 = 16 factories.
      store.RegisterTemplate(address, [i, is_ally](Engine::Transform* parent) {
        Engine::GameObject* go = BuildShip(i, is_ally);
        if (go && parent) {
          // With false the ship keeps its local pose, so it appears at the parent's origin and not
          // at the world's.
          go->GetTransform()->SetParent(parent, false);
        }
        return go;
      });
    }
  }
  App::U3D::RegisterEffectTemplates();
}

}  // namespace Game
