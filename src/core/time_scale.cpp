/*
 * Keeps one scale per layer and passes the highest set one to the engine clock. Set and Reset
 * record the change in their own layer first, then leave the clock alone if a higher layer is set.
 */
#include "core/time_scale.h"

#include <string>

#include "core/util.h"
#include "engine/core/time.h"

namespace App {
namespace {

const char* TypeLabel(TimeScale::Type type) {
  static const char* kNames[] = {"HitStop", "Tutorial", "Scene", "DebugSpeed", "Command", "Max"};
  return kNames[static_cast<int>(type)];
}

}  // namespace

TimeScale::TimeScale() {
  Clear();
}

TimeScale::Type TimeScale::HigherSet(Type type) const {
  for (int i = static_cast<int>(Type::Max) - 1; i > static_cast<int>(type); --i) {
    if (mTimeScales[i] >= 0) {
      return static_cast<Type>(i);
    }
  }
  return Type::Max;
}

void TimeScale::Set(Type type, float time_scale) {
  // Negative values mark a free layer, so a request below 0 becomes 0, which is a set layer that
  // stops time.
  if (time_scale < 0) {
    time_scale = 0;
  }
  mTimeScales[static_cast<int>(type)] = time_scale;
  if (Type higher = HigherSet(type); higher != Type::Max) {
    APP_TRACE(std::string("already set by ") + TypeLabel(higher) + "  type:" + TypeLabel(type) +
              " is ignored.");
    return;
  }
  Engine::Time::SetTimeScale(time_scale);
}

void TimeScale::Reset(Type type) {
  mTimeScales[static_cast<int>(type)] = -1;
  if (Type higher = HigherSet(type); higher != Type::Max) {
    APP_TRACE(std::string("already set by ") + TypeLabel(higher) + "  type:" + TypeLabel(type) +
              " is ignored.");
    return;
  }
  // With HitStop at 0.1 and Scene at 0, releasing Scene brings 0.1 back; with no lower layer set
  // the scale returns to 1.
  for (int i = static_cast<int>(type) - 1; i >= 0; --i) {
    if (mTimeScales[i] >= 0) {
      Engine::Time::SetTimeScale(mTimeScales[i]);
      return;
    }
  }
  Engine::Time::SetTimeScale(1);
}

void TimeScale::Clear() {
  mTimeScales.fill(-1);
  Engine::Time::SetTimeScale(1);
}

float TimeScale::Value() const {
  return Engine::Time::timeScale();
}

}  // namespace App
