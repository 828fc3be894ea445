/*
 * Drives the course camera through a mode machine: SetupTarget registers the modes, starts the
 * opening and lines up the chase, and StartResult switches to the result. Each physics step runs
 * the current mode through Step, which then refits the far plane. Opening and result place the
 * camera outright, while the chase smooths mLookPos and mCamPos, pulls the rigidbody towards
 * mCamPos and aims from where the body really is. Without a target transform, Step does nothing.
 */
#include "stage/stage_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/math/random.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "scene/scene_manager.h"
#include "ships/player.h"
#include "stage/stage_manager.h"
#include "stage/stage_services.h"
#include "stage/tube.h"
#include "ui/u3d/release_pool_on_particle_end.h"
#include "weapons/weapon_services.h"

namespace Game::Stage {
namespace {

constexpr float kPi = 3.14159265f;
// Share of the remaining difference closed per step: 10 degrees off, the first step moves the
// field of view by 0.1. No delta time enters, so the speed depends on the physics rate.
constexpr float kFovRate = 0.01f;
// The opening's start angle, -234 degrees. Opening scales it by 1 - p, so the orbit ends at angle
// 0, on the ship's -z side.
constexpr float kOpeningSweep = -1.3f * kPi;
constexpr float kOpeningLookAhead = 30.0f;
constexpr float kPitchDrift = 1.3f;
constexpr float kPitchRate = 0.5f;
constexpr float kBankMax = 45.0f;
constexpr float kBankRate = 0.05f;
constexpr float kGroundClearance = 5.0f;  // the chase camera stays this far above the ground

// Orbit direction in the xz plane: (0, 0, -1) at angle 0.
Engine::Vector3 OrbitDir(float theta) {
  return {-std::sin(theta), 0.0f, -std::cos(theta)};
}

}  // namespace

void Camera::Setup(Game::Player* player) {
  mPlayer = player;
  SetupTarget(player ? player->GetTransform() : nullptr);
}

void Camera::SetupTarget(Engine::Transform* target) {
  Engine::Camera* cam = mCamera ? mCamera.Get() : GetComponent<Engine::Camera>();
  mCamera = cam;
  // The user-interface camera draws over this one; never stack a camera on itself.
  if (cam && Engine::Camera::main() && Engine::Camera::main() != cam) {
    App::Scene::Manager::MakeOverlay(true, cam);
    mIsOverlay = true;
  }
  mPlayerTransform = target;
  // A null target still gets the overlay set-up above, but the rig then stays idle, since Step and
  // the mode queries test mPlayerTransform.
  if (!target) {
    return;
  }
  RegisterModes();
  mMode.Set(kOpening);
  mMode.Add(kChase);

  const Engine::Vector3 pos = target->Position();
  // Body, rig and a separately placed camera all move to the target, and the velocity is cleared,
  // so nothing from an earlier run carries over into the smoothing.
  if (mRigidbody) {
    mRigidbody->SetPosition(pos);
    mRigidbody->SetVelocity(Engine::Vector3::Zero());
  }
  GetTransform()->SetPosition(pos);
  if (cam && cam->GetTransform() != GetTransform()) {
    cam->GetTransform()->SetPosition(pos);
  }
  mLookPos = pos;
  mCamPos = pos;
  mCamAngle = 0;
  if (cam) {
    cam->mFieldOfView = mFovy;
  }
  // Updates once now instead of waiting for the next physics step.
  Step();
}

void Camera::StartResult() {
  if (mPlayerTransform) {
    mMode.Set(kResult);
  }
}

void Camera::FixedUpdate() {
  Step();
}

void Camera::LateUpdate() {
  if (IsControlable()) {
    Engine::Transform* cam = mCamera ? mCamera->GetTransform() : GetTransform();
    KeepInFrame(*cam, mPlayerTransform->Position());
  }
}

void Camera::OnDisable() {
  App::Scene::Manager::MakeOverlay(false, nullptr);
  mIsOverlay = false;
}

void Camera::Step() {
  if (!mPlayerTransform) {
    return;
  }
  mMode.Update();
  if (Engine::Camera* cam = mCamera) {
    // The far plane grows with the camera's distance from the world origin: 1500 units out it is
    // 1500, while at 300 it stays at kMinFarClip, 1000.
    const float distance = cam->GetTransform()->Position().Magnitude();
    cam->mFarClipPlane = std::max(distance, kMinFarClip);
  }
}

void Camera::RegisterModes() {
  // Starting from a fresh App::Mode drops the earlier registrations and state, so SetupTarget can
  // be called again for another target.
  mMode = App::Mode();
  mMode.Regist(
      kOpening, {}, [this] { Opening(); }, {}, kOpeningSec);
  mMode.Regist(kChase, {}, [this] { LookPlayer(); }, {});
  mMode.Regist(
      kResult, [this] { ResultInit(); }, [this] { Result(); }, {}, kResultSec);
}

void Camera::UpdateFov() {
  if (Engine::Camera* cam = mCamera) {
    cam->mFieldOfView += (mFovy - cam->mFieldOfView) * kFovRate;
  }
}

void Camera::Opening() {
  UpdateFov();
  const float p = mMode.Progress();
  const Engine::Vector3 ship = mPlayerTransform->Position();
  const Engine::Vector3 d = OrbitDir((1.0f - p) * kOpeningSweep);

  mLookPos = {ship.x, ship.y, ship.z + kOpeningLookAhead * (1.0f - p)};
  // With the default offsets the camera starts 8 below the ship (-cos 0 = -1), is level with it at
  // p = 0.5 and ends 8 above and 30 behind on z. For an unscaled ship facing +z that is the
  // chase's own target point, so the change of mode doesn't jump.
  mCamPos = {ship.x + d.x * mPosOffset.x, ship.y - std::cos(p * kPi) * mPosOffset.y,
             mLookPos.z + d.z * mPosOffset.x};
  PlaceCamera(mCamPos, mLookPos);
}

void Camera::LookPlayer() {
  UpdateFov();
  const Engine::Transform& ship = *mPlayerTransform;
  const bool core = IsInCore();
  const Engine::Vector2 offset = core ? mPosOffsetCore : mPosOffset;
  Engine::Vector3 look = ship.TransformPoint({0, mLookOffset.y, mLookOffset.x});
  Engine::Vector3 pos = ship.TransformPoint({0, offset.y, -offset.x});
  float rate = core ? mCamPerCore : mCamPer;

  // While the ship pitches, both points drift along its pitch-back vector instead of following it.
  // The rate of 0.5 applies half of each drift, so the points move at 1.3 * 0.5 = 0.65 times that
  // vector per second.
  if (Engine::Vector3 back; IsPitching(back)) {
    const Engine::Vector3 drift = back * (Engine::Time::deltaTime() * kPitchDrift);
    look = mLookPos + drift;
    pos = mCamPos + drift;
    rate = kPitchRate;
  }
  // Each step closes a fixed share of the gap: at rate 0.1 a gap of 10 becomes 9, then 8.1. A ship
  // in motion therefore stays ahead of both points.
  mLookPos += (look - mLookPos) * rate;
  mCamPos += (pos - mCamPos) * rate;

  if (Engine::Rigidbody* body = mRigidbody) {
    // Works as a spring: with mCamForce at 40, a body 2 units from mCamPos is accelerated at 80
    // units/s^2 towards it.
    body->AddForce((mCamPos - body->Position()) * mCamForce, Engine::ForceMode::Acceleration);
  }
  // The camera looks at the look point from where its body actually is, so a lagging camera
  // still faces the ship.
  const Engine::Vector3 at = KeepAboveGround(LimitLag());
  Engine::Transform* cam = mCamera ? mCamera->GetTransform() : GetTransform();
  const Engine::Vector3 view = mLookPos - at;
  // A view shorter than a thousandth of a unit gives no usable direction, so the ship's forward
  // stands in for it.
  cam->SetRotation(Engine::Quaternion::LookRotation(
      view.SqrMagnitude() > 1e-6f ? view : ship.Forward(), Engine::Vector3::Up()));

  // Right().y is 0 for a level ship and 1 when its right side points straight up, so the bank aims
  // at 0 to 45 degrees either way and closes 5% of the difference per step. It is applied after
  // the aim, because SetRotation would overwrite it, and before the framing, which must see the
  // final roll.
  mCamAngle += (kBankMax * ship.Right().y - mCamAngle) * kBankRate;
  cam->Rotate({0, 0, mCamAngle}, Engine::Space::Self);
  KeepInFrame(*cam, ship.Position());
}

Engine::Vector3 Camera::LimitLag() {
  Engine::Rigidbody* body = mRigidbody;
  if (!body) {
    return mCamera ? mCamera->GetTransform()->Position() : GetTransform()->Position();
  }
  const Engine::Vector3 lag = body->Position() - mCamPos;
  const float distance = lag.Magnitude();
  // The second test keeps the division below from a zero length even if mMaxLag is set to 0.
  if (distance <= mMaxLag || distance < 1e-6f) {
    return body->Position();
  }
  // A body 15 units behind its target, with mMaxLag at 12, is put back on the same line at 12
  // units.
  const Engine::Vector3 out = lag / distance;
  const Engine::Vector3 pos = mCamPos + out * mMaxLag;
  body->SetPosition(pos);
  // Keep the velocity along the leash, minus any part that would stretch it further.
  const Engine::Vector3 v = body->Velocity();
  body->SetVelocity(v - out * std::max(0.0f, Engine::Vector3::Dot(v, out)));
  return pos;
}

Engine::Vector3 Camera::KeepAboveGround(Engine::Vector3 at) {
  const Tube* tube = mTube ? mTube.Get() : Tube::Current();
  const Manager* manager = CurrentManager();
  if ((tube && (tube->IsIn() || tube->IsCore())) || !manager) {
    return at;  // the tunnel and its chamber run below the hills
  }
  const float ground = manager->GetGroundHeight(at, -1e6f);
  // GetGroundHeight returns the -1e6 passed in when it hits nothing, so a value below -1e5 means
  // there is no ground here to stay above.
  if (ground < -1e5f || at.y >= ground + kGroundClearance) {
    return at;
  }
  at.y = ground + kGroundClearance;
  // The body moves too, or the next step would start from the low position again. Only downward
  // velocity is removed, so a rising camera keeps its speed.
  if (Engine::Rigidbody* body = mRigidbody) {
    body->SetPosition(at);
    Engine::Vector3 v = body->Velocity();
    v.y = std::max(v.y, 0.0f);
    body->SetVelocity(v);
  }
  return at;
}

void Camera::KeepInFrame(Engine::Transform& cam, Engine::Vector3 target) const {
  const Engine::Camera* camera = mCamera;
  if (!camera) {
    return;
  }
  // Half the view's height at distance 1, about 0.414 for 45 degrees. Viewport 0.5 maps to tangent
  // 0, and the default right edge of 0.85 to 0.7 * tw.
  const float th = std::tan(camera->mFieldOfView * 0.5f * kPi / 180.0f);
  const float tw = th * camera->Aspect();
  // Tangents of the frame's edges as seen from the camera.
  const float x_min = tw * (2.0f * mFrameBox.XMin() - 1.0f);
  const float x_max = tw * (2.0f * mFrameBox.XMax() - 1.0f);
  const float y_min = th * (2.0f * mFrameBox.YMin() - 1.0f);
  const float y_max = th * (2.0f * mFrameBox.YMax() - 1.0f);
  // A pass that turns the camera is followed by one that measures again, and the loop ends early
  // once clamping changes nothing.
  for (int pass = 0; pass < 3; ++pass) {
    const Engine::Vector3 to = target - cam.Position();
    const Engine::Vector3 local = Engine::Quaternion::Inverse(cam.Rotation()) * to;
    // Dividing by a z near zero or negative would give huge or mirrored tangents, so such a target
    // is brought to the centre first. Passing cam.Up() keeps the bank.
    if (local.z <= 1e-3f * std::max(1.0f, to.Magnitude())) {
      // At or behind the camera: face it.
      if (to.SqrMagnitude() > 1e-6f) {
        cam.SetRotation(Engine::Quaternion::LookRotation(to, cam.Up()));
      }
      continue;
    }
    const float x = local.x / local.z;
    const float y = local.y / local.z;
    const float cx = std::clamp(x, x_min, x_max);
    const float cy = std::clamp(y, y_min, y_max);
    if (cx == x && cy == y) {
      return;
    }
    // The turn leads from the clamped direction to the real one in camera space, hence the
    // multiplication on the right. Afterwards the target appears at the clamped spot: with x = 0.5
    // and x_max = 0.4 it ends on the edge at 0.4.
    const Engine::Quaternion turn = Engine::Quaternion::FromToRotation(
        Engine::Vector3(cx, cy, 1.0f).Normalized(), Engine::Vector3(x, y, 1.0f).Normalized());
    cam.SetRotation(cam.Rotation() * turn);
  }
}

void Camera::ResultInit() {
  if (mLight) {
    mLight->SetEulerAngles(mResultLightDir);
  }
  const std::vector<Engine::Ref<Game::PlayerBase>>* allies = Allies();
  if (!allies) {
    return;
  }
  auto& rng = Engine::Random::Global();
  // Gives 5 to 20 with a random sign, which keeps each ally at least 5 units off the ship on both
  // x and y.
  auto signed_range = [&rng] {
    return rng.Range(5.0f, 20.0f) * (rng.Value() < 0.5f ? -1.0f : 1.0f);
  };
  for (const auto& ally : *allies) {
    if (!ally || ally.Get() == static_cast<Game::PlayerBase*>(mPlayer.Get())) {
      continue;
    }
    Engine::Transform* t = ally->GetTransform();
    // As children of the ship, the allies fly along as Result moves it. The local pose set below
    // replaces their old one.
    t->SetParent(mPlayerTransform, false);
    const float x = signed_range();
    const float y = signed_range();
    const float z = static_cast<float>(rng.Range(-20, -4));
    t->SetLocalPosition({x, y, z});
    t->SetLocalRotation(Engine::Quaternion::Identity());
  }
}

void Camera::Result() {
  UpdateFov();
  const float p = mMode.Progress();
  Engine::Transform& ship = *mPlayerTransform;
  // The path starts at the world origin, not where the ship was: with the default goal, p = 0.5
  // puts it at (0, 30, 200).
  const Engine::Vector3 pos = mResultPlayerGoal * p;
  ship.SetPosition(pos);
  if (mResultPlayerGoal.SqrMagnitude() > 0) {
    ship.SetRotation(Engine::Quaternion::LookRotation(mResultPlayerGoal));
  }
  // The pose is scripted, so leftover velocity must not carry the ship off the path between steps.
  if (mPlayer && mPlayer->Rigidbody()) {
    mPlayer->Rigidbody()->SetVelocity(Engine::Vector3::Zero());
  }

  const Engine::Vector3 look = pos + Engine::Vector3(0, mResultLookY, 0);
  // With the default mResultRotate the angle runs from -180 degrees to 0, taking the camera from
  // the +z side of the ship round to the -z side.
  const Engine::Vector3 d = OrbitDir((1.0f - p) * (-kPi * mResultRotate.y) - mResultRotate.x);
  mCamPos = pos + Engine::Vector3(d.x * mResultPosOffset.x, mResultLookY + mResultPosOffset.y,
                                  d.z * mResultPosOffset.x);
  mLookPos = look;
  PlaceCamera(mCamPos, look);
  SpawnResultExplosion();
}

void Camera::SpawnResultExplosion() {
  auto& rng = Engine::Random::Global();
  // Rolled once per result step, so a rate of 0.1 spawns in about one step out of ten.
  if (rng.Value() >= mResultExplosionRate) {
    return;
  }
  Engine::Transform* root = Game::Weapons::MapRoot();
  const char* name = rng.Value() < 0.5f ? "efx_explosion_dead" : "efx_explosion_damage";
  const Engine::Vector3 pos(static_cast<float>(rng.Range(-250, 251)),
                            static_cast<float>(rng.Range(-50, 51)),
                            static_cast<float>(rng.Range(-500, 501)));
  const float scale = rng.Range(mResultExplosionScale.x, mResultExplosionScale.y);
  App::U3D::ReleasePoolOnParticleEnd::Spawn(name, root, pos, Engine::Quaternion::Identity(), scale);
}

void Camera::PlaceCamera(Engine::Vector3 pos, Engine::Vector3 look_at) {
  Engine::Transform* cam = mCamera ? mCamera->GetTransform() : GetTransform();
  cam->SetPosition(pos);
  cam->SetRotation(Engine::Quaternion::LookRotation(look_at - pos, Engine::Vector3::Up()));
  // The pose is set outright here, so the body must not keep a speed that the chase would start
  // with.
  if (Engine::Rigidbody* body = mRigidbody) {
    body->SetVelocity(Engine::Vector3::Zero());
  }
}

bool Camera::IsInCore() const {
  const Tube* tube = mTube ? mTube.Get() : Tube::Current();
  return tube && tube->IsCore();
}

bool Camera::IsPitching(Engine::Vector3& pitch_back) const {
  const Game::Player* player = mPlayer;
  if (!player || !player->IsPitching()) {
    return false;
  }
  pitch_back = player->PitchingBackVec();
  return true;
}

}  // namespace Game::Stage
