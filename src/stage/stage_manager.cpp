/*
 * Assembles a playable stage under one root: it loads the course, fits the ground rays to its
 * colliders, loads the selected ship, places it and hands it to the course's camera. The course
 * has to come first, since the start area, the camera and the ray range are taken from it. A
 * course or ship that fails to load leaves its reference null, and the steps that need it are
 * skipped. Ground queries reuse the measured ray range until the next measurement or Reset.
 */
#include "stage/stage_manager.h"

#include <algorithm>
#include <cstdio>

#include "core/manager.h"
#include "core/util.h"
#include "debug/command.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "persistence/user.h"
#include "resources/loader.h"
#include "ships/player.h"
#include "stage/stage.h"
#include "stage/stage_camera.h"
#include "stage/tube.h"

namespace Game::Stage {
namespace {

std::string ToString(Engine::Vector3 v) {
  char buf[96];
  std::snprintf(buf, sizeof(buf), "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}

std::string NameOf(const Engine::Object* object, const Engine::GameObject* go) {
  return object && go ? go->Name() : "null";
}

}  // namespace

// Pads both numbers to two digits: mission 3, level 1 gives "Stage_03_01".
std::string Manager::CourseAddress(int mission, int level) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "Stage_%02d_%02d", mission, level);
  return buf;
}

std::string Manager::ShipAddress(int ship) {
  return "Player" + std::to_string(ship);
}

void Manager::Awake() {
  mRay = Engine::Ray(Engine::Vector3::Zero(), Engine::Vector3(0, -1, 0));
}

Game::Stage::Camera* Manager::Camera() const {
  return mStage ? mStage->Camera() : nullptr;
}

// Empties the root but keeps it for the next Setup, which removes nothing itself and would add to
// whatever is still there. The references are dropped along with the objects they point to.
void Manager::Reset() {
  App::Util::RemoveChildren(OnMapRoot);
  mStage.Reset();
  mPlayer.Reset();
  mPlayerObject.Reset();
  mRayTop = kRayTop;
  mRayLength = kRayLength;
}

void Manager::Setup(int stage_id, int level) {
  using App::Util;
  APP_TRACE("stage_id:" + std::to_string(stage_id) + " level:" + std::to_string(level));
  if (!OnMapRoot) {
    OnMapRoot = Engine::GameObject::Create("MapRoot", GetTransform())->GetTransform();
  }

  // 1. The course.
  const std::string course = CourseAddress(stage_id, level);
  APP_TRACE("sd:" + course);
  Engine::GameObject* go = App::Loader::Manager::Instantiate(course, OnMapRoot, {});
  APP_TRACE("go:" + NameOf(go, go));
  mStage = go ? go->GetComponent<Game::Stage::Stage>() : nullptr;
  APP_TRACE("mStage:" + NameOf(mStage.Get(), go));
  if (go) {
    MeasureGround(go->GetTransform(),
                  mStage && mStage->Tube() ? mStage->Tube()->GetTransform() : nullptr);
  }

  // 2. The ship.
  const int player_id = SelectedShip();
  APP_TRACE("player_id:" + std::to_string(player_id));
  const std::string prefab = ShipAddress(player_id);
  APP_TRACE("prefab:" + prefab);
  Engine::GameObject* pl_go = App::Loader::Manager::Instantiate(prefab, OnMapRoot, {});
  APP_TRACE("pl_go:" + NameOf(pl_go, pl_go));
  mPlayerObject = pl_go;
  mPlayer = pl_go ? pl_go->GetComponent<Game::Player>() : nullptr;
  APP_TRACE("mPlayer:" + NameOf(mPlayer.Get(), pl_go));
  if (!pl_go) {
    return;
  }
  pl_go->GetTransform()->SetParent(OnMapRoot, true);

  // 3.-5. Place it and hand it to the camera.
  PlaceAtStart(pl_go->GetTransform());
  if (Game::Stage::Camera* camera = Camera()) {
    APP_TRACE("Camera");
    // A ship object without a Player component can still be followed, as a bare transform.
    if (mPlayer) {
      camera->Setup(mPlayer);
    } else {
      camera->SetupTarget(pl_go->GetTransform());
    }
  }
  APP_TRACE("Finish");
}

void Manager::PlaceAtStart(Engine::Transform* ship) const {
  Engine::Vector3 pos;
  Engine::Quaternion rot;
  Engine::Transform* start = mStage ? mStage->PlayerStart() : nullptr;
  Engine::BoxCollider* box = mStage ? mStage->PlayerStartBox() : nullptr;
  if (start && box) {
    const Engine::Vector3 s = box->Size();
    APP_TRACE("box:" + ToString(s));
    auto& rng = Engine::Random::Global();
    // Picks a random point in the box's local space, so a side of 10 gives -5 to 5. TransformPoint
    // then applies the start's own position and rotation.
    const Engine::Vector3 local(rng.Range(-s.x / 2, s.x / 2), rng.Range(-s.y / 2, s.y / 2),
                                rng.Range(-s.z / 2, s.z / 2));
    pos = start->TransformPoint(local);
    rot = start->Rotation();
  } else {
    APP_TRACE("box:none");
  }
  // A non-zero command value overrides the start area: -100 puts the ship at (0, 0, -100), facing
  // +z towards the origin.
  if (const float start_z = App::Command::GetFloat(kStartPosZ); start_z != 0) {
    pos = {0, 0, start_z};
    rot = Engine::Quaternion::LookRotation({0, 0, -start_z});
  }
  APP_TRACE("pos:" + ToString(pos));
  ship->SetPositionAndRotation(pos, rot);
}

void Manager::MeasureGround(const Engine::Transform* course,
                            const Engine::Transform* flown_through) {
  const int stage_layer = Engine::Layers::NameToLayer("Stage");
  // The range starts inverted, so top stays below bottom if no collider counts, which the test
  // after the loop relies on.
  float top = -Engine::Physics::kInfinity;
  float bottom = Engine::Physics::kInfinity;
  for (const Engine::Collider* collider :
       course->GetGameObject()->GetComponentsInChildren<Engine::Collider>()) {
    const Engine::Transform* t = collider->GetTransform();
    // Counts solid colliders on the "Stage" layer, the same kind CastDown can hit, but leaves out
    // the tube so that it doesn't stretch the range.
    if (collider->IsTrigger() || collider->GetGameObject()->Layer() != stage_layer ||
        (flown_through && (t == flown_through || t->IsChildOf(flown_through)))) {
      continue;
    }
    const Engine::Bounds bounds = collider->Bounds();
    top = std::max(top, bounds.Max().y);
    bottom = std::min(bottom, bounds.Min().y);
  }
  if (top < bottom) {
    return;  // no ground: keep the rays as they are
  }
  // The margin is added at both ends: for ground from -10 to 40 the ray starts at 40 + kRayMargin
  // and ends at -10 - kRayMargin.
  mRayTop = top + kRayMargin;
  mRayLength = top - bottom + 2 * kRayMargin;
}

std::optional<Engine::Bounds> Manager::Playfield() const {
  return mStage ? mStage->mPlayfield : std::nullopt;
}

float Manager::GetGroundHeight(Engine::Vector3 pos, float default_height) const {
  // Only x and z of `pos` matter: the ray starts above the whole course, so the topmost surface
  // there is the one found.
  return CastDown({pos.x, mRayTop, pos.z}, mRayLength, default_height);
}

float Manager::GetGroundHeightBelow(Engine::Vector3 pos, float reach, float default_height) const {
  // Starting just `reach` above `pos` ignores surfaces higher up, such as an overhang. The ray
  // still ends at the measured bottom: with a range of 100 down to -50, pos.y = 20 and reach = 5,
  // it starts at 25 and is 75 long.
  const float from = std::min(pos.y + reach, mRayTop);
  return CastDown({pos.x, from, pos.z}, from - (mRayTop - mRayLength), default_height);
}

float Manager::CastDown(Engine::Vector3 from, float length, float default_height) const {
  // A start at or below the measured bottom leaves no length to cast. Written as a negation, the
  // test also turns away NaN.
  if (!(length > 0.0f)) {
    return default_height;
  }
  // Only the origin changes per call; the downward direction comes from Awake, which has to run
  // before the first query.
  mRay.origin = from;
  Engine::RaycastHit hit;
  const uint32_t mask = Engine::Layers::GetMask({"Stage"});
  if (mask != 0 &&
      Engine::Physics::Raycast(mRay, hit, length, mask, Engine::QueryTriggerInteraction::Ignore)) {
    return hit.point.y;
  }
  return default_height;
}

int Manager::SelectedShip() const {
  // Any override from 0 up wins, so ship 0 can be forced too. Without an override, a hub or a
  // user, the choice falls back to ship 0.
  if (mShipOverride >= 0) {
    return mShipOverride;
  }
  App::Manager* hub = App::Manager::Instance();
  App::User* user = hub ? hub->User() : nullptr;
  return user ? user->Area().selected_player_index : 0;
}

}  // namespace Game::Stage
