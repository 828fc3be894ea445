#pragma once

#include "core/mode.h"
#include "engine/core/component.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Engine {
class Camera;
class Rigidbody;
class Transform;
}  // namespace Engine

namespace Game {
class Player;
namespace Stage {

class Tube;

// The course's 3D camera rig, stepped with physics: a 3 s opening orbit,
// the chase (a body pulled towards a smoothed point behind the ship; the
// only mode in which ships accept control) and a 3 s result fly-by.
class Camera : public Engine::Behaviour {
 public:
  enum ModeIndex : int { kOpening = 0, kChase = 1, kResult = 2 };
  static constexpr float kOpeningSec = 3.0f;
  static constexpr float kResultSec = 3.0f;
  static constexpr float kMinFarClip = 1000.0f;

  Engine::Ref<Engine::Camera> mCamera;
  Engine::Ref<Engine::Rigidbody> mRigidbody;
  Engine::Vector2 mLookOffset{20, 0};  // x forward, y up
  Engine::Vector2 mPosOffset{30, 8};   // x back distance, y height
  Engine::Vector2 mPosOffsetCore{20, 4};
  float mFovy = 45.0f;  // degrees
  float mCamPer = 0.1f;
  float mCamPerCore = 0.03f;
  float mCamForce = 40.0f;  // 1/s^2
  // Action-camera limits of the chase: the body never trails its target point by more than
  // mMaxLag units, and the camera turns just enough to keep the ship's centre inside
  // mFrameBox (in viewport units).
  float mMaxLag = 12.0f;
  Engine::Rect mFrameBox = Engine::Rect::MinMaxRect(0.15f, 0.36f, 0.85f, 0.78f);
  Engine::Vector3 mResultPlayerGoal{0, 60, 400};
  float mResultLookY = 2.0f;
  Engine::Vector2 mResultRotate{0, 1};  // x start angle (rad), y sweep in half-turns
  Engine::Vector2 mResultPosOffset{30, 6};
  Engine::Ref<Engine::Transform> mLight;
  Engine::Vector3 mResultLightDir{40, 30, 0};  // degrees
  float mResultExplosionRate = 0.1f;
  Engine::Vector2 mResultExplosionScale{2, 6};
  Engine::Ref<Game::Stage::Tube> mTube;  // null: the current course's tube

  void Setup(Game::Player* player);
  bool IsControlable() const { return mPlayerTransform && mMode.Value() == kChase; }
  bool IsResult() const { return mPlayerTransform && mMode.Value() == kResult; }
  void StartResult();
  Engine::Camera* Cam() const { return mCamera.Get(); }
  Engine::Vector3 LookPos() const { return mLookPos; }
  Engine::Vector3 CamPos() const { return mCamPos; }
  float CamAngle() const { return mCamAngle; }
  int ModeValue() const { return mMode.Value(); }

  // Follows a bare transform (no ship component): for tools and tests.
  void SetupTarget(Engine::Transform* target);
  // One physics-step update (what FixedUpdate runs).
  void Step();

 protected:
  void FixedUpdate() override;
  // The ship also moves in physics steps the chase has not seen: frame it again before drawing.
  void LateUpdate() override;
  void OnDisable() override;

 private:
  void RegisterModes();
  void UpdateFov();
  void Opening();
  void LookPlayer();
  void ResultInit();
  void Result();
  void SpawnResultExplosion();
  void PlaceCamera(Engine::Vector3 pos, Engine::Vector3 look_at);
  // Where the chase body may be: at most mMaxLag from mCamPos.
  Engine::Vector3 LimitLag();
  // `at`, lifted out of the ground (outside the tunnel and chamber).
  Engine::Vector3 KeepAboveGround(Engine::Vector3 at);
  // Turns `cam` the least that puts `target` inside mFrameBox.
  void KeepInFrame(Engine::Transform& cam, Engine::Vector3 target) const;
  bool IsInCore() const;
  bool IsPitching(Engine::Vector3& pitch_back) const;

  Engine::Ref<Game::Player> mPlayer;
  Engine::Ref<Engine::Transform> mPlayerTransform;
  Engine::Vector3 mLookPos;
  Engine::Vector3 mCamPos;
  float mCamAngle = 0;
  App::Mode mMode;
  bool mIsOverlay = false;
};

}  // namespace Stage
}  // namespace Game
