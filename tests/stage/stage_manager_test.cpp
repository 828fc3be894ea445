/*
 * Checks how a sortie's stage is put together and how ground heights are found in it.
 * StageManagerTest runs the whole application: Setup turns a mission and level into an address,
 * builds the course and the ship under the map root and hands the ship to the course camera, and
 * Reset clears them again, with a frame run before the next Setup. GroundHeightTest needs no
 * application: it places box colliders, runs a frame, lets the manager measure them and then asks
 * for heights, and it also samples the terrain of one real course.
 */
#include <gtest/gtest.h>

#include "core/layers.h"
#include "core/manager.h"
#include "core/util.h"
#include "debug/command.h"
#include "enemies/enemy_base.h"
#include "enemies/enemy_manager.h"
#include "enemies/enemy_templates.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "mission/game_manager.h"
#include "persistence/user.h"
#include "ships/ship_templates.h"
#include "stage/course.h"
#include "stage/stage.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"
#include "stage_fixture.h"
#include "support/app_fixture.h"

namespace {

using Engine::GameObject;
using Engine::Quaternion;
using Engine::Vector3;
using Game::Stage::Manager;

TEST(StageAddressTest, CourseAndShipAddressesUseTheirFixedDigits) {
  // Mission and level are padded to two digits, so (4, 7) gives Stage_04_07. The ship index below
  // is not padded: 7 gives Player7.
  const std::tuple<int, int, const char*> courses[] = {
      {1, 1, "Stage_01_01"}, {1, 10, "Stage_01_10"}, {3, 10, "Stage_03_10"}, {4, 7, "Stage_04_07"}};
  for (const auto& [mission, level, address] : courses) {
    EXPECT_EQ(Manager::CourseAddress(mission, level), address);
  }
  EXPECT_EQ(Manager::ShipAddress(0), "Player0");
  EXPECT_EQ(Manager::ShipAddress(7), "Player7");
  EXPECT_EQ(Manager::ShipAddress(12), "Player12");
}

// The whole application, so that the save data, the debug values and the
// ship templates are the real ones.
class StageManagerTest : public Testing::AppFixture {
 protected:
  // Follows the address pattern, so that Setup(9, 1) finds this course like any other.
  static constexpr const char* kRotatedCourse = "Stage_09_01";

  void SetUp() override {
    AppFixture::SetUp();
    // Several tests read trace lines from the log, so tracing is forced on here and its former
    // state is put back in TearDown.
    mWasTracing = App::Util::IsTracing();
    App::Util::SetTracing(true);
    Engine::Physics::ResetLayerCollisionMatrix();
    Game::RegisterPhysicsLayers();
    Game::Stage::RegisterCourseTemplates();
    // One name stands for the whole set of ships. The check avoids registering them again when
    // they are already in the store.
    if (!Engine::AssetStore::Instance().HasTemplate("Player0")) {
      Game::RegisterShipTemplates();
    }
    if (!Engine::AssetStore::Instance().HasTemplate("Enemy/Target")) {
      Game::RegisterEnemyTemplates();
    }
    // A course whose start box is turned and offset.
    auto data = Game::Stage::LoadCourseData("Stage_01_01");
    // Stops before a null result is dereferenced; a fatal failure in SetUp also keeps the test
    // body from running.
    ASSERT_TRUE(data);
    data->name = kRotatedCourse;
    data->start_center = {40, 25, -10};
    // These are full edge lengths, so a start lies within 40, 15 and 25 of the centre along the
    // box's own axes.
    data->start_size = {80, 30, 50};
    data->start_yaw = 35;
    // The lambda holds its own copy of the data, because it runs when Setup asks for the course,
    // long after the local variable is gone.
    Engine::AssetStore::Instance().RegisterTemplate(
        kRotatedCourse,
        [d = *data](Engine::Transform* parent) { return Game::Stage::BuildCourse(d, parent); });
    mStageGo = GameObject::Create("Stage");
    mMapRoot = GameObject::Create("MapRoot", mStageGo->GetTransform())->GetTransform();
    mManager = mStageGo->AddComponent<Manager>();
    mManager->OnMapRoot = mMapRoot;
  }
  void TearDown() override {
    App::Util::SetTracing(mWasTracing);
    Engine::Physics::ResetLayerCollisionMatrix();
    AppFixture::TearDown();
  }

  // Null while the manager holds no ship, so tests assert the result before they use it.
  Engine::Transform* Ship() const {
    return mManager->PlayerObject() ? mManager->PlayerObject()->GetTransform() : nullptr;
  }

  bool mWasTracing = false;
  GameObject* mStageGo = nullptr;
  Engine::Transform* mMapRoot = nullptr;
  Manager* mManager = nullptr;
};

TEST_F(StageManagerTest, MissionAndLevelPickTheirCourse) {
  for (auto [level, name] : {std::pair{1, "Stage_01_01"}, std::pair{10, "Stage_01_10"}}) {
    mManager->Reset();
    // Gives the objects removed by Reset a frame to go away before the next course is built under
    // the same root. On the first round there is nothing to remove.
    Step();
    mManager->Setup(1, level);
    ASSERT_NE(mManager->GetStage(), nullptr) << name;
    EXPECT_EQ(mManager->GetStage()->mCourseName, name);
    EXPECT_EQ(mManager->GetStage()->GetTransform()->Parent(), mMapRoot);
    ASSERT_NE(Ship(), nullptr);
    EXPECT_EQ(Ship()->Parent(), mMapRoot);
    EXPECT_EQ(mManager->Camera(), mManager->GetStage()->Camera());
    EXPECT_TRUE(LogContains("sd:" + std::string(name)));
    EXPECT_TRUE(LogContains("Finish"));
  }
  EXPECT_EQ(LogCount(Engine::LogLevel::Error), 0);
}

TEST_F(StageManagerTest, TheCourseArrivesWithItsEnemiesCountingItsTargets) {
  const auto data = Game::Stage::LoadCourseData("Stage_01_01");
  ASSERT_TRUE(data);
  mManager->Setup(1, 1);
  Game::Stage::Stage* stage = mManager->GetStage();
  ASSERT_NE(stage, nullptr);
  Game::EnemyManager* enemies = stage->EnemyManager();
  ASSERT_NE(enemies, nullptr);
  EXPECT_EQ(Game::EnemyManager::Current(), enemies);
  Step(2);

  // Every placed target registered on its first frame; the core waits in the tunnel.
  int targets = 0;
  // The expected number is counted from the course data, so placing more targets in the course
  // does not break the test.
  for (const auto& e : data->enemies) {
    targets += e.prefab == "Enemy/Target" ? 1 : 0;
  }
  // Without a lower bound the two comparisons below would also pass for a course with no targets
  // at all.
  EXPECT_GE(targets, 3);
  EXPECT_EQ(enemies->TargetNum(), targets);
  EXPECT_EQ(enemies->TargetMax(), targets);
  ASSERT_NE(stage->Tube()->Core(), nullptr);
  EXPECT_FALSE(stage->Tube()->Core()->IsActivated());
  EXPECT_FALSE(LogContains("unknown enemy template"));

  // A new sortie's course brings its own manager.
  mManager->Reset();
  Step();
  mManager->Setup(1, 2);
  ASSERT_NE(mManager->GetStage(), nullptr);
  EXPECT_EQ(Game::EnemyManager::Current(), mManager->GetStage()->EnemyManager());
}

TEST_F(StageManagerTest, ResetRemovesTheCourseAndTheShip) {
  mManager->Setup(1, 1);
  // An object that Setup did not make. Reset has to empty the map root of it too, and the Ref
  // turns false once the object is destroyed.
  Engine::Ref<GameObject> leftover = GameObject::Create("Bullet", mMapRoot);
  mManager->Reset();
  Step();
  EXPECT_EQ(mMapRoot->ChildCount(), 0);
  EXPECT_FALSE(leftover);
  EXPECT_EQ(mManager->GetStage(), nullptr);
  EXPECT_EQ(mManager->Player(), nullptr);
}

TEST_F(StageManagerTest, TheSavedShipIndexSelectsTheShip) {
  // The index has to be in the save data before Setup, which reads it when it picks the ship's
  // template.
  App::Manager::Instance()->User()->Area().selected_player_index = 3;
  mManager->Setup(1, 2);
  EXPECT_TRUE(LogContains("prefab:Player3"));
  ASSERT_NE(Ship(), nullptr);
}

TEST_F(StageManagerTest, StartsLandAtRandomPointsOfTheBoxWithItsRotation) {
  std::vector<Vector3> starts;
  for (int i = 0; i < 2; ++i) {
    mManager->Reset();
    Step();
    mManager->Setup(9, 1);
    ASSERT_NE(Ship(), nullptr);
    Engine::Transform* box = mManager->GetStage()->PlayerStart();
    // Going into the box's own space takes out both its offset and its turn of 35 degrees, so
    // plain half sizes serve as limits.
    const Vector3 local = box->InverseTransformPoint(Ship()->Position());
    EXPECT_LE(std::abs(local.x), 40.0f + 1e-3f);
    EXPECT_LE(std::abs(local.y), 15.0f + 1e-3f);
    EXPECT_LE(std::abs(local.z), 25.0f + 1e-3f);
    EXPECT_LT(Quaternion::Angle(Ship()->Rotation(), Quaternion::Euler(0, 35, 0)), 0.01f);
    starts.push_back(Ship()->Position());
  }
  // Two points drawn evenly from an 80 by 30 by 50 box come this close about four times in a
  // million runs, so equal starts mean that the point is not random.
  EXPECT_GT(Vector3::Distance(starts[0], starts[1]), 0.5f);
}

TEST_F(StageManagerTest, StartPosZPlacesTheShipOnTheAxisFacingTheOrigin) {
  Game::Manager::RegisterCommands();
  App::Command::Value value;
  value.mValues[""] = "-500";
  // A start z of -500 takes the place of the course's start box: the ship stands at (0, 0, -500)
  // and looks along +z, towards the origin.
  ASSERT_TRUE(App::Command::Execute(Game::Manager::kStartPosZ, value));
  mManager->Setup(1, 1);
  ASSERT_NE(Ship(), nullptr);
  const Vector3 pos = Ship()->Position();
  EXPECT_NEAR(pos.x, 0.0f, 1e-4f);
  EXPECT_NEAR(pos.y, 0.0f, 1e-4f);
  EXPECT_NEAR(pos.z, -500.0f, 1e-3f);
  EXPECT_GT(Vector3::Dot(Ship()->Forward(), Vector3::Forward()), 0.9999f);
  // Puts the debug value back to 0, so that -500 does not carry over into the tests that follow.
  value.mValues[""] = "0";
  App::Command::Execute(Game::Manager::kStartPosZ, value);
}

TEST_F(StageManagerTest, TheShipIsHandedToTheCourseCamera) {
  mManager->Setup(1, 1);
  Game::Stage::Camera* camera = mManager->Camera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->ModeValue(), Game::Stage::Camera::kOpening);
  EXPECT_FALSE(camera->IsControlable());
  // Just past the three seconds for which the camera refuses control.
  StepSeconds(3.3);
  EXPECT_TRUE(camera->IsControlable());
}

// Ground queries against hand-made colliders.
class GroundHeightTest : public Testing::StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    mManager = GameObject::Create("Stage")->AddComponent<Manager>();
  }
  // Adds a box under one shared course root, made on first use, so that MeasureGround can be given
  // them together. The top surface is center.y plus half of size.y: -10 + 10 = 0 for the first
  // slab below.
  void Slab(Vector3 center, Vector3 size, int layer, bool trigger = false) {
    if (!mCourse) {
      mCourse = GameObject::Create("Course")->GetTransform();
    }
    GameObject* go = GameObject::Create("Slab", mCourse);
    go->SetLayer(layer);
    go->GetTransform()->SetPosition(center);
    auto* box = go->AddComponent<Engine::BoxCollider>();
    box->SetSize(size);
    box->SetIsTrigger(trigger);
  }
  Manager* mManager = nullptr;
  Engine::Transform* mCourse = nullptr;
};

struct GroundCase {
  const char* name;
  Vector3 query;
  float expected;
};

TEST_F(GroundHeightTest, FindsOnlySolidStageGroundAtAnyHeightOfTheCourse) {
  Slab({0, -10, 0}, {100, 20, 100}, Game::Layer::kStage);          // top at 0, x in -50..50
  Slab({200, 20, 0}, {100, 20, 100}, Game::Layer::kStage);         // top at 30, x in 150..250
  Slab({400, 330, 0}, {100, 20, 100}, Game::Layer::kStage, true);  // a high trigger volume only
  Slab({600, 120, 0}, {100, 20, 100}, Game::Layer::kStage);        // a ridge, top at 130
  Slab({800, 10, 0}, {100, 20, 100}, Game::Layer::kEnemy);         // not stage ground
  Slab({1000, -150, 0}, {100, 20, 100}, Game::Layer::kStage);      // a pit, top at -140
  Slab({1200, 80, 0}, {100, 20, 100}, Game::Layer::kStage);        // top at 90
  Step();
  // Comes after the slabs are in place and before the first query. The tops to be found reach from
  // -140 to 130.
  mManager->MeasureGround(mCourse);
  const GroundCase cases[] = {
      {"flat", {0, 5, 0}, 0.0f},
      {"y of the query is ignored", {10, -500, 10}, 0.0f},
      {"higher ground", {200, 0, 0}, 30.0f},
      {"hole between slabs", {100, 0, 0}, -77.0f},
      {"trigger only", {400, 0, 0}, -77.0f},
      {"ridge above 100", {600, 0, 0}, 130.0f},
      {"other layer", {800, 0, 0}, -77.0f},
      {"deep pit", {1000, 0, 0}, -140.0f},
      {"queried from far above", {1200, 300, 0}, 90.0f},
  };
  for (const GroundCase& c : cases) {
    // The fallback of -77 matches no slab's top, so a miss cannot be mistaken for ground.
    EXPECT_NEAR(mManager->GetGroundHeight(c.query, -77.0f), c.expected, 1e-3f) << c.name;
  }
}

TEST_F(GroundHeightTest, BelowAFlierAnOverhangIsPassedBy) {
  Slab({0, -10, 0}, {100, 20, 100}, Game::Layer::kStage);  // floor, top at 0
  Slab({0, 150, 0}, {40, 10, 40}, Game::Layer::kStage);    // a ledge high overhead, 145..155
  Step();
  mManager->MeasureGround(mCourse);
  // The plain query takes the topmost ground, even though the ledge is far above the given y of
  // 30.
  EXPECT_NEAR(mManager->GetGroundHeight({0, 30, 0}, -77.0f), 155.0f, 1e-3f);
  // Ground counts up to the query's height plus the reach: 30 + 10 = 40 stays under the ledge,
  // which begins at 145, so the floor is found. From -5 the limit is 5, still above the floor, and
  // from 300 the ledge lies below and is hit first.
  EXPECT_NEAR(mManager->GetGroundHeightBelow({0, 30, 0}, 10.0f, -77.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(mManager->GetGroundHeightBelow({0, -5, 0}, 10.0f, -77.0f), 0.0f, 1e-3f)
      << "a flier sunk into the ground by less than the reach still finds it";
  EXPECT_NEAR(mManager->GetGroundHeightBelow({0, 300, 0}, 10.0f, -77.0f), 155.0f, 1e-3f);
}

TEST_F(GroundHeightTest, CourseTerrainIsStageGroundUnderTheLane) {
  Game::Stage::Stage* stage = BuildCourse("Stage_01_03");
  ASSERT_NE(stage, nullptr);
  Step();
  const Vector3 start = stage->PlayerStart()->Position();
  // The fallback is chosen to fail the test: 999 cannot be below the start, and the -999 used
  // further down can never win the maximum.
  const float ground = mManager->GetGroundHeight(start, 999.0f);
  EXPECT_LT(ground, start.y - 20.0f);  // the start box floats above the lane
  EXPECT_GT(ground, -100.0f);
  // The terrain rises away from the lane.
  float highest = -999.0f;
  // Ten samples, 100 apart, to one side of the lane. One of them being 20 higher is enough.
  for (float x = 200; x <= 1100; x += 100) {
    highest = std::max(highest, mManager->GetGroundHeight({x, 0, 400}, -999.0f));
  }
  EXPECT_GT(highest, ground + 20.0f);
}

}  // namespace
