// The enemy tunables: the assets ship every value the builders read, and a missing or mistyped
// one is a load error naming the file and the key.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "enemies/enemy_tuning.h"
#include "enemy_fixture.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace {

using Game::EnemyTuning;

// The JSON form a builder expects for a key; it decides which of the tuning maps the key must be
// found in.
enum class Shape { Number, Table, Vec2, Vec3 };

struct ShippedKey {
  const char* kind;
  const char* key;
  Shape shape;
};

// Every kind's own value the enemy builders read.
const ShippedKey kBuilderKeys[] = {
    {"EnemyA", "turn_dot", Shape::Table},
    {"EnemyA", "cruise_range", Shape::Vec2},
    {"EnemyC", "escape_time", Shape::Number},
    {"EnemyD", "distance", Shape::Number},
    {"EnemyD", "spline_speed", Shape::Number},
    {"EnemyD", "offset", Shape::Vec3},
    {"EnemyD", "look_player", Shape::Number},
    {"EnemyAsteroid", "scale_range", Shape::Vec2},
    {"EnemyAsteroid", "speed_param", Shape::Table},
    {"EnemyLaser", "pitch_range", Shape::Vec2},
    {"EnemyShutter", "width", Shape::Number},
    {"EnemyShutter", "height", Shape::Number},
    {"EnemyShutter", "raise", Shape::Number},
    {"EnemyShutter", "distance", Shape::Number},
    {"EnemyShutter", "slide_speed", Shape::Table},
    {"EnemyCore", "radius", Shape::Number},
    {"EnemyCore", "amplitude", Shape::Number},
    {"EnemyCore", "frequency", Shape::Vec2},
    {"EnemyBit", "distance_from_core", Shape::Number},
};

// Looks straight into the loaded maps instead of calling the accessors, which answer a missing key
// with a default such as 0 and so could not tell it from a shipped zero.
bool Ships(const EnemyTuning& t, const ShippedKey& k) {
  switch (k.shape) {
    case Shape::Number:
      return t.mValues.contains(k.key);
    case Shape::Table:
      return t.mParams.contains(k.key);
    case Shape::Vec2:
      // Both vector shapes live in the same map, so the length has to be checked too: a
      // three-number array under a Vec2 key counts as not shipped.
      return t.mVectors.contains(k.key) && t.mVectors.at(k.key).size() == 2;
    case Shape::Vec3:
      return t.mVectors.contains(k.key) && t.mVectors.at(k.key).size() == 3;
  }
  // Reached only by a value outside the enum, as every case above returns.
  return false;
}

TEST(EnemyTuningTest, TheAssetsShipEveryValueTheBuildersRead) {
  for (const ShippedKey& k : kBuilderKeys) {
    EXPECT_TRUE(Ships(EnemyTuning::Load(k.kind), k)) << "Enemies/" << k.kind << ".json: " << k.key;
  }
}

// Collects the error lines logged while it lives.
class ErrorLog {
 public:
  ErrorLog() {
    // The sink captures this, so the object must stay where it is and alive for as long as the
    // sink is installed. Lines below Error are dropped.
    Engine::Log::SetSink([this](Engine::LogLevel level, std::string_view text) {
      if (level == Engine::LogLevel::Error) {
        mLines.emplace_back(text);
      }
    });
  }
  // Clears the sink so that later log calls do not reach a destroyed object. It installs an empty
  // one and does not bring back an earlier sink, so two of these should not be nested.
  ~ErrorLog() { Engine::Log::SetSink({}); }

  // Counts the lines holding both texts, in either order. Each comparison yields 0 or 1, and a
  // line that repeats a text still counts once.
  int Naming(const std::string& a, const std::string& b) const {
    int n = 0;
    for (const std::string& line : mLines) {
      n += line.find(a) != std::string::npos && line.find(b) != std::string::npos;
    }
    return n;
  }
  const std::vector<std::string>& Lines() const { return mLines; }

 private:
  std::vector<std::string> mLines;
};

// Four of the keys are absent or have the wrong type. Each read must return a default and log one
// error, however often the key is asked for.
TEST(EnemyTuningTest, MissingOrMistypedKeyIsALoadErrorNamingFileAndKeyOnce) {
  auto& store = Engine::AssetStore::Instance();
  const std::filesystem::path old_root = store.Root();
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("wt_enemy_tuning_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "Enemies");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Load reads it.
  std::ofstream(root / "Enemies" / "EnemyBroken.json")
      << R"({"speed": 3, "spline_speed": "fast", "offset": [1, 2], "turn_dot": 0.5})";
  store.SetRoot(root);
  const EnemyTuning& t = EnemyTuning::Load("EnemyBroken");
  // The store is shared by the whole process, so its old root is put back before any check can
  // fail and leave other tests on the temporary folder.
  store.SetRoot(old_root);
  std::filesystem::remove_all(root);

  // Starts after Load, so the lines counted below come from the reads that follow.
  ErrorLog log;
  EXPECT_EQ(t.File(), "Enemies/EnemyBroken.json");
  EXPECT_EQ(t.Value("distance"), 0.0f);                       // missing
  EXPECT_EQ(t.Value("spline_speed"), 0.0f);                   // a string
  EXPECT_EQ(t.Vec3("offset"), Engine::Vector3());             // two numbers
  EXPECT_EQ(t.ParamOf("turn_dot").mMax, Game::Param().mMax);  // a number, not a table
  // A second read of the same missing key, which must not add a second line.
  t.Value("distance");
  // The quotes are part of the search text, so a key matches only where the message quotes it
  // whole.
  for (const char* key : {"\"distance\"", "\"spline_speed\"", "\"offset\"", "\"turn_dot\""}) {
    EXPECT_EQ(log.Naming("Enemies/EnemyBroken.json", key), 1) << key;
  }
  // Four bad keys and five reads give four lines; a fifth would mean a repeated or unrelated
  // error.
  EXPECT_EQ(log.Lines().size(), 4u);
}

// Every shipped kind grows harder with the mission level: hit points, bullet damage and speed
// never fall from one level to the next, and its guns never slow down (shorter intervals,
// pauses and first delays, longer bursts).
TEST(EnemyTuningTest, TheShippedTablesNeverGetEasierAsTheMissionLevelRises) {
  // Says which direction makes the game harder: a higher hp is harder, but so is a lower interval.
  enum class Harder { Higher, Lower };
  struct Table {
    std::string name;
    Game::Param param;
    Harder harder;
  };
  for (const char* kind :
       {"EnemyA", "EnemyB", "EnemyC", "EnemyD", "EnemyAsteroid", "EnemyBit", "EnemyCanon",
        "EnemyLaser", "EnemyShutter", "EnemyTarget", "EnemyCore"}) {
    const EnemyTuning& t = EnemyTuning::Load(kind);
    ASSERT_FALSE(t.File().empty()) << kind;
    std::vector<Table> tables = {{"hp", t.mHp, Harder::Higher}};
    for (const auto& [name, gun] : t.mGuns) {
      tables.push_back({name + ".interval", gun.mInterval, Harder::Lower});
      tables.push_back({name + ".shoot_term", gun.mShootTerm, Harder::Higher});
      tables.push_back({name + ".reload_term", gun.mReloadTerm, Harder::Lower});
      tables.push_back({name + ".first_delay", gun.mFirstDelay, Harder::Lower});
      // Bullet damage and speed are optional for a gun, so they join the list only when set.
      for (const auto& [what, bullet] : {std::pair{".bullet_atk", gun.mBulletAtk},
                                         std::pair{".bullet_speed", gun.mBulletSpeed}}) {
        if (bullet) {
          tables.push_back({name + what, *bullet, Harder::Higher});
        }
      }
    }
    for (Table& table : tables) {
      // Compares each level with the one before, from 1 to 2 up to 9 to 10. Equal values pass, so
      // a flat table is allowed here.
      for (int level = 2; level <= 10; ++level) {
        const float before = table.param.GetValue(level - 1);
        const float now = table.param.GetValue(level);
        const bool easier = table.harder == Harder::Higher ? now < before : now > before;
        EXPECT_FALSE(easier) << t.File() << " " << table.name << " at level " << level << ": "
                             << before << " -> " << now;
      }
    }
    Game::Param hp = t.mHp;
    // The loop above accepts a table that stays flat, so hit points get this stricter check: level
    // 10 must be above level 1.
    EXPECT_LT(hp.GetValue(1), hp.GetValue(10)) << t.File() << ": hp does not grow";
  }
}

// Building every enemy template from the shipped assets reads no missing value.
class EnemyTemplateTuningTest : public Testing::EnemyFixture {};

TEST_F(EnemyTemplateTuningTest, EveryTemplateBuildsWithoutATunableError) {
  // Installed before the first template is built, so errors from every build in the loop are
  // caught.
  ErrorLog log;
  auto& store = Engine::AssetStore::Instance();
  for (const char* address :
       {"Enemy/A", "Enemy/B", "Enemy/C", "Enemy/D", "Enemy/Asteroid", "Enemy/Canon", "Enemy/Laser",
        "Enemy/Shutter", "Enemy/Target", "Enemy/Core", "Enemy/A_Squad"}) {
    // A missing template ends the test here, before Instantiate is asked for it.
    ASSERT_TRUE(store.HasTemplate(address)) << address;
    EXPECT_NE(store.Instantiate(address, nullptr, Engine::Vector3()), nullptr) << address;
  }
  // Any error line fails the test, whether or not it is about a tunable, and is shown as its own
  // failure.
  for (const std::string& line : log.Lines()) {
    ADD_FAILURE() << line;
  }
}

}  // namespace
