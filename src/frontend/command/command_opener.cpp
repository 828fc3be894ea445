/*
 * Connects the debug tools to a running game: Start builds the overlay and hooks the console's
 * toggle to the input receiver, Update polls F3, and OnDestroy closes the console and unhooks it.
 */
#include "frontend/command/command_opener.h"

#include "core/manager.h"
#include "debug/command.h"
#include "debug/debug_ui.h"
#include "engine/input/input.h"
#include "engine/input/ui_bridge.h"
#include "frontend/command/command_scene.h"
#include "frontend/command/debug_overlay.h"
#include "input/player_input_receiver.h"

namespace App::Scene::Command {

void Opener::Start() {
  if (auto* debug = App::Manager::Instance()->DebugUI()) {
    BuildDebugOverlay(*debug);
  }
  if (auto* input = App::Manager::Instance()->PlayerInput()) {
    input->onCommand = [] { Scene::Toggle(); };
  }
}

void Opener::Update() {
  // A busy console or a focused text field keeps F3 for itself.
  if (App::Command::IsBusy() || Engine::UiBridge::TextFieldHasFocus() ||
      !Engine::Input::GetKeyUp(Engine::Key::F3)) {
    return;
  }
  if (auto* debug = App::Manager::Instance()->DebugUI()) {
    debug->ShowOverlay(!debug->IsOverlayShown());
  }
}

void Opener::OnDestroy() {
  Scene::Close();
  // Unlike in Start, the manager may be gone by now.
  if (App::Manager* hub = App::Manager::Instance(); hub && hub->PlayerInput()) {
    hub->PlayerInput()->onCommand = {};
  }
}

}  // namespace App::Scene::Command
