#pragma once

#include "engine/core/component.h"
#include "engine/core/task.h"

namespace Engine {
class Image;
}

namespace App::UI {

// The full-screen fade: moves its image's alpha to 1 (out) or 0 (in) over
// real seconds, unaffected by the time scale.
class Fade : public Engine::Behaviour {
 public:
  Engine::Image* mImage = nullptr;

  Engine::Routine Setup(bool fadeout, float sec);
};

// Keeps its panel inside the device's safe area.
class SafeArea : public Engine::Behaviour {
 protected:
  void Awake() override;
};

}  // namespace App::UI
