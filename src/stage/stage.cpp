/*
 * Turns physics trigger callbacks into course events: a player collider staying in the gate opens
 * the tube, and one entering a tutorial volume shows its hint. Both triggers test the layer first,
 * which also rejects a null collider before anything reads from it. The tutorial volume pairs
 * enters with exits to know how many colliders are inside.
 */
#include "stage/stage.h"

#include "core/util.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "ships/player.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"

namespace Game::Stage {
namespace {

bool IsPlayerLayer(const Engine::Collider* other) {
  return other && other->GetGameObject()->Layer() == Engine::Layers::NameToLayer("Player");
}

Game::Player* PlayerOf(const Engine::Collider* other) {
  if (auto* player = other->GetGameObject()->GetComponentInParent<Game::Player>()) {
    return player;
  }
  // A collider without a Player on its object or above it may still be attached to a ship's body,
  // so the body's object is tried next.
  Engine::Rigidbody* body = other->AttachedRigidbody();
  return body ? body->GetGameObject()->GetComponent<Game::Player>() : nullptr;
}

}  // namespace

Engine::BoxCollider* Stage::PlayerStartBox() const {
  return mPlayerStart ? mPlayerStart->GetGameObject()->GetComponent<Engine::BoxCollider>()
                      : nullptr;
}

void GateCollider::OnTriggerStay(Engine::Collider* other) {
  if (!GetGameObject()->ActiveInHierarchy() || !IsPlayerLayer(other)) {
    return;
  }
  mStayCount++;
  if (Game::Player* player = PlayerOf(other)) {
    player->OnOpenTube();
  }
  if (Tube* tube = mTube ? mTube.Get() : Tube::Current()) {
    tube->Open();
  }
}

void TutorialTrigger::OnTriggerExit(Engine::Collider* other) {
  if (IsPlayerLayer(other) && mInside > 0) {
    mInside--;
  }
}

void TutorialTrigger::OnTriggerEnter(Engine::Collider* other) {
  // The layer test comes first so that other colliders never touch the count. Only the step from 0
  // to 1 passes: a ship's second collider finds mInside at 1, raises it to 2 and returns.
  if (!IsPlayerLayer(other) || mInside++ > 0) {
    return;
  }
  mFireCount++;
  mTutorialArg.voice_channel = App::Sound::Manager::Type::Env;
  APP_TRACE("TutorialTrigger:" + mTutorialArg.text);
  const Manager* stage = GetGameObject()->GetComponentInParent<Manager>();
  if (App::UI::TutorialText* balloon = stage ? stage->mTutorialText.Get() : nullptr) {
    balloon->Setup(mTutorialArg).Forget();
  }
}

}  // namespace Game::Stage
