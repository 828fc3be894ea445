#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace App::UI {
class ButtonFull;
}

namespace App::Scene::Setting {

// A button on the display page showing one picture setting and its value;
// each press stores the next offered value (the game follows from its next
// frame).
class DisplayChoice : public Engine::Behaviour {
 public:
  enum class Kind : int { Samples = 0, Vsync = 1, FrameCap = 2 };

  Kind mKind = Kind::Samples;
  Engine::Ref<UI::ButtonFull> mButton;

  void StartControl();
  void StopControl();
  // "Anti-aliasing: 4x" and the like, in the current language.
  std::string Caption() const;
  // Stores the value after the current one (the first after the last).
  void Next();
};

}  // namespace App::Scene::Setting
