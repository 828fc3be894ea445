/*
 * Translates SDL events into the engine's input events and tracks when the application should
 * pause. HandleEvent is the entry point: it sorts events by type and passes them to helpers that
 * convert coordinates, buttons and axis values before queuing them through InputEvents. The open
 * controllers and the focus, minimized and background flags live in one shared BackendState. Init
 * sets up SDL and the text input handler, and Shutdown closes the controllers and resets that
 * state.
 */
#include "engine/input/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/input/input_events.h"

namespace Engine {
namespace {

// The map owns the open controller handles, keyed by instance id; whoever removes an entry must
// close its handle. The three flags are kept apart because they change independently, and
// UpdatePause combines them.
struct BackendState {
  std::unordered_map<SDL_JoystickID, SDL_GameController*> controllers;
  bool focused = true;
  bool minimized = false;
  bool background = false;
};

BackendState& B() {
  static BackendState state;
  return state;
}

// Call after changing any of the flags. The result is worked out from all three, so clearing one
// does not resume too early: a window that regains focus while `minimized` is still set stays
// paused.
void UpdatePause() {
  const BackendState& b = B();
  Application::SetPaused(!b.focused || b.minimized || b.background);
}

// Window coordinates (top-left origin, window units) to screen pixels
// (bottom-left origin, drawable pixels).
Vector2 WindowToScreen(Uint32 window_id, int x, int y) {
  // The scale stays 1 when the window is gone or has no size, which also avoids a division by
  // zero. With an 800x600 window on a 1600x1200 screen, the point (100, 50) is scaled by 2 and
  // becomes (200, 1100).
  float scale_x = 1.0f;
  float scale_y = 1.0f;
  if (SDL_Window* window = SDL_GetWindowFromID(window_id)) {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w > 0 && h > 0) {
      scale_x = static_cast<float>(Screen::width()) / static_cast<float>(w);
      scale_y = static_cast<float>(Screen::height()) / static_cast<float>(h);
    }
  }
  return {static_cast<float>(x) * scale_x,
          static_cast<float>(Screen::height()) - static_cast<float>(y) * scale_y};
}

// Touch coordinates arrive normalised to 0..1 from the top-left.
Vector2 TouchToScreen(float x, float y) {
  return {x * static_cast<float>(Screen::width()),
          (1.0f - y) * static_cast<float>(Screen::height())};
}

// Other buttons, such as the side buttons, give nothing, and HandleMouse then consumes the event
// without queuing input.
std::optional<MouseButton> MouseButtonFromSdl(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    default:
      return std::nullopt;
  }
}

// Maps by position: A is the bottom button, hence South. This holds because Init turns off SDL's
// label-based mapping. Buttons without a counterpart here give nothing and are dropped by
// HandleEvent.
std::optional<GamepadButton> PadButtonFromSdl(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return GamepadButton::South;
    case SDL_CONTROLLER_BUTTON_B:
      return GamepadButton::East;
    case SDL_CONTROLLER_BUTTON_X:
      return GamepadButton::West;
    case SDL_CONTROLLER_BUTTON_Y:
      return GamepadButton::North;
    case SDL_CONTROLLER_BUTTON_BACK:
      return GamepadButton::Back;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return GamepadButton::Guide;
    case SDL_CONTROLLER_BUTTON_START:
      return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return GamepadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return GamepadButton::RightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return GamepadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return GamepadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return GamepadButton::DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return GamepadButton::DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return GamepadButton::DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return GamepadButton::DPadRight;
    default:
      return std::nullopt;
  }
}

// SDL's added event carries a device index, while its later controller events carry the instance
// id. The controller therefore has to be opened first to learn the id under which it is stored and
// announced to the engine.
void HandleControllerAdded(int device_index) {
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (controller == nullptr) {
    Log::Warning(std::string("cannot open game controller: ") + SDL_GetError());
    return;
  }
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  auto& controllers = B().controllers;
  if (controllers.count(id) != 0) {
    SDL_GameControllerClose(controller);  // already open: drop the extra reference
    return;
  }
  controllers[id] = controller;
  const char* sdl_name = SDL_GameControllerName(controller);
  // SDL may return null for the name, and building a std::string from null is undefined.
  const std::string name = sdl_name != nullptr ? sdl_name : "Gamepad";
  const GamepadType type = SdlInput::TypeFromSdl(SDL_GameControllerGetType(controller), name);
  InputEvents::InjectPadAdded(id, name, type);
}

// Takes an instance id, not a device index. An id that is not in the map is ignored, so a removal
// is queued only for a pad that was opened and announced.
void HandleControllerRemoved(SDL_JoystickID id) {
  auto& controllers = B().controllers;
  auto it = controllers.find(id);
  if (it == controllers.end()) {
    return;
  }
  SDL_GameControllerClose(it->second);
  controllers.erase(it);
  InputEvents::InjectPadRemoved(id);
}

void HandleAxis(const SDL_ControllerAxisEvent& e) {
  // SDL's range is lopsided, -32768 to 32767. Dividing by 32767 takes the lowest value slightly
  // below -1, and the clamp brings it back to -1.
  const float value = std::clamp(static_cast<float>(e.value) / 32767.0f, -1.0f, 1.0f);
  switch (e.axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      InputEvents::InjectPadAxis(e.which, GamepadAxis::LeftX, value);
      break;
    case SDL_CONTROLLER_AXIS_LEFTY:  // SDL counts down as positive
      InputEvents::InjectPadAxis(e.which, GamepadAxis::LeftY, -value);
      break;
    case SDL_CONTROLLER_AXIS_RIGHTX:
      InputEvents::InjectPadAxis(e.which, GamepadAxis::RightX, value);
      break;
    case SDL_CONTROLLER_AXIS_RIGHTY:
      InputEvents::InjectPadAxis(e.which, GamepadAxis::RightY, -value);
      break;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      // Triggers run from 0 to 1 in the engine, so a negative reading counts as released.
      InputEvents::InjectPadAxis(e.which, GamepadAxis::LeftTrigger, std::max(value, 0.0f));
      break;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      InputEvents::InjectPadAxis(e.which, GamepadAxis::RightTrigger, std::max(value, 0.0f));
      break;
    default:
      break;
  }
}

// Returns true on every path: a touch event is consumed even when it is ignored.
bool HandleTouch(const SDL_TouchFingerEvent& e, TouchPhase phase) {
  if (e.touchId == SDL_MOUSE_TOUCHID) {
    return true;  // SDL's copy of a mouse event; the mouse itself is handled
  }
  // SDL only knows touch devices once video is up (events made by hand before).
  const SDL_TouchDeviceType type = SDL_WasInit(SDL_INIT_VIDEO) != 0
                                       ? SDL_GetTouchDeviceType(e.touchId)
                                       : SDL_TOUCH_DEVICE_DIRECT;
  if (type == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || type == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE) {
    return true;  // touchpads move the mouse pointer instead
  }
  // A touch from a direct device proves that there is a touch screen, even if Init did not find
  // one. The flag is set before the touch is queued.
  InputEvents::SetTouchScreenPresent(true);
  // Finger ids are told apart per device, so the device id is mixed in: finger 0 gives 1 on device
  // 1 and 2 on device 2. The same sum is formed for the press, each move and the release, which
  // ties them to one touch.
  const int64_t finger =
      static_cast<int64_t>(e.fingerId) * 1000003 + static_cast<int64_t>(e.touchId);
  InputEvents::InjectTouch(finger, phase, TouchToScreen(e.x, e.y));
  return true;
}

// Returns false for window events that it does not use, and HandleEvent passes that on to its
// caller. For the others the pause state is worked out again after the flag has changed.
bool HandleWindow(const SDL_WindowEvent& e) {
  BackendState& b = B();
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
      b.focused = false;
      InputEvents::InjectReleaseAll();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      b.focused = true;
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      b.minimized = true;
      break;
    // A minimized window can come back either restored or maximized, so both clear the flag.
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      b.minimized = false;
      break;
    default:
      return false;
  }
  UpdatePause();
  return true;
}

// Returns true for mouse events, including those it drops, and false for any other type. As the
// last stop of HandleEvent, its false means that nothing here wanted the event.
bool HandleMouse(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      // SDL also sends mouse events made from touches, marked with this id. The finger events
      // already report those touches, so handling both would count them twice. Buttons and the
      // wheel make the same check.
      if (event.motion.which != SDL_TOUCH_MOUSEID) {
        InputEvents::InjectMouseMove(
            WindowToScreen(event.motion.windowID, event.motion.x, event.motion.y));
      }
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const std::optional<MouseButton> button = MouseButtonFromSdl(event.button.button);
      if (event.button.which != SDL_TOUCH_MOUSEID && button) {
        InputEvents::InjectMouseButton(
            *button, event.type == SDL_MOUSEBUTTONDOWN,
            WindowToScreen(event.button.windowID, event.button.x, event.button.y));
      }
      return true;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) {
        return true;
      }
      // With flipped scrolling SDL reports the opposite sign, and the factor undoes it: a flipped
      // y of -1 is queued as +1. The precise fields keep the fractions that smooth wheels and
      // touchpads send.
      const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      InputEvents::InjectScroll({event.wheel.preciseX * flip, event.wheel.preciseY * flip});
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void SdlInput::Init() {
  // South/East/... by position on every controller family.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  SDL_GameControllerEventState(SDL_ENABLE);

  // Without SDL's video part there are no touch devices to ask about, so none are counted. Touch
  // screens found later are noticed by HandleTouch.
  const int touch_devices = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetNumTouchDevices() : 0;
  for (int i = 0; i < touch_devices; ++i) {
    if (SDL_GetTouchDeviceType(SDL_GetTouchDevice(i)) == SDL_TOUCH_DEVICE_DIRECT) {
      InputEvents::SetTouchScreenPresent(true);
    }
  }

  InputEvents::SetTextInputHandler([](bool active, Rect pixel_rect) {
    if (!active) {
      SDL_StopTextInput();
      return;
    }
    // The IME places its candidate list beside this rectangle (top-left origin).
    SDL_Rect rect;
    rect.x = static_cast<int>(pixel_rect.x);
    // The engine's rectangle counts y from the bottom and SDL's from the top, so SDL's y comes
    // from the upper edge. On a screen 720 high, a field at y 100 with height 40 has its top at
    // 140 and goes to 580.
    rect.y = static_cast<int>(static_cast<float>(Screen::height()) - pixel_rect.YMax());
    rect.w = static_cast<int>(pixel_rect.width);
    rect.h = static_cast<int>(pixel_rect.height);
    SDL_SetTextInputRect(&rect);
    SDL_StartTextInput();
  });
  // SDL starts with text input on; the UI asks for it when a field has focus.
  if (!Input::isTextInputActive()) {
    SDL_StopTextInput();
  }
}

void SdlInput::Shutdown() {
  // The handles have to be closed before the state is replaced below, because the map that holds
  // them is lost there. The new state starts out focused, neither minimized nor in the background.
  for (auto& [id, controller] : B().controllers) {
    SDL_GameControllerClose(controller);
  }
  B() = BackendState{};
  // Drops the handler from Init, which calls into SDL.
  InputEvents::SetTextInputHandler({});
}

// Returns whether the event belongs to the input layer, not whether it queued anything: an
// unmapped key or pad button still gives true. Types not listed here go to HandleMouse, which has
// the final say.
bool SdlInput::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const Key key = KeyFromScancode(event.key.keysym.scancode);
      if (key != Key::None) {
        // Repeats are passed on with their flag, so the receiver can tell a held key from a new
        // press.
        InputEvents::InjectKey(key, event.type == SDL_KEYDOWN, event.key.repeat != 0);
      }
      return true;
    }
    case SDL_TEXTINPUT:
      InputEvents::InjectText(event.text.text);
      return true;
    case SDL_FINGERDOWN:
      return HandleTouch(event.tfinger, TouchPhase::Began);
    case SDL_FINGERMOTION:
      return HandleTouch(event.tfinger, TouchPhase::Moved);
    case SDL_FINGERUP:
      return HandleTouch(event.tfinger, TouchPhase::Ended);
    case SDL_CONTROLLERDEVICEADDED:
      HandleControllerAdded(event.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      HandleControllerRemoved(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (const std::optional<GamepadButton> button = PadButtonFromSdl(event.cbutton.button)) {
        InputEvents::InjectPadButton(event.cbutton.which, *button,
                                     event.type == SDL_CONTROLLERBUTTONDOWN);
      }
      return true;
    case SDL_CONTROLLERAXISMOTION:
      HandleAxis(event.caxis);
      return true;
    case SDL_WINDOWEVENT:
      return HandleWindow(event.window);
    // Both stages of going to the background do the same work, so held input is released and the
    // pause set at the first of them. The flag is cleared only once the application is fully in
    // the foreground again.
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      B().background = true;
      InputEvents::InjectReleaseAll();
      UpdatePause();
      return true;
    case SDL_APP_DIDENTERFOREGROUND:
      B().background = false;
      UpdatePause();
      return true;
    default:
      return HandleMouse(event);
  }
}

// Tries three sources in turn: SDL's own type, then words in the product name, then the platform.
// SDL's type wins over the name, and a PS3 pad is treated as PlayStation4 by both.
GamepadType SdlInput::TypeFromSdl(int controller_type, std::string_view name) {
  switch (controller_type) {
    case SDL_CONTROLLER_TYPE_XBOX360:
    case SDL_CONTROLLER_TYPE_XBOXONE:
      return GamepadType::Xbox;
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
      return GamepadType::PlayStation4;
    case SDL_CONTROLLER_TYPE_PS5:
      return GamepadType::PlayStation5;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
      return GamepadType::SwitchPro;
    default:
      break;
  }
  // Unknown to SDL's database: guess from the product name.
  auto contains = [name](std::string_view word) {
    return name.find(word) != std::string_view::npos;
  };
  if (contains("Xbox") || contains("XBOX") || contains("X-Box")) {
    return GamepadType::Xbox;
  }
  if (contains("DualSense") || contains("PS5")) {
    return GamepadType::PlayStation5;
  }
  if (contains("DualShock") || contains("PS4") || contains("PS3")) {
    return GamepadType::PlayStation4;
  }
  // Reached when neither the type nor the name matched. A pad called "Gamepad" thus becomes
  // Android on an Android device and Generic on a desktop.
  const std::string_view platform = SDL_GetPlatform();
  if (platform == "Android") {
    return GamepadType::Android;
  }
  if (platform == "iOS" || platform == "tvOS") {
    return GamepadType::IOS;
  }
  return GamepadType::Generic;
}

int SdlInput::openControllerCount() {
  return static_cast<int>(B().controllers.size());
}

// Scancodes name the physical place of a key, not the letter printed on it, so bindings keep their
// place on other keyboard layouts. Returns Key::None for keys the engine does not know, which
// HandleEvent skips.
Key SdlInput::KeyFromScancode(int scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    // Works by offset, so Key must list A to Z without gaps and in SDL's order: the scancode of C
    // is two after A and gives Key::A + 2. The digit and F-key ranges below need the same.
    return static_cast<Key>(static_cast<int>(Key::A) + (scancode - SDL_SCANCODE_A));
  }
  // SDL places 0 after 9, so the range covers 1 to 9 and 0 is looked up in the table.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return static_cast<Key>(static_cast<int>(Key::Digit1) + (scancode - SDL_SCANCODE_1));
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    return static_cast<Key>(static_cast<int>(Key::F1) + (scancode - SDL_SCANCODE_F1));
  }
  // Built on the first call that gets this far and then reused. It holds the keys that are not
  // covered by the ranges above.
  static const std::unordered_map<int, Key> kOthers = {
      {SDL_SCANCODE_0, Key::Digit0},
      {SDL_SCANCODE_UP, Key::UpArrow},
      {SDL_SCANCODE_DOWN, Key::DownArrow},
      {SDL_SCANCODE_LEFT, Key::LeftArrow},
      {SDL_SCANCODE_RIGHT, Key::RightArrow},
      {SDL_SCANCODE_ESCAPE, Key::Escape},
      {SDL_SCANCODE_RETURN, Key::Enter},
      {SDL_SCANCODE_KP_ENTER, Key::NumpadEnter},
      {SDL_SCANCODE_SPACE, Key::Space},
      {SDL_SCANCODE_BACKSPACE, Key::Backspace},
      {SDL_SCANCODE_TAB, Key::Tab},
      {SDL_SCANCODE_DELETE, Key::Delete},
      {SDL_SCANCODE_INSERT, Key::Insert},
      {SDL_SCANCODE_HOME, Key::Home},
      {SDL_SCANCODE_END, Key::End},
      {SDL_SCANCODE_PAGEUP, Key::PageUp},
      {SDL_SCANCODE_PAGEDOWN, Key::PageDown},
      {SDL_SCANCODE_LSHIFT, Key::LeftShift},
      {SDL_SCANCODE_RSHIFT, Key::RightShift},
      {SDL_SCANCODE_LCTRL, Key::LeftCtrl},
      {SDL_SCANCODE_RCTRL, Key::RightCtrl},
      {SDL_SCANCODE_LALT, Key::LeftAlt},
      {SDL_SCANCODE_RALT, Key::RightAlt},
      {SDL_SCANCODE_GRAVE, Key::Backquote},
      {SDL_SCANCODE_MINUS, Key::Minus},
      {SDL_SCANCODE_EQUALS, Key::Equals},
      {SDL_SCANCODE_LEFTBRACKET, Key::LeftBracket},
      {SDL_SCANCODE_RIGHTBRACKET, Key::RightBracket},
      {SDL_SCANCODE_BACKSLASH, Key::Backslash},
      {SDL_SCANCODE_SEMICOLON, Key::Semicolon},
      {SDL_SCANCODE_APOSTROPHE, Key::Quote},
      {SDL_SCANCODE_COMMA, Key::Comma},
      {SDL_SCANCODE_PERIOD, Key::Period},
      {SDL_SCANCODE_SLASH, Key::Slash},
      {SDL_SCANCODE_AC_BACK, Key::AndroidBack},
  };
  auto it = kOthers.find(scancode);
  return it != kOthers.end() ? it->second : Key::None;
}

}  // namespace Engine
