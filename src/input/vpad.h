#pragma once

#include <array>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace App::UI {
class PressIcon;
}

namespace App::Input {
class Touch;
}

namespace App {

// The virtual stick: integrates the touch drag into a position on the unit
// disc, smooths it, draws the knob (or a steering wheel) and offers four
// arrow buttons as an alternative. The ship reads Vec every physics step.
class VPad : public Engine::Behaviour {
 public:
  static constexpr const char* kAddress = "InGame/vpad";
  // Arrow order in mArrows.
  enum class Arrow : int { Left = 0, Right = 1, Up = 2, Down = 3 };

  Engine::Ref<Engine::GameObject> mImageRoot;    // stick graphics, shown per frame
  Engine::Ref<Engine::GameObject> mVisibleRoot;  // the whole pad (SetVisible)
  Engine::Ref<Engine::Transform> mStick;         // knob; local position = stick position
  Engine::Ref<Engine::Transform> mHandle;        // wheel graphic, may be absent
  Engine::Ref<Engine::GameObject> mArrowActive;  // root of the arrow buttons
  std::array<Engine::Ref<UI::PressIcon>, 4> mArrows;
  Engine::Ref<Engine::GameObject> mHandleAssistActive;  // may be absent
  Engine::Ref<Input::Touch> mTouch;
  float mDragSensitivity = 1.0f;  // drag-to-stick gain
  bool mXZ = true;                // Vec maps the stick into the x-z plane
  bool mAlwaysShow = true;
  bool mAlwaysHide = false;
  bool mIsHandle = false;
  bool mIsIdentityAngle = false;
  float Sensitivity = 1.0f;  // smoothing and drag gain; set from the settings

  // The template "InGame/vpad" instantiated under `root`; null when it
  // cannot be made.
  static VPad* Create(Engine::Transform* root);

  // (stick.x, stick.y, 0), or (stick.x, 0, stick.y) with mXZ.
  Engine::Vector3 Vec();
  Engine::Vector3 LastVec() const { return mVec; }
  Engine::Vector2 StickPos() const { return mStickPos; }
  Engine::Vector2 StickPosTarget() const { return mStickPosTarget; }
  Engine::Vector2 ArrowVec() const { return mArrowVec; }
  bool IsTouching() const;
  Input::Touch* Touch() const { return mTouch.Get(); }
  bool IsControlArrow() const { return mIsControlArrow; }

  void SetVisible(bool on);
  bool IsVisible() const;
  void ShowArrow(bool on);
  void ShowHandleAssist(bool on, float rad);
  // Arrow press handler: pressed sets the arrow's direction, any release
  // clears it.
  void OnArrow(Arrow arrow, bool pressed);

  // One frame of the pad (also run by Update).
  void Tick();

  // Debug command hiding the pad graphics ("HideVPad").
  static constexpr const char* kHideVPad = "HideVPad";
  static void RegisterCommands();

 protected:
  void Awake() override;
  void Update() override;

 private:
  void UpdateGraphics();
  void UpdateInput();
  void PlaceStick();

  Engine::Vector2 mStickPos;
  Engine::Vector2 mStickPosTarget;
  Engine::Vector2 mArrowVec;
  Engine::Vector3 mVec;
  bool mIsControlArrow = false;
};

}  // namespace App
