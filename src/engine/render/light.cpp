/*
 * Keeps one list of enabled lights for all worlds, in the order they were enabled; a light enabled
 * again moves to the back.
 */
#include "engine/render/light.h"

#include <algorithm>
#include <vector>

#include "engine/core/game_object.h"

namespace Engine {
namespace {

std::vector<Light*>& EnabledLights() {
  static std::vector<Light*> lights;
  return lights;
}

}  // namespace

// Erasing an absent pointer does nothing, so this is harmless after OnDisable.
Light::~Light() {
  std::erase(EnabledLights(), this);
}

void Light::OnEnable() {
  EnabledLights().push_back(this);
}

void Light::OnDisable() {
  std::erase(EnabledLights(), this);
}

Vector3 Light::Direction() const {
  return GetTransform()->Forward().Normalized();
}

Light* Light::Main(const World& world) {
  for (Light* light : EnabledLights()) {
    if (light->GetGameObject()->GetWorld() == &world) {
      return light;
    }
  }
  return nullptr;
}

}  // namespace Engine
