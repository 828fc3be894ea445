// Roll, reverse and pitch loop of the ship, counted in physics steps.

#include <gtest/gtest.h>

#include <cmath>

#include "ship_fixture.h"

namespace {

using Engine::Quaternion;
using Engine::Vector3;
using Phase = Game::Stage::Tube::Phase;

// The fixture steps physics by hand through StepFixed, so each duration below is an exact count of
// steps and does not depend on wall time.
class ManoeuvreTest : public Testing::ShipFixture {};

class RollTest : public ManoeuvreTest, public ::testing::WithParamInterface<int> {};

// Sample k holds the ship after step k, since a step records the state before it moves. Reading
// sample 60 therefore needs more than 60 steps. Here 15 + 47 = 62 steps are run, which fills
// indices 0 to 61.
TEST_P(RollTest, RollLasts60StepsPushingAndLockingOnlyInTheFirst30) {
  const int sign = GetParam();
  Testing::TestPlayer* ship = MakeShip();
  ASSERT_TRUE(ship->CanStartRolling());
  ship->StartRolling(sign);
  StepFixed(15);
  // Half way through the spin the model hangs upside down; the body itself does not roll.
  EXPECT_LT(ship->mRollingRoot->Up().y, -0.99f);
  EXPECT_GT(ship->GetTransform()->Up().y, 0.999f);
  StepFixed(47);

  const auto& s = ship->mSamples;
  ASSERT_GE(s.size(), 62u);
  for (int k = 1; k <= 60; ++k) {
    SCOPED_TRACE("after step " + std::to_string(k));
    EXPECT_EQ(s[k].roll_sign, k < 60 ? sign : 0);
    EXPECT_EQ(s[k].lockon_active, k < 30);
    // Multiplying by the sign folds the left roll onto the right one: with sign -1 a velocity of
    // -3 becomes 3, so the same comparisons serve both sides.
    const float vx = s[k].velocity.x * sign;
    const float prev_vx = s[k - 1].velocity.x * sign;
    if (k <= 30) {
      EXPECT_GT(vx, prev_vx) << "no side push in the active half";
      EXPECT_NEAR(s[k].velocity.z, 0.0f, 1e-5f) << "thrust during the active half";
    } else {
      // Equality is allowed because the sideways speed may have died away by then, while forward
      // speed has to keep growing under thrust.
      EXPECT_LE(vx, prev_vx) << "side push in the cool-down half";
      EXPECT_GT(s[k].velocity.z, s[k - 1].velocity.z) << "no thrust in the cool-down half";
    }
  }
  EXPECT_TRUE(ship->mRollingRoot->LocalRotation() == Quaternion::Identity());
  EXPECT_TRUE(ship->CanStartRolling());
}

INSTANTIATE_TEST_SUITE_P(BothSides, RollTest, ::testing::Values(-1, 1),
                         [](const auto& info) { return info.param < 0 ? "Left" : "Right"; });

TEST_F(ManoeuvreTest, SecondRollDuringTheCoolDownIsRefused) {
  Testing::TestPlayer* ship = MakeShip();
  ship->StartRolling(1);
  // The loop stops after step 59, the last one that must still refuse. The single step after it
  // completes the 60 and has to free the ship again.
  for (int k = 1; k < 60; ++k) {
    StepFixed();
    ASSERT_FALSE(ship->CanStartRolling()) << "a new roll allowed after step " << k;
  }
  StepFixed();
  EXPECT_TRUE(ship->CanStartRolling());
}

TEST_F(ManoeuvreTest, ReverseTakesHalfASecondAndTurnsAboutTheWorldVertical) {
  // Both a pitch and a yaw are needed. From a level start, a turn about the ship's own up axis and
  // one about the world vertical would look the same.
  const Quaternion start = Quaternion::Euler(-10.0f, 30.0f, 0.0f);
  Testing::TestPlayer* ship = MakeShip(Vector3::Zero(), start);
  ASSERT_TRUE(ship->CanStartReverse());
  ship->StartReverse();
  EXPECT_FALSE(ship->CanStartReverse());

  int steps = 0;
  // The cap of 100 steps keeps a reverse that does not end from hanging the run; the time bounds
  // below then fail instead.
  while (ship->IsReverse() && steps < 100) {
    StepFixed();
    ++steps;
  }
  const float seconds = static_cast<float>(steps) * Engine::Time::fixedDeltaTime();
  EXPECT_GE(seconds, 0.5f - 1e-4f);
  EXPECT_LE(seconds, 0.52f + 1e-4f);
  EXPECT_TRUE(ship->CanStartReverse());

  // One step short of the goal: within one step's share (7.2 degrees) of the half turn.
  const Quaternion goal = Quaternion::AngleAxis(180.0f, Vector3::Up()) * start;
  const float short_of_goal = Quaternion::Angle(ship->GetTransform()->Rotation(), goal);
  EXPECT_GT(short_of_goal, 0.1f);
  EXPECT_LT(short_of_goal, 7.5f);
  // The nose still points 10 degrees up: the turn was about the world vertical.
  EXPECT_NEAR(ship->GetTransform()->Forward().y, std::sin(10.0f * 3.14159265f / 180.0f), 0.02f);
}

TEST_F(ManoeuvreTest, PitchLoopKicksAlongTheNoseAndBackEveryStep) {
  // A yaw of 40 degrees gives the nose both an x and a z part, about 0.64 and 0.77, so a kick
  // along a fixed world axis would not match.
  const Quaternion start = Quaternion::Euler(0.0f, 40.0f, 0.0f);
  Testing::TestPlayer* ship = MakeShip(Vector3::Zero(), start);
  // Without drag and thrust the velocity is the sum of the loop's kicks.
  ship->mSpeed = 0.0f;
  ship->Rigidbody()->SetDrag(0.0f);
  const Vector3 f0 = ship->GetTransform()->Forward();

  ASSERT_TRUE(ship->CanStartPitching());
  ship->StartPitching();
  EXPECT_FALSE(ship->CanStartPitching());
  const float back = ship->mPitchBack;
  // The nose starts level, so f0.y is about 0 and the vertical part comes to about 10.
  EXPECT_TRUE(ship->PitchingBackVec() == Vector3(-f0.x * back, 10.0f - f0.y * back, -f0.z * back));

  int steps = 0;
  while (ship->IsPitching() && steps < 100) {
    StepFixed();
    ++steps;
  }
  StepFixed();  // samples the state after the loop's last step
  EXPECT_NEAR(static_cast<float>(steps) * Engine::Time::fixedDeltaTime(), 0.5f, 0.021f);

  const auto& s = ship->mSamples;
  EXPECT_GT(s[1].forward.y, 0.2f) << "the loop starts nose up";
  Vector3 expected;
  // Each step adds one kick along the nose as it stood before that step, plus the constant return
  // vector. Samples 0 to steps - 1 hold those noses, and sample `steps` holds the summed velocity.
  for (int k = 0; k < steps; ++k) {
    expected += s[k].forward * (2.0f * ship->mPitchRadius) + ship->PitchingBackVec();
  }
  const Vector3 v = s[steps].velocity;
  EXPECT_NEAR(v.x, expected.x, 0.05f);
  EXPECT_NEAR(v.y, expected.y, 0.05f);
  EXPECT_NEAR(v.z, expected.z, 0.05f);
  // A whole loop: 720 degrees per second for half a second.
  EXPECT_LT(Vector3::Angle(ship->GetTransform()->Forward(), f0), 15.0f);
  EXPECT_TRUE(ship->CanStartPitching());
}

struct PhaseCase {
  Phase phase;
  bool allowed;
};

class TubePhaseTest : public ManoeuvreTest, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(TubePhaseTest, ReverseAndPitchFollowTheTubePhase) {
  MakeCourse();
  ToPhase(GetParam().phase);
  Testing::TestPlayer* ship = MakeShip();
  EXPECT_EQ(ship->CanStartReverse(), GetParam().allowed);
  EXPECT_EQ(ship->CanStartPitching(), GetParam().allowed);
  EXPECT_TRUE(ship->CanStartRolling()) << "the roll is allowed everywhere";
}

INSTANTIATE_TEST_SUITE_P(
    Phases, TubePhaseTest,
    ::testing::Values(PhaseCase{Phase::Closed, true}, PhaseCase{Phase::Prepen, true},
                      PhaseCase{Phase::Opened, true}, PhaseCase{Phase::IntoTube, false},
                      PhaseCase{Phase::IntoCore, false}),
    [](const auto& info) { return "Phase" + std::to_string(static_cast<int>(info.param.phase)); });

// The roll ends at step 60 and the calls before the last stretch reach step 45. Of the final 40
// steps, 15 finish the roll and 25 are left for the reverse, at 7.2 degrees each. The bound is 170
// and not 180 because the reverse stops one step short, near 172.8.
TEST_F(ManoeuvreTest, ManoeuvresHaveTheirOwnTimersAndRollComesFirst) {
  Testing::TestPlayer* ship = MakeShip();
  ship->StartRolling(1);
  StepFixed(35);  // in the roll's cool-down
  ship->StartReverse();
  const Vector3 before = ship->GetTransform()->Forward();
  StepFixed(10);
  // The roll owns the step: the reverse waits with its timer untouched.
  EXPECT_TRUE(ship->IsReverse());
  EXPECT_FLOAT_EQ(ship->ReverseRate(), 1.0f);
  EXPECT_LT(Vector3::Angle(ship->GetTransform()->Forward(), before), 1.0f);
  StepFixed(40);
  EXPECT_FALSE(ship->IsRolling());
  EXPECT_FALSE(ship->IsReverse());
  EXPECT_GT(Vector3::Angle(ship->GetTransform()->Forward(), before), 170.0f);
}

}  // namespace
