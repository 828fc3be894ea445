/*
 * Runs the tube's phases from closed gate to result and switches the scene to match. Preopen,
 * Open, IntoTube and IntoCore return unless the tube is in the phase directly before, while Result
 * has no such check and ends the sequence from wherever it stands. The ship's entry arrives
 * through TubeCollider, which turns a touch into the next step. mInactives and mActives hold what
 * is seen from outside and inside; they change places at entry and back at the result.
 */
#include "stage/tube.h"

#include "enemies/enemy_base.h"
#include "enemies/enemy_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "online/analytics.h"
#include "scene/scene_manager.h"
#include "ships/player.h"
#include "ships/ship_services.h"
#include "stage/stage.h"
#include "stage/stage_manager.h"
#include "stage/stage_services.h"
#include "ui/u3d/mesh_reverse.h"
#include "ui/u3d/spline.h"

namespace Game::Stage {
namespace {

void SetActive(const std::vector<Engine::Ref<Engine::GameObject>>& objects, bool active) {
  for (const auto& go : objects) {
    if (go) {
      go->SetActive(active);
    }
  }
}

constexpr const char* kCoreOpenKey = "core_open";
constexpr float kCoreOpenOperatorSec = 10.0f;
constexpr float kCoreOpenAllyDelaySec = 3.0f;

Engine::Transform* CurrentPlayerTransform() {
  Game::Player* player = Game::Ships::UserShip();
  return player ? player->GetTransform() : nullptr;
}

}  // namespace

Tube* Tube::Current() {
  Manager* manager = CurrentManager();
  if (!manager) {
    return nullptr;
  }
  Game::Stage::Stage* stage = manager->GetStage();
  return stage ? stage->Tube() : nullptr;
}

void Tube::Awake() {
  // The gate's trigger is live during the preopen phase alone: Preopen() switches it on and Open()
  // off.
  if (mGateColliderActive) {
    mGateColliderActive->SetActive(mPhase == Phase::Prepen);
  }
}

std::optional<Engine::Vector3> Tube::CorePosition() const {
  if (mEnemyCore) {
    return mEnemyCore->GetTransform()->Position();
  }
  if (mCoreRoot) {
    return mCoreRoot->Position();
  }
  return std::nullopt;
}

Engine::Transform* Tube::CapRoot() const {
  return mCapActive ? mCapActive->GetTransform() : nullptr;
}

void Tube::Preopen() {
  if (mPhase != Phase::Closed) {
    return;
  }
  SetPhase(Phase::Prepen);
  if (mGateColliderActive) {
    mGateColliderActive->SetActive(true);
  }
  TalkAllyAndOperator(kCoreOpenKey, App::UI::RadioPriority::OpenCore, kCoreOpenAllyDelaySec,
                      kCoreOpenOperatorSec);
  SendPhaseEvent("game_ingame_tube_preopen");
}

void Tube::Open() {
  if (mPhase != Phase::Prepen) {
    return;
  }
  SetPhase(Phase::Opened);
  if (mGateColliderActive) {
    mGateColliderActive->SetActive(false);
  }
  // What hangs under the cap goes with it, such as the builder's solid plate, which opens the way
  // in.
  if (mCapActive) {
    mCapActive->SetActive(false);
  }
  // Doors slide along their own z: the first one way, the others the other.
  for (size_t i = 0; i < mDoors.size(); ++i) {
    if (Engine::Transform* door = mDoors[i]) {
      const float sign = i == 0 ? 1.0f : -1.0f;
      // The step adds to the current position, so the phase check above is what keeps the doors
      // from sliding twice. Its length of 1 counts in the parent's scale.
      door->SetLocalPosition(door->LocalPosition() +
                             door->LocalRotation() * Engine::Vector3(0, 0, sign));
    }
  }
  SendPhaseEvent("game_ingame_tube_open");
}

void Tube::IntoTube() {
  if (mPhase != Phase::Opened) {
    return;
  }
  SetPhase(Phase::IntoTube);
  // Rebuild() comes before Setup() so that the reversal works on the mesh made for the display
  // range.
  if (mSplineExtrude) {
    mSplineExtrude->SetDisplayRange(mDispRange);
    mSplineExtrude->Rebuild();
  }
  if (mMeshReverse) {
    mMeshReverse->Setup();
  }
  // A set carrier goes before the user's ship; with neither, the light stays where it is.
  Engine::Transform* carrier = mLightCarrier ? mLightCarrier.Get() : CurrentPlayerTransform();
  if (mLight && carrier) {
    mLight->SetParent(carrier, false);
    mLight->SetLocalPosition(Engine::Vector3::Zero());
    mLight->SetLocalRotation(Engine::Quaternion::Identity());
  }
  EnableButtonsInTube(false);
  ShowInside(true);
  if (Game::EnemyManager* enemies = Game::EnemyManager::Current()) {
    enemies->RemoveAllGeneratedEnemy();
  }
  SendPhaseEvent("game_ingame_tube_into");
}

void Tube::IntoCore() {
  if (mPhase != Phase::IntoTube) {
    return;
  }
  SetPhase(Phase::IntoCore);
  SendPhaseEvent("game_ingame_tube_core");
}

void Tube::Result() {
  SetPhase(Phase::Result);
  if (mLight) {
    // The light leaves the ship for the course but keeps its place. Without a Stage above, the
    // topmost transform takes it.
    Engine::Transform* course = GetTransform()->Root();
    if (auto* stage = GetGameObject()->GetComponentInParent<Game::Stage::Stage>()) {
      course = stage->GetTransform();
    }
    mLight->SetParent(course, true);
    mLight->SetRotation(Engine::Quaternion::Identity());
  }
  ShowControlUi(false);
  ShowInside(false);
}

void Tube::StartShake() {
  if (mSkahe) {
    mSkahe->StartShake(1);
  }
}

void Tube::SetPhase(Phase phase) {
  // The new phase is stored before the callback, which therefore sees it in CurrentPhase(), while
  // the caller's scene changes are still to come. A callback that changes the phase itself runs
  // nested, and the outer method then still finishes its own steps.
  const Phase old = mPhase;
  mPhase = phase;
  if (onPhaseChanged) {
    onPhaseChanged(old, phase);
  }
}

void Tube::ShowInside(bool inside) {
  SetActive(mInactives, !inside);
  SetActive(mActives, inside);
}

void Tube::SendPhaseEvent(const char* name) const {
  Analytics::SetEvent(name, "time", TimeLeft());
}

// ---- TubeCollider -----------------------------------------------------------

void TubeCollider::OnTriggerEnter(Engine::Collider* other) {
  if (!other || other->GetGameObject()->Layer() != Engine::Layers::NameToLayer("Player") ||
      !dynamic_cast<Engine::SphereCollider*>(other)) {
    return;
  }
  Tube* tube = mTube ? mTube.Get() : Tube::Current();
  if (!tube) {
    return;
  }
  // The tube's phase, not the collider touched, decides what the entry means.
  if (tube->IsOpened()) {
    // Runs first, so the player and the hook below find the tube already in its inside phase.
    tube->IntoTube();
    Game::Player* player = other->GetGameObject()->GetComponentInParent<Game::Player>();
    // The player may sit on the rigidbody's object instead of above the collider. Without one the
    // hook below is still called.
    if (!player) {
      if (Engine::Rigidbody* body = other->AttachedRigidbody()) {
        player = body->GetGameObject()->GetComponent<Game::Player>();
      }
    }
    if (player) {
      player->OnIntoTube();
    }
    OnShipIntoTube();
  } else if (tube->IsIn()) {
    tube->IntoCore();
  }
}

}  // namespace Game::Stage
