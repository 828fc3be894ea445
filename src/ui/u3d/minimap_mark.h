#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"

namespace App::U3D {

// Placed on any object to be shown on the HUD's minimap: each time the object becomes active,
// the map draws a chip for it. Without a map (a bare world) nothing is drawn.
class MinimapMark : public Engine::Behaviour {
 public:
  enum class Type : int { Circle = 0, Square = 1, Arrow = 2, Star = 3 };

  // The map that draws the chips.
  class Chart {
   public:
    // Adds a chip following `mark`'s object; null when none could be made.
    virtual Engine::Behaviour* AddChipFor(const MinimapMark& mark) = 0;

   protected:
    ~Chart() = default;
  };
  // Where marks find the map, asked each time one becomes active (null: no map now). The
  // folder holding the map installs it.
  static void InstallChart(std::function<Chart*()> find);

  Type mType = Type::Circle;
  float mScale = 1;
  Engine::Color mColor{1, 1, 1, 1};
  bool mIsRotateStandard = false;  // this object becomes the map's reference

  // The chip drawn at the object's last activation, or null.
  Engine::Behaviour* Chip() const { return mChip.Get(); }

 protected:
  void OnEnable() override;

  Engine::Ref<Engine::Behaviour> mChip;
};

}  // namespace App::U3D
