/*
 * Builds a whole application for a test and can rebuild it within the same test. SetUp and Restart
 * both end in Build, which takes its options from Configure, creates the root, and runs OnBuilt
 * before the first frame and OnStarted after the wait for the scene manager. The wait helpers step
 * mWorld, so they need a live world and root.
 */
#include "app_fixture.h"

#include "app/app_root.h"
#include "core/manager.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "online/analytics.h"
#include "online/auth.h"
#include "online/ranking.h"
#include "scene/scene_manager.h"
#include "task_await.h"

namespace Testing {

void AppFixture::SetUp() {
  WorldFixture::SetUp();
  Engine::Application::ResetForTests();
  App::Scene::SceneUtil::Reset();
  Analytics::SetSinkFile({});
  Auth::ResetForTests();
  App::RegisterAllTemplates();
  Build();
}

void AppFixture::Build() {
  App::AppRootOptions options;
  options.keep_logging = true;
  Configure(options);
  mRoot = App::BuildAppRoot(std::move(options));
  OnBuilt();
  Step();
  WaitIdle();
  OnStarted();
}

void AppFixture::Restart() {
  // The old world goes first, so that two never exist at once; the assignment alone would
  // construct the new one before freeing the old.
  mWorld.reset();
  mWorld = std::make_unique<Engine::World>();
  Engine::Application::ResetForTests();
  App::Scene::SceneUtil::Reset();
  Build();
}

void AppFixture::TearDown() {
  WorldFixture::TearDown();
  Engine::Log::SetEnabled(true);
}

bool AppFixture::WaitSignedIn() {
  auto* ranking = App::Manager::Instance()->Ranking();
  return StepUntilSettled(*mWorld, [ranking] { return !ranking || ranking->IsSignedInOnce(); });
}

bool AppFixture::WaitIdle(int max_frames) {
  auto* scene = App::Manager::Instance()->Scene();
  // A request may still be waiting to start; give it a frame first.
  Step();
  // A screen may load through the database worker: give it time between frames.
  return StepUntilSettled(
      *mWorld, [scene] { return !scene->IsBusy() && !scene->IsBackPending(); }, max_frames);
}

}  // namespace Testing
