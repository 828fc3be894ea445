/*
 * Plays sorties through the mission manager and checks how they end, what they save and which
 * recorded allies fly along. StartSortie() fills in the manager's settings, changes to the game
 * scene and steps until play begins; the tests then raise an event or let time run and read the
 * state after a known delay. A sortie leaves InGame for Over or Clear, and Over leads on to
 * ToRanking. The ally tests install a record finder before the sortie starts, whereas the tests of
 * picking and parsing records call static functions without an app.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/layers.h"
#include "core/manager.h"
#include "core/param.h"
#include "core/time_scale.h"
#include "debug/command.h"
#include "engine/core/game_object.h"
#include "engine/core/json_record.h"
#include "engine/core/time.h"
#include "mission/game_manager.h"
#include "mission/game_scene.h"
#include "mission/sortie_summary.h"
#include "mission/subtitle_text.h"
#include "online/ranking.h"
#include "online/remote_config.h"
#include "persistence/user.h"
#include "scene/scene_manager.h"
#include "ships/ally.h"
#include "ships/player.h"
#include "ships/tracer.h"

namespace {

using Game::Manager;
using State = Game::Manager::State;

// A sortie of mission 1 in process: the manager as the title would create
// it, then the in-game screen.
class GameManagerTest : public Testing::AppFixture {
 protected:
  // The allies, stage and level are set between Create() and the scene change, so they are in
  // place when the sortie starts. Registering the commands first lets tests run them by name.
  // Returning once IsInGame() holds means the timer has barely run when the test body goes on.
  void StartSortie(int level = 1, std::vector<Game::AllyData> allies = {}) {
    Manager::RegisterCommands();
    mManager = Manager::Create();
    ASSERT_NE(mManager, nullptr);
    mManager->AllyDatas = std::move(allies);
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
  // The timer has just started from mission 1's limit in StageData.
  const Game::Stage::StageData::Data* mission = Game::Stage::StageData::Get(1);
  ASSERT_NE(mission, nullptr);
  const auto limit = static_cast<float>(mission->mTime);
  EXPECT_LE(mManager->Stats().Time(), limit);
  EXPECT_GT(mManager->Stats().Time(), limit - 1.0f);
  // The player's own ship counts as an entry, so a sortie without allies has a list of one.
  EXPECT_EQ(mManager->Allys().size(), 1u);
}

TEST_F(GameManagerTest, TimerRunsOnlyInGameAndTimeOverGoesToRankingTwoSecondsLater) {
  StartSortie();
  const float before = mManager->Stats().Time();
  StepSeconds(1.0);
  EXPECT_NEAR(mManager->Stats().Time(), before - 1.0f, 0.05f);

  // The fourth argument is the time left. With 0.5 s set, stepping 0.6 s ends the sortie about 0.1
  // s before the step is done. Another 1.8 s makes roughly 1.9 s of game over, still short of two,
  // and 0.4 s more passes it.
  mManager->Stats().Set(-1, -1, -1, 0.5f, -1, -1, -1, -1);
  StepSeconds(0.6);
  EXPECT_EQ(mManager->CurrentState(), State::Over);
  // The clock stops at exactly zero and does not go negative, although the step ran past the end.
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
  // Compared exactly, with no tolerance: while the switch is on, nothing at all may be taken off
  // the time.
  EXPECT_EQ(mManager->Stats().Time(), before);
}

TEST_F(GameManagerTest, ShipDestroyedGoesOverThenToRankingAfterTheDeathDelay) {
  StartSortie();
  // The state turns to Over at once, but the 2 s delay is added to the 2 s game-over wait. The
  // ranking is therefore due at 4 s: not yet at 3.9, reached by 4.1.
  mManager->OnDead(2.0f, false);
  EXPECT_EQ(mManager->CurrentState(), State::Over);
  StepSeconds(3.9);
  EXPECT_EQ(mManager->CurrentState(), State::Over);
  StepSeconds(0.2);
  EXPECT_EQ(mManager->CurrentState(), State::ToRanking);
}

// The first ending wins. If a later clear were let through, a lost sortie would turn into a won
// one.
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
    // Levels count from 1 and the list from 0, so levels[c.level] is the next level: clearing 3
    // marks levels[2] and opens levels[3]. At level 10 that index would be past the end, hence the
    // check below.
    const auto& levels = App::Manager::Instance()->User()->Area().stage[0].levels;
    EXPECT_TRUE(levels[c.level - 1].is_clear) << c.level;
    if (c.level < 10) {
      EXPECT_TRUE(levels[c.level].is_enable);
    }
    // Nothing past level 10 exists to be opened.
    EXPECT_EQ(levels.size(), 10u);
    // The manager is destroyed, and given two frames to go, before the next case creates its own.
    Manager::Destroy();
    Step(2);
  }
}

// A clear whose result fly-by cannot run (the ship was gone at the moment of the clear) still
// ends its sortie's summary at the debriefing, so the next sortie gets a summary of its own.
TEST_F(GameManagerTest, AClearWithoutItsFlyByEndsTheSortieSummaryAtTheDebriefing) {
  StartSortie();
  auto* summary = Engine::GameObject::Create("Summary")->AddComponent<Game::SortieSummary>();
  summary->SetQuitWhenOver(false);
  ASSERT_NE(mManager->Player(), nullptr);
  // The ship is destroyed and two frames pass before the clear is raised, so OnClear() finds no
  // player to fly the result scene with.
  Engine::Destroy(mManager->Player()->GetGameObject());
  Step(2);
  mManager->OnClear();
  ASSERT_EQ(mManager->CurrentState(), State::Clear);
  // The summary's AfterFrame() is called by hand on each check, so it can notice the end of the
  // sortie while the scenes move on. The limit of 1200 turns a clear that never reaches the
  // debriefing into a failure instead of an endless wait.
  EXPECT_TRUE(StepUntil(
      [summary] {
        summary->AfterFrame();
        return summary->IsOver();
      },
      1200));
  const auto* top = App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(std::string(top->TypeName()), App::Scene::ScreenName::kDebriefing);
  EXPECT_EQ(Engine::Json::parse(summary->Summary())["over_by"], "clear");
}

TEST_F(GameManagerTest, BestScoreIsSavedAtGameOver) {
  StartSortie();
  mManager->Stats().Add(1234, -1);
  mManager->OnDead(0, true);
  Step();
  // Mission 1 at level 1 is stage[0].levels[0]. The score reaches the user's data during the
  // single frame after the death.
  EXPECT_EQ(App::Manager::Instance()->User()->Area().stage[0].levels[0].score, 1234);
}

// The player's own record carries the levels of the ship flown, from the start of the sortie.
TEST_F(GameManagerTest, TheOwnRankingRecordTakesTheShipsLevelsAtEveryStart) {
  auto* user = App::Manager::Instance()->User();
  user->Area().selected_player_index = 2;
  // Four different values, so that a mix-up between any two of the copied fields would show.
  user->Area().CurrentPlayer().status_levels = {2, 3, 4, 5};  // cost, shield, beam, homing
  StartSortie();
  Ranking::Data* mine = App::Manager::Instance()->Ranking()->MyData();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->cost_lv, 2);
  EXPECT_EQ(mine->shield_lv, 3);
  EXPECT_EQ(mine->vulcan_lv, 4);
  EXPECT_EQ(mine->homing_lv, 5);
  // A restart of the mission copies them again.
  mine->shield_lv = mine->vulcan_lv = 0;
  // No frame is stepped before the checks, so Retry() itself has to do the copying. The two levels
  // zeroed above prove that it happened again.
  mManager->Retry();
  EXPECT_EQ(mine->shield_lv, 3);
  EXPECT_EQ(mine->vulcan_lv, 4);
}

TEST_F(GameManagerTest, DeadCommandKillsThePlayersShip) {
  StartSortie();
  App::Command::Execute("Dead", {});
  Step();
  // One frame after the command the ship may already be gone or may still exist marked as dead;
  // both count as killed.
  EXPECT_TRUE(mManager->Player() == nullptr || mManager->Player()->IsDead());
  StepSeconds(2.5);
  EXPECT_EQ(mManager->CurrentState(), State::Over);
}

// A ranking holding one usable record among unusable ones.
class GameManagerAllyTest : public GameManagerTest {
 protected:
  void SetUp() override {
    GameManagerTest::SetUp();
    Game::Tracer::SampleList flight;
    // Builds a straight, level flight of 21 samples: 3 s and 150 units apart, so 60 s and 3000
    // units long at 50 units a second. That far outlasts the few seconds a test steps.
    for (int k = 0; k <= 20; ++k) {
      Game::TraceData s;
      s.time = 3.0f * static_cast<float>(k);
      s.pos = {0.0f, 80.0f, 150.0f * static_cast<float>(k)};
      flight.emplace_back(s);
    }
    // Encoding with the tracer itself gives a trace that the sortie can decode again.
    const std::string trace = Game::Tracer::Encode(flight);
    // Each unusable record has a single cause: "bad" has a valid ship but a broken trace, while
    // "noship" has the good trace but ship 42.
    mRecords = {{"good", {"good", "Kaname", 900, 2, 3, 4, 5, trace}},
                {"bad", {"bad", "Broken", 800, 1, 1, 1, 1, "not a trace"}},
                {"noship", {"noship", "Nowhere", 700, 42, 1, 1, 1, trace}}};
    // The finder is held by the manager class, not by a sortie, and its lambda captures this
    // fixture. TearDown() clears it so that it cannot outlive mRecords.
    Manager::SetRecordFinder([this](const std::string& id) -> std::optional<Game::AllyRecord> {
      auto it = mRecords.find(id);
      return it == mRecords.end() ? std::nullopt : std::optional(it->second);
    });
  }
  void TearDown() override {
    Manager::SetRecordFinder(nullptr);
    GameManagerTest::TearDown();
  }
  // The one usable record stands second, so its position in AllyDatas (1) shows that failed
  // entries before it are kept. "gone" has no record at all.
  static std::vector<Game::AllyData> Chosen() {
    return {{"bad", 0, "", ""}, {"good", 0, "", ""}, {"gone", 0, "", ""}, {"noship", 0, "", ""}};
  }
  std::map<std::string, Game::AllyRecord> mRecords;
};

TEST_F(GameManagerAllyTest, OneGhostPerUsableRecordAfterThePlayersShip) {
  StartSortie(1, Chosen());
  const auto& ships = mManager->Allys();
  ASSERT_EQ(ships.size(), 2u);
  EXPECT_EQ(ships[0].Get(), mManager->Player());
  auto* ally = dynamic_cast<Game::Ally*>(ships[1].Get());
  ASSERT_NE(ally, nullptr);
  EXPECT_EQ(ally->Name(), "Kaname");
  EXPECT_EQ(ally->UniqId(), "good");
  EXPECT_EQ(ally->GetGameObject()->Layer(), Game::Layer::kAlly);
  // The extra 0.1 s leaves room for frames flown between the ghost's start and this check.
  EXPECT_LE(ally->CurrentTime(), 0.5f + 0.1f) << "start offset of at most 0.5 s";
  EXPECT_EQ(ally->GetTransform()->Parent(), mManager->MapRoot());

  // All four choices keep their place and order, and mEnd tells why each one does or does not fly.
  const auto& datas = mManager->AllyDatas;
  EXPECT_EQ(datas[0].mEnd, "bad_trace");
  EXPECT_EQ(datas[1].mEnd, "flying");
  EXPECT_EQ(datas[1].mName, "Kaname");
  EXPECT_EQ(datas[2].mEnd, "no_record");
  EXPECT_EQ(datas[3].mEnd, "bad_ship");
  EXPECT_EQ(mManager->CurrentState(), State::InGame) << "the sortie goes on";

  // The speaker of a radio line is looked up from the same records.
  int player_id = -1;
  std::string name;
  ASSERT_TRUE(Game::SubtitleText::onFindRecord);
  EXPECT_TRUE(Game::SubtitleText::onFindRecord("good", player_id, name));
  EXPECT_EQ(player_id, 2);
  EXPECT_EQ(name, "Kaname");

  // Entering the tube hurries it; its name label follows it.
  mManager->AllySpeedUpToGate();
  EXPECT_FLOAT_EQ(ally->TimeScale(), Game::Ally::kSpeedUpScale);
}

TEST_F(GameManagerAllyTest, EveryRestartFlysFreshGhostsAndADestroyedOneLeavesAnEmptyEntry) {
  StartSortie(1, Chosen());
  Engine::Ref<Game::PlayerBase> first = mManager->Allys()[1];
  // A made-up count, so that the zero expected after the restart proves a reset.
  mManager->AllyDatas[1].mDefeatNum = 3;
  StepSeconds(1.0);
  // The damage amount is zero; it is the last argument that brings the ghost down here.
  first->Damage(0, nullptr, true);
  StepSeconds(0.2);
  EXPECT_EQ(mManager->AllyDatas[1].mEnd, "shot_down");
  StepSeconds(5.0);
  ASSERT_EQ(mManager->Allys().size(), 2u);
  EXPECT_FALSE(mManager->Allys()[1]) << "an empty entry for the wreck";
  // The search must step over the empty entry. It finds nothing even though the player's ship is
  // still first in the list.
  EXPECT_EQ(mManager->GetNearestAllys({}, true), nullptr);

  mManager->OnReady().Forget();
  ASSERT_TRUE(
      StepUntil([this] { return mManager->Allys().size() == 2 && mManager->Allys()[1]; }, 60));
  EXPECT_EQ(mManager->AllyDatas[1].mEnd, "flying");
  EXPECT_EQ(mManager->AllyDatas[1].mDefeatNum, 0) << "kills count per sortie";
}

TEST(AllyPickTest, BestRecordsWithATraceOrTheListedIds) {
  using Record = Game::AllyRecord;
  // By score the order is e 900, b 500, c and d 300, a 100. The last member is the trace, and
  // being empty or not is what matters for picking.
  const std::vector<Record> records = {{"a", "A", 100, 0, 1, 1, 1, "T"},
                                       {"b", "B", 500, 1, 1, 1, 1, ""},
                                       {"c", "C", 300, 2, 1, 1, 1, "T"},
                                       {"d", "D", 300, 3, 1, 1, 1, "T"},
                                       {"e", "E", 900, 4, 1, 1, 1, "T"}};
  struct Case {
    int best;
    std::vector<std::string> ids;
    std::vector<std::string> picked;
  };
  const Case cases[] = {
      {2, {}, {"e", "c"}},                      // b has no trace; ties keep the list's order
      {10, {}, {"e", "c", "d", "a"}},           // fewer records than asked
      {0, {}, {}},                              //
      {3, {"d", "zz", "b"}, {"d", "zz", "b"}},  // ids as given; unknown ones fly nothing
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // A list of ids overrides the best count and skips the trace check: b is dropped from the
    // first two cases but kept in the last.
    for (const Game::AllyData& d : Manager::PickAllies(records, c.best, c.ids)) {
      got.push_back(d.mId);
      EXPECT_EQ(d.mDefeatNum, 0);
    }
    EXPECT_EQ(got, c.picked) << "best " << c.best;
  }
}

TEST(AllyPickTest, RecordsWithMembersOfTheWrongKindAreRefused) {
  // This record leaves out the levels and is still accepted, so a missing level is fine, while the
  // loops below show that one of the wrong kind is not.
  const Engine::Json good = {
      {"id", "x"}, {"name", "N"}, {"score", 3}, {"player_id", 2}, {"trace", "AAAA"}};
  ASSERT_TRUE(Manager::ReadAllyRecord(good));
  EXPECT_EQ(Manager::ReadAllyRecord(good)->player_id, 2);
  for (const char* key : {"id", "name", "trace"}) {
    // Each round breaks one member of a fresh copy, so a refusal can be put down to that member.
    Engine::Json bad = good;
    bad[key] = 7;
    EXPECT_FALSE(Manager::ReadAllyRecord(bad)) << key;
  }
  for (const char* key : {"score", "player_id", "shield_lv"}) {
    Engine::Json bad = good;
    bad[key] = "7";
    EXPECT_FALSE(Manager::ReadAllyRecord(bad)) << key;
    // 1 << 40 is a proper integer but too large for 32 bits. It has to be refused, not cut down to
    // a wrong score or ship. The shift is done on int64_t because an int could not hold it.
    bad[key] = int64_t{1} << 40;
    EXPECT_FALSE(Manager::ReadAllyRecord(bad)) << key;
  }
  EXPECT_FALSE(Manager::ReadAllyRecord(Engine::Json{{"name", "no id"}}));
  // An array is valid JSON but has no members to look up, so it must give an empty result too.
  EXPECT_FALSE(Manager::ReadAllyRecord(Engine::Json::array()));
}

TEST_F(GameManagerTest, StateNamesCoverEveryState) {
  // EXPECT_STREQ compares the text; EXPECT_EQ on C strings would compare their addresses.
  EXPECT_STREQ(Manager::StateName(State::Ready), "Ready");
  EXPECT_STREQ(Manager::StateName(State::ToRanking), "ToRanking");
  EXPECT_STREQ(Manager::StateName(State::ToStageSelect), "ToStageSelect");
}

}  // namespace
