#include "app_fixture.h"

#include "app/app_root.h"
#include "core/manager.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "online/analytics.h"
#include "scene/scene_manager.h"

namespace Testing {

void AppFixture::SetUp() {
  WorldFixture::SetUp();
  Engine::Application::ResetForTests();
  App::Scene::SceneUtil::Reset();
  Analytics::SetSinkFile({});
  App::RegisterAllTemplates();
  App::AppRootOptions options;
  options.keep_logging = true;
  mRoot = App::BuildAppRoot(std::move(options));
  Step();
  WaitIdle();
}

void AppFixture::TearDown() {
  WorldFixture::TearDown();
  Engine::Log::SetEnabled(true);
}

bool AppFixture::WaitIdle(int max_frames) {
  auto* scene = App::Manager::Instance()->Scene();
  // A request may still be waiting to start; give it a frame first.
  Step();
  return StepUntil([scene] { return !scene->IsBusy() && !scene->IsBackPending(); }, max_frames);
}

}  // namespace Testing
