#pragma once

#include <cstdint>

namespace Engine {

// The engine clock. Scaled game time advances by the frame time times the
// time scale; unscaled time by the frame time; real time by the wall clock
// (or by the frame time when the loop runs on a fixed frame time, so that
// headless runs and tests are deterministic). Inside a fixed step, `Time()`
// and `DeltaTime()` report the fixed-step clock.
class Time {
 public:
  static float time();
  static float deltaTime();
  static float unscaledTime();
  static float unscaledDeltaTime();
  static float fixedTime();
  static float fixedDeltaTime();
  static float realtimeSinceStartup();
  static float timeScale();
  static void SetTimeScale(float scale);
  static int64_t frameCount();
  static bool inFixedTimeStep();

  // Upper bound of scaled time one frame may feed into fixed steps.
  static float maximumDeltaTime();

  // Used by the frame loop and by tests.
  static void Reset();
  static void BeginFrame(double real_delta, double real_now);
  static bool BeginFixedStep();  // false when no step is due
  static void EndFixedStep();
  static void SetRealtime(double now);
};

}  // namespace Engine
