/*
 * Passes calls from the course code on to hooks that the mission installs. The hooks sit in one
 * shared Services value and are looked up anew at a call, so a later install takes effect at once.
 * An unset hook turns the call into nothing, null or zero.
 */
#include "stage/stage_services.h"

#include "core/installed.h"

namespace Game::Stage {

// Replaces the whole set: a hook left empty in the new value is unset even if it was set before.
void InstallServices(Services services) {
  App::Installed<Services>() = std::move(services);
}

Manager* CurrentManager() {
  const auto& hook = App::Installed<Services>().stageManager;
  return hook ? hook() : nullptr;
}

void EnableButtonsInTube(bool enable) {
  if (const auto& hook = App::Installed<Services>().enableButtonsInTube) {
    hook(enable);
  }
}

void ShowControlUi(bool show) {
  if (const auto& hook = App::Installed<Services>().showControlUi) {
    hook(show);
  }
}

void TalkAllyAndOperator(const std::string& key, App::UI::RadioPriority priority, float ally_delay,
                         float operator_seconds) {
  if (const auto& hook = App::Installed<Services>().talkAllyAndOperator) {
    hook(key, priority, ally_delay, operator_seconds);
  }
}

float TimeLeft() {
  const auto& hook = App::Installed<Services>().timeLeft;
  return hook ? hook() : 0.0f;
}

void OnShipIntoTube() {
  if (const auto& hook = App::Installed<Services>().onShipIntoTube) {
    hook();
  }
}

const std::vector<Engine::Ref<PlayerBase>>* Allies() {
  const auto& hook = App::Installed<Services>().allies;
  return hook ? hook() : nullptr;
}

}  // namespace Game::Stage
