/*
 * Checks the shortest frame time that FramePacing derives from its settings. Each table row pairs
 * one combination of settings with the highest rate the loop may reach, and one loop compares
 * MinFrameSeconds with the reciprocal of that rate, so covering another rule takes only another
 * row.
 */
#include "engine/core/frame_pacing.h"

#include <gtest/gtest.h>

namespace {

using Engine::FramePacing;

TEST(FramePacingTest, TheShortestFrameFollowsVsyncTheCapAndALoweredRate) {
  struct Case {
    const char* name;
    FramePacing pacing;
    double fps;  // the rate the loop may reach at most; 0 = unlimited
  };
  const Case cases[] = {
      {"headless keeps the target rate", {false, true, 144, 0, 60}, 60},
      {"headless with a broken target rate", {false, true, 60, 0, 0}, 1},
      {"a cap does not speed up a headless run", {false, false, 60, 240, 60}, 60},
      {"vsync holds a window to the display", {true, true, 60, 0, 60}, 60},
      {"vsync on a fast display", {true, true, 144, 0, 60}, 144},
      {"vsync on a display of unknown rate", {true, true, 0, 0, 60}, 60},
      {"no vsync and no cap is unlimited", {true, false, 60, 0, 60}, 0},
      {"a cap without vsync", {true, false, 60, 90, 60}, 90},
      {"a cap below the display", {true, true, 144, 30, 60}, 30},
      {"a cap above the display changes nothing", {true, true, 60, 240, 60}, 60},
      {"the debug 30 fps switch", {true, false, 60, 0, 30}, 30},
      {"a raised target rate does not lift vsync", {true, true, 60, 0, 120}, 60},
  };
  for (const Case& c : cases) {
    const double seconds = c.pacing.MinFrameSeconds();
    // Unlimited means a duration of exactly zero and is compared apart, because 1.0 / 0 would be
    // infinity. A rate of 90 expects about 0.0111 s.
    if (c.fps == 0) {
      EXPECT_EQ(seconds, 0.0) << c.name;
    } else {
      EXPECT_NEAR(seconds, 1.0 / c.fps, 1e-9) << c.name;
    }
  }
}

}  // namespace
