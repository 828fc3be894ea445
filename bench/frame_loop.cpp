// The cost of one frame of the engine loop with many components.
#include <benchmark/benchmark.h>

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace {

struct Spinner : Engine::Behaviour {
  void Update() override {
    auto* t = GetTransform();
    // Moves a little every frame, so the transform is really written each time.
    t->SetLocalPosition(t->LocalPosition() + Engine::Vector3{0, 0, 0.01f});
  }
  void FixedUpdate() override { mSteps++; }
  int mSteps = 0;
};

// Overrides nothing, so it shows what a component without callbacks adds to a frame.
struct Idle : Engine::Behaviour {};

void BM_FrameWithComponents(benchmark::State& state) {
  Engine::World world;
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    auto* go = Engine::GameObject::Create("o");
    go->AddComponent<Spinner>();
    go->AddComponent<Idle>();
  }
  // One step before timing keeps the first frame's one-off work out of the figure.
  world.Step(1.0 / 60.0);
  for (auto _ : state) {
    world.Step(1.0 / 60.0);
  }
  // Two components per object: 1000 objects count as 2000 items a frame.
  state.SetItemsProcessed(state.iterations() * count * 2);
}
BENCHMARK(BM_FrameWithComponents)->Arg(100)->Arg(1000)->Arg(10000);

void BM_FrameWithSpawnAndDestroy(benchmark::State& state) {
  Engine::World world;
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      auto* go = Engine::GameObject::Create("bullet");
      go->AddComponent<Spinner>();
      // Destroyed before the world steps, so an iteration covers an object's creation, component
      // setup and removal.
      Engine::Destroy(go);
    }
    world.Step(1.0 / 60.0);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FrameWithSpawnAndDestroy)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
