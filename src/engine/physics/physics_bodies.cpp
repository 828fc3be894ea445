// Registration of bodies and colliders, compound and mass properties.

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/physics_internal.h"

namespace Engine::detail {

// Registration is per world: a collider without an entry, or with one in another world, gives null
// here.
ColliderEntry* WorldImpl::FindEntry(const Collider& collider) const {
  return collider.mEntry && collider.mEntry->world == this ? collider.mEntry : nullptr;
}

// Walks up from the collider's own object and returns the first Rigidbody registered in this
// world, so the nearest one wins. A Rigidbody without an entry here is passed over and the walk
// goes on to the parents; AddBody and RemoveBody set or clear mEntry before they ask for this
// reason. Null means the collider is static.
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
  // The old shape is retired, not freed, because a compound may still point at it until its body
  // is rebuilt. The callers therefore run FlushRetired after RebuildBody.
  retired.push_back(std::move(entry.build));
  entry.scale = entry.collider->GetTransform()->LossyScale();
  entry.build = entry.collider->BuildShape(entry.scale, entry.convexOnly);
  if (entry.build.shape) {
    entry.build.shape->setUserPointer(&entry);
  }
}

// Gives a collider a Bullet object of its own: a static one if it has no body, a kinematic one if
// it is a body's trigger. Without a shape nothing is created, and the entry stays registered but
// meets nothing.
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
    // While AddBody moves colliders over, the new entry has no Bullet body yet, so the frame comes
    // from the Rigidbody. RebuildBody places the trigger again afterwards.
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

// Expects entry.build to be up to date. For a solid collider with a body this just records the
// membership; the shape reaches the compound when the caller runs RebuildBody.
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

// Leaves the body's compound and children list as they were, still pointing at this entry and its
// shape. After detaching a solid collider the body must be rebuilt or destroyed before those
// pointers die.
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
  // The owner is looked up before the shape is built, because it decides convexOnly, one of the
  // inputs of BuildShape.
  entry.convexOnly = body != nullptr;
  BuildShape(entry);
  AttachCollider(entry, body);
  if (body && !entry.trigger) {
    RebuildBody(*body);
  }
  FlushRetired();
}

void WorldImpl::RemoveCollider(ColliderEntry& entry) {
  // Touching pairs hold raw pointers to the entry, so they are ended first, while it can still be
  // read.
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
  // The compound changes if the collider was solid or is solid now: solid to trigger must drop a
  // child, trigger to solid must add one. Trigger to trigger replaces just its own object.
  if (body && (was_solid || !entry.trigger)) {
    RebuildBody(*body);
  }
  FlushRetired();
}

// Moves a registered collider to another body, or to none. The shape is built anew because
// convexOnly may change, and the old body is rebuilt because its compound still points at the
// retired shape. Nothing is flushed here, so that shape stays held until a later FlushRetired.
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
  // Must precede the loop below: FindOwner recognises a body by its mEntry, and without it no
  // collider would resolve to this one.
  rb.mEntry = &body;
  bodies.push_back(std::move(owned));

  // Colliders below that now belong to this body move over.
  for (Collider* c : rb.GetGameObject()->GetComponentsInChildren<Collider>()) {
    ColliderEntry* entry = FindEntry(*c);
    // Static colliders and those of a body further up move over. Colliders below a nested
    // registered Rigidbody keep it, since FindOwner returns the nearest.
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
  // Saved so that a later AddBody of the same Rigidbody starts from these velocities; RebuildBody
  // reads the two fields when no Bullet body exists yet.
  rb.mVelocity = FromBt(body.body->getLinearVelocity());
  rb.mAngularVelocity = FromBt(body.body->getAngularVelocity());
  // A copy, because DetachCollider erases from body.colliders during the loop, and the list is
  // needed again to find the new owners.
  const std::vector<ColliderEntry*> attached = body.colliders;
  for (ColliderEntry* c : attached) {
    DetachCollider(*c);
  }
  RemoveFromWorld(body);
  rb.mEntry = nullptr;

  auto it = std::find_if(bodies.begin(), bodies.end(),
                         [&body](const auto& b) { return b.get() == &body; });
  // Keeps the entry alive past the erase. The Bullet body is then destroyed before the compound it
  // points at.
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
    // Lists a new owner once, so a body that inherits five solid colliders is rebuilt once, not
    // five times.
    if (owner && !c->trigger && std::find(rebuild.begin(), rebuild.end(), owner) == rebuild.end()) {
      rebuild.push_back(owner);
    }
  }
  for (BodyEntry* owner : rebuild) {
    RebuildBody(*owner);
  }
  FlushRetired();
}

// Derives the centre-of-mass frame and the moments from body.children. poses must run parallel to
// that list, as CollectSolidChildren leaves them.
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
    // A mass of 6 over volumes 1 and 2 gives shares of 2 and 4.
    masses[i] = total_volume > 1e-12f ? mass * body.children[i]->build.volume / total_volume
                                      : mass / static_cast<btScalar>(n);
  }

  // 2. Centre of mass.
  btVector3 com(0, 0, 0);
  if (!rb.mAutoCenterOfMass) {
    com = ToBt(rb.mCenterOfMass);
  } else if (n > 0) {
    for (size_t i = 0; i < n; ++i) {
      // A child's centre is taken to be its pose origin. With 2 kg at x = 0 and 4 kg at x = 3 the
      // sum is 12, and 12 / 6 puts the centre at x = 2.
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
    // The parallel axis term for unit mass. In the same example the offsets are x = -2 and x = 1,
    // which add 2 * 4 + 4 * 1 = 12 to the y and z moments and nothing to x.
    const btMatrix3x3 shift(o2 - o.x() * o.x(), -o.x() * o.y(), -o.x() * o.z(),  //
                            -o.y() * o.x(), o2 - o.y() * o.y(), -o.y() * o.z(),  //
                            -o.z() * o.x(), -o.z() * o.y(), o2 - o.z() * o.z());
    for (int row = 0; row < 3; ++row) {
      tensor[row] += own[row] + shift[row] * masses[i];
    }
  }
  if (n == 0) {
    // With no children the sum above is zero, so the body gets equal moments about the three axes,
    // 1.0 for a mass of 10.
    tensor.setValue(0.1f * mass, 0, 0, 0, 0.1f * mass, 0, 0, 0, 0.1f * mass);
  }

  // 4. Principal axes, unless given.
  btMatrix3x3 axes = btMatrix3x3::getIdentity();
  btMatrix3x3 diagonal = tensor;
  if (rb.mAutoInertiaRotation) {
    diagonal.diagonalize(axes, btScalar(1e-5), 20);
  } else {
    axes.setRotation(ToBt(rb.mInertiaRotation.Normalized()));
    // Given axes need not be the principal ones. Off-diagonal terms that remain are dropped,
    // because Bullet takes three moments and no full tensor.
    diagonal = axes.transpose() * tensor * axes;
  }
  btVector3 moments(diagonal[0][0], diagonal[1][1], diagonal[2][2]);
  if (!rb.mAutoInertia) {
    moments = ToBt(rb.mInertiaTensor);
  }
  const btScalar floor = 1e-7f;
  // Bullet reads a zero moment as an axis that cannot turn. The floor prevents that, for given
  // tensors too.
  moments.setValue(std::max(moments.x(), floor), std::max(moments.y(), floor),
                   std::max(moments.z(), floor));
  body.offset = btTransform(axes, com);
  body.offsetInverse = body.offset.inverse();
  body.localInertia = moments;
}

// Replaces the compound and the Bullet body with new ones made from the current colliders. The
// pose is carried over in the Rigidbody's frame and not in that of the centre of mass, because the
// centre can move when the children change.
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

  // 2. Solid children and the mass properties they give.
  std::vector<btTransform> poses;
  CollectSolidChildren(body, poses);
  ComputeMassProperties(body, poses);

  // 3. The compound, in the frame of the centre of mass.
  auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(poses.size()));
  for (size_t i = 0; i < poses.size(); ++i) {
    compound->addChildShape(body.offsetInverse * poses[i], body.children[i]->build.shape.get());
  }

  // 4. The body. One without solid colliders meets nothing: it stays out of
  // Bullet's world (its triggers are objects of their own) and is moved here.
  body.body = CreateBulletBody(body, *compound, Place(frame, body.offset), velocity, angular);
  // Comes after the assignment to body.body, which destroyed the old Bullet body while the
  // compound it pointed at was still alive.
  body.compound = std::move(compound);
  ChooseSweepSphere(body);
  ApplyConstraints(body);
  if (!body.children.empty()) {
    dynamics.addRigidBody(body.body.get());
    body.inWorld = true;
  }

  // 5. Triggers of the body follow it.
  PlaceTriggers(body, frame);
}

void WorldImpl::CollectSolidChildren(BodyEntry& body, std::vector<btTransform>& poses) {
  body.scale = body.rigidbody->GetTransform()->LossyScale();
  body.children.clear();
  body.layerBits = 0;
  for (ColliderEntry* c : body.colliders) {
    // Done before the trigger test, because PlaceTriggers needs fresh relative poses for the
    // triggers.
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
      // Layers 0 and 3 together give 1 | 8 = 9. The shift needs a layer within 0..31.
      body.layerBits |= 1u << c->layer;
    }
  }
}

std::unique_ptr<btRigidBody> WorldImpl::CreateBulletBody(BodyEntry& body, btCompoundShape& compound,
                                                         const btTransform& pose,
                                                         const btVector3& velocity,
                                                         const btVector3& angular) {
  const Rigidbody& rb = *body.rigidbody;
  const bool kinematic = rb.mIsKinematic;
  // Mass 0 makes Bullet flag the body as static, which is why the kinematic branch below swaps
  // that flag. Bullet keeps a plain pointer to the compound, so the caller has to keep it alive.
  btRigidBody::btRigidBodyConstructionInfo info(kinematic ? 0 : rb.mMass, nullptr, &compound,
                                                kinematic ? btVector3(0, 0, 0) : body.localInertia);
  auto created = std::make_unique<btRigidBody>(info);
  created->setUserPointer(&body.tag);
  created->setFlags(BT_DISABLE_WORLD_GRAVITY);  // and no gyroscopic term, as common engines
  created->setGravity(btVector3(0, 0, 0));
  created->setDamping(0, 0);  // drag is applied with the forces
  if (kinematic) {
    created->setCollisionFlags(
        (created->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
        btCollisionObject::CF_KINEMATIC_OBJECT);
    created->setActivationState(DISABLE_DEACTIVATION);
  } else {
    // The threshold is kinetic energy per unit of mass, v * v / 2, so 0.005 gives a speed of
    // sqrt(0.01) = 0.1.
    const btScalar sleep_speed = std::sqrt(2.0f * rb.mSleepThreshold);
    created->setSleepingThresholds(sleep_speed, sleep_speed);
    created->setLinearVelocity(velocity);
    created->setAngularVelocity(angular);
  }
  created->setWorldTransform(pose);
  created->setInterpolationWorldTransform(pose);
  // The world-space inertia depends on the rotation, so it is recomputed once the pose is set.
  created->updateInertiaTensor();
  return created;
}

void WorldImpl::ApplyConstraints(BodyEntry& body) {
  const RigidbodyConstraints c = body.rigidbody->mConstraints;
  auto factor = [c](RigidbodyConstraints flag) {
    return HasConstraint(c, flag) ? btScalar(0) : btScalar(1);
  };
  // A factor of 0 cancels the response to forces and impulses along that axis: FreezePositionX
  // alone gives (0, 1, 1).
  body.body->setLinearFactor(btVector3(factor(RigidbodyConstraints::FreezePositionX),
                                       factor(RigidbodyConstraints::FreezePositionY),
                                       factor(RigidbodyConstraints::FreezePositionZ)));
  body.body->setAngularFactor(btVector3(factor(RigidbodyConstraints::FreezeRotationX),
                                        factor(RigidbodyConstraints::FreezeRotationY),
                                        factor(RigidbodyConstraints::FreezeRotationZ)));
}

// Takes the pose of the Rigidbody, while Bullet receives that of the centre of mass. The body must
// have been built; its velocities are kept.
void WorldImpl::TeleportBody(BodyEntry& body, Vector3 position, Quaternion rotation) {
  const btTransform frame = ToBt(position, rotation);
  const btTransform pose = Place(frame, body.offset);
  body.body->setWorldTransform(pose);
  // Bullet derives a kinematic body's velocity from the difference between the two transforms, so
  // moving just one would turn the jump into speed.
  body.body->setInterpolationWorldTransform(pose);
  body.body->updateInertiaTensor();
  aabbsStale = true;
  WakeBody(body);
  body.syncedPosition = position;
  body.syncedRotation = rotation;
  PlaceTriggers(body, frame);
}

void WorldImpl::WakeBody(BodyEntry& body) {
  if (!IsKinematic(body)) {
    body.body->activate(true);
  }
}

void WorldImpl::RemoveFromWorld(BodyEntry& body) {
  // A body without solid colliders was not added, and the flag also makes a repeated call
  // harmless.
  if (body.inWorld) {
    dynamics.removeRigidBody(body.body.get());
    body.inWorld = false;
  }
}

// Makes Bullet drop the object's cached overlapping pairs and find them afresh. The object must be
// in the world already.
void WorldImpl::ReAdd(btCollisionObject* object) {
  if (btRigidBody* rigid = btRigidBody::upcast(object)) {
    dynamics.removeRigidBody(rigid);
    dynamics.addRigidBody(rigid);
  } else {
    dynamics.removeCollisionObject(object);
    dynamics.addCollisionObject(object);
  }
}

void WorldImpl::PlaceTriggers(BodyEntry& body, const btTransform& frame) {
  for (ColliderEntry* c : body.colliders) {
    // Just triggers with a shape have an object here; solid colliders move with the compound.
    if (c->object) {
      const btTransform placed = Place(frame, c->pose);
      c->object->setWorldTransform(placed);
      c->object->setInterpolationWorldTransform(placed);
      aabbsStale = true;
    }
  }
}

}  // namespace Engine::detail
