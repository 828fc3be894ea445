#pragma once

#include "engine/core/application.h"
#include "engine/input/input.h"
#include "engine/input/input_events.h"
#include "engine/input/input_system.h"
#include "support/world_fixture.h"

namespace Testing {

// A world whose input phase runs the input layer, on a 540x960 screen with
// no touch screen and nothing queued.
class InputFixture : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Engine::Application::ResetForTests();
    Engine::Screen::SetSize(540, 960);
    Engine::InputSystem::Reset();
    Engine::InputSystem::Install(*mWorld);
  }

  void TearDown() override {
    Engine::InputSystem::Reset();
    WorldFixture::TearDown();
  }
};

}  // namespace Testing
