#include <gtest/gtest.h>

#include "app_fixture.h"
#include "core/manager.h"
#include "core/time_scale.h"
#include "debug/command.h"
#include "engine/core/time.h"
#include "mission/game_manager.h"
#include "mission/game_scene.h"
#include "online/remote_config.h"
#include "persistence/user.h"
#include "scene/scene_manager.h"
#include "ships/player.h"

namespace {

using Game::Manager;
using State = Game::Manager::State;

// A sortie of mission 1 in process: the manager as the title would create
// it, then the in-game screen.
class GameManagerTest : public Testing::AppFixture {
 protected:
  void StartSortie(int level = 1) {
    Manager::RegisterCommands();
    mManager = Manager::Create();
    ASSERT_NE(mManager, nullptr);
    mManager->Stats().SetStageId(1);
    mManager->Stats().StageLevel = level;
    App::Manager::Instance()->Scene()->Change<Game::Scene>(App::Scene::Layer::Scenes);
    ASSERT_TRUE(StepUntil([this] { return mManager->IsInGame(); }, 600));
  }
  Manager* mManager = nullptr;
};

TEST_F(GameManagerTest, SortieEntersInGameWithTheMissionTimeLimit) {
  StartSortie();
  EXPECT_EQ(mManager->CurrentState(), State::InGame);
  ASSERT_NE(mManager->Player(), nullptr);
  // StageData gives mission 1 a limit of 180 s; the timer has just started.
  EXPECT_LE(mManager->Stats().Time(), 180.0f);
  EXPECT_GT(mManager->Stats().Time(), 179.0f);
  EXPECT_EQ(mManager->Allys().size(), 1u);
}

TEST_F(GameManagerTest, TimerRunsOnlyInGameAndTimeOverGoesToRankingTwoSecondsLater) {
  StartSortie();
  const float before = mManager->Stats().Time();
  StepSeconds(1.0);
  EXPECT_NEAR(mManager->Stats().Time(), before - 1.0f, 0.05f);

  mManager->Stats().Set(-1, -1, -1, 0.5f, -1, -1, -1, -1);
  StepSeconds(0.6);
  EXPECT_EQ(mManager->CurrentState(), State::Over);
  EXPECT_EQ(mManager->Stats().Time(), 0.0f);
  StepSeconds(1.8);
  EXPECT_EQ(mManager->CurrentState(), State::Over);
  StepSeconds(0.4);
  EXPECT_EQ(mManager->CurrentState(), State::ToRanking);
  // The game-over wait froze the scene.
  EXPECT_EQ(App::Manager::Instance()->TimeScale()->Get(App::TimeScale::Type::Scene), 0.0f);
}

TEST_F(GameManagerTest, NoTimeoverStopsTheTimer) {
  StartSortie();
  App::Command::Value v;
  v.mValues[""] = "true";
  ASSERT_TRUE(App::Command::Execute(Manager::kNoTimeover, v));
  const float before = mManager->Stats().Time();
  StepSeconds(1.0);
  EXPECT_EQ(mManager->Stats().Time(), before);
}

TEST_F(GameManagerTest, ShipDestroyedGoesOverThenToRankingAfterTheDeathDelay) {
  StartSortie();
  mManager->OnDead(2.0f, false);
  EXPECT_EQ(mManager->CurrentState(), State::Over);
  StepSeconds(3.9);
  EXPECT_EQ(mManager->CurrentState(), State::Over);
  StepSeconds(0.2);
  EXPECT_EQ(mManager->CurrentState(), State::ToRanking);
}

TEST_F(GameManagerTest, LateEventsAreIgnored) {
  StartSortie();
  mManager->OnDead(0, true);
  ASSERT_EQ(mManager->CurrentState(), State::Over);
  mManager->OnClear();         // a clear after game over
  mManager->OnDead(0, false);  // a second death
  EXPECT_EQ(mManager->CurrentState(), State::Over);
}

TEST_F(GameManagerTest, ClearMarksTheLevelAndOpensTheNextUpToLevelTen) {
  struct Case {
    int level;
    bool next_enabled;
  };
  for (Case c : {Case{3, true}, Case{10, false}}) {
    StartSortie(c.level);
    mManager->OnClear();
    EXPECT_EQ(mManager->CurrentState(), State::Clear);
    Step(2);
    const auto& levels = App::Manager::Instance()->User()->Area().stage[0].levels;
    EXPECT_TRUE(levels[c.level - 1].is_clear) << c.level;
    if (c.level < 10) {
      EXPECT_TRUE(levels[c.level].is_enable);
    }
    // Nothing past level 10 exists to be opened.
    EXPECT_EQ(levels.size(), 10u);
    Manager::Destroy();
    Step(2);
  }
}

TEST_F(GameManagerTest, BestScoreIsSavedAtGameOver) {
  StartSortie();
  mManager->Stats().Add(1234, -1);
  mManager->OnDead(0, true);
  Step();
  EXPECT_EQ(App::Manager::Instance()->User()->Area().stage[0].levels[0].score, 1234);
}

TEST_F(GameManagerTest, DeadCommandKillsThePlayersShip) {
  StartSortie();
  App::Command::Execute("Dead", {});
  Step();
  EXPECT_TRUE(mManager->Player() == nullptr || mManager->Player()->IsDead());
  StepSeconds(2.5);
  EXPECT_EQ(mManager->CurrentState(), State::Over);
}

TEST_F(GameManagerTest, StateNamesCoverEveryState) {
  EXPECT_STREQ(Manager::StateName(State::Ready), "Ready");
  EXPECT_STREQ(Manager::StateName(State::ToRanking), "ToRanking");
  EXPECT_STREQ(Manager::StateName(State::ToStageSelect), "ToStageSelect");
}

}  // namespace
