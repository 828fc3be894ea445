#pragma once

#include <memory>

#include "app/command_line.h"

namespace Engine {
class World;
}

namespace App {

// One run of the game: sets up the data directory, crash reports and the
// world with its root object, then runs frames until asked to quit or the
// frame limit is reached.
class Game {
 public:
  explicit Game(CommandLine options);
  ~Game();

  // Returns the process exit status.
  int Run();

 private:
  bool Setup();
  int RunHeadless();
  void Report() const;

  CommandLine mOptions;
  std::unique_ptr<Engine::World> mWorld;
  long long mFrames = 0;
};

}  // namespace App
