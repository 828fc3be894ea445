/*
 * Implements the Rigidbody component as a front for a Bullet body that exists while mEntry is set.
 * Getters read the live body when there is one and the component's own fields otherwise. Setters
 * store the value first, then either write it to the body or have the body rebuilt when mass,
 * inertia or kinematic state changes. Forces and move targets are only collected here and wait for
 * the next physics step. OnEnable creates the body, while OnDisable and the destructor remove it.
 */
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/physics_internal.h"

namespace Engine {
namespace {

// Returns false after logging, so the caller can leave its state untouched; one NaN in a body
// would spread through the solver.
bool CheckFinite(const Rigidbody& rb, Vector3 v, const char* what) {
  if (detail::IsFinite(v)) {
    return true;
  }
  Log::Error(std::string("Rigidbody '") + rb.GetGameObject()->Name() + "': non-finite " + what +
             " ignored");
  return false;
}

// Negative, NaN and infinite values all become 0, so an infinite drag means no drag rather than a
// full stop.
float NonNegative(float v) {
  return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
}

}  // namespace

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
  // The entry is already null when the component was disabled or the simulation was destroyed
  // first.
  if (mEntry) {
    mEntry->world->RemoveBody(*mEntry);
  }
}

void Rigidbody::OnEnable() {
  // Forces and move targets left from an earlier enabled period must not act on the new body.
  mInputs = {};
  mHasMovePosition = false;
  mHasMoveRotation = false;
  if (detail::WorldImpl* impl = detail::ImplFor(GetGameObject()->GetWorld())) {
    impl->AddBody(*this);
  }
}

void Rigidbody::OnDisable() {
  if (mEntry) {
    mEntry->world->RemoveBody(*mEntry);
  }
}

void Rigidbody::RebuildIfSimulated() {
  if (mEntry) {
    mEntry->world->RebuildBody(*mEntry);
  }
}

void Rigidbody::SetMass(float mass) {
  // Written as a negated comparison because NaN fails every comparison and is caught this way.
  // Infinity also ends up as the minimum mass, not as a large one.
  if (!(mass >= kMinMass) || !std::isfinite(mass)) {
    Log::Warning("Rigidbody '" + GetGameObject()->Name() + "': mass clamped to the minimum");
    mass = kMinMass;
  }
  mMass = mass;
  RebuildIfSimulated();
}

void Rigidbody::SetDrag(float drag) {
  mDrag = NonNegative(drag);
}

void Rigidbody::SetAngularDrag(float drag) {
  mAngularDrag = NonNegative(drag);
}

void Rigidbody::SetIsKinematic(bool kinematic) {
  if (mIsKinematic == kinematic) {
    return;
  }
  if (mEntry) {
    // A kinematic body reports its swept velocity; it does not keep it.
    const Vector3 v = kinematic ? Velocity() : Vector3::Zero();
    const Vector3 w = kinematic ? AngularVelocity() : Vector3::Zero();
    mEntry->body->setLinearVelocity(detail::ToBt(v));
    mEntry->body->setAngularVelocity(detail::ToBt(w));
  }
  // The flag changes after the velocities are read and before the rebuild, which has to see the
  // new kind of body.
  mIsKinematic = kinematic;
  RebuildIfSimulated();
}

Vector3 Rigidbody::Velocity() const {
  return mEntry ? detail::FromBt(mEntry->body->getLinearVelocity()) : mVelocity;
}

void Rigidbody::SetVelocity(Vector3 velocity) {
  if (!CheckFinite(*this, velocity, "velocity")) {
    return;
  }
  mVelocity = velocity;
  if (mEntry) {
    // The linear factor scales each axis, so an axis with factor 0 gets no speed. The stored
    // mVelocity keeps the full request. Waking is needed because a sleeping body is not
    // integrated.
    mEntry->body->setLinearVelocity(detail::ToBt(velocity) * mEntry->body->getLinearFactor());
    mEntry->world->WakeBody(*mEntry);
  }
}

Vector3 Rigidbody::AngularVelocity() const {
  return mEntry ? detail::FromBt(mEntry->body->getAngularVelocity()) : mAngularVelocity;
}

void Rigidbody::SetAngularVelocity(Vector3 velocity) {
  if (!CheckFinite(*this, velocity, "angular velocity")) {
    return;
  }
  // Shortens the vector but keeps its axis: with a limit of 7, a spin of (0,20,0) becomes (0,7,0).
  velocity = Vector3::ClampMagnitude(velocity, mMaxAngularVelocity);
  mAngularVelocity = velocity;
  if (mEntry) {
    mEntry->body->setAngularVelocity(detail::ToBt(velocity) * mEntry->body->getAngularFactor());
    mEntry->world->WakeBody(*mEntry);
  }
}

void Rigidbody::SetMaxAngularVelocity(float max) {
  // A spin already above the new limit is not cut here; the limit is applied during the step.
  mMaxAngularVelocity = NonNegative(max);
}

void Rigidbody::SetSleepThreshold(float energy_per_mass) {
  mSleepThreshold = NonNegative(energy_per_mass);
  if (mEntry && !mIsKinematic) {
    // Kinetic energy per mass is half the speed squared, so the speed is the root of twice the
    // threshold: 0.005 gives 0.1. The same number serves as linear and angular threshold.
    const float speed = std::sqrt(2.0f * mSleepThreshold);
    mEntry->body->setSleepingThresholds(speed, speed);
  }
}

void Rigidbody::SetConstraints(RigidbodyConstraints constraints) {
  mConstraints = constraints;
  if (mEntry) {
    mEntry->world->ApplyConstraints(*mEntry);
  }
}

// The entry's offset has the centre of mass as its origin. Without a body an automatic centre has
// not been computed, so zero is returned.
Vector3 Rigidbody::CenterOfMass() const {
  if (mEntry) {
    return detail::FromBt(mEntry->offset.getOrigin());
  }
  return mAutoCenterOfMass ? Vector3::Zero() : mCenterOfMass;
}

void Rigidbody::SetCenterOfMass(Vector3 local) {
  if (!CheckFinite(*this, local, "centre of mass")) {
    return;
  }
  mCenterOfMass = local;
  // An explicit centre stays in force through later rebuilds until ResetCenterOfMass turns the
  // automatic one on again.
  mAutoCenterOfMass = false;
  RebuildIfSimulated();
}

void Rigidbody::ResetCenterOfMass() {
  mAutoCenterOfMass = true;
  RebuildIfSimulated();
}

Vector3 Rigidbody::WorldCenterOfMass() const {
  if (mEntry) {
    return detail::FromBt(mEntry->body->getWorldTransform().getOrigin());
  }
  return GetTransform()->Position() + GetTransform()->Rotation() * CenterOfMass();
}

Vector3 Rigidbody::InertiaTensor() const {
  return mEntry ? detail::FromBt(mEntry->localInertia) : mInertiaTensor;
}

void Rigidbody::SetInertiaTensor(Vector3 principal_moments) {
  if (!CheckFinite(*this, principal_moments, "inertia tensor")) {
    return;
  }
  mInertiaTensor = principal_moments;
  mAutoInertia = false;
  RebuildIfSimulated();
}

Quaternion Rigidbody::InertiaTensorRotation() const {
  // The offset's rotation holds the inertia axes, next to the centre of mass in its origin.
  return mEntry ? detail::FromBt(mEntry->offset.getRotation()) : mInertiaRotation;
}

void Rigidbody::SetInertiaTensorRotation(Quaternion rotation) {
  if (!detail::IsFinite(rotation)) {
    return;
  }
  mInertiaRotation = rotation.Normalized();
  mAutoInertiaRotation = false;
  RebuildIfSimulated();
}

void Rigidbody::ResetInertiaTensor() {
  mAutoInertia = true;
  mAutoInertiaRotation = true;
  RebuildIfSimulated();
}

Vector3 Rigidbody::Position() const {
  if (mEntry) {
    // Bullet's own origin is the centre of mass, so the pose is converted back to the Transform's
    // frame first.
    return detail::FromBt(mEntry->world->BodyFrame(*mEntry).getOrigin());
  }
  return GetTransform()->Position();
}

Quaternion Rigidbody::Rotation() const {
  if (mEntry) {
    return detail::FromBt(mEntry->world->BodyFrame(*mEntry).getRotation());
  }
  return GetTransform()->Rotation();
}

void Rigidbody::SetPosition(Vector3 position) {
  if (!CheckFinite(*this, position, "position")) {
    return;
  }
  // The Transform moves too, so the next step does not read it as a teleport back.
  Transform* t = GetTransform();
  t->SetPosition(position);
  if (mEntry) {
    mEntry->world->TeleportBody(*mEntry, t->Position(), t->Rotation());
  }
}

void Rigidbody::SetRotation(Quaternion rotation) {
  if (!detail::IsFinite(rotation)) {
    Log::Error("Rigidbody '" + GetGameObject()->Name() + "': non-finite rotation ignored");
    return;
  }
  Transform* t = GetTransform();
  t->SetRotation(rotation);
  if (mEntry) {
    mEntry->world->TeleportBody(*mEntry, t->Position(), t->Rotation());
  }
}

// Only records the target, so of several calls before a step the last one counts.
void Rigidbody::MovePosition(Vector3 position) {
  if (CheckFinite(*this, position, "MovePosition target")) {
    mMovePosition = position;
    mHasMovePosition = true;
  }
}

void Rigidbody::MoveRotation(Quaternion rotation) {
  if (!detail::IsFinite(rotation)) {
    Log::Error("Rigidbody '" + GetGameObject()->Name() + "': non-finite MoveRotation ignored");
    return;
  }
  mMoveRotation = rotation;
  mHasMoveRotation = true;
}

// Calls add up until the step. Each mode has its own sum, because mass and step length enter
// differently for each. Without a body, or on a kinematic one, the force is dropped and not kept
// for later.
void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  if (!mEntry || mIsKinematic || !CheckFinite(*this, force, "force")) {
    return;
  }
  switch (mode) {
    case ForceMode::Force:
      mInputs.force += force;
      break;
    case ForceMode::Acceleration:
      mInputs.acceleration += force;
      break;
    case ForceMode::Impulse:
      mInputs.impulse += force;
      break;
    case ForceMode::VelocityChange:
      mInputs.velocity_change += force;
      break;
  }
  mInputs.any = true;
}

void Rigidbody::AddRelativeForce(Vector3 force, ForceMode mode) {
  AddForce(Rotation() * force, mode);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  if (!mEntry || mIsKinematic || !CheckFinite(*this, torque, "torque")) {
    return;
  }
  switch (mode) {
    case ForceMode::Force:
      mInputs.torque += torque;
      break;
    case ForceMode::Acceleration:
      mInputs.angular_acceleration += torque;
      break;
    case ForceMode::Impulse:
      mInputs.angular_impulse += torque;
      break;
    case ForceMode::VelocityChange:
      mInputs.angular_velocity_change += torque;
      break;
  }
  mInputs.any = true;
}

void Rigidbody::AddRelativeTorque(Vector3 torque, ForceMode mode) {
  AddTorque(Rotation() * torque, mode);
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode) {
  // Checked before either call, so a bad position drops the force as well as the torque.
  if (!CheckFinite(*this, position, "force position")) {
    return;
  }
  AddForce(force, mode);
  // The lever arm runs from the centre of mass: a force of (0,0,10) applied 2 along x from it adds
  // a torque of (0,-20,0).
  AddTorque(Vector3::Cross(position - WorldCenterOfMass(), force), mode);
}

Vector3 Rigidbody::GetPointVelocity(Vector3 world_point) const {
  // Adds the speed due to spin: turning at (0,2,0), a point 3 along x from the centre of mass
  // gains (0,0,-6).
  return Velocity() + Vector3::Cross(AngularVelocity(), world_point - WorldCenterOfMass());
}

bool Rigidbody::IsSleeping() const {
  return mEntry && mEntry->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::Sleep() {
  if (!mEntry || mIsKinematic) {
    return;
  }
  // Pending forces are dropped too, so one queued before Sleep does not set the body moving again.
  mInputs = {};
  mEntry->body->setLinearVelocity(btVector3(0, 0, 0));
  mEntry->body->setAngularVelocity(btVector3(0, 0, 0));
  mEntry->body->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  if (mEntry) {
    mEntry->world->WakeBody(*mEntry);
  }
}

}  // namespace Engine
