#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"

namespace Engine {

enum class SelectionTransition { None, ColorTint };

// Tints of a selectable's target graphic per state; fades take
// `fade_duration` unscaled seconds.
struct ColorBlock {
  Color normal{1, 1, 1, 1};
  Color highlighted{0.96f, 0.96f, 0.96f, 1};
  Color pressed{0.78f, 0.78f, 0.78f, 1};
  Color selected{0.96f, 0.96f, 0.96f, 1};
  Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
  float color_multiplier = 1.0f;
  float fade_duration = 0.1f;
};

// Base of the interactive widgets: an interactable flag (also gated by
// canvas groups above) and a colour-tint transition on a target graphic
// (the Graphic on the same object when none is set). Highlighted means
// hovered; a pressed state needs the pointer down and inside.
class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  enum class State { Normal, Highlighted, Pressed, Selected, Disabled };

  bool mInteractable = true;
  SelectionTransition mTransition = SelectionTransition::ColorTint;
  ColorBlock mColors;
  Ref<Graphic> mTargetGraphic;

  bool IsInteractable() const;
  State CurrentState() const;
  Graphic* TargetGraphic() const;
  bool IsPointerInside() const { return mPointerInside; }
  bool IsPointerDown() const { return mPointerDown; }
  bool IsSelected() const;
  // Makes this the event system's selected object.
  void Select();

  void OnPointerDown(PointerEventData& event) override;
  void OnPointerUp(PointerEventData& event) override;
  void OnPointerEnter(PointerEventData& event) override;
  void OnPointerExit(PointerEventData& event) override;
  void OnSelect() override;
  void OnDeselect() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  // Re-evaluates the state; `instant` skips the fade.
  void UpdateTransition(bool instant);

 private:
  Color TintFor(State state) const;

  bool mPointerInside = false;
  bool mPointerDown = false;
  State mShownState = State::Normal;
  bool mHasShownState = false;
  Color mFadeFrom = Color::White();
  Color mFadeTo = Color::White();
  float mFadeElapsed = 0;
  float mFadeDuration = 0;
};

// Runs `onClick` when clicked or submitted while interactable.
class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  std::function<void()> onClick;

  void OnPointerClick(PointerEventData& event) override;
  void OnSubmit() override;

 private:
  void Press();
};

class Toggle;

// Keeps at most one of its toggles on (exactly one unless switching off is allowed).
class ToggleGroup : public Behaviour {
 public:
  bool mAllowSwitchOff = false;

  // The toggles whose group is this one, in hierarchy order.
  std::vector<Toggle*> Toggles() const;
  Toggle* ActiveToggle() const;
  bool AnyTogglesOn() const { return ActiveToggle() != nullptr; }
  void SetAllTogglesOff();
};

// An on/off switch; `mGraphic` (the check mark) is enabled while on.
class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  Ref<Graphic> mGraphic;
  Ref<ToggleGroup> mGroup;
  std::function<void(bool)> onValueChanged;

  bool IsOn() const { return mIsOn; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);

  void OnPointerClick(PointerEventData& event) override;
  void OnSubmit() override;

 protected:
  void OnEnable() override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  void UpdateGraphic();

  bool mIsOn = false;
};

}  // namespace Engine
