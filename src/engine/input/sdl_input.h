#pragma once

#include <string_view>

#include "engine/input/input.h"

union SDL_Event;

namespace Engine {

// The SDL2 backend of the input layer. The main loop polls SDL and hands
// every event to HandleEvent, which turns input into engine input events
// (applied at the start of the next frame) and window focus and minimising
// into Application::SetPaused.
class SdlInput {
 public:
  // After SDL_Init (with the game controller subsystem): installs the text
  // input hook, looks for touch screens and prefers button positions over
  // labels. Connected controllers arrive as device-added events.
  static void Init();
  // Closes the opened controllers.
  static void Shutdown();

  // True when the event was input (or focus) and has been handled.
  static bool HandleEvent(const SDL_Event& event);

  static Key KeyFromScancode(int scancode);
  static GamepadType TypeFromSdl(int controller_type, std::string_view name);
  static int openControllerCount();
};

}  // namespace Engine
