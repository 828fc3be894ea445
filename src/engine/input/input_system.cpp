/*
 * Drives one frame of input in a fixed order and owns the script being played, if there is one.
 * Install chains Update behind the world's existing input hook. Each stage of Update uses what the
 * one before it produced, so the order matters.
 */
#include "engine/input/input_system.h"

#include <utility>

#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/input_actions.h"
#include "engine/input/input_script.h"
#include "engine/input/ui_bridge.h"

namespace Engine {
namespace {

std::unique_ptr<InputScriptPlayer>& Player() {
  static std::unique_ptr<InputScriptPlayer> player;
  return player;
}

}  // namespace

void InputSystem::Install(World& world) {
  UiBridge::Install();
  std::function<void()> previous = std::move(world.Hooks().input);
  world.Hooks().input = [previous = std::move(previous)] {
    if (previous) {
      previous();
    }
    Update();
  };
}

void InputSystem::Update() {
  if (std::unique_ptr<InputScriptPlayer>& player = Player()) {
    // Queued before Input::Update so that scripted events take effect in the frame they are due.
    // The player is dropped once its last event is queued.
    player->InjectDue(Time::frameCount());
    if (player->finished()) {
      player.reset();
    }
  }
  Input::Update();
  UiBridge::Forward();
  InputActionAsset::UpdateAll();
}

void InputSystem::PlayScript(InputScript script) {
  Player() = std::make_unique<InputScriptPlayer>(std::move(script));
}

void InputSystem::StopScript() {
  Player().reset();
}

bool InputSystem::isScriptPlaying() {
  return Player() != nullptr;
}

void InputSystem::Reset() {
  Player().reset();
  Input::Reset();
}

}  // namespace Engine
