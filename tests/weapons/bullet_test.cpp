/*
 * Fires straight bullets, beams and homing missiles in a small physics world and checks what they
 * hit, what they cost the victim, which effect appears and how they end. Straight bullets live in
 * a flat array and are reached through a ProjectileId that has to be looked up again after each
 * step, while beams and homing bullets are game objects, the missile being pooled. A typical test
 * places the bodies, runs one fixed step so that physics knows them, fires, then steps until the
 * flight ends or a time limit passes. Values such as attack or range are read while the bullet
 * still flies, because a spent id no longer finds its projectile.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/time.h"
#include "engine/render/renderer.h"
#include "ui/u3d/damage_flash.h"
#include "weapon_fixture.h"
#include "weapons/weapon_templates.h"

namespace {

using Engine::GameObject;
using Engine::Vector3;
using Game::Layer::kAlly;
using Game::Layer::kEnemy;
using Game::Layer::kPlayer;
using Testing::Body;
using Testing::ShipFixture;

// Shown on hits against enemies and allies alike; only the user's own ship has the separate effect
// below.
constexpr const char* kEnemyHit = "efx_explosion_damage";
constexpr const char* kPlayerHit = "efx_damage_player";
constexpr const char* kSpark = "efx_hit_spark";

class BulletTest : public Testing::WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    MakeMission(true);
  }

  // Its flight ended and its slot went back to the projectiles.
  static bool IsConsumed(Game::ProjectileId bullet) {
    // Looks at all projectiles, not just this one, so it holds only in tests where no other
    // straight bullet is in the air.
    return !IsFlying(bullet) && Game::Projectiles::Current()->FlyingCount() == 0;
  }
};

// ---- The hit rule's sides ---------------------------------------------------------------------

enum class Side { User, Ally, Enemy };

// One shot at one victim. The effect is null exactly when the bullet is expected to pass, and is
// read only for hits.
struct HitCase {
  const char* name;
  Side shooter;
  int victim_layer;  // kPlayer: the user's ship itself
  Body body;
  bool open_layers;  // let the layers meet, so only the rule decides
  bool hits;
  const char* effect;
};

class HitRuleTest : public BulletTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitRuleTest, BulletHitsOnlyTheOtherSide) {
  const HitCase& c = GetParam();
  const Vector3 at{0.0f, 0.0f, 50.0f};
  Game::Base* victim = nullptr;
  if (c.victim_layer == kPlayer) {
    // The user's ship already exists and is moved into the line of fire rather than built like the
    // other victims.
    mShip->GetTransform()->SetPosition(at);
    victim = mShip;
  } else {
    victim = MakeCombatant(c.victim_layer, at, 10.0f, c.body);
  }
  Game::Base* owner = mShip;
  if (c.shooter != Side::User) {
    // The shooter only lends its side to the bullet. It stands at z -300, far behind the muzzle at
    // z 10, so it is never in the way.
    owner = MakeCombatant(c.shooter == Side::Ally ? kAlly : kEnemy, {0.0f, 0.0f, -300.0f}, 10.0f);
  }
  // Allies fire the same prefab as the user, so a bullet's side has just two values here.
  const bool users_side = c.shooter != Side::Enemy;
  const char* prefab = users_side ? Game::Bullets::kPlayerVulcan : Game::Bullets::kEnemyVulcan;
  if (c.open_layers) {
    const int bullet_layer = users_side ? Game::Layer::kPlayerBullet : Game::Layer::kEnemyBullet;
    // The layer matrix alone could keep these two apart. Letting them meet means a bullet that
    // passes does so because of the hit rule.
    Engine::Physics::IgnoreLayerCollision(bullet_layer, c.victim_layer, false);
  }
  // Gives physics a step to take in the moved or newly made bodies before the shot.
  StepFixed();

  const float hp = victim->Hp();
  const Game::ProjectileId bullet = FireStraight(prefab, owner, {0.0f, 0.0f, 10.0f});
  ASSERT_TRUE(IsFlying(bullet));
  // Copied now, because Find has nothing to return for this id once the hit has used up the
  // bullet.
  const float atk = Game::Projectiles::Find(bullet)->atk;
  if (c.hits) {
    ASSERT_TRUE(StepUntil([bullet] { return !IsFlying(bullet); }, 50, ShipFixture::kDt));
  } else {
    // A miss has no event to wait for, so the bullet gets half a second to pass the victim; the
    // check beyond z 60 shows that it did.
    StepSeconds(0.5, ShipFixture::kDt);
  }

  if (c.hits) {
    EXPECT_FLOAT_EQ(victim->Hp(), hp - atk);
    EXPECT_TRUE(IsConsumed(bullet));
    Engine::Transform* effect = FirstEffect(c.effect);
    ASSERT_NE(effect, nullptr) << c.effect;
    // The effect belongs at the contact point: close to the victim's centre at z 50, and in front
    // of it, since the bullet flies along +z.
    EXPECT_LT((effect->Position() - at).Magnitude(), 4.0f) << "at the contact, on the victim";
    EXPECT_LT(effect->Position().z, at.z) << "on the side the bullet came from";
    // The std::string makes this a comparison of text, not of pointers. The effect of the other
    // kind of victim must not appear as well.
    EXPECT_EQ(ActiveEffects(c.effect == std::string(kEnemyHit) ? kPlayerHit : kEnemyHit), 0);
  } else {
    EXPECT_FLOAT_EQ(victim->Hp(), hp);
    ASSERT_TRUE(IsFlying(bullet));
    EXPECT_GT(Game::Projectiles::Find(bullet)->position.z, at.z + 10.0f) << "it flew through";
    EXPECT_EQ(ActiveEffects(kEnemyHit) + ActiveEffects(kPlayerHit), 0);
  }
}

// The enemy appears with a dynamic, a kinematic and no moving body, because physics treats
// contacts with each differently. The layers are opened only in the cases where the bullet must
// pass.
INSTANTIATE_TEST_SUITE_P(
    Sides, HitRuleTest,
    ::testing::Values(
        HitCase{"UserBulletHitsDynamicEnemy", Side::User, kEnemy, Body::Dynamic, false, true,
                kEnemyHit},
        HitCase{"UserBulletHitsKinematicEnemy", Side::User, kEnemy, Body::Kinematic, false, true,
                kEnemyHit},
        HitCase{"UserBulletHitsEnemyWithoutBody", Side::User, kEnemy, Body::Static, false, true,
                kEnemyHit},
        HitCase{"AllyBulletHitsEnemy", Side::Ally, kEnemy, Body::Kinematic, false, true, kEnemyHit},
        HitCase{"UserBulletPassesAlly", Side::User, kAlly, Body::Kinematic, true, false, nullptr},
        HitCase{"EnemyBulletHitsUserShip", Side::Enemy, kPlayer, Body::Dynamic, false, true,
                kPlayerHit},
        HitCase{"EnemyBulletHitsAlly", Side::Enemy, kAlly, Body::Kinematic, false, true, kEnemyHit},
        HitCase{"EnemyBulletPassesEnemy", Side::Enemy, kEnemy, Body::Kinematic, true, false,
                nullptr}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

TEST_F(BulletTest, LockonVolumeIsNoHull) {
  // Where the layers let a bullet meet the volume, the rule still ignores it.
  Engine::Physics::IgnoreLayerCollision(Game::Layer::kEnemyBullet, Game::Layer::kTrigger, false);
  ASSERT_TRUE(mShip->mHomingCollider);
  // Rolling switches the lock-on volume on, and the assertion below confirms it; with the volume
  // inactive the test would pass without proving anything.
  mShip->StartRolling(1);
  Game::Base* owner = MakeCombatant(kEnemy, {0.0f, 0.0f, -300.0f}, 10.0f);
  StepFixed();
  ASSERT_TRUE(mShip->mHomingCollider->GetGameObject()->ActiveInHierarchy());
  const float hp = mShip->Hp();
  const Game::ProjectileId bullet =
      FireStraight(Game::Bullets::kEnemyVulcan, owner, {0.0f, 0.0f, 60.0f}, Vector3::Right());
  StepSeconds(0.3, ShipFixture::kDt);
  EXPECT_TRUE(IsFlying(bullet));
  EXPECT_FLOAT_EQ(mShip->Hp(), hp);
}

class StageHitTest : public BulletTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StageHitTest, TerrainStopsTheBulletWithASparkFacingBack) {
  // The wall is 4 thick around z 50, so its near face is at z 48, where the spark is expected.
  MakeWall({0.0f, 0.0f, 50.0f}, {40.0f, 40.0f, 4.0f});
  Game::Base* owner = mShip;
  // Compares the text of the names. The enemy's bullet needs an owner on the enemy side, the
  // user's bullet belongs to the ship.
  if (GetParam() == std::string(Game::Bullets::kEnemyVulcan)) {
    owner = MakeCombatant(kEnemy, {0.0f, 0.0f, -300.0f}, 10.0f);
  }
  StepFixed();
  const Game::ProjectileId bullet = FireStraight(GetParam(), owner, {0.0f, 0.0f, 10.0f});
  ASSERT_TRUE(IsFlying(bullet));
  ASSERT_TRUE(StepUntil([bullet] { return !IsFlying(bullet); }, 50, ShipFixture::kDt));

  EXPECT_TRUE(IsConsumed(bullet));
  Engine::Transform* spark = FirstEffect(kSpark);
  ASSERT_NE(spark, nullptr);
  EXPECT_NEAR(spark->Position().z, 48.0f, 0.1f) << "on the wall's face";
  // The face looks towards -z, so the spark has to point back along the way the bullet came.
  EXPECT_GT(Vector3::Dot(spark->Forward(), Vector3::Back()), 0.99f) << "along the face's normal";
  EXPECT_FLOAT_EQ(spark->LocalScale().x, 8.0f);
}

INSTANTIATE_TEST_SUITE_P(Bullets, StageHitTest,
                         ::testing::Values(Game::Bullets::kPlayerVulcan,
                                           Game::Bullets::kEnemyVulcan));

// Far faster than the game's bullets, so that one frame's step is many times the target's width.
struct FastCase {
  const char* name;
  bool course;  // a thin wall of the course, else a thin enemy
  float speed;  // units per second
};

class FastBulletTest : public BulletTest, public ::testing::WithParamInterface<FastCase> {};

TEST_P(FastBulletTest, StopsAtAThinTargetInsteadOfPassingIt) {
  const FastCase& c = GetParam();
  // Far from the muzzle and thin, so a bullet tested only at the end of each step would most
  // likely be found before or behind the target, never inside it.
  const Vector3 at{0.0f, 0.0f, 157.0f};
  Game::Base* enemy = nullptr;
  if (c.course) {
    MakeWall(at, {40.0f, 40.0f, 0.2f});
  } else {
    enemy = MakeCombatant(kEnemy, at, 10.0f, Body::Kinematic, 0.3f);
  }
  StepFixed();
  const Game::ProjectileId bullet =
      FireStraight(Game::Bullets::kPlayerVulcan, mShip, {0.0f, 0.0f, 10.0f});
  ASSERT_TRUE(IsFlying(bullet));
  // Find returns the live projectile, so these writes change the flight itself. The longer range
  // keeps it from running out before the target, 147 units ahead.
  Game::Projectiles::Find(bullet)->speed = c.speed;
  Game::Projectiles::Find(bullet)->range = 5000.0f;
  const float atk = Game::Projectiles::Find(bullet)->atk;
  // Guards the purpose of the test: if the step became short, the bullet could land inside the
  // target by plain stepping.
  ASSERT_GT(c.speed * kFrameSec, 20.0f) << "a step longer than the target by far";
  ASSERT_TRUE(StepUntil([bullet] { return !IsFlying(bullet); }, 20, ShipFixture::kDt))
      << "it flew on through the target";

  EXPECT_TRUE(IsConsumed(bullet));
  Engine::Transform* effect = FirstEffect(c.course ? kSpark : kEnemyHit);
  ASSERT_NE(effect, nullptr);
  // The first touch is on the near side: 157 - 0.1 = 156.9 for the 0.2 thick wall and 157 - 0.3 =
  // 156.7 for the enemy of radius 0.3.
  EXPECT_NEAR(effect->Position().z, c.course ? at.z - 0.1f : at.z - 0.3f, 0.2f)
      << "where the path first touched it";
  if (enemy) {
    EXPECT_FLOAT_EQ(enemy->Hp(), 10.0f - atk);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FastBulletTest,
                         ::testing::Values(FastCase{"ThinEnemy", false, 3000.0f},
                                           FastCase{"ThinEnemyFaster", false, 20000.0f},
                                           FastCase{"ThinCourseWall", true, 3000.0f},
                                           FastCase{"ThinCourseWallFaster", true, 20000.0f}),
                         [](const ::testing::TestParamInfo<FastCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(BulletTest, CourseBuiltAheadOfAFlyingBulletStillStopsIt) {
  const Game::ProjectileId bullet =
      FireStraight(Game::Bullets::kPlayerVulcan, mShip, {0.0f, 0.0f, 10.0f}, Vector3::Right());
  StepFixed(3);
  ASSERT_TRUE(IsFlying(bullet)) << "nothing in its way yet";
  // The wall is placed relative to the bullet's present position, so it is ahead of it whatever
  // the speed. A path checked only once at launch would miss it.
  const float x = Game::Projectiles::Find(bullet)->position.x + 250.0f;
  MakeWall({x, 0.0f, 10.0f}, {4.0f, 40.0f, 40.0f});
  ASSERT_TRUE(StepUntil([bullet] { return !IsFlying(bullet); }, 60, ShipFixture::kDt));
  Engine::Transform* spark = FirstEffect(kSpark);
  ASSERT_NE(spark, nullptr) << "it met the new wall";
  // The wall is 4 thick in x, so the side facing the bullet is 2 before its centre.
  EXPECT_NEAR(spark->Position().x, x - 2.0f, 0.1f);
}

TEST_F(BulletTest, KillingHitShowsNoHitEffect) {
  // One hit point, so the first bullet kills.
  Game::Base* enemy = MakeCombatant(kEnemy, {0.0f, 0.0f, 50.0f}, 1.0f);
  StepFixed();
  const Game::ProjectileId bullet =
      FireStraight(Game::Bullets::kPlayerVulcan, mShip, {0.0f, 0.0f, 10.0f});
  // Taken before the kill; the raw pointer must not be used once the enemy has been destroyed.
  Engine::Ref<Game::Base> ref(enemy);
  // Checks after each step, because a hit effect that appeared and ended in between would be
  // missed by a single check at the end.
  for (int i = 0; i < 30; ++i) {
    StepFixed();
    EXPECT_EQ(ActiveEffects(kEnemyHit), 0) << "frame " << i;
  }
  EXPECT_TRUE(IsConsumed(bullet));
  EXPECT_FALSE(ref) << "destroyed";
  EXPECT_EQ(ActiveEffects("efx_explosion_dead"), 1) << "its death effect instead";
}

TEST_F(BulletTest, HitDuringTheFlashShowsTheEffectButDealsNoDamage) {
  Game::Base* enemy = MakeCombatant(kEnemy, {0.0f, 0.0f, 50.0f}, 5.0f);
  auto* flash = enemy->GetGameObject()->AddComponent<App::U3D::DamageFlash>();
  flash->mDamageMaterial = Engine::Material::Unlit(Engine::Color::Red());
  flash->CollectRenderers();
  enemy->mDamageMaterial = flash;
  // Starts a flash of one second, which doubles as the time without damage. The bullet arrives
  // within the 0.2 s stepped below, well inside it.
  enemy->SetDamageMaterial(1.0f);
  StepFixed();
  const Game::ProjectileId bullet =
      FireStraight(Game::Bullets::kPlayerVulcan, mShip, {0.0f, 0.0f, 10.0f});
  StepSeconds(0.2, ShipFixture::kDt);
  // The bullet is used up and its effect shown although the enemy keeps its 5 hit points, so a hit
  // during the flash is not treated as a miss.
  EXPECT_TRUE(IsConsumed(bullet));
  EXPECT_FLOAT_EQ(enemy->Hp(), 5.0f);
  EXPECT_EQ(ActiveEffects(kEnemyHit), 1);
}

TEST_F(BulletTest, StraightBulletLeavesBeyondItsRange) {
  const Game::ProjectileId bullet =
      FireStraight(Game::Bullets::kPlayerVulcan, mShip, {0.0f, 0.0f, 10.0f}, Vector3::Right());
  ASSERT_TRUE(IsFlying(bullet));
  const float range = Game::Projectiles::Find(bullet)->range;
  const float speed = Game::Projectiles::Find(bullet)->speed;
  ASSERT_GT(range, 0.0f);
  float last = 0.0f;
  ASSERT_TRUE(StepUntil(
      [&] {
        // Looked up afresh in each round, since the projectile goes away during the step that ends
        // the flight; last keeps the distance from the step before.
        if (const Game::Projectile* p = Game::Projectiles::Find(bullet)) {
          last = (p->position - p->startPos).Magnitude();
        }
        return !IsFlying(bullet);
      },
      200, ShipFixture::kDt));
  // The flight is checked once per step, so the last distance seen may differ from the range by up
  // to one step, speed * kFrameSec, either way.
  EXPECT_LE(last, range + speed * kFrameSec);
  EXPECT_GT(last, range - speed * kFrameSec);
  EXPECT_TRUE(IsConsumed(bullet));
}

// ---- The flat array of straight bullets ------------------------------------------------------

TEST_F(BulletTest, SpentSlotsAreReusedAndTheirOldIdsGoStale) {
  // Wide enough to stop the whole burst, so that every slot is given back before the second one.
  MakeWall({0.0f, 0.0f, 60.0f}, {400.0f, 400.0f, 4.0f});
  StepFixed();
  constexpr int kBurst = 300;
  std::vector<Game::ProjectileId> first;
  for (int i = 0; i < kBurst; ++i) {
    // Spreads the shots over x -10 to 9 in steps of one, starting again every 20 bullets.
    first.push_back(FireStraight(Game::Bullets::kPlayerVulcan, mShip,
                                 {static_cast<float>(i % 20) - 10.0f, 0.0f, 10.0f}));
  }
  Game::Projectiles* system = Game::Projectiles::Current();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->FlyingCount(), kBurst);
  ASSERT_TRUE(StepUntil([system] { return system->FlyingCount() == 0; }, 30, ShipFixture::kDt))
      << "the wall stops them all";
  const size_t capacity = system->Capacity();
  // One slot per bullet that flew at the same time, with none kept in reserve.
  EXPECT_EQ(capacity, static_cast<size_t>(kBurst));

  std::vector<Game::ProjectileId> second;
  for (int i = 0; i < kBurst; ++i) {
    second.push_back(FireStraight(Game::Bullets::kPlayerVulcan, mShip, {0.0f, 0.0f, 10.0f}));
  }
  EXPECT_EQ(system->Capacity(), capacity) << "a second burst takes the spent slots";
  for (int i = 0; i < kBurst; ++i) {
    // The second burst sits in the same slots, so an id must tell apart the bullets that used a
    // slot in turn; otherwise an old id would find somebody else's bullet.
    EXPECT_FALSE(IsFlying(first[i])) << i;
    EXPECT_TRUE(IsFlying(second[i])) << i;
  }
  // Ends one flight by hand, without a hit: its id goes stale at once and the count drops by one.
  Game::Projectiles::Release(second[0]);
  EXPECT_FALSE(IsFlying(second[0]));
  EXPECT_EQ(system->FlyingCount(), kBurst - 1);
}

TEST_F(BulletTest, EachPartOfTheLookDrawsOneCopyPerFlyingBullet) {
  // Narrow on purpose, so only the forward shot hits its face at z 38. The sideways shot stays at
  // z 10, and the diagonal one is at y 28 by then, far above the wall's top at y 5.
  MakeWall({0.0f, 0.0f, 40.0f}, {10.0f, 10.0f, 4.0f});
  StepFixed();
  const Vector3 dirs[] = {Vector3::Forward(), Vector3::Right(), Vector3{0.0f, 1.0f, 1.0f}};
  std::vector<Game::ProjectileId> shots;
  for (Vector3 dir : dirs) {
    shots.push_back(FireStraight(Game::Bullets::kPlayerVulcan, mShip, {0.0f, 0.0f, 10.0f}, dir));
  }
  const Game::Projectiles* system = Game::Projectiles::Current();
  ASSERT_NE(system, nullptr);
  const Engine::InstancedMeshRenderer* core = system->PartRenderer(Game::Bullets::kPlayerVulcan, 0);
  const Engine::InstancedMeshRenderer* glow = system->PartRenderer(Game::Bullets::kPlayerVulcan, 1);
  ASSERT_TRUE(core && glow);
  // The user's bullet is drawn from two parts, so index 2 has no renderer and gives null.
  EXPECT_EQ(system->PartRenderer(Game::Bullets::kPlayerVulcan, 2), nullptr);
  const Engine::InstancedMeshRenderer* orb = system->PartRenderer(Game::Bullets::kEnemyVulcan, 0);
  ASSERT_NE(orb, nullptr);

  // The instance lists are filled during a step, so they are read only after one has run.
  StepFixed();
  ASSERT_EQ(core->mInstances.size(), 3u);
  ASSERT_EQ(glow->mInstances.size(), 3u);
  // The enemy bullet's renderer exists even when none is flying, but it must have nothing to draw.
  EXPECT_TRUE(orb->mInstances.empty());
  for (const Game::ProjectileId id : shots) {
    const Game::Projectile* p = Game::Projectiles::Find(id);
    ASSERT_NE(p, nullptr);
    // The core trails 2.5 units behind the head, the glow 3.
    for (const auto& [renderer, behind] : {std::pair{core, 2.5f}, std::pair{glow, 3.0f}}) {
      const Vector3 at = p->position - (p->rotation * Vector3::Forward()) * behind;
      // Looks for exactly one matrix with this place and direction. The order of the instances is
      // not assumed, and a doubled or wrongly turned copy fails as well.
      EXPECT_EQ(std::count_if(renderer->mInstances.begin(), renderer->mInstances.end(),
                              [&](const Engine::Matrix4x4& m) {
                                return (m.GetPosition() - at).Magnitude() < 1e-3f &&
                                       (m.MultiplyVector(Vector3::Forward()) -
                                        p->rotation * Vector3::Forward())
                                               .Magnitude() < 1e-4f;
                              }),
                1);
    }
  }
  ASSERT_TRUE(StepUntil([&] { return !IsFlying(shots[0]); }, 30, ShipFixture::kDt));
  // One more step, so that the lists are rebuilt without the bullet that was stopped.
  StepFixed();
  EXPECT_EQ(core->mInstances.size(), 2u) << "the one the wall stopped is drawn no more";
}

// ---- Beam -------------------------------------------------------------------------------------

TEST_F(BulletTest, BeamGrowsWithItsOwnerUpToItsRangeAndEnds) {
  Game::Base* turret = MakeCombatant(kEnemy, {0.0f, 30.0f, 0.0f}, 10.0f);
  // Fire returns a general bullet; the cast yields null if the prefab does not build a beam, which
  // the assertion catches.
  auto* bullet = dynamic_cast<Game::BulletLaser*>(
      Fire(Game::Bullets::kEnemyLaser, turret, {0.0f, 30.0f, 0.0f}, Vector3::Right()));
  ASSERT_NE(bullet, nullptr);
  const float speed = bullet->mSpeed.Value();
  const float range = bullet->mRange.Value();
  StepSeconds(0.4, ShipFixture::kDt);
  // The beam starts 1 unit long and grows at its speed, so after 0.4 s it is 1 + speed * 0.4, give
  // or take one frame.
  EXPECT_NEAR(bullet->Length(), 1.0f + speed * 0.4f, speed * kFrameSec);

  // Moves only the owner; the beam has to follow from y 30 to y 40 during the next step.
  turret->GetTransform()->SetPosition({0.0f, 40.0f, 0.0f});
  StepFixed();
  EXPECT_NEAR(bullet->GetTransform()->Position().y, 40.0f, 1e-3f) << "it moves with its owner";

  // Enough time to grow the full range from nothing, on top of the 0.4 s already passed, so the
  // length has to have stopped exactly at the range.
  StepSeconds(range / speed, ShipFixture::kDt);
  EXPECT_FLOAT_EQ(bullet->Length(), range);
  EXPECT_TRUE(bullet->IsFlying());
  // A whole lifetime more, on top of what has passed, so the beam must be over whatever part was
  // already used.
  StepSeconds(bullet->mTime, ShipFixture::kDt);
  EXPECT_FALSE(bullet->IsFlying()) << "its lifetime ended";
}

TEST_F(BulletTest, BeamHitsTheShipWhereItReaches) {
  mShip->GetTransform()->SetPosition({0.0f, 0.0f, 120.0f});
  Game::Base* turret = MakeCombatant(kEnemy, {0.0f, 0.0f, -20.0f}, 10.0f);
  StepFixed();
  const float hp = mShip->Hp();
  auto* bullet = dynamic_cast<Game::BulletLaser*>(
      Fire(Game::Bullets::kEnemyLaser, turret, {0.0f, 0.0f, -20.0f}));
  ASSERT_NE(bullet, nullptr);
  // The ship is about 140 units from the muzzle. After 0.2 s the beam is still short of it, and
  // after 0.7 s in total it has reached it.
  StepSeconds(0.2, ShipFixture::kDt);
  EXPECT_FLOAT_EQ(mShip->Hp(), hp) << "not long enough yet";
  StepSeconds(0.5, ShipFixture::kDt);
  EXPECT_LT(mShip->Hp(), hp);
  // Unlike a beam that meets nothing, one that hits ends at once and does not wait for its
  // lifetime.
  EXPECT_FALSE(bullet->IsFlying());
  Engine::Transform* effect = FirstEffect(kPlayerHit);
  ASSERT_NE(effect, nullptr);
  EXPECT_NEAR(effect->Position().z, 120.0f, 3.0f);
}

// ---- Homing missile ---------------------------------------------------------------------------

TEST_F(BulletTest, MissileGoesOnToTheLastKnownPositionWhenItsTargetIsGone) {
  auto* mark = GameObject::Create("Mark");
  mark->GetTransform()->SetPosition({0.0f, 0.0f, 100.0f});
  auto* missile =
      dynamic_cast<Game::BulletHoming*>(mShip->mHomingShooter->OnShot(mark->GetTransform()));
  ASSERT_NE(missile, nullptr);
  ASSERT_TRUE(missile->mModelActive);
  EXPECT_TRUE(missile->mModelActive->ActiveSelf());

  StepSeconds(0.1, ShipFixture::kDt);
  // Differs from the position at launch, so arriving here shows that the missile kept tracking and
  // did not just fly to the first point.
  const Vector3 last{20.0f, 5.0f, 110.0f};
  mark->GetTransform()->SetPosition(last);
  // The missile must see the new position before the target is destroyed; without this step the
  // last known point would be the old one.
  StepFixed();
  Engine::Destroy(mark);
  StepFixed();

  ASSERT_TRUE(StepUntil([missile] { return missile->IsReleased(); }, 100, ShipFixture::kDt));
  // The stored target has to be exactly the last position, not the origin or some default left by
  // the destroyed transform.
  EXPECT_TRUE(missile->TargetPos() == last);
  // The missile moves in steps, so it may stop up to one step short of the point; the extra unit
  // is tolerance.
  EXPECT_LT((missile->GetTransform()->Position() - last).Magnitude(),
            missile->mSpeed.Value() * kFrameSec + 1.0f)
      << "it arrived there";
  // Release happens in two stages: the model disappears immediately, while the object stays active
  // for a delay so that the trail can fade.
  EXPECT_FALSE(missile->mModelActive->ActiveSelf()) << "hidden at once";
  EXPECT_TRUE(missile->GetGameObject()->ActiveSelf()) << "its trail fades first";

  auto pool = PoolOf(Game::Bullets::kPlayerHoming);
  // The delay is in milliseconds and converted to seconds here, with 0.1 s on top so that the
  // return to the pool has happened.
  StepSeconds(Game::BulletHoming::kReleaseDelayMs / 1000.0 + 0.1, ShipFixture::kDt);
  EXPECT_FALSE(missile->GetGameObject()->ActiveSelf());
  EXPECT_EQ(pool->CountInactive(), 1);
}

TEST_F(BulletTest, MissileReleasedByAHitAndByItsArrivalReturnsOnce) {
  // 100 hit points let the enemy survive, so the damage can be read afterwards and shows whether
  // the missile hit once or twice.
  Game::Base* enemy = MakeCombatant(kEnemy, {0.0f, 0.0f, 100.0f}, 100.0f);
  StepFixed();
  auto* missile =
      dynamic_cast<Game::BulletHoming*>(mShip->mHomingShooter->OnShot(enemy->GetTransform()));
  ASSERT_NE(missile, nullptr);
  const float atk = missile->mAtk.Value();

  // The hit happens where the missile was heading, so impact and arrival can both ask for its
  // release around the same time.
  ASSERT_TRUE(StepUntil([missile] { return missile->IsReleased(); }, 100, ShipFixture::kDt));
  EXPECT_FLOAT_EQ(enemy->Hp(), 100.0f - atk) << "one hit";
  EXPECT_EQ(ActiveEffects(kEnemyHit), 1);

  auto pool = PoolOf(Game::Bullets::kPlayerHoming);
  // Waits beyond the delay, so that a second, later return would have shown up in the count too.
  StepSeconds(Game::BulletHoming::kReleaseDelayMs / 1000.0 + 0.2, ShipFixture::kDt);
  EXPECT_EQ(pool->CountInactive(), 1);
  // Takes two in a row: the first must be the returned missile and the second another object. A
  // missile returned twice would be handed out twice and shared by two shots.
  Game::BulletBase* first = Game::BulletBase::Take(Game::Bullets::kPlayerHoming, nullptr);
  Game::BulletBase* second = Game::BulletBase::Take(Game::Bullets::kPlayerHoming, nullptr);
  EXPECT_EQ(first, missile);
  EXPECT_NE(second, missile) << "handed out once";
}

// ---- Enemy homing bullet ----------------------------------------------------------------------

TEST_F(BulletTest, EnemyHomingBulletChasesTheNearestShipOfTheUsersSide) {
  // The bullet picks its target from the ship list, so the list has to be filled before the shot.
  mGame->Retry();  // the ship list: the user's ship
  mShip->GetTransform()->SetPosition({0.0f, 0.0f, 150.0f});
  Game::Base* turret = MakeCombatant(kEnemy, {60.0f, 0.0f, 150.0f}, 10.0f);
  StepFixed();
  const float hp = mShip->Hp();
  auto* bullet = dynamic_cast<Game::BulletHomingEnemy*>(
      Fire(Game::Bullets::kEnemyHoming, turret, {60.0f, 0.0f, 150.0f}, {-1.0f, 0.0f, 0.5f}));
  ASSERT_NE(bullet, nullptr);
  EXPECT_TRUE(bullet->Target() == mShip);
  EXPECT_TRUE(bullet->IsTargetPlayer());
  ASSERT_TRUE(StepUntil([bullet] { return !bullet->IsFlying(); }, 600, ShipFixture::kDt));
  EXPECT_FLOAT_EQ(mShip->Hp(), hp - bullet->mAtk.Value()) << "it turned and caught the ship";
}

// The parameter tells whether the bullet is aimed at the user's ship (true) or at an ally (false).
class EnemyHomingOffScreenTest : public BulletTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EnemyHomingOffScreenTest, OnlyOneAimedAtTheUsersShipIsRemovedOffScreen) {
  const bool at_user = GetParam();
  mGame->Retry();
  // Both possible targets stand far away at z 800, so the bullet cannot reach one before it leaves
  // the screen.
  mShip->GetTransform()->SetPosition({0.0f, 0.0f, 800.0f});
  Game::Base* ally = MakeCombatant(kAlly, {0.0f, 0.0f, 800.0f}, 10.0f);
  Game::Base* turret = MakeCombatant(kEnemy, {0.0f, 0.0f, 60.0f}, 10.0f);
  StepFixed();
  auto* bullet = dynamic_cast<Game::BulletHomingEnemy*>(
      Fire(Game::Bullets::kEnemyHoming, turret, {0.0f, 0.0f, 60.0f}, Vector3::Right()));
  ASSERT_NE(bullet, nullptr);
  // Zero turning at both ends of the range means zero at any level. The level is set again because
  // the parameter has just been replaced.
  bullet->mTorque = Game::Param::MakeLinear(0.0f, 0.0f);  // flies straight off the screen
  bullet->mTorque.SetLevel(1);
  // The default target is the user's ship; only the ally case needs another one.
  if (!at_user) {
    bullet->SetTarget(ally);
  }
  EXPECT_EQ(bullet->IsTargetPlayer(), at_user);

  StepSeconds(0.2, ShipFixture::kDt);
  // Only a bullet that has been on screen can leave it, so the test makes sure it was seen.
  ASSERT_TRUE(bullet->mOnVisible->IsVisible()) << "seen first";
  // Stops on either event, since the bullet aimed at the ship may already be removed before it
  // gets to x 200.
  ASSERT_TRUE(StepUntil(
      [bullet] { return bullet->GetTransform()->Position().x > 200.0f || !bullet->IsFlying(); },
      600, ShipFixture::kDt));
  // Leaves time for the tracker to report the loss of sight and for the bullet to react to it.
  StepSeconds(0.5, ShipFixture::kDt);
  EXPECT_FALSE(bullet->mOnVisible->IsVisible());
  // The one aimed at the ally flies on unseen, the one aimed at the user's ship is gone.
  EXPECT_EQ(bullet->IsFlying(), !at_user);
}

INSTANTIATE_TEST_SUITE_P(Targets, EnemyHomingOffScreenTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "UsersShip" : "Ally");
                         });

TEST_F(BulletTest, UsersBulletShootsDownAnEnemyHomingBullet) {
  Game::Base* turret = MakeCombatant(kEnemy, {0.0f, 0.0f, 300.0f}, 10.0f);
  StepFixed();
  auto* homing = dynamic_cast<Game::BulletHomingEnemy*>(
      Fire(Game::Bullets::kEnemyHoming, turret, {0.0f, 0.0f, 60.0f}, Vector3::Back()));
  ASSERT_NE(homing, nullptr);
  const Game::ProjectileId vulcan =
      FireStraight(Game::Bullets::kPlayerVulcan, mShip, {0.0f, 0.0f, 10.0f});
  ASSERT_TRUE(IsFlying(vulcan));
  ASSERT_TRUE(StepUntil([homing] { return !homing->IsFlying(); }, 30, ShipFixture::kDt));
  // The user's bullet keeps its id and flies on, in contrast to a hit on a ship or on terrain,
  // which uses it up.
  EXPECT_TRUE(IsFlying(vulcan)) << "the user's bullet is not spent on it";
  Engine::Transform* effect = FirstEffect(kEnemyHit);
  ASSERT_NE(effect, nullptr);
  EXPECT_FLOAT_EQ(effect->LocalScale().x, 4.0f);
}

}  // namespace
