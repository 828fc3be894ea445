/*
 * Each accessor fetches the game manager anew and hands out one of its parts as a plain pointer,
 * null without a manager, so no result should be kept beyond the mission it came from.
 */
#include "mission/current_mission.h"

#include "mission/game_manager.h"

namespace Game {

Engine::Behaviour* CurrentMission() {
  return Manager::Instance();
}

Stats* CurrentStats() {
  Manager* manager = Manager::Instance();
  return manager ? &manager->Stats() : nullptr;
}

View* CurrentView() {
  const Manager* manager = Manager::Instance();
  return manager ? manager->GameView.Get() : nullptr;
}

Stage::Manager* CurrentStage() {
  const Manager* manager = Manager::Instance();
  return manager ? manager->StageMng.Get() : nullptr;
}

Player* CurrentPlayer() {
  const Manager* manager = Manager::Instance();
  return manager ? manager->Player() : nullptr;
}

}  // namespace Game
