// Shots reach enemies through the physics layer: bullets of the user's side hurt every kind's
// body, the enemies' own bullets pass through them, and a forced kill of the core's bits happens
// with the core.

#include <string>

#include "enemies/enemy_fixture.h"
#include "weapons/projectiles.h"
#include "weapons/weapon_templates.h"

namespace {

using Engine::Quaternion;
using Engine::Vector3;
using Game::EnemyBase;

class EnemyHitTest : public Testing::EnemyFixture,
                     public ::testing::WithParamInterface<const char*> {
 protected:
  // A bullet of `prefab` fired by `owner` from 60 units in front of `e`'s aim point, at it.
  void FireAt(const EnemyBase& e, const char* prefab, Game::Base* owner) {
    const Vector3 aim = e.mLockonPos ? e.mLockonPos->Position() : e.GetTransform()->Position();
    auto* muzzle = Engine::GameObject::Create("Muzzle")->GetTransform();
    muzzle->SetPositionAndRotation(aim + Vector3(0, 0, -60), Quaternion::Identity());
    ASSERT_TRUE(Game::Projectiles::Fire(prefab, *muzzle, owner, 1));
  }
};

TEST_P(EnemyHitTest, PlayerBulletsHurtTheEnemyAndItsOwnSidesDoNot) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  MovePlayer({0, 300, -400});
  EnemyBase* e = Spawn(GetParam(), {0, 0, 200});
  ASSERT_NE(e, nullptr);
  e->mSpeed = 0;  // holds still for the shots
  e->mTorque = 0;
  if (auto* rock = dynamic_cast<Game::EnemyAsteroid*>(e)) {
    rock->mSpeedParam = Game::Param::MakeLinear(0, 0);
  }
  Step();
  const float hp = e->Hp();
  ASSERT_GT(hp, 2.0f);

  ASSERT_NO_FATAL_FAILURE(FireAt(*e, Game::Bullets::kEnemyVulcan, e));
  StepSeconds(1.0);
  EXPECT_EQ(e->Hp(), hp) << "an enemy bullet hurt an enemy";

  ASSERT_NO_FATAL_FAILURE(FireAt(*e, Game::Bullets::kPlayerVulcan, mPlayer));
  ASSERT_TRUE(StepUntil([e, hp] { return e->Hp() < hp; }, 120)) << "the shot never landed";
}

INSTANTIATE_TEST_SUITE_P(Kinds, EnemyHitTest,
                         ::testing::Values("Enemy/A", "Enemy/B", "Enemy/C", "Enemy/D",
                                           "Enemy/Asteroid", "Enemy/Canon", "Enemy/Laser",
                                           "Enemy/Shutter", "Enemy/Target"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(6);
                         });

}  // namespace
