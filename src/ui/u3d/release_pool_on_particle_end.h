#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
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
  // The first particle system on the object or below.
  Engine::ParticleSystem* Particle() const;
  bool IsPooled() const { return mIsBound; }
  // Uniform scale of the effect: the transform, and the particle sizes the transform does not
  // reach.
  void SetScale(float scale);

  Engine::Ref<Engine::GameObject> mPrefabRoot;

 protected:
  void LateUpdate() override;
  void OnDisable() override;

 private:
  struct SizeBase {
    Engine::Ref<Engine::ParticleSystem> system;
    float min = 1.0f;
    float max = 1.0f;
  };

  void Bind(std::shared_ptr<Pool::GameObjectPool> pool, Engine::Transform* connect_to);
  void Restart();

  Pool::PoolInstance mPool;
  std::vector<SizeBase> mSizes;  // authored start sizes, taken at the first bind
  Engine::Ref<Engine::Transform> mConnectTo;
  bool mIsBound = false;
};

}  // namespace App::U3D
