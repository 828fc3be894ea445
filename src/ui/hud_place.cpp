/*
 * Converts world or screen points into the local space of a UI element's parent and moves the
 * element there. PlaceOverWorld projects the point through the world camera, then relies on
 * ScreenToParentLocal for the rest; a failure at either step returns false and leaves the element
 * unmoved.
 */
#include "ui/hud_place.h"

#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"

namespace Game::Hud {

bool ScreenToParentLocal(Engine::Vector2 screen, const Engine::Transform* ui,
                         Engine::Vector2& local) {
  // A null `ui`, a missing parent and a parent that is not a RectTransform all end as null here
  // and give false.
  const auto* parent = ui ? dynamic_cast<const Engine::RectTransform*>(ui->Parent()) : nullptr;
  if (!parent) {
    return false;
  }
  return parent->ScreenPointToLocalPoint(screen, nullptr, local);
}

bool PlaceOverWorld(const Engine::Camera* world_cam, Engine::Vector3 world, Engine::Transform* ui) {
  if (!world_cam || !ui) {
    return false;
  }
  const Engine::Vector3 screen = world_cam->WorldToScreenPoint(world);
  Engine::Vector2 local;
  if (!ScreenToParentLocal({screen.x, screen.y}, ui, local)) {
    return false;
  }
  // Only the x and y of the projected point are used; the element is put at z 0 in its parent.
  const Engine::Vector3 pos{local.x, local.y, 0};
  if (auto* rect = dynamic_cast<Engine::RectTransform*>(ui)) {
    rect->SetLayoutLocalPosition(pos);
  } else {
    ui->SetLocalPosition(pos);
  }
  return true;
}

}  // namespace Game::Hud
