#include "scene/boot.h"

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/application.h"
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
  if (onBoot) {
    onBoot();
  }
  if (!Manager::Instance()->Scene()->ChangeByName(mFirstScene)) {
    Engine::Log::Error("no scene type named " + mFirstScene);
  }
}

}  // namespace App
