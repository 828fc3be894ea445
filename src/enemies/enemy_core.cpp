// The tube's core and its satellites.

#include <cmath>

#include "enemies/enemy_core.h"
#include "enemies/enemy_services.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/math/random.h"
#include "ships/player.h"
#include "ui/u3d/release_pool_on_particle_end.h"
#include "weapons/shooter.h"
#include "weapons/weapon_services.h"

namespace Game {

namespace {

// Applied once per Update without deltaTime, so the easing depends on the frame rate: at 60 frames
// a second about 30 % of a gap is left after one second (0.98 to the power 60).
constexpr float kFollow = 0.02f;      // share of the way to the goal per frame
constexpr float kLaserTurn = 0.1f;    // share of the laser sweep's turn per frame
constexpr float kLaserPitch = 45.0f;  // degrees
constexpr float kOrbitRate = 0.1f;    // orbit speed while the laser sweeps
constexpr const char* kSinkEffect = "efx_explosion_damage";

}  // namespace

// ---- EnemyCore --------------------------------------------------------------------------------

void EnemyCore::OnActivate() {
  mAllyType.IsCore = true;
  EnemyBase::OnActivate();
  // Update adds its offset to this fixed centre and not to the current position, so the float
  // cannot drift.
  mCenterPos = GetTransform()->Position();
  Enemies::RegisterCore(this);
}

void EnemyCore::Update() {
  const Game::Player* player = GetPlayer();
  if (!IsValid() || !player) {
    return;
  }
  const float t = Engine::Time::time();
  // The offset comes from absolute game time, so nothing accumulates. Equal frequencies give a
  // circle of radius amplitude, unequal ones a Lissajous figure.
  GetTransform()->SetPosition(mCenterPos + Engine::Vector3(std::cos(t * frequency.x) * amplitude,
                                                           std::sin(t * frequency.y) * amplitude,
                                                           0.0f));
  if (mVulcan) {
    const Engine::Vector3 look = player->GetTransform()->Position() - mVulcan->Position();
    // A vector of almost no length has no direction to look along, so the gun keeps its rotation.
    if (look.SqrMagnitude() > 1e-10f) {
      mVulcan->SetRotation(Engine::Quaternion::RotateTowards(mVulcan->Rotation(),
                                                             Engine::Quaternion::LookRotation(look),
                                                             mTorque * Engine::Time::deltaTime()));
    }
  }
}

void EnemyCore::OnDestroy() {
  Enemies::UnregisterCore(this);
}

// Waits for the base class's death sequence first and only then sinks, one step per frame, until
// the deadline. At 10 units per second for 2 seconds it drops about 20 units along its own down
// axis.
Engine::Task<> EnemyCore::OnDead(Base* shot_from) {
  co_await EnemyBase::OnDead(shot_from);

  // Sinks in flames.
  Engine::Random& rng = Engine::Random::Global();
  Engine::Transform* t = GetTransform();
  const float end = Engine::Time::time() + kSinkSec;
  int frames = 0;
  while (Engine::Time::time() < end) {
    t->Translate({0.0f, -kSinkSpeed * Engine::Time::deltaTime(), 0.0f}, Engine::Space::Self);
    ++frames;
    // The threshold is drawn anew each frame, which makes the gaps irregular: a burst comes no
    // earlier than the sixth frame since the last and by the eleventh at the latest.
    if (rng.Range(5, 10) < frames) {
      frames = 0;
      const Engine::Vector3 offset(static_cast<float>(rng.Range(-10, 10)),
                                   static_cast<float>(rng.Range(-10, 10)),
                                   static_cast<float>(rng.Range(-10, 10)));
      App::U3D::ReleasePoolOnParticleEnd::Spawn(kSinkEffect, Weapons::MapRoot(),
                                                t->Position() + offset, t->Rotation(),
                                                static_cast<float>(rng.Range(20, 40)));
    }
    // Hands control back until the next frame; without it the loop would spin while the clock
    // stood still.
    co_await Engine::NextFrame();
  }
}

// ---- EnemyBit ---------------------------------------------------------------------------------

void EnemyBit::OnActivate() {
  EnemyBase::OnActivate();
  const int level = MissionLevel();
  for (const Engine::Ref<Shooter>* gun : {&mShooterVulcan, &mShooterLaser, &mShooterHoming}) {
    if (*gun) {
      (*gun)->Setup(level);
    }
  }
  mTarget.Reset();
  // OrbitPoint turns half a circle per unit of timer, so each index starts 45 degrees after the
  // one before and eight satellites fill the ring.
  mTimer = static_cast<float>(mIndex) * 0.25f;
  RegisterModes();
  mMode.Set(kOrbit);
}

// Each attack queues its successor on entry, giving laser, vulcan, homing and laser again,
// kAttackSec apiece. Orbit has no time limit and queues nothing; only Orbit itself leaves it.
void EnemyBit::RegisterModes() {
  mMode.Regist(kOrbit, {}, [this] { Orbit(); }, {});
  mMode.Regist(
      kLaser,
      [this] {
        mMode.Add(kVulcan);
        SetGunActive(mShooterLaser, true);
        // The sweep in Laser has a period of 4 seconds, so a whole-number start lands on the
        // middle or an end of it: 0 is level, 1 is +45 degrees, 3 is -45.
        mLaserTimer = static_cast<float>(Engine::Random::Global().Range(0, 10));
      },
      [this] { Laser(); }, [this] { SetGunActive(mShooterLaser, false); }, kAttackSec);
  mMode.Regist(
      kVulcan,
      [this] {
        mMode.Add(kHoming);
        SetGunActive(mShooterVulcan, true);
        // Attack draws a new roaming point only when it has no target, so clearing it here also
        // makes the satellite move on.
        mTarget.Reset();
      },
      [this] { Attack(); }, [this] { SetGunActive(mShooterVulcan, false); }, kAttackSec);
  mMode.Regist(
      kHoming,
      [this] {
        mMode.Add(kLaser);
        SetGunActive(mShooterHoming, true);
        mTarget.Reset();
      },
      [this] { Attack(); }, [this] { SetGunActive(mShooterHoming, false); }, kAttackSec);
}

void EnemyBit::Update() {
  // Must come before mMode.Update, because the mode handlers dereference mCore unchecked.
  if (!mCore || mCore->IsDead()) {
    Damage(0.0f, nullptr, true);
    return;
  }
  if (!IsValid()) {
    return;
  }
  mMode.Update();
}

Engine::Vector3 EnemyBit::OrbitPoint(float timer) const {
  // Timer 0 lies on the core's -z side, 0.5 on -x and 1 on +z; a full lap takes 2 units.
  const float theta = timer * Engine::Mathf::PI;
  return mCore->GetTransform()->Position() +
         Engine::Vector3(-std::sin(theta), 0.0f, -std::cos(theta)) * mDistanceFromCore;
}

void EnemyBit::Orbit() {
  mTimer += Engine::Time::deltaTime();
  Engine::Transform* t = GetTransform();
  t->SetPosition(OrbitPoint(mTimer));
  // Yaw runs in step with OrbitPoint, so the satellite faces away from the core.
  t->SetRotation(Engine::Quaternion::Euler(0.0f, mTimer * 180.0f + 180.0f, 0.0f));
  if (Weapons::IsTubeCore()) {
    mMode.Set(kLaser);
  }
}

void EnemyBit::Laser() {
  const float dt = Engine::Time::deltaTime();
  // At a tenth of the normal rate a lap takes 20 seconds instead of 2. The position is eased, not
  // set, because the homing attack may have left the satellite far off the ring.
  mTimer += dt * kOrbitRate;
  Engine::Transform* t = GetTransform();
  t->SetPosition(Engine::Vector3::Lerp(t->Position(), OrbitPoint(mTimer), kFollow));
  mLaserTimer += dt;
  const Engine::Quaternion goal =
      Engine::Quaternion::Euler(std::sin(mLaserTimer * Engine::Mathf::PI / 2.0f) * kLaserPitch,
                                mTimer * 180.0f + 180.0f, 0.0f);
  t->SetLocalRotation(Engine::Quaternion::Slerp(t->LocalRotation(), goal, kLaserTurn));
}

void EnemyBit::Attack() {
  mTimer += Engine::Time::deltaTime();
  Engine::Transform* t = GetTransform();
  // The goal point is fixed when the target is picked and does not follow the floating core
  // afterwards. While no ship is found, a new point is drawn every frame.
  if (!mTarget) {
    mTarget = NearestShip(t->Position());
    Engine::Random& rng = Engine::Random::Global();
    const float x = rng.Range(-kRoam, kRoam);
    const float y = rng.Range(-kRoam, kRoam);
    const float z = rng.Range(-kRoam, kRoam);
    mPos = mCore->GetTransform()->Position() + Engine::Vector3(x, y, z);
  }
  t->SetPosition(Engine::Vector3::Lerp(t->Position(), mPos, kFollow));
  if (mTarget) {
    const Engine::Vector3 look = mTarget->GetTransform()->Position() - t->Position();
    if (look.SqrMagnitude() > 1e-10f) {
      t->SetRotation(Engine::Quaternion::Slerp(t->Rotation(),
                                               Engine::Quaternion::LookRotation(look), kFollow));
    }
  }
}

void EnemyBit::SetGunActive(const Engine::Ref<Shooter>& gun, bool on) {
  if (gun) {
    gun->GetGameObject()->SetActive(on);
  }
}

}  // namespace Game
