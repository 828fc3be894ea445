#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector2.h"
#include "engine/ui/event_system.h"

namespace App::UI {

class ImageBase;

// A hold-to-act icon (the in-game manoeuvres): pressed by touch, or by its
// gamepad or keyboard action while no finger holds it. Reports every press
// and release once.
class PressIcon : public Engine::Behaviour,
                  public Engine::IPointerDownHandler,
                  public Engine::IPointerUpHandler,
                  public Engine::IPointerEnterHandler,
                  public Engine::IPointerExitHandler {
 public:
  std::string mPressAction;   // input action name; empty = touch only
  bool mDetectHover = false;  // a finger sliding onto the icon presses it
  Engine::Ref<ImageBase> mBgImage;
  Engine::Ref<ImageBase> mIconImage;
  std::function<void(bool)> mOnValueChanged;
  float mScaleTarget = 1.0f;
  float mScale = 1.0f;
  bool mIsPressByTouch = false;
  bool interactable = true;

  // A null `press_action` keeps the edited one.
  void Setup(std::function<void(bool)> on_value_changed, const char* press_action = nullptr);
  void StopControl();
  bool IsPress() const { return mIsPress; }
  ImageBase* BgImage() const { return mBgImage.Get(); }
  ImageBase* IconImage() const { return mIconImage.Get(); }

  void OnPointerDown(Engine::PointerEventData& event) override;
  void OnPointerUp(Engine::PointerEventData& event) override;
  void OnPointerEnter(Engine::PointerEventData& event) override;
  void OnPointerExit(Engine::PointerEventData& event) override;

 protected:
  void Start() override;
  void Update() override;

 private:
  void Press(bool by_touch);
  void Release();
  void Notify(bool on) const;

  bool mIsPress = false;
  bool mActionWasPressed = false;
};

// A press icon the player can drag inside [mRectMin, mRectMax] (local
// position in its parent); with SaveEnable the position is kept in the save
// store under its type name + object name + "x"/"y".
class PressIconMovable : public PressIcon, public Engine::IDragHandler {
 public:
  static constexpr const char* kTypeName = "App.UI.PressIconMovable";

  bool MoveEnable = true;
  bool SaveEnable = false;
  Engine::Vector2 mRectMin{-128, -256};
  Engine::Vector2 mRectMax{128, 256};

  std::string SaveKeyX() const;
  std::string SaveKeyY() const;
  // Places the icon at `pos` clamped into the rectangle; saves when SaveEnable.
  void MoveTo(Engine::Vector2 pos);
  Engine::Vector2 LocalPosition() const;

  void OnDrag(Engine::PointerEventData& event) override;

 protected:
  void Start() override;
};

}  // namespace App::UI
