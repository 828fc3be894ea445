#pragma once

#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"

namespace Engine {

class World;

enum class LightType { Directional };

// A directional light shining along its transform's forward. The renderer
// uses one: the first enabled light of the world.
class Light : public Behaviour {
 public:
  ~Light() override;

  LightType mType = LightType::Directional;
  Color mColor = Color::White();
  float mIntensity = 1.0f;
  Color mAmbientColor{0.2f, 0.2f, 0.25f, 1.0f};

  // The direction the light travels (world space, unit length).
  Vector3 Direction() const;
  // The light the renderer uses for `world`, or null.
  static Light* Main(const World& world);

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace Engine
