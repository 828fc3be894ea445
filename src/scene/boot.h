#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"

namespace App {

// Configures the engine once and opens the first screen.
class Boot : public Engine::Behaviour {
 public:
  int mFrameRate = 60;
  std::string mFirstScene = "Scenes.Title.Scene";
  // Development runs keep the engine's info messages (traces) on.
  bool mKeepLogging = false;
  // Runs just before the first screen is requested (a sortie started from
  // the command line prepares the mission here).
  std::function<void()> onBoot;

  void Setup();

 protected:
  void Start() override { Setup(); }
};

}  // namespace App
