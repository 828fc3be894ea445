// The enemy kinds' movement rules and the shared turning step.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/manager.h"
#include "core/time_scale.h"
#include "enemies/enemy_fixture.h"
#include "engine/core/time.h"
#include "engine/math/mathf.h"
#include "engine/render/material.h"
#include "weapons/shooter.h"

namespace {

using Engine::Quaternion;
using Engine::Vector3;
using Game::EnemyBase;

// Spawns one enemy of a kind, steps frames of 1/60 s and compares its position or rotation before
// and after to check speed, direction and stopping rules. The shared turning step is tested apart
// from the kinds, by a bare enemy that calls RotateTo each frame against a table of goals. Mission
// tests let at least one frame run before they measure movement, because activation sets state
// such as the shutter's height and the asteroid's heading. Moving the ship afterwards shows which
// kinds react to it.
class EnemyKindsTest : public Testing::EnemyFixture {
 protected:
  float DistanceToPlayer(const EnemyBase* e) const {
    return (e->GetTransform()->Position() - mPlayer->GetTransform()->Position()).Magnitude();
  }
};

// A bare enemy turning towards a fixed point every frame.
class Turner : public EnemyBase {
 public:
  Vector3 mGoal;

 protected:
  // It turns but does not move, so a goal given from the origin keeps its direction for the whole
  // test.
  void Update() override { RotateTo(mGoal, 1.0f); }
};

struct TurnCase {
  const char* name;
  Vector3 goal;          // seen from the origin, facing +z
  float yaw_after_half;  // degrees after 0.5 s at 90 degrees per second
};

class RotateToTest : public EnemyKindsTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(RotateToTest, TurnsOnTheShortestArcAndEndsExactly) {
  const TurnCase& c = GetParam();
  auto* go = Engine::GameObject::Create("Turner");
  go->SetLayer(Game::Layer::kEnemy);
  auto* turner = go->AddComponent<Turner>();
  turner->mTorque = 90.0f;
  turner->mGoal = c.goal;

  // 30 frames are 0.5 s, so 90 degrees per second gives 45 degrees, unless the goal is nearer than
  // that.
  Step(30);
  const Vector3 expected = Quaternion::Euler(0, c.yaw_after_half, 0) * Vector3::Forward();
  EXPECT_LT(Vector3::Angle(go->GetTransform()->Forward(), expected), 0.2f);

  // Two seconds in all allow 180 degrees of turning, more than the 150 that the farthest goals
  // need.
  Step(90);
  const Quaternion goal = Quaternion::LookRotation(c.goal);
  const Quaternion end = go->GetTransform()->Rotation();
  // On the goal to float precision (either sign of the same rotation), not creeping towards it.
  const float same = std::abs(end.x - goal.x) + std::abs(end.y - goal.y) +
                     std::abs(end.z - goal.z) + std::abs(end.w - goal.w);
  // A quaternion and its negative are the same rotation, so the smaller of the two differences
  // counts.
  const float flipped = std::abs(end.x + goal.x) + std::abs(end.y + goal.y) +
                        std::abs(end.z + goal.z) + std::abs(end.w + goal.w);
  EXPECT_LT(std::min(same, flipped), 1e-6f);
}

// BehindLeft lies at -150 degrees: the short way is left, and a turn to the right would take 210.
// SlightlyRight lies at atan(10 / 100) = 5.71 degrees and is already reached at the half-second
// check.
INSTANTIATE_TEST_SUITE_P(Goals, RotateToTest,
                         ::testing::Values(TurnCase{"Right", {100, 0, 0}, 45.0f},
                                           TurnCase{"Left", {-100, 0, 0}, -45.0f},
                                           TurnCase{"BehindLeft", {-50, 0, -86.6f}, -45.0f},
                                           TurnCase{"BehindRight", {50, 0, -86.6f}, 45.0f},
                                           TurnCase{"SlightlyRight", {10, 0, 100}, 5.7106f}),
                         [](const ::testing::TestParamInfo<TurnCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(EnemyKindsTest, EnemyBFleesAtDoubleSpeedForGoodOnceItFired) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  // Turned to face the ship at the origin, so no turning bends the path while the homing speed is
  // measured.
  auto* b = SpawnAs<Game::EnemyB>("Enemy/B", {0, 0, 400}, Quaternion::Euler(0, 180, 0));
  ASSERT_NE(b, nullptr);
  Step();
  const float speed = b->mSpeed;
  ASSERT_GT(speed, 0.0f);

  // Homing: closes in at its own speed.
  float before = DistanceToPlayer(b);
  Vector3 from = b->GetTransform()->Position();
  Step(30);
  EXPECT_NEAR((b->GetTransform()->Position() - from).Magnitude(), speed * 0.5f, speed * 0.02f);
  EXPECT_LT(DistanceToPlayer(b), before);

  // One shot: from now on it flees, twice as fast.
  ASSERT_FALSE(b->mShooters.empty());
  ASSERT_TRUE(b->mShooters[0]->onShot);
  // Calls the shooter's callback directly, so the test need not wait for a real shot.
  b->mShooters[0]->onShot(Game::FiredShot{});
  EXPECT_TRUE(b->mIsReverse);
  StepSeconds(3.0);  // the half turn
  // Three rounds with a second between them show that the flight lasts and does not turn back into
  // homing.
  for (int round = 0; round < 3; ++round) {
    before = DistanceToPlayer(b);
    from = b->GetTransform()->Position();
    Step(30);
    // Double speed over half a second covers one full `speed` of distance: at 40, 80 * 0.5 = 40.
    EXPECT_NEAR((b->GetTransform()->Position() - from).Magnitude(), speed, speed * 0.02f);
    EXPECT_GT(DistanceToPlayer(b), before + speed * 0.9f);
    StepSeconds(1.0);
  }
  EXPECT_TRUE(b->mIsReverse);
}

TEST_F(EnemyKindsTest, EnemyCChasesForItsEscapeTimeThenFlees) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  auto* c = SpawnAs<Game::EnemyC>("Enemy/C", {0, 0, 600}, Quaternion::Euler(0, 180, 0));
  ASSERT_NE(c, nullptr);
  // Set before the first frame, so the whole chase runs on the shortened time.
  c->mEscapeTime = 2.0f;
  Step();
  float last = DistanceToPlayer(c);
  // 11 rounds of 10 frames and the first step make 111 frames, or 1.85 s, just short of the 2 s.
  // The 0.3 s after the loop carries the enemy past it.
  for (int i = 0; i < 11; ++i) {
    Step(10);
    EXPECT_LT(DistanceToPlayer(c), last);
    last = DistanceToPlayer(c);
  }
  EXPECT_FALSE(c->mIsReverse);
  StepSeconds(0.3);
  EXPECT_TRUE(c->mIsReverse);
  StepSeconds(3.0);
  last = DistanceToPlayer(c);
  Step(30);
  EXPECT_GT(DistanceToPlayer(c), last + c->mSpeed * 0.4f);
}

TEST_F(EnemyKindsTest, ShutterSlidesOnlyWhileTheShipIsNearAndStopsAtThirtyPercent) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  auto* shutter = SpawnAs<Game::EnemyShutter>("Enemy/Shutter", {0, 0, 600});
  ASSERT_NE(shutter, nullptr);
  ASSERT_TRUE(shutter->mSlideRoot);
  // Read before the first frame: activation moves this height from the slide root to the enemy
  // itself and leaves the root at zero.
  const float raise = shutter->mSlideRoot->LocalPosition().y;
  ASSERT_GT(raise, 0.0f);
  Step();
  // Activation lifts the enemy to the raised barrier.
  const float top = shutter->GetTransform()->Position().y;
  EXPECT_NEAR(top, raise, 1e-4f);
  EXPECT_EQ(shutter->mSlideRoot->LocalPosition(), Vector3::Zero());

  StepSeconds(2.0);
  EXPECT_EQ(shutter->GetTransform()->Position().y, top);

  MovePlayer({0, 0, 600 - shutter->mDistance * 0.5f});
  Step(10);
  EXPECT_LT(shutter->GetTransform()->Position().y, top);
  StepSeconds(20.0);
  // The slide moves in whole frame steps, so it may pass the stop height by up to one step. With a
  // raise of 10 the descent is between 7 and 7 plus a step.
  const float step = shutter->mSlideSpeed.Value() / 60.0f;
  const float descent = top - shutter->GetTransform()->Position().y;
  EXPECT_GE(descent, 0.7f * raise - 1e-3f);
  EXPECT_LT(descent, 0.7f * raise + step + 1e-3f);
  const float rest = shutter->GetTransform()->Position().y;
  StepSeconds(2.0);
  EXPECT_EQ(shutter->GetTransform()->Position().y, rest);
}

TEST_F(EnemyKindsTest, AsteroidFliesAtWhereThePlayerWasWhenItAppeared) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  auto* rock = SpawnAs<Game::EnemyAsteroid>("Enemy/Asteroid", {0, 40, 300});
  ASSERT_NE(rock, nullptr);
  // This frame fixes the heading while the ship is still at the origin; the later move must not
  // bend it. From (0, 40, 300) that heading is (0, -40, -300).
  Step();
  const float scale = rock->GetTransform()->LocalScale().x;
  EXPECT_GE(scale, rock->mScaleRange.x);
  EXPECT_LE(scale, rock->mScaleRange.y);

  MovePlayer({200, -50, 100});
  const Vector3 from = rock->GetTransform()->Position();
  Step(60);
  const Vector3 moved = rock->GetTransform()->Position() - from;
  EXPECT_LT(Vector3::Angle(moved, Vector3(0, -40, -300)), 0.1f);
  EXPECT_NEAR(moved.Magnitude(), rock->mSpeedParam.Value(), rock->mSpeedParam.Value() * 0.02f);
}

TEST_F(EnemyKindsTest, TargetGlowPulsesBetweenItsBoundsOnRealTime) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  auto* target = SpawnAs<Game::EnemyTarget>("Enemy/Target", {0, 0, 300});
  ASSERT_NE(target, nullptr);
  Step();
  ASSERT_NE(target->GlowMaterial(), nullptr);
  // The red value swings by 1/3 around 7/12, between 1/4 and 11/12, and 0.5 and 2.5 give the same
  // value.
  EXPECT_NEAR(Game::EnemyTarget::GlowRed(0.0f), 7.0f / 12.0f, 1e-5f);
  EXPECT_NEAR(Game::EnemyTarget::GlowRed(0.5f), 11.0f / 12.0f, 1e-5f);
  EXPECT_NEAR(Game::EnemyTarget::GlowRed(1.5f), 0.25f, 1e-5f);
  EXPECT_NEAR(Game::EnemyTarget::GlowRed(2.5f), 11.0f / 12.0f, 1e-5f);

  // Game time stopped: the pulse runs on.
  App::TimeScale* scale = App::Manager::Instance()->TimeScale();
  ASSERT_NE(scale, nullptr);
  scale->Set(App::TimeScale::Type::Scene, 0.0f);
  Step();
  ASSERT_EQ(Engine::Time::timeScale(), 0.0f);
  // The bounds start the wrong way round, so the first sample sets both.
  float lo = std::numeric_limits<float>::max();
  float hi = -lo;
  for (int i = 0; i < 150; ++i) {
    Step();
    const float r = target->GlowMaterial()->mEmissionColor.r;
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  // Put back before the checks, so the stopped clock does not outlast the measurement.
  scale->Reset(App::TimeScale::Type::Scene);
  EXPECT_GE(lo, 0.25f - 1e-4f);
  EXPECT_LE(hi, 11.0f / 12.0f + 1e-4f);
  EXPECT_LT(lo, 0.26f);
  EXPECT_GT(hi, 0.9f);
}

TEST_F(EnemyKindsTest, LaserSweepsItsHeadWithinThePitchRange) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  auto* laser = SpawnAs<Game::EnemyLaser>("Enemy/Laser", {0, 0, 300});
  ASSERT_NE(laser, nullptr);
  ASSERT_TRUE(laser->mCanon);
  Step();
  // The range may be given in either order.
  const float lo = std::min(laser->mPitchRange.x, laser->mPitchRange.y);
  const float hi = std::max(laser->mPitchRange.x, laser->mPitchRange.y);
  float top = -90;
  float bottom = 90;
  for (int i = 0; i < 60 * 8; ++i) {
    Step();
    // Nose up is a negative turn about x.
    const Vector3 f = laser->mCanon->LocalRotation() * Vector3::Forward();
    // Up counts as positive here: a forward of (0, 0.5, 0.866) reads as 30 degrees.
    const float pitch = std::atan2(f.y, f.z) * Engine::Mathf::Rad2Deg;
    EXPECT_GE(pitch, lo - 0.01f);
    EXPECT_LE(pitch, hi + 0.01f);
    top = std::max(top, pitch);
    bottom = std::min(bottom, pitch);
  }
  EXPECT_GT(top, hi - 1.0f);
  EXPECT_LT(bottom, lo + 1.0f);
}

TEST_F(EnemyKindsTest, CanonAimsAtTheNearestShip) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  auto* canon = SpawnAs<Game::EnemyCanon>("Enemy/Canon", {0, 0, 200});
  ASSERT_NE(canon, nullptr);
  // Level with the cannon in z, to its right and 60 up, so the body needs a pure quarter turn and
  // the barrel has to do the raising.
  MovePlayer({100, 60, 200});
  StepSeconds(3.0);
  // Body yawed to face +x, barrel raised towards the ship.
  EXPECT_LT(Vector3::Angle(canon->GetTransform()->Forward(), Vector3::Right()), 0.5f);
  const Vector3 barrel = canon->mCanon->Forward();
  // Measured from the barrel's own position, which need not be that of the body.
  const Vector3 to_ship = Vector3(100, 60, 200) - canon->mCanon->Position();
  EXPECT_LT(Vector3::Angle(barrel, to_ship), 1.0f);
}

}  // namespace
