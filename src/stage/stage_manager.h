#pragma once

#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/bounds.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"

namespace Engine {
class Transform;
class GameObject;
}  // namespace Engine

namespace App::UI {
class TutorialText;
}

namespace Game {
class Player;
namespace Stage {

class Stage;
class Camera;

// Loads the chosen course, places the chosen ship at a random point of the
// course's start area and hands it to the stage camera; answers ground
// height queries for low flyers.
class Manager : public Engine::Behaviour {
 public:
  // Ground rays before a course is measured: from this height, this far down.
  static constexpr float kRayTop = 100.0f;
  static constexpr float kRayLength = 200.0f;
  static constexpr float kRayMargin = 1.0f;  // beyond the course's highest and lowest points
  // The debug value that starts the ship on the course's axis at this z (0: off; the mission
  // registers it).
  static constexpr const char* kStartPosZ = "StartPosZ";

  Engine::Transform* OnMapRoot = nullptr;

  // "Stage_01_01": mission and level with two digits each.
  static std::string CourseAddress(int mission, int level);
  // "Player0": the ship index without leading zeros.
  static std::string ShipAddress(int ship);

  void Reset();
  void Setup(int stage_id, int level);
  // Height of the terrain ("Stage" layer, triggers ignored) under pos.x,
  // pos.z, searched from above the course's highest point down past its
  // lowest; default_height when none.
  float GetGroundHeight(Engine::Vector3 pos, float default_height) const;
  // The ground a flier at pos would meet going down: searched from `reach`
  // units above it, so a ledge or leaning rock higher overhead is passed by.
  float GetGroundHeightBelow(Engine::Vector3 pos, float reach, float default_height) const;
  // Fits ground rays to the solid "Stage" colliders under `course` that are
  // not part of `flown_through` (the tube, which the ship flies through and
  // under; Setup measures the loaded course).
  void MeasureGround(const Engine::Transform* course,
                     const Engine::Transform* flown_through = nullptr);

  Game::Stage::Stage* GetStage() const { return mStage.Get(); }
  // The course's playfield, or none without a course.
  std::optional<Engine::Bounds> Playfield() const;
  Game::Player* Player() const { return mPlayer.Get(); }
  // The placed ship's object (also when it carries no Game::Player).
  Engine::GameObject* PlayerObject() const { return mPlayerObject.Get(); }
  Game::Stage::Camera* Camera() const;

  // Overrides the ship index read from the save data (-1: use the save).
  int mShipOverride = -1;
  // The balloon the course's tutorial hints show in (the in-game view's).
  Engine::Ref<App::UI::TutorialText> mTutorialText;

 protected:
  void Awake() override;

 private:
  int SelectedShip() const;
  void PlaceAtStart(Engine::Transform* ship) const;

  Engine::Ref<Game::Stage::Stage> mStage;
  Engine::Ref<Game::Player> mPlayer;
  Engine::Ref<Engine::GameObject> mPlayerObject;
  mutable Engine::Ray mRay{Engine::Vector3::Zero(),
                           Engine::Vector3::Down()};  // reused by ground queries
  float CastDown(Engine::Vector3 from, float length, float default_height) const;

  float mRayTop = kRayTop;
  float mRayLength = kRayLength;
};

}  // namespace Stage
}  // namespace Game
