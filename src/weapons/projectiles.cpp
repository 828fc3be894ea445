/*
 * Flies all bullets as plain records in one array instead of one object each. Kinds are registered
 * by name in a list that outlives any world; Fire copies a kind's values into a free slot and
 * creates the system when the current world has none. Update sweeps each bullet along its path
 * against a shared hull snapshot, and LateUpdate hands the final positions to one instanced
 * renderer per part of a kind. Callers hold an id of slot and serial, which goes stale when the
 * bullet ends.
 */
#include "weapons/projectiles.h"

#include <unordered_map>
#include <utility>

#include "core/layers.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/renderer.h"
#include "weapons/bullet.h"
#include "weapons/combatant.h"
#include "weapons/weapon_services.h"

namespace Game {

namespace {

using Engine::Vector3;

struct Kinds {
  std::vector<ProjectileKind> list;
  std::unordered_map<std::string, uint32_t> index;
};

// A local static is built on first use, so kinds can be registered even during static
// initialisation.
Kinds& Registry() {
  static Kinds kinds;
  return kinds;
}

Engine::Ref<Projectiles>& Instance() {
  static Engine::Ref<Projectiles> instance;
  return instance;
}

// The layers any kind's bullets damage: what the combatants' hulls are on.
uint32_t HullLayers() {
  constexpr uint32_t kNoHulls =
      (1u << Layer::kStage) | (1u << Layer::kPlayerBullet) | (1u << Layer::kEnemyBullet);
  uint32_t layers = 0;
  for (const ProjectileKind& kind : Registry().list) {
    layers |= Engine::Physics::LayerCollisionMask(kind.layer);
  }
  // Stage and bullet layers are taken out because the grid is meant for hulls alone.
  return layers & ~kNoHulls;
}

}  // namespace

void Projectiles::RegisterKind(ProjectileKind kind) {
  Kinds& kinds = Registry();
  if (auto it = kinds.index.find(kind.name); it != kinds.index.end()) {
    // Replaced in place, so the index held by flying bullets and by mLooks still means the same
    // kind.
    kinds.list[it->second] = std::move(kind);
    return;
  }
  // The name is copied into the index before the move below takes it away.
  kinds.index.emplace(kind.name, static_cast<uint32_t>(kinds.list.size()));
  kinds.list.push_back(std::move(kind));
}

bool Projectiles::IsKind(const std::string& name) {
  return Registry().index.contains(name);
}

Projectiles* Projectiles::Current() {
  Projectiles* system = Instance().Get();
  // The reference can outlast its usefulness: a system being destroyed or left in another world
  // counts as none, and Fire then makes a new one.
  if (!system || system->IsDestroying() || system->GetGameObject()->IsDestroying() ||
      system->GetGameObject()->GetWorld() != Engine::World::Current()) {
    return nullptr;
  }
  return system;
}

Projectiles* Projectiles::Make() {
  auto* go = Engine::GameObject::Create("Projectiles", Weapons::MapRoot());
  auto* system = go->AddComponent<Projectiles>();
  Instance() = system;
  system->BuildLooks();
  return system;
}

void Projectiles::BuildLooks() {
  const Kinds& kinds = Registry();
  // Starts after the looks already built, so repeated calls add renderers for new kinds only and
  // mLooks keeps the order of the kind list.
  for (size_t k = mLooks.size(); k < kinds.list.size(); ++k) {
    const ProjectileKind& kind = kinds.list[k];
    auto& look = mLooks.emplace_back();
    for (const ProjectileKind::Part& part : kind.parts) {
      auto* go = Engine::GameObject::Create(kind.name, GetTransform());
      go->SetLayer(kind.layer);
      auto* renderer = go->AddComponent<Engine::InstancedMeshRenderer>();
      renderer->mMesh = part.mesh;
      renderer->mMaterial = part.material;
      look.emplace_back(renderer);
    }
  }
}

ProjectileId Projectiles::Fire(const std::string& kind_name, const Engine::Transform& muzzle,
                               Base* shot_from, int level, Param* atk, Param* speed, Param* range) {
  Kinds& kinds = Registry();
  const auto it = kinds.index.find(kind_name);
  if (it == kinds.index.end()) {
    return {};
  }
  ProjectileKind& kind = kinds.list[it->second];
  Projectiles* system = Current();
  if (!system) {
    system = Make();
  }
  uint32_t index = 0;
  if (system->mFreeSlots.empty()) {
    index = static_cast<uint32_t>(system->mBullets.size());
    system->mBullets.emplace_back();
  } else {
    // The slot freed last is reused first, and the array grows only when no slot is free.
    index = system->mFreeSlots.back();
    system->mFreeSlots.pop_back();
  }
  Projectile& p = system->mBullets[index];
  p.position = muzzle.Position();
  p.rotation = muzzle.Rotation();
  p.startPos = p.position;
  // A table passed by the caller takes the place of the kind's own; a null one falls back to it.
  // The same holds for speed and range.
  p.atk = (atk ? *atk : kind.atk).GetValue(level);
  p.speed = (speed ? *speed : kind.speed).GetValue(level);
  p.range = (range ? *range : kind.range).GetValue(level);
  // A reused slot must forget how far the course of its previous bullet was clear.
  p.courseClear = 0;
  p.shotFrom = shot_from;
  // Copied now, so the bullet keeps its side even if the shooter is gone when it hits.
  p.side = shot_from ? static_cast<int>(shot_from->AllyTypeValue().mType) : 0;
  p.kind = it->second;
  // A new serial cuts off old ids: after slot 5 is freed with serial 8 and fired again as 9, the
  // id {5, 8} finds nothing.
  p.serial = ++system->mSerial;
  p.shotFrame = Engine::Time::frameCount();
  p.flying = true;
  ++system->mFlying;
  return {index, p.serial};
}

// The pointer is for immediate use: a later Fire may grow the array and move the records.
Projectile* Projectiles::Find(ProjectileId id) {
  Projectiles* system = Current();
  if (!system || !id || id.index >= system->mBullets.size()) {
    return nullptr;
  }
  Projectile& p = system->mBullets[id.index];
  return p.flying && p.serial == id.serial ? &p : nullptr;
}

void Projectiles::Release(ProjectileId id) {
  // A stale id is ignored. Freeing a slot twice would list it twice and give it to two bullets.
  if (Find(id)) {
    Current()->Free(id.index);
  }
}

const Engine::InstancedMeshRenderer* Projectiles::PartRenderer(const std::string& kind,
                                                               size_t part) const {
  const Kinds& kinds = Registry();
  const auto it = kinds.index.find(kind);
  if (it == kinds.index.end() || it->second >= mLooks.size() || part >= mLooks[it->second].size()) {
    return nullptr;
  }
  return mLooks[it->second][part].Get();
}

// Does not check the slot, so callers must know that it is flying.
void Projectiles::Free(uint32_t index) {
  Projectile& p = mBullets[index];
  p.flying = false;
  p.shotFrom.Reset();
  mFreeSlots.push_back(index);
  --mFlying;
}

void Projectiles::Update() {
  const float dt = Engine::Time::deltaTime();
  // A bullet first moves in the frame after its shot, whichever behaviour fired it. A hit may
  // fire and grow the array, so a slot is reached by its index only.
  const int64_t frame = Engine::Time::frameCount();
  if (mFlying > 0) {
    // Taken once before the first step and shared by all sweeps of this frame.
    mHulls.Build(HullLayers());
  }
  // The size is read anew each pass, so bullets fired by a hit are reached too, but their
  // shotFrame equals this frame and they wait.
  for (uint32_t i = 0; i < mBullets.size(); ++i) {
    if (mBullets[i].flying && mBullets[i].shotFrame < frame) {
      Step(i, dt);
    }
  }
}

void Projectiles::Step(uint32_t index, float dt) {
  Projectile& p = mBullets[index];
  // Tested before the move, so the last step may overshoot: with range 100, a bullet at 98 moving
  // 5 still sweeps to 103 and is freed on its next step. A range of zero or less sets no limit.
  if (p.range > 0 && (p.position - p.startPos).SqrMagnitude() > p.range * p.range) {
    Free(index);
    return;
  }
  const ProjectileKind& kind = Registry().list[p.kind];
  const Vector3 from = p.position;
  const Vector3 to = from + p.rotation * Vector3::Forward() * (p.speed * dt);
  p.position = to;
  const HitShot shot{kind.layer, p.side, kind.hitRadius, p.atk, p.shotFrom.Get()};
  const float ahead = p.speed * kCourseLookahead;
  // A local copy, because the sweep may fire and move the array while it still uses this value.
  float clear = p.courseClear;
  const uint32_t serial = p.serial;
  const bool spent = SweepPath(shot, from, to, ahead, clear, &mHulls);
  Projectile& after = mBullets[index];
  // The slot may have been freed and even fired again during the sweep. The serial tells the two
  // bullets apart, so the new one does not inherit this result.
  if (!after.flying || after.serial != serial) {
    return;  // released meanwhile
  }
  after.courseClear = clear;
  if (spent) {
    Free(index);
  }
}

void Projectiles::LateUpdate() {
  // Catches kinds registered since the last call; without it mLooks[p.kind] below could run past
  // the end.
  BuildLooks();
  for (auto& look : mLooks) {
    for (auto& renderer : look) {
      if (renderer) {
        renderer->mInstances.clear();
      }
    }
  }
  const Kinds& kinds = Registry();
  for (const Projectile& p : mBullets) {
    if (!p.flying) {
      continue;
    }
    Engine::Matrix4x4 at = Engine::Matrix4x4::TRS(p.position, p.rotation, Vector3::One());
    const auto& parts = kinds.list[p.kind].parts;
    auto& look = mLooks[p.kind];
    // Bounded by both counts, since a kind registered again may have a different number of parts
    // than the renderers built for it.
    for (size_t i = 0; i < parts.size() && i < look.size(); ++i) {
      if (Engine::InstancedMeshRenderer* renderer = look[i].Get()) {
        // The offset turns with the bullet: one of 2 along forward stays 2 ahead of it in whatever
        // direction it flies. Parts share the rotation, so only the translation column changes.
        const Vector3 part = p.position + p.rotation * parts[i].offset;
        at.SetColumn(3, {part.x, part.y, part.z, 1.0f});
        renderer->mInstances.push_back(at);
      }
    }
  }
}

}  // namespace Game
