#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "scene/scene_manager.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"
#include "stage_fixture.h"
#include "ui/u3d/spline.h"

namespace {

using Engine::GameObject;
using Engine::Vector3;
using Game::Stage::CourseData;
using Game::Stage::LoadCourseData;
using Game::Stage::ParseCourseData;

class CourseTest : public Testing::StageFixture {
 protected:
  // Every part the game expects a course to carry.
  void ExpectComplete(const Game::Stage::Stage* stage) {
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(stage->PlayerStart(), nullptr);
    ASSERT_NE(stage->PlayerStartBox(), nullptr);
    EXPECT_TRUE(stage->PlayerStartBox()->IsTrigger());
    ASSERT_NE(stage->Camera(), nullptr);
    ASSERT_NE(stage->Camera()->Cam(), nullptr);
    EXPECT_TRUE(stage->Camera()->Cam()->GetGameObject()->CompareTag("MainCamera"));
    EXPECT_NE(stage->Camera()->GetComponent<Engine::Rigidbody>(), nullptr);
    EXPECT_NE(stage->ShakeUI(), nullptr);
    EXPECT_NE(stage->ShakeTarget(), nullptr);
    EXPECT_EQ(stage->EnemyManager(), nullptr);
    const Game::Stage::Tube* tube = stage->Tube();
    ASSERT_NE(tube, nullptr);
    EXPECT_TRUE(tube->IsClosed());
    ASSERT_NE(tube->Spline(), nullptr);
    EXPECT_GE(tube->Spline()->SpanCount(), 2);
    ASSERT_NE(tube->CapRoot(), nullptr);
    EXPECT_EQ(tube->CapRoot()->GetGameObject()->Name(), "CapActive");
    EXPECT_EQ(tube->mDoors.size(), 2u);
    ASSERT_TRUE(tube->mGateColliderActive);
    EXPECT_FALSE(tube->mGateColliderActive->ActiveSelf());
    EXPECT_NE(tube->mGateColliderActive->GetComponent<Game::Stage::GateCollider>(), nullptr);
    EXPECT_NE(tube->CoreRoot(), nullptr);
    EXPECT_NE(tube->mLight.Get(), nullptr);
    EXPECT_NE(tube->mLight->GetGameObject()->GetComponent<Engine::Light>(), nullptr);
    EXPECT_NE(tube->mSkahe.Get(), nullptr);
    EXPECT_EQ(
        stage->GetGameObject()->GetComponentsInChildren<Game::Stage::TubeCollider>(true).size(),
        2u);
    Engine::Transform* terrain = stage->GetTransform()->Find("Terrain");
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->GetGameObject()->Layer(), Game::Layer::kStage);
    EXPECT_NE(terrain->GetGameObject()->GetComponent<Engine::MeshCollider>(), nullptr);
  }

  CourseData Load(const std::string& name) {
    std::string error;
    auto data = LoadCourseData(name, &error);
    EXPECT_TRUE(data) << name << ": " << error;
    return data ? *data : CourseData();
  }
};

TEST_F(CourseTest, FirstAndLastLevelsOfMissionOneBuildCompleteCourses) {
  for (const char* name : {"Stage_01_01", "Stage_01_10", "Stage_03_05"}) {
    SCOPED_TRACE(name);
    Game::Stage::Stage* stage = BuildCourse(name);
    ExpectComplete(stage);
    EXPECT_EQ(stage->mCourseName, name);
  }
  EXPECT_EQ(LogCount(Engine::LogLevel::Error), 0);
}

TEST_F(CourseTest, EveryMissionAndLevelAddressHasData) {
  auto& store = Engine::AssetStore::Instance();
  for (int mission = 1; mission <= 4; ++mission) {
    for (int level = 1; level <= 10; ++level) {
      const std::string address = Game::Stage::Manager::CourseAddress(mission, level);
      EXPECT_TRUE(store.HasTemplate(address)) << address;
      Load(address);
    }
  }
  EXPECT_FALSE(store.HasTemplate("Stage_05_01"));
}

TEST_F(CourseTest, LevelsDifferInLayout) {
  std::set<uint32_t> seeds;
  std::set<int> mouths;
  float last_mouth = -1;
  for (int level = 1; level <= 10; ++level) {
    const CourseData d = Load(Game::Stage::Manager::CourseAddress(1, level));
    seeds.insert(d.terrain.seed);
    ASSERT_FALSE(d.tube.points.empty());
    mouths.insert(static_cast<int>(d.tube.points.front().z));
    EXPECT_GT(d.tube.points.front().z - d.start_center.z, last_mouth);  // longer run-ups
    last_mouth = d.tube.points.front().z - d.start_center.z;
  }
  EXPECT_EQ(seeds.size(), 10u);
  EXPECT_EQ(mouths.size(), 10u);
}

TEST_F(CourseTest, LaterMissionsReuseTheLayoutsWithTheirOwnColours) {
  const CourseData one = Load("Stage_01_04");
  for (const char* name : {"Stage_02_04", "Stage_03_04", "Stage_04_04"}) {
    const CourseData other = Load(name);
    EXPECT_EQ(other.tube.points, one.tube.points) << name;
    EXPECT_EQ(other.start_center, one.start_center) << name;
    EXPECT_NE(other.theme.low, one.theme.low) << name;
    EXPECT_NE(other.theme.sky, one.theme.sky) << name;
    EXPECT_EQ(other.name, name);
  }
}

TEST_F(CourseTest, ReadsEveryDocumentedMember) {
  const std::string text = R"({
    "terrain": {"seed": 42, "width": 1800, "margin": 500, "cell": 30, "height": 90,
                "base": -20, "ridge": 200, "lane_width": 120, "roughness": 0.8, "spires": 7},
    "start": {"center": [1, 2, 3], "size": [10, 20, 30], "yaw": 15},
    "tube": {"points": [[0, 30, 800], [0, 30, 900], [50, 40, 1000]], "radius": 25,
             "core_radius": 55, "chamber_radius": 100, "gate_size": 70, "disp_range": [0.1, 0.9]},
    "camera": {"look_offset": [21, 2], "pos_offset": [33, 10], "pos_offset_core": [23, 6],
               "fovy": 52, "cam_per": 0.2, "cam_per_core": 0.04, "cam_force": 41, "cam_drag": 9,
               "result_player_goal": [1, 2, 3], "result_look_y": 4, "result_rotate": [5, 6],
               "result_pos_offset": [7, 8], "result_light_dir": [9, 10, 11],
               "result_explosion_rate": 0.5, "result_explosion_scale": [1, 2]},
    "theme": {"low": "#102030", "sky": [0.5, 0.25, 1]},
    "fog": {"start": 100, "end": 900},
    "light": {"euler": [30, 40, 0], "color": "#ffffff", "intensity": 0.8, "ambient": "#000000"}
  })";
  std::string error;
  auto d = ParseCourseData(text, &error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(d->terrain.seed, 42u);
  EXPECT_EQ(d->terrain.spires, 7);
  EXPECT_FLOAT_EQ(d->terrain.roughness, 0.8f);
  EXPECT_EQ(d->start_size, Vector3(10, 20, 30));
  EXPECT_FLOAT_EQ(d->start_yaw, 15);
  ASSERT_EQ(d->tube.points.size(), 3u);
  EXPECT_EQ(d->tube.points[2], Vector3(50, 40, 1000));
  EXPECT_FLOAT_EQ(d->tube.core_radius, 55);
  EXPECT_EQ(d->tube.disp_range, Engine::Vector2(0.1f, 0.9f));
  EXPECT_EQ(d->camera.pos_offset_core, Engine::Vector2(23, 6));
  EXPECT_FLOAT_EQ(d->camera.cam_drag, 9);
  EXPECT_EQ(d->camera.result_light_dir, Vector3(9, 10, 11));
  EXPECT_EQ(d->theme.low, *Engine::Color::FromHex("#102030"));
  EXPECT_EQ(d->theme.sky, Engine::Color(0.5f, 0.25f, 1, 1));
  EXPECT_EQ(d->theme.high, CourseData().theme.high);  // missing members keep defaults
  EXPECT_FLOAT_EQ(d->fog.end, 900);
  EXPECT_FLOAT_EQ(d->light.intensity, 0.8f);
}

struct BadCase {
  const char* text;
  const char* error_part;
};

TEST_F(CourseTest, BadCourseTextIsRefusedWithAReason) {
  const BadCase cases[] = {
      {"{", "JSON"},
      {"[1, 2]", "object"},
      {R"({"tube": {"points": [[0, 0, 0]]}})", "points"},
      {R"({"tube": {"points": [[0, 0], [0, 0, 9]]}})", "points"},
      {R"({"tube": {"points": [[0, 0, 0], [0, 0, 9]], "radius": "wide"}})", "radius"},
      {R"({"tube": {"points": [[0, 0, 0], [0, 0, 9]], "chamber_radius": 10}})", "chamber_radius"},
      {R"({"tube": {"points": [[0, 0, 0], [0, 0, 9]], "core_radius": 500}})", "core_radius"},
      {R"({"tube": {"points": [[0, 0, 0], [0, 0, 9]]}, "theme": {"low": "#zz"}})", "low"},
      {R"({"tube": {"points": [[0, 0, 0], [0, 0, 9]]}, "terrain": {"seed": -3}})", "seed"},
      {R"({"tube": {"points": [[0, 0, 0], [0, 0, 9]]}, "terrain": {"cell": 1}})", "cell"},
      {R"({"tube": {"points": [[0, 0, 0], [0, 0, 9]]}, "start": {"size": [1, -1, 1]}})", "size"},
      {R"({"tube": {"points": [[0, 0, 0], [0, 0, 9]]}, "camera": []})", "camera"},
      {R"({})", "points"},
  };
  for (const BadCase& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseCourseData(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " -> " << error;
  }
}

// Course files in a scratch asset directory.
class CourseFileTest : public CourseTest {
 protected:
  void SetUp() override {
    CourseTest::SetUp();
    mOldRoot = Engine::AssetStore::Instance().Root();
    mDir = std::filesystem::temp_directory_path() / ("wt_courses_" + std::to_string(::getpid()));
    std::filesystem::create_directories(mDir / "Stages");
    Engine::AssetStore::Instance().SetRoot(mDir);
    Write("Themes", R"({"night": {"low": "#000010", "sky": "#000000"}})");
    Write("Base", R"({"tube": {"points": [[0, 30, 800], [0, 30, 1000]]}, "start": {"yaw": 20}})");
  }
  void TearDown() override {
    Engine::AssetStore::Instance().SetRoot(mOldRoot);
    std::filesystem::remove_all(mDir);
    CourseTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(mDir / "Stages" / (name + ".json")) << text;
  }
  std::filesystem::path mOldRoot;
  std::filesystem::path mDir;
};

TEST_F(CourseFileTest, ACourseInheritsItsBaseAndANamedTheme) {
  Write("Child", R"({"base": "Base", "theme": "night", "start": {"center": [5, 25, 0]}})");
  const CourseData d = Load("Child");
  EXPECT_EQ(d.tube.points.size(), 2u);
  EXPECT_FLOAT_EQ(d.start_yaw, 20);
  EXPECT_EQ(d.start_center, Vector3(5, 25, 0));
  EXPECT_EQ(d.theme.low, *Engine::Color::FromHex("#000010"));
  EXPECT_EQ(d.name, "Child");
}

TEST_F(CourseFileTest, BrokenReferencesAreReported) {
  Write("Loop", R"({"base": "Loop"})");
  Write("NoTheme", R"({"base": "Base", "theme": "sunny"})");
  Write("NoBase", R"({"base": "Missing"})");
  const std::pair<const char*, const char*> cases[] = {{"Loop", "deep"},
                                                       {"NoTheme", "sunny"},
                                                       {"NoBase", "no such file"},
                                                       {"Absent", "no such file"}};
  for (const auto& [name, part] : cases) {
    std::string error;
    EXPECT_FALSE(LoadCourseData(name, &error)) << name;
    EXPECT_NE(error.find(part), std::string::npos) << name << " -> " << error;
  }
}

TEST_F(CourseFileTest, ABrokenCourseFileStillBuildsAPlainCourseAndSaysWhy) {
  Write("Stage_02_02", "{ not json");
  Game::Stage::Stage* stage = BuildCourse("Stage_02_02");
  ExpectComplete(stage);
  EXPECT_TRUE(LogContains("Stage_02_02"));
  EXPECT_GE(LogCount(Engine::LogLevel::Error), 1);
}

TEST_F(CourseTest, TerrainIsColouredByHeightAndTheCourseSetsItsFog) {
  Game::Stage::Stage* stage = BuildCourse("Stage_01_02");
  ASSERT_NE(stage, nullptr);
  auto* renderer =
      stage->GetTransform()->Find("Terrain")->GetGameObject()->GetComponent<Engine::MeshRenderer>();
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(renderer->mMesh);
  const Engine::Mesh& mesh = *renderer->mMesh;
  ASSERT_EQ(mesh.colors.size(), mesh.positions.size());
  // The lowest and the highest vertex carry clearly different colours.
  size_t lo = 0;
  size_t hi = 0;
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    lo = mesh.positions[i].y < mesh.positions[lo].y ? i : lo;
    hi = mesh.positions[i].y > mesh.positions[hi].y ? i : hi;
  }
  const auto a = mesh.colors[lo];
  const auto b = mesh.colors[hi];
  EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 150);
  EXPECT_GT(mesh.positions[hi].y - mesh.positions[lo].y, 100.0f);

  const CourseData d = Load("Stage_01_02");
  const auto& fog = Engine::RenderSettings::Current();
  EXPECT_EQ(fog.mFogMode, Engine::FogMode::Linear);
  EXPECT_EQ(fog.mFogColor, d.theme.fog);
  stage->GetGameObject()->SetActive(false);
  EXPECT_EQ(Engine::RenderSettings::Current().mFogMode, Engine::FogMode::Off);
}

TEST_F(CourseTest, TheTunnelStaysAboveTheGroundAndTheStartBoxFacesTheMouth) {
  Game::Stage::Stage* stage = BuildCourse("Stage_01_07");
  ASSERT_NE(stage, nullptr);
  Step();
  auto* manager = GameObject::Create("M")->AddComponent<Game::Stage::Manager>();
  const App::U3D::Spline* spline = stage->Tube()->Spline();
  const float radius = Load("Stage_01_07").tube.radius;
  for (float t = 0; t <= 1.0f; t += 0.05f) {
    const Vector3 p = spline->Evaluate(t);
    // Hide the tunnel itself from the query by asking just beside it.
    const float ground = manager->GetGroundHeight(p + Vector3(radius + 3, 0, 0), 999);
    EXPECT_LT(ground, p.y - radius) << "t = " << t;
  }
  const Vector3 to_mouth = spline->Evaluate(0) - stage->PlayerStart()->Position();
  EXPECT_GT(Vector3::Dot(stage->PlayerStart()->Forward(), to_mouth.Normalized()), 0.9f);
}

}  // namespace
