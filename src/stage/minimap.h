#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"

namespace Engine {
class Transform;
}
namespace App::UI {
class ImageBase;
}

namespace Game::Stage {

class Minimap;

// One object's mark on the minimap; follows the object's ground position and heading and
// removes itself once the object is gone or inactive.
class MinimapChip : public Engine::Behaviour {
 public:
  enum class Type : int { Circle = 0, Square = 1, Arrow = 2, Star = 3 };
  static constexpr const char* kAddress = "MinimapChip";

  Engine::Ref<App::UI::ImageBase> mImage;  // one picture per Type

  static MinimapChip* Create(Engine::Transform* root, Engine::Transform* target, Type type,
                             float scale, Engine::Color color, Minimap* minimap);
  void Setup(Engine::Transform* target, Type type, float scale, Engine::Color color,
             Minimap* minimap);
  Engine::Transform* Target() const { return mTarget.Get(); }
  Engine::Vector3 MapOffset() const { return mPos; }
  // One frame (what LateUpdate runs): follow the target, or go with it.
  void Tick();

 protected:
  void LateUpdate() override;

  Engine::Ref<Minimap> mMinimap;
  Engine::Ref<Engine::Transform> mTarget;
  Engine::Vector3 mPos;
};

// The HUD's top-down map, centred on and turning with a reference object.
class Minimap : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::Transform> mChipRoot;
  float mScale = 1;  // world units -> map units
  Engine::Ref<Engine::Transform> RotateStandard;

  float Scale() const { return mScale; }
  MinimapChip* AddChip(Engine::Transform* target, MinimapChip::Type type, float scale,
                       Engine::Color color);
  // Turns the chip root with the reference's heading; false without one.
  // The same result however often it runs in a frame.
  bool UpdateRotation();
  // The reference's heading in degrees, 0..360.
  float ReferenceYaw() const;

 protected:
  void LateUpdate() override;
};

// Placed on any object to be shown on the minimap: a chip is created each time the object
// becomes active, on the in-game view's minimap.
class MinimapChipGen : public Engine::Behaviour {
 public:
  MinimapChip::Type mType = MinimapChip::Type::Circle;
  float mScale = 1;
  Engine::Color mColor{1, 1, 1, 1};
  bool mIsRotateStandard = false;  // this object becomes the map's reference

  MinimapChip* Chip() const { return mChip.Get(); }

 protected:
  void OnEnable() override;

  Engine::Ref<MinimapChip> mChip;
};

}  // namespace Game::Stage
