#pragma once

#include <memory>

#include "engine/math/color.h"

namespace Engine {
struct Mesh;
}  // namespace Engine

namespace Game::ShipModels {

// One ship's low-poly model in the ship's space (+z forward, about 5 units long, centred near
// the origin), split by material. Hull and lights carry their colours as vertex tints.
struct Model {
  std::shared_ptr<const Engine::Mesh> mHull;    // lit
  std::shared_ptr<const Engine::Mesh> mGlass;   // cockpit canopy, lit with emission
  std::shared_ptr<const Engine::Mesh> mGlow;    // engine exhausts, unlit
  std::shared_ptr<const Engine::Mesh> mLights;  // navigation lights, unlit
  Engine::Color mGlassColor;
  Engine::Color mGlassEmission;
  Engine::Color mGlowColor;
};

constexpr int kCount = 8;

// The model of ship `index` (0..kCount-1), built once and shared; an empty model outside.
const Model& Get(int index);

}  // namespace Game::ShipModels
