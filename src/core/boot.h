#pragma once

#include <string>

#include "engine/core/component.h"

namespace App {

// Configures the engine once and opens the first screen.
class Boot : public Engine::Behaviour {
 public:
  int mFrameRate = 60;
  std::string mFirstScene = "Scenes.Title.Scene";
  // Development runs keep the engine logger on.
  bool mKeepLogging = false;

  void Setup();

 protected:
  void Start() override { Setup(); }
};

}  // namespace App
