#pragma once

#include <memory>

#include "engine/math/color.h"

namespace Engine {
class Image;
class RectTransform;
struct Sprite;
}  // namespace Engine

namespace Game::Hud {

// White icons for the HUD, drawn from distance functions at start-up and
// tinted by their images. Shared per kind.
enum class Icon : int {
  RollL,
  RollR,
  Pitch,
  Reverse,
  Gear,
  GoalArrow,
  Reticle,
  Triangle,  // points up
  Disc,
  Ring,
  Brackets,  // four corner brackets framing a square
  Diamond,   // outline
  Square,    // filled
  Star,      // filled, five points
};

std::shared_ptr<Engine::Sprite> IconSprite(Icon icon);
// An image of `icon` tinted `color` on `rect`, ignored by pointer hits.
Engine::Image* AddIcon(Engine::RectTransform* rect, Icon icon, Engine::Color color);

}  // namespace Game::Hud
