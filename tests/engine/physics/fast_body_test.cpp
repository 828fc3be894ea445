// Fast dynamic bodies against static ground: a step of several body radii
// must not carry a body through a height-field mesh.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "physics_fixture.h"

namespace {

using Engine::ForceMode;
using Engine::GameObject;
using Engine::Quaternion;
using Engine::Rigidbody;
using Engine::Vector3;
using Testing::FixedAction;

constexpr int kStageLayer = 8;
constexpr int kBodyLayer = 9;
constexpr float kCell = 4.0f;
constexpr int kCells = 60;  // 240 x 240, centred on the origin
constexpr float kSlope = 0.8f;
constexpr float kRadius = 1.3f;

// Flat for x < 0, a hillside rising along +x beyond; the kink lies on a grid
// line, so the mesh is exactly this function.
float GroundHeight(float x) {
  return x > 0.0f ? kSlope * x : 0.0f;
}

GameObject* BuildGround(bool trigger = false) {
  std::vector<Vector3> positions;
  std::vector<uint32_t> indices;
  const float half = kCells * kCell * 0.5f;
  for (int z = 0; z <= kCells; ++z) {
    for (int x = 0; x <= kCells; ++x) {
      const float wx = x * kCell - half;
      positions.push_back({wx, GroundHeight(wx), z * kCell - half});
    }
  }
  const uint32_t row = kCells + 1;
  for (int z = 0; z < kCells; ++z) {
    for (int x = 0; x < kCells; ++x) {
      const uint32_t i = z * row + x;
      indices.insert(indices.end(), {i, i + row, i + 1, i + 1, i + row, i + row + 1});
    }
  }
  GameObject* ground = GameObject::Create("ground");
  ground->SetLayer(kStageLayer);
  auto* mesh = ground->AddComponent<Engine::MeshCollider>();
  mesh->SetMesh(std::move(positions), std::move(indices));
  mesh->SetIsTrigger(trigger);
  return ground;
}

enum class Shape { Sphere, Ship };

// A sphere, or a ship-like compound (sphere with a capsule along z).
Rigidbody* BuildBody(Shape shape, Vector3 position, float drag = 0.0f) {
  GameObject* go = GameObject::Create("body");
  go->SetLayer(kBodyLayer);
  go->GetTransform()->SetPosition(position);
  auto* rb = go->AddComponent<Rigidbody>();
  rb->SetUseGravity(false);
  rb->SetMass(100.0f);
  rb->SetDrag(drag);
  rb->SetAngularDrag(3.0f);
  go->AddComponent<Engine::SphereCollider>()->SetRadius(kRadius);
  if (shape == Shape::Ship) {
    auto* capsule = go->AddComponent<Engine::CapsuleCollider>();
    capsule->SetDirection(2);
    capsule->SetRadius(0.6f);
    capsule->SetHeight(5.0f);
  }
  return rb;
}

struct DriveCase {
  const char* name;
  Shape shape;
  Vector3 start;
  Vector3 velocity;  // launch velocity, units/s
  Vector3 push;      // acceleration held every step, units/s^2
};

void PrintTo(const DriveCase& c, std::ostream* os) {
  *os << c.name;
}

class FastBodyTest : public Testing::PhysicsFixture {
 protected:
  // Drives `rb` for `steps` fixed steps; returns the lowest height of its
  // centre above the ground seen after any step.
  float Drive(Rigidbody* rb, Vector3 push, int steps) {
    auto* action = rb->GetGameObject()->AddComponent<FixedAction>();
    action->action = [rb, push] { rb->AddForce(push, ForceMode::Acceleration); };
    float lowest = 1e9f;
    for (int i = 0; i < steps; ++i) {
      StepFixed();
      const Vector3 p = rb->GetTransform()->Position();
      lowest = std::min(lowest, p.y - GroundHeight(p.x));
    }
    return lowest;
  }
};

class FastBodyDriveTest : public FastBodyTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(FastBodyDriveTest, StaysAboveTheSlope) {
  const DriveCase c = GetParam();
  BuildGround();
  Rigidbody* rb = BuildBody(c.shape, c.start, 3.0f);
  rb->SetVelocity(c.velocity);
  const float lowest = Drive(rb, c.push, 50);
  const Vector3 p = rb->GetTransform()->Position();
  // The centre never crossed the surface and ends on the ground's side.
  EXPECT_GT(lowest, 0.0f);
  EXPECT_GT(p.y - GroundHeight(p.x), 0.0f);
  // The body did meet the ground, and stayed over it.
  EXPECT_LT(lowest, 2.0f * kRadius);
  EXPECT_LT(std::max(std::abs(p.x), std::abs(p.z)), 0.5f * kCells * kCell);
}

// 0.02 s steps: 100-300 units/s is 1.5 to 5 radii per step. The held pushes
// press into the hillside (its inward normal is along (0.8, -1, 0)).
INSTANTIATE_TEST_SUITE_P(
    Drives, FastBodyDriveTest,
    ::testing::Values(
        DriveCase{"Sideways200", Shape::Sphere, {-20, 4, 0}, {200, -20, 0}, {0, 0, 0}},
        DriveCase{"Sideways300Down", Shape::Sphere, {-20, 10, 0}, {300, -100, 0}, {0, 0, 0}},
        DriveCase{"Down100OnSlope", Shape::Sphere, {30, 42, 5}, {0, -100, 0}, {0, -500, 0}},
        DriveCase{"Down250Diagonal", Shape::Sphere, {10, 62, -20}, {60, -250, 90}, {0, -400, 0}},
        DriveCase{"PressedSphere", Shape::Sphere, {-10, 3, 0}, {250, 0, 0}, {2400, -3000, 0}},
        DriveCase{"ShipPushedSideways", Shape::Ship, {-10, 3, 0}, {120, -10, 80}, {3000, -3750, 0}},
        DriveCase{"ShipPushedDown", Shape::Ship, {20, 40, 0}, {150, -150, 0}, {1000, -2000, 0}}),
    [](const ::testing::TestParamInfo<DriveCase>& info) { return std::string(info.param.name); });

TEST_F(FastBodyTest, SlidesAlongTheHillsideInsteadOfStopping) {
  BuildGround();
  Rigidbody* rb = BuildBody(Shape::Sphere, {-10, 3, -50});
  rb->SetVelocity({150, 0, 200});  // into the slope and along it
  const float lowest = Drive(rb, Vector3::Zero(), 25);
  EXPECT_GT(lowest, 0.0f);
  // Hitting the hillside takes the speed into it, not the speed along it.
  EXPECT_GT(rb->GetTransform()->Position().z, 30.0f);
  EXPECT_GT(rb->Velocity().z, 150.0f);
}

TEST_F(FastBodyTest, BodyMadeDynamicLaterIsSweptToo) {
  BuildGround();
  Rigidbody* rb = BuildBody(Shape::Ship, {30, 40, 0}, 3.0f);
  rb->SetIsKinematic(true);
  StepFixed();
  rb->SetIsKinematic(false);
  rb->SetVelocity({0, -250, 0});
  const float lowest = Drive(rb, {0, -3000, 0}, 30);
  EXPECT_GT(lowest, 0.0f);
  EXPECT_LT(lowest, 2.0f * kRadius);
}

TEST_F(FastBodyTest, FastFlightClearOfTheGroundIsUntouched) {
  BuildGround();
  Rigidbody* rb = BuildBody(Shape::Ship, {-60, 5, -100});
  const Vector3 velocity(0, -10, 250);
  rb->SetVelocity(velocity);
  Drive(rb, Vector3::Zero(), 10);
  const Vector3 p = rb->GetTransform()->Position();
  EXPECT_NEAR(p.y, 5.0f - 10.0f * 0.2f, 1e-3f);
  EXPECT_NEAR(p.z, -100.0f + 250.0f * 0.2f, 1e-2f);
  EXPECT_EQ(rb->Velocity(), velocity);
}

struct PassCase {
  const char* name;
  bool ignore_layers;
  bool trigger_ground;
};

void PrintTo(const PassCase& c, std::ostream* os) {
  *os << c.name;
}

class FastBodyPassTest : public FastBodyTest, public ::testing::WithParamInterface<PassCase> {};

// Ground the body does not collide with stays out of its way.
TEST_P(FastBodyPassTest, GroundItDoesNotMeetIsNoObstacle) {
  const PassCase c = GetParam();
  Engine::Physics::IgnoreLayerCollision(kStageLayer, kBodyLayer, c.ignore_layers);
  BuildGround(c.trigger_ground);
  Rigidbody* rb = BuildBody(Shape::Sphere, {30, 60, 0});
  rb->SetVelocity({0, -200, 0});
  Drive(rb, Vector3::Zero(), 20);
  EXPECT_NEAR(rb->GetTransform()->Position().y, 60.0f - 200.0f * 0.4f, 1e-3f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Ground, FastBodyPassTest,
                         ::testing::Values(PassCase{"IgnoredLayer", true, false},
                                           PassCase{"TriggerMesh", false, true}),
                         [](const ::testing::TestParamInfo<PassCase>& info) {
                           return std::string(info.param.name);
                         });

// The ship-like body rammed into the hillside, in a world of its own.
std::vector<float> RunRam(int steps) {
  auto world = std::make_unique<Engine::World>();
  Engine::Physics::Attach(*world);
  BuildGround();
  Rigidbody* rb = BuildBody(Shape::Ship, {-10, 3, 0}, 3.0f);
  rb->SetVelocity({150, -30, 60});
  rb->SetAngularVelocity({0.5f, 2.0f, 1.0f});
  std::vector<float> out;
  for (int s = 0; s < steps; ++s) {
    rb->AddForce({2500, -2000, 0}, ForceMode::Acceleration);
    world->Step(0.02);
    const Vector3 p = rb->GetTransform()->Position();
    const Quaternion q = rb->GetTransform()->Rotation();
    out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
  }
  return out;
}

TEST_F(FastBodyTest, RammingRunsAreBitwiseRepeatable) {
  mWorld.reset();
  const std::vector<float> first = RunRam(60);
  const std::vector<float> second = RunRam(60);
  mWorld = std::make_unique<Engine::World>();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
  // It ends on the hillside, not inside it.
  const size_t last = first.size() - 7;
  EXPECT_GT(first[last], 0.0f);
  EXPECT_GT(first[last + 1] - GroundHeight(first[last]), 0.0f);
  EXPECT_LT(first[last + 1] - GroundHeight(first[last]), 2.0f * kRadius);
}

}  // namespace
