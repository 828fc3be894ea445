// One fixed step of physics and flight with eight ships on a course: a
// mission 1 course, the player's ship and seven more ships of every model,
// all under control, with the null renderer (visibility still runs).
#include <benchmark/benchmark.h>

#include "app/app_root.h"
#include "core/manager.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render_backend.h"
#include "mission/game_manager.h"
#include "mission/game_scene.h"
#include "resources/loader.h"
#include "scene/scene_manager.h"
#include "ships/player.h"
#include "stage/stage_manager.h"

namespace {

void BM_FlightStepEightShips(benchmark::State& state) {
  Engine::Log::SetEnabled(false);
  Engine::World world;
  Engine::NullBackend backend;
  Engine::InstallRenderHooks(world, backend);
  Engine::Physics::Attach(world);
  App::RegisterAllTemplates();
  App::BuildAppRoot({});
  // The boot opens the title first (which ends any earlier mission).
  for (int i = 0; i < 60; ++i) {
    world.Step(0.02);
  }

  Game::Manager::RegisterCommands();
  Game::Manager* manager = Game::Manager::Create();
  manager->Stats().SetStageId(1);
  manager->Stats().StageLevel = 5;
  App::Manager::Instance()->Scene()->Change<Game::Scene>(App::Scene::Layer::Scenes);
  for (int i = 0; i < 400 && !manager->IsInGame(); ++i) {
    world.Step(0.02);
  }
  // Seven more ships beside the player's, each steered like it.
  for (int k = 1; k < 8; ++k) {
    Engine::GameObject* go = App::Loader::Manager::Instantiate(
        "Player" + std::to_string(k), manager->MapRoot(),
        manager->Player()->GetTransform()->Position() + Engine::Vector3{k * 12.0f - 48, 0, 0});
    if (auto* ship = go ? go->GetComponent<Game::Player>() : nullptr) {
      ship->Setup(manager->VPad, 3, 3, 3);
      ship->StartControl();
    }
  }
  // Past the 3 s opening: the chase camera hands over control.
  for (int i = 0; i < 200; ++i) {
    world.Step(0.02);
  }
  for (auto _ : state) {
    world.Step(0.02);  // one fixed step, plus the frame around it
  }
  Engine::Log::SetEnabled(true);
}
BENCHMARK(BM_FlightStepEightShips)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
