/*
 * Spawns enemies around the user's ship while a trigger volume has it switched on. Colliders on
 * the player layer flip mIsActive as they enter and leave, and Update polls that flag together
 * with the game state and a timer. Start sets the mission level on mInterval, which spaces the
 * spawns. Spawn then settles position, heading and prefab in turn and marks what it created as
 * Generated.
 */
#include "enemies/enemy_gen_air.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/layers.h"
#include "core/lot.h"
#include "core/util.h"
#include "enemies/enemy_base.h"
#include "enemies/enemy_services.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "ships/player.h"
#include "ships/ship_services.h"
#include "weapons/weapon_services.h"

namespace Game {

namespace {

constexpr float kAboveGround = 10.0f;

bool IsPlayerCollider(const Engine::Collider* other) {
  return other && other->GetGameObject()->Layer() == Layer::kPlayer;
}

}  // namespace

void EnemyGenAir::Start() {
  mInterval.SetLevel(EnemyBase::MissionLevel());
}

void EnemyGenAir::OnTriggerEnter(Engine::Collider* other) {
  if (!IsPlayerCollider(other)) {
    return;
  }
  // mIsActive starts false, so a reversed generator begins at the first exit, not at load.
  mIsActive = !mIsReverse;
  APP_TRACE("EnemyGenAir enter " + GetGameObject()->Name());
}

void EnemyGenAir::OnTriggerExit(Engine::Collider* other) {
  if (!IsPlayerCollider(other)) {
    return;
  }
  mIsActive = mIsReverse;
  APP_TRACE("EnemyGenAir exit " + GetGameObject()->Name());
}

void EnemyGenAir::Update() {
  if (!mIsActive || !Enemies::IsInGame() || Engine::Time::time() <= mNextTime) {
    return;
  }
  // The timer moves on before the ship is looked up, so an attempt without a ship still uses up
  // its interval.
  mNextTime = Engine::Time::time() + mInterval.Value();
  if (const Game::Player* player = Ships::UserShip()) {
    Spawn(*player);
  }
}

void EnemyGenAir::Spawn(const Game::Player& player) {
  Engine::Random& rng = Engine::Random::Global();
  const Engine::Transform* ship = player.GetTransform();

  // 1. Position around the ship.
  const float x = rng.Range(mRangeX.x, mRangeX.y);
  const float y = rng.Range(mRangeY.x, mRangeY.y);
  // The height offset is added in world space, so a rolled ship does not swing it sideways.
  Engine::Vector3 pos = mIsPlayerDirection
                            ? ship->TransformPoint({x, 0.0f, mRangeZ}) + Engine::Vector3(0, y, 0)
                            : ship->Position() + Engine::Vector3(x, y, mRangeZ);

  // 2. Clear of the ground.
  const float ground = Enemies::GroundHeight(pos, pos.y);
  pos.y = std::max(pos.y, ground + kAboveGround);

  // 3. Facing the ship, spread by mRotYRange.
  const Engine::Vector3 to_ship = ship->Position() - pos;
  // With x before z the angle is a yaw measured from +z: an offset of (10, 0, 10) gives 45
  // degrees. The cast drops the fraction, then a spread of 45 allows 0 to 90.
  const float heading = static_cast<float>(
      static_cast<int>(std::atan2(to_ship.x, to_ship.z) * Engine::Mathf::Rad2Deg));
  const float yaw = heading + rng.Range(-mRotYRange, mRotYRange);

  // 4. Which enemy.
  const std::string* prefab = &mEnemyPrefab;
  if (!mEnemyLots.empty()) {
    const EnemyLot* lot = App::Lot::Get(mEnemyLots, false);
    if (!lot) {
      return;  // every rate is 0
    }
    prefab = &lot->mEnemyPrefab;
  }
  if (prefab->empty()) {
    return;
  }
  std::vector<EnemyBase*> created;
  EnemyBase::Create(*prefab, Weapons::MapRoot(), pos, Engine::Quaternion::Euler(0, yaw, 0),
                    &created);
  for (EnemyBase* enemy : created) {
    enemy->mType = EnemyBase::Type::Generated;
  }
}

}  // namespace Game
