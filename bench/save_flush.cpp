// A save-store flush: the once-per-frame write of everything set that frame,
// on a file store, as the game does it (the user tree plus a few settings).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/prefs/pref_store.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"

namespace {

void BM_SaveFlushUserTree(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("wt_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    Engine::World world;
    auto* root = Engine::GameObject::Create("App");
    auto* hub = root->AddComponent<App::Manager>();
    App::Manager::Services services;
    services.save =
        root->AddComponent<App::Save::Manager>(Engine::PrefStore::OpenFile(dir / "prefs.sqlite"));
    services.user = root->AddComponent<App::User>(4);
    hub->Assign(services);
    world.Step(1.0 / 60.0);  // loads and saves the tree once
    int score = 0;
    for (auto _ : state) {
      services.user->Area().stage[0].levels[0].score = ++score;
      services.user->Save();
      services.save->Set("setting_control_sensitivity", 0.5f);
      services.save->Flush();
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveFlushUserTree)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
