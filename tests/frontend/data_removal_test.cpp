/*
 * Checks that removing all data deletes the player's records from the database first and the local
 * save after them. The fixture puts a fault backend around an in-memory database, signs in, and
 * leaves traces in both places. One test pauses the database to look at the state halfway through,
 * then lets it go on; the other drops it and expects the local part to be cleared all the same.
 */
#include "frontend/settings/data_removal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_root.h"
#include "core/manager.h"
#include "engine/db/db_backends.h"
#include "engine/db/db_client.h"
#include "online/auth.h"
#include "online/ranking.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "support/app_fixture.h"
#include "support/task_await.h"

namespace {

// A signed-in player with records in two areas of the ranking and a good
// mark waiting, on a database that can be held still.
class DataRemovalTest : public Testing::AppFixture {
 protected:
  void Configure(App::AppRootOptions& options) override {
    auto fault =
        std::make_unique<Engine::Db::FaultBackend>(std::make_unique<Engine::Db::MemoryBackend>());
    // The raw pointer is taken before the move, since the options own the backend from then on.
    // The tests use it to pause or drop the database.
    mFault = fault.get();
    options.db = std::move(fault);
    // No title: it collects the waiting good mark for itself.
    options.first_scene.clear();
  }
  void SetUp() override {
    AppFixture::SetUp();
    mRanking = App::Manager::Instance()->Ranking();
    // Sign-in has to finish first, because the token read below is the id under which the records
    // are stored.
    ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [this] { return mRanking->IsSignedInOnce(); }));
    ASSERT_FALSE(Auth::IsError());
    mId = Auth::Token();
    for (int area : {0, 1}) {
      // MyData follows the selected area, so each round writes that area's own record: 500 for
      // area 0, 501 for area 1. Area 0 is selected again afterwards.
      mRanking->SetDefaultInstance(Ranking::ReleaseType::Release, area);
      Testing::AwaitTask(*mWorld, mRanking->MyData()->SetData("", 500 + area, 1, -1, -1, true));
    }
    mRanking->SetDefaultInstance(Ranking::ReleaseType::Release, 0);
    // The player sends the mark to their own id, which gives the removal a GoodList entry to
    // delete.
    Testing::AwaitTask(*mWorld, mRanking->SendGood(mId));
    auto* user = App::Manager::Instance()->User();
    user->SetPlayCount(7);
    Save()->Set("TextLang", false);
    Save()->Set("ConsentAnswer", 1);
    mName = mRanking->MyData()->name;
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave the database paused, so it is released before
    // the application shuts down.
    mFault->SetPaused(false);
    AppFixture::TearDown();
  }
  App::Save::Manager* Save() { return App::Manager::Instance()->Save(); }
  bool Exists(const std::string& path) {
    return Testing::AwaitTask(*mWorld, mRanking->Client()->Child(path).GetValue()).Exists();
  }

  Engine::Db::FaultBackend* mFault = nullptr;
  Ranking* mRanking = nullptr;
  std::string mId;
  std::string mName;
};

TEST_F(DataRemovalTest, RecordsGoFirstThenEveryLocalTraceAndTheProgressStartsAnew) {
  ASSERT_TRUE(Exists("ranking0/" + mId));
  ASSERT_TRUE(Exists("ranking1/" + mId));
  ASSERT_TRUE(Exists("GoodList/" + mId));
  ASSERT_TRUE(Exists("accounts/" + mId));

  // While the database holds the removal still, nothing local is gone.
  mFault->SetPaused(true);
  auto done = std::make_shared<bool>(false);
  // The flag is a parameter and not a capture: parameters are copied into the coroutine's frame,
  // while captures live in the temporary lambda, which is gone by the time the task resumes.
  [](std::shared_ptr<bool> flag) -> Engine::Task<> {
    co_await App::Scene::Setting::RemoveAllData();
    *flag = true;
  }(done)
                                        .Forget();
  Step(30);
  EXPECT_FALSE(*done);
  EXPECT_TRUE(Save()->HasKey(Ranking::mSaveKey));
  EXPECT_TRUE(Save()->HasKey(Auth::kCredentialKey));
  EXPECT_EQ(App::Manager::Instance()->User()->PlayCount(), 7);

  mFault->SetPaused(false);
  // The flag is set only after RemoveAllData has returned, so everything below sees the finished
  // state.
  ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [done] { return *done; }));
  for (const std::string path : {"ranking0/", "ranking1/", "GoodList/", "accounts/"}) {
    EXPECT_FALSE(Exists(path + mId)) << path;
  }
  for (const char* key : {Ranking::mSaveKey, Auth::kCredentialKey, "TextLang", "ConsentAnswer"}) {
    EXPECT_FALSE(Save()->HasKey(key)) << key;
  }
  EXPECT_EQ(App::Manager::Instance()->User()->PlayCount(), 0);
  ASSERT_NE(mRanking->MyData(), nullptr);
  // The record in memory is a new one, with no id and another name than the one noted in SetUp.
  EXPECT_TRUE(mRanking->MyData()->id.empty());
  EXPECT_NE(mRanking->MyData()->name, mName);
  EXPECT_EQ(mRanking->AreaId(), 0);
}

TEST_F(DataRemovalTest, AnUnreachableDatabaseStillLeavesAFreshSave) {
  // The database stays dropped to the end, so the test looks only at local state; Exists would
  // have to read through the same database.
  mFault->SetDropped(true);
  auto done = std::make_shared<bool>(false);
  [](std::shared_ptr<bool> flag) -> Engine::Task<> {
    co_await App::Scene::Setting::RemoveAllData();
    *flag = true;
  }(done)
                                        .Forget();
  ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [done] { return *done; }));
  EXPECT_FALSE(Save()->HasKey(Auth::kCredentialKey));
  EXPECT_FALSE(Save()->HasKey("ConsentAnswer"));
  EXPECT_EQ(App::Manager::Instance()->User()->PlayCount(), 0);
}

}  // namespace
