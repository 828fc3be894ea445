#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Game {

// A built-in pilot for demos and whole-sortie tests. It flies with the
// inputs a player has: a virtual gamepad whose stick and buttons go through
// the input system like a real one. It steers for the goal the HUD arrow
// points at (the tube's gate), holds a pattern in front of a closed gate,
// keeps clear of the terrain, and ends the run once the mission is over.
class Autopilot : public Engine::Behaviour {
 public:
  static constexpr int kPadId = (1 << 24) + 7;
  static constexpr const char* kPadName = "Autopilot";

  // One line of JSON describing the sortie so far.
  std::string Summary() const;
  void SetSeed(uint32_t seed) { mSeed = seed; }
  bool IsFinished() const { return mFinished; }

  // Stick (x turn, y climb, each -1..1) toward `target` for a ship at
  // `position` facing `forward` with `right`/`up`; exposed for tests.
  static Engine::Vector2 SteerToward(Engine::Vector3 position, Engine::Vector3 forward,
                                     Engine::Vector3 right, Engine::Vector3 up,
                                     Engine::Vector3 target);

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  Engine::Vector3 Goal() const;
  void SetStick(Engine::Vector2 stick);

  Engine::Vector2 mStick;
  uint32_t mSeed = 0;
  bool mFinished = false;
  long long mFrames = 0;
  // Flight record for the summary: lowest height above the ground, widest
  // excursion from the course's centre line, and whether the pose stayed finite.
  float mMinClearance = 1e9f;
  float mMaxAbsX = 0;
  bool mAllFinite = true;
};

}  // namespace Game
