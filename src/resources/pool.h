#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/object_pool.h"

namespace Engine {
class AudioClip;
class GameObject;
class Transform;
}  // namespace Engine

namespace App::Pool {

using GameObjectPool = Engine::ObjectPool<Engine::Ref<Engine::GameObject>>;
using AudioClipPool = Engine::ObjectPool<std::shared_ptr<Engine::AudioClip>>;

// Named pools of reusable objects, keyed by template address. Pools are
// emptied whenever a scene is removed.
class PoolGameObject : public Engine::Behaviour {
 public:
  // The pool registered under `prefab_name`, created on first use; a later
  // call returns the same pool whatever `root` and `max` it passes.
  std::shared_ptr<GameObjectPool> Create(const std::string& prefab_name, Engine::Transform* root,
                                         int max);
  void DestroyAll();
  size_t PoolCount() const { return mPools.size(); }

 private:
  std::map<std::string, std::shared_ptr<GameObjectPool>> mPools;
};

// Loaded audio clips by address. A pool's create function loads its clip
// (blocking); an unknown address yields a null clip. Never cleared by the
// game.
class PoolAudioClip : public Engine::Behaviour {
 public:
  // The pool registered under `clip_name`, created on first use; a later
  // call returns the same pool whatever `max` it passes.
  std::shared_ptr<AudioClipPool> Create(const std::string& clip_name, int max);
  size_t PoolCount() const { return mPools.size(); }

 private:
  std::map<std::string, std::shared_ptr<AudioClipPool>> mPools;
};

// The handle through which a pooled object returns itself.
class PoolInstance {
 public:
  // Inactive instances a template's pool keeps (more are destroyed on release): enough for the
  // bursts of a heavy fight (hundreds of bullets and hit effects), so that they are reused
  // rather than built again.
  static constexpr int kKeptInactive = 512;

  template <class T>
  static T* Create(const std::string& prefab_name, Engine::Transform* root,
                   std::shared_ptr<GameObjectPool>& pool);

  void Setup(std::shared_ptr<GameObjectPool> pool, Engine::GameObject* go);
  // Returns the object to its pool once; later calls do nothing.
  void Release();
  Engine::GameObject* Object() const;

 private:
  static Engine::GameObject* Take(const std::string& prefab_name, Engine::Transform* root,
                                  std::shared_ptr<GameObjectPool>& pool);
  std::shared_ptr<GameObjectPool> mPool;
  Engine::Ref<Engine::GameObject> mGo;
};

template <class T>
T* PoolInstance::Create(const std::string& prefab_name, Engine::Transform* root,
                        std::shared_ptr<GameObjectPool>& pool) {
  Engine::GameObject* go = Take(prefab_name, root, pool);
  return go ? go->GetComponent<T>() : nullptr;
}

}  // namespace App::Pool
