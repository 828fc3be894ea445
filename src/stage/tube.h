#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Engine {
class GameObject;
class Transform;
class Collider;
}  // namespace Engine
namespace App::U3D {
class Spline;
class SplineExtrude;
class MeshReverse;
}  // namespace App::U3D
namespace App::Scene {
class Shake;
}

namespace Game {
class EnemyBase;
namespace Stage {

// The tube at the end of a course: gate, tunnel and core chamber. Each
// phase change acts only from the phase before it; late or repeated calls
// change nothing. The phases never go back.
class Tube : public Engine::Behaviour {
 public:
  enum class Phase : int {
    Closed = 0,
    Prepen = 1,
    Opened = 2,
    IntoTube = 3,
    IntoCore = 4,
    Result = 5
  };

  // The tube of the current mission's course, or null.
  static Tube* Current();

  Engine::Ref<App::U3D::Spline> mSpline;
  Engine::Ref<App::U3D::SplineExtrude> mSplineExtrude;
  Engine::Vector2 mDispRange{0, 1};
  Engine::Ref<App::U3D::MeshReverse> mMeshReverse;
  Engine::Ref<Engine::GameObject> mCapActive;
  std::vector<Engine::Ref<Engine::Transform>> mDoors;
  Engine::Ref<Game::EnemyBase> mEnemyCore;  // set by the course builder
  float mCoreRadius = 60.0f;
  std::vector<Engine::Ref<Engine::GameObject>> mActives;
  std::vector<Engine::Ref<Engine::GameObject>> mInactives;
  Engine::Ref<Engine::Transform> mLight;
  Engine::Ref<App::Scene::Shake> mSkahe;
  Engine::Ref<Engine::GameObject> mGateColliderActive;
  Engine::Ref<Engine::Transform> mCoreRoot;
  // Where the light goes while inside (the ship); null: the current player.
  Engine::Ref<Engine::Transform> mLightCarrier;
  // Called after every phase change (old, new).
  std::function<void(Phase, Phase)> onPhaseChanged;

  Phase CurrentPhase() const { return mPhase; }
  bool IsClosed() const { return mPhase == Phase::Closed; }
  bool IsPreopen() const { return mPhase == Phase::Prepen; }
  bool IsOpened() const { return mPhase == Phase::Opened; }
  bool IsIn() const { return mPhase == Phase::IntoTube; }
  bool IsCore() const { return mPhase == Phase::IntoCore; }
  bool IsResult() const { return mPhase == Phase::Result; }
  App::U3D::Spline* Spline() const { return mSpline.Get(); }
  float CoreRadius() const { return mCoreRadius; }
  Game::EnemyBase* Core() const { return mEnemyCore.Get(); }
  Engine::Transform* CoreRoot() const { return mCoreRoot.Get(); }
  // Where the core enemy is now (it sways about the core root), or the core root's position
  // once it is gone; nullopt without either.
  std::optional<Engine::Vector3> CorePosition() const;
  Engine::Transform* CapRoot() const;

  void Preopen();
  void Open();
  void IntoTube();
  void IntoCore();
  void Result();
  void StartShake();

 protected:
  void Awake() override;

 private:
  void SetPhase(Phase phase);
  void ShowInside(bool inside);
  void SendPhaseEvent(const char* name) const;

  Phase mPhase = Phase::Closed;
};

// Marks the entry into the tunnel and, placed a second time, into the core
// chamber. Only the ship's body sphere on the layer "Player" counts.
class TubeCollider : public Engine::Behaviour {
 public:
  Engine::Ref<Game::Stage::Tube> mTube;  // null: the current course's tube

 protected:
  void OnTriggerEnter(Engine::Collider* other) override;
};

}  // namespace Stage
}  // namespace Game
