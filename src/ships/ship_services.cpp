#include "ships/ship_services.h"

#include "mission/game_manager.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"

namespace Game::Ships {

View* GameView() {
  const Manager* manager = Manager::Instance();
  return manager ? manager->GameView : nullptr;
}

Stage::Camera* StageCamera() {
  const Manager* manager = Manager::Instance();
  return manager && manager->StageMng ? manager->StageMng->Camera() : nullptr;
}

bool IsTubeShut() {
  const Stage::Tube* tube = Stage::Tube::Current();
  return tube && (tube->IsClosed() || tube->IsPreopen());
}

std::optional<Engine::Bounds> Playfield() {
  const Manager* manager = Manager::Instance();
  return manager && manager->StageMng ? manager->StageMng->Playfield() : std::nullopt;
}

}  // namespace Game::Ships
