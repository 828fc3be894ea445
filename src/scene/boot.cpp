#include "scene/boot.h"

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "scene/scene_manager.h"

namespace App {

void Boot::Setup() {
  Engine::Application::SetTargetFrameRate(mFrameRate);
  Util::SetTaskException();
  if (!mKeepLogging) {
    // Development traces stop here; warnings and errors are always heard.
    Engine::Log::SetLevel(Engine::LogLevel::Warning);
  }
  Engine::Task<> prepare = onBoot ? onBoot() : Engine::Task<>();
  if (prepare.IsValid()) {
    OpenFirstSceneAfter(std::move(prepare)).WithToken(GetGameObject()->DestroyToken()).Forget();
  } else {
    OpenFirstScene();
  }
}

Engine::Task<> Boot::OpenFirstSceneAfter(Engine::Task<> prepare) {
  co_await std::move(prepare);
  OpenFirstScene();
}

void Boot::OpenFirstScene() {
  // No first screen: the services run alone (tests of the services).
  if (!mFirstScene.empty() && !Manager::Instance()->Scene()->ChangeByName(mFirstScene)) {
    Engine::Log::Error("no scene type named " + mFirstScene);
  }
}

}  // namespace App
