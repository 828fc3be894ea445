// The flying kinds: cruiser, hunters, tube runner and asteroid.

#include <algorithm>

#include "core/util.h"
#include "enemies/enemy_fighters.h"
#include "enemies/enemy_services.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "engine/ui/animator.h"
#include "ships/player.h"
#include "ships/ship_services.h"
#include "ui/u3d/spline.h"
#include "weapons/shooter.h"
#include "weapons/weapon_services.h"

namespace Game {

namespace {

constexpr float kAboveGround = 10.0f;

// The point mirrored through `self`: where a fleeing enemy heads.
Engine::Vector3 Mirror(Engine::Vector3 self, Engine::Vector3 target) {
  // Gives a point, so fleeing can use the same RotateTo call as chasing: self at x = 10 and target
  // at x = 4 give x = 16.
  return self - (target - self);
}

bool TryLockonTutorial(Engine::Vector3 pos) {
  return Enemies::ShowLockonTutorial(pos);
}

}  // namespace

// ---- EnemyA -----------------------------------------------------------------------------------

void EnemyA::OnActivate() {
  EnemyBase::OnActivate();
  mTurnDot.SetLevel(MissionLevel());
  mPlayer = GetPlayer();
}

void EnemyA::Update() {
  // Without a player at activation the cruiser stays idle, and the unseen check at the end is
  // skipped too.
  if (!IsValid() || !mPlayer) {
    return;
  }
  const Engine::Transform* player = mPlayer->GetTransform();
  const Engine::Vector3 to_me = (GetTransform()->Position() - player->Position()).Normalized();
  // Both vectors have unit length, so the dot product is the cosine of the angle off the player's
  // nose. A limit of 0.9 means within about 26 degrees; a higher limit narrows the cone.
  if (Engine::Vector3::Dot(player->Forward(), to_me) > mTurnDot.Value()) {
    RotateTo(player->Position(), 1.0f);
    MoveForward(0.3f);
  } else {
    RotateTo(mTargetPos, 1.0f);
    MoveForward(1.0f);
  }
  if (Engine::Time::time() > mNextTime) {
    // The timer runs on while the enemy is facing the player, so the cruise point may have changed
    // by the time it turns back.
    mNextTime = Engine::Time::time() + kCruiseSec;
    NextCruisePoint();
  }
  DestroyWhenUnseen();
}

// The x and z ranges are centred on the world origin, not on the enemy. Height is the greater of
// the player's and 10 above ground: with the player at 40, ground at 50 gives 60 and ground at 10
// gives 40.
void EnemyA::NextCruisePoint() {
  Engine::Random& rng = Engine::Random::Global();
  const float x = rng.Range(-mCruiseRange.x, mCruiseRange.x);
  const float z = rng.Range(-mCruiseRange.y, mCruiseRange.y);
  const float ground = Enemies::GroundHeight({x, 0, z}, 0.0f);
  const float player_y = mPlayer ? mPlayer->GetTransform()->Position().y : 0.0f;
  mTargetPos = {x, std::max(player_y, ground + kAboveGround), z};
}

// ---- EnemyB -----------------------------------------------------------------------------------

void EnemyB::OnActivate() {
  EnemyBase::OnActivate();
  mTarget.Reset();
  mIsReverse = false;
  Engine::Ref<EnemyB> self(this);
  // The callback holds a Ref and tests it before use, so it does not rely on the enemy still being
  // there when a shot is reported.
  SetOnShot([self](const FiredShot&) {
    if (self) {
      self->mIsReverse = true;
    }
  });
}

void EnemyB::Update() {
  if (!IsValid()) {
    return;
  }
  // The target is looked up only while there is none, so a ship that later comes closer does not
  // take over.
  if (!mTarget) {
    mTarget = NearestShip(GetTransform()->Position());
  }
  if (mTarget) {
    const Engine::Vector3 self = GetTransform()->Position();
    const Engine::Vector3 target = mTarget->GetTransform()->Position();
    RotateTo(mIsReverse ? Mirror(self, target) : target, 1.0f);
    MoveForward(mIsReverse ? 2.0f : 1.0f);
  }
  DestroyWhenUnseen();
}

// ---- EnemyC -----------------------------------------------------------------------------------

void EnemyC::OnActivate() {
  EnemyBase::OnActivate();
  mTarget.Reset();
  mIsReverse = false;
  // Stored as a point in time, not a countdown: activated at 12 s with an escape time of 5, it
  // turns away after 17 s.
  mEscapeTimer = Engine::Time::time() + mEscapeTime;
  mIsTutorial = false;
}

void EnemyC::Update() {
  if (!IsValid()) {
    return;
  }
  const Engine::Vector3 self = GetTransform()->Position();
  // Asks again each frame until the hint reports success, then stops for this activation.
  if (!mIsTutorial) {
    mIsTutorial = TryLockonTutorial(self);
  }
  if (!mTarget) {
    mTarget = NearestShip(self);
  }
  if (mTarget) {
    const Engine::Vector3 target = mTarget->GetTransform()->Position();
    RotateTo(mIsReverse ? Mirror(self, target) : target, 1.0f);
    MoveForward(1.0f);
  }
  // Checked after the steering, so the turn shows from the next frame. The clock runs whether or
  // not a target was found.
  if (Engine::Time::time() > mEscapeTimer) {
    mIsReverse = true;
  }
  DestroyWhenUnseen();
}

// ---- EnemyD -----------------------------------------------------------------------------------

void EnemyD::OnActivate() {
  EnemyBase::OnActivate();
  // Squared once here, 300 becoming 90000, so Update can compare squared lengths without a root.
  mDistance *= mDistance;
  if (const App::U3D::Spline* spline = Ships::TubeSpline()) {
    Engine::Vector3 point;
    Engine::Vector3 tangent;
    // Only the curve parameter is kept; point and tangent are discarded. The run thus begins
    // beside the place where the enemy stands and not at the start of the tube.
    spline->GetNearestPoint(GetTransform()->Position(), point, tangent, &mTime);
  }
  Engine::Ref<EnemyD> self(this);
  SetOnShot([self](const FiredShot&) {
    if (self && self->mAnimator) {
      self->mAnimator->SetTrigger("shot");
    }
  });
}

void EnemyD::Update() {
  const Game::Player* player = GetPlayer();
  if (!IsValid() || !player) {
    return;
  }
  Engine::Transform* t = GetTransform();
  const Engine::Vector3 player_pos = player->GetTransform()->Position();
  // Tested every frame, so the run halts again if the player drops out of range. Returning here
  // also skips the unseen check, which leaves a waiting enemy in place.
  if ((player_pos - t->Position()).SqrMagnitude() > mDistance) {
    return;
  }
  const App::U3D::Spline* spline = Ships::TubeSpline();
  if (spline) {
    const float dt = Engine::Time::deltaTime();
    // Stops at the end of the curve. At 0.05 per second the full length takes 20 seconds.
    mTime = std::min(mTime + mSplineSpeed * dt, 1.0f);
    const Engine::Vector3 goal = spline->Evaluate(mTime) + t->Rotation() * mOffset;
    // Closes a share of the gap and does not jump to the goal: with mSpeed 2 and a frame of 0.02 s
    // that is 4 %.
    t->SetPosition(t->Position() + (goal - t->Position()) * (dt * mSpeed));
    const Engine::Vector3 look =
        mIsLookPlayer ? player_pos - t->Position() : spline->Tangent(mTime);
    if (look.SqrMagnitude() > 1e-10f) {
      t->SetRotation(Engine::Quaternion::RotateTowards(
          t->Rotation(), Engine::Quaternion::LookRotation(look), mTorque * dt));
    }
  }
  DestroyWhenUnseen();
}

// ---- EnemyAsteroid ----------------------------------------------------------------------------

void EnemyAsteroid::OnActivate() {
  EnemyBase::OnActivate();
  mSpeedParam.SetLevel(MissionLevel());
  Engine::Transform* t = GetTransform();
  if (const Game::Player* player = GetPlayer()) {
    // The direction is taken once and Update never corrects it, so the player can dodge the rock.
    mVec = (player->GetTransform()->Position() - t->Position()).Normalized() * mSpeedParam.Value();
  }
  mRot = Engine::Vector3(App::Util::SignedRandomRange(0.5f, 1.0f),
                         App::Util::SignedRandomRange(0.5f, 1.0f),
                         App::Util::SignedRandomRange(0.5f, 1.0f)) *
         mTorque;
  // One draw serves all three axes, which keeps the rock's proportions.
  const float scale = Engine::Random::Global().Range(mScaleRange.x, mScaleRange.y);
  t->SetLocalScale(Engine::Vector3::One() * scale);
}

void EnemyAsteroid::Update() {
  const Game::Player* player = GetPlayer();
  if (!IsValid() || !player) {
    return;
  }
  Engine::Transform* t = GetTransform();
  const float dt = Engine::Time::deltaTime();
  // The tumble is about the rock's own axes while mVec is applied in world space, so spinning does
  // not bend the path.
  t->Rotate(mRot * dt, Engine::Space::Self);
  t->SetPosition(t->Position() + mVec * dt);
  // The flag latches on the first close pass, so the sound does not restart on each frame spent
  // within range.
  if (!mIsPlaySe &&
      (player->GetTransform()->Position() - t->Position()).SqrMagnitude() < kSoundDistanceSqr) {
    mIsPlaySe = true;
    Weapons::PlaySe("asteroid");
  }
  DestroyWhenUnseen();
}

}  // namespace Game
