/*
 * Rolls a ship with an enemy in front of it and checks which missiles leave, how far the stock
 * drops and which enemies are listed as locked. A launcher attached to the ship reports its shots
 * through a callback into a list that the tests read after a few fixed steps. The ship gets its
 * launcher before it is set up, and the scene is stepped once before a roll begins. Walls, an
 * empty stock, a stage camera that is not controllable and a recharging ally vary that scene.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/time.h"
#include "weapon_fixture.h"
#include "weapons/weapon_templates.h"

namespace {

using Engine::GameObject;
using Engine::Vector3;
using Game::Layer::kAlly;
using Game::Layer::kEnemy;
using Testing::Body;
using Testing::ShipFixture;

class LockonTest : public Testing::WeaponFixture {
 protected:
  // A launcher for `ship`, reporting its missiles.
  void AddLauncher(Game::PlayerBase* ship) {
    auto* go = GameObject::Create("Homing", ship->GetTransform());
    go->SetLayer(ship->GetGameObject()->Layer());
    auto* launcher = go->AddComponent<Game::ShooterHoming>();
    launcher->mBase = ship;
    launcher->mBulletPrefab = Game::Bullets::kPlayerHoming;
    launcher->onShot = [this](const Game::FiredShot& shot) { mMissiles.push_back(shot.bullet); };
    ship->mHomingShooter = launcher;
  }

  // The user's ship at the origin, holding still (no thrust), with a full stock of 3 that does
  // not recharge during the test.
  Testing::TestPlayer* ArmedShip() {
    Testing::TestPlayer* ship = MakeShip();
    ship->mSpeed = 0.0f;
    AddLauncher(ship);
    ship->Setup(nullptr, 1, 1, 1);
    // Set after Setup, so nothing Setup stores here can replace it.
    ship->mAllyBulletChargeNextTime = 1.0e9f;
    return ship;
  }

  Game::EnemyBase* MakeEnemy(Vector3 pos) {
    auto* enemy = MakeCombatant<Game::EnemyBase>(kEnemy, pos, 50.0f, Body::Kinematic);
    // The missile's target is compared with the enemy's own position, so the lock-on point is the
    // enemy's own transform.
    enemy->mLockonPos = enemy->GetTransform();
    return enemy;
  }

  // In firing order. The pointers are not owned here, so read a missile right after its launch.
  std::vector<Game::BulletBase*> mMissiles;
};

TEST_F(LockonTest, EachEnemyIsLockedOncePerRoll) {
  MakeMission(false);
  Testing::TestPlayer* ship = ArmedShip();
  Game::EnemyBase* enemy = MakeEnemy({0.0f, 0.0f, 60.0f});
  StepFixed();
  EXPECT_TRUE(mMissiles.empty()) << "no lock-on outside a roll";

  ship->StartRolling(1);
  StepFixed(3);
  ASSERT_EQ(mMissiles.size(), 1u);
  auto* missile = dynamic_cast<Game::BulletHoming*>(mMissiles.front());
  ASSERT_NE(missile, nullptr);
  EXPECT_TRUE(missile->TargetPos() == enemy->GetTransform()->Position());
  EXPECT_EQ(ship->HomingStock(), 2);

  // Out of the volume and back in during the same roll.
  enemy->GetTransform()->SetPosition({0.0f, 0.0f, -300.0f});
  StepFixed(2);
  enemy->GetTransform()->SetPosition({0.0f, 0.0f, 60.0f});
  StepFixed(2);
  EXPECT_EQ(mMissiles.size(), 1u);
  EXPECT_EQ(ship->mLockedEnemies.size(), 1u);

  // The first roll has to be over, so that the next StartRolling begins a new one.
  ASSERT_TRUE(StepUntil([ship] { return !ship->IsRolling(); }, 80, ShipFixture::kDt));
  ship->StartRolling(-1);
  StepFixed(3);
  EXPECT_EQ(mMissiles.size(), 2u) << "a new roll locks it again";
  // 3 in stock, less one for each of the two rolls.
  EXPECT_EQ(ship->HomingStock(), 1);
}

struct SightCase {
  const char* name;
  float wall_at;  // share of the way from the ship to the enemy; 0: no wall
  bool locked;
};

class LockonSightTest : public LockonTest, public ::testing::WithParamInterface<SightCase> {};

TEST_P(LockonSightTest, TerrainCloserThanFourFifthsHidesTheEnemy) {
  MakeMission(false);
  Testing::TestPlayer* ship = ArmedShip();
  MakeEnemy({0.0f, 0.0f, 60.0f});
  if (GetParam().wall_at > 0.0f) {
    // The enemy is 60 ahead, so four fifths is z = 48: walls at 30 and 42 hide it, while one at 57
    // does not.
    MakeWall({0.0f, 0.0f, 60.0f * GetParam().wall_at}, {40.0f, 40.0f, 2.0f});
  }
  StepFixed();
  ship->StartRolling(1);
  StepFixed(3);
  EXPECT_EQ(mMissiles.size(), GetParam().locked ? 1u : 0u);
  EXPECT_EQ(ship->mLockedEnemies.size(), GetParam().locked ? 1u : 0u);
  EXPECT_EQ(ship->HomingStock(), GetParam().locked ? 2 : 3);
  // A dot product above 0.99 means within about 8 degrees of straight ahead.
  EXPECT_GT(Vector3::Dot(ship->mHomingRay.direction, Vector3::Forward()), 0.99f)
      << "the ray of the test is kept";
}

INSTANTIATE_TEST_SUITE_P(Walls, LockonSightTest,
                         ::testing::Values(SightCase{"NoWall", 0.0f, true},
                                           SightCase{"WallHalfway", 0.5f, false},
                                           SightCase{"WallAtSevenTenths", 0.7f, false},
                                           SightCase{"WallRightBeforeTheEnemy", 0.95f, true}),
                         [](const ::testing::TestParamInfo<SightCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(LockonTest, EmptyStockLocksNothing) {
  MakeMission(false);
  Testing::TestPlayer* ship = ArmedShip();
  // ArmedShip filled the stock and put its recharge far off, so it stays at 0 throughout.
  ship->mAllyBulletNum = 0;
  MakeEnemy({0.0f, 0.0f, 60.0f});
  StepFixed();
  ship->StartRolling(1);
  StepFixed(5);
  EXPECT_TRUE(mMissiles.empty());
  EXPECT_TRUE(ship->mLockedEnemies.empty());
  EXPECT_EQ(ship->HomingStock(), 0);
}

TEST_F(LockonTest, MissileIsSpentEvenWhenTheLauncherRefuses) {
  MakeMission(false, true);  // a stage camera that never reaches its chase
  ASSERT_FALSE(mStageMng->Camera()->IsControlable());
  Testing::TestPlayer* ship = ArmedShip();
  MakeEnemy({0.0f, 0.0f, 60.0f});
  StepFixed();
  ship->StartRolling(1);
  StepFixed(3);
  EXPECT_TRUE(mMissiles.empty());
  // The enemy counts as locked and the stock goes from 3 to 2 although no missile left.
  EXPECT_EQ(ship->mLockedEnemies.size(), 1u);
  EXPECT_EQ(ship->HomingStock(), 2);
}

TEST_F(LockonTest, AllyStockRechargesOnItsOwnClock) {
  MakeMission(false);
  auto* ally = MakeCombatant<Game::PlayerBase>(kAlly, {}, 5.0f, Body::Kinematic);
  auto* lockon = GameObject::Create("Lockon", ally->GetTransform());
  lockon->SetLayer(Game::Layer::kTrigger);
  auto* box = lockon->AddComponent<Engine::BoxCollider>();
  box->SetIsTrigger(true);
  box->SetSize({40.0f, 30.0f, 130.0f});
  // Spans z = 5 to 135 ahead of the ally, so the enemy at 60 lies inside.
  box->SetCenter({0.0f, 0.0f, 70.0f});
  ally->mHomingCollider = lockon->GetTransform();
  AddLauncher(ally);
  ally->Setup(1, 1, 1);
  ASSERT_EQ(ally->mAllyBulletMax, 3);
  ASSERT_FLOAT_EQ(ally->mAllyBulletChargeTime, 4.0f);
  EXPECT_FALSE(lockon->ActiveSelf());

  // Due in 1 second, well before a full charge of 4, so a shot that restarted the clock would miss
  // the window checked below.
  const float due = Engine::Time::time() + 1.0f;
  ally->mAllyBulletChargeNextTime = due;
  MakeEnemy({0.0f, 0.0f, 60.0f});
  StepFixed();
  ally->StartRolling(1);
  StepFixed(3);
  ASSERT_EQ(mMissiles.size(), 1u);
  EXPECT_EQ(ally->HomingStock(), 2);

  // The shot did not restart the recharge: one missile comes back at the old time.
  ASSERT_TRUE(StepUntil([ally] { return ally->mAllyBulletNum == 3; }, 200, ShipFixture::kDt));
  EXPECT_GT(Engine::Time::time(), due);
  EXPECT_LE(Engine::Time::time(), due + 2.0f * kFrameSec);
  // Longer than one charge of 4 seconds, so a further missile would have had time to arrive.
  StepSeconds(5.0, ShipFixture::kDt);
  EXPECT_EQ(ally->mAllyBulletNum, 3) << "never above the capacity";
}

}  // namespace
