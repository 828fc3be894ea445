#pragma once

#include "engine/core/component.h"
#include "engine/math/vector3.h"

namespace App::Input {

// The device's gravity, compass and gyroscope. The desktop has none of
// them: HasGravity is false and the readings stay zero.
class Sensor : public Engine::Behaviour {
 public:
  Engine::Vector3 mAcc;   // acceleration read once at creation
  bool mCompass = false;  // compass switched on
  bool mGyro = false;     // gyroscope switched on

  bool HasGravity() const { return mHasGravity; }
  Engine::Vector3 Gravity() const { return mGravity; }
  // atan2(g.x, sqrt(g.y^2 + g.z^2)) clamped to [-pi/2, pi/2]; 0 without a
  // sensor.
  float DeviceRotationRad() const;
  // For platforms (and tests) that deliver a gravity reading.
  void SetGravity(Engine::Vector3 gravity);

 protected:
  void Awake() override;

 private:
  Engine::Vector3 mGravity;
  bool mHasGravity = false;
};

}  // namespace App::Input
