// One fixed step of a busy sortie: 8 dynamic ships (capsule + box
// compounds) flying over a height-field course mesh, 50 kinematic enemies
// circling and 300 trigger bullets streaming through them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace {

using Engine::GameObject;
using Engine::Rigidbody;
using Engine::Vector3;

constexpr int kShips = 8;
constexpr int kEnemies = 50;
constexpr int kBullets = 300;
constexpr float kCell = 2.0f;          // m
constexpr int kCellsX = 40;            // 80 m wide
constexpr int kCellsZ = 200;           // 400 m long
constexpr float kBulletSpeed = 60.0f;  // m/s

enum Layer { kStage = 8, kPlayer = 9, kEnemy = 11, kPlayerBullet = 12 };

// Stays within 2.5 m of zero. The course mesh and the ships' steering both use it, so a change
// here moves the ground and the height the ships aim for together.
float Height(float x, float z) {
  return 2.0f * std::sin(0.11f * x) * std::cos(0.07f * z) + 0.5f * std::sin(0.5f * z);
}

// Shared by all drivers; BM_PhysicsStep clears it after the scene has settled.
int64_t gTriggerEnters = 0;

// Runs `step` in every FixedUpdate.
class Driver final : public Engine::Behaviour {
 public:
  // Must be set before the first fixed step: calling an empty std::function throws.
  std::function<void()> step;

 protected:
  void FixedUpdate() override { step(); }
  void OnTriggerEnter(Engine::Collider*) override { ++gTriggerEnters; }
};

// A grid of 41 x 201 vertices, x from -40 to 40 m and z from 0 to 400 m, making 16000 triangles.
void BuildCourse() {
  std::vector<Vector3> positions;
  std::vector<uint32_t> indices;
  for (int z = 0; z <= kCellsZ; ++z) {
    for (int x = 0; x <= kCellsX; ++x) {
      const float wx = (x - kCellsX / 2) * kCell;
      const float wz = z * kCell;
      positions.push_back({wx, Height(wx, wz), wz});
    }
  }
  // A row has one more vertex than it has cells; the index arithmetic below depends on it.
  const uint32_t row = kCellsX + 1;
  for (int z = 0; z < kCellsZ; ++z) {
    for (int x = 0; x < kCellsX; ++x) {
      const uint32_t i = z * row + x;
      // Two triangles per cell sharing a diagonal, wound the same way. For x = 0, z = 1, i is 41
      // and the indices are 41, 82, 42 and 42, 82, 83.
      indices.insert(indices.end(), {i, i + row, i + 1, i + 1, i + row, i + row + 1});
    }
  }
  GameObject* course = GameObject::Create("course");
  course->SetLayer(kStage);
  course->AddComponent<Engine::MeshCollider>()->SetMesh(std::move(positions), std::move(indices));
}

// Ships start at y = 3, above the highest possible bump of 2.5 m. The wings are child objects
// without a Rigidbody of their own, so their boxes join the hull in the ship's body.
void BuildShip(int i) {
  GameObject* ship = GameObject::Create("ship");
  ship->SetLayer(kPlayer);
  const float x = -12.0f + 3.5f * i;
  ship->GetTransform()->SetPosition({x, 3.0f, 10.0f + 2.0f * i});
  auto* rb = ship->AddComponent<Rigidbody>();
  rb->SetDrag(0.5f);
  rb->SetAngularDrag(2.0f);
  auto* hull = ship->AddComponent<Engine::CapsuleCollider>();
  hull->SetRadius(0.5f);
  hull->SetHeight(3.0f);
  hull->SetDirection(2);
  for (float side : {-1.0f, 1.0f}) {
    GameObject* wing = GameObject::Create("wing", ship->GetTransform());
    wing->SetLayer(kPlayer);
    wing->GetTransform()->SetLocalPosition({side * 1.2f, 0, -0.3f});
    wing->AddComponent<Engine::BoxCollider>()->SetSize({1.6f, 0.15f, 1.0f});
  }
  // Forward thrust and a wobble that brings the ships down onto the bumps.
  auto* driver = ship->AddComponent<Driver>();
  int step = 0;
  // The lambda is mutable and owns its copy of step, so each ship counts for itself; adding i
  // keeps the wobbles out of phase.
  driver->step = [rb, step, i]() mutable {
    ++step;
    const Vector3 p = rb->Position();
    // The target swings from 0.4 m below the ground to 2 m above it, which is what presses the
    // ships onto the course.
    const float wanted = Height(p.x, p.z) + 0.8f + 1.2f * std::sin(0.05f * step + i);
    // The upward force works like a spring: 4 units for each metre below the target, and downward
    // when above it.
    rb->AddForce({0.5f * std::sin(0.03f * step + i), 4.0f * (wanted - p.y), 10.0f});
    // Past z = 380 the ship goes back to the start before the course ends at 400. Its x is kept
    // and its velocity is not touched here.
    if (p.z > kCellsZ * kCell - 20.0f) {
      rb->SetPosition({p.x, 3.0f, 10.0f});
    }
  };
}

void BuildEnemy(int i) {
  GameObject* enemy = GameObject::Create("enemy");
  enemy->SetLayer(kEnemy);
  // Five rows of ten, at heights of 6 to 8 m. Enemy 23 is at x = -10.5, y = 8, z = 90.
  const Vector3 centre((i % 10 - 4.5f) * 7.0f, 6.0f + (i % 3), 40.0f + (i / 10) * 25.0f);
  enemy->GetTransform()->SetPosition(centre);
  auto* rb = enemy->AddComponent<Rigidbody>();
  rb->SetIsKinematic(true);
  if (i % 2 == 0) {
    enemy->AddComponent<Engine::SphereCollider>()->SetRadius(1.0f);
  } else {
    enemy->AddComponent<Engine::BoxCollider>()->SetSize({1.8f, 1.2f, 1.8f});
  }
  auto* driver = enemy->AddComponent<Driver>();
  int step = 0;
  driver->step = [rb, centre, step, i]() mutable {
    // Advances 0.02 rad a step, so a circle of 2 m radius takes about 314 steps; i shifts each
    // enemy's phase.
    const float t = 0.02f * static_cast<float>(++step) + static_cast<float>(i);
    rb->MovePosition(centre +
                     Vector3(2.0f * std::cos(t), 0.5f * std::sin(2.0f * t), 2.0f * std::sin(t)));
  };
}

void BuildBullet(int i) {
  GameObject* bullet = GameObject::Create("bullet");
  bullet->SetLayer(kPlayerBullet);
  // Lanes share the enemies' ten columns and base heights, with small offsets so that bullets do
  // not all follow one line. Bullet 123 gets x = -10.5, y = 6.4 and starts at z = 164.9.
  const float lane_x = (i % 10 - 4.5f) * 7.0f + 0.3f * ((i / 10) % 5 - 2);
  const float lane_y = 6.0f + (i % 3) + 0.2f * ((i / 50) % 3);
  const float start_z = 5.0f + 1.3f * static_cast<float>(i);
  bullet->GetTransform()->SetPosition({lane_x, lane_y, start_z});
  auto* rb = bullet->AddComponent<Rigidbody>();
  rb->SetIsKinematic(true);
  auto* sphere = bullet->AddComponent<Engine::SphereCollider>();
  sphere->SetRadius(0.2f);
  sphere->SetIsTrigger(true);
  auto* driver = bullet->AddComponent<Driver>();
  driver->step = [rb, lane_x, lane_y] {
    // 1.2 m a step, three times the bullet's own diameter. Going from 5 to 320 takes about 263
    // steps, after which the bullet is reused from the start of its lane.
    Vector3 p = rb->Position() + Vector3(0, 0, kBulletSpeed * 0.02f);
    if (p.z > 320.0f) {
      p = {lane_x, lane_y, 5.0f};
    }
    rb->MovePosition(p);
  };
}

std::unique_ptr<Engine::World> BuildScene() {
  auto world = std::make_unique<Engine::World>();
  // The layer matrix is set through static calls, so it is reset first to keep pairs ignored by
  // earlier code from carrying over. After this, bullets can still meet enemies.
  Engine::Physics::ResetLayerCollisionMatrix();
  Engine::Physics::IgnoreLayerCollision(kPlayerBullet, kPlayerBullet);
  Engine::Physics::IgnoreLayerCollision(kPlayerBullet, kPlayer);
  Engine::Physics::IgnoreLayerCollision(kPlayerBullet, kStage);
  Engine::Physics::Attach(*world);
  BuildCourse();
  for (int i = 0; i < kShips; ++i) {
    BuildShip(i);
  }
  for (int i = 0; i < kEnemies; ++i) {
    BuildEnemy(i);
  }
  for (int i = 0; i < kBullets; ++i) {
    BuildBullet(i);
  }
  // 50 steps are one second of simulated time.
  for (int i = 0; i < 50; ++i) {
    world->Step(0.02);  // settle into steady motion
  }
  return world;
}

// One frame of 0.02 s: exactly one fixed step (FixedUpdate of every driver,
// the physics step and its callbacks) plus the frame's other phases.
void BM_PhysicsStep(benchmark::State& state) {
  auto world = BuildScene();
  // Cleared here because the settling steps in BuildScene have already counted triggers.
  gTriggerEnters = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    world->Step(0.02);
    ++steps;
  }
  state.counters["trigger_callbacks/step"] =
      static_cast<double>(gTriggerEnters) / static_cast<double>(steps);
  // 358 bodies; the wings and the course have no Rigidbody and are not counted.
  state.counters["bodies"] = kShips + kEnemies + kBullets;
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

// Downward rays onto the course, as ground checks do.
void BM_RaycastCourse(benchmark::State& state) {
  // The world is not stepped while rays are timed, so the scene stays still.
  auto world = BuildScene();
  // Only the course's layer, so ships, enemies and bullets above it are not hit.
  const uint32_t mask = 1u << kStage;
  int i = 0;
  for (auto _ : state) {
    // x runs from -35 to 34 and z from 0 to 389, inside the course's edges. Starting at y = 20
    // with a reach of 50 m, each ray spans the full height range of the ground.
    const float x = static_cast<float>(i % 70 - 35);
    const float z = static_cast<float>((i * 7) % 390);
    Engine::RaycastHit hit;
    benchmark::DoNotOptimize(
        Engine::Physics::Raycast(Engine::Ray({x, 20.0f, z}, {0, -1, 0}), hit, 50.0f, mask));
    ++i;
  }
}
BENCHMARK(BM_RaycastCourse);

}  // namespace

BENCHMARK_MAIN();
