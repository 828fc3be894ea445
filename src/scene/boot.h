#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/task.h"

namespace App {

// Configures the engine once and opens the first screen.
class Boot : public Engine::Behaviour {
 public:
  int mFrameRate = 60;
  std::string mFirstScene = "Scenes.Title.Scene";
  // Development runs keep the engine's info messages (traces) on.
  bool mKeepLogging = false;
  // Runs just before the first screen is requested; a task it returns runs
  // first (a sortie started from the command line prepares the mission and
  // fetches its allies here), an empty one opens the screen at once.
  std::function<Engine::Task<>()> onBoot;

  void Setup();

 protected:
  void Start() override { Setup(); }

 private:
  Engine::Task<> OpenFirstSceneAfter(Engine::Task<> prepare);
  void OpenFirstScene();
};

}  // namespace App
