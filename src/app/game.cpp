#include "app/game.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/app_root.h"
#include "core/manager.h"
#include "core/util.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/math/random.h"
#include "engine/prefs/pref_store.h"
#include "online/analytics.h"
#include "scene/scene_manager.h"

namespace App {

Game::Game(CommandLine options) : mOptions(std::move(options)) {}

Game::~Game() {
  // Flush and tear down while the hub still exists.
  mWorld.reset();
}

bool Game::Setup() {
  if (!mOptions.data_dir.empty()) {
    Engine::Paths::SetDataDirectory(mOptions.data_dir);
  }
  const auto& data = Engine::Paths::DataDirectory();
  CrashReport::Install(data);
  Analytics::SetSinkFile(data / "analytics.jsonl");
  Util::SetTracing(mOptions.trace);
  if (mOptions.seed) {
    Engine::Random::InitState(*mOptions.seed);
  }
  Engine::Screen::SetSize(mOptions.window_width, mOptions.window_height);

  mWorld = std::make_unique<Engine::World>();
  RegisterAllTemplates();
  AppRootOptions root;
  root.prefs = Engine::PrefStore::OpenFile(data / "prefs.sqlite");
  root.keep_logging = mOptions.trace;
  BuildAppRoot(std::move(root));
  return true;
}

int Game::Run() {
  if (!Setup()) {
    return 1;
  }
  return RunHeadless();
}

int Game::RunHeadless() {
  using Clock = std::chrono::steady_clock;
  const double fixed_dt = mOptions.fixed_dt.value_or(0);
  auto last = Clock::now();
  const auto start = last;
  while (!Engine::Application::IsQuitRequested()) {
    if (mOptions.frames && mFrames >= *mOptions.frames) {
      break;
    }
    double dt = fixed_dt;
    double now = -1;
    if (fixed_dt <= 0) {
      // Real time, paced to the target frame rate.
      const int fps = std::max(Engine::Application::targetFrameRate(), 1);
      std::this_thread::sleep_until(last + std::chrono::microseconds(1000000 / fps));
      auto t = Clock::now();
      dt = std::chrono::duration<double>(t - last).count();
      now = std::chrono::duration<double>(t - start).count();
      last = t;
    }
    mWorld->Step(dt, now);
    mFrames++;
  }
  Report();
  return 0;
}

void Game::Report() const {
  std::string top = "none";
  if (auto* hub = Manager::Instance(); hub && hub->Scene()) {
    if (auto* scene = hub->Scene()->GetCurrentScene(Scene::Layer::Scenes)) {
      top = scene->TypeName();
    }
  }
  std::fprintf(stdout, "wingtrace: ran %lld frames headless; screen on top: %s\n", mFrames,
               top.c_str());
}

}  // namespace App
