#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "mission/param.h"

namespace Engine {
class Image;
class Transform;
}  // namespace Engine

namespace Game {

// The HUD row of homing missile icons: the user's homing stock and its recharge.
class BulletIcon : public Engine::Behaviour {
 public:
  std::vector<Engine::Ref<Engine::Image>> mBullets;  // one icon per slot
  Engine::Color mColors[2];                          // [0] empty, [1] loaded
  Param mBulletMax;                                  // capacity by homing level (truncated)
  Param mChargeTime;                                 // seconds per missile by homing level

  // Builds the row with its icons under `slot` (a HUD rect) and returns it.
  static BulletIcon* Build(Engine::Transform* slot);

  void Setup(int homing_lv);
  // Spends one missile; false when the stock is empty.
  bool Shoot();
  int GetBulletMaxByLevel(int level);
  float GetChargeTimeByLevel(int level);
  int BulletNum() const { return mBulletNum; }

 protected:
  void Update() override;

  float mNextChargeTime = 0;
  int mBulletNum = 0;
};

}  // namespace Game
