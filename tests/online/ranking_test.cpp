/*
 * Exercises the online ranking and the account sign-in inside a running app, on an in-memory
 * database wrapped in a fault injector. The fixture hands the backend over before the app starts,
 * steps the world until the first sign-in attempt settles, and runs each awaited task by stepping
 * that same world. Tests write records straight into the tree "ranking0" and read them back
 * through Ranking, which caches what it fetched, so a test that wants a new read after a fetch
 * marks it dirty first. The injector counts, holds or drops database operations, which shows
 * whether a call reached the database at all. A derived fixture starts with the connection already
 * dropped.
 */
#include <gtest/gtest.h>

#include "app/app_root.h"
#include "app_fixture.h"
#include "core/manager.h"
#include "engine/db/db_backends.h"
#include "mission/game_manager.h"
#include "online/auth.h"
#include "online/ranking.h"
#include "persistence/save_manager.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "task_await.h"

namespace {

using Engine::Json;

// The hub on a fault-wrapped in-memory database, signed in.
class RankingTest : public Testing::AppFixture {
 protected:
  void Configure(App::AppRootOptions& options) override {
    auto fault =
        std::make_unique<Engine::Db::FaultBackend>(std::make_unique<Engine::Db::MemoryBackend>());
    // The raw pointer is taken before the move below gives the backend to the options; it is
    // borrowed and usable only while the app keeps the backend alive.
    mFault = fault.get();
    // Applied before the app is built, so the sign-in at start-up already meets a dropped
    // connection when a derived fixture asks for one.
    mFault->SetDropped(mStartDropped);
    options.db = std::move(fault);
    // No title: it collects the good marks for itself.
    options.first_scene.clear();
  }
  void SetUp() override {
    AppFixture::SetUp();
    mRanking = App::Manager::Instance()->Ranking();
    // IsSignedInOnce also turns true after a failed attempt: the offline fixture passes this same
    // assertion and then finds Auth::IsError set.
    ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [this] { return mRanking->IsSignedInOnce(); }));
  }
  void TearDown() override {
    // A failed assertion can end a test while operations are still held, so they are released
    // before the app is torn down.
    mFault->SetPaused(false);
    AppFixture::TearDown();
  }
  // Steps the world until the task ends and returns its result. An exception thrown inside the
  // task comes out of this call, which FailedSendClearsTheBusyFlag depends on.
  template <class T>
  auto Await(Engine::Task<T> task) {
    return Testing::AwaitTask(*mWorld, std::move(task));
  }
  Engine::Db::Client& Db() { return *mRanking->Client(); }
  // Writes to the database without going through Ranking. Fields in extra replace the defaults of
  // the same name, so a score of 0 together with {"score": "lots"} stores the text.
  void Store(const std::string& id, int score, Json extra = Json::object()) {
    Json record{{"id", id}, {"name", "P" + id}, {"score", score}, {"trace", "AAAA"}};
    record.update(extra);
    Await(Db().Child("ranking0/" + id).SetValue(record));
  }
  // Keeps the order of the list, so comparing ids also checks the sorting.
  std::vector<std::string> Ids(const std::vector<Ranking::Data>& datas) {
    std::vector<std::string> ids;
    for (const auto& d : datas) {
      ids.push_back(d.id);
    }
    return ids;
  }

  // Must be set before RankingTest::SetUp, because Configure reads it while the app is being set
  // up.
  bool mStartDropped = false;
  Engine::Db::FaultBackend* mFault = nullptr;
  Ranking* mRanking = nullptr;
};

// The last digit picks the suffix unless the last two digits are 11 to 13: 21 gives "21st", but
// 111 gives "111th". Zero and negative ranks give a dash.
TEST(RankString, OrdinalSuffixes) {
  const std::pair<int, const char*> cases[] = {
      {1, "1st"},     {2, "2nd"},       {3, "3rd"},   {4, "4th"},   {11, "11th"},   {12, "12th"},
      {13, "13th"},   {21, "21st"},     {22, "22nd"}, {23, "23rd"}, {101, "101st"}, {111, "111th"},
      {112, "112th"}, {1000, "1000th"}, {0, "-"},     {-3, "-"}};
  for (const auto& [rank, text] : cases) {
    EXPECT_EQ(Ranking::GetRankString(rank), text) << rank;
  }
}

// Signing out leaves the credential on the device, so the next sign-in yields the same token.
// Deleting the account removes its database node, and the sign-in after that yields another token.
TEST_F(RankingTest, SignsInAsTheSameAccountAfterSignOutAndANewOneAfterDeletion) {
  ASSERT_FALSE(Auth::IsError());
  const std::string token = Auth::Token();
  EXPECT_EQ(token.size(), 32u);
  Auth* auth = mRanking->mAuth.Get();
  auth->Signout();
  EXPECT_TRUE(Auth::IsError());
  EXPECT_EQ(Await(auth->Signin()).value_or(""), token);
  // The database holds a hash, never the secret kept on the device.
  const std::string credential =
      App::Manager::Instance()->Save()->GetString(Auth::kCredentialKey, "");
  // The secret is what follows the first colon. Without a colon, npos + 1 wraps to 0 and the whole
  // credential would be searched for instead.
  const std::string secret = credential.substr(credential.find(':') + 1);
  const Json account = Await(Db().Child("accounts/" + token).GetValue()).Value();
  // Searching the dumped text covers every field of the account, whatever its name.
  EXPECT_EQ(account.dump().find(secret), std::string::npos);
  Await(auth->DeleteAccount());
  EXPECT_FALSE(Await(Db().Child("accounts/" + token).GetValue()).Exists());
  const auto fresh = Await(auth->Signin());
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, token);
}

TEST_F(RankingTest, UniqueIdIsTheTokenWhenSignedInAndAFreshGuidOtherwise) {
  EXPECT_EQ(Auth::GenerateUniqId(), Auth::Token());
  mRanking->mAuth->Signout();
  const std::string a = Auth::GenerateUniqId();
  const std::string b = Auth::GenerateUniqId();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  // The hyphens at these positions split the 36 characters into groups of 8, 4, 4, 4 and 12.
  for (size_t i : {8u, 13u, 18u, 23u}) {
    EXPECT_EQ(a[i], '-');
  }
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef-"), std::string::npos);
}

TEST_F(RankingTest, FirstSendWritesTheWholeRecordAndStoresTheLocalCopyWithItsId) {
  Ranking::Data* my = mRanking->MyData();
  ASSERT_NE(my, nullptr);
  ASSERT_TRUE(my->id.empty());
  // Compared again after a few frames, since a forgotten task could still reach the database later
  // than the call itself.
  const int ops = mFault->OperationCount();
  my->SetDataExt("TRACE", 3, 4, 5, 6, -1, 7, false, true).Forget();  // local only
  Step(3);
  EXPECT_EQ(mFault->OperationCount(), ops);
  // This send carries the details set locally above, and it is what gives the record its id.
  Await(my->SetData("", 1200, 2, -1, -1, false));
  EXPECT_EQ(my->id, Auth::Token());
  const Json stored = Await(Db().Child("ranking0/" + my->id).GetValue()).Value();
  EXPECT_EQ(stored, my->ToJson());
  EXPECT_EQ(stored["trace"], "TRACE");
  EXPECT_EQ(stored["shield_lv"], 6);
  EXPECT_GT(stored["date"].get<int64_t>(), 0);
  const std::string local = App::Manager::Instance()->Save()->GetString(Ranking::mSaveKey, "");
  EXPECT_NE(local.find(my->id), std::string::npos);
  EXPECT_FALSE(mRanking->IsBusy());
  // After a send the ranking is dirty, so the next Get reads the database and not a cached list.
  EXPECT_TRUE(mRanking->IsDirty());
}

TEST_F(RankingTest, SendsTakeTurnsThroughTheBusyFlag) {
  Ranking::Data* my = mRanking->MyData();
  // Runs before the pause, so the two held sends below both update a record that already has its
  // id.
  Await(my->SetData("First", 10, -1, -1, -1, false));
  mFault->SetPaused(true);
  // Shared ownership, because the capturing tasks are forgotten and write their outcome in some
  // later frame.
  auto first = std::make_shared<Testing::TaskOutcome<void>>();
  auto second = std::make_shared<Testing::TaskOutcome<void>>();
  Testing::CaptureTask(my->SetData("Second", 20, -1, -1, -1, true), first).Forget();
  Testing::CaptureTask(my->SetData("Third", 30, -1, -1, -1, true), second).Forget();
  ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [this] { return mFault->WaitingCount() == 1; }));
  Step(10);
  EXPECT_EQ(mFault->WaitingCount(), 1);  // the second send waits for the flag, not the database
  EXPECT_TRUE(mRanking->IsBusy());
  mFault->SetPaused(false);
  ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [&] { return first->done && second->done; }));
  EXPECT_FALSE(mRanking->IsBusy());
  const Json stored = Await(Db().Child("ranking0/" + my->id).GetValue()).Value();
  // The flag lets the sends through in call order, so the later one has the last word.
  EXPECT_EQ(stored["name"], "Third");
  EXPECT_EQ(stored["score"], 30);
}

TEST_F(RankingTest, FailedSendClearsTheBusyFlag) {
  mFault->SetDropped(true);
  EXPECT_THROW(Await(mRanking->MyData()->SetData("X", 5, -1, -1, -1, true)), Engine::Db::Error);
  // A flag left set would keep the next send waiting, as sends take turns through it.
  EXPECT_FALSE(mRanking->IsBusy());
}

TEST_F(RankingTest, FetchKeepsTheBestPositiveRecordsSortedAndCachesThem) {
  for (int i = 0; i < 10; ++i) {
    Store("r" + std::to_string(i), i * 100);  // r0 scores 0
  }
  // Scores run from 0 to 900 in steps of 100, so a limit of 3 leaves 900, 800 and 700.
  auto datas = Await(mRanking->Get(3, false));
  EXPECT_EQ(Ids(datas), (std::vector<std::string>{"r9", "r8", "r7"}));
  EXPECT_EQ(datas[0].trace, "AAAA");
  EXPECT_FALSE(mRanking->IsDirty());
  const int ops = mFault->OperationCount();
  EXPECT_EQ(Ids(Await(mRanking->Get(3, false))), Ids(datas));
  EXPECT_EQ(mFault->OperationCount(), ops);  // served from the cache
  // Without this the cached list of three would be served again despite the larger limit.
  mRanking->SetDirty(true);
  datas = Await(mRanking->Get(20, false));
  EXPECT_EQ(datas.size(), 9u);  // the record scoring 0 is not listed
  // Limit 0 uses the remote "RankingMax".
  mRanking->SetDirty(true);
  // Nine results show that 0 is not taken as a limit of no records.
  EXPECT_EQ(Await(mRanking->Get(0, false)).size(), 9u);
}

// The finder looks through the records last fetched, not the database: the ally is stored before
// the first lookup but found only after Get.
TEST_F(RankingTest, AlliesAreFoundAmongTheFetchedRecords) {
  Store("ally", 700, Json{{"player_id", 3}, {"shield_lv", 4}, {"vulcan_lv", 5}, {"homing_lv", 6}});
  const auto& find = Game::Manager::GetRecordFinder();
  ASSERT_TRUE(find);
  EXPECT_FALSE(find("ally"));  // not fetched yet
  Await(mRanking->Get(10, false));
  const auto record = find("ally");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, "Pally");
  EXPECT_EQ(record->player_id, 3);
  EXPECT_EQ(record->shield_lv, 4);
  EXPECT_EQ(record->vulcan_lv, 5);
  EXPECT_EQ(record->homing_lv, 6);
  EXPECT_EQ(record->trace, "AAAA");
  EXPECT_FALSE(find("nobody"));
}

// A field of the wrong kind costs only its own record. The score text "100" is read as a number
// and listed, while "lots" and 7.5 keep their records out; an overlong name is cut to
// kMaxNameChars and its record stays.
TEST_F(RankingTest, ABadRecordIsSkippedAndTheRestListed) {
  Store("good1", 500);
  Store("good2", 400);
  Store("bad_text", 0, Json{{"score", "lots"}});
  Store("bad_real", 0, Json{{"score", 7.5}});
  Store("bad_level", 300, Json{{"shield_lv", Json::array()}});
  Store("bad_name", 300, Json{{"name", 12}});
  Store("huge_name", 200, Json{{"name", std::string(5000, 'x')}});
  Store("string_score", 100, Json{{"score", "100"}});
  const auto datas = Await(mRanking->Get(50, false));
  EXPECT_EQ(Ids(datas), (std::vector<std::string>{"good1", "good2", "huge_name", "string_score"}));
  EXPECT_EQ(datas[2].name.size(), Ranking::Data::kMaxNameChars);
  EXPECT_TRUE(LogContains("record bad_text skipped"));
  EXPECT_TRUE(LogContains("record bad_level skipped"));
  EXPECT_FALSE(mRanking->IsError());
}

TEST_F(RankingTest, RanksFollowThePlayersRecordAndScore) {
  Ranking::Data* my = mRanking->MyData();
  Await(my->SetData("Me", 250, -1, -1, -1, true));
  Store("a", 400);
  Store("b", 300);
  Store("c", 200);
  mRanking->SetDirty(true);
  Await(mRanking->Get(10, false));
  EXPECT_TRUE(mRanking->IsRankIn());
  // Only 400 and 300 lie above 250, hence rank 3.
  EXPECT_EQ(mRanking->GetMyRank(), 3);
  // Not among the fetched records: the rank the score would have.
  mRanking->SetDirty(true);
  // The limit of 2 fetches just 400 and 300, so the player is not in the list. Two higher scores
  // still give 2 + 1 = 3.
  Await(mRanking->Get(2, false));
  EXPECT_EQ(mRanking->GetMyRank(), 3);
  // With this off, a player outside the fetched list gets 0, meaning no rank.
  mRanking->mIsMaxRankOnOutRange = false;
  EXPECT_EQ(mRanking->GetMyRank(), 0);
  // A score of 0 has no rank even with the estimate switched on again.
  my->score = 0;
  mRanking->mIsMaxRankOnOutRange = true;
  EXPECT_EQ(mRanking->GetMyRank(), 0);
}

TEST_F(RankingTest, FetchedOwnRecordReplacesTheLocalOne) {
  Ranking::Data* my = mRanking->MyData();
  Await(my->SetData("Me", 250, -1, -1, -1, true));
  // Changes the count only in the database, so the 9 can reach the local record by a fetch alone.
  Await(Db().Child("ranking0/" + my->id + "/good").SetValue(9));
  mRanking->SetDirty(true);
  Await(mRanking->Get(10, false));
  // Read through the pointer taken before the fetch: the fetched values land in the same object.
  EXPECT_EQ(my->good, 9);
  // The saved copy is rewritten too. The search relies on its JSON having no space after the
  // colon.
  EXPECT_NE(App::Manager::Instance()->Save()->GetString(Ranking::mSaveKey, "").find("\"good\":9"),
            std::string::npos);
}

TEST_F(RankingTest, TreeSelectionNamesAndDirtyRules) {
  struct Case {
    Ranking::ReleaseType type;
    int area;
    const char* path;
  };
  // The rows build on each other: NoChange keeps the type chosen by the row before it. An area of
  // -1 adds no number to the name.
  const Case cases[] = {{Ranking::ReleaseType::Release, -1, "ranking"},
                        {Ranking::ReleaseType::Debug, -1, "ranking_debug"},
                        {Ranking::ReleaseType::Debug, 2, "ranking_debug2"},
                        {Ranking::ReleaseType::NoChange, 2, "ranking_debug2"},
                        {Ranking::ReleaseType::Auto, 3, "ranking3"}};
  for (const Case& c : cases) {
    mRanking->SetDefaultInstance(c.type, c.area);
    EXPECT_EQ(mRanking->TreeRef().PathText(), c.path);
  }
  Await(mRanking->Get(5, false));
  // A marker value that shows below whether the local record was kept or started anew.
  mRanking->MyData()->mission_id = 4;
  // Area 3 is already selected by the last row, so the fetched list and the local record stay.
  // Moving to area 1 below drops both.
  mRanking->SetDefaultInstance(Ranking::ReleaseType::NoChange, 3);
  EXPECT_FALSE(mRanking->IsDirty());
  EXPECT_EQ(mRanking->MyData()->mission_id, 4);
  mRanking->SetDefaultInstance(Ranking::ReleaseType::NoChange, 1);
  EXPECT_TRUE(mRanking->IsDirty());
  EXPECT_EQ(mRanking->MyData()->mission_id, 0);
}

TEST_F(RankingTest, GoodMarksRoundTripAndRaiseTheGoodCount) {
  Ranking::Data* my = mRanking->MyData();
  Await(my->SetData("Me", 100, -1, -1, -1, true));
  EXPECT_TRUE(Await(mRanking->GetGood()).empty());
  std::vector<Engine::Task<>> sends;
  // The name changes between calls and the tasks are awaited together afterwards, so three
  // different names come back only if each call takes the sender's name when it is made.
  for (const char* sender : {"Ann", "Bob", "Cid"}) {
    my->name = sender;
    sends.push_back(mRanking->SendGood(my->id));
  }
  Await(Engine::WhenAll(std::move(sends)));
  my->name = "Me";
  const auto names = Await(mRanking->GetGood());
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "Cid"}));
  // Collecting the marks adds their number to the player's count, here 0 + 3, locally and in the
  // database.
  EXPECT_EQ(my->good, 3);
  // The list is removed once collected, so the same marks are not counted again.
  EXPECT_FALSE(Await(Db().Child("GoodList/" + my->id).GetValue()).Exists());
  EXPECT_EQ(Await(Db().Child("ranking0/" + my->id + "/good").GetValue()).Value(), 3);
}

TEST_F(RankingTest, RemoveSaveDataStartsANewRecord) {
  Ranking::Data* my = mRanking->MyData();
  Await(my->SetData("Me", 100, -1, -1, -1, true));
  mRanking->RemoveSaveData();
  EXPECT_FALSE(mRanking->HasSaveData());
  // Asks for the record again instead of using the earlier pointer, as the removal starts a new
  // record.
  EXPECT_TRUE(mRanking->MyData()->id.empty());
  EXPECT_TRUE(mRanking->IsDirty());
}

class RankingOfflineTest : public RankingTest {
 protected:
  void SetUp() override {
    // Comes before the base SetUp, which sets up the app with this flag.
    mStartDropped = true;
    RankingTest::SetUp();
  }
};

TEST_F(RankingOfflineTest, SignInFailureShowsTheErrorAndRefusesFetches) {
  EXPECT_TRUE(Auth::IsError());
  App::Scene::CommonDialog::Scene* dialog = nullptr;
  // The result is not checked here, because the null test below covers a dialog that never came.
  // Waiting until the scene manager is idle lets the dialog finish opening.
  Testing::StepUntilSettled(*mWorld, [&dialog] {
    dialog = dynamic_cast<App::Scene::CommonDialog::Scene*>(
        App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes));
    return dialog != nullptr && !App::Manager::Instance()->Scene()->IsBusy();
  });
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetArg()->mDescText, "#common_auth_error_desc");
  EXPECT_TRUE(mRanking->IsError());
  // A refused fetch returns an empty list without a single database operation.
  const int ops = mFault->OperationCount();
  EXPECT_TRUE(Await(mRanking->Get(10, false)).empty());
  EXPECT_EQ(mFault->OperationCount(), ops);
}

TEST_F(RankingTest, UnreadableLocalCopyIsKeptAsideAndANewRecordStarts) {
  auto* save = App::Manager::Instance()->Save();
  save->Set(Ranking::mSaveKey, "{\"id\": 5, broken");
  mRanking->RemoveSaveData();  // reset, then load the bad copy as at start-up
  // This text is valid JSON, but its id is a list, so it cannot be read as a record. It is set
  // after the reset so that the component below finds it.
  save->Set(Ranking::mSaveKey, "{\"id\": [1]}");
  // A second Ranking goes through the start-up load, which the hub's own has long finished.
  auto* other = mRoot->AddComponent<Ranking>(nullptr);
  Step(3);
  ASSERT_NE(other->MyData(), nullptr);
  EXPECT_TRUE(other->MyData()->id.empty());
  // The unreadable text is kept unchanged under its own key.
  EXPECT_EQ(save->GetString(Ranking::kUnreadableKey, ""), "{\"id\": [1]}");
}

}  // namespace
