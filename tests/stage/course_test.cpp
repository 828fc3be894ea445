#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <utility>

#include <unistd.h>

#include "enemies/enemy_base.h"
#include "enemies/enemy_core.h"
#include "enemies/enemy_gen_air.h"
#include "enemies/enemy_manager.h"
#include "enemies/enemy_templates.h"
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

// Shared helpers for tests that load or build a course. The other fixtures derive from it, so a
// change to ExpectComplete or Load reaches the file, enemy and shipped-course tests too.
class CourseTest : public Testing::StageFixture {
 protected:
  // Every part the game expects a course to carry.
  void ExpectComplete(const Game::Stage::Stage* stage) {
    // An ASSERT in here ends the helper alone; the test that called it carries on with its next
    // line.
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
    ASSERT_NE(stage->EnemyManager(), nullptr);
    // The enemy manager sits on the stage's own root object, so the two are switched off and
    // destroyed together.
    EXPECT_EQ(stage->EnemyManager()->GetGameObject(), stage->GetGameObject());
    const Game::Stage::Tube* tube = stage->Tube();
    ASSERT_NE(tube, nullptr);
    EXPECT_TRUE(tube->IsClosed());
    ASSERT_NE(tube->Spline(), nullptr);
    EXPECT_GE(tube->Spline()->SpanCount(), 2);
    ASSERT_NE(tube->CapRoot(), nullptr);
    EXPECT_EQ(tube->CapRoot()->GetGameObject()->Name(), "CapActive");
    EXPECT_EQ(tube->mDoors.size(), 2u);
    ASSERT_TRUE(tube->mGateColliderActive);
    // A fresh course has a closed tube, and the object for the active gate collider is already
    // there but switched off.
    EXPECT_FALSE(tube->mGateColliderActive->ActiveSelf());
    EXPECT_NE(tube->mGateColliderActive->GetComponent<Game::Stage::GateCollider>(), nullptr);
    EXPECT_NE(tube->CoreRoot(), nullptr);
    EXPECT_NE(tube->mLight.Get(), nullptr);
    EXPECT_NE(tube->mLight->GetGameObject()->GetComponent<Engine::Light>(), nullptr);
    EXPECT_NE(tube->mSkahe.Get(), nullptr);
    // Passing true takes inactive children into the search, so both tube colliders count whatever
    // their state right after the build.
    EXPECT_EQ(
        stage->GetGameObject()->GetComponentsInChildren<Game::Stage::TubeCollider>(true).size(),
        2u);
    Engine::Transform* terrain = stage->GetTransform()->Find("Terrain");
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->GetGameObject()->Layer(), Game::Layer::kStage);
    EXPECT_NE(terrain->GetGameObject()->GetComponent<Engine::MeshCollider>(), nullptr);
  }

  // On failure the loader's reason goes into the test output and a default CourseData is returned,
  // so callers can read members without touching an empty optional.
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
  // One count after the loop covers the three builds together, so a single error line from one of
  // them fails the test.
  EXPECT_EQ(LogCount(Engine::LogLevel::Error), 0);
}

TEST_F(CourseTest, EveryMissionAndLevelAddressHasData) {
  auto& store = Engine::AssetStore::Instance();
  for (int mission = 1; mission <= 4; ++mission) {
    for (int level = 1; level <= 10; ++level) {
      // The address is both the template name and the course file name. Mission 1, level 10 gives
      // Stage_01_10.
      const std::string address = Game::Stage::Manager::CourseAddress(mission, level);
      EXPECT_TRUE(store.HasTemplate(address)) << address;
      // Load reports a failed parse itself, so the returned data is not needed here.
      Load(address);
    }
  }
  // Mission 4 is the last one. An address past it must have no template at all, not fall back to
  // some other course.
  EXPECT_FALSE(store.HasTemplate("Stage_05_01"));
}

// A trace recorded on one level is flown on every level of its mission: the ground, the start,
// the tunnel with its gate and the chamber are one; the levels differ in what they throw at you.
TEST_F(CourseTest, EveryLevelOfAMissionFliesOneGeometry) {
  // Flattening the struct into a list of floats lets one == cover the listed members and lets
  // gtest print both sides. A member missing from the list is not compared, so new terrain
  // geometry has to be added here as well.
  auto terrain_of = [](const CourseData& d) {
    const CourseData::Terrain& t = d.terrain;
    return std::vector<float>{static_cast<float>(t.seed),
                              t.width,
                              t.margin,
                              t.cell,
                              t.height,
                              t.base,
                              t.ridge,
                              t.lane_width,
                              t.roughness,
                              t.bounds_inset,
                              t.ceiling,
                              static_cast<float>(t.spires)};
  };
  // The same flattening for the tube's sizes. Its points are already a vector and are compared on
  // their own below.
  auto tube_of = [](const CourseData& d) {
    const CourseData::Tube& t = d.tube;
    return std::vector<float>{t.radius,    t.core_radius,  t.chamber_radius,
                              t.gate_size, t.disp_range.x, t.disp_range.y};
  };
  std::set<uint32_t> mission_seeds;
  for (int mission = 1; mission <= 4; ++mission) {
    const CourseData first = Load(Game::Stage::Manager::CourseAddress(mission, 1));
    mission_seeds.insert(first.terrain.seed);
    std::set<size_t> enemy_counts;
    for (int level = 1; level <= 10; ++level) {
      const CourseData d = Load(Game::Stage::Manager::CourseAddress(mission, level));
      SCOPED_TRACE(d.name);
      // Compared exactly, with no tolerance: the levels of a mission must hold the same numbers,
      // not merely close ones, or a trace flown on one would drift on another.
      EXPECT_EQ(terrain_of(d), terrain_of(first));
      EXPECT_EQ(d.start_center, first.start_center);
      EXPECT_EQ(d.start_size, first.start_size);
      EXPECT_EQ(d.start_yaw, first.start_yaw);
      EXPECT_EQ(d.tube.points, first.tube.points);
      EXPECT_EQ(tube_of(d), tube_of(first));
      enemy_counts.insert(d.enemies.size());
    }
    // Ten distinct sizes mean that no two levels of a mission place the same number of enemies.
    // One repeated count would shrink the set to 9.
    EXPECT_EQ(enemy_counts.size(), 10u) << "mission " << mission;
  }
  EXPECT_EQ(mission_seeds.size(), 4u) << "each mission has hills of its own";
}

// Level 4 of each later mission is held against level 4 of mission 1: tube points and start centre
// must be equal, the low and sky colours must differ. The terrain is left out of the comparison
// because each mission has its own seed.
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
    "light": {"euler": [30, 40, 0], "color": "#ffffff", "intensity": 0.8, "ambient": "#000000"},
    "tutorials": [{"center": [5, 40, 300], "size": [300, 100, 20], "text": "#ope_tutorial_roll",
                   "release": "Action", "release_time": 2.5, "time_scale": 0.5,
                   "repeat_count": 3}]
  })";
  std::string error;
  // A refused text gives an empty optional and puts the reason in error, so the result is asserted
  // before it is dereferenced. No files are involved at this level, which is why the theme is
  // written out as an object here.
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
  // Colours come in two forms. In the hex form #102030 means red 16, green 32 and blue 48 out of
  // 255; in the list form the parts run from 0 to 1, and a list of three gets alpha 1.
  EXPECT_EQ(d->theme.low, *Engine::Color::FromHex("#102030"));
  EXPECT_EQ(d->theme.sky, Engine::Color(0.5f, 0.25f, 1, 1));
  EXPECT_EQ(d->theme.high, CourseData().theme.high);  // missing members keep defaults
  EXPECT_FLOAT_EQ(d->fog.end, 900);
  EXPECT_FLOAT_EQ(d->light.intensity, 0.8f);
  ASSERT_EQ(d->tutorials.size(), 1u);
  const CourseData::Tutorial& hint = d->tutorials[0];
  EXPECT_EQ(hint.center, Vector3(5, 40, 300));
  EXPECT_EQ(hint.size, Vector3(300, 100, 20));
  EXPECT_EQ(hint.text, "#ope_tutorial_roll");
  EXPECT_EQ(hint.release, "Action");
  EXPECT_FLOAT_EQ(hint.release_time, 2.5f);
  EXPECT_FLOAT_EQ(hint.time_scale, 0.5f);
  EXPECT_EQ(hint.repeat_count, 3);
}

// One text that must be refused and a piece of the message it must give. The text is a whole
// document in the first table that uses this, and just the extra members, to be wrapped by
// WithTube, in the later ones.
struct BadCase {
  const char* text;
  const char* error_part;
};

TEST_F(CourseTest, BadCourseTextIsRefusedWithAReason) {
  // Cases about other members carry a valid two-point tube, so that the parse cannot stop at
  // missing points before it reaches the member under test. A chamber_radius of 10 and a
  // core_radius of 500 are well-formed numbers, so those two check range rules and not types. The
  // empty object is refused as well, because points have no default.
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
      {R"({"tube": {"points": [[0, 0, 0], [0, 0, 9]]}, "tutorials": [{"text": "#a"}]})",
       "tutorials[0].center"},
      {R"({"tube": {"points": [[0, 0, 0], [0, 0, 9]]}, "tutorials": [{"center": [0, 0, 0]}]})",
       "text"},
      {R"({"tube": {"points": [[0, 0, 0], [0, 0, 9]]},
           "tutorials": [{"center": [0, 0, 0], "text": "#a", "release": "Distance"}]})",
       "release"},
  };
  for (const BadCase& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseCourseData(c.text, &error)) << c.text;
    // Refusing is not enough: the message has to name the member at fault. Matching a substring
    // leaves the rest of the wording free to change.
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " -> " << error;
  }
}

// Course text with a valid tube and `members` added.
std::string WithTube(const std::string& members) {
  // The text added after the comma must hold at least one member and no outer braces. Passing
  // "fog": {} gives {"tube": {...}, "fog": {}}, while an empty string would leave a dangling comma
  // and break the JSON.
  return R"({"tube": {"points": [[0, 30, 800], [0, 30, 900]]}, )" + members + "}";
}

TEST_F(CourseTest, ReadsEnemiesGeneratorsAndTheCore) {
  // The three enemies cover the ways to give a rotation: yaw alone, euler alone, and both at once.
  // The second generator has nothing but a centre and a prefab, so it shows what the defaults are.
  const std::string text = WithTube(R"(
    "enemies": [
      {"prefab": "Enemy/Target", "pos": [10, 0, 300], "yaw": 180, "ground": 2.5},
      {"prefab": "Enemy/A", "pos": [1, 2, 3], "euler": [10, 20, 30], "role": "Generated"},
      {"prefab": "Enemy/B", "pos": [4, 5, 6], "euler": [10, 20, 30], "yaw": 90, "role": "Core"}
    ],
    "generators": [
      {"name": "Left", "center": [0, 50, 400], "size": [200, 100, 300], "yaw": 30,
       "prefab": "Enemy/A", "lots": [{"prefab": "Enemy/B", "rate": 2}, {"prefab": "Enemy/C"}],
       "interval": {"type": "Linear", "min": 8, "max": 4, "max_level": 5},
       "range_x": [-50, 60], "range_y": [5, 15], "range_z": 250, "rot_y_range": 10,
       "player_direction": true, "reverse": true},
      {"center": [0, 0, 0], "prefab": "Enemy/C"}
    ],
    "core": {"prefab": "Enemy/BigCore"})");
  std::string error;
  auto d = ParseCourseData(text, &error);
  ASSERT_TRUE(d) << error;

  ASSERT_EQ(d->enemies.size(), 3u);
  const CourseData::Enemy& target = d->enemies[0];
  EXPECT_EQ(target.prefab, "Enemy/Target");
  EXPECT_EQ(target.pos, Vector3(10, 0, 300));
  // Yaw without euler fills in the y angle and leaves the others at zero, so 180 becomes (0, 180,
  // 0).
  EXPECT_EQ(target.euler, Vector3(0, 180, 0));
  // Ground is an optional because 0 is a real value, meaning right on the terrain. Absent means
  // that the height in pos stands as written.
  ASSERT_TRUE(target.ground);
  EXPECT_FLOAT_EQ(*target.ground, 2.5f);
  EXPECT_EQ(target.role, CourseData::Role::Default);
  EXPECT_EQ(d->enemies[1].euler, Vector3(10, 20, 30));
  EXPECT_FALSE(d->enemies[1].ground);
  EXPECT_EQ(d->enemies[1].role, CourseData::Role::Generated);
  EXPECT_EQ(d->enemies[2].euler, Vector3(10, 90, 30));  // yaw replaces the y angle
  EXPECT_EQ(d->enemies[2].role, CourseData::Role::Core);

  ASSERT_EQ(d->generators.size(), 2u);
  CourseData::Generator g = d->generators[0];
  EXPECT_EQ(g.name, "Left");
  EXPECT_EQ(g.center, Vector3(0, 50, 400));
  EXPECT_EQ(g.size, Vector3(200, 100, 300));
  EXPECT_FLOAT_EQ(g.yaw, 30);
  EXPECT_EQ(g.prefab, "Enemy/A");
  ASSERT_EQ(g.lots.size(), 2u);
  EXPECT_EQ(g.lots[0].prefab, "Enemy/B");
  EXPECT_FLOAT_EQ(g.lots[0].rate, 2);
  EXPECT_FLOAT_EQ(g.lots[1].rate, 1);  // default weight
  // Min and max name the two ends of the level range, not the smaller and the larger value: the
  // interval starts at 8 on level 1 and has come down to 4 at max_level 5.
  EXPECT_FLOAT_EQ(g.interval.GetValue(1), 8);
  EXPECT_FLOAT_EQ(g.interval.GetValue(5), 4);
  EXPECT_EQ(g.range_x, Engine::Vector2(-50, 60));
  EXPECT_EQ(g.range_y, Engine::Vector2(5, 15));
  EXPECT_FLOAT_EQ(g.range_z, 250);
  EXPECT_FLOAT_EQ(g.rot_y_range, 10);
  EXPECT_TRUE(g.player_direction);
  EXPECT_TRUE(g.reverse);

  // Left out: the documented defaults, a name by position.
  CourseData::Generator plain = d->generators[1];
  const CourseData::Generator defaults;
  // The number is the zero-based position in the list. The unnamed generator comes second and so
  // becomes EnemyGen1.
  EXPECT_EQ(plain.name, "EnemyGen1");
  EXPECT_EQ(plain.size, defaults.size);
  EXPECT_TRUE(plain.lots.empty());
  EXPECT_FLOAT_EQ(plain.rot_y_range, 45);
  EXPECT_FLOAT_EQ(plain.interval.GetValue(1), CourseData::Generator().interval.GetValue(1));
  EXPECT_EQ(plain.range_x, defaults.range_x);
  EXPECT_FALSE(plain.player_direction);
  EXPECT_FALSE(plain.reverse);

  EXPECT_EQ(d->core.prefab, "Enemy/BigCore");
  // An empty fog object is there because WithTube needs some member to add. It sets nothing, which
  // leaves enemies, generators and core at their defaults.
  auto bare = ParseCourseData(WithTube(R"("fog": {})"), &error);
  ASSERT_TRUE(bare) << error;
  EXPECT_TRUE(bare->enemies.empty());
  EXPECT_TRUE(bare->generators.empty());
  EXPECT_EQ(bare->core.prefab, "Enemy/Core");
}

TEST_F(CourseTest, BadEnemyMembersAreRefusedWithAReason) {
  // Expected paths carry the index of the bad element. In the fifth case element 0 is whole and
  // element 1 lacks its position, so the message has to say enemies[1] and not just enemies.
  // Prefab and pos are required for an enemy; a generator needs a centre and either a prefab or
  // lots, and a lot's rate of 0 is refused like a negative one.
  const BadCase cases[] = {
      {R"("enemies": {"prefab": "Enemy/A"})", "enemies must be a list"},
      {R"("enemies": [3])", "enemies[0]"},
      {R"("enemies": [{"pos": [0, 0, 0]}])", "enemies[0].prefab"},
      {R"("enemies": [{"prefab": 5, "pos": [0, 0, 0]}])", "prefab"},
      {R"("enemies": [{"prefab": "Enemy/A", "pos": [0, 0, 0]}, {"prefab": "Enemy/A"}])",
       "enemies[1].pos is missing"},
      {R"("enemies": [{"prefab": "Enemy/A", "pos": [0, 0]}])", "enemies[0].pos"},
      {R"("enemies": [{"prefab": "Enemy/A", "pos": [0, 0, 0], "yaw": "left"}])", "yaw"},
      {R"("enemies": [{"prefab": "Enemy/A", "pos": [0, 0, 0], "ground": true}])", "ground"},
      {R"("enemies": [{"prefab": "Enemy/A", "pos": [0, 0, 0], "role": "Boss"}])", "role"},
      {R"("enemies": [{"prefab": "Enemy/A", "pos": [0, 0, 0], "role": 2}])", "role"},
      {R"("generators": {})", "generators must be a list"},
      {R"("generators": [{"prefab": "Enemy/A"}])", "generators[0].center"},
      {R"("generators": [{"center": [0, 0, 0]}])", "prefab or lots"},
      {R"("generators": [{"center": [0, 0, 0], "lots": [{"prefab": "Enemy/A", "rate": 0}]}])",
       "rate above 0"},
      {R"("generators": [{"center": [0, 0, 0], "lots": [{"rate": 1}]}])", "prefab"},
      {R"("generators": [{"center": [0, 0, 0], "lots": [{"prefab": "A", "rate": -1}]}])", "rate"},
      {R"("generators": [{"center": [0, 0, 0], "prefab": "Enemy/A", "interval": 5}])", "interval"},
      {R"("generators": [{"center": [0, 0, 0], "prefab": "Enemy/A",
          "interval": {"min": 2, "max": 0}}])",
       "interval"},
      {R"("generators": [{"center": [0, 0, 0], "prefab": "Enemy/A", "size": [0, 5, 5]}])", "size"},
      {R"("generators": [{"center": [0, 0, 0], "prefab": "Enemy/A", "range_x": [5, -5]}])",
       "range_x"},
      {R"("generators": [{"center": [0, 0, 0], "prefab": "Enemy/A", "reverse": "yes"}])",
       "generators[0].reverse"},
      {R"("generators": [{"center": [0, 0, 0], "prefab": "Enemy/A", "rot_y_range": -1}])",
       "rot_y_range"},
      {R"("core": "Enemy/Core")", "core must be an object"},
      {R"("core": {"prefab": 1})", "core.prefab"},
  };
  for (const BadCase& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseCourseData(WithTube(c.text), &error)) << c.text;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " -> " << error;
  }
}

// Course files in a scratch asset directory.
class CourseFileTest : public CourseTest {
 protected:
  // The asset root moves to a directory named after the process id, so that test processes running
  // side by side do not write over each other's files. The Stages directory has to exist before
  // the first Write, because an ofstream creates a file but not its directory.
  void SetUp() override {
    CourseTest::SetUp();
    mOldRoot = Engine::AssetStore::Instance().Root();
    mDir = std::filesystem::temp_directory_path() / ("wt_courses_" + std::to_string(::getpid()));
    std::filesystem::create_directories(mDir / "Stages");
    Engine::AssetStore::Instance().SetRoot(mDir);
    // Themes is one file of named themes, looked up by key. Base holds a tube and a start yaw of
    // 20, so the child courses in these tests can leave both out.
    Write("Themes", R"({"night": {"low": "#000010", "sky": "#000000"}})");
    Write("Base", R"({"tube": {"points": [[0, 30, 800], [0, 30, 1000]]}, "start": {"yaw": 20}})");
  }
  // The root goes back first: the store lives on after the test and would otherwise point later
  // tests at a deleted directory.
  void TearDown() override {
    Engine::AssetStore::Instance().SetRoot(mOldRoot);
    std::filesystem::remove_all(mDir);
    CourseTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed when this statement ends and the file
    // is complete before a load can read it. A file of the same name is replaced.
    std::ofstream(mDir / "Stages" / (name + ".json")) << text;
  }
  std::filesystem::path mOldRoot;
  std::filesystem::path mDir;
};

TEST_F(CourseFileTest, ACourseInheritsItsBaseAndANamedTheme) {
  // Objects merge member by member. Child gives start a centre but no yaw, so the centre is its
  // own while the yaw of 20 comes from Base.
  Write("Child", R"({"base": "Base", "theme": "night", "start": {"center": [5, 25, 0]}})");
  const CourseData d = Load("Child");
  EXPECT_EQ(d.tube.points.size(), 2u);
  EXPECT_FLOAT_EQ(d.start_yaw, 20);
  EXPECT_EQ(d.start_center, Vector3(5, 25, 0));
  EXPECT_EQ(d.theme.low, *Engine::Color::FromHex("#000010"));
  EXPECT_EQ(d.name, "Child");
}

TEST_F(CourseFileTest, EnemiesGeneratorsAndCoreComeFromTheBaseUnlessListed) {
  // Armed rests on Base in turn, so the three courses below reach the tube's points through two
  // steps of inheritance.
  Write("Armed", R"({"base": "Base",
    "enemies": [{"prefab": "Enemy/Target", "pos": [0, 0, 300]},
                {"prefab": "Enemy/A", "pos": [0, 40, 400]}],
    "generators": [{"center": [0, 50, 400], "prefab": "Enemy/A"}],
    "core": {"prefab": "Enemy/OtherCore"}})");
  Write("Inherits", R"({"base": "Armed", "theme": "night", "terrain": {"seed": 9}})");
  // Lists do not merge as objects do: a list in the child replaces the base's list whole. Own
  // therefore ends with one enemy and not three, and keeps the one generator that it does not
  // mention.
  Write("Own", R"({"base": "Armed", "enemies": [{"prefab": "Enemy/B", "pos": [1, 2, 3]}]})");
  // An empty list still counts as given and clears what the base had, while an empty object has no
  // members to override with.
  Write("Cleared", R"({"base": "Armed", "enemies": [], "generators": [], "core": {}})");

  const CourseData inherits = Load("Inherits");
  ASSERT_EQ(inherits.enemies.size(), 2u);
  EXPECT_EQ(inherits.enemies[1].prefab, "Enemy/A");
  EXPECT_EQ(inherits.enemies[1].pos, Vector3(0, 40, 400));
  ASSERT_EQ(inherits.generators.size(), 1u);
  EXPECT_EQ(inherits.generators[0].prefab, "Enemy/A");
  EXPECT_EQ(inherits.core.prefab, "Enemy/OtherCore");

  const CourseData own = Load("Own");
  ASSERT_EQ(own.enemies.size(), 1u);
  EXPECT_EQ(own.enemies[0].prefab, "Enemy/B");
  EXPECT_EQ(own.generators.size(), 1u);

  const CourseData cleared = Load("Cleared");
  EXPECT_TRUE(cleared.enemies.empty());
  EXPECT_TRUE(cleared.generators.empty());
  EXPECT_EQ(cleared.core.prefab, "Enemy/OtherCore");  // an empty object changes nothing
}

TEST_F(CourseFileTest, BrokenReferencesAreReported) {
  // Loop names itself as its base, so following the chain would not end by itself. The expected
  // word "deep" shows that a limit on the depth of the chain is what stops it.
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
  // A course file that cannot be parsed must not leave the game without a stage. The build goes on
  // with a complete course, and the log names the course and holds at least one error.
  Write("Stage_02_02", "{ not json");
  Game::Stage::Stage* stage = BuildCourse("Stage_02_02");
  ExpectComplete(stage);
  EXPECT_TRUE(LogContains("Stage_02_02"));
  EXPECT_GE(LogCount(Engine::LogLevel::Error), 1);
}

TEST_F(CourseTest, TerrainIsColouredByHeightAndTheCourseSetsItsFog) {
  Game::Stage::Stage* stage = BuildCourse("Stage_01_02");
  ASSERT_NE(stage, nullptr);
  // The ground is drawn in pieces; the lowest and the highest vertex over all of them carry
  // clearly different colours.
  const auto pieces = stage->GetTransform()
                          ->Find("Terrain")
                          ->GetGameObject()
                          ->GetComponentsInChildren<Engine::MeshRenderer>();
  ASSERT_GT(pieces.size(), 4u);
  // The start heights lie far outside the terrain, so the first vertex replaces both entries.
  // Position and colour travel as a pair, so the colours compared below belong to the very
  // vertices that were found lowest and highest.
  std::pair<Engine::Vector3, Engine::Color32> lo{{0, 1e30f, 0}, {}};
  std::pair<Engine::Vector3, Engine::Color32> hi{{0, -1e30f, 0}, {}};
  for (const Engine::MeshRenderer* renderer : pieces) {
    ASSERT_TRUE(renderer->mMesh);
    const Engine::Mesh& mesh = *renderer->mMesh;
    // One colour per vertex is required, since the loop below uses the same index for both arrays.
    ASSERT_EQ(mesh.colors.size(), mesh.positions.size());
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
      lo = mesh.positions[i].y < lo.first.y ? std::pair{mesh.positions[i], mesh.colors[i]} : lo;
      hi = mesh.positions[i].y > hi.first.y ? std::pair{mesh.positions[i], mesh.colors[i]} : hi;
    }
  }
  const auto a = lo.second;
  const auto b = hi.second;
  // Adds up the differences of the three channels, at most 765. Colours (40, 60, 30) and (120,
  // 110, 90) give 80 + 50 + 60 = 190 and would pass.
  EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 150);
  EXPECT_GT(hi.first.y - lo.first.y, 100.0f);

  const CourseData d = Load("Stage_01_02");
  const auto& fog = Engine::RenderSettings::Current();
  EXPECT_EQ(fog.mFogMode, Engine::FogMode::Linear);
  EXPECT_EQ(fog.mFogColor, d.theme.fog);
  stage->GetGameObject()->SetActive(false);
  // Fog settings are global to the scene but go with the active course: switching its root off has
  // to switch the fog off. Current() is asked again, so the check does not lean on the reference
  // taken before.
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
    // The tunnel's underside lies one radius below its centre line. With the centre at height 30
    // and a radius of 25, the ground beside it must stay below 5.
    EXPECT_LT(ground, p.y - radius) << "t = " << t;
  }
  const Vector3 to_mouth = spline->Evaluate(0) - stage->PlayerStart()->Position();
  // A dot product above 0.9 between unit vectors keeps the ship's nose within about 26 degrees of
  // the tunnel mouth.
  EXPECT_GT(Vector3::Dot(stage->PlayerStart()->Forward(), to_mouth.Normalized()), 0.9f);
}

// ---- enemies built from the course ----------------------------------------

class ProbeEnemy : public Game::EnemyBase {};

// Makes an object on the enemy layer with a bare enemy of the given type. The position is local to
// the parent, so the members of a group move and turn with the group's root.
GameObject* MakeProbe(const char* name, Engine::Transform* parent, Game::EnemyBase::Type type,
                      Vector3 local = Vector3::Zero()) {
  GameObject* go = GameObject::Create(name, parent);
  go->SetLayer(Game::Layer::kEnemy);
  go->GetTransform()->SetLocalPosition(local);
  go->AddComponent<ProbeEnemy>()->mType = type;
  return go;
}

// Small stand-ins: one enemy, a group of two, and a core group whose core
// is not its first member.
void RegisterProbeTemplates() {
  using Type = Game::EnemyBase::Type;
  auto& store = Engine::AssetStore::Instance();
  store.RegisterTemplate("Test/Enemy", [](Engine::Transform* parent) {
    return MakeProbe("Probe", parent, Type::Fixed);
  });
  // The group's root carries no enemy itself, so the builder has to look below it. Lead and Wing
  // stand 5 units to either side, which lets a test work out where each must end up.
  store.RegisterTemplate("Test/Squad", [](Engine::Transform* parent) {
    GameObject* group = GameObject::Create("Squad", parent);
    MakeProbe("Lead", group->GetTransform(), Type::Fixed, {-5, 0, 0});
    MakeProbe("Wing", group->GetTransform(), Type::Fixed, {5, 0, 0});
    return group;
  });
  // The core sits at the group's origin, so it must land exactly on the tube's core root, while
  // the bit stands 20 units away along z. Creating the bit first catches a builder that simply
  // takes the first enemy it finds.
  store.RegisterTemplate("Test/Core", [](Engine::Transform* parent) {
    GameObject* group = GameObject::Create("CoreGroup", parent);
    MakeProbe("Bit", group->GetTransform(), Type::Fixed, {0, 0, 20});
    MakeProbe("Core", group->GetTransform(), Type::Core);
    return group;
  });
}

class CourseEnemyTest : public CourseTest {
 protected:
  void SetUp() override {
    CourseTest::SetUp();
    RegisterProbeTemplates();
    // Ground queries go through this manager, which sits on an object of its own outside the
    // course that is built later.
    mGround = GameObject::Create("Ground")->AddComponent<Game::Stage::Manager>();
  }

  // A real layout with only what the test places.
  CourseData Plain() {
    // Terrain, tunnel and start come from a shipped level, so placements meet real ground. The
    // name is changed, and log lines about this course can be matched by it.
    CourseData d = Load("Stage_01_01");
    d.name = "Stage_Probe";
    d.enemies.clear();
    d.generators.clear();
    d.core.prefab = "Test/Core";
    return d;
  }
  Game::Stage::Stage* Build(const CourseData& d) {
    // The data skips the parser, so a test can hand over values that course text would be refused
    // for. A null root becomes a null stage, which the tests assert on. The qualified name picks
    // the builder that takes data; the unqualified one used elsewhere takes a course name.
    GameObject* go = Game::Stage::BuildCourse(d, nullptr);
    return go ? go->GetComponent<Game::Stage::Stage>() : nullptr;
  }
  // Lists the enemies that are direct children of the Enemies node, in child order, which the
  // tests match against the order of d.enemies. Children without an enemy component are passed
  // over, and a course without that node gives an empty list.
  static std::vector<Game::EnemyBase*> Placed(const Game::Stage::Stage* stage) {
    std::vector<Game::EnemyBase*> out;
    Engine::Transform* node = stage->GetTransform()->Find("Enemies");
    for (int i = 0; node && i < node->ChildCount(); ++i) {
      if (auto* e = node->GetChild(i)->GetGameObject()->GetComponent<Game::EnemyBase>()) {
        out.push_back(e);
      }
    }
    return out;
  }

  Game::Stage::Manager* mGround = nullptr;
};

// Shorthand for one entry of the enemy list. With no ground value pos.y is the final height; with
// one, the height is the terrain at that x and z plus the value, and pos.y has no effect.
CourseData::Enemy Placement(const char* prefab, Vector3 pos, float yaw = 0,
                            std::optional<float> ground = std::nullopt,
                            CourseData::Role role = CourseData::Role::Default) {
  CourseData::Enemy e;
  e.prefab = prefab;
  e.pos = pos;
  e.euler = {0, yaw, 0};
  e.ground = ground;
  e.role = role;
  return e;
}

TEST_F(CourseEnemyTest, PlacementsStandWhereTheFileSaysInTheirRoles) {
  using Role = CourseData::Role;
  using Type = Game::EnemyBase::Type;
  CourseData d = Plain();
  // The heights 999 and -999 are far from the terrain and both entries have a ground value, so
  // they must be replaced: one enemy comes down to the ground, the other goes up to 3 above it.
  d.enemies = {Placement("Test/Enemy", {10, 40, 300}, 90),
               Placement("Test/Enemy", {-30, 999, 400}, 180, 0.0f, Role::Target),
               Placement("Test/Enemy", {200, -999, 450}, 0, 3.0f),  // up the valley wall
               Placement("Test/Squad", {0, 50, 500}, 0, std::nullopt, Role::Generated)};
  Game::Stage::Stage* stage = Build(d);
  ASSERT_NE(stage, nullptr);
  Step();

  const std::vector<Game::EnemyBase*> placed = Placed(stage);
  // Four placements make five enemies, because the squad counts as two and its members hang
  // directly under the Enemies node.
  ASSERT_EQ(placed.size(), 5u);
  EXPECT_EQ(placed[0]->mType, Type::Fixed);
  EXPECT_EQ(placed[0]->GetTransform()->Position(), Vector3(10, 40, 300));
  // Rotations are compared by the angle between them, since rounding, and the fact that q and -q
  // are the same rotation, make comparing the components unreliable.
  EXPECT_LT(Engine::Quaternion::Angle(placed[0]->GetTransform()->Rotation(),
                                      Engine::Quaternion::Euler(0, 90, 0)),
            0.01f);
  EXPECT_EQ(placed[1]->mType, Type::Target);
  EXPECT_EQ(placed[2]->mType, Type::Fixed);
  // On the drawn terrain, as the ground query finds it.
  for (auto [enemy, above] : {std::pair{placed[1], 0.0f}, std::pair{placed[2], 3.0f}}) {
    const Vector3 p = enemy->GetTransform()->Position();
    EXPECT_NEAR(p.y, mGround->GetGroundHeight(p, 999) + above, 0.05f) << p.x;
  }
  // Shows that the ground was looked up at each enemy's own spot. With one shared terrain height
  // the two could differ by no more than the 3 units of clearance.
  EXPECT_GT(placed[2]->GetTransform()->Position().y,
            placed[1]->GetTransform()->Position().y + 10.0f);
  // Both members of the group, in the role given to the placement.
  for (int i : {3, 4}) {
    EXPECT_EQ(placed[i]->mType, Type::Generated);
    EXPECT_NEAR(placed[i]->GetTransform()->Position().z, 500.0f, 1e-3f);
  }
  // The squad is placed at x 0 without yaw, so its members keep their offsets of -5 and 5, and the
  // absolute value fits either one.
  EXPECT_NEAR(std::abs(placed[3]->GetTransform()->Position().x), 5.0f, 1e-3f);

  // The roles reached the course's manager; the core, still outside the view, did not.
  Game::EnemyManager* manager = stage->EnemyManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->TargetNum(), 1);
  // This is not the number of enemies in the scene: five stand there, one of them a target, and
  // the count expected is 2.
  EXPECT_EQ(manager->EnemyNum(), 2);
}

TEST_F(CourseEnemyTest, GeneratorsAreTriggerBoxesCarryingTheirSettings) {
  CourseData d = Plain();
  CourseData::Generator g;
  g.name = "Ridge";
  g.center = {20, 60, 400};
  g.size = {300, 150, 500};
  g.yaw = 30;
  g.prefab = "Test/Enemy";
  g.lots = {{"Test/Enemy", 3}, {"Test/Squad", 1}};
  g.interval = Game::Param::MakeLinear(7, 2);
  g.range_x = {-40, 70};
  g.range_y = {5, 25};
  g.range_z = 333;
  g.rot_y_range = 12;
  g.player_direction = true;
  g.reverse = true;
  // The second generator is left at its defaults, with neither prefab nor lots. Course text like
  // that is refused, but the builder still makes its box, and the checks at the end read the
  // default settings from it.
  d.generators = {g, CourseData::Generator()};
  Game::Stage::Stage* stage = Build(d);
  ASSERT_NE(stage, nullptr);

  auto gens = stage->GetGameObject()->GetComponentsInChildren<Game::EnemyGenAir>(true);
  ASSERT_EQ(gens.size(), 2u);
  Game::EnemyGenAir* gen = gens[0];
  GameObject* go = gen->GetGameObject();
  EXPECT_EQ(go->Name(), "Ridge");
  EXPECT_EQ(go->Layer(), Game::Layer::kTrigger);
  EXPECT_EQ(go->GetTransform()->Position(), Vector3(20, 60, 400));
  EXPECT_LT(Engine::Quaternion::Angle(go->GetTransform()->Rotation(),
                                      Engine::Quaternion::Euler(0, 30, 0)),
            0.01f);
  auto* box = go->GetComponent<Engine::BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsTrigger());
  EXPECT_EQ(box->Size(), Vector3(300, 150, 500));
  ASSERT_EQ(gen->mEnemyLots.size(), 2u);
  EXPECT_EQ(gen->mEnemyLots[1].mEnemyPrefab, "Test/Squad");
  EXPECT_FLOAT_EQ(gen->mEnemyLots[0].mRate, 3);
  EXPECT_EQ(gen->mEnemyPrefab, "Test/Enemy");
  // MakeLinear(7, 2) gives 7 on level 1 and reaches 2 on level 10, so checking both ends shows
  // that the whole curve was copied and not just its first value.
  EXPECT_FLOAT_EQ(gen->mInterval.GetValue(1), 7);
  EXPECT_FLOAT_EQ(gen->mInterval.GetValue(10), 2);
  EXPECT_EQ(gen->mRangeX, Engine::Vector2(-40, 70));
  EXPECT_EQ(gen->mRangeY, Engine::Vector2(5, 25));
  EXPECT_FLOAT_EQ(gen->mRangeZ, 333);
  EXPECT_FLOAT_EQ(gen->mRotYRange, 12);
  EXPECT_TRUE(gen->mIsPlayerDirection);
  EXPECT_TRUE(gen->mIsReverse);
  EXPECT_FALSE(gens[1]->mIsReverse);
  EXPECT_FLOAT_EQ(gens[1]->mRotYRange, 45);
}

TEST_F(CourseEnemyTest, TheCoreWaitsInTheInsideViewUntilTheShipIsInTheTube) {
  CourseData d = Plain();
  // One placed target gives the target count a known start of 1, so the core's arrival shows as a
  // step to 2.
  d.enemies = {Placement("Test/Enemy", {0, 40, 300}, 0, std::nullopt, CourseData::Role::Target)};
  Game::Stage::Stage* stage = Build(d);
  ASSERT_NE(stage, nullptr);
  Game::Stage::Tube* tube = stage->Tube();
  Game::EnemyBase* core = tube->Core();
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->GetGameObject()->Name(), "Core");  // the core, not the group's first member
  EXPECT_EQ(core->mType, Game::EnemyBase::Type::Core);
  Engine::Transform* set = core->GetTransform()->Parent();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetGameObject()->Name(), "CoreSet");
  // The distance must be exactly zero: the core has no offset within its group, and the group is
  // set down on the core root.
  EXPECT_EQ(Vector3::Distance(core->GetTransform()->Position(), tube->CoreRoot()->Position()),
            0.0f);
  // The satellite beside it.
  EXPECT_EQ(set->GetGameObject()->GetComponentsInChildren<Game::EnemyBase>(true).size(), 2u);
  // The tube keeps a list of objects for its inside view. The whole set has to be in that list,
  // not just the core, so that the satellite appears together with it.
  const auto& inside = tube->mActives;
  EXPECT_TRUE(std::any_of(inside.begin(), inside.end(), [&](const Engine::Ref<GameObject>& go) {
    return go.Get() == set->GetGameObject();
  }));

  // Several steps pass with the gate shut, to show that the core stays asleep over time and not
  // just in the moment after the build.
  Step(3);
  EXPECT_FALSE(core->GetGameObject()->ActiveInHierarchy());
  EXPECT_FALSE(core->IsActivated());
  EXPECT_EQ(stage->EnemyManager()->TargetNum(), 1);  // only the placed target

  // Takes the tube through its states in the order used in play: about to open, open, ship inside.
  // The last call brings up the inside view, and the step after it lets the core become active.
  tube->Preopen();
  tube->Open();
  tube->IntoTube();
  Step();
  EXPECT_TRUE(core->GetGameObject()->ActiveInHierarchy());
  EXPECT_TRUE(core->IsActivated());
  // The core counts as a target once it is active. Its satellite woke at the same time but is of
  // the Fixed type, so the count rises by one and not by two.
  EXPECT_EQ(stage->EnemyManager()->TargetNum(), 2);
}

TEST_F(CourseEnemyTest, UnknownTemplatesAreLeftOutWithALogLine) {
  CourseData d = Plain();
  // The unknown template comes first, so the test also shows that the builder goes on to the
  // placements after it.
  d.enemies = {Placement("Enemy/NoSuchThing", {0, 40, 300}), Placement("Test/Enemy", {5, 40, 320})};
  d.core.prefab = "Enemy/NoSuchCore";
  Game::Stage::Stage* stage = Build(d);
  ExpectComplete(stage);
  const std::vector<Game::EnemyBase*> placed = Placed(stage);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0]->GetTransform()->Position(), Vector3(5, 40, 320));
  // An unknown core template leaves the tube without a core; ExpectComplete above still holds, as
  // it does not ask for one.
  EXPECT_EQ(stage->Tube()->Core(), nullptr);
  EXPECT_TRUE(LogContains("course Stage_Probe: unknown enemy template \"Enemy/NoSuchThing\""));
  EXPECT_TRUE(LogContains("\"Enemy/NoSuchCore\""));
  Step(2);  // and the course runs
  // The one enemy left is Fixed and there is no core, so nothing adds to the target count. The
  // steps show that a course without a core still runs.
  EXPECT_EQ(stage->EnemyManager()->TargetNum(), 0);
}

// ---- the shipped courses ---------------------------------------------------

// Distance in xz from p to the flight lane: start, run-up before the mouth, mouth.
float DistanceToLane(const CourseData& d, Vector3 p) {
  const Vector3 mouth = d.tube.points[0];
  const Vector3 dir = (d.tube.points[1] - mouth).Normalized();
  // The middle point lies 250 units before the mouth, straight back along the tunnel's first
  // stretch, so the lane turns there and enters the tunnel in line with it. This needs at least
  // two tube points, which the parser insists on.
  const Vector3 lane[] = {d.start_center, mouth - dir * 250.0f, mouth};
  float best = 1e30f;
  for (int i = 0; i < 2; ++i) {
    const Engine::Vector2 a(lane[i].x, lane[i].z);
    const Engine::Vector2 b(lane[i + 1].x, lane[i + 1].z);
    const Engine::Vector2 q(p.x, p.z);
    const Engine::Vector2 ab = b - a;
    // Projects q onto the segment and clamps to its ends. With a = (0, 0), b = (0, 100) and q =
    // (30, 50), t is 5000 / 10000 = 0.5, the nearest point is (0, 50) and the distance 30. For q =
    // (0, 130), t would be 1.3 and is cut to 1, again 30 away. The two ends must differ, or the
    // division is by zero.
    const float t =
        std::clamp(Engine::Vector2::Dot(q - a, ab) / Engine::Vector2::Dot(ab, ab), 0.0f, 1.0f);
    best = std::min(best, (q - (a + ab * t)).Magnitude());
  }
  return best;
}

class ShippedCourseTest : public CourseEnemyTest {
 protected:
  void SetUp() override {
    CourseEnemyTest::SetUp();
    // The store keeps its templates from one test to the next, so the real enemies are registered
    // just when they are not there yet.
    if (!Engine::AssetStore::Instance().HasTemplate("Enemy/Target")) {
      Game::RegisterEnemyTemplates();
    }
  }
  static int CountRole(const std::vector<Game::EnemyBase*>& enemies, Game::EnemyBase::Type type) {
    return static_cast<int>(
        std::count_if(enemies.begin(), enemies.end(),
                      [&](const Game::EnemyBase* e) { return e->mType == type; }));
  }
};

TEST_F(ShippedCourseTest, MissionOneLevelsBuildReachableTargetsThatGrowInNumber) {
  int last_targets = 0;
  for (int level = 1; level <= 10; ++level) {
    const std::string name = Game::Stage::Manager::CourseAddress(1, level);
    SCOPED_TRACE(name);
    const CourseData d = Load(name);
    Game::Stage::Stage* stage = BuildCourse(name);
    ExpectComplete(stage);
    const std::vector<Game::EnemyBase*> placed = Placed(stage);
    // Holds because these levels place single enemies. A group template in the list would give
    // more enemies than placements and fail here.
    EXPECT_EQ(placed.size(), d.enemies.size());  // every placement made one enemy

    const int targets = CountRole(placed, Game::EnemyBase::Type::Target);
    EXPECT_GE(targets, 3);
    // The number may stay the same from one level to the next but must not fall.
    EXPECT_GE(targets, last_targets);
    last_targets = targets;
    const Vector3 mouth = d.tube.points[0];
    for (const Game::EnemyBase* e : placed) {
      if (e->mType != Game::EnemyBase::Type::Target) {
        continue;
      }
      const Vector3 p = e->GetTransform()->Position();
      // The flight goes towards larger z, so a target has to stand at least 100 short of the mouth
      // and, by the last check in this loop, more than 100 beyond the start. One behind the gate
      // could not be reached while the gate is shut.
      EXPECT_LT(p.z, mouth.z - 100.0f) << "target behind the gate at x " << p.x;
      // With a lane width of 120, a target may stand up to 180 units to the side of the flight
      // line.
      EXPECT_LT(DistanceToLane(d, p), 1.5f * d.terrain.lane_width) << "target off the lane";
      EXPECT_GT(p.z, d.start_center.z + 100.0f);
    }

    ASSERT_NE(stage->Tube()->Core(), nullptr);
    EXPECT_EQ(stage->Tube()->Core()->mType, Game::EnemyBase::Type::Core);

    // Generators, each box short of the mouth so it stops before the tunnel.
    auto gens = stage->GetGameObject()->GetComponentsInChildren<Game::EnemyGenAir>(true);
    EXPECT_GE(gens.size(), 1u);
    for (const CourseData::Generator& g : d.generators) {
      // Half the box's extent along z after turning it by yaw. For a size of 200 by 300 in x and z
      // and a yaw of 30, that is 0.866 x 150 + 0.5 x 100, about 180. Using size.z alone would miss
      // how far the corners of a turned box stick out.
      const float reach = std::abs(std::cos(g.yaw * 3.14159265f / 180.0f)) * g.size.z * 0.5f +
                          std::abs(std::sin(g.yaw * 3.14159265f / 180.0f)) * g.size.x * 0.5f;
      EXPECT_LT(g.center.z + reach, mouth.z) << g.name;
    }
    // The course is destroyed and the scene stepped before the next level is built, so ten courses
    // do not pile up in one scene.
    Engine::Destroy(stage->GetGameObject());
    Step();
  }
  // Checked once after the loop, so a stray log line from one of the ten builds is enough to fail.
  EXPECT_FALSE(LogContains("unknown enemy template"));
  EXPECT_FALSE(LogContains("made no enemy"));
}

TEST_F(ShippedCourseTest, TheFirstLevelIsGentleAndTheLastUsesEveryKind) {
  // Gathers the templates a level can throw at the player, from its placements and from its
  // generators' lots. A generator's plain prefab is not looked at, so a kind named nowhere else
  // would not show up in the set.
  auto kinds = [&](const std::string& name) {
    std::set<std::string> out;
    const CourseData d = Load(name);
    for (const CourseData::Enemy& e : d.enemies) {
      out.insert(e.prefab);
    }
    for (const CourseData::Generator& g : d.generators) {
      for (const CourseData::Lot& lot : g.lots) {
        out.insert(lot.prefab);
      }
    }
    return out;
  };
  const std::set<std::string> first = kinds("Stage_01_01");
  EXPECT_FALSE(first.count("Enemy/Laser"));
  EXPECT_FALSE(first.count("Enemy/Canon"));
  const std::set<std::string> last = kinds("Stage_01_10");
  for (const char* kind : {"Enemy/A", "Enemy/B", "Enemy/C", "Enemy/D", "Enemy/Asteroid",
                           "Enemy/Canon", "Enemy/Laser", "Enemy/Shutter", "Enemy/Target"}) {
    EXPECT_TRUE(last.count(kind)) << kind;
  }
  EXPECT_GE(Load("Stage_01_10").generators.size(), 3u);
}

TEST_F(ShippedCourseTest, LaterMissionsTakeTheirEnemiesFromTheBaseOntoTheirOwnHills) {
  for (int level = 1; level <= 10; ++level) {
    const CourseData one = Load(Game::Stage::Manager::CourseAddress(1, level));
    for (int mission = 2; mission <= 4; ++mission) {
      const CourseData other = Load(Game::Stage::Manager::CourseAddress(mission, level));
      // The later missions take their lists from mission 1 by inheritance. The count, the last
      // entry's prefab and the number of generators stand for the whole here; positions are not
      // compared.
      ASSERT_EQ(other.enemies.size(), one.enemies.size()) << other.name;
      EXPECT_EQ(other.enemies.back().prefab, one.enemies.back().prefab) << other.name;
      EXPECT_EQ(other.generators.size(), one.generators.size()) << other.name;
    }
  }
  // Another seed, other hills: the ground enemies still stand on them.
  // (Where they were placed: some move once active.)
  Game::Stage::Stage* stage = BuildCourse("Stage_03_07");
  ASSERT_NE(stage, nullptr);
  const CourseData d = Load("Stage_03_07");
  std::vector<Vector3> placed;
  for (const Game::EnemyBase* e : Placed(stage)) {
    placed.push_back(e->GetTransform()->Position());
  }
  // The loop below uses one index for both lists, so there has to be one enemy for each placement,
  // in the same order.
  ASSERT_EQ(placed.size(), d.enemies.size());
  Step();
  int grounded = 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    // Enemies without a ground value fly at the height written in the file, so the terrain says
    // nothing about them.
    if (!d.enemies[i].ground) {
      continue;
    }
    const Vector3 p = placed[i];
    EXPECT_NEAR(p.y, mGround->GetGroundHeight(p, 999) + *d.enemies[i].ground, 0.05f) << i;
    ++grounded;
  }
  // Makes sure that the loop really compared something. Without it, a level with no grounded
  // enemies would pass untested.
  EXPECT_GE(grounded, 6);
}

TEST_F(ShippedCourseTest, TheShipsOrbitInTheChamberKeepsClearOfTheCoreAndItsSatellites) {
  // The real core group, kept inactive: how far its parts reach from the chamber's centre.
  GameObject* holder = GameObject::Create("Holder");
  holder->SetActive(false);
  std::vector<Game::EnemyBase*> group;
  // The last argument collects the enemies of the group as they are made, so the loop can go
  // through the core and its satellites alike.
  Game::EnemyBase::Create("Enemy/Core", holder->GetTransform(), Vector3::Zero(),
                          Engine::Quaternion::Identity(), &group);
  float reach = 0;
  float sway = 0;
  for (Game::EnemyBase* e : group) {
    float size = 0;
    for (auto* sphere : e->GetGameObject()->GetComponentsInChildren<Engine::SphereCollider>(true)) {
      size = std::max(size, sphere->Radius());
    }
    if (auto* core = dynamic_cast<Game::EnemyCore*>(e)) {
      // The core's amplitude is kept apart from the reach and added later, so the clearance holds
      // when the core has swung as far as it goes.
      sway = std::abs(core->amplitude);
      reach = std::max(reach, size);
    } else if (auto* bit = dynamic_cast<Game::EnemyBit*>(e)) {
      // A satellite reaches as far as its orbit plus its own sphere: at distance 20 with a radius
      // of 3 that is 23. The reach of the group is the largest such value.
      reach = std::max(reach, bit->mDistanceFromCore + size);
    }
  }
  // Guards against measuring nothing. If the group came out empty the reach would be 0, and the
  // clearance below would pass far too easily.
  ASSERT_GT(reach, 10.0f);
  constexpr float kShip = 5.0f;
  for (int mission = 1; mission <= 4; ++mission) {
    for (int level = 1; level <= 10; ++level) {
      const CourseData d = Load(Game::Stage::Manager::CourseAddress(mission, level));
      // Nose on the core, the ship closes to 0.8 x core_radius - 50 from the centre.
      EXPECT_GT(0.8f * d.tube.core_radius - 50.0f, reach + sway + kShip) << d.name;
      // The outer orbit and the chase camera behind it stay inside the chamber.
      EXPECT_GE(d.tube.chamber_radius, d.tube.core_radius + 50.0f) << d.name;
    }
  }
}

}  // namespace

namespace {

// The sky keeps the world's directions: turning and moving the camera leaves the direction from
// the camera to each sky object as it was, and the objects stay out of reach.
TEST_F(CourseTest, TheSkyKeepsItsWorldDirectionsWhenTheCameraTurns) {
  Game::Stage::Stage* stage = BuildCourse("Stage_01_01");
  ASSERT_NE(stage, nullptr);
  Engine::Transform* camera = stage->Camera()->GetTransform();
  Engine::Transform* planet = stage->GetTransform()->Find("Sky/Planet");
  Engine::Transform* sun = stage->GetTransform()->Find("Sky/SunDisc");
  ASSERT_NE(planet, nullptr);
  ASSERT_NE(sun, nullptr);
  Step();
  // The offset from the camera to a sky object in world axes. The camera's position is read afresh
  // on each call, so the same lambda serves before and after the move.
  auto seen = [&](Engine::Transform* t) { return t->Position() - camera->Position(); };
  const Vector3 planet_before = seen(planet);
  const Vector3 sun_before = seen(sun);

  // Freeze the rig's own motion, then turn the camera half round, bank it and move it.
  stage->Camera()->GetComponent<Engine::Rigidbody>()->SetIsKinematic(true);
  // Making the body kinematic stops physics from moving the camera, and disabling the component
  // stops its own follow code. With either still running, the pose set next could be changed
  // during the step.
  stage->Camera()->SetEnabled(false);
  // For the offsets to stay the same, the sky has to move by the same (300, 40, 500) and ignore
  // the rotation. Were it simply attached to the camera, the turn of 180 degrees would swing the
  // planet round to the other side.
  camera->SetPositionAndRotation(camera->Position() + Vector3(300, 40, 500),
                                 Engine::Quaternion::Euler(10, 180, 35));
  Step();
  EXPECT_LT(Vector3::Distance(seen(planet), planet_before), 0.01f);
  EXPECT_LT(Vector3::Distance(seen(sun), sun_before), 0.01f);
  EXPECT_GT(planet_before.Magnitude(), 800.0f);
  // The sun stands where the course's light comes from.
  const Vector3 light = stage->Tube()->mLight->Forward();
  // Forward is the way the light travels, so the sun must stand in the opposite direction. Above
  // 0.999 means within about 2.6 degrees.
  EXPECT_GT(Vector3::Dot(sun_before.Normalized(), -light), 0.999f);
}

TEST_F(CourseTest, EachMissionHasItsOwnSkyAndDressing) {
  std::set<std::string> dressings;
  std::set<uint32_t> body_colours;
  for (int mission = 1; mission <= 4; ++mission) {
    const CourseData d = Load(Game::Stage::Manager::CourseAddress(mission, 1));
    SCOPED_TRACE(d.name);
    dressings.insert(d.theme.dressing);
    ASSERT_FALSE(d.theme.sky_objects.bodies.empty());
    const Engine::Color32 c = d.theme.sky_objects.bodies.front().color.ToRGBA8();
    // Packs the three channels into one number so that a set can compare whole colours: red 255,
    // green 128, blue 0 becomes 0xFF8000. Alpha is left out, so two bodies that differ in nothing
    // else count as the same colour.
    body_colours.insert(c.r << 16 | c.g << 8 | c.b);
    EXPECT_GT(d.theme.sky_objects.stars, 0);
    // Every level of the mission shows the same sky.
    const CourseData last = Load(Game::Stage::Manager::CourseAddress(mission, 10));
    // The last level stands for the rest of the mission. The dressing has to match by name, the
    // bodies by their number alone.
    EXPECT_EQ(last.theme.dressing, d.theme.dressing);
    EXPECT_EQ(last.theme.sky_objects.bodies.size(), d.theme.sky_objects.bodies.size());
  }
  EXPECT_EQ(dressings.size(), 4u);
  EXPECT_EQ(body_colours.size(), 4u);
}

TEST_F(CourseTest, EveryDressingBuildsSolidPiecesBesideTheLane) {
  for (const char* kind : {"needles", "asteroids", "crystals", "forge", "pylons"}) {
    SCOPED_TRACE(kind);
    // Level 1 of mission 1 is the base for each kind and nothing but the dressing changes, so a
    // failure points to that dressing and not to the layout.
    CourseData d = Load("Stage_01_01");
    d.theme.dressing = kind;
    GameObject* root = Game::Stage::BuildCourse(d, nullptr);
    Engine::Transform* spires = root->GetTransform()->Find("Spires");
    ASSERT_NE(spires, nullptr);
    EXPECT_EQ(spires->GetGameObject()->Layer(), Game::Layer::kStage);
    EXPECT_NE(spires->GetGameObject()->GetComponent<Engine::MeshCollider>(), nullptr);
    Engine::Bounds bounds;
    ASSERT_TRUE(
        spires->GetGameObject()->GetComponent<Engine::MeshRenderer>()->GetWorldBounds(bounds));
    // With a lane 120 wide, the pieces together must span more than 240 in x, which a row on one
    // side close to the lane would not reach.
    EXPECT_GT(bounds.Size().x, d.terrain.lane_width * 2) << "pieces on both sides of the lane";
    const bool glows = std::string(kind) == "forge" || std::string(kind) == "pylons";
    // Forge and pylons are the two kinds that bring lamps. For the other three the Lights node
    // must be missing altogether, not merely empty.
    EXPECT_EQ(root->GetTransform()->Find("Lights") != nullptr, glows);
    // Removed at once and not at the next step, because the loop builds the next dressing without
    // stepping the scene.
    Engine::DestroyImmediate(root);
  }
}

TEST_F(CourseTest, ReadsTheSkyAndRefusesBadSkies) {
  std::string error;
  // The sky is nested inside the theme, so a named theme can carry colours, dressing and sky
  // together.
  auto d = ParseCourseData(WithTube(R"("theme": {"dressing": "crystals", "sky_objects": {
      "sun": "#ff0000", "sun_size": 3, "stars": 12, "haze": "#00ff0080", "haze_euler": [1, 2, 3],
      "bodies": [{"direction": [10, 20], "size": 5, "color": "#0000ff", "ring": "#ffffff40",
                  "ring_euler": [4, 5, 6], "bands": 3, "glow": true}]}})"),
                           &error);
  ASSERT_TRUE(d) << error;
  const CourseData::SkyObjects& s = d->theme.sky_objects;
  EXPECT_EQ(d->theme.dressing, "crystals");
  EXPECT_EQ(s.sun, Engine::Color(1, 0, 0, 1));
  EXPECT_FLOAT_EQ(s.sun_size, 3);
  EXPECT_EQ(s.stars, 12);
  EXPECT_EQ(s.haze_euler, Vector3(1, 2, 3));
  ASSERT_EQ(s.bodies.size(), 1u);
  EXPECT_EQ(s.bodies[0].direction, Engine::Vector2(10, 20));
  EXPECT_FLOAT_EQ(s.bodies[0].size, 5);
  EXPECT_EQ(s.bodies[0].ring_euler, Vector3(4, 5, 6));
  EXPECT_TRUE(s.bodies[0].glow);

  // Texts that parse as JSON but break a rule of the sky: an unknown dressing name, a negative
  // star count, a sun of size zero, and bodies that are no list. A body's size of 90 is a proper
  // number but out of range, and the message has to give the body's index along with the member.
  const BadCase cases[] = {
      {R"("theme": {"dressing": "trees"})", "dressing"},
      {R"("theme": {"sky_objects": {"stars": -1}})", "stars"},
      {R"("theme": {"sky_objects": {"sun_size": 0}})", "sun_size"},
      {R"("theme": {"sky_objects": {"bodies": {}}})", "bodies"},
      {R"("theme": {"sky_objects": {"bodies": [{"size": 90}]}})", "bodies[0].size"},
      {R"("theme": {"sky_objects": {"bodies": [3]}})", "bodies[0]"},
  };
  for (const BadCase& c : cases) {
    EXPECT_FALSE(ParseCourseData(WithTube(c.text), &error)) << c.text;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " -> " << error;
  }
}

}  // namespace
