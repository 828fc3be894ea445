#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
// flies into the opened gate, follows the tunnel, faces the core in its chamber, keeps clear
// of the terrain, and ends the run once the mission is over.
class Autopilot : public Engine::Behaviour {
 public:
  static constexpr int kPadId = (1 << 24) + 7;
  static constexpr const char* kPadName = "Autopilot";

  // One line of JSON describing the sortie so far.
  std::string Summary() const;
  void SetSeed(uint32_t seed) { mSeed = seed; }
  bool IsFinished() const { return mFinished; }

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
  bool IsMissionOver();
  // Notes what the summary reports of the ship while it still exists.
  void Remember(const Manager& manager);
  void Finish();

  Engine::Vector2 mStick;
  uint32_t mSeed = 0;
  bool mFinished = false;
  long long mFrames = 0;
  // A button held down for one frame.
  bool mHolding = false;
  Engine::GamepadButton mHeld = Engine::GamepadButton::South;
  bool mSawResult = false;
  std::string mOverBy;  // how the mission left InGame: "clear", "destroyed" or "timeover"
  Engine::Ref<EnemyBase> mTarget;  // the target being attacked
  float mAttackUntil = 0;          // game time to give up on a target that is never reached
  bool mExtending = false;         // flying away from a target before the next run
  // Flight record for the summary: lowest height above the ground, widest excursion from the
  // course's centre line, and whether the pose stayed finite.
  int mShip = -1;            // the ship flown, remembered past its destruction
  size_t mTraceSamples = 0;  // the flight recorder's samples, likewise
  float mMinClearance = 1e9f;
  float mMaxAbsX = 0;
  bool mAllFinite = true;
};

}  // namespace Game
