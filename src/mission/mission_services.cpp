/*
 * Connects the weapons, ships, enemies and stage code to the running mission through tables of
 * small functions. Some answer questions, such as the nearest ship or the ground height; others
 * pass on events, such as score or damage display, to the manager, the view or the subtitles. The
 * table functions capture no mission object, and where they look one up they test it for null and
 * fall back to a fixed answer or do nothing. InstallMissionServices fills the tables and hands
 * them over together with the minimap's chart lookup.
 */
#include "mission/mission_services.h"

#include "core/util.h"
#include "enemies/enemy_core.h"
#include "enemies/enemy_services.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "mission/current_mission.h"
#include "mission/game_manager.h"
#include "mission/game_view.h"
#include "mission/subtitle_text.h"
#include "mission/world_info.h"
#include "ships/player.h"
#include "ships/ship_services.h"
#include "stage/minimap.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/stage_services.h"
#include "stage/tube.h"
#include "weapons/weapon_services.h"

namespace Game {
namespace {

// Null both without a stage and for a stage without a camera, so callers need just one check.
Stage::Camera* StageCamera() {
  Stage::Manager* stage = CurrentStage();
  return stage ? stage->Camera() : nullptr;
}

PlayerBase* NearestShip(Engine::Vector3 pos) {
  const Manager* manager = Manager::Instance();
  return manager ? manager->GetNearestAllys(pos, false) : nullptr;
}

Weapons::Services WeaponServices() {
  Weapons::Services services;
  services.mapRoot = []() -> Engine::Transform* {
    const Manager* manager = Manager::Instance();
    return manager ? manager->MapRoot() : nullptr;
  };
  // Weapons see ships as Base, so this answer and the next convert the pointer. ShipServices hands
  // over the same two functions directly.
  services.userShip = []() -> Base* { return CurrentPlayer(); };
  services.nearestUserSide = [](Engine::Vector3 pos) -> Base* { return NearestShip(pos); };
  services.isStageControllable = [] {
    const Stage::Camera* camera = StageCamera();
    // A missing camera counts as controllable; the answer is false only when a camera exists and
    // says so.
    return !camera || camera->IsControlable();
  };
  services.isMissionCleared = [] {
    const Manager* manager = Manager::Instance();
    // True only while the state is Clear itself, so it turns false again once the manager moves on
    // to another state.
    return manager && manager->CurrentState() == Manager::State::Clear;
  };
  services.isTubeCore = [] {
    const Stage::Tube* tube = Stage::Tube::Current();
    return tube && tube->IsCore();
  };
  services.shakeHud = [](float scale) {
    if (View* view = CurrentView()) {
      view->ShakeUI(scale);
    }
  };
  services.showMarker = [](const std::string& prefab, Engine::Transform* target,
                           float distance) -> Engine::Behaviour* {
    const View* view = CurrentView();
    // A marker needs the view's root as its parent. Without one nothing is created, and the caller
    // gets null.
    if (!view || !view->WorldInfoRoot()) {
      return nullptr;
    }
    WorldInfo::Arg arg;
    arg.prefab_name = prefab;
    arg.parent = view->WorldInfoRoot();
    arg.target = target;
    arg.distace = distance;
    return WorldInfo::Create(arg);
  };
  services.removeMarker = [](Engine::Behaviour* marker) {
    // The cast gives null for a null pointer and for a behaviour of another type, so the null that
    // showMarker may return can be passed in. Any other pointer must still refer to a living
    // object.
    if (auto* info = dynamic_cast<WorldInfo*>(marker)) {
      info->Remove();
    }
  };
  return services;
}

Ships::Services ShipServices() {
  Ships::Services services;
  services.userShip = CurrentPlayer;
  services.nearestShip = NearestShip;
  services.setupHp = [](float full_scale) {
    if (View* view = CurrentView()) {
      view->SetupHp(full_scale);
    }
  };
  services.showHp = [](float hp) {
    if (View* view = CurrentView()) {
      view->ShowHp(hp);
    }
  };
  services.hudBulletIcon = []() -> BulletIcon* {
    const View* view = CurrentView();
    return view ? view->BulletIcon() : nullptr;
  };
  services.bindButtons = [](std::function<void(Ships::Manoeuvre)> handler) {
    View* view = CurrentView();
    // Without a view the handler is dropped and not kept for later, so buttons must be bound once
    // the view exists.
    if (!view) {
      return;
    }
    for (int i = 0; i < View::kButtonCount; ++i) {
      // The handler and the index are captured by value because the click comes after this
      // function has returned. Button 2 reports the Manoeuvre whose value is 2, so the order of
      // the buttons and of the enum must stay the same.
      view->onClick[i] = [handler, i] { handler(static_cast<Ships::Manoeuvre>(i)); };
    }
  };
  services.cameraView = []() -> Engine::Transform* {
    const Stage::Camera* camera = StageCamera();
    if (!camera) {
      return nullptr;
    }
    // Prefers the transform of the actual camera and falls back to that of the stage camera
    // object.
    return camera->Cam() ? camera->Cam()->GetTransform() : camera->GetTransform();
  };
  services.isTubeIn = [] {
    const Stage::Tube* tube = Stage::Tube::Current();
    return tube && tube->IsIn();
  };
  services.isTubeShut = [] {
    const Stage::Tube* tube = Stage::Tube::Current();
    // Preopen still counts as shut. With no tube the answer is false, so false alone does not mean
    // that there is an open tube.
    return tube && (tube->IsClosed() || tube->IsPreopen());
  };
  services.tubeSpline = []() -> const App::U3D::Spline* {
    const Stage::Tube* tube = Stage::Tube::Current();
    return tube ? tube->Spline() : nullptr;
  };
  services.tubeCore = []() -> std::optional<Ships::CoreRoom> {
    const Stage::Tube* tube = Stage::Tube::Current();
    // An empty optional keeps "no tube" apart from a room at the origin with radius 0.
    if (!tube) {
      return std::nullopt;
    }
    return Ships::CoreRoom{tube->CorePosition(), tube->CoreRadius()};
  };
  services.playfield = []() -> std::optional<Engine::Bounds> {
    const Manager* manager = Manager::Instance();
    // Empty without a manager or a stage, and also when the stage itself reports no playfield.
    return manager && manager->StageMng ? manager->StageMng->Playfield() : std::nullopt;
  };
  services.talkOperator = [](const std::string& key, App::UI::RadioPriority priority, float seconds,
                             const std::string& voice_key, bool only_when_free) {
    SubtitleText::TalkOperator(key, static_cast<int>(priority), seconds, false, voice_key,
                               only_when_free);
  };
  services.onUserShipDown = [] {
    if (Manager* manager = Manager::Instance()) {
      manager->OnDead(2.0f, false);
    }
  };
  return services;
}

Enemies::Services EnemyServices() {
  Enemies::Services services;
  services.missionLevel = [] {
    Manager* manager = Manager::Instance();
    // Without a manager the level is 1, not 0.
    return manager ? manager->Stats().StageLevel : 1;
  };
  services.isInGame = [] {
    const Manager* manager = Manager::Instance();
    return manager && manager->IsInGame();
  };
  services.addScore = [](int score, int defeats) {
    if (Manager* manager = Manager::Instance()) {
      manager->Stats().Add(score, defeats);
    }
  };
  services.addAllyDefeat = [](const std::string& ally_id) {
    Manager* manager = Manager::Instance();
    if (!manager) {
      return;
    }
    for (AllyData& data : manager->AllyDatas) {
      // Only the first entry with this id is counted, and an unknown id changes nothing.
      // SortieSummary reports this number as the ally's kills.
      if (data.mId == ally_id) {
        ++data.mDefeatNum;
        APP_TRACE("Ally Defeated x" + std::to_string(data.mDefeatNum));
        return;
      }
    }
  };
  services.shakeTarget = [](float scale) {
    if (View* view = CurrentView()) {
      view->ShakeTarget(scale);
    }
  };
  services.showTargetCount = [](int left, int max) {
    if (View* view = CurrentView()) {
      view->UpdateTargetCount(left, max);
    }
  };
  services.setTargetsLeft = [](std::function<int()> count) {
    if (Manager* manager = Manager::Instance()) {
      // The manager keeps this function and SortieSummary calls it every frame it records, so
      // whatever it captures must stay valid for as long as the manager holds it.
      manager->onTargetsLeft = std::move(count);
    }
  };
  services.onAllTargetsDown = [] {
    Stage::Tube* tube = Stage::Tube::Current();
    // The outcome depends on where the ship is. In the tube or its core, the mission is cleared at
    // once; with a tube not yet entered, the tube moves to its preopen stage instead; with no
    // tube, nothing happens.
    if (tube && (tube->IsIn() || tube->IsCore())) {
      if (Manager* manager = Manager::Instance()) {
        manager->OnClear();
      }
    } else if (tube) {
      tube->Preopen();
    }
  };
  services.showLockonTutorial = [](Engine::Vector3 pos) {
    View* view = CurrentView();
    return view && view->ShowLockonTutorial(pos);
  };
  services.groundHeight = [](Engine::Vector3 pos, float fallback) {
    const Manager* manager = Manager::Instance();
    // The caller's fallback serves both here, when there is no stage to ask, and inside the
    // stage's own lookup.
    return manager && manager->StageMng ? manager->StageMng->GetGroundHeight(pos, fallback)
                                        : fallback;
  };
  services.talkAlly = [](const std::string& key, App::UI::RadioPriority priority, int variations) {
    SubtitleText::TalkAlly(key, static_cast<int>(priority), variations);
  };
  services.registerCore = [](EnemyCore* core) {
    // The first core to register keeps the slot; a later one is ignored while it is taken.
    if (Stage::Tube* tube = Stage::Tube::Current(); tube && !tube->mEnemyCore) {
      tube->mEnemyCore = core;
    }
  };
  services.unregisterCore = [](EnemyCore* core) {
    // Clears the slot only for the core that holds it, so a core that was turned away on
    // registering cannot remove the one in place.
    if (Stage::Tube* tube = Stage::Tube::Current(); tube && tube->mEnemyCore == core) {
      tube->mEnemyCore = nullptr;
    }
  };
  return services;
}

Stage::Services StageServices() {
  Stage::Services services;
  services.stageManager = []() -> Stage::Manager* {
    const Manager* manager = Manager::Instance();
    return manager ? manager->StageMng.Get() : nullptr;
  };
  services.enableButtonsInTube = [](bool enable) {
    if (View* view = CurrentView()) {
      view->SetEnableButtonInTube(enable);
    }
  };
  services.showControlUi = [](bool show) {
    if (View* view = CurrentView()) {
      view->ShowControlUI(show);
    }
  };
  services.talkAllyAndOperator = [](const std::string& key, App::UI::RadioPriority priority,
                                    float ally_delay, float operator_seconds) {
    SubtitleText::TalkAllyAndOperator(key, static_cast<int>(priority), ally_delay,
                                      operator_seconds);
  };
  services.timeLeft = [] {
    Manager* manager = Manager::Instance();
    // Without a manager this is 0, the same answer as when time has run out.
    return manager ? manager->Stats().Time() : 0.0f;
  };
  services.onShipIntoTube = [] {
    if (Manager* manager = Manager::Instance()) {
      manager->AllySpeedUpToGate();
    }
  };
  services.allies = []() -> const std::vector<Engine::Ref<PlayerBase>>* {
    const Manager* manager = Manager::Instance();
    // Points at the manager's own list and not at a copy, so it must not be kept beyond the
    // manager's life. Null means no manager, which differs from an empty list.
    return manager ? &manager->Allys() : nullptr;
  };
  return services;
}

}  // namespace

void InstallMissionServices() {
  Weapons::InstallServices(WeaponServices());
  Ships::InstallServices(ShipServices());
  Enemies::InstallServices(EnemyServices());
  Stage::InstallServices(StageServices());
  // Minimap marks take a single lookup instead of a table. It too asks for the view on each call
  // and gives null when there is none.
  App::U3D::MinimapMark::InstallChart([]() -> App::U3D::MinimapMark::Chart* {
    const View* view = CurrentView();
    return view ? view->Minimap() : nullptr;
  });
}

}  // namespace Game
