#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector3.h"
#include "resources/pool.h"

namespace Engine {
class Collider;
class GameObject;
class Transform;
struct Collision;
}  // namespace Engine

namespace App::U3D {

class OnVisible;

// Base of pooled 3D objects (bullets, effects, small props): position, visibility, "out of play"
// and return to the pool.
class PoolObject3D : public Engine::Behaviour {
 public:
  // Project layers by role; matched by name, the values are not layer numbers.
  enum class Layer : int {
    Stage = 0,
    Player = 1,
    Animal = 2,
    Enemy = 3,
    PlayerAtk = 4,
    EnemyAtk = 5,
    Item = 6,
    PlayerAtkAffectEnemyAtk = 7,
  };
  static const char* LayerName(Layer layer);

  // Instantiates `addr` under `root` at `pos` through the loader and hands its PoolObject3D
  // (null when missing) to `on_complete`.
  static void Create(const std::string& addr, Engine::Transform* root, Engine::Vector3 pos,
                     std::function<void(PoolObject3D*)> on_complete);

  // Forwards the tracker's changes to OnChangeVisible.
  virtual void Setup();
  Engine::Vector3 Pos() const;
  void SetPos(Engine::Vector3 pos);
  bool IsVisible() const;
  static bool IsHit(const Engine::Collision& collision, Layer layer);
  static bool IsHit(const Engine::Collider* collider, Layer layer);
  // Below y = -1, or (with a tracker) no longer visible after having been seen once.
  bool IsOut();
  void SetupPool(std::shared_ptr<Pool::GameObjectPool> pool, Engine::Transform* root,
                 Engine::Vector3 pos);
  // Back to the pool when it came from one (and is active); destroyed otherwise.
  void ReleasePool();
  static void Destroy(Engine::GameObject* go);

  std::function<void(bool)> OnChangeVisible;
  Engine::Ref<OnVisible> mOnVisible;

 protected:
  bool mIsIn = false;  // has been visible once
  Pool::PoolInstance mPool;
  bool mHasPool = false;
};

}  // namespace App::U3D
