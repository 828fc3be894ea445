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
#include "engine/physics/rigidbody.h"
#include "engine/render/trail_renderer.h"
#include "ui/u3d/on_visible.h"
#include "weapons/combatant.h"
#include "weapons/weapon_services.h"

namespace Game {

namespace {

constexpr float kHitScale = 4.0f;       // hit effect on a combatant
constexpr float kStageHitScale = 8.0f;  // hit effect on course geometry
constexpr float kNoTargetDistance = 100.0f;

Engine::GameObject* OtherObject(const Engine::Collision& collision) {
  return collision.rigidbody ? collision.rigidbody->GetGameObject() : collision.gameObject;
}

}  // namespace

// ---- BulletBase -------------------------------------------------------------------------------

BulletBase* BulletBase::Take(const std::string& prefab_name, Engine::Transform* root) {
  const App::Manager* hub = App::Manager::Instance();
  std::shared_ptr<App::Pool::GameObjectPool> pool;
  Engine::GameObject* go = nullptr;
  if (hub && hub->PoolGameObject()) {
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
  mShotSide = shot_from ? static_cast<int>(shot_from->AllyTypeValue().mType) : 0;
  mStartPos = self->Position();
  mAtk.SetLevel(level);
  mSpeed.SetLevel(level);
  mRange.SetLevel(level);
  mIsFlying = true;
  if (Engine::Collider* collider = OwnCollider()) {
    collider->SetEnabled(true);
  }
  FitSweep();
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
  using Type = Base::AllyType::Type;
  const auto side = static_cast<Type>(mShotSide);
  const bool users_side = side == Type::Player || side == Type::Ally;
  return users_side ? victim.AllyTypeValue().IsEnemy() : victim.AllyTypeValue().IsAllys();
}

void BulletBase::OnCollisionEnter(const Engine::Collision& collision) {
  Engine::GameObject* other = OtherObject(collision);
  // Trigger volumes (a ship's lock-on sweep, gates) are no one's hull.
  const bool is_volume = collision.collider && collision.collider->IsTrigger();
  if (!mIsFlying || !other || is_volume) {
    return;
  }
  APP_TRACE("HIT COLLISION! " + other->Name());
  Engine::Transform* self = GetTransform();
  const bool has_contact = !collision.contacts.empty();
  const Engine::Vector3 point = has_contact ? collision.contacts.front().point : self->Position();
  const Engine::Vector3 normal = has_contact ? collision.contacts.front().normal : -self->Forward();

  // A beam hangs under its owner; touching it is not touching the owner.
  const bool is_bullet = other->GetComponentInParent<BulletBase>() != nullptr;
  Base* victim = is_bullet ? nullptr : other->GetComponentInParent<Base>();
  if (victim && IsAgainst(*victim)) {
    const bool killed = victim->Damage(mAtk.Value(), mShotFrom.Get(), false);
    if (!killed) {
      const bool is_user = victim->AllyTypeValue().IsPlayer();
      OnHit(is_user ? HitType::Player : HitType::Enemy, point, kHitScale, normal);
    }
    ReleasePool();
    return;
  }
  if (collision.gameObject && collision.gameObject->Layer() == Layer::kStage) {
    OnHit(HitType::Stage, point, kStageHitScale, normal);
    ReleasePool();
  }
}

void BulletBase::OnTriggerEnter(Engine::Collider* other) {
  if (!mIsFlying || !other) {
    return;
  }
  Engine::Collision collision;
  collision.collider = other;
  collision.rigidbody = other->AttachedRigidbody();
  collision.gameObject = other->GetGameObject();
  collision.transform =
      collision.rigidbody ? collision.rigidbody->GetTransform() : other->GetTransform();

  // Where the bullet's path entered the other collider; its own position when the path
  // started inside it.
  Engine::ContactPoint contact;
  contact.point = GetTransform()->Position();
  contact.normal = -GetTransform()->Forward();
  contact.thisCollider = OwnCollider();
  contact.otherCollider = other;
  Engine::Vector3 from;
  Engine::Vector3 to;
  SweptSegment(from, to);
  const Engine::Vector3 path = to - from;
  const float length = path.Magnitude();
  if (length > 1e-4f) {
    const uint32_t mask = 1u << other->GetGameObject()->Layer();
    for (const Engine::RaycastHit& hit : Engine::Physics::RaycastAll(
             Engine::Ray(from, path), length, mask, Engine::QueryTriggerInteraction::Collide)) {
      if (hit.collider == other) {
        contact.point = hit.point;
        contact.normal = hit.normal;
        break;
      }
    }
  }
  collision.contacts.push_back(contact);
  OnCollisionEnter(collision);
}

bool BulletBase::CheckRange() {
  const float range = mRange.Value();
  if (range > 0 && (GetTransform()->Position() - mStartPos).SqrMagnitude() > range * range) {
    ReleasePool();
    return true;
  }
  return false;
}

void BulletBase::SweptSegment(Engine::Vector3& from, Engine::Vector3& to) const {
  const Engine::Transform* self = GetTransform();
  const Engine::Collider* collider = OwnCollider();
  const float reach = collider ? collider->Bounds().Size().Magnitude() : 1.0f;
  from = self->Position() - self->Forward() * reach;
  to = self->Position() + self->Forward() * reach;
}

void BulletBase::FitSweep() {
  auto* capsule = GetComponent<Engine::CapsuleCollider>();
  if (mSweepTime <= 0 || !capsule || capsule->Direction() != 2) {
    return;
  }
  const float radius = capsule->Radius();
  const float sweep = std::max(mSpeed.Value(), 0.0f) * mSweepTime;
  const float height = sweep + 2.0f * radius;
  if (capsule->Height() != height) {
    capsule->SetHeight(height);
    // The front cap sits at the head, moved ahead by its share of the sweep.
    capsule->SetCenter({0.0f, 0.0f, radius - height * 0.5f + sweep * mSweepAhead});
  }
}

Engine::Collider* BulletBase::OwnCollider() const {
  return GetComponent<Engine::Collider>();
}

// ---- BulletVulcan -----------------------------------------------------------------------------

void BulletVulcan::Update() {
  if (CheckRange()) {
    return;
  }
  GetTransform()->Translate(
      Engine::Vector3::Forward() * (mSpeed.Value() * Engine::Time::deltaTime()),
      Engine::Space::Self);
}

// ---- BulletLaser ------------------------------------------------------------------------------

void BulletLaser::Setup(Engine::Transform* t, Base* shot_from, int level) {
  BulletBase::Setup(t, shot_from, level);
  if (shot_from) {
    GetTransform()->SetParent(shot_from->GetTransform(), true);
  }
  mScale = Engine::Vector3::One();
  GetTransform()->SetLocalScale(mScale);
  mTimer = mTime > 0 ? Engine::Time::time() + mTime : 0.0f;
}

void BulletLaser::ReleasePool() {
  if (mIsFlying && !GetGameObject()->IsDestroying()) {
    // Inactive beams wait under the map root, not under an owner that may go first.
    GetTransform()->SetParent(Weapons::MapRoot(), true);
  }
  BulletBase::ReleasePool();
}

void BulletLaser::Update() {
  const float grown = mScale.z + mSpeed.Value() * Engine::Time::deltaTime();
  const float range = mRange.Value();
  mScale.z = range > 0 ? std::min(grown, range) : grown;
  GetTransform()->SetLocalScale(mScale);
  if (mTimer > 0 && Engine::Time::time() > mTimer) {
    ReleasePool();
  }
}

void BulletLaser::SweptSegment(Engine::Vector3& from, Engine::Vector3& to) const {
  const Engine::Transform* self = GetTransform();
  from = self->Position();
  to = self->TransformPoint(Engine::Vector3::Forward());
}

// ---- BulletHoming -----------------------------------------------------------------------------

void BulletHoming::Setup(Engine::Transform* t, Base* shot_from, int level) {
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
  mRad = static_cast<float>(random.Range(0, 360));
  mRadius = static_cast<float>(random.Range(10, 20));
  mTimer = 0;
  mRate = 0;
  mIsReleased = false;
  mIsReturning = false;
  if (mTrail) {
    mTrail->Clear();
    mTrail->mEmitting = true;
  }

  const Base* from = mShotFrom.Get();
  if (from && from->AllyTypeValue().IsPlayer()) {
    Weapons::RemoveMarker(mMarker.Get());
    mMarker = Weapons::ShowMarker("LockonIcon", target);
    Weapons::PlaySe("lockon");
    Weapons::PlaySe("homing");
  }
}

void BulletHoming::ReleasePool() {
  if (mIsReturning) {
    return;
  }
  mIsReturning = true;
  mIsFlying = false;
  if (mModelActive) {
    mModelActive->SetActive(false);
  }
  if (Engine::Collider* collider = OwnCollider()) {
    collider->SetEnabled(false);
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
  BulletBase::ReleasePool();
}

void BulletHoming::Update() {
  CheckRange();
  if (Engine::Transform* target = mTarget.Get()) {
    mTargetPos = target->Position();
  }
  mDistance = Engine::Vector3::Distance(mStartPos, mTargetPos);
  mTimer += Engine::Time::deltaTime();
  const float previous = mRate;
  mRate = mDistance > 1e-4f ? mTimer * mSpeed.Value() / mDistance : 1.0f;

  if (mRate <= 1.0f) {
    Engine::Transform* self = GetTransform();
    const Engine::Vector3 pos = mStartPos + (mTargetPos - mStartPos) * mRate;
    const Engine::Vector3 ahead = mTargetPos - pos;
    const Engine::Quaternion look =
        ahead.SqrMagnitude() > 1e-8f ? Engine::Quaternion::LookRotation(ahead) : self->Rotation();
    self->SetPositionAndRotation(pos, look);
    mRadius *= 0.99f;
    self->Rotate({0.0f, 0.0f, mRad}, Engine::Space::Self);
    self->Translate(Engine::Vector3::Up() * (mRadius * std::sin(mRate * std::numbers::pi_v<float>)),
                    Engine::Space::Self);
  }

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
  SetTarget(Weapons::NearestUserSide(mStartPos));
  mCurrentSpeed = 0;
  mWasVisible = false;
  if (mTrail) {
    mTrail->Clear();
  }
}

void BulletHomingEnemy::SetTarget(Base* target) {
  mTarget = target;
  mIsTargetPlayer = target && target == Weapons::UserShip();
}

void BulletHomingEnemy::OnCollisionEnter(const Engine::Collision& collision) {
  if (!mIsFlying) {
    return;
  }
  BulletBase::OnCollisionEnter(collision);
  Engine::GameObject* other = OtherObject(collision);
  auto* bullet = other ? other->GetComponentInParent<BulletBase>() : nullptr;
  if (!mIsFlying || !bullet || bullet == this || !bullet->IsFlying()) {
    return;
  }
  const Engine::Vector3 point =
      collision.contacts.empty() ? GetTransform()->Position() : collision.contacts.front().point;
  OnHit(HitType::Enemy, point, kHitScale, -GetTransform()->Forward());
  ReleasePool();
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
      self->SetRotation(Engine::Quaternion::Angle(now, goal) > 0.0f
                            ? Engine::Quaternion::RotateTowards(now, goal, mTorque.Value() * dt)
                            : goal);
    }
  }
  mCurrentSpeed += mSpeed.Value() * dt;
  self->Translate(Engine::Vector3::Forward() * (mCurrentSpeed * dt), Engine::Space::Self);

  if (mIsTargetPlayer) {
    // Off screen once seen: gone; one aimed at an ally keeps chasing it anywhere. A bullet not
    // drawn yet counts as unseen, not as gone: the tracker reports visible only after a frame
    // drew it, so "not visible" alone would drop every new bullet on its first update.
    const bool visible = mOnVisible && mOnVisible->IsVisible();
    if (visible) {
      mWasVisible = true;
    } else if (mWasVisible) {
      ReleasePool();
    }
  }
}

}  // namespace Game
