#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"
#include "ui/u3d/minimap_mark.h"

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
  using Type = App::U3D::MinimapMark::Type;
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

// The HUD's top-down map, centred on and turning with a reference object. It draws the chips of
// the objects marked with App::U3D::MinimapMark.
class Minimap : public Engine::Behaviour, public App::U3D::MinimapMark::Chart {
 public:
  Engine::Ref<Engine::Transform> mChipRoot;
  float mScale = 1;  // world units -> map units
  Engine::Ref<Engine::Transform> RotateStandard;

  float Scale() const { return mScale; }
  MinimapChip* AddChip(Engine::Transform* target, MinimapChip::Type type, float scale,
                       Engine::Color color);
  // The chip for `mark`'s object; a mark asking to be the reference becomes it.
  Engine::Behaviour* AddChipFor(const App::U3D::MinimapMark& mark) override;
  // The chip drawn for `mark`, or null.
  static MinimapChip* ChipOf(const App::U3D::MinimapMark& mark);
  // Turns the chip root with the reference's heading; false without one.
  // The same result however often it runs in a frame.
  bool UpdateRotation();
  // The reference's heading in degrees, 0..360.
  float ReferenceYaw() const;

 protected:
  void LateUpdate() override;
};

}  // namespace Game::Stage
