#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/math/vector3.h"
#include "ships/ship_base.h"
#include "ships/tracer.h"

namespace App {
class VPad;
}  // namespace App

namespace Game {

namespace Stage {
class Camera;
class Tube;
}  // namespace Stage

// The user's ship: pad and manoeuvre buttons become accelerations every physics step, with one
// flight model each for the open course, the tube and the core room; records its flight.
class Player : public PlayerBase {
 public:
  enum class FlightModel : int { Open = 0, Tube = 1, Core = 2 };

  static constexpr float kDamageImpulse = 2000.0f;
  static constexpr float kBankDeg = 45.0f;
  static constexpr float kCoreOrbitRate = 0.8f;    // orbit distance as a share of the core radius
  static constexpr float kCoreFacingPull = 50.0f;  // units closer while facing the core
  static constexpr const char* kNoShieldText = "#ope_no_shield";
  static constexpr const char* kOutOfAreaText = "#ope_out_of_area";
  // A ship turned back at the playfield's edge is let go this far inside it.
  static constexpr float kTurnBackDepth = 150.0f;
  static constexpr const char* kControlReverseKey = "setting_control_reverse";

  using PlayerBase::Setup;
  void Setup(App::VPad* vpad, int vulcan_lv, int homing_lv, int shield_lv);
  void StartControl();
  void StopControl();
  bool IsControlable() const { return mIsControlable; }

  void StartRolling(int sign) override;
  void StartReverse() override;
  void StartPitching() override;
  void OnOpenTube();
  void OnIntoTube();

  Game::Tracer& Tracer() { return *mTracer; }
  const Game::Tracer& Tracer() const { return *mTracer; }
  App::VPad* VPad() const { return mVPad; }
  Engine::Vector3 ForwardDir() const { return mForward; }
  int ReverseSign() const { return mReverseSign; }
  // Whether the ship left the playfield and is being turned back into it.
  bool IsTurningBack() const { return mTurningBack; }
  // Rolls flown in this sortie (a pilot who has rolled needs no lock-on hint).
  int RollCount() const { return mRollCount; }
  // The flight model the current tube phase selects.
  static FlightModel CurrentFlightModel();
  // The frame of reference used while no stage camera exists (tools, tests); null: a level
  // frame along the ship's heading.
  void SetReferenceFrame(Engine::Transform* frame) { mReferenceFrame = frame; }

  // Called when a hit leaves the shield at 1 or below (the operator's warning line).
  std::function<void()> onNoShield;

  float mSpeed = 80.0f;
  Engine::Vector3 mTorque{6.0f, 6.0f, 6.0f};
  float mAdjustTorqueTube = 2.0f;
  float mAdjustTorqueBoss = 2.0f;
  Engine::Vector3 mCoreSpeed{60.0f, 60.0f, 1.0f};
  float mForwardRate = 0.1f;

 protected:
  void Awake() override;
  void FixedUpdate() override;
  void OnDamage(Base* shot_from, float dam) override;
  Engine::Task<> OnDead(Base* shot_from) override;

  // The camera's right and up axes in world space.
  struct Frame {
    Engine::Vector3 right = Engine::Vector3::Right();
    Engine::Vector3 up = Engine::Vector3::Up();
  };

  // The pad's stick: x turn, y climb. Virtual so that tools and tests can fly without a pad.
  virtual bool HasPad() const { return mVPad != nullptr; }
  virtual Engine::Vector3 PadVec();

  // One physics step of each flight model.
  void FlyOpen(const Frame& c, Engine::Vector3 v);
  void FlyTube(const Frame& c, Engine::Vector3 v);
  void FlyCore(const Frame& c, Engine::Vector3 v);
  void Steer(const Frame& c, Engine::Vector3 v);
  // Outside the playfield the stick gives way to a turn back into it; true while it does.
  bool TurnBack(const Frame& c);
  void Bank(const Frame& c, Engine::Vector3 v);
  void Level(const Frame& c);
  void Thrust();
  void RollPush(const Frame& c);
  void AddAcceleration(Engine::Vector3 a);
  void AddAngularAcceleration(Engine::Vector3 a);
  void Record(int32_t flag);
  // With the debug lines on, joins the recorded samples with lines.
  void DrawTraceStep(Engine::Vector3 pos);
  Frame CameraFrame() const;
  // Whether the stage camera lets the ship fly (true without a camera).
  bool IsCameraControlable() const;

  App::VPad* mVPad = nullptr;
  bool mIsControlable = false;
  int mReverseSign = 1;
  bool mTurningBack = false;
  int mRollCount = 0;
  Engine::Vector3 mForward = Engine::Vector3::Forward();
  std::unique_ptr<Game::Tracer> mTracer = std::make_unique<Game::Tracer>();
  Engine::Ref<Engine::Transform> mReferenceFrame;
  std::optional<Engine::Vector3> mTracePos[2];  // the last two samples' positions, oldest first
};

}  // namespace Game
