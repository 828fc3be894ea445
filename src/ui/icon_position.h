#pragma once

#include <optional>
#include <string>

#include "engine/math/vector2.h"

namespace Engine {
class Transform;
}

namespace App::UI {

// Where a movable on-screen icon sits, and its saved place: the keys are
// the icon's type name + object name + "x" / "y".
class IconPosition {
 public:
  static std::string Key(const char* type_name, const Engine::Transform* icon, char axis);
  // Moves the icon through the layout, and saves the place when `save`.
  static void Place(const char* type_name, Engine::Transform* icon, Engine::Vector2 pos, bool save);
  // The saved place, when both keys exist.
  static std::optional<Engine::Vector2> Saved(const char* type_name, const Engine::Transform* icon);
  static Engine::Vector2 Current(const Engine::Transform* icon);
};

}  // namespace App::UI
