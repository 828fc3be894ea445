/*
 * Places three hulls, a trigger volume and a piece of course in a mission, builds a grid over the
 * enemy and ally layers, and asks it whether a box comes near a hull. The scene is the same for
 * each case; what varies is the box, the layers asked for and the expected answer. The grid is
 * built inside the test, after the scene has been stepped once.
 */
#include "weapons/hull_grid.h"

#include <gtest/gtest.h>

#include <string>

#include "weapon_fixture.h"

namespace {

using Engine::Vector3;
using Game::Layer::kAlly;
using Game::Layer::kEnemy;
using Testing::Body;

constexpr uint32_t kEnemyBit = 1u << kEnemy;
constexpr uint32_t kAllyBit = 1u << kAlly;

struct NearCase {
  const char* name;
  Vector3 min;
  Vector3 max;
  uint32_t layers;
  bool near;
};

class HullGridTest : public Testing::WeaponFixture, public ::testing::WithParamInterface<NearCase> {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    MakeMission(false);
    MakeCombatant(kEnemy, {100.0f, 0.0f, 100.0f}, 10.0f, Body::Kinematic, 3.0f);
    // No body: a collider object of its own, over the border of two cells.
    MakeCombatant(kAlly, {-40.0f, 0.0f, -40.0f}, 10.0f, Body::Static, 3.0f);
    // Over far more cells than a hull is listed in.
    MakeCombatant(kEnemy, {0.0f, 500.0f, 0.0f}, 10.0f, Body::Kinematic, 200.0f);
    // On the enemy layer, so the layer mask lets it through and being a trigger is what must keep
    // it out of the grid.
    auto* volume = Engine::GameObject::Create("Volume");
    volume->SetLayer(kEnemy);
    volume->GetTransform()->SetPosition({300.0f, 0.0f, 0.0f});
    auto* trigger = volume->AddComponent<Engine::SphereCollider>();
    trigger->SetRadius(3.0f);
    trigger->SetIsTrigger(true);
    MakeWall({0.0f, -100.0f, 0.0f}, {50.0f, 4.0f, 50.0f});
    StepFixed();
  }
};

TEST_P(HullGridTest, TellsWhetherABoxMeetsAHullOfItsLayers) {
  const NearCase& c = GetParam();
  Game::HullGrid grid;
  grid.Build(kEnemyBit | kAllyBit);
  // Counts hulls rather than cell entries: the hull of radius 200 covers many cells and still adds
  // one.
  EXPECT_EQ(grid.HullCount(), 3u) << "the trigger and the course are no hulls";
  Engine::Bounds box;
  box.SetMinMax(c.min, c.max);
  EXPECT_EQ(grid.AnyNear(box, c.layers), c.near);
}

// The small enemy reaches from z = 97 to 103: a box ending at 97.5 overlaps it by 0.5, one ending
// at 95 stops 2 short. The ally reaches x = -37, just past the start of the box at -37.5.
INSTANTIATE_TEST_SUITE_P(
    Boxes, HullGridTest,
    ::testing::Values(
        NearCase{"TouchesTheEnemy", {99.0f, -1.0f, 96.0f}, {101.0f, 1.0f, 97.5f}, kEnemyBit, true},
        NearCase{"BesideTheEnemy", {99.0f, -1.0f, 90.0f}, {101.0f, 1.0f, 95.0f}, kEnemyBit, false},
        NearCase{"OtherLayersOnly", {99.0f, -1.0f, 99.0f}, {101.0f, 1.0f, 101.0f}, kAllyBit, false},
        NearCase{
            "AllyFromTheNextCell", {-37.5f, 0.0f, -40.0f}, {-36.0f, 1.0f, -39.0f}, kAllyBit, true},
        NearCase{"HugeHullFromAnyOfItsCells",
                 {150.0f, 500.0f, 0.0f},
                 {151.0f, 501.0f, 1.0f},
                 kEnemyBit,
                 true},
        NearCase{"TriggerIsNoHull", {299.0f, -1.0f, -1.0f}, {301.0f, 1.0f, 1.0f}, kEnemyBit, false},
        NearCase{"CourseIsNoHull",
                 {-10.0f, -101.0f, -10.0f},
                 {10.0f, -99.0f, 10.0f},
                 kEnemyBit | kAllyBit,
                 false},
        NearCase{"LongBoxOverManyCells",
                 {-3000.0f, 0.0f, 100.0f},
                 {3000.0f, 0.0f, 100.0f},
                 kEnemyBit,
                 true}),
    [](const ::testing::TestParamInfo<NearCase>& info) { return std::string(info.param.name); });

}  // namespace
