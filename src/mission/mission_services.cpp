#include "mission/mission_services.h"

#include "engine/core/transform.h"
#include "mission/game_manager.h"
#include "mission/game_view.h"
#include "mission/world_info.h"
#include "ships/player.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"
#include "weapons/weapon_services.h"

namespace Game {
namespace {

View* InGameView() {
  const Manager* manager = Manager::Instance();
  return manager ? manager->GameView.Get() : nullptr;
}

Stage::Camera* StageCamera() {
  const Manager* manager = Manager::Instance();
  return manager && manager->StageMng ? manager->StageMng->Camera() : nullptr;
}

Weapons::Services WeaponServices() {
  Weapons::Services services;
  services.mapRoot = []() -> Engine::Transform* {
    const Manager* manager = Manager::Instance();
    return manager ? manager->MapRoot() : nullptr;
  };
  services.userShip = []() -> Base* {
    const Manager* manager = Manager::Instance();
    return manager ? manager->Player() : nullptr;
  };
  services.nearestUserSide = [](Engine::Vector3 pos) -> Base* {
    const Manager* manager = Manager::Instance();
    return manager ? manager->GetNearestAllys(pos, false) : nullptr;
  };
  services.isStageControllable = [] {
    const Stage::Camera* camera = StageCamera();
    return !camera || camera->IsControlable();
  };
  services.isMissionCleared = [] {
    const Manager* manager = Manager::Instance();
    return manager && manager->CurrentState() == Manager::State::Clear;
  };
  services.isTubeCore = [] {
    const Stage::Tube* tube = Stage::Tube::Current();
    return tube && tube->IsCore();
  };
  services.shakeHud = [](float scale) {
    if (View* view = InGameView()) {
      view->ShakeUI(scale);
    }
  };
  services.showLockon = [](Engine::Transform* target) -> Engine::Behaviour* {
    const View* view = InGameView();
    if (!view) {
      return nullptr;
    }
    WorldInfo::Arg arg;
    arg.prefab_name = "LockonIcon";
    arg.parent = view->WorldInfoRoot();
    arg.target = target;
    return WorldInfo::Create(arg);
  };
  services.removeMarker = [](Engine::Behaviour* marker) {
    if (auto* info = dynamic_cast<WorldInfo*>(marker)) {
      info->Remove();
    }
  };
  return services;
}

}  // namespace

void InstallMissionServices() {
  Weapons::InstallServices(WeaponServices());
}

}  // namespace Game
