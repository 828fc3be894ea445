#pragma once

#include "engine/core/component.h"

namespace App::Scene::Command {

// The keys of the debug tools, present only in debug runs: the Command
// action (F1, the backquote, a pad's right-stick press) opens and closes
// the console, F3 shows and hides the debug overlay.
class Opener : public Engine::Behaviour {
 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;
};

}  // namespace App::Scene::Command
