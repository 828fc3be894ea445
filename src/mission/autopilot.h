#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Game {

class EnemyBase;
class Manager;
class Player;

// A built-in pilot for demos and whole-sortie tests. It flies with the inputs a player has: a
// virtual gamepad whose stick and buttons go through the input system like a real one. It
// hunts the targets (guns fire by themselves; it rolls to lock on when enemies are ahead),
// flies into the opened gate, follows the tunnel, faces the core in its chamber and keeps clear
// of the terrain. The sortie's summary and its end are the SortieSummary's.
class Autopilot : public Engine::Behaviour {
 public:
  static constexpr int kPadId = (1 << 24) + 7;
  static constexpr const char* kPadName = "Autopilot";

  // Whether an autopilot flies (its pad is a gamepad, but not a player's).
  static bool IsFlying() { return mFlying > 0; }

  // Stick (x turn, y climb, each -1..1) toward `target` for a ship at `position` facing
  // `forward`, seen by a camera whose axes are `cam_right` and `cam_up`; exposed for tests.
  static Engine::Vector2 SteerToward(Engine::Vector3 position, Engine::Vector3 forward,
                                     Engine::Vector3 target, Engine::Vector3 cam_right,
                                     Engine::Vector3 cam_up);
  // Roll direction (-1 left, +1 right) whose sweep brings a point at `to` (relative to the
  // ship) into the lock-on box (`centre`, `half` size in the ship's frame), or 0 when none does.
  static int RollToward(Engine::Vector3 to, Engine::Vector3 forward, Engine::Vector3 right,
                        Engine::Vector3 up, Engine::Vector3 centre, Engine::Vector3 half);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  // Where to fly this frame, before the terrain clearance.
  Engine::Vector3 Goal(const Player& player);
  Engine::Vector3 GateGoal(Engine::Vector3 position) const;
  Engine::Vector3 TunnelGoal(Engine::Vector3 position) const;
  Engine::Vector3 HoldGoal(Engine::Vector3 position) const;
  // Keeps `goal` above the ground under and ahead of the ship.
  Engine::Vector3 Clear(const Player& player, Engine::Vector3 goal, float clearance) const;
  void Manoeuvre(Player& player);
  void Press(Engine::GamepadButton button);
  void SetStick(Engine::Vector2 stick);

  static int mFlying;
  Engine::Vector2 mStick;
  // A button held down for one frame.
  bool mHolding = false;
  Engine::GamepadButton mHeld = Engine::GamepadButton::South;
  Engine::Ref<EnemyBase> mTarget;    // the target being attacked
  float mAttackUntil = 0;            // game time to give up on a target that is never reached
  bool mExtending = false;           // flying away from a target before the next run
  std::vector<EnemyBase*> mEnemies;  // Manoeuvre's list, kept between frames
};

}  // namespace Game
