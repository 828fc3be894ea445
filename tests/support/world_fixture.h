#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace Testing {

// A fresh world per test with a fixed frame time; the clock advances only
// through Step/StepSeconds. Log messages are captured instead of printed.
class WorldFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  void SetUp() override;
  void TearDown() override;

  void Step(int frames = 1, double frame_time = kFrame);
  // Steps whole frames until at least `seconds` of unscaled time passed.
  void StepSeconds(double seconds, double frame_time = kFrame);
  // Steps until `done` holds or `max_frames` ran; returns whether it held.
  bool StepUntil(const std::function<bool()>& done, int max_frames = 10000,
                 double frame_time = kFrame);

  bool LogContains(const std::string& text) const;
  int LogCount(Engine::LogLevel level) const;

  std::unique_ptr<Engine::World> mWorld;
  struct Logged {
    Engine::LogLevel level;
    std::string text;
  };
  std::vector<Logged> mLog;
};

}  // namespace Testing
