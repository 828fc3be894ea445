#pragma once

#include <gtest/gtest.h>

#include <string>

#include "enemies/enemy_base.h"
#include "engine/render/render_backend.h"
#include "ships/ship_fixture.h"
#include "ships/ship_templates.h"
#include "ui/u3d/on_visible.h"
#include "weapons/bullet.h"
#include "weapons/projectiles.h"
#include "weapons/shooter.h"

namespace Testing {

// How a test combatant is carried by physics.
enum class Body { Dynamic, Kinematic, Static };

// The ship world with the application (pools, templates, remote configuration ready, so
// damage counts), the null renderer with visibility, and a mission whose user's ship the test
// chooses.
class WeaponFixture : public ShipAppFixture {
 protected:
  static constexpr float kFrameSec = static_cast<float>(kDt);

  void SetUp() override {
    ShipAppFixture::SetUp();
    Engine::InstallRenderHooks(*mWorld, mBackend);
    // An eye at the origin looking along +z: what is in front of it is on screen.
    auto* eye = Engine::GameObject::Create("Eye");
    eye->AddComponent<Engine::Camera>()->mFarClipPlane = 2000.0f;
    ASSERT_TRUE(WaitConfigReady());
  }

  // The mission; `with_ship` places the Kestrel as the user's ship at the origin facing +z
  // (its guns silenced, so that only the test's bullets fly).
  void MakeMission(bool with_ship, bool with_camera = false) {
    Engine::AssetStore::Instance().RegisterTemplate(
        "Player99", [with_ship](Engine::Transform* parent) -> Engine::GameObject* {
          if (!with_ship) {
            return nullptr;
          }
          Engine::GameObject* go = Game::BuildShip(0, false);
          go->GetTransform()->SetParent(parent, false);
          return go;
        });
    MakeCourse(with_camera);
    mShip = mGame->Player();
    if (mShip) {
      mShip->GetTransform()->SetPositionAndRotation({}, Engine::Quaternion::Identity());
      mShip->Setup(nullptr, 1, 1, 1);
      for (const auto& gun : mShip->mShooters) {
        gun->SetEnabled(false);
      }
    }
  }

  // A combatant on `layer` (its side) at `pos`: a box model, a sphere collider of `radius`,
  // and, by `body`, a dynamic, kinematic or no rigid body.
  template <class T = Game::Base>
  T* MakeCombatant(int layer, Engine::Vector3 pos, float hp, Body body = Body::Kinematic,
                   float radius = 3.0f) {
    auto* go = Engine::GameObject::Create("Combatant" + std::to_string(++mCount));
    go->SetLayer(layer);
    go->GetTransform()->SetPosition(pos);
    auto* renderer = go->AddComponent<Engine::MeshRenderer>();
    renderer->mMesh = Engine::Mesh::Box({2.0f, 2.0f, 2.0f});
    if (body != Body::Static) {
      auto* rb = go->AddComponent<Engine::Rigidbody>();
      rb->SetIsKinematic(body == Body::Kinematic);
      rb->SetMass(100.0f);
    }
    go->AddComponent<Engine::SphereCollider>()->SetRadius(radius);
    go->AddComponent<App::U3D::OnVisible>();
    auto* base = go->AddComponent<T>();
    base->mHpMax = Game::Param::MakeLinear(hp, hp);
    base->Game::Base::Setup(1, 1);
    return base;
  }

  // A static box of course geometry (a mesh collider, as the course builds its terrain).
  Engine::GameObject* MakeWall(Engine::Vector3 center, Engine::Vector3 size) {
    auto* go = Engine::GameObject::Create("Wall");
    go->SetLayer(Game::Layer::kStage);
    go->GetTransform()->SetPosition(center);
    auto mesh = Engine::Mesh::Box(size);
    go->AddComponent<Engine::MeshCollider>()->SetMesh(mesh->positions, mesh->indices);
    return go;
  }

  // A bullet of `prefab` fired from `muzzle` (position, facing `dir`) by `owner` at level 1.
  Game::BulletBase* Fire(const std::string& prefab, Game::Base* owner, Engine::Vector3 muzzle,
                         Engine::Vector3 dir = Engine::Vector3::Forward()) {
    Game::BulletBase* bullet = Game::BulletBase::Take(prefab, mGame ? mGame->MapRoot() : nullptr);
    if (!bullet) {
      return nullptr;
    }
    auto* at = Engine::GameObject::Create("Muzzle");
    at->GetTransform()->SetPositionAndRotation(muzzle, Engine::Quaternion::LookRotation(dir));
    bullet->SetParams(nullptr, nullptr, nullptr);
    bullet->Setup(at->GetTransform(), owner, 1);
    Engine::Destroy(at);
    return bullet;
  }

  // A straight bullet of `kind` fired from `muzzle` (position, facing `dir`) by `owner` at
  // level 1.
  static Game::ProjectileId FireStraight(const std::string& kind, Game::Base* owner,
                                         Engine::Vector3 muzzle,
                                         Engine::Vector3 dir = Engine::Vector3::Forward()) {
    auto* at = Engine::GameObject::Create("Muzzle");
    at->GetTransform()->SetPositionAndRotation(muzzle, Engine::Quaternion::LookRotation(dir));
    const Game::ProjectileId id = Game::Projectiles::Fire(kind, *at->GetTransform(), owner, 1);
    Engine::Destroy(at);
    return id;
  }
  static bool IsFlying(Game::ProjectileId id) { return Game::Projectiles::Find(id) != nullptr; }

  // Active effects named `name` under the map root.
  int ActiveEffects(const std::string& name) const {
    int count = 0;
    for (Engine::Transform* child : mGame->MapRoot()->Children()) {
      if (child->GetGameObject()->Name() == name && child->GetGameObject()->ActiveSelf()) {
        ++count;
      }
    }
    return count;
  }
  Engine::Transform* FirstEffect(const std::string& name) const {
    for (Engine::Transform* child : mGame->MapRoot()->Children()) {
      if (child->GetGameObject()->Name() == name && child->GetGameObject()->ActiveSelf()) {
        return child;
      }
    }
    return nullptr;
  }

  static std::shared_ptr<App::Pool::GameObjectPool> PoolOf(const std::string& prefab) {
    return App::Manager::Instance()->PoolGameObject()->Create(prefab, nullptr, 16);
  }

  Engine::NullBackend mBackend;
  Game::Player* mShip = nullptr;
  int mCount = 0;
};

}  // namespace Testing
