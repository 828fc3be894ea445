// The fixed step: edits in, one Bullet step, poses out, callbacks.

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/physics_internal.h"

namespace Engine::detail {

// Runs one fixed step. inStep stays set until the last callback has returned, so a Step call made
// from a physics callback is refused instead of changing the lists being walked.
void WorldImpl::Step(float dt) {
  if (inStep) {
    Log::Error("PhysicsWorld::Step: called from inside a physics step; ignored");
    return;
  }
  // The negated comparison also rejects NaN; a zero or negative dt does nothing.
  if (!(dt > 0.0f) || !std::isfinite(dt)) {
    return;
  }
  inStep = true;

  // 1. Edits made since the last step reach the simulation.
  RefilterIfMatrixChanged();
  // Owners come first, because moving a collider changes the lists the body sync walks. Bodies
  // come before standalone objects, whose sync reads the scale and frame that SyncBodyIn stores.
  RefreshOwnersAndLayers();
  for (auto& body : bodies) {
    SyncBodyIn(*body, dt);
  }
  for (auto& entry : colliders) {
    SyncStandaloneIn(*entry);
  }
  FlushRetired();

  // 2. One Bullet step of exactly dt; fast bodies are then swept along their path.
  dynamics.stepSimulation(dt, 0, dt);
  // Bodies without solid colliders are not in Bullet's world, so stepSimulation leaves them where
  // they are and they are integrated by hand.
  for (auto& body : bodies) {
    if (body->inWorld) {
      SweepFastBody(*body);
    } else {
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
  // Swapping moves the pending exits out of reach: one added during a callback goes to the other
  // vector, not the one being iterated, and waits for the next step. Older exits are delivered
  // before this step's events.
  exitsNow.swap(pendingExits);
  DeliverEvents(exitsNow);
  exitsNow.clear();
  DeliverEvents(events);
  inStep = false;
}

// Brings Transform edits into Bullet without advancing time. The dt of 0 makes SyncBodyIn skip
// move targets and inputs, so they are still there for the next Step.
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

// Bullet consults the pair filter when a pair forms, so pairs it already holds would keep
// following the old layer matrix. Re-adding the objects makes them pair anew; the generation
// counter keeps this off the steps without an edit.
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
    // The new parent is stored even when the owner turns out the same, so the search isn't
    // repeated on the next step.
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
      // Rebuilt from all children because another child may still use the old layer. With two
      // children on layer 2 the bits are 4; when one moves to layer 5 they become 4 | 32 = 36.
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

// Tells whether the compound no longer matches the Transforms. Triggers are skipped because
// SyncStandaloneIn follows them. For a collider on the rigidbody's own Transform body.scale is
// used, so the caller must update that first.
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
  // SyncOut caches the pose it wrote, so a difference here means someone else edited the
  // Transform, not that the body moved.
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

  // 3. Targets and velocities for the coming step, and where its sweep starts.
  body.moved = false;
  if (dt > 0.0f) {
    ApplyMoveTargets(body, dt);
    IntegrateVelocities(body, dt);
    BeginSweep(body);
  }
  // Taken last, after any teleport or move target, because triggers of the body are placed
  // relative to this frame.
  body.frame = BodyFrame(body);
}

// Uses up the MovePosition and MoveRotation targets. A target given for only one of the two takes
// the other from the current frame. Dynamic bodies jump there; kinematic ones travel there during
// the step.
void WorldImpl::ApplyMoveTargets(BodyEntry& body, float dt) {
  Rigidbody& rb = *body.rigidbody;
  const bool kinematic = IsKinematic(body);
  body.preStepVelocity = kinematic ? Vector3::Zero() : body.preStepVelocity;
  if (!rb.mHasMovePosition && !rb.mHasMoveRotation) {
    // Without a new target the velocity of the last move must end. Bullet does this only for
    // kinematic bodies in its world.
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
  // The velocity that covers the way in one step: 0.1 m in 0.02 s gives 5 m/s.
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
  // Keeps the target itself, so SyncOut writes exactly this pose and not one that went through the
  // centre-of-mass offset and back.
  body.syncedPosition = p;
  body.syncedRotation = q;
}

// Turns the gathered inputs into velocities before Bullet's step, then clears them so that each
// acts once. Kinematic and sleeping bodies discard theirs, but any input wakes a sleeping dynamic
// body first.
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
  // Remembered because a body can fall asleep during the step, and SyncOut still has to write its
  // final pose.
  body.active = b.isActive();
  if (!body.active) {
    in = {};
    body.preStepVelocity = Vector3::Zero();
    return;
  }

  const btScalar inv_mass = 1.0f / rb.mMass;
  const btVector3 gravity_term = rb.mUseGravity ? ToBt(gravity) : btVector3(0, 0, 0);
  btVector3 v = b.getLinearVelocity();
  // Forces and accelerations act over dt, impulses and velocity changes at once. With mass 2 and
  // dt 0.02, a force of 10 adds 0.1 m/s and an impulse of 10 adds 5 m/s.
  v += (ToBt(in.force) * inv_mass + ToBt(in.acceleration) + gravity_term) * dt +
       ToBt(in.impulse) * inv_mass + ToBt(in.velocity_change);
  // This form of damping never reverses the velocity: a drag of 50 at dt 0.02 halves it, and
  // larger values only bring it closer to zero.
  v *= 1.0f / (1.0f + rb.mDrag * dt);
  v *= b.getLinearFactor();

  btVector3 w = b.getAngularVelocity();
  // Torque and angular impulse go through the inverse inertia; the acceleration and
  // velocity-change inputs ignore mass and are added directly.
  w += b.getInvInertiaTensorWorld() * (ToBt(in.torque) * dt + ToBt(in.angular_impulse)) +
       ToBt(in.angular_acceleration) * dt + ToBt(in.angular_velocity_change);
  w *= 1.0f / (1.0f + rb.mAngularDrag * dt);
  w *= b.getAngularFactor();
  const btScalar speed = w.length();
  // Scales the whole vector, so the axis is kept: a speed of 14 with a limit of 7 is halved.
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
  // Bullet puts bodies to sleep only inside its world, so it is done here. Clearing the velocities
  // keeps the body from resuming its old motion when woken.
  if (b.wantsSleeping()) {
    b.setActivationState(ISLAND_SLEEPING);
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
  }
}

void WorldImpl::SyncStandaloneIn(ColliderEntry& entry) {
  // Solid colliders of a body have no object; their changes are handled by rebuilding the
  // compound.
  if (!entry.object) {
    return;
  }
  const Transform* t = entry.collider->GetTransform();
  const Transform* own = entry.body ? entry.body->rigidbody->GetTransform() : nullptr;
  // For a static collider `own` is null and never equals t, so entry.body is not dereferenced.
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
  // Unchanged objects are left alone, so a scene at rest doesn't mark the broadphase bounds as
  // stale.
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
    // A kinematic body is written back only after a move target. A dynamic one is written if it
    // was awake at either end of the step, which includes the step in which it falls asleep.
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
    // Triggers aren't part of the compound, so Bullet doesn't carry them along; they are moved to
    // the body's new frame here.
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

}  // namespace Engine::detail
