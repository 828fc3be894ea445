/*
 * Exercises ParticleSystem through its settings and calls: when particles are born, how long they
 * live, where they appear and what happens once a system stops. Tests put a system on a fresh game
 * object, change its fields, then drive it in one of two ways. Simulate advances that one system
 * by an exact amount of time, while Step and StepSeconds run the fixture's world, which brings
 * play on awake, the time scale and stop actions into play. Two parameterized suites reuse the
 * same fixture, one for emission shapes and one for stop actions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/math/random.h"
#include "engine/render/particle_system.h"
#include "support/world_fixture.h"

namespace Testing {
namespace {

using Engine::ParticleSystem;
using Engine::Vector3;

class ParticleSystemTest : public WorldFixture {
 protected:
  // Long-lived, motionless particles that are easy to count; not yet playing.
  ParticleSystem* MakeSystem(const std::string& name = "Particles") {
    auto* go = Engine::GameObject::Create(name);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->SetRandomSeed(7);
    // Cleared before the first Step, because a system left at its default starts by itself once
    // the world runs.
    ps->mPlayOnAwake = false;
    // Start values are ranges; equal ends take the randomness out. At 100 seconds nothing dies
    // during a test that keeps this value, so the count equals the number emitted.
    ps->mStartLifetime = {100, 100};
    ps->mStartSpeed = {0, 0};
    ps->mRateOverTime = 0;
    return ps;
  }
};

// Effects are looks: making them must not change what a seeded mission draws next, while the
// same seed still gives the same effects.
TEST_F(ParticleSystemTest, NewSystemsLeaveTheSharedStreamAndRepeatWithTheSeed) {
  // Reseeds the shared stream, optionally builds three effects, then draws one number from that
  // stream. The draw comes last, so it differs between runs if creating or emitting used up a
  // shared number.
  auto first_positions = [](bool with_effects) {
    Engine::Random::InitState(11);
    std::vector<Vector3> positions;
    if (with_effects) {
      for (int i = 0; i < 3; ++i) {
        // MakeSystem is avoided here because it sets a fixed seed, and the seed each system gets
        // by itself is what is being tested.
        auto* ps = Engine::GameObject::Create("Fx")->AddComponent<ParticleSystem>();
        ps->mPlayOnAwake = false;
        ps->mShape = Engine::ParticleShape::Sphere;
        ps->mRadius = 5.0f;
        ps->Emit(1);
        positions.push_back(ps->Particles()[0].position);
      }
    }
    return std::make_pair(Engine::Random::Global().NextUint(), positions);
  };
  const auto bare = first_positions(false);
  const auto with_fx = first_positions(true);
  EXPECT_EQ(with_fx.first, bare.first) << "the shared stream moved on";
  const auto again = first_positions(true);
  // Fatal on a mismatch, since the loop below indexes three elements.
  ASSERT_EQ(again.second.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(again.second[i], with_fx.second[i]) << i;
  }
  EXPECT_NE(with_fx.second[0], with_fx.second[1]) << "each system its own seed";
}

TEST_F(ParticleSystemTest, RateOverTimeEmitsThatManyPerSecond) {
  ParticleSystem* ps = MakeSystem();
  ps->mRateOverTime = 30;
  ps->Play();
  StepSeconds(2.0);
  // 30 per second for 2 seconds gives 60; the tolerance allows for a particle falling just either
  // side of the last frame.
  EXPECT_NEAR(ps->ParticleCount(), 60, 1);
}

TEST_F(ParticleSystemTest, PlayOnAwakeStartsWithoutACall) {
  auto* ps = Engine::GameObject::Create("Auto")->AddComponent<ParticleSystem>();
  ps->mRateOverTime = 10;
  Step(30);
  EXPECT_TRUE(ps->IsPlaying());
  EXPECT_GT(ps->ParticleCount(), 0);
}

TEST_F(ParticleSystemTest, WithoutPlayOnAwakeNothingHappensUntilPlay) {
  ParticleSystem* ps = MakeSystem();
  ps->mRateOverTime = 10;
  Step(30);
  EXPECT_FALSE(ps->IsPlaying());
  EXPECT_EQ(ps->ParticleCount(), 0);
  ps->Play();
  Step(30);
  EXPECT_GT(ps->ParticleCount(), 0);
}

TEST_F(ParticleSystemTest, BurstsFireAtTheirTimeWithCycles) {
  ParticleSystem* ps = MakeSystem();
  // Start time, count, cycles and interval: 30 particles at 0.5, 0.6 and 0.7 s. The calls below
  // bring the clock to 0.49, 0.51, 0.61 and 1.61 s, so the total reads 0, 30, 60 and 90.
  ps->mBursts = {{0.5f, 30, 3, 0.1f}};
  ps->Play();
  ps->Simulate(0.49f);
  EXPECT_EQ(ps->ParticleCount(), 0);
  ps->Simulate(0.02f);
  EXPECT_EQ(ps->ParticleCount(), 30);
  ps->Simulate(0.1f);
  EXPECT_EQ(ps->ParticleCount(), 60);
  ps->Simulate(1.0f);
  EXPECT_EQ(ps->ParticleCount(), 90);
}

TEST_F(ParticleSystemTest, LoopingRepeatsBurstsEachCycle) {
  ParticleSystem* ps = MakeSystem();
  ps->mDuration = 1;
  ps->mBursts = {{0, 5}};
  ps->Play();
  // Ends at 2.5 s, midway through the third cycle, so rounding in the summed steps cannot add or
  // lose a burst.
  for (int i = 0; i < 25; ++i) {
    ps->Simulate(0.1f);
  }
  // Cycles start at 0, 1 and 2 seconds.
  EXPECT_EQ(ps->ParticleCount(), 15);
  EXPECT_TRUE(ps->IsEmitting());
}

TEST_F(ParticleSystemTest, NonLoopingStopsAfterDurationAndDiesOut) {
  ParticleSystem* ps = MakeSystem();
  ps->mLooping = false;
  ps->mDuration = 1;
  ps->mRateOverTime = 20;
  // Emission ends at 1.0 s and the last particle is gone by 1.25 s. The checks fall at 0.5 s
  // (emitting), 1.1 s (only survivors left) and 1.4 s (empty), and playing ends only with the last
  // particle.
  ps->mStartLifetime = {0.25f, 0.25f};
  ps->Play();
  ps->Simulate(0.5f);
  EXPECT_TRUE(ps->IsAlive());
  EXPECT_TRUE(ps->IsEmitting());
  ps->Simulate(0.6f);
  EXPECT_FALSE(ps->IsEmitting());
  EXPECT_TRUE(ps->IsAlive());  // the last ones still fly
  ps->Simulate(0.3f);
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_FALSE(ps->IsAlive());
  EXPECT_FALSE(ps->IsPlaying());
}

TEST_F(ParticleSystemTest, LifetimeRemovesParticles) {
  ParticleSystem* ps = MakeSystem();
  ps->mStartLifetime = {0.5f, 0.5f};
  // Play is never called: Simulate still ages particles that were emitted by hand.
  ps->Emit(5);
  ps->Simulate(0.4f);
  EXPECT_EQ(ps->ParticleCount(), 5);
  ps->Simulate(0.2f);
  EXPECT_EQ(ps->ParticleCount(), 0);
}

TEST_F(ParticleSystemTest, LongStepAgesParticlesByTheirEmissionTime) {
  // 10 per second over one 1 s step, emitted at 0.1, 0.2, ... 1.0 s: those
  // from 0.4 s and before have outlived their 0.55 s by the end of it.
  ParticleSystem* ps = MakeSystem();
  ps->mRateOverTime = 10;
  ps->mStartLifetime = {0.55f, 0.55f};
  ps->Play();
  ps->Simulate(1.0f);
  // Those born at 0.5 to 1.0 s remain, the oldest aged 0.5. A lifetime of 0.55 lies between two
  // emission ages, so rounding does not decide the result.
  EXPECT_EQ(ps->ParticleCount(), 6);
  for (const Engine::Particle& p : ps->Particles()) {
    EXPECT_LT(p.age, 0.55f);
  }
}

TEST_F(ParticleSystemTest, MaxParticlesCapsTheCount) {
  ParticleSystem* ps = MakeSystem();
  ps->mMaxParticles = 50;
  ps->mRateOverTime = 1000;
  ps->Play();
  ps->Simulate(1.0f);
  EXPECT_EQ(ps->ParticleCount(), 50);
  // A direct Emit obeys the same cap as the rate, so a full system gains nothing.
  ps->Emit(10);
  EXPECT_EQ(ps->ParticleCount(), 50);
}

TEST_F(ParticleSystemTest, SimulationSpeedScalesTime) {
  ParticleSystem* slow = MakeSystem("Slow");
  ParticleSystem* fast = MakeSystem("Fast");
  for (ParticleSystem* ps : {slow, fast}) {
    ps->mRateOverTime = 10;
    ps->Play();
  }
  // Set after Play, so the speed has to take effect on a system that is already running.
  fast->mSimulationSpeed = 2;
  StepSeconds(1.0);
  EXPECT_NEAR(slow->ParticleCount(), 10, 1);
  EXPECT_NEAR(fast->ParticleCount(), 20, 1);
}

TEST_F(ParticleSystemTest, PausedClockStopsSimulation) {
  ParticleSystem* ps = MakeSystem();
  ps->mRateOverTime = 10;
  ps->Play();
  Engine::Time::SetTimeScale(0);
  Step(60);
  // The scale is set through a static call and not on the system, so it is put back as soon as the
  // run is over.
  Engine::Time::SetTimeScale(1);
  EXPECT_EQ(ps->ParticleCount(), 0);
}

TEST_F(ParticleSystemTest, StartDelayHoldsBackEmission) {
  ParticleSystem* ps = MakeSystem();
  ps->mStartDelay = 1;
  // Burst times count from the end of the delay: a burst at 0 fires at 1 s, between the checks at
  // 0.9 and 1.1 s.
  ps->mBursts = {{0, 4}};
  ps->Play();
  ps->Simulate(0.9f);
  EXPECT_EQ(ps->ParticleCount(), 0);
  ps->Simulate(0.2f);
  EXPECT_EQ(ps->ParticleCount(), 4);
}

TEST_F(ParticleSystemTest, EmitWorksWithoutPlaying) {
  ParticleSystem* ps = MakeSystem();
  ps->Emit(7);
  EXPECT_EQ(ps->ParticleCount(), 7);
  EXPECT_FALSE(ps->IsPlaying());
  EXPECT_TRUE(ps->IsAlive());
  ps->Clear();
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleSystemTest, StopKeepsLiveParticlesUnlessClearing) {
  ParticleSystem* ps = MakeSystem();
  ps->mRateOverTime = 100;
  ps->Play();
  ps->Simulate(0.1f);
  // Read back instead of assuming 10, since only the lack of growth after Stop matters here.
  const int count = ps->ParticleCount();
  ps->Stop();
  ps->Simulate(0.1f);
  EXPECT_EQ(ps->ParticleCount(), count);
  // Stop ends emission only; the system counts as playing while particles are still alive.
  EXPECT_TRUE(ps->IsPlaying());
  ps->Stop(Engine::ParticleStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(ps->ParticleCount(), 0);
}

TEST_F(ParticleSystemTest, WorldSpaceParticlesStayBehindLocalOnesFollow) {
  ParticleSystem* world = MakeSystem("World");
  world->mSimulationSpace = Engine::ParticleSpace::World;
  ParticleSystem* local = MakeSystem("Local");
  for (ParticleSystem* ps : {world, local}) {
    ps->mShape = Engine::ParticleShape::Sphere;
    // A zero radius puts each particle exactly on the emitter, which makes the centre of the
    // bounds predictable.
    ps->mRadius = 0;
    ps->Emit(3);
    // Must follow Emit: the move is what separates particles fixed in the world from those carried
    // by the transform.
    ps->GetTransform()->SetPosition({10, 0, 0});
  }
  Engine::Bounds bounds;
  ASSERT_TRUE(world->GetWorldBounds(bounds));
  EXPECT_NEAR(bounds.center.x, 0, 1e-4f);
  ASSERT_TRUE(local->GetWorldBounds(bounds));
  EXPECT_NEAR(bounds.center.x, 10, 1e-4f);
  EXPECT_NEAR(bounds.Size().x, 1.0f, 1e-4f);  // start size 1
}

TEST_F(ParticleSystemTest, WorldSpaceEmissionUsesEmitterPose) {
  ParticleSystem* ps = MakeSystem();
  ps->mSimulationSpace = Engine::ParticleSpace::World;
  ps->mShape = Engine::ParticleShape::Cone;
  ps->mRadius = 0;
  // With no radius and no spread the cone fires straight along the emitter's forward axis, so
  // position and velocity depend on the pose alone. At speed 2, half a second moves the particle 1
  // unit along x.
  ps->mConeAngle = 0;
  ps->mStartSpeed = {2, 2};
  ps->GetTransform()->SetPosition({0, 5, 0});
  ps->GetTransform()->SetRotation(Engine::Quaternion::Euler(0, 90, 0));  // +z becomes +x
  ps->Emit(1);
  const Engine::Particle& p = ps->Particles()[0];
  EXPECT_EQ(p.position, Vector3(0, 5, 0));
  EXPECT_EQ(p.velocity, Vector3(2, 0, 0));
  ps->Simulate(0.5f);
  EXPECT_EQ(ps->Particles()[0].position, Vector3(1, 5, 0));
}

// One row of the shape table. The check is a plain function pointer, so its lambdas cannot capture
// anything and repeat the radius, angle and box size set in the test; change both together.
struct ShapeCase {
  const char* name;
  Engine::ParticleShape shape;
  // Whether a particle at `position` moving along `direction` fits the shape.
  bool (*fits)(Vector3 position, Vector3 direction);
};

class ParticleShapeTest : public ParticleSystemTest,
                          public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ParticleShapeTest, EmittedParticlesFitTheShape) {
  ParticleSystem* ps = MakeSystem();
  ps->mShape = GetParam().shape;
  ps->mRadius = 2;
  ps->mConeAngle = 30;
  ps->mBoxSize = {2, 4, 6};
  // Unit speed lets the velocity serve as the direction passed to the shape check.
  ps->mStartSpeed = {1, 1};
  ps->Emit(500);
  ASSERT_EQ(ps->ParticleCount(), 500);
  for (const Engine::Particle& p : ps->Particles()) {
    EXPECT_NEAR(p.velocity.Magnitude(), 1.0f, 1e-4f);
    // Fatal, so a broken shape reports its first misfit instead of up to 500.
    ASSERT_TRUE(GetParam().fits(p.position, p.velocity))
        << p.position.x << "," << p.position.y << "," << p.position.z << " -> " << p.velocity.x
        << "," << p.velocity.y << "," << p.velocity.z;
  }
}

// The names become part of the test names, so they must be unique and hold only characters
// googletest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ParticleShapeTest,
    ::testing::Values(ShapeCase{"Sphere", Engine::ParticleShape::Sphere,
                                [](Vector3 p, Vector3 d) {
                                  // Particles leave along the line from the centre. Very close to
                                  // the centre that line has no reliable direction, so the angle
                                  // check is skipped.
                                  return p.Magnitude() <= 2.0001f &&
                                         (p.Magnitude() < 1e-3f || Vector3::Angle(p, d) < 0.1f);
                                }},
                      ShapeCase{"Cone", Engine::ParticleShape::Cone,
                                [](Vector3 p, Vector3 d) {
                                  // Particles start on a flat disc, and the allowed tilt grows
                                  // with the distance from its centre: about 15 degrees at reach 1
                                  // and 30 at the rim.
                                  const float reach = Engine::Vector2(p.x, p.y).Magnitude();
                                  return std::fabs(p.z) < 1e-5f && reach <= 2.0001f &&
                                         Vector3::Angle(Vector3::Forward(), d) <=
                                             30.01f * reach / 2 + 0.01f;
                                }},
                      ShapeCase{"Box", Engine::ParticleShape::Box,
                                [](Vector3 p, Vector3 d) {
                                  // The limits are half of each box side, as the box is centred on
                                  // the emitter.
                                  return std::fabs(p.x) <= 1.0001f && std::fabs(p.y) <= 2.0001f &&
                                         std::fabs(p.z) <= 3.0001f && d == Vector3::Forward();
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParticleSystemTest, SizeAndColourFollowLifetimeCurves) {
  ParticleSystem* ps = MakeSystem();
  ps->mStartLifetime = {2, 2};
  ps->mStartSize = {4, 4};
  ps->mStartColor = Engine::Color(1, 1, 1, 1);
  ps->mSizeOverLifetime = Engine::FloatCurve::Linear(1, 0);
  ps->mColorOverLifetime =
      Engine::ColorGradient::Linear(Engine::Color(1, 0, 0, 1), Engine::Color(0, 0, 1, 0));
  ps->Emit(1);
  // Half of the 2 s lifetime: the size curve gives 4 * 0.5 = 2, and red, blue and alpha each reach
  // 0.5, which is 127.5 of 255 and may round either way.
  ps->Simulate(1.0f);
  EXPECT_NEAR(ps->Particles()[0].size, 2.0f, 1e-4f);

  Engine::DynamicGeometry geometry;
  ps->BuildCameraFacing({{0, 0, -10}, Vector3::Right(), Vector3::Up(), Vector3::Forward()},
                        geometry);
  ASSERT_EQ(geometry.vertices.size(), 4u);
  ASSERT_EQ(geometry.indices.size(), 6u);
  const Engine::Color32 mid = geometry.vertices[0].color;
  EXPECT_NEAR(mid.r, 128, 1);
  EXPECT_NEAR(mid.b, 128, 1);
  EXPECT_NEAR(mid.a, 128, 1);
  // A camera-facing square of the current size.
  EXPECT_NEAR(Vector3::Distance(geometry.vertices[0].position, geometry.vertices[2].position),
              2.0f * std::sqrt(2.0f), 1e-4f);
  // Vertices 0 and 2 are opposite corners, so equal depth along the camera's z axis shows that the
  // square is not tilted.
  EXPECT_NEAR(geometry.vertices[0].position.z, geometry.vertices[2].position.z, 1e-5f);
}

TEST_F(ParticleSystemTest, GravityAcceleratesParticles) {
  ParticleSystem* ps = MakeSystem();
  ps->mGravity = {0, -10, 0};
  ps->Emit(1);
  for (int i = 0; i < 10; ++i) {
    ps->Simulate(0.1f);
  }
  EXPECT_NEAR(ps->Particles()[0].velocity.y, -10.0f, 1e-3f);
  // The exact fall is 5 units. Ten steps give 4.5 or 5.5 depending on whether position or velocity
  // is updated first, and the bound accepts both.
  EXPECT_LT(ps->Particles()[0].position.y, -4.0f);
}

struct StopActionCase {
  const char* name;
  Engine::ParticleStopAction action;
};

class StopActionTest : public ParticleSystemTest,
                       public ::testing::WithParamInterface<StopActionCase> {};

TEST_P(StopActionTest, RunsOnceWhenTheLastParticleDies) {
  ParticleSystem* ps = MakeSystem("Effect");
  ps->mLooping = false;
  ps->mDuration = 0.2f;
  ps->mBursts = {{0, 3}};
  // The burst fires at 0 and its particles die at 0.3 s, after the 0.2 s duration. The first check
  // must come before that moment and the second after it.
  ps->mStartLifetime = {0.3f, 0.3f};
  ps->mStopAction = GetParam().action;
  int callbacks = 0;
  // Set for each action, so the other three cases also prove that the callback stays silent unless
  // it is chosen.
  ps->onParticleSystemStopped = [&callbacks] { callbacks++; };
  Engine::GameObject* go = ps->GetGameObject();
  // Turns false once the object is destroyed. After the second Step, the raw pointers may be used
  // only while this still holds.
  Engine::Ref<Engine::GameObject> ref(go);
  ps->Play();
  Step(10);
  EXPECT_TRUE(ref);
  EXPECT_TRUE(go->ActiveSelf());
  Step(60);

  const auto action = GetParam().action;
  EXPECT_EQ(static_cast<bool>(ref), action != Engine::ParticleStopAction::Destroy);
  if (ref) {
    EXPECT_EQ(go->ActiveSelf(), action != Engine::ParticleStopAction::Disable);
    EXPECT_FALSE(ps->IsPlaying());
  }
  EXPECT_EQ(callbacks, action == Engine::ParticleStopAction::Callback ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, StopActionTest,
    ::testing::Values(StopActionCase{"None", Engine::ParticleStopAction::None},
                      StopActionCase{"Disable", Engine::ParticleStopAction::Disable},
                      StopActionCase{"Destroy", Engine::ParticleStopAction::Destroy},
                      StopActionCase{"Callback", Engine::ParticleStopAction::Callback}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParticleSystemTest, ReenabledPooledEffectPlaysAgain) {
  ParticleSystem* ps = MakeSystem();
  // Switched back on because playback must restart from enabling the object alone, with no call to
  // Play.
  ps->mPlayOnAwake = true;
  ps->mLooping = false;
  ps->mDuration = 0.1f;
  ps->mBursts = {{0, 2}};
  ps->mStartLifetime = {0.2f, 0.2f};
  ps->mStopAction = Engine::ParticleStopAction::Disable;
  Step(60);
  ASSERT_FALSE(ps->GetGameObject()->ActiveSelf());
  ps->GetGameObject()->SetActive(true);
  // Kept short so that the replayed burst is counted before its 0.2 s lifetime runs out.
  Step(2);
  EXPECT_EQ(ps->ParticleCount(), 2);
}

TEST_F(ParticleSystemTest, BadSettingsAreHarmless) {
  ParticleSystem* ps = MakeSystem();
  ps->mDuration = 0;
  ps->mMaxParticles = -5;
  ps->mRateOverTime = 1e9f;
  ps->mStartLifetime = {-1, -1};
  ps->Play();
  // Returning at all is part of the check: the cycle has no length, and the rate asks for ten
  // billion particles over these 10 seconds.
  ps->Simulate(10.0f);
  // NaN compares false with every number, so a plain test for a step of zero or less does not
  // catch it.
  ps->Simulate(std::nanf(""));
  ps->Simulate(-1.0f);
  EXPECT_EQ(ps->ParticleCount(), 0);
}

}  // namespace
}  // namespace Testing
