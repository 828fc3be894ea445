#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/bounds.h"
#include "ui/tutorial_text.h"

namespace Engine {
class Transform;
class BoxCollider;
class Collider;
}  // namespace Engine
namespace App::Scene {
class Shake;
}

namespace Game {
class EnemyManager;
namespace Stage {

class Camera;
class Tube;

// Root component of a course: only references to the course's parts.
class Stage : public Engine::Behaviour {
 public:
  Engine::Ref<Game::Stage::Camera> mCamera;
  Engine::Ref<App::Scene::Shake> mShakeUI;
  Engine::Ref<App::Scene::Shake> mShakeTarget;
  Engine::Ref<Engine::Transform> mPlayerStart;  // carries a BoxCollider
  Game::EnemyManager* mEnemyManager = nullptr;  // filled by the combat layer
  Engine::Ref<Game::Stage::Tube> mTube;
  std::string mCourseName;  // the address it was built from
  // Where the user's ship may fly freely (world space); outside it the ship is turned back.
  std::optional<Engine::Bounds> mPlayfield;

  Game::Stage::Camera* Camera() const { return mCamera.Get(); }
  App::Scene::Shake* ShakeUI() const { return mShakeUI.Get(); }
  App::Scene::Shake* ShakeTarget() const { return mShakeTarget.Get(); }
  Engine::Transform* PlayerStart() const { return mPlayerStart.Get(); }
  Game::EnemyManager* EnemyManager() const { return mEnemyManager; }
  Game::Stage::Tube* Tube() const { return mTube.Get(); }
  // The start area's box, or null.
  Engine::BoxCollider* PlayerStartBox() const;
};

// The gate in front of the tube: while a collider on the layer "Player"
// stays inside, the ship records the open and the tube opens.
class GateCollider : public Engine::Behaviour {
 public:
  Engine::Ref<Game::Stage::Tube> mTube;  // null: the current course's tube

  int StayCount() const { return mStayCount; }

 protected:
  void OnTriggerStay(Engine::Collider* other) override;

 private:
  int mStayCount = 0;
};

// A volume that shows a tutorial hint in the in-game operator balloon each time the ship flies
// in (the balloon's repeat rules and the tutorial switch still apply).
class TutorialTrigger : public Engine::Behaviour {
 public:
  App::UI::TutorialText::Arg mTutorialArg;  // its voice plays on the environment channel

  int FireCount() const { return mFireCount; }

 protected:
  void OnTriggerEnter(Engine::Collider* other) override;
  void OnTriggerExit(Engine::Collider* other) override;

 private:
  int mFireCount = 0;
  int mInside = 0;  // "Player" colliders inside: a ship of several parts enters once
};

}  // namespace Stage
}  // namespace Game
