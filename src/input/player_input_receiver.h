#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/input/input_actions.h"
#include "engine/math/vector2.h"
#include "ui/input_link.h"

namespace Engine {
class ScrollRect;
}

namespace App::Input {

// The single entry point for gamepad, keyboard, touch and pointer input. It
// owns the bindings asset, receives every action callback and turns it into
// a small vocabulary: the set of held actions, a move vector, tap and drag
// state with a per-frame drag vector, menu-cursor navigation between the
// current screen's buttons, and the one-shot back / start / pause / command.
// While the debug console is busy only the command action gets through.
//
// Handlers are single slots: installing one replaces the previous handler.
class PlayerInputReceiver : public Engine::Behaviour, public UI::InputLink::Receiver {
 public:
  enum class Phase : int32_t { None = 0, Pressed = 1, Released = 2 };

  static constexpr const char* kBindingsAddress = "Input/bindings";
  // The maps chosen by controller family; "Desktop" is never switched.
  static constexpr const char* kFamilyMaps[] = {"Gamepad", "Xbox", "PS", "Android", "iOS"};

  // Null: the bindings are loaded from kBindingsAddress when the receiver
  // awakes (a failed load is logged and leaves the receiver without input).
  explicit PlayerInputReceiver(std::unique_ptr<Engine::InputActionAsset> asset = nullptr);
  ~PlayerInputReceiver() override;

  float mMultiTouchScreenDragScale = 0.01f;  // touch pixels -> drag vector
  float mSelectNeedDot = 0.4f;               // minimum cosine to a cursor candidate
  Engine::Vector2 mSelectRange{256, 256};    // half-size of a candidate's hit bar

  std::function<void(bool is_move, Engine::Vector2 value)> onMove;
  std::function<void(const std::string& action, Phase phase)> onAction;
  std::function<void(Engine::Vector2 total, float seconds)> onDragged;
  std::function<void()> onBack;
  std::function<void(bool down)> onTap;
  std::function<void()> onCommand;
  std::function<void()> onStart;
  std::function<void()> onPause;

  Engine::Vector2 LastDragVec;                 // total of the last finished drag
  bool IsEnableSelect = false;                 // menu-cursor navigation allowed
  Engine::Ref<Engine::ScrollRect> ScrollRect;  // a horizontal list the cursor may scroll

  bool IsPress(std::string_view action) const override;
  Engine::Vector2 DragVec() const { return mDragVec; }
  Engine::Vector2 TotalDragVec() const { return mTotalDragVec; }
  Engine::Vector2 TouchPos() const { return mTouchPos; }
  bool IsTouching() const { return mIsTouching; }
  static bool IsConnectedGamepad();

  bool IsSelectedButton(const UI::ButtonBase* button) const;
  UI::ButtonBase* SelectedButton() const override;
  // Moves the menu cursor to `button` (null clears it); a button that is
  // not interactable is refused. Ignored while the console is busy.
  void SetSelectedButton(UI::ButtonBase* button) override;
  // The back handler and cursor navigation, as the widgets reach them.
  std::function<void()>& BackAction() override { return onBack; }
  void SetEnableSelect(bool on) override { IsEnableSelect = on; }
  bool EnableSelect() const override { return IsEnableSelect; }
  bool IsInScrollRect() const { return mIsInScrollRect; }

  Engine::InputActionAsset* InputActionAsset() const { return mInputActionAsset.get(); }

  // Action callbacks, routed by action name; any action without a callback
  // of its own (RollL, RollR, Pitch, Reverse, ...) goes to OnAction.
  using Context = Engine::InputAction::CallbackContext;
  void OnMove(const Context& context);
  void OnAction(const Context& context);
  void OnTap(const Context& context);
  void OnDrag(const Context& context);
  void OnDragging(const Context& context);
  void OnBack(const Context& context);
  void OnCommand(const Context& context);
  void OnStart(const Context& context);
  void OnPause(const Context& context);
  void OnSelectCursor(const Context& context);
  void OnSelect(const Context& context);

  // Notifications of the bindings asset.
  void OnDeviceLost(const Engine::InputDevice& device);
  void OnDeviceRegained(const Engine::InputDevice& device);
  void OnControlsChanged(const std::string& scheme,
                         const std::vector<Engine::InputDevice>& devices);

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Route(const Context& context);
  void HookAsset();
  void UpdateTouchDrag();
  void UpdateMouseDrag();
  void ListGamepads() const;
  void DriftScrollRect();
  void CursorMove(Engine::Vector2 direction);
  // Enables `map` and disables the other family maps; absent maps are skipped.
  void EnableFamilyMap(std::string_view map);

  std::unique_ptr<Engine::InputActionAsset> mInputActionAsset;
  std::map<std::string, bool, std::less<>> mIsPress;
  Engine::Vector2 mDragVec;       // this frame's drag
  Engine::Vector2 mTotalDragVec;  // since the drag started
  float mDragStartTime = 0;       // game seconds
  Engine::Vector2 mTouchPos;      // screen pixels, origin bottom-left
  bool mIsTouching = false;
  bool mIsDragging = false;  // the pointer-delta action is actuated (no touch screen)
  Engine::Ref<UI::ButtonBase> mSelectedButton;
  bool mIsInScrollRect = false;
};

}  // namespace App::Input
