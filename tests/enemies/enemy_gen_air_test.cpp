// The air generator: when it spawns, where, facing which way, and which enemy its lottery picks.

#include <cmath>
#include <string>
#include <vector>

#include "enemies/enemy_fixture.h"
#include "enemies/enemy_gen_air.h"
#include "engine/math/mathf.h"
#include "engine/math/random.h"

namespace {

using Engine::Vector3;
using Game::EnemyBase;

// Runs the generator over simulated frames and checks its active flag and the enemies that appear
// under the map root, then calls Spawn directly to check single placements. The subclass makes
// Spawn public, so those checks need not wait for the interval. Three plain prefabs are registered
// before a test builds its generator, and the generator's settings are filled in before the next
// frame runs. The lottery test shares the global random stream with the generator: it copies the
// state before a spawn and predicts the result from the same draws.
class TestGen : public Game::EnemyGenAir {
 public:
  using EnemyGenAir::Spawn;
};

class EnemyGenAirTest : public Testing::EnemyFixture {
 protected:
  void SetUp() override {
    EnemyFixture::SetUp();
    for (const char* name : {"Test/Lot0", "Test/Lot1", "Test/Lot2"}) {
      Engine::AssetStore::Instance().RegisterTemplate(name, [](Engine::Transform* parent) {
        // The object starts out as "Plain", so the name check in the lottery test passes only if
        // creation renames it to the prefab's key.
        auto* go = Engine::GameObject::Create("Plain", parent);
        go->SetLayer(Game::Layer::kEnemy);
        go->AddComponent<EnemyBase>();
        return go;
      });
    }
  }

  // A volume of 100 units around `center` spawning "Test/Lot0" every 0.2 s.
  TestGen* MakeGen(Vector3 center, bool reverse) {
    auto* go = Engine::GameObject::Create("Gen");
    go->SetLayer(Game::Layer::kTrigger);
    go->GetTransform()->SetPosition(center);
    auto* box = go->AddComponent<Engine::BoxCollider>();
    box->SetSize({100, 100, 100});
    box->SetIsTrigger(true);
    auto* gen = go->AddComponent<TestGen>();
    gen->mEnemyPrefab = "Test/Lot0";
    // Equal ends keep the interval at 0.2 s, about five spawns a second; the tests ask for at
    // least three to leave room for the start.
    gen->mInterval = Game::Param::MakeLinear(0.2f, 0.2f);
    gen->mRangeX = {-20, 20};
    gen->mRangeY = {0, 10};
    gen->mRangeZ = 100;
    gen->mIsReverse = reverse;
    return gen;
  }

  // Generated enemies made under the map root so far.
  int Spawned() const {
    int n = 0;
    for (Engine::Transform* child : mGame->MapRoot()->Children()) {
      const EnemyBase* e = child->GetGameObject()->GetComponent<EnemyBase>();
      // A child without an EnemyBase, or with one that was not generated, adds nothing.
      n += e && e->IsGenerated() ? 1 : 0;
    }
    return n;
  }

  // Takes the last child, so it relies on new enemies being appended under the root. Null if the
  // root is empty or its last child is no enemy.
  EnemyBase* Newest() const {
    const auto& children = mGame->MapRoot()->Children();
    return children.empty() ? nullptr : children.back()->GetGameObject()->GetComponent<EnemyBase>();
  }
};

TEST_F(EnemyGenAirTest, ReverseGeneratorSpawnsOnlyWhileTheShipIsOutside) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  TestGen* gen = MakeGen({0, 0, 0}, true);
  StepSeconds(1.0);
  EXPECT_FALSE(gen->IsActive());
  EXPECT_EQ(Spawned(), 0);

  // The volume reaches 50 units from its center on each axis, so x = 500 is well outside.
  MovePlayer({500, 0, 0});
  StepSeconds(1.0);
  EXPECT_TRUE(gen->IsActive());
  const int outside = Spawned();
  EXPECT_GE(outside, 3);
  EXPECT_EQ(mEnemies->EnemyNum(), outside);

  MovePlayer({0, 0, 0});
  Step(3);
  EXPECT_FALSE(gen->IsActive());
  // Counted after the three frames in which the ship's entry is noticed. They last 0.05 s, less
  // than one interval, so at most one more spawn fits in, hence outside + 1 below.
  const int at_entry = Spawned();
  StepSeconds(1.0);
  EXPECT_EQ(Spawned(), at_entry);
  EXPECT_LE(at_entry, outside + 1);
}

TEST_F(EnemyGenAirTest, GeneratorSpawnsInsideAndOnlyWhileInGame) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  // Activity follows the ship's place even in Ready; the spawning waits for InGame.
  mGame->ChangeState(Game::Manager::State::Ready);
  TestGen* gen = MakeGen({0, 0, 0}, false);
  StepSeconds(1.0);
  EXPECT_TRUE(gen->IsActive());
  EXPECT_EQ(Spawned(), 0);

  mGame->ChangeState(Game::Manager::State::InGame);
  StepSeconds(1.0);
  EXPECT_GE(Spawned(), 3);

  MovePlayer({500, 0, 0});
  Step(3);
  EXPECT_FALSE(gen->IsActive());
  const int left = Spawned();
  StepSeconds(1.0);
  EXPECT_EQ(Spawned(), left);
}

TEST_F(EnemyGenAirTest, SpawnPlacesFacesAndPicksByTheLottery) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  MovePlayer({30, 5, -40});
  // The ship is far outside this volume, yet the expected positions are built around the ship, not
  // around the generator.
  TestGen* gen = MakeGen({1000, 0, 0}, false);
  gen->mEnemyLots = {{1.0f, "Test/Lot0"}, {0.5f, "Test/Lot1"}, {2.5f, "Test/Lot2"}};
  gen->mRangeX = {-40, 40};
  gen->mRangeY = {-5, 15};
  gen->mRangeZ = 120;
  gen->mRotYRange = 30;
  Engine::Random::InitState(1234);

  int picked[3] = {};
  for (int i = 0; i < 60; ++i) {
    // The same draws, in the same order, on a copy of the generator's random stream.
    Engine::Random copy(0);
    // Replaces the seed 0 at once. It must come before Spawn, which moves the global stream on.
    copy.SetState(Engine::Random::Global().GetState());
    const float x = copy.Range(-40.0f, 40.0f);
    const float y = copy.Range(-5.0f, 15.0f);
    const Vector3 drawn = Vector3(30, 5, -40) + Vector3(x, y, 120);
    const Vector3 expect_pos{drawn.x, drawn.y + 10.0f, drawn.z};  // no ground: 10 above
    const Vector3 to_ship = Vector3(30, 5, -40) - expect_pos;
    // Cut to whole degrees towards zero: with x = 10 the offset to the ship is (-10, -120) in x
    // and z, which gives -175.24 and so -175.
    const float heading = std::trunc(std::atan2(to_ship.x, to_ship.z) * Engine::Mathf::Rad2Deg);
    const float yaw = heading + copy.Range(-30.0f, 30.0f);
    // The rates add up to 4. A draw of 0.3 gives 1.2; taking off 1.0 leaves 0.2, taking off 0.5
    // leaves -0.3, so Lot1 is picked.
    float r = copy.Value() * 4.0f;
    int expect_lot = -1;
    for (int k = 0; k < 3 && expect_lot < 0; ++k) {
      r -= gen->mEnemyLots[k].mRate;
      if (r <= 0) {
        expect_lot = k;
      }
    }
    ASSERT_GE(expect_lot, 0);

    gen->Spawn(*mPlayer);
    EnemyBase* e = Newest();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetGameObject()->Name(), "Test/Lot" + std::to_string(expect_lot));
    EXPECT_TRUE(e->IsGenerated());
    EXPECT_LT((e->GetTransform()->Position() - expect_pos).Magnitude(), 1e-3f);
    EXPECT_LT(Engine::Quaternion::Angle(e->GetTransform()->Rotation(),
                                        Engine::Quaternion::Euler(0, yaw, 0)),
              0.05f);
    ++picked[expect_lot];
  }
  // Every entry is reachable and the heaviest is picked most.
  EXPECT_GT(picked[0], 0);
  // By weight, 60 spawns share out as about 15, 7.5 and 37.5; the fixed seed keeps the outcome the
  // same on every run.
  EXPECT_GT(picked[1], 0);
  EXPECT_GT(picked[2], picked[0]);
  Step();
  EXPECT_EQ(mEnemies->EnemyNum(), 60);
}

TEST_F(EnemyGenAirTest, PlayerDirectionOffsetsFollowTheShip) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  mPlayer->GetTransform()->SetPositionAndRotation({0, 50, 0}, Engine::Quaternion::Euler(0, 90, 0));
  TestGen* gen = MakeGen({1000, 0, 0}, false);
  gen->mIsPlayerDirection = true;
  // Equal ends and a zero yaw spread take the chance out of the draws, so one exact position can
  // be expected.
  gen->mRangeX = {10, 10};
  gen->mRangeY = {5, 5};
  gen->mRangeZ = 100;
  gen->mRotYRange = 0;
  gen->Spawn(*mPlayer);
  EnemyBase* e = Newest();
  ASSERT_NE(e, nullptr);
  // Ship faces +x: its right is -z; 100 ahead, 10 right, 5 up, then 10 above that.
  EXPECT_LT((e->GetTransform()->Position() - Vector3(100, 65, -10)).Magnitude(), 1e-3f);
  // Facing back at the ship.
  EXPECT_LT(Vector3::Angle(e->GetTransform()->Forward(), Vector3(-1, 0, 0.1f)), 6.0f);
}

}  // namespace
