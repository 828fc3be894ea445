/*
 * Builds the save keys of a movable icon, places the icon and reads its saved place back. Place
 * and Saved both go through Key, so what one writes the other finds, and both reach the save store
 * through the hub, doing without it when there is none.
 */
#include "ui/icon_position.h"

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"
#include "persistence/save_manager.h"

namespace App::UI {

// An object named "Map" with type name "T" and axis 'x' gives "TMapx". Icons sharing type and
// object name therefore share one saved place, and renaming the object loses it.
std::string IconPosition::Key(const char* type_name, const Engine::Transform* icon, char axis) {
  return std::string(type_name) + icon->GetGameObject()->Name() + axis;
}

void IconPosition::Place(const char* type_name, Engine::Transform* icon, Engine::Vector2 pos,
                         bool save) {
  if (auto* rect = dynamic_cast<Engine::RectTransform*>(icon)) {
    rect->SetLayoutLocalPosition({pos.x, pos.y, 0});
  } else {
    icon->SetLocalPosition({pos.x, pos.y, 0});
  }
  auto* hub = Manager::Instance();
  // The icon has already moved by now, so a missing hub or store costs only the saving.
  if (save && hub && hub->Save()) {
    hub->Save()->Set(Key(type_name, icon, 'x'), pos.x);
    hub->Save()->Set(Key(type_name, icon, 'y'), pos.y);
  }
}

std::optional<Engine::Vector2> IconPosition::Saved(const char* type_name,
                                                   const Engine::Transform* icon) {
  auto* hub = Manager::Instance();
  if (!hub || !hub->Save()) {
    return std::nullopt;
  }
  Save::Manager& save = *hub->Save();
  const std::string x = Key(type_name, icon, 'x');
  const std::string y = Key(type_name, icon, 'y');
  // Both axes are required, so a half-written pair is never mixed with a default of 0.
  if (!save.HasKey(x) || !save.HasKey(y)) {
    return std::nullopt;
  }
  return Engine::Vector2{save.GetFloat(x, 0), save.GetFloat(y, 0)};
}

Engine::Vector2 IconPosition::Current(const Engine::Transform* icon) {
  const Engine::Vector3 p = icon->LocalPosition();
  return {p.x, p.y};
}

}  // namespace App::UI
