#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "resources/pool.h"

namespace Engine {
class GameObject;
class ParticleSystem;
class Transform;
}  // namespace Engine

namespace App::U3D {

// A pooled particle effect: when its particles end the object deactivates and returns itself to
// its pool. Optionally follows a transform while that lives.
class ReleasePoolOnParticleEnd : public Engine::Behaviour {
 public:
  // An instance of `prefab_name` from its pool under `root`, playing; null (with a warning) when
  // the template lacks this component.
  static Engine::GameObject* CreatePool(const std::string& prefab_name, Engine::Transform* root,
                                        Engine::Transform* connect_to = nullptr);
  // CreatePool, then placed at `pos` with `rot` and uniform `scale`.
  static Engine::GameObject* Spawn(const std::string& prefab_name, Engine::Transform* root,
                                   Engine::Vector3 pos, Engine::Quaternion rot, float scale = 1.0f);

  Engine::Transform* ConnectTo() const { return mConnectTo.Get(); }
  Engine::ParticleSystem* Particle() const;

  Engine::Ref<Engine::GameObject> mPrefabRoot;

 protected:
  void LateUpdate() override;
  void OnDisable() override;

 private:
  void Bind(std::shared_ptr<Pool::GameObjectPool> pool, Engine::Transform* connect_to);

  Pool::PoolInstance mPool;
  Engine::Ref<Engine::Transform> mConnectTo;
  bool mIsBound = false;
};

}  // namespace App::U3D
