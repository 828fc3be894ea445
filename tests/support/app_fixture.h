#pragma once

#include "world_fixture.h"

namespace Engine {
class GameObject;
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

  Engine::GameObject* mRoot = nullptr;
};

}  // namespace Testing
