#pragma once

#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Engine {
class Camera;
class Transform;
}  // namespace Engine

namespace Game::Hud {

// Places `ui` over the screen point of `world` seen by `world_cam`, in the
// rectangle of `ui`'s parent (through the layout, so it stays there).
// False when the parent is not laid out on a canvas.
bool PlaceOverWorld(const Engine::Camera* world_cam, Engine::Vector3 world, Engine::Transform* ui);
// A screen point (pixels) in the local space of `ui`'s parent rectangle.
bool ScreenToParentLocal(Engine::Vector2 screen, const Engine::Transform* ui,
                         Engine::Vector2& local);

}  // namespace Game::Hud
