#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/particle_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "ui/u3d/release_pool_on_particle_end.h"
#include "weapon_fixture.h"
#include "weapons/bullet_icon.h"
#include "weapons/efx.h"

namespace {

using Engine::GameObject;
using Engine::Vector3;
using Testing::ShipFixture;

// ---- The user's homing stock row -------------------------------------------------------------

class BulletIconTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    auto* slot = GameObject::Create<Engine::RectTransform>("Slot");
    mIcon = Game::BulletIcon::Build(slot->GetTransform());
    ASSERT_NE(mIcon, nullptr);
    Step();
  }

  int ShownIcons() const {
    int shown = 0;
    for (const auto& image : mIcon->mBullets) {
      shown += image && image->GetGameObject()->ActiveSelf() ? 1 : 0;
    }
    return shown;
  }
  bool IsLoaded(int i) const { return mIcon->mBullets[i]->mColor == mIcon->mColors[1]; }

  // Frames until the stock changes; the time it changed.
  float StepUntilChange() {
    const int before = mIcon->BulletNum();
    StepUntil([this, before] { return mIcon->BulletNum() != before; }, 2000);
    return Engine::Time::time();
  }

  Game::BulletIcon* mIcon = nullptr;
};

TEST_F(BulletIconTest, SetupFillsTheStockOfTheLevel) {
  struct Case {
    int level;
    int stock;
  };
  for (const Case c : {Case{1, 3}, Case{10, 8}, Case{5, 5}}) {
    mIcon->Setup(c.level);
    EXPECT_EQ(mIcon->BulletNum(), c.stock) << c.level;
    EXPECT_EQ(ShownIcons(), c.stock) << c.level;
    for (int i = 0; i < c.stock; ++i) {
      EXPECT_TRUE(IsLoaded(i)) << i;
    }
  }
}

TEST_F(BulletIconTest, TablesByLevelLeaveTheRowAlone) {
  mIcon->Setup(1);
  EXPECT_EQ(mIcon->GetBulletMaxByLevel(10), 8);
  EXPECT_FLOAT_EQ(mIcon->GetChargeTimeByLevel(10), 1.5f);
  EXPECT_FLOAT_EQ(mIcon->GetChargeTimeByLevel(1), 4.0f);
  EXPECT_EQ(mIcon->BulletNum(), 3);
  EXPECT_EQ(ShownIcons(), 3);
}

TEST_F(BulletIconTest, ShootSpendsUntilEmpty) {
  mIcon->Setup(1);
  for (int left = 2; left >= 0; --left) {
    EXPECT_TRUE(mIcon->Shoot());
    EXPECT_EQ(mIcon->BulletNum(), left);
    EXPECT_FALSE(IsLoaded(left)) << "the spent slot greys out";
  }
  EXPECT_FALSE(mIcon->Shoot());
  EXPECT_EQ(mIcon->BulletNum(), 0);
}

TEST_F(BulletIconTest, RefillsOnePerChargeTimeFromTheLastShotOrRefill) {
  mIcon->Setup(1);  // 3 missiles, 4 s each
  const float charge = 4.0f;
  ASSERT_TRUE(mIcon->Shoot());
  StepSeconds(2.0);
  ASSERT_TRUE(mIcon->Shoot());
  const float last_shot = Engine::Time::time();
  ASSERT_EQ(mIcon->BulletNum(), 1);

  const float first = StepUntilChange();
  EXPECT_EQ(mIcon->BulletNum(), 2);
  EXPECT_GT(first, last_shot + charge) << "the second shot restarted the recharge";
  EXPECT_LE(first, last_shot + charge + 2.0f * static_cast<float>(kFrame));
  EXPECT_TRUE(IsLoaded(1));
  EXPECT_FALSE(IsLoaded(2));

  const float second = StepUntilChange();
  EXPECT_EQ(mIcon->BulletNum(), 3);
  EXPECT_GT(second, first + charge);
  EXPECT_LE(second, first + charge + 2.0f * static_cast<float>(kFrame));

  StepSeconds(10.0);
  EXPECT_EQ(mIcon->BulletNum(), 3) << "full";
}

TEST(BulletIconTables, MatchTheStockAsset) {
  Game::Param bullet_max;
  Game::Param charge_time;
  Game::BulletIcon::LoadTables(bullet_max, charge_time);
  EXPECT_FLOAT_EQ(bullet_max.GetValue(1), 3.0f);
  EXPECT_FLOAT_EQ(bullet_max.GetValue(10), 8.0f);
  EXPECT_FLOAT_EQ(charge_time.GetValue(1), 4.0f);
  EXPECT_FLOAT_EQ(charge_time.GetValue(10), 1.5f);
}

// ---- Effects ----------------------------------------------------------------------------------

class EfxTest : public Testing::WeaponFixture {};

TEST_F(EfxTest, TargetFireBurnsForAWhileThenReturnsToItsPool) {
  MakeMission(false);
  GameObject* fire = App::U3D::ReleasePoolOnParticleEnd::Spawn(
      "efx_target_fire", mGame->MapRoot(), {0.0f, 0.0f, 40.0f}, Engine::Quaternion::Identity());
  ASSERT_NE(fire, nullptr);
  StepSeconds(3.0, ShipFixture::kDt);
  EXPECT_TRUE(fire->ActiveSelf());
  int particles = 0;
  for (auto* system : fire->GetComponentsInChildren<Engine::ParticleSystem>()) {
    particles += system->ParticleCount();
  }
  EXPECT_GT(particles, 10) << "flames and smoke";
  ASSERT_TRUE(StepUntil([fire] { return !fire->ActiveSelf(); }, 600, ShipFixture::kDt))
      << "it ends";
  EXPECT_EQ(PoolOf("efx_target_fire")->CountInactive(), 1);
}

TEST_F(EfxTest, SmokeFollowsTheDistanceScrapedAlongTheGround) {
  MakeMission(false);
  MakeWall({0.0f, 0.0f, 0.0f}, {200.0f, 2.0f, 200.0f});
  auto* go = GameObject::Create("Smoke");
  go->GetTransform()->SetPosition({0.0f, 20.0f, 0.0f});
  go->AddComponent<Engine::Rigidbody>()->SetIsKinematic(true);
  auto* sphere = go->AddComponent<Engine::SphereCollider>();
  sphere->SetRadius(1.5f);
  sphere->SetIsTrigger(true);
  auto* particle = go->AddComponent<Engine::ParticleSystem>();
  particle->mRateOverTime = 0.0f;
  auto* smoke = go->AddComponent<Game::EfxSmoke>();
  smoke->mEmissionRate = 100.0f;
  StepFixed();

  go->GetTransform()->SetPosition({0.0f, 0.0f, 0.0f});
  StepFixed();
  for (int i = 1; i <= 5; ++i) {
    go->GetTransform()->SetPosition({0.5f * static_cast<float>(i), 0.0f, 0.0f});
    StepFixed();
    EXPECT_NEAR(particle->mRateOverTime, 50.0f, 0.01f) << "0.5 units per step";
  }
  go->GetTransform()->SetPosition({2.5f, 0.0f, 0.0f});
  StepFixed();
  EXPECT_NEAR(particle->mRateOverTime, 0.0f, 0.01f) << "resting";
  go->GetTransform()->SetPosition({2.5f, 20.0f, 0.0f});
  StepFixed(2);
  EXPECT_FLOAT_EQ(particle->mRateOverTime, 0.0f) << "off the ground";
}

TEST_F(EfxTest, SpeedFollowsTheScaleWhenTheEffectTurnsActive) {
  auto* go = GameObject::Create("Blast");
  go->SetActive(false);
  auto* particle = go->AddComponent<Engine::ParticleSystem>();
  auto* speed = go->AddComponent<Game::EfxSpeedByScale>();
  speed->mSpeedRate = 2.0f;
  for (float scale : {4.0f, 0.5f, 1.0f}) {
    go->SetActive(false);
    go->SetActive(true);
    go->GetTransform()->SetLocalScale(Vector3::One() * scale);  // placed right after, as pools do
    Step();
    EXPECT_FLOAT_EQ(particle->mSimulationSpeed, 2.0f / scale) << scale;
  }
}

}  // namespace
