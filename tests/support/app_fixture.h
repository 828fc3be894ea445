#pragma once

#include "world_fixture.h"

namespace Engine {
class GameObject;
}
namespace App {
struct AppRootOptions;
}

namespace Testing {

// A world with the application root (hub and services, in-memory save
// store) and the boot's first screen open.
class AppFixture : public WorldFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Steps until the scene manager is idle (or `max_frames` ran).
  bool WaitIdle(int max_frames = 600);
  // Steps (giving the database's worker time) until the first sign-in has
  // finished: it writes to the save store whenever its answer comes.
  bool WaitSignedIn();
  // Adjusts the root's options before it is built (each build, restarts too).
  virtual void Configure(App::AppRootOptions& options) { (void)options; }
  // Runs after the root is built, before its first frame.
  virtual void OnBuilt() {}
  // Runs once the first screen is up.
  virtual void OnStarted() {}
  // A new world and root, as a second launch of the game (the save store is
  // whatever Configure gives).
  void Restart();

  Engine::GameObject* mRoot = nullptr;

 private:
  void Build();
};

}  // namespace Testing
