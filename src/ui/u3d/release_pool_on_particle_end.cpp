/*
 * Runs a particle effect from creation to its return. CreatePool takes an instance from a pool or
 * makes a one-off, and Bind records the authored sizes, the transform to follow and the pool
 * before Restart plays the systems from empty. When the main system stops, a pooled object is
 * disabled and OnDisable releases it, while a one-off is destroyed by the stop action itself.
 */
#include "ui/u3d/release_pool_on_particle_end.h"

#include "core/manager.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/particle_system.h"

namespace App::U3D {

Engine::GameObject* ReleasePoolOnParticleEnd::CreatePool(const std::string& prefab_name,
                                                         Engine::Transform* root,
                                                         Engine::Transform* connect_to) {
  const Manager* hub = Manager::Instance();
  std::shared_ptr<Pool::GameObjectPool> pool;
  Engine::GameObject* go = nullptr;
  if (hub && hub->PoolGameObject()) {
    // `pool` is passed along to be filled in; if it is still null afterwards, Bind treats the
    // instance as a one-off.
    Engine::Transform* t = Pool::PoolInstance::Create<Engine::Transform>(prefab_name, root, pool);
    go = t ? t->GetGameObject() : nullptr;
  } else {
    // No pools outside the application (tools, bare worlds): a one-off instance.
    go = Engine::AssetStore::Instance().Instantiate(prefab_name, root, Engine::Vector3::Zero());
  }
  if (!go) {
    return nullptr;
  }
  auto* effect = go->GetComponent<ReleasePoolOnParticleEnd>();
  if (!effect) {
    Engine::Log::Warning(go->Name() + "にReleasePoolOnParticleEndコンポーネントがありません！");
    // Without the component nothing would ever end this instance, so it is given back or destroyed
    // here.
    if (pool) {
      pool->Release(Engine::Ref<Engine::GameObject>(go));
    } else {
      Engine::Destroy(go);
    }
    return nullptr;
  }
  effect->Bind(std::move(pool), connect_to);
  return go;
}

Engine::GameObject* ReleasePoolOnParticleEnd::Spawn(const std::string& prefab_name,
                                                    Engine::Transform* root, Engine::Vector3 pos,
                                                    Engine::Quaternion rot, float scale) {
  Engine::GameObject* go = CreatePool(prefab_name, root, nullptr);
  if (!go) {
    return nullptr;
  }
  go->GetTransform()->SetPositionAndRotation(pos, rot);
  // Has to come after CreatePool, whose Restart puts the authored sizes back. The component is
  // known to exist, since CreatePool returns null without it.
  go->GetComponent<ReleasePoolOnParticleEnd>()->SetScale(scale);
  return go;
}

Engine::ParticleSystem* ReleasePoolOnParticleEnd::Particle() const {
  return GetGameObject()->GetComponentInChildren<Engine::ParticleSystem>(true);
}

void ReleasePoolOnParticleEnd::SetScale(float scale) {
  GetTransform()->SetLocalScale(Engine::Vector3::One() * scale);
  for (const SizeBase& base : mSizes) {
    if (base.system) {
      // Scales from the authored range, not the current one, so calls do not add up: a range of
      // 0.5 to 1 becomes 1 to 2 at scale 2, and 1.5 to 3 if scale 3 is set next.
      base.system->mStartSize = {base.min * scale, base.max * scale};
    }
  }
}

void ReleasePoolOnParticleEnd::LateUpdate() {
  // Once the target is gone, the effect stays at the last pose it was given.
  if (Engine::Transform* target = mConnectTo.Get()) {
    GetTransform()->SetPositionAndRotation(target->Position(), target->Rotation());
  }
}

void ReleasePoolOnParticleEnd::OnDisable() {
  if (mIsBound && !GetGameObject()->IsDestroying()) {
    // Cleared before the release, so that a further disable does not release the object twice.
    mIsBound = false;
    mPool.Release();
  }
}

void ReleasePoolOnParticleEnd::Bind(std::shared_ptr<Pool::GameObjectPool> pool,
                                    Engine::Transform* connect_to) {
  // Taken only once: on a later use mStartSize may still hold the sizes of the previous SetScale,
  // which would then pass for the authored ones.
  if (mSizes.empty()) {
    for (auto* system : GetGameObject()->GetComponentsInChildren<Engine::ParticleSystem>(true)) {
      mSizes.push_back({system, system->mStartSize.min, system->mStartSize.max});
    }
  }
  mConnectTo = connect_to;
  // Has to be set before Restart, which picks the stop action from it, and before `pool` is moved
  // from.
  mIsBound = pool != nullptr;
  if (pool) {
    mPool.Setup(std::move(pool), GetGameObject());
  }
  Restart();
}

void ReleasePoolOnParticleEnd::Restart() {
  const auto stop =
      mIsBound ? Engine::ParticleStopAction::Disable : Engine::ParticleStopAction::Destroy;
  Engine::ParticleSystem* main = Particle();
  for (const SizeBase& base : mSizes) {
    if (!base.system) {
      continue;
    }
    // Only the main system ends the effect; the others just stop.
    base.system->mStopAction = base.system.Get() == main ? stop : Engine::ParticleStopAction::None;
    base.system->mStartSize = {base.min, base.max};
    // Clears particles left over from an earlier use before playing again.
    base.system->Stop(Engine::ParticleStopBehavior::StopEmittingAndClear);
    base.system->Play();
  }
}

}  // namespace App::U3D
