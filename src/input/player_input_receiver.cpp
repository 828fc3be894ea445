/*
 * Turns the events of an input action asset into callbacks, held actions, drag totals and a cursor
 * that moves between buttons. HookAsset points the asset's callbacks at this object, and Route
 * picks a handler by action name, with OnAction for names that have no route. The drag state is
 * shared: event handlers start and reset it, while Update adds the movement up frame by frame. The
 * cursor works on the selected button, which CursorMove looks for and SetSelectedButton changes.
 * While Command is busy, the action handlers other than OnCommand drop their events.
 */
#include "input/player_input_receiver.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/manager.h"
#include "core/util.h"
#include "debug/command.h"
#include "debug/debug_ui.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/ui_system.h"
#include "resources/sound.h"
#include "scene/scene_manager.h"
#include "ui/button.h"

namespace App::Input {
namespace {

using Engine::InputActionPhase;
using Engine::Vector2;

// Serves both as the length of the search ray and as the distance to beat, so a button this far
// away or farther is not found.
constexpr float kRayLength = 9999.0f;
constexpr float kScrollDrift = 0.0001f;  // normalised position per canvas unit, per frame

// The cursor's hit bar around a candidate at `b`: across the direction of
// travel, so a ray in any direction can cross it. For a move along one axis
// it is the bar of the other axis; for a diagonal move it runs along the
// other diagonal.
void HitBar(Vector2 b, Vector2 v, Vector2 range, Vector2& b0, Vector2& b1) {
  // Only the signs of `v` count, not its size. With `b` at (100, 50) and a range of (10, 20), a
  // move to the right gives the upright bar (100, 30) to (100, 70); a move up and right gives
  // (110, 30) to (90, 70).
  const float sx = v.y > 0 ? -range.x : (v.y < 0 ? range.x : 0.0f);
  const float sy = v.x > 0 ? range.y : (v.x < 0 ? -range.y : 0.0f);
  b0 = {b.x - sx, b.y - sy};
  b1 = {b.x + sx, b.y + sy};
}

std::string Text(Vector2 v) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "(%.2f, %.2f)", v.x, v.y);
  return buffer;
}

std::string Text(float f) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%.3f", f);
  return buffer;
}

// Where a button is: on a canvas, the middle of its laid-out screen rectangle (y upwards, as
// the cursor's directions); elsewhere its transform's position.
Vector2 PositionOf(const UI::ButtonBase* button) {
  if (const auto* rect = dynamic_cast<const Engine::RectTransform*>(button->GetTransform())) {
    const Engine::Rect screen = Engine::UiSystem::ScreenRect(*rect);
    // A rectangle with neither width nor height says nothing about the place on screen, so the
    // transform's position is used instead.
    if (screen.width > 0 || screen.height > 0) {
      return screen.Center();
    }
  }
  const Engine::Vector3 p = button->Position();
  return {p.x, p.y};
}

// Scrolls every vertical list that holds `button` just far enough to show it whole.
void RevealInScrollLists(const UI::ButtonBase* button) {
  const auto* rect = dynamic_cast<const Engine::RectTransform*>(button->GetTransform());
  if (!rect) {
    return;
  }
  // Goes on past the first list found, so that lists nested in one another are all scrolled.
  for (Engine::Transform* t = rect->Parent(); t; t = t->Parent()) {
    auto* scroll = t->GetGameObject()->GetComponent<Engine::ScrollRect>();
    // A button can sit inside the list's object but outside its content; scrolling would not move
    // it, so such a list is passed over.
    if (!scroll || !scroll->mVertical || !scroll->mContent || !scroll->mViewport ||
        !rect->IsChildOf(scroll->mContent.Get())) {
      continue;
    }
    const Engine::Rect view = Engine::UiSystem::ScreenRect(*scroll->mViewport);
    const Engine::Rect item = Engine::UiSystem::ScreenRect(*rect);
    const float units = scroll->mViewport->GetRect().height;
    // Both heights are needed for the conversion below, where view.height is a divisor.
    if (view.height <= 0 || units <= 0) {
      continue;
    }
    // Screen pixels the content moves up: positive shows a button below the window.
    float shift = 0;
    // With a view from 100 to 500, an item from 60 to 140 gives min(40, 360), so it moves up by
    // 40. An item from 60 to 560 is taller than the view and gives min(40, -60): it moves down by
    // 60, and its top edge meets the view's top.
    if (item.y < view.y) {
      shift = std::min(view.y - item.y, view.YMax() - item.YMax());
    } else if (item.YMax() > view.YMax()) {
      shift = view.YMax() - item.YMax();
    }
    if (shift != 0) {
      // Stopped first, so that movement left over from a flick does not carry the content away
      // from the new position.
      scroll->StopMovement();
      // From screen pixels to the content's own units: with a view 400 pixels and 200 units high,
      // a shift of 40 pixels becomes 20 units.
      scroll->mContent->mAnchoredPosition.y += shift * units / view.height;
    }
  }
}

std::string PathOf(const UI::ButtonBase* button) {
  return Util::GetTransformFullPath(button->GetTransform());
}

bool IsDown(InputActionPhase phase) {
  return phase == InputActionPhase::Started || phase == InputActionPhase::Performed;
}

// Development traces are built only when tracing is on.
template <class F>
void Trace(const F& make) {
  APP_TRACE(make());
}

// Copies the slot first: a handler may replace itself while it runs.
template <class F, class... Args>
void Call(const F& slot, Args&&... args) {
  if (F handler = slot) {
    handler(std::forward<Args>(args)...);
  }
}

}  // namespace

// The asset may be null, in which case Awake loads the bindings; one that is handed in is used as
// it is.
PlayerInputReceiver::PlayerInputReceiver(std::unique_ptr<Engine::InputActionAsset> asset)
    : mInputActionAsset(std::move(asset)) {
  // Widgets reach the hub's receiver, which can only be set once a receiver exists.
  UI::InputLink::InstallReceiver([]() -> UI::InputLink::Receiver* {
    // Looked up on each call and not tied to this receiver, so once the hub is gone the answer is
    // null and not a stale pointer.
    Manager* hub = Manager::Instance();
    return hub ? hub->PlayerInput() : nullptr;
  });
}

PlayerInputReceiver::~PlayerInputReceiver() = default;

// OnAction alone fills mIsPress, so an action with a route of its own, such as "Move", reads as
// not pressed here.
bool PlayerInputReceiver::IsPress(std::string_view action) const {
  const auto it = mIsPress.find(action);
  return it != mIsPress.end() && it->second;
}

bool PlayerInputReceiver::IsConnectedGamepad() {
  return Engine::Input::isGamepadConnected();
}

bool PlayerInputReceiver::IsSelectedButton(const UI::ButtonBase* button) const {
  // Without the null test, asking about a null button would give true whenever nothing is
  // selected.
  return button != nullptr && mSelectedButton.Get() == button;
}

UI::ButtonBase* PlayerInputReceiver::SelectedButton() const {
  return mSelectedButton.Get();
}

// Null clears the selection and an interactable button takes it over. A button that is not
// interactable leaves the selection as it is and merely loses its focus if it is the selected one.
// Nothing changes while Command is busy.
void PlayerInputReceiver::SetSelectedButton(UI::ButtonBase* button) {
  if (Command::IsBusy()) {
    return;
  }
  if (button == nullptr || button->IsInteractable()) {
    // The old button loses its focus before the new one gets it; the other way round, selecting
    // the same button again would leave it without focus.
    if (UI::ButtonBase* previous = mSelectedButton.Get()) {
      previous->SetFocus(false);
    }
    mSelectedButton = button;
    if (button != nullptr) {
      button->SetFocus(true);
      RevealInScrollLists(button);
    }
    // Tells DriftScrollRect whether the selected button lies in the registered list; without a
    // list the old value stays.
    if (Engine::ScrollRect* scroll = ScrollRect.Get()) {
      mIsInScrollRect =
          button != nullptr && button->GetTransform()->IsChildOf(scroll->GetTransform());
    }
  } else if (mSelectedButton.Get() == button) {
    button->SetFocus(false);
  }
}

void PlayerInputReceiver::Awake() {
  if (!mInputActionAsset) {
    std::string error;
    mInputActionAsset = Engine::InputActionAsset::Load(kBindingsAddress, &error);
    if (!mInputActionAsset) {
      Engine::Log::Error("PlayerInputReceiver: no bindings: " + error);
      // Without bindings nothing is hooked, and the asset stays null; OnDestroy and
      // OnControlsChanged test for that.
      return;
    }
  }
  HookAsset();
}

void PlayerInputReceiver::OnDestroy() {
  if (mInputActionAsset) {
    // The callbacks hold a bare this, so they are emptied before the receiver goes.
    mInputActionAsset->onActionTriggered = {};
    mInputActionAsset->onControlsChanged = {};
    mInputActionAsset->onDeviceLost = {};
    mInputActionAsset->onDeviceRegained = {};
  }
}

void PlayerInputReceiver::HookAsset() {
  mInputActionAsset->onActionTriggered = [this](const Context& context) { Route(context); };
  mInputActionAsset->onControlsChanged = [this](const std::string& scheme,
                                                const std::vector<Engine::InputDevice>& devices) {
    OnControlsChanged(scheme, devices);
  };
  mInputActionAsset->onDeviceLost = [this](const Engine::InputDevice& d) { OnDeviceLost(d); };
  mInputActionAsset->onDeviceRegained = [this](const Engine::InputDevice& d) {
    OnDeviceRegained(d);
  };
}

void PlayerInputReceiver::Route(const Context& context) {
  using Handler = void (PlayerInputReceiver::*)(const Context&);
  static const std::map<std::string_view, Handler> kRoutes = {
      {"Move", &PlayerInputReceiver::OnMove},
      {"Tap", &PlayerInputReceiver::OnTap},
      {"Drag", &PlayerInputReceiver::OnDrag},
      {"Dragging", &PlayerInputReceiver::OnDragging},
      {"Back", &PlayerInputReceiver::OnBack},
      {"Command", &PlayerInputReceiver::OnCommand},
      {"Start", &PlayerInputReceiver::OnStart},
      {"Pause", &PlayerInputReceiver::OnPause},
      {"Navigate", &PlayerInputReceiver::OnSelectCursor},
      {"Select", &PlayerInputReceiver::OnSelect},
  };
  if (context.action == nullptr) {
    return;
  }
  // Names are compared exactly, so an action that is renamed in the bindings no longer finds its
  // route and ends up in OnAction.
  const auto it = kRoutes.find(context.action->name());
  (this->*(it != kRoutes.end() ? it->second : &PlayerInputReceiver::OnAction))(context);
}

void PlayerInputReceiver::OnMove(const Context& context) {
  if (Command::IsBusy()) {
    return;
  }
  // Cleared before the callback, so that an onMove handler does not read the result of an earlier
  // drag.
  LastDragVec = {};
  Call(onMove, IsDown(context.phase), context.ReadValue<Vector2>());
}

void PlayerInputReceiver::OnAction(const Context& context) {
  if (Command::IsBusy() || context.action == nullptr) {
    return;
  }
  const std::string& name = context.action->name();
  // Performed is left out on purpose of the two cases: a held action reports one press and one
  // release. Release erases the entry, since IsPress takes a missing name as not pressed.
  if (context.phase == InputActionPhase::Started) {
    mIsPress[name] = true;
    Call(onAction, name, Phase::Pressed);
  } else if (context.phase == InputActionPhase::Canceled) {
    mIsPress.erase(name);
    Call(onAction, name, Phase::Released);
  }
}

void PlayerInputReceiver::OnTap(const Context& context) {
  if (Command::IsBusy()) {
    return;
  }
  mIsTouching = IsDown(context.phase);
  // With touch support the position comes from UpdateTouchDrag, which follows the chosen finger.
  if (!Engine::Input::touchSupported()) {
    mTouchPos = context.ReadValue<Vector2>();
  }
}

void PlayerInputReceiver::OnDrag(const Context& context) {
  if (Command::IsBusy()) {
    return;
  }
  if (context.phase == InputActionPhase::Started) {
    mDragVec = {};
    mTotalDragVec = {};
    mDragStartTime = Engine::Time::time();
    // A drag ends the drift of the list until a button is selected again.
    mIsInScrollRect = false;
    LastDragVec = {};
    Call(onTap, true);
  } else if (context.phase == InputActionPhase::Canceled) {
    // The total is handed over before it is reset, and onDragged runs before the onTap that
    // reports the release. LastDragVec then keeps the total until the next drag or move begins.
    Call(onDragged, mTotalDragVec, Engine::Time::time() - mDragStartTime);
    Call(onTap, false);
    LastDragVec = mTotalDragVec;
    mDragVec = {};
    mTotalDragVec = {};
  }
}

// The action's value is the pointer delta of the current frame while it is
// actuated: started and every change set it, and Update adds it to the total
// once per frame (a steady motion reports no change but still moves).
void PlayerInputReceiver::OnDragging(const Context& context) {
  // With touch support UpdateTouchDrag supplies the movement, and taking the pointer's delta as
  // well would count it twice.
  if (Command::IsBusy() || Engine::Input::touchSupported()) {
    return;
  }
  if (IsDown(context.phase)) {
    mDragVec = context.ReadValue<Vector2>();
    mIsDragging = true;
  } else if (context.phase == InputActionPhase::Canceled) {
    mDragVec = {};
    mIsDragging = false;
  }
}

void PlayerInputReceiver::OnBack(const Context& context) {
  // Canceled is the release of the action, so this fires when the button is let go, as do command,
  // start, pause and select. The cursor, in contrast, moves on the press.
  if (!Command::IsBusy() && context.phase == InputActionPhase::Canceled) {
    Call(onBack);
  }
}

void PlayerInputReceiver::OnCommand(const Context& context) {
  // No busy check here, so the command action still gets through while Command is busy.
  if (context.phase == InputActionPhase::Canceled) {
    Call(onCommand);
  }
}

void PlayerInputReceiver::OnStart(const Context& context) {
  if (!Command::IsBusy() && context.phase == InputActionPhase::Canceled) {
    Call(onStart);
  }
}

void PlayerInputReceiver::OnPause(const Context& context) {
  if (!Command::IsBusy() && context.phase == InputActionPhase::Canceled) {
    Call(onPause);
  }
}

void PlayerInputReceiver::OnSelectCursor(const Context& context) {
  if (!Command::IsBusy() && IsEnableSelect && context.phase == InputActionPhase::Started) {
    CursorMove(context.ReadValue<Vector2>());
  }
}

void PlayerInputReceiver::OnSelect(const Context& context) {
  if (Command::IsBusy() || !IsEnableSelect || context.phase != InputActionPhase::Canceled) {
    return;
  }
  // Tested again at the moment of the press, because the button may have been switched off since
  // it was selected.
  if (UI::ButtonBase* selected = mSelectedButton.Get(); selected && selected->IsInteractable()) {
    selected->Invoke();
  }
}

void PlayerInputReceiver::OnDeviceLost(const Engine::InputDevice& device) {
  APP_TRACE("OnDeviceLost: " + device.name + "/" + device.displayName);
}

void PlayerInputReceiver::OnDeviceRegained(const Engine::InputDevice& device) {
  APP_TRACE("OnDeviceRegained: " + device.name + "/" + device.displayName);
}

void PlayerInputReceiver::OnControlsChanged(const std::string& scheme,
                                            const std::vector<Engine::InputDevice>& devices) {
  if (!mInputActionAsset) {
    return;
  }
  if (Util::IsTracing()) {
    std::string maps;
    for (const auto& map : mInputActionAsset->maps()) {
      if (map->enabled()) {
        maps += (maps.empty() ? "" : ",") + map->name();
      }
    }
    APP_TRACE("Current Action Map: " + maps);
    APP_TRACE("Active Control Scheme: " + scheme);
  }

  struct Family {
    const char* word;
    const char* log;
    const char* map;
  };
  static constexpr Family kFamilies[] = {
      {"Xbox", "Xbox Enable", "Xbox"},
      {"Dual", "PS Enable", "PS"},
      {"Android", "Android Enable", "Android"},
      {"iOS", "iOS Enable", "iOS"},
  };
  // The first device whose name contains one of the words decides, and the rest are not looked at.
  // The search is case-sensitive; a name with "Dual" in it, for example, enables the "PS" map.
  for (const Engine::InputDevice& device : devices) {
    Trace([&] {
      return "Device: " + device.name + "/" + device.shortName + "/" + device.displayName;
    });
    for (const Family& family : kFamilies) {
      if (device.name.find(family.word) != std::string::npos) {
        APP_TRACE(family.log);
        EnableFamilyMap(family.map);
        return;
      }
    }
  }
  APP_TRACE("Gamepad Enable");
  // Also reached when the device list is empty.
  EnableFamilyMap("Gamepad");
}

void PlayerInputReceiver::EnableFamilyMap(std::string_view map_name) {
  if (Engine::InputActionMap* map = mInputActionAsset->FindMap(map_name)) {
    map->Enable();
  }
  // Maps outside kFamilyMaps are left alone. A new family therefore needs its map in that list as
  // well as in kFamilies, or its map would stay enabled after a change to another device.
  for (const char* other : kFamilyMaps) {
    if (map_name == other) {
      continue;
    }
    if (Engine::InputActionMap* map = mInputActionAsset->FindMap(other)) {
      map->Disable();
    }
  }
}

void PlayerInputReceiver::Update() {
  UpdateTouchDrag();
  UpdateMouseDrag();
  ListGamepads();
  DriftScrollRect();
}

// The left-most finger drives the pad, so a second finger on the buttons
// does not steer.
void PlayerInputReceiver::UpdateTouchDrag() {
  if (!Engine::Input::touchSupported() || !mIsTouching || Engine::Input::touchCount() == 0) {
    return;
  }
  const Engine::Touch* left = nullptr;
  for (const Engine::Touch& touch : Engine::Input::touches()) {
    const bool in_progress =
        touch.phase != Engine::TouchPhase::Ended && touch.phase != Engine::TouchPhase::Canceled;
    // Fingers that were lifted in this frame are still listed, so they are passed over by phase.
    if (in_progress && (left == nullptr || touch.position.x < left->position.x)) {
      left = &touch;
    }
  }
  if (left == nullptr) {
    return;
  }
  Vector2 d = left->deltaPosition * mMultiTouchScreenDragScale;
  // Limits one frame's movement to a length of 1 and keeps its direction: a scaled delta of (3, 4)
  // becomes (0.6, 0.8), while (0.3, 0.4) stays as it is.
  if (d.SqrMagnitude() > 1.0f) {
    d = d.Normalized();
  }
  mDragVec = d;
  mTotalDragVec += d;
  mTouchPos = left->position;
}

void PlayerInputReceiver::UpdateMouseDrag() {
  if (mIsDragging && !Engine::Input::touchSupported()) {
    mTotalDragVec += mDragVec;
  }
}

void PlayerInputReceiver::ListGamepads() const {
  DebugUI::DebugScreen* screen = DebugUI::Screen();
  if (screen == nullptr || !screen->IsEnabled()) {
    return;
  }
  for (const Engine::GamepadInfo& pad : Engine::Input::gamepads()) {
    screen->Add("GamePad:" + pad.name, 0);
  }
}

void PlayerInputReceiver::DriftScrollRect() {
  Engine::ScrollRect* scroll = ScrollRect.Get();
  UI::ButtonBase* selected = mSelectedButton.Get();
  if (!mIsInScrollRect || scroll == nullptr || selected == nullptr) {
    return;
  }
  // Moves the list a little each frame toward the selected button: 200 to the right of the list's
  // position adds 0.02 to the scroll position. As the button comes nearer the distance shrinks, so
  // the drift slows down by itself.
  const float dx = selected->Position().x - scroll->GetTransform()->Position().x;
  scroll->SetHorizontalNormalizedPosition(scroll->HorizontalNormalizedPosition() +
                                          kScrollDrift * dx);
}

void PlayerInputReceiver::CursorMove(Vector2 value) {
  UI::ButtonBase* selected = mSelectedButton.Get();
  // With nothing selected the search starts from the origin.
  const Vector2 a0 = selected != nullptr ? PositionOf(selected) : Vector2{};
  // The dot product is a cosine only against a unit direction; a stick
  // pushed part way still moves the cursor.
  const Vector2 v = value.Normalized();
  Trace([&] { return "pos:" + Text(a0) + " vec:" + Text(value); });
  const Vector2 a1 = a0 + v * kRayLength;
  float best = kRayLength;
  UI::ButtonBase* kept = nullptr;

  Manager* hub = Manager::Instance();
  Scene::Base::Scene* scene =
      hub && hub->Scene() ? hub->Scene()->GetCurrentScene(Scene::Layer::Scenes) : nullptr;
  // Without a direction there is nothing to aim at. Past this point hub is not null, since the
  // scene was obtained through it.
  if (scene == nullptr || v.SqrMagnitude() == 0.0f) {
    return;
  }
  for (UI::ButtonBase* button : scene->GetGameObject()->GetComponentsInChildren<UI::ButtonBase>()) {
    if (button == selected || !button->IsSelectable() || !button->IsInteractable() ||
        !button->GetGameObject()->ActiveInHierarchy()) {
      continue;
    }
    Trace([&] { return "btn:" + PathOf(button); });
    const Vector2 b = PositionOf(button);
    const Vector2 u = (b - a0).Normalized();
    // The cosine of the angle between the move and the way to the button: for a move to the right,
    // a button 30 across and 40 up gives 0.6. A button behind gives a negative value.
    const float dot = Vector2::Dot(u, v);
    Trace([&] { return "dot:" + Text(dot); });
    if (dot < mSelectNeedDot) {
      continue;
    }
    Vector2 b0;
    Vector2 b1;
    HitBar(b, v, mSelectRange, b0, b1);
    Vector2 cross;
    // The angle alone would accept a distant button well off the line; the ray must also cross the
    // bar around it.
    if (!Util::GetCrossPoint(a0, a1, b0, b1, cross)) {
      continue;
    }
    const float l = Vector2::Distance(a0, b);
    Trace([&] { return "l:" + Text(l); });
    // Strictly nearer, so of two buttons at the same distance the one found first is kept.
    if (l < best) {
      best = l;
      kept = button;
      Trace([&] { return "rc:" + PathOf(button); });
    }
  }

  // If no button qualified, the selection stays where it was and no sound is played.
  if (kept != nullptr) {
    SetSelectedButton(kept);
    if (Sound::Manager* sound = hub->Sound(); sound && sound->SE()) {
      sound->SE()->Play("SE/select");
    }
    Trace([&] { return "Select:" + PathOf(kept); });
  }
}

}  // namespace App::Input
