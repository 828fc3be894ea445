// The shipped house pilots and their import into an empty embedded ranking.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/param.h"
#include "engine/db/db_backends.h"
#include "engine/db/db_client.h"
#include "mission/game_manager.h"
#include "online/house_pilots.h"
#include "ships/ally.h"
#include "ships/tracer.h"
#include "stage/course.h"
#include "stage/stage_manager.h"
#include "task_await.h"
#include "world_fixture.h"

namespace {

using Engine::Json;

class HousePilotsTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    mClient = std::make_unique<Engine::Db::Client>(std::make_unique<Engine::Db::MemoryBackend>());
  }
  void TearDown() override {
    mClient.reset();
    WorldFixture::TearDown();
  }
  template <class T>
  auto Await(Engine::Task<T> task) {
    return Testing::AwaitTask(*mWorld, std::move(task));
  }
  std::unique_ptr<Engine::Db::Client> mClient;
};

TEST_F(HousePilotsTest, ShippedPilotsAreThreePerShipWithRealTracesAndBothScripts) {
  const std::vector<Json> records = HousePilots::Load();
  ASSERT_GE(records.size(), 24u);
  std::map<int, int> per_ship;
  std::set<std::string> ids;
  std::set<int> scores;
  std::set<int> shield_levels;
  bool latin = false;
  bool katakana = false;
  for (const Json& j : records) {
    const auto record = Game::Manager::ReadAllyRecord(j);
    ASSERT_TRUE(record) << j.dump().substr(0, 200);
    SCOPED_TRACE(record->id);
    EXPECT_TRUE(ids.insert(record->id).second) << "ids are unique";
    ++per_ship[record->player_id];
    scores.insert(record->score);
    shield_levels.insert(record->shield_lv);
    EXPECT_FALSE(record->name.empty());
    const bool ascii = static_cast<unsigned char>(record->name[0]) < 0x80;
    latin = latin || ascii;
    katakana = katakana || record->name.rfind("\xE3\x82", 0) == 0 ||
               record->name.rfind("\xE3\x83", 0) == 0;

    // Levels a player of that ship could have: from 1 to the ship's maximum.
    const Game::PlayerData::Data* ship = Game::PlayerData::Get(record->player_id);
    ASSERT_NE(ship, nullptr);
    const std::pair<int, Game::PlayerData::StatusType> levels[] = {
        {j.value("cost_lv", 0), Game::PlayerData::StatusType::Cost},
        {record->shield_lv, Game::PlayerData::StatusType::Shield},
        {record->vulcan_lv, Game::PlayerData::StatusType::Beam},
        {record->homing_lv, Game::PlayerData::StatusType::Homing}};
    for (const auto& [level, type] : levels) {
      EXPECT_GE(level, 1);
      EXPECT_LE(level, ship->mMaxLevels[static_cast<int>(type)]);
    }

    std::string error;
    const std::unique_ptr<Game::Tracer> trace = Game::Ally::LoadTrace(record->trace, &error);
    ASSERT_TRUE(trace) << error;
    EXPECT_GT(trace->TotalTime(), 20.0f) << "a whole sortie was flown";
  }
  EXPECT_EQ(per_ship.size(), 8u);
  for (const auto& [ship, count] : per_ship) {
    EXPECT_EQ(count, 3) << "ship " << ship;
  }
  EXPECT_TRUE(latin);
  EXPECT_TRUE(katakana);
  EXPECT_GE(scores.size(), 6u) << "scores spread over the ranking";
  EXPECT_GE(shield_levels.size(), 3u) << "levels spread from beginner to veteran";
}

// An ally costs its four levels against the ship's limit at its Cost level: a fresh ship of
// every model fills its three slots with house pilots, yet not every pilot fits it, and at the
// ship's highest Cost level every pilot fits alone (none is out of any ship's reach).
TEST_F(HousePilotsTest, AFreshShipFillsItsSlotsAndEveryPilotFitsAtTheHighestCostLevel) {
  std::vector<int> costs;
  for (const Json& j : HousePilots::Load()) {
    const auto record = Game::Manager::ReadAllyRecord(j);
    ASSERT_TRUE(record);
    costs.push_back(record->cost_lv + record->shield_lv + record->vulcan_lv + record->homing_lv);
  }
  ASSERT_GE(costs.size(), 3u);
  std::sort(costs.begin(), costs.end());
  const int cheapest_three = costs[0] + costs[1] + costs[2];

  const Game::PlayerData& table = Game::PlayerData::PlayerDatas();
  Game::Param limit = table.mCostLimit;
  const auto limit_at = [&limit](int cost_level) {
    return static_cast<int>(limit.GetValue(cost_level));  // the briefing truncates it
  };
  constexpr int kCost = static_cast<int>(Game::PlayerData::StatusType::Cost);
  ASSERT_FALSE(table.mDatas.empty());
  for (size_t ship = 0; ship < table.mDatas.size(); ++ship) {
    SCOPED_TRACE("ship " + std::to_string(ship));
    const int fresh = limit_at(table.mDatas[ship].mInitialLevels[kCost]);
    const int highest = limit_at(table.mDatas[ship].mMaxLevels[kCost]);
    EXPECT_LE(cheapest_three, fresh) << "three slots filled on the first sortie";
    EXPECT_GT(costs.back(), fresh) << "a higher Cost level opens more pilots";
    EXPECT_LE(costs.back(), highest);
  }
}

// A house pilot's flight reached the gate of the course it was flown on; every level of that
// mission places the gate there too, so its ghost waits at the live gate on any level.
TEST_F(HousePilotsTest, EveryPilotReachedTheGateThatEveryLevelOfMissionOnePlaces) {
  int reached = 0;
  for (const Json& j : HousePilots::Load()) {
    const auto record = Game::Manager::ReadAllyRecord(j);
    ASSERT_TRUE(record);
    const auto samples = Game::Tracer::Decode(record->trace);
    ASSERT_TRUE(samples) << record->id;
    const Game::TraceData* open = nullptr;
    for (const auto& s : *samples) {
      if (s && s->IsFlag(Game::TraceData::OpenTube)) {
        open = &*s;
        break;
      }
    }
    if (!open) {
      continue;  // a pilot that did not clear the course
    }
    ++reached;
    for (int level = 1; level <= 10; ++level) {
      const std::string name = Game::Stage::Manager::CourseAddress(1, level);
      const auto course = Game::Stage::LoadCourseData(name);
      ASSERT_TRUE(course) << name;
      const Engine::Vector3 mouth = course->tube.points.front();
      EXPECT_LT((open->pos - mouth).Magnitude(), 60.0f) << record->id << " on " << name;
    }
  }
  EXPECT_GE(reached, 20) << "most house pilots clear their sortie";
}

TEST_F(HousePilotsTest, ImportedOnlyIntoAnEmptyTree) {
  const std::vector<Json> pilots = {Json{{"id", "house-01"}, {"name", "Bakemi"}, {"score", 10}},
                                    Json{{"id", "house-02"}, {"name", "カサーミ"}, {"score", 20}}};
  Engine::Db::Reference tree = mClient->Child("ranking0");
  EXPECT_EQ(Await(HousePilots::ImportIfEmpty(tree, pilots)), 2);
  const Engine::Db::Snapshot after = Await(tree.GetValue());
  ASSERT_EQ(after.Children().size(), 2u);
  EXPECT_EQ(after.Child("house-02/name").Value(), "カサーミ");

  // Once there are records (the house pilots, or a player's), nothing is imported again.
  Await(tree.Child("house-01").RemoveValue());
  Await(tree.Child("player-x").SetValue(Json{{"id", "player-x"}, {"score", 5}}));
  EXPECT_EQ(Await(HousePilots::ImportIfEmpty(tree, pilots)), 0);
  const Engine::Db::Snapshot later = Await(tree.GetValue());
  EXPECT_FALSE(later.Child("house-01").Exists());
  EXPECT_TRUE(later.Child("player-x").Exists());
}

}  // namespace
