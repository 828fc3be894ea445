// A heavy fight on a mission 1 course: eight ships (the user's and seven ally ghosts replaying
// house pilots' traces, guns and lock-ons live), 50 enemies and 300 bullets
// in flight (topped up every frame as bullets hit or expire). One frame with its fixed step,
// with the null renderer, and the same frame drawn offscreen at 540x960.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/ally_source.h"
#include "app/app_root.h"
#include "core/manager.h"
#include "debug/command.h"
#include "enemies/enemy_base.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/egl_offscreen.h"
#include "engine/render/gl_backend.h"
#include "engine/render/render_backend.h"
#include "engine/ui/ui_system.h"
#include "mission/game_manager.h"
#include "mission/game_scene.h"
#include "resources/loader.h"
#include "resources/pool.h"
#include "scene/scene_manager.h"
#include "ships/player.h"
#include "weapons/bullet.h"

namespace {

constexpr int kShips = 8;
constexpr int kEnemies = 50;
constexpr int kBullets = 300;

const char* const kEnemyKinds[] = {"Enemy/A", "Enemy/B", "Enemy/C", "Enemy/Canon",
                                   "Enemy/Asteroid"};

class Fight {
 public:
  explicit Fight(Engine::World& world) : mWorld(world) {}

  bool Build() {
    App::RegisterAllTemplates();
    App::BuildAppRoot({});
    for (int i = 0; i < 60; ++i) {  // the boot opens the title first
      mWorld.Step(0.02);
    }
    Game::Manager::RegisterCommands();
    App::Command::Execute(Game::Manager::kNoDead, {{{"", "true"}}});
    App::Command::Execute(Game::Manager::kNoTimeover, {{{"", "true"}}});
    mManager = Game::Manager::Create();
    mManager->Stats().SetStageId(1);
    mManager->Stats().StageLevel = 10;
    if (App::InstallSortieAllies(kShips - 1, {}) < kShips - 1) {
      return false;
    }
    App::Manager::Instance()->Scene()->Change<Game::Scene>(App::Scene::Layer::Scenes);
    for (int i = 0; i < 400 && !mManager->IsInGame(); ++i) {
      mWorld.Step(0.02);
    }
    if (!mManager->Player()) {
      return false;
    }
    if (mManager->Allys().size() != static_cast<size_t>(kShips)) {
      return false;
    }
    for (int i = 0; i < 200; ++i) {  // past the 3 s opening
      mWorld.Step(0.02);
    }
    mMuzzle = Engine::GameObject::Create("BenchMuzzle", mManager->MapRoot())->GetTransform();
    mPool = App::Manager::Instance()->PoolGameObject()->Create("Bullet/EnemyVulcan",
                                                               mManager->MapRoot(), kBullets);
    TopUp();
    return true;
  }

  // Keeps 50 enemies and 300 bullets around the ships.
  void TopUp() {
    const Engine::Vector3 centre = mManager->Player()
                                       ? mManager->Player()->GetTransform()->Position()
                                       : Engine::Vector3{0, 40, 0};
    std::uniform_real_distribution<float> spread(-250.0f, 250.0f);
    std::erase_if(mEnemies, [](const Engine::Ref<Game::EnemyBase>& e) { return !e; });
    for (int i = static_cast<int>(mEnemies.size()); i < kEnemies; ++i) {
      const Engine::Vector3 pos =
          centre + Engine::Vector3{spread(mRandom), 20, 150 + spread(mRandom)};
      if (Game::EnemyBase* e = Game::EnemyBase::Create(kEnemyKinds[i % 5], mManager->MapRoot(), pos,
                                                       Engine::Quaternion::Identity())) {
        mEnemies.emplace_back(e);
      }
    }
    std::erase_if(mBullets, [](const Engine::Ref<Game::BulletBase>& b) {
      return !b || !b->GetGameObject()->ActiveSelf();
    });
    Game::Base* owner = mEnemies.empty() ? nullptr : mEnemies.front().Get();
    for (int i = static_cast<int>(mBullets.size()); i < kBullets; ++i) {
      mMuzzle->SetPosition(centre + Engine::Vector3{spread(mRandom), spread(mRandom) * 0.1f + 30,
                                                    200 + spread(mRandom)});
      mMuzzle->LookAt(centre);
      auto* bullet = App::Pool::PoolInstance::Create<Game::BulletBase>("Bullet/EnemyVulcan",
                                                                       mManager->MapRoot(), mPool);
      if (!bullet) {
        break;
      }
      bullet->SetupPool(mPool);
      bullet->Setup(mMuzzle, owner, 5);
      mBullets.emplace_back(bullet);
    }
  }

  int Enemies() const { return static_cast<int>(mEnemies.size()); }
  int Bullets() const { return static_cast<int>(mBullets.size()); }

 private:
  Engine::World& mWorld;
  Game::Manager* mManager = nullptr;
  Engine::Transform* mMuzzle = nullptr;
  std::shared_ptr<App::Pool::GameObjectPool> mPool;
  std::vector<Engine::Ref<Game::EnemyBase>> mEnemies;
  std::vector<Engine::Ref<Game::BulletBase>> mBullets;
  std::mt19937 mRandom{7};
};

void BM_HeavyFightNullRenderer(benchmark::State& state) {
  Engine::Log::SetEnabled(false);
  Engine::World world;
  Engine::NullBackend backend;
  Engine::InstallRenderHooks(world, backend);
  Engine::Physics::Attach(world);
  Fight fight(world);
  if (!fight.Build()) {
    state.SkipWithError("mission did not start");
    return;
  }
  for (auto _ : state) {
    fight.TopUp();
    world.Step(0.02);  // one fixed step, plus the frame around it
  }
  state.counters["enemies"] = fight.Enemies();
  state.counters["bullets"] = fight.Bullets();
  Engine::Log::SetEnabled(true);
}
BENCHMARK(BM_HeavyFightNullRenderer)->Unit(benchmark::kMicrosecond);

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
  Fight fight(world);
  if (!fight.Build()) {
    state.SkipWithError("mission did not start");
    return;
  }
  for (auto _ : state) {
    fight.TopUp();
    world.Step(0.02);
    backend->Gl().Finish();
  }
  state.counters["enemies"] = fight.Enemies();
  state.counters["bullets"] = fight.Bullets();
  state.counters["draws"] = backend->Stats().draw_calls;
  state.counters["triangles"] = backend->Stats().triangles;
  Engine::Log::SetEnabled(true);
}
BENCHMARK(BM_HeavyFightOffscreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
