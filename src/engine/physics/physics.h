#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/math/bounds.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"

namespace Engine {

class Collider;
class GameObject;
class PhysicsWorld;
class Rigidbody;
class Transform;
class World;

// Whether a query reports trigger colliders. UseGlobal follows
// Physics::QueriesHitTriggers().
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

// The box of one collision object as the queries see it, and the layers of its colliders.
struct ObjectBox {
  Bounds bounds;
  uint32_t layers = 0;
};

struct RaycastHit {
  Vector3 point;
  Vector3 normal;  // unit, facing the query's origin
  float distance = 0.0f;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // the collider's attached rigidbody, if any
  Transform* transform = nullptr;  // the rigidbody's Transform, else the collider's
};

struct ContactPoint {
  Vector3 point;
  Vector3 normal;           // unit, from the other collider towards this one
  float separation = 0.0f;  // negative while the shapes penetrate (m)
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// What OnCollisionEnter receives; it describes the *other* side.
struct Collision {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  GameObject* gameObject = nullptr;  // the other collider's object
  Transform* transform = nullptr;    // the other rigidbody's Transform, else its collider's
  Vector3 relativeVelocity;          // other velocity minus own, before the step (m/s)
  std::vector<ContactPoint> contacts;
};

// Scene-wide physics settings and queries. Queries run on the current
// world's PhysicsWorld and see the poses of the last step (plus teleports
// made through Rigidbody and newly enabled colliders); call SyncTransforms,
// or turn on auto-sync, to make Transform edits visible earlier. Without a
// PhysicsWorld every query reports nothing.
class Physics {
 public:
  static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
  static constexpr uint32_t kDefaultRaycastLayers = kAllLayers;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // Ray and sweep lengths are clamped to this (m): float precision of the
  // hit point stays near a centimetre.
  static constexpr float kMaxQueryDistance = 1.0e5f;

  // The world's physics; created and hooked into the fixed step on first use.
  static PhysicsWorld& Attach(World& world);

  // Gravity of the current world's physics (default (0, -9.81, 0)).
  static Vector3 Gravity();
  static void SetGravity(Vector3 gravity);

  // The collision matrix, shared by every world. Layers outside 0..31 are
  // ignored (and report "ignored").
  static void IgnoreLayerCollision(int layer_a, int layer_b, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer_a, int layer_b);
  // The layers `layer` meets, one bit each (0 for a layer outside 0..31).
  static uint32_t LayerCollisionMask(int layer);
  static void ResetLayerCollisionMatrix();

  static bool QueriesHitTriggers();
  static void SetQueriesHitTriggers(bool hit);
  static bool AutoSyncTransforms();
  static void SetAutoSyncTransforms(bool sync);
  static void SyncTransforms();

  // Closest hit along the ray within max_distance (m).
  static bool Raycast(const Ray& ray, float max_distance = kInfinity,
                      uint32_t layer_mask = kDefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                      RaycastHit* hit = nullptr);
  static bool Raycast(const Ray& ray, RaycastHit& hit, float max_distance = kInfinity,
                      uint32_t layer_mask = kDefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // One hit per collider (its nearest), sorted by distance.
  static std::vector<RaycastHit> RaycastAll(
      const Ray& ray, float max_distance = kInfinity, uint32_t layer_mask = kDefaultRaycastLayers,
      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Sweeps a sphere of `radius` along the ray; distance is how far its centre travelled.
  static bool SphereCast(const Ray& ray, float radius, float max_distance = kInfinity,
                         uint32_t layer_mask = kDefaultRaycastLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                         RaycastHit* hit = nullptr);
  // Every collider the sphere meets along the ray (its nearest hit each), nearest first, into
  // `hits` (cleared first; its storage is reused, so a caller keeping one vector allocates once).
  static void SphereCastAll(const Ray& ray, float radius, float max_distance, uint32_t layer_mask,
                            QueryTriggerInteraction triggers, std::vector<RaycastHit>& hits);
  // The box of every collision object with a solid collider on a layer of `layer_mask` (a
  // body's box holds all its colliders), as of now; a sweep can only hit inside these boxes.
  // `out` is cleared first and its storage reused.
  static void CollectBoxes(uint32_t layer_mask, std::vector<ObjectBox>& out);
  // Colliders touching or inside the sphere, in creation order.
  static std::vector<Collider*> OverlapSphere(
      Vector3 center, float radius, uint32_t layer_mask = kAllLayers,
      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool CheckSphere(Vector3 center, float radius, uint32_t layer_mask = kAllLayers,
                          QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
};

}  // namespace Engine
