#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input.h"

namespace Engine {

// One step of scripted input, due at the frame whose Time::frameCount()
// equals `frame`. Pointer positions are as written: pixels from the top-left.
struct ScriptedEvent {
  enum class Type { PointerDown, PointerMove, PointerUp, Key, PadButton, Stick, Text };
  int64_t frame = 0;
  Type type = Type::Key;
  Vector2 position;  // pointer events
  Key key = Key::None;
  GamepadButton button = GamepadButton::South;
  bool down = false;  // key and pad events
  Vector2 stick;      // left stick, -1..1 per axis
  std::string text;   // typed text, UTF-8
  int line = 0;       // source line, for messages
};

// A list of timed input events read from text, one per line:
//
//   FRAME tap X Y            pointer down at FRAME, up at FRAME + 1
//   FRAME down|move|up X Y   pointer press, motion, release
//   FRAME key NAME down|up   keyboard key (names as in binding paths)
//   FRAME pad BUTTON down|up button of the scripted gamepad
//   FRAME stick X Y          left stick of the scripted gamepad
//   FRAME back|start|pause   Escape, Enter or P pressed at FRAME, released at FRAME + 1
//   FRAME text STRING        STRING (the rest of the line, UTF-8) typed as text input
//
// Blank lines and lines starting with '#' are skipped. Events are kept in
// frame order; events of one frame keep their order in the text. Frames run
// from 0 to kMaxFrame; a file must be a regular file of at most kMaxBytes.
class InputScript {
 public:
  // Limits on a script: a larger file or a later frame is refused.
  static constexpr size_t kMaxBytes = 16 << 20;
  static constexpr int64_t kMaxFrame = 1'000'000'000;  // about 190 days at 60 fps

  // The whole text or nothing: on failure `error` reads "line N: ...".
  static std::optional<InputScript> Parse(std::string_view text, std::string* error);
  static std::optional<InputScript> LoadFile(const std::string& path, std::string* error);

  const std::vector<ScriptedEvent>& events() const { return mEvents; }
  int64_t lastFrame() const;

 private:
  std::vector<ScriptedEvent> mEvents;
};

// Feeds a script into the engine's input queue. The pointer acts as the mouse
// (so as touch 0 when no touch screen is present); the gamepad is added, as
// "Scripted Gamepad", on its first use.
class InputScriptPlayer {
 public:
  static constexpr int kPadId = 1 << 24;
  static constexpr const char* kPadName = "Scripted Gamepad";

  explicit InputScriptPlayer(InputScript script);

  // Queues every event due at or before `frame` that was not queued yet.
  void InjectDue(int64_t frame);
  bool finished() const { return mNext >= mScript.events().size(); }

 private:
  void Inject(const ScriptedEvent& e);

  InputScript mScript;
  size_t mNext = 0;
  bool mPadAdded = false;
};

}  // namespace Engine
