#pragma once

// Private to engine/physics: the Bullet side of the physics components.

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

namespace Engine {

class Behaviour;
class World;

// Calls the protected physics hooks of a behaviour.
class PhysicsEvents {
 public:
  static void TriggerEnter(Behaviour& b, Collider* other) { b.OnTriggerEnter(other); }
  static void TriggerStay(Behaviour& b, Collider* other) { b.OnTriggerStay(other); }
  static void TriggerExit(Behaviour& b, Collider* other) { b.OnTriggerExit(other); }
  static void CollisionEnter(Behaviour& b, const Collision& c) { b.OnCollisionEnter(c); }
};

namespace detail {

inline btVector3 ToBt(Vector3 v) {
  return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
  return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline btQuaternion ToBt(Quaternion q) {
  return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
  return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()),
          static_cast<float>(q.w())};
}
inline btTransform ToBt(Vector3 p, Quaternion q) {
  return btTransform(ToBt(q), ToBt(p));
}
inline bool IsFinite(Vector3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool IsFinite(Quaternion q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
inline bool IsIdentity(const btTransform& t) {
  return t.getOrigin().isZero() && t.getBasis() == btMatrix3x3::getIdentity();
}
// a * b; most bodies have no centre-of-mass offset and most colliders sit at
// their body's origin, so the product is skipped for an identity b.
inline btTransform Place(const btTransform& a, const btTransform& b) {
  return IsIdentity(b) ? a : a * b;
}
inline bool SameBits(Vector3 a, Vector3 b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool SameBits(Quaternion a, Quaternion b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// A collider's Bullet shape and the storage it refers to.
struct ShapeBuild {
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  float volume = 0.0f;  // m^3, shares the body's mass between colliders
};

struct BodyEntry;
struct ColliderEntry;
struct WorldImpl;

// The user pointer of every Bullet collision object: a rigidbody's
// compound (body set) or a standalone collider object (collider set).
struct ObjectTag {
  BodyEntry* body = nullptr;
  ColliderEntry* collider = nullptr;
};

struct ColliderEntry {
  WorldImpl* world = nullptr;
  Collider* collider = nullptr;
  uint64_t id = 0;            // instance id: orders pairs and events deterministically
  BodyEntry* body = nullptr;  // attached rigidbody, null when static
  ShapeBuild build;
  // Static colliders and triggers of a body have their own object; solid
  // colliders of a body are children of its compound.
  std::unique_ptr<btCollisionObject> object;
  ObjectTag tag;
  bool trigger = false;
  int layer = 0;
  bool convexOnly = false;
  Vector3 scale;                                  // lossy scale the shape was built at
  Transform* parent = nullptr;                    // parent seen when the owner was chosen
  btTransform pose = btTransform::getIdentity();  // world pose (static) or pose in the body frame
};

struct BodyEntry {
  WorldImpl* world = nullptr;
  Rigidbody* rigidbody = nullptr;
  uint64_t id = 0;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  ObjectTag tag;
  std::vector<ColliderEntry*> colliders;            // every attached collider, in attach order
  std::vector<ColliderEntry*> children;             // compound child index -> solid collider
  btTransform offset = btTransform::getIdentity();  // rigidbody frame -> body (centre of mass)
  btTransform offsetInverse = btTransform::getIdentity();
  btVector3 localInertia{1, 1, 1};
  uint32_t layerBits = 0;  // layers of the solid children
  Vector3 scale = Vector3::One();
  Vector3 syncedPosition;
  Quaternion syncedRotation;
  btTransform frame = btTransform::getIdentity();  // rigidbody frame at contact detection
  Vector3 preStepVelocity;
  // Sphere inside the largest solid child, swept over fast steps against
  // static colliders (child -1: none).
  int sweepChild = -1;
  btScalar sweepRadius = 0;
  btVector3 sweepCenter{0, 0, 0};  // in the centre-of-mass frame
  btVector3 sweepFrom{0, 0, 0};    // its world position before the step
  bool inWorld = false;  // added to Bullet's world (bodies without solid colliders are not)
  bool moved = false;    // a kinematic target was applied this step
  bool active = false;   // awake at the start of the step
};

struct PairKey {
  uint64_t a = 0;
  uint64_t b = 0;
  bool trigger = false;
  friend bool operator==(const PairKey&, const PairKey&) = default;
  friend bool operator<(const PairKey& l, const PairKey& r) {
    if (l.a != r.a) {
      return l.a < r.a;
    }
    if (l.b != r.b) {
      return l.b < r.b;
    }
    return l.trigger < r.trigger;
  }
};

// One manifold point seen from pair side a (normal from b towards a).
struct PointRecord {
  PairKey key;
  ColliderEntry* a = nullptr;
  ColliderEntry* b = nullptr;
  Vector3 point;
  Vector3 normal;
  float separation = 0.0f;
};

struct TouchingPair {
  PairKey key;
  ColliderEntry* a = nullptr;
  ColliderEntry* b = nullptr;
};

enum class EventKind { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter };

struct PhysicsEvent {
  EventKind kind = EventKind::TriggerEnter;
  Ref<Collider> a;
  Ref<Collider> b;
  Ref<GameObject> aBodyObject;  // rigidbody objects, when they differ from the colliders'
  Ref<GameObject> bBodyObject;
  Ref<Rigidbody> aBody;
  Ref<Rigidbody> bBody;
  Vector3 aVelocity;
  Vector3 bVelocity;
  size_t firstPoint = 0;
  size_t pointCount = 0;
};

struct QueryFilter {
  uint32_t layerMask = Physics::kAllLayers;
  bool hitTriggers = true;
};

// Layer matrix rows (bit b of row a: layers a and b collide) and a counter
// that changes with every edit.
uint32_t LayerCollisionRow(int layer);
uint64_t LayerMatrixGeneration();
bool LayersCollide(uint32_t layers_a, uint32_t layers_b);
bool GlobalQueriesHitTriggers();
bool GlobalAutoSyncTransforms();

struct WorldImpl {
  explicit WorldImpl(World& world);
  ~WorldImpl();

  // Registration (components call these from OnEnable/OnDisable).
  void AddBody(Rigidbody& rb);
  void RemoveBody(BodyEntry& body);
  void RebuildBody(BodyEntry& body);
  void AddCollider(Collider& collider);
  void RemoveCollider(ColliderEntry& entry);
  void RebuildCollider(ColliderEntry& entry);
  void TeleportBody(BodyEntry& body, Vector3 position, Quaternion rotation);
  void ApplyConstraints(BodyEntry& body);
  void WakeBody(BodyEntry& body);

  void Step(float dt);
  void SyncTransforms();
  // Brings broadphase bounds up to date before a query.
  void RefreshForQuery();

  // Queries.
  QueryFilter MakeFilter(uint32_t layer_mask, QueryTriggerInteraction triggers) const;
  bool Raycast(const Ray& ray, float max_distance, const QueryFilter& filter, RaycastHit* hit);
  std::vector<RaycastHit> RaycastAll(const Ray& ray, float max_distance, const QueryFilter& filter);
  bool SphereCast(const Ray& ray, float radius, float max_distance, const QueryFilter& filter,
                  RaycastHit* hit);
  void SphereCastAll(const Ray& ray, float radius, float max_distance, const QueryFilter& filter,
                     std::vector<RaycastHit>& out);
  void CollectBoxes(uint32_t layer_mask, std::vector<ObjectBox>& out);
  std::vector<Collider*> OverlapSphere(Vector3 center, float radius, const QueryFilter& filter,
                                       bool first_only);

  // Pairing rules, used by the broadphase and compound-child filters.
  bool ShouldPair(const btCollisionObject* a, const btCollisionObject* b) const;
  static ColliderEntry* Resolve(const btCollisionObject* object, int child_index);
  static bool PassesQuery(const ColliderEntry& entry, const QueryFilter& filter);
  static RaycastHit MakeHit(ColliderEntry& entry, Vector3 point, Vector3 normal, float distance);

  // Poses.
  btTransform RelativePose(const ColliderEntry& entry) const;
  static btTransform StaticPose(const Collider& collider);
  static btTransform RigidbodyPose(const Rigidbody& rb);
  btTransform BodyFrame(const BodyEntry& body) const;

  World* world;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};
  std::unique_ptr<btOverlapFilterCallback> pairFilter;

  std::vector<std::unique_ptr<BodyEntry>> bodies;         // registration order
  std::vector<std::unique_ptr<ColliderEntry>> colliders;  // registration order
  Vector3 gravity{0.0f, -9.81f, 0.0f};
  uint64_t matrixGeneration = 0;
  int64_t stepCount = 0;
  bool inStep = false;
  bool aabbsStale = false;  // poses changed outside Bullet's step

  // Contact bookkeeping, reused every step.
  std::vector<PointRecord> points;
  std::vector<TouchingPair> touching;  // sorted by key
  std::vector<TouchingPair> nextTouching;
  std::vector<PhysicsEvent> events;
  std::vector<PhysicsEvent> pendingExits;  // from colliders removed between steps
  std::vector<ContactPoint> eventPoints;   // seen from side a of their event
  std::vector<PhysicsEvent> exitsNow;      // pendingExits being delivered
  Collision collisionForA;                 // the collision events sent to either side
  Collision collisionForB;
  // Shapes replaced during an edit; freed once no compound refers to them.
  std::vector<ShapeBuild> retired;

 private:
  ColliderEntry* FindEntry(const Collider& collider) const;
  BodyEntry* FindOwner(const Collider& collider) const;
  void AttachCollider(ColliderEntry& entry, BodyEntry* body);
  void DetachCollider(ColliderEntry& entry);
  void BuildShape(ColliderEntry& entry);
  void CreateStandaloneObject(ColliderEntry& entry);
  void DestroyStandaloneObject(ColliderEntry& entry);
  void ReAdd(btCollisionObject* object);
  void RemoveFromWorld(BodyEntry& body);
  void Rehome(ColliderEntry& entry, BodyEntry* owner);
  void FlushRetired() { retired.clear(); }
  void EndPairsOf(const ColliderEntry& entry);
  void CollectSolidChildren(BodyEntry& body, std::vector<btTransform>& poses);
  void ComputeMassProperties(BodyEntry& body, const std::vector<btTransform>& poses);
  std::unique_ptr<btRigidBody> CreateBulletBody(BodyEntry& body, btCompoundShape& compound,
                                                const btTransform& pose, const btVector3& velocity,
                                                const btVector3& angular);

  void RefilterIfMatrixChanged();
  void RefreshOwnersAndLayers();
  void SyncBodyIn(BodyEntry& body, float dt);
  bool AttachedShapesChanged(BodyEntry& body);
  void ApplyMoveTargets(BodyEntry& body, float dt);
  void IntegrateVelocities(BodyEntry& body, float dt);
  void IntegrateOutsideWorld(BodyEntry& body, float dt);
  void SyncStandaloneIn(ColliderEntry& entry);
  void SyncOut();
  void ChooseSweepSphere(BodyEntry& body);
  // Moves the body's trigger colliders (objects of their own) along with it.
  void PlaceTriggers(BodyEntry& body, const btTransform& frame);
  void BeginSweep(BodyEntry& body);
  void SweepFastBody(BodyEntry& body);
  bool SweepProbe(const btConvexShape& probe, uint32_t layer_bit, const btVector3& from,
                  btVector3& to, btVector3& normal) const;
  void CollectPoints();
  void UpdatePairs();
  void AddEvent(EventKind kind, const TouchingPair& pair, size_t first_point, size_t count);
  void DeliverEvents(std::vector<PhysicsEvent>& list);
  void Deliver(const PhysicsEvent& e);
};

inline int ClampLayer(int layer) {
  return layer >= 0 && layer < 32 ? layer : 0;
}

inline bool IsKinematic(const BodyEntry& body) {
  return body.rigidbody->IsKinematic();
}

// The world implementation behind a collider or rigidbody entry.
WorldImpl* ImplFor(World* world);

}  // namespace detail
}  // namespace Engine
