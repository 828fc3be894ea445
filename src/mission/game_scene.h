#pragma once

#include "mission/game_manager.h"
#include "scene/scene_base.h"

namespace Game {

class View;

// The in-game screen: creates the in-game view, starts the game manager and
// turns its state changes into screen changes.
class Scene : public App::Scene::Base::Scene {
 public:
  static constexpr const char* kTypeName = "Game.Scene";

  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override;
  void OnReceiveResult(const std::any& result, App::Scene::Base::Scene* from_scene) override;
  void StartControl() override;
  void StopControl() override;

  View* mView = nullptr;

 private:
  void OnChangeState(Manager::State old_state, Manager::State new_state);
  // Offers the continue: a watched ad flies the mission again with the same
  // allies and the score of the game over; otherwise on to the ranking.
  void OfferContinue();
  void ToTitle();
  static void Open(bool opened, const char* name);

  // The screen that follows once this one has control again: the debriefing
  // after the result fly-by, the player select after the ranking.
  enum class Next { None, Debriefing, PlayerSelect };
  Next mNext = Next::None;
};

// The game manager and in-game templates.
void RegisterMissionTemplates();

}  // namespace Game
