#include "input/sensor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace App::Input {

void Sensor::Awake() {
  // No gravity, compass or gyroscope device on the desktop: nothing to
  // switch on, and the acceleration reads zero.
  mCompass = false;
  mGyro = false;
  mAcc = mGravity;
}

void Sensor::SetGravity(Engine::Vector3 gravity) {
  mGravity = gravity;
  mHasGravity = true;
}

float Sensor::DeviceRotationRad() const {
  if (!mHasGravity) {
    return 0.0f;
  }
  const Engine::Vector3 g = mGravity;
  const float rad = std::atan2(g.x, std::sqrt(g.y * g.y + g.z * g.z));
  constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
  return std::clamp(rad, -kHalfPi, kHalfPi);
}

}  // namespace App::Input
