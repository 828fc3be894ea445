#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/rect.h"
#include "engine/math/vector2.h"

namespace Engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// One finger on the screen. Positions are in screen pixels with the origin at
// the bottom-left; the delta is the movement since the previous frame.
struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

// Physical keys, named by their position on a US layout (so WASD stays WASD
// on other layouts).
// clang-format off
enum class Key : uint8_t {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  Escape, Enter, NumpadEnter, Space, Backspace, Tab, Delete, Insert, Home, End, PageUp, PageDown,
  LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Backquote, Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Quote, Comma,
  Period, Slash,
  AndroidBack,  // the system back key of Android devices
  Count
};
// clang-format on

enum class MouseButton : uint8_t { Left, Right, Middle, Count };

enum class GamepadButton : uint8_t {
  South,  // A / Cross
  East,   // B / Circle
  West,   // X / Square
  North,  // Y / Triangle
  Back,   // Back / View / Select / Share
  Start,  // Start / Menu / Options
  Guide,
  LeftShoulder,
  RightShoulder,
  DPadUp,
  DPadDown,
  DPadLeft,
  DPadRight,
  LeftStick,   // stick press
  RightStick,  // stick press
  Count
};

// Stick axes run -1..1 with +y up; triggers 0..1.
enum class GamepadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

// Controller families; they decide the device name the action layer reports.
enum class GamepadType : uint8_t {
  Generic,
  Xbox,
  PlayStation4,
  PlayStation5,
  SwitchPro,
  Android,
  IOS
};

struct GamepadInfo {
  int id = 0;
  std::string name;  // the product name
  GamepadType type = GamepadType::Generic;
};

enum class DeviceKind : uint8_t { Keyboard, Mouse, Touchscreen, Gamepad };

// A device as the action layer names it: `name` is the layout name
// ("Keyboard", "XboxGamepad", "DualShock4Gamepad", ...), `displayName` what a
// player would read (the product name for gamepads).
struct InputDevice {
  DeviceKind kind = DeviceKind::Keyboard;
  int id = 0;  // the gamepad id; 0 for the other kinds
  std::string name;
  std::string shortName;
  std::string displayName;
};

struct DeviceChange {
  InputDevice device;
  bool added = false;  // false: removed
};

struct KeyEvent {
  Key key = Key::None;
  bool down = false;
  bool repeat = false;  // auto-repeat while held; does not change the key state
};

// Device state of the current frame. Events received since the previous frame
// are applied in the frame's input phase (Update), so GetKeyDown and the other
// edge queries hold for exactly one frame. A press and a release of the same
// control that arrive within one frame are spread over two frames.
class Input {
 public:
  // Touches, in the order they began. With no touch screen present and
  // mouseAsTouch on, the left mouse button acts as the single touch 0.
  static int touchCount();
  static Touch GetTouch(int index);  // a zero touch for an index out of range
  static const std::vector<Touch>& touches();
  // The touch that began while no other was down; it stays primary until it
  // ends, even when other fingers remain. -1 when there is none.
  static int primaryTouchIndex();
  static bool touchSupported();
  static bool mouseAsTouch();
  static void SetMouseAsTouch(bool enabled);

  // Mouse as a pointer, pixels from the bottom-left.
  static Vector2 mousePosition();
  static Vector2 mouseDelta();        // movement this frame
  static Vector2 mouseScrollDelta();  // wheel steps this frame, +y away from the user
  static bool GetMouseButton(MouseButton button);
  static bool GetMouseButtonDown(MouseButton button);
  static bool GetMouseButtonUp(MouseButton button);

  static bool GetKey(Key key);
  static bool GetKeyDown(Key key);
  static bool GetKeyUp(Key key);
  static bool anyKey();
  static bool anyKeyDown();
  static const std::vector<KeyEvent>& keyEvents();  // this frame, in order
  // UTF-8 text typed this frame, one entry per text event.
  static const std::vector<std::string>& textEvents();
  static std::string inputString();  // the text events joined

  static const std::vector<GamepadInfo>& gamepads();
  static const GamepadInfo* FindGamepad(int id);
  static bool isGamepadConnected();
  static bool GetButton(int pad_id, GamepadButton button);
  static bool GetButtonDown(int pad_id, GamepadButton button);
  static bool GetButtonUp(int pad_id, GamepadButton button);
  // Axis values after the deadzone: sticks radially, triggers per axis.
  static float GetAxis(int pad_id, GamepadAxis axis);
  static Vector2 GetLeftStick(int pad_id);
  static Vector2 GetRightStick(int pad_id);
  // Magnitudes below `min` read 0, above `max` read 1, linear in between.
  static void SetDeadzone(float min, float max);
  static float deadzoneMin();
  static float deadzoneMax();

  // Gamepads added and removed this frame.
  static const std::vector<DeviceChange>& deviceChanges();
  // The devices that were actuated this frame (a key, button or touch
  // pressed, a stick or trigger pushed past half way, the wheel turned), in
  // order; pointer motion alone does not count.
  static const std::vector<InputDevice>& activeDevices();

  static InputDevice KeyboardDevice();
  static InputDevice MouseDevice();
  static InputDevice TouchscreenDevice();
  static InputDevice GamepadDevice(const GamepadInfo& pad);

  // Asks the platform to deliver text events (on-screen keyboard, IME);
  // `pixel_rect` is the field being edited, so candidate lists avoid it.
  static void StartTextInput(Rect pixel_rect = {});
  static void StopTextInput();
  static bool isTextInputActive();

  // The frame's input phase: applies the queued events.
  static void Update();
  // Forgets all state, queued events and settings (tests, restarts).
  static void Reset();
};

// Names used by binding paths and input scripts. Lookups ignore case.
std::string_view KeyName(Key key);
std::optional<Key> KeyFromName(std::string_view name);
std::string_view GamepadButtonName(GamepadButton button);
std::optional<GamepadButton> GamepadButtonFromName(std::string_view name);
std::string_view GamepadLayoutName(GamepadType type);

}  // namespace Engine
