/*
 * Ties a World to its Bullet simulation and holds the simulation's setup, teardown, pairing rules
 * and pose conversions. PhysicsWorld is a thin front: its query methods turn a layer mask and
 * trigger setting into a filter and pass it on to WorldImpl. Attach creates the simulation on
 * first use and chains it into the step hook, and a registry lets For find it again from the World
 * pointer. Bullet calls back into ShouldPair for whole objects and into ChildShapesCollide for the
 * children of compounds, both ending in the same layer test.
 */
#include "engine/physics/physics_world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/physics/physics_internal.h"

namespace Engine {
namespace {

// Non-owning links from worlds to their physics. The function-local static is built on first use,
// so it does not depend on the order in which other statics are initialized.
std::vector<std::pair<const World*, PhysicsWorld*>>& Registry() {
  static std::vector<std::pair<const World*, PhysicsWorld*>> registry;
  return registry;
}

// Broadphase pairs go through the world's pairing rules.
class PairFilter final : public btOverlapFilterCallback {
 public:
  explicit PairFilter(const detail::WorldImpl& impl) : mImpl(impl) {}
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    return mImpl.ShouldPair(static_cast<const btCollisionObject*>(a->m_clientObject),
                            static_cast<const btCollisionObject*>(b->m_clientObject));
  }

 private:
  const detail::WorldImpl& mImpl;
};

// Children of compounds are filtered by their own layers.
bool ChildShapesCollide(const btCollisionShape* a, const btCollisionShape* b) {
  // A child shape carries its ColliderEntry as user pointer; a shape without one is let through.
  // Layers are indices and become masks here, so layers 3 and 5 are compared as 8 and 32.
  const auto* ea = static_cast<const detail::ColliderEntry*>(a->getUserPointer());
  const auto* eb = static_cast<const detail::ColliderEntry*>(b->getUserPointer());
  if (!ea || !eb) {
    return true;
  }
  return detail::LayersCollide(1u << ea->layer, 1u << eb->layer);
}

void InstallChildFilters() {
  // These are Bullet globals shared by all worlds in the process. Each new WorldImpl sets them to
  // the same function, so a second world changes nothing for the first.
  gCompoundChildShapePairCallback = &ChildShapesCollide;
  gCompoundCompoundChildShapePairCallback = &ChildShapesCollide;
}

}  // namespace

// ---------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld(World& world) : mImpl(std::make_unique<detail::WorldImpl>(world)) {
  Registry().emplace_back(&world, this);
}

PhysicsWorld::~PhysicsWorld() {
  // The entry goes first, so For no longer returns this object while the simulation is torn down.
  std::erase_if(Registry(), [this](const auto& entry) { return entry.second == this; });
  mImpl.reset();
}

PhysicsWorld* PhysicsWorld::For(const World* world) {
  if (!world) {
    return nullptr;
  }
  for (const auto& [w, physics] : Registry()) {
    if (w == world) {
      return physics;
    }
  }
  return nullptr;
}

World& PhysicsWorld::GetWorld() const {
  return *mImpl->world;
}

Vector3 PhysicsWorld::Gravity() const {
  return mImpl->gravity;
}

void PhysicsWorld::SetGravity(Vector3 gravity) {
  // A NaN or infinite gravity is ignored and the previous value stays, since it would otherwise
  // spread into the body velocities.
  if (detail::IsFinite(gravity)) {
    mImpl->gravity = gravity;
  }
}

void PhysicsWorld::Step(float dt) {
  mImpl->Step(dt);
}

int64_t PhysicsWorld::StepCount() const {
  return mImpl->stepCount;
}

void PhysicsWorld::SyncTransforms() {
  mImpl->SyncTransforms();
}

bool PhysicsWorld::Raycast(const Ray& ray, float max_distance, uint32_t layer_mask,
                           QueryTriggerInteraction triggers, RaycastHit* hit) {
  return mImpl->Raycast(ray, max_distance, mImpl->MakeFilter(layer_mask, triggers), hit);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Ray& ray, float max_distance,
                                                 uint32_t layer_mask,
                                                 QueryTriggerInteraction triggers) {
  return mImpl->RaycastAll(ray, max_distance, mImpl->MakeFilter(layer_mask, triggers));
}

bool PhysicsWorld::SphereCast(const Ray& ray, float radius, float max_distance, uint32_t layer_mask,
                              QueryTriggerInteraction triggers, RaycastHit* hit) {
  return mImpl->SphereCast(ray, radius, max_distance, mImpl->MakeFilter(layer_mask, triggers), hit);
}

void PhysicsWorld::SphereCastAll(const Ray& ray, float radius, float max_distance,
                                 uint32_t layer_mask, QueryTriggerInteraction triggers,
                                 std::vector<RaycastHit>& out) {
  mImpl->SphereCastAll(ray, radius, max_distance, mImpl->MakeFilter(layer_mask, triggers), out);
}

void PhysicsWorld::CollectBoxes(uint32_t layer_mask, std::vector<ObjectBox>& out) {
  mImpl->CollectBoxes(layer_mask, out);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vector3 center, float radius,
                                                   uint32_t layer_mask,
                                                   QueryTriggerInteraction triggers,
                                                   bool first_only) {
  return mImpl->OverlapSphere(center, radius, mImpl->MakeFilter(layer_mask, triggers), first_only);
}

PhysicsWorld& Physics::Attach(World& world) {
  // Returning the existing physics keeps Attach repeatable: a second call must not chain a second
  // step into the hook.
  if (PhysicsWorld* existing = PhysicsWorld::For(&world)) {
    return *existing;
  }
  // The hook owns the physics, so it outlives every game object of the world.
  auto physics = std::make_shared<PhysicsWorld>(world);
  PhysicsWorld& ref = *physics;
  // The earlier hook is moved out before the slot is overwritten, and the new one runs it ahead of
  // the physics step. The lambda's shared pointer keeps the physics alive after the local one goes
  // out of scope, so the returned reference stays valid as long as the hook does.
  auto previous = std::move(world.Hooks().physics_step);
  world.Hooks().physics_step = [physics, previous = std::move(previous)] {
    if (previous) {
      previous();
    }
    // Read at each call, so a changed fixed step length applies from the next step.
    physics->Step(Time::fixedDeltaTime());
  };
  return ref;
}

namespace detail {

// Creates the physics when the world has none yet; the result is null only for a null world.
WorldImpl* ImplFor(World* world) {
  return world ? &Physics::Attach(*world).Impl() : nullptr;
}

// ---------------------------------------------------------------------------
// Setup and teardown

WorldImpl::WorldImpl(World& w) : world(&w) {
  InstallChildFilters();
  pairFilter = std::make_unique<PairFilter>(*this);
  // The pair cache keeps a raw pointer, so pairFilter has to stay alive while the cache can still
  // call it.
  dynamics.getPairCache()->setOverlapFilterCallback(pairFilter.get());
  dynamics.setGravity(btVector3(0, 0, 0));  // applied per body with the velocities
  // Pairs are found once per step for all moved proxies (one tree-vs-tree
  // pass) instead of one tree query per moved proxy.
  broadphase.m_deferedcollide = true;
}

// Transform edits are pushed before the boxes are refreshed, so the broadphase sees the edited
// poses. The flag spares a run of queries from recomputing the boxes each time.
void WorldImpl::RefreshForQuery() {
  if (GlobalAutoSyncTransforms()) {
    SyncTransforms();
  }
  if (aabbsStale) {
    dynamics.updateAabbs();
    aabbsStale = false;
  }
}

// Detaches the components that outlive the simulation. Clearing mEntry makes them fall back to
// their own fields, and their later destruction then has no body to remove.
WorldImpl::~WorldImpl() {
  for (auto& entry : colliders) {
    if (entry->object) {
      dynamics.removeCollisionObject(entry->object.get());
    }
    entry->collider->mEntry = nullptr;
  }
  for (auto& body : bodies) {
    Rigidbody& rb = *body->rigidbody;
    // The last velocities are copied back while the Bullet body still exists, so the Rigidbody
    // keeps reporting them afterwards.
    rb.mVelocity = FromBt(body->body->getLinearVelocity());
    rb.mAngularVelocity = FromBt(body->body->getAngularVelocity());
    RemoveFromWorld(*body);
    rb.mEntry = nullptr;
  }
  bodies.clear();
  colliders.clear();
}

// ---------------------------------------------------------------------------
// Pairing rules

namespace {

// What the pairing rules need to know about one collision object. A null body means a static
// collider, and layers is a mask.
struct Side {
  const BodyEntry* body = nullptr;
  bool trigger = false;
  bool dynamic = false;
  uint32_t layers = 0;
};

bool Describe(const btCollisionObject* object, Side& side) {
  const auto* tag = object ? static_cast<const ObjectTag*>(object->getUserPointer()) : nullptr;
  if (!tag) {
    return false;
  }
  // A body is described by one mask for all its children; ChildShapesCollide later narrows the
  // result child by child. A body without children has nothing to collide with and is refused.
  if (tag->body) {
    if (tag->body->children.empty()) {
      return false;
    }
    side = {tag->body, false, !IsKinematic(*tag->body), tag->body->layerBits};
    return true;
  }
  const ColliderEntry* c = tag->collider;
  // A collider with its own object never counts as dynamic, even when it belongs to a body.
  side = {c->body, c->trigger, false, 1u << c->layer};
  return true;
}

}  // namespace

// Example: a kinematic platform and a static floor have different bodies, but neither is a trigger
// or dynamic, so they are refused. The same platform and a static trigger pass on to the layer
// test.
bool WorldImpl::ShouldPair(const btCollisionObject* a, const btCollisionObject* b) const {
  Side sa;
  Side sb;
  if (!Describe(a, sa) || !Describe(b, sb)) {
    return false;
  }
  if (sa.body == sb.body) {
    return false;  // same body, or both static
  }
  if (!sa.trigger && !sb.trigger && !sa.dynamic && !sb.dynamic) {
    return false;  // static and kinematic solids do not meet
  }
  return LayersCollide(sa.layers, sb.layers);
}

// Finds the collider behind a Bullet hit. A body's child index selects the entry, so children must
// keep the order of the compound's shapes. With an index of -1, a body with one child still
// resolves, while one with three gives null.
ColliderEntry* WorldImpl::Resolve(const btCollisionObject* object, int child_index) {
  auto* tag = object ? static_cast<ObjectTag*>(object->getUserPointer()) : nullptr;
  if (!tag) {
    return nullptr;
  }
  if (tag->collider) {
    return tag->collider;
  }
  const auto& children = tag->body->children;
  if (child_index >= 0 && child_index < static_cast<int>(children.size())) {
    return children[child_index];
  }
  return children.size() == 1 ? children[0] : nullptr;
}

// ---------------------------------------------------------------------------
// Poses

btTransform WorldImpl::StaticPose(const Collider& collider) {
  // The shape centre goes through the full transform, including scale, while the pose itself
  // carries only position and rotation.
  const Transform* t = collider.GetTransform();
  return ToBt(t->TransformPoint(collider.ShapeCenter()), t->Rotation());
}

btTransform WorldImpl::RigidbodyPose(const Rigidbody& rb) {
  const Transform* t = rb.GetTransform();
  return ToBt(t->Position(), t->Rotation());
}

btTransform WorldImpl::BodyFrame(const BodyEntry& body) const {
  // Bullet keeps a body's origin at its centre of mass; the inverse offset leads back to the frame
  // of the Rigidbody's Transform.
  return Place(body.body->getWorldTransform(), body.offsetInverse);
}

// Built from the local transforms between the collider and its body, so an
// unchanged hierarchy gives a bitwise-equal pose however the body moved.
btTransform WorldImpl::RelativePose(const ColliderEntry& entry) const {
  const Transform* top = entry.body->rigidbody->GetTransform();
  if (entry.collider->GetTransform() == top) {
    return btTransform(btQuaternion::getIdentity(),
                       ToBt(Vector3::Scale(entry.body->scale, entry.collider->ShapeCenter())));
  }
  Vector3 p = entry.collider->ShapeCenter();
  Quaternion q = Quaternion::Identity();
  const Transform* t = entry.collider->GetTransform();
  // Climbs from the collider to the body, applying scale, rotation and position at each level. A
  // centre of (1,0,0) under a child with scale 2 and position (0,3,0), unrotated, becomes (2,3,0);
  // a body scale of 2 then makes it (4,6,0).
  for (; t && t != top; t = t->Parent()) {
    p = t->LocalPosition() + t->LocalRotation() * Vector3::Scale(t->LocalScale(), p);
    q = t->LocalRotation() * q;
  }
  // The chain ended without meeting the body's Transform, so there is no relative pose to give.
  if (t != top) {
    return btTransform::getIdentity();
  }
  return ToBt(Vector3::Scale(entry.body->scale, p), q);
}

}  // namespace detail
}  // namespace Engine
