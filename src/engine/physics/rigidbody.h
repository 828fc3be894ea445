#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace Engine {

namespace detail {
struct BodyEntry;
struct WorldImpl;
}  // namespace detail

// How AddForce/AddTorque read their argument. Force and Acceleration act
// over the next step (scaled by its dt); Impulse and VelocityChange act at
// once at the next step. Force and Impulse divide by the mass (by the
// inertia tensor for torques); Acceleration and VelocityChange ignore it.
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

// Freezes motion along or about world axes.
enum class RigidbodyConstraints : uint32_t {
  None = 0,
  FreezePositionX = 1u << 1,
  FreezePositionY = 1u << 2,
  FreezePositionZ = 1u << 3,
  FreezeRotationX = 1u << 4,
  FreezeRotationY = 1u << 5,
  FreezeRotationZ = 1u << 6,
  FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
  FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
  FreezeAll = FreezePosition | FreezeRotation,
};

constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasConstraint(RigidbodyConstraints set, RigidbodyConstraints flag) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) == static_cast<uint32_t>(flag);
}

// A simulated body. Its solid colliders (on its object, and on descendants
// without a Rigidbody of their own) form one compound shape.
//
// Each step a dynamic body's velocity becomes
//   v = (v + dt * (F / m + a + g) + J / m + dv) / (1 + drag * dt)
// and likewise for the angular velocity with the world inertia tensor and
// the angular drag, which is then limited to MaxAngularVelocity. Drag comes
// after the forces, so a steady force F reaches F / (m * drag).
// Gravity is off by default; the Transform is written after each step and
// an edit of the Transform between steps teleports the body (its velocity
// is kept). Kinematic bodies ignore forces and velocities; MovePosition and
// MoveRotation carry them to the target during the next step, pushing
// dynamic bodies on the way. A body whose linear and angular speed stay
// below sqrt(2 * SleepThreshold) for 2 s falls asleep (velocity zeroed)
// until something touches it, a force is added or a velocity set.
class Rigidbody final : public Behaviour {
 public:
  static constexpr float kDefaultMaxAngularVelocity = 7.0f;  // rad/s
  static constexpr float kMinMass = 1.0e-7f;

  Rigidbody();
  ~Rigidbody() override;

  float Mass() const { return mMass; }
  void SetMass(float mass);  // clamped to kMinMass
  float Drag() const { return mDrag; }
  void SetDrag(float drag);  // 1/s, not negative
  float AngularDrag() const { return mAngularDrag; }
  void SetAngularDrag(float drag);
  bool UseGravity() const { return mUseGravity; }
  void SetUseGravity(bool use) { mUseGravity = use; }
  bool IsKinematic() const { return mIsKinematic; }
  void SetIsKinematic(bool kinematic);

  // World space, m/s and rad/s; a set angular velocity is limited to
  // MaxAngularVelocity. A kinematic body reports the velocity of its last move.
  Vector3 Velocity() const;
  void SetVelocity(Vector3 velocity);
  Vector3 AngularVelocity() const;
  void SetAngularVelocity(Vector3 velocity);
  float MaxAngularVelocity() const { return mMaxAngularVelocity; }
  void SetMaxAngularVelocity(float max);
  float SleepThreshold() const { return mSleepThreshold; }
  void SetSleepThreshold(float energy_per_mass);
  RigidbodyConstraints Constraints() const { return mConstraints; }
  void SetConstraints(RigidbodyConstraints constraints);

  // Centre of mass relative to the body's Transform (rigid, world-scaled);
  // by default the volume-weighted centroid of the solid colliders.
  Vector3 CenterOfMass() const;
  void SetCenterOfMass(Vector3 local);
  void ResetCenterOfMass();
  Vector3 WorldCenterOfMass() const;
  // Principal moments (kg m^2) and the rotation of their axes relative to
  // the body; by default computed from the solid colliders, each of uniform
  // density (a body without solid colliders: 0.1 * mass on every axis).
  Vector3 InertiaTensor() const;
  void SetInertiaTensor(Vector3 principal_moments);
  Quaternion InertiaTensorRotation() const;
  void SetInertiaTensorRotation(Quaternion rotation);
  void ResetInertiaTensor();

  // Pose of the body (its Transform's world pose as the simulation has it).
  Vector3 Position() const;
  void SetPosition(Vector3 position);  // teleports now
  Quaternion Rotation() const;
  void SetRotation(Quaternion rotation);
  // Kinematic: reach the target during the next step. Dynamic: teleport at
  // the next step.
  void MovePosition(Vector3 position);
  void MoveRotation(Quaternion rotation);

  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode::Force);
  // Velocity of a world point moving with the body.
  Vector3 GetPointVelocity(Vector3 world_point) const;

  bool IsSleeping() const;
  void Sleep();
  void WakeUp();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend struct detail::WorldImpl;
  struct Inputs {
    Vector3 force;
    Vector3 acceleration;
    Vector3 impulse;
    Vector3 velocity_change;
    Vector3 torque;
    Vector3 angular_acceleration;
    Vector3 angular_impulse;
    Vector3 angular_velocity_change;
    bool any = false;
  };
  void RebuildIfSimulated();

  float mMass = 1.0f;
  float mDrag = 0.0f;
  float mAngularDrag = 0.05f;
  bool mUseGravity = false;
  bool mIsKinematic = false;
  float mMaxAngularVelocity = kDefaultMaxAngularVelocity;
  float mSleepThreshold = 0.005f;
  RigidbodyConstraints mConstraints = RigidbodyConstraints::None;
  bool mAutoCenterOfMass = true;
  Vector3 mCenterOfMass;
  bool mAutoInertia = true;
  bool mAutoInertiaRotation = true;
  Vector3 mInertiaTensor = Vector3::One();
  Quaternion mInertiaRotation;
  Vector3 mVelocity;         // kept while not simulated
  Vector3 mAngularVelocity;  // kept while not simulated
  Inputs mInputs;
  bool mHasMovePosition = false;
  bool mHasMoveRotation = false;
  Vector3 mMovePosition;
  Quaternion mMoveRotation;
  detail::BodyEntry* mEntry = nullptr;
};

}  // namespace Engine
