/*
 * Drives rigid bodies through exact numbers of fixed steps and compares their velocity, pose and
 * sleep state with values worked out by hand. A test builds objects through the fixture's helpers,
 * sets a force, velocity or target, calls StepFixed, then reads the result from the Rigidbody, its
 * Transform or both. The expected numbers rest on a step of 0.02 s, so 50 steps make one second.
 * The world belongs to the fixture; the determinism test swaps it for worlds of its own, and the
 * last test takes the physics out of it while the components live on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "physics_fixture.h"

namespace {

using Engine::ForceMode;
using Engine::GameObject;
using Engine::Quaternion;
using Engine::Rigidbody;
using Engine::RigidbodyConstraints;
using Engine::Vector3;
using Testing::FixedAction;

class RigidbodyTest : public Testing::PhysicsFixture {
 protected:
  // A free sphere of radius 0.5 without drag.
  Rigidbody* FreeSphere(const char* name, Vector3 position, float mass) {
    GameObject* go = Make(name, position);
    Sphere(go, 0.5f);
    Rigidbody* rb = Body(go, mass);
    // A new body starts with an angular drag of 0.05, which would divide a spin by 1.001 per step,
    // about 1.05 over 50 steps, and spoil the hand-computed values.
    rb->SetAngularDrag(0.0f);
    return rb;
  }

  // Calls `push` in each of the next `steps` fixed steps.
  void PushFor(Rigidbody* rb, int steps, std::function<void(Rigidbody*)> push) {
    // The push has to run inside the fixed step, so it is hung on a component of the same object
    // instead of being called between steps.
    auto* action = rb->GetGameObject()->AddComponent<FixedAction>();
    int left = steps;
    // The counter is shared by reference so that it goes down from step to step; once it reaches
    // zero, further calls do nothing.
    action->action = [rb, &left, push] {
      if (left > 0) {
        push(rb);
        --left;
      }
    };
    StepFixed(steps);
    // The action refers to a local variable, so it must be cleared before this method returns, or
    // a later step would touch a dead stack slot.
    action->action = nullptr;
  }
};

// One row per force mode. Modes that act over time are pushed for 50 steps, modes that act at once
// for a single step, so both kinds end in a plain speed.
struct LinearCase {
  ForceMode mode;
  bool every_step;  // for one second, else once
  float expected_speed;
};

class ForceModeTest : public RigidbodyTest, public ::testing::WithParamInterface<LinearCase> {};

// 10 units along +x on a 2 kg body.
TEST_P(ForceModeTest, GivesTextbookVelocity) {
  const LinearCase c = GetParam();
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 2.0f);
  // With 10 units on 2 kg, Force gives 10 / 2 * 1 s = 5 and Impulse 10 / 2 = 5, while Acceleration
  // and VelocityChange ignore the mass and give 10.
  PushFor(rb, c.every_step ? 50 : 1, [&](Rigidbody* r) { r->AddForce({10, 0, 0}, c.mode); });
  EXPECT_NEAR(rb->Velocity().x, c.expected_speed, 1e-4f);
  EXPECT_NEAR(rb->Velocity().y, 0.0f, 1e-6f);
  // After a step the body and its Transform must agree on the position, since other tests read
  // either one.
  EXPECT_EQ(rb->GetTransform()->Position(), rb->Position());
}

INSTANTIATE_TEST_SUITE_P(Modes, ForceModeTest,
                         ::testing::Values(LinearCase{ForceMode::Force, true, 5.0f},
                                           LinearCase{ForceMode::Acceleration, true, 10.0f},
                                           LinearCase{ForceMode::Impulse, false, 5.0f},
                                           LinearCase{ForceMode::VelocityChange, false, 10.0f}));

// Pins the order of integration: velocity is updated first and the new velocity moves the body.
// Moving with the old velocity would sum 0 to 49 instead of 1 to 50 and end at 2.45, far outside
// the tolerance.
TEST_F(RigidbodyTest, ForceIntegratesPositionStepByStep) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 2.0f);
  PushFor(rb, 50, [](Rigidbody* r) { r->AddForce({10, 0, 0}); });
  // v_n = 0.1 n m/s after step n; x = sum(v_n * 0.02) = 0.002 * 1275.
  EXPECT_NEAR(rb->GetTransform()->Position().x, 2.55f, 1e-3f);
  EXPECT_EQ(mPhysics->StepCount(), 50);
}

TEST_F(RigidbodyTest, ForceAddedOutsideFixedUpdateActsInTheNextStepOnly) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 1.0f);
  rb->AddForce({0, 0, 50});  // 50 N for one 0.02 s step
  StepFixed(3);
  // 50 N * 0.02 s / 1 kg = 1 m/s. A force that was not cleared after its step would act three
  // times and give 3.
  EXPECT_NEAR(rb->Velocity().z, 1.0f, 1e-5f);
}

TEST_F(RigidbodyTest, RelativeForceFollowsTheBodyRotation) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 1.0f);
  rb->GetTransform()->SetRotation(Quaternion::Euler(0, 90, 0));  // forward is +x
  // A step passes between the rotation and the push, so this test does not cover a relative force
  // added in the same step as a Transform edit.
  StepFixed();
  rb->AddRelativeForce({0, 0, 3}, ForceMode::VelocityChange);
  StepFixed();
  EXPECT_NEAR(rb->Velocity().x, 3.0f, 1e-4f);
  EXPECT_NEAR(rb->Velocity().z, 0.0f, 1e-4f);
}

TEST_F(RigidbodyTest, DragDividesVelocityEachStep) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 1.0f);
  rb->SetDrag(1.0f);
  rb->SetVelocity({10, 0, 0});
  StepFixed(50);
  // Drag divides by 1 + drag * dt = 1.02 per step, giving about 3.715. Multiplying by 0.98 instead
  // would give about 3.642, so the tolerance tells the two formulas apart.
  EXPECT_NEAR(rb->Velocity().x, 10.0f / std::pow(1.02f, 50.0f), 1e-3f);
}

// Also pins that the force is added before drag divides: v = (v + 0.1) / 1.01 settles at exactly
// 10, whereas dividing first would settle at 10.1. The 2000 steps leave a remainder far below the
// tolerance.
TEST_F(RigidbodyTest, SteadyForceAgainstDragReachesTerminalVelocity) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 2.0f);
  rb->SetDrag(0.5f);
  PushFor(rb, 2000, [](Rigidbody* r) { r->AddForce({10, 0, 0}); });
  EXPECT_NEAR(rb->Velocity().x, 10.0f / (2.0f * 0.5f), 1e-3f);
}

TEST_F(RigidbodyTest, AngularDragDividesAngularVelocityEachStep) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 1.0f);
  // The default has to be read from a second body, because FreeSphere has already set the drag of
  // the first to zero.
  EXPECT_FLOAT_EQ(Body(Make("fresh", {9, 9, 9}))->AngularDrag(), 0.05f);
  rb->SetAngularDrag(0.5f);
  rb->SetAngularVelocity({0, 3, 0});
  StepFixed(50);
  // The divisor is 1 + 0.5 * 0.02 = 1.01 per step, which takes 3 rad/s down to about 1.82.
  EXPECT_NEAR(rb->AngularVelocity().y, 3.0f / std::pow(1.01f, 50.0f), 1e-3f);
}

// The angular counterpart of LinearCase, with the torque in the row too, so that some rows can go
// past the speed limit.
struct AngularCase {
  ForceMode mode;
  bool every_step;
  float torque;
  float expected;  // rad/s about +y
};

class TorqueModeTest : public RigidbodyTest, public ::testing::WithParamInterface<AngularCase> {};

// A solid sphere of 2 kg and radius 0.5 m: I = 2/5 m r^2 = 0.2 kg m^2.
TEST_P(TorqueModeTest, UsesTheSphereInertia) {
  const AngularCase c = GetParam();
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 2.0f);
  EXPECT_NEAR(rb->InertiaTensor().x, 0.2f, 1e-5f);
  EXPECT_NEAR(rb->InertiaTensor().y, 0.2f, 1e-5f);
  // Force and Impulse divide by the inertia: 0.5 / 0.2 = 2.5 rad/s. The other two modes skip it.
  // The last row would reach 10 / 0.2 = 50 rad/s and is cut to 7.
  PushFor(rb, c.every_step ? 50 : 1, [&](Rigidbody* r) { r->AddTorque({0, c.torque, 0}, c.mode); });
  EXPECT_NEAR(rb->AngularVelocity().y, c.expected, 1e-3f);
  // A pure torque must leave the centre of mass at rest.
  EXPECT_NEAR(rb->Velocity().Magnitude(), 0.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TorqueModeTest,
    ::testing::Values(AngularCase{ForceMode::Force, true, 0.5f, 2.5f},
                      AngularCase{ForceMode::Acceleration, true, 2.0f, 2.0f},
                      AngularCase{ForceMode::Impulse, false, 0.5f, 2.5f},
                      AngularCase{ForceMode::VelocityChange, false, 2.0f, 2.0f},
                      // Limited to the default 7 rad/s.
                      AngularCase{ForceMode::VelocityChange, false, 20.0f, 7.0f},
                      AngularCase{ForceMode::Impulse, false, 10.0f, 7.0f}));

TEST_F(RigidbodyTest, RaisedAngularLimitLetsTheBodySpinFaster) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 2.0f);
  // Must come before the torque is applied; 20 rad/s lies above the default limit and below the
  // new one, so it should come through uncut.
  rb->SetMaxAngularVelocity(30.0f);
  rb->AddTorque({0, 20, 0}, ForceMode::VelocityChange);
  StepFixed();
  EXPECT_NEAR(rb->AngularVelocity().y, 20.0f, 1e-3f);
}

TEST_F(RigidbodyTest, AngularVelocityTurnsTheTransform) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 1.0f);
  rb->SetAngularVelocity({0, Engine::Mathf::PI / 2.0f, 0});  // a quarter turn per second
  // 50 steps of 1.8 degrees make 90. The small tolerance leaves room for the error that builds up
  // when many little turns are combined.
  StepFixed(50);
  EXPECT_NEAR(Quaternion::Angle(rb->GetTransform()->Rotation(), Quaternion::Euler(0, 90, 0)), 0.0f,
              0.2f);
}

TEST_F(RigidbodyTest, BoxInertiaAndCompoundCentreOfMass) {
  GameObject* box = Make("box", Vector3::Zero());
  Box(box, {1, 2, 3});
  // With 12 kg the factor m/12 is 1, so the moments are sums of squared sides: 4 + 9 = 13, 1 + 9 =
  // 10 and 1 + 4 = 5. Three different sides expose swapped axes.
  Rigidbody* rb = Body(box, 12.0f);
  // I = m/12 (b^2 + c^2) per axis.
  EXPECT_NEAR(rb->InertiaTensor().x, 13.0f, 1e-3f);
  EXPECT_NEAR(rb->InertiaTensor().y, 10.0f, 1e-3f);
  EXPECT_NEAR(rb->InertiaTensor().z, 5.0f, 1e-3f);

  GameObject* pair = Make("pair", {0, 10, 0});
  Rigidbody* two = Body(pair, 2.0f);
  // The colliders are added to children after the body exists, so the body has to take them in
  // later. Make places them in world space: relative to the parent they sit at x = -1 and 3, and
  // two equal spheres balance at x = 1.
  Sphere(Make("left", {-1, 10, 0}, pair->GetTransform()), 0.5f);
  Sphere(Make("right", {3, 10, 0}, pair->GetTransform()), 0.5f);
  EXPECT_EQ(two->CenterOfMass(), Vector3(1, 0, 0));
  EXPECT_EQ(two->WorldCenterOfMass(), Vector3(1, 10, 0));
}

TEST_F(RigidbodyTest, ForceAtTheCentreOfMassDoesNotTurnButOffCentreDoes) {
  GameObject* pair = Make("pair", Vector3::Zero());
  Rigidbody* rb = Body(pair, 2.0f);
  Sphere(Make("left", {-1, 0, 0}, pair->GetTransform()), 0.5f);
  Sphere(Make("right", {3, 0, 0}, pair->GetTransform()), 0.5f);

  // AddForce must act through the centre of mass at x = 1. If it acted at the object's origin, the
  // arm of one unit would start a spin.
  rb->AddForce({0, 0, 10}, ForceMode::Impulse);
  StepFixed();
  EXPECT_NEAR(rb->AngularVelocity().Magnitude(), 0.0f, 1e-6f);

  // The first impulse has moved the body 5 m/s * 0.02 s = 0.1 along z, but that shift is parallel
  // to the force and leaves the torque unchanged. Just the sign and a minimum size of the spin are
  // checked, not the exact inertia.
  rb->AddForceAtPosition({0, 0, 10}, {3, 0, 0}, ForceMode::Impulse);
  StepFixed();
  // Torque r x F = (2, 0, 0) x (0, 0, 10) = (0, -20, 0).
  EXPECT_LT(rb->AngularVelocity().y, -0.1f);
}

TEST_F(RigidbodyTest, GravityActsOnlyWhenEnabledAndIsSettable) {
  Rigidbody* on = FreeSphere("on", {0, 0, 0}, 1.0f);
  Rigidbody* off = FreeSphere("off", {10, 0, 0}, 1.0f);
  on->SetUseGravity(true);
  EXPECT_FALSE(off->UseGravity());
  // Gravity is changed after both bodies exist and must still reach them: -2 m/s^2 for one second
  // gives -2 m/s.
  mPhysics->SetGravity({0, -2, 0});
  StepFixed(50);
  EXPECT_NEAR(on->Velocity().y, -2.0f, 1e-4f);
  EXPECT_EQ(off->Velocity(), Vector3::Zero());
}

TEST_F(RigidbodyTest, KinematicBodyIgnoresForcesButMovesToItsTarget) {
  GameObject* go = Make("pusher", {0, 0, 0});
  Box(go, {1, 1, 1});
  Rigidbody* rb = Body(go, 1.0f, true);
  // Neither a velocity change nor a set velocity may carry a kinematic body; the Transform has to
  // stay exactly at its start for ten steps.
  rb->AddForce({100, 0, 0}, ForceMode::VelocityChange);
  rb->SetVelocity({0, 5, 0});
  StepFixed(10);
  EXPECT_EQ(go->GetTransform()->Position(), Vector3::Zero());

  // The targets are reached in full by the next step, however far away they are, and the Transform
  // and the body both show the result.
  rb->MovePosition({0, 0, 1});
  rb->MoveRotation(Quaternion::Euler(0, 45, 0));
  StepFixed();
  EXPECT_EQ(go->GetTransform()->Position(), Vector3(0, 0, 1));
  EXPECT_EQ(go->GetTransform()->Rotation(), Quaternion::Euler(0, 45, 0));
  EXPECT_EQ(rb->Position(), Vector3(0, 0, 1));
}

TEST_F(RigidbodyTest, KinematicMovePositionPushesADynamicBody) {
  GameObject* pusher = Make("pusher", {-2, 0, 0});
  Box(pusher, {1, 1, 1});
  Rigidbody* kinematic = Body(pusher, 1.0f, true);
  Rigidbody* ball = FreeSphere("ball", {0, 0, 0}, 1.0f);

  auto* mover = pusher->AddComponent<FixedAction>();
  // Builds on the body's own position in each fixed step, so the moves add up to 60 * 0.05 = 3 and
  // the box ends at x = 1. It has to cover one unit before it touches the ball.
  mover->action = [kinematic] {
    kinematic->MovePosition(kinematic->Position() + Vector3(0.05f, 0, 0));  // 2.5 m/s
  };
  StepFixed(60);
  EXPECT_NEAR(pusher->GetTransform()->Position().x, -2.0f + 60 * 0.05f, 1e-3f);
  // The ball was pushed ahead of the box and never sank into it.
  EXPECT_GT(ball->GetTransform()->Position().x, pusher->GetTransform()->Position().x + 0.9f);
  EXPECT_GT(ball->Velocity().x, 1.0f);
}

// With a solid collider the body lives in Bullet's world; a trigger-only
// kinematic body is moved outside it. Both report their swept velocity.
TEST_F(RigidbodyTest, KinematicVelocityComesFromItsMotion) {
  // The two objects are 10 units apart along z, so the solid one cannot disturb the other.
  for (bool solid : {true, false}) {
    GameObject* go = Make(solid ? "solid" : "trigger", {0, 0, solid ? 10.0f : 0.0f});
    Sphere(go, 0.5f, !solid);
    Rigidbody* rb = Body(go, 1.0f, true);
    rb->MovePosition(rb->Position() + Vector3(0.1f, 0, 0));
    rb->MoveRotation(Quaternion::Euler(0, 1, 0));
    StepFixed();
    // 0.1 m in 0.02 s is 5 m/s, and 1 degree in 0.02 s is 50 degrees per second.
    EXPECT_NEAR(rb->Velocity().x, 5.0f, 1e-3f) << solid;
    EXPECT_NEAR(rb->AngularVelocity().y, Engine::Mathf::Deg2Rad * 50.0f, 1e-3f) << solid;
    // No new target is set, so the reported velocity must fall back to zero while the position
    // stays at 0.1; a stale velocity would show up here.
    StepFixed();
    EXPECT_NEAR(rb->Velocity().x, 0.0f, 1e-5f) << solid;
    EXPECT_NEAR(go->GetTransform()->Position().x, 0.1f, 1e-5f) << solid;
  }
}

// A body whose only collider is a trigger is integrated outside Bullet's
// world; it must move, turn, feel drag and gravity, and sleep like any other.
TEST_F(RigidbodyTest, BodyWithOnlyTriggersMovesLikeOthers) {
  Rigidbody* solid = FreeSphere("solid", {0, 0, 0}, 2.0f);
  GameObject* go = Make("trigger", {0, 0, 50});
  Sphere(go, 0.5f, true);
  Rigidbody* trigger = Body(go, 2.0f);
  // Matches what FreeSphere did for the solid body; the rotations could not be compared if the
  // angular drags differed.
  trigger->SetAngularDrag(0.0f);
  for (Rigidbody* rb : {solid, trigger}) {
    rb->SetUseGravity(true);
    rb->SetDrag(0.3f);
    rb->SetVelocity({1, 2, 3});
    rb->SetAngularVelocity({0.5f, 1, 0});
  }
  StepFixed(60);
  // The start offset of 50 along z is taken off, so the two integration paths are compared with
  // each other and not with a formula.
  EXPECT_EQ(trigger->GetTransform()->Position() - Vector3(0, 0, 50),
            solid->GetTransform()->Position());
  EXPECT_EQ(trigger->GetTransform()->Rotation(), solid->GetTransform()->Rotation());
  EXPECT_EQ(trigger->Velocity(), solid->Velocity());

  // Gravity would keep both bodies speeding up, and leftover spin could keep them awake. 130 steps
  // are 2.6 s, longer than the two seconds a slow body needs to fall asleep.
  for (Rigidbody* rb : {solid, trigger}) {
    rb->SetUseGravity(false);
    rb->SetVelocity({0.05f, 0, 0});
    rb->SetAngularVelocity(Vector3::Zero());
  }
  StepFixed(130);
  EXPECT_TRUE(solid->IsSleeping());
  EXPECT_TRUE(trigger->IsSleeping());
}

TEST_F(RigidbodyTest, TransformEditTeleportsAndKeepsVelocity) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 1.0f);
  rb->SetVelocity({1, 0, 0});
  StepFixed();
  EXPECT_NEAR(rb->GetTransform()->Position().x, 0.02f, 1e-5f);
  // An edit of the Transform between steps is a jump, not a motion: the next step goes on from 10
  // with the old 1 m/s and ends at 10.02.
  rb->GetTransform()->SetPosition({10, 0, 0});
  StepFixed();
  EXPECT_NEAR(rb->GetTransform()->Position().x, 10.02f, 1e-4f);
  EXPECT_NEAR(rb->Velocity().x, 1.0f, 1e-5f);

  // Setting the body's position shows in the Transform at once, before a step has run.
  rb->SetPosition({-5, 0, 0});
  EXPECT_EQ(rb->GetTransform()->Position(), Vector3(-5, 0, 0));
  StepFixed();
  EXPECT_NEAR(rb->GetTransform()->Position().x, -4.98f, 1e-4f);
}

TEST_F(RigidbodyTest, ConstraintsFreezeWorldAxes) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 1.0f);
  rb->SetUseGravity(true);
  // Gravity and torque press on the frozen axes while x stays free: 3 m/s for 25 steps, or 0.5 s,
  // gives 1.5 m. That shows the constraints stop the chosen axes and not the whole body.
  rb->SetConstraints(RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation);
  rb->AddForce({3, 0, 0}, ForceMode::VelocityChange);
  rb->AddTorque({1, 1, 1}, ForceMode::VelocityChange);
  StepFixed(25);
  EXPECT_NEAR(rb->GetTransform()->Position().y, 0.0f, 1e-6f);
  EXPECT_NEAR(rb->GetTransform()->Position().x, 1.5f, 1e-3f);
  EXPECT_EQ(rb->AngularVelocity(), Vector3::Zero());
  EXPECT_EQ(rb->GetTransform()->Rotation(), Quaternion::Identity());
}

TEST_F(RigidbodyTest, SleepStopsTheBodyUntilAForceWakesIt) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 1.0f);
  rb->SetVelocity({1, 0, 0});
  StepFixed();
  // The body is put to sleep while still moving at 1 m/s, so an unchanged position over five steps
  // proves that sleep halts it.
  rb->Sleep();
  EXPECT_TRUE(rb->IsSleeping());
  const Vector3 at = rb->GetTransform()->Position();
  StepFixed(5);
  EXPECT_EQ(rb->GetTransform()->Position(), at);
  rb->AddForce({0, 2, 0}, ForceMode::VelocityChange);
  StepFixed();
  EXPECT_FALSE(rb->IsSleeping());
  EXPECT_NEAR(rb->Velocity().y, 2.0f, 1e-5f);
}

TEST_F(RigidbodyTest, SlowBodyFallsAsleepAfterTwoSeconds) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 1.0f);
  rb->SetVelocity({0.05f, 0, 0});  // below sqrt(2 * 0.005) = 0.1 m/s
  // After one second the body must still be awake; after 130 steps, 2.6 s, it must be asleep with
  // its velocity cleared, not just ignored.
  StepFixed(50);
  EXPECT_FALSE(rb->IsSleeping());
  StepFixed(80);
  EXPECT_TRUE(rb->IsSleeping());
  EXPECT_EQ(rb->Velocity(), Vector3::Zero());
}

TEST_F(RigidbodyTest, BadInputIsRefusedWithAnError) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 1.0f);
  // The three non-finite inputs must leave the state untouched and log an error, hence at least 3.
  // The negative mass is raised to the minimum instead, and the count stays open on whether that
  // logs too.
  rb->AddForce({NAN, 0, 0});
  rb->SetVelocity({0, INFINITY, 0});
  rb->MovePosition({NAN, NAN, NAN});
  rb->SetMass(-3.0f);
  StepFixed();
  EXPECT_EQ(rb->GetTransform()->Position(), Vector3::Zero());
  EXPECT_EQ(rb->Velocity(), Vector3::Zero());
  EXPECT_FLOAT_EQ(rb->Mass(), Rigidbody::kMinMass);
  EXPECT_GE(LogCount(Engine::LogLevel::Error), 3);
}

TEST_F(RigidbodyTest, DisabledBodyKeepsItsVelocityAndItsCollidersBecomeStatic) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 1.0f);
  auto* collider = rb->GetGameObject()->GetComponent<Engine::SphereCollider>();
  rb->SetVelocity({2, 0, 0});
  StepFixed();
  // While the body is off, the collider must give up its link to it, and enabling must restore
  // both the link and the motion: 2 m/s * 0.02 s = 0.04 further on.
  rb->SetEnabled(false);
  EXPECT_EQ(collider->AttachedRigidbody(), nullptr);
  const Vector3 at = rb->GetTransform()->Position();
  StepFixed(5);
  EXPECT_EQ(rb->GetTransform()->Position(), at);
  rb->SetEnabled(true);
  EXPECT_EQ(collider->AttachedRigidbody(), rb);
  EXPECT_NEAR(rb->Velocity().x, 2.0f, 1e-5f);
  StepFixed();
  EXPECT_NEAR(rb->GetTransform()->Position().x, at.x + 0.04f, 1e-4f);
}

// A little scene with contacts against a static mesh and between bodies.
std::vector<float> RunScene(int steps) {
  auto world = std::make_unique<Engine::World>();
  Engine::Physics::Attach(*world).SetGravity({0, -9.81f, 0});
  GameObject* ground = GameObject::Create("ground");
  auto* mesh = ground->AddComponent<Engine::MeshCollider>();
  std::vector<Vector3> positions;
  std::vector<uint32_t> indices;
  const int n = 8;
  for (int z = 0; z <= n; ++z) {
    for (int x = 0; x <= n; ++x) {
      // A 9 by 9 grid from -4 to 4 in x and z, with waves of at most 0.3 in height, so that bodies
      // meet slopes and edges.
      positions.push_back({x - n / 2.0f, 0.3f * std::sin(0.9f * x + 0.4f * z), z - n / 2.0f});
    }
  }
  for (int z = 0; z < n; ++z) {
    for (int x = 0; x < n; ++x) {
      // Vertices are stored row by row, 9 to a row. The first cell gives the triangles 0, 9, 1 and
      // 1, 9, 10; this winding makes both face up by the right-hand rule.
      const uint32_t i = z * (n + 1) + x;
      indices.insert(indices.end(), {i, i + n + 1, i + 1, i + 1, i + n + 1, i + n + 2});
    }
  }
  mesh->SetMesh(positions, indices);

  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < 6; ++i) {
    GameObject* go = GameObject::Create("b" + std::to_string(i));
    // Start heights rise by 1.1 from 2.0 to 7.5, so the bodies land one after another and can hit
    // those already down.
    go->GetTransform()->SetPosition({0.7f * (i % 3) - 0.7f, 2.0f + 1.1f * i, 0.3f * (i % 2)});
    if (i % 2 == 0) {
      go->AddComponent<Engine::SphereCollider>()->SetRadius(0.4f);
    } else {
      auto* capsule = go->AddComponent<Engine::CapsuleCollider>();
      capsule->SetRadius(0.3f);
      capsule->SetHeight(1.2f);
      // Capsules have odd i, so 1, 3 and 5 give the directions 1, 0 and 2 and cover the three
      // axes.
      capsule->SetDirection(i % 3);
    }
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetUseGravity(true);
    rb->SetVelocity({0.3f * i, 0, -0.2f * i});
    rb->SetAngularVelocity({0.1f * i, 0.5f, 0});
    bodies.push_back(rb);
  }
  for (int s = 0; s < steps; ++s) {
    world->Step(0.02);
  }
  std::vector<float> out;
  for (Rigidbody* rb : bodies) {
    const Vector3 p = rb->GetTransform()->Position();
    const Quaternion q = rb->GetTransform()->Rotation();
    out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
  }
  return out;
}

TEST_F(RigidbodyTest, IdenticalRunsGiveBitwiseEqualPoses) {
  // GameObject::Create is given no world, so the fixture's is released first and RunScene's is the
  // only one alive.
  mWorld.reset();
  const std::vector<float> first = RunScene(200);
  const std::vector<float> second = RunScene(200);
  // Equal sizes must hold before memcmp, which reads the length of the first buffer from both.
  // Comparing bytes allows no tolerance: even 0 and -0 would differ.
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
  // Something happened: the bodies fell and landed on the course.
  EXPECT_LT(first[1], 1.5f);
  EXPECT_GT(first[1], -0.5f);
  // Puts a world back for the fixture's use after the test body.
  mWorld = std::make_unique<Engine::World>();
}

TEST_F(RigidbodyTest, ComponentsOutlivingTheirPhysicsAreInert) {
  Rigidbody* rb = FreeSphere("ball", Vector3::Zero(), 1.0f);
  rb->SetVelocity({1, 2, 3});
  mWorld->Hooks().physics_step = nullptr;  // the physics dies with its hook
  EXPECT_EQ(Engine::PhysicsWorld::For(mWorld.get()), nullptr);
  // The velocity must still be readable from the component once the physics is gone. The calls
  // after it pass by returning normally, and the ray reports no hit.
  EXPECT_EQ(rb->Velocity(), Vector3(1, 2, 3));
  rb->AddForce({1, 0, 0});
  StepFixed();
  Engine::DestroyImmediate(rb->GetGameObject());
  EXPECT_FALSE(Engine::Physics::Raycast(Engine::Ray({0, 0, -5}, {0, 0, 1})));
}

}  // namespace
