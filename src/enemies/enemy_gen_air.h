#pragma once

#include <string>
#include <vector>

#include "core/param.h"
#include "engine/core/component.h"
#include "engine/math/vector2.h"

namespace Engine {
class Collider;
}

namespace Game {

class Player;

// A trigger volume that spawns enemies around the user's ship at a level-scaled interval,
// each picked from a weighted lottery.
class EnemyGenAir : public Engine::Behaviour {
 public:
  struct EnemyLot {
    float mRate = 0;  // weight
    std::string mEnemyPrefab;
  };

  std::vector<EnemyLot> mEnemyLots;
  std::string mEnemyPrefab;  // used when the lottery is empty
  Param mInterval;           // seconds between spawns, by mission level
  Engine::Vector2 mRangeX;   // sideways offset (min, max)
  Engine::Vector2 mRangeY;   // height offset (min, max)
  float mRangeZ = 0;         // forward offset
  float mRotYRange = 45;     // heading spread, degrees
  bool mIsPlayerDirection = false;
  bool mIsReverse = false;  // spawn while the ship is outside instead of inside

  bool IsActive() const { return mIsActive; }

 protected:
  void Start() override;
  void Update() override;
  void OnTriggerEnter(Engine::Collider* other) override;
  void OnTriggerExit(Engine::Collider* other) override;
  // One enemy around `player`, picked and placed by the rules above.
  void Spawn(const Game::Player& player);

  bool mIsActive = false;
  float mNextTime = 0;
};

}  // namespace Game
