/*
 * Turns control paths such as "<Gamepad>/leftStick/up" into Control values, and reads those values
 * against the current input state. ParseControlPath picks a parser by device name; ReadControl
 * picks a reader by source and returns one form for every device: a value, its magnitude, the
 * device and whether it went down this frame. Binding::Read builds on ReadControl to add modifiers
 * and four-part composites. The two halves meet only in the numbers packed into Control, so a
 * parser and its reader must agree on what code and direction mean.
 */
#include "engine/input/input_controls.h"

#include <algorithm>
#include <cctype>

#include "engine/input/ui_bridge.h"

namespace Engine {
namespace {

// Ignores letter case in device and control names. The casts to unsigned char are needed because
// std::tolower is undefined for negative char values.
bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A button becomes (1, 0) when held and (0, 0) when not, so digital and analog controls can be
// compared by magnitude. With both flags false it doubles as the reading of a device at rest.
ControlReading Pressed(bool held, bool went_down, DeviceKind kind, int pad = 0) {
  ControlReading r;
  r.value = {held ? 1.0f : 0.0f, 0.0f};
  r.magnitude = held ? 1.0f : 0.0f;
  r.kind = kind;
  r.pad = pad;
  r.wentDown = went_down;
  return r;
}

ControlReading Vector(Vector2 value, DeviceKind kind, int pad = 0) {
  ControlReading r;
  r.value = value;
  r.magnitude = value.Magnitude();
  r.kind = kind;
  r.pad = pad;
  return r;
}

const Touch* PrimaryTouch() {
  const int index = Input::primaryTouchIndex();
  return index >= 0 ? &Input::touches()[index] : nullptr;
}

bool IsLive(const Touch& touch) {
  return touch.phase != TouchPhase::Ended && touch.phase != TouchPhase::Canceled;
}

ControlReading ReadTouch(ControlSource source) {
  const Touch* touch = PrimaryTouch();
  if (touch == nullptr) {
    return Pressed(false, false, DeviceKind::Touchscreen);
  }
  switch (source) {
    case ControlSource::TouchPress:
      return Pressed(IsLive(*touch), touch->phase == TouchPhase::Began, DeviceKind::Touchscreen);
    case ControlSource::TouchPosition:
      return Vector(touch->position, DeviceKind::Touchscreen);
    default:
      return Vector(touch->deltaPosition, DeviceKind::Touchscreen);
  }
}

ControlReading ReadPointer(ControlSource source) {
  // The choice rests on touch support, not on a finger being down: where touch is supported, these
  // sources do not read the mouse.
  if (Input::touchSupported()) {
    const ControlSource touch_source =
        source == ControlSource::PointerPress      ? ControlSource::TouchPress
        : source == ControlSource::PointerPosition ? ControlSource::TouchPosition
                                                   : ControlSource::TouchDelta;
    return ReadTouch(touch_source);
  }
  switch (source) {
    case ControlSource::PointerPress:
      return Pressed(Input::GetMouseButton(MouseButton::Left),
                     Input::GetMouseButtonDown(MouseButton::Left), DeviceKind::Mouse);
    case ControlSource::PointerPosition:
      return Vector(Input::mousePosition(), DeviceKind::Mouse);
    default:
      return Vector(Input::mouseDelta(), DeviceKind::Mouse);
  }
}

// Opposite buttons cancel: left and right together give x = 0. Up with right gives (1, 1), which
// Normalized() brings to about (0.71, 0.71), so a diagonal is no stronger than a single direction.
Vector2 DpadValue(int pad) {
  auto axis = [pad](GamepadButton negative, GamepadButton positive) {
    return (Input::GetButton(pad, positive) ? 1.0f : 0.0f) -
           (Input::GetButton(pad, negative) ? 1.0f : 0.0f);
  };
  const Vector2 v{axis(GamepadButton::DPadLeft, GamepadButton::DPadRight),
                  axis(GamepadButton::DPadDown, GamepadButton::DPadUp)};
  return v.Normalized();
}

bool DpadWentDown(int pad) {
  return Input::GetButtonDown(pad, GamepadButton::DPadUp) ||
         Input::GetButtonDown(pad, GamepadButton::DPadDown) ||
         Input::GetButtonDown(pad, GamepadButton::DPadLeft) ||
         Input::GetButtonDown(pad, GamepadButton::DPadRight);
}

ControlReading ReadPadControl(const Control& c, int pad) {
  switch (c.source) {
    case ControlSource::PadButton: {
      const GamepadButton button = static_cast<GamepadButton>(c.code);
      return Pressed(Input::GetButton(pad, button), Input::GetButtonDown(pad, button),
                     DeviceKind::Gamepad, pad);
    }
    case ControlSource::PadStick:
      return Vector(c.code == 0 ? Input::GetLeftStick(pad) : Input::GetRightStick(pad),
                    DeviceKind::Gamepad, pad);
    case ControlSource::PadStickDirection: {
      const Vector2 stick = c.code == 0 ? Input::GetLeftStick(pad) : Input::GetRightStick(pad);
      // Projects the stick on one direction, using the numbering GamepadControl assigns: 0 up, 1
      // down, 2 left, 3 right. A stick at (-0.8, 0.3) reads 0.8 for left, while right gives -0.8
      // and is clamped to 0.
      const float along = c.direction == 0   ? stick.y
                          : c.direction == 1 ? -stick.y
                          : c.direction == 2 ? -stick.x
                                             : stick.x;
      return Vector({std::max(along, 0.0f), 0.0f}, DeviceKind::Gamepad, pad);
    }
    case ControlSource::PadTrigger: {
      const GamepadAxis axis = c.code == 0 ? GamepadAxis::LeftTrigger : GamepadAxis::RightTrigger;
      return Vector({Input::GetAxis(pad, axis), 0.0f}, DeviceKind::Gamepad, pad);
    }
    default: {
      ControlReading r = Vector(DpadValue(pad), DeviceKind::Gamepad, pad);
      r.wentDown = DpadWentDown(pad);
      return r;
    }
  }
}

// The strongest reading over every connected gamepad.
ControlReading ReadPads(const Control& c) {
  // Starts from a reading at rest, which is what comes back with no pad connected or with every
  // pad idle. The strict comparison keeps the earlier pad on a tie: magnitudes 0.4, 0.9 and 0.9
  // select the second.
  ControlReading best = Pressed(false, false, DeviceKind::Gamepad);
  for (const GamepadInfo& pad : Input::gamepads()) {
    ControlReading r = ReadPadControl(c, pad.id);
    if (r.magnitude > best.magnitude) {
      best = r;
    }
  }
  return best;
}

std::optional<Control> KeyboardControl(std::string_view name) {
  std::optional<Key> key = KeyFromName(name);
  if (!key) {
    return std::nullopt;
  }
  return Control{ControlSource::Key, static_cast<int>(*key), 0};
}

std::optional<Control> MouseControl(std::string_view name) {
  if (Same(name, "leftButton")) {
    return Control{ControlSource::MouseButton, static_cast<int>(MouseButton::Left), 0};
  }
  if (Same(name, "rightButton")) {
    return Control{ControlSource::MouseButton, static_cast<int>(MouseButton::Right), 0};
  }
  if (Same(name, "middleButton")) {
    return Control{ControlSource::MouseButton, static_cast<int>(MouseButton::Middle), 0};
  }
  if (Same(name, "position")) {
    return Control{ControlSource::MousePosition, 0, 0};
  }
  if (Same(name, "delta")) {
    return Control{ControlSource::MouseDelta, 0, 0};
  }
  if (Same(name, "scroll")) {
    return Control{ControlSource::MouseScroll, 0, 0};
  }
  return std::nullopt;
}

std::optional<Control> PressPositionDelta(std::string_view name, ControlSource press) {
  // Depends on the order of ControlSource: the position and delta sources must follow their press
  // source directly, for the pointer as for touch. Inserting a value between them would make paths
  // resolve to the wrong source.
  const int base = static_cast<int>(press);
  if (Same(name, "press")) {
    return Control{press, 0, 0};
  }
  if (Same(name, "position")) {
    return Control{static_cast<ControlSource>(base + 1), 0, 0};
  }
  if (Same(name, "delta")) {
    return Control{static_cast<ControlSource>(base + 2), 0, 0};
  }
  return std::nullopt;
}

std::optional<Control> TouchControl(std::string_view name) {
  constexpr std::string_view kPrimary = "primaryTouch/";
  // The prefix is optional, so "primaryTouch/press" and "press" name the same control. The prefix
  // with nothing after it is not stripped and matches nothing.
  if (name.size() > kPrimary.size() && Same(name.substr(0, kPrimary.size()), kPrimary)) {
    name.remove_prefix(kPrimary.size());
  }
  return PressPositionDelta(name, ControlSource::TouchPress);
}

std::optional<Control> GamepadControl(std::string_view name) {
  if (std::optional<GamepadButton> button = GamepadButtonFromName(name)) {
    // "leftStick" alone is the stick, not its press.
    if (!Same(name, "leftStick") && !Same(name, "rightStick")) {
      return Control{ControlSource::PadButton, static_cast<int>(*button), 0};
    }
  }
  if (Same(name, "dpad")) {
    return Control{ControlSource::PadDpad, 0, 0};
  }
  if (Same(name, "leftTrigger") || Same(name, "rightTrigger")) {
    return Control{ControlSource::PadTrigger, Same(name, "leftTrigger") ? 0 : 1, 0};
  }
  for (int stick = 0; stick < 2; ++stick) {
    const std::string_view stick_name = stick == 0 ? "leftStick" : "rightStick";
    if (Same(name, stick_name)) {
      return Control{ControlSource::PadStick, stick, 0};
    }
    // The length test keeps the index in range and asks for at least one character after the
    // slash. In "rightStick/left" the slash is name[10] and the rest, "left", gives stick 1 and
    // direction 2.
    if (name.size() > stick_name.size() + 1 &&
        Same(name.substr(0, stick_name.size()), stick_name) && name[stick_name.size()] == '/') {
      const std::string_view dir = name.substr(stick_name.size() + 1);
      constexpr std::string_view kDirections[] = {"up", "down", "left", "right"};
      for (int d = 0; d < 4; ++d) {
        if (Same(dir, kDirections[d])) {
          return Control{ControlSource::PadStickDirection, stick, d};
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Control> ParseControlPath(std::string_view path) {
  if (path.empty() || path.front() != '<') {
    return std::nullopt;
  }
  const size_t close = path.find(">/");
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  // For "<Mouse>/delta" close is 6: the device is the 5 characters from index 1, and the name
  // starts at index 8, past both characters of the separator.
  const std::string_view device = path.substr(1, close - 1);
  const std::string_view name = path.substr(close + 2);
  if (Same(device, "Keyboard")) {
    return KeyboardControl(name);
  }
  if (Same(device, "Mouse")) {
    return MouseControl(name);
  }
  if (Same(device, "Pointer")) {
    return PressPositionDelta(name, ControlSource::PointerPress);
  }
  if (Same(device, "Touchscreen")) {
    return TouchControl(name);
  }
  if (Same(device, "Gamepad")) {
    return GamepadControl(name);
  }
  return std::nullopt;
}

ControlReading ReadControl(const Control& c) {
  switch (c.source) {
    case ControlSource::Key: {
      // While a text field has focus every key reads as released, even one that is held, so typing
      // does not drive keyboard bindings.
      if (UiBridge::TextFieldHasFocus()) {
        return Pressed(false, false, DeviceKind::Keyboard);
      }
      const Key key = static_cast<Key>(c.code);
      return Pressed(Input::GetKey(key), Input::GetKeyDown(key), DeviceKind::Keyboard);
    }
    case ControlSource::MouseButton: {
      const MouseButton button = static_cast<MouseButton>(c.code);
      return Pressed(Input::GetMouseButton(button), Input::GetMouseButtonDown(button),
                     DeviceKind::Mouse);
    }
    case ControlSource::MousePosition:
      return Vector(Input::mousePosition(), DeviceKind::Mouse);
    case ControlSource::MouseDelta:
      return Vector(Input::mouseDelta(), DeviceKind::Mouse);
    case ControlSource::MouseScroll:
      return Vector(Input::mouseScrollDelta(), DeviceKind::Mouse);
    case ControlSource::PointerPress:
    case ControlSource::PointerPosition:
    case ControlSource::PointerDelta:
      return ReadPointer(c.source);
    case ControlSource::TouchPress:
    case ControlSource::TouchPosition:
    case ControlSource::TouchDelta:
      if (!Input::touchSupported()) {
        return Pressed(false, false, DeviceKind::Touchscreen);
      }
      return ReadTouch(c.source);
    default:
      return ReadPads(c);
  }
}

ControlReading InputAction::Binding::Read() const {
  // The modifier only gates the binding: below the press point the result is a default reading,
  // otherwise the rest is read as if there were no modifier. Its own wentDown is ignored, so
  // pressing the modifier after the main control does not count as a new press.
  if (modifier && ReadControl(*modifier).magnitude < kPressPoint) {
    return ControlReading{};
  }
  if (!composite) {
    return ReadControl(control);
  }

  // up, down, left, right, each read as a digital button.
  ControlReading result;
  float amount[4] = {};
  bool first = true;
  for (int i = 0; i < 4; ++i) {
    const ControlReading part = ReadControl(parts[i]);
    if (part.magnitude < kPressPoint) {
      continue;
    }
    amount[i] = 1.0f;
    result.wentDown = result.wentDown || part.wentDown;
    // The first actuated part, in the order up, down, left, right, names the device for the whole
    // composite.
    if (first) {
      result.kind = part.kind;
      result.pad = part.pad;
      first = false;
    }
  }
  // Up with right fills amount with 1, 0, 0, 1 and gives (1, 1), of magnitude about 1.41, or about
  // (0.71, 0.71) and 1 when normalize is set. Up with down cancels to zero, although kind and
  // wentDown still come from the parts.
  Vector2 v{amount[3] - amount[2], amount[0] - amount[1]};
  if (normalize) {
    v = v.Normalized();
  }
  result.value = v;
  result.magnitude = v.Magnitude();
  return result;
}

}  // namespace Engine
