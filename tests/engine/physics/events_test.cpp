/*
 * Checks which callbacks the physics world sends when colliders meet, part, are switched off or
 * are destroyed, and what those callbacks carry. A typical test builds a scene with the fixture's
 * helpers, hangs a Recorder on the objects of interest, advances the world with StepFixed and
 * compares the log with values worked out from the motion. Objects are moved by a FixedAction,
 * which runs before each physics step, or by velocity and gravity.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/world.h"
#include "physics_fixture.h"

namespace {

using Engine::Collider;
using Engine::Collision;
using Engine::GameObject;
using Engine::Physics;
using Engine::Rigidbody;
using Engine::Vector3;
using Testing::FixedAction;
using Testing::Recorder;

class EventsTest : public Testing::PhysicsFixture {
 protected:
  // A kinematic ball of radius 0.5 that moves `per_step` along x each step.
  Rigidbody* MovingBall(const char* name, Vector3 start, float per_step, bool trigger = false) {
    GameObject* go = Make(name, start);
    Sphere(go, 0.5f, trigger);
    Rigidbody* rb = Body(go, 1.0f, true);
    auto* mover = go->AddComponent<FixedAction>();
    // The body is kinematic and FixedUpdate comes before the physics step, so the ball has moved n
    // times when step n runs: from -3.1 with 0.25 per step it stands at -1.35 in step 7. The
    // captured body sits on the same object as the mover, so they are destroyed together.
    mover->action = [rb, per_step] { rb->MovePosition(rb->Position() + Vector3(per_step, 0, 0)); };
    return rb;
  }
};

// The ball's centre is at -3.1 + 0.25 n after step n; it overlaps the 2 m
// box while |x| < 1.5, i.e. in steps 7 to 18.
TEST_F(EventsTest, TriggerEnterStayExitSequenceOnBothSides) {
  GameObject* zone = Make("zone", Vector3::Zero());
  Box(zone, {2, 2, 2}, true);
  auto* zone_log = zone->AddComponent<Recorder>();
  Rigidbody* ball = MovingBall("ball", {-3.1f, 0, 0}, 0.25f);
  auto* ball_log = ball->GetGameObject()->AddComponent<Recorder>();

  StepFixed(25);
  // Enter takes step 7, stay the eleven steps 8 to 18, and exit step 19, when the ball is clear at
  // 1.65. The step of the enter sends no stay as well.
  for (const Recorder* log : {zone_log, ball_log}) {
    EXPECT_EQ(log->Count("enter"), 1);
    EXPECT_EQ(log->FirstStep("enter"), 7);
    EXPECT_EQ(log->Count("stay"), 11);
    EXPECT_EQ(log->FirstStep("stay"), 8);
    EXPECT_EQ(log->Count("exit"), 1);
    EXPECT_EQ(log->FirstStep("exit"), 19);
    EXPECT_EQ(log->Count("collision"), 0);
  }
  EXPECT_EQ(zone_log->log.front().other, "ball");
  EXPECT_EQ(ball_log->log.front().other, "zone");
}

struct TriggerPairCase {
  const char* name;
  bool zone_has_body;
  bool zone_trigger;
  bool mover_has_body;
  bool mover_trigger;
  bool reported;
};

class TriggerPairTest : public EventsTest, public ::testing::WithParamInterface<TriggerPairCase> {};

// Trigger events need a trigger on one side and a rigidbody on one side.
TEST_P(TriggerPairTest, ReportsOnlyWithATriggerAndARigidbody) {
  const TriggerPairCase c = GetParam();
  GameObject* zone = Make("zone", Vector3::Zero());
  Box(zone, {2, 2, 2}, c.zone_trigger);
  if (c.zone_has_body) {
    Body(zone, 1.0f, true);
  }
  auto* log = zone->AddComponent<Recorder>();
  GameObject* mover = Make("mover", {-3, 0, 0});
  Sphere(mover, 0.5f, c.mover_trigger);
  if (c.mover_has_body) {
    Body(mover, 1.0f, true);
  }
  auto* action = mover->AddComponent<FixedAction>();
  // This moves the transform and not the body, since some cases give the mover no Rigidbody. At
  // 0.2 per step from -3 it first overlaps in step 8 (x = -1.4), is clear in step 23 (x = 1.6) and
  // ends at 3.
  action->action = [mover] {
    mover->GetTransform()->Translate({0.2f, 0, 0}, Engine::Space::World);
  };
  StepFixed(30);
  EXPECT_EQ(log->Count("enter"), c.reported ? 1 : 0) << c.name;
  EXPECT_EQ(log->Count("exit"), c.reported ? 1 : 0) << c.name;
}

// The third case has a trigger but no body and the last has bodies but no trigger, so each lacks
// one condition. The second puts the body on the zone alone; in the fourth both sides are
// triggers.
INSTANTIATE_TEST_SUITE_P(
    Pairs, TriggerPairTest,
    ::testing::Values(
        TriggerPairCase{"static trigger, kinematic ball", false, true, true, false, true},
        TriggerPairCase{"kinematic trigger, static ball", true, true, false, false, true},
        TriggerPairCase{"static trigger, static ball", false, true, false, false, false},
        TriggerPairCase{"trigger ball with body, static trigger", false, true, true, true, true},
        TriggerPairCase{"two kinematic solids", true, false, true, false, false}));

// `remove` is a plain function pointer, so the lambdas in the table can't capture and get the ball
// as an argument. `exits` is how many exit events the zone should log afterwards.
struct RemovalCase {
  const char* name;
  void (*remove)(GameObject* ball);
  int exits;
};

class TriggerRemovalTest : public EventsTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(TriggerRemovalTest, RemovedColliderEndsItsOverlaps) {
  const RemovalCase c = GetParam();
  GameObject* zone = Make("zone", Vector3::Zero());
  Box(zone, {4, 4, 4}, true);
  auto* log = zone->AddComponent<Recorder>();
  GameObject* ball = Make("ball", Vector3::Zero());
  Sphere(ball, 0.5f);
  Body(ball, 1.0f, true);
  StepFixed(3);
  ASSERT_EQ(log->Count("enter"), 1);

  c.remove(ball);
  StepFixed(3);
  EXPECT_EQ(log->Count("exit"), c.exits) << c.name;
  EXPECT_EQ(log->Count("enter"), 1) << c.name;
  // Disabling or deactivating closes the overlap with an exit as the last entry. Destroying the
  // ball sends none, so the log still ends with a stay.
  EXPECT_EQ(log->log.back().kind, c.exits ? "exit" : "stay") << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Removals, TriggerRemovalTest,
    ::testing::Values(
        RemovalCase{
            "collider disabled",
            [](GameObject* b) { b->GetComponent<Engine::SphereCollider>()->SetEnabled(false); }, 1},
        RemovalCase{"object deactivated", [](GameObject* b) { b->SetActive(false); }, 1},
        RemovalCase{"object destroyed", [](GameObject* b) { Engine::Destroy(b); }, 0}));

TEST_F(EventsTest, ReenabledColliderEntersAgain) {
  GameObject* zone = Make("zone", Vector3::Zero());
  Box(zone, {4, 4, 4}, true);
  auto* log = zone->AddComponent<Recorder>();
  GameObject* ball = Make("ball", Vector3::Zero());
  Sphere(ball, 0.5f);
  Body(ball, 1.0f, true);
  StepFixed(2);
  // Deactivation ends the first overlap with the one exit. Activation in the same place counts as
  // a new overlap, hence two enters for a ball that never moved.
  ball->SetActive(false);
  StepFixed(2);
  ball->SetActive(true);
  StepFixed(2);
  EXPECT_EQ(log->Count("enter"), 2);
  EXPECT_EQ(log->Count("exit"), 1);
}

TEST_F(EventsTest, FallingSphereHitsStaticBoxOnce) {
  mPhysics->SetGravity({0, -9.81f, 0});
  GameObject* ground = Make("ground", {0, -0.5f, 0});  // top face at y = 0
  Box(ground, {10, 1, 10});
  auto* ground_log = ground->AddComponent<Recorder>();
  GameObject* ball = Make("ball", {0, 2, 0});
  Sphere(ball, 0.5f);
  Rigidbody* rb = Body(ball, 1.0f);
  rb->SetUseGravity(true);
  auto* ball_log = ball->AddComponent<Recorder>();

  StepFixed(150);  // falls 1.5 m in about 0.55 s, then rests
  // The ball rests on the ground for most of the run, yet each side gets one entry, because a
  // lasting contact isn't a new collision. The asserts also guard the indexing below.
  ASSERT_EQ(ball_log->collisions.size(), 1u);
  ASSERT_EQ(ground_log->collisions.size(), 1u);
  EXPECT_NEAR(ball->GetTransform()->Position().y, 0.5f, 0.02f);

  const Collision& seen_by_ball = ball_log->collisions[0];
  EXPECT_EQ(seen_by_ball.gameObject, ground);
  EXPECT_EQ(seen_by_ball.rigidbody, nullptr);
  ASSERT_FALSE(seen_by_ball.contacts.empty());
  const Engine::ContactPoint& p = seen_by_ball.contacts[0];
  EXPECT_NEAR(p.point.y, 0.0f, 0.1f);
  EXPECT_NEAR(p.point.x, 0.0f, 0.05f);
  EXPECT_NEAR(p.normal.y, 1.0f, 1e-3f);  // from the ground towards the ball
  EXPECT_LE(p.separation, 0.011f);
  EXPECT_EQ(p.thisCollider, ball->GetComponent<Collider>());
  // About sqrt(2 g 1.5) = 5.4 m/s of impact, upwards as the ground moves relative to the ball.
  EXPECT_NEAR(seen_by_ball.relativeVelocity.y, 5.4f, 0.3f);

  const Collision& seen_by_ground = ground_log->collisions[0];
  EXPECT_EQ(seen_by_ground.rigidbody, rb);
  EXPECT_EQ(seen_by_ground.transform, ball->GetTransform());
  // The ground's view mirrors the ball's: normal and relative velocity change sign, as both are
  // given from the receiver's side.
  EXPECT_NEAR(seen_by_ground.contacts[0].normal.y, -1.0f, 1e-3f);
  EXPECT_NEAR(seen_by_ground.relativeVelocity.y, -5.4f, 0.3f);
}

// Both balls land in the same step: each collision carries only its own pair's contacts.
TEST_F(EventsTest, CollisionsOfOneStepCarryOnlyTheirOwnContacts) {
  mPhysics->SetGravity({0, -9.81f, 0});
  GameObject* ground = Make("ground", {0, -0.5f, 0});
  Box(ground, {10, 1, 10});
  auto* ground_log = ground->AddComponent<Recorder>();
  std::vector<GameObject*> balls;
  std::vector<Recorder*> logs;
  for (float x : {-2.0f, 2.0f}) {
    GameObject* ball = Make("ball", {x, 2, 0});
    Sphere(ball, 0.5f);
    Body(ball, 1.0f)->SetUseGravity(true);
    balls.push_back(ball);
    logs.push_back(ball->AddComponent<Recorder>());
  }

  StepFixed(150);
  ASSERT_EQ(ground_log->collisions.size(), 2u);
  ASSERT_EQ(ground_log->log.size(), 2u);
  // Equal heights give both balls the same fall, so the ground gets two events in one step, where
  // contacts could get mixed up.
  EXPECT_EQ(ground_log->log[0].step, ground_log->log[1].step);
  for (size_t i = 0; i < balls.size(); ++i) {
    SCOPED_TRACE(i);
    const Collider* own = balls[i]->GetComponent<Collider>();
    ASSERT_EQ(logs[i]->collisions.size(), 1u);
    const Collision& seen = logs[i]->collisions[0];
    ASSERT_FALSE(seen.contacts.empty());
    for (const Engine::ContactPoint& p : seen.contacts) {
      EXPECT_EQ(p.thisCollider, own);
      EXPECT_NEAR(p.point.x, balls[i]->GetTransform()->Position().x, 0.05f);
    }
    // Here `i` just picks an event, which need not match the order of `balls`, so the contacts are
    // checked against the event's own collider.
    const Collision& by_ground = ground_log->collisions[i];
    const Collider* other = by_ground.collider;
    ASSERT_FALSE(by_ground.contacts.empty());
    for (const Engine::ContactPoint& p : by_ground.contacts) {
      EXPECT_EQ(p.otherCollider, other);
      EXPECT_NEAR(p.normal.y, -1.0f, 1e-3f);
    }
  }
  EXPECT_NE(ground_log->collisions[0].collider, ground_log->collisions[1].collider);
}

TEST_F(EventsTest, IgnoredLayersPassThroughEachOther) {
  for (bool ignore : {false, true}) {
    // The old world is destroyed before the new one is built, so the two never exist side by side.
    // mPhysics has to be fetched again because it referred to the old world.
    mWorld.reset();
    mWorld = std::make_unique<Engine::World>();
    mPhysics = &Physics::Attach(*mWorld);
    Physics::ResetLayerCollisionMatrix();
    Physics::IgnoreLayerCollision(8, 9, ignore);
    EXPECT_EQ(Physics::GetIgnoreLayerCollision(9, 8), ignore);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 8));

    GameObject* a = Make("a", {-2, 0, 0});
    a->SetLayer(8);
    Sphere(a, 0.5f);
    Body(a)->SetVelocity({2, 0, 0});
    GameObject* b = Make("b", {2, 0, 0});
    b->SetLayer(9);
    Sphere(b, 0.5f);
    Body(b)->SetVelocity({-2, 0, 0});
    auto* log = a->AddComponent<Recorder>();
    StepFixed(100);
    // The centres start 4 m apart and close at 4 m/s, so the spheres would touch after 3 m, at
    // 0.75 s. In the 2 s run, balls that ignore each other swap sides; balls that collide keep
    // their order.
    const bool passed = a->GetTransform()->Position().x > b->GetTransform()->Position().x;
    EXPECT_EQ(passed, ignore);
    EXPECT_EQ(log->Count("collision"), ignore ? 0 : 1);
  }
}

TEST_F(EventsTest, LayerChangesTakeEffectAtTheNextStep) {
  // Both balls start in layer 8, so this setting doesn't cover the pair until b moves to layer 9.
  // That happens after step 10, well before the contact due at about step 38.
  Physics::IgnoreLayerCollision(8, 9);
  GameObject* a = Make("a", {-2, 0, 0});
  a->SetLayer(8);
  Sphere(a, 0.5f);
  Body(a)->SetVelocity({2, 0, 0});
  GameObject* b = Make("b", {2, 0, 0});
  b->SetLayer(8);
  Sphere(b, 0.5f);
  Body(b)->SetVelocity({-2, 0, 0});
  StepFixed(10);  // still 1.2 m apart
  b->SetLayer(9);
  StepFixed(90);
  EXPECT_GT(a->GetTransform()->Position().x, b->GetTransform()->Position().x);

  // Restoring the matrix refilters existing objects too.
  Physics::IgnoreLayerCollision(8, 9, false);
  a->GetComponent<Rigidbody>()->SetPosition({-2, 0, 0});
  b->GetComponent<Rigidbody>()->SetPosition({2, 0, 0});
  a->GetComponent<Rigidbody>()->SetVelocity({2, 0, 0});
  b->GetComponent<Rigidbody>()->SetVelocity({-2, 0, 0});
  StepFixed(100);
  EXPECT_LT(a->GetTransform()->Position().x, b->GetTransform()->Position().x);
}

TEST_F(EventsTest, CompoundChildReportsToItsRigidbody) {
  GameObject* zone = Make("zone", {3, 0, 0});
  Box(zone, {1, 1, 1}, true);
  auto* zone_log = zone->AddComponent<Recorder>();

  GameObject* ship = Make("ship", Vector3::Zero());
  // The ship has a body but no collider of its own; its shape is the wing's. One overlap must
  // reach both the collider's object and the body's object.
  Rigidbody* rb = Body(ship, 1.0f, true);
  auto* ship_log = ship->AddComponent<Recorder>();
  GameObject* wing = Make("wing", {0, 0, 0}, ship->GetTransform());
  auto* wing_collider = Box(wing, {0.5f, 0.2f, 0.5f});
  auto* wing_log = wing->AddComponent<Recorder>();
  EXPECT_EQ(wing_collider->AttachedRigidbody(), rb);

  auto* mover = ship->AddComponent<FixedAction>();
  mover->action = [rb] { rb->MovePosition(rb->Position() + Vector3(0.1f, 0, 0)); };
  // The zone covers x from 2.5 to 3.5 and the wing reaches 0.25 to each side, so they overlap
  // between 2.25 and 3.75. Forty steps of 0.1 carry the ship to 4.
  StepFixed(40);
  EXPECT_EQ(ship_log->Count("enter"), 1);
  EXPECT_EQ(wing_log->Count("enter"), 1);
  EXPECT_EQ(zone_log->Count("enter"), 1);
  EXPECT_EQ(zone_log->log.front().other, "wing");
  EXPECT_EQ(ship_log->Count("exit"), 1);
}

TEST_F(EventsTest, CompoundChildCollisionReportsToItsRigidbody) {
  mPhysics->SetGravity({0, -9.81f, 0});
  GameObject* ground = Make("ground", {0, -0.5f, 0});
  Box(ground, {10, 1, 10});
  auto* ground_log = ground->AddComponent<Recorder>();
  GameObject* ship = Make("ship", {0, 1, 0});
  Rigidbody* rb = Body(ship, 1.0f);
  rb->SetUseGravity(true);
  auto* ship_log = ship->AddComponent<Recorder>();
  GameObject* hull = Make("hull", {0, 1, 0}, ship->GetTransform());
  auto* hull_collider = Box(hull, {1, 0.4f, 2});
  StepFixed(80);
  ASSERT_EQ(ship_log->collisions.size(), 1u);
  ASSERT_EQ(ground_log->collisions.size(), 1u);
  // The collision names both parts of the compound: `collider` is the child's shape, while
  // `rigidbody` and `transform` are the ship's.
  EXPECT_EQ(ground_log->collisions[0].collider, hull_collider);
  EXPECT_EQ(ground_log->collisions[0].rigidbody, rb);
  EXPECT_EQ(ground_log->collisions[0].transform, ship->GetTransform());
  EXPECT_EQ(ship_log->collisions[0].contacts[0].thisCollider, hull_collider);
}

TEST_F(EventsTest, DestroyingObjectsInsideCallbacksIsSafe) {
  GameObject* zone = Make("zone", Vector3::Zero());
  Box(zone, {2, 2, 2}, true);
  auto* zone_log = zone->AddComponent<Recorder>();
  // Each bullet dies on entry; the zone goes at the end of the frame of the second.
  int enters = 0;
  // The count lives in the test because the zone's Recorder is destroyed with the zone and can't
  // be read after that frame.
  zone_log->onEvent = [zone, &enters](const std::string& kind, Collider* other) {
    if (kind != "enter") {
      return;
    }
    Engine::DestroyImmediate(other->GetGameObject());
    if (++enters == 2) {
      Engine::Destroy(zone);
    }
  };
  // Three trigger bullets reach the zone in the same step.
  for (int i = 0; i < 3; ++i) {
    // Rows 1.1 apart keep balls of diameter 1 from overlapping each other. Two triggers would
    // report such an overlap, and any callback on a bullet fails the test. The outer rows still
    // reach the zone, whose faces are at y = -1 and 1.
    Rigidbody* bullet =
        MovingBall(("bullet" + std::to_string(i)).c_str(), {-3.1f, 1.1f * (i - 1), 0}, 0.5f, true);
    auto* log = bullet->GetGameObject()->AddComponent<Recorder>();
    log->onEvent = [](const std::string&, Collider*) { ADD_FAILURE() << "bullet saw a callback"; };
  }
  StepFixed(3);
  EXPECT_EQ(enters, 0);
  StepFixed();  // all three enter; the zone still hears the third
  EXPECT_EQ(enters, 3);
  EXPECT_EQ(mWorld->Find("zone"), nullptr);
  EXPECT_EQ(mWorld->Find("bullet0"), nullptr);
  EXPECT_EQ(mWorld->Find("bullet1"), nullptr);
  EXPECT_EQ(mWorld->Find("bullet2"), nullptr);
  StepFixed(5);
  EXPECT_EQ(LogCount(Engine::LogLevel::Error), 0);
}

TEST_F(EventsTest, DisablingTheOtherColliderInsideACallbackStillExitsOnce) {
  GameObject* zone = Make("zone", Vector3::Zero());
  Box(zone, {2, 2, 2}, true);
  auto* zone_log = zone->AddComponent<Recorder>();
  zone_log->onEvent = [](const std::string& kind, Collider* other) {
    if (kind == "enter") {
      other->GetGameObject()->SetActive(false);
    }
  };
  // After step 3 the ball is at exactly -1.5, the touching distance, so the test compares the exit
  // step with the enter step and expects no fixed number.
  MovingBall("ball", {-3, 0, 0}, 0.5f);
  StepFixed(20);
  EXPECT_EQ(zone_log->Count("enter"), 1);
  EXPECT_EQ(zone_log->Count("exit"), 1);
  EXPECT_EQ(zone_log->Count("stay"), 0);
  EXPECT_EQ(zone_log->FirstStep("exit"), zone_log->FirstStep("enter") + 1);
}

}  // namespace
