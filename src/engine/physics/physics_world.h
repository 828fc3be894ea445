#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/physics.h"

namespace Engine {

namespace detail {
struct WorldImpl;
}

// The Bullet simulation of one World. Physics::Attach (or the first enabled
// Rigidbody or Collider) creates it and chains it into the world's
// physics_step hook, which owns it: it dies with the World after every game
// object, and a PhysicsWorld that dies first leaves its components inert.
//
// One Step is one Bullet step of exactly dt (no substeps, no interpolation),
// so equal inputs give bitwise-equal results. Per step:
//  1. Transform edits reach the bodies (teleports), kinematic MovePosition
//     targets are set, and pending forces, gravity, drag and the angular
//     velocity limit are applied to velocities.
//  2. Bullet detects contacts at those poses, solves and integrates.
//  3. Transforms of moved bodies are written back.
//  4. Trigger and collision callbacks are delivered.
class PhysicsWorld {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The world's physics, or null when none was created.
  static PhysicsWorld* For(const World* world);

  World& GetWorld() const;
  Vector3 Gravity() const;
  void SetGravity(Vector3 gravity);

  // One simulation step of dt seconds (ignored when not positive or when
  // called from inside a physics callback).
  void Step(float dt);
  int64_t StepCount() const;
  // Pushes Transform edits of bodies and colliders into the simulation now.
  void SyncTransforms();

  bool Raycast(const Ray& ray, float max_distance, uint32_t layer_mask,
               QueryTriggerInteraction triggers, RaycastHit* hit);
  std::vector<RaycastHit> RaycastAll(const Ray& ray, float max_distance, uint32_t layer_mask,
                                     QueryTriggerInteraction triggers);
  bool SphereCast(const Ray& ray, float radius, float max_distance, uint32_t layer_mask,
                  QueryTriggerInteraction triggers, RaycastHit* hit);
  void SphereCastAll(const Ray& ray, float radius, float max_distance, uint32_t layer_mask,
                     QueryTriggerInteraction triggers, std::vector<RaycastHit>& out);
  void CollectBoxes(uint32_t layer_mask, std::vector<ObjectBox>& out);
  std::vector<Collider*> OverlapSphere(Vector3 center, float radius, uint32_t layer_mask,
                                       QueryTriggerInteraction triggers, bool first_only = false);

  detail::WorldImpl& Impl() { return *mImpl; }

 private:
  std::unique_ptr<detail::WorldImpl> mImpl;
};

}  // namespace Engine
