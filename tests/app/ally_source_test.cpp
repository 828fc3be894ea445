// A sortie's ally records: the ranking's fetched records, the house pilots behind them, and the
// house pilots' import into the game's own empty ranking.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ally_source.h"
#include "app/app_root.h"
#include "app_fixture.h"
#include "core/manager.h"
#include "engine/db/db_backends.h"
#include "mission/game_manager.h"
#include "online/house_pilots.h"
#include "online/ranking.h"
#include "task_await.h"

namespace {

using Engine::Json;

// The hub over an in-memory database that holds `mStored` before the ranking signs in.
class AllySourceTest : public Testing::AppFixture {
 protected:
  // The records go in before the backend is handed over, because the move leaves `db` empty. Each
  // record lands under "ranking0/" plus its own id, so a record without an "id" string cannot be
  // stored here.
  void Configure(App::AppRootOptions& options) override {
    auto db = std::make_unique<Engine::Db::MemoryBackend>();
    for (const Json& record : mStored) {
      db->Write(*Engine::Db::Path::Parse("ranking0/" + record["id"].get<std::string>()), record);
    }
    options.db = std::move(db);
    options.db_embedded = mEmbedded;
  }
  void SetUp() override {
    AppFixture::SetUp();
    mRanking = App::Manager::Instance()->Ranking();
    // Steps the world until the first sign-in is done, so a test body never starts on a ranking
    // that is still connecting.
    ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [this] { return mRanking->IsSignedInOnce(); }));
  }
  // A new launch over a database that holds `stored`.
  void Relaunch(std::vector<Json> stored) {
    // Must be set before SetUp, since Configure copies these records into the new database while
    // the hub is being built.
    mStored = std::move(stored);
    TearDown();
    SetUp();
  }
  template <class T>
  auto Await(Engine::Task<T> task) {
    // The task makes progress only while the world is stepped, so a test waits for it through
    // here.
    return Testing::AwaitTask(*mWorld, std::move(task));
  }
  // The name is "P" plus the id, so a stored "house-03" is called "Phouse-03" and can be told from
  // the shipped pilot of that id.
  static Json Record(const std::string& id, int score, const std::string& trace) {
    return Json{
        {"id", id}, {"name", "P" + id}, {"score", score}, {"player_id", 2}, {"trace", trace}};
  }
  static std::vector<std::string> Ids(const std::vector<App::AllyRecord>& records) {
    std::vector<std::string> ids;
    for (const auto& r : records) {
      ids.push_back(r.id);
    }
    return ids;
  }
  // The shipped pilots' ids, best score first.
  static std::vector<std::string> BestPilots(size_t n) {
    std::vector<App::AllyRecord> pilots;
    for (const Json& j : HousePilots::Load()) {
      pilots.push_back(*Game::Manager::ReadAllyRecord(j));
    }
    // Stable, so pilots of equal score keep their shipped order.
    std::stable_sort(pilots.begin(), pilots.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });
    // `n` must not exceed the number of shipped pilots, or the list is padded with blank records.
    pilots.resize(n);
    return Ids(pilots);
  }

  // Read by Configure; a change takes effect only at the next SetUp.
  std::vector<Json> mStored;
  bool mEmbedded = false;
  Ranking* mRanking = nullptr;
};

// The record without a trace has the highest score, 900, yet is expected in no list: a record with
// nothing to replay cannot fly as an ally.
TEST_F(AllySourceTest, AShortRankingIsToppedUpWithTheBestHousePilotsItDoesNotHold) {
  // house-03: a shipped pilot's id, as the ranking holds it.
  Relaunch({Record("r1", 100, "AAAA"), Record("no_trace", 900, ""), Record("house-03", 5, "BBBB")});
  Await(App::FetchAllyCandidates());
  // The argument is a minimum to fill up to, not a limit: 0 and 2 both give the two usable ranking
  // records.
  EXPECT_EQ(Ids(App::AllyCandidates(0)), (std::vector<std::string>{"r1", "house-03"}));
  EXPECT_EQ(Ids(App::AllyCandidates(2)), (std::vector<std::string>{"r1", "house-03"}));
  const std::vector<App::AllyRecord> four = App::AllyCandidates(4);
  ASSERT_EQ(four.size(), 4u);
  std::vector<std::string> expected{"r1", "house-03"};
  // Three pilots are enough: at most one of them is house-03, so at least two remain to fill the
  // places after the two ranking records.
  for (const std::string& id : BestPilots(3)) {
    if (id != "house-03") {
      expected.push_back(id);
    }
  }
  // If house-03 is not among the best three, five ids were gathered and the last one is dropped.
  expected.resize(4);
  EXPECT_EQ(Ids(four), expected);

  // The ranking's copy of a record wins over the shipped one.
  const auto shadowed = App::FindAllyRecord("house-03");
  ASSERT_TRUE(shadowed);
  EXPECT_EQ(shadowed->name, "Phouse-03");
  EXPECT_EQ(shadowed->trace, "BBBB");
  EXPECT_EQ(App::FindAllyRecord("r1")->player_id, 2);
  // A pilot that came in only as a top-up can be found by id as well.
  EXPECT_TRUE(App::FindAllyRecord(expected[2]));
  EXPECT_FALSE(App::FindAllyRecord("nobody"));
  // The game manager looks allies up the same way.
  EXPECT_EQ(Game::Manager::GetRecordFinder()("r1")->trace, "AAAA");
}

// Nothing was fetched, so the whole list is top-up, best score first.
TEST_F(AllySourceTest, UnlistedCandidatesBeforeAnyFetchAreHousePilots) {
  EXPECT_EQ(Ids(App::AllyCandidates(3)), BestPilots(3));
}

TEST_F(AllySourceTest, ACommandLineSortieFetchesThenPicksTheBestOrTheNamedIds) {
  // The two scores lie at the extremes, so that the best house pilot falls between them whatever
  // its own score is.
  Relaunch({Record("r1", 10000000, "AAAA"), Record("r2", 1, "AAAA")});
  ASSERT_TRUE(Game::Manager::PrepareSortie(1, 1));
  Game::Manager* manager = Game::Manager::Instance();
  // Nothing is fetched beforehand: awaiting this task has to bring in the ranking's records by
  // itself.
  EXPECT_EQ(Await(App::InstallSortieAllies(3, {})), 3);
  std::vector<std::string> picked;
  for (const auto& data : manager->AllyDatas) {
    picked.push_back(data.mId);
  }
  // r1 outscores every house pilot; r2 is outscored by the best one.
  const std::vector<std::string> pilot = BestPilots(1);
  EXPECT_EQ(picked, (std::vector<std::string>{"r1", pilot[0], "r2"}));

  // The result counts the ids that were found, 2 of 3, while AllyDatas keeps an entry for the
  // unknown one too, in the order given.
  EXPECT_EQ(Await(App::InstallSortieAllies(0, {"r2", "nobody", pilot[0]})), 2);
  picked.clear();
  for (const auto& data : manager->AllyDatas) {
    picked.push_back(data.mId);
    EXPECT_EQ(data.mDefeatNum, 0);
  }
  EXPECT_EQ(picked, (std::vector<std::string>{"r2", "nobody", pilot[0]}));
}

class HousePilotImportTest : public AllySourceTest {
 protected:
  // The flag has to be set first, because the base SetUp builds the hub and waits for the sign-in
  // that triggers the import.
  void SetUp() override {
    mEmbedded = true;
    AllySourceTest::SetUp();
  }
};

TEST_F(HousePilotImportTest, TheGamesOwnEmptyRankingGetsEveryHousePilotAtSignIn) {
  const size_t shipped = HousePilots::Load().size();
  const auto tree = Await(mRanking->TreeRef().GetValue());
  // Counted in the database itself, before the fetch below fills Datas().
  EXPECT_EQ(tree.Children().size(), shipped);
  EXPECT_EQ(mRanking->TreeRef().PathText(), "ranking0");
  Await(App::FetchAllyCandidates());
  std::set<std::string> fetched;
  for (const Ranking::Data& d : mRanking->Datas()) {
    EXPECT_FALSE(d.trace.empty());
    fetched.insert(d.id);
  }
  EXPECT_EQ(fetched.size(), shipped);
  // Asking for 3 still returns all of them, since the argument only sets when a top-up is needed.
  EXPECT_EQ(Ids(App::AllyCandidates(3)).size(), shipped) << "all fetched, no top-up needed";
}

TEST_F(HousePilotImportTest, ARankingThatHoldsARecordGetsNone) {
  // The record has an empty trace and could not fly as an ally, but it still makes the ranking
  // non-empty, which is enough to stop the import.
  Relaunch({Record("mine", 10, "")});
  EXPECT_EQ(Await(mRanking->TreeRef().GetValue()).Children().size(), 1u);
}

// Here mEmbedded stays false, so the database counts as a server's and is left as it was found.
TEST_F(AllySourceTest, AServersEmptyRankingIsNotFilled) {
  EXPECT_FALSE(Await(mRanking->TreeRef().GetValue()).HasChildren());
}

}  // namespace
