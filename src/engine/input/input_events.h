#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/input/input.h"

namespace Engine {

// The one way raw input enters the engine: the platform backend, scripted
// input and tests all queue events here, and Input::Update applies them at
// the start of the next frame. Positions are screen pixels, origin
// bottom-left.
class InputEvents {
 public:
  // `finger` is the platform's finger id; the engine hands out small ids.
  // `phase` is Began, Moved, Ended or Canceled.
  static void InjectTouch(int64_t finger, TouchPhase phase, Vector2 position);
  static void InjectMouseMove(Vector2 position);
  static void InjectMouseButton(MouseButton button, bool down, Vector2 position);
  static void InjectScroll(Vector2 steps);
  static void InjectKey(Key key, bool down, bool repeat = false);
  static void InjectText(std::string utf8);

  static void InjectPadAdded(int pad_id, std::string name, GamepadType type = GamepadType::Generic);
  static void InjectPadRemoved(int pad_id);
  static void InjectPadButton(int pad_id, GamepadButton button, bool down);
  // Raw value before the deadzone: sticks -1..1 with +y up, triggers 0..1.
  static void InjectPadAxis(int pad_id, GamepadAxis axis, float value);
  static void InjectStick(int pad_id, bool right_stick, Vector2 value);

  // Releases every held key, mouse button and gamepad button and ends all
  // touches (focus lost: the releases would never arrive).
  static void InjectReleaseAll();

  static void SetTouchScreenPresent(bool present);
  // Called by StartTextInput/StopTextInput; the platform backend installs it.
  static void SetTextInputHandler(std::function<void(bool active, Rect pixel_rect)> handler);

  static size_t pendingCount();
};

}  // namespace Engine
