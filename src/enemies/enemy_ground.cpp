// The placed kinds: turret, laser emitter, shutter and mission target.

#include <cmath>

#include "enemies/enemy_ground.h"
#include "enemies/enemy_services.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/math/random.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "ships/player.h"
#include "ships/ship_services.h"
#include "weapons/bullet.h"
#include "weapons/shooter.h"

namespace Game {

// ---- EnemyCanon -------------------------------------------------------------------------------

void EnemyCanon::Update() {
  // Clearing mIsRotate freezes yaw and pitch alike.
  if (!IsValid() || !mIsRotate) {
    return;
  }
  // Looked up every frame, so the turret switches as soon as another ship is nearer.
  const PlayerBase* target = NearestShip(GetTransform()->Position());
  if (!target) {
    return;
  }
  Engine::Transform* t = GetTransform();
  const Engine::Vector3 target_pos = target->GetTransform()->Position();
  const Engine::Vector3 from = mCanon ? mCanon->Position() : t->Position();
  const Engine::Vector3 d = target_pos - from;
  // Elevation over the horizontal distance: d = (3, 5, 4) is 5 along the ground and 5 up, so 45
  // degrees or 0.785 rad. The goal is its negative, and from 0 the first frame moves mPitch to
  // about -0.039.
  const float a = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
  mPitch += (-a - mPitch) * kPitchFollow;
  if (mCanon) {
    mCanon->SetLocalEulerAngles({mPitch * Engine::Mathf::Rad2Deg, 0.0f, 0.0f});
  }
  // Taking the turret's own height leaves LookAt a pure yaw. A ship straight above gives no
  // direction, so the turret then keeps its heading.
  const Engine::Vector3 level_target(target_pos.x, t->Position().y, target_pos.z);
  if ((level_target - t->Position()).SqrMagnitude() > 1e-10f) {
    t->LookAt(level_target);
  }
}

// ---- EnemyLaser -------------------------------------------------------------------------------

void EnemyLaser::OnCreate() {
  EnemyBase::OnCreate();
  // A random phase keeps several emitters from sweeping in step.
  mRad = Engine::Random::Global().Range(0.0f, Engine::Mathf::PI);
  Engine::Ref<EnemyLaser> self(this);
  SetOnShot([self](const FiredShot& shot) {
    if (self && self->mCanon && shot.bullet) {
      shot.bullet->GetTransform()->SetParent(self->mCanon.Get(), true);
    }
  });
}

void EnemyLaser::Update() {
  if (!IsValid()) {
    return;
  }
  mRad += Engine::Time::deltaTime() * mSpeed;
  // A range of -10 to 30 gives a middle of 10 and a half-width of 20. The absolute value lets the
  // two ends come in either order.
  const float mid = (mPitchRange.x + mPitchRange.y) * 0.5f;
  const float half = std::abs(mPitchRange.x - mPitchRange.y) * 0.5f;
  if (mCanon) {
    mCanon->SetLocalEulerAngles({-(mid + std::sin(mRad) * half), 0.0f, 0.0f});
  }
}

// ---- EnemyShutter -----------------------------------------------------------------------------

void EnemyShutter::OnActivate() {
  EnemyBase::OnActivate();
  mSlideSpeed.SetLevel(MissionLevel());
  const Game::Player* player = GetPlayer();
  mPlayer = player ? player->GetTransform() : nullptr;
  if (!mSlideRoot) {
    return;
  }
  // The order matters: the height is read and the enemy moved to the slide's place before the
  // slide's local position is zeroed. From then on the whole enemy moves, and a start height of 20
  // stops at 6.
  mVecY = mSlideRoot->LocalPosition().y;
  mLimitY = kLimitRate * mVecY;
  GetTransform()->SetPosition(mSlideRoot->Position());
  mSlideRoot->SetLocalPosition(Engine::Vector3::Zero());
}

void EnemyShutter::Update() {
  if (!IsValid() || !mPlayer) {
    return;
  }
  Engine::Transform* t = GetTransform();
  if ((mPlayer->Position() - t->Position()).Magnitude() > mDistance) {
    return;
  }
  // mVecY drops by the same step as the transform, so it tracks the height left. The last step may
  // pass the limit by less than one frame's travel.
  if (mVecY > mLimitY) {
    const float step = mSlideSpeed.Value() * Engine::Time::deltaTime();
    mVecY -= step;
    t->Translate({0.0f, -step, 0.0f}, Engine::Space::Self);
  }
  DestroyWhenUnseen();
}

// ---- EnemyTarget ------------------------------------------------------------------------------

float EnemyTarget::GlowRed(float timer) {
  const float s = std::sin(timer * Engine::Mathf::PI);
  return (s + 1.0f) / 3.0f + 0.25f;
}

void EnemyTarget::Awake() {
  EnemyBase::Awake();
  if (mRenderer) {
    // Taken once, so the pulse goes on writing to this material even while the renderer shows
    // another.
    mMaterial = mRenderer->mMaterial;
  }
}

void EnemyTarget::Update() {
  // Unscaled time keeps the glow pulsing while game time is slowed or stopped, and it runs before
  // the IsValid check.
  mTimer += Engine::Time::unscaledDeltaTime();
  mColor.r = GlowRed(mTimer);
  if (mMaterial) {
    mMaterial->mEmissionColor = mColor;
  }
  if (!mIsTutorial && IsValid()) {
    mIsTutorial = Enemies::ShowLockonTutorial(GetTransform()->Position());
  }
}

}  // namespace Game
