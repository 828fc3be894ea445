/*
 * Checks Game::Param, a value that grows with a level, and the ship and mission tables. A Param is
 * built by a factory or from JSON, and it is then read either through GetValue for a chosen level
 * or through SetLevel and Value for the stored one. The table tests cover the shipped data first
 * and then malformed text, which must give default or empty rows and no crash.
 */
#include <gtest/gtest.h>

#include "core/param.h"
#include "engine/core/json_record.h"

namespace {

using Game::Param;

// Level 1 gives the minimum and the last level the maximum: from 10 to 100 over 10 levels, level 4
// is 10 + 90 * 3 / 9 = 40. Levels outside 1 to 10 are clamped, so 0 and -3 act as 1, and 11 acts
// as 10.
TEST(ParamTest, LinearInterpolatesAndClampsLevels) {
  struct Case {
    int level;
    float value;
  };
  for (Case c :
       {Case{1, 10}, Case{10, 100}, Case{4, 40}, Case{0, 10}, Case{-3, 10}, Case{11, 100}}) {
    Param p = Param::MakeLinear(10, 100, 10);
    EXPECT_FLOAT_EQ(p.GetValue(c.level), c.value) << c.level;
    p.SetLevel(c.level);
    EXPECT_FLOAT_EQ(p.Value(), c.value) << c.level;
    EXPECT_EQ(p.Level(), std::clamp(c.level, 1, 10));
  }
}

TEST(ParamTest, InflationGrowsGeometricallyAndOverwritesMax) {
  Param p = Param::MakeInflation(100, 0.1f, 10);
  p.mMax = 5;  // edited value, ignored
  EXPECT_FLOAT_EQ(p.GetValue(1), 100);
  EXPECT_FLOAT_EQ(p.GetValue(2), 110);
  EXPECT_NEAR(p.GetValue(3), 121, 1e-3);
  // GetValue has replaced the 5 with the value at the last level, 100 * 1.1^9, so an edited
  // maximum does not survive in this form.
  EXPECT_NEAR(p.mMax, 235.79f, 0.01f);
  float repeated = 100;
  for (int i = 0; i < 9; ++i) {
    repeated *= 1.1f;
  }
  // Compared exactly: a power function could differ in the last bits from nine single-precision
  // multiplications.
  EXPECT_EQ(p.GetValue(10), repeated);  // the same single-precision steps
}

TEST(ParamTest, GetValueLeavesLevelAndValueAlone) {
  Param p = Param::MakeLinear(1, 2, 10);
  EXPECT_EQ(p.Level(), 1);
  EXPECT_EQ(p.Value(), 0);  // until a level is written
  // A pure query as far as the stored level goes, so callers can preview level 7 without changing
  // the current one.
  p.GetValue(7);
  EXPECT_EQ(p.Level(), 1);
  EXPECT_EQ(p.Value(), 0);
  p.SetLevel(10);
  EXPECT_FLOAT_EQ(p.Value(), 2);
}

TEST(ParamTest, FromJsonReadsBothFormsAndRejectsBadData) {
  auto linear = Param::FromJson(Engine::Json::parse(R"({"min":1,"max":3,"max_level":3})"));
  ASSERT_TRUE(linear);
  EXPECT_FLOAT_EQ(linear->GetValue(2), 2);
  auto inflation = Param::FromJson(Engine::Json::parse(R"({"type":"Inflation","min":2,"rate":1})"));
  ASSERT_TRUE(inflation);
  // A rate of 1 doubles the value at each level: 2, 4, 8.
  EXPECT_FLOAT_EQ(inflation->GetValue(3), 8);
  EXPECT_FALSE(Param::FromJson(Engine::Json::parse(R"({"min":"lots"})")));
  EXPECT_FALSE(Param::FromJson(Engine::Json::parse("[1,2]")));
  // A linear parameter with one level would divide by zero: it gets two.
  auto one = Param::FromJson(Engine::Json::parse(R"({"min":5,"max":9,"max_level":1})"));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->mMaxLevel, 2);
}

TEST(TablesTest, ShippedTablesHaveEightShipsAndFourMissions) {
  const auto& ships = Game::PlayerData::PlayerDatas().mDatas;
  ASSERT_EQ(ships.size(), 8u);
  for (const auto& ship : ships) {
    ASSERT_EQ(ship.mInitialLevels.size(), 4u);
    for (int s = 0; s < 4; ++s) {
      EXPECT_GE(ship.mInitialLevels[s], 1);
      EXPECT_LE(ship.mInitialLevels[s], ship.mMaxLevels[s]);
      EXPECT_LE(ship.mMaxLevels[s], 10);
    }
  }
  // Ships are looked up from 0, so 8 is the first index past the end, whereas the missions below
  // are asked for from 1 to 4.
  EXPECT_EQ(Game::PlayerData::Get(8), nullptr);
  EXPECT_EQ(Game::PlayerData::Get(-1), nullptr);
  for (int m = 1; m <= 4; ++m) {
    const auto* data = Game::Stage::StageData::Get(m);
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->mBgm.empty());
    EXPECT_GT(data->mTime, 60);
  }
  EXPECT_EQ(Game::Stage::StageData::Get(5), nullptr);
}

TEST(TablesTest, MalformedRowsDoNotCrash) {
  // A row that is too short and one that is not an object both keep their place in the list, and
  // the missing levels are filled up to four.
  auto ships = Game::PlayerData::Parse(R"({"ships":[{"initial_levels":[1]}, 7]})");
  ASSERT_EQ(ships.mDatas.size(), 2u);
  EXPECT_EQ(ships.mDatas[0].mInitialLevels.size(), 4u);
  EXPECT_TRUE(Game::PlayerData::Parse("not json").mDatas.empty());
  auto stages = Game::Stage::StageData::Parse(R"({"missions":[null,{"bgm":3,"time":"x"}]})");
  ASSERT_EQ(stages.mDatas.size(), 2u);
  // A value of the wrong type falls back to 0 and does not reject the row.
  EXPECT_EQ(stages.mDatas[1].mTime, 0);
}

}  // namespace
