/*
 * Carries a pooled object through its use in a scene: loading, placing, telling when it has left
 * play, and handing it back. SetupPool stores the pool handle and starts a new use, IsOut is then
 * polled against the visibility tracker, and ReleasePool ends the use. Setup has to run first for
 * the tracker to be found, unless mOnVisible was assigned directly; without one, IsVisible is
 * false and IsOut goes by height alone.
 */
#include "ui/u3d/pool_object_3d.h"

#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "resources/loader.h"
#include "ui/u3d/on_visible.h"

namespace App::U3D {

const char* PoolObject3D::LayerName(Layer layer) {
  switch (layer) {
    case Layer::Stage:
      return "Stage";
    case Layer::Player:
      return "Player";
    case Layer::Animal:
      return "Animal";
    case Layer::Enemy:
      return "Enemy";
    case Layer::PlayerAtk:
      return "PlayerAtk";
    case Layer::EnemyAtk:
      return "EnemyAtk";
    case Layer::Item:
      return "Item";
    case Layer::PlayerAtkAffectEnemyAtk:
      return "PlayerAtkAffectEnemyAtk";
  }
  return "";
}

void PoolObject3D::Create(const std::string& addr, Engine::Transform* root, Engine::Vector3 pos,
                          std::function<void(PoolObject3D*)> on_complete) {
  Loader::Manager::Instantiate(addr, root, pos,
                               [on_complete = std::move(on_complete)](Engine::GameObject* go) {
                                 if (on_complete) {
                                   // A null object still reaches the callback, as a null pointer,
                                   // so a caller waiting on the load hears of the failure.
                                   on_complete(go ? go->GetComponent<PoolObject3D>() : nullptr);
                                 }
                               });
}

void PoolObject3D::Setup() {
  if (!mOnVisible) {
    mOnVisible = GetComponent<OnVisible>();
  }
  if (!mOnVisible) {
    return;
  }
  Engine::Ref<PoolObject3D> self(this);
  // OnChangeVisible is looked up when the event fires, so a callback assigned after Setup is still
  // reached.
  mOnVisible->OnChangeVisible = [self](bool visible) {
    if (self && self->OnChangeVisible) {
      self->OnChangeVisible(visible);
    }
  };
}

Engine::Vector3 PoolObject3D::Pos() const {
  return GetTransform()->Position();
}

void PoolObject3D::SetPos(Engine::Vector3 pos) {
  GetTransform()->SetPosition(pos);
}

bool PoolObject3D::IsVisible() const {
  return mOnVisible && mOnVisible->IsVisible();
}

bool PoolObject3D::IsHit(const Engine::Collision& collision, Layer layer) {
  return collision.gameObject &&
         Engine::Layers::LayerToName(collision.gameObject->Layer()) == LayerName(layer);
}

bool PoolObject3D::IsHit(const Engine::Collider* collider, Layer layer) {
  return collider &&
         Engine::Layers::LayerToName(collider->GetGameObject()->Layer()) == LayerName(layer);
}

bool PoolObject3D::IsOut() {
  if (Pos().y < -1.0f) {
    return true;
  }
  if (!mOnVisible) {
    return false;
  }
  // An object spawned off screen is not out until it has been seen. The call that first finds it
  // visible also returns false; from the next call on, being invisible counts as out.
  if (!mIsIn) {
    mIsIn = mOnVisible->IsVisible();
    return false;
  }
  return !mOnVisible->IsVisible();
}

void PoolObject3D::SetupPool(std::shared_ptr<Pool::GameObjectPool> pool, Engine::Transform* root,
                             Engine::Vector3 pos) {
  // Tested before the move below, which leaves `pool` empty.
  mHasPool = pool != nullptr;
  mPool.Setup(std::move(pool), GetGameObject());
  if (root && GetTransform()->Parent() != root) {
    GetTransform()->SetParent(root, false);
  }
  SetPos(pos);
  // A reused object would otherwise count as already seen and be out before it entered the view.
  mIsIn = false;
}

void PoolObject3D::ReleasePool() {
  Engine::GameObject* go = GetGameObject();
  if (!go || go->IsDestroying()) {
    return;
  }
  if (!mHasPool) {
    Destroy(go);
    return;
  }
  // A pooled object that is already inactive is neither released nor destroyed here.
  if (go->ActiveSelf()) {
    mHasPool = false;
    mPool.Release();
  }
}

void PoolObject3D::Destroy(Engine::GameObject* go) {
  if (go) {
    Engine::Destroy(go);
  }
}

}  // namespace App::U3D
