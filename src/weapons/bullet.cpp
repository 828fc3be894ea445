/*
 * Moves beams, arcing missiles and turning homing bullets, and decides what their paths hit. Take
 * obtains an object, SetParams may replace its tables, and Setup then places it and starts the
 * flight; BulletHoming also needs its second Setup, which aims it. Update moves or grows the
 * bullet and gives the path covered to Sweep, which runs SweepPath and releases a spent bullet
 * through the virtual ReleasePool. Enemy homing bullets in flight are kept in one shared list,
 * which SweepPath searches so that other bullets can shoot them down.
 */
#include "weapons/bullet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/layers.h"
#include "core/manager.h"
#include "core/util.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/trail_renderer.h"
#include "ui/u3d/on_visible.h"
#include "weapons/combatant.h"
#include "weapons/hull_grid.h"
#include "weapons/weapon_services.h"

namespace Game {

namespace {

constexpr float kHitScale = 4.0f;       // hit effect on a combatant
constexpr float kStageHitScale = 8.0f;  // hit effect on course geometry
// The least distance at which an untargeted missile aims: a range of 60 still aims 100 ahead, a
// range of 300 aims 300 ahead.
constexpr float kNoTargetDistance = 100.0f;

using Engine::Vector3;

// Squared distance between the segments p0-p1 and q0-q1.
float SegmentDistanceSq(Vector3 p0, Vector3 p1, Vector3 q0, Vector3 q1) {
  // Finds s and t, both from 0 to 1, for the closest points p0 + d1 * s and q0 + d2 * t. For
  // example, p from (0,0,0) to (10,0,0) and q from (12,0,3) to (14,0,3) are parallel, so s starts
  // at 0 and t comes out as -6. Then t is pinned to 0, s becomes 120 / 100 clamped to 1, and the
  // result is 4 + 9 = 13.
  const Vector3 d1 = p1 - p0;
  const Vector3 d2 = q1 - q0;
  const Vector3 r = p0 - q0;
  const float a = d1.SqrMagnitude();
  const float e = d2.SqrMagnitude();
  const float f = Vector3::Dot(d2, r);
  // Compared with squared lengths, so a segment shorter than about 0.0001 is treated as a point.
  // This also keeps the divisions by a and e away from zero.
  constexpr float kEps = 1e-8f;
  float s = 0.0f;
  float t = 0.0f;
  if (a <= kEps && e <= kEps) {
    return r.SqrMagnitude();
  }
  if (a <= kEps) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = Vector3::Dot(d1, r);
    if (e <= kEps) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = Vector3::Dot(d1, d2);
      const float denom = a * e - b * b;
      // Parallel segments have no single closest pair and would divide by zero, so s starts at 0
      // and the steps below correct it.
      s = denom > kEps ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      // When t leaves the segment it is pinned to that end, and s must be worked out again for the
      // pinned point.
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  return ((p0 + d1 * s) - (q0 + d2 * t)).SqrMagnitude();
}

// Entries join in BulletHomingEnemy::Setup and leave through Unlist.
std::vector<Engine::Ref<BulletHomingEnemy>>& FlyingHomingBullets() {
  static std::vector<Engine::Ref<BulletHomingEnemy>> flying;
  return flying;
}

// Damages the combatant owning `other` when it is of the other side; true when it did.
bool Strike(const HitShot& shot, Engine::GameObject* other, Vector3 point, Vector3 normal) {
  // The collider may belong to a child of the combatant, so the owner is looked up through the
  // parents. Without an owner, or with one of the shot's own side, nothing happens and the caller
  // goes on.
  Base* victim = other ? other->GetComponentInParent<Base>() : nullptr;
  if (!victim || !IsAgainst(shot.side, *victim)) {
    return false;
  }
  APP_TRACE("HIT " + other->Name());
  const bool killed = victim->Damage(shot.atk, shot.shotFrom, false);
  // A killing hit shows no hit effect from here.
  if (!killed) {
    const bool is_user = victim->AllyTypeValue().IsPlayer();
    Weapons::OnHit(is_user ? Weapons::HitType::Player : Weapons::HitType::Enemy, point, kHitScale,
                   normal);
  }
  return true;
}

void ShootDownHomingBullets(float radius, Vector3 from, Vector3 to) {
  auto& flying = FlyingHomingBullets();
  for (size_t i = flying.size(); i-- > 0;) {
    BulletHomingEnemy* other = flying[i].Get();
    if (!other || !other->IsFlying()) {
      continue;
    }
    const Engine::Transform* body = other->GetTransform();
    const Vector3 head = body->Position();
    // The body counts as a segment from the head back over mTail. It is touched when the two
    // segments come within the sum of both radii, compared as squares to avoid a root.
    const Vector3 tail = head - body->Forward() * other->mTail;
    const float touch = radius + other->mHitRadius;
    if (SegmentDistanceSq(from, to, head, tail) <= touch * touch) {
      Weapons::OnHit(Weapons::HitType::Enemy, head, kHitScale, -body->Forward());
      other->ReleasePool();
    }
  }
}

}  // namespace

// ---- The hit rule -----------------------------------------------------------------------------

bool IsAgainst(int side, const Base& victim) {
  using Type = Base::AllyType::Type;
  const auto type = static_cast<Type>(side);
  // A side that is neither Player nor Ally is treated as the enemies' and strikes only victims for
  // which IsAllys holds.
  const bool users_side = type == Type::Player || type == Type::Ally;
  return users_side ? victim.AllyTypeValue().IsEnemy() : victim.AllyTypeValue().IsAllys();
}

bool SweepPath(const HitShot& shot, Vector3 from, Vector3 to, float ahead, float& course_clear,
               const HullGrid* hulls) {
  const Vector3 path = to - from;
  const float length = path.Magnitude();
  // A bullet that has hardly moved hits nothing, and the divisions by length below stay valid.
  if (length < 1e-5f) {
    return false;
  }
  using Engine::Physics;
  constexpr auto kHulls = Engine::QueryTriggerInteraction::Ignore;
  constexpr uint32_t kStage = 1u << Layer::kStage;
  constexpr uint32_t kBullets = (1u << Layer::kPlayerBullet) | (1u << Layer::kEnemyBullet);
  const uint32_t met = Physics::LayerCollisionMask(shot.layer);
  const Engine::Ray ray(from, path);

  // Nothing beyond the point where the path meets the course counts. A cast that found the
  // course clear further ahead on a straight flight is not repeated until the bullet gets there;
  // a hit is always taken from a fresh cast.
  Engine::RaycastHit ground;
  bool grounded = false;
  // With steps of 2 and `ahead` 10, a clear cast of 12 leaves 10, which spares the next five steps
  // a cast. Had the course been met at 7, 4.95 would remain: two steps pass without a cast and the
  // third casts again, 1 short of the surface. With `ahead` 0 nothing is left over, so each step
  // casts.
  if (course_clear >= length) {
    course_clear -= length;
  } else if (met & kStage) {
    const float cast = length + std::max(ahead, 0.0f);
    grounded = Physics::Raycast(ray, ground, cast, kStage, kHulls) && ground.distance <= length;
    // Short of a hit by a margin, so that the cast that takes it starts off the surface.
    constexpr float kMargin = 0.05f;
    course_clear = grounded ? 0.0f : (ground.collider ? ground.distance - kMargin : cast) - length;
  }
  // Everything tested from here on stops at the course, so nothing behind a wall is hit.
  const float reach = grounded ? ground.distance : length;
  if (met & (1u << Layer::kEnemyBullet)) {
    ShootDownHomingBullets(shot.radius, from, from + path * (reach / length));
  }

  // Being shared, the list must not be refilled while the loop below walks it, so nothing called
  // from Strike may run SweepPath again.
  static std::vector<Engine::RaycastHit> hits;  // reused: no allocation per bullet
  // The course and other bullets have been dealt with above, so they are taken out of this cast.
  const uint32_t hull_layers = met & ~(kStage | kBullets);
  if (hulls) {
    // The sphere's swept box, a little wider than the cast's own (its shapes' margins).
    constexpr float kSlack = 0.1f;
    const Vector3 end = from + path * (reach / length);
    Engine::Bounds swept;
    swept.SetMinMax(Vector3::Min(from, end), Vector3::Max(from, end));
    swept.Expand(2.0f * (shot.radius + kSlack));
    if (!hulls->AnyNear(swept, hull_layers)) {
      // The list still holds the previous call's hits, which would otherwise be struck again by
      // this bullet.
      hits.clear();
    } else {
      Physics::SphereCastAll(ray, shot.radius, reach, hull_layers, kHulls, hits);
    }
  } else {
    Physics::SphereCastAll(ray, shot.radius, reach, hull_layers, kHulls, hits);
  }
  // Combatants of the shot's own side are passed over, and the first one struck ends the search,
  // so a call damages one combatant at most.
  for (const Engine::RaycastHit& hit : hits) {
    if (Strike(shot, hit.collider->GetGameObject(), hit.point, hit.normal)) {
      return true;
    }
  }
  // Geometry on the course layer can belong to a combatant, so damage is tried first and the spark
  // is shown only when there was none. The bullet is spent in both cases.
  if (grounded && !Strike(shot, ground.collider->GetGameObject(), ground.point, ground.normal)) {
    Weapons::OnHit(Weapons::HitType::Stage, ground.point, kStageHitScale, ground.normal);
  }
  return grounded;
}

// ---- BulletBase -------------------------------------------------------------------------------

BulletBase* BulletBase::Take(const std::string& prefab_name, Engine::Transform* root) {
  const App::Manager* hub = App::Manager::Instance();
  std::shared_ptr<App::Pool::GameObjectPool> pool;
  Engine::GameObject* go = nullptr;
  if (hub && hub->PoolGameObject()) {
    // Create also hands back the pool the object came from. It stays null on the other path, and
    // that is how SetupPool recognises a one-off object.
    auto* t = App::Pool::PoolInstance::Create<Engine::Transform>(prefab_name, root, pool);
    go = t ? t->GetGameObject() : nullptr;
  } else {
    go = Engine::AssetStore::Instance().Instantiate(prefab_name, root, Engine::Vector3::Zero());
  }
  if (!go) {
    return nullptr;
  }
  auto* bullet = go->GetComponent<BulletBase>();
  if (!bullet) {
    Engine::Log::Error("no bullet on the template " + prefab_name);
    // An object without a bullet goes back the way it came: to its pool, or destroyed.
    if (pool) {
      pool->Release(Engine::Ref<Engine::GameObject>(go));
    } else {
      Engine::Destroy(go);
    }
    return nullptr;
  }
  bullet->SetupPool(std::move(pool));
  return bullet;
}

void BulletBase::SetupPool(std::shared_ptr<App::Pool::GameObjectPool> pool) {
  mIsOneOff = pool == nullptr;
  mPool.Setup(std::move(pool), GetGameObject());
}

void BulletBase::SetParams(const Param* atk, const Param* speed, const Param* range) {
  // The template's tables must be saved before the first overwrite. A pooled object is used again,
  // and a later null argument needs them to undo what an earlier shot set.
  if (!mDefaults) {
    mDefaults = std::make_unique<Defaults>(Defaults{mAtk, mSpeed, mRange});
  }
  mAtk = atk ? *atk : mDefaults->atk;
  mSpeed = speed ? *speed : mDefaults->speed;
  mRange = range ? *range : mDefaults->range;
}

void BulletBase::Setup(Engine::Transform* t, Base* shot_from, int level) {
  Engine::Transform* self = GetTransform();
  if (t) {
    self->SetPositionAndRotation(t->Position(), t->Rotation());
  }
  mShotFrom = shot_from;
  // The side is copied at the shot, so the bullet still knows whom to hit when its owner is gone.
  mShotSide = shot_from ? static_cast<int>(shot_from->AllyTypeValue().mType) : 0;
  mStartPos = self->Position();
  // Levels are written into the current tables, so SetParams has to come before Setup; called
  // afterwards it would replace tables and levels together.
  mAtk.SetLevel(level);
  mSpeed.SetLevel(level);
  mRange.SetLevel(level);
  mIsFlying = true;
  // A distance left from the object's previous flight would make the new one skip casts it needs.
  mCourseClear = 0;
}

void BulletBase::ReleasePool() {
  mIsFlying = false;
  if (mIsOneOff) {
    if (!GetGameObject()->IsDestroying()) {
      Engine::Destroy(GetGameObject());
    }
    return;
  }
  mPool.Release();
}

void BulletBase::OnHit(HitType type, Engine::Vector3 hit_pos, float scale, Engine::Vector3 normal) {
  Weapons::OnHit(type, hit_pos, scale, normal);
}

bool BulletBase::IsAgainst(const Base& victim) const {
  return Game::IsAgainst(mShotSide, victim);
}

bool BulletBase::Sweep(Vector3 from, Vector3 to, float ahead) {
  if (!mIsFlying) {
    return false;
  }
  // The shot is put together anew for each sweep, from the side stored at Setup and the current
  // attack value.
  const HitShot shot{GetGameObject()->Layer(), mShotSide, mHitRadius, mAtk.Value(),
                     mShotFrom.Get()};
  if (!SweepPath(shot, from, to, ahead, mCourseClear)) {
    return false;
  }
  ReleasePool();
  return true;
}

bool BulletBase::CheckRange() {
  const float range = mRange.Value();
  // Measures the straight distance from the start, not the length of the path flown; a range of 50
  // is compared as 2500.
  if (range > 0 && (GetTransform()->Position() - mStartPos).SqrMagnitude() > range * range) {
    ReleasePool();
    return true;
  }
  return false;
}

// ---- BulletLaser ------------------------------------------------------------------------------

void BulletLaser::Setup(Engine::Transform* t, Base* shot_from, int level) {
  BulletBase::Setup(t, shot_from, level);
  if (shot_from) {
    // Keeps the world placement while changing parent, so it must follow the base set-up that
    // placed the beam. The local scale is reset only after this.
    GetTransform()->SetParent(shot_from->GetTransform(), true);
  }
  mScale = Engine::Vector3::One();
  GetTransform()->SetLocalScale(mScale);
  // Holds the time at which the beam ends, with 0 meaning that it has no end.
  mTimer = mTime > 0 ? Engine::Time::time() + mTime : 0.0f;
}

void BulletLaser::ReleasePool() {
  // Checked before the base call clears mIsFlying, so a repeated release does not move the beam
  // again.
  if (mIsFlying && !GetGameObject()->IsDestroying()) {
    // Inactive beams wait under the map root, not under an owner that may go first.
    GetTransform()->SetParent(Weapons::MapRoot(), true);
  }
  BulletBase::ReleasePool();
}

void BulletLaser::Update() {
  // Speed acts as growth here: at 40 per second, an update of 0.02 seconds adds 0.8 to the length,
  // up to the range.
  const float grown = mScale.z + mSpeed.Value() * Engine::Time::deltaTime();
  const float range = mRange.Value();
  mScale.z = range > 0 ? std::min(grown, range) : grown;
  Engine::Transform* self = GetTransform();
  self->SetLocalScale(mScale);
  if (mTimer > 0 && Engine::Time::time() > mTimer) {
    ReleasePool();
    return;
  }
  // The local point one unit forward is stretched by the z scale, so it is the beam's tip. The
  // whole beam is tested on each update, and one that is spent is released.
  Sweep(self->Position(), self->TransformPoint(Vector3::Forward()));
}

// ---- BulletHoming -----------------------------------------------------------------------------

void BulletHoming::Setup(Engine::Transform* t, Base* shot_from, int level) {
  // This is only half of the set-up. The overload taking a target uses mStartPos and mShotFrom
  // from here and sets the timer, rate and arc, so it must be called afterwards.
  BulletBase::Setup(t, shot_from, level);
  mIsReturning = false;
  mIsReleased = false;
  mTarget = nullptr;
  mTargetPos = mStartPos;
}

void BulletHoming::Setup(Engine::Transform* target) {
  if (mModelActive) {
    mModelActive->SetActive(true);
  }
  mTarget = target;
  mTargetPos =
      target ? target->Position()
             : mStartPos + GetTransform()->Forward() * std::max(mRange.Value(), kNoTargetDistance);
  Engine::Random& random = Engine::Random::Global();
  // A random roll angle and swing size give each missile an arc of its own.
  mRad = static_cast<float>(random.Range(0, 360));
  mRadius = static_cast<float>(random.Range(10, 20));
  mTimer = 0;
  mRate = 0;
  mIsReleased = false;
  mIsReturning = false;
  if (mTrail) {
    // Without this the trail could stretch from where the pooled object last flew to its new
    // start.
    mTrail->Clear();
    mTrail->mEmitting = true;
  }

  const Base* from = mShotFrom.Get();
  // Only the player's own missiles get a marker and sounds; a marker left from before is removed
  // first.
  if (from && from->AllyTypeValue().IsPlayer()) {
    Weapons::RemoveMarker(mMarker.Get());
    mMarker = Weapons::ShowMarker("LockonIcon", target);
    Weapons::PlaySe("lockon");
    Weapons::PlaySe("homing");
  }
}

void BulletHoming::ReleasePool() {
  // Update keeps running during the delay and can ask for release again, which would start a
  // second return of the same object.
  if (mIsReturning) {
    return;
  }
  mIsReturning = true;
  mIsFlying = false;
  if (mModelActive) {
    mModelActive->SetActive(false);
  }
  if (mTrail) {
    mTrail->mEmitting = false;
  }
  StartRoutine(ReturnLater());
}

Engine::Task<> BulletHoming::ReturnLater() {
  co_await Engine::DelayMs(kReleaseDelayMs);
  Weapons::RemoveMarker(mMarker.Get());
  mMarker = nullptr;
  // Names the base version because the override would stop at mIsReturning and the object would
  // never go back.
  BulletBase::ReleasePool();
}

void BulletHoming::Update() {
  // The result can be ignored: release merely hides the missile for now, and Sweep does nothing
  // once it is no longer flying.
  CheckRange();
  const Vector3 from = GetTransform()->Position();
  // When the target is gone, mTargetPos keeps its last position and the missile flies there.
  if (Engine::Transform* target = mTarget.Get()) {
    mTargetPos = target->Position();
  }
  mDistance = Engine::Vector3::Distance(mStartPos, mTargetPos);
  mTimer += Engine::Time::deltaTime();
  const float previous = mRate;
  // The share of the flight completed: at speed 100 over a distance of 200, half a second gives
  // 0.25. A distance near zero counts as arrived.
  mRate = mDistance > 1e-4f ? mTimer * mSpeed.Value() / mDistance : 1.0f;

  if (mRate <= 1.0f) {
    Engine::Transform* self = GetTransform();
    // The position is worked out afresh from the straight line on each update, so the sideways
    // offset added below does not pile up.
    const Engine::Vector3 pos = mStartPos + (mTargetPos - mStartPos) * mRate;
    const Engine::Vector3 ahead = mTargetPos - pos;
    const Engine::Quaternion look =
        ahead.SqrMagnitude() > 1e-8f ? Engine::Quaternion::LookRotation(ahead) : self->Rotation();
    self->SetPositionAndRotation(pos, look);
    mRadius *= 0.99f;
    self->Rotate({0.0f, 0.0f, mRad}, Engine::Space::Self);
    // The roll turns local up to the arc's direction. The sine is 0 at both ends and 1 halfway, so
    // the path leaves the start and closes on the target along the line; at rate 0.25 the offset
    // is about 0.71 of mRadius.
    self->Translate(Engine::Vector3::Up() * (mRadius * std::sin(mRate * std::numbers::pi_v<float>)),
                    Engine::Space::Self);
    const Vector3 to = self->Position();
    const Vector3 step = to - from;
    const float reach = mSpeed.Value() * kReachAhead;
    // The tested path runs on past the new position in the direction of the step, by 4 units at
    // speed 100. With hardly any step the missile's facing is used.
    if (Sweep(from, step.SqrMagnitude() > 1e-8f ? to + step.Normalized() * reach
                                                : to + self->Forward() * reach)) {
      return;
    }
  }

  // Runs once per flight, when the rate reaches 1. That can also happen after the missile has
  // struck something and is waiting to return, and ReleasePool then changes nothing.
  if (previous < 1.0f && mRate >= 1.0f && !mIsReleased) {
    mIsReleased = true;
    mTarget = nullptr;
    Weapons::RemoveMarker(mMarker.Get());
    mMarker = nullptr;
    ReleasePool();
  }
}

// ---- BulletHomingEnemy ------------------------------------------------------------------------

void BulletHomingEnemy::Setup(Engine::Transform* t, Base* shot_from, int level) {
  BulletBase::Setup(t, shot_from, level);
  mTorque.SetLevel(level);
  // The search starts from mStartPos, so the base set-up has to come first.
  SetTarget(Weapons::NearestUserSide(mStartPos));
  mCurrentSpeed = 0;
  mWasVisible = false;
  FlyingHomingBullets().emplace_back(this);
  if (mTrail) {
    mTrail->Clear();
  }
}

void BulletHomingEnemy::SetTarget(Base* target) {
  mTarget = target;
  // The null check matters: without it, no target and no user ship would compare as equal.
  mIsTargetPlayer = target && target == Weapons::UserShip();
}

void BulletHomingEnemy::ReleasePool() {
  Unlist();
  BulletBase::ReleasePool();
}

void BulletHomingEnemy::OnDestroy() {
  // Covers an object destroyed without being released, which would otherwise leave its entry
  // behind.
  Unlist();
}

void BulletHomingEnemy::Unlist() {
  auto& flying = FlyingHomingBullets();
  // Drops entries whose object is gone as well as this one, and keeps the others in the order they
  // were shot.
  flying.erase(std::remove_if(flying.begin(), flying.end(),
                              [this](const Engine::Ref<BulletHomingEnemy>& b) {
                                return !b || b.Get() == this;
                              }),
               flying.end());
}

const std::vector<Engine::Ref<BulletHomingEnemy>>& BulletHomingEnemy::Flying() {
  return FlyingHomingBullets();
}

void BulletHomingEnemy::Update() {
  if (CheckRange()) {
    return;
  }
  Engine::Transform* self = GetTransform();
  const float dt = Engine::Time::deltaTime();
  if (const Base* target = mTarget.Get()) {
    const Engine::Vector3 to = target->GetTransform()->Position() - self->Position();
    if (to.SqrMagnitude() > 1e-8f) {
      const Engine::Quaternion goal = Engine::Quaternion::LookRotation(to);
      const Engine::Quaternion now = self->Rotation();
      // Turns by a limited angle: at 90 degrees per second and 0.02 seconds, at most 1.8 degrees
      // per update.
      self->SetRotation(Engine::Quaternion::Angle(now, goal) > 0.0f
                            ? Engine::Quaternion::RotateTowards(now, goal, mTorque.Value() * dt)
                            : goal);
    }
  }
  // Speed acts as acceleration here: starting from rest, a value of 50 gives 50 units per second
  // after one second.
  mCurrentSpeed += mSpeed.Value() * dt;
  const Vector3 from = self->Position();
  const Vector3 to = from + self->Forward() * (mCurrentSpeed * dt);
  self->SetPosition(to);
  // Tests the whole stretch just covered, so a fast bullet cannot jump over something thin between
  // two updates.
  if (Sweep(from, to)) {
    return;
  }

  if (mIsTargetPlayer) {
    // Off screen once seen: gone; one aimed at an ally keeps chasing it anywhere. A bullet not
    // drawn yet counts as unseen, not as gone: the tracker reports visible only after a frame
    // drew it, so "not visible" alone would drop every new bullet on its first update.
    const bool visible = mOnVisible && mOnVisible->IsVisible();
    // Without a tracker the bullet never counts as seen, so this rule never releases it.
    if (visible) {
      mWasVisible = true;
    } else if (mWasVisible) {
      ReleasePool();
    }
  }
}

}  // namespace Game
