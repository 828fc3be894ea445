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
  const auto* ea = static_cast<const detail::ColliderEntry*>(a->getUserPointer());
  const auto* eb = static_cast<const detail::ColliderEntry*>(b->getUserPointer());
  if (!ea || !eb) {
    return true;
  }
  return detail::LayersCollide(1u << ea->layer, 1u << eb->layer);
}

void InstallChildFilters() {
  gCompoundChildShapePairCallback = &ChildShapesCollide;
  gCompoundCompoundChildShapePairCallback = &ChildShapesCollide;
}

int ClampLayer(int layer) {
  return layer >= 0 && layer < 32 ? layer : 0;
}

bool IsKinematic(const detail::BodyEntry& body) {
  return body.rigidbody->IsKinematic();
}

}  // namespace

// ---------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld(World& world) : mImpl(std::make_unique<detail::WorldImpl>(world)) {
  Registry().emplace_back(&world, this);
}

PhysicsWorld::~PhysicsWorld() {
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

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vector3 center, float radius,
                                                   uint32_t layer_mask,
                                                   QueryTriggerInteraction triggers,
                                                   bool first_only) {
  return mImpl->OverlapSphere(center, radius, mImpl->MakeFilter(layer_mask, triggers), first_only);
}

PhysicsWorld& Physics::Attach(World& world) {
  if (PhysicsWorld* existing = PhysicsWorld::For(&world)) {
    return *existing;
  }
  // The hook owns the physics, so it outlives every game object of the world.
  auto physics = std::make_shared<PhysicsWorld>(world);
  PhysicsWorld& ref = *physics;
  auto previous = std::move(world.Hooks().physics_step);
  world.Hooks().physics_step = [physics, previous = std::move(previous)] {
    if (previous) {
      previous();
    }
    physics->Step(Time::fixedDeltaTime());
  };
  return ref;
}

namespace detail {

WorldImpl* ImplFor(World* world) {
  return world ? &Physics::Attach(*world).Impl() : nullptr;
}

// ---------------------------------------------------------------------------
// Setup and teardown

WorldImpl::WorldImpl(World& w) : world(&w) {
  InstallChildFilters();
  pairFilter = std::make_unique<PairFilter>(*this);
  dynamics.getPairCache()->setOverlapFilterCallback(pairFilter.get());
  dynamics.setGravity(btVector3(0, 0, 0));  // applied per body with the velocities
  // Pairs are found once per step for all moved proxies (one tree-vs-tree
  // pass) instead of one tree query per moved proxy.
  broadphase.m_deferedcollide = true;
}

void WorldImpl::RefreshForQuery() {
  if (GlobalAutoSyncTransforms()) {
    SyncTransforms();
  }
  if (aabbsStale) {
    dynamics.updateAabbs();
    aabbsStale = false;
  }
}

WorldImpl::~WorldImpl() {
  for (auto& entry : colliders) {
    if (entry->object) {
      dynamics.removeCollisionObject(entry->object.get());
    }
    entry->collider->mEntry = nullptr;
  }
  for (auto& body : bodies) {
    Rigidbody& rb = *body->rigidbody;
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
  if (tag->body) {
    if (tag->body->children.empty()) {
      return false;
    }
    side = {tag->body, false, !IsKinematic(*tag->body), tag->body->layerBits};
    return true;
  }
  const ColliderEntry* c = tag->collider;
  side = {c->body, c->trigger, false, 1u << c->layer};
  return true;
}

}  // namespace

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
  const Transform* t = collider.GetTransform();
  return ToBt(t->TransformPoint(collider.ShapeCenter()), t->Rotation());
}

btTransform WorldImpl::RigidbodyPose(const Rigidbody& rb) {
  const Transform* t = rb.GetTransform();
  return ToBt(t->Position(), t->Rotation());
}

btTransform WorldImpl::BodyFrame(const BodyEntry& body) const {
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
  for (; t && t != top; t = t->Parent()) {
    p = t->LocalPosition() + t->LocalRotation() * Vector3::Scale(t->LocalScale(), p);
    q = t->LocalRotation() * q;
  }
  if (t != top) {
    return btTransform::getIdentity();
  }
  return ToBt(Vector3::Scale(entry.body->scale, p), q);
}

// ---------------------------------------------------------------------------
// Registration

ColliderEntry* WorldImpl::FindEntry(const Collider& collider) const {
  return collider.mEntry && collider.mEntry->world == this ? collider.mEntry : nullptr;
}

BodyEntry* WorldImpl::FindOwner(const Collider& collider) const {
  for (const Transform* t = collider.GetTransform(); t; t = t->Parent()) {
    for (const auto& component : t->GetGameObject()->Components()) {
      auto* rb = dynamic_cast<Rigidbody*>(component.get());
      if (rb && rb->mEntry && rb->mEntry->world == this) {
        return rb->mEntry;
      }
    }
  }
  return nullptr;
}

void WorldImpl::BuildShape(ColliderEntry& entry) {
  retired.push_back(std::move(entry.build));
  entry.scale = entry.collider->GetTransform()->LossyScale();
  entry.build = entry.collider->BuildShape(entry.scale, entry.convexOnly);
  if (entry.build.shape) {
    entry.build.shape->setUserPointer(&entry);
  }
}

void WorldImpl::CreateStandaloneObject(ColliderEntry& entry) {
  if (!entry.build.shape) {
    return;
  }
  auto object = std::make_unique<btCollisionObject>();
  object->setCollisionShape(entry.build.shape.get());
  object->setUserPointer(&entry.tag);
  int flags =
      entry.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (entry.trigger) {
    flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  }
  object->setCollisionFlags(flags);
  btTransform pose;
  if (entry.body) {
    entry.pose = RelativePose(entry);
    const btTransform frame =
        entry.body->body ? BodyFrame(*entry.body) : RigidbodyPose(*entry.body->rigidbody);
    pose = Place(frame, entry.pose);
    object->setActivationState(DISABLE_DEACTIVATION);
  } else {
    pose = StaticPose(*entry.collider);
  }
  object->setWorldTransform(pose);
  object->setInterpolationWorldTransform(pose);
  dynamics.addCollisionObject(object.get());
  entry.object = std::move(object);
}

void WorldImpl::DestroyStandaloneObject(ColliderEntry& entry) {
  if (entry.object) {
    dynamics.removeCollisionObject(entry.object.get());
    entry.object.reset();
  }
}

void WorldImpl::AttachCollider(ColliderEntry& entry, BodyEntry* body) {
  entry.body = body;
  entry.parent = entry.collider->GetTransform()->Parent();
  if (body) {
    body->colliders.push_back(&entry);
  }
  if (entry.trigger || !body) {
    CreateStandaloneObject(entry);
  }
}

void WorldImpl::DetachCollider(ColliderEntry& entry) {
  DestroyStandaloneObject(entry);
  if (entry.body) {
    std::erase(entry.body->colliders, &entry);
    entry.body = nullptr;
  }
}

void WorldImpl::AddCollider(Collider& collider) {
  if (FindEntry(collider)) {
    return;
  }
  auto owned = std::make_unique<ColliderEntry>();
  ColliderEntry& entry = *owned;
  entry.world = this;
  entry.collider = &collider;
  entry.id = collider.InstanceId();
  entry.tag.collider = &entry;
  entry.trigger = collider.IsTrigger();
  entry.layer = ClampLayer(collider.GetGameObject()->Layer());
  collider.mEntry = &entry;
  colliders.push_back(std::move(owned));

  BodyEntry* body = FindOwner(collider);
  entry.convexOnly = body != nullptr;
  BuildShape(entry);
  AttachCollider(entry, body);
  if (body && !entry.trigger) {
    RebuildBody(*body);
  }
  FlushRetired();
}

void WorldImpl::RemoveCollider(ColliderEntry& entry) {
  EndPairsOf(entry);
  BodyEntry* body = entry.body;
  const bool solid = !entry.trigger;
  DetachCollider(entry);
  if (body && solid) {
    RebuildBody(*body);  // before the shape dies with the entry
  }
  entry.collider->mEntry = nullptr;
  std::erase_if(colliders, [&entry](const auto& c) { return c.get() == &entry; });
  FlushRetired();
}

void WorldImpl::RebuildCollider(ColliderEntry& entry) {
  BodyEntry* body = entry.body;
  const bool was_solid = !entry.trigger;
  DetachCollider(entry);
  entry.trigger = entry.collider->IsTrigger();
  entry.convexOnly = body != nullptr;
  BuildShape(entry);
  AttachCollider(entry, body);
  if (body && (was_solid || !entry.trigger)) {
    RebuildBody(*body);
  }
  FlushRetired();
}

void WorldImpl::Rehome(ColliderEntry& entry, BodyEntry* owner) {
  BodyEntry* old = entry.body;
  const bool solid = !entry.trigger;
  DetachCollider(entry);
  entry.convexOnly = owner != nullptr;
  BuildShape(entry);
  AttachCollider(entry, owner);
  if (solid && old) {
    RebuildBody(*old);
  }
  if (solid && owner) {
    RebuildBody(*owner);
  }
}

void WorldImpl::AddBody(Rigidbody& rb) {
  if (rb.mEntry && rb.mEntry->world == this) {
    return;
  }
  auto owned = std::make_unique<BodyEntry>();
  BodyEntry& body = *owned;
  body.world = this;
  body.rigidbody = &rb;
  body.id = rb.InstanceId();
  body.tag.body = &body;
  body.scale = rb.GetTransform()->LossyScale();
  rb.mEntry = &body;
  bodies.push_back(std::move(owned));

  // Colliders below that now belong to this body move over.
  for (Collider* c : rb.GetGameObject()->GetComponentsInChildren<Collider>()) {
    ColliderEntry* entry = FindEntry(*c);
    if (entry && entry->body != &body && FindOwner(*c) == &body) {
      BodyEntry* old = entry->body;
      DetachCollider(*entry);
      entry->convexOnly = true;
      BuildShape(*entry);
      AttachCollider(*entry, &body);
      if (old && !entry->trigger) {
        RebuildBody(*old);
      }
    }
  }
  RebuildBody(body);
  FlushRetired();
}

void WorldImpl::RemoveBody(BodyEntry& body) {
  Rigidbody& rb = *body.rigidbody;
  rb.mVelocity = FromBt(body.body->getLinearVelocity());
  rb.mAngularVelocity = FromBt(body.body->getAngularVelocity());
  const std::vector<ColliderEntry*> attached = body.colliders;
  for (ColliderEntry* c : attached) {
    DetachCollider(*c);
  }
  RemoveFromWorld(body);
  rb.mEntry = nullptr;

  auto it = std::find_if(bodies.begin(), bodies.end(),
                         [&body](const auto& b) { return b.get() == &body; });
  std::unique_ptr<BodyEntry> holder = std::move(*it);
  bodies.erase(it);
  holder->body.reset();
  holder->compound.reset();

  // The colliders fall to the next body up, or become static.
  std::vector<BodyEntry*> rebuild;
  for (ColliderEntry* c : attached) {
    BodyEntry* owner = FindOwner(*c->collider);
    c->convexOnly = owner != nullptr;
    BuildShape(*c);
    AttachCollider(*c, owner);
    if (owner && !c->trigger && std::find(rebuild.begin(), rebuild.end(), owner) == rebuild.end()) {
      rebuild.push_back(owner);
    }
  }
  for (BodyEntry* owner : rebuild) {
    RebuildBody(*owner);
  }
  FlushRetired();
}

void WorldImpl::ComputeMassProperties(BodyEntry& body, const std::vector<btTransform>& poses) {
  const Rigidbody& rb = *body.rigidbody;
  const btScalar mass = rb.mMass;
  const size_t n = body.children.size();

  // 1. Mass shares by volume (equal shares for degenerate shapes).
  btScalar total_volume = 0;
  for (const ColliderEntry* c : body.children) {
    total_volume += c->build.volume;
  }
  std::vector<btScalar> masses(n);
  for (size_t i = 0; i < n; ++i) {
    masses[i] = total_volume > 1e-12f ? mass * body.children[i]->build.volume / total_volume
                                      : mass / static_cast<btScalar>(n);
  }

  // 2. Centre of mass.
  btVector3 com(0, 0, 0);
  if (!rb.mAutoCenterOfMass) {
    com = ToBt(rb.mCenterOfMass);
  } else if (n > 0) {
    for (size_t i = 0; i < n; ++i) {
      com += poses[i].getOrigin() * masses[i];
    }
    com /= mass;
  }

  // 3. Inertia tensor about it: each child's own, rotated, plus its offset.
  btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (size_t i = 0; i < n; ++i) {
    btVector3 moments;
    body.children[i]->build.shape->calculateLocalInertia(masses[i], moments);
    const btMatrix3x3& r = poses[i].getBasis();
    const btMatrix3x3 own = r.scaled(moments) * r.transpose();
    const btVector3 o = poses[i].getOrigin() - com;
    const btScalar o2 = o.length2();
    const btMatrix3x3 shift(o2 - o.x() * o.x(), -o.x() * o.y(), -o.x() * o.z(),  //
                            -o.y() * o.x(), o2 - o.y() * o.y(), -o.y() * o.z(),  //
                            -o.z() * o.x(), -o.z() * o.y(), o2 - o.z() * o.z());
    for (int row = 0; row < 3; ++row) {
      tensor[row] += own[row] + shift[row] * masses[i];
    }
  }
  if (n == 0) {
    tensor.setValue(0.1f * mass, 0, 0, 0, 0.1f * mass, 0, 0, 0, 0.1f * mass);
  }

  // 4. Principal axes, unless given.
  btMatrix3x3 axes = btMatrix3x3::getIdentity();
  btMatrix3x3 diagonal = tensor;
  if (rb.mAutoInertiaRotation) {
    diagonal.diagonalize(axes, btScalar(1e-5), 20);
  } else {
    axes.setRotation(ToBt(rb.mInertiaRotation.Normalized()));
    diagonal = axes.transpose() * tensor * axes;
  }
  btVector3 moments(diagonal[0][0], diagonal[1][1], diagonal[2][2]);
  if (!rb.mAutoInertia) {
    moments = ToBt(rb.mInertiaTensor);
  }
  const btScalar floor = 1e-7f;
  moments.setValue(std::max(moments.x(), floor), std::max(moments.y(), floor),
                   std::max(moments.z(), floor));
  body.offset = btTransform(axes, com);
  body.offsetInverse = body.offset.inverse();
  body.localInertia = moments;
}

void WorldImpl::RebuildBody(BodyEntry& body) {
  Rigidbody& rb = *body.rigidbody;

  // 1. Keep the pose and velocities across the rebuild.
  btTransform frame;
  btVector3 velocity = ToBt(rb.mVelocity);
  btVector3 angular = ToBt(rb.mAngularVelocity);
  if (body.body) {
    frame = BodyFrame(body);
    velocity = body.body->getLinearVelocity();
    angular = body.body->getAngularVelocity();
    RemoveFromWorld(body);
  } else {
    frame = RigidbodyPose(rb);
    body.syncedPosition = rb.GetTransform()->Position();
    body.syncedRotation = rb.GetTransform()->Rotation();
  }

  // 2. Shapes and poses of the solid children.
  body.scale = rb.GetTransform()->LossyScale();
  body.children.clear();
  body.layerBits = 0;
  std::vector<btTransform> poses;
  for (ColliderEntry* c : body.colliders) {
    c->pose = RelativePose(*c);
    if (c->trigger) {
      continue;
    }
    if (!SameBits(c->scale, c->collider->GetTransform()->LossyScale())) {
      BuildShape(*c);
    }
    if (c->build.shape) {
      body.children.push_back(c);
      poses.push_back(c->pose);
      body.layerBits |= 1u << c->layer;
    }
  }
  ComputeMassProperties(body, poses);

  // 3. The compound, in the frame of the centre of mass.
  auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(poses.size()));
  const btTransform& to_body = body.offsetInverse;
  for (size_t i = 0; i < poses.size(); ++i) {
    compound->addChildShape(to_body * poses[i], body.children[i]->build.shape.get());
  }

  // 4. The body itself.
  const bool kinematic = rb.mIsKinematic;
  btRigidBody::btRigidBodyConstructionInfo info(kinematic ? 0 : rb.mMass, nullptr, compound.get(),
                                                kinematic ? btVector3(0, 0, 0) : body.localInertia);
  auto created = std::make_unique<btRigidBody>(info);
  created->setUserPointer(&body.tag);
  created->setFlags(BT_DISABLE_WORLD_GRAVITY);  // no gyroscopic term, as common engines
  created->setGravity(btVector3(0, 0, 0));
  created->setDamping(0, 0);
  if (kinematic) {
    created->setCollisionFlags(
        (created->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
        btCollisionObject::CF_KINEMATIC_OBJECT);
    created->setActivationState(DISABLE_DEACTIVATION);
  } else {
    const btScalar sleep_speed = std::sqrt(2.0f * rb.mSleepThreshold);
    created->setSleepingThresholds(sleep_speed, sleep_speed);
    created->setLinearVelocity(velocity);
    created->setAngularVelocity(angular);
  }
  const btTransform world_pose = Place(frame, body.offset);
  created->setWorldTransform(world_pose);
  created->setInterpolationWorldTransform(world_pose);
  created->updateInertiaTensor();
  body.body = std::move(created);
  body.compound = std::move(compound);
  ApplyConstraints(body);
  // A body without solid colliders meets nothing: it stays out of Bullet's
  // world (its triggers are objects of their own) and is moved here.
  if (!body.children.empty()) {
    dynamics.addRigidBody(body.body.get());
    body.inWorld = true;
  }

  // 5. Triggers of the body follow it.
  for (ColliderEntry* c : body.colliders) {
    if (c->object) {
      const btTransform placed = Place(frame, c->pose);
      c->object->setWorldTransform(placed);
      c->object->setInterpolationWorldTransform(placed);
      aabbsStale = true;
    }
  }
}

void WorldImpl::ApplyConstraints(BodyEntry& body) {
  const RigidbodyConstraints c = body.rigidbody->mConstraints;
  auto factor = [c](RigidbodyConstraints flag) {
    return HasConstraint(c, flag) ? btScalar(0) : btScalar(1);
  };
  body.body->setLinearFactor(btVector3(factor(RigidbodyConstraints::FreezePositionX),
                                       factor(RigidbodyConstraints::FreezePositionY),
                                       factor(RigidbodyConstraints::FreezePositionZ)));
  body.body->setAngularFactor(btVector3(factor(RigidbodyConstraints::FreezeRotationX),
                                        factor(RigidbodyConstraints::FreezeRotationY),
                                        factor(RigidbodyConstraints::FreezeRotationZ)));
}

void WorldImpl::TeleportBody(BodyEntry& body, Vector3 position, Quaternion rotation) {
  const btTransform frame = ToBt(position, rotation);
  const btTransform pose = Place(frame, body.offset);
  body.body->setWorldTransform(pose);
  body.body->setInterpolationWorldTransform(pose);
  body.body->updateInertiaTensor();
  aabbsStale = true;
  WakeBody(body);
  body.syncedPosition = position;
  body.syncedRotation = rotation;
  for (ColliderEntry* c : body.colliders) {
    if (c->object) {
      const btTransform placed = Place(frame, c->pose);
      c->object->setWorldTransform(placed);
      c->object->setInterpolationWorldTransform(placed);
      aabbsStale = true;
    }
  }
}

void WorldImpl::WakeBody(BodyEntry& body) {
  if (!IsKinematic(body)) {
    body.body->activate(true);
  }
}

void WorldImpl::RemoveFromWorld(BodyEntry& body) {
  if (body.inWorld) {
    dynamics.removeRigidBody(body.body.get());
    body.inWorld = false;
  }
}

void WorldImpl::ReAdd(btCollisionObject* object) {
  if (btRigidBody* rigid = btRigidBody::upcast(object)) {
    dynamics.removeRigidBody(rigid);
    dynamics.addRigidBody(rigid);
  } else {
    dynamics.removeCollisionObject(object);
    dynamics.addCollisionObject(object);
  }
}

// ---------------------------------------------------------------------------
// The step

void WorldImpl::Step(float dt) {
  if (inStep) {
    Log::Error("PhysicsWorld::Step: called from inside a physics step; ignored");
    return;
  }
  if (!(dt > 0.0f) || !std::isfinite(dt)) {
    return;
  }
  inStep = true;

  // 1. Edits made since the last step reach the simulation.
  RefilterIfMatrixChanged();
  RefreshOwnersAndLayers();
  for (auto& body : bodies) {
    SyncBodyIn(*body, dt);
  }
  for (auto& entry : colliders) {
    SyncStandaloneIn(*entry);
  }
  FlushRetired();

  // 2. One Bullet step of exactly dt.
  dynamics.stepSimulation(dt, 0, dt);
  for (auto& body : bodies) {
    if (!body->inWorld) {
      IntegrateOutsideWorld(*body, dt);
    }
  }
  ++stepCount;

  // 3. Transforms follow the bodies; inputs were used up.
  SyncOut();
  aabbsStale = true;  // bodies moved since Bullet's own AABB pass

  // 4. Callbacks.
  CollectPoints();
  UpdatePairs();
  std::vector<PhysicsEvent> exits;
  exits.swap(pendingExits);
  DeliverEvents(exits);
  DeliverEvents(events);
  inStep = false;
}

void WorldImpl::SyncTransforms() {
  RefilterIfMatrixChanged();
  RefreshOwnersAndLayers();
  for (auto& body : bodies) {
    SyncBodyIn(*body, 0.0f);
  }
  for (auto& entry : colliders) {
    SyncStandaloneIn(*entry);
  }
  FlushRetired();
}

void WorldImpl::RefilterIfMatrixChanged() {
  if (matrixGeneration == LayerMatrixGeneration()) {
    return;
  }
  matrixGeneration = LayerMatrixGeneration();
  for (auto& body : bodies) {
    if (body->inWorld) {
      ReAdd(body->body.get());
    }
  }
  for (auto& entry : colliders) {
    if (entry->object) {
      ReAdd(entry->object.get());
    }
  }
}

// Parent changes move a collider to another body; layer changes refilter it.
void WorldImpl::RefreshOwnersAndLayers() {
  for (auto& owned : colliders) {
    ColliderEntry& entry = *owned;
    Transform* parent = entry.collider->GetTransform()->Parent();
    if (parent != entry.parent) {
      entry.parent = parent;
      if (BodyEntry* owner = FindOwner(*entry.collider); owner != entry.body) {
        Rehome(entry, owner);
      }
    }
    const int layer = ClampLayer(entry.collider->GetGameObject()->Layer());
    if (layer == entry.layer) {
      continue;
    }
    entry.layer = layer;
    if (entry.object) {
      ReAdd(entry.object.get());
    } else if (entry.body) {
      entry.body->layerBits = 0;
      for (const ColliderEntry* c : entry.body->children) {
        entry.body->layerBits |= 1u << c->layer;
      }
      if (entry.body->inWorld) {
        ReAdd(entry.body->body.get());
      }
    }
  }
}

bool WorldImpl::AttachedShapesChanged(BodyEntry& body) {
  const Transform* own = body.rigidbody->GetTransform();
  for (const ColliderEntry* c : body.colliders) {
    if (c->trigger) {
      continue;
    }
    const Transform* t = c->collider->GetTransform();
    const Vector3 scale = t == own ? body.scale : t->LossyScale();
    if (!SameBits(scale, c->scale) || !(RelativePose(*c) == c->pose)) {
      return true;
    }
  }
  return false;
}

void WorldImpl::SyncBodyIn(BodyEntry& body, float dt) {
  Rigidbody& rb = *body.rigidbody;
  const Transform* t = rb.GetTransform();

  // 1. Shape edits below the body (scale, child poses).
  const Vector3 scale = t->LossyScale();
  const bool scaled = !SameBits(scale, body.scale);
  body.scale = scale;
  if (scaled || AttachedShapesChanged(body)) {
    RebuildBody(body);
  }

  // 2. A Transform edit teleports.
  const Vector3 p = t->Position();
  const Quaternion q = t->Rotation();
  if (!SameBits(p, body.syncedPosition) || !SameBits(q, body.syncedRotation)) {
    if (IsFinite(p) && IsFinite(q)) {
      TeleportBody(body, p, q);
    } else {
      body.syncedPosition = p;
      body.syncedRotation = q;
      Log::Error("Rigidbody '" + rb.GetGameObject()->Name() +
                 "': non-finite Transform pose ignored");
    }
  }

  // 3. Targets and velocities for the coming step.
  body.moved = false;
  if (dt > 0.0f) {
    ApplyMoveTargets(body, dt);
    IntegrateVelocities(body, dt);
  }
  body.frame = BodyFrame(body);
}

void WorldImpl::ApplyMoveTargets(BodyEntry& body, float dt) {
  Rigidbody& rb = *body.rigidbody;
  const bool kinematic = IsKinematic(body);
  body.preStepVelocity = kinematic ? Vector3::Zero() : body.preStepVelocity;
  if (!rb.mHasMovePosition && !rb.mHasMoveRotation) {
    if (kinematic && !body.inWorld) {
      body.body->setLinearVelocity(btVector3(0, 0, 0));
      body.body->setAngularVelocity(btVector3(0, 0, 0));
    }
    return;
  }
  const btTransform current = BodyFrame(body);
  const Vector3 p = rb.mHasMovePosition ? rb.mMovePosition : FromBt(current.getOrigin());
  const Quaternion q =
      rb.mHasMoveRotation ? rb.mMoveRotation.Normalized() : FromBt(current.getRotation());
  rb.mHasMovePosition = false;
  rb.mHasMoveRotation = false;
  if (!kinematic) {
    TeleportBody(body, p, q);
    return;
  }
  // Bullet derives the kinematic velocity from the previous pose, so the
  // body sweeps to the target during the step and pushes what it meets.
  const btTransform target = Place(ToBt(p, q), body.offset);
  body.preStepVelocity =
      FromBt(target.getOrigin() - body.body->getWorldTransform().getOrigin()) * (1.0f / dt);
  if (!body.inWorld) {
    // What Bullet's kinematic update would do: velocities from the sweep.
    btVector3 linear;
    btVector3 angular;
    btTransformUtil::calculateVelocity(body.body->getWorldTransform(), target, dt, linear, angular);
    body.body->setLinearVelocity(linear);
    body.body->setAngularVelocity(angular);
    body.body->setInterpolationWorldTransform(target);
  }
  body.body->setWorldTransform(target);
  body.moved = true;
  body.syncedPosition = p;
  body.syncedRotation = q;
}

void WorldImpl::IntegrateVelocities(BodyEntry& body, float dt) {
  Rigidbody& rb = *body.rigidbody;
  Rigidbody::Inputs& in = rb.mInputs;
  btRigidBody& b = *body.body;
  if (IsKinematic(body)) {
    in = {};
    body.active = true;
    return;
  }
  if (in.any) {
    b.activate(true);
  }
  body.active = b.isActive();
  if (!body.active) {
    in = {};
    body.preStepVelocity = Vector3::Zero();
    return;
  }

  const btScalar inv_mass = 1.0f / rb.mMass;
  const btVector3 gravity_term = rb.mUseGravity ? ToBt(gravity) : btVector3(0, 0, 0);
  btVector3 v = b.getLinearVelocity();
  v += (ToBt(in.force) * inv_mass + ToBt(in.acceleration) + gravity_term) * dt +
       ToBt(in.impulse) * inv_mass + ToBt(in.velocity_change);
  v *= 1.0f / (1.0f + rb.mDrag * dt);
  v *= b.getLinearFactor();

  btVector3 w = b.getAngularVelocity();
  w += b.getInvInertiaTensorWorld() * (ToBt(in.torque) * dt + ToBt(in.angular_impulse)) +
       ToBt(in.angular_acceleration) * dt + ToBt(in.angular_velocity_change);
  w *= 1.0f / (1.0f + rb.mAngularDrag * dt);
  w *= b.getAngularFactor();
  const btScalar speed = w.length();
  if (speed > rb.mMaxAngularVelocity) {
    w *= rb.mMaxAngularVelocity / speed;
  }

  b.setLinearVelocity(v);
  b.setAngularVelocity(w);
  body.preStepVelocity = FromBt(v);
  in = {};
}

// Bullet's own integration of a free body, for bodies kept out of its world.
void WorldImpl::IntegrateOutsideWorld(BodyEntry& body, float dt) {
  btRigidBody& b = *body.body;
  if (IsKinematic(body) || !b.isActive()) {
    return;
  }
  btTransform next;
  btTransformUtil::integrateTransform(b.getWorldTransform(), b.getLinearVelocity(),
                                      b.getAngularVelocity(), dt, next);
  b.setCenterOfMassTransform(next);
  b.updateDeactivation(dt);
  if (b.wantsSleeping()) {
    b.setActivationState(ISLAND_SLEEPING);
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
  }
}

void WorldImpl::SyncStandaloneIn(ColliderEntry& entry) {
  if (!entry.object) {
    return;
  }
  const Transform* t = entry.collider->GetTransform();
  const Transform* own = entry.body ? entry.body->rigidbody->GetTransform() : nullptr;
  const Vector3 scale = t == own ? entry.body->scale : t->LossyScale();
  if (!SameBits(scale, entry.scale)) {
    RebuildCollider(entry);
    return;
  }
  btTransform pose;
  if (entry.body) {
    entry.pose = RelativePose(entry);
    pose = Place(entry.body->frame, entry.pose);
  } else {
    pose = StaticPose(*entry.collider);
  }
  if (!(pose == entry.object->getWorldTransform())) {
    entry.object->setWorldTransform(pose);
    entry.object->setInterpolationWorldTransform(pose);
    aabbsStale = true;
  }
}

void WorldImpl::SyncOut() {
  for (auto& owned : bodies) {
    BodyEntry& body = *owned;
    Rigidbody& rb = *body.rigidbody;
    const bool kinematic = IsKinematic(body);
    if (kinematic ? !body.moved : !(body.active || body.body->isActive())) {
      continue;
    }
    Transform* t = rb.GetTransform();
    if (kinematic) {
      t->SetPositionAndRotation(body.syncedPosition, body.syncedRotation);
    } else {
      const btTransform frame = BodyFrame(body);
      t->SetPositionAndRotation(FromBt(frame.getOrigin()), FromBt(frame.getRotation()));
    }
    // Cache what the Transform reports, so only later edits count as teleports.
    body.syncedPosition = t->Position();
    body.syncedRotation = t->Rotation();
    body.frame = BodyFrame(body);
    for (ColliderEntry* c : body.colliders) {
      if (c->object) {
        const btTransform placed = Place(body.frame, c->pose);
        c->object->setWorldTransform(placed);
        c->object->setInterpolationWorldTransform(placed);
        aabbsStale = true;
      }
    }
  }
}

}  // namespace detail
}  // namespace Engine
