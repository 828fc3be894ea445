#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "ships/ship_base.h"

namespace Engine {
class Transform;
}

namespace Game {

class Player;
class PlayerBase;

// Every enemy of a course: its role in the mission, level scaling, its HUD marker, and what
// its death pays.
class EnemyBase : public Base {
 public:
  enum class Type : int { Fixed = 0, Generated = 1, Target = 2, Core = 3 };

  Type mType = Type::Fixed;
  float mSpeed = 0;                           // units per second for MoveForward
  float mTorque = 0;                          // degrees per second for RotateTo
  Engine::Ref<Engine::Transform> mIconPos;    // HUD marker anchor; null: no marker
  Engine::Ref<Engine::Transform> mLockonPos;  // where homing weapons aim

  // Instantiates `prefab_name` under `root` at pos/rot. An instance without an EnemyBase of
  // its own is a group: its direct children carrying one move to `root` (keeping their world
  // placement) and the group object goes. Returns the enemy, or a group's first enemy, or null;
  // `created`, when given, receives every enemy made.
  static EnemyBase* Create(const std::string& prefab_name, Engine::Transform* root,
                           Engine::Vector3 pos, Engine::Quaternion rot,
                           std::vector<EnemyBase*>* created = nullptr);

  bool IsTarget() const { return mType == Type::Target || mType == Type::Core; }
  bool IsGenerated() const { return mType == Type::Generated; }
  // The user's ship exists, the side is not Etc and hit points remain.
  bool IsValid() const;
  Game::Player* GetPlayer() const;
  bool IsActivated() const { return mIsActivated; }

  void MoveForward(float scale);
  // Turns toward `tgt` by at most mTorque * scale * dt degrees on the shortest arc.
  void RotateTo(Engine::Vector3 tgt, float scale);

  // The current mission level (1 without a game manager).
  static int MissionLevel();
  // The ship of the user's side nearest to `pos`, the user's ship included; null when none.
  static PlayerBase* NearestShip(Engine::Vector3 pos);
  // The HUD marker over mIconPos, or null.
  const Engine::Behaviour* Marker() const { return mMarker.Get(); }
  Engine::Transform* LockonPoint() const override { return mLockonPos.Get(); }

 protected:
  // Runs once, the first frame the enemy is active (so a role set right after Create
  // counts): setup at the mission level and registration with the enemy manager. Overrides
  // call this first.
  virtual void OnActivate();

  void Start() override;
  void OnEnable() override;   // marker on
  void OnDisable() override;  // marker off
  Engine::Task<> OnDead(Base* shot_from) override;

  // Destroys the object once it has been seen and its visibility flag turned false; true then.
  bool DestroyWhenUnseen();
  void ShowMarker();
  void HideMarker();

  Engine::Ref<Engine::Behaviour> mMarker;
  bool mIsActivated = false;
  bool mWasVisible = false;

 private:
  // Who made the kill, taken when the death starts (the attacker may be gone by the payout).
  struct Kill {
    bool mHasAttacker = false;
    bool mIsPlayer = false;
    bool mIsAlly = false;
    std::string mAllyDataId;
  };
  void PayOut(const Kill& kill);
};

}  // namespace Game
