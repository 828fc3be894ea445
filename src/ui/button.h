#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/ui/event_system.h"

namespace Engine {
class Animator;
class Button;
class CanvasGroup;
class GameObject;
class Transform;
}  // namespace Engine

namespace App::UI {

class TextBase;
class ImageBase;

// A click button with a sound and gamepad focus. The input receiver drives
// menu-cursor navigation through IsSelectable, IsInteractable, SetFocus,
// Position and Invoke; the confirm action calls Invoke on the selected one.
class ButtonBase : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::Button> mButton;
  std::string mSeName = "SE/decide";             // empty = silent
  Engine::Ref<Engine::GameObject> mFocusActive;  // highlight shown while focused
  bool mIsSelected = false;                      // becomes the receiver's selected button at set-up
  bool mIsBlink = true;                          // play the highlight's "entry" state when focused
  // Faded to kDisabledAlpha while the button cannot be pressed (optional).
  Engine::Ref<Engine::CanvasGroup> mDisabledFade;
  static constexpr float kDisabledAlpha = 0.35f;

  // Installs `on_click` (after StopControl) and hooks the UI button's click.
  virtual void Setup(std::function<void()> on_click);
  // Removes every click listener and the installed handler.
  virtual void StopControl();
  // Plays the click sound, then the installed handler.
  virtual void Invoke();

  // Shows or hides the highlight.
  void SetFocus(bool on);
  // Active, with a handler installed and a highlight to show.
  bool IsSelectable() const;
  bool IsInteractable() const;
  void SetInteractable(bool on);
  bool HasHandler() const { return static_cast<bool>(mOnClick); }
  // World position of the button (canvas units on a scene canvas).
  Engine::Vector3 Position() const;
  Engine::Button* UiButton() const;
  bool IsFocused() const;

 protected:
  void Awake() override;

  std::function<void()> mOnClick;
  Engine::Ref<Engine::Animator> mFocusAnim;
};

// The button receiver code refers to.
using Button = ButtonBase;

// A wide button with a caption.
class ButtonFull : public ButtonBase {
 public:
  Engine::Ref<TextBase> mTextBase;

  using ButtonBase::Setup;
  // `title_text` may be a text key ("#...").
  void Setup(std::function<void()> on_click, const std::string& title_text);
  TextBase* Text() const;
};

// A button drawn as a background and an icon.
class ButtonIcon : public ButtonBase {
 public:
  Engine::Ref<ImageBase> mBgImage;
  Engine::Ref<ImageBase> mIconImage;
};

// A button icon the player can drag; with SaveEnable its position is kept
// in the save store under its type name + object name + "x"/"y".
class ButtonIconMovable : public ButtonIcon, public Engine::IDragHandler {
 public:
  static constexpr const char* kTypeName = "App.UI.ButtonIconMovable";

  bool MoveEnable = true;
  bool SaveEnable = false;

  std::string SaveKeyX() const;
  std::string SaveKeyY() const;
  // Keeps the icon 64 units inside the design canvas. Positions are the
  // icon's local position in its parent, whose pivot is the canvas centre.
  static Engine::Vector2 Clamp(Engine::Vector2 pos);
  // Places the icon at the clamped position and saves it when SaveEnable.
  void MoveTo(Engine::Vector2 pos);
  Engine::Vector2 LocalPosition() const;

  void OnBeginDrag(Engine::PointerEventData& event) override;
  void OnDrag(Engine::PointerEventData& event) override;
  void OnEndDrag(Engine::PointerEventData& event) override;

 protected:
  void Start() override;

 private:
  bool mDragging = false;
};

// The screen's back button, bound to the device back action while its
// screen has control.
class BackButton : public Engine::Behaviour {
 public:
  static constexpr const char* kAddress = "Common/BackButton";

  Engine::Ref<ButtonBase> mButton;

  // The back button already under `root`, or a new one from the template.
  static BackButton* Create(Engine::Transform* root);
  // Shows it, installs `on_click` and makes the back action press it.
  void StartControl(std::function<void()> on_click);
  void StopControl();
  // Hides or shows only the inner button.
  void Hide(bool hide);
  // The back action: presses the button unless an ad cover is up or the
  // back button is hidden.
  void OnBack();

  // Whether the ad manager's loading cover is up; the ad manager installs it.
  static std::function<bool()> IsAdCoverShown;
};

// A full-screen tap catcher (behind dialogs).
class Mask : public Engine::Behaviour {
 public:
  Engine::Ref<ButtonBase> mButton;

  void Setup(std::function<void()> on_click);
  void StopControl();
};

}  // namespace App::UI
