#pragma once

#include <vector>

#include "core/param.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"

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

  static constexpr const char* kStockAddress = "Weapons/homing_stock";

  // The capacity and recharge tables of the homing stock (the asset kStockAddress; built-in
  // values with a logged error when it is missing or malformed). The one source of both for
  // the HUD row and for ships set up without one.
  static void LoadTables(Param& bullet_max, Param& charge_time);
  // Builds the row with its icons under `slot` (a HUD rect) and returns it; null without a
  // slot.
  static BulletIcon* Build(Engine::Transform* slot);

  void Setup(int homing_lv);
  // Spends one missile; false when the stock is empty.
  bool Shoot();
  int GetBulletMaxByLevel(int level);
  float GetChargeTimeByLevel(int level);
  int BulletNum() const { return mBulletNum; }

 protected:
  void Awake() override;  // loads the tables when none were given
  void Update() override;
  void SetColor(int index, int color);

  float mNextChargeTime = 0;
  int mBulletNum = 0;
};

}  // namespace Game
