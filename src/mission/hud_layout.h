#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector2.h"

namespace Engine {
class RectTransform;
}

namespace App::Input {
class Touch;
}

namespace Game {

// The HUD's arrangement for the screen's orientation. A portrait screen keeps the template's
// column; on a landscape one the pieces that sit in the middle of that column (the operator's
// balloon, the ally radio line, the pad and the manoeuvre buttons) move out to the sides and
// corners, so that the centre of the view and the lane ahead of the ship stay clear. Applied
// whenever the canvas changes size.
class HudLayout : public Engine::Behaviour {
 public:
  enum class Orientation { Portrait, Landscape };

  // A rectangle's anchors, position and size (canvas units), as RectTransform takes them.
  struct Place {
    Engine::Vector2 anchor_min;
    Engine::Vector2 anchor_max;
    Engine::Vector2 position;
    Engine::Vector2 size;
  };
  // A point given by an anchor on the canvas (0..1) and an offset from it (canvas units).
  struct Corner {
    Engine::Vector2 anchor;
    Engine::Vector2 offset;
  };

  static Orientation OrientationOf(Engine::Vector2 canvas_size) {
    return canvas_size.x > canvas_size.y ? Orientation::Landscape : Orientation::Portrait;
  }

  // `rect` keeps the place it has now on portrait screens and takes `landscape` on wide ones.
  void Add(Engine::RectTransform* rect, const Place& landscape);
  // The pad's drag area: the rectangle it has now on portrait screens, the one between
  // `min` and `max` on landscape ones.
  void SetTouch(App::Input::Touch* touch, Corner landscape_min, Corner landscape_max);
  // Lays the HUD out for the canvas's present size when that has changed.
  void Refresh();
  Orientation Current() const { return mOrientation; }

 protected:
  void OnEnable() override;
  void LateUpdate() override;

 private:
  struct Piece {
    Engine::Ref<Engine::RectTransform> rect;
    Place portrait;
    Place landscape;
  };
  void Apply(Engine::Vector2 canvas_size);

  std::vector<Piece> mPieces;
  Engine::Ref<App::Input::Touch> mTouch;
  Engine::Vector2 mTouchPortraitMin;
  Engine::Vector2 mTouchPortraitMax;
  Corner mTouchLandscapeMin;
  Corner mTouchLandscapeMax;
  Engine::Vector2 mAppliedSize;
  Orientation mOrientation = Orientation::Portrait;
};

}  // namespace Game
