#pragma once

#include <memory>

namespace Engine {

class World;
class InputScript;

// Runs the frame's input phase: scripted events due this frame are queued,
// the queued events are applied to the device state, pointer, key and text
// input is handed to the UI, and every action asset evaluates its enabled
// maps (firing their callbacks).
class InputSystem {
 public:
  // Makes `world` run Update in its input phase (an existing input hook
  // still runs first).
  static void Install(World& world);
  static void Update();

  // Replaces any script that is playing.
  static void PlayScript(InputScript script);
  static void StopScript();
  static bool isScriptPlaying();

  // Forgets the device state, queued events and the script.
  static void Reset();
};

}  // namespace Engine
