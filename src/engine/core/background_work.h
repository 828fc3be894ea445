#pragma once

#include <chrono>

namespace Engine {

// Work that runs off the main thread and hands its result back to it (the
// database worker, downloads). A run with a fixed frame step waits for it
// before each frame, so that every result arrives on the same frame however
// long the work took.
class BackgroundWork {
 public:
  // One piece of work starts; its result is ready once End is called.
  static void Begin();
  static void End();
  static int InFlight();
  // Waits until nothing is in flight; false when `timeout` passed first.
  static bool WaitIdle(std::chrono::milliseconds timeout);
};

}  // namespace Engine
