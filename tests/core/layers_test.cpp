/*
 * Checks the layer names and the collision matrix that Game::RegisterPhysicsLayers sets up. The
 * fixture clears the matrix and registers the layers before each test, and the tests then query
 * Layers for names and Physics for ignored pairs. Both are reached through static calls, so their
 * state is shared by the whole process.
 */
#include <gtest/gtest.h>

#include "core/layers.h"
#include "engine/core/layers.h"
#include "engine/physics/physics.h"

namespace {

using Engine::Layers;
using Engine::Physics;

class LayersTest : public ::testing::Test {
 protected:
  // The reset comes first because registration would otherwise add to pairs another test had
  // ignored, and the false rows below could fail. TearDown resets again so that later tests do not
  // inherit these rules.
  void SetUp() override {
    Physics::ResetLayerCollisionMatrix();
    Game::RegisterPhysicsLayers();
  }
  void TearDown() override { Physics::ResetLayerCollisionMatrix(); }
};

TEST_F(LayersTest, NamesMapToTheirNumbers) {
  const std::pair<const char*, int> names[] = {
      {"Default", 0},       {"Stage", 8},        {"Player", 9},   {"Ally", 10}, {"Enemy", 11},
      {"PlayerBullet", 12}, {"EnemyBullet", 13}, {"Trigger", 14}, {"Wall", 15}, {"Scrape", 16},
  };
  // Both directions are checked, so a name bound to the wrong number and a number carrying a
  // second name are each caught.
  for (const auto& [name, layer] : names) {
    EXPECT_EQ(Layers::NameToLayer(name), layer) << name;
    EXPECT_EQ(Layers::LayerToName(layer), name);
  }
}

struct PairCase {
  const char* a;
  const char* b;
  bool ignored;
};

// True means the pair passes through each other. Among the listed pairs, Wall collides with Player
// alone and Scrape with Stage alone, so a new layer needs its rows for both the hits and the
// misses.
TEST_F(LayersTest, CollisionMatrixIgnoresOnlyTheListedPairs) {
  const PairCase cases[] = {
      {"Player", "Ally", true},
      {"Ally", "Stage", true},
      {"PlayerBullet", "Player", true},
      {"PlayerBullet", "Ally", true},
      {"PlayerBullet", "PlayerBullet", true},
      {"EnemyBullet", "Enemy", true},
      {"EnemyBullet", "EnemyBullet", true},
      {"PlayerBullet", "Trigger", true},
      {"EnemyBullet", "Trigger", true},
      {"Trigger", "Trigger", true},
      {"Player", "Stage", false},
      {"Player", "Enemy", false},
      {"Player", "EnemyBullet", false},
      {"Ally", "EnemyBullet", false},
      {"Ally", "Enemy", false},
      {"PlayerBullet", "Enemy", false},
      {"PlayerBullet", "Stage", false},
      {"EnemyBullet", "Stage", false},
      {"Player", "Trigger", false},
      {"Enemy", "Trigger", false},
      {"PlayerBullet", "EnemyBullet", false},
      {"Trigger", "Stage", false},
      {"Enemy", "Stage", false},
      {"Wall", "Player", false},
      {"Wall", "Ally", true},
      {"Wall", "Enemy", true},
      {"Wall", "PlayerBullet", true},
      {"Wall", "EnemyBullet", true},
      {"Wall", "Stage", true},
      {"Wall", "Trigger", true},
      {"Scrape", "Stage", false},
      {"Scrape", "Player", true},
      {"Scrape", "Ally", true},
      {"Scrape", "Enemy", true},
      {"Scrape", "PlayerBullet", true},
      {"Scrape", "EnemyBullet", true},
      {"Scrape", "Trigger", true},
      {"Scrape", "Wall", true},
      {"Scrape", "Scrape", true},
      {"Scrape", "Default", true},
  };
  for (const PairCase& c : cases) {
    const int a = Layers::NameToLayer(c.a);
    const int b = Layers::NameToLayer(c.b);
    // The matrix must be symmetric: a rule entered as Player and Ally has to hold when asked as
    // Ally and Player.
    EXPECT_EQ(Physics::GetIgnoreLayerCollision(a, b), c.ignored) << c.a << " - " << c.b;
    EXPECT_EQ(Physics::GetIgnoreLayerCollision(b, a), c.ignored) << c.b << " - " << c.a;
  }
}

// SetUp has already registered once, so this is the second call. It must neither toggle an ignored
// pair back nor ignore a new one.
TEST_F(LayersTest, RegisteringTwiceKeepsTheSameMatrix) {
  Game::RegisterPhysicsLayers();
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(Game::Layer::kPlayer, Game::Layer::kAlly));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(Game::Layer::kPlayer, Game::Layer::kStage));
}

}  // namespace
