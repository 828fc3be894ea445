/*
 * Checks how the mission statistics take changes, which ones reach the best score and when that
 * best reaches the user's saved area data. A negative argument to Set or Add means "leave this
 * value alone", while a stage id of -1 means no mission. The tests need the app fixture because
 * the stage id also follows a saved debug value and the best score is written to the user.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "core/manager.h"
#include "debug/command.h"
#include "mission/stats.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"

namespace {

class StatsTest : public Testing::AppFixture {
 protected:
  App::User* User() { return App::Manager::Instance()->User(); }
};

TEST_F(StatsTest, StartsWithoutAMissionAndFollowsTheDebugStage) {
  Game::Stats stats;
  EXPECT_EQ(stats.StageId(), -1);
  stats.SetStageId(2);
  EXPECT_EQ(stats.StageId(), 2);
  App::Command::Value v;
  v.mValues[""] = "3";
  ASSERT_TRUE(App::Command::Execute("Stage", v));
  EXPECT_EQ(stats.StageId(), 3);
  ASSERT_NE(stats.CurrentStageData(), nullptr);
}

TEST_F(StatsTest, DebugStageNamingNoMissionIsIgnored) {
  Game::Stats stats;
  stats.SetStageId(2);
  for (const char* saved : {"0", "5", "99", "-7", "abc"}) {
    // Writing straight to the save goes round the command's own range check, so StageId has to
    // reject the value itself.
    App::Manager::Instance()->Save()->Set(App::Command::SaveKey("Stage"), std::string(saved));
    EXPECT_EQ(stats.StageId(), 2) << "saved Stage '" << saved << "'";
  }
  EXPECT_EQ(App::Command::RunLine("Stage 5"), "Stage takes -1 to 4, not 5");
  EXPECT_EQ(App::Command::RunLine("Stage 4"), "[Stage] = 4");
  EXPECT_EQ(stats.StageId(), 4);
}

TEST_F(StatsTest, AddChangesOnlyNonNegativePartsAndRaisesOneEvent) {
  Game::Stats stats;
  int events = 0;
  stats.AddListener([&](const Game::Stats&) { events++; });
  stats.Add(-1, 1);
  EXPECT_EQ(stats.Score(), 0);
  EXPECT_EQ(stats.DefeatNum(), 1);
  stats.Add(500, -1);
  EXPECT_EQ(stats.Score(), 500);
  EXPECT_EQ(stats.DefeatNum(), 1);
  EXPECT_EQ(events, 2);
}

TEST_F(StatsTest, ReachingTheBestExactlyMovesTheTopStage) {
  Game::Stats stats;
  stats.SetStageId(1);
  // Best 1000 is held by stage 4. A score of 999 leaves it there, one more point ties at 1000 and
  // moves the stage to 1, and ten more raise the best to 1010.
  stats.Set(0, 1000, -1, -1, -1, -1, 4, -1);
  stats.Add(999, -1);
  EXPECT_EQ(stats.TopScore(), 1000);
  EXPECT_EQ(stats.TopStageId(), 4);
  stats.Add(1, -1);
  EXPECT_EQ(stats.TopScore(), 1000);
  EXPECT_EQ(stats.TopStageId(), 1);
  stats.Add(10, -1);
  EXPECT_EQ(stats.TopScore(), 1010);
}

TEST_F(StatsTest, SavedBestNeverDecreases) {
  struct Case {
    int saved;
    int scored;
    int expected;
  };
  for (Case c : {Case{5000, 3000, 5000}, Case{5000, 6000, 6000}}) {
    Game::Stats stats;
    stats.SetStageId(1);
    stats.StageLevel = 3;
    stats.Set(0, c.saved, -1, 9999, -1, -1, -1, 0);
    stats.Add(c.scored, -1);
    stats.SaveTopScore();
    // Stage 1 and level 3 count from one, the saved arrays from zero.
    EXPECT_EQ(User()->Area().stage[0].levels[2].score, c.expected);
  }
}

TEST_F(StatsTest, UpdateTimeCountsDownByScaledTimeAndStopsAtZero) {
  Game::Stats stats;
  // Three steps take 0.05 to 0.03, then 0.01, then what would be -0.01, which must come out as
  // exactly 0.
  stats.Set(-1, -1, -1, 0.05f, -1, -1, -1, -1);
  Step(1, 0.02);
  EXPECT_NEAR(stats.UpdateTime(), 0.03f, 1e-5f);
  Step(1, 0.02);
  stats.UpdateTime();
  Step(1, 0.02);
  EXPECT_EQ(stats.UpdateTime(), 0.0f);
}

TEST_F(StatsTest, SetLeavesNegativeArgumentsUnchanged) {
  Game::Stats stats;
  // Each value is different, so two swapped arguments would show.
  stats.Set(10, 20, 2, 30, 40, 50, 3, 6);
  stats.Set(-1, -1, -1, -1, -1, -1, -1, -1);
  EXPECT_EQ(stats.Score(), 10);
  EXPECT_EQ(stats.TopScore(), 20);
  EXPECT_EQ(stats.StageId(), 2);
  EXPECT_EQ(stats.Time(), 30);
  EXPECT_EQ(stats.ClearedTime(), 40);
  EXPECT_EQ(stats.SavedScore(), 50);
  EXPECT_EQ(stats.TopStageId(), 3);
  EXPECT_EQ(stats.DefeatNum(), 6);
}

}  // namespace
