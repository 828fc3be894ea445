// A heavy fight on mission 1 level 10: eight ships (the user's, flown by the autopilot, and
// seven ally ghosts replaying house pilots' traces, guns and lock-ons live), 50 enemies and 300
// enemy bullets around the user's ship (topped up every frame as they die or expire), times the
// scale argument (1, 2, 4). Every run is seeded, waits for the database worker before each
// frame and flies the same 300 frames, so the figures of two builds compare frame for frame:
//   ms_median, ms_p10, ms_p90  frame time (a frame = its fixed step and the frame around it)
//   allocs                     heap allocations per frame (median over the frames)
//   altitude                   the user's median height above the terrain: the fight stays low
//   near                       median count of enemies within 400 units of the user's ship
// The offscreen variant draws every frame at 540x960 and counts draw calls (ui_draws of them
// for the UI); with
// --screenshot=PATH it writes the last frame as PNG. Under
//   valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no bench_heavy_fight
//     --benchmark_filter=BM_HeavyFight/scale:1
// only the measured frames are counted (the instruction count per frame is Ir / 300).
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "app/ally_source.h"
#include "app/app_root.h"
#include "core/layers.h"
#include "core/manager.h"
#include "debug/command.h"
#include "enemies/enemy_base.h"
#include "engine/core/application.h"
#include "engine/core/background_work.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input_system.h"
#include "engine/math/random.h"
#include "engine/physics/physics.h"
#include "engine/render/egl_offscreen.h"
#include "engine/render/gl_backend.h"
#include "engine/render/render_backend.h"
#include "engine/ui/ui_system.h"
#include "mission/autopilot.h"
#include "mission/game_manager.h"
#include "mission/game_scene.h"
#include "resources/loader.h"
#include "scene/scene_manager.h"
#include "ships/player.h"
#include "weapons/projectiles.h"
#include "weapons/weapon_templates.h"

namespace {

std::atomic<long> gAllocations{0};

}  // namespace

// Every heap allocation of the process is counted. These stay out of line: inlined into a
// new-expression, GCC takes the malloc/free pair for a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) {
    return p;
  }
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
  return ::operator new(size);
}
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t align) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  const auto a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) {
    return p;
  }
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t align) {
  return ::operator new(size, align);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace {

constexpr uint32_t kSeed = 5;
constexpr int kFrames = 300;
constexpr int kShips = 8;

// Runs `task` and stores its result in `out` when it ends.
Engine::Task<> ResultInto(Engine::Task<int> task, int& out) {
  out = co_await std::move(task);
}
constexpr int kEnemies = 50;
constexpr int kBullets = 300;
constexpr float kNear = 400.0f;
constexpr std::chrono::seconds kBackgroundWait{10};

const std::string kEnemyBullet = Game::Bullets::kEnemyVulcan;  // one name, not one a shot
const char* const kEnemyKinds[] = {"Enemy/A", "Enemy/B", "Enemy/C", "Enemy/Canon",
                                   "Enemy/Asteroid"};

std::string gScreenshot;

class Fight {
 public:
  Fight(Engine::World& world, int scale)
      : mWorld(world), mEnemyCount(kEnemies * scale), mBulletCount(kBullets * scale) {}

  bool Build() {
    Engine::Random::InitState(kSeed);
    Engine::InputSystem::Install(mWorld);
    App::RegisterAllTemplates();
    App::BuildAppRoot({});
    for (int i = 0; i < 60; ++i) {  // the boot opens the title first
      Step();
    }
    Game::Manager::RegisterCommands();
    App::Command::Execute(Game::Manager::kNoDead, {{{"", "true"}}});
    App::Command::Execute(Game::Manager::kNoTimeover, {{{"", "true"}}});
    mManager = Game::Manager::Create();
    mManager->Stats().SetStageId(1);
    mManager->Stats().StageLevel = 10;
    int candidates = -1;
    ResultInto(App::InstallSortieAllies(kShips - 1, {}), candidates).Forget();
    for (int i = 0; i < 100 && candidates < 0; ++i) {  // the ranking's sign-in and fetch
      Step();
    }
    if (candidates < kShips - 1) {
      return false;
    }
    Engine::GameObject::Create("Autopilot")->AddComponent<Game::Autopilot>();
    App::Manager::Instance()->Scene()->Change<Game::Scene>(App::Scene::Layer::Scenes);
    for (int i = 0; i < 400 && !mManager->IsInGame(); ++i) {
      Step();
    }
    if (!mManager->Player()) {
      return false;
    }
    if (mManager->Allys().size() != static_cast<size_t>(kShips)) {
      return false;
    }
    for (int i = 0; i < 200; ++i) {  // past the 3 s opening
      Step();
    }
    mMuzzle = Engine::GameObject::Create("BenchMuzzle", mManager->MapRoot())->GetTransform();
    mEnemies.reserve(mEnemyCount);
    mBullets.reserve(mBulletCount);
    TopUp();
    return !mStalled;
  }

  // One frame of one fixed step. The database worker's results (sign-in, ranking, saves) are
  // waited for first, so that each lands on the same frame however long the worker took, as in
  // the game's fixed-step runs.
  void Step() {
    AwaitBackground();
    mWorld.Step(0.02);
  }
  void AwaitBackground() {
    if (!Engine::BackgroundWork::WaitIdle(kBackgroundWait)) {
      mStalled = true;
    }
  }
  // True once a frame went on while background work was still running: the fight is not
  // the same as other runs'.
  bool Stalled() const { return mStalled; }

  // Keeps the enemies and bullets around the user's ship.
  void TopUp() {
    const Engine::Vector3 centre = Centre();
    std::uniform_real_distribution<float> spread(-250.0f, 250.0f);
    std::erase_if(mEnemies, [](const Engine::Ref<Game::EnemyBase>& e) { return !e; });
    for (int i = static_cast<int>(mEnemies.size()); i < mEnemyCount; ++i) {
      const Engine::Vector3 pos =
          centre + Engine::Vector3{spread(mRandom), 20, 150 + spread(mRandom)};
      if (Game::EnemyBase* e = Game::EnemyBase::Create(kEnemyKinds[i % 5], mManager->MapRoot(), pos,
                                                       Engine::Quaternion::Identity())) {
        mEnemies.emplace_back(e);
      }
    }
    std::erase_if(mBullets, [](Game::ProjectileId id) { return !Game::Projectiles::Find(id); });
    Game::Base* owner = mEnemies.empty() ? nullptr : mEnemies.front().Get();
    for (int i = static_cast<int>(mBullets.size()); i < mBulletCount; ++i) {
      mMuzzle->SetPosition(centre + Engine::Vector3{spread(mRandom), spread(mRandom) * 0.1f + 30,
                                                    200 + spread(mRandom)});
      mMuzzle->LookAt(centre);
      const Game::ProjectileId bullet = Game::Projectiles::Fire(kEnemyBullet, *mMuzzle, owner, 5);
      if (!bullet) {
        break;
      }
      mBullets.push_back(bullet);
    }
  }

  Engine::Vector3 Centre() const {
    return mManager->Player() ? mManager->Player()->GetTransform()->Position()
                              : Engine::Vector3{0, 40, 0};
  }
  // Height of the user's ship above the terrain below it (-1 when nothing is below).
  float Altitude() const {
    Engine::RaycastHit hit;
    const Engine::Vector3 at = Centre();
    if (Engine::Physics::Raycast({at, Engine::Vector3::Down()}, hit, 2000.0f,
                                 1u << Game::Layer::kStage,
                                 Engine::QueryTriggerInteraction::Ignore)) {
      return hit.distance;
    }
    return -1;
  }
  int EnemiesNear() const {
    const Engine::Vector3 centre = Centre();
    return static_cast<int>(std::count_if(mEnemies.begin(), mEnemies.end(), [&](const auto& e) {
      return e && Engine::Vector3::Distance(e->GetTransform()->Position(), centre) < kNear;
    }));
  }
  int Enemies() const { return static_cast<int>(mEnemies.size()); }
  int Bullets() const { return static_cast<int>(mBullets.size()); }

 private:
  Engine::World& mWorld;
  const int mEnemyCount;
  const int mBulletCount;
  Game::Manager* mManager = nullptr;
  Engine::Transform* mMuzzle = nullptr;
  std::vector<Engine::Ref<Game::EnemyBase>> mEnemies;
  std::vector<Game::ProjectileId> mBullets;
  std::mt19937 mRandom{7};
  bool mStalled = false;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// Flies the fight's frames, one per benchmark iteration, calling `after` after each.
template <class After>
void Fly(benchmark::State& state, Fight& fight, After after) {
  std::vector<double> ms;
  std::vector<double> allocs;
  std::vector<double> altitude;
  std::vector<double> near;
  ms.reserve(kFrames);
  allocs.reserve(kFrames);
  altitude.reserve(kFrames);
  near.reserve(kFrames);
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) {
    fight.AwaitBackground();
    const long before = gAllocations.load(std::memory_order_relaxed);
    const auto start = std::chrono::steady_clock::now();
    CALLGRIND_TOGGLE_COLLECT;
    fight.TopUp();
    fight.Step();  // one fixed step, plus the frame around it
    after();
    CALLGRIND_TOGGLE_COLLECT;
    const auto end = std::chrono::steady_clock::now();
    allocs.push_back(static_cast<double>(gAllocations.load(std::memory_order_relaxed) - before));
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    state.PauseTiming();
    altitude.push_back(fight.Altitude());
    near.push_back(fight.EnemiesNear());
    state.ResumeTiming();
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  if (fight.Stalled()) {
    state.SkipWithError("background work did not finish");
    return;
  }
  state.counters["ms_median"] = Median(ms);
  state.counters["ms_p10"] = Percentile(ms, 0.1);
  state.counters["ms_p90"] = Percentile(ms, 0.9);
  state.counters["allocs"] = Median(allocs);
  state.counters["altitude"] = Median(altitude);
  state.counters["near"] = Median(near);
  state.counters["enemies"] = fight.Enemies();
  state.counters["bullets"] = fight.Bullets();
}

void BM_HeavyFight(benchmark::State& state) {
  Engine::Log::SetEnabled(false);
  Engine::World world;
  Engine::NullBackend backend;
  Engine::InstallRenderHooks(world, backend);
  Engine::Physics::Attach(world);
  Fight fight(world, static_cast<int>(state.range(0)));
  if (!fight.Build()) {
    state.SkipWithError(fight.Stalled() ? "background work did not finish"
                                        : "mission did not start");
    return;
  }
  Fly(state, fight, [] {});
  Engine::Log::SetEnabled(true);
}
BENCHMARK(BM_HeavyFight)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

void BM_HeavyFightOffscreen(benchmark::State& state) {
  Engine::Log::SetEnabled(false);
  Engine::Screen::SetSize(540, 960);
  std::string error;
  auto backend = Engine::EglOffscreen::Create(Engine::GlApi::Desktop33, &error);
  if (!backend) {
    state.SkipWithError(("no EGL offscreen context: " + error).c_str());
    return;
  }
  Engine::World world;
  std::vector<Engine::UiDrawList> ui;
  Engine::InstallRenderHooks(world, *backend, [&]() -> const std::vector<Engine::UiDrawList>& {
    Engine::UiSystem::BuildDrawLists(world, ui);
    return ui;
  });
  Engine::Physics::Attach(world);
  Fight fight(world, static_cast<int>(state.range(0)));
  if (!fight.Build()) {
    state.SkipWithError(fight.Stalled() ? "background work did not finish"
                                        : "mission did not start");
    return;
  }
  std::vector<double> draws;
  std::vector<double> ui_draws;
  draws.reserve(kFrames);
  ui_draws.reserve(kFrames);
  Fly(state, fight, [&] {
    backend->Gl().Finish();
    draws.push_back(backend->Stats().draw_calls);
    ui_draws.push_back(backend->Stats().ui_commands);
  });
  state.counters["draws"] = Median(draws);
  state.counters["ui_draws"] = Median(ui_draws);
  state.counters["triangles"] = backend->Stats().triangles;
  if (!gScreenshot.empty() && !backend->SaveScreenshot(gScreenshot)) {
    state.SkipWithError("screenshot not written");
  }
  Engine::Log::SetEnabled(true);
}
BENCHMARK(BM_HeavyFightOffscreen)
    ->ArgName("scale")
    ->Arg(1)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kFlag = "--screenshot=";
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0) {
      gScreenshot = argv[i] + std::strlen(kFlag);
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
