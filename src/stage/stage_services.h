#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "ui/radio_priority.h"

namespace Game {

class PlayerBase;

// What the courses reach of the mission around them, besides the services of the folders
// below. The mission installs the hooks when its manager is made; every call below is
// null-safe and answers as a bare world does (tools, tests) while a hook is unset.
namespace Stage {

class Manager;

struct Services {
  // The stage manager of the running mission.
  std::function<Manager*()> stageManager;
  std::function<void(bool enable)> enableButtonsInTube;
  std::function<void(bool show)> showControlUi;
  std::function<void(const std::string& key, App::UI::RadioPriority priority, float ally_delay,
                     float operator_seconds)>
      talkAllyAndOperator;
  std::function<float()> timeLeft;
  // The user's ship entered the tube.
  std::function<void()> onShipIntoTube;
  std::function<const std::vector<Engine::Ref<PlayerBase>>*()> allies;
};

void InstallServices(Services services);

// The running mission's stage manager, or null.
Manager* CurrentManager();
// The HUD's manoeuvre buttons inside the tube; nothing without a HUD.
void EnableButtonsInTube(bool enable);
// The HUD's flight controls; nothing without a HUD.
void ShowControlUi(bool show);
// A line spoken by an ally after `ally_delay`, else by the operator for `operator_seconds`.
void TalkAllyAndOperator(const std::string& key, App::UI::RadioPriority priority, float ally_delay,
                         float operator_seconds);
// Seconds left of the mission (0 without one).
float TimeLeft();
void OnShipIntoTube();
// The mission's ally ghosts, or null without a mission.
const std::vector<Engine::Ref<PlayerBase>>* Allies();

}  // namespace Stage
}  // namespace Game
