#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector3.h"

namespace Game {

class EnemyBase;

// One per course: the generated enemies and the targets whose destruction opens the tube
// (and, inside it, clears the mission).
class EnemyManager : public Engine::Behaviour {
 public:
  static constexpr const char* kAllTargetDestroy = "AllTargetDestroy";  // debug action

  // The current course's manager, or null.
  static EnemyManager* Current();
  // Kills every current target with a forced death and no attacker.
  void DestroyAllTargets();

  void AddEnemy(EnemyBase* e);
  void RemoveEnemy(EnemyBase* e, bool is_shot_from_player);
  void RemoveAllGeneratedEnemy();
  EnemyBase* GetNearestTarget(Engine::Vector3 pos) const;

  int EnemyNum() const { return static_cast<int>(mGeneratedEnemies.size()); }
  int TargetNum() const { return static_cast<int>(mTargets.size()); }
  int TargetMax() const { return mTargetMax; }
  const std::vector<Engine::Ref<EnemyBase>>& Targets() const { return mTargets; }

 protected:
  void Awake() override;
  void Start() override;  // debug action "AllTargetDestroy", targets-left report
  void OnDestroy() override;

  static EnemyManager* mCurrent;

  std::vector<Engine::Ref<EnemyBase>> mGeneratedEnemies;
  std::vector<Engine::Ref<EnemyBase>> mTargets;
  int mTargetMax = 0;
};

}  // namespace Game
