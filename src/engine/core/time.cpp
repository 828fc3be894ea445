/*
 * Keeps one process-wide clock that the frame loop advances and the getters read. BeginFrame moves
 * frame time forward; repeating BeginFixedStep and EndFixedStep until no step is due then lets
 * fixed time catch up in steps of 0.02 s. Between those two calls, time() and deltaTime() answer
 * from the fixed clock.
 */
#include "engine/core/time.h"

#include <algorithm>

namespace Engine {
namespace {

// Times are kept in double so that long runs do not drift; they are
// reported as float like every other game value.
struct Clock {
  double time = 0;
  double delta = 0;
  double unscaled_time = 0;
  double unscaled_delta = 0;
  double fixed_time = 0;
  double realtime = 0;
  float scale = 1;
  int64_t frame = 0;
  bool in_fixed = false;
};

Clock gClock;
constexpr float kFixedDelta = 0.02f;
constexpr double kFixedStep = 0.02;
constexpr float kMaxDelta = 1.0f / 3.0f;

}  // namespace

float Time::time() {
  return static_cast<float>(gClock.in_fixed ? gClock.fixed_time : gClock.time);
}
float Time::deltaTime() {
  return gClock.in_fixed ? kFixedDelta : static_cast<float>(gClock.delta);
}
float Time::unscaledTime() {
  return static_cast<float>(gClock.unscaled_time);
}
float Time::unscaledDeltaTime() {
  return static_cast<float>(gClock.unscaled_delta);
}
float Time::fixedTime() {
  return static_cast<float>(gClock.fixed_time);
}
float Time::fixedDeltaTime() {
  return kFixedDelta;
}
float Time::realtimeSinceStartup() {
  return static_cast<float>(gClock.realtime);
}
float Time::timeScale() {
  return gClock.scale;
}
void Time::SetTimeScale(float scale) {
  gClock.scale = std::max(scale, 0.0f);
}
int64_t Time::frameCount() {
  return gClock.frame;
}
bool Time::inFixedTimeStep() {
  return gClock.in_fixed;
}
float Time::maximumDeltaTime() {
  return kMaxDelta;
}

void Time::Reset() {
  gClock = Clock{};
}

void Time::BeginFrame(double real_delta, double real_now) {
  real_delta = std::max(real_delta, 0.0);
  gClock.frame++;
  gClock.unscaled_delta = real_delta;
  gClock.unscaled_time += real_delta;
  // The cap comes before the scale: a 0.5 s frame at scale 2 adds about 0.667 s of game time,
  // while unscaled time gets the full 0.5 s.
  gClock.delta = std::min(real_delta, static_cast<double>(kMaxDelta)) * gClock.scale;
  gClock.time += gClock.delta;
  gClock.realtime = real_now;
}

bool Time::BeginFixedStep() {
  // A step runs while the fixed clock is at least one step behind game time.
  constexpr double kSlack = 1e-7;
  // From zero with game time at 0.05, steps run to 0.02 and 0.04 and the third is refused. The
  // slack admits a step that rounding left a hair short.
  if (gClock.fixed_time + kFixedStep > gClock.time + kSlack) {
    return false;
  }
  gClock.fixed_time += kFixedStep;
  gClock.in_fixed = true;
  return true;
}

void Time::EndFixedStep() {
  gClock.in_fixed = false;
}

void Time::SetRealtime(double now) {
  gClock.realtime = now;
}

}  // namespace Engine
