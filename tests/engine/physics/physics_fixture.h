/*
 * Shared base for the physics tests: it sets up a world with physics, offers short builders for
 * objects, colliders and bodies, and supplies two helper components. FixedAction lets a test act
 * before each physics step, and Recorder logs the callbacks that the step then sends. A test
 * builds its scene, calls StepFixed and reads the Recorder's log, or queries the physics directly.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "world_fixture.h"

namespace Testing {

// A world with physics attached and a clean collision matrix; every frame
// of StepFixed is exactly one fixed step.
class PhysicsFixture : public WorldFixture {
 protected:
  static constexpr double kDt = 0.02;

  void SetUp() override {
    WorldFixture::SetUp();
    // These settings are static and outlive a world, so each test starts by putting them back to
    // known values. Attach comes last and needs mWorld to exist.
    Engine::Physics::ResetLayerCollisionMatrix();
    Engine::Physics::SetQueriesHitTriggers(true);
    Engine::Physics::SetAutoSyncTransforms(false);
    mPhysics = &Engine::Physics::Attach(*mWorld);
  }

  void TearDown() override {
    WorldFixture::TearDown();
    Engine::Physics::ResetLayerCollisionMatrix();
  }

  void StepFixed(int steps = 1) { Step(steps, kDt); }

  Engine::GameObject* Make(const std::string& name, Engine::Vector3 position,
                           Engine::Transform* parent = nullptr) {
    Engine::GameObject* go = Engine::GameObject::Create(name, parent);
    // The position is in world space even under a parent: a child made at x = 5 below a parent at
    // x = 5 ends up at 5, not 10.
    go->GetTransform()->SetPosition(position);
    return go;
  }

  Engine::SphereCollider* Sphere(Engine::GameObject* go, float radius, bool trigger = false) {
    auto* c = go->AddComponent<Engine::SphereCollider>();
    c->SetRadius(radius);
    c->SetIsTrigger(trigger);
    return c;
  }

  Engine::BoxCollider* Box(Engine::GameObject* go, Engine::Vector3 size, bool trigger = false) {
    auto* c = go->AddComponent<Engine::BoxCollider>();
    c->SetSize(size);
    c->SetIsTrigger(trigger);
    return c;
  }

  Engine::Rigidbody* Body(Engine::GameObject* go, float mass = 1.0f, bool kinematic = false) {
    auto* rb = go->AddComponent<Engine::Rigidbody>();
    rb->SetMass(mass);
    rb->SetIsKinematic(kinematic);
    return rb;
  }

  // A test that replaces mWorld must set this again from Physics::Attach.
  Engine::PhysicsWorld* mPhysics = nullptr;
};

// Records the physics callbacks an object receives, with the step number.
class Recorder : public Engine::Behaviour {
 public:
  struct Entry {
    std::string kind;
    std::string other;
    int64_t step;
  };

  int Count(const std::string& kind) const {
    int n = 0;
    for (const auto& e : log) {
      n += e.kind == kind ? 1 : 0;
    }
    return n;
  }
  int64_t FirstStep(const std::string& kind) const {
    for (const auto& e : log) {
      if (e.kind == kind) {
        return e.step;
      }
    }
    // No entry of that kind was logged.
    return -1;
  }

  std::vector<Entry> log;
  std::vector<Engine::Collision> collisions;
  std::function<void(const std::string& kind, Engine::Collider* other)> onEvent;

 protected:
  void OnTriggerEnter(Engine::Collider* other) override { Record("enter", other); }
  void OnTriggerStay(Engine::Collider* other) override { Record("stay", other); }
  void OnTriggerExit(Engine::Collider* other) override { Record("exit", other); }
  void OnCollisionEnter(const Engine::Collision& collision) override {
    // Stored before Record runs, so an onEvent handler already finds the collision here. Entry i
    // matches the i-th "collision" entry in `log`.
    collisions.push_back(collision);
    Record("collision", collision.collider);
  }

 private:
  void Record(const std::string& kind, Engine::Collider* other) {
    const auto* physics = Engine::PhysicsWorld::For(GetGameObject()->GetWorld());
    // The name is copied into the entry, so the log stays readable after the other object is
    // destroyed. The handler runs last for the same reason: it may destroy `other`.
    log.push_back({kind, other ? other->GetGameObject()->Name() : "<null>",
                   physics ? physics->StepCount() : -1});
    if (onEvent) {
      onEvent(kind, other);
    }
  }
};

// Runs `action` in every FixedUpdate, before the physics step.
class FixedAction : public Engine::Behaviour {
 public:
  std::function<void()> action;

 protected:
  void FixedUpdate() override {
    if (action) {
      action();
    }
  }
};

}  // namespace Testing
