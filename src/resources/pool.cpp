/*
 * Keeps one shared pool per prefab or clip name and hands out objects from it. Create looks the
 * name up first and builds a pool only on a miss, passing hooks that say how an item is made,
 * switched on, switched off and destroyed. PoolInstance ties a game object to the pool it came
 * from: Create takes the object, Setup stores the pair, and Release gives it back.
 */
#include "resources/pool.h"

#include "core/manager.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "resources/loader.h"

namespace App::Pool {

std::shared_ptr<GameObjectPool> PoolGameObject::Create(const std::string& prefab_name,
                                                       Engine::Transform* root, int max) {
  if (auto it = mPools.find(prefab_name); it != mPools.end()) {
    return it->second;
  }
  Engine::Ref<Engine::Transform> parent(root);
  GameObjectPool::Hooks hooks;
  hooks.create = [prefab_name, parent] {
    return Engine::Ref<Engine::GameObject>(
        Loader::Manager::Instantiate(prefab_name, parent.Get(), Engine::Vector3::Zero()));
  };
  hooks.on_get = [](Engine::Ref<Engine::GameObject>& go) {
    if (go) {
      go->SetActive(true);
    }
  };
  hooks.on_release = [](Engine::Ref<Engine::GameObject>& go) {
    if (go) {
      go->SetActive(false);
    }
  };
  hooks.on_destroy = [](Engine::Ref<Engine::GameObject>& go) {
    // With no current world the object is left alone, since the destroy call is made only while
    // one exists.
    if (go && Engine::World::Current()) {
      Engine::Destroy(go.Get());
    }
  };
  hooks.is_valid = [](const Engine::Ref<Engine::GameObject>& go) { return static_cast<bool>(go); };
  auto pool = std::make_shared<GameObjectPool>(std::move(hooks), false, 1, max);
  mPools[prefab_name] = pool;
  return pool;
}

void PoolGameObject::DestroyAll() {
  // Emptying each pool before dropping the map matters because callers may still hold the shared
  // pointer; clearing the map alone would leave their pool full.
  for (auto& [key, pool] : mPools) {
    pool->Clear();
  }
  mPools.clear();
}

std::shared_ptr<AudioClipPool> PoolAudioClip::Create(const std::string& clip_name, int max) {
  if (auto it = mPools.find(clip_name); it != mPools.end()) {
    return it->second;
  }
  AudioClipPool::Hooks hooks;
  hooks.create = [clip_name] { return Loader::Manager::Load<Engine::AudioClip>(clip_name); };
  auto pool = std::make_shared<AudioClipPool>(std::move(hooks), true, 1, max);
  mPools[clip_name] = pool;
  return pool;
}

Engine::GameObject* PoolInstance::Take(const std::string& prefab_name, Engine::Transform* root,
                                       std::shared_ptr<GameObjectPool>& pool) {
  // The pool goes out through the reference parameter so that the caller can pass it to Setup,
  // which Release depends on.
  pool = Manager::Instance()->PoolGameObject()->Create(prefab_name, root, kKeptInactive);
  return pool->Get().Get();
}

void PoolInstance::Setup(std::shared_ptr<GameObjectPool> pool, Engine::GameObject* go) {
  mPool = std::move(pool);
  mGo = go;
}

void PoolInstance::Release() {
  if (!mGo || !mPool) {
    mGo.Reset();
    return;
  }
  mPool->Release(mGo);
  // Dropping the reference sends a second Release into the early return above, so the object
  // cannot enter the pool twice.
  mGo.Reset();
}

Engine::GameObject* PoolInstance::Object() const {
  return mGo.Get();
}

}  // namespace App::Pool
