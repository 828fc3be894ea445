#pragma once

#include <array>

#include "engine/core/component.h"

namespace App {

// Layered game-time scaling: a set layer masks every lower one; releasing a
// layer falls back to the highest lower layer still set.
class TimeScale : public Engine::Behaviour {
 public:
  enum class Type : int {
    HitStop = 0,
    Tutorial = 1,
    Scene = 2,
    DebugSpeed = 3,
    Command = 4,
    Max = 5
  };

  TimeScale();

  void Set(Type type, float time_scale);
  void Reset(Type type);
  void Clear();
  float Value() const;
  float Get(Type type) const { return mTimeScales[static_cast<int>(type)]; }

 private:
  // The highest set type above `type`, or Max when none.
  Type HigherSet(Type type) const;

  std::array<float, static_cast<int>(Type::Max)> mTimeScales;
};

}  // namespace App
