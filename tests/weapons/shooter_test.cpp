/*
 * Fires guns through simulated time and checks when they shoot, when they hold fire and what their
 * bullets carry. Arm sets up the mission and an enemy turret, MakeGun hangs a gun with fixed
 * timings on an owner, and a callback notes the time of each shot under the gun that fired it.
 * Tests step the clock and then compare those times with the timings, allowing a frame of delay
 * because shots fall on steps. The last test uses the user's ship and its own guns instead of the
 * turret.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/core/time.h"
#include "ships/ship_tuning.h"
#include "weapon_fixture.h"

namespace {

using Engine::GameObject;
using Engine::Vector3;
using Game::Param;

constexpr float kEps = 1e-4f;

// Seconds, in the order the tests' four-number lists rely on, so reordering the fields would
// silently change what those tests set.
struct Timing {
  float interval = 0.1f;
  float shoot = 0.0f;
  float reload = 0.0f;
  float first = 0.0f;
};

Param Const(float v) {
  return Param::MakeLinear(v, v);
}

class GunTest : public Testing::WeaponFixture {
 protected:
  // The mission with the user's ship, and an enemy turret in view ahead of it.
  void Arm(bool with_camera = false) {
    MakeMission(true, with_camera);
    mOwner = MakeCombatant(Game::Layer::kEnemy, {0.0f, 0.0f, 60.0f}, 10.0f);
  }

  Game::Shooter* MakeGun(const Timing& t, Game::Shooter* parent = nullptr,
                         Game::Base* owner = nullptr) {
    // Without an owner the gun goes on the turret from Arm, so Arm has to run first.
    owner = owner ? owner : mOwner;
    auto* go = GameObject::Create("Gun", owner->GetTransform());
    go->SetLayer(owner->GetGameObject()->Layer());
    auto* gun = go->AddComponent<Game::Shooter>();
    gun->mBase = owner;
    gun->mBulletPrefab = "Bullet/EnemyVulcan";
    gun->mInterval = Const(t.interval);
    gun->mShootTerm = Const(t.shoot);
    gun->mReloadTerm = Const(t.reload);
    gun->mFirstDelay = Const(t.first);
    // Keeps the view out of the timing tests; those about it switch this off again.
    gun->mIsShootOutside = true;
    gun->mParent = parent;
    gun->onShot = [this, gun](const Game::FiredShot& shot) {
      EXPECT_TRUE(Game::Projectiles::Find(shot.projectile)) << "a straight bullet in flight";
      mShots[gun].push_back(Engine::Time::time());
    };
    gun->Setup(1);
    return gun;
  }

  // A gun that has not fired gets an empty list. References stay valid while other guns are added,
  // since map entries do not move.
  const std::vector<float>& Shots(Game::Shooter* gun) { return mShots[gun]; }

  Game::Base* mOwner = nullptr;
  std::map<Game::Shooter*, std::vector<float>> mShots;
};

TEST_F(GunTest, NoPositiveIntervalMeansNoShots) {
  Arm();
  std::vector<Game::Shooter*> guns;
  for (float interval : {0.0f, -0.1f}) {
    guns.push_back(MakeGun({interval, 0.0f, 0.0f, 0.0f}));
  }
  StepSeconds(2.0, Testing::ShipFixture::kDt);
  for (Game::Shooter* gun : guns) {
    EXPECT_TRUE(Shots(gun).empty()) << gun->mInterval.Value();
  }
}

TEST_F(GunTest, WithoutBurstItFiresContinuouslyAtItsInterval) {
  Arm();
  std::vector<Game::Shooter*> guns;
  for (float shoot : {0.0f, -1.0f}) {
    // The pause of 0.3 must play no part: without a burst there is nothing to pause after.
    guns.push_back(MakeGun({0.1f, shoot, 0.3f, 0.0f}));
  }
  StepSeconds(2.0, Testing::ShipFixture::kDt);
  for (Game::Shooter* gun : guns) {
    const std::vector<float>& shots = Shots(gun);
    // 2 seconds at 0.1 give about 20 shots; the floor of 16 leaves room for shots that wait for
    // the next frame.
    ASSERT_GE(shots.size(), 16u) << gun->mShootTerm.Value();
    EXPECT_LE(shots.size(), 20u);
    for (size_t i = 1; i < shots.size(); ++i) {
      const float gap = shots[i] - shots[i - 1];
      EXPECT_GE(gap, 0.1f - kEps);
      EXPECT_LE(gap, 0.1f + kFrameSec + kEps);
    }
    EXPECT_FALSE(gun->IsReload());
  }
}

TEST_F(GunTest, BurstsAlternateWithPauses) {
  Arm();
  Game::Shooter* gun = MakeGun({0.05f, 0.4f, 0.6f, 0.0f});
  // A cycle is 0.4 + 0.6 = 1 second, so bursts begin near 0, 1 and 2, and 2.7 ends before a
  // fourth.
  StepSeconds(2.7, Testing::ShipFixture::kDt);

  // Split the shots where the gap is longer than anything inside a burst.
  std::vector<std::vector<float>> bursts;
  for (float t : Shots(gun)) {
    if (bursts.empty() || t - bursts.back().back() > 0.3f) {
      bursts.push_back({});
    }
    bursts.back().push_back(t);
  }
  ASSERT_EQ(bursts.size(), 3u);
  for (size_t b = 0; b < bursts.size(); ++b) {
    const std::vector<float>& burst = bursts[b];
    // 0.4 / 0.05 gives about 8 shots, fewer when intervals are stretched to whole frames.
    EXPECT_GE(burst.size(), 6u);
    EXPECT_LE(burst.back() - burst.front(), 0.4f + kFrameSec + kEps);
    for (size_t i = 1; i < burst.size(); ++i) {
      EXPECT_LE(burst[i] - burst[i - 1], 0.05f + kFrameSec + kEps);
    }
    if (b > 0) {
      const float pause = burst.front() - bursts[b - 1].back();
      EXPECT_GE(pause, 0.6f - kEps);
      // The pause is measured from the last shot, which can come up to one interval of 0.05 before
      // the burst ends.
      EXPECT_LE(pause, 0.6f + 0.05f + 3.0f * kFrameSec);
    }
  }
}

TEST_F(GunTest, FirstShotWaitsForTheFirstDelay) {
  Arm();
  // Moves the clock off its start, so a delay counted from time 0 instead of from Setup would show
  // as an early shot.
  StepSeconds(0.5, Testing::ShipFixture::kDt);
  const float armed = Engine::Time::time();
  Game::Shooter* gun = MakeGun({0.1f, 0.0f, 0.0f, 0.5f});
  StepSeconds(1.0, Testing::ShipFixture::kDt);
  ASSERT_FALSE(Shots(gun).empty());
  EXPECT_GE(Shots(gun).front(), armed + 0.5f);
  EXPECT_LE(Shots(gun).front(), armed + 0.5f + kFrameSec + kEps);
}

TEST_F(GunTest, ChildFollowsItsParentShiftedByItsFirstDelay) {
  Arm();
  Game::Shooter* parent = MakeGun({0.2f, 0.0f, 0.0f, 0.0f});
  // Its own interval plays no part while it follows.
  Game::Shooter* child = MakeGun({0.13f, 0.0f, 0.0f, 0.06f}, parent);
  StepSeconds(2.0, Testing::ShipFixture::kDt);

  const std::vector<float>& p = Shots(parent);
  const std::vector<float>& c = Shots(child);
  ASSERT_GE(c.size(), 8u);
  // The child may have one shot still pending. The sizes are unsigned, so a child with more shots
  // than its parent wraps to a huge number and fails too.
  EXPECT_LE(p.size() - c.size(), 1u);
  for (float t : c) {
    bool follows = false;
    for (float s : p) {
      const float lag = t - s;
      follows = follows || (lag >= 0.06f - kEps && lag <= 0.06f + kFrameSec + kEps);
    }
    EXPECT_TRUE(follows) << "child shot at " << t;
  }
}

TEST_F(GunTest, ReactivatedGunRearmsItsTimers) {
  Arm();
  Game::Shooter* gun = MakeGun({0.1f, 0.0f, 0.0f, 0.3f});
  StepSeconds(1.0, Testing::ShipFixture::kDt);
  gun->GetGameObject()->SetActive(false);
  StepSeconds(1.0, Testing::ShipFixture::kDt);
  // Also the index of the first shot after the gun is switched back on.
  const size_t before = Shots(gun).size();
  const float back = Engine::Time::time();
  gun->GetGameObject()->SetActive(true);
  StepSeconds(1.0, Testing::ShipFixture::kDt);
  ASSERT_GT(Shots(gun).size(), before);
  EXPECT_GE(Shots(gun)[before], back + 0.3f);
  EXPECT_LE(Shots(gun)[before], back + 0.3f + kFrameSec + kEps);
}

enum class Hold { NoSide, NoHitPoints, OffScreen, NoUserShip };

class GunHoldTest : public GunTest, public ::testing::WithParamInterface<Hold> {};

TEST_P(GunHoldTest, HoldsFire) {
  Arm();
  Game::Base* owner = nullptr;
  bool shoot_outside = true;
  switch (GetParam()) {
    case Hold::NoSide:
      owner = MakeCombatant(Game::Layer::kDefault, {0.0f, 0.0f, 60.0f}, 10.0f);
      break;
    case Hold::NoHitPoints:
      owner = MakeCombatant(Game::Layer::kEnemy, {0.0f, 0.0f, 60.0f}, 0.0f);
      break;
    case Hold::OffScreen:
      owner = MakeCombatant(Game::Layer::kEnemy, {0.0f, 0.0f, -60.0f}, 10.0f);
      shoot_outside = false;
      break;
    case Hold::NoUserShip:
      owner = mOwner;
      Engine::Destroy(mShip->GetGameObject());
      StepFixed();
      ASSERT_EQ(mGame->Player(), nullptr);
      break;
  }
  Game::Shooter* gun = MakeGun({0.1f, 0.0f, 0.0f, 0.0f}, nullptr, owner);
  gun->mIsShootOutside = shoot_outside;
  // The same gun on the turret in view, as a control.
  Game::Shooter* control = MakeGun({0.1f, 0.0f, 0.0f, 0.0f});
  // Shows that a gun is able to fire here, so the silence of the other one comes from its owner.
  control->mIsShootOutside = false;
  StepSeconds(1.0, Testing::ShipFixture::kDt);
  EXPECT_TRUE(Shots(gun).empty());
  // Without a user ship the control is in the same position as the gun under test, so nothing is
  // expected of it.
  if (GetParam() != Hold::NoUserShip) {
    EXPECT_FALSE(Shots(control).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Owners, GunHoldTest,
                         ::testing::Values(Hold::NoSide, Hold::NoHitPoints, Hold::OffScreen,
                                           Hold::NoUserShip));

TEST_F(GunTest, NoShotUntilTheStageCameraChases) {
  Arm(true);
  Game::Stage::Camera* camera = mStageMng->Camera();
  ASSERT_NE(camera, nullptr);
  Game::Shooter* gun = MakeGun({0.1f, 0.0f, 0.0f, 0.0f});
  StepSeconds(2.0, Testing::ShipFixture::kDt);
  ASSERT_FALSE(camera->IsControlable()) << "still in the opening";
  EXPECT_TRUE(Shots(gun).empty());
  // A direct call is refused as well, so the hold does not rest on the timer alone.
  EXPECT_FALSE(gun->OnShot());

  ASSERT_TRUE(
      StepUntil([camera] { return camera->IsControlable(); }, 200, Testing::ShipFixture::kDt));
  StepSeconds(0.5, Testing::ShipFixture::kDt);
  EXPECT_FALSE(Shots(gun).empty());
}

TEST_F(GunTest, ShotIsRefusedBeyondTheLimitDistance) {
  Arm();
  Game::Shooter* gun = MakeGun({0.1f, 0.0f, 0.0f, 0.0f});
  // 60 is beyond 50, and a limit of -50 refuses the shot just the same; 70 lets it through.
  for (float limit : {50.0f, -50.0f}) {
    gun->mLimitDistance = limit;  // the turret stands 60 units from the ship
    EXPECT_FALSE(gun->OnShot()) << limit;
  }
  gun->mLimitDistance = 70.0f;
  const Game::Projectile* bullet = Game::Projectiles::Find(gun->OnShot().projectile);
  ASSERT_NE(bullet, nullptr);
  EXPECT_TRUE(bullet->shotFrom == mOwner);
  EXPECT_TRUE((bullet->startPos - gun->GetTransform()->Position()).Magnitude() < kEps);
}

TEST_F(GunTest, ShipGunsFireTheirShipsBulletsOnTheirOwn) {
  MakeMission(true);
  ASSERT_GE(mShip->mShooters.size(), 2u);
  std::vector<Game::Projectile> fired;
  std::vector<float> muzzle_x;
  for (const auto& gun : mShip->mShooters) {
    gun->SetEnabled(true);
  }
  mShip->SetOnShot([&](const Game::FiredShot& shot) {
    const Game::Projectile* bullet = Game::Projectiles::Find(shot.projectile);
    ASSERT_NE(bullet, nullptr) << "a straight bullet";
    // A copy, so the values at launch survive whatever becomes of the bullet in flight.
    fired.push_back(*bullet);
    muzzle_x.push_back(bullet->startPos.x);
  });
  mShip->Setup(nullptr, 1, 1, 1);
  StepSeconds(0.5, Testing::ShipFixture::kDt);
  ASSERT_GE(fired.size(), 4u);
  // The second gun follows the first, half a beat behind: the muzzles take turns.
  EXPECT_TRUE(mShip->mShooters[1]->mParent == mShip->mShooters[0].Get());
  EXPECT_FALSE(mShip->mShooters[0]->mParent);
  for (size_t i = 1; i < muzzle_x.size(); ++i) {
    // The sign of x tells the two muzzles apart, so neighbouring shots must differ in it.
    EXPECT_NE(muzzle_x[i] > 0.0f, muzzle_x[i - 1] > 0.0f) << i;
  }
  EXPECT_TRUE(fired.front().shotFrom == mShip);
  // Level 1 of the Kestrel's own tables, not the bullet template's.
  const Game::ShipTuning t = Game::ShipTuning::Load("Kestrel");
  // The speed may be absent from the tables, and the next line dereferences it.
  ASSERT_TRUE(t.mVulcan.mSpeed);
  EXPECT_FLOAT_EQ(fired.front().speed, t.mVulcan.mSpeed->mMin);
  EXPECT_FLOAT_EQ(fired.front().atk, t.mVulcan.mAtk->mMin);
}

}  // namespace
