#include "mission/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Engine::Vector2;
using Engine::Vector3;
using Game::Autopilot;

struct SteerCase {
  const char* name;
  Vector3 forward;
  Vector3 target;  // the ship sits at the origin
  Vector3 cam_right;
  int turn;   // expected sign of the stick's x
  int climb;  // expected sign of the stick's y
};

TEST(AutopilotTest, SteersByHeadingAndFlightPathAngle) {
  const float s = std::sqrt(0.5f);
  const SteerCase cases[] = {
      {"ahead", {0, 0, 1}, {0, 0, 100}, {1, 0, 0}, 0, 0},
      {"right", {0, 0, 1}, {100, 0, 100}, {1, 0, 0}, 1, 0},
      {"left", {0, 0, 1}, {-100, 0, 100}, {1, 0, 0}, -1, 0},
      {"above", {0, 0, 1}, {0, 50, 100}, {1, 0, 0}, 0, 1},
      {"below", {0, 0, 1}, {0, -50, 100}, {1, 0, 0}, 0, -1},
      // Climbing steeply with the goal far below: push the nose down.
      {"climb with goal below", {0, s, s}, {0, -500, 100}, {1, 0, 0}, 0, -1},
      // Facing east with the goal north: turn left.
      {"east to north", {1, 0, 0}, {0, 0, 100}, {0, 0, -1}, -1, 0},
      // Just reversed: the camera still looks the old way, so "up" on the stick is inverted.
      {"camera behind the reverse", {0, 0, -1}, {0, 50, -100}, {1, 0, 0}, 0, -1},
  };
  for (const SteerCase& c : cases) {
    const Vector2 stick =
        Autopilot::SteerToward({0, 0, 0}, c.forward, c.target, c.cam_right, {0, 1, 0});
    const auto sign = [](float v) { return std::abs(v) < 0.02f ? 0 : (v > 0 ? 1 : -1); };
    EXPECT_EQ(sign(stick.x), c.turn) << c.name << " x=" << stick.x;
    EXPECT_EQ(sign(stick.y), c.climb) << c.name << " y=" << stick.y;
    EXPECT_LE(std::abs(stick.x), 1.0f);
    EXPECT_LE(std::abs(stick.y), 1.0f);
  }
}

TEST(AutopilotTest, RollsTowardTheSideWhoseSweepReachesTheEnemy) {
  const Vector3 f{0, 0, 1};
  const Vector3 r{1, 0, 0};
  const Vector3 u{0, 1, 0};
  const Vector3 centre{0, 0, 70};
  const Vector3 half{20, 15, 65};
  EXPECT_EQ(Autopilot::RollToward({5, 0, 80}, f, r, u, centre, half), 1);
  EXPECT_EQ(Autopilot::RollToward({-5, 0, 80}, f, r, u, centre, half), -1);
  // 40 units aside at 90 ahead is outside the straight box but inside its 30-degree sweep.
  EXPECT_EQ(Autopilot::RollToward({50, 0, 90}, f, r, u, centre, half), 1);
  EXPECT_EQ(Autopilot::RollToward({-50, 0, 90}, f, r, u, centre, half), -1);
  EXPECT_EQ(Autopilot::RollToward({0, 0, -40}, f, r, u, centre, half), 0);  // behind
  EXPECT_EQ(Autopilot::RollToward({0, 30, 80}, f, r, u, centre, half), 0);  // too high
  EXPECT_EQ(Autopilot::RollToward({0, 0, 160}, f, r, u, centre, half), 0);  // too far
}

}  // namespace
