#pragma once

namespace App::Scene {

// The two stacks of screens; each is a child node of the scene manager
// named after the value.
enum class Layer : int { Scenes = 0, System = 1 };

inline const char* LayerName(Layer layer) {
  return layer == Layer::Scenes ? "Scenes" : "System";
}

}  // namespace App::Scene
