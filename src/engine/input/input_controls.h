#pragma once

// Internal to the input layer: the controls a binding path names and how
// they are read from the device state.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/input/input.h"
#include "engine/input/input_actions.h"

namespace Engine {

enum class ControlSource : uint8_t {
  Key,
  MouseButton,
  MousePosition,
  MouseDelta,
  MouseScroll,
  PointerPress,  // the primary touch on a touch screen, else the left mouse button
  PointerPosition,
  PointerDelta,
  TouchPress,  // the primary touch, only when a touch screen is present
  TouchPosition,
  TouchDelta,
  PadButton,          // any connected gamepad
  PadStick,           // code 0 left, 1 right
  PadStickDirection,  // code as PadStick, direction 0 up, 1 down, 2 left, 3 right
  PadTrigger,         // code 0 left, 1 right
  PadDpad,            // the four d-pad buttons as one 2D value
};

struct Control {
  ControlSource source = ControlSource::Key;
  int code = 0;
  int direction = 0;
};

struct ControlReading {
  Vector2 value;
  float magnitude = 0.0f;
  DeviceKind kind = DeviceKind::Keyboard;
  int pad = 0;
  bool wentDown = false;  // a button behind it was pressed this frame
};

// Button-like actuation from which a control counts as pressed.
constexpr float kPressPoint = 0.5f;

// "<Keyboard>/w", "<Gamepad>/leftStick", ...; nothing for an unknown path.
std::optional<Control> ParseControlPath(std::string_view path);
ControlReading ReadControl(const Control& control);

struct InputAction::Binding {
  std::string path;  // as written, for messages
  bool composite = false;
  bool normalize = true;  // composites: diagonals have length 1
  Control control;
  std::array<Control, 4> parts{};   // composite: up, down, left, right
  std::optional<Control> modifier;  // the binding reads zero unless this is pressed
  std::optional<Control> value;     // a 2D value carried by a button action

  ControlReading Read() const;
};

}  // namespace Engine
