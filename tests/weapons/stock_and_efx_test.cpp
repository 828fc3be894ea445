/*
 * Drives the homing-stock row and the particle effects through simulated frames and physics steps,
 * then checks the state they reach. The stock tests build a BulletIcon on a bare slot and read its
 * count, visible images and colours as shots are spent and time passes. Tests that spawn pooled
 * effects or need a ship call MakeMission first, since it provides the map root and the user's
 * ship. The smoke tests move kinematic objects by hand between physics steps, so the distance per
 * step, and with it the expected emission rate, is known exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/particle_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "ui/u3d/efx.h"
#include "ui/u3d/release_pool_on_particle_end.h"
#include "weapon_fixture.h"
#include "weapons/bullet_icon.h"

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
    // A null icon is fatal here, and gtest then skips the test body, so the tests can use mIcon
    // without checking it.
    mIcon = Game::BulletIcon::Build(slot->GetTransform());
    ASSERT_NE(mIcon, nullptr);
    Step();
  }

  // Counts images whose own object is switched on, skipping null entries, so spent but visible
  // slots still count.
  int ShownIcons() const {
    int shown = 0;
    for (const auto& image : mIcon->mBullets) {
      shown += image && image->GetGameObject()->ActiveSelf() ? 1 : 0;
    }
    return shown;
  }
  // A slot counts as loaded when its colour equals entry 1 of the icon's palette. The index must
  // name an existing, non-null image, because nothing is checked here.
  bool IsLoaded(int i) const { return mIcon->mBullets[i]->mColor == mIcon->mColors[1]; }

  // Frames until the stock changes; the time it changed.
  float StepUntilChange() {
    const int before = mIcon->BulletNum();
    // The outcome of the wait is not returned: if the limit of 2000 runs out, the caller still
    // gets the current time. That is why callers also check BulletNum.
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
  // The order makes the row grow from 3 to 8 and then shrink to 5, so the last case also proves
  // that icons shown for a higher level are hidden again.
  for (const Case c : {Case{1, 3}, Case{10, 8}, Case{5, 5}}) {
    mIcon->Setup(c.level);
    EXPECT_EQ(mIcon->BulletNum(), c.stock) << c.level;
    EXPECT_EQ(ShownIcons(), c.stock) << c.level;
    for (int i = 0; i < c.stock; ++i) {
      EXPECT_TRUE(IsLoaded(i)) << i;
    }
  }
}

// Asks for level 10 values while the row stands at level 1; the count and visible icons must stay
// at 3, so the lookups have no side effects.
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
  // Slots are spent from the highest index down, so the count left after a shot is also the index
  // of the slot just greyed: the first shot of 3 leaves 2 and greys slot 2.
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
  // The second shot comes halfway through the 4 s charge. Had the timer kept running from the
  // first shot, a missile would return about 2 s after last_shot and fail the lower bound below.
  StepSeconds(2.0);
  ASSERT_TRUE(mIcon->Shoot());
  const float last_shot = Engine::Time::time();
  ASSERT_EQ(mIcon->BulletNum(), 1);

  const float first = StepUntilChange();
  EXPECT_EQ(mIcon->BulletNum(), 2);
  EXPECT_GT(first, last_shot + charge) << "the second shot restarted the recharge";
  // The upper bound allows two frames of slack, because the stock can only change on a frame
  // boundary.
  EXPECT_LE(first, last_shot + charge + 2.0f * static_cast<float>(kFrame));
  // A refill lights the lowest spent slot, so with two missiles slots 0 and 1 are loaded and slot
  // 2 stays grey.
  EXPECT_TRUE(IsLoaded(1));
  EXPECT_FALSE(IsLoaded(2));

  const float second = StepUntilChange();
  EXPECT_EQ(mIcon->BulletNum(), 3);
  // The next charge is timed from the previous refill, not from the shot, so the two refills lie a
  // full 4 s apart.
  EXPECT_GT(second, first + charge);
  EXPECT_LE(second, first + charge + 2.0f * static_cast<float>(kFrame));

  // Ten seconds would cover two more charges at 4 s each, so a row that kept charging past its
  // maximum would show here.
  StepSeconds(10.0);
  EXPECT_EQ(mIcon->BulletNum(), 3) << "full";
}

// Needs no world: LoadTables is static and fills the two tables passed in. The end points match
// the stock and charge times that the row tests rely on.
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
  // Being inactive alone would not prove a return to the pool; one idle object in the pool of that
  // name does.
  EXPECT_EQ(PoolOf("efx_target_fire")->CountInactive(), 1);
}

TEST_F(EfxTest, SmokeFollowsTheDistanceScrapedAlongTheGround) {
  MakeMission(false);
  // The box is 2 high and centred at zero, so its top lies at y = 1. The 1.5 sphere overlaps it at
  // y = 0 and is well clear at y = 20.
  MakeWall({0.0f, 0.0f, 0.0f}, {200.0f, 2.0f, 200.0f});
  auto* go = GameObject::Create("Smoke");
  go->GetTransform()->SetPosition({0.0f, 20.0f, 0.0f});
  go->AddComponent<Engine::Rigidbody>()->SetIsKinematic(true);
  auto* sphere = go->AddComponent<Engine::SphereCollider>();
  sphere->SetRadius(1.5f);
  sphere->SetIsTrigger(true);
  auto* particle = go->AddComponent<Engine::ParticleSystem>();
  // Starting from zero means that any rate seen later was written by EfxSmoke.
  particle->mRateOverTime = 0.0f;
  auto* smoke = go->AddComponent<App::U3D::EfxSmoke>();
  smoke->mEmissionRate = 100.0f;
  StepFixed();

  go->GetTransform()->SetPosition({0.0f, 0.0f, 0.0f});
  StepFixed();
  // The rate is the distance moved in the step times mEmissionRate: 0.5 * 100 = 50. The touchdown
  // step before the loop is not checked, since its move is the 20-unit drop.
  for (int i = 1; i <= 5; ++i) {
    go->GetTransform()->SetPosition({0.5f * static_cast<float>(i), 0.0f, 0.0f});
    StepFixed();
    EXPECT_NEAR(particle->mRateOverTime, 50.0f, 0.01f) << "0.5 units per step";
  }
  // This is where the loop ended (5 * 0.5), so the sphere still touches the ground but has moved
  // by zero.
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
  auto* speed = go->AddComponent<App::U3D::EfxSpeedByScale>();
  speed->mSpeedRate = 2.0f;
  for (float scale : {4.0f, 0.5f, 1.0f}) {
    // Switching off and on again makes each pass a fresh activation. The scale is set only
    // afterwards, so the component must pick it up during the following step: rate 2 gives speeds
    // of 0.5, 4 and 2.
    go->SetActive(false);
    go->SetActive(true);
    go->GetTransform()->SetLocalScale(Vector3::One() * scale);  // placed right after, as pools do
    Step();
    EXPECT_FLOAT_EQ(particle->mSimulationSpeed, 2.0f / scale) << scale;
  }
}

// ---- Effects the game carries ------------------------------------------------------------------

// Counts the trigger hooks that reach its object from one collider.
class TriggerProbe : public Engine::Behaviour {
 public:
  Engine::Collider* mFrom = nullptr;
  int mHooks = 0;

 protected:
  void OnTriggerEnter(Engine::Collider* other) override { Count(other); }
  void OnTriggerStay(Engine::Collider* other) override { Count(other); }
  void OnTriggerExit(Engine::Collider* other) override { Count(other); }
  // Enter, stay and exit all add to one tally, so a single brief contact is enough to make it
  // non-zero. Hooks from colliders other than mFrom are ignored.
  void Count(Engine::Collider* other) { mHooks += other == mFrom ? 1 : 0; }
};

class CarriedEfxTest : public Testing::WeaponFixture {
 protected:
  // Gentle hills over the whole test area, as the course builds its terrain.
  static float GroundHeight(float x, float z) {
    return 1.5f * std::sin(x * 0.08f) + 0.8f * std::cos(z * 0.05f);
  }

  void MakeGround() {
    auto* go = GameObject::Create("Terrain");
    go->SetLayer(Game::Layer::kStage);
    auto mesh = Engine::Mesh::HeightField({400.0f, 400.0f}, 161, 161, GroundHeight);
    go->AddComponent<Engine::MeshCollider>()->SetMesh(mesh->positions, mesh->indices);
  }

  // Returns null when the ship carries no smoke, which lets the caller assert on it.
  static GameObject* SmokeOf(GameObject* ship) {
    auto* smoke = ship->GetComponentInChildren<App::U3D::EfxSmoke>(true);
    return smoke ? smoke->GetGameObject() : nullptr;
  }

  static Engine::ParticleSystem* ParticleOf(GameObject* smoke) {
    return smoke->GetComponent<Engine::ParticleSystem>();
  }

  // The ship carried along the ground at `clearance` above it: steps of 0.5 along x, placed
  // (kinematically) once per physics step.
  static Vector3 Along(int step, float clearance) {
    // Step 0 lies at x = -20, step 30 at x = -5, and step 31 is used for the lift-off.
    const float x = -20.0f + 0.5f * static_cast<float>(step);
    return {x, GroundHeight(x, 10.0f) + clearance, 10.0f};
  }
};

TEST_F(CarriedEfxTest, ShipsSmokeWhileScrapingTheGroundAndStopOffIt) {
  MakeMission(true);
  MakeGround();
  struct Case {
    const char* what;
    bool ally;
    float clearance;  // of the ship's centre above the ground
    bool smokes;
  };
  const float body = 1.4f;  // the Kestrel's body sphere
  // The first case leaves the body sphere 0.2 above the ground, so smoke must come from the larger
  // smoke volume. The ghost's centre is lower than its body radius, so it sinks in by about 0.9.
  const Case cases[] = {
      {"the user's ship skimming the ground", false, body + 0.2f, true},
      {"an ally ghost through the ground", true, 0.5f, true},
      {"the user's ship flying clear of it", false, body + 3.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the ally case builds a new ship; both user cases share mShip, so the state left by the
    // first carries into the last.
    GameObject* ship = c.ally ? Game::BuildShip(0, true) : mShip->GetGameObject();
    ASSERT_NE(ship, nullptr);
    ship->GetComponent<Engine::Rigidbody>()->SetIsKinematic(true);
    GameObject* smoke = SmokeOf(ship);
    ASSERT_NE(smoke, nullptr);
    Engine::ParticleSystem* particle = ParticleOf(smoke);
    ASSERT_NE(particle, nullptr);
    EXPECT_FLOAT_EQ(particle->mRateOverTime, 0.0f) << "no smoke before any contact";

    ship->GetTransform()->SetPosition(Along(0, c.clearance));
    StepFixed();
    float peak = 0.0f;
    for (int i = 1; i <= 30; ++i) {
      const Vector3 from = ship->GetTransform()->Position();
      ship->GetTransform()->SetPosition(Along(i, c.clearance));
      StepFixed();
      if (c.smokes && i > 1) {
        // The distance includes the climb along the hills, so it can exceed 0.5. From step 29 to
        // 30 the ground rises about 0.055, giving a move of about 0.503 and a rate near 50.3.
        const float moved = Vector3::Distance(Along(i, c.clearance), from);
        EXPECT_NEAR(particle->mRateOverTime, moved * 100.0f, 0.5f) << i;
      }
      peak = std::max(peak, particle->mRateOverTime);
    }
    // Checking the peak over the whole run catches a puff in any single step, which the final rate
    // alone would miss. This path leaves the ship where it is, so a case added after it would
    // start with that ship still near the ground.
    if (!c.smokes) {
      EXPECT_FLOAT_EQ(peak, 0.0f);
      EXPECT_EQ(particle->ParticleCount(), 0);
      continue;
    }
    EXPECT_GT(particle->ParticleCount(), 20) << "a visible trail";

    // Lifted off: the emission stops and the trail dies away.
    ship->GetTransform()->SetPosition(Along(31, c.clearance) + Vector3{0.0f, 20.0f, 0.0f});
    StepFixed();
    EXPECT_FLOAT_EQ(particle->mRateOverTime, 0.0f);
    StepSeconds(2.0, kDt);
    EXPECT_EQ(particle->ParticleCount(), 0);
    ship->GetTransform()->SetPosition({0.0f, 200.0f, 0.0f});  // out of the next case's way
  }
}

TEST_F(CarriedEfxTest, SmokeVolumeMeetsTheGroundAndNothingElse) {
  MakeMission(true);
  GameObject* ship = mShip->GetGameObject();
  ship->GetComponent<Engine::Rigidbody>()->SetIsKinematic(true);
  ship->GetTransform()->SetPosition({0.0f, 50.0f, 0.0f});
  auto* smoke = SmokeOf(ship)->GetComponent<Engine::SphereCollider>();
  ASSERT_NE(smoke, nullptr);
  const float reach = smoke->Radius();
  ASSERT_GT(reach, 1.4f) << "it reaches past the body sphere";

  struct Case {
    const char* what;
    int layer;
    bool trigger;
    bool body;  // a kinematic rigid body of its own
    bool met;
  };
  // Only the stage layer may meet the smoke. The other rows vary trigger and rigid body as well,
  // so the layer has to be what rules them out.
  const Case cases[] = {
      {"the ground", Game::Layer::kStage, false, false, true},
      {"a gate or tutorial volume", Game::Layer::kTrigger, true, false, false},
      {"a lock-on volume", Game::Layer::kTrigger, true, true, false},
      {"an enemy", Game::Layer::kEnemy, false, true, false},
      {"an enemy's trigger", Game::Layer::kEnemy, true, true, false},
      {"a player bullet", Game::Layer::kPlayerBullet, true, true, false},
      {"an enemy bullet", Game::Layer::kEnemyBullet, true, true, false},
      {"a wall", Game::Layer::kWall, false, false, false},
      {"another ship's smoke", Game::Layer::kScrape, true, true, false},
      {"an untagged object", Game::Layer::kDefault, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A small sphere just under the hull: inside the smoke volume, clear of the ship's body.
    auto* go = GameObject::Create("Probe");
    go->SetLayer(c.layer);
    // The probe's centre lies 0.1 inside the smoke radius and its own radius is 0.2, so it
    // straddles the lower surface of the volume.
    go->GetTransform()->SetPosition({0.0f, 50.0f - (reach - 0.1f), 0.0f});
    if (c.body) {
      go->AddComponent<Engine::Rigidbody>()->SetIsKinematic(true);
    }
    auto* sphere = go->AddComponent<Engine::SphereCollider>();
    sphere->SetRadius(0.2f);
    sphere->SetIsTrigger(c.trigger);
    auto* probe = go->AddComponent<TriggerProbe>();
    probe->mFrom = smoke;
    StepFixed(3);
    EXPECT_EQ(probe->mHooks > 0, c.met) << probe->mHooks;
    // The old probe is removed and a step run before the next one is created at the same spot, so
    // the two never overlap.
    Engine::Destroy(go);
    StepFixed();
  }
}

TEST_F(CarriedEfxTest, ScaledExplosionsPlayAtTheirRateOverTheScale) {
  MakeMission(false);
  for (const char* name : {"efx_explosion_dead", "efx_explosion_damage"}) {
    SCOPED_TRACE(name);
    std::vector<float> seconds;
    for (float scale : {1.0f, 4.0f, 8.0f, 1.0f}) {  // the last reuses a pooled, slowed blast
      GameObject* blast = App::U3D::ReleasePoolOnParticleEnd::Spawn(
          name, mGame->MapRoot(), {0.0f, 0.0f, 40.0f}, Engine::Quaternion::Identity(), scale);
      ASSERT_NE(blast, nullptr);
      StepFixed();
      const auto systems = blast->GetComponentsInChildren<Engine::ParticleSystem>();
      // Without this check an empty list would let the speed loop pass without testing anything.
      ASSERT_GE(systems.size(), 2u) << "fire and sparks";
      for (auto* system : systems) {
        // Scales 4 and 8 give speeds of 0.25 and 0.125. The final scale-1 blast must be back at 1,
        // not keep the 0.125 of the previous use.
        EXPECT_FLOAT_EQ(system->mSimulationSpeed, 1.0f / scale) << scale;
      }
      const float start = Engine::Time::time();
      // Waiting for the blast to end also puts it back in the pool before the next spawn, which
      // the reuse in the last pass depends on.
      ASSERT_TRUE(StepUntil([blast] { return !blast->ActiveSelf(); }, 2000, kDt)) << scale;
      seconds.push_back(Engine::Time::time() - start);
    }
    EXPECT_LT(seconds[0], 1.6f) << "a scale-1 blast keeps its authored pace";
    EXPECT_GT(seconds[1], 3.0f * seconds[0]) << "four times the size, about four times as long";
    // Doubling the scale from 4 to 8 should roughly double the duration; the factor of 1.6 leaves
    // room for variation.
    EXPECT_GT(seconds[2], 1.6f * seconds[1]);
    EXPECT_NEAR(seconds[3], seconds[0], 0.2f);
  }
}

}  // namespace
