#include "ships/ship_services.h"

#include "core/manager.h"
#include "mission/game_manager.h"
#include "resources/sound.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"
#include "ui/u3d/release_pool_on_particle_end.h"

namespace Game::Ships {

Engine::Transform* MapRoot() {
  const Manager* manager = Manager::Instance();
  return manager ? manager->MapRoot() : nullptr;
}

View* GameView() {
  const Manager* manager = Manager::Instance();
  return manager ? manager->GameView : nullptr;
}

Stage::Camera* StageCamera() {
  const Manager* manager = Manager::Instance();
  return manager && manager->StageMng ? manager->StageMng->Camera() : nullptr;
}

bool IsTubeCore() {
  const Stage::Tube* tube = Stage::Tube::Current();
  return tube && tube->IsCore();
}

bool IsTubeShut() {
  const Stage::Tube* tube = Stage::Tube::Current();
  return tube && (tube->IsClosed() || tube->IsPreopen());
}

bool IsMissionCleared() {
  const Manager* manager = Manager::Instance();
  return manager && manager->CurrentState() == Manager::State::Clear;
}

std::optional<Engine::Bounds> Playfield() {
  const Manager* manager = Manager::Instance();
  return manager && manager->StageMng ? manager->StageMng->Playfield() : std::nullopt;
}

void PlaySe(const std::string& addr) {
  const App::Manager* hub = App::Manager::Instance();
  if (!hub || !hub->Sound() || !hub->Sound()->SE()) {
    return;
  }
  hub->Sound()->SE()->Play(addr);
}

void OnHit(HitType type, Engine::Vector3 pos, float scale, Engine::Vector3 normal) {
  using Effect = App::U3D::ReleasePoolOnParticleEnd;
  switch (type) {
    case HitType::Stage:
      Effect::Spawn("efx_hit_spark", MapRoot(), pos, Engine::Quaternion::LookRotation(normal),
                    scale);
      return;
    case HitType::Player:
      Effect::Spawn("efx_damage_player", MapRoot(), pos, Engine::Quaternion::Identity(), scale);
      return;
    case HitType::Enemy:
      Effect::Spawn("efx_explosion_damage", MapRoot(), pos, Engine::Quaternion::Identity(), scale);
      return;
  }
}

}  // namespace Game::Ships
