#pragma once

#include <string>

#include "core/layers.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "stage/course.h"
#include "stage/stage.h"
#include "support/world_fixture.h"

namespace Testing {

// A world with the game's physics layers and every course address registered.
class StageFixture : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Engine::Physics::ResetLayerCollisionMatrix();
    Game::RegisterPhysicsLayers();
    Game::Stage::RegisterCourseTemplates();
  }
  void TearDown() override {
    WorldFixture::TearDown();
    Engine::Physics::ResetLayerCollisionMatrix();
  }

  Game::Stage::Stage* BuildCourse(const std::string& address, Engine::Transform* parent = nullptr) {
    Engine::GameObject* go = Engine::AssetStore::Instance().Instantiate(address, parent, {});
    return go ? go->GetComponent<Game::Stage::Stage>() : nullptr;
  }

  // A stand-in for the ship's body: a kinematic sphere on `layer`.
  Engine::GameObject* Body(const char* name, int layer, Engine::Vector3 pos, bool sphere = true) {
    Engine::GameObject* go = Engine::GameObject::Create(name);
    go->SetLayer(layer);
    go->GetTransform()->SetPosition(pos);
    if (sphere) {
      go->AddComponent<Engine::SphereCollider>()->SetRadius(1.5f);
    } else {
      go->AddComponent<Engine::BoxCollider>()->SetSize({3, 3, 3});
    }
    go->AddComponent<Engine::Rigidbody>()->SetIsKinematic(true);
    return go;
  }

  // Teleports `go` to `pos` and runs frames until a fixed step saw it there.
  void MoveTo(Engine::GameObject* go, Engine::Vector3 pos) {
    go->GetTransform()->SetPosition(pos);
    Step(3);
  }
};

}  // namespace Testing
